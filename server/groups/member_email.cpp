// Telling the members of a group of a new or newly accepted article: an
// instant message with the text and files, and a mail copy.
#include "member.h"

#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "dlib.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "msg_attach.h"
#include "nntp.h"
#include "safe.h"
#include "smtp.h"
#include "sub.h"
#include "timer.h"
#include "umsg.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int TEXT_BF = 70100;   // article text (69,999 bytes taken)
constexpr int MAIL_BF = 71000;   // mail text before attachments (70,999 bytes at most)
constexpr int IM_MAX = 19990;    // instant-message text
constexpr int IM_MAX_ATTACH = 10;
constexpr int ATTACH_IN_MAIL_PRIVATE = 10000000;

// Mail header values may not hold CR, LF or other control characters: they become blanks.
std::string header_value(const char* text) {
    std::string s = text ? text : "";
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
    return s;
}

// Appends text to bf at *at, never past size - 1 bytes.
void put(char* bf, int* at, int size, const char* text) {
    int n = static_cast<int>(strlen(text));
    if (*at + n > size - 1) n = size - 1 - *at;
    if (n <= 0) return;
    memcpy(bf + *at, text, n);
    *at += n;
    bf[*at] = 0;
}

// Body lines of an article text (its own headers skipped), each with "\n", while they fit in limit bytes.
void put_body(const char* text, char* bf, int* at, int size) {
    int pos = 0;
    char line[TEXT_BF];
    bool head = true;
    while (get_line_lf(text, &pos, line, sizeof line)) {
        size_t n = strlen(line);
        if (n && line[n - 1] == '\r') line[--n] = 0;
        if (head) {
            if (!n) head = false;
            continue;
        }
        if (*at + static_cast<int>(n) + 1 > size - 1) break;
        put(bf, at, size, line);
        put(bf, at, size, "\n");
    }
}

// The final mail with the article's files as MIME parts, or links when they
// add up to more than limit bytes.
std::string mail_with_attachments(const char* mail, int gid, const idx* r, int64_t limit) {
    int64_t first = std::min<int64_t>(std::max<int64_t>(limit, 50000), 2000000);
    if (r->attach_bytes > first) first = std::min<int64_t>(r->attach_bytes, 10000000);
    lib_print_fn_bf_create_size(static_cast<int>(first));
    nntp_add_mime_attachment(lib_printf_fn, lib_print_fn, gid, r, mail, limit, 0, 1, 1, 0, 1);
    std::string out = lib_print_fn_bf();
    lib_print_fn_bf_free();
    return out;
}

bool ignores(const member* m, int thread) {
    if (!member_struct_get_ignoring(m, thread)) return false;
    tmsg("member is ignoring this thread\n");
    return true;
}

// The subscription follows the notice; a poster who does not want his own
// articles is skipped after it. 1 when m is to be told.
bool note_and_check_self(member* m, int gid, int num, const idx* r) {
    sub_do(m->hid, m->uid, host_id(), gid, m->sendmail, m->send_im, m->auto_open, 0, num);
    if (m->uid > 0 && m->hid == host_id() && m->hid == r->from_hid && m->uid == r->from_uid &&
        user_value_true(m->uid, "group_no_self_messages"))
        return false;
    member_struct_set_read(m, num, 1);
    return true;
}

// Whether m takes a mail copy of an article of the thread, before the self
// check, which follows the notice.
bool takes_mail(const member* m, int awaiting, int thread) {
    if (awaiting && !m->moderator) return false;
    return !m->deleted && m->sendmail && !ignores(m, thread);
}

bool any_mail_member(int gid, int awaiting, int thread) {
    member_start(gid);
    bool any = false;
    while (const member* m = member_next_get())
        if ((any = takes_mail(m, awaiting, thread))) break;
    member_end();
    return any;
}

} // namespace

void member_remove_email(char* text) {
    char* lt = strchr(text, '<');
    char* at = strchr(text, '@');
    if (!lt || !at || lt > at || lt - text < 2) return;
    *lt = 0;
    if (lt[-1] == ' ') lt[-1] = 0;
}

void member_add_moderator_header(int, int gid, int num, const gdat* g, const idx* r, char* bf, int* at, int size,
                                 int short_form) {
    const std::string title = gdat_just_title(g);
    if (short_form) {
        put(bf, at, size,
            lang_stringf("The following article has been posted to %s.\nPlease either accept or reject it.\n",
                         title.c_str()));
    } else {
        const int code = item_make_code(gid, num, r->date);
        std::string accept = item_accept_msg(gid, num, code), reject = item_reject_msg(gid, num, code);
        put(bf, at, size,
            lang_stringf("The following article has been posted to %s.\nPlease either accept or reject it by "
                         "replying to this\nmessage with the first line of your response as either:\n\n%s\nor\n%s\n",
                         title.c_str(), accept.c_str(), reject.c_str()));
    }
    put(bf, at, size, "\n");
    if (group_isnntp(g) && g->first_not_accepted != num) {
        put(bf, at, size,
            lang_get("NOTE: This is not the first un-moderated article in this discussion.\nEven if you accept this "
                     "article it will not be visible to NNTP\nusers until all prior articles are either accepted or "
                     "deleted.\n"));
        put(bf, at, size, "\n");
    }
    put(bf, at, size, "--------------------------------\n");
}

int member_im(int ghid, int gid, int num, int awaiting, const gdat* g, const idx* r, const char* text,
              int accepted) {
    char from[ITEM_FROMSUBJ + 1], subject[ITEM_FROMSUBJ + 1], mid[ITEM_FROMSUBJ + 1];
    item_split_fromsubmid(r->fromsubj, from, subject, mid);
    if (r->from_uid > 0) member_remove_email(from);
    const std::string title = gdat_just_title(g);
    const std::string slot_hid = std::to_string(ghid), slot_gid = std::to_string(gid);
    std::string slot_item = "-";
    slot_item += std::to_string(num);
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = r->from_hid;
    p.fromuid = r->from_uid;
    p.from_display = from;
    p.to_display = title.c_str();
    p.real_to_hid = slot_hid.c_str();
    p.real_to_uid = slot_gid.c_str();
    p.real_to_group = slot_item.c_str();
    p.priority = -1;
    p.send_time = r->date;
    p.subject = subject;

    std::string im(IM_MAX + 1, '\0');
    int at = 0;
    if (awaiting) {
        p.set_request_moderate = 1;
        member_add_moderator_header(ghid, gid, num, g, r, im.data(), &at, IM_MAX + 1, 1);
    }
    put_body(text, im.data(), &at, IM_MAX + 1);
    p.message = im.c_str();

    if (!r->inline_) {
        int fids[ITEM_MAX_FIDS];
        const int n = item_get_fids(r, fids);
        for (int i = 0; i < n && p.num_attachments < IM_MAX_ATTACH; i++) {
            const ifile* f = ifile_get(gid, fids[i]);
            if (!f) continue;
            std::string name = f->fname, type = f->content_type;
            char* data = nullptr;
            int64_t len = 0;
            if (!lib_file_read(file_ifile_n(gid, fids[i]), &data, &len)) continue;
            const int k = p.num_attachments++;
            p.attach_data[k] = data;
            p.attach_sizes[k] = static_cast<int>(len);
            p.attach_names[k] = d_strdup(name.c_str());
            p.attach_types[k] = d_strdup(type.c_str());
        }
    }

    const int thread = item_thread_id(r);
    member_start(gid);
    while (member* m = member_next_get()) {
        if (awaiting && !m->moderator) continue;
        if (accepted && m->moderator) continue; // moderators had the request already
        if (m->deleted || !m->send_im || ignores(m, thread)) continue;
        tmsg("member_send_im(%d,%d)\n", m->hid, m->uid);
        if (!note_and_check_self(m, gid, num, r)) continue;
        umessage_parameters copy = p;
        copy.tohid = m->hid;
        copy.touid = m->uid;
        umessage_add_local_or_remote(&copy);
    }
    member_end();
    member_cache_save();
    cmd_free_att_data_full(&p);
    return 1;
}

void member_email_one(const member* m, const char* mail) {
    // A copy: file_work's buffer is taken again by the mail queue.
    const std::string tmp = file_work("email.tmp");
    const char* path = tmp.c_str();
    MFILE* f = mem_fopen(path, "wm");
    if (!f) {
        imsg("Unable to open %s\n", path);
        return;
    }
    const std::string to = m->email;
    if (to.empty() || !email_header_value_ok(to.c_str())) {
        imsg("No email address for %d:%d\n", m->hid, m->uid);
        mem_fclose(&f);
        mem_remove(path);
        return;
    }
    mem_fprintf(f, "To: %s\n", to.c_str());
    const size_t n = strlen(mail);
    const bool ok = mem_fwrite(mail, 1, n, f) == n;
    if (mem_fclose(&f) == 0 && ok) email_file(path);
    else imsg("Unable to write %s\n", path);
    mem_remove(path);
}

int member_email_do(int ghid, int gid, int num, int awaiting, int accepted, char* text, char* mail) {
    if (ghid != host_id()) return 0;
    gdat* gp = group_getrec(ghid, gid);
    if (!gp) return 0;
    const gdat g = *gp;
    if (item_get(gid, num, text, 70000) < 0) {
        imsg("member: Could not read item %d:%d\n", gid, num);
        return 0;
    }
    const idx* rp = idx_read_item(gid, num);
    if (!rp) {
        imsg("Can't read the item index\n");
        return 0;
    }
    const idx r = *rp;
    const int thread = item_thread_id(&r);

    member_im(ghid, gid, num, awaiting, &g, &r, text, accepted);
    if (!ini_true(INI_allow_discussion_email)) return 0;
    // The mail is made only when a member may get it: most articles have no
    // member taking mail, and the copy with its attachments is most of the cost.
    if (!any_mail_member(gid, awaiting, thread)) return 1;

    std::string poster_email;
    member pm;
    if (member_find_copy(gid, r.from_hid, r.from_uid, &pm)) poster_email = pm.email;
    if (poster_email.empty() && r.from_hid == host_id() && r.from_uid > 0)
        poster_email = user_email(r.from_hid, r.from_uid);

    char from_t[ITEM_FROMSUBJ + 1], subject[ITEM_FROMSUBJ + 1], mid[ITEM_FROMSUBJ + 1];
    item_split_fromsubmid(r.fromsubj, from_t, subject, mid);
    const std::string title = gdat_just_title(&g);
    std::string from = from_t;
    if (!poster_email.empty() && !strchr(from_t, '@')) from += " <" + poster_email + ">";
    std::string group_sender;
    if (ini_true(INI_smtp_listen))
        group_sender = std::string(lib_program_name()) + " " + lang_get("Discussion") + " - " + title + " <" +
                       group_email_address(gid) + ">";
    const std::string setting = ini_get(INI_discussion_email_from);
    std::string from_line;
    if (setting.empty()) {
        from_line = from;
    } else if (setting == "1" && !group_sender.empty()) {
        from_line = group_sender;
        group_sender.clear();
    } else {
        from_line = setting;
    }

    int at = 0;
    mail[0] = 0;
    auto header = [&](const char* name, const std::string& value) {
        put(mail, &at, MAIL_BF, stringf("%s: %s\r\n", name, header_value(value.c_str()).c_str()));
    };
    header("From", from_line);
    header("Subject", std::string("[") + title + "] " + subject);
    if (*mid) header("Message-ID", mid);
    if (!group_sender.empty()) header("Reply-To", group_sender);
    std::string refs;
    if (r.orig > 0) refs = item_get_mid(gid, r.orig);
    if (r.reply > 0 && r.reply != r.orig) {
        if (!refs.empty()) refs += " ";
        refs += item_get_mid(gid, r.reply);
    }
    if (!refs.empty()) header("References", refs);
    put(mail, &at, MAIL_BF, "\r\n");
    if (awaiting) member_add_moderator_header(ghid, gid, num, &g, &r, mail, &at, MAIL_BF, 0);
    put_body(text, mail, &at, MAIL_BF);
    put(mail, &at, MAIL_BF, smtp_send_footer());

    int64_t limit = ini_get_bytes(INI_smtp_include_attachments);
    if (limit <= 9999999 && (group_isprivate(&g) || !ini_true(INI_direct_discussion_group_file_access)))
        limit = ATTACH_IN_MAIL_PRIVATE;
    const std::string final_mail = mail_with_attachments(mail, gid, &r, limit);

    member_start(gid);
    while (member* m = member_next_get()) {
        if (!takes_mail(m, awaiting, thread)) continue;
        if (!note_and_check_self(m, gid, num, &r)) continue;
        member_email_one(m, final_mail.c_str());
    }
    member_end();
    member_cache_save();
    return 1;
}

int member_email(int ghid, int gid, int num, int awaiting, int accepted) {
    // Unzeroed: the article is read into text whole and terminated, and the
    // mail is begun empty; clearing 140 KB cost more than the copy itself.
    char* text = static_cast<char*>(d_malloc_nozero(TEXT_BF));
    char* mail = static_cast<char*>(d_malloc_nozero(MAIL_BF));
    int r = text && mail ? member_email_do(ghid, gid, num, awaiting, accepted, text, mail) : 0;
    d_free(text);
    d_free(mail);
    return r;
}
