// User groups across two real servers that name each other: a group on A
// with a member of B, and a user of A in a group of B. Changes reach the
// other server through A's host-command queue, also when it was down.
#include "host_fixture.h"
#include "ini.h"
#include "lib.h"
#include "testsupport.h"
#include "ugroup.h"
#include "vars.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using hosttest::has;
using namespace std::chrono_literals;

constexpr int RECEIVE = 1 << UMEMBER_RECEIVE;
constexpr int SEE = 1 << UMEMBER_CAN_SEE;
constexpr int FIND = 1 << UMEMBER_CAN_FIND;
constexpr int SEND = 1 << UMEMBER_CAN_SEND_TO;
constexpr int CHANGE_RECEIVE = 1 << UMEMBER_CAN_CHANGE_RECEIVE;

// The flags of A's bob (1:2) in a members.txt; -1 when he is not in it.
int member_flags(const std::string& text) {
    const size_t at = text.find("\n1:2:");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 5)) & ~(1 << UMEMBER_CHANGED);
}

// A kestrumsvr whose ports stay the same across restarts, so that the other
// server's hosts.dat can name it before either starts.
struct Peer {
    ktest::TempDir dir;
    ktest::Process proc;
    int hid, port = ktest::free_port(), ssl_port = ktest::free_port();
    explicit Peer(int id) : hid(id) {}
    ~Peer() { stop(); }
    std::map<std::string, std::string> env; // added to the server's environment at each start
    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    bool start(const Peer& other) {
        std::remove(dir.file("work/kestrum.pid").c_str()); // left by a kill -9
        ktest::copy_templates(dir.path());
        mkdir(dir.file("work").c_str(), 0700);
        ktest::write_file(dir.file("hosts.dat"), std::to_string(other.hid) + " h" + std::to_string(other.hid) +
                                                     ".localhost 127.0.0.1 " + std::to_string(other.port) +
                                                     " /kestrum\n");
        ktest::write_file(ini(), "path " + dir.path() + "\ndomain localhost\nhid " + std::to_string(hid) + "\nport " +
                                     std::to_string(port) + "\nssl_port " + std::to_string(ssl_port) +
                                     "\nextra_ports\nextra_ssl_ports\n");
        ktest::write_file(dir.file("user_fields.dat"), "");
        // Each its own of the build's keys, not one made at its first start:
        // the tests are about the queue between the two, not about the key.
        if (!ktest::seed_server_key(dir.path(), "localhost", hid - 1)) return false;
        ktest::RunOptions opt;
        opt.env = env;
        if (!proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-nodetach"}, opt)) return false;
        running = true;
        return ktest::wait_on([this] { return ktest::file_exists(dir.file("work/kestrum.pid")); }, 20s,
                              {dir.file("work")}, proc.pid());
    }
    // Ends it at once, as a crash or a power cut would, with nothing written on the way out.
    void kill() {
        proc.kill_now();
        running = false;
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
        far_team_on_b();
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
    // B's group 9 "far team" in its data folder before it starts, with bob of A (1:2) as a member.
    void far_team_on_b() {
        mkdir(b.dir.file("work").c_str(), 0700);
        ini_set_by_name("path", b.dir.path().c_str());
        ini_apply();
        set_host_id(2);
        ugroup_init();
        ugroup* g = ugroup_create_temp("far team", 1);
        g->ugid = 9;
        EXPECT_EQ(ugroup_add(g), 1);
        umember* list = umember_create(2, 0, "New Members", RECEIVE);
        list->next = umember_create(1, 2, "bob", SEE | FIND | SEND | CHANGE_RECEIVE | RECEIVE);
        EXPECT_EQ(umembers_save(9, list), 1);
        umember_list_free(list);
        ugroup_free();
        set_host_id(1);
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    // Saves a new group on A with carol of B as its one member.
    std::string save_with_carol(const std::string& name) {
        return a.post("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=" + name + "&mv_1=2:2:011110000:Carol");
    }
};

TEST_F(TwoServers, MemberOnTheOtherServerHearsOfTheGroupAlsoAfterADowntime) {
    std::string out = save_with_carol("team");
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

TEST_F(TwoServers, ChangesOfAUserOfAInAGroupOfBWaitForBInTheQueue) {
    const int rights = SEE | FIND | SEND | CHANGE_RECEIVE;
    ktest::write_file(a.dir.file("users/u0/2/ugroups.dat"),
                      "100\n2|9|" + std::to_string(rights | RECEIVE) + "|0|0|far team\n");
    const std::string members = "ugroups/u0xxxx/u0xx/9/members.txt";
    const std::string list_save = "cmd=cmd_ugroup_list_save&c_i_1=1&c_hid_1=2&c_ugid_1=9";
    // bob stops receiving: B's list hears of it at once.
    std::string out = a.post("bob", list_save);
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return member_flags(b.file(members)) == rights; }, 10s)) << b.file(members);

    // B is down: his leaving the list waits in A's queue.
    b.stop();
    out = a.post("bob", list_save + "&c_delete_1=on");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_EQ(a.file("users/u0/2/ugroups.dat"), "100\n2|9|" + std::to_string(rights & ~SEE) + "|0|0|far team\n");
    EXPECT_TRUE(ktest::wait_until([&] { return has(a.file("work/host_tell_2.dat"), "ugroup_member_set"); }, 10s))
        << a.file("work/host_tell_2.dat");
    // B is back; the next change sends the waiting one first, and both arrive in order.
    ASSERT_TRUE(b.start(a)) << b.proc.out();
    out = a.post("bob", list_save + "&c_receive_1=on");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(ktest::wait_until([&] { return member_flags(b.file(members)) == ((rights & ~SEE) | RECEIVE); }, 10s))
        << b.file(members);
}

// A change for B whose queue file A cannot store (its sync fails, in A's
// own file layer or in libc below it) is answered as failed and is never
// sent; one answered as done is in the queue file through a kill -9 of A,
// and reaches B once B runs.
TEST_F(TwoServers, AChangeAnsweredAsDoneForTheOtherServerOutlivesAKillOfTheSender) {
    struct Fault {
        const char* what;
        void (*set)(std::map<std::string, std::string>& env);
    } faults[] = {
        {"the file layer's sync", [](std::map<std::string, std::string>& env) {
             env["KESTRUM_FAIL"] = "fsync:work/host_tell_2.dat:1:EIO";
         }},
        {"libc's sync", [](std::map<std::string, std::string>& env) { ktest::libc_faults(env, "fsync:host_tell:EIO"); }},
    };
    const std::string own = "users/u0/2/ugroups.dat", queue = "work/host_tell_2.dat";
    b.stop();
    int round = 0;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        const std::string lost = "lost" + std::to_string(round), kept = "kept" + std::to_string(round);
        round++;
        a.stop();
        a.env.clear();
        f.set(a.env);
        ASSERT_TRUE(a.start(b)) << a.proc.out();
        std::string out = save_with_carol(lost);
        EXPECT_TRUE(has(out, "result failure")) << out;
        const bool lost_answered_done = has(out, "result success");
        EXPECT_FALSE(lost_answered_done) << out;
        EXPECT_TRUE(has(a.file("log/warning.log") + a.file("log/info.log"), "host_tell_2.dat")) << a.proc.out();
        a.kill();
        a.env.clear();
        ASSERT_TRUE(a.start(b)) << a.proc.out();
        out = save_with_carol(kept);
        ASSERT_TRUE(has(out, "result success")) << out;
        a.kill();
        const std::string file = a.file(queue);
        EXPECT_TRUE(has(file, "umember_sub_set")) << file;
        EXPECT_TRUE(has(file, kept)) << file;
        // What was answered as done is there; what was answered as failed is not.
        EXPECT_EQ(has(file, lost), lost_answered_done) << file;
        ASSERT_TRUE(a.start(b)) << a.proc.out();
    }
    // B back: the next change sends what waits, the changes answered as done and only those.
    ASSERT_TRUE(b.start(a)) << b.proc.out();
    ASSERT_TRUE(has(save_with_carol("last"), "result success"));
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(b.file(own), "|kept0\n") && has(b.file(own), "|kept1\n") && has(b.file(own), "|last\n"); },
        10s))
        << b.file(own);
    EXPECT_FALSE(has(b.file(own), "|lost")) << b.file(own);
}

} // namespace
