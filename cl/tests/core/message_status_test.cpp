/*
 * Follows a change to messages, such as marking, trashing, moving or deleting, from the command to
 * the server's reply. ModifyMessages or DeleteMessageID hands a request to the post hook and marks
 * the messages it took as pending; Answer then feeds a reply to ModifyMessageCallback, which
 * changes the records, rows and counts if the reply reports success. One request can be under way
 * at a time, so a test has to answer it before the next command counts. The hooks write posts,
 * status texts and calls into the fixture, where the tests read them.
 */
#include "core/message_status.h"

#include "core/login_items.h"
#include "core/message_arrival.h"
#include "core/message_list.h"
#include "core/message_view.h"

#include "message_records.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The start of a success reply. Each test adds the message text, a number, and the line break;
// depending on the command it is used as a read time or as the number of a new folder.
const std::string kOk = "result success\nmessage ";

// The arguments with the commas of the id list decoded.
std::string Plain(std::string args) {
    // Replaces one code after another until none is left. A comma cannot form a new code, so the
    // loop ends.
    for (std::size_t at; (at = args.find("%2C")) != std::string::npos;) args.replace(at, 3, ",");
    return args;
}

class MessageStatus : public cltest::MessageListTest {
protected:
    std::vector<std::pair<std::string, void*>> posts;
    std::vector<std::pair<void*, std::string>> texts;
    int list_type = 0, selects = 0, repaints = 0, captions = 0;
    std::vector<std::pair<int, bool>> dec_pending;
    int main_bar = 0, reader_bar = 0;  // their addresses name two status bars

    void SetUp() override {
        // The base class comes first because it replaces all view hooks; the ones set below would
        // otherwise be wiped out. It does not reset the status state and hooks, so that is done
        // here.
        MessageListTest::SetUp();
        MessageStatusState() = message_status_state{};
        message_status_hooks& h = MessageStatusHooks();
        h.post = [this](const std::string& args, void* bar) { posts.emplace_back(args, bar); };
        h.status_text_on = [this](void* bar, const std::string& text) { texts.emplace_back(bar, text); };
        h.main_status_bar = [this]() -> void* { return &main_bar; };
        message_view_hooks& v = MessageViewHooks();
        // Reads list_type when it is called, so a test can switch the view in the middle by
        // setting the member.
        v.view_controls = [this] {
            message_view_controls c;
            c.list_type = list_type;
            return c;
        };
        v.select_message = [this] { selects++; };
        v.draw_messages = [this] { repaints++; };
        v.get_message_captions = [this] { captions++; };
        v.dec_pending_messages = [this](int index, bool quiet) { dec_pending.emplace_back(index, quiet); };
    }
    void TearDown() override {
        // The hooks hold the address of this fixture and must not outlive it. The pending index
        // belongs to the arrival state, which the base class does not reset, so it goes back to -1
        // here.
        MessageStatusState() = message_status_state{};
        MessageStatusHooks() = message_status_hooks{};
        ArrivalState().first_pending_index = -1;
        MessageListTest::TearDown();
    }
    // n received unread messages with ids 101.., listed in index order.
    void Fill(int n) {
        // Adds to the messages already there, so a test that fills the list twice clears it in
        // between. The unread count is set by hand below to agree with the records.
        for (int i = 0; i < n; i++) {
            message m = cltest::message_record(101 + i, 0, false);
            m.is_shown = true;
            MessagesAdd(m);
        }
        MessageListState().unread_count = n;
        RowsForAll();
    }
    std::vector<int> Mids() {
        std::vector<int> out;
        for (int i = 0; i < messages_len; i++) out.push_back(messages[i]->mid);
        return out;
    }
    // Goes through the rows and not through the message array, so a trashed message that the view
    // hides is missing here while Mids still has it.
    std::vector<int> RowMids() {
        message_list_state& s = MessageListState();
        std::vector<int> out;
        for (int r = 0; r < s.message_row_count; r++) out.push_back(messages[s.message_rows[static_cast<size_t>(r)]]->mid);
        return out;
    }
    void Answer(const std::string& body) { ModifyMessageCallback(nullptr, "200 OK", body); }
};

TEST_F(MessageStatus, EachCodeSendsItsWordAndFolderInTheGivenOrder) {
    Fill(3);
    messages[0]->is_read = messages[1]->is_read = messages[2]->is_read = true;  // so unread sends
    // Codes from 9 on name a folder by its index in this list: 10 is index 1, "Work", and sends
    // that folder's number 7. Code 8 is the Inbox with number 0, and 108 creates the folder named
    // in the state.
    LoginItemsState().folders = {{"Home", 4}, {"Work", 7}};
    MessageStatusState().new_folder_name = "Later";
    const struct {
        int code;
        std::string args;
    } cases[] = {
        {1, "&delete_list=103,101&cmd=cmd_messages_set_marked"},
        {3, "&delete_list=103,101&cmd=cmd_trash_msgs"},
        {6, "&delete_list=103,101&cmd=cmd_messages_set_not_read"},
        {7, "&delete_list=103,101&cmd=cmd_delete_msgs"},
        {8, "&delete_list=103,101&cmd=cmd_move_messages&folder_num=0"},
        {10, "&delete_list=103,101&cmd=cmd_move_messages&folder_num=7"},
        {108, "&delete_list=103,101&cmd=cmd_move_messages&create_folder=Later"},
    };
    for (const auto& c : cases) {
        messages[0]->folder_id = messages[2]->folder_id = 4;  // not in the Inbox, so 8 sends
        posts.clear();
        // The indexes are given as 2, 0, and the ids go out in that order, 103 before 101, not in
        // list order.
        ModifyMessages(c.code, {2, 0}, &main_bar);
        ASSERT_EQ(posts.size(), 1u) << c.code;
        EXPECT_EQ(Plain(posts[0].first), c.args);
        EXPECT_EQ(MessageStatusState().modify_pending_code, c.code);
        // An empty reply counts as a failure but still ends the request, which lets the next case
        // of the loop be sent.
        ModifyMessageCallback(nullptr, "", "");  // failed: nothing changes
        EXPECT_FALSE(messages[0]->modify_pending || messages[2]->modify_pending);
    }
    EXPECT_EQ(Mids(), (std::vector<int>{101, 102, 103}));
}


TEST_F(MessageStatus, MessagesAlreadyInTheTargetStateAreLeftOut) {
    Fill(4);
    messages[0]->is_marked = messages[1]->is_marked = true;
    messages[2]->folder_id = 5;
    LoginItemsState().folders = {{"Home", 5}};
    // Every one already marked: nothing sent, nothing shown.
    ModifyMessages(1, {0, 1}, &main_bar);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(MessageStatusState().modify_pending_code, 0);
    // Into the folder two of them are in: only the others go, and count.
    messages[3]->folder_id = 5;
    ModifyMessages(9, {0, 1, 2, 3}, &main_bar);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Plain(posts[0].first), "&delete_list=101,102&cmd=cmd_move_messages&folder_num=5");
    Answer(kOk + "5\n");
    // The count in the text is that of the messages sent, 2, and not of the four that were picked.
    EXPECT_EQ(texts.back(), std::make_pair(static_cast<void*>(&main_bar), std::string("Moved 2 messages")));
    EXPECT_EQ(messages[0]->folder_id, 5);
    // Unread leaves out drafts and reminders and what is unread already.
    posts.clear();
    // All four are made read, so that just the type decides: the draft 102 and the reminder 103
    // drop out, and 101 and 104 go.
    messages[0]->is_read = messages[1]->is_read = messages[2]->is_read = messages[3]->is_read = true;
    messages[1]->msg_type = 3;
    messages[2]->msg_type = 4;
    ModifyMessages(6, {0, 1, 2, 3}, &main_bar);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Plain(posts[0].first), "&delete_list=101,104&cmd=cmd_messages_set_not_read");
}

TEST_F(MessageStatus, TheIdListStopsTakingIdsPastItsRoom) {
    // Seven-digit ids make each entry the same length, so the number that fits can be worked out
    // exactly; 6300 is more than that.
    for (int i = 0; i < 6300; i++) MessagesAdd(cltest::message_record(1000000 + i, 0, true));
    std::vector<int> all;
    for (int i = 0; i < messages_len; i++) all.push_back(i);
    ModifyMessages(1, all, nullptr);
    ASSERT_EQ(posts.size(), 1u);
    const std::string args = Plain(posts[0].first);
    // "&delete_list=" is 13 characters long, so this cuts out the ids between it and the command.
    const std::string list = args.substr(13, args.find("&cmd=") - 13);
    // Eight bytes an id with its comma: the last one taken starts at 49,944.
    EXPECT_EQ(list.size(), 49951u);
    // Just the messages whose ids were sent may be pending. The reply changes the pending ones, so
    // marking one that did not fit would change it here and not on the server.
    int taken = 0;
    for (int i = 0; i < messages_len; i++) taken += messages[i]->modify_pending ? 1 : 0;
    EXPECT_EQ(taken, 6244);
    EXPECT_FALSE(messages[6244]->modify_pending);
}

TEST_F(MessageStatus, OnlyASuccessReplyChangesAnythingAndEachTextGoesToItsOwnBar) {
    Fill(3);
    // The order of the cases matters, since messages already in the wanted state are left out: the
    // first is marked and unmarked again, so that the third case still finds three to mark.
    const struct {
        int code, count;
        std::string progress, result;
    } texts_by_code[] = {
        {1, 1, "Marking message", "Message marked"},
        {2, 1, "Un-marking message", "Message un-marked"},
        {1, 3, "Marking messages", "3 messages marked"},
        {3, 3, "Deleting messages", "3 messages moved to trash"},
    };
    list_type = 10;  // the trash view keeps the rows
    for (const auto& c : texts_by_code) {
        texts.clear();
        std::vector<int> some;
        for (int i = 0; i < c.count; i++) some.push_back(i);
        ModifyMessages(c.code, some, &main_bar);
        Answer(kOk + "1700000000\n");
        // One text appears when the request goes out and one when the reply comes in.
        ASSERT_EQ(texts.size(), 2u) << c.result;
        EXPECT_EQ(texts[0].second, c.progress);
        EXPECT_EQ(texts[1].second, c.result);
    }
    EXPECT_TRUE(messages[2]->is_trash);
    // Trashing an unread message also gives it a read time, taken from the number in the reply.
    EXPECT_EQ(messages[2]->read_time, 1700000000);

    // A refusal: the server's text, and nothing moves, not even into a new folder.
    texts.clear();
    MessageStatusState().new_folder_name = "Later";
    ModifyMessages(108, {0}, &reader_bar);
    Answer("result failed\nmessage Too many folders\n");
    EXPECT_TRUE(LoginItemsState().folders.empty());
    EXPECT_EQ(messages[0]->folder_id, 0);
    EXPECT_FALSE(messages[0]->modify_pending);
    EXPECT_EQ(texts.back(), std::make_pair(static_cast<void*>(&reader_bar), std::string("Too many folders")));
    EXPECT_EQ(MessageStatusState().modify_pending_code, 0) << "the next command goes again";

    // A window closed before the reply gets no text; the change still lands.
    texts.clear();
    ModifyMessages(4, {0}, &reader_bar);
    EXPECT_EQ(ModifyStatusBar(), &reader_bar);
    ForgetStatusBar(&main_bar);  // another window's closing changes nothing
    EXPECT_EQ(ModifyStatusBar(), &reader_bar);
    ForgetStatusBar(&reader_bar);
    // Drops the progress text, which was shown while the bar still existed, so that the check
    // below sees only what the reply adds.
    texts.clear();
    Answer(kOk + "1700000001\n");
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(messages[0]->is_trash);
}

TEST_F(MessageStatus, OneRequestAtATimeAndDeletingByIdEndsInTheTrashSilently) {
    Fill(3);
    // This request stays unanswered during the next two commands. They are dropped and not queued:
    // nothing of theirs is sent after the reply either.
    ModifyMessages(1, {0}, &main_bar);
    ModifyMessages(2, {1}, &main_bar);  // dropped
    DeleteMessageID(103);               // dropped
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_FALSE(messages[1]->modify_pending || messages[2]->modify_pending);
    Answer(kOk + "1\n");
    texts.clear();

    box.item_index = 2;
    DeleteMessageID(103);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(Plain(posts[1].first), "&c_i_1=1&c_mid_1=103&c_delete_1=ON&cmd_delete_msgs=cmd_delete_msgs");
    // Without a status bar there is nowhere to show a text, which is why this deletion stays
    // silent.
    EXPECT_EQ(posts[1].second, nullptr);
    Answer(kOk + "1700000002\n");
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(messages[2]->is_trash);
    EXPECT_EQ(RowMids(), (std::vector<int>{101, 102})) << "the view hides the trash";
    EXPECT_EQ(MessageListState().unread_count, 2);
    EXPECT_EQ(box.item_index, 1) << "the focus goes to the new last row";
}

TEST_F(MessageStatus, TrashingFourRemovesRowsAndFiveRefillsTheList) {
    // Up to four messages are taken out of the list row by row; from five on the list is filled
    // again from the view. Both ways must leave the same messages and counts.
    for (int n : {4, 5}) {
        SCOPED_TRACE(n);
        MessagesClear();
        Fill(8);
        box.item_index = 4;  // message 105 has the focus and goes
        std::vector<int> picked = {0, 2, 4, 6, 7};
        // For four the picks are rows 0, 2, 4 and 6; for five row 7 goes as well, which leaves
        // 102, 104 and 106.
        picked.resize(static_cast<size_t>(n));
        ModifyMessages(3, picked, &main_bar);
        Answer(kOk + "9\n");
        EXPECT_EQ(MessageListState().unread_count, 8 - n);
        if (n == 4) {
            EXPECT_EQ(RowMids(), (std::vector<int>{102, 104, 106, 108}));
            EXPECT_EQ(box.items.size(), 4u);
            // Of the remaining rows 102 and 104 stand before 106, so the message behind the
            // focused 105 is now in row 2.
            EXPECT_EQ(box.item_index, 2) << "the row that followed the focused one: 106";
        } else {
            EXPECT_EQ(MessageListState().message_row_count, 3) << "refilled from the view";
            EXPECT_EQ(box.items.size(), 3u);
        }
        for (int i = 0; i < messages_len; i++) EXPECT_FALSE(messages[i]->modify_pending);
    }
}

// Unread messages outside the trash count, reminders excepted. From 2, trashing all three gives 0,
// and restoring 101 and the reminder gives 1. Reading or unreading 103 changes nothing while it
// lies in the trash.
TEST_F(MessageStatus, TheUnreadCountFollowsEachMessagesOwnChangeInAnyView) {
    Fill(3);
    messages[1]->msg_type = 4;  // a reminder: never counted
    MessageListState().unread_count = 2;
    list_type = 11;             // "All & Trash": the rows stay
    ModifyMessages(3, {0, 1, 2}, &main_bar);
    Answer(kOk + "9\n");
    EXPECT_EQ(MessageListState().unread_count, 0);
    EXPECT_EQ(RowMids(), (std::vector<int>{101, 102, 103}));
    ModifyMessages(4, {0, 1}, &main_bar);
    Answer(kOk + "9\n");
    EXPECT_EQ(MessageListState().unread_count, 1);
    // Read in the trash: no change of the count; restoring it later none either.
    ModifyMessages(5, {2}, &main_bar);
    Answer(kOk + "9\n");
    EXPECT_EQ(MessageListState().unread_count, 1);
    // The changes before this one took several messages each and left no single row in the list,
    // so row 2 is the only entry.
    EXPECT_EQ(box.invalidated, (std::vector<int>{2})) << "one message: its row alone";
    ModifyMessages(6, {0, 2}, &main_bar);
    Answer(kOk + "9\n");
    EXPECT_EQ(MessageListState().unread_count, 1) << "101 already unread, 103 in the trash";
}

TEST_F(MessageStatus, DeletingFourOrFiveKeepsFocusCountsAndPendingIndex) {
    for (int n : {4, 5}) {
        SCOPED_TRACE(n);
        MessagesClear();
        Fill(8);
        messages[6]->is_shown = false;  // pending
        // Message 107 at index 6 is the one not shown yet, and the index has to name it as the
        // first of its kind.
        ArrivalState().first_pending_index = 6;
        dec_pending.clear();
        box.item_index = 3;
        std::vector<int> picked = {0, 2, 3, 6, 7};
        // With four picks, the messages 101, 103, 104 and 107 go; the fifth is 108.
        picked.resize(static_cast<size_t>(n));
        ModifyMessages(7, picked, &main_bar);
        Answer(kOk + "9\n");
        std::vector<int> left = n == 4 ? std::vector<int>{102, 105, 106, 108} : std::vector<int>{102, 105, 106};
        EXPECT_EQ(Mids(), left);
        EXPECT_EQ(MessageListState().unread_count, 8 - n);
        // Three messages in front of index 6 are deleted, at 0, 2 and 3, so the index moves down
        // to 3. With five deletions that is also the new length of the list.
        EXPECT_EQ(ArrivalState().first_pending_index, 3);
        // Of the deleted messages only 107 was still pending, so the pending count goes down once.
        ASSERT_EQ(dec_pending.size(), 1u);
        EXPECT_EQ(box.item_index, 1) << "the row after the focused 104: 105";
        EXPECT_EQ(texts.back().second, std::to_string(n) + " messages deleted");
    }
}

TEST_F(MessageStatus, FolderNamesSortStablyAndANewFirstFolderTakesIndexZero) {
    LoginItemsState().folders = {{"work", 1}, {"Home", 2}, {"home", 3}, {"Archive", 4}, {"HOME", 5}};
    SortFolderNames();
    std::vector<int> order;
    for (const FolderType& f : LoginItemsState().folders) order.push_back(f.number);
    // Case is ignored and equal names keep their order, so the three spellings of Home stay as 2,
    // 3, 5 between Archive and work.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 5, 1}));
    Fill(1);
    MessageStatusState().new_folder_name = "aaa";
    ModifyMessages(108, {0}, &main_bar);
    // The number in the reply becomes the new folder's number, and the message moves there.
    Answer(kOk + "12\n");
    EXPECT_EQ(LoginItemsState().folders[0].name, "aaa");
    EXPECT_EQ(LoginItemsState().folders[0].number, 12);
    EXPECT_EQ(messages[0]->folder_id, 12);
    posts.clear();
    // The codes follow the sorted order, not the folders themselves. With "aaa" now at index 0,
    // code 10 means index 1, which is "Archive" with number 4.
    ModifyMessages(10, {0}, &main_bar);  // now "Archive"
    EXPECT_EQ(Plain(posts[0].first), "&delete_list=101&cmd=cmd_move_messages&folder_num=4");
}

}  // namespace
