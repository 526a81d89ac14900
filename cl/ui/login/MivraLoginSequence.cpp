// The login window's way to a session: the server check before a login, the
// start-up choice between an automatic login and the window, the login with
// its failures and retries, the secure-to-plain offer, and the success that
// opens the main window.
#include "ui/accounts/MivraNewUser.h"
#include "ui/login/MivraLogin.h"
#include "ui/tray/TrayCommands.h"
#include "core/message_display.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"

#include "forms/states.h"

#include "core/alerter.h"
#include "core/image_cache.h"
#include "core/message_display.h"
#include "core/args.h"
#include "core/message_from.h"
#include "net/capabilities.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/login_values.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "forms/qtext.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/window_kit.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net/tcplib.h"

#include <QApplication>
#include <stdexcept>

namespace cl::ui {

bool TLoginForm::NoAlternateFallback = false;

namespace {
TLoginForm* form_of(void* p) { return static_cast<TLoginForm*>(p); }

std::string CantLoginText() {
    return LangAnsiStringf("Can't login until you have specified a %s Server in Configuration Options",
                           ProgramName().c_str());
}
}  // namespace

// ---- Server check.

void TLoginForm::ServerCheckSoon() {
    CallMeCancel2(ServerCheckSoon2, this);
    CallMeIn2(ServerCheckSoon2, this, 10);
}

void TLoginForm::ServerCheckSoon2(void* p) { form_of(p)->ServerCheck(); }

void TLoginForm::CancelServerCheck() {
    TMain::CancelConnectionWithCallback(ServerCheckCallback, this, false);
    CallMeCancel2(ServerCheckSoon2, this);
}

void TLoginForm::ServerCheck() {
    CL_FN("TLogin::ServerCheck");
    LogStep("ServerCheck()");
    if (!LoginButton->isEnabled() || UpgradeRequested) return;
    if (!TLogin::HostSpecified()) {
        StatusText(status, CantLoginText());
        return;
    }
    TMain::CancelConnectionWithCallback(ServerCheckCallback, this, false);
    StatusText(status, alang_get("Fetching server information"));
    std::string args;
    AddArgs(args, "cmd", "cmd_get_server_info");
    TMain::Get(args, status, ServerCheckCallback, this);
}

void TLoginForm::ServerCheckCallback(void* p, const std::string& header, const std::string& body) {
    CL_FN("TLogin::ServerCheckCallback");
    TLoginForm* w = form_of(p);
    if (header.empty()) {
        StatusText(w->status, body);
        StatusText2(w->status, "");
        w->ServerCheckSoon();
        w->NewVersionCheck();
        return;
    }
    if (!Success3(header, body, w->status)) {
        w->NewVersionCheck();
        return;
    }
    TLogin::ServerOffer o = TLogin::ReadServerOffer(body);
    PaintEnabled(w->ButtonsPanel, 0);
    StatusText(w->status, "");
    StatusText2(w->status, "");
    w->CreateButton->setVisible(o.can_create);
    w->GuesIButton->setVisible(o.guest_logins);
    w->NewVersionFileName = o.new_version_file_name;
    w->Languages = o.languages;
    w->CheckLanguageList();
    TLogin::LanguagesSave(w->Languages);
    w->ServerInfo = o.server_info;
    if (!o.new_version_file_name.empty()) {
        w->NewVersionVer = o.new_version_ver;
        w->NewVersionRef = o.new_version_ref;
        w->NewVersionSha256 = o.new_version_sha256;
        w->UpgradeOffered = true;
    } else {
        w->UpgradeOffered = false;
    }
    // The check goes to the main server: its offer counts only over TLS.
    w->UpgradeOfferVerified = w->UpgradeOffered && TMain::MainServerSecure();
    w->UpgradeButton->setVisible(TLogin::UpgradeOfferUsable());
    if (o.brand_path != w->BrandImagePath || o.brand_version != w->BrandVersion) {
        w->BrandImagePath = o.brand_path;
        w->BrandWidth = o.brand_width;
        w->BrandHeight = o.brand_height;
        w->BrandVersion = o.brand_version;
        w->BrandImageLoad();
    }
    w->NewVersionCheck();
    w->CreateCaptions();
    PaintEnabled(w->ButtonsPanel, 2);
}

void TLoginForm::BrandImageLoad() {
    CL_FN("TLogin::BrandImageLoad");
    TMain::CancelConnectionWithCallback(GotBrandImage, this, false);
    if (BrandImagePath.empty()) return;
    std::string key = TMain::GetMainHostPort() + BrandImagePath;
    std::string type, data;
    if (TMain::ImageCacheLookup(key, BrandVersion, type, data)) return;
    TMain::GetData(BrandImagePath, nullptr, GotBrandImage, this);
}

void TLoginForm::GotBrandImage(void* p, const std::string& header, const std::string& body) {
    TLoginForm* w = form_of(p);
    LogDebug("Got %d bytes of brand_image data", static_cast<int>(body.size()));
    if (header.empty()) {
        w->log("Error in getting brand_image :" + body);
        return;
    }
    std::string type = GetHeaderItem(header, "content-type");
    if (type.empty()) return;
    TMain::ImageCacheAdd(TMain::GetMainHostPort() + w->BrandImagePath, w->BrandVersion, type, body);
}

void TLoginForm::CreateButtonClick() {
    CL_FN("TLogin::CreateButtonClick");
    CancelBackgroundOrInProgressLogin();
    if (!TLogin::HostSpecified()) {
        StatusText(status, LangAnsiStringf("Can't create new account until you have specified a %s Server in "
                                           "Configuration Options",
                                           ProgramName().c_str()));
        return;
    }
    CancelServerCheck();
    StatusText(status, alang_get("Getting Setup Options"));
    std::string args;
    AddArgs(args, "cmd", "cmd_newuser");
    TMain::Get(args, status, DoNewCallback, this);
    EnableAll(false);
}

void TLoginForm::DoNewCallback(void* p, const std::string& header, const std::string& body) {
    TLoginForm* w = form_of(p);
    w->EnableAll(true);
    if (!Success3(header, body, w->status)) return;
    w->hide();
    TNewUser* account = NewUserWindow();
    account->DoNewPrepare(body, false);
    TMain::SetActivePage(account);
    if (!account->isVisible()) account->show();
}

// ---- Start-up and the login.

void TLoginForm::StartupStuff() {
    CL_FN("TLogin::StartupStuff");
    LogDebug("Login::Startup Stuff");
    TMain::RegisterStatus(status);
    StatusText(status, "");
    StatusText2(status, "");
    TrayCommandsEnabled = ShellReady = true;
    bool show_window = !TLogin::HostSpecified();
    TLogin::LoadUsers(true);
    ShowFields();
    if (is_abort_login()) {
        show_window = true;
    } else if (!show_window && (Config.login_requested || Config.auto_login)) {
        LogDebug("Default login");
        AutoLoginActive = true;
        if (!login()) {
            SetTaskBar(true);
            show_window = true;
            AutoLoginActive = false;
        }
    } else if (Config.show_login_window) {
        show_window = true;
    }
    // Without the window the shell stays hidden until the tray brings it.
    if (show_window) show();
    TAlerter::HideRipple();
    TMessageFrom::HideMessageFrom();
    LogDebug("Startup stuff done");
}

bool TLoginForm::login(int guest) {
    CL_FN("TLogin::login");
    GuestLogin = guest != 0;
    LogDebug("login(%d)", guest);
    if (!LoginButton->isEnabled()) return false;
    TakeFields();
    ReloginPending = false;
    TMain::SetActivePage(this);
    if (!TLogin::HostSpecified()) {
        StatusText(status, CantLoginText(), true);
        return false;
    }
    if (!GuestLogin && Controls.c_username.empty()) {
        MySetFocus(c_username);
        StopBackgroundLogin();
        return false;
    }
    CancelServerCheck();
    if (!GuestLogin && Controls.t_password.empty()) {
        MySetFocus(t_password);
        StopBackgroundLogin();
        return false;
    }
    if (!GuestLogin) {
        // The refilled list keeps what was typed in the boxes.
        std::string typed_name = Controls.c_username, typed_password = Controls.t_password;
        TLogin::SetCurrentUser();
        Controls.c_username = typed_name;
        Controls.t_password = typed_password;
        ShowFields();
    }
    std::string user, password;
    int reject = 0;
    if (GuestLogin) {
        user = alang_get("Guest");
    } else if (UseAlternateLogin) {
        user = Config.alt_login_user;
        password = TLogin::GetUserOptionsFor(user);
        if (password.empty()) {
            UseAlternateLogin = false;
            StatusText(status, "Password not saved for backup user " + user);
            return false;
        }
    } else {
        user = Controls.c_username;
        password = Controls.t_password;
        reject = TLogin::RejectTime(Config.alt_login_on, Config.alt_login_user, Config.alt_login_interval,
                                    NoAlternateFallback);
    }
    LogDebug("Login Beginning");
    StatusText(status, LangAnsiStringf("Logging in as %s", user.c_str()));
    if (MivraConsManager* m = cons_manager()) {
        m->login_success_callback = {LoginSuccess, this};
        m->login_failure_callback = {LoginFailure, this};
    }
    EnableAll(false);
    TrayCommandsEnabled = ShellReady = false;
    SetTrayState(1);
    RecordThisUserAndPassword();
    MessageCacheSetUser(Config.GetHostMatch() + "-" + user);
    TMain::LoginAndListen(user, password, LoginState, reject, status);
    LogDebug("Login Complete");
    return true;
}

void TLoginForm::LoginButtonClick() {
    CL_FN("TLogin::LoginButtonClick");
    LogDebug("Login Button Click()");
    if (get_do_crash() == 1) HandleException(static_cast<QObject*>(this), std::runtime_error("Crash test"), "", false);
    if (get_do_crash() == 2) lib_hang();
    StopBackgroundLogin();
    ConsForceNextConnection();
    login();
    NoAlternateFallback = false;
}

void TLoginForm::GuesIButtonClick() { login(1); }

void TLoginForm::Exit1Click() {
    LogDebug("Exit1Click");
    close();
    QCoreApplication::quit();
    LogDebug("After Exit1Click");
}

void TLoginForm::LoginFailure(void* p, const std::string& text) {
    CL_FN("TLogin::LoginFailure");
    TLoginForm* w = form_of(p);
    SetTrayState(0);
    w->TrayCommandsEnabled = w->ShellReady = true;
    LogErrorLine("Login Failed :" + text);
    // The alternate login is sent without a reject time; should its answer
    // still be this one, it is an ordinary failure, so the switch is made once.
    if (text == "reject_if_online" && !w->UseAlternateLogin) {
        w->UseAlternateLogin = true;
        w->EnableAll(true);
        w->login();
        return;
    }
    w->UseAlternateLogin = false;
    StatusText(w->status, alang_get("Login Failed"));
    if (!text.empty()) StatusText2(w->status, text, true);
    LogDebug(w->AutoLoginActive ? "doing bg login" : "not doing bf login");
    if (w->UpgradeRequested) w->AutoLoginActive = false;
    if (w->AutoLoginActive && Config.auto_login_repeat) {
        LogDebug("Will try to login again in 10 seconds");
        CallMeIn(LoginRetry, w, TLogin::LoginRetrySeconds(Config.auto_login_repeat_interval), nullptr);
    } else {
        LogDebug("Not trying again");
    }
    w->EnableAll(true);
    w->NewVersionCheck();
}

void TLoginForm::LoginRetry(void* p, std::int32_t*) {
    TLoginForm* w = form_of(p);
    LogDebug("Login Retry(%d)", w->AutoLoginActive ? 1 : 0);
    if (w->AutoLoginActive) w->login();
}

void TLoginForm::CancelBackgroundOrInProgressLogin() {
    AutoLoginActive = false;
    CallMeCancel(LoginRetry, this, nullptr);
    // A request's parent is the window its status bar is in.
    if (MivraConsManager* m = cons_manager()) m->CancelStatusWithParent(static_cast<const QWidget*>(this), true);
}

std::string TLoginForm::NonSecureHostPort() {
    MivraConsManager* m = cons_manager();
    if (!m) return "";
    int port = m->ssl ? Config.http_port_match : m->main_host.port;
    return "http://" + m->main_host.host + ":" + std::to_string(port);
}

void TLoginForm::NonSSLConnectionOK2(void* p, std::int32_t*) { form_of(p)->NonSSLConnectionOK(); }

void TLoginForm::NonSSLConnectionOK() {
    CL_FN("TLogin::NonSSLConnectionOK");
    if (Config.has_ever_connected) return;
    // A switch that sends the password in the clear is offered only where
    // the settings allow it.
    if (!Config.allow_unsecure_switch) return;
    LogDebug("Prompt user for non-ssl switching");
    if (showing_modal) {
        CallMeIn(NonSSLConnectionOK2, this, 5, nullptr);
        return;
    }
    if (Config.host.compare(0, 7, "http://") == 0 || (Config.View() && Config.View()->Visible()) || LoggedIn)
        return;
    if (AppMinimized) TMain::RestoreApplication();
    raise();
    std::string plain = "http://" + Config.GetHostNoPort() + ":" + std::to_string(Config.http_port_match);
    std::string title = ProgramName() + " " + alang_get("Message");
    std::string text = LangAnsiStringf(
        "A secure (encrypted) connection to the %s server at %s could not be established. However, an unsecure "
        "connection is possible at %s. Would you like to change to using an unsecure connection?",
        ProgramName().c_str(), Config.GetHost().c_str(), plain.c_str());
    text += "\n\n" + alang_get("Your password would then travel unencrypted.");
    LogDebug("Before Request");
    CancelBackgroundOrInProgressLogin();
    int answer = TMain::ShowOKCancel(this, title, TMain::ConfirmWrapMessage(text), alang_get("Yes"), alang_get("No"));
    Config.SetHasEverConnected();
    if (answer == 1) {
        LogDebug("Switch to non-ssl");
        Config.SetHost(plain);
    }
}

void TLoginForm::RecordThisUserAndPassword() {
    SavedUserName = Controls.c_username;
    SavedPassword = Controls.t_password;
}

// ---- Login success.

void TLoginForm::LoginSuccess(void* p, const std::string&, const std::string& body) {
    CL_FN("TLogin::LoginSuccess");
    TLoginForm* w = form_of(p);
    LogDebug("loginSuccess(%d)", tcp_doing_callback());
    w->LoggedInAsAlternate = w->UseAlternateLogin;
    w->UseAlternateLogin = false;
    w->LoggedIn = true;
    StatusText(w->status, "");
    TLogin::LoginUserData d = TLogin::ReadLoginUserData(body);
    user u;
    ClearUserStruct(u);
    u.hid = d.hid;
    u.uid = d.uid;
    u.user_name = d.user_name;
    u.display = d.display;
    u.full_name = d.full_name;
    // The server's full user name is the name across hosts ("user-host"):
    // the own certificate is kept and fetched under it.
    u.global_user_name = d.full_name;
    MivraConsManager* m = cons_manager();
    TMain::ClearGeneralValues(false);
    ui::TMain_MenuForm* main = Main_Menu();
    for (QPushButton* b : {main->SearchGroupsButton, main->FindGroupButton, main->RefreshGroupLisIButton,
                           main->FindUserButton})
        b->setEnabled(false);
    if (m) TLogin::LoginSuccessTakeUser(*m, d);
    OwnUser() = u;
    SetMainHostId(d.hid);
    main->body = body;
    main->setWindowTitle(QStr(ProgramName() + " - " + d.display));
    if (m) m->listen_status_bar = nullptr;
    TMain_Menu::LoadPrefs();
    FontChangeCheck();
    TMain::SetMainWindow(main, main->LocalPrefs.main_window);
    LogDebug("pt 5 (%d)", w->isVisible() ? 1 : 0);
    w->ActiveAtLogin = w->PlacedAtLogin = false;
    if (w->isVisible()) {
        LogDebug("At login opening main window");
        w->ActiveAtLogin = w->MyApplicationActive();
        w->PlacedAtLogin = true;
        TMain::WindowSizeAndStateInit(main, main->LocalPrefs.main_window);
    }
    TMain::SetActivePage(main);
    w->SetApplicationUser(d.display);
    w->AutoLoginActive = false;
}

void TLoginForm::SetApplicationUser(const std::string& display) {
    Main_Menu()->setWindowTitle(QStr(ProgramName() + " - " + display));
    SetApplicationTitle(" - " + display);
}

void TLoginForm::SetApplicationTitle(const std::string& text) { SetApplicationTitle2(ProgramName() + text); }

void TLoginForm::SetApplicationTitle2(const std::string& text) {
    LogDebug("Application title [%s]", text.c_str());
    cl::SetApplicationTitle(text);
    TrayTip = text;
    TrayShowAgain();
}

bool IsTaskBar(const QWidget* form) {
    // A window of its own with no tool role has its own task-bar button.
    return HasTaskBarButton(form) && !form->testAttribute(Qt::WA_X11NetWmWindowTypeUtility);
}

void TLoginForm::RestoreWindow(QWidget* form) {
    if (AppMinimized) {
        LogDebug("RestoreWindow(%s)", form ? StdStr(form->objectName()).c_str() : "");
        if (!form || form == Main_Menu() || !IsTaskBar(form)) {
            LogDebug("restoreing app");
            TMain::RestoreApplication();
        }
    }
    ShowUnminimized(form);
}

void TLoginForm::TrayOpen(int) { TLogin::TrayOpen(); }

void TLoginForm::RestoreAndShowSoon() { TLogin::MakeCallSoonDo(&TLoginForm::TrayOpen, this, 0, __FILE__, __LINE__); }

namespace {
void FrontOf(QWidget* w) {
    if (!w) return;
    ShowUnminimized(w);
    w->raise();
    w->activateWindow();
}

void FocusModalWindow() { FrontOf(QApplication::activeModalWidget()); }
}  // namespace

bool TLoginForm::ShowWaitingMessage(bool open_new_message) {
    LogDebug("restore_and_show3");
    TMain_Menu::DisplayNewMessage();
    const bool waiting = TMain_Menu::DisplayState().display_pending;
    LogDebug("restore_and_show4");
    if (showing_modal) {
        TMain::RestoreApplication();
        FocusModalWindow();
        return true;
    }
    if (ShellReady) {
        if (!waiting || !open_new_message) return false;
        LogDebug("is_new_message");
        TMain_Menu::DisplayNewMessageNow(true);
        return true;
    }
    TMain::RestoreApplication();
    FrontOf(this);
    return true;
}

bool TLoginForm::RestoreAndShow3(bool open_new_message) {
    log("RestoreAndShow()");
    if (LoggedIn) {
        LogDebug("restore_and_show2");
        CompleteLoginCheck();
        if (ShowWaitingMessage(open_new_message)) return false;
        TMain::RestoreApplication();
        return true;
    }
    TMain::RestoreApplication();
    SetTaskBar(true);
    if (showing_modal) {
        FocusModalWindow();
    } else if (!isVisible() && !(NewUserIfMade() && NewUserIfMade()->isVisible())) {
        // The open new-account window keeps the login window away.
        LogDebug("showing login window");
        show();
        FrontOf(this);
    }
    LogDebug("done restoreandShow()");
    return false;
}

bool TLoginForm::RestoreAndShow() {
    if (!RestoreAndShow3(true)) return false;
    // Message and other windows with their own task-bar buttons: the main window.
    if (LoggedIn && PrefsExist() && Prefs().task_bar_messages2 && Prefs().task_bar_other)
        TMain::OpenWindow(Main_Menu());
    else
        TMain::OpenWindow(TMain::GetCurrentPage());
    return true;
}

bool TLoginForm::RestoreAndShow2() { return RestoreAndShow3(false); }

}  // namespace cl::ui
