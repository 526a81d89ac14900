// The group editor: creates a chat room or a discussion group, or changes
// and deletes one. One class for both kinds; the chat flag given when the
// window is made picks the half of the form shown and the request words.
#pragma once

#include <functional>

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "ui/common/MivraBaseForm.h"

#include <string>
#include <vector>

namespace cl {

class TCreateGroup : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TCreateGroup(QWidget* owner = nullptr);
    ~TCreateGroup() override;

    bool changed = false;
    std::string title;
    int hid = -1;
    int gid = -1;
    bool is_chat = false;

    IStatusBar* status2;
    IPanel *Panel2, *ChatPanel, *DiscussionPanel, *IPanel1;
    IButton *CreateButton, *MembersButton, *GoToGroupButton, *DeleteGroupButton, *UGroupButton;
    ILabel *GroupID, *Label1, *usenetLabel, *store_label, *Label5, *UGroupLabel;
    IPageControl* Tabs;
    ITabSheet *GeneralTab, *IntroTab;
    IScrollBox* GeneralScroll;
    QWidget* GeneralPage;
    IGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
    IEdit *dtitle, *usenet, *ctitle, *UGroup;
    IMemo* Introduction;
    IComboBox* days;
    ICheckBox *ispull, *ispullonly, *isnntp, *ismoderated, *isprivate, *isworld, *DefaultPost, *isratings, *AutoSub,
        *AutoOpen;
    ICheckBox *issports, *ismusic, *iscomputers, *isscience, *isfilm, *issocial;
    ICheckBox *c_private, *c_world_wide, *c_persistent, *c_default_post, *c_autosub, *c_auto_open, *c_moderated,
        *c_encrypted;

    void NewWindow(bool chat);
    void NewGroup();
    void ExistingGroup(int group_id);
    bool CanClose();
    void OpenStuff() override;
    void DoLang(bool first_time = false);
    void DoCaptions();

    std::string GetTitle() const;
    void ClearAll();
    void GroupIDCaption();
    void EnableButtons(bool on);
    void AutoSubEnabledCheck();
    void SaveChanges();
    void DeleteGroupButtonClick();
    void MembersButtonClick();
    void GoToGroupButtonClick();
    void UGroupButtonMouseDown();
    void dtitleChange();

    static void LoadGroupCallback(void* context, const std::string& header, const std::string& body);
    static void SaveCallback(void* context, const std::string& header, const std::string& body);
    static void DeleteGroupCallback(void* context, const std::string& header, const std::string& body);

private:
    std::vector<ICheckBox*> AllBoxes() const;
    // Stacks the shown boxes and sizes the window to the shown half.
    void FitPanels();
    // The halves and the user-group panel fill the width of the page's view.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void FollowPage();
    int lang_window_ = -1;
};

namespace TMain {
// The editor of that group (both ids not -1) comes forward when open; else a
// new editor of the kind is made and opened.
// `fill` readies a new editor's rows before it shows (NewGroup): sized once
// shown, a window the window manager had just framed went out at the size it
// had and was put back by its frame's border and title bar, past the work
// area's edge, until its next fit.
TCreateGroup* NewCreateGroupWindow(int hid, int gid, bool is_chat,
                                   const std::function<void(TCreateGroup*)>& fill = {});
// The "modify" actions: the group's editor, loaded when newly made.
void ModifyGroupWindow(int hid, int gid, bool is_chat);
// The group editors open now (tests, logout).
std::vector<TCreateGroup*> CreateGroupWindows();
}  // namespace TMain

}  // namespace cl
