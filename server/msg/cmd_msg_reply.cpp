#include "cmd_msg_reply.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_msg.h"
#include "cmd_msg_pages.h"
#include "cmd_ugroup_list.h"
#include "cmd_user_page.h"
#include "dir.h"
#include "common.h"
#include "friends.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "mfile.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "uinfo.h"
#include "umsg.h"
#include "user_list.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int REPLY_ALL_MAX = 98;

// The first number of a comma list, 0 when none.
int first_number(const char* list) { return list ? atoi(list) : 0; }

// Every recipient of m and the sender into the hidden recipient fields, and
// the names of the others into extra_display2.
void set_reply_all(const umsg* m) {
    int groups[REPLY_ALL_MAX + 2], hids[REPLY_ALL_MAX + 2], uids[REPLY_ALL_MAX + 2];
    char* displays[REPLY_ALL_MAX + 2];
    const int n = cmd_msg_get_recipients(m, groups, hids, uids, displays, REPLY_ALL_MAX);
    const char* sender = m->from_display ? m->from_display : "";
    const char* shown[REPLY_ALL_MAX + 2];
    for (int i = 0; i < n; i++) shown[i] = displays[i];
    int total = n;
    const int kind = first_number(m->real_to_group);
    const int to_hid = first_number(m->real_to_hid), to_uid = first_number(m->real_to_uid);
    if (kind != 0 && !(to_hid == host_id() && ugroup_is_member(to_uid, m->from_hid, m->from_uid, 1))) {
        groups[total] = 0, hids[total] = m->from_hid, uids[total] = m->from_uid, shown[total] = sender;
        total++;
    }
    groups[total] = 0, hids[total] = m->from_hid, uids[total] = m->from_uid, shown[total] = sender;
    total++;
    cmd_set_special_users(groups, hids, uids, shown, total);
    char names[5000];
    names[0] = 0;
    for (int i = 0; i < total - 1; i++) {
        if (hids[i] == cur_hid && uids[i] == cur_uid && groups[i] == 0) continue;
        const size_t have = strlen(names), add = strlen(shown[i]) + 2;
        if (have + add > 4995) break;
        nsprintf(names + have, static_cast<int>(5000 - have - 1), ", %s", shown[i]);
    }
    tpl_set("extra_display2", names);
    cmd_free_msg_recipients(displays, n);
}

// The attachment (mid, aid) of store uid sent as the whole reply; from_store
// 0 lets a broadcast copy take the broadcast store's file.
void send_attachment(chan* c, int uid, int from_store) {
    if (!local_check()) return;
    const int mid = form_find_int("mid"), aid = form_find_int("aid");
    umsg* m = umsg_read(uid, mid);
    if (!m) return cmd_ok_lang(0, "Message no longer exists");
    char name[5000], type[5000];
    if (!umsg_get_att(m, aid, name, type)) {
        umsg_free(m);
        return cmd_ok_lang(0, "Can't find file");
    }
    char path[5000];
    if (!from_store && m->bid >= 1) file_user_attachment_name_with_bf(UMSG_BROADCAST_UID, m->bid, aid, path);
    else file_user_attachment_name_with_bf(uid, mid, aid, path);
    int remove_sig = 0;
    if (from_store && m->signature && m->signature[0])
        remove_sig = !(is_halvex_client && halvex_client_version >= lib_version_to_int("2.3a"));
    umsg_free(m);
    if (!lib_exists(path)) return cmd_file_failed(lang_get("That attachment has been deleted"));
    cmd_web_file2(c, path, type, remove_sig, name);
    done_chan_send = 1;
}

void show_broadcasts(chan* c) {
    const int uid = cur_uid;
    tpl_set("is_broadcasts", "true");
    cur_uid = UMSG_BROADCAST_UID;
    cmd_read_old_messages(c, 0);
    cur_uid = uid;
}

} // namespace

void cmd_reply_msg(chan* c) { cmd_reply_msg_do(c, nullptr, 0); }

void cmd_reply_msg_do(chan* c, uinfo* details, int state) {
    if (!local_check()) return;
    umsg* m = umsg_read(cur_uid, form_find_int("reply_mid"));
    if (!m) return cmd_ok_lang(0, "That message no longer exists");
    const int to_hid = first_number(m->real_to_hid), to_uid = first_number(m->real_to_uid);
    const int kind = first_number(m->real_to_group);
    const bool all = form_find2("reply_all") != nullptr;
    if (all) set_reply_all(m);
    if ((all || form_find2("ugroup_reply")) && kind != 0 && to_hid > 0 && to_uid > 0) {
        if (user_list* g = user_ugroup_find(cur_uid, to_hid, to_uid)) {
            user_friend_free_one(g);
            umsg_free(m);
            return cmd_ugroup_send2(to_hid, to_uid, kind - 1);
        }
    }
    if (details) cmd_user_show(details, state);
    else cmd_user_list_user(c, m->from_hid, m->from_uid, m->from_display ? m->from_display : "");
    umsg_free(m);
}

void cmd_forward_msg(chan*) {
    if (!local_check()) return;
    umsg* m = umsg_read(cur_uid, form_find_int("forward_mid"));
    if (!m) return cmd_ok_lang(0, "That message no longer exists");
    umsg_free(m);
    cmd_send_message_to_name("");
}

void cmd_msg_attachment(chan* c) { send_attachment(c, cur_uid, 1); }

void cmd_broadcast_attachment(chan* c) { send_attachment(c, UMSG_BROADCAST_UID, 0); }

void cmd_del_msg_attachment() {
    if (!local_check()) return;
    const int mid = form_find_int("mid"), aid = form_find_int("aid");
    umsg* m = umsg_read(cur_uid, mid);
    if (!m) return cmd_ok_lang(0, "Message no longer exists");
    const int bid = m->bid;
    umsg_free(m);
    if (bid >= 1) return cmd_ok_lang(0, "You can't delete broadcast message attachments");
    char path[5000];
    file_user_attachment_name_with_bf(cur_uid, mid, aid, path);
    if (!lib_exists(path)) return cmd_file_failed(lang_get("That attachment has already been deleted"));
    umsg_summary* s = umsg_get_summary(cur_uid);
    if (s) {
        s->quota_used -= static_cast<int>(lib_file_size(path));
        if (s->quota_used < 0) s->quota_used = 0;
        umsg_save_summary(cur_uid, s);
    }
    mem_remove(path);
    cmd_ok_lang(1, "Attachment deleted");
}

void cmd_del_all_msg_attachments() {
    if (!local_check()) return;
    const int64_t freed = umsg_del_all_attachments(cur_uid);
    cmd_ok_langf(1, "Deleted %s of attachments", lib_bytes_string(freed));
}

void cmd_list_broadcasts(chan* c) {
    if (!cmd_root_check()) return;
    show_broadcasts(c);
}

void cmd_delete_broadcasts(chan* c) {
    if (!cmd_root_check()) return;
    const int uid = cur_uid;
    cur_uid = UMSG_BROADCAST_UID;
    tpl_set("is_broadcasts", "true");
    cmd_modify_msgs(c, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    cur_uid = uid;
    show_broadcasts(c);
}

const char* user_broadcast_type_name(int type) {
    // Entry 0 is never shown: the type is clamped first.
    static const char* const names[5] = {" ", "All logged in users", "All existing users",
                                         "All existing and future users", "All new users that will be created"};
    return lang_get(names[type < 1 ? 1 : type > 4 ? 4 : type]);
}

void cmd_broadcast_cb(const char*) {
    for (int i = 1; i <= 4; i++) {
        tpl_set_int("i", i);
        tpl_set("type", user_broadcast_type_name(i));
        tpl_set("selected", i == 1 ? "selected" : "");
        tpl_show_cb();
    }
}

void cmd_broadcast(chan*) {
    if (is_halvex_client) return cmd_broadcast_old();
    tpl_set("is_broadcast_message", "true");
    tpl_set_int("hid", host_id());
    tpl_set_int("uid", UMSG_BROADCAST_UID);
    tpl_set_callback2(cmd_broadcast_cb); // the "line2" rows
    cmd_user_show2();
}

void cmd_broadcast_old() {
    tpl_set_int("hid", host_id());
    tpl_set_int("uid", UMSG_BROADCAST_UID);
    tpl_set_callback2(cmd_broadcast_cb); // the "line2" rows
    tpl_show("broadcast.htm");
}
