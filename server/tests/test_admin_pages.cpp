// The administrator's settings, permission-group, report and log commands on
// a real server, asked by the desktop client of the administrator.
#include <algorithm>
#include <cctype>
#include <map>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "common.h"
#include "form_back.h"
#include "group_fixture.h"
#include "testsupport.h"

namespace {

// Sends administrator commands to a running server and checks both the reply text and what reached
// kestrumsvr.ini on disk. The AdminPages tests share a fixture that starts the server with a known
// password in its settings and puts the administrator's token in front of a command. page_rows
// takes a settings page apart, has_row looks for one row in it, and page_back turns the page into
// a save form, so a test can fetch, change, post and then read the file again. FirstRunSave stands
// apart: it starts its own server, sends no token and chooses the address it calls from.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using formback::url_encoded;

// The desktop client's main settings page as "name value type" per row, from
// its name, value, type and description groups.
std::vector<std::string> page_rows(const std::string& page) {
    // The space after "value" is optional, so a setting with an empty value still matches. The
    // match stops at "description" and leaves the newline at the end of that line in place, which
    // the next group's leading "\n" may need.
    static const std::regex group("\nname ([^\r\n]*)\r?\nvalue ?([^\r\n]*)\r?\ntype ([^\r\n]*)\r?\ndescription");
    std::vector<std::string> rows;
    // The value moves to the end of the row, because it may hold spaces while a reader splits at
    // the first two. Name max_chans, value 900 and type ini_text give "max_chans ini_text 900".
    for (std::sregex_iterator m(page.begin(), page.end(), group), end; m != end; ++m)
        rows.push_back((*m)[1].str() + " " + (*m)[3].str() + " " + (*m)[2].str());
    return rows;
}

// Compares the whole row, not a part of it. A row given with a trailing space, such as
// "phone_gateway_4 ini_text ", therefore matches only a setting shown with an empty value.
bool has_row(const std::string& page, const std::string& row) {
    for (const std::string& r : page_rows(page))
        if (r == row) return true;
    return false;
}

// The page sent back whole (section rows left out), with the changed values
// in place of those shown.
std::string page_back(const std::string& page, const std::map<std::string, std::string>& changed) {
    // Every field is added with a leading "&", so the result can be put straight after a command
    // field. An empty page gives an empty string.
    std::string form;
    for (const std::string& line : page_rows(page)) {
        // page_rows puts two spaces into every row, so both finds succeed. In "max_chans ini_text
        // 777" a is 9 and b is 18: the type is the 8 characters from 10, and the value starts at
        // 19.
        const size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (line.compare(a + 1, b - a - 1, "ini_sep") == 0) continue;
        const std::string name = line.substr(0, a);
        // The lookup goes from the page to the map, so a name in changed that the page doesn't
        // show adds no field and raises no error. A misspelt name leaves the form as it was.
        auto c = changed.find(name);
        form += "&" + name + "=" + url_encoded(c != changed.end() ? c->second : line.substr(b + 1));
    }
    return form;
}

class AdminPages : public GroupServerTest {
protected:
    std::string admin;
    void SetUp() override {
        // Gives the stored password a value that tests can search for, in replies where it must
        // not appear and in the file where it must stay.
        start("smtp_pass s3cret\n");
        admin = "v1=2.6b&tok=" + token("admin");
    }
    // Reads the file anew at each call, so a string kept from an earlier call serves as the state
    // before a request.
    std::string ini() { return ktest::read_file(s.dir.file("kestrumsvr.ini")); }
};

TEST_F(AdminPages, MainSettingsPageHidesPasswordsAndRefusesATruncatedSave) {
    const std::string page = post(admin + "&cmd=cmd_main_config");
    // The expected row ends in a space with nothing after it, so it matches only when the
    // password's value is shown empty.
    EXPECT_TRUE(has_row(page, "smtp_pass ini_pass ")) << page;
    const std::vector<std::string> rows = page_rows(page);
    // The value of max_chans isn't fixed by this test, so only the start of the row is compared.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("max_chans ini_text ", 0) == 0; }))
        << page;
    // Lines that begin with "setting " belong to the topic pages' answers; this page has to come
    // as name, value, type and description groups.
    EXPECT_FALSE(has(page, "\nsetting ")) << page;
    EXPECT_FALSE(has(page, "s3cret"));

    // Without the last setting's field nothing is written.
    const std::string before = ini();
    const std::string cut = post(admin + "&cmd=cmd_config_save&max_chans=900&domain=localhost");
    EXPECT_TRUE(has(cut, "Can't save - all config values are not specified")) << cut;
    // The refused form carried max_chans=900, so comparing the whole file shows that the fields
    // which did arrive weren't written either.
    EXPECT_EQ(ini(), before);

    // The whole page back, with an empty password field, keeps the stored password.
    const std::string form = admin + "&cmd=cmd_config_save" + page_back(page, {{"max_chans", "900"}});
    const std::string saved = post(form);
    EXPECT_TRUE(has(saved, "Changes Saved")) << saved.substr(0, 3000);
    // The newlines on both sides tie the match to a whole line; 9000, or a longer name that ends
    // in max_chans, wouldn't pass.
    EXPECT_TRUE(has(ini(), "\nmax_chans 900\n")) << ini();
    EXPECT_TRUE(has(ini(), "\nsmtp_pass s3cret\n")) << ini();
    EXPECT_FALSE(has(saved, "s3cret"));
}

TEST_F(AdminPages, MultiValueRowsAndTheTestingReload) {
    // Three values of a multi-value setting show as four rows, the last one empty.
    ktest::write_file(s.dir.file("kestrumsvr.ini"), ini() + "phone_gateway one\nphone_gateway two\nphone_gateway three\n");
    // The lines were added to the file behind the running server's back, so it has to reload
    // before it can show them. The reply is itself a settings page and is used below to build the
    // save form.
    const std::string reloaded = post(admin + "&cmd=cmd_ini_reload");
    EXPECT_TRUE(has(reloaded, "config file kestrumsvr.ini reloaded OK")) << reloaded.substr(0, 300);
    for (const char* row : {"phone_gateway_1 ini_text one", "phone_gateway_2 ini_text two",
                            "phone_gateway_3 ini_text three", "phone_gateway_4 ini_text "})
        EXPECT_TRUE(has_row(reloaded, row)) << row << "\n" << reloaded;
    EXPECT_FALSE(has(reloaded, "phone_gateway_5"));

    // Saved with the second value emptied, two lines stay.
    const std::string form = admin + "&cmd=cmd_config_save" + page_back(reloaded, {{"phone_gateway_2", ""}});
    ASSERT_TRUE(has(post(form), "Changes Saved"));
    const std::string file = ini();
    EXPECT_TRUE(has(file, "\nphone_gateway one\nphone_gateway three\n")) << file;
    EXPECT_FALSE(has(file, "phone_gateway two"));

    // Sent without the administrator's token; the answer is about testing, not about the login.
    const std::string reload = post("cmd=cmd_xini_reload");
    EXPECT_TRUE(has(reload, "Can't do that - testing not enabled")) << reload;
}

// The desktop client's topic pages and slaves window: reply lines, one per
// setting of the page, and a topic saved through its "is_" twins.
TEST_F(AdminPages, TopicPagesAndSlavesAnswerTheDesktopClientInLines) {
    const struct {
        const char* cmd;
        std::vector<std::string> lines;
    } pages[] = {
        {"cmd_quick_config", {"setting domain localhost", "setting nntp_listen ", "setting priority "}},
        {"cmd_admin_user_auth", {"setting authent_process ", "setting auth_pop_timeout "}},
        {"cmd_admin_client", {"setting win_default_use_ssl ", "setting win_host_port "}},
        {"cmd_admin_other", {"setting support_email ", "setting max_chans "}},
        {"cmd_admin_online_support_setup", {"guest_live_chat_ref ", "setting guest_logins "}},
        {"cmd_slaves", {"next_hid 2", "default_port 8132", "default_program /kestrum"}},
    };
    for (const auto& p : pages) {
        const std::string page = post(admin + "&cmd=" + p.cmd);
        EXPECT_TRUE(has(page, "result success\r\n") || has(page, "result success\n")) << p.cmd << "\n" << page;
        EXPECT_FALSE(has(page, "Unable to read")) << p.cmd << "\n" << page;
        EXPECT_FALSE(has(page, "<")) << p.cmd << ": no markup\n" << page;
        // The leading newline ties each entry to the start of a line. Entries that end in a space
        // check only that the setting is listed, because its value isn't fixed here.
        for (const std::string& line : p.lines) EXPECT_TRUE(has(page, "\n" + line)) << p.cmd << ": " << line << "\n" << page;
    }
    // max_chans comes with is_max_chans=true and is stored. support_email comes without its twin,
    // so its value must be ignored even though the save as a whole succeeds.
    const std::string saved = post(admin + "&cmd=cmd_quick_config_save2&is_must_exist=true&is_max_chans=true&max_chans=777"
                                   "&support_email=not-saved%40example.org");
    EXPECT_TRUE(has(saved, "result success")) << saved;
    EXPECT_TRUE(has(ini(), "\nmax_chans 777\n")) << ini();
    EXPECT_FALSE(has(ini(), "not-saved@example.org"));
    // Read through a different topic page and with no reload in between, so the running server
    // must already use the saved value.
    EXPECT_TRUE(has(post(admin + "&cmd=cmd_admin_other"), "\nsetting max_chans 777")) << post(admin + "&cmd=cmd_admin_other");
}

// A value as long as the longest line a load reads is saved whole; a longer
// one is refused and changes nothing. Either way the setting on the next
// line is read back after a reload.
TEST_F(AdminPages, ALongSettingIsSavedWholeOrRefusedAndTheNextSettingStays) {
    ktest::write_file(s.dir.file("kestrumsvr.ini"), ini() + "support_email old@example.org\nmax_chans 777\n");
    ASSERT_TRUE(has(post(admin + "&cmd=cmd_ini_reload"), "reloaded OK"));
    const std::string fits(4999 - std::string("support_email \n").size(), 'v');
    const struct {
        std::string value;
        bool saved;
    } cases[] = {{fits, true}, {fits + "v", false}, {std::string(6000, 'w'), false}};
    // Holds what the file should contain at each step. After the first case it is the
    // 4984-character value, which both refused cases must leave in place.
    std::string stored = "old@example.org";
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.value.size()) + " characters";
        const std::string before = ini();
        const std::string answer =
            post(admin + "&cmd=cmd_quick_config_save2&is_must_exist=true&is_support_email=true&support_email=" + c.value);
        if (c.saved) {
            EXPECT_TRUE(has(answer, "result success")) << what << "\n" << answer.substr(0, 500);
            stored = c.value;
        } else {
            EXPECT_FALSE(has(answer, "result success")) << what << "\n" << answer.substr(0, 500);
            EXPECT_TRUE(has(answer, "the value of support_email is too long")) << what << "\n" << answer.substr(0, 500);
            // Compared with == inside EXPECT_TRUE, so a failure prints the value's size and not
            // two copies of a file with a very long line.
            EXPECT_TRUE(ini() == before) << what;
        }
        // The two settings must be on neighbouring lines. A value broken across lines, or one that
        // swallowed the next line, would fail here.
        EXPECT_TRUE(has(ini(), "\nsupport_email " + stored + "\nmax_chans 777\n")) << what;
        ASSERT_TRUE(has(post(admin + "&cmd=cmd_ini_reload"), "reloaded OK")) << what;
        const std::string page = post(admin + "&cmd=cmd_admin_other");
        EXPECT_TRUE(has(page, "\nsetting max_chans 777")) << what << "\n" << page.substr(0, 3000);
        EXPECT_TRUE(has(page, "\nsetting support_email " + stored.substr(0, 100))) << what;
    }
}

TEST_F(AdminPages, OnlyAnAdministratorReachesThem) {
    // alice's requests have the same form as the administrator's and differ only in the token, so
    // the refusal depends on the account. The commands below include both pages that show and
    // forms that save.
    const std::string alice = "v1=2.6b&tok=" + token("alice");
    for (const char* cmd : {"cmd_main_config", "cmd_get_permissions", "cmd_admin_logs", "cmd_status",
                            "cmd_config_save", "cmd_set_permissions"}) {
        const std::string r = post(alice + "&cmd=" + cmd);
        EXPECT_TRUE(has(r, "You must be an administrator to do that")) << cmd << ": " << r;
    }
}

TEST_F(AdminPages, PermissionGroupsSaveAndShow) {
    const std::string first = post(admin + "&cmd=cmd_get_permissions");
    EXPECT_TRUE(has(first, "result success\r\ntop_help This page is used")) << first;
    // Line breaks go as the client's backslash escapes, never as raw bytes.
    EXPECT_TRUE(has(first, "user manually.\\n\\nNewly created")) << first;
    EXPECT_FALSE(has(first, "\xC9")) << first;
    EXPECT_TRUE(has(first, "cb f_create_chats ")) << first;
    EXPECT_TRUE(has(first, "pg Create New Permission Group\r\n")) << first;
    EXPECT_TRUE(has(first, "pg_quota 10 MB\r\npg_cb f_create_chats 0\r\n")) << first;

    // Two new groups, the later default wins; a blank new row makes nothing.
    const std::string saved = post(admin +
                                   "&cmd=cmd_set_permissions&c_i_0=1&c_uid_0=1&c_name_0=Staff&c_quota_0=5+MB"
                                   "&c_default_0=ON&c_f_create_chats_0=ON&c_i_1=1&c_uid_1=2&c_name_1=Guests"
                                   "&c_default_1=ON&c_i_2=1&c_uid_2=3&c_name_2=");
    // Both rows were posted with their default ticked, and Staff comes back with 0 because Guests
    // came later. The "+" in "5+MB" is a form-encoded space.
    EXPECT_TRUE(has(saved, "pg Staff\r\npg_default 0\r\npg_default2 0\r\npg_quota 5 MB\r\npg_cb f_create_chats 1\r\n"))
        << saved;
    EXPECT_TRUE(has(saved, "pg Guests\r\npg_default 1\r\n")) << saved;
    EXPECT_FALSE(has(saved, "pg_id 3\r\npg Create")) << saved;
    EXPECT_TRUE(has(saved, "pg_id 3\r\n")) << saved; // the new row's id
    EXPECT_TRUE(has(ktest::read_file(s.dir.file("permission_groups.dat")), "Guests"));

    // Deleting one leaves the other; the user list names the groups.
    const std::string del = post(admin + "&cmd=cmd_set_permissions&c_i_0=1&c_uid_0=1&c_delete_0=ON");
    // The form names only uid 1. Guests, saved under uid 2, isn't mentioned in it and must still
    // be listed, so a group left out of a form isn't deleted.
    EXPECT_FALSE(has(del, "pg Staff")) << del;
    EXPECT_TRUE(has(del, "pg Guests")) << del;
    const std::string list = post(admin + "&cmd=cmd_list_users");
    EXPECT_TRUE(has(list, "There are 3 users registered on this server\r\n")) << list;
    EXPECT_TRUE(has(list, "None (Admin)")) << list;
}

TEST_F(AdminPages, ReportsAndLogs) {
    const std::string status = post(admin + "&cmd=cmd_status");
    // rfind with position 0 tests only the start of the string, so the report must begin with this
    // text and have no "result" line before it.
    EXPECT_EQ(status.rfind("Server up for ", 0), 0u) << status;
    EXPECT_TRUE(has(status, "Current Locally Hosted Group Status:\r\n")) << status;
    EXPECT_FALSE(has(status, "+OK"));
    // The storage against its limits, and each login's client and platform as its login named them.
    EXPECT_TRUE(has(status, "Total group item storage 0 mb 0 bytes of ")) << status;
    EXPECT_TRUE(has(status, "(filespace setting) maximum\r\n")) << status;
    const std::string users = post(admin + "&cmd=cmd_user_status");
    // The runs of spaces are matched with " +", so the column widths of the report may change
    // without breaking this.
    EXPECT_TRUE(std::regex_search(users, std::regex("\r\n1 +admin +Admin +Desktop Client 2\\.6b +127\\.0\\.0\\.1")))
        << users;

    // A log name that climbs out of the log folder shows the error log.
    ktest::write_file(s.dir.file("kestrumsvr.ini.log"), "not a log\n");
    // The file named here was just written, so the absence of its text below can't come from the
    // file being missing.
    const std::string log = post(admin + "&cmd=cmd_admin_logs&log_name=../kestrumsvr.ini.log&log_size=99999");
    EXPECT_TRUE(has(log, "result success\r\n")) << log;
    EXPECT_TRUE(has(log, "Showing last 10,485,760 bytes of log/error.log")) << log;
    EXPECT_FALSE(has(log, "not a log"));
}

} // namespace

namespace {

std::string post_from(ktest::ServerRun& s, const std::string& body, const char* address) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "--interface", address, "-d", body,
                               s.url("/kestrum")})
        .out;
}

TEST(FirstRunSave, WritesOnlyTheQuickSettingsAndOnlyForALocalCaller) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start());
    const std::string before = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    // Five settings are sent, each with its "is_" twin, so the twins alone would let them all
    // through. Only domain may be stored.
    const std::string form = "cmd=cmd_start_config_save&is_must_exist=true&is_domain=true&domain=example.org"
                             "&is_authent_process=true&authent_process=%2Fbin%2Fsh&is_admin_from=true&admin_from=*"
                             "&is_path=true&path=%2Ftmp&is_max_chans=true&max_chans=7&auth_type=internal";
    const std::string remote = post_from(s, form, "127.0.0.2");
    EXPECT_TRUE(has(remote, "Administrator commands can't be performed from your ip address [127.0.0.2]")) << remote;
    EXPECT_EQ(ktest::read_file(s.dir.file("kestrumsvr.ini")), before);

    const std::string local = post_from(s, form, "127.0.0.1");
    EXPECT_TRUE(has(local, "Changes Saved")) << local;
    const std::string after = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    EXPECT_TRUE(has(after, "\ndomain example.org\n")) << after;
    for (const char* kept : {"authent_process /bin/sh", "admin_from *", "path /tmp", "max_chans 7"})
        EXPECT_FALSE(has(after, std::string("\n") + kept)) << kept << "\n" << after;
}

} // namespace
