/*
 * Assigns the pop-up's two ignore handlers, which share IgnoreDo and differ in its flag alone.
 */
#include "ui/main/MivraMainIgnore.h"

#include "core/ignore_list.h"
#include "core/text.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "forms/statusbar.h"

namespace cl::TMain_Menu {

namespace {
// PopupUser is read after GetSelectedUser has accepted the sender; a refusal ends the call without
// request or report. Without a StatusBar the request still goes out.
void IgnoreDo(MMenuItem* sender, bool ignore) {
    if (!GetSelectedUser(sender)) return;
    const user who = PopupUser();
    (ignore ? ServerAddIgnore : ServerDeleteIgnore)(who);
    if (auto* bar = qobject_cast<StatusBar*>(PopupStatusBar()))
        StatusText(bar, LangAnsiStringf(ignore ? "You are now ignoring %s" : "You are no longer ignoring %s",
                                        who.display.c_str()));
}
}  // namespace

void InstallIgnoreHandlers() {
    AddIgnoreExecute() = [](MMenuItem* sender) { IgnoreDo(sender, true); };
    DeleteIgnoreExecute() = [](MMenuItem* sender) { IgnoreDo(sender, false); };
}

}  // namespace cl::TMain_Menu
