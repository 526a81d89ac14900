#include "core/ugroup_members.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/ugroups_tab.h"

namespace cl::TMain_Menu {

std::vector<user> ParseGetUGroupMembers(const std::string& body) {
    LogStep("ParseGetUGroupMembers.1");
    std::vector<user> members;
    std::string copy = body;
    char* cursor = copy.data();
    std::string name, value;
    while (cursor && UtilNextLine2(&cursor, name, value)) {
        // The value names people: only its length goes to the log.
        LogDebug("NL [%s]=%s", name.c_str(), LogMaskedLength(value.size()).c_str());
        if (name != "member") continue;
        user u;
        ClearUserStruct(u);
        u.hid = NextIntValueFrom(value);
        u.uid = NextIntValueFrom(value);
        u.display = NextValueFrom(value);
        u.email = NextValueFrom(value);
        u.global_user_name = NextValueFrom(value);
        LogDebug("got u=%d:%d:%s", u.hid, u.uid, u.display.c_str());
        if (u.hid <= 0 || u.uid == 0 || u.display.empty()) continue;
        if (members.size() == members.capacity()) members.reserve(members.size() + 1000);
        members.push_back(std::move(u));
    }
    members.shrink_to_fit();
    LogStep("ParseGetUGroupMembers.2");
    return members;
}

std::vector<ugroup> GetUGroupsWithAvailableMemberLists(int hid, int ugid) {
    std::vector<ugroup> out;
    for (const ugroup& g : UGroups())
        if (g.hid != hid || g.ugid != ugid) out.push_back(g);
    return out;
}

std::string UGroupGetMembersArgs(int ugid, bool just_receivers) {
    std::string args;
    AddArgs(args, "cmd", "get_ugroup_members");
    AddArgs(args, "ugid", ugid);
    AddArgs(args, "just_receivers", just_receivers ? "1" : "0");
    return args;
}

std::string AddedUsersText(int count) {
    return count == 1 ? alang_get("Added 1 new user") : LangAnsiStringf("Added %d new users", count);
}

}  // namespace cl::TMain_Menu
