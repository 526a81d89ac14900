// Accounts on the real server: users.dat read at start, looked up through the command file.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "testsupport.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

int32_t vars_slot(const std::string& path, int slot) {
    std::string f = ktest::read_file(path);
    int32_t v = -1;
    if (f.size() >= static_cast<size_t>(8 + 4 * slot)) memcpy(&v, f.data() + 4 + 4 * slot, 4);
    return v;
}

ktest::RunResult kestrum(ktest::ServerRun& s, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini")};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv);
}

TEST(UserServer, StartLoadsUsersAndSetsOtherHostsAside) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("users.dat"), "100\n"
                                               "#:4|h:1|u:7|0:anne|4:Anne|1=1|s:1|\n"
                                               "v:4|h:1|u:7|0:anne|4:Anne|1=2|s:2|\n"
                                               "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_TRUE(ktest::wait_until([&] { return contains(s.proc.out(), "local users"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(contains(s.proc.out(), "Read 2 entries from " + s.dir.file("users.dat") +
                                           " with 1 valid user entires. 1 local users"))
        << s.proc.out();
    EXPECT_EQ(ktest::read_file(s.dir.file("users.discard")), "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    EXPECT_EQ(vars_slot(s.dir.file("work/vars.dat"), 0), 7);

    auto r = kestrum(s, {"-uid", "ANNE"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK User \"ANNE\" user-id=7")) << r.out;
    r = kestrum(s, {"-uid", "bob"});
    EXPECT_TRUE(contains(r.out, "-ERROR No such user \"bob\"")) << r.out;
    EXPECT_TRUE(contains(r.out, "+OK Successfully did command [cmd_get_uid_bob]")) << r.out;
}

} // namespace
