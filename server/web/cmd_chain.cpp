// The command chains: every command word of the web interface and the
// desktop client, in four ordered tables walked by the request driver. The
// first row that matches runs its handler, so a row's place is its
// precedence: a new row goes before the rows its word must win over.
#include "cmd.h"

#include "advert.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd_admin.h"
#include "cmd_admin_users.h"
#include "cmd_slaves.h"
#include "cmd_auto_login.h"
#include "cmd_chat.h"
#include "cmd_client.h"
#include "cmd_config.h"
#include "cmd_friend_edit.h"
#include "cmd_friends.h"
#include "cmd_fts.h"
#include "cmd_get_msg.h"
#include "cmd_group.h"
#include "cmd_group_files.h"
#include "cmd_group_item.h"
#include "cmd_group_list.h"
#include "cmd_group_rate.h"
#include "cmd_group_search.h"
#include "cmd_invite.h"
#include "cmd_item_del.h"
#include "cmd_language.h"
#include "cmd_login.h"
#include "cmd_login_page.h"
#include "cmd_main.h"
#include "cmd_msg_now.h"
#include "cmd_msg.h"
#include "cmd_msg_pages.h"
#include "cmd_msg_reply.h"
#include "cmd_pgroups.h"
#include "cmd_post.h"
#include "cmd_prefs.h"
#include "cmd_remind.h"
#include "cmd_search_user.h"
#include "cmd_send.h"
#include "cmd_session.h"
#include "cmd_state.h"
#include "cmd_status.h"
#include "cmd_sub.h"
#include "cmd_ugroup.h"
#include "cmd_ugroup_list.h"
#include "cmd_ugroup_save.h"
#include "cmd_updates.h"
#include "cmd_user.h"
#include "cmd_user_page.h"
#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "mivra.h"
#include "tpl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using rule = chain_rule;

// ---- No-login chain ----
const chain_row no_user_rows[] = {
    {rule::button, "r_login", [](chan* c, int) { r_login(c, 0, 0); return 1; }},
    {rule::either, "web_login", [](chan* c, int) { cmd_web_login(c); return 1; }},
    {rule::either, "cmd_login", [](chan* c, int) { cmd_login(c); return 1; }},
    {rule::either, "cmd_login_sample", [](chan* c, int) { cmd_login_sample(c); return 1; }},
    {rule::either, "cmd_online_support_setup", [](chan* c, int) { cmd_online_support_setup(c); return 1; }},
    {rule::either, "cmd_token_user", [](chan*, int) { cmd_token_user(); return 1; }},
    {rule::either, "cmd_cookie_login", [](chan* c, int) { return cmd_cookie_login(c); }},
    {rule::either, "get_language", [](chan* c, int) { cmd_get_language_data(c); return 1; }},
    {rule::either, "cmd_newuser", [](chan* c, int) { cmd_newuser(c, 0); return 1; }},
    {rule::either, "auto_login", [](chan* c, int) { cmd_auto_login(c); return 1; }},
    {rule::either, "r_newuser", [](chan* c, int) { r_newuser(c, 0); return 1; }},
    {rule::either, "ad_ref", [](chan* c, int) { cmd_ad_ref(c); return 1; }},
    {rule::either, "ad_ref2", [](chan* c, int) { cmd_ad_ref(c); return 1; }},
    {rule::either, "top_frame_error", [](chan*, int) { cmd_top_frame_error(); return 1; }},
    {rule::either, "ad_show", [](chan* c, int) { cmd_ad_show(c); return 1; }},
    {rule::either, "cmd_fetch_password", [](chan* c, int) { cmd_fetch_password(c); return 1; }},
    {rule::either, "cmd_set_password", [](chan* c, int) { cmd_set_password(c); return 1; }},
    {rule::either, "cmd_get_tpl", [](chan*, int) { cmd_get_tpl(); return 1; }},
    {rule::either, "cmd_get_tpl_cache", [](chan*, int) { cmd_get_tpl_cache(); return 1; }},
    {rule::either, "admin_set_password", [](chan* c, int) { cmd_admin_set_password(c); return 1; }},
    {rule::either, "cmd_get_tplhx", [](chan*, int) { cmd_get_tplhx(); return 1; }},
    {rule::either, "cmd_guest_talk", [](chan* c, int) { cmd_guest_talk(c); return 1; }},
    {rule::either, "cmd_show_ad_href", [](chan* c, int) { cmd_show_ad_href(c); return 1; }},
    {rule::either, "cmd_get_help", [](chan*, int) { cmd_get_help(); return 1; }},
    {rule::either, "cmd_show", [](chan* c, int) {
         // A request with a "tok" value is declined here: the 0 lets the walk go on past this row,
         // and no later row of this chain takes "cmd_show". The any-user chain has a row for the
         // same word without this test, so such a request can still be served there. Dropping the
         // test would let this chain answer it first.
         if (*form_find("tok")) return 0;
         cmd_show(c);
         return 1;
     }},
    {rule::prefix, "atest", [](chan*, int n) { cmd_atest(n); return 1; }},
    {rule::either, "ping", [](chan* c, int) { cmd_ping(c); return 1; }},
    {rule::either, "get_state", [](chan* c, int) { cmd_get_state(c); return 1; }},
    {rule::exact, "relogin", [](chan* c, int) { cmd_relogin(c); return 1; }},
    {rule::either, "cmd_slave_register", [](chan* c, int) { cmd_slave_register(c); return 1; }},
    {rule::either, "r_slave_register", [](chan* c, int) { r_slave_register(c); return 1; }},
    {rule::either, "cmd_get_js2", [](chan* c, int) { cmd_get_js(c); return 1; }},
    {rule::either, "cmd_get_js3", [](chan* c, int) { cmd_get_js(c); return 1; }},
    {rule::either, "cmd_start_config_save", [](chan* c, int) { cmd_quick_config_save(c); return 1; }},
    {rule::either, "cmd_start_config_save2", [](chan* c, int) { cmd_quick_config_save(c); return 1; }},
    {rule::exact, "cmd_get_server_info", [](chan* c, int) { cmd_get_server_info(c); return 1; }},
    {rule::either, "cmd_xini_reload", [](chan* c, int) { cmd_xini_reload(c); return 1; }},
    {rule::exact, "host_cmd", [](chan* c, int) { cmd_host(c); return 1; }},
    {rule::end, nullptr, nullptr},
};

// ---- Any-user chain ----
const chain_row any_user_rows[] = {
    {rule::either, "cmd_talk", [](chan* c, int) { cmd_talk(c); return 1; }},
    {rule::either, "cmd_talk_refresh", [](chan* c, int) { cmd_talk_refresh(c); return 1; }},
    {rule::either, "cmd_chat_refresh", [](chan* c, int) { cmd_chat_refresh(c); return 1; }},
    {rule::exact, "msg_chat_saying", [](chan* c, int) { cmd_msg_chat_saying(c); return 1; }},
    {rule::either, "listen_check", [](chan* c, int) { cmd_listen_check(c); return 1; }},
    {rule::either, "chat_invite", [](chan* c, int) { cmd_chat_invite(c); return 1; }},
    {rule::either, "web_chat_invite", [](chan* c, int) { cmd_web_chat_invite(c); return 1; }},
    {rule::either, "cmd_talk_him", [](chan* c, int) { cmd_talk_him(c); return 1; }},
    {rule::either, "cmd_talk_me", [](chan* c, int) { cmd_talk_me(c); return 1; }},
    {rule::either, "cmd_talk_say", [](chan* c, int) { cmd_talk_say(c); return 1; }},
    {rule::either, "cmd_talk_data", [](chan* c, int) { cmd_talk_data(c); return 1; }},
    {rule::either, "cmd_talk_listen", [](chan* c, int) { cmd_talk_listen(c); return 1; }},
    {rule::either, "cmd_talk_saying", [](chan* c, int) { cmd_talk_saying(c); return 1; }},
    // The client takes the banner data only from a successful reply.
    {rule::either, "cmd_new_ad", [](chan* c, int) { cmd_hprint_success(); cmd_new_ad(c); return 1; }},
    {rule::either, "cmd_show", [](chan* c, int) { cmd_show(c); return 1; }},
    {rule::either, "ft_search", [](chan* c, int) { cmd_ft_search(c); return 1; }},
    {rule::either, "cmd_get_js", [](chan* c, int) { cmd_get_js(c); return 1; }},
    {rule::either, "set_rating", [](chan*, int) { return cmd_set_rating(); }},
    {rule::either, "set_min_rating", [](chan*, int) { return cmd_set_min_rating(); }},
    {rule::exact, "add_rating", [](chan*, int) { cmd_add_rating(0); return 1; }},
    {rule::exact, "add_rating_then_show_items", [](chan*, int) { cmd_add_rating(1); return 1; }},
    {rule::exact, "add_rating_then_close", [](chan*, int) { cmd_add_rating(2); return 1; }},
    {rule::either, "group_item", [](chan* c, int) { cmd_group_item(c); return 1; }},
    {rule::either, "cmd_prev_article", [](chan* c, int) { cmd_prev_article(c); return 1; }},
    {rule::either, "cmd_next_article", [](chan* c, int) { cmd_next_article(c); return 1; }},
    {rule::either, "cmd_prev_thread", [](chan* c, int) { cmd_prev_thread(c); return 1; }},
    {rule::either, "cmd_next_thread", [](chan* c, int) { cmd_next_thread(c); return 1; }},
    {rule::either, "group_menu", [](chan* c, int) { cmd_group_menu(c); return 1; }},
    {rule::either, "cmd_group_change_order", [](chan* c, int) { cmd_group_change_order(c, 0); return 1; }},
    {rule::either, "cmd_group_change_order_thread", [](chan* c, int) { cmd_group_change_order(c, 1); return 1; }},
    {rule::either, "r_group_page_up", [](chan* c, int) { r_group_page_up(c); return 1; }},
    {rule::either, "r_group_page_down", [](chan* c, int) { r_group_page_down(c); return 1; }},
    {rule::either, "r_group_page_top", [](chan* c, int) { r_group_page_top(c); return 1; }},
    {rule::either, "group_items", [](chan* c, int) { cmd_group_items(c, 0); return 1; }},
    {rule::either, "cmd_chat_users", [](chan* c, int) { cmd_chat_users(c); return 1; }},
    {rule::either, "cmd_chat_menu", [](chan* c, int) { cmd_chat_menu(c); return 1; }},
    {rule::either, "cmd_chat_attach", [](chan* c, int) { cmd_chat_attach(c); return 1; }},
    {rule::either, "cmd_chat_attach_cancel", [](chan* c, int) { cmd_chat_attach_cancel(c); return 1; }},
    {rule::either, "cmd_chat_items", [](chan* c, int) { cmd_chat_items(c); return 1; }},
    {rule::either, "cmd_chat_said", [](chan* c, int) { cmd_chat_say(c); return 1; }},
    {rule::either, "cmd_chat_data", [](chan* c, int) { cmd_chat_data(c); return 1; }},
    {rule::either, "cmd_chat_config", [](chan* c, int) { cmd_chat_config(c); return 1; }},
    {rule::either, "group_list", [](chan* c, int) { cmd_group_list(c); return 1; }},
    {rule::either, "r_search_items", [](chan* c, int) { cmd_group_list(c); return 1; }},
    {rule::either, "chat_list", [](chan* c, int) { cmd_chat_list(c); return 1; }},
    {rule::either, "cmd_post", [](chan* c, int) { cmd_post(c); return 1; }},
    {rule::either, "cmd_reply", [](chan* c, int) { cmd_reply(c, 0); return 1; }},
    {rule::either, "cmd_set_watch", [](chan* c, int) { cmd_set_watch(c, 1); return 1; }},
    {rule::either, "cmd_set_no_watch", [](chan* c, int) { cmd_set_watch(c, 0); return 1; }},
    {rule::either, "cmd_set_ignore", [](chan* c, int) { cmd_set_ignore(c, 1); return 1; }},
    {rule::either, "cmd_set_no_ignore", [](chan* c, int) { cmd_set_ignore(c, 0); return 1; }},
    {rule::either, "cmd_edit", [](chan* c, int) { cmd_reply(c, 1); return 1; }},
    {rule::either, "cmd_close", [](chan*, int) { cmd_close(); return 1; }},
    {rule::either, "cmd_set_accepted", [](chan* c, int) { cmd_set_accepted(c); return 1; }},
    {rule::either, "cmd_delete", [](chan* c, int) { cmd_delete(c); return 1; }},
    {rule::either, "cmd_delete_thread", [](chan* c, int) { cmd_delete_thread(c); return 1; }},
    {rule::either, "cmd_delete_from_sender", [](chan* c, int) { cmd_delete_from_sender(c); return 1; }},
    {rule::either, "cmd_delete_multi", [](chan* c, int) { cmd_delete_multi(c); return 1; }},
    {rule::either, "cmd_accept_multi", [](chan* c, int) { cmd_accept_multi(c); return 1; }},
    {rule::either, "cmd_delete_multi2", [](chan* c, int) { cmd_delete_multi2(c); return 1; }},
    {rule::either, "r_files_search", [](chan* c, int) { r_files_search(c); return 1; }},
    {rule::either, "r_files_up", [](chan* c, int) { r_files_up(c); return 1; }},
    {rule::either, "r_files_down", [](chan* c, int) { r_files_down(c); return 1; }},
    {rule::either, "r_files_menu", [](chan* c, int) { r_files_menu(c); return 1; }},
    {rule::either, "cmd_delete_file", [](chan* c, int) { cmd_delete_file(c); return 1; }},
    {rule::either, "cmd_chat_files", [](chan* c, int) { r_files_search(c); return 1; }},
    {rule::either, "r_chat_list", [](chan* c, int) { cmd_chat_list(c); return 1; }},
    {rule::either, "cmd_group_mod", [](chan* c, int) { cmd_group_mod(c); return 1; }},
    {rule::either, "cmd_chat_say", [](chan* c, int) { cmd_chat_say(c); return 1; }},
    {rule::either, "cmd_set_read", [](chan* c, int) { cmd_set_read(c); return 1; }},
    {rule::either, "r_delete_group", [](chan* c, int) { r_delete_group(c); return 1; }},
    {rule::either, "r_post", [](chan* c, int) { r_post(c); return 1; }},
    {rule::exact, "group_ban_user", [](chan* c, int) { cmd_group_ban_user(c); return 1; }},
    {rule::either, "r_members_new", [](chan* c, int) { r_members_new(c); return 1; }},
    {rule::either, "r_members_set", [](chan* c, int) { r_members_set(c, 0); return 1; }},
    {rule::either, "r_members_adding", [](chan* c, int) { r_members_adding(c, 0); return 1; }},
    {rule::either, "r_ugroup_adding", [](chan* c, int) { r_ugroup_adding(c, 0); return 1; }},
    {rule::either, "cmd_members_add", [](chan* c, int) { cmd_members_add(c, 0); return 1; }},
    {rule::either, "r_members", [](chan* c, int) { r_members(c, 0); return 1; }},
    {rule::either, "cmd_read_file", [](chan* c, int) { cmd_read_file(c); return 1; }},
    {rule::either, "r_friends_add", [](chan* c, int) { r_friends_add(c); return 1; }},
    {rule::either, "r_search_user_up", [](chan* c, int) { r_search_user_up(c); return 1; }},
    {rule::either, "r_search_user_down", [](chan* c, int) { r_search_user_down(c); return 1; }},
    {rule::either, "r_search_user", [](chan* c, int) { r_search_user_cmd(c, 1, 0); return 1; }},
    {rule::either, "r_search_user2", [](chan* c, int) { r_search_user_cmd(c, 1, 0); return 1; }},
    {rule::either, "cmd_group_intro", [](chan* c, int) { cmd_group_intro(c); return 1; }},
    {rule::either, "cmd_changes", [](chan* c, int) { cmd_changes(c); return 1; }},
    {rule::either, "cmd_nochanges", [](chan* c, int) { cmd_nochanges(c); return 1; }},
    {rule::either, "cmd_chat_idle", [](chan* c, int) { cmd_chat_idle(c); return 1; }},
    {rule::either, "cmd_start_ignore", [](chan* c, int) { cmd_start_ignore(c); return 1; }},
    {rule::either, "cmd_stop_ignore", [](chan* c, int) { cmd_stop_ignore(c); return 1; }},
    {rule::either, "cmd_thread_items", [](chan* c, int) { cmd_thread_items(c, 0); return 1; }},
    {rule::either, "cmd_thread_contents", [](chan*, int) { cmd_thread_contents(); return 1; }},
    {rule::either, "cmd_article_refresh", [](chan* c, int) { cmd_article_refresh(c); return 1; }},
    {rule::either, "u_send_message", [](chan* c, int) { return cmd_send_message(c, 0, ""); }},
    {rule::either, "cmd_ugroups", [](chan*, int) { cmd_ugroups(); return 1; }},
    {rule::either, "cmd_ugroup_list", [](chan*, int) { cmd_ugroup_list(); return 1; }},
    {rule::either, "cmd_new_ugroup", [](chan*, int) { cmd_new_ugroup(0); return 1; }},
    {rule::either, "cmd_get_ugroup", [](chan*, int) { cmd_get_ugroup(0); return 1; }},
    {rule::either, "cmd_ugroup_save", [](chan*, int) { cmd_ugroup_save(0); return 1; }},
    {rule::either, "cmd_ugroup_send", [](chan*, int) { cmd_ugroup_send(); return 1; }},
    {rule::either, "cmd_ugroup_list_save", [](chan*, int) { cmd_ugroup_list_save(); return 1; }},
    {rule::either, "cmd_ugroup_search", [](chan*, int) { cmd_ugroup_search(0); return 1; }},
    {rule::either, "cmd_ugroup_join", [](chan*, int) { cmd_ugroup_join(); return 1; }},
    {rule::either, "get_ugroup_members", [](chan*, int) { cmd_get_ugroup_members(); return 1; }},
    {rule::end, nullptr, nullptr},
};

// ---- Local-user chain, before the administrator chain and the manager table ----
const chain_row local_user_rows_head[] = {
    {rule::either, "exit", [](chan* c, int) { cmd_exit(c); return 1; }},
    {rule::either, "quick_menu", [](chan*, int) { cmd_quick_menu(); return 1; }},
    {rule::either, "cmd_set_friend", [](chan* c, int) { cmd_set_friend(c); return 1; }},
    {rule::either, "cmd_remind_msg", [](chan* c, int) { cmd_remind_msg(c); return 1; }},
    {rule::prefix, "btest", [](chan*, int n) { cmd_btest(n); return 1; }},
    {rule::either, "reload_prefs", [](chan* c, int) { cmd_reload_prefs(c); return 1; }},
    {rule::either, "main_config", [](chan* c, int) { cmd_main_config(c); return 1; }},
    {rule::exact, "chat_accept", [](chan* c, int) { cmd_chat_moderate(c, 1); return 1; }},
    {rule::exact, "chat_delete", [](chan* c, int) { cmd_chat_moderate(c, 0); return 1; }},
    {rule::either, "get_quota_used", [](chan* c, int) { cmd_get_quota_used(c); return 1; }},
    {rule::either, "cmd_set_permissions", [](chan* c, int) { cmd_set_permissions(c); return 1; }},
    {rule::either, "login_check", [](chan*, int) { cmd_ok(1, "YES"); return 1; }},
    {rule::either, "cmd_get_permissions", [](chan* c, int) { cmd_get_permissions(c); return 1; }},
    {rule::either, "cmd_admin_user_auth", [](chan* c, int) { cmd_admin_user_auth(c); return 1; }},
    {rule::either, "cmd_admin_user_manage", [](chan* c, int) { cmd_admin_user_manage(c); return 1; }},
    {rule::either, "cmd_admin_edit_group", [](chan* c, int) { cmd_admin_edit_group(c); return 1; }},
    {rule::either, "cmd_admin_edit_chat", [](chan* c, int) { cmd_admin_edit_chat(c); return 1; }},
    {rule::either, "cmd_admin_members_add", [](chan* c, int) { cmd_admin_members_add(c); return 1; }},
    {rule::either, "cmd_admin_members_set", [](chan* c, int) { cmd_admin_members_set(c); return 1; }},
    {rule::either, "cmd_admin_group_members", [](chan* c, int) { cmd_admin_group_members(c); return 1; }},
    {rule::either, "cmd_ugroup_save_admin", [](chan*, int) { cmd_admin_ugroup_save(); return 1; }},
    {rule::either, "cmd_admin_groups", [](chan* c, int) { cmd_admin_groups(c); return 1; }},
    {rule::either, "cmd_admin_ugroups", [](chan*, int) { cmd_admin_ugroups(); return 1; }},
    {rule::either, "cmd_admin_ugroup", [](chan*, int) { cmd_admin_ugroup(); return 1; }},
    {rule::either, "cmd_admin_new_group", [](chan* c, int) { cmd_admin_new_group(c); return 1; }},
    {rule::either, "cmd_admin_new_chat", [](chan* c, int) { cmd_admin_new_chat(c); return 1; }},
    {rule::either, "cmd_admin_delete_group", [](chan* c, int) { cmd_admin_delete_group(c); return 1; }},
    {rule::either, "cmd_admin_delete_chat", [](chan* c, int) { cmd_admin_delete_chat(c); return 1; }},
    {rule::either, "cmd_admin_save_group_changes", [](chan* c, int) { cmd_admin_save_group_changes(c); return 1; }},
    {rule::either, "cmd_admin_save_chat_changes", [](chan* c, int) { cmd_admin_save_chat_changes(c); return 1; }},
    {rule::either, "admin_user_modify", [](chan* c, int) { cmd_admin_user_modify(c); return 1; }},
    {rule::either, "cmd_admin_status", [](chan* c, int) { cmd_admin_status(c); return 1; }},
    {rule::either, "send_auto_login", [](chan* c, int) { cmd_send_auto_login(c); return 1; }},
    {rule::either, "cmd_search_friends", [](chan*, int) { cmd_search_friends(); return 1; }},
    {rule::exact, "update_details", [](chan* c, int) { cmd_update_details(c); return 1; }},
    {rule::exact, "restore_default_prefs", [](chan*, int) { cmd_restore_default_prefs(); return 1; }},
    {rule::either, "cmd_set_prefs", [](chan* c, int) { cmd_set_prefs(c); return 1; }},
    {rule::either, "cmd_main_config", [](chan* c, int) { cmd_main_config(c); return 1; }},
    {rule::either, "cmd_quick_config", [](chan* c, int) { cmd_quick_config(c); return 1; }},
    {rule::either, "cmd_config_save", [](chan* c, int) { cmd_config_save(c, 0); return 1; }},
    {rule::either, "cmd_updates", [](chan* c, int) { cmd_updates(c); return 1; }},
    {rule::either, "cmd_update_data", [](chan* c, int) { cmd_update_data(c); return 1; }},
    {rule::either, "cmd_noupdates", [](chan* c, int) { cmd_noupdates(c); return 1; }},
    {rule::either, "r_pull_old", [](chan* c, int) { r_pull_old(c); return 1; }},
    {rule::either, "user_list", [](chan* c, int) { cmd_user_list(c); return 1; }},
    {rule::either, "cmd_sub_save", [](chan* c, int) { cmd_sub_save(c); return 1; }},
    {rule::either, "cmd_sub_set", [](chan* c, int) { cmd_sub_set(c); return 1; }},
    {rule::either, "cmd_login_now", [](chan* c, int) { cmd_login_cached(c); return 1; }},
    {rule::either, "read_old_messages", [](chan* c, int) { cmd_read_old_messages(c, 0); return 1; }},
    {rule::exact, "todo", [](chan*, int) { cmd_todo(); return 1; }},
    {rule::exact, "save_chat_transcript", [](chan* c, int) { cmd_save_chat_transcript(c); return 1; }},
    {rule::exact, "save_todo", [](chan*, int) { cmd_save_todo(); return 1; }},
    {rule::exact, "set_status_message", [](chan*, int) { cmd_set_status_message(); return 1; }},
    {rule::exact, "del_all_msg_attachments", [](chan*, int) { cmd_del_all_msg_attachments(); return 1; }},
    {rule::exact, "del_msg_attachment", [](chan*, int) { cmd_del_msg_attachment(); return 1; }},
    {rule::exact, "set_my_certificate", [](chan*, int) { cmd_set_my_certificate(); return 1; }},
    {rule::exact, "get_certificate", [](chan*, int) { cmd_get_certificate(); return 1; }},
    {rule::either, "cmd_messages_page_down", [](chan* c, int) { cmd_read_old_messages(c, 1); return 1; }},
    {rule::either, "cmd_messages_page_up", [](chan* c, int) { cmd_read_old_messages(c, -1); return 1; }},
    {rule::either, "cmd_list_broadcasts", [](chan* c, int) { cmd_list_broadcasts(c); return 1; }},
    {rule::either, "cmd_delete_msgs", [](chan* c, int) { cmd_delete_msgs(c); return 1; }},
    {rule::either, "cmd_trash_msgs", [](chan* c, int) { cmd_trash_msgs(c); return 1; }},
    {rule::either, "cmd_restore_msgs", [](chan* c, int) { cmd_restore_msgs(c); return 1; }},
    {rule::either, "cmd_empty_trash", [](chan* c, int) { cmd_empty_trash(c); return 1; }},
    {rule::either, "cmd_resend_message", [](chan* c, int) { cmd_resend_message(c); return 1; }},
    {rule::either, "cmd_move_messages", [](chan* c, int) { cmd_move_messages(c); return 1; }},
    {rule::either, "delete_folder", [](chan*, int) { cmd_delete_folder(); return 1; }},
    {rule::either, "cmd_messages_set_marked", [](chan* c, int) { cmd_messages_set_marked(c, 1); return 1; }},
    {rule::either, "cmd_messages_set_not_marked", [](chan* c, int) { cmd_messages_set_marked(c, 0); return 1; }},
    {rule::either, "cmd_messages_set_read", [](chan* c, int) { cmd_messages_set_read(c, 1); return 1; }},
    {rule::either, "cmd_messages_set_not_read", [](chan* c, int) { cmd_messages_set_read(c, 0); return 1; }},
    {rule::either, "cmd_delete_broadcasts", [](chan* c, int) { cmd_delete_broadcasts(c); return 1; }},
    {rule::either, "cmd_delete_friends", [](chan* c, int) { cmd_delete_friends(c, 0); return 1; }},
    {rule::either, "cmd_delete_friends2", [](chan* c, int) { cmd_delete_friends(c, 1); return 1; }},
    {rule::either, "cmd_save_friends", [](chan* c, int) { cmd_delete_friends(c, 1); return 1; }},
    {rule::either, "cmd_delete_msg", [](chan* c, int) { cmd_delete_msg(c); return 1; }},
    {rule::either, "cmd_restore_msg", [](chan* c, int) { cmd_restore_msg(c); return 1; }},
    {rule::either, "cmd_mark_msg", [](chan* c, int) { cmd_mark_msg(c); return 1; }},
    {rule::either, "cmd_unmark_msg", [](chan* c, int) { cmd_unmark_msg(c); return 1; }},
    {rule::either, "cmd_msg_set_replied", [](chan* c, int) { cmd_msg_set_replied(c); return 1; }},
    {rule::either, "cmd_msg_set_not_replied", [](chan* c, int) { cmd_msg_set_not_replied(c); return 1; }},
    {rule::either, "cmd_reply_msg", [](chan* c, int) { cmd_reply_msg(c); return 1; }},
    {rule::either, "cmd_forward_msg", [](chan* c, int) { cmd_forward_msg(c); return 1; }},
    {rule::either, "show_msg", [](chan* c, int) { cmd_show_msg(c); return 1; }},
    {rule::either, "show_msg_content", [](chan* c, int) { cmd_show_msg_content(c); return 1; }},
    {rule::either, "msg_attachment", [](chan* c, int) { cmd_msg_attachment(c); return 1; }},
    {rule::either, "broadcast_attachment", [](chan* c, int) { cmd_broadcast_attachment(c); return 1; }},
    {rule::either, "u_ignore_add", [](chan* c, int) { u_ignore_add(c); return 1; }},
    {rule::either, "u_ignore_del", [](chan* c, int) { u_ignore_del(c); return 1; }},
    {rule::either, "cmd_invite_user", [](chan* c, int) { cmd_invite_user(c); return 1; }},
    {rule::either, "r_invite_user", [](chan* c, int) { r_invite_user(c); return 1; }},
    {rule::either, "r_invite_user_send_email", [](chan*, int) { r_invite_user_send_email(); return 1; }},
    {rule::either, "cmd_save_prefs", [](chan* c, int) { cmd_save_prefs(c); return 1; }},
    {rule::either, "cmd_prefs", [](chan* c, int) { cmd_prefs(c); return 1; }},
    {rule::either, "cmd_default_prefs", [](chan*, int) { cmd_default_prefs_old(); return 1; }},
    {rule::either, "cmd_default_prefs_new", [](chan*, int) { cmd_default_prefs(); return 1; }},
    {rule::either, "cmd_save_default_prefs", [](chan*, int) { cmd_save_default_prefs(); return 1; }},
    {rule::end, nullptr, nullptr},
};

// ---- Local-user chain, after them ----
const chain_row local_user_rows_tail[] = {
    {rule::either, "cmd_main_frame", [](chan*, int) { cmd_main_frame(); return 1; }},
    {rule::either, "cmd_logout", [](chan* c, int) { cmd_logout(c); return 1; }},
    {rule::either, "cmd_waiting", [](chan* c, int) { cmd_waiting(c); return 1; }},
    {rule::either, "r_popup_sub", [](chan* c, int) { r_popup_sub(c); return 1; }},
    {rule::either, "cmd_messages", [](chan* c, int) { cmd_messages(c); return 1; }},
    {rule::either, "cmd_msg_set_read", [](chan* c, int) { cmd_msg_set_read(c); return 1; }},
    {rule::either, "cmd_msg_set_not_read", [](chan* c, int) { cmd_msg_set_not_read(c); return 1; }},
    {rule::either, "cmd_main2", [](chan* c, int) { cmd_main2(c); return 1; }},
    {rule::either, "cmd_all_messages", [](chan* c, int) { cmd_all_messages(c); return 1; }},
    {rule::either, "cmd_request_accept", [](chan* c, int) { cmd_request_accept(c); return 1; }},
    {rule::either, "cmd_request_decline", [](chan* c, int) { cmd_request_decline(c); return 1; }},
    {rule::either, "cmd_top", [](chan*, int) { cmd_main(); return 1; }},
    {rule::either, "cmd_list_groups", [](chan*, int) { cmd_show_subscribed_groups(); return 1; }},
    {rule::either, "cmd_main_window", [](chan*, int) { cmd_main(); return 1; }},
    {rule::exact, "set_contacted", [](chan*, int) { cmd_set_contacted(); return 1; }},
    {rule::either, "u_modify", [](chan* c, int) { cmd_u_modify(c); return 1; }},
    {rule::either, "u_invite", [](chan* c, int) { cmd_u_invite(c); return 1; }},
    {rule::either, "u_talk", [](chan* c, int) { cmd_u_talk(c); return 1; }},
    {rule::either, "u_friends_add", [](chan* c, int) { cmd_friends_add(c); return 1; }},
    {rule::either, "r_friends_add", [](chan* c, int) { r_friends_add(c); return 1; }},
    {rule::either, "u_friends_del", [](chan* c, int) { cmd_friends_del(c); return 1; }},
    {rule::either, "del_friend", [](chan* c, int) { cmd_del_friend(c); return 1; }},
    {rule::either, "cmd_friends", [](chan* c, int) { cmd_friends(c); return 1; }},
    {rule::either, "cmd_friends2", [](chan* c, int) { cmd_friends2(c); return 1; }},
    {rule::either, "cmd_add_all_friends", [](chan* c, int) { cmd_add_all_friends(c); return 1; }},
    {rule::exact, "add_friend_and_do", [](chan* c, int) { cmd_add_friend_and_do(c); return 1; }},
    {rule::either, "r_msg_delete", [](chan* c, int) { cmd_msg_delete(c); return 1; }},
    {rule::either, "r_msg_later", [](chan* c, int) { cmd_msg_later(c); return 1; }},
    {rule::either, "r_msg_respond", [](chan* c, int) { cmd_msg_respond(c); return 1; }},
    {rule::either, "r_chat_list", [](chan* c, int) { cmd_chat_list(c); return 1; }},
    {rule::either, "cmd_newgroup", [](chan* c, int) { cmd_newgroup(c, 0); return 1; }},
    {rule::either, "cmd_newchat", [](chan* c, int) { cmd_newchat(c, 0); return 1; }},
    {rule::either, "cmd_setup", [](chan* c, int) { cmd_setup(c); return 1; }},
    {rule::either, "r_search_up", [](chan* c, int) { r_search_up(c); return 1; }},
    {rule::either, "r_search_down", [](chan* c, int) { r_search_down(c); return 1; }},
    {rule::either, "r_setuser", [](chan* c, int) { r_setuser(c); return 1; }},
    {rule::either, "r_newgroup", [](chan* c, int) { r_newgroup(c); return 1; }},
    {rule::either, "r_newchat", [](chan* c, int) { r_newchat(c, 0); return 1; }},
    {rule::either, "cmd_subscribe_groups", [](chan* c, int) { cmd_subscribe_groups(c); return 1; }},
    {rule::either, "r_search_group", [](chan* c, int) { r_search_group(c, 0); return 1; }},
    {rule::either, "r_search_group2", [](chan* c, int) { r_search_group(c, 0); return 1; }},
    {rule::either, "send_email", [](chan* c, int) { cmd_send_email(c); return 1; }},
    {rule::either, "send_message_to", [](chan* c, int) { cmd_send_message_to(c); return 1; }},
    {rule::either, "r_send_email", [](chan* c, int) { r_send_email(c); return 1; }},
    {rule::either, "u_send_message2", [](chan* c, int) { cmd_send_message2(c); return 1; }},
    {rule::either, "r_delete_user", [](chan* c, int) { cmd_delete_user(c); return 1; }},
    {rule::either, "r_random_chat", [](chan* c, int) { r_random_chat(c); return 1; }},
    {rule::either, "cmd_broadcast", [](chan* c, int) { cmd_broadcast(c); return 1; }},
    {rule::either, "cmd_talk_leave", [](chan* c, int) { cmd_talk_leave(c); return 1; }},
    {rule::either, "cmd_chat_leave", [](chan* c, int) { cmd_chat_leave(c); return 1; }},
    {rule::either, "cmd_save_friend_prefs", [](chan* c, int) { cmd_save_friend_prefs(c); return 1; }},
    {rule::exact, "user_setup_data", [](chan*, int) { cmd_user_setup_data_do(); return 1; }},
    {rule::either, "cmd_login_data", [](chan* c, int) { cmd_login_data(c); return 1; }},
    {rule::either, "cmd_sub_data", [](chan* c, int) { cmd_sub_data(c, 0); return 1; }},
    {rule::exact, "s_info", [](chan* c, int) { cmd_s_info(c, 1, 0); return 1; }},
    {rule::either, "cmd_newuser_admin", [](chan* c, int) { cmd_newuser_admin(c); return 1; }},
    {rule::either, "r_newuser_admin", [](chan* c, int) { r_newuser_admin(c); return 1; }},
    {rule::either, "cmd_state_idle", [](chan* c, int) { cmd_set_idle(c, 1); return 1; }},
    {rule::either, "cmd_state_not_idle", [](chan* c, int) { cmd_set_idle(c, 0); return 1; }},
    {rule::either, "cmd_set_state", [](chan* c, int) { cmd_set_state(c); return 1; }},
    {rule::either, "cmd_set_state_new", [](chan* c, int) { cmd_set_state_new(c); return 1; }},
    {rule::either, "cmd_group_test_scan", [](chan* c, int) { cmd_group_test_scan(c); return 1; }},
    {rule::either, "cmd_quick_config_save", [](chan* c, int) { cmd_quick_config_save(c); return 1; }},
    {rule::either, "cmd_quick_config_save2", [](chan* c, int) { cmd_quick_config_save(c); return 1; }},
    {rule::either, "cmd_auth_config_save", [](chan* c, int) { cmd_auth_config_save(c); return 1; }},
    {rule::either, "cmd_online_support_config_save", [](chan* c, int) { cmd_online_support_config_save(c); return 1; }},
    {rule::either, "cmd_client_config_save", [](chan* c, int) { cmd_client_config_save(c); return 1; }},
    {rule::either, "cmd_update", [](chan* c, int) { cmd_update(c); return 1; }},
    {rule::end, nullptr, nullptr},
};

// ---- Administrator chain: every handler makes the administrator check first ----
const chain_row admin_user_rows[] = {
    {rule::either, "cmd_admin_user_fields", [](chan* c, int) { cmd_admin_user_fields(c); return 1; }},
    {rule::either, "cmd_admin_save_user_fields", [](chan* c, int) { cmd_admin_save_user_fields(c); return 1; }},
    {rule::either, "cmd_ini_reload", [](chan* c, int) { cmd_ini_reload(c); return 1; }},
    {rule::either, "cmd_ini_reload2", [](chan* c, int) { cmd_ini_reload2(c); return 1; }},
    {rule::either, "cmd_quick_ini_reload", [](chan* c, int) { cmd_quick_ini_reload(c); return 1; }},
    {rule::either, "cmd_status", [](chan* c, int) { cmd_status(c); return 1; }},
    {rule::either, "cmd_apply_all_friends", [](chan* c, int) { cmd_apply_all_friends(c); return 1; }},
    {rule::either, "cmd_manager_commands", [](chan*, int) { cmd_manager_commands(); return 1; }},
    {rule::either, "cmd_admin_other", [](chan* c, int) { cmd_admin_other(c); return 1; }},
    {rule::either, "cmd_admin_client", [](chan* c, int) { cmd_admin_client(c); return 1; }},
    {rule::either, "cmd_admin_logs", [](chan* c, int) { cmd_admin_logs(c); return 1; }},
    {rule::either, "cmd_admin_online_support_setup", [](chan* c, int) { cmd_admin_online_support_setup(c); return 1; }},
    {rule::either, "cmd_show_log", [](chan* c, int) { cmd_show_log(c); return 1; }},
    {rule::either, "cmd_show_error_log", [](chan* c, int) { cmd_show_error_log(c); return 1; }},
    {rule::either, "cmd_slaves_reload", [](chan* c, int) { cmd_slaves_reload(c); return 1; }},
    {rule::either, "cmd_slaves", [](chan* c, int) { cmd_slaves(c); return 1; }},
    {rule::either, "cmd_add_users", [](chan* c, int) { cmd_add_users(c); return 1; }},
    {rule::either, "cmd_slave_save", [](chan* c, int) { cmd_slave_save(c); return 1; }},
    {rule::either, "cmd_test_post", [](chan* c, int) { cmd_test_post(c); return 1; }},
    {rule::end, nullptr, nullptr},
};

// Indexed by chain_table, so the order of the entries must match that enumeration and the array
// "built" in cmd_chain_set_rows. It is not the order in which the chains are asked: a local user's
// request passes head, administrator chain, manager table and tail. The pointers can be replaced
// while the program runs, so code reads them through this array and not the row arrays by name.
const chain_row* tables[chain_count] = {no_user_rows, any_user_rows, local_user_rows_head, local_user_rows_tail,
                                        admin_user_rows};

// An image button sends its name with ".x": asked of every row of a chain,
// so the name is put together without the formatter.
const char* button_name(const char* candidate, char* bf, int size) {
    // The limits count characters without the closing NUL. For a buffer of 5000 bytes the name
    // gets at most 4997, ".x" brings it to 4999 and the NUL fills the last byte, so even a cut
    // name keeps its suffix. The size passed in must be that of the whole buffer, and more than 3.
    ncpy(bf, candidate, size - 3);
    nstrcat(bf, ".x", size - 1);
    // The caller's buffer is handed back so that the call can stand inside an argument list. The
    // result lives just as long as that buffer and is overwritten by the next call that uses it.
    return bf;
}

// ispressed of the row's word.
int row_pressed(const chain_row& r) {
    // Does the work of ispressed for a table row, but with the hash buckets of both names kept in
    // the row, so that a request costs two bucket lookups at most and no hashing. The row is
    // filled in although it comes as const, which is why the bucket fields must stay changeable in
    // chain_row.
    char pressed[5000];
    // A negative bucket marks a row whose hashes have not been worked out yet. Both are computed
    // together on the first question and stay right afterwards, since they depend on the row's
    // word and TPL_BUCKETS alone. A row whose word were changed in place would need its bucket set
    // negative again.
    if (r.bucket < 0) {
        r.bucket_x = str_hash(button_name(r.word, pressed, sizeof pressed), TPL_BUCKETS);
        r.bucket = str_hash(r.word, TPL_BUCKETS);
    }
    // The plain name is asked first, and the ".x" name is put together just when that fails. Each
    // name needs its own bucket: "cmd_post" and "cmd_post.x" hash separately, and a lookup with
    // the other's bucket would search the wrong list.
    return form_def_at(r.word, r.bucket) || form_def_at(button_name(r.word, pressed, sizeof pressed), r.bucket_x);
}

// iseither, pressed telling whether the candidate's button is pressed.
template <class Pressed>
int either(const char* word, const char* candidate, Pressed pressed) {
    // The command word is compared before the form is asked, and pressed is a callable so that the
    // form lookup is skipped when the word already decides. A match has a side effect: it records
    // the command through mivra_set_cmd. Code that merely wants to know who would match must
    // therefore not come through here.
    if (!strcmp(word, candidate)) {
        mivra_set_cmd(word);
        return 1;
    }
    if (pressed()) {
        // The request's own word is something else, or empty, when a button decides. Recording the
        // candidate makes later code see the command that really runs: with the word "cmd_main2"
        // and a form value "cmd_post.x", the row "cmd_post" matches and the current command
        // becomes "cmd_post".
        mivra_set_cmd(candidate);
        return 1;
    }
    return 0;
}

// Tests one row against the request without running its handler. num is written for a prefix row
// alone, so the caller sets it to 0 beforehand. An "either" row that matches also changes the
// current command, even when its handler later answers 0; the other rules leave the command alone.
bool row_matches(const chain_row& r, const char* word, int* num) {
    switch (r.rule) {
    case rule::either: return either(word, r.word, [&] { return row_pressed(r); });
    case rule::exact: return !strcmp(word, r.word);
    case rule::prefix: {
        // The rest of the word after the prefix is read as a number and handed to the handler.
        // "atest12" against the row "atest" compares 5 characters and gives 12. The bare "atest"
        // gives 0, and so does "atestabc", because atoi finds no digits; both still match.
        const size_t n = strlen(r.word);
        if (strncmp(word, r.word, n)) return false;
        *num = atoi(word + n);
        return true;
    }
    // The command word plays no part for a button row: it matches when the form holds the name, or
    // the name with ".x", whatever the word is. Unlike an "either" row it does not record the
    // row's word as the current command.
    case rule::button: return row_pressed(r);
    case rule::end: break;
    }
    // Reached for the end row, which closes a table and matches nothing. The loops stop before
    // that row, so this is the answer for a row that should not be asked.
    return false;
}

// ---- Rows by word ----
// A row can only match when its word is the command word, or is a name the
// request holds (itself or with ".x"), or when it takes a prefix. Asking
// every row of a chain in turn costs each request as much as its page's
// values: the rows are indexed by word once, and a walk visits, in the
// chain's order, the rows the request points at, each matched as before.

constexpr int manager_slot = chain_count; // the manager table's rows in the index

// Maps a word to every place it stands in, as one word can have rows in several tables: "cmd_show"
// is in the no-login and the any-user chain, "r_chat_list" in the any-user chain and the local
// tail. The keys are views of the rows' own words and not copies, so those strings must live as
// long as the index. Prefix rows are kept apart by table, since their word is just the start of a
// command word.
struct row_index {
    bool built = false;
    std::unordered_map<std::string_view, std::vector<std::pair<int, int>>> at; // word: (table, row), in order
    std::vector<int> prefix[chain_count];
};
// One index serves all requests. It is built on first use and thrown away when a table is
// exchanged. Neither it nor the list of named rows below takes a lock, so the functions that use
// them must not run in several threads at once.
row_index index_;

// The rows the request's names point at, per table, in order: made again
// when a name comes or goes.
struct named_rows {
    // False until the lists have been made for the current tables. The two counters are the
    // form_names_epochs values the lists were made for, so a change in either one makes them
    // stale. The array has one list more than there are chains, because the manager table uses the
    // last place, manager_slot.
    bool valid = false;
    uint64_t form = 0, query = 0;
    std::vector<int> at[chain_count + 1];
};
// Kept between calls, because one request passes through several chains and each of them needs the
// same lists. With unchanged names, the form is gone through once and not once per chain.
named_rows named;

bool plain_walks = false; // test hook: every row asked in turn

// Goes through the tables and sorts each row either under its word or into its table's prefix
// list. The row numbers stored are positions in the table, and a lower number means precedence, so
// later code can restore the chain's order by sorting numbers. It must run again after any change
// of a table.
void build_index() {
    // Assigning a fresh object drops the entries of the former tables. Without it, the loops below
    // would append to the old lists and leave row numbers that belong to rows no longer in use.
    index_ = row_index{};
    for (int t = 0; t < chain_count; t++)
        for (int i = 0; tables[t][i].rule != rule::end; i++) {
            // A prefix row cannot be found by looking up the command word: "atest12" is not the
            // key "atest". Such rows go into a list of their own, and gather offers all of a
            // table's prefix rows to each walk.
            if (tables[t][i].rule == rule::prefix) index_.prefix[t].push_back(i);
            else index_.at[tables[t][i].word].emplace_back(t, i);
        }
    // The manager table ends at an entry with no cmd, not at an end row. Entries without a handler
    // are left out of the index but still count in i, so the stored numbers stay true positions in
    // manager_cmds.
    for (int i = 0; manager_cmds[i].cmd; i++)
        if (manager_cmds[i].handler) index_.at[manager_cmds[i].cmd].emplace_back(manager_slot, i);
    index_.built = true;
    // The named lists hold row numbers taken from the previous index. They have to be made again
    // even if the form has not changed, or a walk would visit the wrong rows of the new tables.
    named.valid = false;
}

// Gives the (table, row) places of a word in all tables at once; the caller picks out its own
// table. Null means that no row has exactly this word, though a prefix row may still match it. The
// pointer leads into the index and is good until the index is next built.
const std::vector<std::pair<int, int>>* rows_of(std::string_view word) {
    if (!index_.built) build_index();
    auto it = index_.at.find(word);
    return it == index_.at.end() ? nullptr : &it->second;
}

// Called for each name in the request; files the rows that name points at into the lists of named,
// under their tables. A name is looked up as it stands and, if it ends in ".x", also without the
// ending: "cmd_post.x" is tried as "cmd_post.x" and as "cmd_post". The lists are neither sorted
// nor free of doubles at this point; named_now sees to that afterwards.
void add_named(const char* name, void*) {
    const size_t n = strlen(name);
    for (std::string_view w : {std::string_view(name, n), n > 2 && !strcmp(name + n - 2, ".x")
                                                              ? std::string_view(name, n - 2)
                                                              : std::string_view()}) {
        // The second view is empty for a name without the ".x" ending, and for a name that is
        // nothing but ".x". An empty word is no command, so it is passed over before the lookup.
        if (w.empty()) continue;
        if (const auto* rows = rows_of(w))
            for (auto [t, i] : *rows) named.at[t].push_back(i);
    }
}

// Returns the rows that the names in the request point at, remade when needed. Going through the
// request's names once and looking each up costs less than asking the form about every row. The
// reference is to the shared object, so its contents change when this is called again after a
// change of names.
const named_rows& named_now() {
    // The index must stand before the validity test below, because building it clears named.valid.
    // Tested the other way round, lists made for an earlier set of tables could be returned as
    // current.
    if (!index_.built) build_index();
    uint64_t form = 0, query = 0;
    form_names_epochs(&form, &query);
    // Both counters have to agree with the stored ones. Comparing one alone would miss a name
    // added on the other side, and a handler that changes the form in the middle of a request
    // would be followed by a walk on old lists.
    if (named.valid && named.form == form && named.query == query) return named;
    // The lists are emptied in place, so that the memory they hold can serve the next request.
    // This has to happen before form_names_each, as add_named does nothing but append.
    for (auto& v : named.at) v.clear();
    form_names_each(add_named, nullptr);
    for (auto& v : named.at) {
        // Names arrive in the request's order, which says nothing about precedence; sorting the
        // row numbers brings back the chain's order.
        std::sort(v.begin(), v.end());
        // One row can be pointed at twice, for instance by "cmd_post" and "cmd_post.x" in the same
        // form. std::unique removes neighbouring equals only, so it depends on the sort just
        // before it.
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    named.valid = true;
    named.form = form;
    named.query = query;
    return named;
}

// The rows of table t (manager_slot: the manager table) that may match word,
// in order; false when there are more than fit (the caller asks every row).
struct candidates {
    // A small set of row numbers on the stack, kept in rising order without doubles, so that
    // visiting it from 0 to n - 1 follows the chain's precedence. It has room for 64 rows. Running
    // out is not an error: add answers false and the caller falls back to asking every row.
    int row[64];
    int n = 0;
    bool add(int i) {
        // Finds the place from the end, which is quick because most callers' rows come in rising
        // order. With 3 and 9 held, adding 5 steps k from 2 to 1; 9 moves up one place and the set
        // becomes 3, 5, 9.
        int k = n;
        while (k > 0 && row[k - 1] > i) k--;
        // The double is looked for before the room is checked, so adding a row already held
        // succeeds even when the set is full. Doubles are normal here: the command word and a form
        // value can name the same row.
        if (k > 0 && row[k - 1] == i) return true;
        if (n == static_cast<int>(sizeof row / sizeof row[0])) return false;
        // The source and target ranges overlap by all but one element, which memmove allows and
        // memcpy does not. When the new row belongs at the end, n - k is 0 and nothing moves.
        memmove(row + k + 1, row + k, (n - k) * sizeof row[0]);
        row[k] = i;
        n++;
        return true;
    }
};

// Joins the three ways in which a row of table t can match: a name in the form points at it, the
// command word is its word, or it is a prefix row. The result is a list of possible rows, not of
// matches, and each still has to be tested. After false the set may be partly filled and must not
// be used.
bool gather(int t, const char* word, candidates* out) {
    // Answering false is how the test hook works: every caller treats it like a full set and asks
    // the rows one by one, which takes the walk past the index altogether.
    if (plain_walks) return false;
    const named_rows& nr = named_now();
    for (int i : nr.at[t])
        if (!out->add(i)) return false;
    // The command word need not be the name of any form value, so it gets a lookup of its own.
    // rows_of answers for all tables, hence the test of rt: for "cmd_show" in the any-user chain,
    // the row number from the no-login chain must be left out.
    if (const auto* rows = rows_of(word))
        for (auto [rt, i] : *rows)
            if (rt == t && !out->add(i)) return false;
    // The manager table has no prefix rows and no list for them. Its slot number equals
    // chain_count, one past the end of the prefix array, so this test also keeps the access in
    // range.
    if (t < chain_count)
        for (int i : index_.prefix[t])
            if (!out->add(i)) return false;
    return true;
}

// Every row from the first on, in turn.
int walk_from(const chain_row* rows, int first, chan* c, const char* word) {
    // The end row stops the loop, so each table must have one. The start may be the end row
    // itself, as happens when the last real row declined; then no row is asked and the answer is
    // 0.
    for (const chain_row* r = rows + first; r->rule != rule::end; r++) {
        int num = 0;
        // The handler runs just when the row matched, and a 0 from it is treated as if the row had
        // not matched. num is set to 0 for each row, so a number read by an earlier prefix row
        // does not reach a later handler.
        if (row_matches(*r, word, &num) && r->run(c, num)) return 1;
    }
    return 0;
}

// 1 when a row took the word; a row whose handler answers 0 lets the walk go on.
int walk(chain_table t, chan* c, const char* word) {
    // A request with no word and no values (a page or a file) is no row's:
    // the walk would ask every row's button of an empty form.
    if (!word[0] && query_num() == 0) return 0;
    // The pointer is fetched once and used for the fast visit as well as for the slow walk after a
    // declined row, so both parts speak of the same table and the row numbers fit.
    const chain_row* rows = tables[t];
    candidates cand;
    // Too many possible rows, or the test hook, lead to the full walk from row 0. Both ways give
    // the same outcome; they differ in how many rows are tested.
    if (!gather(t, word, &cand)) return walk_from(rows, 0, c, word);
    for (int k = 0; k < cand.n; k++) {
        const chain_row& r = rows[cand.row[k]];
        int num = 0;
        if (!row_matches(r, word, &num)) continue;
        // Up to here no handler has run, so the candidate list still fits the form. Once a handler
        // has run and answered 0, the remaining candidates are given up and the walk goes on with
        // the row right after this one, as with "cmd_show" in the no-login chain when "tok" is
        // given.
        if (r.run(c, num)) return 1;
        // The handler may have changed the form: the rest asked in turn.
        return walk_from(rows, cand.row[k] + 1, c, word);
    }
    return 0;
}

// The first row of table t the taker's rule matches, nothing run.
template <class Count, class Hit>
int first_hit(int t, const char* word, Count count, Hit hit) {
    // The lookup without the run: hit receives a row number and decides by the caller's rule,
    // which lets one function serve the chains and the manager table. count is a callable as well,
    // since the length of the table is needed just for the full search and finding it means going
    // through the table.
    candidates cand;
    if (!gather(t, word, &cand)) {
        for (int i = 0, n = count(); i < n; i++)
            if (hit(i)) return i;
        return -1;
    }
    for (int k = 0; k < cand.n; k++)
        if (hit(cand.row[k])) return cand.row[k];
    // No row hit. Row 0 is a proper answer, so callers must test for a negative number and not for
    // zero.
    return -1;
}

// Counts the rows before the end row, which is itself not counted, so 0 to n - 1 are valid row
// numbers. For a table without an end row the loop would run on past the array.
int rows_in(const chain_row* rows) {
    int n = 0;
    while (rows[n].rule != rule::end) n++;
    return n;
}

// Entries without a handler are counted too, because the result bounds positions in manager_cmds.
// The caller's rule has to pass over those entries itself.
int managers_in() {
    int n = 0;
    while (manager_cmds[n].cmd) n++;
    return n;
}

} // namespace

// Puts other rows in the place of a chain, or the built-in ones back when rows is null. The rows
// are not copied: the table and its words must stay in place as long as they are set, and the
// table must close with an end row. The built-in pointers are held in a second array because the
// first one is overwritten here.
void cmd_chain_set_rows(chain_table which, const chain_row* rows) {
    static const chain_row* const built[chain_count] = {no_user_rows, any_user_rows, local_user_rows_head,
                                                        local_user_rows_tail, admin_user_rows};
    tables[which] = rows ? rows : built[which];
    // Clearing the flag delays the work: the index is built at its next use, so several tables can
    // be exchanged in a row at the cost of one build.
    index_.built = false;
    named.valid = false;
}

// Any value but 0 turns the index off for walks, for cmd_chain_taker and for cmd_word_known. The
// index is not thrown away, so 0 switches back to it without a new build. Results should be the
// same either way, which is what makes the switch useful for comparing the two.
void cmd_chain_plain_walks(int on) { plain_walks = on != 0; }

int ispressed(const char* candidate) {
    // Asked of every request for some words: a name the request does not hold is not looked up.
    if (!form_holds_button(candidate)) return 0;
    // The plain name comes first, as from a text button, and the ".x" name of an image button is
    // put together when that is missing. This works for any candidate, while row_pressed needs a
    // row to keep its buckets in.
    if (form_def(candidate)) return 1;
    char pressed[5000];
    return form_def(button_name(candidate, pressed, sizeof pressed));
}

// The same rule as an "either" row, for code that has a candidate but no row. A match records the
// command just as it does in a walk, so this is not a harmless question. The form is asked only
// when word and candidate differ.
int iseither(const char* word, const char* candidate) {
    return either(word, candidate, [&] { return ispressed(candidate); });
}

// Answers 1 when a row took the request and 0 when the caller should try elsewhere. The channel
// may be null as far as the log line goes, which then shows 0 for its id. The word may be empty
// but not null, since the walk reads its first character at once.
int process_no_user_commands(chan* c, const char* word) {
    dmsg("process_no_user_commands(%d,%s)\n", c ? c->id : 0, word);
    return walk(chain_no_user, c, word);
}

int process_any_user_commands(chan* c, const char* word) {
    dmsg("process_any_user_commands(%d,%s)\n", c ? c->id : 0, word);
    // Where a word stands both here and in the local tail, such as "r_friends_add", the chain that
    // is asked first decides. cmd_chain_taker looks at this chain before the local ones, so the
    // two must keep the same order.
    return walk(chain_any_user, c, word);
}

// Four stages, and the first that takes the word ends the search: the head, the administrator
// chain, the manager table, the tail. A word that must win over a manager command therefore
// belongs in the head, and one that should give way to it in the tail. cmd_chain_taker repeats
// this order and has to be changed along with it.
int process_local_user_commands(chan* c, const char* word) {
    dmsg("process_local_user_commands(%d,%s)\n", c ? c->id : 0, word);
    if (walk(chain_local_head, c, word)) return 1;
    if (process_admin_user_commands(c, word)) return 1;
    if (process_manager_commands(c, word)) return 1;
    return walk(chain_local_tail, c, word);
}

// Finding a row here says nothing about the user's rights. The chain is walked for each local user
// whose word the head did not take, and the check is left to the handlers, so a new row needs a
// handler that makes it.
int process_admin_user_commands(chan* c, const char* word) { return walk(chain_admin, c, word); }

// Tells whether the word stands in any table, whichever user it is meant for. The form is not
// looked at and nothing runs or is recorded. Null and the empty word are unknown.
int cmd_word_known(const char* word) {
    if (!word || !*word) return 0;
    if (plain_walks) {
        for (const chain_row* rows : tables)
            for (const chain_row* r = rows; r->rule != rule::end; r++) {
                const size_t n = strlen(r->word);
                // The rules other than prefix all come down to equality here, a button row
                // included, although in a walk that row would ask the form and not the word. A
                // prefix row knows every word that begins with it, such as "atest7" for "atest".
                if (r->rule == rule::prefix ? !strncmp(word, r->word, n) : !strcmp(word, r->word)) return 1;
            }
        for (const manager_cmd* m = manager_cmds; m->cmd; m++)
            if (m->handler && !strcmp(word, m->cmd)) return 1;
        return 0;
    }
    // One lookup covers the five chains and the manager entries that have a handler, because
    // build_index files them all in the same map.
    if (rows_of(word)) return 1;
    // Prefix rows are not in the map and have to be compared one by one. rows_of has already built
    // the index at this point, so the lists are filled.
    for (int t = 0; t < chain_count; t++)
        for (int i : index_.prefix[t])
            if (!strncmp(word, tables[t][i].word, strlen(tables[t][i].word))) return 1;
    return 0;
}

// The question for a user of this server, where the polling words, the local chains and the
// manager table count as well as the any-user chain.
const char* cmd_local_taker(const char* word) { return cmd_chain_taker(word, 0); }

// Names the word whose row would be first to take the request, without running a handler; null
// when there is none. The pointer belongs to a table or a literal and is not to be freed. The
// first match counts: a handler that would answer 0 and let the walk go on cannot be foreseen
// here.
const char* cmd_chain_taker(const char* word, int remote) {
    if (!word) word = "";
    // For a local user the driver's exact polling words, then cmd_sub_data,
    // then the chains in the local user's order; for a user of another
    // server the any-user chain.
    if (!remote) {
        // These words are compared with the command word alone, not with the buttons, and they go
        // before all chains. "r_popup_sub" has its row in the local tail, but here it wins over
        // any button that a row of an earlier chain would accept.
        for (const char* w : {"cmd_talk_refresh", "cmd_chat_refresh", "r_popup_sub", "cmd_update_data", "s_info"})
            if (!strcmp(word, w)) return w;
        // Unlike the words above, this one also counts when it comes as a button. Its row stands
        // in the local tail, so without this line a pressed button of an earlier chain would be
        // named in its place.
        if (!strcmp(word, "cmd_sub_data") || ispressed("cmd_sub_data")) return "cmd_sub_data";
    }
    // Looks through one chain and gives the word of its first matching row. The word is captured
    // by value and the table is read at each call, so the same function object serves all the
    // chains below.
    auto first = [word](chain_table t) -> const char* {
        const chain_row* rows = tables[t];
        const int i = first_hit(t, word, [rows] { return rows_in(rows); }, [&](int k) {
            const chain_row& r = rows[k];
            int num = 0;
            // An "either" row is compared here directly and not through row_matches, since that
            // would record the row as the current command, and a question must leave the command
            // as it is. The other rules have no such effect and can use row_matches; the number a
            // prefix row reads is dropped.
            return r.rule == rule::either ? !strcmp(word, r.word) || row_pressed(r) : row_matches(r, word, &num);
        });
        return i < 0 ? nullptr : rows[i].word;
    };
    if (remote) return first(chain_any_user);
    // The same order as the real run: the any-user chain, then the head and the administrator
    // chain. The manager table and the tail follow below, as in process_local_user_commands.
    for (chain_table t : {chain_any_user, chain_local_head, chain_admin})
        if (const char* w = first(t)) return w;
    const int m = first_hit(manager_slot, word, managers_in, [&](int k) {
        const manager_cmd& r = manager_cmds[k];
        // The handler is tested first because the full search also visits entries without one.
        // With the index they do not turn up, and both ways must give the same answer. A manager
        // command counts by its word or by its button.
        return r.handler && (!strcmp(word, r.cmd) || ispressed(r.cmd));
    });
    if (m >= 0) return manager_cmds[m].cmd;
    return first(chain_local_tail);
}

int process_no_or_any_user_commands(chan* c) {
    // A request without a channel or a parsed head gets an empty path, which matches neither form
    // below and is answered with 0.
    const char* path = c && c->head ? c->head->path : "";
    // Takes "forums" itself and whatever lies under "forums/". "forums/list" agrees in the first 7
    // characters and is taken, while "forumslist" fails both comparisons and is left alone. The
    // path is compared without a leading slash.
    if (strncmp(path, "forums/", 7) && strcmp(path, "forums")) return 0;
    cmd_web_forum_do(c);
    return 1;
}

// The last resort when no command was found. A path of at most one character, such as "" or "/",
// counts as the start page and goes to the cached login. A longer path, or a POST to any path,
// goes to cmd_nocmd. A null channel gives an empty path and so takes the login way.
void process_no_cmd(chan* c) {
    const char* path = c && c->head ? c->head->path : "";
    if ((c && c->head && c->head->is_post) || strlen(path) > 1) cmd_nocmd(c);
    else cmd_login_cached(c);
}

void do_nothing() {}
