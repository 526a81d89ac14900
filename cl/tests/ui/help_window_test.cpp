// The controller's help: every window's Help menu as the login stands, the
// page opened online, the local page when the server cannot be reached,
// the boxes when nothing can be opened, and the About box.
#include "controller_env.h"
#include "core/login_state.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/shell_exec.h"
#include "forms/help_menu.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "net/connection_state.h"
#include "platform/fake/shell_fake.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMainHelp.h"

#include <QMenuBar>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class Help : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        platform::set_shell(&shell);
        RemoveFile(TMain::OfflineHelpFile());
    }
    void TearDown() override {
        SetModalHook(nullptr);
        TMain_Menu::connected = 0;
        platform::set_shell(nullptr);
        ControllerOnServer::TearDown();
    }
    // A main server at the port (nothing listens there: help only builds addresses).
    void Server(int port) {
        main->SetMivraHost("127.0.0.1", port, proxy_settings{}, nettest::manager_settings(false));
    }
    void LoggedIn(bool in, bool connected) {
        TLogin::self().LoggedIn = in;
        TMain_Menu::connected = connected ? 1 : 0;
        Controller().menus_stale = true;
    }
    // The captions of a window's Help menu, built now.
    std::vector<std::string> Captions(TForm& form) {
        auto* bar = new QMenuBar(&form);
        QMenu* help = bar->addMenu("Help");
        help->setObjectName("Help1");
        TMain::GetHelpMenuItems(help);
        std::vector<std::string> out;
        for (QAction* a : help->actions()) out.push_back(a->isSeparator() ? "-" : StdStr(a->text()));
        return out;
    }
    // The shared box's title and text, then closed.
    std::string BoxShown() {
        TConfirm* box = Confirm();
        std::string shown = StdStr(box->windowTitle()) + ": " + StdStr(box->message->toPlainText());
        TMain::OkWindowCallback(1);
        return shown;
    }
    // The page's address on the test's server, in the login's language
    // (English, which has no table to load).
    static std::string Ref(const std::string& page) { return "http://127.0.0.1:4711/help/English/" + page; }
    platform::FakeShell shell;
};

TEST_F(Help, TheMenuFollowsTheLogin) {
    Server(8132);
    TForm form;
    LoggedIn(false, false);
    EXPECT_EQ(Captions(form), (std::vector<std::string>{"For this window", "&Contents", "&Search",
                                                        "C&hanges made in recent versions", "Forgot your password?",
                                                        "-", "&About Kestrum..."}));
    EXPECT_EQ(form.HelpContext, 100) << "a window without a context gets the contents'";
    LoggedIn(true, true);
    const bool im = Prefs().UseIM();
    ASSERT_TRUE(im) << "instant messages are in use by default";
    EXPECT_EQ(Captions(form), (std::vector<std::string>{"For this window", "Tips", "&Contents", "&Search",
                                                        "C&hanges made in recent versions", "-",
                                                        "&About Kestrum..."}));
}

TEST_F(Help, ForThisWindowOpensItsPageOnTheServer) {
    Server(4711);
    LoggedIn(true, true);
    TForm form;
    form.HelpContext = 1700;
    Captions(form);
    QMenu* help = form.findChild<QMenu*>("Help1");
    ASSERT_NE(help, nullptr);
    help->actions()[0]->trigger();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{Ref("friends.htm")}));
    // The help key asks the same, and the end of help opens nothing.
    bool call_help = true;
    EXPECT_TRUE(TMain::ApplicationHelp(1, 2701, call_help));
    EXPECT_FALSE(call_help);
    EXPECT_TRUE(TMain::ApplicationHelp(2, 2701, call_help));
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[1], Ref("preferences.htm#pref_win_check_email_1"));
}

TEST_F(Help, OfflineTheLocalPageOpensWithTheRequestedLinkFirst) {
    Server(4711);
    for (bool in : {false, true}) {  // logged out, or logged in with the connection down
        shell.opened.clear();
        LoggedIn(in, false);
        TMain::ShowHelp(1700);
        ASSERT_EQ(shell.opened.size(), 1u);
        EXPECT_EQ(shell.opened[0], "file://" + TMain::OfflineHelpFile());
        const std::string page = ktest::read_file(TMain::OfflineHelpFile());
        const size_t first = page.find("<a href=");
        ASSERT_NE(first, std::string::npos) << page;
        EXPECT_EQ(page.substr(first, page.find('\n', first) - first),
                  "<a href=\"" + Ref("friends.htm") + "\">View Online Help</a><br>");
    }
}

TEST_F(Help, WhatCannotBeOpenedIsToldInABox) {
    // No server: the box that says how to set one, nothing opened.
    TMain::ShowHelp(0);
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(BoxShown().substr(0, 48), "Kestrum Offline Help: Specifying the Server Name");

    // A browser that fails: the local page is tried, then the box names it.
    Server(4711);
    LoggedIn(true, true);
    shell.result = false;
    TMain::ShowHelp(1003);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{Ref("password.htm"),
                                                      "file://" + TMain::OfflineHelpFile()}));
    EXPECT_NE(ktest::read_file(TMain::OfflineHelpFile()).find("<a href=\"" + Ref("password.htm") + "\">View Online Help</a>"),
              std::string::npos)
        << "the failed address leads to itself";
    EXPECT_EQ(BoxShown(), "Help Error: Could not open Web Browser to view help file [kestrum.htm]");
}

TEST_F(Help, TheAboutBoxTellsTheConnection) {
    std::vector<cl::ModalQuestion> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q);
        return ModalAnswer{1, ""};
    });
    TMain::HelpAboutMenuClick();
    Server(4711);
    LoggedIn(false, false);
    TMain::HelpAboutMenuClick();
    LoggedIn(true, true);
    TMain::HelpAboutMenuClick();
    LoggedIn(true, false);
    TMain::HelpAboutMenuClick();
    ASSERT_EQ(asked.size(), 4u);
    const char* lines[] = {"No Kestrum Server Selected", "Selected Server is at http://127.0.0.1:4711",
                           "Connected to Server at http://127.0.0.1:4711", "Lost connection to Server at http://127.0.0.1:4711"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(asked[i].title, "About Kestrum");
        // The box shows lines; its text keeps them apart however it breaks them.
        const std::string& t = asked[i].text;
        EXPECT_EQ(t.rfind("Kestrum Version 2.6k (", 0), 0u) << t;
        EXPECT_NE(t.find(lines[i]), std::string::npos) << t;
        EXPECT_NE(t.find("Using an unsecure connection."), std::string::npos) << t;
        EXPECT_NE(t.find("Encryption using OpenSSL 3."), std::string::npos) << t;
    }
}

TEST_F(Help, AnEmailAddressGetsAMessageWindowThatFollowsTheEmailChatPreference) {
    Server(4711);
    const bool was = Prefs().chat_mode_email_users;
    for (bool chat : {false, true}) {
        SCOPED_TRACE(chat);
        Prefs().chat_mode_email_users = chat;
        const std::size_t open = main->windows.size();
        TMain::SendEmail("kim@example.org");
        ASSERT_EQ(main->windows.size(), open + 1) << "every call opens a new window";
        auto* w = qobject_cast<TUser_Action*>(main->windows.back().form);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->to.uid, kEmailUid);
        EXPECT_EQ(w->to.display, "kim@example.org");
        EXPECT_EQ(w->to.hid, main->GetMainHid());
        EXPECT_FALSE(w->to.is_group || w->to.is_user_group);
        EXPECT_EQ(w->chat_mode, chat) << "an e-mail recipient, not just any user";
    }
    Prefs().chat_mode_email_users = was;
}

}  // namespace
