/*
 * Builds the posting, reply and edit pages and stores what they send back as an article or a
 * draft. cmd_reply leaves the group, the article and the edit flag in shared variables, which
 * cmd_reply_cb reads while the page is shown. r_post hands the form to r_post_data, which checks
 * rights and sizes, stores the attachments, takes the article number, writes the text and prepares
 * the result page. Files are stored before the article, so later failures go through post_failed,
 * which removes them again. The page for a new article is held back until the article has been
 * synced to disk.
 */
#include "cmd_post.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_chat.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_once.h"
#include "cmd_send.h"
#include "common.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_time.h"
#include "member.h"
#include "msg_attach.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "user_fields.h"
#include "user_limits.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "web.h"
#include "zmalloc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// SUBJECT_MAX and BODY_MAX are tested on the text as it was sent, in bytes, and a longer one is
// refused.
constexpr int SUBJECT_MAX = 100;
constexpr int BODY_MAX = 100000;
// Covers headers, blank line and wrapped body together, so it is larger than BODY_MAX. Text beyond
// it is cut off, not refused.
constexpr int STORED_MAX = 110219;
constexpr int READ_MAX = ITEM_READ_MAX; // the article text read for a reply page
constexpr int QUOTE_LINE_MAX = 4997;
constexpr int HEADER_MAX = 5000;

// The article a reply or edit page is built for (in the group of the page,
// group_gid), read by its template callback.
int group_item = 0;
// Nonzero makes cmd_reply_cb leave out the "On ..., ... said:" line and the quote marks, so that
// the article's own text is edited.
int cmd_reply_is_edit = 0;

// A header value must not break the header block: control characters
// (CR and LF above all) become blanks.
std::string header_safe(const char* text) {
    // "Hi\r\nX: y" becomes "Hi  X: y" and stays a single header. Null gives an empty string. The
    // cast to unsigned keeps bytes from 128 up, such as those of UTF-8 letters, from being taken
    // for control characters.
    std::string s = text ? text : "";
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
    return s;
}

// Calls fn(name, value) for each header line of an article text up to its first empty line; gives the body's start.
template <class Fn> int each_header(const char* text, Fn fn) {
    int at = 0;
    char line[HEADER_MAX];
    while (get_line_lf(text, &at, line, sizeof line)) {
        size_t n = strlen(line);
        // The CR is dropped first, so that a line holding nothing but CR LF also counts as the
        // empty line ending the headers.
        if (n && line[n - 1] == '\r') line[--n] = 0;
        if (!n) break;
        const char* colon = strchr(line, ':');
        if (!colon) continue;
        std::string name(line, colon - line);
        // Names reach fn in lower case, so callers can compare them with plain strings such as
        // "subject".
        for (char& ch : name) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        // The value starts two characters after the colon. In "Subject: Hi" the colon is at 7 and
        // the value at 9. "Subject:" has length 8, so 9 lies past its end and fn gets "" instead
        // of reading beyond the terminator. The pointer given to fn is good only during that call,
        // as line is used again.
        size_t vat = colon - line + 2;
        fn(name, vat <= n ? line + vat : "");
    }
    return at;
}

int is_local_user() { return cur_hid == host_id() && cur_uid > 0; }

int cur_ip_is_loopback(chan* c) { return !strcmp(c ? chan_remote_ip(c) : "", "127.0.0.1"); }

// The failure of a posting: the files stored for it are removed.
int post_failed(int gid, const int* fids, int nfids, const char* text) {
    // Only the first nfids entries of fids have been filled, so with 0 the array is not read at
    // all. The result is 0, which lets r_post_data show the failure and return in one statement. A
    // number already taken has to be given back by the caller before this.
    if (nfids > 0) {
        dmsg("Failed so deleting the attachments (%d,%d)\n", gid, nfids);
        for (int i = 0; i < nfids; i++) ifile_delete(gid, fids[i]);
    }
    cmd_ok(0, text);
    return 0;
}

// The article whose sync failed, for the page that says so.
int failed_gid = 0, failed_num = 0;

int show_post_sync_failed(chan*, int, const char*) {
    // The article comes from failed_gid and failed_num, which the check in hold_post_page sets
    // just before it reports the failure.
    item_set_sync_failed(failed_gid, failed_num);
    cmd_ok(0, lang_stringf("Posting Failed - %s", item_err()));
    return 1;
}

// Keeps the page just made until the article's sync is done; false when the
// article is on disk already. The draft goes once the article stands, also
// when the poster's connection has gone meanwhile.
bool hold_post_page(chan* c, long mark, int gid, int num, int draft) {
    // The user number is copied because the check may run later, when cur_uid can belong to
    // another request. For the same reason the lambda captures everything by value.
    const int uid = cur_uid;
    auto stored = [gid, num, uid, draft](int ok) {
        if (!ok) {
            failed_gid = gid;
            failed_num = num;
            return false;
        }
        // Reached only after a successful sync, so a failed posting leaves the draft in place.
        if (draft > 0) umsg_delete2(uid, draft, 1);
        return true;
    };
    return cmd_hold_answer(c, mark, stored, show_post_sync_failed);
}

} // namespace

int post_check(int gid) {
    // On refusal the page has already been shown, so callers just return.
    if (member_can_post(gid, cur_hid, cur_uid) && !user_prevent_posting(cur_inf)) return 1;
    cmd_ok_lang(0, "You aren't allowed to post to this group");
    return 0;
}

void cmd_tpl_set_same_window() {
    if (is_local_user() && cmd_user_item_self()) tpl_set("is_same_window", "true");
}

void cmd_tpl_show_post(int signature) {
    cmd_tpl_set_same_window();
    tpl_reset("page_top");
    // The signature is offered for new articles and replies. An edit passes 0, as it works on text
    // that is already there.
    if (signature && is_local_user()) tpl_set("signature", user_value_get(cur_uid, "discussion_signature"));
    // Has its counterpart in cmd_form_once_stored, which r_post_data calls after the article is
    // written.
    cmd_form_once_set();
    tpl_show2("cmd_post.htm");
}

namespace {

void set_group_naming(int gid) {
    tpl_set_group_name(host_id(), gid);
    tpl_set("group_just_name", group_just_title(host_id(), gid));
}

} // namespace

void cmd_post(chan*) {
    int gid = form_find_int("gid");
    if (!post_check(gid)) return;
    cmd_tpl_reset();
    set_group_naming(gid);
    cmd_tpl_show_post(1);
}

void cmd_reply(chan*, int edit) {
    std::string prefix = lang_get("Re:");
    tpl_set("item", form_find("item"));
    tpl_set("isreply", "true");
    cmd_reply_is_edit = edit;
    tpl_set_callback(cmd_reply_cb);
    // Both numbers must be set before the page is shown, as cmd_reply_cb has no other way to learn
    // which article to quote.
    group_gid = form_find_int("gid");
    group_item = form_find_int("item");
    if (edit) {
        tpl_set_int("edit_item", group_item);
        // With an empty prefix the comparison further down covers no characters and finds no
        // difference, so the subject of an edited article stays as it is.
        prefix.clear();
    }
    if (!post_check(group_gid)) return;
    idx* r = idx_read_item(group_gid, group_item);
    if (r) {
        // Works on a copy, so that records read by the later calls cannot change it. When no
        // record is found, item_get below gives the answer.
        idx rec = *r;
        if (cmd_item_hide_old(group_gid, &rec, cur_hid, cur_uid)) {
            cmd_ok(0, "That article is too old for you to view");
            return;
        }
        // An article still waiting for acceptance is quoted only for moderators and its poster.
        if (!member_can_moderate(group_gid, cur_hid, cur_uid) && !cmd_can_see_article(group_gid, &rec)) {
            // Worded exactly like the answer for a deleted article, so the page does not reveal
            // that one is waiting for acceptance.
            cmd_ok_lang(0, "That item no longer exists - it has been deleted");
            return;
        }
    }
    std::string text(READ_MAX, '\0');
    if (item_get(group_gid, group_item, text.data(), READ_MAX) <= 0) {
        cmd_ok_lang(0, "That item no longer exists - it has been deleted");
        return;
    }
    // Fills an h_ value for each header. For a reply, the subject "Hi" becomes "Re: Hi" for a
    // browser and "Re:Hi" for the desktop client, while one that already starts with the prefix is
    // not given a second.
    each_header(text.c_str(), [&](const std::string& name, const char* value) {
        if (name == "subject" && strncmpnc(value, prefix.c_str(), static_cast<int>(prefix.size())))
            // "Re: Subject" on the page, as a message's reply; the desktop client's reply keeps its form.
            tpl_set("h_subject", (prefix + (is_halvex_client ? "" : " ") + value).c_str());
        else tpl_set(("h_" + name).c_str(), value);
    });
    set_group_naming(group_gid);
    cmd_tpl_show_post(!edit);
}

void cmd_reply_cb(const char*) {
    std::string text(READ_MAX, '\0');
    if (item_get(group_gid, group_item, text.data(), READ_MAX) < 0) {
        tpl_print_raw(stringf("%s %d:%d %s\n", lang_get("Message not found"), group_gid, group_item, item_err()));
        return;
    }
    std::string date2;
    // The result is the offset of the body, where the quoting loop below goes on reading.
    int at = each_header(text.c_str(), [&](const std::string& name, const char* value) {
        tpl_set(("h_" + name).c_str(), value);
        if (name == "date") date2 = lang_covert_datetime(value);
    });
    if (!date2.empty()) tpl_set("h_date2", date2.c_str());
    std::string out;
    // Gives a first line such as "On <date>, Ann said:". Without a date or a sender the fixed
    // phrases take their place. h_from has just been set from this article's own headers.
    if (!cmd_reply_is_edit) {
        std::string from = tpl_get("h_from");
        out += date2.empty() ? lang_get("Some time ago") : lang_stringf("On %s", date2.c_str());
        out += ", ";
        out += from.empty() ? lang_get("an anonymous person") : from;
        out += " ";
        out += lang_get("said");
        out += ":\n";
    }
    const bool html = !is_halvex_client;
    std::string quote = cmd_reply_is_edit ? "" : lang_get(">");
    // The encoded text is built beside the plain one, line by line, and is filled for browsers
    // only.
    std::string enc;
    if (html) enc = lib_textarea_encode(out.c_str());
    char line[QUOTE_LINE_MAX + 1];
    while (get_line_lf(text.c_str(), &at, line, sizeof line)) {
        std::string l = quote + line + "\n";
        out += l;
        if (html) enc += lib_textarea_encode(l.c_str());
    }
    // Browsers get the text encoded for the text area; the client's page
    // line-encodes the value itself.
    if (html) tpl_set_raw("quoted", enc.c_str());
    else tpl_set("quoted", out.c_str());
    tpl_show_cb();
}

void r_post(chan* c) {
    // Several copies are made only while the testing setting is on; otherwise num_copies is
    // ignored and one article is posted.
    if (form_find_int("num_copies") > 1 && ini_true(INI_testing)) {
        cmd_test_post(c);
        return;
    }
    r_post_data(c, form_find_int("gid"), form_find("subject"), form_find("message"), form_find_int("item"), 1);
}

// Gives 1 when the article was written. 0 means that a failure page was shown or that the text
// went to the drafts. With show 0 the success page in the new template style is left out and the
// sync is not waited for.
int r_post_data(chan* c, int gid, const char* subject_in, const char* body, int reply, int show) {
    std::string from = header_safe(user_posts_from(cur_inf, cur_display ? cur_display : ""));
    const int edit_item = form_find_int("edit_item");
    // Comes before the posting check and the size limits, so a text that could not be posted can
    // still be put away as a draft.
    if (*form_find("save_draft")) {
        r_post_save_draft(c, host_id(), gid, subject_in, body, reply);
        return 0;
    }
    if (!post_check(gid)) return 0;
    const char* config_problem = lang_get("Unable to add item, config problem");
    const int slen = static_cast<int>(strlen(subject_in));
    if (slen > SUBJECT_MAX) {
        // Kept in a string of its own, so that the second lib_comma call in the same statement
        // cannot disturb it.
        std::string n = lib_comma(slen);
        cmd_ok_langf(0, "Subject (%s bytes) is too long. Maximum allowed is %s bytes", n.c_str(),
                     lib_comma(SUBJECT_MAX));
        return 0;
    }
    const std::string subject = header_safe(subject_in);
    const int blen = static_cast<int>(strlen(body));
    if (!blen && ini_true(INI_reject_blank_articles)) {
        cmd_ok_lang(0, "You must have some content in the message");
        return 0;
    }
    if (blen > BODY_MAX) {
        std::string n = lib_comma(blen);
        cmd_ok_langf(0, "Your article (%s bytes) is too large. Maximum allowed is %s bytes", n.c_str(),
                     lib_comma(BODY_MAX));
        return 0;
    }
    // Moderators of the group skip the user's posting limits.
    if (!member_can_moderate(gid, cur_hid, cur_uid)) {
        char msg[5000] = "";
        if (!user_can_post_article(cur_inf, "", 0, msg)) {
            cmd_ok(0, msg);
            return 0;
        }
    }
    char* wrapped = lib_split_to_lines3(body, 80, "> \t", 10, 90, "");
    // The wrapped text is copied, so its buffer can be freed at once. When wrapping gives null,
    // the body is used as it was sent.
    std::string w_body = wrapped ? wrapped : body;
    if (wrapped) d_free(wrapped);

    std::string head;
    // An edited article keeps its stored headers apart from the subject, which is replaced further
    // down.
    if (!edit_item) {
        head += "From: " + from + "\n";
        head += "Subject: " + subject + "\n";
        head += std::string("Date: ") + lib_nntp_date() + "\n";
    }
    // Zeroed first, so that the later tests see an empty record when the group is not found.
    gdat g{};
    if (gdat* gp = group_getrec(host_id(), gid)) g = *gp;
    if (edit_item && !cmd_can_edit_article(gid, edit_item)) {
        cmd_ok(0, "You are not allowed to edit that article");
        return 0;
    }
    int fids[ITEM_MAX_FIDS];
    int nfids = 0;
    // This only asks for the next number; group_additem takes it further down. The number is
    // needed early for the attachments and the Message-ID. If it is 51, a reply may name articles
    // up to 50, and 0 means that the article is no reply.
    const int num = edit_item ? edit_item : group_get_next_id(gid);
    if (num < 0) {
        emsg("n<0 in r_post\n");
        return post_failed(gid, fids, nfids, config_problem);
    }
    // A reply names an earlier article of the group; anything else would be
    // stored as a thread link to an article that cannot exist.
    if (!edit_item && (reply < 0 || reply >= num)) {
        cmd_okf(0, "No such article (%d,%d)", gid, reply);
        return 0;
    }
    char err[5000] = "";
    if (!cmd_parse_incoming_forwarded_attachments(err)) return post_failed(gid, fids, nfids, err);
    int64_t attach_bytes = 0;
    // Attachments are taken only for new articles; an edit does not look at them.
    if (!edit_item) {
        for (int i = 0;; i++) {
            const char* field = cmd_attach_var(i);
            std::string path = form_find_attachment(field);
            if (path.empty()) {
                cmd_attach_log_unread(i);
                break;
            }
            int64_t size = lib_file_size(path.c_str());
            // A file below the minimum size is skipped without a message, and the loop goes on
            // with the next field.
            if (size < ATTACH_MIN_SIZE) continue;
            const char* why = "";
            if (!cmd_file_size_ok(path.c_str(), &why)) return post_failed(gid, fids, nfids, why);
            // Tested before the file is stored, so fids cannot overflow and no file is left
            // outside the list that post_failed cleans up.
            if (nfids >= ITEM_MAX_FIDS)
                return post_failed(gid, fids, nfids,
                                   lang_stringf("Too many attachments. Maximum allowed is %d", ITEM_MAX_FIDS));
            if (!expire_fcan_add(size))
                return post_failed(gid, fids, nfids,
                                   lang_stringf("Attachment (%s bytes) would use too much disk space. Suggest server "
                                                "administrator increase the filespace setting.",
                                                lib_comma(size)));
            // The name comes from the sender and goes into a header line, so it is cleaned like
            // the subject.
            const std::string name = header_safe(lib_file_name(attach_name(field)));
            head += "X-Attachment: " + name + "\n";
            attach_bytes += size;
            int fid = ifile_add(path.c_str(), cur_hid, cur_uid, gid, from.c_str(), subject.c_str(), num, name.c_str(),
                                attach_type(field));
            if (fid < 0) return post_failed(gid, fids, nfids, lang_get("Failed to save attachment"));
            fids[nfids++] = fid;
        }
    }
    // Takes the stored headers of the article with its subject replaced. hb has one byte more than
    // the length passed on.
    if (edit_item) {
        std::string hb(HEADER_MAX, '\0');
        const char* names[] = {"subject"};
        const char* values[] = {subject.c_str()};
        if (!item_get_headers_and_replace(gid, edit_item, hb.data(), HEADER_MAX - 1, names, values, 1))
            return post_failed(gid, fids, nfids, config_problem);
        head = hb.c_str();
    } else {
        head += std::string("Message-ID: ") + item_make_mid(host_id(), gid, num) + "\n";
        // Postings made from this machine itself get no host line.
        if (!cur_ip_is_loopback(c)) head += std::string("NNTP-Posting-Host: ") + chan_remote_ip(c) + "\n";
        if (group_isnews(&g)) {
            head += std::string("Newsgroups: ") + group_nntp_name(host_id(), gid) + "\n";
            // References names the start of the thread and then the article replied to. A reply to
            // 12 in a thread begun by 5 lists the ids of 5 and 12, a reply to 5 itself only that
            // one.
            int first = reply > 0 ? item_original(gid, reply) : 0;
            if (first > 0) {
                head += std::string("References: ") + item_get_mid(gid, first);
                if (reply != first) head += std::string(" ") + item_get_mid(gid, reply);
                head += "\n";
            }
        }
    }
    // The empty line ends the headers; each_header depends on it to find the body when the article
    // is read back.
    std::string text = head + "\n" + w_body;
    if (static_cast<int>(text.size()) > STORED_MAX) text.resize(STORED_MAX);
    // Stays -1 for an edit, which therefore does not wait for a sync at the end.
    long mark = -1; // the appends before the new article's
    cmd_tpl_reset();
    if (edit_item) {
        if (!item_rewrite(gid, num, text.c_str(), static_cast<int>(text.size())))
            return post_failed(gid, fids, nfids, lang_stringf("Posting Failed - %s", item_err()));
    } else {
        // The number's record joins the article's sync: the answer waits for both.
        mark = umsg_append_mark();
        const int taken = group_additem(gid);
        // Another posting may have taken the number since group_get_next_id. The Message-ID and
        // the stored files already carry num, so a different number cannot be used: it is given
        // back and the posting fails.
        if (taken != num) {
            if (taken > 0) group_unadditem(gid);
            imsg("Unable to take article number %d of group %d\n", num, gid);
            return post_failed(gid, fids, nfids,
                               lang_stringf("Posting Failed - %s", lang_get("Unable to update group data")));
        }
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = cur_hid;
        p.from_uid = cur_uid;
        p.reply = reply;
        p.num_fids = nfids;
        // Points to the local array, which stays valid through the item_put_tof call below.
        p.fids = fids;
        p.attach_bytes = static_cast<int32_t>(attach_bytes);
        p.add_footer = 1;
        p.is_discussion = 1;
        p.tell_pull = group_ispull(&g);
        p.log_post = 1;
        p.moderate = 1;
        char full[5000] = "";
        if (cur_inf) cmd_full_username2(full, cur_inf);
        p.full_name = full;
        int retry = 0;
        if (!item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry)) {
            // The number was taken just above and now has no article, so it is given back before
            // the files are removed.
            group_unadditem(gid);
            std::string why = item_err();
            imsg("Unable to write item %s\n", why.c_str());
            return post_failed(gid, fids, nfids, lang_stringf("Posting Failed - %s", why.c_str()));
        }
    }
    if (group_ischat(&g)) {
        cmd_push_gid(gid);
        cmd_ok_lang(1, "Item Added to chat room");
    } else {
        if ((c && c->head && (c->head->is_msie || c->head->is_msie4)) || is_local_user())
            tpl_set_raw("close_stuff", cmd_article_refresh_ref(gid, num));
        if (*form_find("new_tpl_style")) {
            tpl_reset("subject");
            tpl_set_gdat_name(&g);
            tpl_set("group_just_name", gdat_just_title(&g));
            tpl_set_int("item", num);
            cmd_tpl_set_same_window();
            // Lets the result page tell an edit from a new article.
            if (edit_item) tpl_set("was_edit", "true");
            if (show) tpl_show2("cmd_post_ok.htm");
        } else {
            cmd_ok_close(1, "%s", lang_get("Article Successfully Posted"));
        }
    }
    cmd_form_once_stored();
    int draft = is_local_user() ? form_find_int("draft_mid") : 0;
    // Posted is shown only once the article is on disk.
    if (show && mark >= 0 && hold_post_page(c, mark, gid, num, draft)) return 1;
    if (draft > 0) umsg_delete2(cur_uid, draft, 1);
    return 1;
}

void r_post_save_draft_failed(const char* msg) { cmd_ok(0, msg); }

int r_post_save_draft(chan*, int hid, int gid, const char* subject, const char* body, int reply) {
    if (!local_check()) return 0;
    if (!group_getrec(hid, gid)) {
        cmd_okf(0, "That discussion group (hid=%d gid=%d) does not seem to exist", hid, gid);
        return 0;
    }
    umessage_parameters p;
    umessage_parameters_clear(&p);
    // p stores bare pointers, so this string has to live until the draft has been saved; the same
    // goes for the three slot strings below.
    std::string title = group_just_title(hid, gid);
    p.fromhid = cur_hid;
    p.fromuid = cur_uid;
    p.from_display = cur_display ? cur_display : "";
    p.to_display = title.c_str();
    p.message = body;
    p.subject = subject;
    char err[5000] = "";
    if (!cmd_parse_incoming_forwarded_attachments(err) || !cmd_parse_incoming_attachments(&p, err)) {
        r_post_save_draft_failed(err);
        return 0;
    }
    // A draft has no real recipient, so the group takes those fields. The article replied to is
    // stored as its complement, which is negative for every reply from 0 up: 0 becomes -1 and 5
    // becomes -6, and applying ~ again gives the number back.
    std::string slot_hid = std::to_string(hid), slot_gid = std::to_string(gid),
                slot_item = std::to_string(~(reply < 0 ? 0 : reply));
    p.real_to_hid = slot_hid.c_str();
    p.real_to_uid = slot_gid.c_str();
    p.real_to_group = slot_item.c_str();
    qmalloc_pool* pool = qmalloc_new(1000);
    cmd_parse_incoming_message_parameters(&p, pool);
    int mid = cmd_save_draft(&p, err);
    cmd_free_att_data(&p);
    // The pool was handed to the parsing of p, so it is freed only once cmd_save_draft is done.
    qfreeall(pool);
    if (!mid) {
        r_post_save_draft_failed(err);
        return 0;
    }
    // The earlier draft goes only after the new one has been saved, so a failed save leaves the
    // user with the old text.
    int old = form_find_int("draft_mid");
    if (old > 0) umsg_delete2(cur_uid, old, 1);
    return 1;
}

int cmd_can_edit_article(int gid, int num) {
    const int mod = member_can_moderate(gid, cur_hid, cur_uid);
    const int own = ini_get_int(INI_users_can_edit_own_posts);
    const gdat* g = group_getrec_fast(host_id(), gid);
    const idx* r = g ? idx_read_item(gid, num) : nullptr;
    // An unknown group or article cannot be edited by anyone, moderators included.
    if (!r) return 0;
    int can = r->from_hid == cur_hid && r->from_uid == cur_uid;
    // Setting 1 lets users edit their own articles in unmoderated groups, 2 in moderated ones as
    // well, and 0 in neither. Moderators of the group are not bound by it.
    if (gdat_is_moderated(g) ? own < 2 : own < 1) can = 0;
    if (mod) can = 1;
    dmsg("can_edit=%d\n", can);
    return can;
}

void cmd_test_post(chan* c) {
    const int gid = form_find_int("gid");
    const int copies = form_find_int("num_copies");
    std::string subject = form_find("subject"), body = form_find("message");
    const int item = form_find_int("item");
    if (!cmd_root_check()) return;
    if (subject.empty()) subject = "Test Posts";
    if (body.empty()) body = "Test Posts Content";
    for (int i = 0; i < copies; i++) {
        std::string s = subject + " " + std::to_string(i), b = body + " " + std::to_string(i);
        // Calls r_post_data directly, since r_post would see the same num_copies and come back
        // here. The copies are told apart by a number at the end, as in "Test Posts 0" and "Test
        // Posts 1", and all of them answer the same item.
        r_post_data(c, gid, s.c_str(), b.c_str(), item, 0);
    }
    cmd_ok_lang(1, "OK");
}
