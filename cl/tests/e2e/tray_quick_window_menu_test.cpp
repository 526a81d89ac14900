// A real MivraClient with trayer as the desktop's tray: the tray icon's
// right-click menu in its order, the online message "Busy" chosen in it and
// kept by the server, and the quick-message window with its buttons and
// check boxes. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The tray menu of a connected client in simple mode, as the acceptance has it.
const char kSimpleTrayMenu[] =
    "Go To Group | - | State (Online) | - | Send Message To | - | Main Window | Advanced Mode | Shut Down Kestrum "
    "2.6k";

// The tray menu the probe builds, for a connected client in simple mode.
std::string ProbeTrayMenu() {
    ktest::TempDir data;
    ktest::RunOptions o;
    o.env = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_DATA_HOME", data.path()}};
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "traymenu", "--simple", "1", "--connected", ""}, o);
    return r.status == 0 ? r.out : "status " + std::to_string(r.status) + ": " + r.out + r.err;
}

}  // namespace

TEST(E2E, TrayQuickWindowMenu) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"trayer", "convert"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string probed = ProbeTrayMenu();
    ASSERT_NE(probed.find(kSimpleTrayMenu), std::string::npos) << probed;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("tray_quick_window_menu.sh", shots, std::chrono::seconds(150));
    for (const char* shot : {"1-quick.png", "2-menu.png", "3-state.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    EXPECT_EQ(ktest::read_file(shots + "/online_msg.txt"), "p_online_msg Busy\n");
    // The quick window's controls as its probe listing names them.
    const std::string quick = ktest::read_file(shots + "/quick.txt");
    for (const char* text : {"New Message", "Main", "Online friends only", "Recently contacted only",
                             "Keep this window on top", "Dock to desktop"})
        EXPECT_NE(quick.find(text), std::string::npos) << text << " in\n" << quick;
}
