// User groups across two real servers that name each other: a group on A
// with a member of B, and a user of A in a group of B. Changes reach the
// other server through A's host-command queue, also when it was down.
#include "host_fixture.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using hosttest::has;
using namespace std::chrono_literals;

constexpr int SEE = 1 << 1;

// The flags of A's bob (1:2) in a members.txt; -1 when he is not in it.
int member_flags(const std::string& text) {
    const size_t at = text.find("\n1:2:");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 5));
}

// A kestrumsvr whose ports stay the same across restarts, so that the other
// server's hosts.dat can name it before either starts.
struct Peer {
    ktest::TempDir dir;
    ktest::Process proc;
    int hid, port = ktest::free_port(), ssl_port = ktest::free_port();
    explicit Peer(int id) : hid(id) {}
    ~Peer() { stop(); }
    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    bool start(const Peer& other) {
        ktest::copy_templates(dir.path());
        mkdir(dir.file("work").c_str(), 0700);
        ktest::write_file(dir.file("hosts.dat"), std::to_string(other.hid) + " h" + std::to_string(other.hid) +
                                                     ".localhost 127.0.0.1 " + std::to_string(other.port) +
                                                     " /kestrum\n");
        ktest::write_file(ini(), "path " + dir.path() + "\ndomain localhost\nhid " + std::to_string(hid) + "\nport " +
                                     std::to_string(port) + "\nssl_port " + std::to_string(ssl_port) +
                                     "\nextra_ports\nextra_ssl_ports\n");
        ktest::write_file(dir.file("user_fields.dat"), "");
        if (!proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-nodetach"})) return false;
        running = true;
        return ktest::wait_until([this] { return ktest::file_exists(dir.file("work/kestrum.pid")); }, 20s);
    }
    void stop() {
        if (!running) return;
        running = false;
        ktest::write_file(dir.file("kestrum.exit"), "");
        if (!proc.wait(20s)) proc.kill_now();
    }
    bool user(const std::string& name) {
        return ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-set_user", name, name + "pw"})
                   .status == 0;
    }
    // A desktop-client request of user name.
    std::string post(const std::string& name, const std::string& form) const {
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&auth_user=" + name + "&auth_pass=" + name + "pw&" + form,
                                   "http://127.0.0.1:" + std::to_string(port) + "/kestrum"})
            .out;
    }
    std::string file(const std::string& path) const { return ktest::read_file(dir.file(path)); }
    bool running = false;
};

class TwoServers : public testing::Test {
protected:
    Peer a{1}, b{2};
    void SetUp() override {
        ASSERT_TRUE(a.start(b)) << a.proc.out();
        ASSERT_TRUE(b.start(a)) << b.proc.out();
        ASSERT_TRUE(a.user("admin"));
        ASSERT_TRUE(a.user("bob"));
        ASSERT_TRUE(b.user("dora"));
        ASSERT_TRUE(b.user("carol")); // uid 2 on B
    }
    void TearDown() override {
        a.stop();
        b.stop();
        EXPECT_FALSE(has(a.proc.out() + b.proc.out(), "Sanitizer")) << a.proc.out() << b.proc.out();
    }
    // Saves a new group on A with carol of B as its one member.
    std::string save_with_carol(const std::string& name) {
        return a.post("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=" + name + "&mv_1=2:2:011110000:Carol");
    }
};

TEST_F(TwoServers, MemberOnTheOtherServerHearsOfTheGroupAlsoAfterADowntime) {
    std::string out = save_with_carol("team");
    if (has(out, "Not implemented")) GTEST_SKIP() << "the group save is not built yet";
    ASSERT_TRUE(has(out, "result success")) << out;
    const std::string own = "users/u0/2/ugroups.dat";
    EXPECT_TRUE(ktest::wait_until([&] { return has(b.file(own), "1|1|"); }, 10s)) << b.file(own);
    EXPECT_TRUE(has(b.file(own), "|team\n")) << b.file(own);

    // B is down: the command waits in A's queue file.
    b.stop();
    out = save_with_carol("crew");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return has(a.file("work/host_tell_2.dat"), "umember_sub_set"); }, 10s))
        << a.file("work/host_tell_2.dat");
    EXPECT_FALSE(has(b.file(own), "|crew\n"));
    // B is back; the next command to it sends the waiting one first.
    ASSERT_TRUE(b.start(a)) << b.proc.out();
    out = save_with_carol("desk");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return has(b.file(own), "|crew\n") && has(b.file(own), "|desk\n"); }, 10s))
        << b.file(own);
}

TEST_F(TwoServers, UserOfAHearsOfAGroupOfBAndLeavingItTellsB) {
    // dora, B's administrator, makes a group with bob of A (A's uid 2).
    std::string out = b.post("dora", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=far+team&mv_1=1:2:011110000:Bob");
    if (has(out, "Not implemented")) GTEST_SKIP() << "the group save is not built yet";
    ASSERT_TRUE(has(out, "result success")) << out;
    const std::string own = "users/u0/2/ugroups.dat", members = "ugroups/u0xxxx/u0xx/1/members.txt";
    ASSERT_TRUE(ktest::wait_until([&] { return has(a.file(own), "2|1|"); }, 10s)) << a.file(own);
    const int before = member_flags(b.file(members));
    ASSERT_NE(before, -1) << b.file(members);
    // The group was not made visible for him by B; he makes it so by joining it, then leaves the list again.
    out = a.post("bob", "cmd=cmd_ugroup_join&hid=2&ugid=1");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return member_flags(b.file(members)) & SEE; }, 10s)) << b.file(members);
    out = a.post("bob", "cmd=cmd_ugroup_list_save&c_i_1=1&c_hid_1=2&c_ugid_1=1&c_delete_1=on");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return !(member_flags(b.file(members)) & SEE); }, 10s)) << b.file(members);
    EXPECT_NE(member_flags(b.file(members)), -1) << "he stays a member";
}

} // namespace
