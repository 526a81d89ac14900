// The text pair (platform/qtext.h) and where a text ends in a plain text box.
#pragma once

#include "platform/qtext.h"

namespace cl {

// Where the end of these bytes lies in a plain text box, which keeps CR LF as one line break.
inline int TextBoxPosition(const std::string& bytes) {
    return static_cast<int>(QStr(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size());
}

}  // namespace cl
