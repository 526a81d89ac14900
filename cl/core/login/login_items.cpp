#include "core/login_items.h"

#include "core/config.h"
#include "core/controller.h"
#include "core/files.h"
#include "core/groups_tab.h"
#include "core/group_open.h"
#include "core/idle.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/prefs_window.h"
#include "core/reply.h"
#include "core/scheduled_notices.h"
#include "core/sendto.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace cl::TMain_Menu {

login_items_state& LoginItemsState() {
    static login_items_state s;
    return s;
}

std::function<void()>& LoginCompleteHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void()>& LoginItemsChangedHook() {
    static std::function<void()> hook;
    return hook;
}

namespace {

void changed() {
    if (LoginItemsChangedHook()) LoginItemsChangedHook()();
}

bool is_number(const std::string& f) {
    size_t i = (!f.empty() && (f[0] == '-' || f[0] == '+')) ? 1 : 0;
    if (i == f.size()) return false;
    return std::all_of(f.begin() + static_cast<long>(i), f.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The ':'-separated fields of a list value, each unescaped.
std::vector<std::string> fields(const std::string& value) {
    std::vector<std::string> out;
    for (const std::string& f : SplitColons(value)) out.push_back(TplUnencode(f));
    return out;
}

}  // namespace

bool TplDecodeException(const std::string& name) {
    for (const char* kept : {"prefs", "xlt", "ser_data", "categories", "fnames", "sd", "uf", "todo_vis", "jf", "web_page_info"})
        if (name == kept) return true;
    return false;
}

void TakeSerData(const std::string& value) {
    CL_FN_HERE();
    std::vector<std::string> f = fields(value);
    server_values& s = Controller().ser;
    // A missing or non-numeric field keeps the value it had, rather than
    // reading as -1 (which as a switch would turn it on).
    auto num = [&](size_t pos, long long& out) {
        if (pos > f.size() || !is_number(f[pos - 1])) return false;
        out = std::strtoll(f[pos - 1].c_str(), nullptr, 10);
        return true;
    };
    auto take_int = [&](size_t pos, int& to) {
        long long v;
        if (num(pos, v)) to = static_cast<int>(v);
    };
    auto take_flag = [&](size_t pos, bool& to) {
        long long v;
        if (num(pos, v)) to = v != 0;
    };
    long long big;
    if (num(1, big)) s.max_attachment = big;
    take_int(2, s.max_message);
    take_int(3, s.max_attachments);
    take_flag(4, s.setup_check);
    take_flag(5, s.invitations);
    take_flag(6, s.local_only);
    take_flag(7, s.email);
    take_flag(8, s.email_in);
    take_flag(9, s.mobile);
    take_flag(10, s.article_content);
    take_flag(11, s.group_search);
    if (f.size() >= 12) s.local_label = f[11];
    take_int(13, s.pref_13);
    take_int(14, s.pref_14);
    take_int(15, s.pref_15);
    take_flag(16, s.features.choice);
    take_flag(17, s.features.im);
    take_flag(18, s.features.ugroups);
    take_flag(19, s.features.todo);
    take_flag(20, s.features.disc);
    take_flag(21, s.features.chat);
    LogDebug("Got %d,%d,%d,%d,%d,%d", s.features.choice, s.features.im, s.features.ugroups, s.features.todo,
             s.features.disc, s.features.chat);
    take_int(22, s.encryption_level);
    take_flag(23, s.ignore_list);
    take_flag(24, s.gateways);
    take_int(25, s.default_filter);
    take_int(26, s.guest_logins);
}

void LoginItemsClear() {
    CL_FN_HERE();
    login_items_state& st = LoginItemsState();
    st.online_tellme = st.offline_tellme = false;
    Prefs().SetDefaults();
    server_values& s = Controller().ser;
    s.local_only = s.email = s.email_in = s.mobile = s.article_content = s.group_search = false;
    s.local_label = "Local";
    TMain::language() = Config.language;
    st.logging_in = true;
    st.visibility_level_names.clear();
    changed();
}

bool LoginItemsCheck(const std::string& name, const std::string& value) {
    CL_FN_HERE();
    login_items_state& st = LoginItemsState();
    controller_values& c = Controller();
    if (name == "online_tellme") {
        st.online_tellme = value == "true";
        changed();
    } else if (name == "offline_tellme") {
        st.offline_tellme = value == "true";
        changed();
    } else if (Prefs().CheckValue(name, value)) {
    } else if (name == "ser_data") {
        TakeSerData(value);
    } else if (name == "fnames") {
        std::vector<std::string> f = fields(value);
        st.folders.clear();
        long long count = f.empty() || !is_number(f[0]) ? 0 : std::strtoll(f[0].c_str(), nullptr, 10);
        // The count stops at the end of the value.
        for (long long i = 1; i <= count && i < static_cast<long long>(f.size()); i++)
            if (!f[static_cast<size_t>(i)].empty())
                st.folders.push_back(FolderType{f[static_cast<size_t>(i)], static_cast<int>(i)});
        std::stable_sort(st.folders.begin(), st.folders.end(),
                         [](const FolderType& a, const FolderType& b) { return a.name < b.name; });
        st.folders_received = true;
    } else if (name == "categories") {
        std::vector<std::string> f = fields(value);
        c.categories_from_server = true;
        for (size_t i = 0; i < 6; i++) c.categories[i] = i < f.size() ? f[i] : "";
    } else if (name == "sd") {
        std::vector<std::string> f = fields(value);
        f.resize(std::max<size_t>(f.size(), 6));
        auto flag = [](const std::string& v) { return is_number(v) && std::strtoll(v.c_str(), nullptr, 10) != 0; };
        c.admin_email = f[0];
        c.support_email = f[1];
        if (is_number(f[2])) st.ads_in_main_window = flag(f[2]);
        if (is_number(f[3])) st.ads_in_chat_rooms = flag(f[3]);
        if (is_number(f[4])) st.sd_unused = flag(f[4]);
        if (is_number(f[5])) c.groups_locked = flag(f[5]);
        if (c.admin_email.empty()) c.admin_email = c.support_email;
    } else if (name == "to_filter_list") {
        c.to_filter_list = value;
    } else if (name == "jg") {
        c.gateway_list = value;
    } else if (name == "todo_vis") {
        st.visibility_level_names.clear();
        for (const std::string& f : fields(value)) {
            if (f.empty()) break;
            st.visibility_level_names.push_back(f);
        }
    } else if (name == "language") {
        TMain::language() = value;
    } else {
        return false;
    }
    return true;
}

void LoginComplete() {
    CL_FN_HERE();
    LogDebug("Login Complete()");
    TLogin::self().LoginTime = static_cast<long long>(std::time(nullptr));
    IdleListenCheck();
    SendDllCheck();
    LoginItemsState().logging_in = false;
    // The window's part: the upgrade notice and the message list.
    if (LoginCompleteHook()) LoginCompleteHook()();
    Record("InitLocalPrefs");
    if (const local_prefs* block = TMain_Menu::LocalPrefsBlock()) InitLocalPrefs(Prefs(), block->online_message);
    if (Prefs().tip_combo_index == 1 || Prefs().tip_combo_index == 2) {
        Record("AddTipMessage");
        AddTipMessage();
    }
    CreateUserDirectories();
    // The groups the login asked to open, then every group marked to open, in order.
    std::vector<group>& groups = Groups();
    for (int id : OpenGroups())
        for (group& g : groups)
            if (g.hid == MainHostId() && g.gid == id) {
                g.auto_open = g.open_requested = true;
                break;
            }
    for (const group& g : groups)
        if (g.auto_open) TMain::ShowGroupWindow(g, true);
    LogDebug("Login Complete Finished");
}

void CreateUserDirectories() {
    std::string path = MessageCacheFile("cache/");
    if (!path.empty()) lib_mkdir(path.c_str());
}


}  // namespace cl::TMain_Menu
