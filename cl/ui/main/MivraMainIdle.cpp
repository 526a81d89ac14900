// The main window's side of idle detection: its IdleTimer and the hooks
// through which the detector (core/idle.h) reaches the connection, the tray
// and the main server.
#include "ui/main/MivraMainMenu.h"

#include "core/message_display.h"
#include "core/idle.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/ticks.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"

#include <QTimer>

namespace cl::ui {

namespace {

void StateReply(void*, const std::string& header, const std::string& body) {
    TMain_Menu::SendStateCallback(header, body);
}

}  // namespace

void TMain_MenuForm::IdleHooksSet() {
    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName("IdleTimer");
    IdleTimer->setInterval(1000);
    connect(IdleTimer, &QTimer::timeout, this, [] { TMain_Menu::IdleTimerTimer(); });
    TMain_Menu::idle_hooks& h = TMain_Menu::IdleHooks();
    h.timer = [this](bool on) {
        if (on)
            IdleTimer->start();
        else
            IdleTimer->stop();
    };
    h.connected = [] { return TMain_Menu::Connected(); };
    h.check_tray_state = [] { TMain_Menu::CheckTrayState(); };
    h.free_private_key = [] {
        if (tick_hooks().FreePrivateKey) tick_hooks().FreePrivateKey();
    };
    h.post = [](const std::string& args) { TMain::Post(args, nullptr, StateReply, nullptr); };
    tick_hooks().SendStateCheck = [] { TMain_Menu::SendStateCheck(); };
    // The state report's idle seconds also go to every open chat room.
    h.chat_idle_time = [](int seconds) { TMain::ChatSendIdleTime(seconds); };
}

}  // namespace cl::ui
