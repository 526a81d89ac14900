// The members editor of one chat room or discussion group: the members page
// by page from the server, their eight rights set over a selection with
// three-state boxes, members added from friends, user groups, the user
// search or the user pop-up menu, removals, and one request that saves it
// all. One window per group, opened by TMain::NewMembersWindow.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/group_members.h"
#include "forms/user_action.h"
#include "ui/common/MivraBaseForm.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cl {

namespace TMain_Menu {
struct UGroupMemberTarget;
}

class TGroupMembers : public ui::TMivraForm, public MembersPopupTarget {
    Q_OBJECT
public:
    explicit TGroupMembers(QWidget* parent = nullptr);
    ~TGroupMembers() override;

    IGroupBox* GroupBox1;
    IPanel* Panel1;
    IEdit* SearchFor;
    IButton *SearchButton, *MoreButton;
    IListBox* user_list;
    IGroupBox* CheckBoxGroup;
    IPanel *IPanel2, *IPanel1;
    ICheckBox *Banned, *CanModifyGroup, *CanPost, *CanAdd, *CanModerate, *AutoOpen, *IMPosts, *EmailPosts;
    IGroupBox* GroupBox2;
    IButton *AddUserButton, *DeleteUserButton, *SaveButton;
    IStatusBar* status2;

    // ---- State (title and popup_user: MembersPopupTarget).
    std::vector<group_user> group_users;
    std::vector<int> group_users_index;  // row -> position in group_users
    std::vector<user_id> saved_ids;
    std::vector<user> friends;
    std::vector<ugroup> ugroups;
    int hid = 0, gid = 0;
    bool is_chat = false;
    int page_num = 0;
    bool get_more = false;
    bool updating_checks = false;
    bool changed = false;
    // A save is on its way: every edit waits for its answer.
    bool saving = false;
    member_boxes last_check_states{};

    // ---- For the controller, the user search and the pop-up menu.
    void SetGroup(int hid, int gid, const std::string& title, bool is_chat);
    bool IsMember(const user& u) const override;
    bool AddGroupMember(const user& u);
    void RemoveGroupMember(const user& u);
    void TitleChange(const std::string& title);
    bool CanClose();
    void SaveWindowPositionPrefs();
    void DoLang(bool flag = true);
    void DoCaptions();
    void CloseStuff(int& allow) override;

    // ---- Inside the window (public for tests).
    void GetMembers();
    void SetData(const std::string& body);
    void EnableAll(bool on);
    void ClearUsers();
    void AddToVisualList();
    void SaveCurrentMembers();
    void UpdateMemCaption();
    int UserIndex(const user& u) const;
    int UserIndex(int hid, int uid) const;
    bool AddGroupUser(const user& u, const member_flags& flags, bool with_row);
    void GetUserChecks();
    void SetUserChecks();
    void CanModifyGroupClick();
    void SaveButtonClick();
    void DeleteUserButtonClick();
    void AddUserButtonClick();
    void AddFriend(MMenuItem* sender);
    void AddUGroupGeneral(MMenuItem* sender, bool just_receivers);
    void AddOthers();
    void DoNewSearch(bool more);
    // The eight boxes in flag order.
    std::array<ICheckBox*, kMemberFlags> Boxes() const;
    // The number of the load or save this window waits for (0: none).
    int load_request = 0, save_request = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    static void RequestDone(void* context, const std::string& header, const std::string& body);
    void GetMembersCallback(const std::string& header, const std::string& body);
    void SetMembersCallback(const std::string& header, const std::string& body);
    void MakeControls();
    void FormCreate();
    void DrawRow(QPainter& canvas, int index, const QRect& r, bool selected);
    void ListMouseDown(const QPoint& at);
    void ListDblClick();
    std::vector<int> SelectedPositions() const;
    bool ListInStep(const char* what);
    void log(const std::string& text);
    std::shared_ptr<TMain_Menu::UGroupMemberTarget> ugroup_target_;
};

namespace TMain {
// The members window of the group: the open one comes forward, else a new one
// opens at its saved placement and loads the members; none for host or group -1.
TGroupMembers* NewMembersWindow(int hid, int gid, const std::string& title, bool is_chat);
// The open members window of the group takes the new title; false when none is open.
bool MembersTitleChange(int hid, int gid, const std::string& title);
// Closes the group's members window through the controller (which may ask about
// unsaved changes); true when none is open or it closed.
bool CloseMembersWindow(int hid, int gid);
}  // namespace TMain

// The members windows open now, and their freeing (tests, logout).
std::vector<TGroupMembers*> MembersWindows();
void FreeMembersWindows();

}  // namespace cl
