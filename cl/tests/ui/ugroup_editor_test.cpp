// The user-group editor on a loaded reply: captions and rows, the right
// boxes over a selection, clicks in the list, the questions it asks (the
// cautious answer is the first button) and the save reply's id.
#include "app.h"
#include "core/controller.h"
#include "core/main_calls.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "popup_captions.h"
#include "ui/ugroups/UGroup.h"
#include "widgets.h"
#include "../reset.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Hands ready-made replies to the static callbacks of TUGroupForm and works the form with clicks,
// keys and direct calls. The fixture shows group 4 of host 1 and loads the reply below, so a test
// starts with Alice, Bob, Cy and the default entry at members 0 to 3. List rows follow the mode,
// filter and search, and match those indexes only while nothing is left out ahead of them. There
// is no connection, so a request the form sends fails, and the tests check that its buttons
// recover.
const char* const kOk = "HTTP/1.0 200";

// Alice receives and is fixed; Bob does not receive and his receive box may
// be changed; Cy is a member of another host; the default entry last.
const char* const kReply =
    "result success\n"
    "creator 1:1:Alice\n"
    "can_change true\n"
    "can_choose_advanced true\n"
    "can_delete_ugroup true\n"
    "can_change_creator true\n"
    "can_me_send_to 1\n"
    "member 1:1:Alice:alice-localhost\n"
    "member_options 0:1:0:0:0:0:0:0:0:0:0:0:0\n"
    "member 1:2:Bob:bob-localhost\n"
    "member_options 1:0:0:0:0:0:0:0:0:1:0:0:0\n"
    "member 2:7:Cy:cy-remote\n"
    "member_options 1:1:0:0:0:0:0:0:0:1:0:0:0\n"
    "member 1:0:New Members:\n"
    "member_options 0:1:0:0:0:0:0:0:0:1:1:1:1\n";

class UGroupEditor : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        f = new TUGroupForm;
        f->resize(460, 440);
        f->show();
        // The group is set before the reply is handed over, as in a real load; the reply itself
        // does not contain the group's id.
        f->SetGroup(1, 4, "Sales", false);
        TUGroupForm::GetOptionsCallback(f, kOk, kReply);
    }
    void TearDown() override {
        // The forms are made with a plain new and not deleted by the tests; this call is what
        // clears them away before the popup menu and the client state go.
        TMain::FreeUGroupEditors();
        PopupFree();
        cltest::ResetClient();
    }
    std::string Status() const { return f->status->Panels()[0].text; }
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < f->members_list->count(); i++) out.push_back(StdStr(f->members_list->item(i)->text()));
        return out;
    }
    // A point in the viewport at a chosen x and the row's middle height, which lets a test aim at
    // either side of the receive box's edge.
    QPoint RowAt(int row, int x) const {
        return QPoint(x, f->members_list->visualItemRect(f->members_list->item(row)).center().y());
    }
    // Changes the selection only. The current row, which the Delete key goes by, has to be set
    // separately.
    void Select(std::initializer_list<int> rows) {
        f->members_list->clearSelection();
        for (int r : rows) f->members_list->item(r)->setSelected(true);
    }
    TUGroupForm* f = nullptr;
};

TEST_F(UGroupEditor, TheReplyFillsCaptionsAndTheListFollowsModeFilterAndSearch) {
    EXPECT_EQ(StdStr(f->windowTitle()), "User Group \"Sales\"");
    EXPECT_EQ(Caption(f->Creator), "Alice    User Group ID: 1-4");
    EXPECT_TRUE(f->NamePanel->isVisibleTo(f));
    EXPECT_FALSE(f->SaveButton->isEnabled()) << "nothing changed yet";
    // Simple mode with the receivers filter: the default entry and Bob are left out.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice", "Cy"}));
    // The default entry is in neither number: three real members, of whom Alice and Cy are listed.
    EXPECT_EQ(Caption(f->MembersPanel), "Members (2/3) (Checked members receive messages)");
    QTest::mouseClick(f->AdvancedButton, Qt::LeftButton);
    EXPECT_TRUE(f->OptionsPanel->isVisibleTo(f));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice", "Cy", "New Members"}));
    QTest::mouseClick(f->AllButton, Qt::LeftButton);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice", "Bob", "Cy", "New Members"}));
    // Four rows are listed now, yet the count stays at three because "New Members" is not a
    // person.
    EXPECT_EQ(Caption(f->MembersPanel), "Members (3/3)");
    QTest::keyClicks(f->SearchText, "BO");
    // The search is applied on Return, and it ignores case: "BO" finds Bob.
    QTest::keyClick(f->SearchText, Qt::Key_Return);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob"}));
    EXPECT_FALSE(f->changed) << "modes, filter and search change nothing";
}

TEST_F(UGroupEditor, ARightBoxOverAMixedSelectionIsGreyAndClicksTickThenClearEveryone) {
    // Advanced mode and the full list together show every entry, so rows and members have the same
    // indexes in this test.
    QTest::mouseClick(f->AdvancedButton, Qt::LeftButton);
    QTest::mouseClick(f->AllButton, Qt::LeftButton);
    Select({1, 2});  // Bob does not receive, Cy does; both may be changed
    EXPECT_EQ(f->c_receive->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(f->c_receive->isEnabled());
    EXPECT_FALSE(f->c_can_see->isEnabled());
    EXPECT_EQ(Caption(f->OptionsPanel), "Bob, Cy");
    // From the grey state the first click ticks everyone, Bob included; only the next one clears
    // them all.
    QTest::mouseClick(f->c_receive, Qt::LeftButton);
    EXPECT_EQ(f->c_receive->checkState(), Qt::Checked);
    // A click writes to the selected members at once, before any save.
    EXPECT_TRUE(f->members[1].c_receive && f->members[2].c_receive);
    EXPECT_TRUE(f->SaveButton->isEnabled());
    QTest::mouseClick(f->c_receive, Qt::LeftButton);
    EXPECT_EQ(f->c_receive->checkState(), Qt::Unchecked);
    EXPECT_FALSE(f->members[1].c_receive || f->members[2].c_receive);
    // Alice's receive box may not be changed: with her in the selection it is off.
    Select({0, 1});
    // One member who may not be changed is enough to disable the box for the whole selection,
    // although Bob alone could be changed.
    EXPECT_FALSE(f->c_receive->isEnabled());
    f->members_list->clearSelection();
    EXPECT_EQ(Caption(f->OptionsPanel), "No Users Selected");
    // With nobody selected the boxes must not keep the last selection's ticks.
    for (ICheckBox* b : f->rights) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->checkState(), Qt::Unchecked);
    }
}

TEST_F(UGroupEditor, TheListsReceiveBoxAndDeleteKeyTouchOnlyWhatTheyMay) {
    QTest::mouseClick(f->AllButton, Qt::LeftButton);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Alice", "Bob", "Cy"}));
    QWidget* port = f->members_list->viewport();
    // The two clicks on Bob's row mark the edge of the box: x = 13 is already outside it, x = 12
    // still inside.
    QTest::mouseClick(port, Qt::LeftButton, {}, RowAt(1, 13));
    EXPECT_FALSE(f->members[1].c_receive) << "right of the box only selects";
    QTest::mouseClick(port, Qt::LeftButton, {}, RowAt(1, 12));
    EXPECT_TRUE(f->members[1].c_receive);
    QTest::mouseClick(port, Qt::LeftButton, {}, RowAt(0, 7));
    EXPECT_TRUE(f->members[0].c_receive) << "Alice's box may not be changed";
    // Delete takes the current row only, and never a member that may not be removed.
    Select({0, 2});
    // The Select flag makes Cy current without dropping Alice from the selection, so two rows are
    // selected and only the current one is deleted.
    f->members_list->setCurrentRow(2, QItemSelectionModel::Select);
    QTest::keyClick(f->members_list, Qt::Key_Delete);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice", "Bob"}));
    // Alice is now current, and the same key leaves her in the list.
    f->members_list->setCurrentRow(0);
    QTest::keyClick(f->members_list, Qt::Key_Delete);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice", "Bob"}));
}

TEST_F(UGroupEditor, QuestionsTakeTheFirstButtonAsTheCautiousAnswer) {
    // Unsaved changes are what makes CanClose ask at all.
    f->ChangesMade(true);
    {
        // Answers every question in this block with button 0 and records what was asked. The block
        // ends before the second set of answers is put in place.
        cltest::ModalAnswers first({0, ""});
        EXPECT_FALSE(f->CanClose());
        f->DeleteUGroup();
        EXPECT_TRUE(f->DeleteButton->isEnabled()) << "\"&No\" sends nothing";
        EXPECT_TRUE(f->AllPanel->isEnabled());
        ASSERT_EQ(first.asked.size(), 2u);
        EXPECT_EQ(first.asked[0].text, "Changes have not been saved");
        EXPECT_EQ(first.asked[1].text, "Are you sure you want to permanently delete this user group");
    }
    // Button 1 is the confirming answer to both questions: the form may close, and the deletion
    // goes ahead to the request.
    cltest::ModalAnswers second({1, ""});
    EXPECT_TRUE(f->CanClose());
    f->DeleteUGroup();
    // Without a connection the request fails: the buttons come back as they were.
    EXPECT_TRUE(f->DeleteButton->isEnabled());
    EXPECT_TRUE(f->SaveButton->isEnabled());
}

TEST_F(UGroupEditor, AddingNeedsTheDefaultEntryAndTheOwnerMenuListsOnlyTheHostsMembers) {
    user dan = MakeUser(1, 9, "Dan");
    EXPECT_TRUE(f->AddUser(dan));
    EXPECT_TRUE(f->changed);
    // Dan is already a member, so the second call adds nothing and returns false.
    EXPECT_FALSE(f->AddUser(dan));
    // New members take their rights from the entry with uid 0. Eve is not yet in the group, so her
    // refusal can only come from the missing entry.
    std::erase_if(f->members, [](const UGMember& m) { return m.uid == 0; });
    EXPECT_FALSE(f->AddUser(MakeUser(1, 10, "Eve")));
    EXPECT_EQ(Status(), "Can't find default member");

    f->OwnerMenu(false, QPoint(5, 5));
    // Cy belongs to host 2 and is left out, while Dan, added a moment ago and not saved, is
    // offered.
    EXPECT_EQ(cltest::Top(), (std::vector<std::string>{"Change user group owner>", "Alice", "Bob", "Dan", "<"}));
    SharedPopupMenu()->hide();
    // Item 1 of the submenu is Bob, after Alice at 0. The check for an empty menu keeps a failed
    // popup from being indexed.
    MMenuItem* bob = cltest::Top().empty() ? nullptr : MenuItems(SharedPopupMenu())[0]->Items()[1];
    ASSERT_TRUE(bob);
    bob->trigger();
    // The choice is held as a uid until the group is saved, but the caption names the new owner
    // straight away.
    EXPECT_EQ(f->change_creator, 2);
    EXPECT_EQ(Caption(f->Creator), "Bob    User Group ID: 1-4");
}

TEST_F(UGroupEditor, ASaveReplyGivesANewGroupItsPositiveIdOnly) {
    // The 99 is ignored because the form already has an id; only a form with ugid 0 takes one from
    // a save reply.
    TUGroupForm::SaveChangesCallback(f, kOk, "result success\nmessage 99\n");
    EXPECT_EQ(f->ugid, 4) << "a known group keeps its id";
    auto* fresh = new TUGroupForm;
    fresh->SetGroup(1, 0, "", false);
    EXPECT_EQ(StdStr(fresh->windowTitle()), "Create New User Group");
    TUGroupForm::GetOptionsCallback(fresh, kOk, kReply);
    fresh->Name->setText("Sales");
    // The button must come back after the failure so that the user can try again.
    fresh->SaveChanges();  // fails without a connection
    EXPECT_TRUE(fresh->SaveButton->isEnabled());
    // A message that is no number leaves the group new, still with id 0; the 12 in the next reply
    // is accepted.
    TUGroupForm::SaveChangesCallback(fresh, kOk, "result success\nmessage x\n");
    EXPECT_EQ(fresh->ugid, 0);
    TUGroupForm::SaveChangesCallback(fresh, kOk, "result success\nmessage 12\n");
    EXPECT_EQ(fresh->ugid, 12);
    // The title comes from the name typed above, as SetGroup was given an empty one.
    EXPECT_EQ(StdStr(fresh->windowTitle()), "User Group \"Sales\"");
    EXPECT_TRUE(fresh->SendButton->isEnabled());
    EXPECT_FALSE(fresh->SaveButton->isEnabled());
    EXPECT_NE(Caption(fresh->Creator).find("User Group ID: 1-12"), std::string::npos) << Caption(fresh->Creator);
}

}  // namespace

// The advanced options' captions are whole again once the form is wide
// enough, after a layout at a width that broke them into lines.
TEST_F(UGroupEditor, TheAdvancedChecksGrowBackWhenTheFormWidensAfterANarrowLayout) {
    f->SetAdvancedOptions(true);
    // The first width gives the unbroken captions, the second forces them into lines, and the
    // return to 700 shows that the breaks do not stay behind.
    for (const int width : {700, 300, 700}) {
        SCOPED_TRACE(width);
        f->resize(width, f->height());
        // Lets the pending layout work run, so the widths below belong to the new size.
        QApplication::processEvents();
        for (QCheckBox* b : {f->c_non_members_can_find, f->ShowOnlyReceiversCheckbox, f->AddAllFriends}) {
            SCOPED_TRACE(StdStr(b->text()));
            ASSERT_TRUE(b->isVisibleTo(f));
            const int room = f->AllPanel->width() - b->x();
            EXPECT_LE(b->width(), room);
            // A box is as wide as it wants to be unless the panel ends first. With a hint of 250
            // and room for 400 the width must lie between 250 and 400; with room for 200 it must
            // be exactly 200.
            EXPECT_GE(b->width(), std::min(b->sizeHint().width(), room));
            if (width == 700) EXPECT_FALSE(b->text().contains('\n'));
        }
    }
}
