/*
 * Checks the allocator's size limits, guard bytes, shared empty string, counters and fatal errors.
 * The Dmalloc tests run in the test process itself. The child_ functions hold what needs the
 * listing on or ends the process; each is run by the DmallocListing test of the same name, which
 * judges it by exit status and by a pattern over its standard error. Where one child checks
 * several figures, child_checks collects the failures and turns them into that status.
 */
#include "dmalloc.h"

#include "ini.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// The listing is on only from process start until a settings load turns it
// off for good, so tests that need it run in a fresh process (a death-test
// child re-executes the binary). Such a child reports its checks through its
// exit status; the allocator's console lines are sent to standard error so
// the death-test patterns can see them.

namespace {

struct child_checks {
    int bad = 0;
    // Notes the failure and goes on, so one run names each figure that is off; a failed gtest
    // expectation inside the child would not reach the parent.
    void operator()(bool ok, const char* what) {
        if (!ok) {
            fprintf(stderr, "CHECK FAILED: %s\n", what);
            bad = 1;
        }
    }
    [[noreturn]] void finish() {
        // _exit does not flush stdio, so console lines still in the buffer would be lost.
        fflush(stdout);
        _exit(bad);
    }
};

void console_to_stderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

void child_CountsAndReport() {
    console_to_stderr();
    child_checks check;
    ini_get(INI_path); // the settings table allocates its values on first use
    check(d_malloc_list_using() == 1, "listing on at start");
    // Start-up code may hold blocks already, so the checks below compare differences. Counter 0
    // rises with d_malloc alone and counter 3 with d_free; the resize and the copy add nothing to
    // counter 0.
    int blocks = dmalloc_num_blocks();
    int64_t bytes = dmalloc_tot_allocated();
    int mallocs = dmalloc_num_calls(0), frees = dmalloc_num_calls(3);
    char* p = static_cast<char*>(d_malloc(100));
    check(dmalloc_num_blocks() == blocks + 1, "one block more");
    // 100 bytes plus a guard of 8 on each side make 116. The resize to 200 gives 216, and "abc"
    // with its null adds 4 + 16 = 20.
    check(dmalloc_tot_allocated() == bytes + 116, "bytes count the guards");
    p = static_cast<char*>(d_realloc(p, 200));
    check(dmalloc_tot_allocated() == bytes + 216, "resize counted");
    char* s = d_strdup("abc");
    check(dmalloc_tot_allocated() == bytes + 216 + 20, "copy counted");
    check(dmalloc_peak_allocated() >= bytes + 236, "peak raised");
    dmalloc_guard_check(); // all intact: no abort
    d_free(s);
    d_free(p);
    check(dmalloc_num_blocks() == blocks, "blocks back");
    check(dmalloc_tot_allocated() == bytes, "bytes back");
    check(dmalloc_num_calls(0) == mallocs + 1 && dmalloc_num_calls(3) == frees + 2, "calls");
    dmalloc_peak_clear();
    check(dmalloc_peak_allocated() == bytes, "peak cleared to current use");
    if (blocks == 0) {
        d_check();
        fprintf(stderr, "report done\n");
    }
    check.finish();
}

void child_LeakReportNamesThePlace() {
    console_to_stderr();
    // Left unfreed on purpose: 11 characters and the null are the 12 bytes the report must name,
    // guards not counted.
    char* p = d_strdup("leaked text");
    (void)p;
    d_check();
    fflush(stdout);
    _exit(0);
}

void child_OverwrittenGuardAborts() {
    console_to_stderr();
    char* p = static_cast<char*>(d_malloc(10));
    // Index 10 is one past the 10 usable bytes and so the first byte of the rear guard, which
    // becomes "Xuarding". The damage is expected to surface in d_free.
    p[10] = 'X';
    d_free(p);
}

void child_GuardCheckAborts() {
    console_to_stderr();
    char* p = static_cast<char*>(d_malloc(4));
    // Index -1 is the last byte of the front guard, giving "guardinY". The check has to find it
    // without the block being freed.
    p[-1] = 'Y';
    dmalloc_guard_check();
}

void child_InvalidFreeAborts() {
    // The pointer handed over lies 8 bytes in, so the place where a front guard would sit is still
    // readable memory of this array.
    static char not_a_block[64] = "12345678never handed out";
    console_to_stderr();
    d_free(not_a_block + 8);
}

void child_ResizeOfUnknownAddressAborts() {
    static char not_a_block[64] = "12345678xyz";
    console_to_stderr();
    d_realloc(not_a_block + 8, 10);
}

void child_FullListingEndsWithFailureStatus() {
    console_to_stderr();
    // The blocks are kept, so the listing fills up; the allocator has to end the process with
    // status 1 before the _exit(0) below is reached.
    for (int i = 0; i < 30001; i++) d_malloc(1);
    _exit(0);
}

void child_CapFailsThroughCrashPath() {
    console_to_stderr();
    // The cap is set relative to current use, so 2000 bytes break it whatever start-up has
    // allocated.
    dmalloc_set_max_allow_allocated(dmalloc_tot_allocated() + 1000);
    d_malloc(2000);
}

void child_OffStaysOffAndReleasesGoToSystem() {
    console_to_stderr();
    child_checks check;
    // One block comes from each side of the switch: after it the byte figures read -1, but blocks
    // are still counted and both can be released.
    char* listed = static_cast<char*>(d_malloc(20));
    dmalloc_use_list(0);
    char* unlisted = static_cast<char*>(d_malloc(30));
    dmalloc_use_list(1);
    check(d_malloc_list_using() == 0, "listing stays off");
    check(dmalloc_tot_allocated() == -1, "bytes unknown");
    check(dmalloc_peak_allocated() == -1, "peak unknown");
    int blocks = dmalloc_num_blocks();
    // Both go straight to the system without a listing search.
    d_free(unlisted);
    d_free(listed);
    check(dmalloc_num_blocks() == blocks - 2, "blocks counted off");
    d_check();
    check.finish();
}

void child_ReportWithoutListingOmitsBytes() {
    console_to_stderr();
    dmalloc_use_list(0);
    d_malloc(5);
    d_check();
    fflush(stdout);
    _exit(0);
}

} // namespace

TEST(Dmalloc, SizeLimits) {
    struct {
        int64_t size;
        bool ok;
        const char* said; // console text expected, or ""
    } cases[] = {
        {0, true, ""},
        {-1, false, "called malloc(-1) !!!"},
        {52428801, true, "WARNING: In "},
        {104857601, false, "rejecting malloc(104857601)!!!"},
    };
    // Zero is a valid size and gets a block. One byte over 50 MiB is served with a warning, one
    // byte over 100 MiB is refused with null.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        char* p = static_cast<char*>(d_malloc(c.size));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p != nullptr, c.ok) << c.size;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.size << ": " << out;
        if (p) {
            // The guards touch the block on both sides without padding; for size 0 they lie back
            // to back.
            EXPECT_EQ(memcmp(p - 8, "guarding", 8), 0);
            EXPECT_EQ(memcmp(p + c.size, "guarding", 8), 0);
            d_free(p);
        }
    }
}

// d_strdup and real_strdup hand out the same string for "", and both frees ignore it, so the block
// count stays as it was.
TEST(Dmalloc, EmptyStringIsSharedAndNeverFreed) {
    char* a = d_strdup("");
    char* b = d_strdup("");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, dmalloc_empty_str());
    EXPECT_EQ(real_strdup(""), a);
    int before = dmalloc_num_blocks();
    d_free(a);
    real_free(b);
    EXPECT_EQ(dmalloc_num_blocks(), before);
    EXPECT_STREQ(dmalloc_empty_str(), "");
    EXPECT_EQ(d_strdup(nullptr), nullptr);
    EXPECT_EQ(real_strdup(nullptr), nullptr);
    d_free(nullptr); // ignored
}

TEST(Dmalloc, CopyResizeAndGuards) {
    char* s = d_strdup("hello");
    EXPECT_STREQ(s, "hello");
    // "hello" takes 6 bytes with its null, so the rear guard starts at s + 6; after the resize it
    // must stand at s + 100.
    EXPECT_EQ(memcmp(s + 6, "guarding", 8), 0);
    s = static_cast<char*>(d_realloc(s, 100));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(memcmp(s - 8, "guarding", 8), 0);
    EXPECT_EQ(memcmp(s + 100, "guarding", 8), 0);
    char* z = static_cast<char*>(d_malloc(64));
    for (int i = 0; i < 64; i++) ASSERT_EQ(z[i], 0);
    d_free(z);
    d_free(s);
    // Growing a copy of "" gives a fresh block; the shared string stays intact.
    char* e = static_cast<char*>(d_realloc(d_strdup(""), 10));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, dmalloc_empty_str());
    EXPECT_STREQ(e, "");
    d_free(e);
    EXPECT_STREQ(dmalloc_empty_str(), "");
    auto* r = static_cast<unsigned char*>(real_malloc(32));
    for (int i = 0; i < 32; i++) ASSERT_EQ(r[i], 0);
    real_free(r);
}

TEST(DmallocListing, CountsAndReport) {
    // gtest puts its flags back after each test, so a test that needs the re-executing style has
    // to set it itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_CountsAndReport(), testing::ExitedWithCode(0), "");
}

TEST(DmallocListing, LeakReportNamesThePlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        child_LeakReportNamesThePlace(), testing::ExitedWithCode(0),
        "Unfreed memory .* \\(12 bytes\\) .*test_dmalloc.cpp:[0-9]+ \\(guardingleaked text\\).*"
        "unfreed memory blocks.*Total unfreed memory totals");
}

TEST(DmallocListing, OverwrittenGuardAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The size shown is the requested 10, and the brackets hold the front guard, then the rear
    // one.
    EXPECT_DEATH(
        child_OverwrittenGuardAborts(),
        "Overwritten guard memory \\(0x[0-9a-f]+\\) \\(10 bytes\\) .*test_dmalloc.cpp:[0-9]+ "
        "\\[guarding\\] \\[Xuarding\\]");
}

TEST(DmallocListing, GuardCheckAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(child_GuardCheckAborts(),
                 "Overwritten guard memory .*\\[guardinY\\] \\[guarding\\]");
}

TEST(DmallocListing, InvalidFreeAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(child_InvalidFreeAborts(), "Invalid free for pointer 0x[0-9a-f]+ "
                                            ".*test_dmalloc.cpp:[0-9]+.*contents never handed out");
}

TEST(DmallocListing, ResizeOfUnknownAddressAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(child_ResizeOfUnknownAddressAborts(), "on invalid pointer");
}

TEST(DmallocListing, FullListingEndsWithFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ExitedWithCode(1) demands an ordinary exit; a death by signal would not match.
    EXPECT_EXIT(child_FullListingEndsWithFailureStatus(), testing::ExitedWithCode(1),
                "wanted to use too much memory when in malloc listing mode");
}

TEST(DmallocListing, CapFailsThroughCrashPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(child_CapFailsThroughCrashPath(),
                 "intentionally failing malloc\\(2,000 bytes\\).*This is because using .* bytes of "
                 "memory over "
                 "[0-9]+ blocks.*max_memory_allocation setting is [0-9,]+ bytes.*Intentionally "
                 "crashing now");
}

TEST(DmallocListing, OffStaysOffAndReleasesGoToSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_OffStaysOffAndReleasesGoToSystem(), testing::ExitedWithCode(0),
                "Can't enable malloc_listing after disabling it - must restart server");
}

TEST(DmallocListing, ReportWithoutListingOmitsBytes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child_ReportWithoutListingOmitsBytes(), testing::ExitedWithCode(0),
                "unfreed memory blocks.*Enable malloc_listing to see more details");
}
