// A real MivraClient at the connection settings' font size 22: ann's main,
// preferences and message windows, and the login window before, each shot
// with nothing cut: no control its panels cut but in a page that scrolls, no
// caption wider or taller than its control, no control over a sibling (the
// report hook's report beside each shot).
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"
#include "window_faults.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, WindowsAtFontSize22AreShot) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string ini = server.data.file("Kestrum/Kestrum.ini");
    ASSERT_TRUE(ktest::write_file(ini, ktest::read_file(ini) + "default_font_size 22\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = server.run("font_rows.sh", shots, std::chrono::seconds(240));
    for (const char* shot :
         {"0-login.png", "1-main.png", "2-preferences.png", "3-appearance.png", "3-colour-scheme.png",
          "3-colour-scheme-right.png", "4-message-window.png"}) {
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
        const std::string name(shot, std::string(shot).size() - 4);
        EXPECT_EQ(e2e::controls_faults(ktest::read_file(shots + "/" + name + ".report")), "") << shot;
    }
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}

// The chat room "Tea Room" at the connection settings' font size 22: its
// send row and attachment row, each button beside its box, and its users
// present, nothing cut; before it the main window's Friends, User Groups and
// Groups tabs, their buttons and rows whole.
TEST(E2E, ChatRoomAtFontSize22IsShot) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string ini = server.data.file("Kestrum/Kestrum.ini");
    ASSERT_TRUE(ktest::write_file(ini, ktest::read_file(ini) + "default_font_size 22\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = server.run("chat_font.sh", shots, std::chrono::seconds(240));
    for (const char* shot : {"1-main.png", "friends.png", "ugroups.png", "groups.png", "2-chat-room.png"}) {
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
        const std::string name(shot, std::string(shot).size() - 4);
        EXPECT_EQ(e2e::controls_faults(ktest::read_file(shots + "/" + name + ".report")), "") << shot;
    }
    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0, {"changeCheck(,22, was", "Showing group 1:", "DoCaptions Done"});
}
