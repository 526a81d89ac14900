#include "core/sendto.h"

#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"

#include <cstdio>
#include <cstdlib>

namespace cl::platform {

namespace {
SendTo* current_sendto = nullptr;
SendTo* system_sendto = nullptr;
}  // namespace

SendTo& sendto() {
    if (current_sendto) return *current_sendto;
    if (system_sendto) return *system_sendto;
    std::fprintf(stderr, "cl::platform: no send-to service in use (platform::use_system() was not called)\n");
    std::abort();
}
void set_sendto(SendTo* s) { current_sendto = s; }
void set_system_sendto(SendTo* s) { system_sendto = s; }

}  // namespace cl::platform

namespace cl::TMain_Menu {

namespace {
bool send_library = false;

// Adds an entry with the column break due in front of it, while there is room.
struct EntryList {
    std::vector<std::string> entries;
    std::size_t next_break;
    std::size_t step;
    bool add(const std::string& entry) {
        if (entries.size() >= kSendToEntriesBegun) return false;
        if (entries.size() == next_break) {
            entries.push_back("--");
            next_break += step;
        }
        entries.push_back(entry);
        return true;
    }
};
}  // namespace

std::vector<std::string> SendToEntries(int per_column, const std::vector<std::string>& friends,
                                       const std::vector<std::string>& ugroups, int max_friends) {
    // A column holds one entry at least, so breaks never follow one another.
    const std::size_t n = per_column < 1 ? 1 : static_cast<std::size_t>(per_column);
    EntryList list{{}, n, n + 1};
    int counted = 0;
    for (const std::string& name : friends) {
        if (counted++ > max_friends) break;
        if (!list.add(name)) break;
    }
    if (!ugroups.empty() && list.entries.size() < kSendToGroupsBefore) {
        if (!list.entries.empty()) list.add("-");
        for (const std::string& name : ugroups)
            if (!list.add(name)) break;
    }
    return list.entries;
}

std::array<std::string, 4> SendToCaptions() {
    const char* program = CProgramName();
    return {LangAnsiStringf("Send using %s", program), LangAnsiStringf("Send using %s to", program),
            LangAnsiStringf("Send %s using %s", "%s", program),
            LangAnsiStringf("Send %s using %s to %s", "%s", program, "%s")};
}

bool SendLibraryLoaded() { return send_library; }

bool DllUpgradeCheck(const std::string& temporary, const std::string& library) {
    LogDebug("DllUpgradeCheck(%s,%s): nothing replaced", temporary.c_str(), library.c_str());
    return true;
}

void SendDllInit() {
    CL_FN("TMain_Menu::SendDllInit");
    if (send_library) return;
    LogStep("SendDllInit()");
    if (!Prefs().add_shell_menus || !Prefs().UseIM()) return;
    DllUpgradeCheck("Quenfold.tmp", "Quenfold.dll");
    LogStep("dll2 load ok\n");
    if (!platform::sendto().link()) {
        LogError("another instance already linked into shell");
        return;
    }
    send_library = true;
    LogStep("linked into shell");
    CheckDllFriendList();
}

void SendDllFree() {
    CL_FN("TMain_Menu::SendDllFree");
    if (!send_library) return;
    platform::sendto().unlink();
    send_library = false;
}

void SendDllCheck() {
    CL_FN("TMain_Menu::SendDllCheck");
    if (Prefs().add_shell_menus && Prefs().UseIM()) {
        if (!send_library) SendDllInit();
    } else {
        SendDllFree();
    }
}

void CheckDllFriendList() {
    CL_FN("TMain_Menu::CheckDllFriendList");
    const int per_column = SendToHooks().per_column ? SendToHooks().per_column() : 1;
    if (!send_library) return;
    platform::SendToList list;
    if (Prefs().add_shell_menus2 && Prefs().UseIM()) {
        const std::vector<user>& friends = FriendsState().Friends;
        const std::int64_t now = ClientNow();
        std::vector<std::string> names, groups;
        for (std::size_t i = 0; i < friends.size(); i++)
            if (!FriendHide(friends, static_cast<int>(i), now)) names.push_back(friends[i].display);
        for (const ugroup& g : UGroups()) groups.push_back(g.name);
        list.entries = SendToEntries(per_column, names, groups, Prefs().max_friends_in_menu);
    }
    list.captions = SendToCaptions();
    platform::sendto().set_list(list);
}

void FriendsChanged() {
    LogDebug("FriendsChanged()");
    CheckDllFriendList();
}

send_to_hooks& SendToHooks() {
    static send_to_hooks h;
    return h;
}

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

std::string SendFile2Data(const std::string& file, const std::string& name) { return file + "\n" + name; }

int SendFile2(const std::string& data) {
    CL_FN("TLogin::SendFile2");
    // Unlinked: a late pick finds nobody to hand it to.
    if (!TMain_Menu::SendLibraryLoaded() || !self().LoggedIn) return 0;
    const std::size_t nl = data.find('\n');
    if (nl == std::string::npos) return 0;
    const std::string file = data.substr(0, nl), name = data.substr(nl + 1);
    LogDebug("SendFile2 [%s] to [%s]", file.c_str(), name.c_str());
    if (file.empty() || name.empty() || file.find('\n') != std::string::npos) return 0;
    const auto& open = TMain_Menu::SendToHooks().send_file;
    if (!open) return 0;
    for (const user& u : TMain_Menu::FriendsState().Friends)
        if (u.display == name) {
            open(u, file);
            return 1;
        }
    for (const ugroup& g : TMain_Menu::UGroups())
        if (g.name == name) {
            user to;
            to.hid = g.hid;
            to.uid = g.ugid;
            to.display = g.name;
            to.is_user_group = true;
            open(to, file);
            return 1;
        }
    LogInfo("SendFile2: no friend or user group [%s]", name.c_str());
    return 0;
}

}  // namespace cl::TLogin
