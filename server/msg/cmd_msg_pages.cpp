// Message pages: the change commands, one message shown, and the list page.
#include "cmd_msg_pages.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_get_msg.h"
#include "cmd_msg_now.h"
#include "cmd_msg_reply.h"
#include "cmd_remind.h"
#include "cmd_user.h"
#include "cmd_user_ref.h"
#include "common.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "msg_attach.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "umsg_list.h"
#include "user.h"
#include "user_folders.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_register.h"
#include "user_state.h"
#include "zmalloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_CHANGE_IDS = 9999;
constexpr int LIST_MAX = 1000;
constexpr int SEARCH_WORDS = 10;
constexpr int FIVE_YEARS = 157680000;

int now() { return static_cast<int>(time_now()); }

// ---- List state of the current request ----
umsg* message_list[LIST_MAX + UMSG_PER_BUCKET];
int message_list_size;
int message_list_page_from;
int message_list_page_size;
int message_list_recent_first;
char message_search_text[5000];
char message_search_match_all[16];
int msg_i = 1; // row numbers are never reused, so stale forms cannot name a new row

void show_list_page() { cmd_read_old_messages(cur_chan, 0); }

} // namespace

// ---- Changes ----

void cmd_mod_msg(chan* c, int (*operation)(int uid, int mid)) {
    if (!local_check()) return;
    const int mid = form_find_int("mid");
    operation(cur_uid, mid);
    if (form_value_specified("doclose")) cmd_close();
    else if (form_value_specified("show_again")) cmd_show_msg_num(c, mid);
    else cmd_read_old_messages(c, 0);
}

void cmd_restore_msg(chan* c) { cmd_mod_msg(c, umsg_restore); }
void cmd_mark_msg(chan* c) { cmd_mod_msg(c, umsg_set_marked); }
void cmd_unmark_msg(chan* c) { cmd_mod_msg(c, umsg_set_not_marked); }
void cmd_msg_set_replied(chan* c) { cmd_mod_msg(c, umsg_set_replied); }
void cmd_msg_set_not_replied(chan* c) { cmd_mod_msg(c, umsg_set_not_replied); }

void cmd_delete_msg(chan* c) {
    cmd_mod_msg(c, form_value_specified("no_trash") ? umsg_delete : umsg_trash);
}

void cmd_msg_set_read(chan* c) {
    if (!local_check()) return;
    const int mid = form_find_int("mid");
    const int result = umsg_set_read(cur_uid, mid, 1);
    if (is_halvex_client) cmd_okf(1, "%d %d", mid, result);
    else if (form_value_specified("doclose")) cmd_close();
    else cmd_ok_langf(1, "Message %d set as read", mid);
    (void)c;
}

void cmd_msg_set_not_read(chan* c) {
    if (!local_check()) return;
    const int mid = form_find_int("mid");
    umsg_set_read(cur_uid, mid, 0);
    if (is_halvex_client) cmd_okf(1, "%d 0", mid);
    else cmd_ok_langf(1, "Message %d set as not read", mid);
    (void)c;
}

namespace {

// Ids of the selected list rows and of delete_list, sorted (the store walks buckets in order).
std::vector<int> selected_ids(int remove) {
    std::vector<int> ids;
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value)) {
        if (strncmp(name, "c_i_", 4)) continue;
        const int n = atoi(name + 4);
        if (!form_findi("c_delete", n)[0]) continue;
        const int mid = atoi(form_findi("c_mid", n));
        imsg("Deleting message %d\n", mid);
        if (cur_uid == UMSG_BROADCAST_UID) {
            if (remove) umsg_delete(UMSG_BROADCAST_UID, mid);
            continue;
        }
        if (static_cast<int>(ids.size()) < MAX_CHANGE_IDS) ids.push_back(mid);
    }
    const char* p = form_find("delete_list");
    while (*p) {
        char* end = nullptr;
        const long v = strtol(p, &end, 10);
        if (end == p) {
            p++;
            continue;
        }
        if (v > 0 && v <= UMSG_MAX_MID && static_cast<int>(ids.size()) < MAX_CHANGE_IDS)
            ids.push_back(static_cast<int>(v));
        p = end;
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void answer_changed(int value) {
    if (is_halvex_client) cmd_okf(1, "%d", value);
    else show_list_page();
}

} // namespace

void cmd_modify_msgs(chan* c, int remove, int trash_change, int trash_value, int read_change, int read_value,
                     int marked_change, int marked_value, int replied_change, int replied_value, int folder_change,
                     int folder) {
    (void)c;
    std::vector<int> ids = selected_ids(remove);
    if (ids.empty()) return;
    umsg_change ch{};
    ch.remove = remove;
    ch.set_trash = trash_change, ch.trash = trash_value;
    ch.set_read = read_change, ch.read = read_value;
    ch.set_marked = marked_change, ch.marked = marked_value;
    ch.set_replied = replied_change, ch.replied = replied_value;
    ch.set_folder = folder_change, ch.folder = folder;
    umsg_modify_list2(user_find_online(cur_uid), cur_uid, ids.data(), static_cast<int>(ids.size()), &ch);
}

namespace {
void modify_and_answer(chan* c, int remove, int trash_change, int trash_value, int read_change, int read_value,
                       int marked_change, int marked_value) {
    if (!local_check()) return;
    cmd_modify_msgs(c, remove, trash_change, trash_value, read_change, read_value, marked_change, marked_value, 0, 0,
                    0, 0);
    answer_changed(now());
}
} // namespace

void cmd_delete_msgs(chan* c) { modify_and_answer(c, 1, 0, 0, 0, 0, 0, 0); }
void cmd_trash_msgs(chan* c) { modify_and_answer(c, 0, 1, 1, 0, 0, 0, 0); }
void cmd_restore_msgs(chan* c) { modify_and_answer(c, 0, 1, 0, 0, 0, 0, 0); }
void cmd_messages_set_marked(chan* c, int value) { modify_and_answer(c, 0, 0, 0, 0, 0, 1, value ? 1 : 0); }
void cmd_messages_set_read(chan* c, int value) { modify_and_answer(c, 0, 0, 0, 1, value ? 1 : 0, 0, 0); }

void cmd_move_messages(chan* c) {
    if (!local_check()) return;
    int folder = form_find_int("folder_num");
    const char* create = form_find("create_folder");
    // The slot holds two digits: another number would be stored as other characters.
    if (!create[0] && (folder < 0 || folder > UMSG_MOST_FOLDER_NUM)) {
        cmd_okf(0, "No such folder (%d)", folder);
        return;
    }
    if (create[0]) {
        const int slot = user_folder_names_add(cur_uid, create);
        if (slot < 0) {
            cmd_ok_lang(0, "Can't create a new folder");
            return;
        }
        folder = slot + 1;
    }
    cmd_modify_msgs(c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, folder);
    answer_changed(folder);
}

void cmd_empty_trash(chan* c) {
    (void)c;
    // A user of another host shares ids with local users: he must not empty their trash.
    if (!local_check()) return;
    const int taken = umsg_empty_trash(user_find_online(cur_uid), cur_uid, now() + 1 + FIVE_YEARS);
    if (is_halvex_client) cmd_okf(1, "%d %d", now(), taken);
    else show_list_page();
}

// ---- Display ----

namespace {

struct to_links {
    std::string out;
    const char* attr;
};

constexpr int TO_REF_MAX = 4999;

void add_to_link(int kind, int hid, int id, const char* display, void* arg) {
    auto* t = static_cast<to_links*>(arg);
    char target[5000] = "";
    std::string link;
    // Copied: the encoder's buffer is reused for the link below.
    const std::string shown = lib_html_encode(display ? display : "");
    if (kind == 0) {
        ncpy(target, cmd_user_ref(hid, id, display), sizeof target - 1);
    } else if (kind > 0) {
        cmd_ref(target, "cmd_ugroup_send", "&uhid=%d&ugid=%d", hid, id);
    } else {
        cmd_group_ref(target, hid, id);
    }
    if (target[0]) {
        link = "<a ";
        link += t->attr;
        link += "href=\"";
        link += lib_html_encode(target);
        link += "\">";
        link += shown;
        link += "</a>";
    } else {
        link = shown;
    }
    const int room = TO_REF_MAX - static_cast<int>(t->out.size()) - 5;
    if (static_cast<int>(link.size()) + 2 >= room) return;
    if (!t->out.empty()) t->out += ", ";
    t->out += link;
}

struct log_list {
    char* out;
    int size;
};

void add_log_piece(int kind, int hid, int id, const char* display, void* arg) {
    auto* t = static_cast<log_list*>(arg);
    char piece[5000];
    if (kind == 0) umsg_log_user(piece, hid, id, display);
    else umsg_log_group(piece, hid, id, display);
    const int used = static_cast<int>(strlen(t->out));
    const int room = t->size - 1 - used - (used ? 2 : 0);
    if (static_cast<int>(strlen(piece)) >= room) return;
    if (used) nstrcat(t->out, ", ", t->size - 1);
    nstrcat(t->out, piece, t->size - 1);
}

bool is_sent(const umsg* m) { return m->folder_id == 1 || (m->folder_id == 4 && m->is_sent_reminder); }

void set_pair(const char* yes, const char* no, bool flag) {
    tpl_set_on(yes, flag);
    tpl_set_on(no, !flag);
}

void set_sender_values(const umsg* m) {
    tpl_set("send_time", lib_time_string(m->send_time));
    tpl_set("send_date", lib_date_string(m->send_time));
    tpl_set_int("from_hid", m->from_hid);
    tpl_set_int("from_uid", m->from_uid);
    tpl_set("from_display", m->from_display ? m->from_display : "");
    tpl_set("to_display", m->to_display ? m->to_display : "");
    tpl_set("from_ref", cmd_user_ref(m->from_hid, m->from_uid, m->from_display ? m->from_display : ""));
}

} // namespace

void cmd_tpl_set_first_attachment(const umsg* m, const char* word) {
    if (m->num_attachments > 0 && m->att_name[0]) {
        tpl_set("attachment", m->att_name[0]);
        tpl_set("attachment_winname", cmd_winname(m->att_name[0]));
        tpl_set_cmd_fname("attachment_ref", m->att_name[0], word, "&mid=%d", m->mid);
    } else {
        tpl_set("attachment", "");
        tpl_set("attachment_winname", "");
    }
}

void cmd_tpl_set_msg_data(const umsg* m, const char* link_attribute) {
    to_links t{{}, link_attribute ? link_attribute : ""};
    umsg_for_each_recipient(m, add_to_link, &t);
    tpl_set_raw("to_ref", t.out.c_str());

    const bool sent = is_sent(m);
    tpl_set_on("is_sent", sent);
    if (!sent && m->from_uid > 0) {
        uinfo* u = uinfo_find(m->from_hid, m->from_uid, 0);
        if (u) tpl_set("from_user_status", state_text(user_state_get(m->from_hid, m->from_uid), u));
    }
    tpl_set_int("folder_num", m->folder_num);
    tpl_set_on("is_received", m->folder_id == 0);
    tpl_set_on("is_marked", m->is_marked);
    tpl_set_on("is_reminder_created", m->is_reminder_created);
    tpl_set_on("is_replied", m->is_replied);
    tpl_set_on("is_reminder", m->folder_id == 4);
    tpl_set_on("is_delayed_sending", m->folder_id == 4 && !m->reminder_flag);
    tpl_set_on("is_trash", m->is_trash);
    tpl_set_on("is_draft", m->folder_id == 3);

    set_pair("is_any_draft", "is_any_not_draft", m->folder_id == 3);
    set_pair("is_any_trash", "is_any_not_trash", m->is_trash);
    set_pair("is_any_marked", "is_any_unmarked", m->is_marked);
    set_pair("is_any_replied", "is_any_not_replied", m->is_replied);
    set_pair("is_any_read", "is_any_unread", m->is_read);
    set_pair("is_any_reminders", "is_any_not_reminders", m->folder_id == 4);
    set_pair("is_any_sent", "is_any_not_sent", sent);

    tpl_set_on("high_priority", m->priority > 0);
    tpl_set("priority", m->priority > 0 ? lang_get("High") : m->priority < 0 ? lang_get("Low") : "");

    const int64_t st = m->send_time;
    tpl_set("short_date", lang_date_string_short(lib_localtime_user(&st)));
    tpl_set("message_date_short", lang_date_string_short(lib_localtime_user(&st)));
    tpl_set("message_date", lib_date_string(st));
    tpl_set("message_time", lib_time_string(st));
    tpl_set("subject", m->subject ? m->subject : "");
    if (m->folder_id == 4) {
        const int64_t due = m->status_time;
        tpl_set("reminder_date_short", lang_date_string_short(lib_localtime_user(&due)));
        tpl_set("reminder_date", lib_date_string(due));
        tpl_set("reminder_time", lib_time_string(due));
    }
    tpl_set_int("mid", m->mid);
    cmd_tpl_set_attachments(m, "attachments", "num_attachments");
}

void cmd_show_msg(chan* c) { cmd_show_msg_num(c, form_find_int("mid")); }

void cmd_show_msg_num(chan* c, int mid) {
    (void)c;
    if (!local_check()) return;
    const int type = form_value_specified("type") ? form_find_int("type") : 3;
    const int page_num = form_value_specified("page_num") ? form_find_int("page_num") : 1;
    umsg* m = umsg_read(cur_uid, mid);
    if (!m) {
        cmd_ok_lang(0, "Message no longer exists");
        return;
    }
    if (m->folder_id == 3) {
        umsg_free(m);
        cmd_show_draft(mid, "");
        return;
    }
    cmd_tpl_set_msg_data(m, "");
    set_sender_values(m);
    tpl_set("message", m->message ? m->message : "");

    char suffix[5000];
    std::string search = lib_encode(form_find("message_search_for"));
    nsprintf(suffix, sizeof suffix - 1, "type=%d&page_num=%d&message_search_for=%s&message_search_match_all=%s", type,
             page_num, search.c_str(), lib_encode(form_find("message_search_match_all")));
    tpl_set_cmd("delete_ref", "cmd_delete_msg", "&mid=%d&%s", mid, suffix);
    tpl_set_cmd("delete_no_trash_ref", "cmd_delete_msg", "&mid=%d&%s&no_trash=true", mid, suffix);
    tpl_set_cmd("restore_ref", "cmd_restore_msg", "&mid=%d&%s", mid, suffix);
    tpl_set_cmd("mark_ref", "cmd_mark_msg", "&mid=%d&%s", mid, suffix);
    tpl_set_cmd("unmark_ref", "cmd_unmark_msg", "&mid=%d&%s", mid, suffix);
    if (m->from_uid > 0 || m->from_uid == -3) tpl_set_cmd("reply_ref", "cmd_reply_msg", "&reply_mid=%d&%s", mid, suffix);
    tpl_set_cmd("forward_ref", "cmd_forward_msg", "&forward_mid=%d&%s", mid, suffix);
    tpl_set_cmd("messages_ref", "read_old_messages", "&%s", suffix);
    cmd_tpl_set_first_attachment(m, "msg_attachment");
    if (m->from_uid > 0 && !user_is_friend(cur_uid, m->from_hid, m->from_uid, nullptr))
        tpl_set_cmd("add_friend_ref", "add_friend_and_do", "&next_cmd=show_msg&hid=%d&uid=%d&display=%s&mid=%d&%s",
                    m->from_hid, m->from_uid, lib_encode(m->from_display ? m->from_display : ""), mid, suffix);
    cmd_tpl_set_group_replies(m, type);
    cmd_set_remind_in_prefs();
    tpl_show2("message.htm");
    umsg_free(m);
    umsg_set_read(cur_uid, mid, 1);
}

void cmd_show_msg_content(chan* c) { cmd_show_msg_content_mid(c, form_find_int("mid")); }

void cmd_show_msg_content_mid(chan* c, int mid) {
    (void)c;
    if (!local_check()) return;
    umsg* m = umsg_read(cur_uid, mid);
    if (!m) {
        cmd_ok_langf(0, "Can't find message (%d)", mid);
        return;
    }
    tpl_set("message2", m->message ? m->message : "");
    umsg_free(m);
    loggedin* r = user_find_online(cur_uid);
    if (r && r->hide_menu_and_friends) cmd_okf(1, "<a href=\"javascript:Logout()\">%s</a>", lang_get("OK"));
    else cmd_ok(1, "");
}

const char* cmd_msg_folder_name() { return ""; }

// ---- List ----

char* cmd_create_page_refs(int num_pages, int current, const char* url_format, char* bf, int size) {
    if (size <= 0) return bf;
    bf[0] = 0;
    int len = 0;
    for (int p = 1; p <= num_pages; p++) {
        if (size - len < 5) break;
        char item[5000], url[5000];
        if (p == current) nsprintf(item, sizeof item - 1, "%s%d", p > 1 ? " " : "", p);
        else {
            nsprintf(url, sizeof url - 1, url_format, p);
            nsprintf(item, sizeof item - 1, "%s<a href=\"%s\">%d</a>", p > 1 ? " " : "", lib_html_encode(url), p);
        }
        const int n = static_cast<int>(strlen(item));
        if (len + n + 5 > size) break;
        memcpy(bf + len, item, n + 1);
        len += n;
    }
    return bf;
}

namespace {

const int TYPE_FOLDER[10] = {-1, 0, -1, 0, 1, -1, 3, 4, -1, -1};
const int TYPE_TRASH[10] = {0, 0, 0, 0, 0, 0, 0, 0, 1, -1};
const int TYPE_UNREAD[10] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
const int TYPE_MARKED[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};

void next_msg_cb(const umsg* m) {
    tpl_set_on("read", m->is_read);
    tpl_set_int("c_i", msg_i++);
    tpl_set_int("mid", m->mid);
    set_sender_values(m);
    tpl_set("status", m->from_display ? m->from_display : "");
    tpl_set_cmd("message_ref", "show_msg", "&mid=%d&message_search_for=%s&message_search_match_all=%s", m->mid,
                lib_encode(message_search_text), message_search_match_all);
    tpl_set("msg_size", lib_bytes_string(m->msg_size));
    tpl_set_on("is_discussion_group_draft",
               m->folder_id == 3 && m->real_to_group && atoi(m->real_to_group) < 0);
    tpl_set("broadcast_type", cur_uid == UMSG_BROADCAST_UID ? user_broadcast_type_name(m->is_read) : "");
    cmd_tpl_set_first_attachment(m, cur_uid == UMSG_BROADCAST_UID ? "broadcast_attachment" : "msg_attachment");
    std::string text = m->subject && m->subject[0] ? m->subject : m->message ? m->message : "";
    if (text.size() > 19999) text.resize(19999);
    for (char& ch : text)
        if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    tpl_set("message", text.c_str());
    cmd_tpl_set_msg_data(m, "");
    tpl_show_cb();
}

void read_old_messages_cb(const char*) {
    int rows = 0;
    if (message_list_recent_first) {
        for (int i = message_list_size - 1 - message_list_page_from; i >= 0 && rows < message_list_page_size; i--) {
            rows++;
            if (!message_list[i]) imsg("Blank message in next_msg_cb()\n");
            else next_msg_cb(message_list[i]);
        }
    } else {
        for (int i = message_list_page_from; i < message_list_size && rows < message_list_page_size; i++) {
            rows++;
            if (!message_list[i]) imsg("Blank message in next_msg_cb()\n");
            else next_msg_cb(message_list[i]);
        }
    }
}

void cmd_folder_names_cb(const char*) {
    user_folder_names* names = user_folder_names_get(cur_uid);
    if (!names) return;
    for (int i = 0; i < names->count; i++) {
        tpl_set_on("cb_is_first", i == 0);
        tpl_set_int("cb_folder_num", i + 10);
        tpl_set("cb_folder_name", names->names[i] ? names->names[i] : "");
        tpl_show_cb();
    }
}

} // namespace

void cmd_read_old_messages(chan* c, int page_step) {
    if (!local_check()) return;
    int type = cur_uid == UMSG_BROADCAST_UID ? 3 : 0;
    int page_size;
    int folder, trash, unread_only = 0, marked_only = 0;
    if (is_halvex_client) {
        folder = halvex_client_version < lib_version_to_int("1.0d") ? 0 : -1;
        trash = -1;
        page_size = 10000;
    } else {
        if (strcmp(user_value_get(cur_uid, "web_show_page"), "1"))
            user_value_set(cur_uid, "web_show_page", "1");
        if (form_value_specified("type")) type = form_find_int("type");
        type = std::clamp(type, 0, 9);
        folder = TYPE_FOLDER[type];
        trash = TYPE_TRASH[type];
        unread_only = TYPE_UNREAD[type];
        marked_only = TYPE_MARKED[type];
        page_size = user_message_page_size(cur_uid);
    }
    if (form_value_specified("change_order"))
        user_value_set(cur_uid, "recent_first", form_find_int("change_order") ? "true" : "false");
    const int page_index = form_find_int("page_num") - 1 + page_step;
    cmd_read_old_messages2(c, type, folder, -1, trash, unread_only, marked_only, page_index, page_size);
}

void cmd_read_old_messages2(chan* c, int type, int wanted_folder, int wanted_user_folder, int trash, int unread_only,
                            int marked_only, int page_index, int page_size) {
    (void)c;
    if (!local_check()) return;
    if (page_size < 1) page_size = 1;
    ncpy(message_search_text, form_find("message_search_for"), sizeof message_search_text - 1);
    tpl_set("message_search_for", message_search_text);
    const int match_all = form_value_specified("message_search_match_all");
    ncpy(message_search_match_all, match_all ? "checked" : "", sizeof message_search_match_all - 1);
    if (match_all) tpl_set("message_search_match_all", "checked");
    char* words[SEARCH_WORDS];
    const int num_words = message_search_text[0] ? cmd_search_words_parse(message_search_text, words, SEARCH_WORDS) : 0;

    message_list_recent_first = !is_halvex_client && user_value_true(cur_uid, "recent_first");
    umsg_summary sum{};
    umsg_summary* s = umsg_read_summary(cur_uid, &sum);
    if (form_value_specified("try_others") && s && !s->num_unread && !s->num_marked && !s->num_reminders) {
        type = s->first_read_id > 0 ? 3 : 9;
        wanted_folder = TYPE_FOLDER[type];
        trash = TYPE_TRASH[type];
        unread_only = marked_only = 0;
    }
    if (page_index < 0) page_index = 0;

    qmalloc_pool* pool = qmalloc_new(50000);
    int num_with_att = 0;
    // Only the asked window carries records: a page past the end is asked again as the last one.
    for (int pass = 0; pass < 2; pass++) {
        memset(message_list, 0, sizeof message_list);
        message_list_size = umsg_get_list(pool, cur_uid, wanted_folder, wanted_user_folder, trash, unread_only,
                                          marked_only, message_list_recent_first ? -1 : 0, message_list, nullptr,
                                          LIST_MAX, nullptr, nullptr, nullptr, nullptr, &num_with_att,
                                          num_words ? words : nullptr, num_words, match_all,
                                          nullptr, 0, page_index * page_size,
                                          page_size);
        if (message_list_size < 0) message_list_size = 0;
        const int last = std::max(0, (message_list_size + page_size - 1) / page_size - 1);
        if (page_index <= last) break;
        page_index = last;
    }

    char name[64];
    nsprintf(name, sizeof name - 1, "page_type%d", type);
    tpl_set(name, "selected");
    tpl_set_int("page_type", type);
    tpl_set_on("recent_first", message_list_recent_first);
    tpl_set_cmd("order_ref", "read_old_messages", "&type=%d&change_order=%d", type, !message_list_recent_first);

    const int num_pages = std::max(1, (message_list_size + page_size - 1) / page_size);
    if (page_index > num_pages - 1) page_index = num_pages - 1;
    message_list_page_from = page_index * page_size;
    message_list_page_size = page_size;
    tpl_set_on("is_more", page_index < num_pages - 1);
    tpl_set_on("is_less", page_index > 0);
    std::string search = lib_encode(message_search_text);
    tpl_set_cmd("next_ref", "read_old_messages", "&type=%d&page_num=%d&message_search_for=%s&message_search_match_all=%s",
                type, page_index + 2, search.c_str(), message_search_match_all);
    tpl_set_cmd("prev_ref", "read_old_messages", "&type=%d&page_num=%d&message_search_for=%s&message_search_match_all=%s",
                type, page_index, search.c_str(), message_search_match_all);

    const int tot = s ? s->num_tot : 0;
    const int tot_trash = s ? s->num_trash : 0;
    tpl_set_int("num_tot", tot);
    tpl_set_int("num_tot_no_trash", tot - tot_trash);
    if (tot_trash > 0) tpl_set_int("num_tot_trash", tot_trash);
    tpl_set_int("num_new", s ? s->num_unread : 0);
    tpl_set_int("num_sent", tot);
    tpl_set_int("num_received", tot);
    tpl_set_int("num_messages", tot);
    tpl_set_on("is_attachments", num_with_att > 0);

    const int n = message_list_size;
    if (cur_uid == UMSG_BROADCAST_UID) {
        tpl_set("name_type", "broadcast");
        if (n == 1) tpl_set("message_count", lang_get("There is 1 broadcast"));
        else tpl_setf("message_count", lang_getf("There are %d broadcasts"), n);
    } else {
        tpl_set("name_type", "message");
        if (n == 1) tpl_set("message_count", lang_get("You have 1 matching message"));
        else if (n >= LIST_MAX) tpl_setf("message_count", lang_getf("You have more than %d matching messages"), n);
        else tpl_setf("message_count", lang_getf("You have %d matching messages"), n);
    }
    tpl_set_on("no_messages", n == 0);
    tpl_set_on("one_message", n == 1);
    tpl_set_on("some_messages", n > 1);

    // The messages' own sizes; the quota's share counts the files' headers too.
    tpl_set("total_used", lib_bytes_string(user_get_messages_bytes(cur_uid)));
    const int64_t used = user_get_quota_used(cur_uid);
    const int64_t quota = user_get_quota(cur_uid);
    if (quota > 0) {
        tpl_set("quota", lib_bytes_string(quota));
        tpl_setf("percent_used", "%1.1f", static_cast<double>(used) * 100.0 / static_cast<double>(quota));
    }

    tpl_set_int("page_num", page_index + 1);
    char format[5000];
    nsprintf(format, sizeof format - 1,
             "%s?tok=%s&cmd=read_old_messages&type=%d&page_num=%%d&message_search_for=%s&message_search_match_all=%s",
             hosts_get(host_id()), cur_token, type, search.c_str(), message_search_match_all);
    std::vector<char> refs(60000);
    tpl_set_raw("page_refs", cmd_create_page_refs(num_pages, page_index + 1, format, refs.data(),
                                                  static_cast<int>(refs.size())));
    tpl_set_int("num_pages", num_pages);

    tpl_set_callback(read_old_messages_cb);
    tpl_set_callback1(cmd_folder_names_cb);
    tpl_set_callback2(cmd_folder_names_cb);
    tpl_show2("messages.htm");
    qfreeall(pool);
    memset(message_list, 0, sizeof message_list);
    message_list_size = 0;
}

char* cmd_get_msg_recipients_for_logging(const umsg* m, char* bf, int size) {
    if (!bf || size < 1) return bf;
    bf[0] = 0;
    log_list t{bf, size};
    if (m) umsg_for_each_recipient(m, add_log_piece, &t);
    return bf;
}
