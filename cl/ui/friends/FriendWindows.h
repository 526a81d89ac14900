// The friend editors' opener; stand-ins for the user and user-group search
// windows, until those windows land: plain forms, registered with the
// controller when one runs, that keep what they were given.
#pragma once

#include "core/records.h"
#include "forms/form.h"
#include "ui/friends/MivraModifyFriend.h"

#include <string>
#include <vector>

namespace cl {

// Stands for the user search window.
class TUserSearch : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
    void SetShowOnline(bool on) { show_online = on; }
    void SetMembers(const std::vector<user>& users) { members = users; }
    void SetInviteMode() { invite_mode = true; }
    bool show_online = false, invite_mode = false;
    std::vector<user> members;
};

// Stands for the user-group search window.
class TUGroupSearch : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
};

namespace TMain {
// The editor for the friend: one already open for the same friend comes
// forward, else a new one shows the friend; the hot-key box takes the focus
// when asked, and a caption given replaces the identity box's.
TModifyFriend* ModifyFriendWindow(const user& u, bool focus_hot_key, const std::string& caption = "");
TUGroupSearch* DoUGroupSearch();
// Until the group search window lands: recorded as "DoGroupSearch" in UserCalls().
void DoGroupSearch();
}  // namespace TMain

namespace TMain_Menu {
// Opens the user search window (not only online users).
TUserSearch* FindUserExecute();
}  // namespace TMain_Menu

// The friend editors and the stand-in windows open now, and their freeing (tests, logout).
std::vector<TModifyFriend*> ModifyFriendWindows();
TUserSearch* UserSearchWindow();
TUGroupSearch* UGroupSearchWindow();
void FreeFriendWindows();

}  // namespace cl
