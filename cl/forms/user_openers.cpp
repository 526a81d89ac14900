/*
 * Forwards requests for message windows to callbacks kept in one function-local static record, so
 * the callers here need only the record and not the code that builds the windows; an empty
 * callback turns a request into a log line and a null result that the caller must test.
 */
#include "forms/user_openers.h"

#include "core/log.h"
#include "core/userref.h"

#include <QObject>

namespace cl::TMain {

UserWindowOpeners& UserWindowOpenerHooks() {
    static UserWindowOpeners hooks;
    return hooks;
}

namespace {
template <typename Opener, typename... Args>
TUser_Action* Open(const char* what, const Opener& opener, const user& u, Args... args) {
    if (opener) return opener(u, args...);
    LogInfo("%s(%s) refused: no main window", what, UserCString(u));
    return nullptr;
}
}  // namespace

TUser_Action* OpenUserWindow(const user& u, bool chat_handling) {
    return Open("OpenUserWindow", UserWindowOpenerHooks().open, u, chat_handling);
}

TUser_Action* OpenUserChatWindow(const user& u) {
    return Open("OpenUserChatWindow", UserWindowOpenerHooks().chat, u);
}

TUser_Action* OpenUserDetailsWindow(const user& u) {
    return Open("OpenUserDetailsWindow", UserWindowOpenerHooks().details, u);
}

TUser_Action* NewUserAction() {
    if (UserWindowOpenerHooks().make) return UserWindowOpenerHooks().make();
    LogInfo("NewUserAction refused: no main window");
    return nullptr;
}

void DeleteSoon(QObject* form) {
    if (!form) return;
    // The fallback also waits for the event loop, so a form may ask for its own deletion from
    // within its own handler.
    if (UserWindowOpenerHooks().delete_soon) UserWindowOpenerHooks().delete_soon(form);
    else form->deleteLater();
}

}  // namespace cl::TMain
