// The preferences window's system, e-mail and popup-menu pages on an
// offscreen window: the connection settings and when the settings file is
// written, the e-mail check accounts (an untouched new-account entry adds
// nothing), the forwarding test, the tray left-click captions, the friends
// filter and the built captions.
#include "../recorded.h"
#include "app.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/tray_menu.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsSystem.h"
#include "../reset.h"

#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

using namespace cl;
using namespace cl::ui;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long long MTime(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

CEValue Account(const std::string& host, const std::string& user) {
    CEValue v;
    v.present = 1;
    v.host = host;
    v.user = user;
    v.pass = "secret-" + user;
    v.enabled = true;
    v.interval = 300;
    return v;
}

class SystemPagesTest : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string saved_ini_path;
    struct {
        int time_out;
        bool do_startup, dont_connect, auto_try_reconnect, auto_login, auto_login_repeat, show_login_window;
        int ping_server;
    } saved{};
    TPreferencesForm* form = nullptr;
    SystemPages* sys = nullptr;

    void SetUp() override {
        cltest::TestApp();
        LangReset();
        lang_init();
        PrefsReset();
        cltest::ResetClient();
        cltest::Posts().clear();
        TMain::ClearGeneralValues(true);
        TMain_Menu::ServerSideValues() = {};
        saved_ini_path = Config.ini_path;
        saved = {Config.time_out,   Config.do_startup,        Config.dont_connect,      Config.auto_try_reconnect,
                 Config.auto_login, Config.auto_login_repeat, Config.show_login_window, Config.ping_server};
        Config.ini_path = dir.file("Kestrum.ini");
        form = PreferencesWindow();
        for (PrefsPageGroup* g : form->groups)
            if (auto* s = dynamic_cast<SystemPages*>(g)) sys = s;
        ASSERT_NE(sys, nullptr);
    }
    void TearDown() override {
        FreePreferencesWindow();
        Config.ini_path = saved_ini_path;
        Config.time_out = saved.time_out;
        Config.do_startup = saved.do_startup;
        Config.dont_connect = saved.dont_connect;
        Config.auto_try_reconnect = saved.auto_try_reconnect;
        Config.auto_login = saved.auto_login;
        Config.auto_login_repeat = saved.auto_login_repeat;
        Config.show_login_window = saved.show_login_window;
        Config.ping_server = saved.ping_server;
        TMain_Menu::ServerSideValues() = {};
        cltest::ResetClient();
        PrefsReset();
        LangReset();
    }
    // What the window's generic binding does for the registered controls of these pages.
    void FillRegistered() {
        for (const CheckEntry& e : Prefs().check_list)
            if (auto* b = form->findChild<ICheckBox*>(QStr(e.control)); b && !e.control.empty())
                b->setChecked(*e.value != 0);
        for (const TextEntry& e : Prefs().text_list)
            if (auto* t = form->findChild<IEdit*>(QStr(e.control)); t && !e.control.empty()) t->setText(QStr(*e.value));
    }
    void Fill() {
        FillRegistered();
        sys->Fill();
    }
    void Apply() {
        sys->Read();
        sys->ReadAfterSave();
    }
    void SetStartup(int i) { sys->StartupRadio[i - 1]->setChecked(true); }
};

TEST_F(SystemPagesTest, RegisteredValuesHaveControlsOfTheirNameAndKind) {
    const char* checks[] = {"ImmediateReconnect",       "CommandLineSendingOn",   "AddShellMenus",
                            "AddShellMenus2",           "UpgradesCheck",          "TrayLeftClickSendMessage",
                            "ShowShowThisMenuOption",   "ShowMainWindowOption",   "TrayClickQuickMessage",
                            "NoQuickMessageOnDouble",   "ShowAllFriendsSubMenu",  "ShowFriendsToShowSubMenu",
                            "ShowAddFriendSubMenu",     "ShowDiscussionGroupSubMenu", "ShowUserGroupSubMenu",
                            "AcceptFromEmail",          "ForwardToEmail",         "ForwardToEmailOnline",
                            "ForwardToEmailHighOnly",   "ForwardToEmailSent",     "ForwardToEmailDelete"};
    for (const char* name : checks) {
        const CheckEntry* entry = nullptr;
        for (const CheckEntry& e : Prefs().check_list)
            if (e.control == name) entry = &e;
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_NE(form->findChild<ICheckBox*>(name), nullptr) << name;
    }
    EXPECT_NE(form->findChild<IEdit*>("ForwardToEmailAddress"), nullptr);
    // The registered values reach the boxes through their names.
    Prefs().add_shell_menus = 0;
    Prefs().forward_to_email_address = "me@example.com";
    Fill();
    EXPECT_FALSE(form->findChild<ICheckBox*>("AddShellMenus")->isChecked());
    EXPECT_FALSE(sys->AddShellMenus2->isEnabled()) << "the second shell menu follows the first";
    EXPECT_EQ(StdStr(sys->ForwardToEmailAddress->text()), "me@example.com");
}

TEST_F(SystemPagesTest, TimeoutAndStartupChoicesBecomeTheSettings) {
    struct Case {
        const char* typed;
        int startup;
        int time_out;
        bool auto_login, auto_login_repeat, show_login_window, ping_server;
    } cases[] = {
        {"", 1, 120, true, false, false, true},       {"-5", 2, 1, true, true, false, true},
        {"0", 3, 1, false, false, true, true},        {"45", 4, 45, false, false, true, false},
        {"seven", 5, 120, false, false, false, false},
    };
    for (const Case& c : cases) {
        Config.time_out = 77;  // always differs, so each case stores
        Fill();
        sys->Timeout->setText(c.typed);
        SetStartup(c.startup);
        Apply();
        SCOPED_TRACE(std::string("Timeout \"") + c.typed + "\", Startup" + std::to_string(c.startup));
        EXPECT_EQ(Config.time_out, c.time_out);
        EXPECT_EQ(Config.auto_login, c.auto_login);
        EXPECT_EQ(Config.auto_login_repeat, c.auto_login_repeat);
        EXPECT_EQ(Config.show_login_window, c.show_login_window);
        EXPECT_EQ(Config.ping_server != 0, c.ping_server);
        // The file holds what is in force, and the next fill shows the same choice.
        TConfig reread;
        reread.ini_path = Config.ini_path;
        reread.ReadIni();
        EXPECT_EQ(reread.time_out, c.time_out);
        EXPECT_EQ(reread.show_login_window, c.show_login_window);
        Fill();
        EXPECT_TRUE(sys->StartupRadio[c.startup - 1]->isChecked());
    }
}

TEST_F(SystemPagesTest, TheSettingsFileIsWrittenOnlyWhenAConnectionSettingChanged) {
    const std::string ini = Config.ini_path;
    ASSERT_TRUE(Config.WriteIni2());
    const std::string before = Slurp(ini);
    struct utimbuf old_times {1000000000, 1000000000};
    ASSERT_EQ(utime(ini.c_str(), &old_times), 0);
    Fill();
    sys->ConnectionMessagesCheck->setChecked(!sys->ConnectionMessagesCheck->isChecked());  // not a setting of the file
    Apply();
    EXPECT_EQ(Slurp(ini), before) << "byte-identical";
    EXPECT_EQ(MTime(ini), 1000000000) << "not written at all";

    Fill();
    sys->AutoTryReconnect->setChecked(!Config.auto_try_reconnect);
    const bool reconnect = sys->AutoTryReconnect->isChecked();
    Apply();
    EXPECT_NE(MTime(ini), 1000000000);
    EXPECT_NE(Slurp(ini), before);
    EXPECT_EQ(Config.auto_try_reconnect, reconnect);
    EXPECT_EQ(Prefs().auto_reconnect, reconnect) << "the flag in force follows the box";
}

TEST_F(SystemPagesTest, AFailedWriteKeepsTheSettingsAsTheFileHasThem) {
    ASSERT_TRUE(ktest::write_file(dir.file("plain"), "x"));
    Config.ini_path = dir.file("plain/Kestrum.ini");  // a file stands where the folder would be
    Config.time_out = 120;
    Fill();
    sys->Timeout->setText("30");
    Apply();
    EXPECT_EQ(Config.time_out, 120) << "not stored, so not in force either";
}

TEST_F(SystemPagesTest, ReconnectAndShellEnablingFollowTheirBoxes) {
    Config.auto_try_reconnect = false;
    Fill();
    EXPECT_FALSE(sys->ImmediateReconnect->isEnabled()) << "the settings file's flag decides";
    sys->AutoTryReconnect->click();
    EXPECT_TRUE(sys->ImmediateReconnect->isEnabled());
    sys->AddShellMenus->click();
    EXPECT_EQ(sys->AddShellMenus2->isEnabled(), sys->AddShellMenus->isChecked());
}

class EmailAccounts : public SystemPagesTest {
protected:
    void SetUp() override {
        SystemPagesTest::SetUp();
        TMain::Capabilities().check_email = true;
        TPreferences& p = Prefs();
        p.ce_max = 5;
        p.ce_accounts = {Account("pop.one.example", "ann"), Account("pop.two.example", "bob")};
        p.ce_default = CEValue{};
        p.ce_default.present = 1;
        p.ce_default.host = "mail.example.com";
        p.ce_default.interval = 600;
    }
    std::vector<std::string> Hosts() {
        std::vector<std::string> out;
        for (const CEValue& v : Prefs().ce_accounts) out.push_back(v.host);
        return out;
    }
};

TEST_F(EmailAccounts, TheListEndsWithTheTranslatedAddEntry) {
    lang_htable_add("Add Email Account", "Konto anlegen");
    Fill();
    EXPECT_FALSE(sys->CEBox->isHidden());
    ASSERT_EQ(sys->CECombo->count(), 3);
    EXPECT_EQ(StdStr(sys->CECombo->itemText(0)), "pop.one.example - ann");
    EXPECT_EQ(StdStr(sys->CECombo->itemText(2)), "<Konto anlegen>");
    EXPECT_EQ(form->state.ce_index, 0) << "the first account shows";
    EXPECT_EQ(StdStr(sys->CEHost->text()), "pop.one.example");
    EXPECT_EQ(sys->CEPass->echoMode(), QLineEdit::Password);
    // With as many accounts as allowed there is no add entry.
    Prefs().ce_max = 2;
    Fill();
    EXPECT_EQ(sys->CECombo->count(), 2);
}

TEST_F(EmailAccounts, AnUntouchedAddEntryAddsNoAccountAndAnEditedOneDoes) {
    Fill();
    sys->CECombo->setCurrentIndex(2);
    EXPECT_EQ(StdStr(sys->CEHost->text()), "mail.example.com") << "prefilled from the default record";
    Apply();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"pop.one.example", "pop.two.example"}));

    Fill();
    sys->CECombo->setCurrentIndex(2);
    sys->CEUser->setFocus();
    QTest::keyClicks(sys->CEUser, "carol");
    sys->CECombo->setCurrentIndex(0);  // the edit is kept when another account is shown
    Apply();
    ASSERT_EQ(Hosts(), (std::vector<std::string>{"pop.one.example", "pop.two.example", "mail.example.com"}));
    EXPECT_EQ(Prefs().ce_accounts[2].user, "carol");
    EXPECT_EQ(Prefs().ce_accounts[2].interval, 600);

    // A tick alone is an edit too.
    Prefs().ce_accounts.pop_back();
    Fill();
    sys->CECombo->setCurrentIndex(2);
    sys->CEEnabled->click();
    Apply();
    EXPECT_EQ(Prefs().ce_accounts.size(), 3u);
}

TEST_F(EmailAccounts, ClearedHostRemovesAnAccountAndABadIntervalIsSixty) {
    Fill();
    sys->CEInterval->setText("soon");
    sys->CECombo->setCurrentIndex(1);
    sys->CEHost->clear();
    Apply();
    ASSERT_EQ(Hosts(), (std::vector<std::string>{"pop.one.example"}));
    EXPECT_EQ(Prefs().ce_accounts[0].interval, 60);
    EXPECT_EQ(Prefs().ce_accounts[0].pass, "secret-ann") << "the password is kept as it was";
}

TEST_F(EmailAccounts, AnIndexOutOfRangeDoesNothing) {
    Fill();
    const std::vector<CEValue> before = form->state.ce_values;
    sys->CEComboChange(7);
    EXPECT_EQ(StdStr(sys->CEHost->text()), "pop.one.example") << "the controls keep the account";
    sys->CEHost->setText("changed.example");
    sys->CEComboChange(-1);
    ASSERT_EQ(form->state.ce_values.size(), before.size());
    for (std::size_t i = 0; i < before.size(); i++) EXPECT_EQ(form->state.ce_values[i].host, before[i].host);
}

TEST_F(EmailAccounts, WithoutTheServersOfferTheAccountsStayAsTheyAre) {
    Prefs().ce_default.present = 0;
    Fill();
    EXPECT_TRUE(sys->CEBox->isHidden());
    Apply();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"pop.one.example", "pop.two.example"}));
}

TEST_F(EmailAccounts, MailboxPasswordsStayOutOfTheLog) {
    const std::string log = dir.file("client.log");
    LogReset();
    LogSetPath(log);
    LogBegin(true);
    LogSetLevel(3);
    Fill();
    sys->CECombo->setCurrentIndex(1);
    sys->CEPass->setText("typed-secret");
    sys->CECombo->setCurrentIndex(2);
    Apply();
    Prefs().ServerSavePrefs();
    LogClose();
    LogReset();
    const std::string written = Slurp(log);
    EXPECT_NE(written.find("fill_form("), std::string::npos) << "the log was written";
    for (const char* secret : {"secret-ann", "secret-bob", "typed-secret"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
}

TEST_F(SystemPagesTest, TheForwardTestOpensAMessageWindowToTheTypedAddressAndSendsNothing) {
    ClientContext context = CurrentContext();
    TLoginForm login(context);
    TMainForm main(context);
    TForm menu;
    menu.setObjectName("Main_Menu");
    TMain::SetMainWindow(&menu, window_placement{});
    Controller().ser.email = true;
    Prefs().forward_to_email = 1;
    Prefs().forward_to_email_address = "stored@example.com";
    Fill();
    EXPECT_TRUE(sys->ForwardToEmailTest->isEnabled());
    sys->ForwardToEmailAddress->setText("typed@example.com");
    const std::size_t open = main.windows.size();
    sys->ForwardToEmailTest->click();
    ASSERT_EQ(main.windows.size(), open + 1);
    auto* w = qobject_cast<TUser_Action*>(main.windows.back().form);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->to.display, "typed@example.com") << "as typed, before any apply";
    EXPECT_EQ(w->to.uid, kEmailUid);
    EXPECT_EQ(w->text, "Test Message");
    EXPECT_EQ(w->sent, 0);
    EXPECT_TRUE(cltest::Posts().empty());
    EXPECT_EQ(Prefs().forward_to_email_address, "stored@example.com");
    TMain::SetMainWindow(nullptr, window_placement{});
}

TEST_F(SystemPagesTest, ForwardingOptionsFollowTheBoxAndTheServer) {
    Prefs().forward_to_email = 1;
    Controller().ser.email = false;
    Fill();
    EXPECT_FALSE(sys->ForwardToEmail->isEnabled());
    EXPECT_FALSE(sys->ForwardToEmailAddress->isEnabled()) << "the server sends no e-mail";
    Controller().ser.email = true;
    Fill();
    EXPECT_TRUE(sys->ForwardToEmailAddress->isEnabled());
    sys->ForwardToEmail->click();
    for (QWidget* w : std::initializer_list<QWidget*>{sys->EmailLabel, sys->ForwardToEmailAddress,
                                                      sys->ForwardToEmailOnline, sys->ForwardToEmailHighOnly,
                                                      sys->ForwardToEmailSent, sys->ForwardToEmailDelete,
                                                      sys->ForwardToEmailTest})
        EXPECT_FALSE(w->isEnabled()) << StdStr(w->objectName());
}

TEST_F(SystemPagesTest, TrayLeftClickCaptionsFollowTheBoxes) {
    Prefs().tray_left_click_send_message = 0;
    Prefs().tray_click_quick_message = 0;
    Fill();
    EXPECT_EQ(StdStr(sys->TrayClickQuickMessage->text()),
              "Show quick message window (rather than main window) when left clicking on tray icon");
    EXPECT_TRUE(sys->NoQuickMessageOnDouble->isEnabled());
    EXPECT_FALSE(sys->ShowShowThisMenuOption->isEnabled());
    sys->TrayLeftClickSendMessage->click();
    EXPECT_EQ(StdStr(sys->TrayClickQuickMessage->text()),
              "Show quick message window (rather than main window) when double left clicking on tray icon");
    EXPECT_FALSE(sys->NoQuickMessageOnDouble->isEnabled());
    EXPECT_TRUE(sys->ShowShowThisMenuOption->isEnabled());
    EXPECT_TRUE(sys->ShowMainWindowOption->isEnabled());
    sys->TrayLeftClickSendMessage->click();
    sys->TrayClickQuickMessage->click();
    EXPECT_FALSE(sys->NoQuickMessageOnDouble->isEnabled()) << "the quick message window on a click";
}

TEST_F(SystemPagesTest, TheFriendsFilterGoesToTheRadiosAndBack) {
    struct Case {
        bool recent, online, idle, none;
        int index;
    } cases[] = {{false, false, false, false, 0}, {true, true, false, false, 1}, {false, true, true, false, 2},
                 {false, false, true, true, 3},   {false, false, false, true, 4}};
    for (const Case& c : cases) {
        TPreferences& p = Prefs();
        p.menu_show_recent_only = c.recent;
        p.menu_show_online_only = c.online;
        p.menu_show_online_or_idle_only = c.idle;
        p.menu_show_no_friends = c.none;
        Fill();
        EXPECT_TRUE(sys->fradio[c.index]->isChecked()) << c.index;
    }
    for (int i = 0; i < 5; i++) {
        Fill();
        sys->fradio[i]->click();
        sys->Read();
        EXPECT_EQ(TLogin::FilterPrefsIndex(), i);
        const TPreferences& p = Prefs();
        EXPECT_EQ(p.menu_show_recent_only + p.menu_show_online_only + p.menu_show_online_or_idle_only +
                      p.menu_show_no_friends,
                  i == 0 ? 0 : 1)
            << "one flag at most";
    }
}

TEST_F(SystemPagesTest, BuiltCaptionsNameTheProgramAndTheServersAddress) {
    const std::string name = CProgramName();
    sys->CreateCaptions();
    EXPECT_EQ(StdStr(sys->ConnectionMessagesCheck->text()), "&Tell me when connection to " + name + " server is lost");
    EXPECT_EQ(StdStr(sys->Label18->text()), "When " + name + " starts");
    EXPECT_EQ(StdStr(sys->AutoTryReconnect->toolTip()),
              "If disabled, " + name + " will keep trying to reconnect in the background");
    EXPECT_EQ(StdStr(sys->AcceptFromEmail->text()), "Accept email sent to me and turn into instant messages for me");
    EXPECT_FALSE(sys->AcceptFromEmail->isEnabled());
    EXPECT_EQ(StdStr(sys->EmailLabel->text()), "Email address");
    EXPECT_EQ(StdStr(sys->TimeoutLabel->text()).find("%s"), std::string::npos) << "the edit stands in its place";
    EXPECT_GT(sys->Timeout->x(), 0);

    TMain_Menu::ServerSideValues().accept_email_address = "ann&co@in.example";
    Controller().ser.email_in = true;
    Controller().ser.mobile = true;
    lang_htable_add("me", "mich");
    sys->CreateCaptions();
    EXPECT_EQ(StdStr(sys->AcceptFromEmail->text()),
              "Accept email sent to ann&&co@in.example and turn into instant messages for me")
        << "the address's \"&\" shows as it stands";
    EXPECT_TRUE(sys->AcceptFromEmail->isEnabled());
    EXPECT_EQ(StdStr(sys->EmailLabel->text()), "Email Address or Mobile Phone Number");
    TMain_Menu::ServerSideValues().accept_email_address.clear();
    sys->CreateCaptions();
    EXPECT_EQ(StdStr(sys->AcceptFromEmail->text()), "Accept email sent to mich and turn into instant messages for me");
}

TEST_F(SystemPagesTest, ThePageLinksOpenTheirPages) {
    for (auto [label, sheet] : {std::pair{"Label12", "Email1"}, {"Label13", "Email2"}, {"PopLeftLabel", "PopupLeft"},
                                {"PopRightLabel", "PopupRight"}, {"PopMiscLabel", "PopupMisc"}}) {
        auto* link = form->findChild<ILabel*>(label);
        ASSERT_NE(link, nullptr) << label;
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(StdStr(form->MainTab->ActivePage()->objectName()), sheet) << label;
    }
}

}  // namespace
