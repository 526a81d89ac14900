// The controller's to-do and tips services: the own to-do window and the
// tips window (one of each, made when first shown and released when
// closed), another user's to-do list in a data viewer, and the registry's
// calls into the two windows when they close.
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/todo.h"
#include "core/trace.h"
#include "forms/status.h"
#include "ui/main/MivraDataView.h"
#include "ui/main/MivraMain.h"
#include "ui/todo/MivraTips.h"
#include "ui/todo/MivraToDo.h"

#include <string>

namespace cl::TMain {

namespace {
template <class W>
W* OpenOne(ui::TMainForm* main) {
    for (const ui::window& w : main->windows)
        if (auto* found = qobject_cast<W*>(w.form)) return found;
    return nullptr;
}

void ViewToDoCallback(void*, StatusBar* bar, const std::string& header, const std::string& body) {
    if (!Success3(header, body, bar)) return;
    const std::string todo = GetItem(body, "todo"), msg = GetItem(body, "msg"), display = GetItem(body, "display");
    const std::string title = (display.empty() ? "" : display + " - ") + alang_get("To Do");
    DataViewWindowWW(title, "text", msg + "\n\n" + todo, true, false);
}
}  // namespace

void ShowToDo() {
    CL_FN("TMain::ShowToDo");
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    TToDo* form = OpenOne<TToDo>(main);
    if (!form) {
        form = new TToDo();
        main->AdoptWindow(form);
        form->LoadToDo();
    }
    LogDebug("ToDo->Visible=%d", form->isVisible() ? 1 : 0);
    ui::OpenWindowParameters p = ui::DefaultOpenWindowParameters();
    if (const local_prefs* block = TMain_Menu::LocalPrefsBlock()) p = ui::Placed(p, block->todo_window);
    main->OpenWindow(form, p);
}

void ShowTips() {
    CL_FN("TMain::ShowTips");
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    TTips* form = OpenOne<TTips>(main);
    if (!form) {
        form = new TTips();
        main->AdoptWindow(form);
        form->PrepareShow();
    }
    LogDebug("Tips->Visible=%d", form->isVisible() ? 1 : 0);
    LogDebug("pre show tips");
    main->OpenWindow(form);
    LogDebug("posy show tips");
}

void ViewToDo(StatusBar* bar, int hid, int uid) {
    CL_FN("TMain::ViewToDo");
    const user& me = OwnUser();
    if (hid == me.hid && uid == me.uid) {
        ShowToDo();
        return;
    }
    StatusText(bar, stringf("Retrieving %s list", alang_get("To Do").c_str()));
    Get2(ToDoViewArgs(hid, uid), bar, ViewToDoCallback, nullptr);
}

bool ToDoTipsClosing(QWidget* form, bool forced, bool& may_close) {
    may_close = true;
    if (auto* todo = qobject_cast<TToDo*>(form)) {
        todo->SavePrefs();
        if (!forced) may_close = todo->CanClose();
        return true;
    }
    if (auto* tips = qobject_cast<TTips*>(form)) {
        tips->ClosingNow();
        return true;
    }
    return false;
}

}  // namespace cl::TMain
