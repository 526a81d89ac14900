// In process, where time and the background steps move only when the test
// says so: the administration path's lockout against a faked server clock,
// the test-user generator while a run is still going, and the default
// permission group given to every user.
#include "cmd_admin.h"

#include "cgilib.h"
#include "dmalloc.h"
#include "lib.h"
#include "page_fixture.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_create.h"
#include "user_pass.h"
#include "user_pgroups.h"
#include "vars.h"
#include "web.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

class AdminInProcess : public pagetest::PageTest {
protected:
    int listener = -1, accepted = -1, client = -1;
    void SetUp() override {
        PageTest::SetUp();
        fake_now = 1800000000;
        time_set_system_clock_hook(fake_clock);
        vars_defaults();
        set_host_id(1);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        ASSERT_EQ(user_create3("admin", "pw-a", 0, 0), 1);
        ASSERT_EQ(cmd_admin_save_password("pw-0"), 1);
    }
    void TearDown() override {
        if (c->head && c->head->authorization) d_free(c->head->authorization);
        c->head->authorization = nullptr;
        c->socket = CHAN_NO_SOCKET;
        for (int fd : {client, accepted, listener})
            if (fd >= 0) close(fd);
        cmd_web_admin_free();
        pass_fail_free(); // the failures counted here are no other test's
        user_pgroups_free();
        while (uinfo_add_bulk_continue()) {
        }
        users_file_close();
        uinfo_hash_free();
        vars_defaults();
        time_set_system_clock_hook(nullptr);
        PageTest::TearDown();
    }
    // The request channel gets a real connection from 127.0.0.1.
    void from_loopback() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t n = sizeof a;
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
        client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        accepted = accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        c->socket = static_cast<uint16_t>(accepted);
    }
    // One admin-path check with these credentials; its answer lines in *reply.
    int attempt(const char* basic, std::string* reply = nullptr) {
        reset();
        if (c->head->authorization) d_free(c->head->authorization);
        c->head->authorization = d_strdup(basic);
        is_admin_cmd = 1; // refusals as lines
        int ok = cmd_web_admin_check(c.get(), 0);
        if (reply) *reply = body();
        is_admin_cmd = 0;
        return ok;
    }
};

const char* const RIGHT = "Basic cW9wZWw6cHctMA=="; // qopel:pw-0
const char* const WRONG = "Basic cW9wZWw6bm9wZQ==";  // qopel:nope

// Ten failures lock the address even for the right password; the lock ends
// 600 seconds after the last refused attempt, which renews it.
TEST_F(AdminInProcess, LockoutEndsSixHundredSecondsAfterTheLastRefusal) {
    from_loopback();
    ASSERT_EQ(attempt(RIGHT), 1);
    for (int i = 0; i < 10; i++) EXPECT_EQ(attempt(WRONG), 0) << i;
    std::string reply;
    EXPECT_EQ(attempt(RIGHT, &reply), 0);
    EXPECT_NE(reply.find("-ERROR Too many recent failed logins. Try again in 10 minutes or restart the server."),
              std::string::npos)
        << reply;
    fake_now += 599;
    EXPECT_EQ(attempt(RIGHT), 0) << "still locked, and locked anew from now";
    fake_now += 599;
    EXPECT_EQ(attempt(RIGHT), 0);
    fake_now += 601;
    EXPECT_EQ(attempt(RIGHT, &reply), 1) << reply;
    // The count starts again: one more failure does not lock.
    EXPECT_EQ(attempt(WRONG), 0);
    EXPECT_EQ(attempt(RIGHT), 1);
}

// A second run is refused while the first is still being made.
TEST_F(AdminInProcess, AddUsersRefusesASecondRunWhileOneIsGoing) {
    is_admin_cmd = 1;
    form_add("num_to_add", "500");
    form_add("base_name", "ip");
    cmd_add_users(nullptr);
    EXPECT_EQ(body().rfind("+OK Creating 500 users (ip0 to ip499)", 0), 0u) << body();
    ASSERT_EQ(uinfo_add_bulk_running(), 1);
    EXPECT_EQ(uinfo_find_name(host_id(), "ip499", 0), nullptr);
    reset();
    is_admin_cmd = 1;
    form_add("num_to_add", "2");
    form_add("base_name", "other");
    cmd_add_users(nullptr);
    EXPECT_EQ(body().rfind("-ERROR Failed to create 2 users beginning with other: an earlier run is still adding users",
                           0),
              0u)
        << body();
    EXPECT_EQ(uinfo_find_name(host_id(), "other0", 0), nullptr);
    int steps = 0;
    while (uinfo_add_bulk_continue()) steps++;
    EXPECT_EQ(steps, 2); // 200 in the request, then 200 and 99
    EXPECT_NE(uinfo_find_name(host_id(), "ip499", 0), nullptr);
    EXPECT_EQ(uinfo_find_name(host_id(), "ip500", 0), nullptr);
    EXPECT_EQ(uinfo_add_bulk_running(), 0);
}

// Every local user gets the default group's id, or 0 (none) without one.
TEST_F(AdminInProcess, DefaultPermissionsForEveryUser) {
    ASSERT_EQ(user_create3("alice", "pw-b", 0, 0), 1);
    ASSERT_NE(user_pgroup_find_or_create(4), nullptr);
    ASSERT_NE(user_pgroup_find_or_create(7), nullptr);
    auto group_of = [](const char* name) { return uinfo_geti(uinfo_find_name(host_id(), name, 0), field_permissions); };
    auto set_group = [](const char* name, int gid) {
        uinfo* u = uinfo_find_name_dup(host_id(), name, 0);
        uinfo_seti(u, field_permissions, gid);
        EXPECT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
    };
    const struct {
        int default_gid; // 0: no default group
        int expected;
    } cases[] = {{7, 7}, {0, 0}, {4, 4}};
    for (const auto& k : cases) {
        set_group("admin", 4);
        set_group("alice", 7);
        user_pgroup_set_default(k.default_gid);
        ASSERT_EQ(default_pgroup(), k.default_gid);
        reset();
        is_admin_cmd = 1;
        cmd_do("cmd_default_permissions");
        EXPECT_NE(ktest::read_file(dir.file("work/kestrum.reply")).find("\n+OK Done\n"), std::string::npos);
        EXPECT_EQ(group_of("admin"), k.expected) << k.default_gid;
        EXPECT_EQ(group_of("alice"), k.expected) << k.default_gid;
    }
    // Saved, not only changed in memory.
    users_file_close();
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(group_of("alice"), 4);
}

} // namespace
