// Probe command of the send-to entries: the list a linked instance hands
// to the file manager's chooser, for generated friends and user groups.
#include "core/friend_lists.h"
#include "core/prefs.h"
#include "core/sendto.h"
#include "core/ugroups_tab.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Keeps the list it is given.
class KeptList : public cl::platform::SendTo {
public:
    cl::platform::SendToList list;
    bool link() override { return true; }
    void unlink() override {}
    void set_list(const cl::platform::SendToList& l) override { list = l; }
    bool read_list(cl::platform::SendToList& l) override {
        l = list;
        return true;
    }
};

bool number(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

// sendtolist HEIGHT FRIENDS UGROUPS [MAX]: one entry a line.
int probe_sendtolist(int argc, char** argv) {
    int height = 0, friends = 0, ugroups = 0, max = 100;
    if (argc < 4 || argc > 5 || !number(argv[1], height) || !number(argv[2], friends) || !number(argv[3], ugroups) ||
        (argc == 5 && !number(argv[4], max)))
        return 2;
    namespace M = cl::TMain_Menu;
    KeptList kept;
    cl::platform::set_sendto(&kept);
    cl::Prefs().max_friends_in_menu = max;
    auto& list = M::FriendsState().Friends;
    for (int i = 1; i <= friends; i++) {
        cl::user u;
        u.hid = 1;
        u.uid = i;
        u.state = 2;
        u.display = "Friend " + std::to_string(i);
        list.push_back(u);
    }
    for (int i = 1; i <= ugroups; i++) {
        cl::ugroup g;
        g.hid = 1;
        g.ugid = i;
        g.name = "Group " + std::to_string(i);
        M::UGroups().push_back(g);
    }
    M::SendToHooks().per_column = [height] { return height; };
    M::SendDllInit();
    const bool linked = M::SendLibraryLoaded();
    M::SendDllFree();
    M::SendToHooks() = {};
    cl::platform::set_sendto(nullptr);
    if (!linked) {
        std::fprintf(stderr, "not linked (send-to entries or instant messages off)\n");
        return 1;
    }
    for (const std::string& e : kept.list.entries) std::printf("%s\n", e.c_str());
    return 0;
}
PROBE_COMMAND("sendtolist", "sendtolist HEIGHT FRIENDS UGROUPS [MAX_FRIENDS]", probe_sendtolist);

}  // namespace
