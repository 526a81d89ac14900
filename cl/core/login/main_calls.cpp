#include "core/main_calls.h"

#include "core/log.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"

#include <optional>

namespace cl {

namespace {
int wnd_proc_end_line = 0;
}  // namespace
int WndProcTraceEndLine() { return wnd_proc_end_line; }
void SetWndProcTraceEndLine(int line) { wnd_proc_end_line = line; }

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

namespace TMain {
namespace {
MivraHostHandler mivra_host_handler;
std::function<void(const std::string&)> post_handler;
}  // namespace

std::optional<MivraHostCall>& last_host() {
    static std::optional<MivraHostCall> last;
    return last;
}

const MivraHostCall* LastMivraHost() { return last_host() ? &*last_host() : nullptr; }
void ForgetMivraHost() { last_host().reset(); }

MivraHostHandler& MivraHostObserver() {
    static MivraHostHandler observer;
    return observer;
}

void SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                  const connection_settings& settings) {
    CL_FN_HERE();
    last_host() = MivraHostCall{host, port, proxy, settings};
    if (MivraHostObserver()) MivraHostObserver()(host, port, proxy, settings);
    if (mivra_host_handler) mivra_host_handler(host, port, proxy, settings);
    else LogDebug("Set %s Host pname=%s", ProgramName().c_str(), proxy.host.c_str());
}

void SetMivraHostHandler(MivraHostHandler handler) { mivra_host_handler = std::move(handler); }

std::function<void(const std::string&)>& PostObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

void Post(const std::string& args) {
    if (PostObserver()) PostObserver()(args);
    if (post_handler) post_handler(args);
    else LogDebug("Post without a controller: dropped");
}
void SetPostHandler(std::function<void(const std::string& args)> handler) { post_handler = std::move(handler); }

std::string& BrandText() {
    static std::string text;
    return text;
}
}  // namespace TMain

namespace TMain_Menu {
namespace {
local_prefs* local_block = nullptr;
std::vector<int> open_groups;
}  // namespace

bool open_main_window = true;
bool signing_off = false;

void SetLocalPrefsBlock(local_prefs* block) { local_block = block; }
local_prefs* LocalPrefsBlock() { return local_block; }

std::function<void()>& PrefsLoadedHook() {
    static std::function<void()> hook;
    return hook;
}
void PrefsLoaded() {
    if (PrefsLoadedHook()) PrefsLoadedHook()();
}
std::function<void(bool)>& BusyCursorHook() {
    static std::function<void(bool)> hook;
    return hook;
}
void BusyCursor(bool on) {
    if (BusyCursorHook()) BusyCursorHook()(on);
}
std::function<void()>& DoMenuItemsHook() {
    static std::function<void()> hook;
    return hook;
}
void DoMenuItems() {
    if (DoMenuItemsHook()) DoMenuItemsHook()();
}
std::function<void()>& FriendListsRepaintHook() {
    static std::function<void()> hook;
    return hook;
}
void RepaintFriendLists() {
    if (FriendListsRepaintHook()) FriendListsRepaintHook()();
}

void TakePrefLines(const std::string& reply) {
    CL_FN_HERE();
    TPreferences& p = Prefs();
    p.SetDefaults();
    std::string rest = reply, name, value;
    while (UtilNextLine(rest, name, value, false)) p.CheckValue(name, name == "prefs" ? value : TplUnencode(value));
}

std::function<void(const std::string&)>& CallObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}
void Record(const std::string& call) {
    LogDebug("main window: %s", call.c_str());
    if (CallObserver()) CallObserver()(call);
}
std::vector<int>& OpenGroups() { return open_groups; }

user ParseFriendData(const std::string& value) { return FriendFromData(value, ClientNow()); }
}  // namespace TMain_Menu

}  // namespace cl
