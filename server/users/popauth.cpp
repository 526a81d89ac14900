/*
 * Passes password checks to an outside authority and gives the request behind each one at most one
 * answer. A check enters through auth_check_que, which hands it to the authentication processes
 * when their pool runs and otherwise appends it to the POP3 queue. Pool answers are collected by
 * auth_run; POP3 answers come out of pop_read_line, a state machine that works on the head of the
 * queue and uses a new connection for each session. Both paths end in deliver and share the state
 * in A. External requests are refused until auth_ini_loaded has started the pool.
 */
#include "popauth.h"

#include "chan.h"
#include "cmd.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ex_auth.h"
#include "ini.h"
#include "lang.h"
#include "mivra.h"
#include "pass_pool.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>
#include <strings.h>

namespace {

constexpr int LINE = 5000;
constexpr int REPLY = 5004;
constexpr int WRITE_CHAN = -2; // an account write: nobody waits
constexpr int NUM_CAP = 100;
constexpr int HANDOVER_MS = 500;

const char NO_POP_REPLY[] = "No reply from the authenticating POP server";
const char NO_PROCESS_REPLY[] = "No reply from the authenticating process";

// Who waits for a check and whether it has had its one answer.
struct waiter {
    int chan_id;
    int wait_id;
    auth_answer_fn answer;
    // A check times out only when time_now is past this value, not when it is equal. An account
    // write carries 0 here, and auth_run skips it before comparing.
    int64_t deadline;
    int answered;
};

struct pop_entry {
    pop_entry* next;
    char* name;
    char* pass;
    waiter w;
};

// From the hand-over on, the pool holds pointers to done and reply, so an entry must stay at its
// address until done is set or ex_detach has been called for it.
struct ex_entry {
    char* name; // in the processes' form; for a cookie check the cookie
    int cookie;
    int lookup;
    int done;   // set by the pool
    waiter w;
    char reply[REPLY];
};

// Rules kept between calls: the first n slots of list are in use; cur is null or the head of
// queue; echan_id is 0 exactly when estate is E_NONE. After a broken connection cur stays set
// until the next greeting, where pop_next settles it.
struct {
    int pop_active;
    char* process; // remembered command, null before the first load
    int num;
    int pool_active;
    ex_entry* list[AUTH_LIST_MAX];
    int n;
    pop_entry* queue; // oldest first; the head is the check whose session runs
    pop_entry* cur;
    int echan_id;     // the POP3 connection, 0 none
    int estate;
    int greeted;      // the connection's greeting was positive
    auth_answer_fn answer;
    auth_fail_fn fail;
    auth_name_fn translate;
} A = {};

// A session runs through these in order, from greeting to quit, and returns to E_NONE when its
// connection goes. A refused USER jumps straight to E_QUIT.
enum { E_NONE = 0, E_GREETING = 1, E_USER = 2, E_PASS = 3, E_QUIT = 5 };

void deliver(waiter& w, int ok, const char* message) {
    if (w.answered) {
        dmsg("answer for chan %d wait %d dropped: its wait has ended\n", w.chan_id, w.wait_id);
        return;
    }
    // Set before the callback runs, so a second answer for the same check, such as a late reply
    // after a timeout, ends in the branch above.
    w.answered = 1;
    if (w.chan_id == WRITE_CHAN) return;
    // The check's own function comes first, then the general one in A, then the parked request.
    // The message is only lent for the call: callers pass local buffers or a password they free
    // right afterwards.
    if (auth_answer_fn fn = w.answer ? w.answer : A.answer) fn(w.chan_id, w.wait_id, ok, message);
    else wait_command_results(w.chan_id, w.wait_id, ok, 1, message);
}

// Needs the requester's connection for its address; when the channel is already gone, nothing is
// counted.
void count_refusal(int chan_id, const char* name) {
    chan* c = chan_find(chan_id);
    if (c && A.fail) A.fail(chan_remote_ip(c), name);
}

waiter make_waiter(int chan_id, int wait_id, auth_answer_fn answer) {
    return waiter{chan_id, wait_id, answer, time_now() + ini_get_time(INI_auth_pop_timeout), 0};
}

// A line break or NUL would end the protocol line early and start another;
// a blank splits a field where the line is split at blanks.
bool field_ok(const char* text, bool blank_splits) {
    return text && !strpbrk(text, blank_splits ? " \r\n" : "\r\n");
}

// A null password is refused, so a caller for which it is optional has to pass an empty text
// instead.
bool fields_ok(const char* name, const char* pass, bool pass_blank_splits) {
    if (!field_ok(name, true)) {
        imsg("User name contains invalid characters\n");
        return false;
    }
    if (!field_ok(pass, pass_blank_splits)) {
        imsg("Password contains invalid characters\n");
        return false;
    }
    return true;
}

char* to_process(const char* name, char* out) {
    if (A.translate) return A.translate(name, out, 1);
    return ncpy(out, name, LINE - 1);
}

void wipe_free(char* secret) {
    if (!secret) return;
    OPENSSL_cleanse(secret, strlen(secret));
    d_free(secret);
}

// ---- External requests ----

void ex_entry_free(ex_entry* e) {
    if (e->name) d_free(e->name);
    OPENSSL_cleanse(e->reply, sizeof e->reply);
    d_free(e);
}

// Hands the line to the pool for a new entry; null when refused.
ex_entry* ex_hand_over(const char* line, const char* masked, const char* what) {
    // Also guards the callers, which append the returned entry at A.n without a bounds check of
    // their own.
    if (A.n >= AUTH_LIST_MAX) {
        wmsg("Overloading of external authentication requests - failing a %s (%s)\n", what, masked);
        return nullptr;
    }
    if (!A.pool_active) {
        imsg("No authentication processes running - failing a %s (%s)\n", what, masked);
        return nullptr;
    }
    auto* e = static_cast<ex_entry*>(d_malloc(sizeof(ex_entry)));
    if (!e) return nullptr;
    dmsg("send=[%s]\n", masked);
    if (!ex_cmd2(line, e->reply, &e->done, HANDOVER_MS)) {
        wmsg("Overloading of authentication requests - failing a %s (%s)\n", what, masked);
        // Plain d_free is enough here: the entry has no name yet and did not reach A.list.
        d_free(e);
        return nullptr;
    }
    return e;
}

// The text after "+OK " of a successful answer, checked against the entry.
bool ex_answer_values(const ex_entry* e, const char* ans, const char** values) {
    // For a check of bob, "+OK bob 5 x a=1" gives the values "a=1": the name must match, then two
    // fields are skipped. "+OK bob 5 x" gives empty values, and "+OK bob 5" is invalid. A cookie
    // answer starts with the channel number and has one field less before its values, so "+OK 12
    // bob a=1" also gives "a=1".
    const char* first = ans + 4;
    const char* end1 = strchr(first, ' ');
    if (!end1) {
        *values = "Invalid authentication response";
        return false;
    }
    size_t len1 = static_cast<size_t>(end1 - first);
    bool same;
    if (e->cookie) {
        char num[32];
        nsprintf(num, 31, "%d", e->w.chan_id);
        same = strlen(num) == len1 && strncmp(first, num, len1) == 0;
        if (!same) emsg("Authentication cookie module out of sync [%s][%d]\n", ans, e->w.chan_id);
    } else {
        // The lengths are compared first, because strncasecmp over len1 characters alone would let
        // an answer for "bob" pass for an entry named "bobby".
        same = strlen(e->name) == len1 && strncasecmp(first, e->name, len1) == 0;
        if (!same) emsg("Authentication module out of sync [%s][%s]\n", ans, e->name);
    }
    if (!same) {
        *values = "Authentication module out of sync";
        return false;
    }
    const char* end2 = strchr(end1 + 1, ' ');
    if (!end2) {
        emsg("Invalid authentication response [%s]\n", ans);
        *values = "Invalid authentication response";
        return false;
    }
    if (e->cookie) {
        *values = end2 + 1;
    } else {
        const char* end3 = strchr(end2 + 1, ' ');
        *values = end3 ? end3 + 1 : "";
    }
    return true;
}

// Completes one entry with its answer; real is set when the answer is the
// process's own line (not a failure of the pool or a cancel).
void auth_done(ex_entry* e, const char* answer, bool real) {
    // The caller must have taken the entry out of A.list already, since it is freed at the end.
    // The message delivered points into this local copy, which is cut at the first line break.
    char ans[LINE];
    ncpy(ans, answer, LINE - 1);
    ans[strcspn(ans, "\r\n")] = 0;
    dmsg("auth request %d done [%s]\n", e->w.chan_id, ans);
    int ok = strncmp(ans, "+OK ", 4) == 0;
    const char* message = ans;
    // A "+OK" line that fails the comparison with its entry becomes a failed check, but is not
    // counted as a refusal, as the process did not reject the password.
    if (ok) {
        ok = ex_answer_values(e, ans, &message);
    } else if (real && !e->lookup && e->w.chan_id != WRITE_CHAN && strncmp(ans, "-ERR", 4) == 0) {
        // Only the process refusing the name or password counts towards the lockout;
        // a cookie is counted without its value, which the lockout would log.
        count_refusal(e->w.chan_id, e->cookie ? "" : e->name);
    }
    if (e->w.chan_id != WRITE_CHAN) {
        mivra_time_cmd_start(2, e->w.chan_id);
        mivra_set_cmd("auth_done");
        deliver(e->w, ok, ok ? message : lang_get(message));
        mivra_time_cmd_end();
    }
    ex_entry_free(e);
}

// Moves the last entry into the gap, so the order of the list is not kept and a loop must look at
// index i again after a removal.
void ex_remove(int i) {
    A.list[i] = A.list[A.n - 1];
    A.list[--A.n] = nullptr;
}

// ---- POP3 ----

void pop_entry_free(pop_entry* e) {
    if (e->name) d_free(e->name);
    wipe_free(e->pass);
    d_free(e);
}

// Frees the head without answering it; a caller that owes an answer delivers it first. Clearing
// cur keeps it from pointing at freed memory.
void pop_take_head() {
    pop_entry* e = A.queue;
    if (!e) return;
    A.queue = e->next;
    if (A.cur == e) A.cur = nullptr;
    pop_entry_free(e);
}

chan* pop_chan() { return A.echan_id ? chan_find(A.echan_id) : nullptr; }

// Ends our side of the session; the caller decides whether to open the next.
void pop_drop(chan* c) {
    // The session is forgotten before the channel is closed, so if closing leads to pop_close, the
    // id no longer matches there and no new session is opened behind the caller's back.
    A.echan_id = 0;
    A.estate = E_NONE;
    A.greeted = 0;
    chan_do_close(c);
}

void pop_send_user(chan* c) {
    const char* append = ini_get(INI_auth_append);
    if (append[0] && !strstr(A.cur->name, append)) chan_printf(c, "USER %s%s\r\n", A.cur->name, append);
    else chan_printf(c, "USER %s\r\n", A.cur->name);
    A.estate = E_USER;
}

// The current check is decided (or there is none): its session ends.
void pop_decided(chan* c) {
    // The next check is not sent on this connection: it waits for the reply to QUIT, or for the
    // server to close, and then gets a connection of its own.
    if (A.cur) pop_take_head();
    chan_printf(c, "QUIT\r\n");
    A.estate = E_QUIT;
}

void pop_next(chan* c) {
    // The check that was under way is failed rather than repeated. If pop_idle has answered it in
    // the meantime, deliver drops this second answer.
    if (A.cur) {
        // Left from a dialogue whose connection broke: nothing will decide it now.
        deliver(A.cur->w, 0, lang_get(NO_POP_REPLY));
        pop_take_head();
    }
    A.cur = A.queue;
    if (!A.cur) pop_decided(c);
    else pop_send_user(c);
}

// Needs A.cur set. The answer has to go out before pop_decided, which frees the entry.
void pop_fail(chan* c, const char* line) {
    char msg[LINE];
    nsprintf(msg, LINE - 1, "%s %s", lang_get("authentication server said:"), line);
    imsg("pop_user_fail(%s,%d,%s)\n", A.cur->name, A.cur->w.chan_id, msg);
    deliver(A.cur->w, 0, msg);
    pop_decided(c);
}

int pop_read_line(chan* c, char* line) {
    dmsg("pop < %s\n", line);
    // Lines still buffered after the session was dropped end here, before they can act on the
    // state of a newer one. The result is 0 whenever the channel is not, or no longer, the
    // session's.
    if (c->id != A.echan_id) return 0;
    bool positive = line[0] == '+';
    switch (A.estate) {
    case E_GREETING:
        if (!positive) {
            // The server is not ready: try again at the 10-second retry, not at once.
            emsg("pop welcome bad (%s)\n", line);
            pop_drop(c);
            return 0;
        }
        A.greeted = 1;
        pop_next(c);
        return 1;
    case E_USER:
        if (!A.cur) break;
        if (positive) {
            chan_printf(c, "PASS %s\r\n", A.cur->pass);
            A.estate = E_PASS;
            return 1;
        }
        emsg("pop user %s bad (%s)\n", A.cur->name, line);
        pop_fail(c, line);
        return 1;
    case E_PASS:
        if (!A.cur) break;
        if (positive) {
            imsg("pop_user_ok(%s,%d)\n", A.cur->name, A.cur->w.chan_id);
            // The message is the entry's own password, so it must be delivered before pop_decided
            // wipes and frees it.
            deliver(A.cur->w, 1, A.cur->pass);
            pop_decided(c);
            return 1;
        }
        imsg("pop pass for %s bad (%s)\n", A.cur->name, line);
        // Counted even when the check has already timed out, as answered is not looked at; it must
        // precede pop_fail, which frees the name.
        count_refusal(A.cur->w.chan_id, A.cur->name);
        pop_fail(c, line);
        return 1;
    case E_QUIT:
        // Whatever the server replied to QUIT, the session is over. pop_drop must come first,
        // because pop_open does nothing unless the state is E_NONE.
        pop_drop(c);
        if (A.queue) pop_open();
        return 0;
    default:
        break;
    }
    return 1;
}

chan* pop_read(chan* c) {
    mivra_set_cmd("pop_read");
    if (!chan_readin(c)) return c;
    if (c->id == A.echan_id) chan_lines(c, pop_read_line);
    else c->cinlen = 0;
    return c;
}

chan* pop_close(chan* c) {
    dmsg("pop_close\n");
    c->to_free = 1;
    if (c->id != A.echan_id) return c;
    // Saved because the reset below clears it, and the reset has to come before pop_open, which
    // returns at once while a session is recorded.
    int greeted = A.greeted;
    A.echan_id = 0;
    A.estate = E_NONE;
    A.greeted = 0;
    // A dialogue that broke goes on at once; a server that could not be
    // reached (or refused the certificate check) waits for the retry.
    if (A.queue && greeted) pop_open();
    return c;
}

// Drops the queued checks without an answer; auth_ini_loaded therefore answers them itself before
// calling this.
void free_pop_queue() {
    dmsg("pop_exit()\n");
    while (A.queue) pop_take_head();
    A.cur = nullptr;
    if (chan* c = pop_chan()) {
        A.echan_id = 0;
        chan_do_close(c);
    }
    A.echan_id = 0;
    A.estate = E_NONE;
    A.greeted = 0;
    dmsg("pop_exit() done\n");
}

} // namespace

void auth_set_answer(auth_answer_fn fn) { A.answer = fn; }
void auth_set_fail_counter(auth_fail_fn fn) { A.fail = fn; }
void auth_set_name_translation(auth_name_fn fn) { A.translate = fn; }

int auth_check_que(const char* name, const char* pass, int chan_id, const char* address, int wait_id,
                   auth_answer_fn answer) {
    dmsg("auth_check_que(%s,%s,%d,%s)\n", name ? name : "", "*******", chan_id, address ? address : "");
    // The two authorities exclude each other: while a POP3 host is set, authent_get_process gives
    // an empty command and auth_ini_loaded keeps the pool stopped.
    if (A.pool_active) return auth_ex_check_que2(name, pass, chan_id, address, 0, 0, wait_id, answer);
    return pop_check_que(name, pass, chan_id, wait_id, answer);
}

int auth_ex_check_que2(const char* name, const char* pass, int chan_id, const char* address, int cookie, int lookup,
                       int wait_id, auth_answer_fn answer) {
    if (!fields_ok(name, pass ? pass : "", true)) return 0;
    if (address && !field_ok(address, true)) return 0;
    char tname[LINE];
    to_process(name, tname);
    const char* sep = address && address[0] ? " " : "";
    const char* addr = address ? address : "";
    char line[LINE];
    // A look-up takes precedence over a cookie check. The channel number in a cookie request is
    // what the answer must repeat, as ex_answer_values compares it.
    if (lookup) nsprintf(line, LINE - 1, "lookup %s", tname);
    else if (cookie) nsprintf(line, LINE - 1, "cookie_check %d %s%s%s", chan_id, tname, sep, addr);
    else nsprintf(line, LINE - 1, "check %s %s%s%s", tname, pass ? pass : "", sep, addr);
    char masked[LINE];
    ncpy(masked, line, LINE - 1);
    ex_auth_remove_password(masked);
    ex_entry* e = ex_hand_over(line, masked, "request");
    // Wiped before the result is tested, so the password is cleared from this buffer on a refusal
    // too.
    OPENSSL_cleanse(line, sizeof line);
    if (!e) return 0;
    e->name = d_strdup(tname);
    e->cookie = cookie ? 1 : 0;
    e->lookup = lookup ? 1 : 0;
    e->w = make_waiter(chan_id, wait_id, answer);
    A.list[A.n++] = e;
    return 1;
}

int auth_ex_check_que(const char* name, const char* pass, int chan_id, const char* address, int wait_id,
                      auth_answer_fn answer) {
    return auth_ex_check_que2(name, pass, chan_id, address, 0, 0, wait_id, answer);
}

int auth_ex_lookup(const char* name, int chan_id, int wait_id, auth_answer_fn answer) {
    return auth_ex_check_que2(name, "", chan_id, "", 0, 1, wait_id, answer);
}

int auth_ex_cmd(const char* line, const char* name) {
    char copy[LINE];
    ncpy(copy, line ? line : "", LINE - 1);
    char masked[LINE];
    ncpy(masked, copy, LINE - 1);
    ex_auth_remove_password(masked);
    if (strpbrk(copy, "\r\n")) {
        // A line break inside a value would be read by the process as a further request.
        imsg("Account write holds a line break - not sent (%s)\n", masked);
        return 0;
    }
    char tname[LINE];
    to_process(name ? name : "", tname);
    ex_entry* e = ex_hand_over(copy, masked, "uinfo-save");
    OPENSSL_cleanse(copy, sizeof copy);
    if (!e) return 0;
    e->name = d_strdup(tname);
    // No deadline and no answer function: the entry stays listed until the pool finishes it or it
    // is cancelled. The name is still needed, since a "+OK" answer is compared with it.
    e->w = waiter{WRITE_CHAN, 0, nullptr, 0, 0};
    A.list[A.n++] = e;
    return 1;
}

void auth_run() {
    // Has to stand before the early return, because local hashes can be finished while no external
    // request is pending.
    pass_pool_collect(); // the hashes of local checks, answered as the outside ones are
    if (!A.n) return;
    dmsg("auth_run(%d)\n", A.n);
    ex_poll();
    int64_t now = time_now();
    for (int i = 0; i < A.n;) {
        ex_entry* e = A.list[i];
        if (e->done) {
            // Removed before auth_done, which frees the entry and may run a callback that queues a
            // new check. i stays put, as another entry may now be in this slot.
            ex_remove(i);
            auth_done(e, e->reply, e->done == EX_DONE_REPLY);
            continue;
        }
        // Only the requester is answered here. The entry stays in the list because the pool still
        // holds its buffers, and it is freed when done is set.
        if (e->w.chan_id != WRITE_CHAN && !e->w.answered && now > e->w.deadline)
            deliver(e->w, 0, lang_get(NO_PROCESS_REPLY));
        i++;
    }
}

int auth_waiting() { return A.n > 0; }

void auth_send_cancel() {
    while (A.n) {
        ex_entry* e = A.list[0];
        ex_remove(0);
        // The pool must let go of the entry before auth_done frees it. Passing false for real
        // keeps a cancel out of the lockout count.
        ex_detach(&e->done);
        auth_done(e, "-ERR Aborted", false);
    }
}

void auth_ini_loaded() {
    A.pop_active = ini_def(INI_auth_pop_host);
    if (!A.pop_active && A.queue) {
        // Without a POP3 server the queued checks can no longer be carried out.
        for (pop_entry* e = A.queue; e; e = e->next) deliver(e->w, 0, lang_get(NO_POP_REPLY));
        free_pop_queue();
    }
    if (!A.process) A.process = d_strdup("");
    int num = authent_get_num();
    const char* process = authent_get_process();
    // Unchanged settings leave a running pool alone. Setting a POP3 host turns the command into
    // "", which differs from the remembered one: pending requests are aborted, the pool stops, and
    // the test for a non-empty command below keeps it from starting again.
    if (num != A.num || strcmp(process, A.process) != 0) {
        d_free(A.process);
        A.process = d_strdup(process);
        A.num = num;
        if (A.pool_active) {
            // Their buffers are freed here: the pool must forget them before it stops.
            auth_send_cancel();
            ex_shutdown();
        }
        A.pool_active = 0;
    }
    if (!A.pool_active && A.process[0] && A.num > 0) {
        ex_init(A.num, A.process);
        A.pool_active = 1;
    }
}

void auth_free() {
    dmsg("auth_free()\n");
    if (A.pool_active) ex_shutdown();
    A.pool_active = 0;
    A.pop_active = 0; // as before the first settings load: no authority chosen
    if (A.process) d_free(A.process);
    A.process = nullptr;
    A.num = 0;
    free_pop_queue();
    // Unlike auth_send_cancel, this calls no answer function for what is still pending.
    while (A.n) {
        ex_entry* e = A.list[0];
        ex_remove(0);
        ex_detach(&e->done);
        ex_entry_free(e);
    }
    dmsg("auth_free done\n");
}

int auth_is_pop() { return A.pop_active; }
int auth_pool_active() { return !A.pop_active && A.pool_active; }
int auth_is_external() { return auth_pool_active(); }
int auth_using() { return auth_is_pop() || auth_pool_active(); }

int authent_get_num() {
    int64_t n = ini_get_int(INI_authent_process_num);
    // Clamps to the range 0 to 100: 250 becomes 100 and -3 becomes 0, and with 0 no pool is
    // started.
    return static_cast<int>(n > NUM_CAP ? NUM_CAP : n < 0 ? 0 : n);
}

const char* authent_get_process() { return ini_def(INI_auth_pop_host) ? "" : ini_get(INI_authent_process); }

int auth_pending() {
    // Counts entries still held, so account writes and checks already answered by their deadline
    // are included.
    int n = A.n;
    for (pop_entry* e = A.queue; e; e = e->next) n++;
    return n;
}

int pop_check_que(const char* name, const char* pass, int chan_id, int wait_id, auth_answer_fn answer) {
    // PASS takes the rest of its line, so a blank is part of the password there.
    if (!fields_ok(name, pass, false)) return 0;
    if (!ini_def(INI_auth_pop_host)) {
        imsg("No POP3 server to check passwords with - failing a request\n");
        return 0;
    }
    int queued = 0;
    // tail ends up pointing at the null link where the new entry belongs: A.queue itself when the
    // queue is empty, else the next field of the last entry.
    pop_entry** tail = &A.queue;
    for (; *tail; tail = &(*tail)->next) queued++;
    // With 50 queued one more is accepted, making 51; the check after that is refused. The head
    // being worked on counts as queued.
    if (queued > POP_QUEUE_MAX) {
        wmsg("Overloading of pop server authentication requests - failing a request\n");
        return 0;
    }
    auto* e = static_cast<pop_entry*>(d_malloc(sizeof(pop_entry)));
    if (!e) return 0;
    e->name = d_strdup(name);
    e->pass = d_strdup(pass);
    e->w = make_waiter(chan_id, wait_id, answer);
    *tail = e;
    // Does nothing while a session is running; the new check is then reached when the sessions
    // before it have ended.
    pop_open();
    return 1;
}

void pop_open() {
    dmsg("pop_open0(%d)\n", A.estate);
    if (A.estate != E_NONE || !A.queue) return;
    const char* setting = ini_get(INI_auth_pop_host);
    int tls = ini_true(INI_auth_pop_ssl);
    char host[LINE];
    int port = 0;
    if (!pop_host_port(setting, tls, host, LINE, &port)) {
        emsg("auth_pop_host is not a host name with an optional port (%s)\n", setting);
        // The queue is left as it is on this and the other failures below; a later pop_open tries
        // again, and until then pop_idle answers checks whose deadline passes.
        return;
    }
    chan* c = chan_new(2);
    if (!c) return;
    chan_add(c);
    c->read_cb = pop_read;
    c->write_cb = chan_write;
    c->close_cb = pop_close;
    c->type = CHAN_EMAIL_POP_AUTH;
    c->keepalive = 1;
    // Recorded before connecting, so that a callback arriving during the open already recognises
    // the channel as the session's. A failed open takes it back below.
    A.echan_id = c->id;
    A.estate = E_GREETING;
    A.greeted = 0;
    imsg("Opening connection to pop server (%s)\n", setting);
    if (!chan_tcp_openx(c, host, port, tls)) {
        A.echan_id = 0;
        A.estate = E_NONE;
        c->to_free = 1;
    }
}

// Marks checks as answered but leaves them queued, since the head may be in the middle of its
// dialogue; they are freed when their session is decided.
void pop_idle() {
    int64_t now = time_now();
    for (pop_entry* e = A.queue; e; e = e->next)
        if (!e->w.answered && now > e->w.deadline) deliver(e->w, 0, lang_get(NO_POP_REPLY));
}

int pop_host_port(const char* setting, int tls, char* host, int size, int* port) {
    return tcp_host_port(setting, tls ? 995 : 110, host, size, port);
}
