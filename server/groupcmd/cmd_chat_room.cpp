#include "cmd_chat_room.h"

#include "cmd_chat.h"
#include "cmd_group.h"

#include "autosub.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_once.h"
#include "common.h"
#include "emsg.h"
#include "friends.h"
#include "group.h"
#include "host_cmd.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "member.h"
#include "notice.h"
#include "online.h"
#include "pair.h"
#include "talk.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "user.h"
#include "user_list.h"
#include "user_login.h"
#include "user_request.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int TEXT_BF = CHAT_INVITE_TEXT_SIZE;
constexpr int INVITE_OPTIONS_MAX = 4999; // the choices of the users page together

const char* chat_kind() { return lang_get("chat room"); }

// The room this server holds as gid; null for an unknown one or a discussion group.
const gdat* local_room(int gid) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    return g && group_ischat(g) ? g : nullptr;
}

// A new room made from the form (gid -1) or a change of room gid; the
// room's id, or -1 with the failure already answered.
int newchat_save(int admin) {
    const int creating = form_find_int("gid") <= 0;
    const int gid = creating ? -1 : form_find_int("gid");
    if (!admin && creating && !user_can_create_chats(cur_inf)) {
        cmd_ok_lang(0, "You aren't allowed to create chat rooms");
        return -1;
    }
    if (!admin && !creating && !member_can_mod(gid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You don't have permission to modify this chat room");
        return -1;
    }
    // The room form changes rooms only: a discussion group keeps its kind.
    if (!creating && !local_room(gid)) {
        cmd_ok_langf(0, "No such chat room (%d)\n", gid);
        return -1;
    }
    pair* list = cmd_group_form_list();
    pair_add(&list, "ischat", "on");
    pair_add(&list, "isgroup", ""); // the room form never makes a discussion group
    if (!admin && !user_can_create_global_chats(cur_inf)) pair_add(&list, "isworld", "");
    char err[TEXT_BF] = "";
    int made = group_add(list, gid, err);
    pair_free(list);
    if (made >= 0 && !gindex_get_by_id(host_id(), made)) {
        ncpy(err, lang_get("The chat room could not be stored"), sizeof err - 1);
        made = -1;
    }
    if (made < 0) {
        if (is_halvex_client) cmd_okf(0, "%s - %s", lang_get("Create New Chat Room Failed"), err);
        else cmd_newchat_fail(err, admin);
        return -1;
    }
    // Only a stored room is told as made: a refused form is shown again with its error alone.
    tpl_set("msg", lang_get(creating ? "Create new chat room succeeded" : "Modify chat room succeeded"));
    group_set_intro(made, form_find("intro"));
    if (creating && cur_uid > 0) cmd_group_creator(made);
    if (isroot) autosub_set(host_id(), made, form_def("isautosub"), form_def("is_auto_open"));
    tpl_set_int("gid", made);
    cmd_form_once_stored();
    return made;
}
} // namespace

// ---- Creation and settings ----

void r_newchat(chan* c, int admin) {
    const int gid = newchat_save(admin);
    if (gid >= 0) cmd_chat_config_num(c, gid, admin);
}

void cmd_newchat(chan* c, int admin) {
    tpl_set("iscreate", "true");
    tpl_set("defaultpost", "checked");
    tpl_set("is_new_chat", "true");
    cmd_tpl_set_ugroup_options(cur_uid, 0);
    cmd_show_newchat(c, admin);
}

void cmd_show_newchat(chan*, int admin) {
    if (user_can_create_global_chats(cur_inf)) tpl_set("f_create_global_chats", "true");
    tpl_set("help_location", "chatrooms.htm");
    if (admin) {
        tpl_set("is_admin_newchat", "true");
        tpl_show2("config_newchat.htm");
    } else {
        cmd_form_once_set();
        tpl_show2("newchat.htm");
    }
}

void cmd_newchat_fail(const char* msg, int admin) {
    tpl_set("error", msg);
    cmd_tpl_chat_reset();
    cmd_tpl_set_ugroup_options(cur_uid, 0);
    cmd_show_newchat(cmd_cur_chan(), admin);
}

void cmd_tpl_chat_reset() {
    for (const char* n : {"gid", "hid", "title", "intro"}) tpl_reset(n);
    for (const char* n : {"isprivate", "isworld", "isadult", "defaultpost", "isautosub", "is_auto_open",
                          "ismoderated", "isencrypted", "isratings"})
        tpl_check_reset(n);
    if (form_find_int("gid") <= 0) tpl_set("iscreate", "true");
}

void cmd_chat_config(chan* c) { cmd_chat_config_num(c, form_find_int("gid"), 0); }

void cmd_chat_config_num(chan* c, int gid, int admin) {
    const gdat* g = local_room(gid);
    if (!g) {
        imsg("No such chat room (%d)\n", gid);
        cmd_ok_langf(0, "No such chat room (%d)\n", gid);
        return;
    }
    if (!admin && !member_can_mod(gid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to modify that chat room");
        return;
    }
    const gdat copy = *g;
    tpl_set("intro", group_get_intro(gid));
    cmd_tpl_set_group(&copy);
    if (copy.title[0] == ' ') tpl_set("title", copy.title + 1);
    cmd_tpl_set_ugroup_options(cur_uid, copy.ugroup);
    cmd_show_newchat(c, admin);
}

// ---- User list and ignoring ----

namespace {
// The choices of the invite list: friends who are on, then the user groups
// the user may send to, as long as they fit together.
std::string invite_options() {
    std::string out;
    auto add = [&out](int kind, int hid, int id, const char* name) {
        const std::string o =
            stringf("<option value=\"%d_%d_%d\">%s</option>\n", kind, hid, id, lib_html_encode(name ? name : ""));
        if (o.size() + out.size() < INVITE_OPTIONS_MAX) out += o;
    };
    for (const user_list* e = user_get_sorted_friends(cur_uid); e; e = e->next) {
        const int state = user_state_get(e->hid, e->id);
        if (state == USER_STATE_ONLINE || state == USER_STATE_IDLE || state == USER_STATE_ONLINE_NOW)
            add(0, e->hid, e->id, e->display);
    }
    user_list* groups = user_ugroups_read(cur_uid);
    for (const user_list* e = groups; e; e = e->next)
        if (ugroup_flag(e->flags, UMEMBER_CAN_SEND_TO)) add(1, e->hid, e->id, e->display);
    user_friends_free(groups);
    return out;
}
} // namespace

void cmd_chat_users(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    cmd_tpl_reset();
    tpl_set_callback(cmd_users_cb);
    if (cur_local) {
        const std::string options = invite_options();
        if (!options.empty()) tpl_set_raw("invite_options", options.c_str());
    }
    tpl_show2("c_users.htm");
}

void cmd_users_cb(const char*) {
    const int gid = form_find_int("gid");
    char ref[TEXT_BF];
    for (const online* p = online_start(gid); p; p = p->next) {
        // The gid is written as the number it was read as, so no text of the form reaches the link.
        nsprintf(ref, sizeof ref - 1, "%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s&gid=%d", hosts_get(cur_hid),
                 p->hid, p->uid, cur_token, lib_encode(p->display ? p->display : ""), gid);
        tpl_set("user_ref", ref);
        tpl_set("is_admin", user_isroot(p->hid, p->uid) ? "true" : "");
        tpl_set_int("user_uid", p->uid);
        tpl_set_int("user_hid", p->hid);
        const int ignoring = cmd_is_ignoring_user(gid, cur_hid, cur_uid, p->hid, p->uid);
        tpl_set("ignoring", ignoring ? "true" : "");
        tpl_set_cmd(ignoring ? "stop_ignore_ref" : "start_ignore_ref", ignoring ? "cmd_stop_ignore" : "cmd_start_ignore",
                    "&gid=%d&hid=%d&uid=%d", gid, p->hid, p->uid);
        tpl_set(ignoring ? "start_ignore_ref" : "stop_ignore_ref", "");
        tpl_set("user_display", p->display ? p->display : "");
        tpl_show_cb();
    }
}

namespace {
void set_ignore(chan* c, int on) {
    online_ignore(form_find_int("gid"), cur_hid, cur_uid, form_find_int("hid"), form_find_int("uid"), on);
    cmd_chat_users(c);
}
} // namespace

void cmd_start_ignore(chan* c) { set_ignore(c, 1); }

void cmd_stop_ignore(chan* c) { set_ignore(c, 0); }

int cmd_is_ignoring_user(int gid, int hid, int uid, int ohid, int ouid) {
    const int mark = online_is_ignoring(gid, hid, uid, ohid, ouid);
    if (mark) return mark == 1;
    if (hid != host_id()) return 0;
    return user_is_ignoring(uid, ohid, ouid, online_display(gid, ohid, ouid)) ? 1 : 0;
}

// ---- Invitations ----

int cmd_chat_invite2(int gid, int hid, int id, int is_ugroup, char* msg) {
    *msg = 0;
    char check[GROUP_TEXT_SIZE];
    if (!group_check2(gid, chat_kind(), check, 1)) {
        ncpy(msg, check, TEXT_BF - 1);
        return 0;
    }
    std::string title = group_just_title(host_id(), gid);
    const int tid = talk_next_id();
    char why[TEXT_BF];
    if (!is_ugroup) {
        if (cmd_chat_invite_user(tid, gid, title.c_str(), hid, id, "", why)) {
            ncpy(msg, lang_get("Invitation sent"), TEXT_BF - 1);
            return 1;
        }
        lang_nsprintf(msg, TEXT_BF - 1, "Invitation Failed (%s)", why);
        return 0;
    }
    // User groups are this server's; a group id names one only here.
    if (!ugroup_can_send_to(id, cur_hid, cur_uid)) {
        ncpy(msg, lang_get("You are not allowed to send to that user group"), TEXT_BF - 1);
        return 0;
    }
    char name[TEXT_BF] = "";
    if (!ugroup_get(id, name)) name[0] = 0;
    int sent = 0;
    umember* members = ugroup_members_get(id);
    for (const umember* m = members; m; m = m->next) {
        if ((m->hid == cur_hid && m->uid == cur_uid) || m->uid <= 0) continue;
        if (!ugroup_flag(m->flags, UMEMBER_RECEIVE) || ugroup_flag(m->flags, UMEMBER_NESTED_GROUP)) continue;
        if (cmd_chat_invite_user(tid, gid, title.c_str(), m->hid, m->uid, name, why)) sent++;
    }
    umember_list_free(members);
    if (sent == 0) {
        ncpy(msg, lang_get("No members of that user group are online and not already present"), TEXT_BF - 1);
        return 0;
    }
    if (sent == 1) ncpy(msg, lang_get("Invited 1 online user"), TEXT_BF - 1);
    else lang_nsprintf(msg, TEXT_BF - 1, "Invited %d online users", sent);
    return 1;
}

int cmd_chat_invite_user(int tid, int gid, const char* title, int to_hid, int to_uid, const char* to_display,
                         char* msg) {
    *msg = 0;
    if (online_find(gid, to_hid, to_uid)) {
        ncpy(msg, lang_get("That recipient is already present"), TEXT_BF - 1);
        return 0;
    }
    if (!member_can_read(gid, to_hid, to_uid)) {
        ncpy(msg, lang_get("That recipient is not allowed in this chat room"), TEXT_BF - 1);
        return 0;
    }
    const char* from_display = cur_display ? cur_display : "";
    if (to_hid == host_id())
        return cmd_chat_invite_user_local(tid, host_id(), gid, title, to_uid, to_display, cur_hid, cur_uid,
                                          from_display, 1, msg);
    // An invitation sent nowhere is no invitation sent.
    if (!hosts_exists(to_hid)) {
        lang_nsprintf(msg, TEXT_BF - 1, "No such host %d", to_hid);
        return 0;
    }
    char data[TEXT_BF] = "";
    sform_encode_int(data, sizeof data, "tid", tid);
    sform_encode_int(data, sizeof data, "gid", gid);
    sform_encode_int(data, sizeof data, "from_hid", cur_hid);
    sform_encode_int(data, sizeof data, "from_uid", cur_uid);
    sform_encode_int(data, sizeof data, "to_uid", to_uid);
    sform_encode(data, sizeof data, "from_display", from_display);
    sform_encode(data, sizeof data, "to_display", to_display);
    sform_encode(data, sizeof data, "group_display", title);
    hosts_tell(to_hid, "chat_invite", data);
    ncpy(msg, lang_get("Invitation sent"), TEXT_BF - 1);
    return 1;
}

int cmd_chat_invite_user_local(int tid, int room_hid, int gid, const char* title, int to_uid,
                               const char* to_display, int from_hid, int from_uid, const char* from_display,
                               int sender_local, char* msg) {
    *msg = 0;
    const int me = host_id();
    const loggedin* r = loggedin_user_find(me, to_uid);
    if (!r || user_state_get(me, to_uid) == USER_STATE_OFFLINE) {
        ncpy(msg, lang_get("recipient is not online"), TEXT_BF - 1);
        return 0;
    }
    if (user_is_ignoring(to_uid, from_hid, from_uid, from_display)) {
        ncpy(msg, lang_get("recipient is ignoring you"), TEXT_BF - 1);
        return 0;
    }
    if (user_is_not_accepting(to_uid, from_hid, from_uid, from_display, sender_local)) {
        ncpy(msg, lang_get("recipient does not accept messages from you"), TEXT_BF - 1);
        return 0;
    }
    char room[TEXT_BF], from[TEXT_BF], to[TEXT_BF];
    lib_string_encode2(title ? title : "", room);
    lib_string_encode2(from_display ? from_display : "", from);
    lib_string_encode2(to_display ? to_display : "", to);
    char text[3 * TEXT_BF + 100];
    nsprintf(text, sizeof text - 1, "%d:%d:%d:%s:%s:%s", tid, room_hid, gid, room, from, to);
    if (r->client_version > 0) {
        if (room_hid != me) {
            std::string full = std::string(text) + "\r\nHOST_DATA " + hosts_get_data(room_hid);
            user_xmsg_add(me, to_uid, "chat_invite", full.c_str());
        } else {
            user_xmsg_add(me, to_uid, "chat_invite", text);
        }
        return 1;
    }
    char request[sizeof text + 10];
    nsprintf(request, sizeof request - 1, "chat %s", text);
    return user_add_request(to_uid, request, msg) ? 1 : 0;
}

void cmd_chat_invite(chan*) {
    char msg[TEXT_BF];
    const int ok = cmd_chat_invite2(form_find_int("gid"), form_find_int("hid"), form_find_int("uid"),
                                    form_find_int("is_ugroup"), msg);
    cmd_ok(ok, msg);
}

void cmd_web_chat_invite(chan* c) {
    int kind = 0, hid = 0, id = 0;
    std::sscanf(form_find("invite_user"), "%d_%d_%d", &kind, &hid, &id);
    char msg[TEXT_BF];
    cmd_chat_invite2(form_find_int("gid"), hid, id, kind, msg);
    tpl_set("invite_user_msg", msg);
    cmd_chat_users(c);
}

void cmd_remote_chat_invite(chan*, int hid) {
    // The room is the calling server's, whatever the form says; the result stays here.
    // The inviter is a user of the calling server: it speaks for no other host.
    if (form_find_int("from_hid") != hid) {
        imsg("chat_invite from host %d for a sender of host %d refused\n", hid, form_find_int("from_hid"));
        hprint("0 Invalid sender host\r\n");
        return;
    }
    char msg[TEXT_BF];
    cmd_chat_invite_user_local(form_find_int("tid"), hid, form_find_int("gid"), form_find("group_display"),
                               form_find_int("to_uid"), form_find("to_display"), form_find_int("from_hid"),
                               form_find_int("from_uid"), form_find("from_display"), 0, msg);
    if (*msg) imsg("chat_invite from host %d: %s\n", hid, msg);
    hprint("1 ok\r\n");
}
