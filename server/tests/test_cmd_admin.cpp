// The command-file interpreter in process: what the server does with
// work/kestrum.cmd and what it leaves in work/kestrum.reply.
#include "cmd_admin.h"

#include "emsg.h"
#include "ini.h"
#include "mivra.h"
#include "user.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace {

class CommandFile : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        ASSERT_EQ(ini_set_by_name("path", dir.path().c_str()), 1);
        ini_apply();
    }
    void TearDown() override {
        users_file_close(); // an account command opened the user store
        ini_reset_defaults();
        ini_apply();
    }
    std::string cmd_file() const { return dir.file("work/kestrum.cmd"); }
    std::string reply_file() const { return dir.file("work/kestrum.reply"); }
};

TEST_F(CommandFile, RunsTheFirstLineAndRepliesInStatusLines) {
    const struct {
        const char* content;  // of kestrum.cmd
        bool reply;           // a reply file is written
        const char* first;    // its first line starts so
        const char* last;     // its last line (empty: not checked)
    } cases[] = {
        {"uptime\r\nbogus\n", true, "+OK Server up for ", "+OK Successfully did command [uptime]"},
        {"uptime(1,2,3)", true, "+OK Server up for ", "+OK Successfully did command [uptime(1,2,3)]"},
        {"uptime 1,2\n", true, "+OK Server up for ", "+OK Successfully did command [uptime 1,2]"},
        {"bogus(1)\n", true, "-ERROR Invalid Command (bogus(1))", "-ERROR Invalid Command (bogus(1))"},
        {"Uptime\n", true, "-ERROR Invalid Command (Uptime)", ""},
        {"cmd_status\n", true, "Doing command [cmd_status]\nServer up for ", ""}, // a report: no final line
        {"\nuptime\n", false, "", ""},
        {"(1,2)\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        unlink(reply_file().c_str());
        ktest::write_file(cmd_file(), c.content);
        EXPECT_EQ(mivra_receive_cmd(), 1) << c.content;
        EXPECT_FALSE(ktest::file_exists(cmd_file())) << c.content;
        ASSERT_EQ(ktest::file_exists(reply_file()), c.reply) << c.content;
        if (!c.reply) continue;
        std::string r = ktest::read_file(reply_file());
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back(), '\n');
        EXPECT_EQ(r.rfind(c.first, 0), 0u) << r;
        std::string last = r.substr(r.rfind('\n', r.size() - 2) + 1);
        if (c.last[0]) {
            EXPECT_EQ(last, std::string(c.last) + "\n") << r;
        }
    }
    EXPECT_EQ(mivra_receive_cmd(), 0); // nothing to do
}

TEST_F(CommandFile, ResultAndHelpListing) {
    EXPECT_EQ(cmd_do("uptime"), 1);
    EXPECT_EQ(cmd_do("nothing_such"), 0);
    EXPECT_EQ(cmd_do(""), 0);
    EXPECT_EQ(cmd_do("help"), 1);
    std::string r = ktest::read_file(reply_file());
    int lines = 0, rows = 0;
    for (size_t at = 0; (at = r.find('\n', at)) != std::string::npos; at++) lines++;
    for (size_t at = 0; (at = r.find("\ncmd_", at)) != std::string::npos; at++) rows++;
    EXPECT_EQ(lines, 23);
    EXPECT_EQ(rows, 22);
    EXPECT_EQ(r.rfind("Valid manager commands are:\ncmd_status           Check out", 0), 0u) << r;
    EXPECT_EQ(r.find("+OK"), std::string::npos);
}

TEST_F(CommandFile, OnlyItsOwnRegularFileIsObeyedAndTheReplyIsPrivate) {
    // A command file that is a link is left alone.
    ktest::write_file(dir.file("elsewhere"), "uptime\n");
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), cmd_file().c_str()), 0);
    EXPECT_EQ(mivra_receive_cmd(), 0);
    EXPECT_FALSE(ktest::file_exists(reply_file()));
    unlink(cmd_file().c_str());

    // A reply name taken by a link is replaced, not written through.
    ktest::write_file(dir.file("target"), "keep");
    ASSERT_EQ(symlink(dir.file("target").c_str(), reply_file().c_str()), 0);
    ktest::write_file(cmd_file(), "uptime\n");
    EXPECT_EQ(mivra_receive_cmd(), 1);
    EXPECT_EQ(ktest::read_file(dir.file("target")), "keep");
    struct stat sb;
    ASSERT_EQ(lstat(reply_file().c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
}

TEST_F(CommandFile, UserPasswordIsNeverLoggedOrEchoed) {
    ASSERT_EQ(ini_set_by_name("log_info", "on 1MB 2 flush"), 1);
    imsg_set_enabled(0);
    ini_apply();
    imsg_set_enabled(1);
    cmd_do("cmd_set_user_bob-hunter2");
    imsg_flush();
    EXPECT_EQ(ktest::read_file(reply_file()).find("hunter2"), std::string::npos);
    std::string info = ktest::read_file(dir.file("log/info.log"));
    EXPECT_NE(info.find("Receieved Command[cmd_set_user_bob-*******]"), std::string::npos) << info;
    EXPECT_EQ(info.find("hunter2"), std::string::npos);
    imsg_close();
    imsg_set_enabled(0);
}

} // namespace

// Manager actions run from the command file answer in status lines.
TEST_F(CommandFile, ManagerActionsAnswerInStatusLines) {
    ini_set_by_name("domain", "localhost");
    const struct {
        const char* line;
        const char* first; // the reply's first line begins so
        const char* result; // the handler's own result line begins so
    } cases[] = {
        {"cmd_restart", "Doing command [cmd_restart]", "-ERROR Failed to Restart Server - Could not execute command ["},
        {"cmd_recreate_private_key", "Doing command [cmd_recreate_private_key]",
         "+OK Private key and matching certificate recreated"},
        {"cmd_slave_id_clear", "Doing command [cmd_slave_id_clear]", "+OK Cleared last slave id OK"},
        {"cmd_default_permissions", "Doing command [cmd_default_permissions]", "+OK Done"},
        {"cmd_apply_all_friends", "Doing command [cmd_apply_all_friends]", "+OK Added list [first_user] to 0 users"},
    };
    for (const auto& c : cases) {
        unlink(reply_file().c_str());
        ktest::write_file(cmd_file(), c.line);
        EXPECT_EQ(mivra_receive_cmd(), 1) << c.line;
        std::string r = ktest::read_file(reply_file());
        EXPECT_EQ(r.rfind(c.first, 0), 0u) << r;
        EXPECT_NE(r.find(std::string("\n") + c.result), std::string::npos) << r;
    }
    EXPECT_TRUE(ktest::file_exists(dir.file("private_key_localhost.pem")));
    EXPECT_TRUE(ktest::file_exists(dir.file("certificate_localhost.pem")));
}

// The test hook queues a host command only with the setting testing on.
TEST_F(CommandFile, TestHookOffAndOn) {
    for (bool on : {false, true}) {
        ini_set_by_name("testing", on ? "true" : "false");
        testing::internal::CaptureStdout();
        EXPECT_EQ(cmd_do("test(7,3,5)"), 1);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ktest::read_file(reply_file()), "+OK Successfully did command [test(7,3,5)]\n");
        EXPECT_EQ(console.find("Can't Test - testing not enabled") != std::string::npos, !on) << console;
    }
}

TEST(AdminBasic, AuthorizationForms) {
    const struct {
        std::string value;
        int ok;
        const char* user;
        const char* pass;
    } cases[] = {
        {"Basic cW9wZWw6cHctMA==", 1, "qopel", "pw-0"},          // qopel:pw-0
        {"x Basic cW9wZWw6cHctMA==", 1, "qopel", "pw-0"},        // the word anywhere
        {"Basic cW9wZWw=", 1, "qopel", ""},                      // no colon: empty password
        {"Basic OnB3", 1, "", "pw"},                             // :pw
        {"Basic cW9wZWw6YTpi", 1, "qopel", "a:b"},               // the first colon splits
        {"Bearer cW9wZWw6cHctMA==", 0, "", ""},
        {"Basic ", 0, "", ""},                                   // shorter than 8
        {"Basic !!!!", 0, "", ""},                               // not base64
        {"Basic " + std::string(195, 'Q'), 0, "", ""},           // longer than 200
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        char user[5000], pass[5000];
        EXPECT_EQ(cmd_web_admin_decode_basic(c.value.c_str(), user, pass), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_STREQ(user, c.user) << c.value;
        EXPECT_STREQ(pass, c.pass) << c.value;
    }
    char user[5000], pass[5000];
    EXPECT_EQ(cmd_web_admin_decode_basic(nullptr, user, pass), 0);
}
