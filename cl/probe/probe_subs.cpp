// Probe command of the Groups tab: "group_data" lines on standard input, read
// by the subscription reader into the list, then the save's arguments.
#include "core/groups_tab.h"
#include "core/records.h"
#include "core/reply.h"
#include "net/cons_reply.h"
#include "probe/probe.h"
#include "probe/sub_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace cl::probe {

void ReadSubscriptionLines() {
    std::string line;
    group g;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        // As a reply line: the value unescaped first, then read field by field.
        std::string value = line.substr(space + 1);
        TplUnencode2(value);
        CheckGroupValues(line.substr(0, space), value, g, nullptr, 0);
    }
}

}  // namespace cl::probe

namespace {

// subs [--remove-gid N]: the group with that id is the save's removal.
int probe_subs(int argc, char** argv) {
    int remove_gid = -1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--remove-gid") == 0 && i + 1 < argc)
            remove_gid = std::atoi(argv[++i]);
        else
            return 2;
    }
    cl::probe::ReadSubscriptionLines();
    std::vector<cl::group>& groups = cl::TMain_Menu::Groups();
    for (cl::group& s : groups) s.delete_mark = false;
    for (cl::group& s : groups)
        if (s.gid == remove_gid) {
            s.delete_mark = true;
            break;
        }
    std::printf("%s\n", cl::TMain_Menu::GroupsChangeArgs().c_str());
    return 0;
}
PROBE_COMMAND("subs", "subs [--remove-gid N] < group_data lines", probe_subs);

}  // namespace
