// The reader of the server's piles: entries of an 80-byte header ("name
// size" and a zero byte) followed by the file's bytes, one after another.
#pragma once

#include <functional>
#include <string>

namespace cl {

constexpr int kPileHeaderSize = 80;

// Unpacks the pile into the target folder (made when missing): 1 when every
// entry was stored, else 0. Binary off writes text in the platform's
// convention (here the bytes as they are). Overwrite off leaves existing
// files alone. A name that is not a plain file name writes nothing; files go
// in through a temporary file, so an entry never writes through a link nor
// leaves half a file. A malformed header, a negative size or a pile that ends
// inside an entry stops with 0 (that entry not written).
int unpile3(const std::string& pile, const std::string& folder, bool binary, bool overwrite);

// What unpile_filtered writes of a pile: the entries the test takes (by
// name and size), at most max_files of them and max_bytes in all; the others
// are skipped without failing.
struct pile_filter {
    std::function<bool(const std::string& name)> take;
    int max_files = 0;
    long long max_bytes = 0;
};
// unpile3 (binary, never overwriting) of the entries the filter lets through.
int unpile_filtered(const std::string& pile, const std::string& folder, const pile_filter& filter);

}  // namespace cl
