// The user search window: the search form, the online-users list and the
// picker that adds chosen users to a bound window (a group members editor,
// a user-group editor or a message window) instead of the friends list;
// the same window carries the invitation panel. One instance, reached
// through UserSearchWindow() (ui/friends/FriendWindows.h).
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "core/user_search.h"
#include "ui/common/MivraBaseForm.h"

#include <map>
#include <string>
#include <vector>

namespace cl {

class TGroupMembers;
class TUGroupForm;
class TUser_Action;

class TUserSearch : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TUserSearch(QWidget* parent = nullptr);
    ~TUserSearch() override;

    // ---- The search form, the online buttons, the results.
    IGroupBox* GroupBox1;
    IEdit* search_for;
    ICheckBox *is_local, *is_online_only;
    IGroupBox *AgeRangeBox, *GenderBox;
    ILabel *Label2, *Label3;
    IEdit *age_from, *age_to;
    IComboBox* gender;
    IButton *FindButton, *MoreButton, *InviteButton;
    IPanel* OnlineButtonsPanel;
    IButton *RefreshButton, *OnlineFindButton;
    IPanel* Panel2;
    IGroupBox* ResultsPanel;
    IHeaderControl* ResultsHeaders;
    IListBox* user_list;
    IPanel* Panel1;
    IButton* AddFriends;
    IStatusBar* status;
    // ---- The invitation panel: its first page (who) and second (the mail).
    IGroupBox* InviteBox;
    ILabel* InviteLabel;
    IPanel *InvitePanel1, *InvitePanel2;
    ILabel *Label4, *Label5, *Label1, *Label6, *Label7, *Label8;
    IEdit *invite_name, *invite_email, *InviteUserName, *InviteTo, *InviteFrom, *InviteSubject;
    ICheckBox *InviteAttachClient, *InviteCreateAccount, *InviteMyFriends, *InviteTheirFriends, *InviteSetUser,
        *InviteSetPass;
    IButton *InviteNext, *InviteCancel1, *InviteSendEmail, *InviteCancel2;
    IMemo* InviteMessage;

    // ---- State.
    bool search_busy = false;
    std::string total_results = "0";
    TGroupMembers* group_members = nullptr;
    TUGroupForm* ugroup_form = nullptr;
    TUser_Action* user_action = nullptr;
    bool show_online = false, saved_show_online = false;
    bool first_time_pending = true;
    int sort_order = kUserSearchDefaultSort;
    bool invite_mode = false;
    std::string pending_invite_code;
    // Entry i is the user of row i of user_list.
    std::vector<user> found_users;

    // ---- Entries for the rest of the client.
    void SetShowOnline(bool on);
    void SetMembers(TGroupMembers* window);
    void SetUserAction(TUser_Action* window);
    void SetUGroupMembers(TUGroupForm* editor);
    void SetInviteMode();
    void ClearAll();
    void DoLang();
    void DoCaptions();
    void SaveWindowPositionPrefs();
    void CloseStuff(int& allow) override;

    // ---- Searching.
    void Search();
    void OldSearch();
    void UpdateResultCount();
    void CheckArrows();
    void ResultsHeadersSectionClick(int section);
    // ---- Adding and inviting.
    void SelectUser();
    void AddFriendsClick();
    void InviteButtonClick();
    void InviteNextClick();
    void InviteSendEmailClick();
    void InviteCancel1Click();

    // The number of the latest search request; a reply to an earlier one is dropped.
    int search_generation = 0;
    // Requests sent whose replies have not come.
    std::size_t Outstanding() const { return pending_.size(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // What a request is waiting for, by its number (the callback's context).
    struct pending {
        enum Kind { kSearch, kFriends, kInvite, kSend } kind = kSearch;
        int generation = 0;
        std::vector<user> users;  // the friends the request names
    };
    std::map<int, pending> pending_;
    void* Track(pending p);
    static void RequestDone(void* context, const std::string& header, const std::string& body);
    void SearchCallBack(const pending& p, const std::string& header, const std::string& body);
    void AddFriendsCallback(const pending& p, const std::string& header, const std::string& body);
    void InviteNextCallback(const std::string& header, const std::string& body);
    void SendEmailCallback(const std::string& header, const std::string& body);

    void MakeControls();
    void MakeInviteControls();
    void FormCreate();
    void FormShow();
    void FoldInvitation();
    // A members editor or a message window bound switches to the search form;
    // unbound, the mode before it comes back.
    void SwitchForBinding(const void* bound, const void* window);
    // At most one window is bound; the captions follow it.
    void BindTargets(TGroupMembers* members, TUGroupForm* editor, TUser_Action* message);
    void DrawRow(QPainter& canvas, int index, const QRect& r, bool selected);
    void ListMouseDown(const QPoint& at);
    user_search_form Form() const;
    SearchTarget Target() const;
    std::string TargetName() const;
};

}  // namespace cl
