// The login window as the application's shell: whether the client is the
// active application and whether a full-screen program is in front, the
// task-bar button, minimising and restoring, its own show, hide, click and
// close, and its window procedure.
#include "core/idle.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/desktop.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/unread_notice.h"
#include "forms/fonts.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <ctime>

namespace cl::ui {

namespace {
// The last state asked for through SetTaskBar, never read back from the desktop. SetTaskBar skips
// a request equal to it, and CheckTaskBarIcon uses it to hide the button again, so code that
// changes the button past these two would leave it wrong.
bool task_bar_state = true;

// Null gives 0. For a real widget, Qt's winId() makes the native window if there is none yet, so
// asking for the id is not free of effects.
std::uint64_t WindowId(QWidget* w) { return w ? static_cast<std::uint64_t>(w->winId()) : 0; }

QWidget* MainMenu() { return Main() ? Main()->main_menu : nullptr; }
}  // namespace

bool TaskBarState() { return task_bar_state; }

// The new state is stored before the login window is looked up, so a call made without a login
// window still changes what TaskBarState reports.
void SetTaskBar(bool show) {
    if (show == task_bar_state) return;
    LogDebug("SetTaskBar(%d)\n", show);
    task_bar_state = show;
    // The application's button is the login window's (Qt has no hidden
    // application window that owns the forms).
    if (TLoginForm* login = Login()) platform::desktop().set_skip_taskbar(WindowId(login), !show);
    LogDebug("Done SetTaskBar(%d)\n", show);
}

// More than a query: each call also refreshes FullScreenInFront and, when that flips while logged
// in, updates the idle state and may tell held-back notices. The full-screen state is therefore
// only as fresh as the last call.
bool TLoginForm::MyApplicationActive() {
    CL_FN("TLogin::MyApplicationActive");
    platform::Desktop& d = platform::desktop();
    QWidget* active = QApplication::activeWindow();
    std::uint64_t foreground = d.foreground_window();
    bool was_full_screen = FullScreenInFront;
    bool full_screen = false;
    if (foreground) {
        if (auto r = d.window_rect(foreground)) {
            int sw = d.screen_width(), sh = d.screen_height();
            LogDebug("active window rect=%d,%d,%d,%d fsw=%d fsh=%d", r->left, r->top, r->right, r->bottom, sw, sh);
            bool parked = r->left == -100 && r->top == -100 && r->right == -100 && r->bottom == -100;
            // The rectangle must match the screen exactly from the origin. On a 1920 by 1080
            // screen, 0,0,1920,1080 counts, while a window that ends at 1040 above a task bar does
            // not, nor does one that starts at 1920 on a second monitor.
            full_screen = !parked && r->left == 0 && r->top == 0 && r->right == sw && r->bottom == sh;
        }
        std::optional<std::string> title = d.window_title(foreground);
        // The Windows desktop is itself a window titled "Program Manager" that can cover the whole
        // screen. Without this test a bare desktop would pass for a full-screen program.
        if (!title || title->empty() || *title == "Program Manager") full_screen = false;
        LogDebug("** is_active_fs=%d", full_screen);
    }
    FullScreenInFront = full_screen;
    if (full_screen != was_full_screen && LoggedIn) {
        const TPreferences& p = Prefs();
        // Stamped on entering only, with the time the change was noticed here. The flag in the
        // next line is cleared on entering and on leaving alike.
        if (full_screen) TMain_Menu::IdleState().full_screen_since = ClientNow();
        if (p.set_idle_on_full_screen) TMain_Menu::IdleState().state_sent = false;
        // Notices held back more strictly in full screen are told once it ends.
        if (!full_screen && p.message_notify_priority < p.message_notify_priority_fs && TellUnreadPending) {
            // With a normal priority of 1 and a full-screen priority of 3, leaving full screen
            // tells the pending notices. With equal priorities nothing is told here and
            // TellUnreadPending stays set.
            TMain_Menu::TellUnreadMessages(TMain_Menu::UnreadMessageCount());
            TellUnreadPending = false;
        }
    }
    LogDebug("My Active %p,%p (main=%p)  fs=%d", static_cast<void*>(active), reinterpret_cast<void*>(foreground),
             static_cast<void*>(Main()), full_screen);
    // Both views must agree: Qt's active window has to be the desktop's foreground window. A
    // disabled active window counts as inactive, and the null test comes first so that an id of 0
    // never matches a missing foreground window.
    return active && active->isEnabled() && WindowId(active) == foreground;
}

// Once logged in, the main menu alone decides, and a missing or hidden one counts as minimised.
// Before that, visibility is enough, because the login window's minimise button hides it instead
// of minimising it.
bool TLoginForm::IsApplicationMinimized() {
    if (LoggedIn) {
        QWidget* main = MainMenu();
        return !(main && main->isVisible() && !(main->windowState() & Qt::WindowMinimized));
    }
    return !isVisible();
}

void TLoginForm::CheckTaskBarIcon() {
    // A window the desktop maps again may come back with its button.
    if (!task_bar_state) platform::desktop().set_skip_taskbar(WindowId(this), true);
}

// Swaps the login window for the main menu. It can be called repeatedly: with the main menu
// already visible it changes nothing, which is why ApplicationRestore can use it for every restore
// while logged in.
void TLoginForm::CompleteLoginCheck() {
    CL_FN("TLogin::CompleteLoginCheck");
    LogDebug("CompleteLoginCheck");
    QWidget* main = MainMenu();
    if (main && main->isVisible()) {
        LogDebug("end CompleteLoginCheck");
        return;
    }
    LogDebug("Main_Menu not visible");
    // With a modal window open the swap is not made. The login window stays as it is, and another
    // call is needed to finish.
    if (showing_modal) {
        EnableAll(false);
        return;
    }
    LogDebug("before hide login");
    if (AppMinimized) {
        // Cleared before the window is shown: FormShow calls ApplicationRestore while this is set,
        // and that would lead back into this method.
        AppMinimized = false;
        showNormal();
    }
    LogDebug("before hide login2");
    hide();
    LogDebug("after hide login");
    setEnabled(false);
    EnableAll(true);
    if (Main() && Main()->main_menu) Main()->OpenWindow(Main()->main_menu);
    LogDebug("end CompleteLoginCheck");
}

// Turns an automatic login running behind the scenes into an ordinary visible one. The flag is
// cleared on the first call, so later clicks return at once and do not repeat the server check.
void TLoginForm::StopBackgroundLogin() {
    if (!AutoLoginActive) return;
    SetTaskBar(true);
    AutoLoginActive = false;
    ServerCheck();
}

// Before login only the task-bar button goes; the login window itself is not hidden here.
// WMSysCommand does that for the window's own button.
void TLoginForm::ApplicationMinimize() {
    CL_FN("TLogin::ApplicationMinimize");
    AppMinimized = true;
    if (Main()) Main()->application_active = false;
    LogDebug("ApplicationMinimize()");
    // The controller's minimising is that of all registered windows.
    if (LoggedIn && Main()) Main()->MinimizeAllWindows();
    else if (!LoggedIn) SetTaskBar(false);
    CheckTaskBarIcon();
}

void TLoginForm::ApplicationRestore() {
    CL_FN("TLogin::ApplicationRestore");
    // Must come before show(), because FormShow calls this method again for as long as the flag is
    // set.
    AppMinimized = false;
    LogDebug("ApplicationRestore()");
    if (LoggedIn) {
        CompleteLoginCheck();
    } else {
        SetTaskBar(true);
        CheckTaskBarIcon();
        // The button is already back, so the SetTaskBar call inside returns early. What remains is
        // ending the automatic login and checking the server.
        StopBackgroundLogin();
        show();
    }
    CheckTaskBarIcon();
}

void TLoginForm::FormShow() {
    CL_FN("TLogin::FormShow");
    LogDebug("Login::FormShow");
    FontChangeCheck();
    CheckLanguageList();
    if (AppMinimized) ApplicationRestore();
    LogDebug("SHOWING LOGIN");
    // Without a host there is nothing to log in to, so the settings are offered first, with the
    // tray commands off while that callback runs. The old server details are then dropped before
    // the server is checked anew.
    if (Controller().host.empty()) {
        LogDebug("Must enter a host");
        SetTaskBar(true);
        TrayCommandsEnabled = false;
        if (OnConfigure) OnConfigure();
        TrayCommandsEnabled = true;
        ServerInfo.clear();
        ServerCheck();
        AutoLoginActive = false;
    }
    lang_changed();
    // A re-login skips the check: its own login follows at once.
    if (!AutoLoginActive && Config.ping_server && !LoggedOutByUser && !ReloginPending) ServerCheck();
    if (UpgradeRequested) UpgradeNow();
    FormActivate();
}

void TLoginForm::FormHide() { MyDestroyHandle(this); }

void TLoginForm::FormClick() { StopBackgroundLogin(); }

bool TLoginForm::FormCloseQuery() {
    LogDebug("FormCloseQuery\n");
    if (TMain::CanShutdown()) {
        LogDebug("Allowing close");
        return true;
    }
    LogDebug("Stopping close");
    return false;
}

// Returns whether the font size changed, and only then refills the texts. changeEvent calls it on
// a Qt theme change and ignores the result.
bool TLoginForm::TWMSettingChange() {
    LogDebug("Got WM_SETTINGCHANGE Command");
    bool changed = ResetFontSize();
    if (changed) lang_changed();
    LogDebug("End of WM_SETTINGCHANGE Command");
    return changed;
}

// True means the command was dealt with here, which holds for minimising only. Close and all other
// commands are just logged and left to the caller.
bool TLoginForm::WMSysCommand(int command) {
    if (command == kScMinimizeCommand) {
        LogDebug("Got a login:minimize event");
        SetTaskBar(false);
        hide();
        MinimizeToTrayAnimation(this);
        if (Main()) Main()->application_active = false;
        // Only the log text is shared with ApplicationMinimize, which is not called: AppMinimized
        // keeps its value on this path.
        LogDebug("ApplicationMinimize()");
        return true;
    }
    if (command == kScCloseCommand) LogDebug("Got SC_CLOSE command");
    LogDebug("before TLogin::WMSysCommand(%d,%d,%d)", 274, command, 0);
    LogDebug("after TLogin::WMSysCommand(%d,%d,%d)", 274, command, 0);
    return false;
}

// Any mouse press that reaches the form counts as a click, and so ends an automatic login.
void TLoginForm::mousePressEvent(QMouseEvent* e) {
    TIForm::mousePressEvent(e);
    FormClick();
}

void TLoginForm::changeEvent(QEvent* e) {
    TIForm::changeEvent(e);
    if (e->type() == QEvent::ThemeChange) TWMSettingChange();
    // The window's minimise button: into the tray, the window not minimised.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Clearing the state raises another WindowStateChange. The minimised bit is gone by then,
        // so the nested call fails the test above and the command runs once.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        WMSysCommand(kScMinimizeCommand);
    }
}

bool TLoginForm::event(QEvent* e) {
    CL_FN("TLogin::WndProc");
    int test_activate = GetTestActivate();
    if (test_activate > 0) LogDebug("TLogin::WndProc(%d,%d,%d).1", static_cast<int>(e->type()), 0, 0);
    bool activation = e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate;
    // In this test mode the activation events end here, and returning true keeps the base class
    // from seeing them. Any other value above 0 only adds logging.
    if (test_activate == 2 && activation) {
        LogDebug("Ignore WM_ACTIVATEAPP command");
        return true;
    }
    return TIForm::event(e);
}
// The function trace leaves positions inside the procedure above out.
[[maybe_unused]] const bool kWndProcEndLineSet = (SetWndProcTraceEndLine(__LINE__), true);

}  // namespace cl::ui

namespace cl::TLogin {
// Without a login window the answer is false and FullScreenInFront is not refreshed.
bool MyApplicationActive() { return ui::Login() && ui::Login()->MyApplicationActive(); }
}  // namespace cl::TLogin
