// The manager actions on a real kestrumsvr, asked the four ways an
// administrator has: the command file, the admin path, a logged-in browser
// and the desktop client.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "client_post.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

using clientpost::has;

int count_of(const std::string& text, const std::string& part) { return static_cast<int>(clientpost::count(text, part)); }

struct action_case {
    const char* word;
    bool page; // the listing page for a browser
    bool ok;
    std::string text; // the answer starts so
};

class ManagerActions : public testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override {
        ASSERT_TRUE(s.start()) << s.proc.out();
        ASSERT_EQ(servercli::kestrum(s, {"-set_admin", "pw-0"}).status, 0);
        ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "adminpw"}).status, 0);
        ASSERT_EQ(servercli::kestrum(s, {"-set_user", "alice", "alicepw"}).status, 0);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(s.port); }
    std::string curl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "20"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv).out;
    }
    std::string command_file(const std::string& line) { return servercli::kestrum(s, {"-cmd", line}).out; }
    // Posted from the listing page of the admin path.
    std::string admin_path(const std::string& form) const {
        return curl({"-u", "qopel:pw-0", "-H", "Origin: " + base(), "--data", form, base() + "/admin"});
    }
    std::string browser(const std::string& user, const std::string& form) const {
        return curl({"-H", "Pragma: no-cache", "-H", "Origin: " + base(), "--data",
                     "auth_user=" + user + "&auth_pass=" + user + "pw&" + form, base() + "/kestrum"});
    }
    void each_form(const std::vector<action_case>& cases);
    std::string desktop(const std::string& user, const std::string& form) const {
        return curl({"--http0.9", "-H", "Pragma: no-cache", "--data",
                     "v1=2.6b&auth_user=" + user + "&auth_pass=" + user + "pw&" + form, base() + "/kestrum"});
    }
};

// The same command asked the four ways: the command file and the desktop
// client always get results; the admin path gets "+OK"/"-ERROR" lines for
// results and a browser a result page, while the page-or-result actions show
// a browser the listing page again with the answer.
void ManagerActions::each_form(const std::vector<action_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string form = std::string("cmd=") + c.word;
        const std::string status = c.ok ? "+OK " : "-ERROR ";
        std::string r = command_file(c.word);
        EXPECT_TRUE(has(r, std::string("\nDoing command [") + c.word + "]\n" + status + c.text)) << r;
        EXPECT_FALSE(has(r, "Successfully did command")) << r;

        r = admin_path(form);
        if (c.page) {
            EXPECT_TRUE(has(r, "<p class=\"message\">" + c.text)) << r;
            EXPECT_EQ(count_of(r, "<tr class=\"manager_command\">"), 22) << r;
            EXPECT_FALSE(has(r, "+OK")) << r;
        } else {
            EXPECT_EQ(r.rfind(status + c.text, 0), 0u) << r;
        }

        r = browser("admin", form);
        if (c.page) {
            EXPECT_TRUE(has(r, "<p class=\"message\">" + c.text)) << r;
            EXPECT_EQ(count_of(r, "<tr class=\"manager_command\">"), 22) << r;
        } else {
            EXPECT_TRUE(has(r, "<h1>Result</h1>\n<p>" + c.text)) << r;
        }

        r = desktop("admin", form);
        EXPECT_EQ(r.rfind(std::string(c.ok ? "result success" : "result failure") + "\r\nmessage " + c.text, 0), 0u)
            << r;

        // Nobody else gets anything done.
        r = browser("alice", form);
        EXPECT_TRUE(has(r, "You must be an administrator to do that")) << r;
    }
}

TEST_F(ManagerActions, ReloadPermissionsDailyAndRenumber) {
    each_form({
        {"cmd_ini_reload2", false, true, "Kestrum config file kestrumsvr.ini reloaded OK"},
        {"cmd_default_permissions", false, true, "Done"},
        {"cmd_daily_now", false, true, "Starting daily operations now. These will be done in the background"},
        {"cmd_pull_renumber", false, true, "Starting now... (check error.log for completion) , For each NNTP group"},
    });
}

TEST_F(ManagerActions, FriendsAndUserFiles) {
    each_form({
        {"cmd_apply_all_friends", false, true, "Added list [first_user] to 2 users"},
        {"cmd_add_users_txt", false, false, "Can not find file [" + s.dir.file("add_users.txt") + "]"},
        {"cmd_set_users_txt", false, false, "Can not find file ["},
    });
}

// Each start kills and restarts the index writer, about a second each.
TEST_F(ManagerActions, IndexAll) {
    each_form({
        {"cmd_fts_index_all", false, true, "Starting full text search indexing now ... (this might take a while)"},
    });
}

TEST_F(ManagerActions, PageOrResult) {
    each_form({
        {"cmd_clean_users", true, true, "Cleaning of " + s.dir.file("users.dat") + " commencing"},
        {"cmd_register_users", true, true, "User details being resent to master server"},
        {"cmd_request_register_users", true, true, "Reqeusting all slaves to resend their users details"},
        {"cmd_slave_id_clear", true, true, "Cleared last slave id OK"},
    });
}

// The english_replace_words lines, in the settings file.
std::vector<std::string> replace_lines(const std::string& ini) {
    std::vector<std::string> out;
    for (const std::string& l : servercli::lines_of(ini))
        if (l.rfind("english_replace_words ", 0) == 0) out.push_back(l);
    return out;
}

TEST_F(ManagerActions, DefaultWordReplacementsTwiceKeepSixteen) {
    for (int i = 0; i < 2; i++) {
        std::string r = command_file("cmd_default_word_replacements");
        EXPECT_TRUE(has(r, "\nDoing command [cmd_default_word_replacements]\n+OK OK\n")) << r;
        const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
        const auto lines = replace_lines(ini);
        ASSERT_EQ(lines.size(), 16u) << ini;
        EXPECT_EQ(lines[0], "english_replace_words \"friend\"->\"contact\"") << ini;
        EXPECT_EQ(ini, ktest::read_file(s.dir.file("kestrumsvr.ini.backup")));
        EXPECT_EQ(servercli::lines_of(ini)[0].rfind("path ", 0), 0u) << ini;
    }
}

// The test-user generator: num_to_add below 1 makes one user; a larger run
// is made between requests; a name already taken is not made twice.
TEST_F(ManagerActions, AddUsersInStepsBetweenRequests) {
    std::string r = admin_path("cmd=cmd_add_users&num_to_add=0&base_name=tu&cycle_size=0");
    EXPECT_EQ(r.rfind("+OK Created 1 users (tu0 to tu0)", 0), 0u) << r;
    EXPECT_TRUE(has(command_file("cmd_get_uid_tu0"), "+OK User \"tu0\" user-id=3")) << "";
    EXPECT_TRUE(has(command_file("cmd_get_uid_tu1"), "-ERROR No such user \"tu1\""));

    // A taken name in the middle: skipped, the others made.
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "st5", "pw-5"}).status, 0);
    r = admin_path("cmd=cmd_add_users&num_to_add=450&base_name=st&cycle_size=7");
    EXPECT_EQ(r.rfind("+OK Creating 450 users (st0 to st449); the rest are made between requests", 0), 0u) << r;
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(ktest::read_file(s.dir.file("log/info.log")), "Finished adding bulk users (st,450,7,0)"); },
        std::chrono::seconds(20)));
    EXPECT_TRUE(has(command_file("cmd_get_uid_st449"), "+OK User \"st449\" user-id="));
    EXPECT_TRUE(has(command_file("cmd_get_uid_st450"), "-ERROR No such user"));
    const std::string users = ktest::read_file(s.dir.file("users.dat"));
    // One record of st5 (a line voided by a later save of it stays until compaction).
    int live = 0;
    for (const std::string& l : servercli::lines_of(users)) live += !l.empty() && l[0] == 'v' && has(l, "|0:st5|");
    EXPECT_EQ(live, 1) << users;
    EXPECT_TRUE(has(ktest::read_file(s.dir.file("log/info.log")), "Skipped bulk user st5: the name is taken"));

    // A base name is shown as text; one that makes no valid name fails.
    r = admin_path("cmd=cmd_add_users&num_to_add=1&base_name=%3Cb%3E");
    EXPECT_EQ(r.rfind("+OK Created 1 users (&lt;b&gt;0 to &lt;b&gt;0)", 0), 0u) << r;
    r = admin_path("cmd=cmd_add_users&num_to_add=2&base_name=tu");
    EXPECT_EQ(r.rfind("-ERROR Failed to create 2 users beginning with tu", 0), 0u) << r;
    // A browser reaches it too; alice does not.
    r = browser("admin", "cmd=cmd_add_users&num_to_add=3&base_name=bw");
    EXPECT_TRUE(has(r, "<p>Created 3 users (bw0 to bw2)</p>")) << r;
    r = browser("alice", "cmd=cmd_add_users&num_to_add=3&base_name=al");
    EXPECT_TRUE(has(r, "You must be an administrator to do that")) << r;
    EXPECT_TRUE(has(command_file("cmd_get_uid_al0"), "-ERROR No such user"));
}

// One request starts at most 10,000.
TEST_F(ManagerActions, AddUsersAtMostTenThousandARequest) {
    std::string r = admin_path("cmd=cmd_add_users&num_to_add=20000&base_name=cap");
    EXPECT_EQ(r.rfind("+OK Creating 10000 users (cap0 to cap9999)", 0), 0u) << r;
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(ktest::read_file(s.dir.file("log/info.log")), "Finished adding bulk users (cap,10000,1,0)"); },
        std::chrono::seconds(60)));
    EXPECT_TRUE(has(command_file("cmd_get_uid_cap9999"), "+OK User \"cap9999\""));
    EXPECT_TRUE(has(command_file("cmd_get_uid_cap10000"), "-ERROR No such user"));
}

// Stopping: the answer, then the process ends.
TEST_F(ManagerActions, StopServerAnswersThenStops) {
    std::string r = admin_path("cmd=cmd_server_stop");
    EXPECT_EQ(r.rfind("+OK Kestrum Shutting Down", 0), 0u) << r;
    EXPECT_TRUE(s.proc.wait(std::chrono::seconds(20)));
    EXPECT_TRUE(has(ktest::read_file(s.dir.file("log/error.log")) + ktest::read_file(s.dir.file("log/info.log")),
                    "Received Admin Stop Server request, so shutting down"));
}

TEST_F(ManagerActions, ExitWordStopsTheServerForTheAdministratorOnly) {
    std::string r = browser("alice", "cmd=exit");
    EXPECT_TRUE(has(r, "You must be an administrator to do that")) << r;
    EXPECT_TRUE(s.proc.running());
    r = browser("admin", "cmd=exit");
    EXPECT_TRUE(has(r, "<p>Kestrum Shutting Down</p>")) << r;
    EXPECT_TRUE(s.proc.wait(std::chrono::seconds(20)));
}

bool process_alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// Restarting with the program in the data root: the answer, the old process
// gone, a new one serving the same port; without the program, the failure line.
TEST_F(ManagerActions, RestartHandsOverToANewProcess) {
    std::string r = admin_path("cmd=cmd_restart");
    EXPECT_EQ(r.rfind("-ERROR Failed to Restart Server - Could not execute command [" + s.dir.file("kestrumsvr") + "]",
                      0),
              0u)
        << r;
    ASSERT_EQ(symlink(ktest::bin_path("kestrumsvr").c_str(), s.dir.file("kestrumsvr").c_str()), 0);
    const pid_t old_pid = s.proc.pid();
    r = admin_path("cmd=cmd_restart");
    EXPECT_EQ(r.rfind("+OK Restarting Server - All connections will soon be lost", 0), 0u) << r;
    EXPECT_TRUE(s.proc.wait(std::chrono::seconds(30)));
    pid_t new_pid = 0;
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            new_pid = atoi(ktest::read_file(s.dir.file("work/kestrum.pid")).c_str());
            return new_pid > 0 && new_pid != old_pid && has(admin_path("cmd=cmd_slave_id_clear"), "Cleared last slave id OK");
        },
        std::chrono::seconds(30)))
        << new_pid;
    // The new process is stopped as the old one would have been.
    ktest::write_file(s.dir.file("kestrum.exit"), "");
    if (!ktest::wait_until([&] { return !process_alive(new_pid); }, std::chrono::seconds(20)) && new_pid > 0)
        kill(new_pid, SIGKILL);
    EXPECT_FALSE(process_alive(new_pid));
}

// The certificate the secure port shows, as PEM.
std::string served_certificate(int ssl_port) {
    return ktest::run_program({"/bin/sh", "-c",
                               "/usr/bin/openssl s_client -connect 127.0.0.1:" + std::to_string(ssl_port) +
                                   " </dev/null 2>/dev/null | /usr/bin/openssl x509 -outform PEM"})
        .out;
}

// A new key and certificate, which the secure port then uses.
TEST_F(ManagerActions, RecreatedKeyIsServed) {
    int ssl_port = 0;
    for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("kestrumsvr.ini"))))
        if (l.rfind("ssl_port ", 0) == 0) ssl_port = atoi(l.c_str() + 9);
    ASSERT_GT(ssl_port, 0);
    const std::string key = s.dir.file("private_key_localhost.pem"), cert = s.dir.file("certificate_localhost.pem");
    const std::string old_key = ktest::read_file(key), old_cert = ktest::read_file(cert);
    ASSERT_FALSE(old_cert.empty());
    EXPECT_EQ(served_certificate(ssl_port), old_cert);
    std::string r = admin_path("cmd=cmd_recreate_private_key");
    EXPECT_EQ(r.rfind("+OK Private key and matching certificate recreated", 0), 0u) << r;
    const std::string new_cert = ktest::read_file(cert);
    EXPECT_NE(ktest::read_file(key), old_key);
    EXPECT_NE(new_cert, old_cert);
    EXPECT_EQ(served_certificate(ssl_port), new_cert);
}

} // namespace
