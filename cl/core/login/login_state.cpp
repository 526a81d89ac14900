// The login window's state record (see login_state.h).
#include "core/login_state.h"

#include "core/lang.h"
#include "core/startconfig.h"
#include "core/text.h"

namespace cl::TLogin {

namespace {
Members own;
Members* current = &own;
WindowHooks the_window_hooks;
}  // namespace

Members& self() { return *current; }

void Attach(Members* window) {
    if (window) {
        *window = *current;
        current = window;
    } else {
        current = &own;
    }
}

WindowHooks& window_hooks() { return the_window_hooks; }

void CreateCaptions() {
    if (!lang_do_change()) return;
    Members& f = self();
    f.Controls.Caption = LangAnsiStringf("%s Login", CProgramName());
    f.Controls.UpgradeCaption = LangAnsiStringf("&Upgrade to %s Version %s", CProgramName(), f.NewVersionVer.c_str());
    if (the_window_hooks.CreateCaptions) the_window_hooks.CreateCaptions();
}

}  // namespace cl::TLogin
