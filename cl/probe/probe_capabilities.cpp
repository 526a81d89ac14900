// Probe command of the server's capability lines: what the controller takes
// from a reply, and the values it then holds.
#include "core/reply.h"
#include "core/main_calls.h"
#include "net/capabilities.h"
#include "probe/probe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// general < REPLY: each line offered as the listen reply offers it; the
// names declined, then the values.
int probe_general(int, char**) {
    std::string body(std::istreambuf_iterator<char>(std::cin), {});
    char* cursor = body.data();
    std::string name, value;
    cl::TMain::ClearGeneralValues(true);
    while (cursor && cl::UtilNextLine2(&cursor, name, value)) {
        if (name.empty()) continue;
        if (!cl::TMain_Menu::TplDecodeException(name)) cl::TplUnencode2(value);
        if (!cl::TMain::CheckBrandValue(name, value) && !cl::TMain::CheckGeneralValue(name, value))
            std::printf("declined %s\n", name.c_str());
    }
    const cl::TMain::capability_values& c = cl::TMain::Capabilities();
    std::printf("quota_used %s\n", cl::TMain_Menu::OldMessagesState().quota_text.c_str());
    for (auto [key, on] : {std::pair{"create_chats", c.create_chats}, {"create_groups", c.create_discussions},
                           {"create_ugroups", c.create_ugroups}, {"can_create_users", c.create_users},
                           {"broadcast", c.can_broadcast}, {"can_modify_account", c.can_modify_account},
                           {"create_global_groups", c.create_global_discussions},
                           {"create_global_chats", c.create_global_chats}, {"is_root", c.is_root},
                           {"is_root2", c.is_root2}, {"can_usenet", c.can_usenet}, {"can_pull", c.can_pull},
                           {"can_nntp_listen", c.can_nntp_listen}, {"add_all_friends", c.add_all_friends},
                           {"check_email", c.check_email}, {"icq", c.icq_enabled},
                           {"show_group_search_options", c.show_group_search_options}})
        std::printf("%s %d\n", key, on ? 1 : 0);
    std::printf("quota_kb %d\n", c.quota_kb);
    return 0;
}
PROBE_COMMAND("general", "general < REPLY", probe_general);

}  // namespace
