// Tests load their translations through the language table's own reading:
// one "xlt" line per phrase; an empty table leaves every text English.
#pragma once

#include "core/lang.h"
#include "core/reply.h"

#include <map>
#include <string>

namespace cl {

inline void LoadTranslations(const std::map<std::string, std::string>& table) {
    std::string lines;
    for (const auto& [english, translation] : table)
        lines += "xlt " + TplEncode(english) + ":" + TplEncode(translation) + "\r\n";
    lang_set_data(lines);
}

}  // namespace cl
