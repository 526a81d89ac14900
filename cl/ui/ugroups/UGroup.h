// The user-group editor: one user group of one host (user-group id 0 for a
// group not made yet) with its name, owner, three group options and its
// members with their eight rights. Everything it shows comes from one
// options request and the rights in it are the server's; it saves with
// cmd_ugroup_save (one "mv_" entry per member, removals last) and deletes
// with the same command. One editor per host id and user-group id.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/records.h"
#include "core/ugroup_edit.h"

#include <QMenuBar>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cl {

class MMenuItem;
namespace TMain_Menu {
struct UGroupMemberTarget;
}

class TUGroupForm : public TIForm {
    Q_OBJECT
public:
    explicit TUGroupForm(QWidget* parent = nullptr);
    ~TUGroupForm() override;

    // ---- Called from outside.
    void SetGroup(int hid, int ugid, const std::string& name, bool join);
    bool CanClose();
    void SaveWindowPositionPrefs();
    void DoLang();
    // True when the user was added; false for a member already there and for
    // a group without a default entry (nothing is added then).
    bool AddUser(const user& u);
    bool IsMember(const user& u) const;

    // ---- State.
    int hid = 0, ugid = 0;
    std::string ugroup_name;
    user creator;
    int change_creator = 0;
    std::vector<UGMember> members, saved_members;
    std::vector<int> shown_rows;
    std::vector<user> friends;
    std::vector<ugroup> ugroups;
    std::string member_note;
    bool changed = false, advanced = false, updating_checks = false;
    bool can_change = false, can_choose_advanced = false, can_change_creator = false, can_me_send_to = false;
    bool can_delete_ugroup = false, non_members_can_find = false, is_add_friends = false;
    bool is_restricted_communication = false, change_is_add_friends = false, change_non_members_can_find = false;
    int popup_row = -1;
    std::array<tri_state, kUGroupRights> last_check_states{};

    // ---- Controls.
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Windows1, *Help1;
    IPanel *AllPanel, *NamePanel, *ButtonsPanel, *Buttons2Panel, *Options1, *Options2;
    // What the window holds scrolls where a large font makes it taller than the window.
    IScrollBox* AllScroll;
    ILabel *Label1, *Label2, *Creator, *UGroupSearchLabel;
    IEdit *Name, *SearchText;
    IButton *SearchButton, *AllButton, *SaveButton, *AdvancedButton, *DeleteButton, *SendButton, *AddButton;
    ICheckBox *c_non_members_can_find, *ShowOnlyReceiversCheckbox, *AddAllFriends, *RestrictedCommunication;
    IGroupBox *MembersPanel, *OptionsPanel;
    IListBox* members_list;
    // In the editor's order of the rights: receive, change receive, send to,
    // see, find, view members, remove self, change the group.
    std::array<ICheckBox*, kUGroupRights> rights{};
    ICheckBox *c_receive, *c_can_change_receive, *c_can_send, *c_can_see, *c_can_find, *c_can_view, *c_can_remove,
        *c_can_change;
    IStatusBar* status;

    // ---- Inside the editor.
    void GetOptions(bool join);
    static void GetOptionsCallback(void* context, const std::string& header, const std::string& body);
    void FillEntries();
    void FillMembers(int row);
    void GetMembersCaption();
    void SetAdvancedOptions(bool on);
    void ShowAdvancedChecks();
    void FitChecks();
    void GetUserChecks();
    void c_receiveClick();
    void SetUserChecks();
    void ChangesMade(bool flag);
    void EnableAll(bool flag);
    void DeleteMember(int row);
    void DoCaptions();
    void DoCreatorCaption();
    void ChangeOwner(MMenuItem* item);
    void OwnerMenu(bool over_creator, const QPoint& at);
    void AddButtonClick();
    void AddFriend(MMenuItem* item);
    void AddUGroupGeneral(MMenuItem* item, bool receivers_only);
    void AddOtherUsers();
    void SendButtonClick();
    void members_listMouseDown(Qt::MouseButton button, int x, int y);
    void members_listDblClick();
    void members_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected);
    // Saving and deleting.
    void SaveChanges();
    static void SaveChangesCallback(void* context, const std::string& header, const std::string& body);
    void SaveCurrentMembers();
    void DeleteUGroup();
    static void DeleteUGroupCallback(void* context, const std::string& header, const std::string& body);

    // The mouse and keys of the list and the owner labels (through a filter of their own:
    // the form's filter sees every event of the program).
    bool ControlEvent(QObject* watched, QEvent* e);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Layout();
    // The parts placed in a panel `w` wide and `h` high at least; the
    // height they need at their least.
    int LayoutAt(int w, int h);
    // The rights' columns in the options box `width` wide; its height.
    int LayoutOptions(int width);
    std::vector<int> SelectedPositions() const;
    bool RowsMatch() const;
    ugroup_save_state SaveState() const;
    void ShowNotReceivingHint();
    int lang_window_ = -1;
    int name_panel_height_ = 0;
    bool restricted_allowed_ = true;
    QObject* control_filter_ = nullptr;
    std::shared_ptr<TMain_Menu::UGroupMemberTarget> member_target_;
};

namespace TMain {
// The editors open now (tests, logout).
std::vector<TUGroupForm*> UGroupEditors();
void FreeUGroupEditors();
}  // namespace TMain

}  // namespace cl
