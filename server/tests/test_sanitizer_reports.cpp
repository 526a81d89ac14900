// What the sanitizers print at a program's end reaches the test that ran it,
// from every start of a program restarted and from a program run to its end,
// each report once; the guard fails the test with them.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A program that says what a sanitizer would, on its error output.
std::vector<std::string> saying(const std::string& what) {
    return {"/bin/sh", "-c", "echo 'a line before' >&2; echo '==7==ERROR: " + what + "' >&2"};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(SanitizerReports, EveryStartAndRunIsTakenOnce) {
    ktest::take_sanitizer_reports();
    ktest::Process p;
    ASSERT_TRUE(p.start(saying("LeakSanitizer: first start")));
    ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
    // The restart drops the first start's output files: its report is kept.
    ASSERT_TRUE(p.start(saying("AddressSanitizer: second start")));
    ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
    p.note_sanitizer_reports();
    const ktest::RunResult r = ktest::run_program({"/bin/sh", "-c", "echo 'x.cpp:3:5: runtime error: shift' >&2"});
    ASSERT_EQ(r.status, 0);
    const std::string said = ktest::take_sanitizer_reports();
    EXPECT_TRUE(has(said, "sh:\n==7==ERROR: LeakSanitizer: first start")) << said;
    EXPECT_TRUE(has(said, "ERROR: AddressSanitizer: second start")) << said;
    EXPECT_TRUE(has(said, "x.cpp:3:5: runtime error: shift")) << said;
    EXPECT_FALSE(has(said, "a line before")) << said;
    // Looked at again at the end, nothing is told twice.
    p.note_sanitizer_reports();
    EXPECT_EQ(ktest::take_sanitizer_reports(), "");
}

TEST(SanitizerReports, OrdinaryErrorOutputIsNoReport) {
    ktest::take_sanitizer_reports();
    const ktest::RunResult r = ktest::run_program({"/bin/sh", "-c", "echo 'ERROR: no such user' >&2; exit 1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ktest::take_sanitizer_reports(), "");
}
