// Values an authentication process returns with a login, through
// auth_groups.txt, against a real kestrumsvr and acctgate.
#include <crypt.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "uinfo.h"
#include "user.h"

#include "auth_fixture.h"
#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

using servercli::kestrum;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AuthValues : public testing::Test {
protected:
    ktest::ServerRun s;
    ktest::TempDir gate;

    // acctgate's own account files with a sales user whose info file claims the id of the first account.
    bool add_sales_user(const std::string& name, int id) {
        const std::string home = gate.file("home/" + name), ids = std::to_string(id);
        const char* hash = crypt((name + "pw").c_str(), "$6$kestrumtest$");
        if (!hash) return false;
        bool ok = ktest::write_file(gate.file("passwd"), ktest::read_file(gate.file("passwd")) + name + ":x:" + ids +
                                                             ":" + ids + "::" + home + ":/bin/sh\n") &&
                  ktest::write_file(gate.file("shadow"), ktest::read_file(gate.file("shadow")) + name + ":" + hash +
                                                             ":19000:0:99999:7:::\n") &&
                  ktest::write_file(gate.file("group"), ktest::read_file(gate.file("group")) + name + ":x:" + ids +
                                                            ":\n");
        mkdir(home.c_str(), 0755);
        ok = ok && ktest::write_file(home + "/.acctgate_info", "dept=\"sales\" uid=\"1\"\n");
        ok = ok && chown(home.c_str(), id, id) == 0 && chown((home + "/.acctgate_info").c_str(), id, id) == 0;
        chmod(gate.file("shadow").c_str(), 0640);
        return ok;
    }
    std::string login(const std::string& user) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&r_login=1&user=" + user + "&pass=" + user + "pw", s.url("/kestrum")})
            .out;
    }
    // The newest users.dat line of that login name.
    std::string line_of(const std::string& user) {
        std::string line;
        for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("users.dat"))))
            if (has(l, "|0:" + user + "|")) line = l;
        return line;
    }
    // The friend list of the user of that users.dat line's id.
    std::string friends_in_folders() {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.path()))
            if (e.is_regular_file() && e.path().filename() == "friends.dat") all += ktest::read_file(e.path());
        return all;
    }
};

// A returned group value stands for a quota and a friend; the id it claims is never taken,
// and once the entry is gone from the file a reload stops it.
TEST_F(AuthValues, GroupValueGivesQuotaAndFriendUntilRemoved) {
    std::string command, why;
    if (!authtest::acctgate_setup(gate, &command, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(add_sales_user("dave", 1002));
    ASSERT_TRUE(add_sales_user("erin", 1003));
    ASSERT_TRUE(ktest::write_file(s.dir.file("auth_groups.txt"), "dept=sales\nquota=\"5000\" friends=\"bob\"\n"));
    ASSERT_TRUE(s.start("authent_process " + command + "\nauthent_process_num 1\n")) << s.proc.out();
    for (const char* u : {"admin", "bob"}) ASSERT_EQ(kestrum(s, {"-set_user", u, std::string(u) + "pw"}).status, 0);
    const std::string admin = line_of("admin");
    ASSERT_FALSE(admin.empty());

    std::string r = login("dave");
    ASSERT_TRUE(has(r, "user_data 1:")) << r;
    const std::string dave = line_of("dave");
    EXPECT_TRUE(has(dave, "|8:5000|")) << dave;
    EXPECT_FALSE(has(dave, "sales")) << "the caught pair sets no field: " << dave;
    EXPECT_EQ(line_of("admin"), admin);
    EXPECT_TRUE(has(friends_in_folders(), "bob"));

    ASSERT_TRUE(ktest::write_file(s.dir.file("auth_groups.txt"), "# emptied\n"));
    ASSERT_EQ(kestrum(s, {"-cmd", "cmd_ini_reload2"}).status, 0);
    r = login("erin");
    ASSERT_TRUE(has(r, "user_data 1:")) << r;
    const std::string erin = line_of("erin");
    ASSERT_FALSE(erin.empty());
    EXPECT_FALSE(has(erin, "|8:5000|")) << erin;
    EXPECT_EQ(line_of("admin"), admin);
}

// The ids, the password and fields that are never changed by hand stay as they are.
TEST_F(UserDataTest, ReturnedValuesLeaveIdsPasswordAndFixedFields) {
    ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
    ASSERT_EQ(uinfo_hash_load(), 1);
    save_test_user(4, "vera", "Vera");
    uinfo* held = uinfo_find(1, 4, 0);
    ASSERT_NE(held, nullptr);
    const std::string pass = uinfo_get_num(held, field_pass);
    user_parse_authent_values(held, "hid=\"7\" uid=\"1\" pass=\"clear\" status_message=\"Admin\" "
                                    "last_online=\"5\" display=\"Vera V\"");
    const uinfo* now = uinfo_find(1, 4, 0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->hid, 1);
    EXPECT_EQ(now->uid, 4);
    EXPECT_EQ(uinfo_get_num(now, field_pass), pass);
    EXPECT_STREQ(uinfo_get_num(now, field_status_message), "");
    EXPECT_NE(uinfo_geti_num(now, field_last_online), 5);
    EXPECT_STREQ(uinfo_get_num(now, field_display), "Vera V");
    EXPECT_EQ(uinfo_find(1, 1, 0), nullptr);
    EXPECT_EQ(uinfo_find(7, 4, 0), nullptr);
}

} // namespace
