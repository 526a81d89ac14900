// Changes asked by browsers of logged-in users: a change comes by POST with
// the session token and, when the browser names the page it comes from
// (Origin, else Referer), from this server's own pages. A token leaked in a
// link then changes nothing, and a foreign page cannot send one. The desktop
// client (which names no page) keeps its GETs; the public forum pages and
// the pages that only show something are not asked.
#include "cmd.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd_admin.h"
#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "lib_encode.h"
#include "safe.h"
#include "tpl.h"
#include "user_login.h"
#include "web.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The pages that only show something: a GET of them changes nothing that
// matters (at most what the reader has read, or which room or talk he is
// in). Every other row word of the chains counts as a change, also one
// added later, until it is listed here.
const char* const view_words[] = {
    // Polling of pages and frames
    "r_popup_sub", "cmd_update_data", "cmd_talk_refresh", "cmd_chat_refresh", "listen_check", "s_info",
    "cmd_sub_data", "cmd_article_refresh", "cmd_waiting",
    // Frames, menus and lists
    "cmd_main_frame", "cmd_main2", "cmd_main_window", "cmd_top", "cmd_list_groups", "quick_menu", "cmd_show",
    "cmd_get_js", "cmd_new_ad", "cmd_close", "cmd_update", "login_check", "cmd_login_now", "cmd_login_data",
    "user_setup_data", "get_quota_used", "reload_prefs",
    // Discussion groups and chat rooms
    "group_list", "r_search_items", "group_items", "group_item", "group_menu", "cmd_group_intro", "cmd_thread_items",
    "cmd_thread_contents", "cmd_prev_article", "cmd_next_article", "cmd_prev_thread", "cmd_next_thread",
    "r_group_page_up", "r_group_page_down", "r_group_page_top", "r_files_search", "r_files_up", "r_files_down",
    "r_files_menu", "cmd_chat_files", "cmd_read_file", "ft_search", "chat_list", "r_chat_list", "cmd_chat_users",
    "cmd_chat_menu", "cmd_chat_items", "cmd_chat_data", "cmd_talk", "cmd_talk_him", "cmd_talk_me", "cmd_talk_data",
    "cmd_talk_listen", "r_search_group", "r_search_group2", "r_search_up", "r_search_down",
    // Forms, shown empty or filled; their answers are changes
    "cmd_post", "cmd_reply", "cmd_edit", "cmd_newgroup", "cmd_newchat", "cmd_group_mod", "cmd_chat_config",
    "cmd_members_add", "u_send_message", "send_email", "send_message_to", "cmd_broadcast", "cmd_reply_msg",
    "cmd_forward_msg", "cmd_invite_user", "u_invite", "cmd_prefs", "cmd_setup", "u_modify", "cmd_newuser_admin",
    "cmd_new_ugroup",
    // People, user groups and messages
    "user_list", "r_search_user", "r_search_user2", "r_search_user_up", "r_search_user_down", "cmd_search_friends",
    "cmd_friends", "cmd_friends2", "cmd_ugroups", "cmd_ugroup_list", "cmd_get_ugroup", "cmd_ugroup_search",
    "cmd_ugroup_send", "get_ugroup_members", "cmd_messages", "cmd_all_messages", "read_old_messages",
    "cmd_messages_page_down", "cmd_messages_page_up", "cmd_list_broadcasts", "show_msg", "show_msg_content",
    "msg_attachment", "broadcast_attachment", "todo", "get_certificate",
    // Administration pages and reports
    "main_config", "cmd_main_config", "cmd_quick_config", "cmd_default_prefs", "cmd_default_prefs_new",
    "cmd_get_permissions", "cmd_admin_user_auth", "cmd_admin_user_manage", "cmd_admin_edit_group",
    "cmd_admin_edit_chat", "cmd_admin_members_add", "cmd_admin_group_members", "cmd_admin_groups",
    "cmd_admin_ugroups", "cmd_admin_ugroup", "cmd_admin_new_group", "cmd_admin_new_chat", "admin_user_modify",
    "cmd_admin_status", "cmd_admin_user_fields", "cmd_status", "cmd_manager_commands", "cmd_admin_other",
    "cmd_admin_client", "cmd_admin_logs", "cmd_admin_online_support_setup", "cmd_show_log", "cmd_show_error_log",
    "cmd_slaves",
    // Ending the session takes away all that a leaked token could do.
    "cmd_logout",
};

struct origin_parts {
    std::string scheme; // "http" or "https", lower case
    std::string host;   // lower case, IPv6 in brackets
    int port = 0;
};

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return s;
}

// "host[:port]" into p; the port defaults to the scheme's. false when it is not one.
bool split_host_port(const std::string& text, origin_parts* p) {
    if (text.empty()) return false;
    size_t colon = std::string::npos;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            colon = close + 1;
        }
    } else {
        colon = text.find(':');
    }
    p->host = lower(text.substr(0, colon));
    p->port = p->scheme == "https" ? 443 : 80;
    if (colon != std::string::npos) {
        const std::string num = text.substr(colon + 1);
        if (num.empty() || num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos) return false;
        p->port = atoi(num.c_str());
    }
    return !p->host.empty();
}

bool read_origin(const char* text, origin_parts* p) {
    const char* sep = strstr(text, "://");
    if (!sep) return false;
    p->scheme = lower(std::string(text, static_cast<size_t>(sep - text)));
    if (p->scheme != "http" && p->scheme != "https") return false;
    return split_host_port(sep + 3, p);
}

bool is_view(const char* word) {
    // Asked of every logged-in request: the words are looked up, not compared in turn.
    static const std::unordered_map<std::string_view, bool> views = [] {
        std::unordered_map<std::string_view, bool> m;
        for (const char* v : view_words) m.emplace(v, true);
        // The first row of a word decides; the reports show, kind 1 acts.
        for (const manager_cmd* r = manager_cmds; r->cmd; r++) m.emplace(r->cmd, r->kind != 1);
        return m;
    }();
    const auto it = views.find(word);
    return it != views.end() && it->second;
}

// A user search page is a page; its buttons that add the ticked users to the
// friends, a discussion group or a user group are changes.
bool search_adds(const char* taker) {
    if (strcmp(taker, "r_search_user") && strcmp(taker, "r_search_user2")) return false;
    const char* action = form_find("r_search_user");
    return !strcmp(action, "add_friends") || !strcmp(action, "add_ugroup") || !strcmp(action, "add_members");
}

// The request again, as a form of hidden fields the person sends by POST.
void show_confirmation(chan* c) {
    std::string fields;
    form_for_each_pair([&fields](const char* name, const char* value) {
        fields += "<input type=\"hidden\" name=\"";
        fields += lib_html_encode(name);
        fields += "\" value=\"";
        fields += lib_html_encode(value);
        fields += "\">\n";
    });
    tpl_set_raw("confirm_fields", fields.c_str());
    tpl_setf("confirm_action", "/%s", c->head ? c->head->path : "");
    tpl_show("confirm.htm");
}

} // namespace

int cmd_origin_foreign(const chan* c) {
    const head* h = c ? c->head : nullptr;
    if (!h || !h->origin[0]) return 0;
    origin_parts from, own;
    if (!read_origin(h->origin, &from)) return 1; // "null" or anything not a web origin
    own.scheme = c->ssl ? "https" : "http";
    if (!split_host_port(h->host, &own) || from.host != own.host) return 1;
    if (from.scheme == own.scheme && from.port == own.port) return 0;
    // A page of the other port of this server.
    const int64_t plain = ini_get_int(INI_port), secure = ini_get_int(INI_ssl_port);
    if (from.scheme == "http" && plain > 0 && from.port == plain) return 0;
    if (from.scheme == "https" && secure > 0 && from.port == secure) return 0;
    return 1;
}

int cmd_word_changes(const char* word) { return word && *word && !is_view(word); }

int cmd_session_guard(chan* c, const char* word, int remote) {
    if (!c || !c->head) return 0;
    const char* taker = cmd_chain_taker(word, remote);
    if (!taker) return 0;
    // Entering a chat room is a page; inviting someone on the way in is not.
    const bool invites = !strcmp(taker, "chat_list") && form_find_int("invite_uid") > 0;
    if (!invites && !search_adds(taker) && !cmd_word_changes(taker)) return 0;
    if (cmd_origin_foreign(c)) {
        imsg("Refused %s from the page of %s\n", taker, c->head->origin);
        cmd_ok_lang(0, "Changes are made with a form of this server's pages");
        return 1;
    }
    if (c->head->is_post) return 0;
    // The desktop client names no page and asks by GET. Its version in a
    // link does not make a browser's login one of its sessions: a leaked
    // link that adds it still changes nothing.
    if (c->is_halvex_client) {
        const loggedin* r = remote ? nullptr : user_chan_login(c);
        if (remote || (r && r->client_version > 0)) return 0;
        imsg("Refused %s by GET naming the desktop client with a browser's login\n", taker);
        cmd_ok_lang(0, "Changes are made with a form of this server's pages");
        return 1;
    }
    imsg("Asking to confirm %s sent by GET\n", taker);
    show_confirmation(c);
    return 1;
}
