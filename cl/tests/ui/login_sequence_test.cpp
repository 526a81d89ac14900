// The login window's way to a session: the server check's replies, the
// values a login hands on, the answers to a failed login, the secure-to-plain
// offer, a login's success and the language box.
#include "core/address.h"
#include "app.h"
#include "core/config.h"
#include "forms/qtext.h"
#include "forms/linkview.h"
#include "core/colors.h"
#include "DComponents/drawing.h"
#include "core/looks.h"
#include "core/prefs.h"
#include "core/lang.h"
#include "core/files.h"
#include "core/download_cache.h"
#include "core/login_values.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "forms/modal.h"
#include "forms/window_kit.h"
#include "net/MivraConsManager.h"
#include "net/deferred.h"
#include "platform/fake/instance_fake.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "core/controller.h"
#include "forms/fonts.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "../reset.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

// The status line handed to the window's callbacks as a good reply. The unanswered-check test
// passes an empty string in its place and puts the error text in the body argument.
const std::string kOk = "HTTP/1.0 200 OK\r\n";

// Fixture that builds the login window and the main window on one context, with no server behind
// them. Tests feed reply text straight into the window's static callbacks (ServerCheckCallback,
// LoginFailure, LoginSuccess) and read the outcome from the widgets, the manager's login fields
// and its request queues.
class LoginSequence : public testing::Test {
protected:
    // Puts the process-wide state into a known condition first and builds the windows last. Much
    // of what a test touches (Config, main_host(), SavedUsers(), TLogin::self()) is shared by the
    // whole process, so a value left by one test would otherwise reach the next.
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        // Only a pointer to the member inst is handed over, so TearDown has to set it back to null
        // before the fixture object goes.
        platform::set_instance(&inst);
        Config.Defaults();
        main_host() = server{};
        main_host().host = "127.0.0.1";
        main_host().port = ktest::free_port();  // nothing listens: requests only queue
        cltest::ResetClient();
        SavedUsers().clear();
        context = std::make_unique<ClientContext>(CurrentContext());
        w = std::make_unique<TLoginForm>(*context);
        controller = std::make_unique<TMainForm>(*context);
        // Uses the port just stored in main_host(), which the secure-to-plain test later expects
        // to find in the manager's own plain address.
        controller->SetMivraHost("127.0.0.1", main_host().port, proxy_settings{}, connection_settings{});
    }
    // Both windows were built on *context, so they are destroyed here while it still exists. The
    // shared state is cleaned after them.
    void TearDown() override {
        w.reset();
        controller.reset();
        FreeMain_Menu();
        cltest::ResetClient();
        // A login names the message cache's user: a later test's downloads would use its cache.
        MessageCacheClear();
        DownloadCacheFree();
        // The hooks that tests install capture local variables of the test body by reference.
        // Those are gone by now, so a hook left in place would write to dead objects.
        SetModalHook(nullptr);
        platform::set_instance(nullptr);
        main_host() = server{};
        TLogin::self() = TLogin::Members{};
        // The accounts a test read or saved: a later window fills a name's
        // password from them.
        SavedUsers().clear();
        // A static flag, so it outlives the window. The login-values test expects it to be false
        // after each login, and a true left by another test would break that.
        TLoginForm::NoAlternateFallback = false;
        // The fonts the main window's block put in the preferences' boxes.
        PreferencesFonts() = {};
    }
    // Asks for the manager on every call and keeps no pointer, because re-reading the settings can
    // replace the manager in the middle of a test.
    MivraConsManager& cons() { return *cons_manager(); }
    // The login values the manager was given by the last login.
    std::string sent() {
        // Joins name, password and reject time with slashes, so one comparison covers all three:
        // "ann/pw/1800" is ann with a reject time of 1800, and "Guest//0" is a guest with an empty
        // password.
        return cons().login_user + "/" + cons().login_password + "/" + std::to_string(cons().reject_if_online);
    }
    void type(const char* name, const char* password) {
        w->c_username->setEditText(name);
        w->t_password->setText(password);
    }
    // The requests waiting in one of the main server's queues whose text holds this.
    int queued(std::vector<QueueItem> HostServer::*queue, const std::string& text) {
        // The member pointer selects which queue of each host server is searched. Nothing is sent
        // in these tests, so requests pile up and a repeated one shows as a higher count. The
        // match is a plain substring search, so the text must be specific to one kind of request.
        int n = 0;
        for (auto& hs : cons().host_servers)
            if (hs)
                for (auto& q : (*hs).*queue)
                    if (q.request.find(text) != std::string::npos) n++;
        return n;
    }
    // The deferred-call list's 500 ms ticks.
    void seconds(double s) {
        // Runs the timer's work directly, two calls for each second, so no real time passes: 9.5
        // gives 19 calls and 0.5 gives one. The cast drops fractions, so anything under half a
        // second gives no tick at all.
        for (int i = 0; i < static_cast<int>(s * 2); i++) TLogin::CallMeTime();
    }
    // A panel that does not exist reads as an empty string, so a check on it fails with a readable
    // difference and does not index past the end.
    std::string panel(int i) { return w->status->Panels().size() > size_t(i) ? w->status->Panels()[i].text : ""; }
    platform::FakeInstance inst;
    // Declared before the two windows because members are destroyed in reverse order: the context
    // outlives both even if TearDown did not reset them.
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> w;
    std::unique_ptr<TMainForm> controller;
};

}  // namespace

TEST_F(LoginSequence, ServerCheckRepliesShapeTheWindow) {
    w->show();
    // No languages, no upgrade file name (a ref alone offers nothing), guests and accounts allowed.
    TLoginForm::ServerCheckCallback(w.get(), kOk,
                                    "result success\r\ncan_create true\r\nguest_logins 1\r\n"
                                    "new_version_ref /get/it\r\nserver_info Test server\r\n");
    // The reply has no languages line, so the list falls back to English alone, and with a single
    // language the box stays hidden.
    EXPECT_EQ(w->Languages, std::vector<std::string>{"English"});
    EXPECT_TRUE(w->LangBox->isHidden());
    EXPECT_FALSE(w->UpgradeOffered);
    EXPECT_TRUE(w->UpgradeButton->isHidden());
    // The reference from the reply is not kept without a file name to go with it, which is also
    // why no upgrade is offered.
    EXPECT_TRUE(w->NewVersionRef.empty());
    EXPECT_FALSE(w->CreateButton->isHidden());
    EXPECT_FALSE(w->GuesIButton->isHidden());
    EXPECT_EQ(w->ServerInfo, "Test server");
    EXPECT_EQ(TLogin::LanguagesRead(), std::vector<std::string>{"English"});

    // A brand offered once is fetched; the same one again starts no download.
    auto brand_requests = [&] { return queued(&HostServer::queue_c, "/brand/logo.gif"); };
    // The brand value is split at colons: 3 becomes the version, 40 the width and the last part
    // the path. This reply also leaves out can_create, which matters for the create button below.
    const std::string branded = "result success\r\nbrand 3:40:20:/brand/logo.gif\r\n";
    TLoginForm::ServerCheckCallback(w.get(), kOk, branded);
    EXPECT_EQ(w->BrandVersion, 3);
    EXPECT_EQ(w->BrandWidth, 40);
    EXPECT_EQ(w->BrandImagePath, "/brand/logo.gif");
    EXPECT_EQ(brand_requests(), 1);
    // The first reply had shown this button. Each reply decides afresh, and a missing can_create
    // counts as not allowed.
    EXPECT_TRUE(w->CreateButton->isHidden());
    // The first download is still waiting in the queue, so a second fetch would raise the count to
    // 2.
    TLoginForm::ServerCheckCallback(w.get(), kOk, branded);
    EXPECT_EQ(brand_requests(), 1);
}

TEST_F(LoginSequence, AnUnansweredServerCheckIsAskedAgainAfterTenSeconds) {
    // The empty status line marks a check that got no answer, and the third argument then carries
    // the error, which goes to the first status panel.
    TLoginForm::ServerCheckCallback(w.get(), "", "Connection refused");
    EXPECT_EQ(panel(0), "Connection refused");
    auto checks = [&] { return queued(&HostServer::queue_b, "cmd_get_server_info"); };
    // Counted after the failure, so the checks below measure only what the timer adds.
    int before = checks();
    // 19 ticks pass without a new request. The single tick that follows is the 20th, which
    // completes the ten seconds.
    seconds(9.5);
    EXPECT_EQ(checks(), before);
    seconds(0.5);
    EXPECT_EQ(checks(), before + 1);
}

// Each row is one login, and want is what the manager must receive. The interval is turned into
// seconds (30 gives 1800) and an interval of 0 gives -1. The reject time is 0 when the alternate
// login is off, when Shift is held and for a guest.
TEST_F(LoginSequence, LoginValuesByAccountAndSetting) {
    struct Row {
        const char* what;
        bool alt_on;
        int interval;
        bool shift;
        int guest;
        const char* want;
    } rows[] = {
        {"plain", false, 30, false, 0, "ann/pw/0"},
        {"alternate configured", true, 30, false, 0, "ann/pw/1800"},
        {"alt_login_interval 0", true, 0, false, 0, "ann/pw/-1"},
        {"Shift held", true, 30, true, 0, "ann/pw/0"},
        {"guest", true, 30, false, 1, "Guest//0"},
    };
    w->show();
    for (const Row& r : rows) {
        Config.alt_login_on = r.alt_on;
        Config.alt_login_user = "backup";
        Config.alt_login_interval = r.interval;
        // The login of the row before left the button disabled, as checked below, and a disabled
        // button ignores a click.
        w->EnableAll(true);
        type("ann", "pw");
        if (r.guest) {
            EXPECT_TRUE(w->login(1)) << r.what;
        } else {
            // A real click is needed here, because the Shift key has to arrive together with the
            // mouse event.
            QTest::mouseClick(w->LoginButton, Qt::LeftButton, r.shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
        EXPECT_EQ(sent(), r.want) << r.what;
        EXPECT_FALSE(w->LoginButton->isEnabled()) << r.what;
        EXPECT_FALSE(TLoginForm::NoAlternateFallback) << r.what;
        // Holds for the guest row too: the manager is given Guest, while the name remembered by
        // the window stays the one in the name field.
        EXPECT_EQ(w->SavedUserName, "ann");
    }
    // A login needs a name and a password.
    w->EnableAll(true);
    type("ann", "");
    // With an empty password the login is refused at once and returns false.
    EXPECT_FALSE(w->login());
}

// The alternate account is used for one refusal only. A second refusal must end as an ordinary
// failure, otherwise two accounts that are both online would be tried in turn without end.
TEST_F(LoginSequence, RejectIfOnlineSwitchesToTheAlternateAccountOnce) {
    // The alternate login takes its password from the saved accounts. Config holds only the
    // account's name, so without this entry there would be no "bpw" to send.
    SetUser("backup", "bpw", true);
    TLogin::SaveUsers();
    Config.alt_login_on = true;
    Config.alt_login_user = "backup";
    w->show();
    type("ann", "pw");
    ASSERT_TRUE(w->login());
    EXPECT_EQ(sent(), "ann/pw/1800");
    TLoginForm::LoginFailure(w.get(), "reject_if_online");
    EXPECT_TRUE(w->UseAlternateLogin);
    // The failure callback itself starts the second login. Its reject time is 0, so the alternate
    // account is not asked to give way as the first one was.
    EXPECT_EQ(sent(), "backup/bpw/0");
    EXPECT_FALSE(w->LoginButton->isEnabled());
    // Said again to the alternate login, it is an ordinary failure.
    cons().login_user.clear();
    TLoginForm::LoginFailure(w.get(), "reject_if_online");
    EXPECT_FALSE(w->UseAlternateLogin);
    EXPECT_EQ(cons().login_user, "");
    EXPECT_EQ(panel(0), "Login Failed");
    EXPECT_TRUE(w->LoginButton->isEnabled());
}

TEST_F(LoginSequence, AnAutomaticLoginRetriesAfterAtLeastFiveSeconds) {
    // The configured interval is raised to five seconds when it is shorter, so 2 becomes 5, while
    // 12 is kept.
    EXPECT_EQ(TLogin::LoginRetrySeconds(2), 5);
    EXPECT_EQ(TLogin::LoginRetrySeconds(12), 12);
    Config.auto_login_repeat_interval = 2;
    type("ann", "pw");
    w->AutoLoginActive = true;
    ASSERT_TRUE(w->login());
    // Cleared so that the name can only come back through the retry, which has to go through
    // login() and hand the values on again.
    cons().login_user.clear();
    TLoginForm::LoginFailure(w.get(), "");
    EXPECT_EQ(panel(0), "Login Failed");
    // Nine ticks, or 4.5 seconds, must not bring the retry. The tenth completes the five-second
    // minimum, although the setting says 2.
    seconds(4.5);
    EXPECT_EQ(cons().login_user, "");
    seconds(0.5);
    EXPECT_EQ(cons().login_user, "ann");
    // A login the user started does not retry.
    w->AutoLoginActive = false;
    cons().login_user.clear();
    TLoginForm::LoginFailure(w.get(), "Sorry");
    EXPECT_EQ(panel(1), "*Sorry");  // marked
    // Longer than the five-second wait, so a retry that had been scheduled would have run by now.
    seconds(6);
    EXPECT_EQ(cons().login_user, "");
}

TEST_F(LoginSequence, SecureToPlainIsAskedOnceAndOnlyWhenAllowed) {
    // The secure address uses port 8133 while the question must offer http on 8132, so the plain
    // port comes from http_port_match and not from port.
    Config.host = "https://127.0.0.1";
    Config.port = 8133;
    Config.http_port_match = 8132;
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{0, ""};  // No
    });
    w->NonSSLConnectionOK();
    EXPECT_TRUE(asked.empty()) << "without allow_unsecure_switch";
    // When the switch is not allowed the flag stays 0, so the question can still be asked once the
    // setting permits it.
    EXPECT_EQ(Config.has_ever_connected, 0);
    Config.allow_unsecure_switch = true;
    w->NonSSLConnectionOK();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("http://127.0.0.1:8132"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("password would then travel unencrypted"), std::string::npos) << asked[0];
    // The flag is set although the answer was No, and this is what keeps the third call silent.
    // The No itself leaves the configured host unchanged.
    EXPECT_EQ(Config.has_ever_connected, 1);
    EXPECT_EQ(Config.host, "https://127.0.0.1");
    w->NonSSLConnectionOK();
    EXPECT_EQ(asked.size(), 1u);
    // The plain address of the manager's own (plain) server.
    EXPECT_EQ(w->NonSecureHostPort(), "http://127.0.0.1:" + std::to_string(main_host().port));
}

TEST_F(LoginSequence, SuccessWithoutADisplayNameShowsTheUserName) {
    w->show();
    type("ann", "pw");
    ASSERT_TRUE(w->login());
    // The fields of user_data are separated by colons: 1 is the host id, 7 the user id, then the
    // user name, an empty display name, a field not checked here and the full name. Because the
    // display name is empty, the user name is shown in the titles.
    TLoginForm::LoginSuccess(w.get(), kOk, "result success\r\nuser_data 1:7:ann::1_7_99:ann-north\r\n");
    EXPECT_TRUE(w->LoggedIn);
    EXPECT_EQ(Main_Menu()->windowTitle(), "Kestrum - ann");
    EXPECT_EQ(ApplicationTitle(), "Kestrum - ann");
    EXPECT_EQ(OwnUser().display, "ann");
    // The server's full user name is her name across hosts: her own
    // certificate is kept and fetched under it.
    EXPECT_EQ(OwnUser().full_name, "ann-north");
    EXPECT_EQ(OwnUser().global_user_name, "ann-north");
    EXPECT_EQ(GetGlobalUserName(OwnUser()), "ann-north");
    EXPECT_EQ(cons().my_uid, 7);
    EXPECT_EQ(cons().GetMainHid(), 1);
    EXPECT_TRUE(w->PlacedAtLogin);
    EXPECT_FALSE(Main_Menu()->FindUserButton->isEnabled());
    // An automatic login with the window hidden places nothing.
    w->hide();
    // The same success handler is run again with a display name, so the title changes to Ann,
    // while the hidden window keeps PlacedAtLogin false.
    TLoginForm::LoginSuccess(w.get(), kOk, "result success\r\nuser_data 1:7:ann:Ann:1_7_99:\r\n");
    EXPECT_FALSE(w->PlacedAtLogin);
    EXPECT_EQ(Main_Menu()->windowTitle(), "Kestrum - Ann");
}

TEST_F(LoginSequence, LanguageBoxWithOneAndWithThreeLanguages) {
    w->show();
    w->Languages = {"English", "Deutsch", "Français"};
    // Does the layout as well as the list. With a choice of languages the box appears and the name
    // and password boxes narrow from 180 to 120; the password field stays 16 narrower than its box
    // in both layouts.
    w->CheckLanguageList();
    EXPECT_FALSE(w->LangBox->isHidden());
    EXPECT_EQ(w->UserBox->width(), 120);
    EXPECT_EQ(w->PassBox->width(), 120);
    EXPECT_EQ(w->LangCombo->count(), 3);
    EXPECT_EQ(w->LangComboValue(), "English");  // the setting's language
    EXPECT_EQ(w->t_password->width(), 120 - 16);
    EXPECT_GT(w->LoginButtonPanel->x(), w->LangBox->x());
    EXPECT_FALSE(w->LanguageChosen);
    // The same list keeps the choice; a reordered one refills.
    w->LangCombo->setCurrentIndex(1);
    Config.language = "Deutsch";
    w->CheckLanguageList();
    EXPECT_EQ(w->LangComboValue(), "Deutsch");
    // The same three names in another order count as a different list, so the box is filled again
    // and its first entry becomes Deutsch.
    w->Languages = {"Deutsch", "English", "Français"};
    Config.language = "Klingon";  // not offered: the first
    w->CheckLanguageList();
    EXPECT_EQ(w->LangCombo->itemText(0), "Deutsch");
    EXPECT_EQ(w->LangComboValue(), "Deutsch");
    EXPECT_FALSE(w->LanguageChosen) << "the program's own changes are no choice";

    w->Languages = {"English"};
    w->CheckLanguageList();
    EXPECT_TRUE(w->LangBox->isHidden());
    EXPECT_EQ(w->UserBox->width(), 180);
    EXPECT_EQ(w->PassBox->width(), 180);
    EXPECT_EQ(w->t_password->width(), 180 - 16);
    // Back at one language the panel closes the gap left by the hidden box: it sits 6 to the right
    // of the password box, which is 180 wide again.
    EXPECT_EQ(w->LoginButtonPanel->x(), w->PassBox->x() + 180 + 6);
}

TEST(LoginValues, ServerOfferAndUserData) {
    // The brand here tests two conversions. The version x is not a number and reads as -1. In the
    // path, backslash and c stand for a colon, which could not appear there directly because
    // colons separate the fields, so the result is "/p:q".
    auto o = TLogin::ReadServerOffer("result success\r\nlanguages English,Deutsch,Français\r\n"
                                     "new_version_file_name K2.zip\r\nnew_version_ver 2.7\r\nbrand x:1:2:/p\\cq\r\n");
    EXPECT_EQ(o.languages, (std::vector<std::string>{"English", "Deutsch", "Français"}));
    EXPECT_EQ(o.new_version_ver, "2.7");
    EXPECT_EQ(o.brand_version, -1);
    EXPECT_EQ(o.brand_path, "/p:q");
    // A record may stop early: the host id x reads as -1, and the display name, missing
    // altogether, falls back to the user name bob.
    auto d = TLogin::ReadLoginUserData("user_data x:2:bob\r\n");
    EXPECT_EQ(d.hid, -1);
    EXPECT_EQ(d.uid, 2);
    EXPECT_EQ(d.display, "bob");
    // Switched on but without an alternate account there is nothing to fall back to, so the time
    // is 0. A negative interval such as -5 gives -1, just like an interval of 0.
    EXPECT_EQ(TLogin::RejectTime(true, "", 30, false), 0);
    EXPECT_EQ(TLogin::RejectTime(true, "b", -5, false), -1);
}

TEST_F(LoginSequence, RestoringBringsBackTheRightWindow) {
    // Not logged in: the login window comes back, with its task-bar button.
    SetTaskBar(false);
    EXPECT_FALSE(w->RestoreAndShow2());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(TaskBarState());
    // Minimised with no form named: the whole application is restored.
    w->showMinimized();
    w->AppMinimized = true;
    w->RestoreWindow(nullptr);
    EXPECT_FALSE(w->isMinimized());
    // Logged in: the main window, and the login window goes.
    TMain::SetMainWindow(Main_Menu(), window_placement{});
    // Both flags are set by hand, so the logged-in branch can be tested without running a login.
    w->LoggedIn = true;
    w->ShellReady = true;
    w->RestoreAndShow();
    EXPECT_TRUE(Main_Menu()->isVisible());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LoginSequence, AfterTheConfigurationTheServerIsAskedAgain) {
    int dialogs = 0;
    // Counts the calls in place of opening a settings dialog, so the click returns and the code
    // that follows the dialog runs.
    w->OnConfigure = [&] { dialogs++; };
    w->AutoLoginActive = true;
    w->ConfigureButtonClick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(w->AutoLoginActive);
    EXPECT_TRUE(w->TrayCommandsEnabled);
    EXPECT_EQ(queued(&HostServer::queue_b, "cmd_get_server_info"), 1);
}

TEST_F(LoginSequence, CreateNewAccountCancelsARunningServerCheck) {
    w->ServerCheck();
    ASSERT_EQ(queued(&HostServer::queue_b, "cmd_get_server_info"), 1);
    // The window's own text, before the manager's request status takes the bar over.
    SetStatusBarPort(nullptr);
    w->CreateButtonClick();
    // The waiting check is taken out of the queue and not merely ignored: the count falls from 1
    // to 0 before the new-user request is the one left.
    EXPECT_EQ(queued(&HostServer::queue_b, "cmd_get_server_info"), 0);
    EXPECT_EQ(queued(&HostServer::queue_b, "cmd_newuser"), 1);
    EXPECT_FALSE(w->LoginButton->isEnabled());
    EXPECT_EQ(panel(0), "Getting Setup Options");
}

TEST_F(LoginSequence, AChosenLanguageIsSavedAndFetched) {
    w->Languages = {"English", "Deutsch"};
    w->CheckLanguageList();
    w->LangCombo->setCurrentIndex(1);
    // Called explicitly because changing the index in code is not taken as a choice. This handler
    // marks the choice, saves it to the settings file and queues the request for the language.
    w->LangComboChange();
    EXPECT_TRUE(w->LanguageChosen);
    EXPECT_EQ(w->Controls.LangCombo, "Deutsch");
    EXPECT_EQ(ReadIniValue("language"), "Deutsch");
    // Re-reading the settings made the manager anew: the one request is the choice's.
    EXPECT_EQ(queued(&HostServer::queue_b, "cmd=get_language&lang_name=Deutsch"), 1);
}

// The text pop-up menu and its actions, the Upgrade button and the Save Password box.
namespace {
// Adds the state the text menus depend on: looks, preferences and the recorded calls to the find
// dialog. Its one-argument queued() hides the two-argument one of the base class, so tests here
// search all three queues together.
class LoginPopup : public LoginSequence {
protected:
    void SetUp() override {
        LoginSequence::SetUp();
        LooksReset();
        PrefsReset();
        // Tests compare the whole recorded list, so entries left by an earlier test would make
        // them fail.
        FindDialogCalls().clear();
        SearchRepeatCalls().clear();
    }
    void TearDown() override {
        // The windows go first, so none of them is still alive when the looks and preferences are
        // reset.
        LoginSequence::TearDown();
        LooksReset();
        PrefsReset();
    }
    // The requests waiting for the main server whose text holds this.
    int queued(const std::string& text) {
        int n = 0;
        for (auto& hs : cons_manager()->host_servers)
            if (hs)
                for (auto* queue : {&hs->queue_a, &hs->queue_b, &hs->queue_c})
                    for (auto& q : *queue)
                        if (q.request.find(text) != std::string::npos) n++;
        return n;
    }
    // A running total, since sent requests stay queued. Tests take the value before an action and
    // expect one more after it.
    int prefs_sent() { return queued("cmd_set_prefs"); }
    // A shown view of the text kind on a window of its own, its menu opened by a right click.
    struct View {
        // The window owns the view, which is created as its child, so the plain pointer needs no
        // delete and the view lives as long as this object.
        QWidget window;
        ZRichEdit* view;
        explicit View(int tag) {
            view = new ZRichEdit(&window);
            view->setObjectName("view");
            // The Tag tells the menu code which kind of text this is. In these tests 1 follows the
            // message font choice, 2 the discussions' and 3 the data's, while 0 is no text kind.
            view->setProperty("Tag", tag);
            view->setGeometry(0, 0, 300, 100);
            view->setReadOnly(true);
            view->LinksSetText("some text", true, false, false, 0, 0, 0xFF0000);
            window.resize(300, 100);
            window.show();
            window.activateWindow();
            // An EXPECT and not an ASSERT, because an ASSERT returns from the function it stands
            // in and cannot be used in a constructor.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        void right_click() {
            QPoint p(20, 8);
            QTest::mouseMove(view->viewport(), p);
            QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, p);
        }
    };
    // Lists object names and not captions, so the result does not change with the language. The
    // order is that of the menu.
    std::vector<std::string> visible_items() {
        std::vector<std::string> out;
        for (QAction* a : w->RichPop->actions())
            if (!a->isSeparator() && a->isVisible()) out.push_back(StdStr(a->objectName()));
        return out;
    }
};
}  // namespace

TEST_F(LoginPopup, TheMenuHasItsItemsInOrderAndTranslatedCaptions) {
    // Only this one phrase is given a translation, so in the layout below just one caption
    // changes. DoLang() has to come after it to pick it up.
    lang_htable_add("Copy", "Kopieren");
    w->DoLang();
    std::vector<std::string> layout;
    for (QAction* a : w->RichPop->actions()) layout.push_back(a->isSeparator() ? "-" : StdStr(a->text()));
    EXPECT_EQ(layout, (std::vector<std::string>{
                          "Copy link location", "Open link in new window", "Open link in existing window", "-",
                          "Undo", "-", "Cut", "Kopieren", "Paste", "Delete", "-", "Select all", "-", "Find", "-",
                          "Change Font/Background Image ...", "Fixed Width Font", "Background Image",
                          "Text Background Image"}));
    EXPECT_EQ(w->PopupSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    LangReset();
}

TEST_F(LoginPopup, FontAndPictureItemsOnlyForATextKindTickedByTheSettings) {
    {
        // The extra scope destroys this view and its window before the second one is opened.
        View plain(0);
        w->RichEditSetup(plain.view);
        plain.right_click();
        std::vector<std::string> items = visible_items();
        EXPECT_EQ(std::count(items.begin(), items.end(), "ChangeFontMenu"), 0);
        EXPECT_EQ(std::count(items.begin(), items.end(), "BackgroundImageMenu"), 0);
        EXPECT_EQ(std::count(items.begin(), items.end(), "PopupFindText"), 1);
        w->RichPop->hide();
    }
    // Set before the menu opens, because the tick is expected to show the setting at that moment.
    GetBackgroundImageInfo().on = 1;
    View discussion(2);
    w->RichEditSetup(discussion.view);
    discussion.right_click();
    std::vector<std::string> items = visible_items();
    for (const char* name : {"ChangeFontMenu", "FixedWidthFontMenu", "BackgroundImageMenu", "TextBackgroundImageMenu"})
        EXPECT_EQ(std::count(items.begin(), items.end(), name), 1) << name;
    EXPECT_TRUE(w->BackgroundImageMenu->isChecked());
    EXPECT_FALSE(w->TextBackgroundImageMenu->isChecked());
    w->RichPop->hide();
    // Find attaches the find dialog to the view.
    w->PopupFindText->trigger();
    EXPECT_EQ(FindDialogCalls(), std::vector<std::string>{"view"});
}

TEST_F(LoginPopup, FixedWidthFlipsTheKindsChoiceSendsItAndReachesEveryViewOfTheKind) {
    TUser_Action* message_window = controller->OpenBlankUserWindow();
    auto* disc1 = new QTextEdit(message_window);
    auto* disc2 = new QTextEdit(message_window);
    auto* im = new QTextEdit(message_window);
    disc1->setProperty("Tag", 2);
    disc2->setProperty("Tag", 2);
    im->setProperty("Tag", 1);
    QFont before = im->font();
    TPreferences& p = Prefs();
    const bool im0 = p.im_fixed_font, disc0 = p.disc_fixed_font, data0 = p.data_fixed_font;
    // The flags tell how each choice differs from its value at the start, not what one click does.
    // Tag 2 flips the discussions' choice, tag 3 then flips the data choice while the first stays
    // flipped, and the second tag 2 turns the discussions back.
    struct Row {
        int tag;
        bool im, disc, data;  // flipped from the start
    };
    // Tag 0 flips nothing but still sends; 2 flips the discussions' choice, twice back.
    for (const Row& r : {Row{0, false, false, false}, Row{2, false, true, false}, Row{3, false, true, true},
                         Row{2, false, false, true}}) {
        int sent = prefs_sent();
        // Belongs to no message window: only its Tag matters to the click, which must still reach
        // the views of that kind elsewhere.
        QTextEdit probe;
        probe.setProperty("Tag", r.tag);
        w->FixedWidthFontMenuClick(&probe);
        EXPECT_EQ(p.im_fixed_font != 0, im0 != r.im) << r.tag;
        EXPECT_EQ(p.disc_fixed_font != 0, disc0 != r.disc) << r.tag;
        EXPECT_EQ(p.data_fixed_font != 0, data0 != r.data) << r.tag;
        EXPECT_EQ(prefs_sent(), sent + 1) << r.tag;
    }
    // The discussion views took the font of their kind; the message view kept its own.
    EXPECT_EQ(disc1->font(), GetPrefFont(2));
    EXPECT_EQ(disc2->font(), GetPrefFont(2));
    EXPECT_EQ(im->font(), before);
}

TEST_F(LoginPopup, BackgroundImageTwiceComesBackAndSavesTheSettingsEachTime) {
    std::string ini = Config.GetIniName();
    for (bool text : {false, true}) {
        BackgroundImageType first = GetBackgroundImageInfo();
        for (int i = 0; i < 2; i++) {
            // Removed before each click, so finding the file afterwards proves that this very
            // click wrote it.
            std::remove(ini.c_str());
            if (text) w->TextBackgroundImageMenuClickRich();
            else w->BackgroundImageMenu->trigger();
            EXPECT_TRUE(lib_exists(ini.c_str())) << "the settings file is written each time";
            EXPECT_EQ(Config.background_image.on, GetBackgroundImageInfo().on);
        }
        // Two clicks must cancel out in both fields, so that neither menu item leaves a lasting
        // change in the other's setting.
        EXPECT_EQ(GetBackgroundImageInfo().on, first.on);
        EXPECT_EQ(GetBackgroundImageInfo().apply_to_text, first.apply_to_text);
    }
    w->TextBackgroundImageMenu->trigger();
    EXPECT_TRUE(GetBackgroundImageInfo().apply_to_text);
}

TEST_F(LoginPopup, ChangeFontOpensThePreferencesAtAppearance) {
    w->ChangeFontMenu->trigger();
    ASSERT_NE(ui::PreferencesWindow(), nullptr);
    EXPECT_EQ(ui::PreferencesWindow()->MainTab->ActivePage()->objectName(), "TaskBarIconsPage");
    // This window is not owned by the fixture, so the test that opened it has to free it.
    ui::FreePreferencesWindow();
}

TEST_F(LoginPopup, UpgradeStopsAnAutomaticLogin) {
    w->AutoLoginActive = true;
    w->UpgradeButtonClick();
    EXPECT_FALSE(w->AutoLoginActive);
}

TEST_F(LoginPopup, SavePasswordStoresTheShownAccountExceptWhileTheWindowFillsItsControls) {
    auto saved = [] {
        TLogin::LoadUsers(false);
        std::string out;
        for (const saved_user& u : SavedUsers()) out += u.name + "/" + u.password + "/" + (u.save_password ? "1" : "0") + " ";
        return out;
    };
    w->t_password->setText("annpw");
    // A click ticks the box and runs the store, but with an empty name nothing may be saved.
    w->SavePassword->click();
    EXPECT_EQ(saved(), "") << "no name, no account";
    // Unticks the box without a click signal, so the next click ticks it again and is the first
    // one made with a name.
    w->SavePassword->setChecked(false);
    w->c_username->setEditText("ann");
    w->t_password->setText("annpw");
    w->SavePassword->click();
    EXPECT_EQ(saved(), "ann/annpw/1 ");
    w->SavePassword->click();
    EXPECT_EQ(saved(), "ann//0 ") << "unticked: the kept password goes";
    // Filled from the saved accounts: no rewrite of the file.
    w->SavePassword->click();
    // The click above ticked the box again and saved. With the file gone, its absence at the end
    // shows that filling the controls wrote nothing.
    std::remove(GetSavedUsersFile().c_str());
    TLogin::Members& f = TLogin::self();
    f.Controls.c_username = "bob";
    f.Controls.SavePassword = false;
    // Copies the stored control values into the widgets, which changes the name and unticks the
    // box. Without a guard that would look like the user's own change and rewrite bob's entry.
    w->ShowFields();
    EXPECT_FALSE(w->SavePassword->isChecked());
    EXPECT_FALSE(lib_exists(GetSavedUsersFile().c_str()));
}

TEST_F(LoginPopup, TheFieldsMenuActsOnItsFieldAndNeverCopiesAPassword) {
    w->show();
    QLineEdit* name = w->c_username->lineEdit();
    name->setText("annette");
    // Both fields are fully selected, so a missing selection cannot be the reason why Copy and Cut
    // are off for the password.
    name->selectAll();
    w->t_password->setText("secret");
    w->t_password->selectAll();
    struct Row {
        QWidget* field;
        bool copy;
    };
    for (const Row& r : {Row{name, true}, Row{w->t_password, false}}) {
        emit r.field->customContextMenuRequested(QPoint(5, 5));
        EXPECT_TRUE(w->RichPop->isVisible());
        EXPECT_EQ(visible_items(), (std::vector<std::string>{"PopupUndo", "PopupCut", "PopupCopy", "PopupPaste",
                                                               "PopupDelete", "PopupSelectAll", "PopupFindText"}))
            << "no links, and a field of no text kind has no font items";
        // Cut is blocked together with Copy, since it would put the password on the clipboard as
        // well. Delete stays available because it copies nothing.
        EXPECT_EQ(w->PopupCopy->isEnabled(), r.copy);
        EXPECT_EQ(w->PopupCut->isEnabled(), r.copy);
        EXPECT_TRUE(w->PopupDelete->isEnabled());
        w->RichPop->hide();
    }
    // The items act on the field the menu was opened on: the password.
    w->PopupDelete->trigger();
    EXPECT_EQ(w->t_password->text(), "");
    EXPECT_EQ(name->text(), "annette");
    w->PopupFindText->trigger();
    EXPECT_EQ(FindDialogCalls(), std::vector<std::string>{"t_password"});
}

namespace {
// The colour of the character at pos of a view (the one after the cursor).
QColor colour_at(ZRichEdit* v, int pos) {
    QTextCursor c(v->document());
    // charFormat() describes the character before the cursor, so reading character 5 needs the
    // cursor at 6.
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
}
}  // namespace

TEST_F(LoginPopup, TextViewsColourTheirLinksOnlyWithUseColor) {
    const std::string text = "see www.a.org now";
    // Offsets into the text: "see " takes 0 to 3 and the link starts at 4, so 5 lies inside the
    // link and 1 inside "see".
    const int link = 5, plain = 1;
    enum Fill { kWhole, kAppended, kFrom, kLabel };
    struct Row {
        Fill fill;
        bool use_color;
        TColor link, plain;
    };
    // Ordinary text takes the text area's colour, but a label takes the window text colour. With
    // use_color off, a link has the same colour as the text around it.
    const TColor hyper = ColorHyperlinks(), area = ColorTextAreaText(), label = ColorLookup(clWindowText);
    for (const Row& r : {Row{kWhole, true, hyper, area}, Row{kWhole, false, area, area},
                         Row{kAppended, true, hyper, area}, Row{kAppended, false, area, area},
                         Row{kFrom, true, hyper, area}, Row{kFrom, false, area, area},
                         Row{kLabel, true, hyper, label}, Row{kLabel, false, label, label}}) {
        Prefs().use_color = r.use_color;
        View v(1);
        int at = 0;
        if (r.fill == kWhole) w->ZRichEditSetText(v.view, text);
        if (r.fill == kAppended) {
            w->ZRichEditSetText(v.view, "x\n");
            w->ZRichEditAppendText(v.view, text);
            // The text now begins after "x" and the line break, two characters, so the link is
            // checked at 7. In the replace case "abc" is kept and the offset is 3.
            at = 2;
        }
        if (r.fill == kFrom) {
            w->ZRichEditSetText(v.view, "abc old text");
            w->ZRichEditReplaceTextFrom(v.view, 3, text);
            at = 3;
            EXPECT_EQ(v.view->StoredText, "abc" + text);
        }
        if (r.fill == kLabel) w->ZRichEditSetLabelText(v.view, text);
        SCOPED_TRACE(testing::Message() << r.fill << " use_color " << r.use_color);
        EXPECT_EQ(colour_at(v.view, at + link), QColorOf(r.link));
        EXPECT_EQ(colour_at(v.view, at + plain), QColorOf(r.plain));
    }
}

TEST_F(LoginPopup, ADisabledLabelIsAllUnimportantAndALabelKeepsOnlyTheLinkItems) {
    View v(2);
    // Set before the fill, and the text is set anew after enabling, so each fill is checked under
    // one known state. While disabled, even the colour passed in gives way to the unimportant one.
    v.view->setEnabled(false);
    w->ZRichEditSetLabelText(v.view, "see www.a.org now", 0x0000FF);
    EXPECT_EQ(colour_at(v.view, 1), QColorOf(ColorUnimportantText()));
    EXPECT_EQ(colour_at(v.view, 5), QColorOf(ColorUnimportantText()));
    v.view->setEnabled(true);
    w->ZRichEditSetLabelText(v.view, "see www.a.org now", 0x0000FF);
    EXPECT_EQ(colour_at(v.view, 1), QColorOf(0x0000FF));
    EXPECT_EQ(colour_at(v.view, 5), QColorOf(ColorHyperlinks()));
    v.right_click();
    std::vector<std::string> items = visible_items();
    // The view has tag 2, which would give an ordinary text view its font items, so their absence
    // comes from the label fill.
    for (const char* name : {"ChangeFontMenu", "FixedWidthFontMenu", "PopupFindText"})
        EXPECT_EQ(std::count(items.begin(), items.end(), name), 0) << name << ": a label has no such callback";
    w->RichPop->hide();
}

TEST_F(LoginPopup, AWholeTextViewGetsTheMenuByItsKindAndItsLinksReachTheOpener) {
    Prefs().im_fixed_font = 1;
    struct Row {
        int tag;
        bool font_items, ticked;
    };
    // The messages' choice is on and the discussions' is off, so tag 1 shows a ticked item, tag 2
    // an unticked one, and tag 0 has no such item.
    for (const Row& r : {Row{0, false, false}, Row{1, true, true}, Row{2, true, false}}) {
        Prefs().disc_fixed_font = 0;
        View v(r.tag);
        w->ZRichEditSetText(v.view, "see www.a.org/setup.exe now");
        v.right_click();
        std::vector<std::string> items = visible_items();
        EXPECT_EQ(std::count(items.begin(), items.end(), "FixedWidthFontMenu"), r.font_items ? 1 : 0) << r.tag;
        EXPECT_EQ(std::count(items.begin(), items.end(), "PopupFindText"), 1) << r.tag;
        EXPECT_EQ(w->FixedWidthFontMenu->isChecked(), r.ticked) << r.tag;
        w->RichPop->hide();
    }
    // A click on the link goes through the link callback to the confirmed opener
    // (a program file's link, so the question shows).
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind + " " + q.text);
        return ModalAnswer{0, ""};
    });
    View v(1);
    w->ZRichEditSetText(v.view, "see www.a.org/setup.exe now");
    QTextCursor c(v.view->document());
    // The link starts at 4, so 6 is well inside it. The click point is taken from the cursor's
    // rectangle there, which keeps the test independent of the font's width.
    c.setPosition(6);
    QPoint p(v.view->cursorRect(c).x() + 2, v.view->cursorRect(c).center().y());
    QTest::mouseMove(v.view->viewport(), p);
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("www.a.org/setup.exe"), std::string::npos) << asked[0];
}

TEST_F(LoginPopup, NoFillWhileCollectingPhrasesAndNoFindWhileAModalShows) {
    View v(1);
    w->ZRichEditSetText(v.view, "kept");
    lang_set_adding();
    w->ZRichEditSetText(v.view, "whole");
    w->ZRichEditAppendText(v.view, "appended");
    w->ZRichEditReplaceTextFrom(v.view, 0, "from");
    w->ZRichEditSetLabelText(v.view, "label");
    // All four ways to fill a view must do nothing in this mode, and the text stored before it was
    // switched on survives.
    EXPECT_EQ(v.view->StoredText, "kept");
    LangReset();
    // A global set by hand in place of a real modal window. It must be cleared again below, where
    // the same two calls go through and show that only the flag had held them back.
    showing_modal = true;
    w->RichEditFindText(v.view);
    w->RichEditFindTextRepeat(v.view);
    EXPECT_TRUE(FindDialogCalls().empty());
    EXPECT_TRUE(SearchRepeatCalls().empty());
    showing_modal = false;
    w->RichEditFindText(v.view);
    w->RichEditFindTextRepeat(v.view);
    EXPECT_EQ(FindDialogCalls(), std::vector<std::string>{"view"});
    EXPECT_EQ(SearchRepeatCalls().size(), 1u);
}

TEST_F(LoginPopup, TheMemoMenuStatesAndCommandsFollowItsLatestField) {
    QWidget window;
    auto* memo = new QPlainTextEdit(&window);
    memo->setObjectName("memo");
    auto* other = new QPlainTextEdit(&window);
    other->setObjectName("other");
    memo->setPlainText("keep cut keep");
    other->setPlainText("untouched");
    struct Row {
        int tag;
        bool selection, font_items, ticked;
    };
    Prefs().data_fixed_font = 1;
    // With the data choice on, tag 3 is ticked. Tag 4 also gets the font items but has no choice
    // of its own, so its item stays unticked.
    for (const Row& r : {Row{0, false, false, false}, Row{3, true, true, true}, Row{4, true, true, false}}) {
        memo->setProperty("Tag", r.tag);
        QTextCursor c = memo->textCursor();
        c.setPosition(r.selection ? 5 : 0);
        // Selects characters 5 to 7, the word "cut". Cut, Copy and Delete are enabled only when
        // there is such a selection.
        if (r.selection) c.setPosition(8, QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        w->MemoPopup(memo, QPoint(0, 0));
        EXPECT_EQ(w->PopupEdit, memo);
        EXPECT_EQ(w->PopupCut->isEnabled(), r.selection) << r.tag;
        EXPECT_EQ(w->PopupCopy->isEnabled(), r.selection) << r.tag;
        EXPECT_EQ(w->PopupDelete->isEnabled(), r.selection) << r.tag;
        EXPECT_TRUE(w->PopupPaste->isEnabled());
        EXPECT_TRUE(w->PopupSelectAll->isEnabled());
        EXPECT_FALSE(w->PopupCopyLink->isVisible());
        EXPECT_EQ(w->FixedWidthFontMenu->isVisible(), r.font_items) << r.tag;
        EXPECT_EQ(w->ChangeFontMenu->isVisible(), r.font_items) << r.tag;
        EXPECT_EQ(w->FixedWidthFontMenu->isChecked(), r.ticked) << r.tag;
        w->RichPop->hide();
    }
    // Delete takes only the selection of the field the menu opened on.
    w->PopupDelete->trigger();
    // Two spaces remain, one from each side of the deleted word.
    EXPECT_EQ(memo->toPlainText(), "keep  keep");
    EXPECT_EQ(other->toPlainText(), "untouched");
    EXPECT_FALSE(w->PopupUndo->isEnabled()) << "nothing to undo when the menu opened";
    // The items' states are worked out when the menu opens, so it must be opened again before
    // Undo, which was off until now, can be triggered.
    w->MemoPopup(memo, QPoint(0, 0));
    w->RichPop->hide();
    EXPECT_TRUE(w->PopupUndo->isEnabled());
    w->PopupUndo->trigger();
    EXPECT_EQ(memo->toPlainText(), "keep cut keep");
    // Tag 4 has no choice of its own: nothing flips, the choices still go out.
    TPreferences& p = Prefs();
    const auto im = p.im_fixed_font, disc = p.disc_fixed_font, data = p.data_fixed_font;
    int sent = prefs_sent();
    // Works on the field the menu was last opened on, here the memo with tag 4.
    w->MemoFixedWidthFont();
    EXPECT_EQ(prefs_sent(), sent + 1);
    EXPECT_EQ(p.im_fixed_font, im);
    EXPECT_EQ(p.disc_fixed_font, disc);
    EXPECT_EQ(p.data_fixed_font, data);
    w->PopupFindText->trigger();
    EXPECT_EQ(FindDialogCalls(), std::vector<std::string>{"memo"});
}
