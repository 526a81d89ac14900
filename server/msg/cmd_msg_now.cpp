// The message-now pages, the reply links of group messages and the poll page.
#include "cmd_msg_now.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_msg.h"
#include "cmd_msg_pages.h"
#include "cmd_remind.h"
#include "cmd_user_page.h"
#include "cmd_user_ref.h"
#include "emsg.h"
#include "friends.h"
#include "group.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "recipients.h"
#include "tpl.h"
#include "ugroup.h"
#include "umsg.h"
#include "umsg_list.h"
#include "user_list.h"
#include "user_login.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int REQUEST_TEXT = 5000;

// Sender, recipients, times and text of the message under the names of the message-now page.
void set_message_values(const umsg* m) {
    const char* from = m->from_display ? m->from_display : "";
    tpl_set_int("uid", m->from_uid);
    tpl_set_int("hid", m->from_hid);
    tpl_set("from_ref", cmd_user_ref(m->from_hid, m->from_uid, from));
    tpl_set("from_display", from);
    tpl_set("to_display", m->to_display ? m->to_display : "");
    tpl_set_int("item", m->mid);
    tpl_set("send_time", lib_time_string(m->send_time));
    tpl_set("send_date", lib_date_string(m->send_time));
    tpl_set("message", m->message ? m->message : "");
}

void set_command_links(const umsg* m) {
    const int mid = m->mid;
    tpl_set_cmd("delete_ref", "cmd_delete_msg", "&mid=%d&doclose=true", mid);
    tpl_set_cmd("ok_ref", "cmd_msg_set_read", "&mid=%d&doclose=true", mid);
    tpl_set_cmd("ok_closing_ref", "cmd_msg_set_read", "&mid=%d&doclosing=true", mid);
    tpl_set_cmd("mark_ref", "cmd_mark_msg", "&mid=%d&doclose=true", mid);
    // Messages of the system cannot be answered; addresses (-3) can.
    if (m->from_uid > 0 || m->from_uid == -3) tpl_set_cmd("reply_ref", "cmd_reply_msg", "&reply_mid=%d", mid);
    tpl_set_cmd("forward_ref", "cmd_forward_msg", "&forward_mid=%d", mid);
    tpl_set_cmd("show_ref", "show_msg", "&mid=%d", mid);
}

// The first value of a comma list as a number.
int first_of(const char* list) { return list ? atoi(list) : 0; }

// The talk or chat request waiting for the user, on talk_request.htm.
void show_request(int kind, int a, int b, int c, const char* display, const char* room, const char* invitee) {
    char ref[REQUEST_TEXT];
    const int hid = b, tid = a;
    if (kind == 1) {
        nsprintf(ref, sizeof ref - 1, "%s?cmd=chat_list&gid=%d&hid=%d&tok=%s", hosts_get(hid), c, hid, cur_token);
        tpl_set("chat_room_name", room);
        tpl_set("is_chat_request", "true");
        tpl_set("to_display", *invitee ? invitee : lang_get("you"));
    } else {
        nsprintf(ref, sizeof ref - 1, "%s?cmd=cmd_talk&tid=%d&tok=%s", hosts_get(hid), tid, cur_token);
    }
    tpl_set("request_ref", ref);
    tpl_set_cmd("accept_ref", "cmd_request_accept", "&hid=%d&tid=%d", hid, tid);
    tpl_set_cmd("decline_ref", "cmd_request_decline", "&hid=%d&tid=%d", hid, tid);
    tpl_set_int("hid", hid);
    cmd_tpl_host_set(hid);
    tpl_set_int("tid", tid);
    tpl_set("request_accept", "cmd_request_accept");
    tpl_set("request_decline", "cmd_request_decline");
    tpl_set("request_display", *display ? display : lang_get("Unknown"));
    tpl_show2("talk_request.htm");
}

} // namespace

void cmd_message_now(const umsg* m) {
    cmd_tpl_set_msg_data(m, "target=\"mivra\" ");
    set_message_values(m);
    set_command_links(m);
    cmd_tpl_set_first_attachment(m, "msg_attachment");
    if (m->from_uid > 0 && !user_is_friend(cur_uid, m->from_hid, m->from_uid, nullptr))
        tpl_set_cmd("add_friend_ref", "add_friend_and_do",
                    "&next_cmd=read_msg&show_read_messages=true&hid=%d&uid=%d&display=%s&mid=%d", m->from_hid,
                    m->from_uid, ref_encode(m->from_display ? m->from_display : ""), m->mid);
    cmd_tpl_set_group_replies(m, 0);
    tpl_set("bring_to_top", "true");
    tpl_set("isreadmsg", "true");
    cmd_set_remind_in_prefs();
    tpl_set("is_message_now", "true");
    tpl_show2("message_now.htm");
}

void cmd_msg_show_next(chan* c, int from) {
    (void)c;
    // Showing never marks read here: the page's own links do.
    const int set_read = form_value_specified("no_set_read") ? 0 : 1;
    const bool show_read = form_find("read_old_messages")[0] || form_find("show_read_messages")[0];
    if (show_read) tpl_set("show_read_messages", "true");
    umsg_summary* s = umsg_get_summary(cur_uid);
    if (!s) {
        cmd_no_message();
        return;
    }
    imsg("cmd_msg_show_next(%d) read=%d set_read=%d online_from=%d unread=%d unread_online=%d\n", from,
         show_read ? 1 : 0, set_read, s->num_unread_online_from, s->num_unread, s->num_unread_online);
    if (!show_read) from = std::max({from, s->num_unread_online_from, s->first_unread_id});
    umsg* m = umsg_read_next(cur_uid, &from, show_read ? 0 : 1);
    if (m) {
        cmd_message_now(m);
        umsg_free(m);
        return;
    }
    s = umsg_get_summary(cur_uid);
    s->num_unread = 0;
    s->num_unread_online = 0;
    umsg_save_summary(cur_uid, s);
    wmsg("no messages\n");
    cmd_no_message();
}

void cmd_no_message() {
    imsg("cmd_no_message()\n");
    umsg* m = umsg_read_last(cur_uid);
    if (m) {
        imsg("Showing last message\n");
        cmd_message_now(m);
        umsg_free(m);
        return;
    }
    imsg("Showing no message page\n");
    tpl_show2("no_message.htm");
}

void cmd_readmsg(chan* c) {
    if (!local_check()) return;
    cmd_msg_show_next(c, 0);
}

void cmd_tpl_set_group_replies(const umsg* m, int type) {
    const int kind = first_of(m->real_to_group), hid = first_of(m->real_to_hid), id = first_of(m->real_to_uid);
    int groups[RECIP_STORED_MAX], hids[RECIP_STORED_MAX], uids[RECIP_STORED_MAX];
    char* displays[RECIP_STORED_MAX];
    const int n = cmd_msg_get_recipients(m, groups, hids, uids, displays, RECIP_STORED_MAX);
    cmd_free_msg_recipients(displays, n);
    const int mid = m->mid;
    if (n > 1) tpl_set_cmd("reply_all_ref", "cmd_reply_msg", "&reply_mid=%d&type=%d&reply_all=true", mid, type);
    if (hid < 1 || id < 1) return;
    if (kind >= 1) {
        user_list* e = user_ugroup_find(cur_uid, hid, id);
        if (e && (e->flags & (1 << UMEMBER_CAN_SEND_TO)))
            tpl_set_cmd("reply_ugroup_ref", "cmd_reply_msg", "&reply_mid=%d&type=%d&ugroup_reply=true", mid, type);
        user_friends_free(e);
    } else if (kind < 0) {
        tpl_set_cmd2(hid, "reply_group_ref", "cmd_reply", "&gid=%d&item=%d", id, -kind);
        cmd_tpl_set_item_target();
        if (umsg_get_request_moderate(m)) {
            tpl_set_cmd2(hid, "accept_group_ref", "cmd_set_accepted", "&gid=%d&item=%d", id, -kind);
            tpl_set_cmd2(hid, "delete_group_ref", "cmd_delete", "&gid=%d&item=%d", id, -kind);
        }
    }
}

void cmd_discussion_send2(int hid, int gid) {
    const char* title = group_getrec(hid, gid) ? group_just_title(hid, gid) : "";
    if (!title || !*title) {
        cmd_ok_lang(0, "That discussion does not exist any more");
        return;
    }
    tpl_set("display", title);
    tpl_set_int("uid", gid);
    tpl_set_int("hid", hid);
    tpl_set("is_discussion_group", "true");
    cmd_user_show2();
}

void cmd_messages(chan* c) {
    if (!local_check()) return;
    loggedin* r = user_find_online(cur_uid);
    int a = 0, b = 0, tc = 0, chat = 0;
    static char display[REQUEST_TEXT], room[REQUEST_TEXT], invitee[REQUEST_TEXT];
    display[0] = room[0] = invitee[0] = 0;
    if (r && user_getrequest(r, &a, &b, &tc, &chat, display, room, invitee)) {
        show_request(chat ? 1 : 0, a, b, tc, display, room, invitee);
        return;
    }
    const umsg_summary* s = r ? umsg_get_summary(cur_uid) : nullptr;
    if (s && s->num_unread_online >= 1) cmd_readmsg(c);
    else cmd_no_message();
}

void cmd_msg_delete(chan* c) {
    if (!local_check()) return;
    const int mid = form_find_int("item");
    umsg_trash(cur_uid, mid);
    if (is_halvex_client) {
        tpl_set_int("item", mid);
        tpl_show2("message_deleted.htm");
        return;
    }
    cmd_msg_show_next(c, mid + 1);
}

void cmd_msg_later(chan* c) {
    if (!local_check()) return;
    cmd_msg_show_next(c, form_find_int("item") + 1);
}

void cmd_msg_respond(chan* c) { cmd_user_list(c); }
