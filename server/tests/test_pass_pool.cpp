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

TEST(PassPool, DefaultIsOneThreadPerCoreTheProcessMayRunOn) {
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
    EXPECT_EQ(threads, CPU_COUNT(&two)) << "not the machine's cores, nor one less";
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

// The scheduling class of each thread of this process.
std::vector<int> thread_policies() {
    std::vector<int> out;
    DIR* d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        out.push_back(sched_getscheduler(std::stoi(e->d_name)));
    }
    closedir(d);
    return out;
}

// The hashing threads give way to the loop at once when it wakes on their
// core: idle class from their start, not merely niced (a niced thread
// keeps the rest of its slice).
TEST(PassPool, HashingThreadsRunInTheIdleClass) {
    const std::vector<int> before = thread_policies();
    ASSERT_EQ(pass_pool_start(3), 1);
    const std::vector<int> during = thread_policies();
    pass_pool_stop();
    EXPECT_EQ(std::count(during.begin(), during.end(), SCHED_IDLE) - std::count(before.begin(), before.end(), SCHED_IDLE),
              3);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the loop's own thread keeps its class";
}

} // namespace
