// The request status box over a real peer on the deferred-call clock, and
// the base form's menus, log line and controller hooks.
#include "user_calls.h"
#include "controller_env.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/states.h"
#include "net/deferred.h"
#include "ui/common/MivraBaseForm.h"
#include "ui/common/StatusForm.h"
#include "ui/main/MivraMain.h"

#include <QPointer>
#include <fstream>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::ui;

namespace {

// The peer's refusal of the talk request.
const std::string kAway =
    "printf 'HTTP/1.0 200 OK\\r\\nServer: Kestrum\\r\\nContent-Length: 36\\r\\n\\r\\n"
    "result failure\\r\\nmessage Bo is away\\r\\n'";

// Runs a talk request against a scripted socat peer while the test moves the deferred-call clock
// by hand. Real time spent waiting for the network therefore does not bring the box closer to
// being shown. The peer leaves marker files in dir, which tell the test when the request arrived
// and when the connection ended.
class StatusBox : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TLogin::PendingCallsInit();
        // A talk is requested while logged in: its notices are queued, not asked.
        TLogin::self().LoggedIn = true;
    }
    void TearDown() override {
        TLogin::self().LoggedIn = false;
        ControllerOnServer::TearDown();
        // The call list goes after the controller's own teardown, because a box that is still
        // waiting has its showing scheduled there.
        TLogin::PendingCallsDestroy();
        Prefs().task_bar_other = task_bar_other_;
    }
    // The deferred-call list's clock, moved by hand: two ticks a second.
    void half_seconds(int n) {
        for (int i = 0; i < n; i++) TLogin::CallMeTime();
    }
    // A peer that notes the request's arrival in "asked", runs then, and
    // notes in "closed" when the client has gone.
    bool peer(const std::string& then) {
        std::string script = dir.file("peer.sh");
        // The first read takes the request line; cat then swallows the rest and ends when the
        // client closes the connection, so "closed" cannot appear earlier.
        ktest::write_file(script, "read -r line; touch " + dir.file("asked") + "\n" + then +
                                      "\ncat >/dev/null; touch " + dir.file("closed") + "\n");
        if (!nettest::socat_script(socat, "sh " + script)) return false;
        main->SetMivraHost("127.0.0.1", socat.port, proxy_settings{}, nettest::manager_settings(false));
        // Counted before the request schedules the box's showing, so a test can check that the
        // count returns to this value.
        scheduled_before = CallMeCount();
        main->NewTalk(MakeUser(1, 7, "Bo"));
        return nettest::pump_until([&] { return ktest::file_exists(dir.file("asked")); });
    }
    // The controller owns the box. Tests keep the result in a QPointer, which turns null when the
    // box is freed.
    TKSStatus* box() { return main->status_boxes.empty() ? nullptr : main->status_boxes[0].get(); }
    ktest::TempDir dir;
    nettest::Peer socat;
    int scheduled_before = 0;
    // Read when the fixture is constructed, before a test changes the preference, and put back in
    // TearDown.
    int task_bar_other_ = Prefs().task_bar_other;
};

}  // namespace

TEST_F(StatusBox, ShowsAfterTwoSecondsAndItsButtonCancelsTheRequest) {
    Prefs().task_bar_other = 1;
    // With no answer scripted the peer just holds the connection, so the request stays open until
    // it is cancelled.
    ASSERT_TRUE(peer(""));
    ASSERT_EQ(main->status_boxes.size(), 1u);
    QPointer<TKSStatus> shown = box();
    EXPECT_EQ(shown->size(), QSize(339, 58));
    // Three ticks are 1.5 seconds; the fourth, below, reaches 2.
    half_seconds(3);
    EXPECT_FALSE(shown->isVisible()) << "not before 2 s";
    half_seconds(1);
    ASSERT_TRUE(shown->isVisible()) << "after 2 s";
    EXPECT_EQ(StdStr(shown->button->text()), "Cancel Request");
    EXPECT_EQ(StdStr(shown->windowTitle()), "Requesting talk with Bo");
    EXPECT_TRUE(HasTaskBarButton(shown)) << "task_bar_other on";
    EXPECT_GE(main->RegistryIndex(shown), 0) << "shown through the registry";

    // Emptied before the click, so that a notice found afterwards could only come from the
    // cancelling.
    TMain_Menu::ClearNotices();
    shown->button->click();
    // The box is hidden but not yet freed, so this click still reaches a live button and must not
    // cancel twice.
    shown->button->click();  // a second click before the freeing
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(shown.isNull()) << "freed only after the click";
    // The freeing is deferred, so the loop has to run before the pointer turns null.
    ASSERT_TRUE(nettest::pump_until([&] { return shown.isNull(); }, 5000));
    EXPECT_TRUE(main->status_boxes.empty());
    EXPECT_TRUE(nettest::pump_until([&] { return ktest::file_exists(dir.file("closed")); }))
        << "the request's connection goes";
    EXPECT_TRUE(TMain_Menu::Notices().empty()) << "a cancelled request tells nothing";
    EXPECT_EQ(CallMeCount(), scheduled_before);
}

TEST_F(StatusBox, AnAnswerWithinTwoSecondsNeverShowsIt) {
    Prefs().task_bar_other = 0;
    // The scripted body is 16 + 20 = 36 bytes, as its Content-Length says; its message line
    // becomes the notice checked at the end.
    ASSERT_TRUE(peer(kAway));
    QPointer<TKSStatus> waiting = box();
    half_seconds(2);
    ASSERT_TRUE(nettest::pump_until([&] { return waiting.isNull(); }));
    EXPECT_EQ(CallMeCount(), scheduled_before) << "its show went with it";
    // Brings the clock to 3 seconds, past the moment of showing, so a call left behind would have
    // run by now.
    half_seconds(4);
    ASSERT_FALSE(TMain_Menu::Notices().empty());
    EXPECT_EQ(TMain_Menu::Notices().back().text, "Bo is away");
}

TEST_F(StatusBox, ALaterAnswerHidesTheShownBox) {
    Prefs().task_bar_other = 0;
    // The peer answers once the test writes a line into its pipe.
    std::string go = dir.file("go");
    // The pipe must exist before the peer's script opens it for reading.
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    ASSERT_TRUE(peer("read -r line < " + go + "; " + kAway));
    QPointer<TKSStatus> shown = box();
    half_seconds(4);
    ASSERT_TRUE(shown->isVisible());
    // Opening the pipe releases the waiting script, and the temporary stream flushes and closes at
    // the end of the statement.
    std::ofstream(go) << "go\n";
    ASSERT_TRUE(nettest::pump_until([&] { return shown.isNull(); }));
    EXPECT_LT(main->RegistryIndex(shown), 0);
}

// ---- The base form.

namespace {

// Counts the controller's hooks and lets a test decide whether closing is allowed. The class name
// matters, because the expected log lines begin with it.
class TGroupMessage : public TMivraForm {
    Q_OBJECT
public:
    using TMivraForm::TMivraForm;
    int opened = 0, closes = 0;
    int allow = 1;
    void OpenStuff() override {
        opened++;
        TMivraForm::OpenStuff();
    }
    void CloseStuff(int& a) override {
        closes++;
        TMivraForm::CloseStuff(a);
        // Set after the base class has run, so the test's choice overrides whatever it left: 1
        // lets the window close, 0 refuses.
        a = allow;
    }
};

class BaseForm : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        LogReset();
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        LogSetLevel(3);
    }
    void TearDown() override {
        // Lets go of the log file before the temporary folder holding it is removed with the
        // fixture.
        LogReset();
        ControllerOnServer::TearDown();
    }
    // Closes the log to read it whole, then opens it again so that logging goes on. Earlier lines
    // survive this, so a count covers the test so far and several calls can follow one another.
    int logged(const std::string& line) {
        LogClose();
        std::string text = ktest::read_file(log_dir.file("log.txt"));
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        return static_cast<int>(nettest::count_of(text, line));
    }
    ktest::TempDir log_dir;
};

}  // namespace

TEST_F(BaseForm, ActivationRebuildsTheFourMenusAndLogsTheClassName) {
    TGroupMessage w;
    ASSERT_EQ(w.MainMenu1->actions().size(), 4);
    EXPECT_EQ(StdStr(w.MainMenu1->actions()[0]->text()), "File");
    EXPECT_EQ(StdStr(w.MainMenu1->actions()[3]->text()), "Help");
    main->OpenWindow(&w);
    EXPECT_EQ(w.opened, 1);
    main->OpenWindow(&w);
    EXPECT_EQ(w.opened, 1) << "only at the first registration";
    cltest::UserCalls().clear();
    w.OnActivate();
    // The second activation must leave the menus' first entries as expected and adds a second line
    // to the log.
    w.OnActivate();
    ASSERT_FALSE(w.Help1->actions().isEmpty()) << "built at activation";
    EXPECT_EQ(StdStr(w.Help1->title()), "&Help");
    EXPECT_EQ(StdStr(w.Help1->actions()[0]->text()), "For this window");
    ASSERT_FALSE(w.Edit1->actions().isEmpty());
    EXPECT_EQ(StdStr(w.Edit1->title()), "&Edit");
    EXPECT_EQ(StdStr(w.Edit1->actions()[0]->text()), "&Undo");
    ASSERT_FALSE(w.File1->actions().isEmpty());
    EXPECT_EQ(StdStr(w.File1->actions()[0]->text()), "&Close Window");
    bool listed = false;
    // Searches the whole menu, so the check does not depend on the window's position in it.
    for (QAction* a : w.Windows1->actions()) listed |= a->text() == w.windowTitle();
    EXPECT_TRUE(listed) << "the Windows menu lists the registered window";
    EXPECT_EQ(logged("TGroupMessage:Base Activate"), 2);
    EXPECT_EQ(logged("TGroupMessage:Base Open Stuff"), 1);
}

TEST_F(BaseForm, ClosingGoesThroughTheControllerWhichMayBeRefused) {
    TGroupMessage w;
    main->OpenWindow(&w);
    w.show();
    w.allow = 0;
    // Asks CloseStuff first instead of simply hiding the dialog; with allow at 0 the window stays
    // visible and registered.
    w.reject();  // the system menu's close
    EXPECT_EQ(w.closes, 1);
    EXPECT_TRUE(w.isVisible()) << "refused: it stays open";
    EXPECT_GE(main->RegistryIndex(&w), 0);
    EXPECT_EQ(logged("TGroupMessage:Form Close Event"), 1);
    w.allow = 1;
    // A refusal is not remembered: the second attempt asks again, which brings closes to 2, and
    // now hides and unregisters the window.
    w.reject();
    EXPECT_EQ(w.closes, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_LT(main->RegistryIndex(&w), 0);
}

#include "base_form_test.moc"
