// The controller's side of the Edit menu: the chat-room and private-talk
// lists' copies, the talk's paste, and the three entries past the text
// commands (preferences, server administration, an administrator's new
// account).
#include "core/args.h"
#include "core/lang.h"
#include "core/startconfig.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "forms/edit_menu.h"
#include "forms/status.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/talk/MivraTalk.h"
#include "ui/prefs/MivraPreferences.h"

#include <QAbstractItemView>

namespace cl::TMain {

namespace {

// Null while there is no main window. Callers ask again each time instead of keeping the pointer,
// because the window may have gone between a request and its answer.
StatusBar* MainStatus() {
    ui::TMain_MenuForm* m = Main_Menu();
    return m ? m->status : nullptr;
}

// An empty header means that no proper answer came, and the body then holds the text to show.
// Otherwise Success2 decides whether the body is usable before any window is made.
void CreateNewUserCallback(void*, const std::string& header, const std::string& body) {
    if (header.empty()) {
        StatusText(MainStatus(), body);
        return;
    }
    if (!Success2(body, MainStatus())) return;
    TNewUser* w = NewUserWindow();
    // The server's setup options are in the body, so the window is prepared from them before it is
    // opened.
    w->DoNewPrepare(body, true);
    OpenWindow(w);
}

}  // namespace

void CreateNewUser() {
    LogDebug("New User");
    std::string args;
    AddArgs(args, "cmd", "cmd_newuser_admin");
    StatusText(MainStatus(), alang_get("Getting Setup Options"));
    // Nothing is opened here: the new account window appears only from CreateNewUserCallback, once
    // the options have arrived.
    Get(args, MainStatus(), CreateNewUserCallback, nullptr);
}

void MivraMainConfig() { ui::OpenMainConfig(); }

void InstallEditMenu() {
    // Bound by reference so that the shared table itself is filled. The window hooks check the
    // type with qobject_cast, so a null window or one of another kind is ignored. No hook captures
    // anything, so none depends on a window's lifetime.
    edit_menu_hooks& h = EditMenuHooks();
    h.chat_copy = [](QWidget* window) {
        if (auto* chat = qobject_cast<TChatExample*>(window)) chat->CopyMessageToClipboard();
    };
    h.talk_copy = [](QWidget* window) {
        if (auto* talk = qobject_cast<TTalk*>(window)) talk->CopyMessageToClipboard();
    };
    h.talk_paste = [](QWidget* window) {
        if (auto* talk = qobject_cast<TTalk*>(window)) talk->DoPaste();
    };
    h.preferences = [] { ui::OpenPreferences(); };
    h.server_config = [] { MivraMainConfig(); };
    h.create_user = [] { CreateNewUser(); };
}

}  // namespace cl::TMain
