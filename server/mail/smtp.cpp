// The SMTP listener: its port, the connection table, the command dialogue
// and the collection of one message per recipient into a work file.
#include "smtp.h"
#include "smtp_int.h"

#include "chan.h"
#include "chan_accept.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "mail_link.h"
#include "mfile.h"
#include "mivra.h"
#include "tcplib.h"
#include "timer.h"
#include "ugroup.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "group.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int MAX_WORDS = 50;
// With 3 slots for one address, it takes at least four addresses to fill the 11, as long as no
// exception applies. The fourth connection that counts toward the same share is refused.
constexpr int SMTP_SLOTS_PER_ADDRESS = 3; // of the 11, for one counted address (max_chans_per_ip's exceptions hold)
constexpr size_t MAX_WORD_LEN = 99;

std::vector<std::string> remove_words;
std::vector<std::string> responder_words;
std::string count_header;
char* smtp_footer_line1 = nullptr;

// Up to 50 words of a setting, split at blanks, commas and line ends, each cut to 99 characters.
void words_load(std::vector<std::string>* out, int setting) {
    // Cleared first, so that a reload replaces the old words and does not add to them.
    out->clear();
    const std::string text = ini_get(setting);
    std::string word;
    // Runs at each separator and once more after the loop. The test for an empty word means that a
    // comma followed by a blank adds no empty entry. Words after the fiftieth are dropped, but the
    // collector is still cleared for the next one.
    auto keep = [&] {
        if (!word.empty() && static_cast<int>(out->size()) < MAX_WORDS) out->push_back(word.substr(0, MAX_WORD_LEN));
        word.clear();
    };
    for (char ch : text) {
        if (strchr(" ,\r\n", ch)) keep();
        else word += ch;
    }
    // The last word has no separator behind it: "remove, stop" gets its second word from this
    // call.
    keep();
}

// Tries the part at each position of the text. An empty part would match any text that is not
// empty, so the callers rely on words_load storing no empty words.
bool contains_blind(const char* text, const char* part) {
    const size_t n = strlen(part);
    for (; *text; text++)
        if (!strnicmp(text, part, static_cast<int>(n))) return true;
    return false;
}

// ---- Listener and connections ----

smtp_client inlist[SMTP_MAX_CLIENTS];
// The listening channel, or null. It may stand here without a socket when the port could not be
// opened, and smtp_idle takes its mere presence as a reason not to try again.
chan* echan = nullptr;
int listen_port = 0;

// A size setting of 1,000,000 gives a limit of 2,100,000 bytes. This leaves room for base64, whose
// text is about a third larger than the data it carries.
int64_t max_in() { return 2 * ini_get_bytes(INI_max_file_size) + 100000; }

// Throws away a work file that was not posted. It has to run before a record is zeroed, because
// the zeroing loses the file pointer and the file would stay open.
void close_file(smtp_client* in) {
    if (!in->file) return;
    mem_fclose(&in->file);
    in->file = nullptr;
    mem_remove(file_smtp(smtp_slot_of(in)));
}

// Leaves helo and state alone, so a relay need not greet again after RSET.
void clear_recipient(smtp_client* in) {
    in->from[0] = in->to[0] = 0;
    in->hid = in->gid = in->uid = in->ugid = 0;
}

// The close callback. After QUIT the channel has no record any more, so it is just marked to be
// freed. Otherwise the zeroing makes the slot free: c is null again, which smtp_open looks for,
// and state is SMTP_FREE.
chan* smtp_close(chan* c) {
    c->to_free = 1;
    smtp_client* in = smtp_client_of(c);
    if (!in) return c;
    close_file(in);
    memset(in, 0, sizeof *in);
    return c;
}

chan* smtp_read(chan* c) {
    mivra_set_cmd("smtp_read");
    if (!chan_readin(c)) return c;
    // The record is null after QUIT. Lines that still arrive then pass through smtp_read_line,
    // which consumes them without an answer.
    const smtp_client* in = smtp_client_of(c);
    if (in && in->parked) return c; // the lines wait in the input until the answer
    chan_lines(c, smtp_read_line);
    return c;
}

// A relay greets at once; a connection that has not said HELO or EHLO is
// silent, and the oldest silent one gives its slot to a new connection
// when every slot is taken. The slot freed, or -1 when all have greeted.
int make_room() {
    int pick = -1;
    for (int i = 0; i < SMTP_MAX_CLIENTS; i++) {
        const smtp_client& in = inlist[i];
        if (!in.c || in.state != SMTP_HELO) continue;
        const chan* p = pick < 0 ? nullptr : inlist[pick].c;
        // The earlier creation time wins and the lower id breaks a tie: of channels 7 and 5 made
        // in the same second, 5 is picked.
        if (!p || in.c->created < p->created || (in.c->created == p->created && in.c->id < p->id)) pick = i;
    }
    if (pick < 0) return -1;
    // Kept apart from the table, because closing the channel clears its record.
    chan* old = inlist[pick].c;
    cmsg("Closing smtp chan %d from [%s] - no HELO in %d seconds, to make room for a new connection\n", old->id,
         tcp_remoteip(old->socket), static_cast<int>(time_now() - old->created));
    chan_fair_close(old, CHAN_FAIR_EVICTED);
    // The slot is looked at again after the close. If the record still holds a channel, the slot
    // was not freed and must not be handed out.
    return inlist[pick].c ? -1 : pick;
}

// The first command is due as the web port's first request head is.
void close_silent() {
    // Closing inside the loop is fine because the table is a fixed array: a closed record is
    // zeroed in place and nothing moves. The message is written before the close, as it reads the
    // channel's id and creation time.
    const int64_t now = time_now();
    for (smtp_client& in : inlist) {
        if (!in.c || in.state != SMTP_HELO || !chan_first_overdue(in.c, now)) continue;
        cmsg("Closing smtp chan %d - it has sent no HELO in %d seconds\n", in.c->id,
             static_cast<int>(now - in.c->created));
        chan_fair_close(in.c, CHAN_FAIR_NO_HEAD);
    }
}

void smtp_bad_ip(int s) {
    chan_refuse(s, stringf("520 %s (%s)", lang_get("Can't connect from your IP address"), tcp_remoteip(s)));
}

void smtp_listen_accept(int port, int s) {
    const char* users_from = ini_get(INI_smtp_users_from);
    const char* conn_from = ini_get(INI_connections_from);
    // An empty setting restricts nothing. When both are set, the address has to match both.
    if ((users_from[0] && !lib_ip_from_match(s, users_from)) || (conn_from[0] && !lib_ip_from_match(s, conn_from))) {
        smtp_bad_ip(s);
        return;
    }
    const std::string too_many = stringf("520 %s", lang_get("Rejecting connection - too many existing connections"));
    chan* c = chan_admit(s, too_many.c_str(), "smtp");
    if (!c) return;
    // One address may not take the whole table.
    int same = 0;
    // The new channel is not in the table yet, so this counts the others alone: three found means
    // that this one would be the fourth. The check comes before smtp_open, so an address at its
    // limit cannot push out somebody else's silent connection.
    for (const smtp_client& in : inlist)
        if (in.c && chan_same_share(in.c, c)) same++;
    if (same >= SMTP_SLOTS_PER_ADDRESS) {
        chan_fair_note(CHAN_FAIR_REFUSED);
        cmsg("New connection to port %d from %s, but closing since that address holds %d smtp channels already\n",
             listen_port, tcp_remoteip(s), same);
        chan_free(c);
        chan_refuse(s, too_many.c_str());
        return;
    }
    // May close the oldest silent connection to find a slot, so a full table refuses the newcomer
    // only when no silent one could be removed.
    if (!smtp_open(c)) {
        emsg("Ran out of smtp channels, probably too many (more than 10) simultaneous incoming email connections\n");
        cmsg("New connection to port %d from %s, but closing since ran out of smtp channels\n", listen_port,
             tcp_remoteip(s));
        chan_free(c);
        chan_refuse(s, too_many.c_str());
        return;
    }
    cmsg("New Connection [%d] to port %d from [%s]\n", c->id, listen_port, tcp_remoteip(s));
    // The channel gets the socket only after the last refusal. The branches above therefore handle
    // the two apart: chan_free for the channel, chan_refuse for the socket, which still has to
    // carry the 520 line.
    c->socket = s;
    c->incoming = 1;
    c->local_port = port;
    chan_add(c);
    e_printf(c, "220 %s %s %s\r\n", ini_get(INI_domain), mivra_program_name(), mivra_program_version());
}

chan* listen_read(chan* l) {
    tcp_set_cmd(stringf("Accept SMTP connection on port %d", l->port));
    chan_accept_each(l, stringf("520 %s", lang_get("Rejecting connection - too many existing connections")), smtp_listen_accept);
    return l;
}

chan* listen_close(chan* l) {
    l->to_free = 1;
    // With echan null, the next smtp_idle opens a new listener if the setting is still on.
    if (l == echan) echan = nullptr;
    return l;
}

void close_listener() {
    if (!echan) return;
    chan* c = echan;
    // The pointer and the callback are cleared before the close, so listen_close does not run for
    // it. smtp_idle then finds no listener and opens one on the port set by then.
    echan = nullptr;
    c->close_cb = nullptr;
    chan_close2(c, 0, 1, 1);
}

// ---- Commands ----

void smtp_helo(smtp_client* in, const char* arg) {
    ncpy(in->helo, arg, SMTP_TEXT_MAX);
    e_printf(in->c, "250 %s. Hello %s\r\n", ini_get(INI_domain), arg);
}

void smtp_ehlo(smtp_client* in, const char* arg) {
    // The hyphen after 250 tells the relay that more lines follow, and the blank in the next line
    // marks the last one. HELP is the one extension announced.
    e_printf(in->c, "250-%s. Hello %s\r\n", ini_get(INI_domain), arg);
    e_printf(in->c, "250 HELP\r\n");
}

void smtp_help(smtp_client* in) {
    e_printf(in->c, "214-Help for %s %s\r\n", mivra_program_name(), mivra_program_version());
    e_printf(in->c, "214-Available commands:\r\n");
    e_printf(in->c, "214-    HELO    EHLO    MAIL    RCPT    DATA\r\n");
    e_printf(in->c, "214-    RSET    NOOP    QUIT    HELP\r\n");
    e_printf(in->c, "214 OK \r\n");
}

void smtp_mail(smtp_client* in, const char* arg) {
    const char* colon = strchr(arg, ':');
    if (!colon) {
        e_printf(in->c, "501 %s\r\n", lang_get("Invalid syntax"));
        return;
    }
    ncpy(in->from, colon + 1, SMTP_TEXT_MAX);
    e_printf(in->c, "250 Command mail OK\r\n");
}

// A decimal number that is the whole text; -1 otherwise.
int whole_number(const char* text) {
    // At most 9 digits are taken, so atoi cannot overflow: the largest result is 999999999. An
    // empty text, "-1" and "12a" all give -1.
    if (!*text || strspn(text, "0123456789") != strlen(text) || strlen(text) > 9) return -1;
    return atoi(text);
}

// The recipient of the local part; the refusal text, or "" when it was taken.
std::string recipient(smtp_client* in, const char* local) {
    // The forms are tried in a fixed order: usergroup_N, user_N, host_group, user name, group
    // title. One that begins with usergroup_ but has no number behind it goes on to the later
    // forms.
    if (!strnicmp2(local, "usergroup_") && whole_number(local + 10) >= 0) {
        if (!ini_true(INI_user_group_incoming_email))
            return lang_get("Incoming email to user groups is disabled on this server. Use the "
                            "user_group_incoming_email setting to enable it.");
        const int ugid = whole_number(local + 10);
        ugroup g;
        // usergroup_0 passes the number test above and is refused here.
        if (ugid < 1 || !ugroup_get(ugid, &g)) return lang_stringf("Can't find user group number %d", ugid);
        in->hid = host_id();
        in->ugid = ugid;
        return "";
    }
    // A local part with this prefix is decided in this block and does not reach the name lookups
    // below. user_12 is taken only when the name of user 12 contains an @, which could not stand
    // before the @ of an address.
    if (!strnicmp2(local, "user_")) {
        const int uid = whole_number(local + 5);
        const uinfo* u = uid > 0 ? uinfo_find(host_id(), uid, 0) : nullptr;
        // Only names that cannot be written as a local part go by number.
        if (!u || !strchr(uinfo_gets(u, field_user), '@'))
            return lang_stringf("Invalid email address - send to %susername@%s", ini_get(INI_smtp_user_base),
                                ini_get(INI_domain));
        in->hid = host_id();
        in->uid = uid;
        return "";
    }
    const char* us = strchr(local, '_');
    // The digits have to run right up to the first underscore. On host 3, "3_17" is group 17,
    // while "abc_17" and "3_0" go on to the lookups by name.
    if (us && us > local && strspn(local, "0123456789") == static_cast<size_t>(us - local) && whole_number(us + 1) > 0) {
        const int hid = atoi(local);
        if (hid != host_id()) return lang_get("Wrong host id");
        in->hid = hid;
        in->gid = whole_number(us + 1);
        return "";
    }
    if (const uinfo* u = uinfo_find_name(host_id(), local, 0)) {
        in->hid = host_id();
        in->uid = u->uid;
        return "";
    }
    // Asked last, so when a user and a group share a name the mail goes to the user.
    if (const gdat* g = group_find_nntp_title(local, 1, 1)) {
        if (g->hid != host_id()) return lang_get("Wrong host id");
        in->hid = g->hid;
        in->gid = g->gid;
        return "";
    }
    return lang_stringf("Invalid user name (%s)", local);
}

void smtp_rcpt(smtp_client* in, const char* arg) {
    auto refuse_rcpt = [&](const std::string& why) { e_printf(in->c, "501 %s\r\n", why.c_str()); };
    // Any id that is set means a recipient was already taken. RSET clears them through
    // clear_recipient.
    if (in->hid > 0 || in->gid > 0 || in->ugid > 0 || in->uid > 0) {
        refuse_rcpt(lang_get("Message can only have one recipient"));
        return;
    }
    const char* colon = strchr(arg, ':');
    if (!colon || colon[1] != '<') {
        refuse_rcpt(lang_get("Invalid syntax"));
        return;
    }
    const char* p = colon + 2;
    const char* base = ini_get(INI_smtp_user_base);
    if (base[0]) {
        if (strncmp(p, base, strlen(base))) {
            refuse_rcpt(lang_stringf("Invalid email address - should begin with %s", base));
            return;
        }
        p += strlen(base);
    }
    ncpy(in->to, p, SMTP_TEXT_MAX);
    tmsg("in->to=[%s]\n", in->to);
    // The @ is overwritten below, so in->to keeps the local part alone. The domain and the closing
    // bracket go with it.
    char* at = strchr(in->to, '@');
    if (!at) {
        refuse_rcpt(lang_get("Invalid email address - should contain an @"));
        return;
    }
    *at = 0;
    const std::string why = recipient(in, in->to);
    if (!why.empty()) {
        // The ids stay zero after a refusal, so the relay can send another RCPT on the same
        // connection.
        in->hid = in->gid = in->uid = in->ugid = 0;
        refuse_rcpt(why);
        return;
    }
    imsg("Incoming post for %d:(%d/%d/%d)\n", in->hid, in->gid, in->uid, in->ugid);
    e_printf(in->c, "250 Command rcpt OK\r\n");
}

void smtp_data(smtp_client* in) {
    if (in->file) {
        e_printf(in->c, "503 Temp file already open\r\n");
        return;
    }
    const char* path = file_smtp(smtp_slot_of(in));
    // The name comes from the slot, so two connections cannot write into the same work file.
    in->file = mem_fopen(path, "wm");
    if (!in->file) {
        e_printf(in->c, "503 Cannot open (%s) (%s)\r\n", file_shown(path), strerror(errno));
        return;
    }
    // A connection may send several mails. Without this reset, an unsubscribe word or a size
    // overrun found in one would still count for the next.
    in->unsub_body = in->unsub_subject = in->in_body = in->body_lines = in->mod_line = 0;
    in->too_large = 0;
    in->bytes = 0;
    e_printf(in->c, "354 Command DATA Start mail input; end with <CRLF>.<CRLF>\r\n");
    in->state = SMTP_DATA;
}

// Reached in the command state only: while a mail is being collected, a line that says RSET is
// part of its text.
void smtp_rset(smtp_client* in) {
    e_printf(in->c, "250 Command RSET ok\r\n");
    close_file(in);
    clear_recipient(in);
}

// The copies stored for users by a mail whose answer waits for their
// bucket syncs, by the number the wait carries.
std::map<int, std::vector<std::pair<int, int>>> held_copies;
// Raised for each mail that is posted, parked or not, so that a wait gets a number of its own.
// Gaps in the numbers do no harm.
int held_count = 0;

// The syncs of a mail's copies are done: the answer held for it goes, or,
// when one was taken back, the others go too and the relay is told to try
// again, so that a retry makes no second copy.
void copies_synced(int chan_id, int ctx, int ok, int code, const char* status) {
    auto it = held_copies.find(ctx);
    std::vector<std::pair<int, int>> copies;
    if (it != held_copies.end()) {
        // Taken out of the map before anything else happens, because the lines handled at the end
        // may bring another mail that adds its own entry.
        copies.swap(it->second);
        held_copies.erase(it);
    }
    if (!ok)
        for (const auto& [uid, mid] : copies)
            if (!umsg_delete2(uid, mid, 1)) dmsg("Copy %d of user %d was taken back already\n", mid, uid);
    // Looked up by number, since the connection may have ended during the wait. The copies were
    // dealt with above, so a failed sync takes them back even when nobody is left to answer.
    chan* c = chan_find(chan_id);
    smtp_client* in = c ? smtp_client_of(c) : nullptr;
    if (!in) return;
    if (ok) e_printf(c, "%d %s\r\n", code, status);
    else e_printf(c, "481 %s (%s)\r\n", lang_get("Failure Saving Message"), lang_get("Unable to write item"));
    if (!in->parked) return;
    // Both marks are cleared before the waiting lines are handled: one of those lines may end the
    // next mail and park the connection again, and that must not be undone here.
    in->parked = 0;
    c->read_paused = 0;
    tcp_chan_changed(c);
    chan_lines(c, smtp_read_line);
}

void message_done(smtp_client* in) {
    const std::string path = file_smtp(smtp_slot_of(in));
    bool written = true;
    // The file is closed before smtp_post reads it, and the result of the close decides whether
    // the text counts as written.
    if (in->file) written = mem_fclose(&in->file) == 0;
    in->file = nullptr;
    mivra_set_cmd("SMTP POST");
    cmd_begin_request(1);
    gmsg(LOG_EMAIL_IN * 100 + LOG_ACTIONS, "Received Email from [%s] to [%s]\n", in->from, in->to);
    if (in->too_large) {
        // Refused as a whole: a cut message must not be stored as if complete.
        e_printf(in->c, "552 %s\r\n",
                 lang_stringf("Message too large. Maximum allowed is %s", lib_bytes_string(max_in())));
    } else if (!written) {
        e_printf(in->c, "481 %s (%s)\r\n", lang_get("Failure Saving Message"),
                 lang_stringf("Can't write %s", file_shown(path.c_str())));
    } else {
        char err[5000] = "";
        int temp = 0;
        // Copies stored for users name this connection, whose answer waits
        // for their syncs; other storing holds the answer queued after it in
        // the channel layer until that is synced.
        chan* was = cur_chan;
        cur_chan = in->c;
        // Taken before the posting starts, since umsg_park_for_sync is given it afterwards
        // together with the finished answer.
        const long mark = umsg_append_mark();
        const int posted = smtp_post(in->c, &temp, err);
        cur_chan = was;
        // Some errors of the posting core end in a line end, such as "Failed to add item to group
        // 7\n". Left in, it would split the reply.
        err[strcspn(err, "\r\n")] = 0; // one reply line
        // A 4xx code asks the relay to keep the mail and try again later, a 5xx code tells it to
        // give up.
        const int code = posted ? 250 : temp ? 481 : 582;
        std::string text = posted ? "Message delivered ok"
                           : temp ? stringf("%s (%s)", lang_get("Failure Saving Message"), err)
                                  : std::string(err);
        const int ctx = ++held_count;
        // When this parks the mail, nothing is sent here: copies_synced sends the code and text
        // and finds the copies under ctx.
        if (umsg_park_for_sync(in->c->id, ctx, mark, code, text.c_str(), copies_synced)) {
            held_copies[ctx] = smtp_copies_made();
            // The lines after the mail wait in the input until it is answered.
            in->parked = 1;
            in->c->read_paused = 1;
            tcp_chan_changed(in->c);
        } else {
            e_printf(in->c, "%d %s\r\n", code, text.c_str());
        }
    }
    mem_remove(path.c_str());
    cmd_end_request("SMTP POST");
    // Set for a parked mail too. The parked mark, not the state, is what holds the next commands
    // back.
    in->state = SMTP_COMMAND;
}

void smtp_data_line(smtp_client* in, const char* line) {
    // Tested before the file and the size, so a mail that is too large still gets its answer at
    // the final dot.
    if (!strcmp(line, ".")) {
        message_done(in);
        return;
    }
    // After the limit is passed, the rest of the mail is read and dropped.
    if (!in->file || in->too_large) return;
    // A sender doubles a dot that begins a line, so "..profile" is stored as ".profile".
    if (line[0] == '.') line++;
    const size_t len = strlen(line);
    if (!in->in_body) {
        tmsg("line=[%s]\n", line);
        if (!strnicmp2(line, "subject: ") && smtp_is_remove_line(line + 9)) {
            tmsg("subject=[%s] is_remove\n", line + 9);
            in->unsub_subject = 1;
        }
        // The first empty line ends the header. It is still written below, since the readers of
        // the file need it as the separator.
        if (!len) in->in_body = 1;
    } else {
        in->body_lines++;
        // Only the first body line can ask to unsubscribe, and a later line with text withdraws
        // it: "remove" followed by empty lines counts, "remove" followed by "thanks" does not.
        if (in->body_lines == 1) {
            if (smtp_is_remove_line(line)) in->unsub_body = 1;
            if (item_check_mod_line(line, in->from)) in->mod_line = 1;
        } else if (len) {
            in->unsub_body = 0;
        }
    }
    // The 1 is for the line end. With a limit of 2,100,000 and 2,099,990 bytes stored, a line of 9
    // characters still fits and one of 10 does not. The test comes before the write, so the file
    // stays within the limit.
    if (in->bytes + static_cast<int64_t>(len) + 1 > max_in()) {
        in->too_large = 1;
        return;
    }
    mem_fwrite(line, 1, len, in->file);
    mem_fwrite("\n", 1, 1, in->file);
    in->bytes += static_cast<int64_t>(len) + 1;
}

} // namespace

int smtp_read_line(chan* c, char* line) {
    smtp_client* in = smtp_client_of(c);
    if (!in) return 1;
    line[strcspn(line, "\r")] = 0; // a line ends at its first CR, as at its LF
    if (gmsg_log_enabled(LOG_DEBUG)) dmsg("smtp[%d,%d]  < %s\n", smtp_slot_of(in), in->state, line);
    if (in->state == SMTP_DATA) {
        smtp_data_line(in, line);
        return in->parked ? 0 : 1; // a message waiting for its sync holds the rest back
    }
    std::string cmd = mlink_word(line, 0, 100);
    const std::string arg = mlink_word(line, 1, 200);
    // Only the command is lowered; the argument keeps its case for addresses and replies.
    strlwr(cmd.data());
    if (cmd == "quit") {
        e_printf(c, "221 Command QUIT closing channel\r\n");
        c->keepalive = 0; // closed once the reply is out
        // The slot is free at once: the close waits for the peer's end, and a
        // sender that connects again right after QUIT must find room.
        close_file(in);
        // From here on smtp_client_of finds no record for this channel, so the code below uses c
        // and no longer in.
        memset(in, 0, sizeof *in);
        if (c->out && c->socket != CHAN_NO_SOCKET) chan_write(c);
        return 0;
    }
    // Before the greeting just HELO, EHLO, HELP and QUIT work. HELP and unknown words leave the
    // state as it is, so such a connection still counts as silent for make_room and close_silent.
    if (in->state == SMTP_HELO) {
        if (cmd == "ehlo" || cmd == "helo") {
            if (cmd == "ehlo") smtp_ehlo(in, arg.c_str());
            else smtp_helo(in, arg.c_str());
            in->state = SMTP_COMMAND;
            c->head_seen = 1; // greeted: no longer silent
        } else if (cmd == "help") {
            smtp_help(in);
        } else {
            e_printf(c, "500 %s\r\n", lang_get("expecting helo hostname"));
        }
        return 1;
    }
    mivra_set_cmd(stringf("SMTP %s", cmd.c_str()));
    cmd_begin_request(1);
    if (cmd == "mail") smtp_mail(in, arg.c_str());
    else if (cmd == "rcpt") smtp_rcpt(in, arg.c_str());
    else if (cmd == "helo") smtp_helo(in, arg.c_str());
    else if (cmd == "ehlo") smtp_ehlo(in, arg.c_str());
    else if (cmd == "data") smtp_data(in);
    else if (cmd == "rset") smtp_rset(in);
    else if (cmd == "noop") e_printf(c, "250 Command NOOP ok\r\n");
    else if (cmd == "help") smtp_help(in);
    else if (cmd == "vrfy") e_printf(c, "550 VRFY %s\r\n", lang_get("Not implemented"));
    // Silence would leave the sending relay waiting until its timeout.
    else e_printf(c, "502 Command not implemented\r\n");
    cmd_end_request(stringf("SMTP %s", cmd.c_str()));
    return 1;
}

namespace {

// A quoted footer line: one '>' and then one blank go.
const char* unquote(const char* line) {
    // "> To unsubscribe" becomes "To unsubscribe", while ">> x" becomes "> x".
    if (*line == '>') line++;
    if (*line == ' ') line++;
    return line;
}

// The line of the footer after its leading line end and skip lines.
std::string footer_line(int skip) {
    // The footer begins with a line end, which is stepped over. Skip 0 then gives the dashes and
    // skip 1 the sentence on unsubscribing. Skipping past the end gives an empty text.
    const char* p = smtp_send_footer();
    if (!*p) return "";
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    for (; skip > 0; skip--) {
        p += strcspn(p, "\r\n");
        if (*p == '\r') p++;
        if (*p == '\n') p++;
    }
    return std::string(p, strcspn(p, "\r\n"));
}

// Carries the wanted line to the callback below, which is passed nothing but a number. It points
// into the caller's text and is valid only while is_smtp_footer_line2 runs.
const char* line2_wanted = "";

int line2_in_this_language(int) {
    // Built anew on each call, because the footer is made in the language that is current at that
    // moment.
    const std::string second = footer_line(1);
    return !second.empty() && second == line2_wanted;
}

} // namespace

smtp_client* smtp_open(chan* c) {
    int slot = -1;
    for (int i = 0; i < SMTP_MAX_CLIENTS && slot < 0; i++)
        if (!inlist[i].c) slot = i;
    if (slot < 0) slot = make_room();
    if (slot < 0) return nullptr;
    // The callbacks are set only after a slot was found, so a channel that gets none is handed
    // back to the caller without them.
    chan_set_dialogue(c, CHAN_SMTP, smtp_read, smtp_close);
    smtp_client* in = &inlist[slot];
    memset(in, 0, sizeof *in);
    in->state = SMTP_HELO;
    in->c = c;
    return in;
}

smtp_client* smtp_client_of(chan* c) {
    if (!c || c->type != CHAN_SMTP) return nullptr;
    for (smtp_client& in : inlist)
        if (in.c == c && in.state != SMTP_FREE) return &in;
    return nullptr;
}

// The pointer must point into inlist, since the slot is its distance from the table's start.
int smtp_slot_of(const smtp_client* in) { return static_cast<int>(in - inlist); }

const char* smtp_kestrum_count_header() { return count_header.c_str(); }

int smtp_is_auto_responder_header(const char* name) {
    // The word may stand anywhere in the name: "auto" matches "X-Auto-Reply".
    for (const std::string& w : responder_words)
        if (contains_blind(name, w.c_str())) return 1;
    return 0;
}

void smtp_reload() {
    count_header = stringf("X-%s-Count", "Kestrum");
    words_load(&responder_words, INI_auto_responder_headers);
    words_load(&remove_words, INI_unsubscribe_words);
    // Has to come after the words are loaded, since the footer names the first unsubscribe word.
    smtp_footer_lines_init();
}

void smtp_recheck_ini_vals() {
    // Only closes; opening on the new port is left to the next smtp_idle.
    if (echan && (!ini_true(INI_smtp_listen) || ini_get_int(INI_smtp_port) != listen_port)) close_listener();
}

void smtp_free_all() {
    smtp_footer_line_free();
    for (smtp_client& in : inlist) {
        if (in.file) mem_fclose(&in.file);
        memset(&in, 0, sizeof in);
    }
    echan = nullptr;
}

int smtp_closed_port() {
    if (!ini_true(INI_smtp_listen)) return 0;
    // A channel without a socket means that the port could not be opened, and its own port is
    // reported. With no channel yet, the port of the setting is.
    if (echan && echan->socket != CHAN_NO_SOCKET) return 0;
    return echan ? listen_port : static_cast<int>(ini_get_int(INI_smtp_port));
}

void smtp_idle() {
    // Runs before the setting is tested, so silent connections are still timed out after listening
    // was turned off.
    close_silent();
    if (!ini_true(INI_smtp_listen) || echan) return;
    chan* c = chan_new(2);
    if (!c) return;
    listen_port = static_cast<int>(ini_get_int(INI_smtp_port));
    c->port = listen_port;
    c->type = CHAN_LISTEN;
    c->host_id = -1;
    c->read_cb = listen_read;
    c->close_cb = listen_close;
    chan_add(c);
    echan = c;
    imsg("Chan init, channel %p, port=%d socket=%d\n", static_cast<void*>(c), listen_port, c->socket);
    // A copy is passed by address, so listen_port keeps the configured number that
    // smtp_recheck_ini_vals compares.
    int port = listen_port;
    const int s = tcp_listen(&port, ini_get(INI_bind_address));
    if (s < 0) {
        // Stays in place without a socket: no new try until the setting changes.
        emsg("Could not listen on port %d %s\n", listen_port, tcperror());
        return;
    }
    c->socket = s;
    tcp_chan_changed(c);
    imsg("We are now listening on port %d for email\n", listen_port);
    tmsg("We are now listening on port %d for email\n", listen_port);
}

const char* smtp_send_footer() {
    // The footer asks for a reply by mail, so it is left out when no mail is received or no word
    // would be understood.
    if (!ini_true(INI_member_email_footer) || !ini_true(INI_smtp_listen) || remove_words.empty()) return "";
    return lang_stringf("\n-----------------\nTo unsubscribe from this discussion, reply to this email with the "
                        "subject %s\n",
                        remove_words[0].c_str());
}

void smtp_footer_lines_init() {
    smtp_footer_line_free();
    const std::string first = footer_line(0);
    // Without a footer the pointer stays null, and is_smtp_footer_line1 then matches nothing.
    if (!first.empty()) smtp_footer_line1 = d_strdup(first.c_str());
}

void smtp_footer_line_free() {
    d_free(smtp_footer_line1);
    smtp_footer_line1 = nullptr;
}

int is_smtp_footer_line1(const char* line) {
    if (!smtp_footer_line1 || !line) return 0;
    line = unquote(line);
    return *line && !strcmp(line, smtp_footer_line1);
}

int is_smtp_footer_line2(const char* line) {
    if (!line) return 0;
    line = unquote(line);
    if (!*line) return 0;
    line2_wanted = line;
    // Without loaded languages the test runs once, in the current one.
    const int found = lang_num_languages() > 0 ? lang_for_each2(line2_in_this_language)
                                               : line2_in_this_language(0);
    line2_wanted = "";
    return found;
}

int smtp_is_remove_line(const char* text) {
    if (!text) return 0;
    for (const std::string& w : remove_words)
        if (!stricmp(text, w.c_str())) return 1;
    // "Re: remove" and "re:remove" match, "Re: Re: remove" does not: one prefix and one blank are
    // skipped, and the rest has to be the whole word.
    if (strnicmp2(text, "re:")) return 0;
    text += 3;
    if (*text == ' ') text++;
    for (const std::string& w : remove_words)
        if (!stricmp(text, w.c_str())) return 1;
    return 0;
}
