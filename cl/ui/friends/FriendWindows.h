// The openers of the friend editor and the search windows.
#pragma once

#include "core/records.h"
#include "forms/form.h"
#include "ui/search/MivraGroupSearch.h"
#include "ui/search/MivraUGroupSearch.h"
#include "ui/search/MivraUserSearch.h"
#include "ui/friends/MivraModifyFriend.h"

#include <string>
#include <vector>

namespace cl {

namespace TMain {
// The editor for the friend: one already open for the same friend comes
// forward, else a new one shows the friend; the hot-key box takes the focus
// when asked, and a caption given replaces the identity box's.
TModifyFriend* ModifyFriendWindow(const user& u, bool focus_hot_key, const std::string& caption = "");
// The user-group search window, made on first use, opened at the default placement.
TUGroupSearch* DoUGroupSearch();
// The group search window, made on first use, opened at its saved placement.
TGroupSearch* DoGroupSearch();
}  // namespace TMain

namespace TMain_Menu {
// The user search window, made on first use (not shown).
TUserSearch* MakeUserSearch();
// Opens it at its saved placement.
void OpenUserSearch();
// The search form with no bound window, opened.
TUserSearch* FindUserExecute();
}  // namespace TMain_Menu

// The friend editors and the search windows open now, and their freeing (tests, logout).
std::vector<TModifyFriend*> ModifyFriendWindows();
TUserSearch* UserSearchWindow();
TGroupSearch* GroupSearchWindow();
TUGroupSearch* UGroupSearchWindow();
void FreeFriendWindows();
// The search windows go with the login they served (made again on demand).
void FreeSearchWindows();

}  // namespace cl
