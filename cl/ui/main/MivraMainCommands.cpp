// The main window's buttons and menu entries that hand the user's command
// to another window or the controller, the "Recently contacted only" box
// and the advert picture's click.
#include "core/advert.h"
#include "core/controller.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/shell_pages.h"
#include "core/main_calls.h"
#include "core/version.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "net/MivraConsManager.h"
#include "net/connection_state.h"
#include "ui/friends/FriendWindows.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/main/FriendActions.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/tray/ToolWindow.h"

#include <QAction>
#include <QMouseEvent>

namespace cl::ui {

// Ties each command to its button and, where there is one, its menu entry, both running the same
// function. The form is the context of each connection, so the connections end with it.
void TMain_MenuForm::ConnectCommands() {
    auto button = [this](QAbstractButton* b, void (*fn)()) { connect(b, &QAbstractButton::clicked, this, fn); };
    // Menu entries are found by name; a name without an action is skipped silently.
    auto entry = [this](const char* name, void (*fn)()) {
        if (QAction* a = Action(name)) connect(a, &QAction::triggered, this, fn);
    };
    button(FindGroupButton, [] { TMain::DoGroupSearch(); });
    entry("FindGroupMenu", [] { TMain::DoGroupSearch(); });
    button(CreateChatRoomButton, TMain_Menu::CreateChatRoomActionExecute);
    entry("CreateChatRoomMenu", TMain_Menu::CreateChatRoomActionExecute);
    button(CreateDiscussionButton, TMain_Menu::CreateDiscussionActionExecute);
    entry("CreateDiscussionMenu", TMain_Menu::CreateDiscussionActionExecute);
    button(FindUserButton, [] { TMain_Menu::FindUserExecute(); });
    entry("FindUserMenu", [] { TMain_Menu::FindUserExecute(); });
    // Both refresh buttons share one handler, which asks the connection manager for a single
    // reload.
    button(RefreshGroupLisIButton, TMain_Menu::RefreshGroupLisIButtonClick);
    button(RefreshUGroupButton, TMain_Menu::RefreshGroupLisIButtonClick);
    button(CreateUGroupButton, [] { TMain::OpenUGroupDetailsWindow(MainHostId(), 0, "", 0); });
    button(FindUGroupButton, [] { TMain::DoUGroupSearch(); });
    button(SearchGroupsButton, [] { TMain::FTSWindow("", ""); });
    entry("SearchGroupsMenu", [] { TMain::FTSWindow("", ""); });
    // Connected directly because it needs the form: the button helper takes a plain function
    // pointer, and a lambda that captures cannot become one.
    connect(FloatingWindowButton, &QAbstractButton::clicked, this, [this] {
        TMain_Menu::ToolWindowFlipShow();
        FloatingWindowButton->setVisible(true);
    });
    entry("QuickMessageWindowMenu", TMain_Menu::ToolWindowMakeVisible);
    entry("ToDoListMenu", [] { TMain::ShowToDo(); });
    entry("WhoisOnlineMenu", [] { TMain_Menu::WhoisOnlineMenuClick(); });
    if (QAction* a = Action("SearchInstantMessagesMenu"))
        connect(a, &QAction::triggered, this, [this] {
            Tabs->SetActivePage(MessagesTab);
            // Without a search field the click still brings up the messages page.
            if (search_for) search_for->setFocus(Qt::ShortcutFocusReason);
        });
    // The box's change from the preferences is no click of the user's.
    connect(RecentCheckbox, &QCheckBox::toggled, this, [this](bool on) {
        // Without this test, filling the box from the preferences would save them to the server
        // again and rebuild the friend lists.
        if (PrefsAssigning > 0) return;
        Prefs().recent_friends_only = on ? 1 : 0;
        Prefs().ServerSavePrefs();
        TMain_Menu::PutFriendsInListsNow();
    });
    // The right button opens the interval choices over the box; the box itself does not change.
    auto* filter = new TMain_Menu::FriendListFilter(this, [this](QObject*, QEvent* e) {
        // Qt sends the second press of a quick pair as a double click instead of a press, so both
        // are taken; otherwise a fast second right click would pass to the box.
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton) return false;
        TMain_Menu::PopupSetRecentFriendsOptions();
        // The position is relative to the box, as the filter sits on it, and PopupShow is given
        // the same box to go with it.
        const QPoint at = m->position().toPoint();
        PopupShow(RecentCheckbox, at.x(), at.y());
        // True ends the event here; whatever returned false above goes on to the box as usual.
        return true;
    });
    RecentCheckbox->installEventFilter(filter);
    // A click on the advert picture.
    ad_image->installEventFilter(new TMain_Menu::FriendListFilter(this, [](QObject*, QEvent* e) {
        // Only a left press counts. The second press of a double click comes as another event
        // type, so a double click runs AdImageClick once.
        if (e->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        TMain_Menu::AdImageClick();
        return true;
    }));
}

}  // namespace cl::ui

namespace cl::TMain_Menu {

// ForceNextConnection has to come first, so that its effect is in place when ReconnectExecute
// starts the attempt.
void ReconnecIButtonClick() {
    LogStep("ReconnecIButtonClick");
    ForceNextConnection();
    ReconnectExecute();
}

void RefreshGroupLisIButtonClick() {
    // Does nothing while there is no connection manager.
    if (MivraConsManager* m = cons_manager()) m->GroupSubReload();
}

void WhoisOnlineMenuClick() {
    // Set before the search window opens, so it comes up with the choice made. InviteFriendClick
    // sets the same choice to false for its own use.
    MakeUserSearch()->SetShowOnline(true);
    OpenUserSearch();
}

void CreateChatRoomActionExecute() {
    // The window is handed to the function given here, which starts a new group in it. The true is
    // what sets a chat room apart from a discussion, which passes false and is otherwise the same.
    TMain::NewCreateGroupWindow(TMain::GetMainHid(), -1, true, [](TCreateGroup* w) { w->NewGroup(); });
}
void CreateDiscussionActionExecute() {
    TMain::NewCreateGroupWindow(TMain::GetMainHid(), -1, false, [](TCreateGroup* w) { w->NewGroup(); });
}
// Noted as well (NoteUserCall), for the tests of the buttons and menus.
void ToolWindowFlipShow() {
    NoteUserCall("TDToolWindow::FlipShow");
    // The call is noted even when there is no tool window to act on.
    if (ui::TDToolWindow* t = ui::DToolWindow()) t->FlipShow();
}
void ToolWindowMakeVisible() {
    NoteUserCall("TDToolWindow::MakeVisible");
    if (ui::TDToolWindow* t = ui::DToolWindow()) t->MakeVisible();
}

// The friend menus' "By finding user", "Find User Group" and invitation entries.
const ClickHandler& FindUserButtonClick() {
    static const ClickHandler h = [](MMenuItem*) { FindUserExecute(); };
    return h;
}
const ClickHandler& FindUGroupButtonClick() {
    static const ClickHandler h = [](MMenuItem*) { TMain::DoUGroupSearch(); };
    return h;
}
const ClickHandler& InviteFriendClick() {
    static const ClickHandler h = [](MMenuItem*) {
        // The search window is put into invitation mode before it opens: online display off, no
        // members set, then the mode itself.
        TUserSearch* w = MakeUserSearch();
        w->SetShowOnline(false);
        w->SetMembers(nullptr);
        w->SetInviteMode();
        OpenUserSearch();
    };
    return h;
}

}  // namespace cl::TMain_Menu
