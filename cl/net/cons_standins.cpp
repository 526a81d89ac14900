// Stand-ins of the listening groups', reloads' and server events' calls
// (see cons_standins.h): each records "Name(arguments)".
#include "net/cons_standins.h"

#include "core/reply.h"
#include "core/times.h"
#include "core/standins.h"

#include <algorithm>

namespace cl {

namespace TMain {
void CancelConnectionWithCallback(RequestFn fn, void* context, bool notify) {
    if (MivraConsManager* m = cons_manager()) m->CancelConnectionWithCallback({fn, context}, notify);
}
}  // namespace TMain

namespace TMain_Menu {
std::function<void()>& ReloadPrefsHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void()>& ReloadUserDataHook() {
    static std::function<void()> hook;
    return hook;
}
void ReloadPrefs() {
    Record("ReloadPrefs");
    if (ReloadPrefsHook()) ReloadPrefsHook()();
}
void ReloadUserData() {
    Record("ReloadUserData");
    if (ReloadUserDataHook()) ReloadUserDataHook()();
}

}  // namespace TMain_Menu

user ParseFriendMessage(const std::string& text) {
    TMain_Menu::Record("ParseFriendMessage(" + text + ")");
    user u;
    std::string state, hid, uid, ago;
    Parse(text, state, hid, uid, ago, u.display, u.state_message, u.global_user_name);
    // A field not given (or not a number) takes its default.
    auto number = [](const std::string& v, int fallback) {
        int n = WholeNumber(v);
        return n == -1 && v != "-1" ? fallback : n;
    };
    u.state = number(state, 0);
    u.hid = number(hid, -1);
    u.uid = number(uid, -1);
    u.online_ago = number(ago, -1);
    u.state_time = u.received_time = ClientNow();
    return u;
}

void TransportStatusSet(const std::string& text) { TMain_Menu::Record("TransportStatusSet(" + text + ")"); }

}  // namespace cl
