// Opening user windows, messages from other programs and reference texts.
#include "user_calls.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/ugroups_tab.h"
#include "core/userref.h"
#include "forms/userwin.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fstream>

#include "../core/collect.h"
#include "users_env.h"

namespace {

using Strings = std::vector<std::string>;

cl::user Friend(const char* name, int hid, int uid) {
    cl::user u;
    u.hid = hid;
    u.uid = uid;
    u.display = name;
    return u;
}

class UserWin : public cltest::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cl::PrefsReset();
        cltest::ResetUserState();
        cltest::RecordUserWindowOpeners();
        cl::SetMainHostId(4);
        cl::TMain_Menu::SetLocalPrefsBlock(&block);
    }
    void TearDown() override {
        cl::TMain_Menu::SetLocalPrefsBlock(nullptr);
        cl::TMain::UserWindowOpenerHooks() = {};
        cltest::ResetUserState();
        LangTest::TearDown();
    }
    cl::TUser_Action* Last() { return cltest::OpenedWindows().back(); }
    cl::local_prefs block;  // the account's local preferences
};

TEST_F(UserWin, NameResolution) {
    cl::TMain_Menu::UGroups().push_back({4, 70, "Team"});
    cl::TMain_Menu::UGroups().push_back({4, 71, "Both"});
    cl::TMain_Menu::Friends().push_back(Friend("Both", 4, 9));
    struct Row {
        const char* name;
        const char* ref;
        bool ugroup;
    } rows[] = {{"nobody@x.org", "4:-3:nobody@x.org", false}, {"Team", "4:70:Team", true}, {"Both", "4:9:Both", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cl::UserWindowDo(r.name, "hi", {}, false, false, 0, -1, -1), 2);
        EXPECT_STREQ(cl::UserCString(Last()->to), r.ref);
        EXPECT_EQ(Last()->to_ugroup, r.ugroup);
        EXPECT_EQ(Last()->text, "hi");
        EXPECT_TRUE(Last()->changes_made);
    }
}

TEST_F(UserWin, SendNowAndShow) {
    struct Row {
        bool send_now, show, silent_allowed;
        bool shown;
        int sent;
    } rows[] = {
        {false, false, false, true, 0},  // not sending: always shown
        {false, true, false, true, 0},
        {true, true, false, true, 1},
        {true, false, false, true, 0},   // unseen send refused: shown to confirm
        {true, false, true, false, 1},   // allowed by the user: sent unseen
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.send_now << r.show << r.silent_allowed);
        cltest::ResetUserState();
        block.command_line_send_hidden = r.silent_allowed ? 1 : 0;
        EXPECT_EQ(cl::UserWindowDo("x@y.org", "body", {}, r.send_now, r.show, 77, -1, -1), 2);
        EXPECT_EQ(Last()->isVisible(), r.shown);
        EXPECT_EQ(Last()->registry_kind, r.shown ? 10 : 0);
        EXPECT_EQ(Last()->sent, r.sent);
        EXPECT_EQ(Last()->notify_window, 77);
    }
}

// Without a main window (nobody logged in) there is no window to hand the
// message to: the other program is told it failed, and nothing is kept.
TEST_F(UserWin, WithoutAMainWindowNothingOpens) {
    cl::TMain::UserWindowOpenerHooks() = {};
    EXPECT_EQ(cl::UserWindowDo("x@y.org", "body", {}, true, true, 77, -1, -1), 3);
    EXPECT_TRUE(cltest::OpenedWindows().empty());
    EXPECT_TRUE(cltest::UserCalls().empty());
}

TEST_F(UserWin, FailedAttachmentEncryptSignAndNoBodyInTheLog) {
    QTemporaryDir dir;
    std::string ok = dir.filePath("a.txt").toStdString();
    std::ofstream(ok) << "x";
    block.command_line_send_hidden = 1;
    int level = cl::LogLevel();
    cl::LogSetLevel(3);
    cl::LogRingInit(500);
    EXPECT_EQ(cl::UserWindowDo("x@y.org", "secret words", {ok, ok + ".missing"}, true, false, 0, 1, 0), 3);
    EXPECT_TRUE(cltest::OpenedWindows().empty());
    EXPECT_EQ(cltest::UserCalls(), (Strings{"DeleteSoon"}));  // never shown, never sent

    collected.clear();
    cl::LogRingDump(collect);
    int logged = 0;
    for (const auto& l : collected) {
        EXPECT_EQ(l.find("secret words"), std::string::npos) << l;
        logged += l.find("UserWindowDo(x@y.org,1,12 bytes)") != std::string::npos;
    }
    EXPECT_EQ(logged, 1);
    cl::LogRingFree();
    cl::LogSetLevel(level);

    EXPECT_EQ(cl::UserWindowDo("x@y.org", "t", {ok}, false, true, 0, 1, 0), 2);
    EXPECT_TRUE(Last()->encrypt_checked);
    EXPECT_FALSE(Last()->sign_checked);
    EXPECT_EQ(Last()->attachments, (Strings{ok}));
    Last()->encrypt_checked = true;
    EXPECT_EQ(cl::UserWindowDo("x@y.org", "t", {}, false, true, 0, -1, -1), 2);
    EXPECT_FALSE(Last()->encrypt_checked);  // the window's own default stays
}

TEST_F(UserWin, OpenersAndDoubleClick) {
    cl::user mail = Friend("m@x.org", 0, cl::kEmailUid);
    cl::user none = Friend("n", 0, 0);
    cl::user acct = Friend("Ann", 2, 5);
    cl::UserWindow(mail);
    cl::UserWindow(none);
    cl::UserChatWindow(acct);
    cl::UserDetailsWindow(mail);  // nothing
    cl::UserDetailsWindow(acct);
    cl::UserWindowWithAttachments(acct, {"/no/such/file"});
    EXPECT_FALSE(Last()->changes_made);
    EXPECT_TRUE(Last()->attachments.empty());
    cl::Prefs().double_click_makes_talk_request = 0;
    cl::UserDoubleClicked(acct);
    cl::Prefs().double_click_makes_talk_request = 1;
    cl::UserDoubleClicked(acct);
    EXPECT_EQ(cltest::UserCalls(),
              (Strings{"OpenUserWindow(4:-3:m@x.org)", "OpenUserChatWindow(2:5:Ann)", "OpenUserDetailsWindow(2:5:Ann)",
                       "OpenUserWindowNoChat(2:5:Ann)", "OpenUserWindow(2:5:Ann)", "NewTalk(2:5:Ann)"}));
}

TEST_F(UserWin, ReferenceTextsAndMenus) {
    cl::user u = Friend("", 12, 345);
    u.display = std::string(120, 'n');
    std::string full = "12:345:" + u.display;
    EXPECT_EQ(cl::UserString(u), full);
    EXPECT_EQ(std::string(cl::UserCString(u)), full.substr(0, 99));
    cl::group g;
    g.hid = 1;
    g.gid = 2;
    g.title = "Lobby";
    EXPECT_STREQ(cl::GroupCString(g), "1:2:Lobby");

    QMenu f, e, w, h;
    f.setObjectName("File");
    e.setObjectName("Edit");
    w.setObjectName("Window");
    h.setObjectName("Help");
    cl::GetMenuItems(&f, &e, &w, &h);
    cl::GetMenuItems(&e, &w, &h);
    EXPECT_TRUE(cltest::UserCalls().empty());
    // The Help menu is the controller's too.
    ASSERT_FALSE(h.actions().isEmpty());
    EXPECT_EQ(h.title().toStdString(), "&Help");
    EXPECT_EQ(h.actions()[0]->text().toStdString(), "For this window");
    // The Edit menu is the controller's too, built at once.
    ASSERT_FALSE(e.actions().isEmpty());
    EXPECT_EQ(e.title().toStdString(), "&Edit");
    EXPECT_EQ(e.actions()[0]->text().toStdString(), "&Undo");
    // The File and Windows menus are the controller's, built at once.
    ASSERT_FALSE(f.actions().isEmpty());
    EXPECT_EQ(f.title().toStdString(), "&File");
    EXPECT_EQ(f.actions()[0]->text().toStdString(), "&Close Window");
    EXPECT_EQ(w.title().toStdString(), "&Windows");
}

}  // namespace
