// groups.dat as a test writes it: the version word and the packed records.
#pragma once

#include "group.h"

#include <string>
#include <vector>

namespace groupsdat {

inline std::string groups_file(const std::vector<gdat>& recs) {
    int32_t version = GROUPS_VERSION;
    std::string f(reinterpret_cast<const char*>(&version), 4);
    for (const gdat& g : recs) {
        unsigned char bf[GDAT_SIZE];
        gdat_pack(&g, bf);
        f.append(reinterpret_cast<const char*>(bf), GDAT_SIZE);
    }
    return f;
}

} // namespace groupsdat
