// Core texts are byte strings in the language's character set; they become
// QString only here. ISO-8859-1 until the client languages name another.
#pragma once

#include <QString>
#include <string>

namespace cl {

inline QString QStr(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string StdStr(const QString& text) {
    QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace cl
