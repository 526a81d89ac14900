// Name lookups through the helper kestrumdns. The helper answers one line
// per request, strictly in request order; the server matches each answer to
// its pending lookup by id and never reads more than the pipe holds, so a
// poll never blocks.
#include "dns2.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib_spawn.h"
#include "safe.h"
#include "timer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int DNS_MAX_PENDING = 40;
constexpr int DNS_TIMEOUT = 10;          // seconds a requester waits for its answer
constexpr int DNS_HOST_MAX = 200;        // characters of a host name
constexpr int DNS_LINE_MAX = 4999;       // characters of a request line
constexpr int DNS_RECV_MAX = 9999;       // answer bytes kept before a line feed
constexpr int DNS_READ_MAX = 4999;       // bytes taken by one read
constexpr int DNS_CACHE_MAX = 100;
constexpr int DNS_CACHE_HIT_SECS = 1800;
constexpr int DNS_CACHE_MISS_SECS = 60;
constexpr int DNS_RESTART_GAP = 10;      // seconds between starts of the helper
constexpr int DNS_EXIT_WAIT_MS = 200;    // a helper given end of input ends by itself within this

struct gh_entry {
    int requester;
    int id;
    int64_t deadline;
    char host[DNS_HOST_MAX + 1];
    gethostbyname_cb cb; // cleared once called
    gh_entry* next;
};

struct dns_cache_entry {
    char* host;
    char* address; // "" for a failed lookup
    int64_t expiry;
};

struct {
    char dns_cmd[5000];
    int dns_pid = 0;
    int dns_in = -1, dns_out = -1, dns_err = -1;
    int dns_id = 1;
    gh_entry* gh_queue = nullptr;
    gh_entry* gh_last_in_queue = nullptr;
    int gh_len = 0;
    char cur_bf[DNS_RECV_MAX + 1];
    int cur_len = 0;
    bool cur_skip = false; // dropping the rest of an overlong answer line
    dns_cache_entry dns_cache[DNS_CACHE_MAX];
    int dns_cache_size = 0;
    int replace_ind = 0;
    bool wanted = false;     // between init and kill: a helper should run
    int64_t started = 0;     // time of the last start attempt
    gethostbyname_sink_fn sink = nullptr; // takes the request lines in place of a helper
} S;

// A helper, or the sink in its place, takes request lines.
bool linked() { return S.sink ? S.wanted : S.dns_pid > 0; }

void gethostbyname_response(gh_entry* e, const char* address, int can_cache) {
    dmsg("gethostbyname_response [%s]=[%s], can_cache=%d\n", e->host, address, can_cache);
    // A late answer still serves the next requester of that name.
    if (can_cache) gethostbyname_cache_result(e->host, address);
    if (gethostbyname_cb cb = e->cb) {
        dmsg("gethostbyname_response do cb\n");
        e->cb = nullptr;
        cb(e->requester, e->host, address);
    }
}

// Unlinks the queue up to and including last; the caller delivers and frees.
gh_entry* queue_cut(gh_entry* last) {
    gh_entry* first = S.gh_queue;
    S.gh_queue = last->next;
    if (!S.gh_queue) S.gh_last_in_queue = nullptr;
    last->next = nullptr;
    for (gh_entry* e = first; e; e = e->next) S.gh_len--;
    return first;
}

// Answers every entry of a detached list that is still waiting with a failure, and frees it.
void fail_entries(gh_entry* list) {
    while (gh_entry* e = list) {
        list = e->next;
        if (e->cb) gethostbyname_response(e, "", 0);
        d_free(e);
    }
}

void free_entries(gh_entry* list) {
    while (gh_entry* e = list) {
        list = e->next;
        d_free(e);
    }
}

// 0 when no helper runs or the write did not take a byte.
int gethostbyname_write(const char* line) {
    dmsg("gethostbyname_write(%s)\n", line);
    if (S.sink) return S.wanted && S.sink(line);
    if (S.dns_pid <= 0 || S.dns_in < 0) return 0;
    return lib_sp_write(S.dns_in, line) > 0;
}

void gethostbyname_receive_line(char* line) {
    dmsg("receive_line(%s)\n", line);
    char* blank = strchr(line, ' ');
    if (!blank) {
        dmsg("no space\n");
        return;
    }
    *blank = 0;
    const char* address = blank + 1;
    if (!S.gh_queue) {
        dmsg("no gh_queue\n");
        return;
    }
    // Ids are ours, so anything but a plain decimal number is not an answer.
    int64_t id = 0;
    bool digits = line[0] != 0;
    for (const char* p = line; digits && *p; p++) {
        if (*p < '0' || *p > '9') digits = false;
        else if ((id = id * 10 + (*p - '0')) > INT_MAX) digits = false;
    }
    dmsg("id=%d,%d\n", S.gh_queue->id, digits ? static_cast<int>(id) : -1);
    gh_entry* match = nullptr;
    for (gh_entry* e = S.gh_queue; digits && e; e = e->next)
        if (e->id == id) {
            match = e;
            break;
        }
    if (!match) return;
    // The helper answers in order: entries sent before this one were skipped and will
    // never get their line, so they fail now rather than hold the queue for good.
    gh_entry* list = queue_cut(match);
    gh_entry* older = match == list ? nullptr : list;
    if (older) {
        gh_entry* e = older;
        while (e->next != match) e = e->next;
        e->next = nullptr;
    }
    fail_entries(older);
    gethostbyname_response(match, address, 1);
    d_free(match);
}

void gethostbyname_read(int nready) {
    dmsg("gethostbyname_read(%d)\n", nready);
    char bf[DNS_READ_MAX + 1];
    while (nready > 0 && S.dns_out >= 0) {
        int r = spawn_read(S.dns_out, bf, nready < DNS_READ_MAX ? nready : DNS_READ_MAX);
        if (r <= 0) break;
        bf[r] = 0;
        gethostbyname_receive(bf, r);
        nready -= r;
    }
}

// True once every writer of the answer pipe is gone: the helper has ended.
bool answer_pipe_hung_up() {
    pollfd p {S.dns_out, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void helper_stop() {
    if (S.dns_pid <= 0) return;
    // Given end of input the helper ends at once and is reaped here, sparing
    // the kill its pauses; one stuck in the resolver gets the signal.
    spawn_close(S.dns_in);
    S.dns_in = -1;
    const int64_t until = lib_milli_time() + DNS_EXIT_WAIT_MS;
    while (spawn_isalive(S.dns_pid) && lib_milli_time() < until) usleep(2000);
    if (S.dns_out >= 0) spawn_close(S.dns_out);
    if (S.dns_err >= 0) spawn_close(S.dns_err);
    S.dns_out = S.dns_err = -1;
    spawn_kill(S.dns_pid);
    S.dns_pid = 0;
    S.cur_len = 0;
    S.cur_skip = false;
}

// The helper has ended: take what it still wrote, fail what it left unanswered.
void helper_ended() {
    int n;
    for (int i = 0; i < 100 && S.dns_out >= 0 && (n = spawn_nready(S.dns_out)) > 0; i++) gethostbyname_read(n);
    S.cur_bf[S.cur_len] = 0; // an unended line: often the start's own complaint
    if (S.cur_len) wmsg("kestrumdns (process %d) ended after [%.500s]\n", S.dns_pid, S.cur_bf);
    wmsg("kestrumdns (process %d) has ended; failing %d pending lookups\n", S.dns_pid, S.gh_len);
    gh_entry* list = S.gh_queue ? queue_cut(S.gh_last_in_queue) : nullptr;
    helper_stop();
    // Started before the callbacks run, so a requester that tries again finds a helper.
    if (S.wanted && time_now() >= S.started + DNS_RESTART_GAP) gethostbyname_start();
    fail_entries(list);
}

void gethostbyname_cache_free_one(int i) {
    d_free(S.dns_cache[i].host);
    d_free(S.dns_cache[i].address);
    S.dns_cache[i] = {};
}

// A name the helper would split, cut or end on.
bool host_refused(std::string_view host) {
    if (host.size() > DNS_HOST_MAX) return true;
    for (char c : host)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) return true;
    return host == "exit" || host == "quit";
}

} // namespace

int gethostbyname_init() {
    ncpy(S.dns_cmd, file_root("kestrumdns"), sizeof S.dns_cmd - 1);
    helper_stop();
    free_entries(S.gh_queue);
    S.gh_queue = S.gh_last_in_queue = nullptr;
    S.gh_len = 0;
    S.cur_len = 0;
    S.cur_skip = false;
    S.dns_id = 1;
    S.wanted = true;
    gethostbyname_start();
    return 1;
}

void gethostbyname_start() {
    if (S.dns_pid > 0) helper_stop();
    S.started = time_now();
    if (S.sink) return;
    char error[SPAWN_ERROR_SIZE] = "";
    // One argument, so a data root with blanks in its path still works.
    char* argv[] = {S.dns_cmd, nullptr};
    char* env[] = {nullptr};
    int in = -1, out = -1, err = -1;
    pid_t pid = lib_spawn_argv(argv, env, &in, &out, &err, error);
    imsg("gethostbyname_start(%s)=%d\n", S.dns_cmd, static_cast<int>(pid));
    if (pid < 1) {
        emsg("Could not spawn [%s] %.500s\n", S.dns_cmd, error);
        S.dns_pid = 0;
        return;
    }
    S.dns_pid = pid;
    S.dns_in = in;
    S.dns_out = out;
    S.dns_err = err;
    S.cur_len = 0;
    S.cur_skip = false;
}

const char* gethostbyname_non_blocking_cache_lookup(const char* host) {
    if (!host) return nullptr;
    for (int i = 0; i < S.dns_cache_size; i++)
        if (!strcmp(S.dns_cache[i].host, host)) {
            dmsg("cache result found [%s] [%s]\n", host, S.dns_cache[i].address);
            return S.dns_cache[i].address;
        }
    return nullptr;
}

int gethostbyname_non_blocking(int requester, std::string_view host, gethostbyname_cb cb) {
    // Checked before anything is logged or sent: a line break would forge a request line.
    if (host_refused(host)) {
        dmsg("gethostbyname_non_blocking(%d) refused a name of %d characters\n", requester,
             static_cast<int>(host.size()));
        return 0;
    }
    char name[DNS_HOST_MAX + 1];
    memcpy(name, host.data(), host.size());
    name[host.size()] = 0;
    dmsg("gethostbyname_non_blocking(%d,%s). Num=%d\n", requester, name, S.gh_len);
    if (S.gh_len >= DNS_MAX_PENDING) return 0;
    if (!linked()) return 0;
    int id = S.dns_id == INT_MAX ? 2 : S.dns_id + 1;
    char line[DNS_LINE_MAX + 1];
    nsprintf(line, DNS_LINE_MAX, "%d %s\n", id, name);
    dmsg("send %d,[%d %s]\n", requester, id, name);
    if (!gethostbyname_write(line)) return 0;
    S.dns_id = id;
    auto* e = static_cast<gh_entry*>(d_malloc(sizeof(gh_entry)));
    e->requester = requester;
    e->id = id;
    e->deadline = time_now() + DNS_TIMEOUT;
    ncpy(e->host, name, DNS_HOST_MAX);
    e->cb = cb;
    e->next = nullptr;
    if (S.gh_last_in_queue) S.gh_last_in_queue->next = e;
    else S.gh_queue = e;
    S.gh_last_in_queue = e;
    S.gh_len++;
    return 1;
}

void gethostbyname_receive(const char* bytes, int n) {
    dmsg("receive [%.*s]\n", n, bytes);
    while (n > 0) {
        const char* lf = static_cast<const char*>(memchr(bytes, '\n', n));
        int take = lf ? static_cast<int>(lf - bytes) : n;
        if (S.cur_skip) {
            if (lf) S.cur_skip = false;
        } else if (S.cur_len + take > DNS_RECV_MAX) {
            // No answer is this long; parsing its tail as a line could match a wrong id.
            dmsg("answer line over %d characters dropped\n", DNS_RECV_MAX);
            S.cur_len = 0;
            S.cur_skip = !lf;
        } else {
            memcpy(S.cur_bf + S.cur_len, bytes, take);
            S.cur_len += take;
            if (lf) {
                // Copied out first: a callback may start, stop or feed the link again.
                char line[DNS_RECV_MAX + 1];
                int len = S.cur_len;
                memcpy(line, S.cur_bf, len);
                S.cur_len = 0;
                if (len > 0 && line[len - 1] == '\r') len--;
                line[len] = 0;
                gethostbyname_receive_line(line);
            }
        }
        if (!lf) break;
        n -= take + 1;
        bytes += take + 1;
    }
}

void gethostbyname_poll(int from) {
    if (!linked()) {
        if (S.wanted && time_now_turn() >= S.started + DNS_RESTART_GAP) gethostbyname_start();
        return;
    }
    dmsg("gethostbyname_poll(%d)\n", from);
    int n = S.sink ? 0 : spawn_nready(S.dns_out);
    if (n > 0) gethostbyname_read(n);
    else if (!S.sink && (n < 0 || answer_pipe_hung_up())) {
        helper_ended();
        return;
    }
    const int64_t now = time_now_turn();
    // Timed-out entries stay queued until their answer line removes them.
    for (gh_entry* e = S.gh_queue; e && e->deadline <= now; e = e->next)
        if (e->cb) {
            dmsg("timeout [%s]\n", e->host);
            gethostbyname_response(e, "", 0);
        }
}

void gethostbyname_cache_result(const char* host, const char* address) {
    imsg("caching result [%s] [%s]\n", host, address);
    int i;
    if (S.dns_cache_size >= DNS_CACHE_MAX) {
        S.replace_ind = (S.replace_ind + 1) % DNS_CACHE_MAX;
        i = S.replace_ind;
        gethostbyname_cache_free_one(i);
    } else {
        i = S.dns_cache_size++;
    }
    S.dns_cache[i].host = d_strdup(host);
    S.dns_cache[i].address = d_strdup(address);
    S.dns_cache[i].expiry = time_now() + (address[0] ? DNS_CACHE_HIT_SECS : DNS_CACHE_MISS_SECS);
}

void gethostbyname_cache_free_expired() {
    const int64_t now = time_now();
    for (int i = 0; i < S.dns_cache_size;) {
        if (S.dns_cache[i].expiry > now) {
            i++;
            continue;
        }
        gethostbyname_cache_free_one(i);
        S.dns_cache_size--;
        if (i < S.dns_cache_size) {
            S.dns_cache[i] = S.dns_cache[S.dns_cache_size];
            S.dns_cache[S.dns_cache_size] = {};
        }
    }
}

void gethostbyname_cache_free_all() {
    for (int i = 0; i < S.dns_cache_size; i++) gethostbyname_cache_free_one(i);
    S.dns_cache_size = 0;
    S.replace_ind = 0;
}

void gethostbyname_kill_process() {
    S.wanted = false;
    helper_stop();
}

void gethostbyname_free() {
    free_entries(S.gh_queue);
    S.gh_queue = S.gh_last_in_queue = nullptr;
    S.gh_len = 0;
    gethostbyname_kill_process();
}

int gethostbyname_pending() { return S.gh_len; }

void gethostbyname_set_sink(gethostbyname_sink_fn sink) {
    helper_stop();
    S.sink = sink;
}

int gethostbyname_helper_pid() { return S.dns_pid; }
