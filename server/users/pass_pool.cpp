// The password hashing threads and their hand-over to the loop.
#include "pass_pool.h"

#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "tcplib_wait.h"
#include "uinfo.h"

#include <condition_variable>
#include <crypt.h>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Made, filled and freed on the loop; a thread reads the texts and writes
// match, or for a new hash (made_done set) made.
struct job {
    char* stored; // made_done set: null for a new hash, else kept when it matches
    char* typed;
    int match;
    pass_pool_done_fn done;
    pass_pool_want_fn want;
    void* ctx;
    pass_pool_made_fn made_done;
    char made[CRYPT_OUTPUT_SIZE];
};

// Checks handed to the threads at once, per thread: enough to keep each busy
// between two turns, few enough that little is hashed for requesters gone.
constexpr int IN_FLIGHT_PER_THREAD = 2;

struct pool {
    // Loop side only.
    std::deque<job*> waiting; // not yet handed over, oldest first
    int in_flight = 0;        // handed over, not yet back from the threads
    std::deque<job*> ready;   // back from the threads, not yet answered, oldest first
    std::vector<std::thread> threads;
    std::vector<crypt_data*> spaces; // one per thread, made and freed on the loop
    int wake = -1;                   // eventfd the threads signal
    // Shared, under lock.
    std::mutex lock;
    std::condition_variable work;
    std::deque<job*> todo;
    std::vector<job*> finished;
    bool stopping = false;
};
pool P;

void job_free(job* j) {
    explicit_bzero(j->typed, strlen(j->typed));
    d_free(j->typed);
    if (j->stored) d_free(j->stored);
    explicit_bzero(j->made, sizeof j->made);
    d_free(j);
}

// match < 0: dropped, and a new hash is not handed on.
void answer(job* j, int match) {
    if (j->made_done) j->made_done(j->ctx, match > 0 ? j->made : nullptr, match < 0);
    else j->done(j->ctx, match);
    job_free(j);
}

// A renewal whose stored hash still matches keeps it: 1 with it in made.
int renewed(job* j, crypt_data* space) {
    if (!j->stored || strlen(j->stored) >= sizeof j->made || !uinfo_hash_matches(j->stored, j->typed, space)) return 0;
    memcpy(j->made, j->stored, strlen(j->stored) + 1);
    return 1;
}

// Hashing threads keep off the loop's core where the server has more than
// one, at the priority of the rest of the machine: in the idle class or
// niced they waited behind any other busy program there, and a login with
// them. On one core they give way to the loop, which shares it: a request
// that came in is served before the next stretch of hashing. A niced thread
// keeps its core for the rest of its slice, milliseconds, when the loop
// wakes beside it; an idle-class one is preempted at once.
constexpr int HASH_NICE = 19;

void worker(crypt_data* space, bool give_way) {
    // Niced as well, for where the idle class is refused.
    if (give_way) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), HASH_NICE);
    std::unique_lock<std::mutex> hold(P.lock);
    for (;;) {
        P.work.wait(hold, [] { return P.stopping || !P.todo.empty(); });
        if (P.stopping) return;
        job* j = P.todo.front();
        P.todo.pop_front();
        hold.unlock();
        if (!j->made_done) j->match = uinfo_hash_matches(j->stored, j->typed, space) ? 1 : 0;
        else j->match = renewed(j, space) || uinfo_hash_new(j->typed, space, j->made, sizeof j->made);
        explicit_bzero(space, sizeof *space);
        hold.lock();
        P.finished.push_back(j);
        const uint64_t one = 1;
        // A write fails only on a counter that already wakes the loop.
        if (write(P.wake, &one, sizeof one) < 0) {
        }
    }
}

// Hands waiting checks over while there is room, dropping those nobody waits for.
void feed() {
    const int room = static_cast<int>(P.threads.size()) * IN_FLIGHT_PER_THREAD;
    while (P.in_flight < room && !P.waiting.empty()) {
        job* j = P.waiting.front();
        P.waiting.pop_front();
        if (j->want && !j->want(j->ctx)) {
            answer(j, -1);
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(P.lock);
            P.todo.push_back(j);
        }
        P.in_flight++;
        P.work.notify_one();
    }
}

// The cores the server may run on (taskset or a container can give it fewer
// than the machine has).
int cores_given() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// One per core beside the loop's, or one on a single core.
int default_threads() {
    const int cores = cores_given();
    return cores > 1 ? cores - 1 : 1;
}

} // namespace

int pass_pool_start(int threads) {
    if (pass_pool_running()) return 1;
    if (threads <= 0) threads = default_threads();
    P.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (P.wake < 0 || !tcp_wait_keep(P.wake, TCP_WAIT_READ)) {
        emsg("Password hashes stay on the main loop: no wake descriptor (%s)\n", strerror(errno));
        if (P.wake >= 0) close(P.wake);
        P.wake = -1;
        return 0;
    }
    P.stopping = false;
    const bool shared = cores_given() < 2;
    for (int i = 0; i < threads; i++) {
        auto* space = static_cast<crypt_data*>(d_malloc(sizeof(crypt_data)));
        try {
            P.threads.emplace_back(worker, space, shared);
        } catch (const std::system_error& e) {
            d_free(space);
            wmsg("Password hashing thread %d could not start (%s)\n", i + 1, e.what());
            break;
        }
        const pthread_t t = P.threads.back().native_handle();
        pthread_setname_np(t, "kestrum-hash");
        if (!shared) {
            keep_off_callers_core(t);
        } else {
            const sched_param none{};
            if (pthread_setschedparam(t, SCHED_IDLE, &none) != 0 && i == 0)
                wmsg("Password hashing threads are only niced: no idle scheduling class\n");
        }
        P.spaces.push_back(space);
    }
    if (P.threads.empty()) {
        pass_pool_stop();
        return 0;
    }
    imsg("Password hashes are checked by %d threads\n", static_cast<int>(P.threads.size()));
    return 1;
}

int pass_pool_running() { return static_cast<int>(P.threads.size()); }

namespace {

void queue(job* j) {
    P.waiting.push_back(j);
    feed();
}

} // namespace

int pass_pool_queue(const char* stored, const char* typed, pass_pool_done_fn done, pass_pool_want_fn want,
                    void* ctx) {
    if (!pass_pool_running() || !done) return 0;
    auto* j = static_cast<job*>(d_malloc(sizeof(job)));
    *j = job{d_strdup(stored ? stored : ""), d_strdup(typed ? typed : ""), 0, done, want, ctx, nullptr, {}};
    queue(j);
    return 1;
}

int pass_pool_queue_new(const char* typed, pass_pool_made_fn done, pass_pool_want_fn want, void* ctx) {
    return pass_pool_queue_renew(nullptr, typed, done, want, ctx);
}

int pass_pool_queue_renew(const char* stored, const char* typed, pass_pool_made_fn done, pass_pool_want_fn want,
                          void* ctx) {
    if (!pass_pool_running() || !done) return 0;
    auto* j = static_cast<job*>(d_malloc(sizeof(job)));
    *j = job{stored ? d_strdup(stored) : nullptr, d_strdup(typed ? typed : ""), 0, nullptr, want, ctx, done, {}};
    queue(j);
    return 1;
}

void pass_pool_collect() {
    if (P.wake < 0) return;
    // Nothing handed over: no read each turn, unless the wait found a late
    // wake-up of checks already answered, which would keep it waking.
    if (P.in_flight == 0 && P.ready.empty() && !(tcp_wait_ready(P.wake) & TCP_WAIT_READ)) return;
    uint64_t n;
    // Each finished check writes after it is listed, so nothing listed goes
    // unseen; a failed read (nothing written) leaves the list as it is.
    if (read(P.wake, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        std::vector<job*> done;
        {
            std::lock_guard<std::mutex> hold(P.lock);
            done.swap(P.finished);
        }
        P.in_flight -= static_cast<int>(done.size());
        P.ready.insert(P.ready.end(), done.begin(), done.end());
        // Room first: the threads go on while the loop answers.
        feed();
    }
    if (P.ready.empty()) return;
    // One answer per call: a login's answer is a page of work on the loop,
    // and the requests that came in meanwhile go between two of them.
    job* j = P.ready.front();
    P.ready.pop_front();
    answer(j, j->match);
    // The rest next turn, which must not sleep.
    const uint64_t one = 1;
    if (!P.ready.empty() && P.wake >= 0 && write(P.wake, &one, sizeof one) < 0)
        emsg("Password checks left to answer could not wake the loop (%s)\n", strerror(errno));
}

void pass_pool_stop() {
    {
        std::lock_guard<std::mutex> hold(P.lock);
        P.stopping = true;
    }
    P.work.notify_all();
    for (std::thread& t : P.threads) t.join();
    P.threads.clear();
    for (crypt_data* s : P.spaces) d_free(s);
    P.spaces.clear();
    std::vector<job*> left(P.ready.begin(), P.ready.end());
    left.insert(left.end(), P.finished.begin(), P.finished.end());
    left.insert(left.end(), P.todo.begin(), P.todo.end());
    left.insert(left.end(), P.waiting.begin(), P.waiting.end());
    P.ready.clear();
    P.finished.clear();
    P.todo.clear();
    P.waiting.clear();
    P.in_flight = 0;
    P.stopping = false;
    if (P.wake >= 0) {
        tcp_wait_keep(P.wake, 0);
        tcp_wait_forget(P.wake);
        close(P.wake);
    }
    P.wake = -1;
    for (job* j : left) answer(j, -1);
}
