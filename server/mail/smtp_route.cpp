// What becomes of a received mail: the loop guard, auto-responder checks,
// moderation and unsubscribe requests, then an article for a group or
// instant messages for a user or the members of a user group.
#include "smtp.h"
#include "smtp_int.h"

#include "chan.h"
#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "expand.h"
#include "extract.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "member.h"
#include "mfile.h"
#include "mivra.h"
#include "parsedate.h"
#include "sub.h"
#include "timer.h"
#include "ugroup_filter.h"
#include "umsg.h"
#include "user_list.h"
#include "user_pgroups.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ERR_MAX = 4999;
constexpr int PARTS = 20;
constexpr int ATTACH_MAX = 10;
// Upper bound on how much body text is taken from the mail. KEEP_MAX is the longest body that
// still goes into the instant message uncut.
constexpr int READ_MAX = 59999;
constexpr int KEEP_MAX = 19999;
// Added to a mail's forward count so that the stored message carries a high one: a count of 0
// becomes 99 and is stored as 100.
constexpr int LOOP_RAISE = 99;

// Findings of the header pass in smtp_post. has_count is separate from count because a count
// header with the value 0 must still mark the mail as one that carries the header.
struct message_state {
    int count = 0;
    bool has_count = false;
    bool responder = false;
    bool empty_reply = false;
};

// Sets the error text, logs it and returns 0, so a caller can reject a mail with a single "return
// refuse(...)".
int refuse(char* err, int* temp, const std::string& text) {
    ncpy(err, text.c_str(), ERR_MAX);
    imsg("%s\n", err);
    *temp = 0;
    return 0;
}

// A bare address out of a MAIL argument or a header ("Name <a@b>" or "<a@b>").
std::string bare(const char* text) {
    char bf[200];
    lib_extract_email_bf(text, bf, sizeof bf);
    std::string s = bf;
    // At most one bracket is stripped from each end, so "<a@b>" becomes "a@b"; an empty result
    // stays empty.
    if (!s.empty() && s.front() == '<') s.erase(0, 1);
    if (!s.empty() && s.back() == '>') s.pop_back();
    return s;
}

// Builds a small mail in a work file, sends it and passes on the result of email_file. The file
// name is fixed, so one reply has to be sent and removed before the next is written.
int write_reply(const char* to, const std::string& subject, const std::string& body) {
    const std::string path = file_work("email.tmp");
    MFILE* f = mem_fopen(path.c_str(), "w");
    if (!f) return 0;
    mem_fprintf(f, "To: %s\nFrom: %s\nSubject: %s\n\n%s\n", to, ini_get(INI_email_from), subject.c_str(),
                body.c_str());
    mem_fclose(&f);
    const int r = email_file(path.c_str());
    // Removed whether or not sending worked, after the result has been saved in r.
    mem_remove(path.c_str());
    return r;
}

// ---- Instant messages ----

std::string subject_seen; // the remainder tested against the server's own subjects
// Pairs of user id and message id, one for each message stored. smtp_post empties the list at its
// start; the delivery functions only append to it.
std::vector<std::pair<int, int>> copies_made;

// Returns 1 if subject_seen equals one of the server's own instant message subjects, ignoring
// case. The int parameter is unused, which is why the subject comes in through a file-level
// variable.
int own_subject_in_language(int) {
    if (!stricmp(subject_seen.c_str(), lang_stringf("%s Instant Message", mivra_program_name()))) return 1;
    return !stricmp(subject_seen.c_str(), lang_get(ini_get(INI_instant_message_email_subject)));
}

// The value of a header after its colon: the last line of that name, one blank skipped.
std::string last_header(const char* file, const char* name) {
    std::string value;
    lib_for_each_header(file, [&](const char* n, const char* v) {
        if (!stricmp(n, name)) value = v;
    });
    return value;
}

// True if something other than blanks, tabs and quotes stands before the '<'. "Bob <a@b>" has a
// name; "<a@b>" and a plain "a@b" have none.
bool has_name_before(const std::string& text) {
    const size_t lt = text.find('<');
    return lt != std::string::npos && text.find_first_not_of(" \t\"") < lt;
}

// Owns the files and strings that lib_extract hands out. Message parameters borrow these pointers,
// so an object of this type must outlive each call that stores a message.
struct parts {
    char* paths[PARTS] = {};
    char* types[PARTS] = {};
    char* names[PARTS] = {};
    int n = 0;
    // Walks all n extracted parts, so those beyond the attachment limit have their files removed
    // too.
    ~parts() {
        for (int i = 0; i < n; i++) {
            if (paths[i]) mem_remove(paths[i]);
            d_free(paths[i]);
            d_free(types[i]);
            d_free(names[i]);
        }
    }
};

} // namespace

// Returns 1 if the subject is worth storing, and 0 for null, for nothing after a reply prefix, and
// for the server's own subjects. Only one prefix is dropped, in English or the current language:
// "Re: Lunch" is tested as "Lunch", while the caller still stores the full subject.
int smtp_message_use_subject(const char* subject) {
    if (!subject) return 0;
    const char* s = subject;
    if (!strnicmp2(s, "Re:")) s += 3;
    else if (!strnicmp2(s, lang_get("Re:"))) s += strlen(lang_get("Re:"));
    if (*s == ' ') s++;
    if (!*s) return 0;
    subject_seen = s;
    // With no languages loaded there is nothing to iterate over, so the comparison runs once
    // directly.
    const int own = lang_num_languages() > 0 ? lang_for_each2(own_subject_in_language) : own_subject_in_language(0);
    subject_seen.clear();
    return own ? 0 : 1;
}

// Turns one mail into an instant message for each of the n users and returns how many were stored.
// id is the user or user group the mail was addressed to, depending on is_group; it is used for
// the acceptance check, the error texts and the real_to fields, while uids are the actual
// recipients.
int smtp_post_to_users(const char* file, const int* uids, int n, int id, int is_group, const char* to_text, int* temp,
                       char* err, int count, int skip_accept) {
    ncpy(err, "Unknown reason", ERR_MAX);
    imsg("smtp_post_to_users(%s,%d,%d,%s)\n", file_shown(file), n > 0 ? uids[0] : 0, n, to_text);
    *temp = 0;
    // Default reason, kept if storing fails without giving a text of its own.
    ncpy(err, lang_stringf("Failed to deliver message to user (%d)", id), ERR_MAX);
    if (!skip_accept) {
        const bool accepted = is_group ? mivra_accepts_email_instant_messages() : user_accepts_email_messages(id);
        if (!accepted) {
            ncpy(err, lang_stringf("Recipient does not accept email messages (%d)", id), ERR_MAX);
            return 0;
        }
    }
    const std::string from = last_header(file, "from");
    const std::string prio = last_header(file, "x-priority");
    const std::string subject = last_header(file, "subject");
    const std::string date = last_header(file, "date");
    const std::string reply_to = last_header(file, "reply-to");
    const int x_prio = atoi(prio.c_str() + (prio[0] == ' ' ? 1 : 0));
    // Maps X-Priority to 1, 0 or -1: "1" and "2" give 1, "3" gives 0, "4" and up give -1. A
    // missing header gives 0, but text without a leading number reads as 0 and so gives 1.
    const int priority = prio.empty() ? 0 : x_prio < 3 ? 1 : x_prio >= 4 ? -1 : 0;
    const int64_t when = date.empty() ? 0 : parsedate(date.c_str());
    dmsg("before, date=[%s] %lld\n", date.c_str(), static_cast<long long>(when));

    parts ex;
    ex.n = lib_extract(file, ex.paths, ex.types, ex.names, PARTS);

    std::string sender = from;
    if (!reply_to.empty()) {
        // Reply-To wins as it stands if it has a name or From has none to offer. Otherwise the
        // name of From is joined to the address of Reply-To: "Ann <a@x>" with "b@y" gives "Ann
        // <b@y>".
        if (has_name_before(reply_to) || !has_name_before(from)) {
            sender = reply_to;
        } else {
            sender = from.substr(0, from.find('<')) + "<" + bare(reply_to.c_str()) + ">";
            if (sender.size() > 2490) sender.resize(2490);
        }
    }
    const std::string sender_address = bare(sender.c_str());

    umessage_parameters p;
    umessage_parameters_clear(&p);
    // Heap blocks the attachments point to; release() frees them, so it must run on each way out
    // from here on, and not before the last message is stored.
    std::vector<char*> loaded;
    for (int i = 0; i < ex.n && p.num_attachments < ATTACH_MAX; i++) {
        tmsg("Found attachment [%s,%s,%s]\n", ex.paths[i], ex.names[i], ex.types[i]);
        char* data = nullptr;
        int64_t len = 0;
        // An unreadable part is skipped without using up one of the ATTACH_MAX places.
        if (!lib_file_read(ex.paths[i], &data, &len) || !data) continue;
        loaded.push_back(data);
        const int k = p.num_attachments++;
        p.attach_data[k] = data;
        p.attach_sizes[k] = static_cast<int>(len);
        p.attach_names[k] = ex.names[i];
        p.attach_types[k] = ex.types[i];
    }
    auto release = [&] {
        for (char* d : loaded) d_free(d);
    };

    char* whole = nullptr;
    int64_t whole_len = 0;
    if (!lib_file_read(file, &whole, &whole_len) || !whole) {
        tmsg("Failed to read msg file\n");
        release();
        return 0;
    }
    // Lines were stored with LF alone; a separator of either form ends the headers.
    const char* sep = strstr(whole, "\r\n\r\n");
    const char* body = sep ? sep + 4 : nullptr;
    if (!body) {
        sep = strstr(whole, "\n\n");
        body = sep ? sep + 2 : nullptr;
    }
    if (!body) {
        tmsg("No header/body separator in the mail\n");
        d_free(whole);
        release();
        return 0;
    }
    std::string text(body, strnlen(body, READ_MAX));
    d_free(whole);
    // Declared outside the branch that uses it because attach_names keeps a pointer into it until
    // the delivery loop is done.
    const std::string message_name = stringf("%s.txt", lang_get("message"));
    // A body over KEEP_MAX is shortened. With a free attachment place, 25000 characters become a
    // 10000 character message plus a text attachment of all 25000; with all places taken, the
    // message keeps 19900 characters and a note.
    if (static_cast<int>(text.size()) > KEEP_MAX) {
        if (p.num_attachments >= ATTACH_MAX) {
            text.resize(19900);
            text += "\r\n[Message was too long so it has been truncated]\r\n";
        } else {
            char* copy = static_cast<char*>(d_malloc(text.size() + 1));
            // The copy has to be made before text is cut, and includes the terminating zero, which
            // attach_sizes leaves out.
            memcpy(copy, text.c_str(), text.size() + 1);
            loaded.push_back(copy);
            const int k = p.num_attachments++;
            p.attach_data[k] = copy;
            p.attach_sizes[k] = static_cast<int>(text.size());
            p.attach_names[k] = message_name.c_str();
            p.attach_types[k] = "text";
            text.resize(10000);
            text += stringf("\r\n[%s]\r\n",
                            lang_get("This email message was too long to be converted to an instant message, so the "
                                     "entire message is included as an attachment"));
        }
    }
    // Named strings rather than temporaries, since p holds their c_str() pointers throughout the
    // loop.
    const std::string hid_text = std::to_string(host_id()), id_text = std::to_string(id),
                      group_text = is_group ? "1" : "0";
    int delivered = 0;
    // Only touid differs from one recipient to the next; the other fields are filled with the same
    // values each time.
    for (int i = 0; i < n; i++) {
        p.fromhid = host_id();
        p.fromuid = -3;
        p.from_display = sender.c_str();
        p.to_address = sender_address.size() < 200 && sender_address.find('@') != std::string::npos
                           ? sender_address.c_str()
                           : nullptr;
        p.tohid = host_id();
        p.touid = uids[i];
        p.to_display = to_text;
        p.real_to_hid = hid_text.c_str();
        p.real_to_uid = id_text.c_str();
        p.real_to_group = group_text.c_str();
        p.message = text.c_str();
        p.subject = smtp_message_use_subject(subject.c_str()) ? subject.c_str() : nullptr;
        p.priority = priority;
        // A missing date, or one that parses to zero or less, is passed as 0.
        p.send_time = static_cast<int>(when > 0 ? when : 0);
        p.email_count = count + 1;
        p.is_ugroup = is_group;
        char store_err[5000] = "";
        // Read before storing so that a new message shows as a changed id: 41 before and 42 after
        // records 42 for this user.
        const int last = umsg_get_summary(uids[i])->last_mid;
        if (umessage_addf5(&p, store_err) > 0) {
            delivered++;
            // A delivery that stored no message (passed on by mail) leaves the last id.
            const int mid = umsg_get_summary(uids[i])->last_mid;
            if (mid != last) copies_made.emplace_back(uids[i], mid);
        } else if (store_err[0]) {
            // The latest failure with a text replaces earlier ones. One failed recipient does not
            // stop the others.
            ncpy(err, store_err, ERR_MAX);
        }
    }
    release();
    return delivered;
}

// A single user is a list of one, so the result is 0 or 1.
int smtp_post_to_user(const char* file, int uid, const char* to_text, int* temp, char* err, int count,
                      int skip_accept) {
    return smtp_post_to_users(file, &uid, 1, uid, 0, to_text, temp, err, count, skip_accept);
}

// Expands the user group to its members and delivers to the local ones. The result is above 0 only
// if each listed entry was reached. After a partial delivery it is 0 although the stored messages
// remain: with 5 entries and 3 deliveries, err says 3 out of 5.
int smtp_post_to_user_group(const char* file, int ugid, const char* to_text, int* temp, char* err, int count,
                            int skip_accept) {
    (void)to_text;
    const std::string name = ugroup_display(ugid);
    imsg("ugid=%d [%s]\n", ugid, name.c_str());
    int counted = 0, budget = 100000, dropped = 0;
    recipient_seen seen;
    user_list* list = ugroup_add_recipients(ugid, nullptr, &counted, EXPAND_DEPTH, EXPAND_LIMIT, &budget, -1, -1,
                                            &dropped, &seen);
    std::vector<int> uids;
    int all = 0;
    for (const user_list* e = list; e; e = e->next) {
        all++;
        // all counts every entry, but only users of this host with a positive id become
        // recipients. Remote and email members therefore make delivered fall short of all.
        if (e->hid == host_id() && e->id > 0 && static_cast<int>(uids.size()) < EXPAND_LIMIT) uids.push_back(e->id);
    }
    const int delivered = uids.empty() ? 0
                                       : smtp_post_to_users(file, uids.data(), static_cast<int>(uids.size()), ugid, 1,
                                                            name.c_str(), temp, err, count, skip_accept);
    user_friends_free(list);
    *temp = 0;
    if (!delivered) {
        // Replaces whatever reason smtp_post_to_users left in err.
        ncpy(err, lang_get("Message could not be delivered to any recipients"), ERR_MAX);
        return 0;
    }
    if (delivered < all) {
        ncpy(err,
             lang_stringf("Message was only delivered to %d out of %d possible members. Non local members and email "
                          "members can't be delivered to via email",
                          delivered, all),
             ERR_MAX);
        return 0;
    }
    return delivered;
}

int smtp_reply_unsubscribe(const char* address, int gid) {
    const char* title = group_just_title(host_id(), gid);
    return write_reply(address, lang_stringf("You have been unsubscribed from %s", title),
                       lang_stringf("An email was received from you requesting an unsubscription to the\ndiscussion "
                                    "group \"%s\".\n\nYou will no longer receive any email copies of articles posted "
                                    "to this group.",
                                    title));
}

int smtp_reply_unsubscribe_failed(const char* address, int gid) {
    const char* title = group_just_title(host_id(), gid);
    // The text shows the bare address, while the To line keeps the address as it was passed in.
    const std::string who = bare(address);
    return write_reply(address, lang_stringf("Request to unsubscribe from %s", title),
                       lang_stringf("An email was received from you requesting an unsubscription to the\ndiscussion "
                                    "group \"%s\".\n\nHowever, your email address (%s) is not currently registered "
                                    "for receiving email from this discussion.",
                                    title, who.c_str()));
}

// The reference is to the live list, so its contents last only until the next smtp_post clears
// them.
const std::vector<std::pair<int, int>>& smtp_copies_made() { return copies_made; }

// Decides what happens to the mail in the client's slot file. A 0 from the checks here comes with
// a reason in err; 1 also covers moderation and unsubscribe mails, which produce no article. If
// several targets are set, a user goes before a user group, and that before a discussion group.
int smtp_post(chan* c, int* temp, char* err) {
    smtp_client* in = smtp_client_of(c);
    *temp = 0;
    // Cleared ahead of every return, so a refused mail cannot show the copies of the one before
    // it.
    copies_made.clear();
    if (!in) return refuse(err, temp, "Posting failed - no recipient");
    const std::string path = file_smtp(smtp_slot_of(in));
    // Logged before any check, so refused mails appear in the log as well.
    if (gmsg_log_enabled(LOG_EMAIL_IN)) {
        char* data = nullptr;
        int64_t len = 0;
        if (lib_file_read(path.c_str(), &data, &len) && data) {
            gmsg_log_no_time(LOG_EMAIL_IN, data);
            gmsg_log_no_time(LOG_EMAIL_IN, "\n.\n");
        }
        d_free(data);
    }
    message_state m;
    lib_for_each_header(path.c_str(), [&](const char* name, const char* value) {
        tmsg("got [%s]=[%s]\n", name, value);
        if (!stricmp(name, smtp_kestrum_count_header())) {
            m.count = atoi(value);
            m.has_count = true;
        }
        if (smtp_is_auto_responder_header(name)) m.responder = true;
        // One empty or "<>" value among these three headers is enough to set the flag; the
        // envelope sender is tested the same way after the loop.
        if ((!stricmp(name, "reply-to") || !stricmp(name, "return-path") || !stricmp(name, "from")) &&
            (!value[0] || !strcmp(value, "<>")))
            m.empty_reply = true;
    });
    imsg("in->from=[%s]\n", in->from);
    // Ends with success ahead of the loop guard and the recipient check.
    if (in->mod_line) return 1;
    if (!in->from[0] || !strcmp(in->from, "<>")) m.empty_reply = true;
    // Tests the count as it came in the header. LOOP_RAISE is added later, so it never causes a
    // refusal of the mail at hand.
    if (m.count >= smtp_max_kestrum_count())
        return refuse(err, temp, lang_stringf("Email ignored - forwarded too many times through %s", lib_program_name()));
    if (in->gid < 1 && in->uid < 1 && in->ugid < 1) return refuse(err, temp, lang_get("Posting failed - no recipient"));
    const std::string from_us =
        lang_stringf("Email ignored - can't post to discussions via email from within %s", lib_program_name());
    if (in->uid > 0) {
        if (m.responder || m.empty_reply) m.count += LOOP_RAISE; // no copy of it is ever mailed out again
        smtp_post_fix_headers(path.c_str(), nullptr, 0, nullptr);
        return smtp_post_to_user(path.c_str(), in->uid, in->to, temp, err, m.count, 0) > 0 ? 1 : 0;
    }
    if (in->ugid > 0) {
        // The mere presence of the count header is enough here, even with the value 0. Mail to a
        // single user is held only to the maximum count.
        if (m.has_count) return refuse(err, temp, from_us);
        if (m.responder) return refuse(err, temp, lang_get("Email ignored - probably from auto responder"));
        if (m.empty_reply) m.count += LOOP_RAISE;
        smtp_post_fix_headers(path.c_str(), nullptr, 0, nullptr);
        return smtp_post_to_user_group(path.c_str(), in->ugid, in->to, temp, err, m.count, 0) > 0 ? 1 : 0;
    }
    if (m.has_count) return refuse(err, temp, from_us);
    if (m.responder) return refuse(err, temp, lang_get("Email ignored - probably from auto responder"));
    // Stricter than for users and user groups, where an empty reply address only raises the count.
    if (m.empty_reply) return refuse(err, temp, lang_get("Email ignored - empty reply-to address"));
    const int gid = in->gid;
    const std::string sender = bare(in->from);
    // A local copy of the member record, filled only if the sender's address belongs to a member
    // of the group; is_member must be checked before its fields are used.
    member found{};
    const bool is_member = member_copy(&found, member_find_email_fix(gid, sender.c_str())) != nullptr;
    // Handled before the posting permissions, so a member can unsubscribe even where posting by
    // mail is disabled.
    if (in->unsub_body || in->unsub_subject) {
        // A member whose mail is already off gets the same "not registered" reply as a stranger.
        if (is_member && found.sendmail) {
            found.sendmail = 0;
            member_add(gid, &found, 0);
            // A member who is a user of this host also has a subscription entry, which must be
            // switched off along with the member record.
            if (found.hid == host_id()) sub_set_email(found.uid, host_id(), gid, 0);
            smtp_reply_unsubscribe(in->from, gid);
        } else {
            smtp_reply_unsubscribe_failed(in->from, gid);
        }
        return 1;
    }
    const int64_t allow = ini_get_int(INI_allow_discussion_email_posts);
    if (allow == 0) return refuse(err, temp, lang_get("Emailing into discussion groups is disabled."));
    // Setting 2 first asks whether someone without a member record could post. If not, the mail is
    // refused even when the sender is a member with posting rights.
    if (allow == 2 && !member2_can_post(gid, nullptr))
        return refuse(err, temp, lang_get("Emailing into that discussion is prohibited."));
    // Settings 1 and 2 both check the sender's own rights; a sender who is not a member is judged
    // with a null record.
    if ((allow == 1 || allow == 2) && !member2_can_post(gid, is_member ? &found : nullptr))
        return refuse(err, temp,
                      lang_stringf("Emailing into that discussion is prohibited from your email address (%s)", in->from));
    // Names passed for articles only. The instant message paths pass none, and smtp_post_to_users
    // reads the Date header for the send time.
    static const char* const drop[] = {"xref", "date"};
    smtp_post_fix_headers(path.c_str(), drop, 2, c);
    return smtp_post_file(c, path.c_str(), gid, temp, err);
}
