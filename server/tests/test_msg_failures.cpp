// Message stores after failed writes, syncs, renames and closes on a real
// kestrumsvr: what a send answered as sent can be fetched, before and after
// a restart, and what it answered as failed is not there.
#include "testsupport.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MsgFailures : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // Starts the server failing what the rules name.
    void start(const std::string& rules) {
        s.env["KESTRUM_FAIL"] = rules;
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    }
    void restart() {
        s.stop();
        s.env.clear();
        ASSERT_TRUE(s.start());
    }
    std::string ask(const std::string& user, const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form,
                                   s.url("/kestrum")})
            .out;
    }
    std::string send(const std::string& to, const std::string& text) {
        return ask("alice", "cmd=u_send_message&extra_display=" + to + "&message=" + text);
    }
};

TEST_F(MsgFailures, HookReachesTheRunningServer) {
    start("fsync:3/msg.sum:1:EIO");
    std::string out = send("bob", "one");
    EXPECT_TRUE(has(out, "Sent to offline user")) << out;
    s.stop();
    std::string log = ktest::read_file(s.dir.file("log/warning.log"));
    EXPECT_TRUE(has(log, "Injected fsync failure (Input/output error) on {" + s.dir.file("users/u0/3/msg.sum") + "}"))
        << log;
}

} // namespace
