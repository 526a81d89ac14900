// The tray icon's clicks and the login window's small shell actions beside
// them; the tray itself, its pictures and the records other programs send
// are put in place here when the window is made.
#include "core/controller.h"
#include "core/message_arrival.h"
#include "net/capabilities.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/tray.h"
#include "core/tray_state.h"
#include "core/tray_window.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "net/deferred.h"
#include "net/ticks.h"
#include "platform/tray_pictures.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace cl::ui {

namespace {

bool ApplicationObjectActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// The server the manager is connected to, as other programs name it.
std::string ServerAddress() {
    MivraConsManager* m = cons_manager();
    if (!m) return "";
    return std::string(m->ssl ? "https://" : "http://") + m->main_host.host + ":" + std::to_string(m->main_host.port);
}

// One single-click action at a time: the busy flag drops the others.
void QueueSingleClick(TLoginForm* login, void (TLoginForm::*action)(int), const char* name) {
    if (login->TrayClickBusy) return;
    login->TrayClickBusy = true;
    LogDebug("CallSoon - %s", name);
    TLogin::MakeCallSoonDo(action, login, 0, __FILE__, __LINE__);
}

}  // namespace

void process_tray_icon_event(int type) {
    TLoginForm* login = Login();
    if (!login) return;
    const bool active = login->MyApplicationActive();
    LogDebug("process_tray_icon_event(%d , active=%d)", type, active ? 1 : 0);
    if (TMainForm* main = Main()) {
        if (!active || !ApplicationObjectActive()) main->HidingMainMenu();
        main->FocusNoWindowAfterNextHide();
    }
    switch (type) {
        case platform::kTrayLeftDown:
            LogDebug("LB");
            QueueSingleClick(login, &TLoginForm::TrayLefIButton, "TrayLefIButton");
            LogDebug("after LB");
            break;
        case platform::kTrayRightDown:
            LogDebug("RB");
            QueueSingleClick(login, &TLoginForm::TrayRighIButton, "TrayRighIButton");
            break;
        case platform::kTrayLeftDouble:
            LogDebug("LB2");
            login->RedrawTaskBarSoon();
            TLogin::MakeCallSoonDo(&TLoginForm::TrayLeftDouble, login, 0, __FILE__, __LINE__);
            break;
        case platform::kTrayRightDouble:
            LogDebug("RB2");
            login->RedrawTaskBarSoon();
            if (Prefs().UseIM()) TLogin::MakeCallSoonDo(&TLoginForm::TrayMessage, login, 0, __FILE__, __LINE__);
            break;
        default:
            break;
    }
}

void TLoginForm::TrayDoInit(int) {
    platform::set_tray_pictures([](int image) {
        const std::vector<QIcon>& images = TrayImages();
        return image >= 0 && static_cast<size_t>(image) < images.size() ? images[static_cast<size_t>(image)] : QIcon();
    });
    TrayStateHooks().play_sound = [] { TMain::TryPlaySound(true); };
    TrayStateHooks().sound_timer_on = [](int ms) {
        if (TLoginForm* login = Login()) {
            login->TraySoundTimer->set_interval(ms);
            login->TraySoundTimer->start();
        }
    };
    TrayStateHooks().sound_timer_off = [] {
        if (TLoginForm* login = Login()) login->TraySoundTimer->stop();
    };
    tick_hooks().TrayNextSubState = [] { TrayNextSubState(); };
    TLogin::CurrentServerAddress() = ServerAddress;
    TrayInit(process_tray_icon_event);
}

void TLoginForm::TrayLefIButton(int) {
    LogDebug("TrayCallback Left(app_active=%d)", MyApplicationActive() ? 1 : 0);
    TrayDoLeftButton();
    LogDebug("after TrayCallback Left()");
    TrayClickBusy = false;
}

void TLoginForm::TrayDoLeftButton() {
    LogDebug("TrayDoLeftButton()");
    if (LoggedIn) {
        if (ShowWaitingMessage(true)) return;
        if (Prefs().tray_left_click_send_message && Prefs().UseIM()) {
            if (ShellReady) ShowTrayPopup(false, true);
            return;
        }
        if (Prefs().tray_click_quick_message && Prefs().UseIM()) {
            LogDebug("TrayCallback tray_click_quick_message()");
            if (ToolWindowShowing && !ToolWindowShowing()) {
                LogDebug("TrayCallback tray_click_quick_message2()");
                if (ToolWindowMakeVisible) ToolWindowMakeVisible();
                return;
            }
        }
    }
    RestoreAndShow();
}

void TLoginForm::TrayRighIButton(int) {
    LogDebug("TrayCallback Right()");
    if (ShellReady) {
        if (showing_modal) {
            TMain::RestoreApplication();
            TMain::FocusModalWindow();
        } else {
            ShowTrayPopup(false, false);
        }
        LogDebug("After TrayRight");
    } else {
        RestoreAndShow();
        LogDebug("After TrayRight1");
    }
    TrayClickBusy = false;
}

void TLoginForm::TrayLeftDouble(int) {
    const TPreferences& p = Prefs();
    const bool tool_target = LoggedIn && (p.tray_left_click_send_message != 0) == (p.tray_click_quick_message != 0) &&
                             p.UseIM() && !p.no_quick_message_on_double;
    if (tool_target && ToolWindowShowing && !ToolWindowShowing()) {
        LogDebug("TrayCallback tray_click_quick_message2()");
        if (ToolWindowMakeVisible) ToolWindowMakeVisible();
        TrayClickBusy = false;
        return;
    }
    if (RestoreAndShow2()) {
        if (QWidget* main = TMain::MainWindow()) TMain::OpenWindow(main);
    }
    TrayClickBusy = false;
}

void TLoginForm::RedrawTaskBarSoon() {
    LogDebug("RedrawTaskBarSoon()");
    TLogin::MakeCallSoonDo(&TLoginForm::RedrawTaskBar, this, 0, __FILE__, __LINE__);
}

// The desktop's panels repaint themselves: there is nothing to ask for.
void TLoginForm::RedrawTaskBar(int) { LogDebug("RedrawTaskBar()"); }

void TLoginForm::AlerterClick(int) {
    LogDebug("AlerterClick()");
    RestoreAndShow();
}

void TLoginForm::DoMinimize(int) { ApplicationMinimize(); }

void TLoginForm::ShowTrayPopup(bool from_tool_window, bool left_click) {
    TrayMenuEnv& env = TrayEnv();
    env.minimized = IsApplicationMinimized();
    env.quick_window_showing = ToolWindowShowing && ToolWindowShowing();
    env.user_box = StdStr(c_username->currentText());
    env.password_box = StdStr(t_password->text());
    env.user_name = Controls.c_username;
    env.upgrade_version = TLogin::UpgradeOfferUsable() ? NewVersionVer : "";
    env.admin = TMain::IsAdmin() || TMain::Capabilities().is_root2;
    env.todo = Controller().ser.features.todo;
    MivraConsManager* m = cons_manager();
    env.connected = !m || m->host_servers.empty() || m->host_servers.front()->connected;
    env.pending_alerts = TMain_Menu::ArrivalState().pending_message_count;
    TLogin::ShowTrayPopup(from_tool_window, left_click);
}

QMenu* TLoginForm::TrayPopup() const { return TrayPopupMenu(); }

void TLoginForm::TrayMessage(int) { TLogin::TrayMessage(nullptr); }

}  // namespace cl::ui
