// Chat items and a measurer of 5 pixels a byte for the chat-room tests.
#pragma once

#include "core/chat_lines.h"
#include "core/records.h"

#include <string>

namespace cltest {

// A line said by Bob (1:7).
inline cl::message chat_item(int mid, const std::string& text) {
    cl::message m;
    m.mid = mid;
    m.from.hid = 1;
    m.from.uid = 7;
    m.from.display = "Bob";
    m.from.global_user_name = "Bob@kestrum";
    m.body = text;
    return m;
}

// Pictures: signature.gif and cross.gif 16 wide, encrypted.gif 12.
class FixedMeasurer : public cl::TextMeasurer {
public:
    int TextWidth(const std::string& text) const override { return 5 * static_cast<int>(text.size()); }
    int PictureWidth(const std::string& file) const override {
        if (file == "signature.gif" || file == "cross.gif") return 16;
        return file == cl::kEncryptedPicture ? 12 : 0;
    }
};

}  // namespace cltest
