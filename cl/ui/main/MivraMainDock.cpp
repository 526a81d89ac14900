// The main window's side of docked chat rooms. A docked room shows no menu
// bar of its own: this window's File, Edit, Windows and Help menus serve it,
// and two sets of the same shortcuts in one window would leave Qt firing
// neither. Only the room's "Chat Room Options" menu joins this window's bar,
// while the room's page is in front.
#include "ui/main/MivraMainMenu.h"

#include "core/log.h"
#include "forms/control.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

#include <QMenu>
#include <QMenuBar>

namespace cl::ui {

namespace {

constexpr int kOptionsMenuPosition = 2;  // after File and Edit

bool Holds(const QMenuBar* bar, const QMenu* menu) { return bar->actions().contains(menu->menuAction()); }

// Moves the menu's entry from one bar to the position of the other. The menu
// stays the room's: a room freed while docked takes it along.
void MoveMenu(QMenu* menu, QMenuBar* from, QMenuBar* to) {
    from->removeAction(menu->menuAction());
    const QList<QAction*> items = to->actions();
    if (items.size() > kOptionsMenuPosition) to->insertMenu(items[kOptionsMenuPosition], menu);
    else to->addMenu(menu);
}

void Refresh(TChatExample* chat, bool docked) {
    chat->MainMenu1->setVisible(!docked);
    AlignChildren(chat);
    chat->ReAddUsers();
    chat->DoLang(true);
}

}  // namespace

void TMain_MenuForm::DockInit() {
    DockPages->OnFormDock = [this](QWidget* form) { FormDock(form); };
    DockPages->OnFormUnDock = [this](QWidget* form) { FormUnDock(form); };
    DockPages->OnDockMenuMerge = [this](QWidget* form) { DockMenuMerge(form); };
    DockPages->OnDockMenuUnMerge = [this](QWidget* form) { DockMenuUnMerge(form); };
}

void TMain_MenuForm::DockFree() {
    while (TLogin::MakeCallSoonCancel(&TMain_MenuForm::SaveDockPrefsNow, this, 0)) {
    }
}

void TMain_MenuForm::FormDock(QWidget* form) {
    if (auto* chat = qobject_cast<TChatExample*>(form)) Refresh(chat, true);
}

void TMain_MenuForm::FormUnDock(QWidget* form) {
    if (auto* chat = qobject_cast<TChatExample*>(form)) Refresh(chat, false);
}

void TMain_MenuForm::DockMenuMerge(QWidget* form) {
    auto* chat = qobject_cast<TChatExample*>(form);
    if (chat && chat->options_menu && Holds(chat->MainMenu1, chat->options_menu)) {
        MoveMenu(chat->options_menu, chat->MainMenu1, MainMenu1);
        GiveUniqueAccessKey(chat->options_menu);
        LogDebug("Did a merge, so calling activate for window [%s]", StdStr(chat->windowTitle()).c_str());
        if (TMainForm* main = Main()) main->CallOldActivateForForm(chat);
    }
    QueueDockSave();
}

void TMain_MenuForm::DockMenuUnMerge(QWidget* form) {
    auto* chat = qobject_cast<TChatExample*>(form);
    if (chat && chat->options_menu && Holds(MainMenu1, chat->options_menu)) {
        MoveMenu(chat->options_menu, MainMenu1, chat->MainMenu1);
        RestoreOwnAccessKey(chat->options_menu);
    }
    QueueDockSave();
}

// One queued save at a time, run after the page control's own handling.
void TMain_MenuForm::QueueDockSave() {
    TLogin::MakeCallSoonCancel(&TMain_MenuForm::SaveDockPrefsNow, this, 0);
    TLogin::MakeCallSoonDo(&TMain_MenuForm::SaveDockPrefsNow, this, 0, __FILE__, __LINE__);
}

void TMain_MenuForm::SaveDockPrefsNow(int) { TMain_Menu::SaveDockPrefs(); }

}  // namespace cl::ui
