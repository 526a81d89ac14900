// The quick-message window's check options (their table, names and values).
// Stand-in until the window's options land: the record alone.
#pragma once

#include <string>

namespace cl {

struct OneOption {
    int id = 0;
    std::string caption, name;
    int value = 0;
};

}  // namespace cl
