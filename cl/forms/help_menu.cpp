#include "forms/help_menu.h"

#include "core/help.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/edit_menu.h"
#include "forms/file_menus.h"
#include "forms/form.h"
#include "forms/qtext.h"

namespace cl::TMain {

help_menu_hooks& HelpMenuHooks() {
    static help_menu_hooks hooks;
    return hooks;
}

int WindowHelpContext(QWidget* window) {
    auto* form = qobject_cast<TForm*>(window);
    if (!form) return 100;
    if (form->HelpContext <= 0) form->HelpContext = 100;
    return form->HelpContext;
}

namespace {

void Show(int context) {
    if (HelpMenuHooks().show_help) HelpMenuHooks().show_help(context);
    else LogDebug("ShowHelp(%d): no controller", context);
}

void Build(QMenu* help) {
    QWidget* owner = OwnerWindow(help);
    if (qobject_cast<TForm*>(owner)) {
        LogDebug("It's owner is a form");
        WindowHelpContext(owner);
    }
    DeleteBuiltItems(help);
    help->setTitle(QStr(alang_get("&Help")));
    const help_menu_hooks& h = HelpMenuHooks();
    auto item = [help](const std::string& caption, std::function<void()> run) {
        QAction* a = NewBuiltItem(help, caption, "");
        if (run) QObject::connect(a, &QAction::triggered, a, std::move(run));
    };
    QMenu* menu = help;
    item(alang_get("For this window"), [menu] { Show(WindowHelpContext(OwnerWindow(menu))); });
    if (h.tips_offered && h.tips_offered())
        item(alang_get("Tips"), [] {
            if (HelpMenuHooks().tips) HelpMenuHooks().tips();
        });
    item(alang_get("&Contents"), [] { Show(0); });
    item(alang_get("&Search"), [] { Show(1001); });
    item(alang_get("C&hanges made in recent versions"), [] { Show(1002); });
    if (!TLogin::self().LoggedIn) item(alang_get("Forgot your password?"), [] { Show(1003); });
    item("-", nullptr);
    item(LangAnsiStringf("&About %s...", CProgramName()), [] {
        if (HelpMenuHooks().about) HelpMenuHooks().about();
    });
}

}  // namespace

void GetHelpMenuItems(QMenu* help) {
    if (!help) return;
    if (!help->property("kestrum_help_menu").toBool()) {
        help->setProperty("kestrum_help_menu", true);
        QObject::connect(help, &QMenu::aboutToShow, help, [help] {
            if (MenuNeedsBuild(help)) Build(help);
        });
    }
    if (MenuNeedsBuild(help)) Build(help);
}

}  // namespace cl::TMain
