/*
 * Turns what a user says in a chat room into stored lines, pushes them to the clients listening in
 * that room, and lets moderators accept or delete waiting lines. New and accepted lines both go
 * through post_line, which stores the line and then calls cmd_push_gid. That walks the room's
 * online list and has cmd_push_chan read back the newest line, check that the user may see it and
 * write it in the form the client's version reads. Since the newest line is what gets pushed, one
 * line must be stored and pushed before the next is stored. Presence pushes use the same list but
 * store nothing.
 */
#include "cmd_chat_say.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_chat.h"
#include "cmd_once.h"
#include "common.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ifile.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_time.h"
#include "member.h"
#include "online.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int LINE_ROOM = 215;   // a line and its sayer's display name together
constexpr int MAX_LINES = 5;     // lines one saying may become
constexpr int BODY_MAX = 4999;   // encrypted text kept with a line
constexpr int64_t ATTACH_MIN = 3; // smaller uploads are empty file fields

int ver(const char* v) { return lib_version_to_int(v); }

// The user a push is written for: the channel's logged-in user, else its request's user.
const uinfo* chan_user(const chan* c) {
    if (!c) return nullptr;
    return static_cast<const uinfo*>(c->uinfo ? c->uinfo : c->user);
}

// The spoken words go into the Subject header; body stays empty for plain chat, and the blank line
// keeps it apart from the headers.
std::string line_text(const char* from, const char* subject, const char* body) {
    return std::string("From: ") + from + "\nSubject: " + subject + "\n\n" + body;
}

// Posts one chat line under a fresh number and pushes it: 1; -1 when the
// room has no numbers to give; 0 with the posting error in why.
int post_line(int gid, const std::string& text, const item_parameters* p, std::string* why) {
    // The number is taken before the text is stored, so a failed store has to give it back. The
    // push comes last because cmd_push_chan reads the line from the group.
    const int num = group_additem(gid);
    if (num < 0) return -1;
    int retry = 0;
    if (!item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), p, &retry)) {
        group_unadditem(gid);
        *why = item_err();
        return 0;
    }
    cmd_push_gid(gid);
    return 1;
}

// The listening channel a push may go on: none while a request of its own is
// being answered (as the cmd_changes that makes it listen), since the push
// would arrive in that reply's place.
chan* push_target(const online* o) {
    chan* c = o->push_chan;
    return c && !c->have_head ? c : nullptr;
}

// The answer to a saying: the desktop client's result or data, the browser's menu page.
void said_answer(chan* c, int ok, const char* why) {
    if (is_halvex_client) {
        if (!ok) cmd_ok(0, why);
        else if (form_def("is_chat_listening")) cmd_ok(1, "OK");
        else cmd_chat_data(c);
        return;
    }
    if (!ok) {
        tpl_set("message", "");
        tpl_set("error", why);
    }
    tpl_reset("isfiles");
    cmd_chat_menu(c);
}

} // namespace

// Lines but the last are posted first, then the attachment is saved, and the last line is posted
// carrying its file id.
void cmd_chat_say(chan* c) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    gdat g{};
    if (const gdat* gp = group_getrec(host_id(), gid)) g = *gp;
    else {
        cmd_ok(0, "No such group");
        return;
    }
    const char* display = cur_display ? cur_display : "";
    // A display name of 15 characters leaves 200 per line and so at most 1000 for the saying; a
    // name of 205 or more still leaves a width of 10.
    const int room = LINE_ROOM - static_cast<int>(strlen(display));
    const int width = room > 10 ? room : 10;
    const char* message = form_find("message");
    std::string line, body;
    const int is_encrypted = form_find_int("is_encrypted"), is_signed = form_find_int("is_signed");
    if (gdat_is_encrypted(&g)) {
        if (!is_encrypted || !is_signed) {
            cmd_ok(0, "Only encrypted and signed messages are permitted in this chat room");
            return;
        }
        body.assign(message, strnlen(message, BODY_MAX));
        // The room shows this fixed text while the encrypted message travels in the body. It has
        // 26 characters, so it is complete from a width of 36 on.
        line = std::string("Encrypted & signed message").substr(0, static_cast<size_t>(width - 10));
    } else {
        line.assign(message, strnlen(message, static_cast<size_t>(MAX_LINES * width)));
    }
    const std::string path = form_find_attachment("attach");
    const int64_t size = path.empty() ? 0 : lib_file_size(path.c_str());
    if (line.empty() && size < ATTACH_MIN) {
        dmsg("Must say something in chat room\n");
        said_answer(c, 1, "");
        return;
    }
    if (!path.empty() && !cmd_attach_ok(path.c_str())) return;

    const char* sendto = form_find("sendto");
    // sendto is read as hid_uid: 3_17 gives to_hid 3 and to_uid 17. An empty field gives 0 and 0,
    // a line for the whole room, as push_may_see treats only a to_hid above 0 as private.
    const int to_hid = atoi(sendto);
    const char* under = strchr(sendto, '_');
    const int to_uid = under ? atoi(under + 1) : 0;

    char* lines[MAX_LINES] = {};
    // The pieces are held until lib_list_free below, so a path added after this point must still
    // reach that call.
    const int n = line.empty() ? 0 : lib_split_to_lines(line.c_str(), lines, MAX_LINES, width);
    char full[5000] = "";
    cmd_cur_full_user_name(full);
    item_parameters p;
    item_parameters_clear(&p);
    p.from_hid = cur_hid;
    p.from_uid = cur_uid;
    p.to_hid = to_hid;
    p.to_uid = to_uid;
    p.reply = -1;
    p.moderate = 1;
    p.is_encrypted = is_encrypted;
    p.is_signed = is_signed;
    p.full_name = full;

    std::string why;
    int ok = 1;
    // With three lines this posts the first two; with one or none it posts nothing. The loop stops
    // at the first failure, and lines already posted stay in the room.
    for (int i = 0; ok > 0 && i < n - 1; i++)
        ok = post_line(gid, line_text(display, lines[i], body.c_str()), &p, &why);

    int fid = -1;
    if (ok > 0) {
        // The attachment is recorded under the number the last line is to get, so this has to
        // follow the earlier lines, which use up numbers of their own.
        const int num = group_get_next_id(gid);
        if (num < 0) {
            ok = -1;
        } else if (size >= ATTACH_MIN) {
            if (!expire_fcan_add(size)) {
                why = lang_stringf("Attachment (%s bytes) would use too much disk space. Suggest server "
                                   "administrator increase the filespace setting.",
                                   lib_comma(size));
                ok = 0;
            } else {
                fid = ifile_add_to(path.c_str(), cur_hid, cur_uid, gid, display, message, num,
                                   attach_name("attach"), attach_type("attach"), to_hid, to_uid);
                if (fid < 0) {
                    why = lang_get("Failed to save attachment");
                    ok = 0;
                }
            }
        }
    }
    if (ok > 0) {
        int32_t fids[1] = {fid};
        if (fid >= 0) {
            p.num_fids = 1;
            p.fids = fids;
            p.attach_bytes = static_cast<int32_t>(size);
        }
        const std::string last = n > 0 ? line_text(display, lines[n - 1], body.c_str())
                                       : std::string("From: ") + display + "\nSubject:  \n\n";
        ok = post_line(gid, last, &p, &why);
    }
    lib_list_free(lines, n);
    // post_line leaves why untouched when it returns -1, so the text for that case is set here.
    if (ok < 0) why = lang_get("Chat Room message rejected");
    if (ok <= 0) {
        // The line that was to carry the file was not posted, so the saved file is removed again.
        if (fid >= 0) ifile_delete(gid, fid);
        imsg("Failed in cmd_chat_say(%s)\n", why.c_str());
    }
    if (ok > 0) cmd_form_once_stored();
    said_answer(c, ok > 0, why.c_str());
}

int cmd_push_gid(int gid) {
    int sent = 0;
    for (online* o = online_start(gid); o;) {
        // Read before the push, so the walk does not rely on o once something has been sent.
        online* next = o->next;
        if (chan* c = push_target(o); c && cmd_push_chan(c, gid) > 0) sent++;
        o = next;
    }
    return sent;
}

namespace {

// May the user (hid, uid) see line r of room gid pushed?
int push_may_see(int gid, const idx* r, int hid, int uid) {
    // The two tests are separate: being a moderator opens lines that await acceptance, but not
    // private ones. A waiting private line thus reaches its sender, and its addressee only if he
    // may moderate.
    const int is_sender = r->from_hid == hid && r->from_uid == uid;
    if (!item_is_accepted(r) && !is_sender && !member_can_moderate(gid, hid, uid)) return 0;
    if (r->to_hid > 0 && !is_sender && !(r->to_hid == hid && r->to_uid == uid)) return 0;
    return 1;
}

// The lines clients before 2.4c read, in the receiver's language and time offset.
void old_client_lines(chan* c, const uinfo* u, int gid, const idx* r, const char* subject) {
    // Language and time offset are switched here and reverted at the end; an early return in
    // between would leave the receiver's settings in force.
    lang_set(uinfo_gets(u, field_language));
    lib_set_time_offset(uinfo_geti(u, field_time_diff));
    char when[5000] = "";
    if (cmd_show_chat_time() && r->date > 0) {
        const int64_t t = r->date;
        struct tm tm = *lib_localtime_user(&t);
        char esc[5000];
        nsprintf(when, sizeof when - 1, "%s - ", lib_string_encode2(lang_time_string(&tm), esc));
    }
    uprintf("DATA %d:%s%s\r\n", r->item, when, lib_string_encode(subject));
    if (r->num_fids > 0) uprintf("ATTACH %d:%s\r\n", r->fids[0], lib_string_encode(ifile_name(gid, r->fids[0])));
    char from[ITEM_FROMSUBJ + 1] = "", subj[ITEM_FROMSUBJ + 1] = "";
    item_split_fromsub(r->fromsubj, from, subj);
    uprintf("FROM %d:%d:%s\r\n", r->from_hid, r->from_uid, from);
    if (r->to_hid > 0) {
        if (c->client_version < ver("2.1h")) {
            uprintf("PRIVATE TRUE\r\n");
        } else {
            std::string to = online_display(gid, r->to_hid, r->to_uid);
            // The protocol is line based, so the name is cut at its first line break; an empty
            // name becomes 1 to keep the field filled.
            to = to.substr(0, to.find_first_of("\r\n"));
            uprintf("PRIVATE %s\r\n", to.empty() ? "1" : to.c_str());
        }
    }
    if (!item_is_accepted(r)) uprintf("NOT-ACCEPTED TRUE\r\n");
    lib_revert_time_offset();
    lang_revert();
}

} // namespace

int cmd_push_chan(chan* c, int gid) {
    const uinfo* u = chan_user(c);
    if (!u) return 0;
    const idx* last = item_get_last(gid);
    if (!last) {
        imsg("Could not retrieve last item in group\n");
        return 0;
    }
    const idx r = *last;
    // Decided before the first uprintf, so a user who may not see the line gets no half-written
    // push.
    if (!push_may_see(gid, &r, uinfo_hid(u), uinfo_uid(u))) return 0;
    uprintf("TYPE addline %d:%d\r\n", host_id(), gid);
    if (c->client_version >= ver("2.4c")) {
        // The record follows the receiver's language and offset by itself.
        give_chat_msg(c, gid, &r, uprintf);
    } else {
        char from[ITEM_FROMSUBJ + 1] = "", subject[CHAT_TEXT_SIZE] = "";
        item_split_fromsub(r.fromsubj, from, subject);
        cmd_chat_get_subject(c, gid, &r, subject);
        old_client_lines(c, u, gid, &r, subject);
    }
    return uprintf_send(c);
}

void send_update_present(int gid, int hid, int uid, const char* display, const char* full_name, int present,
                         int idle) {
    for (online* o = online_start(gid); o;) {
        online* next = o->next;
        // Mind the argument order: send_chan_present takes present before the names, this function
        // after them.
        if (chan* c = push_target(o)) send_chan_present(c, gid, hid, uid, present, display, full_name, idle);
        o = next;
    }
}

int send_chan_present(chan* c, int gid, int hid, int uid, int present, const char* display, const char* full_name,
                      int idle) {
    if (!c) return 0;
    const int is_new = c->client_version >= ver("2.4c");
    char d[5000], f[5000];
    lib_string_encode2(display ? display : "", d);
    lib_string_encode2(full_name ? full_name : "", f);
    // An idle of 0 or more wins over present. For 30 idle seconds in room 12 on host 1, new
    // clients get chat_idle 1:12:30 and then the user, old ones chat_idle 1:12 with the 30 in the
    // DATA line.
    if (idle >= 0) {
        if (is_new) {
            uprintf("TYPE chat_idle %d:%d:%d\r\n", host_id(), gid, idle);
        } else {
            uprintf("TYPE chat_idle %d:%d\r\n", host_id(), gid);
            uprintf("DATA %d:%d:%d:%s\r\n", hid, uid, idle, d);
            return uprintf_send(c);
        }
    } else {
        uprintf("TYPE %s %d:%d\r\n", present ? "enters" : "exits", host_id(), gid);
    }
    if (is_new) uprintf("DATA %d:%d:%s:%s\r\n", hid, uid, f, d);
    else uprintf("DATA %d:%d:%s\r\n", hid, uid, d);
    return uprintf_send(c);
}

int cmd_chat_del_item(int gid, int mid, int with_files) {
    return with_files ? item_del_with_files(gid, mid) : item_del(gid, mid);
}

// Accepting posts the line anew with its original sender, addressee and files, then removes the
// waiting one. When the new post fails the function returns before the removal, so the waiting
// line is still there.
int cmd_chat_moderate_mid(int gid, int mid, int accept, char* why, size_t why_size) {
    const int n = why_size > 0 ? static_cast<int>(why_size) - 1 : 0;
    if (why && why_size) *why = 0;
    if (!member_can_moderate(gid, cur_hid, cur_uid)) {
        ncpy(why, lang_get("You do not have permission to moderate this chat room"), n);
        return 0;
    }
    const idx* rp = idx_read_item(gid, mid);
    if (!rp) {
        ncpy(why, lang_get("That message no longer exists"), n);
        return 0;
    }
    const idx r = *rp;
    if (accept) {
        char from[ITEM_FROMSUBJ + 1] = "", subject[ITEM_FROMSUBJ + 1] = "";
        item_split_fromsub(r.fromsubj, from, subject);
        std::string body;
        // The words of a plain line are in its subject, so the stored text is read only when there
        // is an encrypted or signed body to carry over.
        if (r.is_encrypted || r.is_signed) {
            std::string text(CHAT_TEXT_SIZE, '\0');
            if (item_get_item(gid, &r, text.data(), CHAT_TEXT_SIZE) >= 0) body = item_body(text.c_str());
        }
        // p points into fids and full, so both must live until post_line returns.
        int32_t fids[ITEM_MAX_FIDS];
        char full[ITEM_FULL_NAME + 1];
        ncpy(full, r.full_name, ITEM_FULL_NAME);
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = r.from_hid;
        p.from_uid = r.from_uid;
        p.to_hid = r.to_hid;
        p.to_uid = r.to_uid;
        p.reply = -1;
        p.num_fids = item_get_fids(&r, fids);
        p.fids = fids;
        p.is_encrypted = r.is_encrypted;
        p.is_signed = r.is_signed;
        p.full_name = full;
        std::string err;
        const int posted = post_line(gid, line_text(from, subject, body.c_str()), &p, &err);
        if (posted <= 0) {
            const std::string failed = lang_get("Failed to accept message");
            if (posted < 0) ncpy(why, failed.c_str(), n);
            else nsprintf(why, n, lang_getf("%s (%s)"), failed.c_str(), err.c_str());
            return 0;
        }
    }
    // The files are kept because an accepted line still refers to the same file ids.
    cmd_chat_del_item(gid, mid, 0);
    return 1;
}

void cmd_chat_moderate(chan*, int accept) {
    const int gid = form_find_int("gid");
    if (!chat_check(gid)) return;
    const int mid = form_find_int("mid");
    char why[5000];
    if (cmd_chat_moderate_mid(gid, mid, accept, why, sizeof why)) cmd_okf(1, "%d", mid);
    else cmd_ok(0, why);
}
