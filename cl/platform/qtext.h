// The one pair of conversions between the client's texts and Qt's: every
// text from the server, the language table, the local stores and the user
// is UTF-8 bytes, and becomes a QString (and back) only through these.
// Bytes that are not UTF-8 (kept by an earlier version) are shown as
// Windows-1252 rather than as broken characters.
#pragma once

#include "core/utf8.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace cl {

inline QString QStr(std::string_view bytes) {
    if (Utf8Valid(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string shown = ShownText(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}
inline std::string StdStr(const QString& text) {
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace cl
