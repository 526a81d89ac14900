#include "net/capabilities.h"

#include "core/controller.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/old_messages.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/todo.h"
#include "core/trace.h"
#include "core/user_fields.h"
#include "net/MivraConsManager.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace cl {

namespace {
// A decimal number, or the default when the text is not one.
long long NumberOr(const std::string& text, long long fallback) {
    if (text.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return fallback;
    return n;
}

void InfoFileValuesChanged() { InfoFileWrite(); }
}  // namespace

namespace TMain {

capability_values& Capabilities() {
    static capability_values v;
    return v;
}
bool IsAdmin() { return Capabilities().is_root; }

void CreateChats(bool on) {
    LogDebug(on ? "ALLOWING CREATE_CHATS" : "NOT ALLOWING CREATE_CHATS");
    Capabilities().create_chats = on;
}
void CreateUsers(bool on) { Capabilities().create_users = on; }
void CreateDiscussions(bool on) { Capabilities().create_discussions = on; }
void CreateUGroups(bool on) {
    Capabilities().create_ugroups = on;
    TMain_Menu::EnableCreateUGroup(on);
}
void CanModifyAccount(bool on) { Capabilities().can_modify_account = on; }
void CreateGlobalDiscussions(bool on) { Capabilities().create_global_discussions = on; }
void CreateGlobalChats(bool on) { Capabilities().create_global_chats = on; }
void CanBroadcast(bool on) { Capabilities().can_broadcast = on; }

void ClearGeneralValues(bool clear_server_details) {
    CL_FN("TMain::ClearGeneralValues");
    LogDebug("Clear General Values");
    capability_values& c = Capabilities();
    CreateChats(false);
    CreateUsers(false);
    CreateDiscussions(false);
    CreateUGroups(false);
    CanModifyAccount(false);
    CreateGlobalDiscussions(false);
    CreateGlobalChats(false);
    CanBroadcast(false);
    c.is_root = c.is_root2 = false;
    if (clear_server_details) TLogin::self().ServerInfo.clear();
    c.can_usenet = c.check_email = c.can_pull = false;
    TMain_Menu::OldMessagesState().quota_text.clear();
    c.can_nntp_listen = c.add_all_friends = false;
    c.icq_enabled = false;
}

namespace {
void TakeVV(const std::string& value) {
    LogDebug("Doing vv stuff");
    std::vector<std::string> f = SplitColons(value);
    auto num = [&](size_t i) -> long long { return i <= f.size() ? NumberOr(f[i - 1], 0) : 0; };
    auto flag = [&](size_t i) { return num(i) != 0; };
    capability_values& c = Capabilities();
    if (num(1) >= 0) TMain_Menu::SetQuotaUsed(std::to_string(num(1)));
    CreateDiscussions(flag(2));
    CreateChats(flag(3));
    CreateGlobalDiscussions(flag(4));
    CreateGlobalChats(flag(5));
    CanBroadcast(flag(6));
    CanModifyAccount(flag(7));
    CreateUGroups(flag(8));
    c.add_all_friends = flag(9);
    c.is_root = flag(10);
    c.is_root2 = flag(11);
    CreateUsers(flag(12));
    c.can_pull = flag(13);
    c.can_nntp_listen = flag(14);
    c.can_usenet = flag(15);
    c.check_email = flag(16);
    c.icq_enabled = flag(17);
    if (num(18) > TLogin::self().valid_at_time) {
        TLogin::self().valid_at_time = num(18);
        InfoFileValuesChanged();
    }
    c.quota_kb = static_cast<std::int32_t>(num(19));
    c.show_group_search_options = flag(20);
    LogDebug("after vv");
}
}  // namespace

bool CheckGeneralValue(const std::string& name, const std::string& value) {
    capability_values& c = Capabilities();
    TMain_Menu::server_side_values& m = TMain_Menu::ServerSideValues();
    TLogin::Members& login = TLogin::self();
    bool on = !value.empty();
    if (name == "create_chats") CreateChats(on);
    else if (name == "can_create_users") CreateUsers(on);
    else if (name == "create_groups") CreateDiscussions(on);
    else if (name == "create_ugroups") CreateUGroups(on);
    else if (name == "can_modify_account") CanModifyAccount(on);
    else if (name == "create_global_groups") CreateGlobalDiscussions(on);
    else if (name == "create_global_chats") CreateGlobalChats(on);
    else if (name == "broadcast") CanBroadcast(on);
    else if (name == "is_root") c.is_root = on;
    else if (name == "is_root2") c.is_root2 = on;
    else if (name == "server_info") login.ServerInfo = value;
    else if (name == "can_usenet") c.can_usenet = on;
    else if (name == "can_pull") c.can_pull = on;
    else if (name == "can_nntp_listen") c.can_nntp_listen = on;
    else if (name == "use_listening") {
        // The status poll then carries the listener's arguments: without them
        // the server takes the poll as a client that stopped listening.
        if (MivraConsManager* cons = cons_manager()) cons->use_listening = cons->status_poll_listen = true;
    } else if (name == "check_interval") {
        if (MivraConsManager* cons = cons_manager())
            cons->SetCheckInterval(static_cast<int>(NumberOr(value, 60)));
    } else if (name == "login_id") login.login_id = static_cast<int>(NumberOr(value, 0));
    else if (name == "create_tm") {
        login.create_tm = NumberOr(value, 0);
        InfoFileValuesChanged();
    } else if (name == "did_skip_messages") TMain_Menu::OldMessagesState().did_skip_messages = true;
    else if (name == "valid_at_time") {
        login.valid_at_time = NumberOr(value, 0);
        InfoFileValuesChanged();
    } else if (name == "clear_message_cache") TMain_Menu::ClearMessageListAndCache();
    else if (name == "vv") TakeVV(value);
    else if (name == "add_all_friends_enabled") c.add_all_friends = on;
    else if (name == "new_version_file_name") login.NewVersionFileName = value;
    else if (name == "new_version_ver") login.NewVersionVer = value;
    else if (name == "new_version_sha256") login.NewVersionSha256 = value;
    else if (name == "new_version_ref") {
        login.NewVersionRef = value;
        login.UpgradeOffered = true;
    } else if (name == "quota_used") TMain_Menu::SetQuotaUsed(value);
    else if (name == "accept_email_messages_address") m.accept_email_address = value;
    else if (name == "todo_validity") ToDoState().server_validity = static_cast<int>(NumberOr(value, 0));
    else if (name == "cert") {
        m.cert = value;
        LogDebug("Got server cert=[%s]", value.c_str());
    } else if (name == "todo_mod_ago") ToDoState().modified_time = ClientNow() - NumberOr(value, 0);
    else if (name == "time_diff") m.time_diff = static_cast<int>(NumberOr(value, 0));
    else if (name == "uf_start") {
        ParseUserFieldOptionStart(value, PrefsUserFields());
        CanModifyAccount(AccountPermissions().modify_account_allowed);
    } else if (name == "uf") ParseUserFieldOption(value, false, PrefsUserFields());
    else return false;
    return true;
}

bool CheckBrandValue(const std::string& name, const std::string& value) {
    // The server sends the brand's text on a line of its own as well.
    if (name == "brand_text") {
        BrandText() = value;
        return true;
    }
    if (name != "brand") return false;
    std::vector<std::string> f = SplitColons(value);
    auto number = [&](size_t i) { return i < f.size() ? static_cast<int>(NumberOr(f[i], -1)) : -1; };
    TLogin::Members& login = TLogin::self();
    login.BrandVersion = number(0);
    login.BrandWidth = number(1);
    login.BrandHeight = number(2);
    std::string path = f.size() > 3 ? f[3] : "";
    // The text is the rest as sent; a value without one keeps the text of the "brand_text" line.
    size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; i++) {
        at = value.find(':', at);
        if (at != std::string::npos) at++;
    }
    if (at != std::string::npos) BrandText() = value.substr(at);
    if (path != login.BrandImagePath) {
        login.BrandImagePath = path;
        if (TLogin::window_hooks().BrandImageLoad) TLogin::window_hooks().BrandImageLoad();
    }
    return true;
}

}  // namespace TMain

namespace TMain_Menu {
server_side_values& ServerSideValues() {
    static server_side_values v;
    return v;
}
std::function<void(bool)>& EnableCreateUGroupHook() {
    static std::function<void(bool)> hook;
    return hook;
}
void EnableCreateUGroup(bool on) {
    Record(std::string("EnableCreateUGroup(") + (on ? "1" : "0") + ")");
    if (EnableCreateUGroupHook()) EnableCreateUGroupHook()(on);
}
}  // namespace TMain_Menu

}  // namespace cl
