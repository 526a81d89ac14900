// A real MivraClient logged in as ann: her friend bob's hot key Ctrl+Alt+B,
// set on the server, ends his row and, pressed anywhere on the desktop,
// opens a message window to him; the main window keeps the size it was given
// across a logout and a new login, and Users.dat is not rewritten while
// nothing changes. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, FriendHotKeyAndPlacement) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"xwininfo"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = ann.run("friend_hot_key.sh", shots);
    for (const char* shot : {"1-hot-key.png", "2-message-window.png", "3-size-kept.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    // The grab was taken.
    EXPECT_NE(r.out.find("grab: RegisterHotKey(0,49218)=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("geometry after login: 700x500\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Users.dat kept over 3 saves"), std::string::npos) << r.out;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The login reply carries the key in bob's friend line.
    e2e::expect_in_order(log, 0, {"Reply line [f] 1:2:", ":bob-localhost:49218:", "HotKeyEnabled(1,2,49218)", "RegisterHotKey(0,49218)=1", "*** WM_HOT_KEY (0)",
                                  "hk=1:2", "Opening a new user window with"});
}
