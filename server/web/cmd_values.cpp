// Standard page values: fixed values (kept for every page), language values
// (per language and template set), caller and session values (per request)
// and the script words of old browsers.
#include "cmd.h"
#include "cmd_account.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd_client.h"
#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"
#include "tpl.h"
#include "user.h"
#include "user_login.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

cmd_page_sources sources{};

int call(int (*fn)()) { return fn ? fn() : 0; }

// A right of the request's user: the source's answer when one is set, else the rule of his record.
int right(int (*src)(int, int), int (*rule)(const uinfo*)) {
    if (src) return src(cur_hid, cur_uid);
    return cur_inf ? rule(cur_inf) : 0;
}

const char* program() { return mivra_iprogram(); }

// This server on its plain or SSL port, "http://domain[:port]".
const char* self_ref(int ssl) {
    int port = ssl && mivra_ssl_port() > 0 ? mivra_ssl_port() : mivra_port();
    int secure = ssl && mivra_ssl_port() > 0;
    // Set for every request: made again only when the port or the domain changed.
    struct made {
        int port = -1;
        char domain[5000] = "";
        char ref[5000] = "";
    };
    static made kept[2];
    made& m = kept[secure];
    const char* domain = mivra_domain();
    if (m.port == port && !strcmp(m.domain, domain)) return m.ref;
    if (port == (secure ? 443 : 80)) nsprintf(m.ref, 4998, "%s://%s", secure ? "https" : "http", domain);
    else nsprintf(m.ref, 4998, "%s://%s:%d", secure ? "https" : "http", domain, port);
    ncpy(m.domain, domain, sizeof m.domain - 1);
    m.port = port;
    return m.ref;
}

// The authority the password-check queue put in force at the last settings load.
int external_auth() { return sources.auth_is_external ? sources.auth_is_external() : auth_is_external(); }

int outside_auth() { return sources.auth_using ? sources.auth_using() : auth_using(); }

int use_discussions() {
    return sources.use_discussions ? sources.use_discussions() : user_can_use_discussions(nullptr);
}

int use_chat_rooms() { return sources.use_chat_rooms ? sources.use_chat_rooms() : user_can_use_chat_rooms(nullptr); }

// Link prefix of the current user's home server; prog: this server's.
const char* home_prefix(const char* prog) {
    if (cur_hid == host_id()) return prog;
    const char* p = sources.host_prefix ? sources.host_prefix(cur_hid) : nullptr;
    return p ? p : "";
}

// What the session's links are made of: made again only when one of these
// reads otherwise (a new token, a setting, a right), set on every page.
struct links_key {
    std::string local, home, tok, after_login_page;
    bool chats_or_discussions = false, find_groups = false, ugroups = false, admin_cmd = false;
    bool operator==(const links_key&) const = default;
};

// The links in the order they are set; create_ugroup_ref only with the right.
tpl_fixed_name link_names[] = {
    {"mivra_ref"},        {"base_ref"},          {"main_frame_ref"},    {"after_login_ref"},  {"main_ref"},
    {"main2_ref"},        {"quick_ref"},         {"search_user_ref"},   {"change_friends_ref"},
    {"search_group_ref"}, {"ft_search_ref"},     {"old_messages_ref"},  {"todo_ref"},         {"send_message_ref"},
    {"popup_ref"},        {"friends_ref"},       {"friends2_ref"},      {"search_ugroup_ref"}, {"create_ugroup_ref"},
    {"list_groups_ref"},  {"list_ugroups_ref"},  {"logout_ref"},        {"setup_ref"},        {"main_config_ref"},
    {"quick_config_ref"},
};
constexpr size_t create_ugroup_at = 18;

std::vector<std::string> make_links(const links_key& k) {
    const std::string local = k.local + "?tok=" + k.tok, home = k.home + "?tok=" + k.tok;
    std::string after = k.after_login_page;
    if (after.empty())
        after = k.chats_or_discussions ? "cmd=cmd_main_window&message_search_match_all=checked"
                                       : "cmd=read_old_messages&try_others=true&message_search_match_all=checked";
    return {
        local,
        local,
        local + "&cmd=cmd_main_frame",
        home + "&" + after,
        home + "&cmd=cmd_list_groups&message_search_match_all=checked",
        home + "&cmd=cmd_main2&after_login_page=" + ref_encode(k.after_login_page.c_str()),
        home + "&cmd=quick_menu",
        home + "&cmd=r_search_user&default_sort_by=6",
        home + "&cmd=cmd_friends2&is_changing=true",
        home + "&cmd=" + (k.find_groups ? "r_search_group" : "cmd_list_groups"),
        home + "&cmd=ft_search",
        local + "&cmd=read_old_messages&try_others=true&message_search_match_all=checked",
        local + "&cmd=todo",
        // As tpl_set_cmd makes it: an administrator page's links go to the administrator program.
        k.admin_cmd ? std::string("admin?cmd=send_message_to") : local + "&cmd=send_message_to",
        k.local + "?cmd=r_popup&tok=" + k.tok,
        k.local + "?cmd=cmd_friends&tok=" + k.tok,
        k.local + "?cmd=cmd_friends2&tok=" + k.tok,
        home + "&cmd=cmd_ugroup_search",
        home + "&cmd=cmd_new_ugroup",
        home + "&cmd=cmd_list_groups",
        home + "&cmd=cmd_ugroup_list",
        home + "&cmd_logout=Logout",
        home + "&cmd=cmd_setup",
        home + "&cmd=main_config",
        home + "&cmd=cmd_quick_config",
    };
}

struct links_key_hash {
    size_t operator()(const links_key& k) const {
        const std::hash<std::string> h;
        size_t v = h(k.tok) ^ (h(k.local) << 1) ^ (h(k.home) << 2) ^ (h(k.after_login_page) << 3);
        return v ^ (static_cast<size_t>(k.chats_or_discussions) | static_cast<size_t>(k.find_groups) << 1 |
                    static_cast<size_t>(k.ugroups) << 2 | static_cast<size_t>(k.admin_cmd) << 3);
    }
};

// The links of each session seen lately, so that requests of many users in
// turn do not make them again each time; past this many all are let go.
constexpr size_t MOST_LINK_SETS = 4096;

void session_links(const char* prog, const char* after_login_page) {
    static auto& made = *new std::unordered_map<links_key, std::vector<std::string>, links_key_hash>;
    links_key k{prog, home_prefix(prog), cur_token, after_login_page};
    k.admin_cmd = is_admin_cmd != 0;
    k.chats_or_discussions = use_discussions() || use_chat_rooms();
    k.find_groups = ini_true(INI_show_find_groups);
    k.ugroups = cur_hid == host_id() && right(sources.user_can_create_ugroups, user_can_create_ugroups);
    auto it = made.find(k);
    if (it == made.end()) {
        if (made.size() >= MOST_LINK_SETS) {
            // The values of this request may already point at some of them.
            for (auto& [key, links] : made) tpl_keep_until_clear(std::move(links));
            made.clear();
        }
        std::vector<std::string> links = make_links(k);
        it = made.emplace(std::move(k), std::move(links)).first;
    }
    const std::vector<std::string>& kept = it->second;
    for (size_t i = 0; i < kept.size(); i++)
        if (i != create_ugroup_at || it->first.ugroups) tpl_set_named_fixed(link_names[i], kept[i].c_str());
}

} // namespace

void cmd_page_set_sources(const cmd_page_sources* s) { sources = s ? *s : cmd_page_sources{}; }

const cmd_page_sources& cmd_page_src() { return sources; }

void cmd_set_fixed_vars() {
    dmsg("cmd_set_fixed_vars()\n");
    tpl_standard_set_on("ismaster", mivra_ismaster());
    tpl_standard_set_on("isslave", mivra_isslave());
    tpl_standard_set_on("users_can_create_accounts", sources.users_can_create_accounts
                                                         ? sources.users_can_create_accounts()
                                                         : cmd_users_can_create_accounts());
    tpl_standard_set("program", program());
    tpl_standard_set("mivra_program", program());
    tpl_standard_set("action", program());
    tpl_standard_set("program_version", mivra_program_version());
    tpl_standard_set("xini_file_name", ini_file());
    tpl_standard_set("program_action", mivra_iprogram());
    tpl_standard_set("host", ini_get(INI_domain));
    tpl_standard_set("nntp_base_ref", sources.nntp_base_ref ? sources.nntp_base_ref() : "");
    tpl_standard_set("is_unix_server", "true");
    tpl_standard_set("path_sep", "/");
    tpl_standard_set("exe_extension", "");
    tpl_standard_set_on("local_only", mivra_is_stand_alone());
    tpl_standard_set_on("testing", ini_true(INI_testing));
    tpl_standard_set_on("debug", ini_true(INI_visual_debug));
    int pull = ini_def(INI_pull_host), nntp = ini_true(INI_nntp_listen);
    tpl_standard_set_on("can_pull", pull);
    tpl_standard_set_on("can_nntp_listen", nntp);
    tpl_standard_set_on("can_usenet", nntp || pull);
    tpl_standard_set_on("server_accepts_email", mivra_accepts_email());
    tpl_standard_set_on("can_receive_from_email", mivra_accepts_email_instant_messages());
    tpl_standard_set_on("can_send_to_email", mivra_users_can_send_email());
    tpl_standard_set_on("can_send_or_receive_email",
                        mivra_users_can_send_email() || mivra_accepts_email_instant_messages());
    tpl_standard_set_on("can_send_to_phones", call(sources.phone_gateways_exist));
    tpl_standard_set("pop_host", ini_get(INI_auth_pop_host));
    tpl_standard_set_on("external_auth", external_auth());
    tpl_standard_set_on("internal_auth", outside_auth() == 0);
    tpl_standard_set_on("guest_logins",
                        ini_get_int(INI_guest_logins) > 0 && !ini_true(INI_guest_logins_for_online_support_only));
    tpl_standard_set_on("slave_auto_register", !mivra_isslave() && ini_true(INI_slave_auto_register));
    tpl_standard_set("js_ref2", stringf("%s?cmd_get_js2=", program()));
    tpl_standard_set("full_local_server_ref", stringf("%s%s", mivra_ref(), program()));
    tpl_standard_set("has_ssl", "true");
    if (mivra_port() > 0) {
        tpl_standard_set("listen_port", int_to_str(mivra_port()));
        tpl_standard_set("self_http_ref", self_ref(0));
    }
    if (mivra_ssl_port() > 0) {
        tpl_standard_set("ssl_listen_port", int_to_str(mivra_ssl_port()));
        tpl_standard_set("self_https_ref", self_ref(1));
        tpl_standard_set("openssl_version", mivra_ssl_version());
    }
    const char* brand = ini_get(INI_brand_image);
    if (brand[0]) {
        while (*brand == '/') brand++;
        tpl_standard_set("brand_image_checksum", int_to_str(lib_checksum(file_root(brand))));
    } else {
        tpl_standard_set("brand_image_checksum", "");
    }
}

void set_language_vars(void (*setter)(const char* name, const char* value)) {
    const char* lang = lang_current();
    const char* set = lang_get_tpl_name();
    setter("current_language", lang);
    setter("server_info", mivra_server_info());
    setter("program_name", mivra_program_name());
    setter("win_program_name", mivra_win_program_name());
    setter("brand_text", lang_get(ini_get(INI_brand_text)));
    setter("max_file_size", lib_bytes_string(ini_get_bytes(INI_max_file_size)));
    setter("user_quota", ini_def(INI_user_quota) ? lib_bytes_string(ini_get_bytes(INI_user_quota)) : "");
    setter("i_min_expire", lib_time_approx(ini_get_time(INI_min_expire)));
    setter("local_name", mivra_local_name());
    cmd_set_winclient_download_info(setter);
    setter("current_template", set);
    setter("cur_tpl_dir", stringf("%s/%s", lang, set));
    setter("cur_img_dir", stringf("/img/%s/%s", lang, set));
    setter("cur_help_dir", stringf("/help/%s/%s", lang, set));
    setter("to_do", lang_get("To Do"));
}

namespace {

// The caller's values as found for the request, set when a page may show them.
struct caller_values {
    const char* self = nullptr;
    int ssl = 0;
    bool have_head = false;
    bool ns4 = false, ns6 = false, linux_ = false, msie = false, msie4 = false, mac = false, opera = false,
         unix_ = false;
    bool have_ip = false;
    char ip[32] = "";
    bool ad_click = false, local = false;
};
caller_values caller;

void caller_values_put() {
    // Each name's chain is found once, and no flag's text is copied.
    static tpl_fixed_name self{"self_ref"}, is_ssl{"is_ssl"}, ns4{"isns4"}, ns6{"isns6"}, ns4p{"isns4+"},
        linux_{"islinux"}, msie{"ismsie"}, msie4{"ismsie4"}, mac{"ismac"}, opera{"isopera"}, unix_{"is_unix"},
        from_ip{"from_ip"}, ad_click{"recent_ad_click"}, local_user{"is_local_user"};
    const caller_values& v = caller;
    tpl_set_named(self, v.self);
    // The flags of one place in the order go in together.
    if (v.have_head) {
        tpl_set_on_named_all({{is_ssl, v.ssl},
                              {ns4, v.ns4},
                              {ns6, v.ns6},
                              {ns4p, v.ns4 || v.ns6},
                              {linux_, v.linux_},
                              {msie, v.msie},
                              {msie4, v.msie4},
                              {mac, v.mac},
                              {opera, v.opera},
                              {unix_, v.unix_}});
    } else {
        tpl_set_on_named(is_ssl, v.ssl);
    }
    if (v.have_ip) tpl_set_named(from_ip, v.ip);
    tpl_set_on_named_all({{ad_click, v.ad_click}, {local_user, v.local}});
}

} // namespace

void cmd_tpl_caller_vars_set(chan* c) {
    if (!c || c->update_request) return;
    // Set on every page request, and seen only by a page or a reader of the
    // values: found now, put in when one looks.
    caller_values& v = caller;
    const bool have_head = c->head != nullptr, have_ip = c->socket != CHAN_NO_SOCKET;
    // Values still waiting are replaced only where the same names are set.
    if (have_head != v.have_head || have_ip != v.have_ip) tpl_settle();
    v.ssl = c->ssl != nullptr;
    v.self = self_ref(v.ssl);
    v.have_head = have_head;
    if (const head* h = c->head) {
        if (h->is_msie4) dmsg("ismsie4 SET\n");
        v.ns4 = h->is_ns4;
        v.ns6 = h->is_ns6;
        v.linux_ = h->is_linux;
        v.msie = h->is_msie;
        v.msie4 = h->is_msie4;
        v.mac = h->is_mac;
        v.opera = h->is_opera;
        v.unix_ = h->is_unix;
    }
    v.have_ip = have_ip;
    if (have_ip) ncpy(v.ip, tcp_remoteip(c->socket), sizeof v.ip - 1);
    v.local = cur_hid == host_id();
    v.ad_click = v.local && sources.user_ad_clicked_recently && sources.user_ad_clicked_recently(cur_uid);
    tpl_set_when_read(caller_values_put);
}

void cmd_set_state_vars() {
    const int state =
        sources.user_state_get ? sources.user_state_get(cur_hid, cur_uid) : user_state_get(cur_hid, cur_uid);
    static tpl_fixed_name online{"is_online"}, idle{"is_idle"}, offline{"is_offline"};
    tpl_set_on_named_all(
        {{online, state == USER_STATE_ONLINE}, {idle, state == USER_STATE_IDLE}, {offline, state == USER_STATE_OFFLINE}});
}

void cmd_tpl_standard_set() {
    // Set on every page: each name's chain is found once.
    static tpl_fixed_name tok{"tok"}, tok_short{"tok_short"}, js_ref{"js_ref"}, date_long{"date_now_long"},
        date_short{"date_now_short"}, time_now_{"time_now"}, add_all{"add_all_friends_enabled"}, vref{"vref"},
        admin_program{"admin_program"}, create_groups{"can_create_groups"}, create_chats{"can_create_chats"},
        hide_menu{"hide_menu_and_friends"}, admin{"admin"}, root{"root"}, root2{"root2"},
        is_administrator{"is_administrator"};
    char after_login_page[5000];
    ncpy(after_login_page, form_find("after_login_page"), sizeof after_login_page - 1);
    dmsg("after_login_page=[%s]\n", after_login_page);
    dmsg("cmd_tpl_standard_set()\n");
    chan* c = cur_chan;
    if (c) set_global_vars(c);
    // Neither the settings nor the language change below: the program's path is asked once.
    const char* prog = program();
    tpl_set_named(tok, cur_token);
    tpl_set_named(tok_short, cur_short_token);
    static std::string ref; // its room kept between pages
    ref.assign(prog);
    if (cur_short_token[0]) ref.append("?tok=").append(cur_short_token).append("&cmd_get_js=");
    else ref.append("?cmd_get_js2=");
    tpl_set_named(js_ref, ref.c_str());
    if (c && c->update_request) return;

    cmd_set_state_vars();
    int64_t now = time_now();
    const struct tm* tm = lib_localtime_user(&now);
    tpl_set_named(date_long, lang_date_string(tm, 1));
    tpl_set_named(date_short, lang_date_string(tm, 0));
    tpl_set_named(time_now_, lang_time_string(tm));
    tpl_set_on_named(add_all, (sources.user_num_local ? sources.user_num_local() : users_num_total_local()) <
                                  ini_get_int(INI_user_max_add_all_friends));
    if (is_admin_cmd) {
        tpl_set_named_fixed(vref, "admin?");
        tpl_set_named_fixed(admin_program, "admin");
    } else {
        ref.assign(prog).append("?tok=").append(cur_token);
        tpl_set_named(vref, ref.c_str());
        tmsg("*** setting admin_program2 (%s)\n", prog);
        tpl_set_named(admin_program, prog);
    }
    session_links(prog, after_login_page);
    tpl_set_on_named(create_groups, right(sources.user_can_create_groups, user_can_create_groups));
    tpl_set_on_named(create_chats, right(sources.user_can_create_chats, user_can_create_chats));
    // The context's isroot2 already says the record has the administrator flag.
    int admin_flag = sources.user_isroot ? sources.user_isroot(cur_hid, cur_uid) : isroot2;
    if (admin_flag) {
        if (isroot) {
            tpl_set_named_fixed(admin, "true");
            tpl_set_named_fixed(root, "true");
            tpl_set_named_fixed(is_administrator, "true");
        } else if (isroot2) {
            tpl_set_named_fixed(root2, "true");
            tpl_set_named_fixed(is_administrator, "true");
        }
    }
    const loggedin* login = c && c->uinfo ? loggedin_user_find(cur_hid, cur_uid) : nullptr;
    tpl_set_on_named(hide_menu, c && (sources.loggedin_hide_menu ? sources.loggedin_hide_menu(c) != 0
                                                                 : login && login->hide_menu_and_friends));
    cmd_tpl_browser_type_vars_set(c);
}

void cmd_tpl_browser_type_vars_set(chan* c) {
    if (!c || !c->head) return;
    int ie = c->head->is_msie;
    // Page-script fragments, set raw: they are the server's own markup, and
    // neither names nor texts are copied.
    static tpl_fixed_name show{"show"}, hide{"hide"}, layer{"layer"}, layerinfo{"layerinfo"}, style{"style"},
        document{"document"}, cmd_back{"cmd_back"}, ns_layers{"ns_layers"};
    tpl_set_raw_named_fixed(show, ie ? "'visible'" : "'show'");
    tpl_set_raw_named_fixed(hide, ie ? "'hidden'" : "'hide'");
    tpl_set_raw_named_fixed(layer, ie ? "span" : "layer");
    tpl_set_raw_named_fixed(layerinfo, ie ? "style=\"position:absolute; visibility:hidden\"" : "visibility='hide'");
    tpl_set_raw_named_fixed(style, ie ? "style." : "");
    tpl_set_raw_named_fixed(document, ie ? "" : "document.");
    tpl_set_raw_named_fixed(cmd_back, ie ? "history.back()" : "back()");
    tpl_set_raw_named_fixed(ns_layers, ie ? "all" : "layers");
}
