// The end of a program of the sanitizer build, where the leak check runs: a
// thread-local block of a library loaded at run time (as libjpeg is under
// Qt's image plugin) that opens a page leaves the check whole.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(ExitLeakCheck, AThreadBlockOfALoadedLibraryOpeningAPageEndsCleanly) {
    ktest::RunResult r = ktest::run_program({ktest::bin_path("ktest-tls-exit"), ktest::bin_path("ktest-tls-block.so")});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "placed\n") << "the block was not put where a page starts 16 bytes in, so the run showed nothing";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}
