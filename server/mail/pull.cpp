/*
 * Exchanges news with one upstream NNTP server, acting as its client. pull_file appends articles
 * to pull.que, and pull_idle opens a connection when the pull time has come or the queue holds
 * something. pull_read_line then runs the dialogue as a state machine fed by the server's lines:
 * greeting, optional login, queued posts, then the pulled groups and their new articles. All of
 * this shares the one record P, so there is one dialogue at a time, and P.chan_id tells its
 * channel from others. A received article moves its group's position on once it is stored, already
 * known or discarded, so a broken session resumes where it stopped.
 */
#include "pull.h"

#include "chan.h"
#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mail_link.h"
#include "mfile.h"
#include "safe.h"
#include "smtp.h"
#include "tcplib.h"
#include "timer.h"
#include "umsg.h"
#include "user_rights.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unistd.h>

namespace {

// POST_START, NEXT_GROUP, NEXT_ARTICLE and FINISH act at once, without a line from the server; the
// other states, apart from IDLE, wait for one.
enum {
    PULL_IDLE = 0,
    PULL_GREETING = 1,
    PULL_USER_SENT = 2,
    PULL_PASS_SENT = 3,
    PULL_MODE_SENT = 4,
    PULL_POST_START = 5,
    PULL_POST_SENT = 6,
    PULL_ARTICLE_SENT = 7,
    PULL_NEXT_GROUP = 8,
    PULL_GROUP_SENT = 9,
    PULL_LISTGROUP_SENT = 10,
    PULL_LISTGROUP_DATA = 11,
    PULL_NEXT_ARTICLE = 12,
    PULL_ARTICLE_REQUESTED = 13,
    PULL_ARTICLE_DATA = 14,
    PULL_FINISH = 15
};

// Most article numbers taken from a group in one visit; the position stays behind the rest, so a
// later visit gets them.
constexpr int LIST_MAX = 499;
// Seconds until the next attempt: after a failed dialogue, after a failed connect or sync, and
// when pull_host is unset or malformed.
constexpr int HOLD_FAILED = 180, HOLD_CONNECT = 60, HOLD_NO_HOST = 600;
constexpr int CHUNK = 5000;

// Starts zeroed, which means idle with no hold, so the first pull_idle may connect. pull_wait
// holds off any connection, while suck_time is when the next timed pull is due. eupto and new_upto
// are byte offsets in pull.que; curupto is an article number upstream, the next one wanted.
struct {
    int estate;
    int sending;
    int64_t pull_wait;
    int64_t suck_time;
    int chan_id;
    FILE* tmp;         // pull.tmp while an article is received
    int tmp_failed;    // a write to it failed
    long eupto;        // offset of the next article to send
    long new_upto;     // offset after the article being sent
    int curhid, curgid, curupto;
    char curtitle[100];
    long sf_pos;       // the group scan's position, 0 when none runs
    int list[LIST_MAX];
    int nlist, next;
    int receiving;     // upstream number of the article being received
    int do_renumber_now, renumber_now;
    int heard;         // the dialogue got a line from the upstream server
} P = {};

// Copies of the work-folder paths: file_work hands out a buffer that its next
// call overwrites, and the posting core calls it while it holds our path.
const char* work_path(char (&bf)[5000], const char* name) {
    ncpy(bf, file_work(name), sizeof bf - 1);
    return bf;
}
// The three path functions own one buffer each, so the queue's path stays valid while the path of
// pull.upto or pull.tmp is made.
const char* que_path() {
    static char bf[5000];
    return work_path(bf, "pull.que");
}
const char* upto_path() {
    static char bf[5000];
    return work_path(bf, "pull.upto");
}
const char* tmp_path() {
    static char bf[5000];
    return work_path(bf, "pull.tmp");
}

// Does nothing when no article is being received, so each way out of a dialogue can call it.
void close_tmp() {
    if (P.tmp) my_fclose(&P.tmp);
    P.tmp = nullptr;
}

// Whether pull.que holds an article after the pull.upto offset; when not,
// both files go.
int pull_getone() {
    // Sets P.eupto as a side effect, which send_queued relies on. The two files must go together:
    // an old offset left beside a new queue would skip the articles at its start.
    FILE* f = my_fopen(que_path(), "rb");
    if (!f) return 0;
    P.eupto = mlink_read_upto(upto_path());
    dmsg("pull seek to %ld\n", P.eupto);
    std::string line;
    const bool more = fseek(f, P.eupto, SEEK_SET) == 0 && mlink_read_line(f, &line);
    my_fclose(&f);
    if (!more) {
        mem_remove(que_path());
        mem_remove(upto_path());
        return 0;
    }
    dmsg("Found pull_que file, seeked %ld\n", P.eupto);
    dmsg("pull_getone, found a message to send\n");
    return 1;
}

// A request becomes active when a dialogue opens, so one made in the middle of a session waits for
// the next and covers all its groups.
void pull_starting() {
    if (!P.do_renumber_now) return;
    wmsg("Starting NNTP group renumbering now\n");
    P.renumber_now = 1;
}

// Reached when the group scan is through. A session that fails before leaves both flags set, and
// the next one does the renumbering again.
void pull_finished() {
    if (!P.renumber_now) return;
    wmsg("Finished NNTP group renumbering\n");
    P.renumber_now = 0;
    P.do_renumber_now = 0;
}

// Ends the dialogue and holds the next one off.
void fail(chan* c, int hold) {
    // c may be null when the channel is already gone. chan_id is cleared before the close, so
    // pull_close then treats the channel as a foreign one and leaves the hold set here alone.
    P.estate = PULL_IDLE;
    P.pull_wait = time_now() + hold;
    close_tmp();
    P.chan_id = 0;
    if (c) chan_do_close(c);
}

void set_position(int n) {
    // The position in memory moves even if storing it fails, so the running session goes on; after
    // that failure a later session may start from the older stored one.
    P.curupto = n;
    if (!group_setupto(P.curhid, P.curgid, n)) emsg("pull cannot store the position %d of group %d\n", n, P.curgid);
}

// The next pulled group of this server; false when the scan is through.
bool pull_next_gid() {
    // Threads the group just finished before moving on. sf_pos keeps the scan's place between
    // calls, so each call yields one group; at the end it returns to 0 and the next scan starts
    // afresh.
    if (P.curgid > 0) pull_thread_group(P.curhid, P.curgid);
    P.curgid = 0;
    if (!P.sf_pos) P.sf_pos = group_scan2_start();
    char title[100];
    int hid = 0, gid = 0;
    while (P.sf_pos) {
        gdat* g = group_scan2_next(&P.sf_pos, title, &hid, &gid);
        if (!g) break;
        if (hid != host_id() || !(group_ispull(g) || group_ispullonly(g))) continue;
        P.curhid = hid;
        P.curgid = gid;
        P.curupto = g->pull_upto;
        // The news name is the title up to its first blank or tab, at most 99 bytes: "comp.lang.c
        // About C" is requested as "comp.lang.c".
        ncpy(P.curtitle, title, static_cast<int>(strcspn(title, " \t") < 99 ? strcspn(title, " \t") : 99));
        imsg("pull_next_gid success (%d:%d)\n", hid, gid);
        return true;
    }
    P.sf_pos = 0;
    return false;
}

// Sends the article at eupto of pull.que, whole lines as they stand (dots
// already doubled), up to its "." line; false when the queue cannot be read.
bool send_queued(chan* c) {
    // new_upto receives the offset behind the article. It is not saved here but when the server
    // has answered, so an article cut off by a lost connection is sent again.
    if (mlink_send_queued(c, que_path(), P.eupto, nullptr, &P.new_upto)) return true;
    emsg("pull data bad (%s)\n", strerror(errno));
    return false;
}

// Stored articles whose sync is still out: group and upstream number, by
// the number the wait was parked with.
struct unsynced {
    int hid, gid, num;
};
// Holds what is needed to step back if a sync fails, since by then the session may be in another
// group or over.
std::unordered_map<int, unsynced> waiting_sync;
int next_wait = 1;

// A pulled article was cut back after its sync failed: the position goes
// back before it and the session ends, so the next pull fetches it again
// (what was stored behind it is known by its Message-ID).
void pulled_synced(int chan_id, int ctx, int ok, int, const char*) {
    // The entry goes whatever the outcome, and an unknown number is ignored.
    auto it = waiting_sync.find(ctx);
    if (it == waiting_sync.end()) return;
    const unsynced u = it->second;
    waiting_sync.erase(it);
    if (ok) return;
    wmsg("Pulling news group from external NNTP server. Article %d of group %d could not be synced; it is "
         "fetched again\n",
         u.num, u.gid);
    const gdat* g = group_getrec(u.hid, u.gid);
    // The position is moved back but never forward: if 41 and 42 both fail with the position at
    // 43, the first answer sets 41 and the second leaves it there.
    if (g && g->pull_upto > u.num && !group_setupto(u.hid, u.gid, u.num))
        emsg("pull cannot store the position %d of group %d\n", u.num, u.gid);
    // The session ends if it is still in that group, because its list of numbers has already
    // passed the article. In another group the stored position is enough.
    if (P.chan_id == chan_id && P.curgid == u.gid) {
        P.curupto = u.num;
        fail(chan_find(chan_id), HOLD_CONNECT);
    }
}

// The received article is complete in pull.tmp: posted unless it is there
// already. False when the dialogue must end (a temporary refusal).
bool store_received(chan* c) {
    // P.receiving is the upstream number; the position becomes that number plus one on success, on
    // a known Message-ID and on a final refusal.
    const int num = P.receiving;
    // The group has gone since the scan found it: the article is dropped and the dialogue goes on.
    if (!group_getrec_fast(P.curhid, P.curgid)) return true;
    if (pull_got_mid(tmp_path())) {
        dmsg("pull already has item %d\n", num);
        set_position(num + 1);
        return true;
    }
    static const char* const drop[] = {"xref"};
    if (!smtp_post_fix_headers(tmp_path(), drop, 1, nullptr)) {
        emsg("Cannot store incoming message (%s) %s\n", tmp_path(), strerror(errno));
        return false;
    }
    int temp = 0;
    char err[5000] = "";
    const long mark = umsg_append_mark();
    if (smtp_post_file2(c, tmp_path(), P.curgid, &temp, err, 0, 0, nullptr, ini_true(INI_pull_add_footers), 2,
                        nullptr)) {
        // The position moves on before the sync is confirmed, so fetching need not wait for the
        // disk; pulled_synced takes it back if the sync fails.
        set_position(num + 1);
        const int id = next_wait++;
        if (umsg_park_for_sync(c ? c->id : -1, id, mark, 0, "", pulled_synced))
            waiting_sync[id] = {P.curhid, P.curgid, num};
        return true;
    }
    // A temporary error ends the dialogue with the position unchanged. A final refusal passes the
    // article instead, as it would otherwise be fetched and refused at every pull and block the
    // group.
    if (temp) {
        // The position stays before it, so the next pull fetches it again.
        wmsg("Pulling news group from external NNTP server. Unable to store item (%s)\n", err);
        return false;
    }
    imsg("Discarding item (%s)\n", err);
    set_position(num + 1);
    return true;
}

// An address news servers take: a dot-atom, '@', and a domain of two labels or more.
bool address_ok(const char* address) {
    const std::string a = address ? address : "";
    const size_t at = a.rfind('@');
    if (at == std::string::npos) return false;
    auto dot_atom = [](const std::string& s, const char* extra) {
        if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string::npos) return false;
        for (char ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)) && ch != '.' && !strchr(extra, ch)) return false;
        return true;
    };
    const std::string domain = a.substr(at + 1);
    return dot_atom(a.substr(0, at), "!#$%&'*+-/=?^_`{|}~") && dot_atom(domain, "-") &&
           domain.find('.') != std::string::npos;
}

// The cast matters: where char is signed, a byte such as 0xC3 is negative and would never compare
// as 0x80 or more.
bool has_8bit(const std::string& s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) return true;
    return false;
}

// Text of the store as RFC 2047 words (Q, UTF-8, the store's character set;
// older text in another set through Windows-1252), each at most 75
// characters and never split inside a character: news servers refuse 8-bit
// header bytes.
std::string utf8_words(const std::string& stored) {
    // "Zoë B" becomes "=?UTF-8?Q?Zo=C3=AB_B?=": a blank is written as "_", and bytes outside the
    // small plain set as "=" and two hex digits.
    const std::string text = utf8_repair(stored.data(), stored.size());
    const std::string open = "=?UTF-8?Q?", close = "?=";
    std::string out, word;
    // Finishes the current word. The blank put between two words is dropped by readers that decode
    // them, so it adds nothing to the text; real blanks travel inside the words as "_".
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += open + word + close;
        word.clear();
    };
    for (size_t i = 0; i < text.size();) {
        // Counts the bytes of one UTF-8 character: the first and the continuation bytes (10xxxxxx)
        // behind it.
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) n++;
        std::string piece;
        for (size_t k = i; k < i + n; k++) {
            const char c = text[k];
            const auto ch = static_cast<unsigned char>(c);
            char hex[4];
            if (ch == ' ') piece += '_';
            else if (ch < 0x80 && (isalnum(ch) || strchr("!*+-/", c))) piece += c;
            else {
                snprintf(hex, sizeof hex, "=%02X", ch);
                piece += hex;
            }
        }
        // The frame takes 10 + 2 characters, which leaves 63 for text. A three-byte character
        // needs 9, so at 57 the word is closed first and the character begins the next one whole.
        if (word.size() + piece.size() > 75 - open.size() - close.size()) flush();
        word += piece;
        i += n;
    }
    flush();
    return out;
}

// A header line of the fed copy with its 8-bit text encoded (a folded line
// keeps its leading blank).
std::string header_line_encoded(const std::string& bare) {
    // Called for lines with 8-bit bytes, so a folded line has some text behind its blanks and the
    // search finds it.
    if (bare[0] == ' ' || bare[0] == '\t') {
        const size_t text = bare.find_first_not_of(" \t");
        return bare.substr(0, text) + utf8_words(bare.substr(text));
    }
    // The name stays readable and the value is encoded: "Subject: Grüße" becomes "Subject:
    // =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=". A line without a colon is encoded whole.
    const size_t colon = bare.find(':');
    if (colon == std::string::npos) return utf8_words(bare);
    const size_t value = bare.find_first_not_of(" \t", colon + 1);
    return bare.substr(0, colon) + ": " + utf8_words(value == std::string::npos ? "" : bare.substr(value));
}

// This server's domain under the top level ".invalid", which no mail reaches.
std::string unreachable_domain() {
    // "news.example.org:8080/x" gives "news.example.org.invalid" and an empty setting
    // "localhost.invalid". Leading and doubled dots are left out and the suffix adds a second
    // label, so the result has the form address_ok asks for.
    std::string d;
    const char* set = ini_get(INI_domain);
    for (const char* p = set; *p && *p != ':' && *p != '/'; p++)
        if (isalnum(static_cast<unsigned char>(*p)) || *p == '-' || (*p == '.' && !d.empty() && d.back() != '.'))
            d += *p;
    while (!d.empty() && d.back() == '.') d.pop_back();
    if (d.empty()) d = "localhost";
    const std::string tld = ".invalid";
    if (d.size() < tld.size() || d.compare(d.size() - tld.size(), tld.size(), tld) != 0) d += tld;
    return d;
}

// A display name as a From carries it: encoded words for 8-bit text, else
// quoted unless it is words of plain characters.
std::string display_name(std::string name) {
    // Control characters become blanks first, since a line break in a name would end the From
    // header early.
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Outer quotes come off so that a quoted name is not quoted twice; they are put back below if
    // the name needs them.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (has_8bit(name)) return utf8_words(name);
    // "Joe Doe" stays as it is, while "J. Doe" is quoted because of its dot. An empty name counts
    // as plain and stays empty, which pull_feed_from takes as no name at all.
    bool plain = true;
    for (char ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)) && !strchr(" !#$%&'*+-/=?^_`{|}~", ch)) plain = false;
    if (plain) return name;
    std::string quoted = "\"";
    for (char ch : name) {
        // A quote or backslash inside the quoted name needs a backslash before it, or the name
        // would end there.
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    return quoted + "\"";
}

// The header lines that name the article at offset at of pull.que, for the log.
std::string queued_article_names(long at) {
    // Reads up to the blank line or the closing ".", so body text does not get into the log, and
    // cuts each line to 300 bytes. A queue that cannot be read gives "".
    FILE* f = my_fopen(que_path(), "rb");
    if (!f) return "";
    std::string names, line;
    if (fseek(f, at, SEEK_SET) == 0) {
        while (mlink_read_line(f, &line)) {
            line = line.substr(0, line.find_first_of("\r\n"));
            if (line.empty() || line == ".") break;
            for (const char* h : {"message-id:", "newsgroups:", "from:", "subject:"})
                if (!strnicmp2(line.c_str(), h)) names += " [" + line.substr(0, 300) + "]";
        }
    }
    my_fclose(&f);
    return names;
}

// Handles one line from the server: 1 means wait for the next, 0 that the dialogue has ended. A
// state that needs no new line is entered with continue. line and first then still hold the old
// reply, so such a state must not test them.
int pull_read_line(chan* c, char* line) {
    if (c->id != P.chan_id) return 0;
    dmsg("pull_read_line [state=%d][%s]\n", P.estate, line);
    P.heard = 1;
    const char first = line[0];
    for (;;) {
        switch (P.estate) {
        case PULL_GREETING:
            if (first != '2') {
                emsg("pull welcome bad (%s)\n", line);
                fail(c, HOLD_FAILED);
                return 0;
            }
            e_printf(c, "mode reader\r\n");
            // An earlier session may have stopped inside a group; without this reset the scan
            // would go on from there and miss the groups before it.
            P.curgid = 0;
            P.sf_pos = 0;
            P.estate = PULL_MODE_SENT;
            return 1;
        case PULL_MODE_SENT:
            // The reply to "mode reader" is not judged, so a server that does not know the command
            // can still be used.
            if (ini_def(INI_pull_user)) {
                if (!mlink_peer_is_loopback(c) && !ini_true(INI_pull_clear_auth)) {
                    emsg("Not sending the user name and password in clear to the pull server %s, which is not on "
                         "this machine (set pull_clear_auth to allow it)\n",
                         ini_get(INI_pull_host));
                    fail(c, HOLD_FAILED);
                    return 0;
                }
                e_printf(c, "AUTHINFO USER %s\r\n", ini_get(INI_pull_user));
                P.estate = PULL_USER_SENT;
                return 1;
            }
            P.estate = P.sending ? PULL_POST_START : PULL_NEXT_GROUP;
            continue;
        case PULL_USER_SENT:
            if (first != '3') {
                emsg("Expecting 381, cannot login to the pull server (%s)\n", line);
                fail(c, HOLD_FAILED);
                return 0;
            }
            e_printf(c, "AUTHINFO PASS %s\r\n", ini_get(INI_pull_pass));
            P.estate = PULL_PASS_SENT;
            return 1;
        case PULL_PASS_SENT:
            if (first != '2') {
                emsg("Expecting 281, cannot login to the pull server (%s)\n", line);
                fail(c, HOLD_FAILED);
                return 0;
            }
            // Queued articles go out before any group is read, just as when no login is needed.
            P.estate = P.sending ? PULL_POST_START : PULL_NEXT_GROUP;
            continue;
        case PULL_POST_START:
            imsg("send_start\n");
            e_printf(c, "POST\r\n");
            P.estate = PULL_POST_SENT;
            return 1;
        case PULL_POST_SENT:
            if (first != '3') {
                emsg("Expecting 340, cannot post to this system\n");
                fail(c, HOLD_FAILED);
                return 0;
            }
            close_tmp();
            if (!send_queued(c)) {
                fail(c, HOLD_FAILED);
                return 0;
            }
            P.estate = PULL_ARTICLE_SENT;
            return 1;
        case PULL_ARTICLE_SENT:
            // A refused article is logged and passed like an accepted one; kept, it would block
            // all those queued behind it.
            if (first != '2') emsg("pull-nntp message rejected (%s):%s\n", line, queued_article_names(P.eupto).c_str());
            // Must be saved before pull_getone, which reads the offset back from the file and
            // would otherwise find the same article again.
            mlink_write_upto(upto_path(), P.new_upto, "pull");
            P.sending = pull_getone();
            P.estate = P.sending ? PULL_POST_START : PULL_NEXT_GROUP;
            continue;
        case PULL_NEXT_GROUP:
            if (!pull_next_gid()) {
                P.estate = PULL_FINISH;
                continue;
            }
            e_printf(c, "GROUP %s\r\n", P.curtitle);
            P.estate = PULL_GROUP_SENT;
            return 1;
        case PULL_GROUP_SENT: {
            if (first != '2') {
                imsg("pull-nntp cannot read group (%s)(%s)\n", P.curtitle, line);
                P.estate = PULL_NEXT_GROUP;
                continue;
            }
            long count = 0, low = 0, high = 0;
            // The reply is "211 count low high", for instance "211 120 1001 1120"; the code itself
            // is skipped. Numbers that cannot be read stay 0.
            sscanf(line, "%*d %ld %ld %ld", &count, &low, &high);
            imsg("Fetching group %s upto %d end is %ld\n", P.curtitle, P.curupto, high);
            // With 1001 to 1120 upstream, a position of 900 is raised to 1001, as the older ones
            // are gone. 1050 stays, and 5000, left from a higher numbering, falls to 1121, which
            // means nothing new.
            int pos = P.curupto;
            if (pos > high) pos = static_cast<int>(high) + 1;
            if (pos < low) pos = static_cast<int>(low);
            set_position(pos);
            if (pos > high) {
                if (P.renumber_now) {
                    imsg("set max to %ld for %d:%d without pull\n", high, P.curhid, P.curgid);
                    group_set_nntp_offset(P.curhid, P.curgid, static_cast<int>(high));
                }
                imsg("No new items in %d,%ld %s\n", pos, high, P.curtitle);
                P.estate = PULL_NEXT_GROUP;
                continue;
            }
            pull_makehist(P.curgid);
            P.nlist = P.next = 0;
            // Up to 100 numbers (1001 to 1100) are asked for one by one. From 101 on, listgroup
            // tells which exist, so that long gaps do not cost a request per number.
            if (high - pos > 99) {
                e_printf(c, "listgroup\r\n");
                P.estate = PULL_LISTGROUP_SENT;
                return 1;
            }
            for (long n = pos; n <= high && P.nlist < LIST_MAX; n++) {
                P.list[P.nlist++] = static_cast<int>(n);
                dmsg("list[%d]=%ld\n", P.nlist - 1, n);
            }
            P.estate = PULL_NEXT_ARTICLE;
            continue;
        }
        case PULL_LISTGROUP_SENT:
            if (first != '2') {
                imsg("pull-nntp cannot read group (%s)(%s)\n", P.curtitle, line);
                P.estate = PULL_NEXT_GROUP;
                continue;
            }
            P.estate = PULL_LISTGROUP_DATA;
            return 1;
        case PULL_LISTGROUP_DATA:
            if (!strcmp(line, ".")) {
                P.estate = PULL_NEXT_ARTICLE;
                continue;
            }
            // Numbers before the position were dealt with earlier. Those past the list's end are
            // dropped for now, but the lines must still be read up to the ".".
            if (const int n = atoi(line); n >= P.curupto && P.nlist < LIST_MAX) P.list[P.nlist++] = n;
            return 1;
        case PULL_NEXT_ARTICLE:
            // The list is used up. When renumbering, the last number in it sets the offset,
            // whether or not that article could be fetched.
            if (P.next >= P.nlist) {
                if (P.renumber_now && P.nlist > 0) {
                    const int last = P.list[P.nlist - 1];
                    imsg("set max to %d for %d:%d after pull\n", last, P.curhid, P.curgid);
                    group_set_nntp_offset(P.curhid, P.curgid, last);
                }
                P.estate = PULL_NEXT_GROUP;
                continue;
            }
            e_printf(c, "ARTICLE %d\r\n", P.list[P.next]);
            P.estate = PULL_ARTICLE_REQUESTED;
            return 1;
        case PULL_ARTICLE_REQUESTED:
            // A missing article is passed without storing the position; the next one that is
            // stored moves the position beyond both.
            if (first != '2') {
                dmsg("pull-article nntp missing item %d %s\n", P.list[P.next], line);
                P.next++;
                P.estate = PULL_NEXT_ARTICLE;
                continue;
            }
            // The position moves on only once the article is stored or refused for good.
            P.receiving = P.list[P.next++];
            close_tmp();
            // A copy the posting core left in memory would hide the new file from later reads.
            mem_remove(tmp_path());
            P.tmp = my_fopen(tmp_path(), "wb");
            P.tmp_failed = 0;
            if (!P.tmp) {
                emsg("Cannot store incoming message (%s) %s\n", tmp_path(), strerror(errno));
                fail(c, HOLD_FAILED);
                return 0;
            }
            P.estate = PULL_ARTICLE_DATA;
            return 1;
        case PULL_ARTICLE_DATA: {
            if (strcmp(line, ".") != 0) {
                const char* text = line[0] == '.' && line[1] == '.' ? line + 1 : line;
                // A failed write is remembered and judged at the ".", once the whole article has
                // been read.
                if (fputs(text, P.tmp) < 0 || fputc('\n', P.tmp) == EOF) P.tmp_failed = 1;
                return 1;
            }
            // The close writes out what is still buffered, so a full disk may show here first. The
            // pointer is cleared before fail, whose close_tmp would otherwise close the file
            // again.
            const int closed = my_fclose(&P.tmp);
            P.tmp = nullptr;
            if (P.tmp_failed || closed != 0) {
                emsg("Cannot store incoming message (%s) %s\n", tmp_path(), strerror(errno));
                fail(c, HOLD_FAILED);
                return 0;
            }
            if (!store_received(c)) {
                fail(c, HOLD_FAILED);
                return 0;
            }
            P.estate = PULL_NEXT_ARTICLE;
            continue;
        }
        case PULL_FINISH:
            // Ends the dialogue without a hold: the next one opens when suck_time is reached or an
            // article is queued.
            pull_finished();
            P.estate = PULL_IDLE;
            P.chan_id = 0;
            chan_do_close(c);
            return 0;
        default:
            return 1;
        }
    }
}

// When reading fails the dialogue is given up at once. Input on a channel that is no longer the
// current one is thrown away, so a late line cannot disturb a new session.
chan* pull_read(chan* c) {
    if (!chan_readin(c)) {
        if (c->id == P.chan_id) {
            close_tmp();
            P.estate = PULL_IDLE;
            P.chan_id = 0;
        }
        return c;
    }
    if (c->id == P.chan_id) chan_lines(c, pull_read_line);
    else c->cinlen = 0;
    return c;
}

// Resets the dialogue if the closing channel owns it. After fail or a normal end chan_id is
// already 0, so the state and the hold set there remain.
chan* pull_close(chan* c) {
    dmsg("pull_close\n");
    c->to_free = 1;
    if (c->id != P.chan_id) return c;
    // A connect that failed later, in the wait loop, holds off as one that failed at once.
    if (!P.heard && P.estate == PULL_GREETING) P.pull_wait = time_now() + HOLD_CONNECT;
    close_tmp();
    P.estate = PULL_IDLE;
    P.chan_id = 0;
    return c;
}

} // namespace

int pull_state() { return P.estate; }

int pull_current_gid() { return P.curgid; }

// Lifts the hold alone: with an empty queue the next connection still waits for suck_time.
// pull_start clears both, so the next pull_idle pulls even with nothing to send.
int pull_clear_wait() {
    P.pull_wait = 0;
    return 1;
}

int pull_start() {
    imsg("pull_start\n");
    P.pull_wait = 0;
    P.suck_time = 0;
    return 1;
}

// Takes effect when the next dialogue opens; a session already running is not changed by it.
void pull_set_renumber_now() {
    wmsg("Starting NNTP group renumbering soon\n");
    P.do_renumber_now = 1;
}

void pull_free() {
    imsg("pull_free()\n");
    close_tmp();
    pull_hist_free();
}

// Meant to be called again and again: it returns at once while a dialogue or a hold is on, and
// otherwise opens at most one connection.
void pull_idle() {
    if (P.estate != PULL_IDLE) return;
    const int64_t now = time_now();
    if (now < P.pull_wait) {
        dmsg("Waiting for %d more seconds to pull news again\n", static_cast<int>(P.pull_wait - now));
        return;
    }
    const char* setting = ini_get(INI_pull_host);
    if (!ini_def(INI_pull_host)) {
        imsg("pull: not pulling or sending as no news server defined pull_host\n");
        P.pull_wait = now + HOLD_NO_HOST;
        return;
    }
    char host[100];
    int port = 0;
    // Port 119 is used when the setting names none.
    if (!tcp_host_port(setting, 119, host, sizeof host, &port)) {
        emsg("pull_host is not a host name with an optional port (%s)\n", setting);
        P.pull_wait = now + HOLD_NO_HOST;
        return;
    }
    // The next pull time is set before the connection is tried, so a failed attempt does not make
    // a pull due again by itself. Between pulls a queued article is reason enough to connect, and
    // that session reads the groups as well.
    if (now >= P.suck_time) {
        imsg("Time to suck news groups again\n");
        P.suck_time = now + ini_get_time(INI_pull_time);
    } else if (!pull_getone()) {
        return;
    }
    P.sending = pull_getone();
    P.estate = PULL_GREETING;
    // Cleared before the connection opens, as pull_close uses it to tell a connect that failed
    // from a server that answered.
    P.heard = 0;
    pull_starting();
    chan* c = mlink_open(&P.chan_id, host, port, "news server", setting);
    if (!c) {
        P.estate = PULL_IDLE;
        P.pull_wait = now + HOLD_CONNECT;
        return;
    }
    if (c->socket != CHAN_NO_SOCKET) tcp_setrcvbf(c->socket, 65536);
    c->read_cb = pull_read;
    c->write_cb = chan_write;
    c->close_cb = pull_close;
}

std::string pull_feed_from(const char* from, int hid, int uid) {
    const std::string text = from ? from : "";
    char bf[1000];
    std::string address = lib_extract_email_bf(text.c_str(), bf, sizeof bf);
    const bool valid = address_ok(address.c_str());
    if (valid && !has_8bit(text)) return text;
    std::string name = lib_extract_email_name_bf(text.c_str(), bf, sizeof bf);
    const size_t open = text.find('('), close = text.rfind(')');
    if (valid && text.find('<') == std::string::npos)
        name = open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : ""; // "addr (Name)"
    // A name with "<" or "@" in it is likely a piece of an address, and in the new header it could
    // be read as one, so it is left out.
    if (name.find('<') != std::string::npos || name.find('@') != std::string::npos) name.clear();
    if (!valid) address = uid > 0 ? user_email(hid, uid) : "";
    if (!address_ok(address.c_str())) {
        // User 7 of this host becomes "user_7", user 7 of host 3 "3_7", and a uid of 0 or less
        // "anonymous".
        const std::string local = uid <= 0 ? "anonymous" : hid == host_id() ? stringf("user_%d", uid)
                                                                             : stringf("%d_%d", hid, uid);
        address = local + "@" + unreachable_domain();
    }
    name = display_name(name);
    return name.empty() ? address : name + " <" + address + ">";
}

// Appends one article file to pull.que in the form send_queued sends. It is built in memory and
// appended in one call, so a file that cannot be read leaves the queue untouched.
int pull_file(const char* path, int from_hid, int from_uid) {
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len) || !data) {
        emsg("Unable to open %s %s\n", path, strerror(errno));
        return 0;
    }
    // Whole lines: a dot is doubled only where a line begins. The header
    // block's From is one the upstream server takes, its 8-bit text encoded.
    std::string out;
    // Room for a few added dots; a wrong guess costs a regrowth and nothing else.
    out.reserve(static_cast<size_t>(len) + len / 40 + 3);
    bool head = true, in_from = false;
    for (int64_t at = 0; at < len;) {
        const char* nl = static_cast<const char*>(memchr(data + at, '\n', static_cast<size_t>(len - at)));
        // The line end belongs to the line, and a last line without one runs to the end of the
        // data.
        const int64_t end = nl ? nl - data + 1 : len;
        const std::string line(data + at, static_cast<size_t>(end - at));
        at = end;
        if (head) {
            const std::string bare = line.substr(0, line.find_first_of("\r\n"));
            if (in_from && (bare[0] == ' ' || bare[0] == '\t')) continue; // folded into the From written
            in_from = false;
            // The blank line switches to the body and is itself copied by the code below, so later
            // lines that look like headers are not changed.
            if (bare.empty()) {
                head = false;
            } else if (!strnicmp2(bare.c_str(), "from:")) {
                in_from = true;
                std::string value = bare.substr(5);
                for (int64_t next = at; next < len && (data[next] == ' ' || data[next] == '\t');) {
                    const char* e = static_cast<const char*>(memchr(data + next, '\n', static_cast<size_t>(len - next)));
                    const int64_t stop = e ? e - data : len;
                    const int64_t cut = stop > next && data[stop - 1] == '\r' ? stop - 1 : stop;
                    value += std::string(data + next, static_cast<size_t>(cut - next));
                    next = e ? stop + 1 : len;
                }
                value.erase(0, value.find_first_not_of(" \t"));
                while (!value.empty() && strchr(" \t\r", value.back())) value.pop_back();
                const std::string fed = pull_feed_from(value.c_str(), from_hid, from_uid);
                if (fed == value) {
                    out += line;
                    in_from = false; // its own folded lines follow as they stand
                } else {
                    imsg("pull: the From of the copy fed upstream is [%s] for [%s]\n", fed.c_str(), value.c_str());
                    // The part of line behind bare is its own line end, so the file's LF or CR LF
                    // is kept.
                    out += "From: " + fed + line.substr(bare.size());
                }
                continue;
            }
            if (has_8bit(bare)) {
                out += header_line_encoded(bare) + line.substr(bare.size());
                continue;
            }
        }
        // A line that begins with a dot gets a second one; a body line of a single dot would
        // otherwise end the article, both for the server and for the reading of the queue.
        if (line[0] == '.') out += '.';
        out += line;
    }
    d_free(data);
    // The first newline closes a last line that has none, so the "." is sure to stand alone;
    // otherwise it adds one empty line to the body.
    out += "\n.\n";
    if (!lib_file_append(que_path(), out.data(), static_cast<int64_t>(out.size()))) {
        emsg("Unable to write %s %s\n", que_path(), strerror(errno));
        return 0;
    }
    return 1;
}
