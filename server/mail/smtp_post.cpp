// The posting core: one article from mail, a news reader or the upstream
// news server checked, rewritten and stored into a discussion group, with
// its attachments as group files and its place in a thread.
#include "smtp.h"

#include "chan.h"
#include "common.h"
#include "decode.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expire.h"
#include "extract.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "member.h"
#include "mfile.h"
#include "nntp.h"
#include "parsedate.h"
#include "timer.h"
#include "user_limits.h"
#include "uinfo.h"
#include "user_fields.h"
#include "user_rights.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int BUF = 70000;
// Less than BUF, so the terminating zero fits behind a full read. Article text beyond 69000 bytes
// is not taken.
constexpr int READ_MAX = 69000;
constexpr int TEXT_CAP = 69900;  // rewritten text: at most 69899 characters
// One hundred more than TEXT_CAP, so a note, or its beginning, still fits behind a text that was
// cut at its limit.
constexpr int NOTE_CAP = 70000;  // attachment notes may run to 69999
constexpr int EARLY_ERR = 100;   // errors of the checks are cut to this
// At most 20 parts are taken out of an article, and at most STORED_MAX of them become group files.
constexpr int PARTS = 20;
constexpr int STORED_MAX = 10;
constexpr int ERR_BF = 5000;

void set_err(char* err, const std::string& text, int cut = ERR_BF - 1) { ncpy(err, text.c_str(), cut); }

// The values of the last header lines that begin with each name and a colon,
// in one pass over the head.
template <size_t N>
std::array<std::string, N> headers_of(const char* file, const std::array<const char*, N>& names) {
    std::array<std::string, N> values;
    MFILE* f = mem_fopen(file, "rb");
    // A file that cannot be opened gives empty values, which smtp_post_file2 answers as a missing
    // subject.
    if (!f) return values;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0]) break;
        for (size_t i = 0; i < N; i++) {
            const size_t n = strlen(names[i]);
            // The colon is looked at only after the first n characters matched, so the index stays
            // inside the line. It also keeps "From" from matching a longer name such as
            // "From-Host".
            if (strnicmp(line, names[i], static_cast<int>(n)) || line[n] != ':') continue;
            const char* v = line + n + 1;
            if (*v == ' ') v++;
            values[i] = v;
        }
    }
    mem_fclose(&f);
    return values;
}

// Lines of the text: a line ends at CR, LF, CR LF or CR CR LF; at most max characters taken.
bool next_line(const char* text, int len, int* at, std::string* line, size_t max) {
    if (*at >= len) return false;
    int p = *at;
    while (p < len && text[p] != '\r' && text[p] != '\n') p++;
    // The cut affects the returned line alone: the position moves on to the real line end, so the
    // rest of an overlong line is dropped and not returned as a line of its own.
    line->assign(text + *at, std::min(static_cast<size_t>(p - *at), max));
    // Two CRs are allowed before the LF, so "a\r\r\nb" gives "a" and "b" with no empty line
    // between them, which in a header would look like its end.
    if (p < len && text[p] == '\r') p++;
    if (p < len && text[p] == '\r') p++;
    if (p < len && text[p] == '\n') p++;
    *at = p;
    return true;
}

bool begins_i(const std::string& line, const char* prefix) { return !strnicmp2(line.c_str(), prefix); }

// The names are compared with their colon and one blank, without regard to case.
const char* const dropped_news_headers[] = {"posted: ",     "x-trace: ",         "received: ",
                                            "xref: ",       "relay-version: ",   "x-complaints-to: ",
                                            "posting-version: ", "nntp-posting-date: "};

// Keeps the part after the last slash or backslash and replaces blanks and a few signs: "docs\a
// b.txt" becomes "a_b.txt".
std::string attach_header_name(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string s = base;
    for (char& ch : s)
        if (strchr(" &$+-", ch)) ch = '_';
    return s;
}

int64_t part_bytes(const char* path) {
    // A negative size means that the file is not held in memory, and the disk is asked instead.
    const int64_t held = mem_file_size(path);
    return held >= 0 ? held : lib_file_size(path);
}

std::string peer_of(chan* c, int source) {
    // An upstream server's address says nothing about the author, so it is not used for the
    // posting limits or for cancels.
    if (!c || source == 2) return "";
    const char* ip = chan_remote_ip(c);
    return ip ? ip : "";
}

std::string trimmed(const char* v) {
    std::string s = v;
    while (!s.empty() && strchr(" \t\r\n", s.back())) s.pop_back();
    return s;
}

// The cancel of a news reader, decided before anything is stored. 1 when
// the target and its files were deleted.
int post_cancel(int gid, const char* target, uinfo* u, const std::string& peer, int source, int* temp, char* err) {
    *temp = 0;
    const int num = item_find_mid(gid, target);
    // The article may have expired or been deleted before the cancel came. As *temp is 0, the
    // sender is not told to try again.
    if (num <= 0) {
        set_err(err, std::string(lang_get("That article has been deleted")) + "\n");
        return 0;
    }
    bool allowed = u && member_can_del_item(gid, num, u->hid, u->uid, 1);
    // The second way to be allowed, for a reader without the right as a user: the setting is on
    // and the article's NNTP-Posting-Host is the address the cancel comes from.
    if (!allowed && source != 2 && ini_true(INI_nntp_cancel_from_matching_ip)) {
        char old_ip[200];
        item_get_header(gid, num, "NNTP-Posting-Host", old_ip, sizeof old_ip);
        const std::string old = trimmed(old_ip);
        imsg("old ip=[%s] new=[%s]\n", old.c_str(), peer.c_str());
        // Both must be present, or an article without the header would match a connection whose
        // address is unknown.
        allowed = !old.empty() && !peer.empty() && old == peer;
    }
    if (!allowed) {
        set_err(err, std::string(lang_get(u ? "You may not cancel that article. You can only cancel articles that were "
                                              "posted while you were authenticated with the user name and password "
                                              "you are currently using."
                                            : "You must provide your user name and password to your news reading "
                                              "program in order to be able to cancel posts.")) +
                         "\n");
        return 0;
    }
    item_del_with_files(gid, num);
    return 1;
}

} // namespace

void smtp_cat(char* bf, int* len, const char* text, int count, int capacity) {
    // One place is kept for the zero: with a capacity of 10 and 7 characters present, 2 more fit.
    // What does not fit is dropped without a sign, and a full buffer is left unchanged.
    if (count > capacity - 1 - *len) count = capacity - 1 - *len;
    if (count <= 0) return;
    memcpy(bf + *len, text, static_cast<size_t>(count));
    *len += count;
    bf[*len] = 0;
}

int smtp_post_file(chan* c, const char* file, int gid, int* temp, char* err) {
    // Mail has no authenticated user, so the poster's rights are not asked; the count, the
    // upstream feed and the footer are all on.
    return smtp_post_file2(c, file, gid, temp, err, 1, 1, nullptr, 1, 0, nullptr);
}

int smtp_post_file2(chan* c, const char* file, int gid, int* temp, char* err, int update, int feed, uinfo* u,
                    int footer, int source, const char* cancel) {
    const int from_hid = u ? u->hid : host_id();
    const int from_uid = u ? u->uid : -3;
    // Unzeroed: both are terminated where they are filled, and clearing
    // them cost more than the rest of the text's handling.
    char* in = static_cast<char*>(d_malloc_nozero(BUF));
    char* text = static_cast<char*>(d_malloc_nozero(BUF));
    // Stands as the error for exits that set none of their own, such as a work file that cannot be
    // read back.
    set_err(err, "Unknown reason");
    *temp = 0;
    imsg("smtp_post_file(%s,%d,%d,%d)\n", file, gid, update, feed);
    stopwatch w;
    lib_timer_start(&w);
    char *paths[PARTS] = {}, *types[PARTS] = {}, *names[PARTS] = {};
    int nparts = 0, result = 0;
    // The one way out, for success and failure alike. It removes the article file as well, so a
    // caller cannot use the file afterwards. nparts is 0 until the parts are extracted, so the
    // early exits free no parts.
    auto finish = [&] {
        for (int i = 0; i < nparts; i++) {
            mem_remove(paths[i]);
            d_free(paths[i]);
            d_free(types[i]);
            d_free(names[i]);
        }
        lib_timer_end(&w);
        lib_timer_tmsg(&w, "smtp_post_file2");
        mem_remove(file);
        d_free(in);
        d_free(text);
        return result;
    };
    if (!in || !text) return finish();

    gdat* gp = group_getrec(host_id(), gid);
    if (!gp) {
        set_err(err, stringf("%s (%d,%d)", lang_get("No such group"), host_id(), gid), EARLY_ERR);
        return finish();
    }
    // A copy, because other group calls follow before group_ispull needs the record.
    const gdat g = *gp;
    const auto head_values = headers_of<5>(file, {"From", "Subject", "Message-ID", "Date", "References"});
    std::string from = head_values[0], subject = head_values[1];
    const std::string &mid = head_values[2], &date = head_values[3], &refs = head_values[4];
    // Only this group is searched, so the same message can still be stored in another group. An
    // article without an id cannot be recognized as a duplicate.
    if (!mid.empty() && item_find_mid(gid, mid.c_str()) > 0) {
        imsg("Already have that message (%s)\n", mid.c_str());
        set_err(err, stringf(lang_getf("Article rejected - already have that message-id (%s)"), mid.c_str()),
                EARLY_ERR);
        return finish();
    }
    if (subject.empty()) {
        set_err(err, lang_get("Must specify a subject"), EARLY_ERR);
        return finish();
    }
    // The tag that mail copies put before the subject.
    std::string tag;
    // The tag may carry the group's full title or its title alone; the first form found is removed
    // and remembered for the header lines below.
    for (const std::string& t : {std::string("[") + g.title + "] ",
                                std::string("[") + group_just_title(host_id(), gid) + "] "}) {
        const size_t at = subject.find(t);
        // An empty title makes the tag "[] ", which is 3 characters long and must not count.
        // "[News] Hello" becomes "Hello".
        if (t.size() > 3 && at != std::string::npos) {
            subject.erase(at, t.size());
            tag = t;
            break;
        }
    }
    imsg("New Subject=[%s]\n", subject.c_str());

    std::string new_from;
    if (source == 1 && u && ini_true(INI_nntp_fix_from_line) && !user_is_exempt(u)) {
        // The user's own author text: the name alone when he has no address.
        new_from = user_posts_from(u, uinfo_display(u));
        // A line end in the author text would begin another header line, so control characters
        // become blanks.
        for (char& ch : new_from)
            if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
    }
    std::string append;
    if (source == 1 && !u) append = ini_get(INI_nntp_anonymous_from_append);
    if (source == 0) append = ini_get(INI_smtp_from_append);
    // The author text built from the user's account goes first; the addition is used only when
    // there is none.
    if (new_from.empty() && !append.empty()) {
        // The addition goes between the name and the address, so that the address stays valid. A
        // From without a bracket gets it at the end.
        const size_t lt = from.find('<');
        new_from = lt == std::string::npos ? from + " " + append
                                           : from.substr(0, lt) + " " + append + " <" + from.substr(lt + 1);
    }
    if (!new_from.empty()) from = new_from;
    if (from.empty()) {
        set_err(err, lang_get("Must specify a from field"), EARLY_ERR);
        return finish();
    }
    if (!date.empty()) {
        const int64_t t = parsedate(date.c_str());
        // A date that cannot be read is let through. One before the group's expiry time is
        // refused, since the article would be due for removal as soon as it was stored.
        if (t > 0 && t < expire_get_expire_time(group_getdays(host_id(), gid), 0)) {
            imsg("Smtp item too old (%s)\n", date.c_str());
            set_err(err, stringf("%s (%s)", lang_get("Item is too old"), lib_datetime_string(t)), EARLY_ERR);
            return finish();
        }
    }
    const std::string peer = peer_of(c, source);
    // Articles from the upstream server and from an authenticated moderator of the group skip the
    // posting limits.
    if (source != 2 && !(source == 1 && u && member_can_moderate(gid, u->hid, u->uid))) {
        char limit_err[ERR_BF] = "";
        if (!user_can_post_article(source == 1 ? u : nullptr, peer.c_str(), source == 1, limit_err)) {
            set_err(err, limit_err, EARLY_ERR);
            return finish();
        }
    }
    // A cancel is decided here: a refused one is neither stored, mailed nor fed upstream.
    if (cancel && *cancel) {
        // The cancel's own result is returned. Nothing of the cancelling article is stored, and
        // finish removes its file.
        result = post_cancel(gid, cancel, u, peer, source, temp, err);
        return finish();
    }
    *temp = 1;
    // Only a forecast: the number goes into the attachments and headers before group_additem2
    // records it, and the two are compared there. From here on, failures count as temporary unless
    // a later step says otherwise.
    const int num = group_get_next_id(gid);
    if (num < 0) {
        emsg("Failed to add item to group %d\n", gid);
        set_err(err, stringf("%s %d\n", lang_get("Failed to add item to group"), gid));
        return finish();
    }
    imsg("Storing message for group %d as item %d\n", gid, num);
    nparts = lib_extract(file, paths, types, names, PARTS);

    MFILE* f = mem_fopen(file, "rb");
    if (!f) {
        imsg("Cant open temp file %s (%s)\n", file, strerror(errno));
        return finish();
    }
    const int len = static_cast<int>(mem_fread(in, 1, READ_MAX, f));
    mem_fclose(&f);
    if (len <= 0) {
        imsg("Cant read temp file %s\n", file);
        return finish();
    }
    in[len] = 0;

    int tlen = 0;
    text[0] = 0;
    // Text beyond 69899 characters is cut without an error.
    auto put = [&](const std::string& s) { smtp_cat(text, &tlen, s.c_str(), static_cast<int>(s.size()), TEXT_CAP); };
    int at = 0;
    std::string line, poster_text = new_from;
    bool head = true, dropping = false;
    while (next_line(in, len, &at, &line, 4997)) {
        if (head) {
            // The first empty line ends the header, so the lines that are added go in just before
            // it: the replaced From and the name of the first attachment.
            if (line.empty()) {
                if (!new_from.empty()) put(stringf("From: %s\r\n", lib_truncate(new_from.c_str(), 199)));
                if (nparts > 0) put(stringf("X-Attachment: %s\n", attach_header_name(names[0]).c_str()));
                put("\n");
                head = false;
                continue;
            }
            // The continuation lines of a dropped header go with it; left alone, they would attach
            // themselves to the header before it.
            if (dropping && (line[0] == ' ' || line[0] == '\t')) continue;
            dropping = false;
            if (begins_i(line, "from: ")) {
                // The old line is left out because the replacement is written at the end of the
                // header, and two From lines must not remain.
                if (!new_from.empty()) continue;
                if (poster_text.empty()) poster_text = line.substr(6);
            }
            if (!tag.empty() && begins_i(line, "subject: ") && line.size() > 9) {
                std::string rest = line.substr(9);
                const size_t t = rest.find(tag);
                if (t != std::string::npos) {
                    size_t end = t + tag.size();
                    const std::string re = std::string(lang_get("Re:")) + " ";
                    // A reply to a tagged copy often has a second "Re: " behind the tag. "Re:
                    // [News] Re: Hello" loses the 11 characters from the bracket on and becomes
                    // "Re: Hello".
                    if (rest.compare(end, re.size(), re) == 0) end += re.size();
                    rest.erase(t, end - t);
                }
                line = (line.substr(0, 9) + rest).substr(0, 199);
            }
            bool drop = false;
            for (const char* h : dropped_news_headers)
                if (begins_i(line, h)) drop = true;
            if (drop) {
                dropping = true;
                continue;
            }
            // Each line gets a plain LF, whatever line end it came with.
            put(line + "\n");
            continue;
        }
        // A quoted unsubscribe footer is removed only as a pair. The first line is just dashes and
        // may well be ordinary text.
        if (is_smtp_footer_line1(line.c_str())) {
            imsg("found first footer line [%s]\n", line.c_str());
            // A second position is used to look ahead. It is taken over only when the next line
            // matches too; otherwise that line is read again as normal text.
            int next = at;
            std::string second;
            if (next_line(in, len, &next, &second, 4997) && is_smtp_footer_line2(second.c_str())) {
                imsg("found second footer line [%s]\n", second.c_str());
                at = next;
                continue;
            }
            imsg("abort find footer - got 2nd line=%d [%s]\n", 0, second.c_str());
        }
        put(line + "\n");
    }

    std::vector<int32_t> fids;
    int64_t total = 0;
    // Parts that were discarded with a note do not count toward the ten, so a later one can still
    // be stored.
    for (int i = 0; i < nparts && static_cast<int>(fids.size()) < STORED_MAX; i++) {
        imsg("Posting attachment[%d/%d] (%s) (%s) (%s)\n", i + 1, nparts, paths[i], types[i], names[i]);
        const int64_t size = part_bytes(paths[i]);
        // One oversized part refuses the whole article. A retry would fail in the same way, so
        // *temp goes back to 0, and the files stored for earlier parts are deleted.
        if (size > ini_get_bytes(INI_max_file_size)) {
            imsg("Unable to write item %s\n", file);
            *temp = 0;
            set_err(err, stringf(lang_getf("Attachment is too large - maximum size is %s"),
                                 lib_bytes_string(ini_get_bytes(INI_max_file_size))) +
                             std::string("\n"));
            for (int32_t id : fids) ifile_delete(gid, id);
            return finish();
        }
        std::string note;
        // Lack of disk space does not refuse the article: the part is left out and a note in the
        // text tells the readers.
        if (expire_fcan_add(size)) {
            const int id = ifile_add(paths[i], from_hid, -1, gid, from.c_str(), subject.c_str(), num, names[i],
                                     types[i]);
            if (id >= 1) {
                fids.push_back(id);
                total += size;
                imsg("add file %d\n", id);
            } else {
                note = stringf(lang_getf("Attachment (%s) discarded - failed to save to disk\n"), names[i]);
            }
        } else {
            note = stringf(lang_getf("Attachment (%s) discarded - would use too much disk space\n"), names[i]);
        }
        if (!note.empty()) smtp_cat(text, &tlen, note.c_str(), static_cast<int>(note.size()), NOTE_CAP);
    }

    int parent = 0;
    if (!refs.empty()) {
        std::string last;
        for (size_t p = 0; p < refs.size();) {
            // The last id in References is the article being answered: "<a@x> <b@x>" gives <b@x>.
            const size_t e = refs.find_first_of(" \t,\r\n", p);
            const std::string word = refs.substr(p, e == std::string::npos ? std::string::npos : e - p);
            if (!word.empty()) last = word;
            if (e == std::string::npos) break;
            p = e + 1;
        }
        // An unknown parent becomes 0, and the article is stored as a reply to none. The subject
        // is not tried then, because an article with References does not reach the other branch.
        parent = std::max(0, item_find_mid(gid, last.c_str()));
        imsg("Got ref=%d\n", parent);
    } else if (ini_true(INI_subject_threading)) {
        // Searches the rewritten text, where the mail tag is already gone from the subject, so a
        // reply by mail can find the thread it belongs to.
        const char* s = strstri(text, "subject:");
        if (s) {
            s += 8;
            while (*s == ' ') s++;
            const std::string subj(s, strcspn(s, "\r\n"));
            parent = std::max(0, item_find_subject(gid, subj.c_str()));
        }
    }
    const std::string full = nntp_add_headers(text, host_id(), gid, num, 0, parent, 0);
    const int stored_num = group_additem2(gid, update);
    // Another article may have taken the number in the meantime. The headers and files already
    // carry num, so nothing can be stored under a different one and all of it is undone.
    if (stored_num != num) {
        // Its number not recorded, an article would share it with the next.
        if (stored_num > 0) group_unadditem2(gid, update);
        for (int32_t id : fids) ifile_delete(gid, id);
        emsg("Failed to add item to group %d\n", gid);
        set_err(err, stringf("%s %d\n", lang_get("Failed to add item to group"), gid));
        return finish();
    }
    const int tell = feed && group_ispull(&g) ? 1 : 0;
    item_parameters p;
    item_parameters_clear(&p);
    p.from_hid = from_hid;
    p.from_uid = from_uid;
    p.reply = parent;
    p.num_fids = static_cast<int32_t>(fids.size());
    // Points into fids, which must not change until item_put_tof has returned.
    p.fids = fids.data();
    p.attach_bytes = static_cast<int32_t>(total);
    p.add_footer = footer;
    p.is_discussion = 1;
    p.tell_pull = tell;
    p.log_post = 1;
    p.moderate = 1;
    if (!item_put_tof(gid, stored_num, full.c_str(), static_cast<int>(full.size()), &p, temp)) {
        // Undoes both earlier steps, so that a failed write leaves neither a counted item without
        // text nor files without an article.
        group_unadditem2(gid, update);
        for (int32_t id : fids) ifile_delete(gid, id);
        imsg("Unable to write item %s\n", file);
        set_err(err, stringf("%s - %s\n", lang_get("Unable to write item"), item_err()));
        return finish();
    }
    result = 1;
    return finish();
}

namespace {

// The name of a header line before its colon, or empty.
std::string header_name(const std::string& line) {
    // A line without a colon gives an empty name, and smtp_post_fix_headers copies such a line
    // without treating it as a header.
    const size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

// A folded header's value, its lines joined as RFC 5322 unfolds them.
std::string unfolded_value(const std::vector<std::string>& lines) {
    std::string v = lines[0].substr(lines[0].find(':') + 1);
    // The lines are joined as they are; the blank that begins a continuation line remains and
    // separates the words.
    for (size_t i = 1; i < lines.size(); i++) v += lines[i];
    return v;
}

// Mail without a Content-Type is plain text by default, so an empty type counts as text.
bool is_text_type(const std::string& type) { return type.empty() || !strnicmp2(type.c_str(), "text/"); }

// The media type of a Content-Type value, without its parameters and blanks.
std::string media_type(const std::string& value) {
    // "text/plain; charset=x" gives "text/plain". The transfer encoding is read through this
    // function too, which strips its blanks.
    std::string t = value.substr(0, value.find(';'));
    const size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    t.erase(0, b);
    while (!t.empty() && strchr(" \t", t.back())) t.pop_back();
    return t;
}

} // namespace

int smtp_post_fix_headers(const char* file, const char* const* drop, int ndrop, chan* c) {
    // The result is written beside the original and renamed over it at the end, so a failure on
    // the way leaves the article as it was.
    const std::string fresh = std::string(file) + "_new";
    // A mail held in memory is rewritten in memory: no file is made for it.
    const bool held = mem_file_size(file) >= 0;
    MFILE* in = mem_fopen(file, "rb");
    if (!in) return 0;
    MFILE* out = mem_fopen(fresh.c_str(), held ? "wm" : "wb");
    if (!out) {
        mem_fclose(&in);
        return 0;
    }
    // The header as logical lines, each with its continuation lines.
    std::vector<std::vector<std::string>> head;
    char line[5000];
    while (mem_fgets(line, sizeof line, in)) {
        line[strcspn(line, "\r\n")] = 0;
        // The empty line is consumed here, so the loop over the body further down starts at its
        // first line.
        if (!line[0]) break;
        if ((line[0] == ' ' || line[0] == '\t') && !head.empty()) head.back().emplace_back(line);
        else head.push_back({line});
    }
    // Other encodings, such as 7bit and 8bit, need no decoding and stay plain.
    enum { plain, base64, qp } coding = plain;
    std::string type, charset;
    for (const auto& h : head) {
        const std::string name = header_name(h[0]);
        if (!stricmp(name.c_str(), "Content-Transfer-Encoding")) {
            const std::string v = media_type(unfolded_value(h));
            if (!stricmp(v.c_str(), "base64")) coding = base64;
            else if (!stricmp(v.c_str(), "quoted-printable")) coding = qp;
        } else if (!stricmp(name.c_str(), "Content-Type") && type.empty()) {
            const std::string v = unfolded_value(h);
            type = media_type(v);
            charset = mime_param(v.c_str(), "charset");
        }
    }
    // A text body is stored as UTF-8, converted from its declared set; a
    // multipart body's text part is converted where the parts are taken apart.
    const bool convert = is_text_type(type);
    bool have_date = false;
    for (const auto& h : head) {
        const std::string name = header_name(h[0]);
        if (name.empty()) {
            for (const std::string& l : h) mem_fprintf(out, "%s\n", utf8_repair(l.data(), l.size()).c_str());
            continue;
        }
        bool dropped = false;
        for (int i = 0; i < ndrop; i++)
            if (!stricmp(name.c_str(), drop[i])) dropped = true;
        if (dropped) continue;
        const char* n = name.c_str();
        if (!stricmp(n, "date")) {
            const int64_t t = parsedate(h[0].c_str() + name.size() + 1);
            // have_date stays 0 here, so the current time is written in its place after the loop.
            if (t > time_now()) continue;
            have_date = true;
        } else if (!stricmp(n, "Content-Transfer-Encoding") && coding != plain) {
            // The body is decoded below; with the header kept, a reader would decode it a second
            // time.
            continue;
        } else if (!stricmp(n, "nntp-posting-host") && c) {
            // The sender's own claim is not kept when the connection can tell the address, since
            // post_cancel compares this header.
            continue;
        } else if (!stricmp(n, "subject") || !stricmp(n, "from") || !stricmp(n, "to") || !stricmp(n, "cc")) {
            // Decoded headers are stored on one line, in UTF-8.
            std::string v = unfolded_value(h);
            if (!v.empty() && v[0] == ' ') v.erase(0, 1);
            const std::string decoded = mail_header_decode(v.c_str(), stricmp(n, "subject") != 0);
            mem_fprintf(out, "%s: %s\n", n, decoded.c_str());
            continue;
        } else if (!stricmp(n, "Content-Type") && convert && !type.empty()) {
            // Only the type is kept. The old charset would be wrong after the conversion, and the
            // other parameters go with it.
            mem_fprintf(out, "%s: %s; charset=utf-8\n", n, utf8_repair(type.data(), type.size()).c_str());
            continue;
        }
        for (const std::string& l : h) mem_fprintf(out, "%s\n", utf8_repair(l.data(), l.size()).c_str());
    }
    if (!have_date) mem_fprintf(out, "Date: %s\n", lib_nntp_date());
    const std::string peer = c && chan_remote_ip(c) ? chan_remote_ip(c) : "";
    // The loopback address says nothing about where the article came from and is left out.
    if (c && !peer.empty() && peer != "127.0.0.1") mem_fprintf(out, "NNTP-Posting-Host: %s\n", peer.c_str());
    mem_fprintf(out, "\n");
    std::string body;
    char bytes[5000];
    while (mem_fgets(line, sizeof line, in)) {
        if (coding == base64) {
            line[strcspn(line, "\r\n")] = 0;
            // Each line is decoded by itself. Four characters give at most three bytes, so a
            // buffer as large as the line is enough.
            const int k = decode_base64(line, bytes);
            if (k > 0) body.append(bytes, static_cast<size_t>(k));
        } else if (coding == qp) {
            line[strcspn(line, "\r\n")] = 0;
            const int k = decode_quoted_printable(line, bytes, sizeof bytes);
            if (k > 0) body.append(bytes, static_cast<size_t>(k));
        } else {
            line[strcspn(line, "\r\n")] = 0;
            body += line;
            body += '\n';
        }
    }
    // The decoded data may end without a line end, so one is added.
    if (coding == base64) body += '\n';
    // The charset comes after the transfer encoding, because it describes the decoded bytes. A set
    // that cannot be converted leaves the body as it was, with invalid UTF-8 repaired.
    if (convert) {
        std::string text;
        if (!charset_to_utf8(charset.c_str(), body.data(), body.size(), &text)) text = utf8_repair(body.data(), body.size());
        body.swap(text);
    }
    mem_fwrite(body.data(), 1, body.size(), out);
    mem_fclose(&in);
    // The close is checked because a write error may show up only then. A cut copy must not
    // replace the article.
    const bool ok = mem_fclose(&out) == 0;
    if (!ok || mem_rename(fresh.c_str(), file, held ? 1 : 0) != 0) {
        mem_remove(fresh.c_str());
        return 0;
    }
    return 1;
}
