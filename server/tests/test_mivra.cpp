#include "mivra.h"

#include "ini.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Settings go back to their defaults after every test.
class Identity : public testing::Test {
protected:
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
    ini_set_by_name("domain", domain);
    return mivra_is_vesk() * 10000 + mivra_is_halvex() * 1000 + mivra_warning_time_difference() / 100;
}

} // namespace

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
    EXPECT_EQ(strlen(lib_remove_chars(many.c_str(), "-")), 4998u);
    // The shared buffer may be handed back in.
    EXPECT_STREQ(lib_remove_chars(lib_remove_chars("a b-c", " "), "-"), "abc");
}

TEST_F(Identity, LocalNameAndMailCapabilities) {
    EXPECT_STREQ(mivra_local_name(), "Local");
    set("local_name", "Intranet");
    EXPECT_STREQ(mivra_local_name(), "Intranet");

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
