// The fault hooks the tests inject failures with are strict: a rule that
// cannot be read stops the program at once with the rule's text, so that no
// test runs on without the fault it asked for.
#include "testsupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fault rule the shim cannot read ends the program it is loaded into
// before it does anything, naming the rule; one it reads lets it run.
TEST(LibcFaultRules, ARuleThatCannotBeReadEndsTheProgram) {
    const struct {
        const char* variable;
        const char* rules;
        bool runs;
    } cases[] = {
        {"KTEST_LIBC_FAIL", "write:groups.dat:ENOSPC,open:x:EMFILE,ftruncate:y:EIO,flush:z:EIO", true},
        {"KTEST_LIBC_FAIL", "truncate:groups.dat:EIO", false},
        {"KTEST_LIBC_FAIL", "write:groups.dat:EWHAT", false},
        {"KTEST_LIBC_FAIL", "write::ENOSPC", false},
        {"KTEST_LIBC_FAIL", "write:groups.dat", false},
        {"KTEST_LIBC_FAIL", "fsync:a:EIO,,fsync:b:EIO", false},
        {"KTEST_LIBC_HOLD", "m0.dat:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        ktest::RunOptions opt;
        ktest::libc_faults(opt.env, "");
        opt.env.erase("KTEST_LIBC_FAIL");
        opt.env[c.variable] = c.rules;
        const ktest::RunResult r = ktest::run_program({"/bin/true"}, opt);
        if (c.runs) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 128 + SIGABRT) << r.err;
            EXPECT_TRUE(has(r.err, c.variable)) << r.err;
        }
    }
}

// The server's own fault hook is as strict: a rule it cannot read stops it at once.
TEST(ServerFaultRules, ARuleThatCannotBeReadStopsTheServer) {
    for (const char* rules : {"open:groups.dat:0:EIO", "ftruncate:x:1:EWHAT", "truncate:x:1:EIO", "open:x:1x:EIO"}) {
        SCOPED_TRACE(rules);
        ktest::TempDir dir;
        ktest::RunOptions opt;
        opt.env["KESTRUM_FAIL"] = rules;
        const ktest::RunResult r =
            ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", dir.file("none.ini"), "-nodetach"}, opt);
        EXPECT_EQ(r.status, 128 + SIGABRT) << r.out << r.err;
        EXPECT_TRUE(has(r.err, rules)) << r.err;
    }
}

} // namespace
