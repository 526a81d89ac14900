/*
 * Checks what the server derives from its settings (ports, base address, paths, names, mail and
 * group-search switches) and how it times and logs callbacks. Most cases write settings by name
 * and compare what the mivra getters then return, so those getters must follow a setting changed
 * while the process runs. The maker-site switches are the exception: their first answer holds for
 * the process. The callback tests replace the clock with a counter they advance themselves and
 * read the outcome back from the info log.
 */
#include "mivra.h"

#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "timer.h"

#include "testsupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Settings go back to their defaults after every test.
class Identity : public testing::Test {
protected:
    // Settings and group sources belong to the process, not the fixture; left in place they would
    // change what the next test reads.
    void TearDown() override {
        ini_reset_defaults();
        mivra_set_group_search_sources(nullptr, nullptr);
    }
    static void set(const char* name, const char* value) { ASSERT_EQ(ini_set_by_name(name, value), 1) << name; }
};

int groups_now = 0;
int local_groups() { return groups_now; }
int linked() { return 1; }
int not_linked() { return 0; }

// The switches are worked out once per process, so each case runs in a child.
int switches_for(const char* domain) {
    // Packs three answers into one number: 11005 means both switches on and a threshold of 500 ms,
    // 1020 only the second switch and 2000 ms, 60 neither and 6000 ms.
    ini_set_by_name("domain", domain);
    return mivra_is_vesk() * 10000 + mivra_is_halvex() * 1000 + mivra_warning_time_difference() / 100;
}

} // namespace

// A told port replaces the real one unless it is empty or, as the SSL row shows, 0. The address
// omits the port only when it is the scheme's default, so https keeps :80 and http keeps :443.
TEST_F(Identity, PortsAndBaseAddress) {
    const struct {
        const char *port, *port_tell, *ssl_port, *ssl_tell, *https;
        int web, secure;
        const char* ref;
    } cases[] = {
        {"8132", "", "8133", "", "false", 8132, 8133, "http://chat.example.org:8132"},
        {"8132", "80", "8133", "443", "false", 80, 443, "http://chat.example.org"},
        {"8132", "", "8133", "", "true", 8132, 8133, "https://chat.example.org:8132"},
        {"8132", "443", "8133", "0", "true", 443, 8133, "https://chat.example.org"},
        {"80", "", "8133", "", "true", 80, 8133, "https://chat.example.org:80"},
        {"443", "", "8133", "", "false", 443, 8133, "http://chat.example.org:443"},
    };
    set("domain", "chat.example.org");
    for (const auto& c : cases) {
        set("port", c.port);
        set("port_tell", c.port_tell);
        set("ssl_port", c.ssl_port);
        set("ssl_port_tell", c.ssl_tell);
        set("using_https", c.https);
        EXPECT_EQ(mivra_port(), c.web) << c.ref;
        EXPECT_EQ(mivra_ssl_port(), c.secure) << c.ref;
        EXPECT_STREQ(mivra_ref(), c.ref);
    }
    EXPECT_STREQ(mivra_domain(), "chat.example.org");
}

TEST_F(Identity, DataPath) {
    set("path", "");
    EXPECT_STREQ(mivra_path(), ".");
    set("path", "/srv/kestrum");
    EXPECT_STREQ(mivra_path(), "/srv/kestrum");
}

// An empty program or the default /kestrum lets the name supply the path: letters are lowered,
// spaces and punctuation dropped, so "Team Chat!" gives /teamchat. Another program value, such as
// /chat/run, wins over the name. The display name loses characters such as & < > . and /, while
// the base file name also loses spaces, ! and round brackets.
TEST_F(Identity, ProgramPathAndNames) {
    const struct {
        const char *program, *program_name;
        const char *path, *name, *base;
    } cases[] = {
        {"", "", "/kestrum", "Kestrum", "Kestrum"},
        {"", "Team Chat", "/teamchat", "Team Chat", "TeamChat"},
        {"/kestrum", "Team Chat!", "/teamchat", "Team Chat!", "TeamChat"},
        {"", "Help Desk", "/kestrum", "Help Desk", "HelpDesk"},   // would shadow /help
        {"", "JS Corner", "/kestrum", "JS Corner", "JSCorner"},   // would shadow /js
        {"", "Images", "/images", "Images", "Images"},
        {"", "A.B/C", "/abc", "ABC", "ABC"},
        {"", "R&D <Talk> (beta)", "/rdtalkbeta", "RD Talk (beta)", "RDTalkbeta"},
        {"", "...", "/kestrum", "", ""},                         // nothing left to make a path of
        {"/chat/run", "Team Chat", "/chat/run", "Team Chat", "TeamChat"},
    };
    for (const auto& c : cases) {
        set("program", c.program);
        set("program_name", c.program_name);
        EXPECT_STREQ(mivra_iprogram(), c.path) << c.program_name;
        EXPECT_STREQ(mivra_program_name(), c.name) << c.program_name;
        EXPECT_STREQ(mivra_win_program_name(), c.name) << c.program_name;
        EXPECT_STREQ(mivra_win_program_base_file_name(), c.base) << c.program_name;
        // The raw setting comes back here, so an empty name stays empty while the getters above
        // fall back to Kestrum.
        EXPECT_STREQ(mivra_iprogram_name(), c.program_name);
    }
    std::string longer(300, 'k');
    set("program_name", longer.c_str());
    set("program", "");
    EXPECT_EQ(strlen(mivra_win_program_base_file_name()), 99u);
    EXPECT_EQ(strlen(mivra_iprogram()), 99u); // "/" and 98 of them
    EXPECT_STREQ(mivra_win_program_package_names(), "Kestrum*.zip");
}

TEST_F(Identity, RemovingCharacters) {
    EXPECT_STREQ(lib_remove_chars("a-b_c-d", "-"), "ab_cd");
    EXPECT_STREQ(lib_remove_chars("", "x"), "");
    EXPECT_STREQ(lib_remove_chars("xxx", "x"), "");
    std::string many(6000, 'q');
    // The result is cut at 4998 characters, so 1002 of the 6000 are lost.
    EXPECT_EQ(strlen(lib_remove_chars(many.c_str(), "-")), 4998u);
    // The shared buffer may be handed back in.
    EXPECT_STREQ(lib_remove_chars(lib_remove_chars("a b-c", " "), "-"), "abc");
}

TEST_F(Identity, LocalNameAndMailCapabilities) {
    EXPECT_STREQ(mivra_local_name(), "Local");
    set("local_name", "Intranet");
    EXPECT_STREQ(mivra_local_name(), "Intranet");

    // Sending needs smtp_host, and the discussion and user switches count only on top of it.
    // Receiving depends on smtp_listen instead, so the last row accepts mail without a host;
    // instant messages need their own switch too.
    const struct {
        const char *smtp_host, *discussion, *users, *listen, *im;
        int send, out_discussion, users_send, accepts, accepts_im;
    } cases[] = {
        {"", "true", "true", "false", "true", 0, 0, 0, 0, 0},
        {"mail.example.org", "true", "true", "true", "true", 1, 1, 1, 1, 1},
        {"mail.example.org", "false", "false", "true", "false", 1, 0, 0, 1, 0},
        {"", "true", "true", "true", "true", 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        set("smtp_host", c.smtp_host);
        set("allow_discussion_email", c.discussion);
        set("users_can_send_email", c.users);
        set("smtp_listen", c.listen);
        set("smtp_accepts_instant_messages", c.im);
        EXPECT_EQ(mivra_can_send_email(), c.send);
        EXPECT_EQ(mivra_allow_outgoing_discussion_email(), c.out_discussion);
        EXPECT_EQ(mivra_users_can_send_email(), c.users_send);
        EXPECT_EQ(mivra_accepts_email(), c.accepts);
        EXPECT_EQ(mivra_accepts_email_instant_messages(), c.accepts_im);
    }
}

// When not linked, the options appear at 10 groups by default; with show_find_groups_options at
// 20, the same 10 groups fall short. A linked server shows them even then. The group count is
// asked for at each query, so changing groups_now is enough.
TEST_F(Identity, GroupSearchOptions) {
    EXPECT_EQ(mivra_show_group_search_options(), 0); // no sources yet: stand-alone, no groups
    mivra_set_group_search_sources(not_linked, local_groups);
    groups_now = 9;
    EXPECT_EQ(mivra_show_group_search_options(), 0);
    groups_now = 10;
    EXPECT_EQ(mivra_show_group_search_options(), 1);
    set("show_find_groups_options", "20");
    EXPECT_EQ(mivra_show_group_search_options(), 0);
    mivra_set_group_search_sources(linked, local_groups);
    EXPECT_EQ(mivra_show_group_search_options(), 1);
}

TEST(IdentityVersion, Client24c) { EXPECT_EQ(version_24c(), 2403); }

TEST(IdentitySwitches, MakerSitesAndThreshold) {
    // The threadsafe style runs the test binary anew for each child, so a child does not inherit
    // an answer already fixed in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(switches_for("vesk.kestrum.invalid") == 11005 ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exit(switches_for("WWW.halvex.kestrum.invalid") == 1020 ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exit(switches_for("chat.example.org") == 60 ? 0 : 1), testing::ExitedWithCode(0), "");
    // Worked out once: a later change of the domain does not count.
    EXPECT_EXIT(
        {
            int first = switches_for("chat.example.org");
            exit(first == 60 && switches_for("vesk.kestrum.invalid") == 60 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

int64_t fake_ms = 0;
// Splits the counter into seconds and nanoseconds: 1234 ms gives 1000001 s and 234000000 ns.
void fake_nano(int64_t* secs, int* nans) {
    *secs = 1000000 + fake_ms / 1000;
    *nans = static_cast<int>(fake_ms % 1000) * 1000000;
}

// Each callback runs against a fake clock; the lines land in the data root's info log.
class CallbackTiming : public testing::Test {
protected:
    ktest::TempDir dir;
    // The path is set and applied before logging is switched on, so that the log lands in this
    // test's own folder.
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        ini_apply();
        imsg_set_enabled(1);
        lib_set_main_thread();
        time_set_nano_clock_hook(fake_nano);
    }
    // The log is closed while its folder is still there, since dir is destroyed only after
    // TearDown.
    void TearDown() override {
        time_set_nano_clock_hook(nullptr);
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    std::string info() {
        imsg_flush();
        return ktest::read_file(dir.file("log/info.log"));
    }
    // The clock moves only between start and end, so the measured time is exactly ms. A null name
    // leaves the command unset.
    void run(int kind, const char* name, int64_t ms) {
        mivra_time_cmd_start(kind, 7);
        if (name) mivra_set_cmd(name);
        fake_ms += ms;
        mivra_time_cmd_end();
    }
};

} // namespace

TEST_F(CallbackTiming, SlowAndNamedCallbacksAreReported) {
    const int64_t limit = mivra_warning_time_difference();
    // A warning starts at the limit itself, not above it. The command line appears for the named
    // callbacks of kinds 1 and 2, not for kind 0, and leaves out "Accept on port" but not "Accept
    // on SSL port".
    const struct {
        int kind;
        const char* name;
        int64_t ms;
        bool warned, command_line;
    } cases[] = {
        {1, "send_msg", 10, false, true},
        {1, "slow_read", limit + 1000, true, true},
        {1, "Accept on port 8132", 10, false, false}, // debug log only
        {1, "Accept on SSL port 8133", 10, false, true},
        {0, "write_a", limit - 1000, false, false},
        {0, "write_b", limit, true, false},
        {2, "auth_done", 3, false, true},
        {1, nullptr, limit + 5, true, false}, // never named: warning with an empty name
    };
    for (const auto& c : cases) {
        std::string before = info();
        run(c.kind, c.name, c.ms);
        // The log grows from case to case; cutting off the earlier text leaves only the lines of
        // this run.
        std::string added = info().substr(before.size());
        std::string name = c.name ? c.name : "";
        EXPECT_EQ(added.find("Took ") != std::string::npos &&
                      added.find("process command (" + name + ") on chan 7") != std::string::npos,
                  c.warned)
            << name << ": " << added;
        EXPECT_EQ(added.find("Command (" + name + ") (7) took") != std::string::npos, c.command_line)
            << name << ": " << added;
    }
}

// mivra_set_cmd_if_not_set yields to a name already there; mivra_set_cmd replaces it and keeps at
// most 99 characters.
TEST_F(CallbackTiming, NameKeepsFirstAndIsBounded) {
    mivra_time_cmd_start(1, 3);
    mivra_set_cmd_if_not_set("first");
    mivra_set_cmd_if_not_set("page.htm");
    EXPECT_STREQ(mivra_get_cmd(), "first");
    mivra_set_cmd(std::string(300, 'x').c_str());
    EXPECT_EQ(strlen(mivra_get_cmd()), 99u);
    mivra_time_cmd_start(1, 3); // a new callback forgets the name
    EXPECT_STREQ(mivra_get_cmd(), "");
}
