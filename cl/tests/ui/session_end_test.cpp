// The end of a session from the controller: logout and quit with the
// server's one-second fall-back, the login window's state after a logout,
// a logout a window refuses, and the desktop's shutdown check.
#include "app.h"
#include "core/client_start.h"
#include "core/config.h"
#include "core/login_accounts.h"
#include "core/controller.h"
#include "core/download_cache.h"
#include "core/friend_notices.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "forms/modal.h"
#include "forms/user_action.h"
#include "forms/window_kit.h"
#include "net/MivraConsManager.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "platform/fake/instance_fake.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/TrayMenu.h"
#include "ui/ugroups/UGroup.h"
#include "ui/common/MivraConfirm.h"
#include "forms/qtext.h"
#include "../reset.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cl;
using namespace cl::ui;

namespace {

// A peer on 127.0.0.1 that takes connections (the kernel's backlog) and
// never answers.
struct SilentPeer {
    int fd = -1;
    int port = 0;
    SilentPeer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 16) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentPeer() { ::close(fd); }
};

class SessionEnd : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        Config.Defaults();
        ASSERT_NE(peer.port, 0);
        Config.host = "127.0.0.1";
        Config.port = peer.port;
        Config.WriteIni2();  // the end of a logout reads the settings file again
        main_host() = server{};
        main_host().host = "127.0.0.1";
        main_host().port = peer.port;
        cltest::ResetClient();
        SavedUsers().clear();
        context = std::make_unique<ClientContext>(CurrentContext());
        w = std::make_unique<TLoginForm>(*context);
        // The test's ticks() are the heartbeat: the form's own 500 ms timer
        // would count the logout's fall-back down beside them.
        TLogin::CallMeDestroy();
        main = std::make_unique<TMainForm>(*context);
        Config.ReadIni();  // the manager, as the settings file gives the server
        finished_before = TMain::controller().logouts_finished;
    }
    void TearDown() override {
        w.reset();
        main.reset();
        FreeMain_Menu();
        cltest::ResetClient();
        // The logins named the message cache's user: a later test's downloads would use its cache.
        MessageCacheClear();
        DownloadCacheFree();
        platform::set_instance(nullptr);
        main_host() = server{};
        TLogin::self() = TLogin::Members{};
        ClearTerminatingForTests();
    }
    // As a login's success leaves it: logged in, the login window hidden.
    void logged_in(const char* name, const char* password, bool save) {
        w->c_username->setEditText(name);
        w->t_password->setText(password);
        w->SavePassword->setChecked(save);
        w->TakeFields();
        TLogin::SetCurrentUser();  // as the login's start records the account
        w->RecordThisUserAndPassword();
        TLogin::self().LoggedIn = true;
        w->hide();
    }
    int logout_requests() {
        int n = 0;
        MivraConsManager* m = main->cons.get();
        if (!m) return 0;
        for (auto& hs : m->host_servers) {
            if (!hs) continue;
            for (auto& q : hs->queue_a) n += q.request.find("cmd=cmd_logout") != std::string::npos;
            for (int i = 0; i < hs->con_count; i++)
                n += !hs->cons[i].current.done && hs->cons[i].current.request.find("cmd=cmd_logout") != std::string::npos;
        }
        return n;
    }
    // The 500 ms heartbeat, by hand, with the events between.
    void ticks(int n) {
        for (int i = 0; i < n; i++) {
            TLogin::CallMeTime();
            QTest::qWait(5);
        }
    }
    bool finished() { return TMain::controller().logouts_finished > finished_before || logged_out(); }
    bool logged_out() { return !TLogin::self().LoggedIn && w->isVisible(); }
    SilentPeer peer;
    platform::FakeInstance inst;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> w;
    std::unique_ptr<TMainForm> main;
    int finished_before = 0;
};

TEST_F(SessionEnd, QuitWithNobodyLoggedInSendsNothingAndClosesTheProgram) {
    w->show();
    w->c_username->setEditText("ann");
    w->t_password->setText("annpw");
    w->SavePassword->setChecked(true);
    EXPECT_FALSE(IsTerminatingNow());
    main->Quit();
    EXPECT_EQ(logout_requests(), 0);
    EXPECT_FALSE(w->isVisible()) << "the login window closed, so the program ends";
    EXPECT_TRUE(IsTerminatingNow()) << "the forms are being destroyed";
    SavedUsers().clear();
    TLogin::LoadUsers(false);
    ASSERT_EQ(SavedUsers().size(), 1u) << "the shown user's choice was saved at the close";
    EXPECT_EQ(SavedUsers()[0].name, "ann");
    EXPECT_TRUE(SavedUsers()[0].save_password);
    EXPECT_EQ(SavedUsers()[0].password, "annpw");
    EXPECT_TRUE(main->CanShutdown()) << "nobody to log out";
    EXPECT_EQ(logout_requests(), 0);
}

TEST_F(SessionEnd, AnUnansweredLogoutFinishesAfterTheSecond) {
    logged_in("ann", "annpw", false);
    ASSERT_TRUE(main->Logout2(false));
    EXPECT_EQ(logout_requests(), 1) << "cmd_logout is on its way";
    EXPECT_FALSE(w->isVisible());
    ticks(1);
    EXPECT_FALSE(logged_out()) << "half a second: still waiting for the answer";
    ticks(3);
    ASSERT_TRUE(logged_out()) << "the fall-back finished the logout";
    EXPECT_EQ(w->c_username->currentText().toStdString(), "ann");
    EXPECT_EQ(w->t_password->text().toStdString(), "") << "the password goes without Save Password";
    EXPECT_TRUE(w->LoginButton->isEnabled());
    ASSERT_NE(main->cons, nullptr) << "the server put back gives a new manager for the next login";
    EXPECT_EQ(logout_requests(), 0) << "the unanswered request went with the old manager";
    ticks(4);
    EXPECT_TRUE(logged_out()) << "the logout finished once";
}

TEST_F(SessionEnd, ThePasswordStaysWithSavePasswordOrARelogin) {
    struct Case {
        bool save, relogin;
        const char* kept;
    } cases[] = {{true, false, "annpw"}, {false, true, "annpw"}, {false, false, ""}};
    for (const Case& c : cases) {
        logged_in("ann", "annpw", c.save);
        TLogin::self().ReloginPending = c.relogin;
        ASSERT_TRUE(main->Logout2(false));
        main->FinishLogout();
        EXPECT_EQ(w->t_password->text().toStdString(), c.kept) << c.save << c.relogin;
        TLogin::self().ReloginPending = false;
    }
}

TEST_F(SessionEnd, ARefusingWindowStopsTheLogoutAndTheRelogin) {
    logged_in("ann", "annpw", false);
    auto f = std::make_unique<TForm>();
    f->OnCloseQuery = [](bool& can_close) { can_close = false; };
    main->OpenWindow(f.get());
    TLogin::self().ReloginPending = true;
    EXPECT_FALSE(main->Logout2(false));
    EXPECT_FALSE(TLogin::self().ReloginPending) << "a later logout does not log in again";
    EXPECT_FALSE(Controller().closing_all);
    EXPECT_EQ(logout_requests(), 0);
    EXPECT_TRUE(TLogin::self().LoggedIn);
    EXPECT_FALSE(main->CanShutdown()) << "the desktop is told to wait";
    main->Quit();
    EXPECT_EQ(logout_requests(), 0) << "the quit stopped too";
    EXPECT_TRUE(TLogin::self().LoggedIn);
    f->OnCloseQuery = nullptr;
    main->windows[0].previous_close_query = nullptr;
}

TEST_F(SessionEnd, TheShutdownCheckWaitsForTheLogoutAnswerAtMostASecond) {
    logged_in("ann", "annpw", false);
    main->shutdown_answer_ms = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(main->CanShutdown());
    EXPECT_GE(clock.elapsed(), 290) << "it waited for the silent server";
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(main->cons->logout_answered);
    EXPECT_TRUE(TMain_Menu::signing_off);
    TMain_Menu::signing_off = false;
}

TEST_F(SessionEnd, ASwitchLogsOutAndLogsTheChosenAccountIn) {
    for (const char* name : {"bob", "ann"}) {
        w->c_username->setEditText(name);
        w->t_password->setText(name == std::string("bob") ? "bobpw" : "annpw");
        w->SavePassword->setChecked(true);
        w->TakeFields();
        TLogin::SetCurrentUser();
    }
    logged_in("ann", "annpw", true);
    TLogin::SwitchMenu menu = w->AddTraySwitchAccountItems(0);
    ASSERT_EQ(menu.items.size(), 2u) << Config.GetHost();
    EXPECT_EQ(menu.items[0].text, "ann");
    EXPECT_TRUE(menu.items[0].checked) << "the session's account";
    EXPECT_EQ(menu.items[1].text, "bob");
    EXPECT_FALSE(menu.items[1].checked);

    w->TraySwitchAccount(2);
    EXPECT_TRUE(TLogin::self().LoggedIn) << "a tag out of range leaves the login";
    EXPECT_EQ(logout_requests(), 0);

    w->TraySwitchAccount(menu.items[1].tag);
    EXPECT_EQ(logout_requests(), 1);
    main->FinishLogout();
    EXPECT_FALSE(TLoginForm::switch_pending);
    EXPECT_EQ(w->c_username->currentText().toStdString(), "bob");
    EXPECT_EQ(w->t_password->text().toStdString(), "bobpw") << "its kept password";
    EXPECT_TRUE(TLoginForm::NoAlternateFallback) << "no fall-back to the backup account";
    EXPECT_EQ(main->cons->login_user, "bob") << "the login started";
    TLoginForm::NoAlternateFallback = false;
}

// The tray's "Switch Account": nothing for fewer than two saved accounts;
// a sub-menu, or entries merged behind the indent, the session's ticked; a
// click logs out to switch to the account.
TEST_F(SessionEnd, TheTrayMenuOffersTheOtherSavedAccounts) {
    PrefsReset();
    SavedUsers().clear();
    TLogin::SaveUsers();
    Prefs().tray_menu_items = "27";
    Prefs().only_show_simple = 0;
    auto menu = [] {
        TLogin::BuildTrayPopup(false, false);
        std::string out;
        for (MMenuItem* item : MenuItems(TrayPopupMenu())) {
            out += (out.empty() ? "" : " | ") + item->Caption() + (item->isChecked() ? " [x]" : "");
            for (MMenuItem* c : item->Items()) out += " / " + c->Caption() + (c->isChecked() ? " [x]" : "");
        }
        return out;
    };
    logged_in("ann", "annpw", true);
    TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
    EXPECT_EQ(menu(), "") << "one account";
    w->c_username->setEditText("bob");
    w->t_password->setText("bobpw");
    w->SavePassword->setChecked(true);
    w->TakeFields();
    TLogin::SetCurrentUser();
    logged_in("ann", "annpw", true);
    TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
    EXPECT_EQ(menu(), "Switch Account / ann [x] / bob / - / Merge this menu into parent menu");
    Prefs().menu_merge_switch_account = 1;
    EXPECT_EQ(menu(), "Switch Account |   -  ann [x] |   -  bob");

    MenuItems(TrayPopupMenu())[2]->trigger();
    EXPECT_EQ(logout_requests(), 1);
    main->FinishLogout();
    EXPECT_EQ(w->c_username->currentText().toStdString(), "bob");
    TLogin::TrayFreePopup();
    TLoginForm::NoAlternateFallback = false;
    PrefsReset();
}

}  // namespace

// SIGTERM while a window's close still asks its question: inside it the
// window's close finds the box taken and refuses, and the end, lost before,
// is asked again once the question has gone. Discarding then ends the
// session; keeping the window leaves it to the session's own question.
TEST_F(SessionEnd, AnEndWhileAQuestionShowsIsTakenUpOnceItIsAnswered) {
    struct Case {
        int answer;  // to the close's question: 1 "Discard it", 2 "Cancel Close"
        int questions, ends;
    } cases[] = {{1, 1, 1}, {2, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        logged_in("ann", "annpw", false);
        main->shutdown_answer_ms = 50;
        int ends = 0;
        w->EndSessionNow = [&] { ends++; };
        user bob;
        bob.hid = 1;
        bob.uid = 2;
        TUser_Action* m = main->OpenUserWindow(bob, false);
        ASSERT_NE(m, nullptr);
        m->changes_made = true;
        const int logouts_before = logout_requests();
        std::vector<std::string> asked;
        SetModalHook([&](const ModalQuestion& q) {
            if (q.kind != "question") return ModalAnswer{};
            asked.push_back(q.text);
            // The end comes while the first question shows; the session's
            // own question, when one comes, is answered as the first.
            if (asked.size() == 1) {
                w->SessionEnd();
                EXPECT_TRUE(w->session_end_held);
                EXPECT_EQ(asked.size(), 1u) << "no second box inside the question";
                EXPECT_EQ(ends, 0);
            }
            return ModalAnswer{c.answer, ""};
        });
        EXPECT_EQ(main->CloseWindow(m), c.answer == 1);
        for (int i = 0; i < 20 && w->session_end_held; i++) QTest::qWait(5);
        SetModalHook(nullptr);
        EXPECT_FALSE(w->session_end_held);
        EXPECT_EQ(asked.size(), static_cast<size_t>(c.questions));
        for (const std::string& text : asked) EXPECT_EQ(text, "Message has not been sent");
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(logout_requests() - logouts_before, c.ends) << "the end logs out only when it goes ahead";
        if (main->RegistryIndex(m) >= 0) {
            EXPECT_TRUE(main->CloseWindow2(m, true));
        }
        w->EndSessionNow = nullptr;
        TMain_Menu::signing_off = false;
        TMain_Menu::Closing() = false;
    }
}

// The end of the session while a new user group's editor holds changes: its
// "Changes have not been saved" question answered to discard, inside its own
// close (the end held) or inside the end's closing of every window; the
// editor goes once, after the question, and the events after it find no
// freed window.
TEST_F(SessionEnd, AnUnsavedUserGroupEditorGoesOnceAtTheEnd) {
    struct Case {
        bool own_close, menu_open;
    } cases[] = {{true, false}, {false, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        const bool own_close = c.own_close;
        SCOPED_TRACE(testing::Message() << own_close << c.menu_open);
        logged_in("ann", "annpw", false);
        main->shutdown_answer_ms = 50;
        int ends = 0;
        w->EndSessionNow = [&] { ends++; };
        TMain::OpenUGroupDetailsWindow(1, 0, "", 0);
        ASSERT_EQ(TMain::UGroupEditors().size(), 1u);
        QPointer<TUGroupForm> editor = TMain::UGroupEditors()[0];
        editor->ChangesMade(true);
        user bob;
        bob.hid = 1;
        bob.uid = 2;
        ASSERT_NE(main->OpenUserWindow(bob, false), nullptr);
        // The question is shown and answered by its button, as a person
        // does: its own event loop runs the events meanwhile.
        std::vector<std::string> asked;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            TConfirm* box = Confirm();
            if (!box->isVisible() || !showing_modal) return;
            asked.push_back(StdStr(box->message->toPlainText()));
            if (own_close && asked.size() == 1) w->SessionEnd();
            box->SecondButton->click();
        });
        answer.start();
        // The editor's owner menu open meanwhile, as a right click leaves it.
        if (c.menu_open) {
            editor->OwnerMenu(true, QPoint(10, 10));
            QTest::qWait(20);
        }
        if (own_close) editor->reject();
        else w->SessionEnd();
        for (int i = 0; i < 100 && (w->session_end_held || editor); i++) QTest::qWait(5);
        answer.stop();
        EXPECT_FALSE(w->session_end_held);
        EXPECT_TRUE(editor.isNull()) << "the editor went";
        EXPECT_TRUE(TMain::UGroupEditors().empty());
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], "Changes have not been saved");
        EXPECT_EQ(ends, 1);
        for (size_t i = main->windows.size(); i-- > 0;)
            if (main->windows[i].form != main->main_menu) main->CloseWindow2(main->windows[i].form, true);
        w->EndSessionNow = nullptr;
        TMain_Menu::signing_off = false;
        TMain_Menu::Closing() = false;
    }
}
