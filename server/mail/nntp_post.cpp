// POST: a news reader's article collected into a work file and handed to
// the posting core once per target group.
#include "nntp_int.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "lib_time.h"
#include "member.h"
#include "mfile.h"
#include "smtp.h"
#include "timer.h"
#include "umsg.h"
#include "vars.h"
#include "chan.h"
#include "tcplib.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The counter of made message ids goes on across restarts: a run starts
// past every number an earlier one may have given, as two runs within one
// second would otherwise give the same ids. Numbers are taken a block at a
// time, the block's end saved before the first of it is used.
constexpr int32_t MID_BLOCK = 1000;
// The last number given in this run; the saved mark in vars is the end of the block it belongs to.
int32_t mid_counter = 0;
bool mid_counter_loaded = false;

// From a saved mark of 2000 the first call gives 2001 and saves 3000, and the next 999 calls save
// nothing. If the server stops at 2500, the next run starts at 3001: numbers are skipped, none is
// repeated.
int32_t next_mid_number() {
    if (!mid_counter_loaded) {
        mid_counter = vars[VAR_NEWS_MID_MARK] > 0 ? vars[VAR_NEWS_MID_MARK] : 0;
        mid_counter_loaded = true;
    }
    // Far past any id of the same second: begun again.
    if (mid_counter >= INT32_MAX - MID_BLOCK) mid_counter = 0;
    // After the counter has begun again it lies far below the old mark, so the first test would
    // not fire; the second one brings the mark down to the new block.
    if (++mid_counter > vars[VAR_NEWS_MID_MARK] || vars[VAR_NEWS_MID_MARK] >= INT32_MAX - MID_BLOCK) {
        vars[VAR_NEWS_MID_MARK] = mid_counter + MID_BLOCK - 1;
        if (!vars_save()) emsg("Could not keep the message-id counter: ids after a restart may repeat\n");
    }
    return mid_counter;
}

// Limit for one post in bytes: a file limit of 10,000,000 gives 20,100,000. nntp_data_line
// compares it with a count that leaves out line ends.
int64_t max_in() { return 2 * ini_get_bytes(INI_max_file_size) + 100000; }

// Keeps the setting between 1 and 100: 0 becomes 1 and 500 becomes 100, so a post to one group is
// possible whatever is set.
int max_cross_post() {
    int64_t v = ini_get_int(INI_max_cross_post);
    return static_cast<int>(v < 1 ? 1 : v > 100 ? 100 : v);
}

// Ids made within the same second differ by the counter alone.
std::string make_mid() {
    std::string m = stringf("<A921.%d.%d@%s>", static_cast<int>(time_now()), next_mid_number(), lib_host_name());
    if (m.size() > 199) m.resize(199);
    return m;
}

// Takes the text behind "Control: " or "Subject: cmsg ". From "cancel <a@b>" it keeps "<a@b>" for
// nntp_postit; other control words set nothing, and the line still goes into the file like any
// header.
void control_message(nntp_client* n, const char* text) {
    if (strnicmp2(text, "cancel ")) return;
    n->cancel = 1;
    ncpy(n->cancel_target, text + 7, NNTP_NAME_MAX);
    tmsg("nntp_cancel (%s)\n", n->cancel_target);
}

void write_line(nntp_client* n, const char* line, size_t len) {
    mem_fwrite(line, 1, len, n->post);
    mem_fwrite("\n", 1, 1, n->post);
}

// The value of a header of a file (case-blind name with its colon); "" when absent.
std::string fgethead(const char* path, const char* name) {
    // Stops at the first blank line, so body text that looks like a header is not taken. The first
    // match wins, and the one character after the colon is skipped: "Newsgroups: a,b" gives "a,b".
    MFILE* f = mem_fopen(path, "r");
    if (!f) return "";
    std::string value;
    const size_t len = strlen(name);
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0]) break;
        if (!strnicmp(line, name, static_cast<int>(len))) {
            const char* v = line + len;
            if (*v) v++;
            value = v;
            break;
        }
    }
    mem_fclose(&f);
    return value;
}

// The post's files are synced (ok) or it was cut back: its answer now.
void post_synced(int chan_id, int, int ok, int, const char*) {
    // The wait holds the channel's id and not a pointer, since the connection may have ended
    // before the answer comes; then there is nobody to tell. parked is cleared before nntp_resume,
    // because lines wait as long as it is set.
    chan* c = chan_find(chan_id);
    nntp_client* n = c ? nntp_client_of(c) : nullptr;
    if (!n || !n->parked) return;
    n->parked = 0;
    nntp_command_begin(n, "POST");
    if (ok) e_printf(c, "240 %s\r\n", lang_get("Article posted ok"));
    else e_printf(c, "441 %s\r\n", lang_get("Unable to write item"));
    nntp_command_end();
    nntp_resume(n);
}

} // namespace

// Opens the connection's work file, named by its slot, and switches to data lines. The state
// changes last, so a refused POST leaves the connection reading commands.
void nntp_post(nntp_client* n) {
    if (n->post) {
        e_printf(n->c, "503 Temp file already open\r\n");
        return;
    }
    if (!n->u && !ini_true(INI_nntp_anonymous_posting)) {
        e_printf(n->c, "440 %s\r\n", lang_get("Anonymous NNTP posting is not allowed"));
        return;
    }
    const std::string path = file_nntp(nntp_slot_of(n));
    n->post = mem_fopen(path.c_str(), "wm"); // held in memory while it is posted
    if (!n->post) {
        e_printf(n->c, "503 %s (%s) (%s)\r\n", lang_get("Cannot open"), file_shown(path.c_str()), strerror(errno));
        return;
    }
    n->in_headers = 1;
    n->has_mid = n->cancel = 0;
    n->cancel_target[0] = 0;
    e_printf(n->c, "340 Command DATA Start mail input; end with <CRLF>.<CRLF>\r\n");
    n->bytes = 0;
    n->too_large = 0;
    n->state = NNTP_DATA;
}

// Does nothing when no post is open, so it can be called for a connection in whatever state it
// ends.
void nntp_post_abort(nntp_client* n, int slot) {
    if (!n->post) return;
    mem_fclose(&n->post);
    n->post = nullptr;
    mem_remove(file_nntp(slot));
}

// Collects one line of the article, or at "." closes the file, posts it and answers. The "." test
// comes before the doubled dot is undone, so a body line of one dot, which arrives as "..", does
// not end the post.
void nntp_data_line(nntp_client* n, const char* line) {
    if (!strcmp(line, ".")) {
        const std::string path = file_nntp(nntp_slot_of(n));
        bool written = true;
        // Buffered data may fail to be written as late as the close, so its result decides whether
        // the file may be posted.
        if (n->post) written = mem_fclose(&n->post) == 0;
        n->post = nullptr;
        nntp_command_begin(n, "POST");
        // An oversized post is refused here and not at the line that passed the limit, because the
        // client sends through to the "." before it looks for a reply.
        if (n->too_large) {
            e_printf(n->c, "441 %s\r\n", lang_stringf("Article too large. Maximum allowed is %s", lib_bytes_string(max_in())));
        } else if (!written) {
            e_printf(n->c, "441 %s\r\n", lang_stringf("Can't write %s", file_shown(path.c_str())));
        } else {
            char err[5000] = "";
            // Taken before nntp_postit stores anything; taken later, the mark would already lie
            // behind the new article.
            const long mark = umsg_append_mark();
            if (nntp_postit(n, err)) {
                // Posted is answered once the article is on disk; the lines behind wait.
                if (umsg_park_for_sync(n->c->id, 0, mark, 240, "", post_synced)) {
                    // While parked no answer has been sent yet: post_synced sends the 240 or 441
                    // and lets the lines behind it run. When no wait is set up, the 240 goes out
                    // at once below.
                    n->parked = 1;
                    n->c->read_paused = 1;
                    tcp_chan_changed(n->c);
                } else {
                    e_printf(n->c, "240 %s\r\n", lang_get("Article posted ok"));
                }
            } else {
                err[strcspn(err, "\r\n")] = 0; // one reply line
                e_printf(n->c, "441 %s\r\n", err);
            }
        }
        mem_remove(path.c_str());
        nntp_command_end();
        n->state = NNTP_COMMAND;
        return;
    }
    // Once the post is too large its remaining lines are swallowed up to the ".", so they are not
    // taken for commands.
    if (!n->post || n->too_large) return;
    size_t len = strlen(line);
    if (n->in_headers) {
        if (!strnicmp2(line, "message-id: ")) n->has_mid = 1;
        if (!strnicmp2(line, "control: ")) control_message(n, line + 9);
        else if (!strnicmp2(line, "subject: cmsg ")) control_message(n, line + 14);
        // The blank line ends the headers. A missing Message-ID is written just before it, and so
        // becomes the last header; the blank line itself is written further down.
        if (!len) {
            n->in_headers = 0;
            if (!n->has_mid) {
                const std::string h = "Message-ID: " + make_mid();
                write_line(n, h.c_str(), h.size());
                n->has_mid = 1;
            }
        }
    }
    // Undoes the sender's dot doubling: "..sig" is stored as ".sig".
    if (line[0] == '.' && line[1] == '.') {
        line++;
        len--;
    }
    if (n->bytes + static_cast<int64_t>(len) < max_in()) {
        write_line(n, line, len);
        n->bytes += static_cast<int64_t>(len);
    } else {
        n->too_large = 1;
    }
}

// Posts the finished work file to the groups its Newsgroups header names. All names are checked
// before the first article is stored, so one bad name refuses the whole post. On 0, err holds the
// text for the 441 reply.
int nntp_postit(nntp_client* n, char* err) {
    const std::string path = file_nntp(nntp_slot_of(n));
    static const char* const drop[] = {"xref", "date"};
    smtp_post_fix_headers(path.c_str(), drop, 2, n->c);
    // Found in any case: readers write the header name as they like.
    std::string groups = fgethead(path.c_str(), "Newsgroups:");
    const int most = max_cross_post();
    std::vector<std::string> names;
    char* tokens[1002];
    // The tokens point into groups, which must stay unchanged while they are read. "a,b a" yields
    // a and b: a repeated name is skipped, so it neither posts twice nor counts toward the limit.
    const int k = token_split(groups.data(), tokens, " ,\r\n", 1001);
    for (int i = 0; i < k; i++) {
        bool seen = false;
        for (const std::string& s : names) seen = seen || s == tokens[i];
        if (seen) continue;
        if (static_cast<int>(names.size()) >= most) {
            ncpy(err, lang_stringf("Posting failed, can not post to more than %d groups", most), 4999);
            return 0;
        }
        names.emplace_back(tokens[i]);
    }
    if (names.empty()) {
        ncpy(err, lang_get("Posting failed, no news groups specified"), 4999);
        return 0;
    }
    const int uhid = n->u ? n->uhid : -1, uid = n->u ? n->uid : -1;
    std::vector<int> gids;
    for (const std::string& name : names) {
        const gdat* g = group_find_nntp_title(name.c_str(), 1, 0);
        const char* why = nullptr;
        if (!g || g->hid != host_id()) why = "Posting failed, no such group";
        else if (!group_isnntp(g)) why = "Posting failed, group is not accessible via nntp";
        else if (!member_can_post(g->gid, uhid, uid)) why = "Posting failed, you aren't allowed to post to that group";
        if (why) {
            nsprintf(err, 4999, "%s (%s)", lang_get(why), name.c_str());
            return 0;
        }
        gids.push_back(g->gid);
    }
    int posted = 0;
    for (int gid : gids) {
        std::string file = path;
        char core_err[5000] = "";
        int temp = 0, ok = 1;
        // With several groups each posting works on its own copy, so changes made to the file for
        // one group do not reach the next.
        if (gids.size() > 1) {
            file = lib_temp_file();
            ok = lib_file_copy2(path.c_str(), file.c_str(), 1);
            if (!ok) ncpy(core_err, lang_stringf("Can't write %s", file_shown(file.c_str())), 4999);
        }
        if (ok)
            ok = smtp_post_file2(n->c, file.c_str(), gid, &temp, core_err, 1, 1, n->u, 1, 1,
                                 n->cancel ? n->cancel_target : nullptr);
        if (file != path) mem_remove(file.c_str());
        // Groups already served keep the article. If the third of three fails, the message says it
        // was posted to 2 groups and adds the cause; if the first fails, the cause stands alone.
        if (!ok) {
            if (!posted) ncpy(err, core_err, 4999);
            else ncpy(err, lang_stringf("Article posted to %d groups (%s)", posted, core_err), 4999);
            return 0;
        }
        posted++;
    }
    return 1;
}
