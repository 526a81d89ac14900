// Stand-ins for client modules that have not landed yet (see standins.h).
#include "core/standins.h"

#include "core/args.h"
#include "core/colors.h"
#include "core/cons_state.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/trace.h"
#include "core/version.h"
#include "core/folders.h"
#include "core/login_accounts.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/saved_users.h"
#include "core/scheduled_notices.h"
#include "core/standins_looks.h"
#include "core/text.h"
#include "core/times.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

// ---- Stand-ins until the start-up module lands.

namespace {
int wnd_proc_end_line = 0;
}  // namespace
int WndProcTraceEndLine() { return wnd_proc_end_line; }
void SetWndProcTraceEndLine(int line) { wnd_proc_end_line = line; }




}  // namespace cl

// ==== Stand-ins for the reply reader, the records and the address rules.

#include "core/text.h"
#include "core/times.h"

namespace cl {

// ---- Until the server-library rules reach the client.

bool lib_is_email_address(const char* text) {
    CL_FN_HERE();
    std::string t = text ? text : "";
    bool quoted = false;
    size_t open = std::string::npos;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '"') quoted = !quoted;
        else if (t[i] == '<' && !quoted) {
            open = i;
            break;
        }
    }
    std::string address = t;
    if (open != std::string::npos) {
        size_t close = t.find('>', open + 1);
        if (close != std::string::npos) address = t.substr(open + 1, close - open - 1);
    }
    address = address.substr(0, address.find_first_of("( \t\r\n"));
    if (address.size() > 998) address.resize(998);
    size_t at = address.find('@');
    return at != std::string::npos && address.find('.', at + 1) != std::string::npos;
}

// ---- Until the main window and the desktop service land.

prefs_geometry& DefaultsGeometry() {
    static prefs_geometry g{0, 0, 1024, 768, 350, 550, 100};
    return g;
}

// ---- The controller's handlers.

namespace TMain {
namespace {
MivraHostHandler mivra_host_handler;
}  // namespace
void SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                  const connection_settings& settings) {
    CL_FN_HERE();
    MivraHostCalls().push_back(MivraHostCall{host, port, proxy, settings});
    if (mivra_host_handler) mivra_host_handler(host, port, proxy, settings);
    else LogDebug("Set %s Host pname=%s", ProgramName().c_str(), proxy.host.c_str());
}

void SetMivraHostHandler(MivraHostHandler handler) { mivra_host_handler = std::move(handler); }

std::vector<MivraHostCall>& MivraHostCalls() {
    static std::vector<MivraHostCall> calls;
    return calls;
}
}  // namespace TMain


// ---- Until the main window lands: local copies, the loaded step.

namespace TMain_Menu {
namespace {
local_prefs* local_block = nullptr;
int prefs_loaded_count = 0;
int friend_list_repaints = 0;
}  // namespace

void SetLocalPrefsBlock(local_prefs* block) { local_block = block; }
local_prefs* LocalPrefsBlock() { return local_block; }

std::function<void()>& PrefsLoadedHook() {
    static std::function<void()> hook;
    return hook;
}
void PrefsLoaded() {
    prefs_loaded_count++;
    if (PrefsLoadedHook()) PrefsLoadedHook()();
}
int PrefsLoadedCount() { return prefs_loaded_count; }
void RepaintFriendLists() {
    friend_list_repaints++;
    if (FriendListsRepaintHook()) FriendListsRepaintHook()();
}
std::function<void()>& FriendListsRepaintHook() {
    static std::function<void()> hook;
    return hook;
}

void TakePrefLines(const std::string& reply) {
    CL_FN_HERE();
    TPreferences& p = Prefs();
    p.SetDefaults();
    std::string rest = reply, name, value;
    while (UtilNextLine(rest, name, value, false)) p.CheckValue(name, name == "prefs" ? value : TplUnencode(value));
}
int FriendListRepaints() { return friend_list_repaints; }
}  // namespace TMain_Menu

// ---- Until the central controller lands: posts, capabilities, the task-bar item.

namespace TMain {
namespace {
std::vector<std::string> posts;
std::function<void(const std::string&)> post_handler;
}  // namespace

void Post(const std::string& args) {
    posts.push_back(args);
    if (post_handler) post_handler(args);
}
void SetPostHandler(std::function<void(const std::string& args)> handler) { post_handler = std::move(handler); }
std::vector<std::string>& Posts() { return posts; }
}  // namespace TMain

}  // namespace cl

// ==== Stand-ins for the listen and login replies' calls.

namespace cl {

namespace TMain_Menu {
namespace {
std::vector<std::string> calls;
std::vector<int> open_groups;
}  // namespace

bool open_main_window = true;

void Record(const std::string& call) {
    LogDebug("main window: %s", call.c_str());
    calls.push_back(call);
}
std::vector<std::string>& Calls() { return calls; }
std::vector<int>& OpenGroups() { return open_groups; }

user ParseFriendData(const std::string& value) {
    return FriendFromData(value, ClientNow());
}

}  // namespace TMain_Menu

namespace TMain {
std::string& BrandText() {
    static std::string text;
    return text;
}
}  // namespace TMain

}  // namespace cl




