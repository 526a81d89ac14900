// What the controller does to all windows at once: their close boxes,
// minimising, enabling, closing them all, the per-login reset, the
// system-menu choices, the application's message hook and the change of
// server.
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include "core/alerter.h"
#include "core/lang.h"
#include "core/message_from.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "net/deferred.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/messages/MivraMessage.h"  // the reader's stay-on-top flag
#include "ui/talk/MivraTalk.h"
#include "ui/tray/ToolWindow.h"


#include <QAction>
#include <QApplication>
#include <QMenu>

namespace cl::ui {

namespace {
std::string Name(const QObject* o) { return o ? StdStr(o->objectName()) : "NULL"; }

// The check mark of a window's own menu item, when the window has the menu.
void CheckSystemMenuItem(QWidget* form, int command, bool on) {
    if (!form) return;
    // Only a direct child counts, so the menu of a window nested inside this one is not changed by
    // mistake.
    auto* menu = form->findChild<QMenu*>("cl_system_menu", Qt::FindDirectChildrenOnly);
    if (!menu) return;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == command) {
            // Must come first: Qt ignores setChecked on an action that is not checkable.
            a->setCheckable(true);
            a->setChecked(on);
        }
}
}  // namespace

// Takes over the closing of a window. A sender that is a TForm is the one to close; otherwise the
// active window is looked for, and if none is active current_page stays as it was and is closed.
void TMainForm::OnCloseWindow(QObject* sender, bool& can_close) {
    CL_FN("TMain::OnCloseWindow");
    LogDebug("We have stole the close window event");
    if (sender) LogDebug("Sender i s(%s)", Name(sender).c_str());
    if (auto* form = qobject_cast<TForm*>(sender)) {
        current_page = form;
    } else {
        // Counts down without going below zero in an unsigned index: three windows are visited as
        // 2, 1, 0, and an empty list not at all.
        for (size_t i = windows.size(); i-- > 0;)
            if (windows[i].form->isActiveWindow()) {
                current_page = windows[i].form;
                break;
            }
    }
    // The main window's minimising to the tray hides it.
    if (current_page && current_page == main_menu) main_menu->hide();
    else if (current_page) CloseWindow(current_page);
    // Refused in every case, because the window has already been closed or hidden above by the
    // controller's own means.
    can_close = false;
}

void TMainForm::MinimizeAllWindows() {
    CL_FN("TMain::MinimizeAllWindows");
    for (const ui::window& w : windows) {
        // With its task bar preference off, the main window is hidden instead of minimised.
        if (w.form == main_menu && !Prefs().task_bar_main) w.form->hide();
        else w.form->showMinimized();
    }
}

void TMainForm::EnableAll(bool enable) {
    CL_FN("TMain::EnableAll");
    TLoginForm* login = Login();
    // The login window is switched only while it is visible and nobody is logged in.
    if (login && !login->LoggedIn && login->isVisible()) login->setEnabled(enable);
    for (const ui::window& w : windows) w.form->setEnabled(enable);
    if (!enable) return;
    // From here on only enabling is meant: the focus goes back to the current page, or to the main
    // menu when there is none, unless this window is the active one.
    if (!current_page) current_page = main_menu;
    LogInfo("xcurr_page=%s", Name(current_page).c_str());
    if (current_page && !isActiveWindow()) MyFormSetFocus(current_page);
}

// Stops at the first window that refuses to close, leaving the ones closed before it closed. The
// loop relies on CloseWindow2 taking a window off the list when it returns true; otherwise the
// same window would come up again without end.
bool TMainForm::CloseAllWindows(int rules) {
    CL_FN("TMain::CloseAllWindows");
    LogDebug("Closing all windows");
    controller_values& c = Controller();
    // SetupCheck does nothing while this is set, so no preferences window opens in the middle of
    // the closing. Both ways out must clear it.
    c.closing_all = true;
    // The last registered goes first.
    while (!windows.empty()) {
        if (!CloseWindow2(windows.back().form, rules)) {
            LogDebug("Can't close all windows");
            c.closing_all = false;
            return false;
        }
    }
    c.closing_all = false;
    LogDebug("Closed all windows");
    return true;
}

// Brings the controller back to its logged-out state. The order matters: the window list,
// current_page and main_menu are let go of before the forms they point to are freed, and the new
// main menu is made last.
void TMainForm::ClearAll() {
    CL_FN("TMain::ClearAll");
    ControllerClearLogin();
    // The rights were this login's: menus must not offer them logged out.
    TMain::ClearGeneralValues(false);
    status_boxes.clear();
    // Must-do requests still queued are not sent.
    must_do.clear();
    must_do_busy = false;
    // The queue is empty now, so its pending timed call is cancelled too.
    CallMeCancel2(MustDoCommandTime, this);
    windows.clear();
    waiting_to_be_showed.clear();
    current_page = Login();
    TAlerter::SetOn(false);
    TMessageFrom::ClearAll();
    PreferencesClearAll();
    LogDebug("Deleting and recreating forms...");
    // The other application forms made again here come with their windows.
    main_menu = nullptr;
    FreeSearchWindows();
    FreeMain_Menu();
    Main_Menu();
    // The alerter builds its shapes from the next user's preferences.
    TAlerter::ClearSetup();
    LogDebug("Completed deleting and recreating");
}

void TMainForm::TaskBarPrefChanged(QWidget* main, bool on) { CheckSystemMenuItem(main, kTaskBarCommand, on); }

void TMainForm::StayOnTopPrefChanged(QWidget* form, bool on) { CheckSystemMenuItem(form, kStayOnTopCommand, on); }

// Passes the new state on to windows that keep their own copy of it. A window of another class
// fails each cast and is left alone.
void TMainForm::UpdateStayOnTopPref(QWidget* form, bool on) {
    if (auto* talk = qobject_cast<TTalk*>(form)) talk->SetOnTopBox(on);
    if (auto* reader = qobject_cast<TMivraMessageForm*>(form)) reader->stay_on_top = on;
    // The quick-message window's box follows; its click keeps the account's byte.
    if (auto* tool = qobject_cast<TDToolWindow*>(form); tool && tool->KeepOnTop->isChecked() != on)
        tool->KeepOnTop->setChecked(on);
}

void TMainForm::ProcessTaskBarIconMessage(const AppMessageRecord& m) {
    QWidget* form = FormFromHandle(m.window);
    // Only the main window has this choice; a handle that belongs to another form, or to none,
    // changes nothing.
    if (!form || form != main_menu) return;
    TPreferences& p = Prefs();
    p.SetTaskBarMain(!p.task_bar_main);  // its check mark follows
    p.ServerSavePrefs();
}

void TMainForm::ProcessStayOnTopMessage(const AppMessageRecord& m) {
    QWidget* form = FormFromHandle(m.window);
    if (!form) return;
    // The wanted state is the opposite of the present flag, so it is read before the window is
    // changed. The window's own copy and its menu's check mark are then set from the same value.
    bool on = !(form->windowFlags() & Qt::WindowStaysOnTopHint);
    if (on) MakeTopMost(form);
    else MakeNotTopMost(form);
    UpdateStayOnTopPref(form, on);
    StayOnTopPrefChanged(form, on);
}

// Sees each application message, but only a system command can set handled here. The two menu
// choices are dealt with first, and the quick-message window is asked only about a command they
// did not take. For other messages handled keeps the value it came with.
void TMainForm::AppMessage(const AppMessageRecord& m, bool& handled) {
    if (GetTestActivate() > 0)
        LogDebug("AppMessage(%d,%llu,%lld)", m.message, static_cast<unsigned long long>(m.wparam),
                 static_cast<long long>(m.lparam));
    last_app_message = m;
    bool trace = TLogin::self().LogAllAppMessages;
    // The timer message with wparam 1 and lparam 0 is left out of the log unless LogAllAppMessages
    // is on.
    if (trace || !(m.message == kWmTimer && m.wparam == 1 && m.lparam == 0))
        LogDebug("AppMessage(%d,%llu,%lld)", m.message, static_cast<unsigned long long>(m.wparam),
                 static_cast<long long>(m.lparam));
    if (m.message == kDialogCharMessage) LogStep("DialogChar message");
    if (m.message == kWmSysCommand) {
        LogDebug("WM_SYSCOMMAND");
        if (m.wparam == static_cast<std::uint64_t>(kTaskBarCommand)) {
            ProcessTaskBarIconMessage(m);
            handled = true;
        } else if (m.wparam == static_cast<std::uint64_t>(kStayOnTopCommand)) {
            LogDebug("APP stay on top");
            ProcessStayOnTopMessage(m);
            handled = true;
        }
        if (!handled && DToolWindowExists()) handled = DToolWindow()->CheckAppMessage(static_cast<int>(m.wparam));
        if (m.wparam == static_cast<std::uint64_t>(kScMinimize)) LogDebug("got a app mini msg");
    }
    if (m.message == kWmDropFiles) LogError("App DropFiles");
}

void TMainForm::SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                             const connection_settings& settings) {
    CL_FN("TMain::SetMivraHost");
    controller_values& c = Controller();
    // Compared before the new values are stored. A changed port alone, say 80 to 443, also forgets
    // the login, while a change of proxy or connection settings keeps it.
    if (host != c.host || port != c.port) {
        // Another server: the remembered login belongs to the old one.
        TLogin::self().SavedUserName.clear();
        TLogin::self().SavedPassword.clear();
    }
    c.host = host;
    c.port = port;
    // The old manager is destroyed before the new one is built; with the assignment alone, both
    // would exist for a moment.
    cons.reset();
    LogDebug("Set %s Host pname=%s", ProgramName().c_str(), proxy.host.c_str());
    cons = std::make_unique<MivraConsManager>(&proxy, host, port, settings);
}

std::string TMainForm::GetMainHostPort() const {
    if (!cons) return "";
    // The port follows a colon, as in "localhost:80".
    return cons->main_host.host + ":" + std::to_string(cons->main_host.port);
}

// Gives the screen position of the control's top left corner. The control must not be null.
void TMainForm::GetRealLocation(QWidget* control, int& x, int& y) {
    QPoint p = control->mapToGlobal(QPoint(0, 0));
    x = p.x();
    y = p.y();
}

bool TMainForm::IsAdmin() const { return TMain::IsAdmin(); }

void TMainForm::SetupCheck() {
    CL_FN("TMain::SetupCheck");
    TLoginForm* login = Login();
    // Not the moment while a modal window is up, during a general closing or before login; the
    // call then simply ends without remembering the request.
    if (showing_modal || Controller().closing_all || !login || !login->LoggedIn) return;
    if (!Controller().ser.setup_check) return;
    // The server asks for the account details: the preferences at User Details.
    if (TPreferencesForm* prefs = PreferencesWindowIfMade(); prefs && prefs->isVisible()) {
        // Preferences already on screen are only brought forward, so the page the user is on does
        // not change under them.
        ShowUnminimized(prefs);
        prefs->raise();
        prefs->activateWindow();
        return;
    }
    OpenPreferences()->FocusUserDetailsPage();
}

// True means the menu has to be filled. Two entries or fewer count as not filled yet; with three
// or more, or without a menu, the menus_stale flag decides.
bool TMainForm::DoGetMenuItems(QMenu* item) const {
    if (item && item->actions().size() <= 2) return true;
    return Controller().menus_stale;
}

}  // namespace cl::ui
