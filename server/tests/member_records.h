// The records of a members.dat text, and such a text made from records.
#pragma once

#include "member.h"

#include <cstring>
#include <string>
#include <vector>

namespace memtest {

// The four bytes at the front are skipped without a check, and unpacking starts at offset 4. A
// tail shorter than MEMBER_SIZE is dropped, so a text without one whole record gives an empty
// vector.
inline std::vector<member> records_of(const std::string& f) {
    std::vector<member> out;
    for (size_t at = 4; at + MEMBER_SIZE <= f.size(); at += MEMBER_SIZE) {
        member m;
        member_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &m);
        out.push_back(m);
    }
    return out;
}

inline std::string file_of(const std::vector<member>& recs) {
    std::string data(4, '\0');
    // The front word holds the record size in the host's byte order.
    const int32_t word = MEMBER_SIZE;
    memcpy(data.data(), &word, 4);
    for (const member& m : recs) {
        unsigned char bf[MEMBER_SIZE];
        member_pack(&m, bf);
        data.append(reinterpret_cast<const char*>(bf), MEMBER_SIZE);
    }
    return data;
}

} // namespace memtest
