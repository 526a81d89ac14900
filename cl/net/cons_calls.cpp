// The listening groups', reloads' and server events' calls (see cons_calls.h).
#include "net/cons_calls.h"

#include "core/reply.h"
#include "core/times.h"
#include "core/main_calls.h"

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

}  // namespace cl
