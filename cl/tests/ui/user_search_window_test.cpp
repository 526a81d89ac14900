// The user and group search windows without a server: the modes and the
// bound windows that pick chosen users, the invitation panel's defaults,
// and the category names after a change of language.
#include "user_calls.h"
#include "app.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/records.h"
#include "core/startconfig.h"
#include "forms/user_action.h"
#include "ui/friends/FriendWindows.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/messages/MivraUserAction.h"
#include "ui/ugroups/UGroup.h"
#include "../reset.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Each test drives one search window without a connection: SetUp makes it, Rows and Select put it
// in the state a reply and a user's clicks would leave, and the test calls its handlers directly.
// The pointer w is not owned here; FreeSearchWindows in TearDown gives the window up, so w must
// not be used after that.
class SearchWindows : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        PrefsReset();
        cltest::ResetUserState();
        // The same host id that Rows gives its users.
        SetMainHostId(1);
        w = TMain_Menu::MakeUserSearch();
    }
    void TearDown() override {
        FreeSearchWindows();
        cltest::ResetUserState();
        cltest::ResetClient();
    }
    // Rows as a reply would have put them.
    void Rows(std::initializer_list<const char*> names) {
        // Ids count up from 10 in the order of the names, so Ann, Bob, Cy become 10, 11 and 12. A
        // second call in one test would start at 10 again and repeat them.
        int uid = 10;
        for (const char* n : names) {
            user u = MakeUser(1, uid++, n);
            u.global_user_name = n;
            // The record and its line are added together, because row n of user_list has to stand
            // for found_users[n].
            w->found_users.push_back(u);
            w->user_list->addItem(n);
        }
    }
    void Select(std::initializer_list<int> rows) {
        // Cleared first so that an earlier selection does not add to this one. The rows must
        // already exist, as item() gives null for a row out of range.
        w->user_list->clearSelection();
        for (int r : rows) w->user_list->item(r)->setSelected(true);
    }
    std::string StatusText() const { return w->status->Panels()[0].text; }
    TUserSearch* w = nullptr;
};

TEST_F(SearchWindows, BindingAMembersEditorLeavesTheOnlineListAndComesBack) {
    w->SetShowOnline(true);
    EXPECT_EQ(w->windowTitle(), "Online Users");
    // isHidden asks about the widget's own flag; isVisible would be false for each child as long
    // as the window itself is not on screen.
    EXPECT_FALSE(w->OnlineButtonsPanel->isHidden());
    EXPECT_TRUE(w->GroupBox1->isHidden());
    TGroupMembers chess;
    chess.title = "Chess";
    w->SetMembers(&chess);
    // Binding the editor switches the online list off, yet the window remembers it: unbinding
    // below brings it back without another SetShowOnline(true).
    EXPECT_FALSE(w->show_online);
    EXPECT_FALSE(w->GroupBox1->isHidden());
    EXPECT_EQ(w->windowTitle(), "Add Users to Chess");
    EXPECT_EQ(w->AddFriends->text(), "Add Selected Users to Chess");
    w->SetMembers(nullptr);
    EXPECT_TRUE(w->show_online) << "the online list comes back";
    // A user-group editor leaves the mode as it is.
    TUGroupForm team;
    team.ugroup_name = "Team";
    w->SetUGroupMembers(&team);
    EXPECT_TRUE(w->show_online);
    w->SetShowOnline(false);
    // The binding outlives the change of mode, so the caption now names the group.
    EXPECT_EQ(w->windowTitle(), "Add Users to Team");
}

TEST_F(SearchWindows, TheBoundWindowTakesTheChosenUsers) {
    Rows({"Ann", "Bob", "Cy"});
    TGroupMembers chess;
    chess.title = "Chess";
    // Bob goes in first and takes index 0, which is why Ann and Cy are expected at 1 and 2 later.
    chess.AddGroupMember(w->found_users[1]);
    w->SetMembers(&chess);
    // A double click on a member already there.
    w->user_list->setCurrentRow(1);
    w->SelectUser();
    EXPECT_EQ(StatusText(), "Bob is already a member of Chess");
    EXPECT_EQ(chess.group_users.size(), 1u);
    // All three selected: the two others are added, in turn.
    Select({0, 1, 2});
    w->AddFriendsClick();
    // Three rows are selected and Bob is skipped as a member: 3 - 1 = 2 are added and reported,
    // and the group grows from 1 to 3.
    ASSERT_EQ(chess.group_users.size(), 3u);
    EXPECT_EQ(chess.group_users[1].u.display, "Ann");
    EXPECT_EQ(chess.group_users[2].u.display, "Cy");
    EXPECT_EQ(StatusText(), "Added 2 new users to Chess");

    TUGroupForm team;
    team.ugroup_name = "Team";
    UGMember defaults;
    defaults.hid = 1;  // new members take the default entry's rights
    team.members.push_back(defaults);
    w->SetUGroupMembers(&team);
    w->user_list->setCurrentRow(2);
    w->SelectUser();
    EXPECT_EQ(StatusText(), "Cy added to Team");
    w->SelectUser();
    EXPECT_EQ(StatusText(), "Cy is already a member of Team");
    // The three rows selected for Chess are still selected; Cy has just joined, so Ann and Bob
    // make the 2.
    w->AddFriendsClick();
    EXPECT_EQ(StatusText(), "Added 2 new users to Team");
    // Without a default entry the group takes nobody, and says why.
    TUGroupForm empty;
    empty.ugroup_name = "Empty";
    w->SetUGroupMembers(&empty);
    w->SelectUser();
    EXPECT_EQ(StatusText(), "Can't find default member");
    w->SetUGroupMembers(&team);

    TUser_Action message;
    w->SetUserAction(&message);
    EXPECT_EQ(w->windowTitle(), "Add Users to message recipients");
    // One binding replaces another: taking the message has let go of both editors.
    EXPECT_EQ(w->group_members, nullptr);
    EXPECT_EQ(w->ugroup_form, nullptr);
    w->AddFriendsClick();
    EXPECT_EQ(StatusText(), "Added 3 users to message recipients");
    EXPECT_EQ(message.recipients.size(), 3u);
    // The search window lives until TearDown, longer than this local message, so the binding is
    // dropped here.
    w->SetUserAction(nullptr);
    EXPECT_EQ(w->windowTitle(), "Search for Users");
}

TEST_F(SearchWindows, AMessageWindowBindsItselfAndComesLooseWhenItGoes) {
    w->SetShowOnline(true);
    // On the heap, because the test deletes it midway to see what the search window does.
    auto* message = new ui::TUserActionWindow;
    message->AddFindUser();
    // AddFindUser reached the window the fixture made, not a second one, so w can be checked
    // directly.
    EXPECT_EQ(w->user_action, message);
    EXPECT_FALSE(w->show_online);
    EXPECT_FALSE(w->isHidden()) << "opened";
    Rows({"Ann"});
    w->user_list->setCurrentRow(0);
    w->SelectUser();
    EXPECT_EQ(StatusText(), "Ann added to message recipients");
    EXPECT_EQ(message->MessageTo->text().toStdString(), "Ann");
    // Deleting the bound window has the effect of unbinding it: the pointer is cleared and the
    // online list returns.
    delete message;
    EXPECT_EQ(w->user_action, nullptr);
    EXPECT_TRUE(w->show_online);
}

TEST_F(SearchWindows, TheInvitationStartsWithoutThePasswordAndTheAddressesAreTheServers) {
    w->show();
    w->InviteButtonClick();
    EXPECT_FALSE(w->InviteBox->isHidden());
    EXPECT_TRUE(w->ResultsPanel->isHidden());
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_FALSE(w->InviteSetPass->isChecked());
    for (ICheckBox* on : {w->InviteCreateAccount, w->InviteMyFriends, w->InviteTheirFriends, w->InviteSetUser})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    EXPECT_FALSE(w->InviteAttachClient->isChecked());
    EXPECT_TRUE(w->InviteTo->isReadOnly());
    EXPECT_TRUE(w->InviteFrom->isReadOnly());
    EXPECT_FALSE(w->InviteSubject->isReadOnly());
    // Cancel folds the panel over the results.
    w->InviteCancel1->click();
    EXPECT_TRUE(w->InviteBox->isHidden());
    EXPECT_FALSE(w->ResultsPanel->isHidden());
    // Opened to invite only: the search form is hidden, and the caption says so.
    w->SetInviteMode();
    EXPECT_TRUE(w->GroupBox1->isHidden());
    EXPECT_EQ(w->windowTitle().toStdString(), std::string("Invite user to join ") + CProgramName());
    // Setting the online mode, even to false, also ends the invite mode and folds its panel.
    w->SetShowOnline(false);
    EXPECT_FALSE(w->invite_mode);
    EXPECT_TRUE(w->InviteBox->isHidden());
}

TEST_F(SearchWindows, AChangeOfLanguageKeepsTheServersCategoryNames) {
    controller_values& c = Controller();
    // Flag and names are set before the window is made, so that its first labels already come from
    // them.
    c.categories_from_server = true;
    const char* names[6] = {"Football", "Jazz", "Linux", "Physics", "Cinema", "Clubs"};
    for (int i = 0; i < 6; i++) c.categories[i] = names[i];
    TGroupSearch* g = TMain::DoGroupSearch();
    ASSERT_TRUE(QTest::qWaitFor([g] { return !g->first_paint; }, 5000));
    // One more turn of the event loop, so that events still pending after the first paint are
    // handled before the labels are read.
    QTest::qWait(0);
    ICheckBox* boxes[6] = {g->cc1, g->cc2, g->cc3, g->cc4, g->cc5, g->cc6};
    for (int i = 0; i < 6; i++) EXPECT_EQ(boxes[i]->text(), names[i]);
    // Texts are set anew here; category i must still label box i, for example "Football" on cc1.
    g->DoLang(0);
    for (int i = 0; i < 6; i++) EXPECT_EQ(boxes[i]->text(), names[i]) << "after the language change";
    // Without a connection the search fails: the buttons come back, nothing listed.
    ASSERT_TRUE(QTest::qWaitFor([g] { return !g->searching; }, 5000));
    EXPECT_TRUE(g->FindButton->isEnabled());
    EXPECT_FALSE(g->MoreButton->isEnabled());
    EXPECT_EQ(g->DiscussionPanel->title(), "Discussions (0)");
}

}  // namespace
