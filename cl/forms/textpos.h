// Where the bytes of a text lie in a text box that shows it: the box counts
// UTF-16 units of the text as QStr shows it (a character beyond U+FFFF is
// two), the bytes count UTF-8's one to four a character, or one a byte of a
// text shown as Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cl {

class TextPositions {
public:
    explicit TextPositions(const std::string& bytes);
    // The box position of a byte offset; an offset inside a character is
    // that character's, one past the end the end's.
    int At(size_t byte) const;
    // The byte offset of a box position: the first byte of its character.
    size_t ByteAt(int position) const;

private:
    std::vector<int> at_;  // one per byte, and the end
};

}  // namespace cl
