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
// Where the end of these bytes lies in a plain text box, which keeps CR LF as one line break.
inline int TextBoxPosition(const std::string& bytes) {
    return static_cast<int>(QStr(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size());
}

}  // namespace cl
