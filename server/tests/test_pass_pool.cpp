// The hashing threads' renewal of a kept password: the stored hash stays when
// the typed password still matches it, else a new hash of the typed one is
// made; a new hash is always new.
#include "dmalloc.h"
#include "pass_pool.h"
#include "uinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <crypt.h>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct made {
    bool done = false, dropped = false;
    std::string hash;
};

void on_made(void* ctx, const char* hash, int dropped) {
    auto* m = static_cast<made*>(ctx);
    m->done = true;
    m->dropped = dropped != 0;
    m->hash = hash ? hash : "";
}

// Collects until m is answered, bounded.
bool answered(made& m) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m.done && std::chrono::steady_clock::now() < end) {
        pass_pool_collect();
        if (!m.done) std::this_thread::yield();
    }
    return m.done;
}

TEST(PassPool, RenewalKeepsAMatchingHashAndReplacesAnother) {
    ASSERT_EQ(pass_pool_start(2), 1);
    char* first = uinfo_password_hash("pw-one");
    char* other = uinfo_password_hash("pw-other");
    ASSERT_TRUE(first && other);
    auto space = std::make_unique<crypt_data>();
    struct row {
        const char* stored; // null: none kept yet
        bool kept;          // the stored hash comes back as it is
    };
    for (const row& r : {row{first, true}, row{other, false}, row{nullptr, false}, row{"not-a-hash", false}}) {
        made m;
        ASSERT_EQ(pass_pool_queue_renew(r.stored, "pw-one", on_made, nullptr, &m), 1);
        ASSERT_TRUE(answered(m)) << (r.stored ? r.stored : "none");
        EXPECT_FALSE(m.dropped);
        EXPECT_EQ(r.stored && m.hash == r.stored, r.kept) << m.hash;
        EXPECT_TRUE(uinfo_hash_matches(m.hash.c_str(), "pw-one", space.get())) << m.hash;
    }
    made fresh;
    ASSERT_EQ(pass_pool_queue_new("pw-one", on_made, nullptr, &fresh), 1);
    ASSERT_TRUE(answered(fresh));
    EXPECT_NE(fresh.hash, first); // a new salt
    // Queued and never handed over: a stop answers it dropped.
    made left[8];
    for (made& m : left) pass_pool_queue_new("pw-x", on_made, nullptr, &m);
    pass_pool_stop();
    for (made& m : left) EXPECT_TRUE(m.done);
    d_free(first);
    d_free(other);
}

TEST(PassPool, DefaultIsOneThreadPerCoreBesideTheLoops) {
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    // Two of the cores it may use now (one when it has only one).
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; cpu++)
        if (CPU_ISSET(cpu, &was)) {
            CPU_SET(cpu, &two);
            n++;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int started = pass_pool_start(0);
    const int threads = pass_pool_running();
    pass_pool_stop();
    ASSERT_EQ(sched_setaffinity(0, sizeof was, &was), 0);
    EXPECT_EQ(started, 1);
    // The threads keep off the loop's core: one on the other of two, and one
    // sharing a single core with the loop.
    EXPECT_EQ(threads, 1) << "not the machine's cores, nor one a core given";
    EXPECT_EQ(pass_pool_running(), 0);
}

// Finished checks are answered one a call, so that the loop serves what came
// in between two answers; none is lost on the way.
TEST(PassPool, FinishedChecksAreAnsweredOneACall) {
    ASSERT_EQ(pass_pool_start(2), 1);
    made m[4];
    for (made& one : m) ASSERT_EQ(pass_pool_queue_new("pw-one", on_made, nullptr, &one), 1);
    std::vector<int> order;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (order.size() < 4 && std::chrono::steady_clock::now() < end) {
        const size_t before = order.size();
        pass_pool_collect();
        for (int i = 0; i < 4; i++)
            if (m[i].done && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
        ASSERT_LE(order.size(), before + 1) << "two answers in one call";
        if (order.size() == before) std::this_thread::yield();
    }
    pass_pool_stop();
    ASSERT_EQ(order.size(), 4u);
    for (const made& one : m) EXPECT_FALSE(one.dropped);
}

// The hashing threads of this process, found by name: scheduling class and
// the number of cores each may run on.
struct hash_thread {
    int policy;
    int cores;
};
std::vector<hash_thread> hash_threads() {
    std::vector<hash_thread> out;
    DIR* d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string comm = "/proc/self/task/" + std::string(e->d_name) + "/comm";
        std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(comm.c_str(), "r"), fclose);
        char name[32] = "";
        if (!f || !fgets(name, sizeof name, f.get()) || std::string(name) != "kestrum-hash\n") continue;
        const pid_t tid = std::stoi(e->d_name);
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(tid, sizeof set, &set);
        out.push_back({sched_getscheduler(tid), CPU_COUNT(&set)});
    }
    closedir(d);
    return out;
}

// Given two cores or more, the hashing threads keep off the loop's core at
// the machine's own priority: in the idle class a login waited behind any
// busy program. On one core they give way to the loop at once: idle class,
// not merely niced (a niced thread keeps the rest of its slice).
TEST(PassPool, HashingThreadsKeepOffTheLoopOrGiveWayToIt) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int given = CPU_COUNT(&all);
    if (given < 2) GTEST_SKIP() << "this process is given one core";

    ASSERT_EQ(pass_pool_start(3), 1);
    std::vector<hash_thread> during = hash_threads();
    pass_pool_stop();
    ASSERT_EQ(during.size(), 3u);
    for (const hash_thread& t : during) {
        EXPECT_EQ(t.policy, SCHED_OTHER);
        EXPECT_EQ(t.cores, given - 1) << "off the loop's core, on every other";
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the loop's own thread keeps its class";

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const bool started = pass_pool_start(0) == 1;
    during = hash_threads();
    pass_pool_stop();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_TRUE(started);
    ASSERT_EQ(during.size(), 1u) << "one thread on one core";
    EXPECT_EQ(during[0].policy, SCHED_IDLE);
}

} // namespace
