#include "forms/textpos.h"

#include "core/utf8.h"

#include <algorithm>

namespace cl {

TextPositions::TextPositions(const std::string& bytes) : at_(bytes.size() + 1, 0) {
    // QStr shows valid UTF-8 as it is, a cut last character dropped, and
    // anything else as Windows-1252, whose characters are all one unit.
    const std::string shown = ShownText(bytes);
    const bool utf8 = shown.size() <= bytes.size() && bytes.compare(0, shown.size(), shown) == 0 && Utf8Valid(shown);
    int position = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t length = 1;
        int units = 1;
        if (utf8 && i < shown.size()) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            units = length == 4 ? 2 : 1;
        } else if (utf8) {
            units = 0;  // the dropped stub
        }
        for (size_t k = 0; k < length && i + k < bytes.size(); k++) at_[i + k] = position;
        position += units;
        i += length;
    }
    at_[bytes.size()] = position;
}

int TextPositions::At(size_t byte) const { return at_[std::min(byte, at_.size() - 1)]; }

size_t TextPositions::ByteAt(int position) const {
    return static_cast<size_t>(std::lower_bound(at_.begin(), at_.end(), position) - at_.begin());
}

}  // namespace cl
