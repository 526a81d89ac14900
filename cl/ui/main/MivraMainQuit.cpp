// The controller's end of a session: logout, quit and the desktop's
// shutdown check.
#include "ui/main/MivraMain.h"

#include "core/download_cache.h"
#include "core/message_display.h"
#include "core/idle.h"
#include "core/config.h"
#include "core/friend_notices.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/todo.h"
#include "core/trace.h"
#include "forms/window_kit.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/tray/ToolWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace cl::ui {

namespace {
void FinishLogout2Fn(void* self, std::int32_t*) { static_cast<TMainForm*>(self)->FinishLogout2(); }
void FinishQuit2Fn(void* self, std::int32_t*) { static_cast<TMainForm*>(self)->FinishQuit2(); }
bool SomeoneLoggedIn() { return TLogin::self().LoggedIn; }

// Runs the event loop until done() or limit_ms have passed.
void WaitFor(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done() && clock.elapsed() < limit_ms)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The first steps of a quit and a logout: the main window's preferences
// saved and every window closed; false when one refused (the main window
// then shows its held notices).
bool CloseForSessionEnd(TMainForm& m, bool forced) {
    controller_values& c = Controller();
    c.closing_all = true;
    TMain_Menu::SavePrefs();
    bool closed = m.CloseAllWindows(forced ? 1 : 0);
    c.closing_all = false;
    if (!closed) {
        TMain_Menu::DisplayNewMessage();
        return false;
    }
    TMain_Menu::IdleListenStop();
    return true;
}
// The must-do requests go out first, so transcripts are not lost; then the
// one-second fall-back is set and "cmd_logout" sent (kind 1 logout, 2 quit).
void SendLogoutAfterMustDo(TMainForm& m, int kind, void (*fallback)(void*, std::int32_t*)) {
    TMain::MustDoFlush([&m, kind, fallback] {
        CallMeIn(fallback, &m, 1, nullptr);
        TMain_Menu::signing_off = true;
        if (m.cons) {
            m.cons->Logout(kind);
            m.cons->SendQueueTimerCall();
        }
        if (kind == 2) LogInfo("Quiting 2...");
    });
}
}  // namespace

void TMainForm::Quit() {
    CL_FN("TMain::Quit");
    LogInfo("Quiting...");
    if (!SomeoneLoggedIn()) {
        if (Login()) Login()->Exit1Click();
        return;
    }
    if (!CloseForSessionEnd(*this, false)) return;
    TMain_Menu::Closing() = true;  // friends dropping offline now raise no notice
    LogInfo("Quiting Now");
    if (ui::TDToolWindow* t = ui::DToolWindow()) t->Logout();
    SendLogoutAfterMustDo(*this, 2, FinishQuit2Fn);
}

void TMainForm::FinishQuit2() {
    LogInfo("FinishQuit2()");
    FinishQuit();
}

void TMainForm::FinishQuit() {
    LogInfo("FinishQuit()");
    CallMeCancel(FinishQuit2Fn, this, nullptr);
    TLogin::self().LoggedIn = false;
    TLogin::MakeCallSoonDo(&TMainForm::QuitSoon, this, 0, __FILE__, __LINE__);
    LogInfo("FinishQuit Done()");
}

void TMainForm::QuitSoon(int) {
    if (Login()) Login()->Exit1Click();
}

bool TMainForm::CanShutdown() {
    CL_FN("TMain::CanShutdown");
    if (!SomeoneLoggedIn()) return true;
    if (!CloseForSessionEnd(*this, false)) return false;
    TMain_Menu::Closing() = true;
    LogInfo("CanShutdown");
    // The flush may answer after the wait gave up: its flag outlives this call.
    auto flushed = std::make_shared<bool>(false);
    TMain::MustDoFlush([flushed] { *flushed = true; });
    WaitFor([flushed] { return *flushed; }, must_do_limit_ms);
    TMain_Menu::signing_off = true;
    if (cons) {
        cons->Logout(0);
        cons->SendQueueTimerCall();
        // The process may end once the server has seen the logout, or after a
        // second.
        MivraConsManager* m = cons.get();
        WaitFor([m] { return m->logout_answered; }, shutdown_answer_ms);
        if (!m->logout_answered) LogInfo("No logout answer within %d ms", shutdown_answer_ms);
    }
    return true;
}

void TMainForm::Logout() { Logout2(false); }

void TMainForm::LogoutAsk() { Logout2(false); }

void TMainForm::LogoutNow() { Logout2(true); }

bool TMainForm::Logout2(bool forced) {
    CL_FN("TMain::Logout2");
    LogInfo("Logout");
    if (!CloseForSessionEnd(*this, forced)) {
        TLogin::self().ReloginPending = false;
        return false;
    }
    TMain_Menu::Closing() = true;
    LogError("X Logout 1");
    SendLogoutAfterMustDo(*this, 1, FinishLogout2Fn);
    return true;
}

void TMainForm::FinishLogout2() {
    LogError("FinishLogout2");
    FinishLogout();
}

void TMainForm::FinishLogout() {
    CL_FN("TMain::FinishLogout");
    CallMeCancel(FinishLogout2Fn, this, nullptr);
    LogError("FinishLogout");
    MessageCacheClear();
    ToDoClear();
    // The next user's downloads must not find this user's table.
    DownloadCacheFree();
    cons.reset();
    std::string host = Config.GetHost();
    if (ui::TDToolWindow* t = ui::DToolWindow()) t->Logout();
    LogInfo("fl 1");
    ClearAll();
    LogInfo("fl 2");
    Config.SetHost(host);
    LogInfo("fl 3");
    SetTrayState(0);
    LogInfo("fl 4");
    SetTaskBar(true);
    LogInfo("fl 5");
    TMain_Menu::signing_off = false;
    TLoginForm* login = Login();
    if (!login) return;
    LogInfo("fl 6");
    login->ClearAll();
    LogInfo("fl 7");
    login->RestoreLastUserAndPassword();
    LogInfo("fl 8");
    login->LogoutDone();
    LogDebug("Logout Complete");
    LogInfo("fl 11");
    login->show();
    LogInfo("fl 12");
    login->DoFocus();
    LogInfo("fl 13");
    login->FinishedLogout();
    LogInfo("fl 14");
    login->ApplicationRestore();
}

}  // namespace cl::ui

namespace cl::TMain {
void Quit() {
    if (ui::Main()) ui::Main()->Quit();
}
void FixedWidthFontChangeCheck(int tag) {
    if (ui::Main()) ui::Main()->FixedWidthFontChangeCheck(tag);
}
void Logout() {
    if (ui::Main()) ui::Main()->Logout();
}
bool CanShutdown() { return ui::Main() ? ui::Main()->CanShutdown() : true; }
}  // namespace cl::TMain
