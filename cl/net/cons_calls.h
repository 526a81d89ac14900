// What the connection manager's listen, login and logout steps call above
// the net layer: the login window's success handler and the controller's
// logout and quit finishers; below, what the listening groups, reloads and
// server events call.
#pragma once

#include "core/login_values.h"
#include "core/records.h"
#include "net/MivraConsManager.h"
#include "net/controller_events.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cl {

class MivraConsManager;

// The manager's part of a login's success: the user's host id becomes the
// main host id, the base arguments switch to the session token, and the
// manager keeps the user's host and user ids.
namespace TLogin {
void LoginSuccessTakeUser(MivraConsManager& m, const LoginUserData& d);
}  // namespace TLogin

// The logout and quit finishers the manager queues: counted, and passed to
// the controller form once it has set its handlers (net tests set none).
// The fallbacks (scheduled with CallMeIn) do the same.
namespace TMain {
struct Controller {
    int logouts_finished = 0;
    int quits_finished = 0;
    std::function<void()> finish_logout, finish_quit;
    void FinishLogout(int);
    void FinishQuit(int);
};
Controller& controller();
void FinishLogout2(void* controller, std::int32_t* key);
void FinishQuit2(void* controller, std::int32_t* key);
}  // namespace TMain

// ==== What the listening groups, the reloads and the server events call;
// each step goes through TMain_Menu::Record as "Name(arguments)".

// ---- The controller's cancellation goes to the manager in use. (The
// chat-room calls go to the controller: net/controller_events.h.)
namespace TMain {
void CancelConnectionWithCallback(RequestFn fn, void* context, bool notify);
}  // namespace TMain

namespace TMain_Menu {
// The server's reload events: the main window's reload (its hook, set
// while it exists).
void ReloadPrefs();
void ReloadUserData();
std::function<void()>& ReloadPrefsHook();
std::function<void()>& ReloadUserDataHook();
}  // namespace TMain_Menu

}  // namespace cl
