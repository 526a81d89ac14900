// Probe command of the User Groups tab: "ugroup" lines on standard input,
// read by the subscription reader into the list, then the save a click on a
// group's Receive box sends (or, without a click, the list's save).
#include "core/ugroups_tab.h"
#include "probe/probe.h"
#include "probe/sub_lines.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ugroups [--toggle NAME]: the first group of that name gets a left click on its Receive box.
int probe_ugroups(int argc, char** argv) {
    const char* toggle = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--toggle") == 0 && i + 1 < argc)
            toggle = argv[++i];
        else
            return 2;
    }
    cl::probe::ReadSubscriptionLines();
    namespace M = cl::TMain_Menu;
    if (!toggle) {
        std::printf("%s\n", M::UGroupsChangeArgs().c_str());
        return 0;
    }
    int row = -1;
    for (std::size_t i = 0; i < M::UGroups().size() && row < 0; i++)
        if (M::UGroups()[i].name == toggle) row = static_cast<int>(i);
    if (row < 0) {
        std::fprintf(stderr, "no user group %s\n", toggle);
        return 1;
    }
    bool posted = false;
    M::UGroupsTabHooks().post = [&posted](const std::string& args) {
        std::printf("%s\n", args.c_str());
        posted = true;
    };
    M::UGroupListLeftClick(row, 7);
    M::UGroupsTabHooks() = {};
    if (!posted) std::fprintf(stderr, "the receive flag of %s cannot be changed\n", toggle);
    return posted ? 0 : 1;
}
PROBE_COMMAND("ugroups", "ugroups [--toggle NAME] < ugroup lines", probe_ugroups);

}  // namespace
