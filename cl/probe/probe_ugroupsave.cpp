// Probe command of the user-group editor's save: the request it sends for
// the members it holds and the members the server last had.
#include "core/ugroup_edit.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// H:U:FLAGS:NAME, FLAGS the eight rights in the member entry's order; the name runs to the end.
bool ParseMember(const std::string& text, cl::UGMember& m) {
    const std::size_t a = text.find(':');
    const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    const std::size_t c = b == std::string::npos ? b : text.find(':', b + 1);
    if (c == std::string::npos || c - b - 1 != 8) return false;
    m.hid = std::atoi(text.substr(0, a).c_str());
    m.uid = std::atoi(text.substr(a + 1, b - a - 1).c_str());
    bool* f[8] = {&m.c_receive,          &m.c_can_see,           &m.c_can_send_to,     &m.c_can_find,
                  &m.c_can_view_members, &m.c_can_change_receive, &m.c_can_remove_self, &m.c_can_change_ugroup};
    for (int i = 0; i < 8; i++) {
        const char d = text[b + 1 + static_cast<std::size_t>(i)];
        if (d != '0' && d != '1') return false;
        *f[i] = d == '1';
    }
    m.name = text.substr(c + 1);
    return true;
}

// ugroupsave --hid H --ugid N --name TEXT [--member M]... [--saved M]... [--change-creator U]
int probe_ugroupsave(int argc, char** argv) {
    cl::ugroup_save_state s;
    for (int i = 1; i < argc; i++) {
        const std::string opt = argv[i];
        if (i + 1 >= argc) return 2;
        const std::string value = argv[++i];
        cl::UGMember m;
        if (opt == "--hid") s.hid = std::atoi(value.c_str());
        else if (opt == "--ugid") s.ugid = std::atoi(value.c_str());
        else if (opt == "--name") s.ugroup_name = value;
        else if (opt == "--change-creator") s.change_creator = std::atoi(value.c_str());
        else if ((opt == "--member" || opt == "--saved") && ParseMember(value, m))
            (opt == "--member" ? s.members : s.saved_members).push_back(m);
        else return 2;
    }
    std::printf("%s\n", cl::UGroupSaveArgs(s).c_str());
    return 0;
}
PROBE_COMMAND("ugroupsave",
              "ugroupsave --hid H --ugid N --name TEXT [--member H:U:FLAGS:NAME]... [--saved H:U:FLAGS:NAME]... "
              "[--change-creator U]",
              probe_ugroupsave);

}  // namespace
