#include "core/group_open.h"

#include "core/main_calls.h"

#include <string>

namespace cl::TMain {

std::function<void(const group&, bool)>& GroupWindowOpener() {
    static std::function<void(const group&, bool)> opener;
    return opener;
}

void ShowGroupWindow(const group& g, bool auto_opened) {
    if (GroupWindowOpener()) return GroupWindowOpener()(g, auto_opened);
    TMain_Menu::Record("ShowGroupWindow(" + std::to_string(g.hid) + ":" + std::to_string(g.gid) + ")");
}

}  // namespace cl::TMain
