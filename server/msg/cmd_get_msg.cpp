// Fetching messages for the desktop client's cache and for browsers.
#include "cmd_get_msg.h"

#include "cgilib.h"
#include "cmd.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_spawn.h"
#include "lib_time.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "umsg_list.h"
#include "user_folders.h"
#include "user_rights.h"

#include <string>

namespace {

constexpr int MAX_FETCH = 10000;       // messages in one answer at most
constexpr int SEARCH_WORDS = 10;

int version(const char* v) { return lib_version_to_int(v); }

void put(std::string& o, const char* text) {
    o += ':';
    o += lib_string_encode(text ? text : "");
}

void put(std::string& o, int64_t v) {
    o += ':';
    o += std::to_string(v);
}

void put_bytes(std::string& o, int size) {
    if (size > 0) put(o, lib_bytes_string(size));
    else put(o, "0");
}

void put_date_time(std::string& o, int64_t t) {
    put(o, lib_date_string(t));
    put(o, lib_time_string(t));
}

// The client's cache no longer matches this store: it starts over.
void clear_cache(int* last_mid, int* first_mid, int* last_all_mid) {
    hprint("clear_message_cache true\r\n");
    *last_mid = *first_mid = *last_all_mid = 0;
}

void older_messages(bool line) {
    tpl_set("is_older_messages", "true");
    if (line) hprint("is_older_messages true\r\n");
}

} // namespace

int cmd_search_words_parse(const char* text, char** words, int max) {
    return lib_spawn_word_split_with_phrases(text, words, max, 0);
}

void cmd_give_msg(const umsg* m, const char* item, const char* data_item, printf_fn pr) {
    std::string o = std::to_string(m->mid);
    put(o, m->is_read ? 1 : 0);
    put(o, m->folder_id);
    put(o, m->from_hid);
    put(o, m->from_uid);
    put(o, m->from_display);
    put(o, m->to_display);
    const bool att = m->num_attachments > 0;
    put(o, att ? m->att_name[0] : "");
    put_date_time(o, m->send_time);
    put(o, m->send_time);
    put(o, m->status_time);
    put(o, m->real_to_hid);
    put(o, m->real_to_uid);
    put(o, m->real_to_group);
    put_bytes(o, att ? m->att_size[0] : 0);
    put(o, m->priority);
    put(o, umsg_get_request_moderate(m));
    put(o, m->is_trash ? 1 : 0);
    put(o, m->is_marked ? 1 : 0);
    put(o, m->is_replied ? 1 : 0);
    put(o, m->reminder_flag ? 1 : 0);
    if (m->folder_id == 4) {
        put_date_time(o, m->status_time); // the due time
    } else if (m->reminder_time >= 1) {
        put_date_time(o, m->reminder_time);
    } else {
        put(o, "0");
        put(o, "0");
    }
    put(o, m->is_sent_reminder ? 1 : 0);
    put(o, m->repeat_in);
    put(o, m->num_attachments);
    for (int i = 1; i < m->num_attachments && i < UMSG_MAX_ATT; i++) {
        put(o, m->att_name[i]);
        put(o, lib_bytes_string(m->att_size[i]));
    }
    put(o, m->is_encrypted);
    put(o, m->signature);
    put(o, m->from_username);
    put(o, m->option_value);
    put(o, m->subject);
    put(o, m->folder_num);
    put(o, m->msg_mode);
    put(o, m->sender_not_in_recipients);
    pr("%s %s\n", item, o.c_str());
    pr("%s %s\n", data_item, lib_string_encode(m->message ? m->message : ""));
}

void cmd_get_messages_cb(const umsg* m) {
    tpl_set_int("mid", m->mid);
    tpl_set_int("uid", m->from_uid);
    tpl_set_int("hid", m->from_hid);
    tpl_set_raw("from_ref", user_href(m->from_hid, m->from_uid, m->from_display));
    tpl_set("from_display", m->from_display);
    tpl_set("to_display", m->to_display);
    tpl_set_int("item", m->mid);
    tpl_set("real_to_hid", m->real_to_hid);
    tpl_set("real_to_uid", m->real_to_uid);
    tpl_set("to_group", m->real_to_group);
    tpl_set("message", m->message);
    tpl_set("bring_to_top", "true");
    const bool att = m->num_attachments > 0;
    tpl_set("attachment", att ? m->att_name[0] : "");
    if (att) tpl_set("attachment_winname", cmd_winname(m->att_name[0] ? m->att_name[0] : ""));
    tpl_bool_set("isreadmsg", m->is_read);
    tpl_set("send_time", lib_time_string(m->send_time));
    tpl_set("send_date", lib_date_string(m->send_time));
    tpl_set_int("send_time2", m->send_time);
    tpl_set_int("read_time", m->status_time);
    tpl_show("readmsg.htm");
}

void cmd_get_messages_new_cb(const umsg* m) {
    if (is_halvex_client && halvex_client_version >= version("1.0d")) cmd_give_msg(m, "message2", "data", hprintf);
    else cmd_get_messages_cb(m);
}

void cmd_hprint_folder_names(int uid) {
    user_folder_names* kept = user_folder_names_get(uid);
    user_folder_names* read = kept ? nullptr : user_folder_names_read(uid);
    const user_folder_names* l = kept ? kept : read;
    if (l && l->count > 0) {
        hprintf("fnames %d:", l->count);
        for (int i = 0; i < l->count; i++) hprintf("%s:", lib_string_encode(l->names[i] ? l->names[i] : ""));
        hprint("\r\n");
    }
    user_folder_names_free(read);
}

void cmd_get_messages(chan*, int start_id) {
    const int uid = cur_uid;
    const bool client = is_halvex_client;
    const int cv = halvex_client_version;
    const int folder = client && cv < version("1.0d") ? 0 : -1;

    const char* search = form_find("message_search_for");
    const bool match_all = form_value_specified("message_search_match_all");
    tpl_set("message_search_text", search);
    tpl_set("message_search_match_all_checked", match_all ? "checked" : "");
    const char* match_from = form_find("match_from");
    char* words[SEARCH_WORDS];
    int num_words = cmd_search_words_parse(search, words, SEARCH_WORDS);

    const int max = form_find_int("max_msgs");
    int last_mid = form_find_int("last_mid");
    int first_mid = form_find_int("first_mid");
    int last_all_mid = form_find_int("last_all_mid");
    const int create_tm = form_find_int("create_tm");
    umsg_summary* s = umsg_get_summary(uid);
    umsg_save_summary(uid, s);
    // The summary is shared: what is needed is taken before anything reads another.
    const int sum_last = s->last_mid;
    const int sum_created = s->account_creation_time;
    const int first_unread = s->first_unread_id;
    const int server_first = umsg_summary_first_mid(s);
    const int last_login_id = s->last_login_id;
    const char* name = cur_inf ? uinfo_user(cur_inf) : "";

    if (create_tm > 0 && create_tm != sum_created) {
        dmsg("account_creation_time=%d sum=%d\n", create_tm, sum_created);
        wmsg("User %d(%s) logged in using account_creation_time=%d, but server account_creation_time=%d. Probable "
             "account recreation so instructing their client to clear their client side message cache\n",
             uid, name, create_tm, sum_created);
        clear_cache(&last_mid, &first_mid, &last_all_mid);
    } else if (last_mid > sum_last) {
        wmsg("User %d(%s) logged in using last message-id of %d stored on client, but last recorded message-id on "
             "server is %d. Probable account recreation so instructing their client to clear their client side "
             "message cache\n",
             uid, name, last_mid, sum_last);
        clear_cache(&last_mid, &first_mid, &last_all_mid);
    }
    if (create_tm != sum_created) hprintf("create_tm %d\r\n", sum_created);

    int start = start_id;
    if (start == 0 && client) {
        if (cv < version("1.6c") || form_value_specified("last_n")) {
            if (cv >= version("1.1r")) {
                int n = form_find_int("last_n");
                if (n < 0) n = 0;
                if (n == 0) n = 5;
                start = sum_last - n + 1;
                if (first_unread > 0 && first_unread < start) start = first_unread;
                if (start > 0) older_messages(false);
                if (start < 0) start = 0; // fewer messages than asked for: all of them
            }
        } else {
            start = last_mid + max < sum_last ? sum_last - max + 1 : last_mid + 1;
            if (start < server_first) start = server_first;
            if (last_all_mid != last_mid) older_messages(true);
            if (first_unread > 0 && first_unread < start) {
                start = first_unread > start - 1000 ? first_unread : start - 1000;
                if (start <= last_all_mid) start = last_all_mid + 1;
            }
            if (start > last_mid + 1 && start != server_first) {
                hprint("did_skip_messages true\r\n");
                older_messages(true);
            }
        }
    }

    if (form_value_specified("login_id")) {
        hprintf("valid_at_time %d\r\n", static_cast<int>(time_now()));
        hprintf("login_id %d\r\n", last_login_id);
    }
    // The cached range as the client gave it, not as the checks above reset it.
    const int cached_last = form_find_int("last_mid");
    const int cached_first = form_find_int("first_mid");
    if (cached_first > 0 && cached_last > 0)
        umsg_give_message_status(uid, "message_status", "messages_deleted", hprint, hprintf, cached_first,
                                 cached_last, form_find_int("valid_at_time"));
    cmd_hprint_folder_names(uid);

    // Separate records rather than a request pool: the pool places records
    // on 4-byte boundaries, too loose for their pointers.
    umsg** list = static_cast<umsg**>(d_malloc(sizeof(umsg*) * (MAX_FETCH + UMSG_PER_BUCKET)));
    int* ids = static_cast<int*>(d_malloc(sizeof(int) * (MAX_FETCH + UMSG_PER_BUCKET)));
    // Here -1 means from the beginning; to the list it would mean newest first.
    int n = umsg_get_list(nullptr, uid, folder, -1, -1, 0, 0, start < 0 ? 0 : start, list, ids, MAX_FETCH, nullptr,
                          nullptr, nullptr, nullptr, nullptr, words, num_words, match_all, match_from, 0, -1, 0);
    if (n == MAX_FETCH) hprintf("too_many_messages %d\r\n", ids[n - 1]);
    for (int i = 0; i < n; i++) {
        cmd_get_messages_new_cb(list[i]);
        umsg_free(list[i]);
    }
    d_free(ids);
    d_free(list);
}

void cmd_delete_folder() {
    if (!local_check()) return;
    user_folder_name_delete(cur_uid, form_find_int("folder_num") - 1);
    cmd_ok(1, "OK");
}

void cmd_all_messages(chan* c) {
    if (!local_check()) return;
    cmd_hprint_success();
    int from = form_find_int("mid_from");
    cmd_get_messages(c, from < 1 ? -1 : from);
}
