// A real MivraClient against a kestrumsvr that lets users make accounts:
// carol's account is made in the account window opened from the login
// window, and the server knows her afterwards; alice renames her friend
// bob in the friend editor, and the new name comes back with her next
// login. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AccountAndSearch) {
    std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_accounts true\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("alice", "alicepw"), "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string ini = ann.server.dir.file("kestrumsvr.ini");
    auto uid_of = [&ini](const std::string& name) {
        auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-uid", name});
        // "+OK User "carol" user-id=4"
        const size_t at = r.out.find("user-id=");
        if (r.status != 0 || at == std::string::npos) return std::string();
        return r.out.substr(at + 8, r.out.find_first_not_of("0123456789", at + 8) - at - 8);
    };
    const std::string bob = uid_of("bob");
    ASSERT_FALSE(bob.empty());
    EXPECT_EQ(uid_of("carol"), "") << "no carol before the run";
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("account_and_search.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), bob},
                             std::chrono::seconds(180));
    std::cout << r.out;
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"account.png", "account-created.png", "editor.png", "renamed-after-login.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("carol logged in"), std::string::npos) << r.out;

    // The server made the account.
    const std::string carol = uid_of("carol");
    EXPECT_FALSE(carol.empty());
    EXPECT_EQ(carol.find_first_not_of("0123456789"), std::string::npos) << carol;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The password never reaches the log; the rename went out and came back.
    EXPECT_EQ(log.find("Secret12"), std::string::npos);
    const std::string bob_line = "Reply line [f] 1:" + bob + ":";
    e2e::expect_in_order(log, 0, {"is_must_exist=true&is_user=true&user=carol&is_pass=true&pass=", "cmd_set_friend", "new_display=Bobby", bob_line.c_str()});
    const size_t last_login = log.rfind("Login Complete Finished");
    ASSERT_NE(last_login, std::string::npos);
    const size_t friend_line = log.rfind("Reply line [f] 1:" + bob + ":", last_login);
    ASSERT_NE(friend_line, std::string::npos);
    EXPECT_NE(log.substr(friend_line, log.find('\n', friend_line) - friend_line).find(":Bobby:"), std::string::npos)
        << log.substr(friend_line, 200);
}
