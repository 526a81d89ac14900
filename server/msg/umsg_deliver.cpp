// The delivery core: every message that reaches a local store, with its
// checks, quotas, attachments and log lines; server texts; administrator
// notices; quota accounting and the attachment sweep of a user.
#include "umsg.h"

#include "chan.h"
#include "cmd.h"
#include "cmd_msg_pages.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "recipients.h"
#include "reminder.h"
#include "robot.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"
#include "uinfo.h"
#include "email.h"
#include "umsg_email.h"
#include "umsg_push.h"
#include "umsg_remote.h"
#include "user.h"
#include "user_login.h"
#include "user_pgroups.h"
#include "user_prefs.h"
#include "user_register.h"
#include "user_rights.h"
#include "user_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int MAX_TEXT = 20000;
constexpr int MAX_ATT_NAMES = 1000;

int log_only_1 = 0;
int log_count = 0;

int now() { return static_cast<int>(time_now()); }

int refuse(char* err, const char* text) {
    ncpy(err, text, 4999);
    return UMSG_FAILED;
}

// A length refusal: both numbers with thousands commas.
int too_long(char* err, const char* format, int n, int max) {
    char a[40], b[40];
    ncpy(a, lib_comma(n), 39);
    ncpy(b, lib_comma(max), 39);
    nsprintf(err, 4999, format, a, b);
    return UMSG_FAILED;
}

bool local_user(int uid) { return uid > 0 && uinfo_find(host_id(), uid, 0) != nullptr; }

// The current connection's address against broadcasts_from; a send without
// a connection counts as the empty address.
bool broadcast_address_ok(char* ip) {
    const chan* c = cur_chan;
    ncpy(ip, c && c->socket != CHAN_NO_SOCKET ? lib_ip(c->socket) : "", 99);
    return lib_match(ini_get(INI_broadcasts_from), ip) != 0;
}

// Attachment files written for one delivery, taken back when it fails.
struct written_files {
    int uid = 0, mid = 0, n = 0;
    int64_t bytes = 0;
    void undo() {
        char path[5000];
        for (int i = 0; i < n; i++) my_remove(file_user_attachment_name_with_bf(uid, mid, i, path));
        if (bytes) user_file_quota_add(uid, -bytes);
        n = 0;
        bytes = 0;
    }
};

void log_text(const char* text) {
    if (gmsg_log_enabled(LOG_MESSAGES)) gmsg_data(LOG_MESSAGES, "%s\n.\n", text ? text : "");
}

void log_delivery(const umessage_parameters* p, const umsg* m, const char* display, bool contents) {
    char to_name[5000], from[5000];
    umsg_log_user_short(to_name, m->to_uid);
    umsg_log_user(from, p->fromhid, p->fromuid, display);
    char recips[5000];
    cmd_get_msg_recipients_for_logging(m, recips, sizeof recips);
    int sel = LOG_MESSAGES * 100 + LOG_ACTIONS;
    switch (p->folder_id) {
    case 0:
        gmsg(sel, "%sInstant Message. Deliver to: %s (#%d) from %s to %s\n", p->is_reminder_created ? "Reminder " : "",
             to_name, m->mid, from, recips);
        if (contents && !p->is_reminder_created) log_text(m->message);
        break;
    case 1:
        gmsg(sel, "Instant Message. Record sent: %s (#%d) %s from %s to %s\n", to_name, m->mid, display, from, recips);
        if (contents) log_text(m->message);
        break;
    case 4:
        gmsg(sel, "Reminder Instant Message. Create: %s (#%d) from %s to %s\n", to_name, m->mid, from, recips);
        if (contents) log_text(m->message);
        break;
    case 3: gmsg(sel, "Save Draft Instant Message. Create: %s (#%d) from %s to %s\n", to_name, m->mid, from, recips); break;
    default: break;
    }
    if (contents && gmsg_log_enabled(LOG_MESSAGES))
        for (int i = 0; i < m->num_attachments; i++) gmsg(LOG_MESSAGES, "Attachment:%s\n", m->att_name[i]);
}

// Refusals of a message that someone sends to the recipient (folder 0).
int check_sender(const umessage_parameters* p, const uinfo* sender, bool local, char* err) {
    char name[1000];
    ncpy(name, user_display(host_id(), p->touid), 999);
    if (p->transcript_type == 0) {
        if (sender && !user_can_use_instant_messages(sender))
            return refuse(err, lang_get("You may not use the instant message feature"));
        if (p->fromuid != 0 && !user_value_true(p->touid, "use_instant_messages")) {
            lang_nsprintf(err, 999, "%s does not use the instant message feature", name);
            return UMSG_FAILED;
        }
    }
    if (user_is_not_accepting(p->touid, p->fromhid, p->fromuid, p->from_display, local)) {
        lang_nsprintf(err, 999, "%s does not accept messages from you", name);
        return UMSG_FAILED;
    }
    if (user_is_ignoring(p->touid, p->fromhid, p->fromuid, p->from_display)) {
        lang_nsprintf(err, 999, "%s is ignoring you", name);
        return UMSG_FAILED;
    }
    if (local && user_is_ignoring(p->fromuid, host_id(), p->touid, name))
        return refuse(err, lang_get("you can't send messages to users you are ignoring"));
    if (local && !user_can_communicate_with(p->fromuid, p->touid)) {
        lang_nsprintf(err, 999, "You do not have permission to communicate with %s", name);
        return UMSG_FAILED;
    }
    return 1;
}

void note_contact_of_recipient(int kind, int hid, int id, const char* display, void* arg) {
    user_friend_contacted_one(kind, hid, id, display, arg);
}

} // namespace

void umessage_parameters_clear(umessage_parameters* p) {
    *p = umessage_parameters{};
    p->real_to_hid = p->real_to_uid = p->real_to_group = "0";
}

int umsg_add(umsg* m, int uid, char* err) { return umsg_add2(m, uid, err, 0); }

int umsg_add2(umsg* m, int uid, char* err, int last_bid) {
    int result = user_find_online(uid) ? UMSG_TO_ONLINE : UMSG_TO_OFFLINE;
    umsg_summary* s = umsg_get_summary(uid);
    if (last_bid > 0) s->last_bid = last_bid;
    if (!umsg_write_to_file(m, uid, s, 1)) {
        if (err) ncpy(err, lang_get("Failed to append to user message file"), 4999);
        return UMSG_FAILED;
    }
    // Derived from the buckets: written behind, rebuilt from them when it is lost.
    umsg_save_summary(uid, s);
    // The push is queued after the append and goes out after its sync, so a
    // client never holds a message the store lacks.
    int pushed = send_updates_messages(m, host_id(), uid);
    if (pushed == 1 || pushed == 2) {
        result = UMSG_TO_ONLINE;
        if (pushed == 1) umsg_set_read(uid, m->mid, 1);
        if (user_state_get(host_id(), uid) == 1) result = UMSG_TO_OFFLINE;
    }
    return result;
}

int umessage_addf5(const umessage_parameters* in, char* err) {
    err[0] = 0;
    if (!mivra_disk_space_ok()) return refuse(err, lang_get("Server free disk space is too low. Try again later."));
    umessage_parameters p = *in;
    if (p.out_mid) *p.out_mid = 0;
    bool local = p.fromhid == host_id() && !p.from_remote;
    const uinfo* sender = local && p.fromuid > 0 ? uinfo_find(host_id(), p.fromuid, 0) : nullptr;
    char hid_list[20], uid_list[20];
    if (!p.real_to_hid || !p.real_to_hid[0] || strcmp(p.real_to_hid, "0") == 0)
        p.real_to_hid = bf_int_to_str(hid_list, p.tohid);
    if (!p.real_to_uid || !p.real_to_uid[0] || strcmp(p.real_to_uid, "0") == 0)
        p.real_to_uid = bf_int_to_str(uid_list, p.touid);
    if (!p.real_to_group) p.real_to_group = "0";
    if (!p.send_time) p.send_time = now();
    char display[1000];
    ncpy(display, p.from_display, p.folder_id == 1 ? 999 : 99);

    if (p.tohid != host_id()) {
        imsg("Message to wrong host %d (we are %d)\n", p.tohid, host_id());
        lang_nsprintf(err, 4999, "Wrong host-id %d", p.tohid);
        return UMSG_FAILED;
    }
    if (p.touid > 0 && !local_user(p.touid)) {
        imsg("Message recipient (%d,%d) does not exists\n", p.tohid, p.touid);
        lang_nsprintf(err, 4999, "No such user (%d:%d)", p.tohid, p.touid);
        return UMSG_FAILED;
    }
    const bool broadcast = p.touid == UMSG_BROADCAST_UID;
    if (broadcast) {
        if (!local || !user_can_broadcast(p.fromuid))
            return refuse(err, lang_get("You aren't allowed to broadcast messages"));
        char ip[100];
        if (!broadcast_address_ok(ip)) {
            lang_nsprintf(err, 4999, "You aren't allowed to broadcast messages from your current ip address (%s)\n", ip);
            return UMSG_FAILED;
        }
    }
    if (p.transcript_type == 1 && p.touid > 0 && !user_value_true(p.touid, "talk_transcripts"))
        return refuse(err, lang_get("User does not want private conversation transcripts"));
    if (p.transcript_type == 2 && p.touid > 0 && !user_value_true(p.touid, "chat_transcripts"))
        return refuse(err, lang_get("User does not want chat room transcripts"));

    int text_len = p.message ? static_cast<int>(strlen(p.message)) : 0;
    if (text_len > MAX_TEXT)
        return too_long(err, lang_getf("Your message (%s bytes) is too long (maximum allowed is %s bytes)"), text_len,
                        MAX_TEXT);
    int num_att = p.num_attachments < 0 ? 0 : p.num_attachments > UMSG_MAX_ATT ? UMSG_MAX_ATT : p.num_attachments;
    int names_len = 0;
    for (int i = 0; i < num_att; i++) names_len += p.attach_names[i] ? static_cast<int>(strlen(p.attach_names[i])) : 0;
    if (names_len > MAX_ATT_NAMES)
        return too_long(err,
                        lang_getf("The attachment filenames (%s bytes) are too long (maximum allowed is %s bytes)"),
                        names_len, MAX_ATT_NAMES);
    if (p.touid == -3) {
        const uinfo* u = p.to_address ? uinfo_find_name(host_id(), p.to_address, 0) : nullptr;
        if (!u) return umsg_email_to_address(&p, display, err);
        p.touid = u->uid;
        if (strcmp(p.real_to_uid, "-3") == 0) p.real_to_uid = bf_int_to_str(uid_list, p.touid);
    }
    char forward[5000];
    int is_phone = 0, drop = 0;
    if (p.touid > 0 && mivra_users_can_send_email() &&
        umsg_send_as_email(p.touid, user_state_get(host_id(), p.touid), p.priority, p.folder_id, forward, &is_phone,
                           &drop) &&
        forward[0]) {
        // A copy by mail reaches the recipient too: whom he refuses gets no copy either.
        if (p.folder_id == 0 && !check_sender(&p, sender, local, err)) return UMSG_FAILED;
        if (int r = umsg_email_forward(&p, display, forward, is_phone, drop)) return r;
    } else {
        dmsg("not sending as email\n");
    }

    int mid = umsg_nextid(p.touid);
    if (mid < 0) {
        imsg("Message failed (mid=%d)\n", mid);
        lang_nsprintf(err, 4999, "Message creation failed (id=%d)", mid);
        return UMSG_FAILED;
    }
    imsg("umessage_add from=%d:%d, to=%d:%d\n", p.fromhid, p.fromuid, p.tohid, p.touid);
    if (!broadcast && !local_user(p.touid)) {
        imsg("Message to nonexistant user %d:%d\n", p.tohid, p.touid);
        lang_nsprintf(err, 4999, "No such user (%d:%d)", p.tohid, p.touid);
        return UMSG_FAILED;
    }
    if (!broadcast && p.folder_id == 0 && !check_sender(&p, sender, local, err)) return UMSG_FAILED;

    // The broadcast store has no quota.
    int64_t quota = broadcast ? 0 : user_get_quota(p.touid);
    int64_t used = user_get_quota_used(p.touid);
    bool admin = local && p.fromuid > 0 && user_isroot(p.fromhid, p.fromuid);
    bool warned = false;
    if (quota > 0 && used >= quota) {
        if (admin) {
            wmsg("Allowing admin user (%d) to send message to user (%d) who is over quota limit\n", p.fromuid, p.touid);
            warned = true;
        } else if (p.folder_id == 0) {
            imsg("Message can't be sent to user - their quota is exceeded\n");
            return refuse(err, lang_get("The user's message quota has been exceeded"));
        } else {
            return refuse(err, lang_get("Your message quota has been exceeded. You should delete some old instant messages so that you can receive new ones."));
        }
    }

    char to_display[1000];
    if (p.to_display && p.to_display[0]) ncpy(to_display, p.to_display, 999);
    else ncpy(to_display, user_display(host_id(), p.touid), 999);
    umsg m{};
    m.version = UMSG_VERSION;
    m.mid = mid;
    m.to_uid = p.touid;
    m.from_hid = p.fromhid;
    m.from_uid = p.fromuid;
    m.from_display = display;
    m.from_username = const_cast<char*>(p.from_username ? p.from_username : "");
    m.message = const_cast<char*>(p.message ? p.message : "");
    m.send_time = p.send_time;
    m.reminder_time = p.reminder_time;
    m.is_read = broadcast ? p.broadcast_type : p.is_read ? 1 : 0;
    m.status_time = p.is_read ? now() : 0;
    if (p.folder_id == 4 && p.remind_at > 0) {
        m.status_time = p.remind_at;
        m.repeat_in = p.repeat_in;
        m.is_read = 1;
    }
    m.is_replied = p.is_replied ? 1 : 0;
    m.is_marked = p.is_marked ? 1 : 0;
    m.folder_id = p.folder_id;
    m.folder_num = p.folder_num;
    m.to_display = to_display;
    m.real_to_hid = const_cast<char*>(p.real_to_hid);
    m.real_to_uid = const_cast<char*>(p.real_to_uid);
    m.real_to_group = const_cast<char*>(p.real_to_group);
    m.priority = p.priority;
    m.reminder_flag = p.reminder_flag;
    m.is_sent_reminder = p.is_sent_reminder;
    m.is_reminder_created = p.is_reminder_created;
    m.option_value = p.option_value;
    m.is_encrypted = p.is_encrypted;
    m.signature = const_cast<char*>(p.signature ? p.signature : "");
    m.to_filter = p.to_filter;
    m.subject = const_cast<char*>(p.subject ? p.subject : "");
    m.msg_mode = p.msg_mode;
    m.sender_not_in_recipients = p.sender_not_in_recipients;
    if (p.set_request_moderate) umsg_set_request_moderate(&m, 1);
    if (p.is_marked) umsg_flag_set_marked(&m, 1);
    m.num_attachments = num_att;
    int64_t size = 1;
    for (int i = 0; i < num_att; i++) {
        m.att_name[i] = const_cast<char*>(p.attach_names[i] ? p.attach_names[i] : "");
        m.att_type[i] = const_cast<char*>(p.attach_types[i] ? p.attach_types[i] : "");
        const char* data = p.attach_data[i] ? p.attach_data[i] : "";
        m.att_size[i] = p.attach_data_is_text ? static_cast<int>(strlen(data)) : p.attach_sizes[i];
        size += m.att_size[i];
    }
    int line_len = 0;
    umsg_encode(&m, &line_len);
    size += line_len;
    m.msg_size = static_cast<int>(size);

    if (quota > 0 && used + size > quota) {
        if (admin) {
            if (!warned)
                wmsg("Allowing admin user (%d) to send message to user (%d) who is going over quota limit\n", p.fromuid,
                     p.touid);
        } else {
            imsg("Message can't be sent to user - their quota would be exceeded\n");
            char a[100], b[100], c[100], d[100];
            ncpy(a, lib_bytes_string(size), 99);
            ncpy(b, lib_bytes_string(quota - used), 99);
            if (p.folder_id != 0) {
                lang_nsprintf(err, 4999,
                              "Your message quota would have been exceeded with this message (Message is %s and you only have %s left). You should delete some old instant messages so that you can receive new ones.",
                              a, b);
                return UMSG_FAILED;
            }
            lang_nsprintf(err, 4999,
                          "The user's message quota would have been exceeded with this message (Your message is %s and they only have %s left)",
                          a, b);
            ncpy(c, lib_bytes_string(quota), 99);
            ncpy(d, lib_bytes_string(used), 99);
            char notice[5000];
            lang_nsprintf(notice, 4999,
                          "%s tried to send you a message of size %s which would have exceeded your message quota of %s (you are currently using %s). You should delete some old instant messages so that you can receive new ones.",
                          display, a, c, d);
            m.message = notice;
            m.num_attachments = 0;
            umsg_add(&m, p.touid, nullptr);
            return UMSG_FAILED;
        }
    }
    if (!mivra_disk_space_ok_to_add(size))
        return refuse(err, lang_get("Server free disk space is too low for this message. Try again later."));

    written_files files;
    files.uid = p.touid;
    files.mid = mid;
    for (int i = 0; i < num_att; i++) {
        char path[5000];
        file_user_attachment_name_with_bf(p.touid, mid, i, path);
        lib_mkdir(path);
        if (!lib_file_write(path, p.attach_data[i] ? p.attach_data[i] : "", m.att_size[i])) {
            emsg("Failed to save attachment file %s\n", path);
            files.undo();
            return refuse(err, lang_get("Failed to save attachment file"));
        }
        files.n = i + 1;
        robot_virus_scan(path);
        int64_t on_disk = lib_file_size(path);
        user_file_quota_add(p.touid, on_disk);
        files.bytes += on_disk;
    }

    log_delivery(&p, &m, display, umsg_deliver_log_contents());

    int result = umsg_add(&m, p.touid, err);
    if (result == UMSG_FAILED) {
        files.undo();
        return UMSG_FAILED;
    }
    if (p.out_mid) *p.out_mid = mid;
    if (broadcast) {
        if (p.broadcast_type != 4) umsg_give_broadcast_to_loggedin_users(&m);
        return UMSG_TO_BROADCAST;
    }
    if (p.folder_id == 4 && p.remind_at > 0) reminder_add(p.touid, mid, p.remind_at);
    if (p.folder_id == 1) {
        int owner = p.touid;
        umsg_for_each_recipient(&m, note_contact_of_recipient, &owner);
    } else if (p.fromuid != 0) {
        user_friend_contacted(p.touid, p.fromhid, p.fromuid, p.from_display, now());
    }
    return result;
}

int umessage_add(int from_hid, int from_uid, const char* from_display, int to_uid, const char* text, char* err) {
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = from_hid;
    p.fromuid = from_uid;
    p.from_display = from_display;
    p.tohid = host_id();
    p.touid = to_uid;
    p.message = text;
    char own[5000];
    return umessage_addf5(&p, err ? err : own);
}

int umessage_add_local_or_remote(const umessage_parameters* p) {
    if (p->tohid == host_id()) {
        char err[5000];
        umessage_addf5(p, err);
    } else {
        remote_send_messagef_background(p);
    }
    return 1;
}

// ---- Recipients, contacts and quota ----

int umsg_for_each_recipient(const umsg* m, umsg_recipient_fn fn, void* arg) {
    int groups[RECIP_STORED_MAX], hids[RECIP_STORED_MAX], uids[RECIP_STORED_MAX];
    char* displays[RECIP_STORED_MAX];
    int n = cmd_msg_get_recipients(m, groups, hids, uids, displays, RECIP_STORED_MAX);
    for (int i = 0; i < n; i++) fn(groups[i], hids[i], uids[i], displays[i], arg);
    cmd_free_msg_recipients(displays, n);
    return n;
}

void user_friend_contacted_one(int kind, int hid, int uid, const char* display, void* arg) {
    int owner = arg ? *static_cast<int*>(arg) : 0;
    if (kind == 0 && owner > 0) user_friend_contacted(owner, hid, uid, display, now());
}

int user_file_quota_add(int uid, int64_t bytes) {
    umsg_summary* s = umsg_get_summary(uid);
    int64_t v = s->quota_used + bytes;
    s->quota_used = v < 0 ? 0 : static_cast<int>(v);
    s->changed = 1;
    return umsg_save_summary(uid, s);
}

int user_msg_size(int uid, int mid) {
    umsg* m = umsg_read(uid, mid);
    if (!m) return 0;
    int n = m->msg_size;
    umsg_free(m);
    return n;
}

const char* umsg_get_from_email(int hid, int uid) {
    static char bf[1000];
    bf[0] = 0;
    if (hid != host_id()) return bf;
    const uinfo* u = uinfo_find(hid, uid, 0);
    if (!u) return bf;
    if (user_accepts_email_messages(uid)) ncpy(bf, user_accepts_email_address(uid), 999);
    else ncpy(bf, uinfo_email(u), 999);
    return bf;
}

// ---- Log names and the log switch ----

void umsg_deliver_log_only1(int on) {
    log_only_1 = on;
    log_count = 0;
}

int umsg_deliver_log_contents() {
    if (!log_only_1) return 1;
    return log_count++ == 0;
}

char* umsg_log_user(char* bf, int hid, int uid, const char* display) {
    if (uid == -3) {
        nsprintf(bf, 4999, "\"%s\" (email)", display ? display : "");
        return bf;
    }
    char full[5000];
    cmd_full_username(full, hid, uid);
    nsprintf(bf, 4999, "\"%s\" (%s)", display && display[0] ? display : user_display(hid, uid), full);
    return bf;
}

char* umsg_log_user_short(char* bf, int uid) { return cmd_full_username(bf, host_id(), uid); }

char* umsg_log_group(char* bf, int hid, int gid, const char* name) {
    nsprintf(bf, 4999, "\"%s\" (Group %d:%d)", name ? name : "", hid, gid);
    return bf;
}

// ---- Walking a store ----

int umsg_for_each(int uid, umsg_each_fn fn, void* arg) {
    int last = umsg_get_summary(uid)->last_mid;
    int count = 0;
    for (int mid = 1; mid <= last && count < 100000; mid++) {
        if (mid % UMSG_PER_BUCKET == 0 || mid == 1) {
            char path[5000];
            if (!lib_exists(file_msg_dat(uid, mid, path)) || umsg_bucket_unwritten(path)) {
                mid = (mid / UMSG_PER_BUCKET + 1) * UMSG_PER_BUCKET - 1;
                continue;
            }
        }
        umsg* m = umsg_read(uid, mid);
        if (!m) continue;
        fn(m, arg);
        umsg_free(m);
        count++;
    }
    return count;
}

namespace {
struct sweep {
    int uid;
    int64_t bytes;
};
void sweep_one(umsg* m, void* arg) {
    sweep* w = static_cast<sweep*>(arg);
    if (m->bid > 0) return;
    for (int i = 0; i < m->num_attachments; i++) {
        char path[5000];
        file_user_attachment_name_with_bf(w->uid, m->mid, i, path);
        if (!lib_exists(path)) continue;
        int64_t n = lib_file_size(path);
        imsg("deleting all attachments for user %d - remove(%s)\n", w->uid, path);
        if (my_remove(path) == 0) w->bytes += n;
    }
}
} // namespace

int64_t umsg_del_all_attachments(int uid) {
    sweep w{uid, 0};
    umsg_for_each(uid, sweep_one, &w);
    if (w.bytes) user_file_quota_add(uid, -w.bytes);
    return w.bytes;
}

// ---- The old single-file store ----

int umsg_check_both(int uid, int* tot, int* unread) {
    *tot = *unread = 0;
    char path[5000];
    file_user_dir_file(uid, "msg.dat", path);
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        imsg("No messages waiting (%s) (%s)\n", path, strerror(errno));
        return 0;
    }
    std::string line;
    char bf[8192];
    bool first = true;
    while (fgets(bf, sizeof bf, f)) {
        line += bf;
        if (line.back() != '\n' && !feof(f)) continue;
        if (!first) {
            if (umsg* m = umsg_decode(line.c_str())) {
                (*tot)++;
                if (m->folder_id == 0 && !m->is_read) (*unread)++;
                umsg_free(m);
            }
        }
        first = false;
        line.clear();
    }
    my_fclose(&f);
    return 1;
}

int umsg_check(int uid) {
    int tot, unread;
    if (!umsg_check_both(uid, &tot, &unread)) return 0;
    imsg("Found %d messages waiting\n", tot);
    return tot;
}

int umsg_check_unread(int uid) {
    int tot, unread;
    if (!umsg_check_both(uid, &tot, &unread)) return 0;
    imsg("Found %d unread messages waiting\n", unread);
    return unread;
}

// ---- Administrator notices ----

namespace {
int notice_im(const char* to_name, int to_uid, const char* from_name, const char* text, int priority,
              const char* att_name, const char* att_type, const char* att_data, int64_t att_len) {
    int uid = to_uid;
    if (to_name && to_name[0]) {
        const uinfo* u = uinfo_find_name(host_id(), to_name, 0);
        if (!u) return 0;
        uid = u->uid;
    }
    if (!local_user(uid)) return 0;
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = host_id();
    p.from_display = from_name;
    p.tohid = host_id();
    p.touid = uid;
    p.message = text;
    p.priority = priority;
    if (att_len > 0 && att_len < INT32_MAX) {
        p.num_attachments = 1;
        p.attach_names[0] = att_name;
        p.attach_types[0] = att_type;
        p.attach_data[0] = att_data;
        p.attach_sizes[0] = static_cast<int>(att_len);
    }
    char err[5000];
    int r = umessage_addf5(&p, err);
    if (!r) wmsg("Administrator notice not stored: %s\n", err);
    return r ? 1 : 0;
}
} // namespace

void umsg_deliver_init() {
    tcp_set_turn_end(umsg_sync_turn_end);
    static mivra_notice_hooks hooks{};
    hooks.im = notice_im;
    hooks.email = email_manager_with_file;
    mivra_set_notice_hooks(&hooks);
}
