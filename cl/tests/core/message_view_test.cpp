/*
 * Checks which messages the list shows, in what order, and what happens to selection and focus
 * when the rows change. A test puts records into the global message list with MessagesAdd, sets
 * the view, search or user in controls, and then either asks the filter directly through Shown or
 * builds the rows with SetMessages and reads them back with RowMids. The list box is a fake whose
 * item count, focus and selection can be set and compared. Sort mode, preferences, folders and row
 * state are globals shared with the code under test.
 */
#include "core/message_view.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/prefs.h"

#include "message_records.h"

#include <gtest/gtest.h>

#include <set>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using cltest::FakeListBox;

// The body carries the mid, so records differ in their text unless a test overrides it.
message received(int mid, bool read, const std::string& from = "Bob") {
    message m = cltest::message_record(mid, 0, read, from);
    m.body = "body " + std::to_string(mid);
    return m;
}

// Built from a received record with "ann" as the sender; msg_type 1 and the recipient turn it into
// a sent one.
message sent(int mid, bool read, const std::string& to = "Cy") {
    message m = received(mid, read, "ann");
    m.msg_type = 1;
    m.to_display = to;
    return m;
}

// The view the hooks report is the test's.
class MessageView : public cltest::MessageListTest {
protected:
    message_view_controls controls;
    void SetUp() override {
        MessageListTest::SetUp();
        // The lambda hands out a copy at the time of the call, so a test may change controls
        // between two calls and the next one sees the change.
        MessageViewHooks().view_controls = [this] { return controls; };
    }
    // The mids of the rows, in order.
    std::vector<int> RowMids() {
        std::vector<int> out;
        const message_list_state& s = MessageListState();
        // message_rows holds indexes into messages, not mids, and just the first message_row_count
        // entries count. One message may stand in two rows.
        for (int r = 0; r < s.message_row_count; r++) out.push_back(messages[s.message_rows[r]]->mid);
        return out;
    }
    // The mids ShouldShowMessage passes, in list order, blank-separated.
    std::string Shown() {
        // Must run again after a change of controls: it works out the search state, such as
        // search_active and the word count, before the messages are tested one by one.
        ShouldShowMessagePrepare();
        std::string out;
        for (int i = 0; i < messages_len; i++)
            if (ShouldShowMessage(*messages[i])) out += (out.empty() ? "" : " ") + std::to_string(messages[i]->mid);
        return out;
    }
};

TEST_F(MessageView, EachViewListsItsKindsAndTheTrashOnlyInTrashViews) {
    // List types from 13 on pick a folder by its position: 13 is the first entry, "Work", whose id
    // 7 mid 10 carries. 14 would need a second folder.
    LoginItemsState().folders = {{"Work", 7}};
    message m;
    MessagesAdd(received(1, false));  // unread received
    MessagesAdd(received(2, true));   // read received
    m = received(3, true);
    m.is_marked = true;
    MessagesAdd(m);
    MessagesAdd(sent(4, true));   // read sent
    MessagesAdd(sent(5, false));  // unread sent
    m = received(6, true);
    m.msg_type = 3;  // draft
    MessagesAdd(m);
    m = received(7, true);
    m.msg_type = 4;  // a reminder the user set for himself
    // Splits the reminders: with this flag mid 7 is listed beside the sent messages in view 6,
    // while mid 8 without it is listed beside the received ones in views 4 and 5. View 8 takes
    // both.
    m.is_sent_reminder = true;
    MessagesAdd(m);
    m = received(8, true);
    m.msg_type = 4;  // a reminder from another user
    MessagesAdd(m);
    // Left unread on purpose: it must still be missing from the unread view 1 and turn up in views
    // 10 and 11 alone.
    m = received(9, false);
    m.is_trash = true;
    MessagesAdd(m);
    m = received(10, true);
    m.folder_id = 7;
    MessagesAdd(m);
    // Neighbouring views differ by few messages, which shows what each one tests. View 4 gives "1
    // 2 3 8 10" and view 5 the same without 10, the one in a folder. View 3 lacks just the read
    // sent message 4 and the trash 9. View 0 also drops 2 and 10, which are read, received and
    // unmarked.
    struct Row {
        int view;
        const char* shown;
    } rows[] = {
        {0, "1 3 5 6 7 8"},          {1, "1"},
        {2, "3"},                    {3, "1 2 3 5 6 7 8 10"},
        {4, "1 2 3 8 10"},           {5, "1 2 3 8"},
        {6, "4 5 7"},                {7, "6"},
        {8, "7 8"},                  {9, "1 2 3 4 5 6 7 8 10"},
        {10, "9"},                   {11, "1 2 3 4 5 6 7 8 9 10"},
        {12, "1 2 3 4 5 6 7 8 10"},  {13, "10"},
        {14, ""},  // past the folders: no folder to match
    };
    for (const Row& r : rows) {
        controls.list_type = r.view;
        EXPECT_EQ(Shown(), r.shown) << "view " << r.view;
    }
}

TEST_F(MessageView, SearchWordsPhrasesAndTheOrForm) {
    LoginItemsState().folders = {{"Projects", 4}};
    message m = received(1, true);
    m.body = "the cat sat";
    MessagesAdd(m);
    m = received(2, true);
    // Has both words, but apart and in the other order: "cat dog" as two words finds it, the
    // quoted phrase does not.
    m.body = "a dog and a cat";
    MessagesAdd(m);
    m = received(3, true);
    // The words are in the subject alone and in capitals, so a hit proves that the subject is
    // searched and case is ignored.
    m.subject = "Cat Dog";
    m.body = "nothing";
    MessagesAdd(m);
    m = received(4, true);
    m.body = "fish or chips";
    m.folder_id = 4;
    MessagesAdd(m);
    m = received(5, true);
    // One file here and two in the next message: "attachment" is also part of "attachments" and
    // finds both, while the plural finds just the message with two.
    m.attachments = {{"a.txt", "10", false, 0}};
    MessagesAdd(m);
    m = received(6, true);
    m.attachments = {{"b.txt", "", false, 0}, {"c.png", "3 KB", false, 0}};
    MessagesAdd(m);
    // View 9 lists everything outside the trash, so the search text alone decides the rows.
    controls.list_type = 9;
    struct Row {
        const char* search;
        const char* shown;
    } rows[] = {
        {"", "1 2 3 4 5 6"},
        {"OR", "1 2 3 4 5 6"},     // OR alone leaves no word: no search
        {"cat dog", "2 3"},        // every word
        {"OR cat fish", "1 2 3 4"},  // any word
        {"or fish", "4"},          // lower-case "or" is a word to find
        {"\"cat dog\"", "3"},      // a phrase only side by side
        {"\"dog and\"", "2"},
        {"projects", "4"},         // the folder's name
        {"attachment", "5 6"},
        {"attachments", "6"},
        {"c.PNG", "6"},
        {"CAT", "1 2 3"},
        {"bob", "1 2 3 4 5 6"},    // the sender's name
    };
    for (const Row& r : rows) {
        controls.search_for = r.search;
        EXPECT_EQ(Shown(), r.shown) << "search [" << r.search << "]";
    }
    controls.search_for = "OR";
    ShouldShowMessagePrepare();
    // The search counts as active since the box is not empty, yet has no words. The filter must
    // treat that as a match, as the second row above shows, or the list would go blank.
    EXPECT_TRUE(MessageListState().search_active);
    EXPECT_EQ(MessageListState().search_word_count, 0);
}

TEST_F(MessageView, TheUserSelectorMatchesSenderAndRecipients) {
    user cy;
    cy.hid = 1;
    cy.uid = 3;
    cy.display = "Cy";
    MessageListState().message_users = {cy};
    message m = received(1, true, "Cy");
    m.from.uid = 3;
    MessagesAdd(m);                 // from Cy
    MessagesAdd(received(2, true));  // from Bob
    m = sent(3, true, "Cy");
    m.real_to_uid = "3";
    MessagesAdd(m);  // to Cy
    m = sent(4, true, "Bob");
    // Goes to Bob, so the Cy put into from below is the one thing that could let this message
    // through the filter.
    m.real_to_uid = "2";
    m.from = cy;  // a sent message's from does not count
    MessagesAdd(m);
    controls.list_type = 9;
    // Counts from 1, as item 0 of the drop-down is "All Users": 1 picks message_users[0].
    controls.list_from = 1;
    EXPECT_EQ(Shown(), "1 3");
}

TEST_F(MessageView, EqualSortKeysPutNewerFirstInModeOneAndOlderFirstInModeTwo) {
    MessagesAdd(received(1, true, "Bob"));
    MessagesAdd(received(2, true, "amy"));
    MessagesAdd(received(3, true, "bob"));  // the same key as 1: case is ignored
    MessagesAdd(received(4, true, "Cy"));
    controls.list_type = 9;
    message_sort_mode = 1;
    SetMessages();
    EXPECT_EQ(RowMids(), (std::vector<int>{2, 3, 1, 4}));
    // The exact reverse of mode 1, ties included: 2, 3, 1, 4 becomes 4, 1, 3, 2.
    message_sort_mode = 2;
    SetMessages();
    EXPECT_EQ(RowMids(), (std::vector<int>{4, 1, 3, 2}));
}

TEST_F(MessageView, MessageModesSortByFolderAttachmentAndText) {
    LoginItemsState().folders = {{"Zed", 2}};
    message m = received(1, true);
    m.body = "beta";
    MessagesAdd(m);
    m = received(2, true);
    m.body = "alpha";
    m.folder_id = 2;  // "Zed/ alpha"
    MessagesAdd(m);
    m = received(3, true);
    m.body = "zzz";
    m.attachments = {{"x.txt", "", false, 0}};  // "Attachment: x.txt  "
    MessagesAdd(m);
    controls.list_type = 9;
    message_sort_mode = 3;
    SetMessages();
    // The keys begin with "Attachment", "beta" and "Zed/". Ignoring case that gives 3, 1, 2;
    // comparing capitals first would put 2 before 1, and the bodies alone would give 2, 1, 3.
    EXPECT_EQ(RowMids(), (std::vector<int>{3, 1, 2}));
    message_sort_mode = 4;
    SetMessages();
    EXPECT_EQ(RowMids(), (std::vector<int>{2, 1, 3}));
}

TEST_F(MessageView, UnreadComeFirstInBothArrivalOrders) {
    // mids 1..6: 2 and 5 unread.
    for (int mid = 1; mid <= 6; mid++) MessagesAdd(received(mid, mid != 2 && mid != 5));
    controls.list_type = 4;
    Prefs().recent_first = true;
    SetMessages();
    // The unread 5 and 2 lead, then the read 6, 4, 3, 1, newest first in both groups. With
    // recent_first off the whole list is mirrored.
    EXPECT_EQ(RowMids(), (std::vector<int>{5, 2, 6, 4, 3, 1}));
    Prefs().recent_first = false;
    SetMessages();
    // Read ones oldest first on top, then the unread oldest first: the
    // newest unread is the last row.
    EXPECT_EQ(RowMids(), (std::vector<int>{1, 3, 4, 6, 2, 5}));
    EXPECT_EQ(box.Count(), 6) << "one item per row";
    EXPECT_EQ(box.updates, 0) << "every BeginUpdate has its EndUpdate";
}

TEST_F(MessageView, TheRowLimitKeepsTheNewestUnreadAndNoRead) {
    for (int mid = 1; mid <= 5; mid++) MessagesAdd(received(mid, true));
    for (int mid = 6; mid <= 35; mid++) MessagesAdd(received(mid, false));
    // 30 unread messages compete for 10 rows, so the five read ones get none.
    Prefs().max_cur_messages = 10;
    controls.list_type = 9;
    Prefs().recent_first = true;
    SetMessages();
    EXPECT_EQ(RowMids(), (std::vector<int>{35, 34, 33, 32, 31, 30, 29, 28, 27, 26}));
    Prefs().recent_first = false;
    SetMessages();
    // The limit picks the same ten messages as before and just their order turns. Cutting after an
    // oldest-first sort would have kept 6 to 15.
    EXPECT_EQ(RowMids(), (std::vector<int>{26, 27, 28, 29, 30, 31, 32, 33, 34, 35}));
    EXPECT_EQ(box.Count(), 10);
}

TEST_F(MessageView, ARebuildKeepsTheSelectedMessageAndAHeldOneDoesNothing) {
    for (int mid = 1; mid <= 4; mid++) MessagesAdd(received(mid, true));
    controls.list_type = 9;
    Prefs().recent_first = true;
    SetMessages();
    // The rows are 4, 3, 2, 1 here. After the order is turned mid 2 sits at index 1, and both
    // focus and selection must move there.
    box.item_index = 2;  // mid 2
    box.selected = {2};
    Prefs().recent_first = false;
    SetMessages();
    ASSERT_EQ(RowMids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(box.item_index, 1);
    EXPECT_EQ(box.selected, (std::set<int>{1}));
    // Focused but not selected: nothing is kept.
    box.selected.clear();
    SetMessages();
    EXPECT_TRUE(box.selected.empty());
    MessageListState().set_messages_held = true;
    MessagesAdd(received(5, true));
    SetMessages();
    // Five messages are stored but the rows still number four: the held rebuild returned without
    // touching them.
    EXPECT_EQ(MessageListState().message_row_count, 4);
}

TEST_F(MessageView, AnArrivalGoesOnTopAndKeepsTheFocusedRow) {
    for (int mid = 1; mid <= 2; mid++) MessagesAdd(received(mid, true));
    controls.list_type = 9;
    Prefs().recent_first = true;
    SetMessages();
    // The rows are 2, 1, so the focus is on mid 1. A new row above it moves that message to index
    // 2.
    box.item_index = 1;
    int selects = 0;
    MessageViewHooks().select_message = [&] { selects++; };
    MessagesAdd(received(3, false));
    // The 2 is the position in messages, which is mid 3, and not a mid or a row.
    AddMessageToList(2, true, true, false);
    EXPECT_EQ(RowMids(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(box.item_index, 2) << "the same row stays focused";
    EXPECT_EQ(selects, 1);
    // With its flags off the same message is appended at the end. No check for an existing row is
    // made, so mid 3 is listed twice.
    AddMessageToList(2, false, false, false);
    EXPECT_EQ(RowMids(), (std::vector<int>{3, 2, 1, 3}));
    EXPECT_EQ(box.Count(), 4);
}

TEST_F(MessageView, FromToTextNamesTheOtherPartyAndFurtherRecipients) {
    const user me_before = OwnUser();
    // Makes the test's user 1/1, the ids that stand first in the recipient lists below, so "ann"
    // is recognised as the user himself.
    OwnUser().hid = 1;
    OwnUser().uid = 1;
    message m = received(1, true);
    // These four strings are parallel lists: the second entry of each describes Cy, with host 1,
    // uid 3 and group 0. They must be kept at equal length.
    m.to_display = "ann,Cy";
    m.real_to_hid = "1,1";
    m.real_to_uid = "1,3";
    m.to_group = "0,0";
    // The user himself is left out: the others follow " to ", comma-separated.
    EXPECT_EQ(GetMessageToOrFromText(m), "Bob" + alang_get(" to ") + "Cy");
    m.to_display = "ann,Cy,Dee";
    m.real_to_hid = "1,1,1";
    m.real_to_uid = "1,3,4";
    m.to_group = "0,0,0";
    EXPECT_EQ(GetMessageToOrFromText(m), "Bob" + alang_get(" to ") + "Cy, Dee");
    m.to_display = "ann,Cy";
    // A sent message gives to_display as it is, without the blank that the list of further
    // recipients gets after a comma.
    EXPECT_EQ(GetMessageToOrFromText(sent(2, true, "Cy,Dee")), "Cy,Dee");
    m.msg_type = 3;
    // A draft is not filtered either: the user's own name stays in.
    EXPECT_EQ(GetMessageToOrFromText(m), "ann,Cy");
    std::string label, names;
    m.attachments = {{"a.txt", "1 KB", false, 0}, {"b", "", false, 0}};
    // Two files give the plural label. The size appears in brackets just when it is not empty, and
    // two blanks close each name, the last one too.
    EXPECT_EQ(GetAttachmentText(m, &label, &names), "Attachments: a.txt (1 KB)  b  ");
    EXPECT_EQ(label, "Attachments: ");
    EXPECT_EQ(names, "a.txt (1 KB)  b  ");
    m.attachments.clear();
    // label and names still hold the text of the call before, so this also shows that a message
    // without attachments empties them.
    EXPECT_EQ(GetAttachmentText(m, &label, &names), "");
    EXPECT_EQ(label + names, "");
    OwnUser() = me_before;
}

}  // namespace
