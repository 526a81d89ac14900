// The row and line pictures the build draws (cl/icons), which the client reads
// beside its program and the data folders ship in img, each square at its
// drawn size: watch and ignore beside the discussion rows' 16-pixel state
// icons, the others in lines 13 pixels high.
#pragma once

namespace ktest {

struct ListPicture {
    const char* name;
    int size;
};
inline constexpr ListPicture list_pictures[] = {{"watch.gif", 14}, {"ignore.gif", 14},    {"signature.gif", 13},
                                                {"cross.gif", 13}, {"encrypted.gif", 13}, {"tick.gif", 13}};

} // namespace ktest
