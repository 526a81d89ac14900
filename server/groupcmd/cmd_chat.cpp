#include "cmd_chat.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_login.h"
#include "cmd_main.h"
#include "cmd_msg_pages.h"
#include "cmd_once.h"
#include "cmd_session.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "host_cmd.h"
#include "hosts.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "member.h"
#include "online.h"
#include "recipients.h"
#include "safe.h"
#include "talk.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_login.h"
#include "user_rights.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int CHAT_ENTRY_SIZE = 10000; // one shown line of a walk
constexpr int CHAT_MESSAGES_MAX = 20;

int client_at_least(const char* version) {
    return is_halvex_client && halvex_client_version >= lib_version_to_int(version);
}

// The gate of encrypted rooms. A user of another server whose record here
// is a cached copy gets it fetched again when refetch is allowed (the
// request is parked: msg stays empty).
int encrypted_gate(chan* c, char* msg, int refetch) {
    msg[0] = 0;
    if (!c || !c->is_halvex_client) {
        ncpy(msg, lang_get("This is an encrypted chat room. You need to use the Windows client to use encrypted chat rooms"),
             CHAT_TEXT_SIZE - 1);
        return 0;
    }
    if (c->client_version < lib_version_to_int("2.4c")) {
        ncpy(msg, lang_get("This is an encrypted chat room. You need version 2.4c or later to use encrypted chat rooms"),
             CHAT_TEXT_SIZE - 1);
        return 0;
    }
    const uinfo* u = static_cast<const uinfo*>(c->uinfo);
    if (u && !*uinfo_gets(u, field_certificate)) {
        if (refetch && c == cur_chan && uinfo_hid(u) != host_id() && user_is_cached(u)) {
            cmd_remote_user_refetch_details();
            return 0;
        }
        ncpy(msg, "need_encryption", CHAT_TEXT_SIZE - 1);
        return 0;
    }
    return 1;
}

int room_is_encrypted(int gid) {
    const gdat* g = group_getrec(host_id(), gid);
    return g && gdat_is_encrypted(g);
}

int first_fid(const idx* r) { return r->num_fids > 0 ? r->fids[0] : 0; }

// Pictures are shown inline when small and named .jpg, .gif or .bmp from
// their first dot on ("photo.2004.jpg" is not).
int picture_inline(int gid, int fid, const char* name) {
    const int64_t most = ini_get_bytes(INI_chat_images_inline);
    if (most <= 0) return 0;
    const char* dot = strchr(name, '.');
    if (!dot) return 0;
    if (strcasecmp(dot, ".jpg") && strcasecmp(dot, ".gif") && strcasecmp(dot, ".bmp")) return 0;
    return ifile_size(gid, fid) < most;
}

// The time of day of a line in the current language and offset ("" without time).
const char* line_time(const idx* r) {
    if (r->date <= 0) return "";
    const int64_t t = r->date;
    struct tm tm = *lib_localtime_user(&t);
    return lang_time_string(&tm);
}

const char* const walk_values[] = {"attach_inline", "attach_num", "attach_name", "attachment_winname", "attach_ref",
                                   "private", "from_me", "intro", "is_mine", "user_ref", "message", "user_name",
                                   "user_uid", "user_hid", "message_id"};

// Shows one entry (the page block, or the client record of r) into its own buffer.
void walk_entry(std::vector<std::string>& entries, int gid, const idx* r) {
    std::string buf(CHAT_ENTRY_SIZE, '\0');
    set_hprint_buffer(buf.data(), CHAT_ENTRY_SIZE - 1);
    if (r) give_chat_msg(cur_chan, gid, r, hprintf);
    else tpl_show_cb();
    set_hprint_buffer_standard();
    buf.resize(strlen(buf.c_str()));
    entries.push_back(std::move(buf));
}

// The room's newest lines as the current user may see them, oldest first,
// straight into the reply.
void chat_walk(int gid) {
    const int most = static_cast<int>(std::min<int64_t>(ini_get_int(INI_chat_messages), CHAT_MESSAGES_MAX));
    const int new_client = client_at_least("2.4c");
    int min = 0, max = 0, tot = 0;
    if (!group_getrange(host_id(), gid, &min, &max, &tot)) return;
    const int enter_point = online_get_enter_point(gid, cur_hid, cur_uid);
    const std::string intro = group_get_intro(gid);
    int intro_pending = !intro.empty();
    const int from = form_find_int("chat_from");
    int lower = std::max(min, 1);
    if (from > lower) lower = from;
    if (from > 0) intro_pending = 0;
    const int64_t old_before = time_now() - ini_get_time(INI_chat_messages_from);
    const int moderator = member_can_moderate(gid, cur_hid, cur_uid);
    std::vector<std::string> entries;
    for (int i = max; static_cast<int>(entries.size()) < most && i >= lower; i--) {
        if (!new_client) {
            for (const char* name : walk_values) tpl_set(name, "");
            tpl_set_int("i", i);
        }
        if (intro_pending && i <= enter_point) {
            intro_pending = 0;
            if (!new_client) {
                tpl_set("intro", intro.c_str());
                walk_entry(entries, gid, nullptr);
                tpl_set("intro", "");
                if (static_cast<int>(entries.size()) >= most) break;
            }
        }
        const idx* found = idx_read_item(gid, i);
        if (!found) {
            wmsg("Missing item %d %s\n", i, group_title(host_id(), gid));
            continue;
        }
        const idx r = *found;
        if (i <= enter_point && r.date <= old_before) {
            dmsg("ignoring old item %d\n", i);
            continue;
        }
        char from_name[ITEM_FROMSUBJ + 1] = "";
        char subject[CHAT_TEXT_SIZE] = "";
        item_split_fromsub(r.fromsubj, from_name, subject);
        cmd_chat_get_subject(cur_chan, gid, &r, subject);
        tpl_setf("user_ref", "%s?cmd=user_list&hid=%d&uid=%d&tok=%s&display=%s&gid=%d", hosts_get(cur_hid), r.from_hid,
                 r.from_uid, cur_token, ref_encode(from_name), gid);
        tpl_set("message", subject);
        tpl_set("user_name", from_name);
        tpl_set_int("user_uid", r.from_uid);
        tpl_set_int("user_hid", r.from_hid);
        tpl_set_int("message_id", r.item);
        if (r.date > 0) {
            const lib_row_times texts = lib_row_time_strings(r.date);
            tpl_set("date", texts.datetime);
            tpl_set("short_date", texts.short_date);
            tpl_set("short_time", texts.time);
        } else {
            for (const char* name : {"date", "short_date", "short_time"}) tpl_set(name, "");
        }
        if (cmd_is_ignoring_user(gid, cur_hid, cur_uid, r.from_hid, r.from_uid)) continue;
        const int mine = r.from_hid == cur_hid && r.from_uid == cur_uid;
        tpl_bool_set("is_mine", mine);
        const int is_private = r.to_uid > 0;
        if (is_private) {
            if (!mine && !(r.to_hid == cur_hid && r.to_uid == cur_uid)) continue;
            tpl_set("private", "true");
        }
        tpl_bool_set("from_me", mine);
        tpl_bool_set("from_admin", member_can_moderate(gid, r.from_hid, r.from_uid));
        const int fid = first_fid(&r);
        std::string fname;
        if (fid > 0 && !r.inline_) {
            fname = ifile_name(gid, fid);
            tpl_set_int("attach_num", fid);
            tpl_set("attach_name", fname.c_str());
            tpl_set("attachment_winname", cmd_winname(fname.c_str()));
            tpl_set("attach_ref", ifile_ref2(gid, fid, cur_short_token));
            tpl_bool_set("attach_inline", picture_inline(gid, fid, fname.c_str()));
        } else {
            tpl_set_int("attach_num", 0);
            tpl_set("attach_name", "");
        }
        const int accepted = item_is_accepted(&r);
        if (!accepted && !mine && !moderator) continue;
        tpl_bool_set("is_not_accepted", !accepted);
        if (client_at_least("2.1g"))
            tpl_setf("msg_info", "%d:%d:%d:%d:%s", r.item, accepted ? 0 : 1, is_private, fid > 0 && !r.inline_ ? fid : 0,
                     fname.c_str());
        walk_entry(entries, gid, new_client ? &r : nullptr);
    }
    tpl_set_cmd("next_ref", "cmd_chat_refresh", "&chat_from=%d&hid=%d&gid=%d", max + 1, host_id(), gid);
    if (entries.empty()) tpl_set("no_items", "true");
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) hprint(e->c_str());
}

// Adds (talk, room) at the head of the channel's push list.
void push_add(chan* c, int tid, int gid) {
    chan_presence* p = static_cast<chan_presence*>(d_malloc(sizeof(chan_presence)));
    p->talk = tid;
    p->hid = host_id();
    p->gid = gid;
    p->next = c->presence;
    c->presence = p;
}

// Removes the first entry of the room gid (gid > 0) or the talk tid (tid > 0).
void push_remove(chan* c, int gid, int tid) {
    for (chan_presence** p = &c->presence; *p; p = &(*p)->next) {
        if ((gid > 0 && (*p)->gid == gid) || (tid > 0 && (*p)->talk == tid)) {
            chan_presence* gone = *p;
            *p = gone->next;
            d_free(gone);
            return;
        }
    }
}

// The common start of the room pages: check, visit, entering; 0 when refused.
int chat_page_start(int gid) {
    if (!chat_check(gid)) return 0;
    cmd_subscribeg(gid);
    return online_enter_cur_user(gid, nullptr) >= 0;
}

void useri_lines(int gid) {
    const int64_t now = time_now();
    const int new_client = client_at_least("2.4c");
    for (const online* o = online_start(gid); o; o = o->next) {
        const int idle = o->idle_since > 0 ? static_cast<int>(now - o->idle_since) : 0;
        char display[CHAT_TEXT_SIZE], full[CHAT_TEXT_SIZE];
        lib_string_encode2(o->display ? o->display : "", display);
        lib_string_encode2(o->full_name ? o->full_name : "", full);
        if (new_client) hprintf("useri %d:%d:%d:%s:%s\r\n", idle, o->hid, o->uid, full, display);
        else hprintf("useri %d:%d:%d:%s\r\n", o->hid, o->uid, idle, display);
    }
}

void chat_menu_do(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    cmd_tpl_reset();
    if (form_def("show_files")) tpl_set("isfiles", "true");
    tpl_set_callback2(cmd_users_cb);
    tpl_set("chat_name", group_just_title(host_id(), gid));
    member_settings(gid);
    const int name_len = static_cast<int>(strlen(cur_display ? cur_display : ""));
    tpl_set_int("max_line_length", static_cast<int>((215 - name_len) * 4.5));
    tpl_setf("leave_chat_ref", "%s?tok=%s&cmd=cmd_chat_leave&hid=%d&gid=%d", hosts_get(cur_hid), cur_token, host_id(),
             gid);
    cmd_form_once_set();
    tpl_show2("c_menu.htm");
}

void chat_attach_do(chan* c) {
    tpl_reset("message");
    tpl_reset("isfiles");
    chat_menu_do(c);
}

} // namespace

int chat_check(int gid) { return group_check(gid, lang_get("chat room"), 1); }

int cmd_encrypted_chat_check(chan* c, char* msg) { return encrypted_gate(c, msg, 1); }

int online_enter_cur_user(int gid, chan* c) {
    if (room_is_encrypted(gid)) {
        char msg[CHAT_TEXT_SIZE];
        if (!cmd_encrypted_chat_check(cur_chan, msg)) {
            if (*msg) cmd_ok(0, msg);
            return -1;
        }
    }
    char full[CHAT_TEXT_SIZE] = "";
    if (cur_inf) cmd_full_username2(full, cur_inf);
    const int n = online_enter(gid, cur_hid, cur_uid, cur_display ? cur_display : "", full, c);
    if (n < 0) {
        cmd_ok_langf(0, "Only %d users are allowed in a chat room at once, and there are already that many in this chat room",
                     static_cast<int>(ini_get_int(INI_max_users_per_chat_room)));
        return -1;
    }
    return n;
}

const char* item_body(const char* text) {
    const char* a = strstr(text, "\n\n");
    const char* b = strstr(text, "\n\r\n");
    if (a && (!b || a < b)) return a + 2;
    if (b) return b + 3;
    return "";
}

void cmd_chat_get_subject(chan* c, int gid, const idx* r, char* subject) {
    if (!r->is_encrypted && !r->is_signed) return;
    std::string text(CHAT_TEXT_SIZE, '\0');
    char msg[CHAT_TEXT_SIZE];
    if (item_get_item(gid, r, text.data(), CHAT_TEXT_SIZE) < 0) ncpy(subject, lang_get("Failed to get message contents"), CHAT_TEXT_SIZE - 1);
    else if (!encrypted_gate(c, msg, 0)) ncpy(subject, msg, CHAT_TEXT_SIZE - 1);
    else ncpy(subject, item_body(text.c_str()), CHAT_TEXT_SIZE - 1);
}

void give_chat_msg(chan* c, int gid, const idx* r, chat_printer out) {
    char from_name[ITEM_FROMSUBJ + 1] = "";
    char subject[CHAT_TEXT_SIZE] = "";
    item_split_fromsub(r->fromsubj, from_name, subject);
    cmd_chat_get_subject(c, gid, r, subject);
    // The time is told in the receiver's own language and offset.
    const uinfo* u = c ? static_cast<const uinfo*>(c->uinfo) : nullptr;
    const int other = u && c != cur_chan;
    if (other) {
        lang_set(uinfo_gets(u, field_language));
        lib_set_time_offset(uinfo_geti(u, field_time_diff));
    }
    char when[CHAT_TEXT_SIZE];
    ncpy(when, line_time(r), CHAT_TEXT_SIZE - 1);
    if (other) {
        lib_revert_time_offset();
        lang_revert();
    }
    const int fid = first_fid(r);
    char fname[CHAT_TEXT_SIZE] = "";
    if (fid > 0) lib_string_encode2(ifile_name(gid, fid), fname);
    char a[CHAT_TEXT_SIZE], b[CHAT_TEXT_SIZE];
    out("msg_info %d:%d:%d:%d:%d:%d:%s:%s\r\n", r->item, item_is_accepted(r) ? 0 : 1, r->to_uid > 0 ? 1 : 0,
        r->is_encrypted ? 1 : 0, r->is_signed ? 1 : 0, fid > 0 && !r->inline_ ? fid : 0, fname,
        lib_string_encode2(when, a));
    char full[ITEM_FULL_NAME + 1];
    ncpy(full, r->full_name, ITEM_FULL_NAME);
    out("msg_from %d:%d:%s:%s\r\n", r->from_hid, r->from_uid, lib_string_encode2(full, a),
        lib_string_encode2(from_name, b));
    out("message %s\r\n", lib_string_encode(subject));
}

void cmd_chat_items_cb(const char*) { chat_walk(form_find_int("gid")); }

int cmd_any_new_chat_items(int gid) {
    int min = 0, max = 0, tot = 0;
    return group_getrange(host_id(), gid, &min, &max, &tot) && form_find_int("chat_from") <= max;
}

int cmd_show_chat_time() { return ini_true(INI_chat_show_times); }

// Chat rooms have nothing of their own to add to a group search.
void r_search_chat(chan*) {}

// ---- Pages ----

void cmd_chat_list(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    if (form_find_int("invite_uid") > 0) {
        char msg[CHAT_INVITE_TEXT_SIZE];
        cmd_chat_invite2(gid, form_find_int("invite_hid"), form_find_int("invite_uid"), form_def("invite_is_ugroup"),
                         msg);
    }
    cmd_tpl_reset();
    cmd_subscribeg(gid);
    if (online_enter_cur_user(gid, nullptr) < 0) return;
    tpl_set_cmd("refresh_ref", "cmd_chat_refresh", "&chat_from=%d&hid=%d&gid=%d", 0, host_id(), gid);
    tpl_show2("c_frame.htm");
}

void cmd_chat_menu(chan* c) { chat_menu_do(c); }

void cmd_chat_attach(chan* c) {
    tpl_set("attach_file", "true");
    chat_attach_do(c);
}

void cmd_chat_attach_cancel(chan* c) { chat_attach_do(c); }

void cmd_chat_items(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_page_start(gid)) return;
    tpl_set("title", group_just_title(host_id(), gid));
    tpl_set_group_name(host_id(), gid);
    tpl_bool_set("can_moderate", member_can_moderate(gid, cur_hid, cur_uid));
    tpl_set_callback(cmd_chat_items_cb);
    cmd_tpl_reset();
    member_settings(gid);
    tpl_show2("c_items.htm");
}

void cmd_chat_refresh(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_page_start(gid)) return;
    for (int k = 0;; k++) {
        const int mid = form_find_int(stringf("accept_mid%d", k));
        if (mid <= 0) break;
        char why[CHAT_TEXT_SIZE];
        cmd_chat_moderate_mid(gid, mid, 1, why, sizeof why);
    }
    tpl_bool_set("can_moderate", member_can_moderate(gid, cur_hid, cur_uid));
    tpl_set_callback(cmd_chat_items_cb);
    if (!cmd_any_new_chat_items(gid)) {
        tpl_set("no_new_items", "true");
        tpl_set_cmd("next_ref", "cmd_chat_refresh", "&chat_from=%d&hid=%d&gid=%d", form_find_int("chat_from"), host_id(),
                    gid);
    }
    cmd_tpl_reset();
    tpl_show2("c_refresh.htm");
}

// ---- Desktop client ----

void cmd_chat_data(chan*) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    // The window's first fetch is the visit; its polls after it only read, so
    // that a user who left the room's subscription is not put back by them.
    if (form_def("first_time")) cmd_subscribeg(gid);
    const gdat* g = group_getrec(host_id(), gid);
    if (!g) {
        cmd_okf(0, "Group does not exist(%d)", gid);
        return;
    }
    const int encrypted = gdat_is_encrypted(g) ? 1 : 0;
    if (online_enter_cur_user(gid, nullptr) < 0) return;
    const std::string intro = group_get_intro(gid);
    const int64_t max_file = ini_get_bytes(INI_max_file_size);
    tpl_set("intro", intro.c_str());
    tpl_set_callback(cmd_chat_items_cb);
    cmd_tpl_reset();
    member_settings(gid);
    tpl_setf("max_file_size", "%lld", static_cast<long long>(max_file));
    const int first_time = form_def("first_time");
    if (first_time) tpl_set("first_time", "true");
    if (client_at_least("2.4c")) {
        cmd_hprint_success();
        if (first_time) hprintf("intro %s\r\n", lib_string_encode(intro.c_str()));
        hprintf("chat_info %d:%d:%d:%d:%lld:%d\r\n", member_can_mod(gid, cur_hid, cur_uid) ? 1 : 0,
                member_can_moderate(gid, cur_hid, cur_uid) ? 1 : 0, member_can_add(gid, cur_hid, cur_uid) ? 1 : 0,
                member_can_post(gid, cur_hid, cur_uid) ? 1 : 0, static_cast<long long>(max_file), encrypted);
        chat_walk(gid);
    } else {
        tpl_show2("c_items.htm");
    }
    if (client_at_least("2.3f")) {
        useri_lines(gid);
    } else {
        tpl_set_callback(cmd_users_cb);
        tpl_show2("c_users.htm");
    }
}

void cmd_changes(chan* c) {
    const int gid = form_find_int("gid");
    int tid = form_find_int("tid");
    if (gid > 0) {
        if (!chat_check(gid)) return;
        if (room_is_encrypted(gid) && cur_inf && !*uinfo_gets(cur_inf, field_certificate) && client_at_least("2.4c")) {
            if (cur_hid != host_id() && user_is_cached(cur_inf)) cmd_remote_user_refetch_details();
            else cmd_ok(0, "need_encryption");
            return;
        }
        // The channel listens from after this reply: a push now would
        // go out before it.
        if (online_enter_cur_user(gid, nullptr) < 0) return;
        cmd_chat_data(c);
        if (online* o = online_find(gid, cur_hid, cur_uid)) o->push_chan = c;
        tid = 0;
    } else if (tid > 0) {
        if (!talk_check(tid)) return;
        // As for a room: the reply marks the side present, and the notice of
        // that is a line of the reply, not a push ahead of the earlier ones.
        cmd_talk_data(c);
        talk_set_listening(tid, cur_hid, cur_uid, c);
    } else {
        cmd_ok_lang(0, "Must specify tid or gid for cmd_changes\n");
        return;
    }
    push_add(c, tid, gid);
    user_hold_chan(c);
    if (gid > 0) cmd_subscribeg(gid);
}

void cmd_nochanges(chan* c) {
    const int gid = form_find_int("gid");
    const int tid = form_find_int("tid");
    if (gid > 0) {
        if (!chat_check(gid)) return;
        online_leave(gid, cur_hid, cur_uid);
        cmd_subscribeg(gid);
    }
    if (tid > 0) talk_leave(tid, cur_hid, cur_uid);
    push_remove(c, gid, tid);
}

void cmd_chat_idle(chan*) {
    const int gid = form_find_int("gid");
    if (gid < 1) {
        cmd_ok_lang(0, "no gid given");
        return;
    }
    if (!chat_check(gid)) return;
    online_set_idle_time(gid, cur_hid, cur_uid, form_find_int("cmd_chat_idle"));
    cmd_ok(1, "OK");
}

// ---- Leaving ----

void cmd_chat_leave(chan* c) {
    if (!local_check()) return;
    const loggedin* login = user_chan_login(c);
    const int hide = login && login->hide_menu_and_friends;
    const int hid = form_find_int("hid");
    const int gid = form_find_int("gid");
    if (hid > 0 && hid != host_id()) {
        hosts_tell(hid, "chat_leave", stringf("gid=%d&uid=%d", gid, cur_uid));
        cmd_show_subscribed_groups();
        return;
    }
    const int mid = online_leave(gid, cur_hid, cur_uid);
    if (mid <= 0) {
        if (hide) cmd_call_logout();
        else cmd_show_subscribed_groups();
        return;
    }
    if (hide) {
        cmd_show_msg_content_mid(c, mid);
        return;
    }
    const int im = cmd_use_instant_messages();
    const char* text = im ? lang_get("A chat room transcript has been automatically saved in your old instant messages list.")
                          : lang_get("A chat room transcript has been automatically saved.");
    char link[CHAT_TEXT_SIZE];
    nsprintf(link, sizeof link - 1, "%s?tok=%s&cmd=%s&mid=%d", hosts_get_local(), cur_token,
             im ? "show_msg" : "show_msg_content", mid);
    if (is_halvex_client) {
        cmd_okf(1, "%s %s", text, link);
        return;
    }
    // The texts are encoded; the link is the server's own HTML.
    tpl_set("is_validated_message", "true");
    char shown[CHAT_TEXT_SIZE];
    ncpy(shown, lib_html_encode(text), CHAT_TEXT_SIZE - 1);
    char href[CHAT_TEXT_SIZE];
    ncpy(href, lib_html_encode(link), CHAT_TEXT_SIZE - 1);
    tpl_setf_raw("message", "%s <a href=\"%s\">%s</a>", shown, href, lib_html_encode(lang_get("View transcript")));
    tpl_show2("ok.htm");
}

void cmd_save_chat_transcript(chan*) {
    const int hid = form_find_int("hid");
    const int gid = form_find_int("gid");
    char title[1000];
    ncpy(title, group_just_title(hid, gid), 999);
    char hid_text[20], uid_text[20], att_name[200];
    ncpy(att_name, lang_get("Transcript.txt"), 199);
    const char* att = form_find("att");
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = hid;
    p.fromuid = 0;
    p.from_display = title;
    p.tohid = cur_hid;
    p.touid = cur_uid;
    p.to_display = cur_display ? cur_display : "";
    p.message = form_find("msg");
    p.is_read = 1;
    p.transcript_type = 2;
    p.send_time = static_cast<int>(time_now());
    nsprintf(hid_text, sizeof hid_text - 1, "%d", cur_hid);
    nsprintf(uid_text, sizeof uid_text - 1, "%d", cur_uid);
    p.real_to_hid = hid_text;
    p.real_to_uid = uid_text;
    p.real_to_group = "0";
    p.is_encrypted = form_find_int("is_encrypted") ? 1 : 0;
    if (*att) {
        p.num_attachments = 1;
        p.attach_names[0] = att_name;
        p.attach_types[0] = "text/plain";
        p.attach_data[0] = att;
        p.attach_sizes[0] = static_cast<int>(strlen(att));
    }
    umessage_add_local_or_remote(&p);
    cmd_ok(1, "OK");
}

void r_random_chat(chan*) { cmd_ok_lang(0, "Random Chat not implemented"); }

// Host command chat_leave: the peer's user leaves a room here.
void cmd_remote_chat_leave(chan*, int hid) {
    const int gid = form_find_int("gid");
    const int uid = form_find_int("uid");
    imsg("cmd_remote_chat_leave(%d,%d,%d)\n", hid, uid, gid);
    if (gid > 0 && uid > 0) online_leave(gid, hid, uid);
    hprint("1 ok\r\n");
}
