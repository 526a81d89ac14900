/*
 * Turns presses of system-wide hot keys, and of the button that lists them, into window actions.
 * InstallHotKeys gives the platform a callback into WMHotKey and fills the hooks through which the
 * table opens a friend's window or runs a numbered action. The button's menu starts in
 * HotKeysButtonMouseDown and ends in HotKeysButtonClick, linked by the Tag of the chosen entry.
 * RemoveHotKeys must run before the windows go, as it cuts the presses off again.
 */
#include "ui/main/MivraMainHotKeys.h"

#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/hotkeys.h"
#include "core/idle.h"
#include "core/lang.h"
#include "core/message_view.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/FriendActions.h"
#include "ui/main/FriendMenus.h"
#include "ui/prefs/PrefsHotKeys.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"
#include "ui/tray/TrayCommands.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

namespace cl::TMain_Menu {

namespace {

// Any mouse button on the button opens its menu where it was pressed.
class HotKeysButtonFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true consumes the press, so the button itself does not react to it and emits no
    // click. The event's type is tested first because the cast to QMouseEvent is unchecked.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress)
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
                HotKeysButtonMouseDown(w, at.x(), at.y());
                return true;
            }
        return false;
    }
};

}  // namespace

// The filter is a child of the button and goes with it. A null button leaves out the menu, while
// the platform's callback and the hooks are still set.
void InstallHotKeys(QWidget* hot_keys_button) {
    CL_FN_HERE();
    if (hot_keys_button) hot_keys_button->installEventFilter(new HotKeysButtonFilter(hot_keys_button));
    platform::hot_keys().set_on_press([](int id) { WMHotKey(id); });
    HotKeyHooks().open_user_window = [](const user& u) {
        if (ui::Main()) ui::Main()->OpenUserWindow(u, false);
    };
    HotKeyHooks().action = [](int action) { RunHotKeyAction(action); };
    HotKeyHooks().friend_remove_hot_key = FriendRemoveHotKey;
}

// The grabs are let go first; then the callback and the hooks are emptied, so nothing leads from a
// press to the windows any more.
void RemoveHotKeys() {
    CL_FN_HERE();
    FreeHotKeys();
    platform::hot_keys().set_on_press(nullptr);
    HotKeyHooks() = hot_key_hooks{};
}

// Tag carries the index in Friends, not the place in the menu: with the second of three friends
// hidden, the two entries have tags 0 and 2.
void HotKeysButtonMouseDown(QWidget* button, int x, int y) {
    CL_FN("TMain_Menu::HotKeysButtonMouseDown");
    const std::vector<user>& friends = FriendsState().Friends;
    if (friends.empty()) {
        ui::OpenHotKeyPreferences();
        return;
    }
    PopupClear();
    PopupAddOption(alang_get("Preferences"), HotKeysButtonClick)->Tag = -1;
    PopupAddSpace();
    int count = 0;
    for (size_t i = 0; i < friends.size(); i++) {
        // Hidden friends are skipped before the count, so they use up none of the limit.
        if (FriendHide(friends[i])) continue;
        // The count before this one may reach the limit: limit + 1 entries.
        if (count++ > Prefs().max_friends_in_menu) continue;
        PopupAddOption(friends[i].display, HotKeysButtonClick)->Tag = static_cast<int>(i);
    }
    PopupShow(button, x, y);
}

void HotKeysButtonClick(MMenuItem* sender) {
    CL_FN("TMain_Menu::HotKeysButtonClick");
    if (!sender) return;
    const std::vector<user>& friends = FriendsState().Friends;
    // Tag -1 has to be tested ahead of the range check below, which turns away negative tags.
    if (sender->Tag == -1) {
        ui::OpenHotKeyPreferences();
        return;
    }
    // A friend gone while the menu was open is no longer named by the tag.
    if (sender->Tag < 0 || sender->Tag >= static_cast<int>(friends.size())) return;
    // A copy, so the entry in Friends stays as it is whatever UserFixIfEmail does to the user.
    user u = friends[static_cast<size_t>(sender->Tag)];
    UserFixIfEmail(u);
    TMain::ModifyFriendWindow(u, true);
}

// Actions 0 and 6 need the main form and do nothing without it; action 6 also puts the clipboard's
// text into the window it has just opened, if it got one.
void RunHotKeyAction(int action) {
    CL_FN_HERE();
    ui::TMainForm* main = ui::Main();
    switch (action) {
        case 0:
            if (main) main->OpenBlankUserWindow();
            break;
        case 1: TLogin::TrayFriends(); break;
        case 2: TLogin::TrayOldMessages(); break;
        case 3: TLogin::TrayMostRecentMessage(); break;
        case 4: TLogin::TrayUserGroups(); break;
        case 5: TLogin::TrayGroups(); break;
        case 6:
            if (main)
                if (TUser_Action* w = main->OpenBlankUserWindow()) w->SetMessageText(GetClipboardText());
            break;
        case 7:
            if (ui::Login()) ui::Login()->RestoreAndShow();
            break;
        case 8: TMain_Menu::SetMessagesShown(); break;
        case 9:
            if (ui::TDToolWindow* t = ui::DToolWindow()) t->MakeVisible();
            break;
        case 10: TLogin::TrayToDo(); break;
        case 11: TLogin::TrayStateSetInd(0); break;
        case 12: TLogin::TrayStateSetInd(3); break;
        case 13: TLogin::TrayChooseOfflineMessage(); break;
        case 14: TLogin::TrayStateSetInd(2); break;
        case 15: TLogin::TraySearchInstantMessages(); break;
        case 16: TLogin::TraySupportAvailableAllComputers(); break;
        case 17: TLogin::TraySupportAvailableThisComputer(); break;
        case 18: TLogin::TrayStateSetInd2(2); break;
        case 19: TLogin::TrayStateSetInd2(3); break;
        default: break;
    }
}

}  // namespace cl::TMain_Menu
