// Stand-ins for what the connection manager's listen, login and logout
// steps call in modules that have not landed: the login window's success
// handler and the controller's logout and quit finishers.
#pragma once

#include <cstdint>
#include <string>

namespace cl {

class MivraConsManager;

// ---- Until the login window lands: the login's success takes the host id
// and the session token of the reply's "user_data" into the manager (the
// context), switching the base arguments to the token.
namespace TLogin {
void LoginSuccess(void* manager, const std::string& header, const std::string& body);
}  // namespace TLogin

// ---- Until the central controller lands: the logout and quit finishers
// are counted; the fallbacks (scheduled with CallMeIn) do the same.
namespace TMain {
struct Controller {
    int logouts_finished = 0;
    int quits_finished = 0;
    void FinishLogout(int);
    void FinishQuit(int);
};
Controller& controller();
void FinishLogout2(void* controller, std::int32_t* key);
void FinishQuit2(void* controller, std::int32_t* key);
}  // namespace TMain

}  // namespace cl
