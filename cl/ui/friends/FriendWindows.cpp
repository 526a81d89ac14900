/*
 * Opens the friend editors and the search windows and remembers them through QPointers, which turn
 * null once a window is deleted. An opener finds or makes its form, then hands it to Open or
 * OpenAt, and both fall back on a plain show() when the main form returns a negative index. Friend
 * editors can be open side by side, while a search window is one shared instance.
 */
#include "ui/friends/FriendWindows.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "forms/user_action.h"
#include "ui/main/MivraMain.h"
#include "core/main_calls.h"

#include <QPointer>

namespace cl {

namespace {

// Deleted editors stay here as null entries until FreeFriendWindows clears the list, so the loops
// test the pointer before using it.
std::vector<QPointer<TModifyFriend>> editors;
QPointer<TUserSearch> user_search;
QPointer<TGroupSearch> group_search;
QPointer<TUGroupSearch> ugroup_search;

// Registered and shown by the controller; shown plainly without one.
void Open(TForm* form) {
    if (TMain::OpenWindow(form) < 0) form->show();
}

// At the placement saved for the window, when there is one.
void OpenAt(TForm* form, window_placement local_prefs::*place) {
    ui::TMainForm* main = ui::Main();
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!main || !block) return Open(form);
    // The member pointer picks which saved placement of the block is read, so one function serves
    // both the user and the group search window.
    const window_placement& p = block->*place;
    if (main->OpenWindow(form, p.width, p.height, p.left, p.top, p.state) < 0) form->show();
}

}  // namespace

namespace TMain {

TModifyFriend* ModifyFriendWindow(const user& u, bool focus_hot_key, const std::string& caption) {
    CL_FN("TMain::ModifyFriendWindow");
    TModifyFriend* form = nullptr;
    // An entry with hid and uid both 0 is a new friend and matches no editor, so such a request
    // gets its own window.
    for (const QPointer<TModifyFriend>& e : editors)
        if (e && (u.hid != 0 || u.uid != 0) && SameUser(e->entry, u)) form = e;
    // SetUser is not called again here, so anything typed but not yet saved stays.
    if (form) {
        Open(form);
        form->raise();
        form->activateWindow();
    } else {
        form = new TModifyFriend;
        editors.emplace_back(form);
        Open(form);
        form->SetUser(u);
    }
    form->focus_hot_key = focus_hot_key;
    if (focus_hot_key) MySetFocus(form->HotKey);
    if (!caption.empty()) SetCaption(form->GroupBox2, caption);
    return form;
}

TUGroupSearch* DoUGroupSearch() {
    CL_FN("TMain::DoUGroupSearch");
    if (!ugroup_search) ugroup_search = new TUGroupSearch;
    Open(ugroup_search);
    return ugroup_search;
}

TGroupSearch* DoGroupSearch() {
    CL_FN("TMain::DoGroupSearch");
    if (!group_search) group_search = new TGroupSearch;
    OpenAt(group_search, &local_prefs::group_search_window);
    return group_search;
}

}  // namespace TMain

namespace TMain_Menu {
TUserSearch* MakeUserSearch() {
    if (!user_search) {
        // ClearAll runs just for a new form; a later call gets the window with its earlier state.
        user_search = new TUserSearch;
        user_search->ClearAll();
    }
    return user_search;
}

void OpenUserSearch() { OpenAt(MakeUserSearch(), &local_prefs::user_search_window); }

TUserSearch* FindUserExecute() {
    CL_FN("TMain_Menu::FindUserExecute");
    TUserSearch* w = MakeUserSearch();
    w->SetShowOnline(false);
    w->SetMembers(nullptr);
    OpenUserSearch();
    return w;
}
}  // namespace TMain_Menu

std::vector<TModifyFriend*> ModifyFriendWindows() {
    std::vector<TModifyFriend*> out;
    for (const QPointer<TModifyFriend>& e : editors)
        if (e) out.push_back(e);
    return out;
}
TUserSearch* UserSearchWindow() { return user_search; }
TGroupSearch* GroupSearchWindow() { return group_search; }
TUGroupSearch* UGroupSearchWindow() { return ugroup_search; }

void FreeFriendWindows() {
    // Deleting a form nulls its QPointer but leaves the vector alone, so the loop stays valid;
    // deleting a null entry does nothing.
    for (QPointer<TModifyFriend>& e : editors) delete e.data();
    editors.clear();
    delete ugroup_search.data();
    FreeSearchWindows();
}

void FreeSearchWindows() {
    delete user_search.data();
    delete group_search.data();
}

}  // namespace cl
