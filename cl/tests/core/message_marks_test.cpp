/*
 * Checks what happens to messages in the shared list when they are read, shown, focused or
 * described, and which command a key chooses for a selection. The tests put records into the list,
 * act on them through calls such as MessageSetRead, then look at the records, the list state and
 * what was recorded on the way: requests sent, rows repainted and hooks called. Rows and messages
 * are numbered separately. The state's message_rows maps a row to a message index, so a test that
 * works with rows has to fill that map before it acts.
 */
#include "core/message_view.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/login_items.h"
#include "core/folders.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_rows.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/times.h"

#include "message_records.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using cltest::FakeListBox;

// The recipient name is left empty so that the exact header lists below have no "To:" line;
// HeaderLineRules sets a name where it wants one.
message make(int mid, int type, bool read) {
    message m = cltest::message_record(mid, type, read);
    m.to_display.clear();
    return m;
}

class MessageMarks : public cltest::MessageListTest {
protected:
    // Calls of the pending hook as index and quiet flag, in call order. A test that installs its
    // own hook, as the one for shown marks does, adds nothing more here.
    std::vector<std::pair<int, bool>> dec_pending;
    int captions = 0, displays = 0;

    void SetUp() override {
        MessageListTest::SetUp();
        message_view_hooks& h = MessageViewHooks();
        // The hooks write into the fixture through the captured this, so they must not be called
        // once the test object is gone.
        h.dec_pending_messages = [this](int index, bool quiet) { dec_pending.emplace_back(index, quiet); };
        h.get_message_captions = [this] { captions++; };
        h.display_new_message = [this] { displays++; };
    }
};

TEST_F(MessageMarks, ReadingSendsOnceAndTheCountFollowsTheMessagesOwnState) {
    MessagesAdd(make(5, 0, false));  // unread received
    MessagesAdd(make(6, 4, false));  // reminder
    message trashed = make(7, 0, false);
    trashed.is_trash = true;
    MessagesAdd(trashed);
    MessagesAdd(make(8, 0, false));
    MessageListState().unread_count = 2;  // 5 and 8: the trash and the reminder are not counted
    RowsForAll();

    // Index 0 is message 5. This one call sets both marks on the record, lowers the count from 2
    // to 1, reports one pending message less, sends one request and repaints one row.
    MessageSetRead(0, true);
    EXPECT_TRUE(messages[0]->is_read);
    EXPECT_TRUE(messages[0]->is_shown) << "reading ends the pending state";
    EXPECT_EQ(dec_pending.size(), 1u);
    EXPECT_EQ(MessageListState().unread_count, 1);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0], "&cmd=cmd_msg_set_read&mid=5");
    EXPECT_EQ(box.invalidated, (std::vector<int>{0}));

    MessageSetRead(0, true);  // already read: nothing at all
    EXPECT_EQ(sends.size(), 1u);
    MessageSetRead(1, true);  // a reminder: nothing at all
    MessageSetRead(1, false);
    EXPECT_FALSE(messages[1]->is_read);
    EXPECT_EQ(sends.size(), 1u);
    // A trashed message still sends its request; only the count leaves it out. The four requests
    // at the end are for indexes 0, 2, 3 and 3 again.
    MessageSetRead(2, true);  // in the trash: read, but it never counted
    EXPECT_TRUE(messages[2]->is_read);
    EXPECT_EQ(MessageListState().unread_count, 1);
    EXPECT_TRUE(cancelled.empty());
    MessageSetRead(3, true);  // the last unread one: the unread notice goes
    EXPECT_EQ(MessageListState().unread_count, 0);
    EXPECT_EQ(cancelled, (std::vector<int>{6}));
    // Going back to unread is a change like any other: the count rises from 0 to 1 and the
    // opposite command is sent.
    MessageSetRead(3, false);
    EXPECT_EQ(MessageListState().unread_count, 1);
    EXPECT_EQ(sends.back(), "&cmd=cmd_msg_set_not_read&mid=8");
    // Four records make 0 to 3 the valid indexes, so -1 and 4 are the nearest ones outside on
    // either side.
    MessageSetRead(-1, true);
    MessageSetRead(4, true);
    EXPECT_EQ(sends.size(), 4u) << "out of range indexes send nothing";
}

// A change of the read mark is appended to the journal of the current cache user. The second,
// equal call must add no line, so the file is compared as a whole and not searched for the entry.
TEST_F(MessageMarks, AReadMarkGoesToTheJournalOnce) {
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    TLogin::self() = TLogin::Members{};
    Prefs().save_messages_to_disk = 1;
    // The user key also names the folder on disk, with its colon turned into an underscore, as the
    // path read below shows. The key has to be set before the message is added to the cache.
    MessageCacheSetUser("127.0.0.1:8132-ann");
    message m = make(1, 0, false);
    // Set beforehand so that the journal line has a known time in it: the value comes back as the
    // seventh field.
    m.read_time = 1798358609;
    MessagesAdd(m);
    ASSERT_TRUE(MessageCacheAdd(m, true));
    MessageSetRead(0, true);
    MessageSetRead(0, true);
    const std::string journal =
        ktest::read_file(GetPath() + "users/127.0.0.1_8132-ann/messages.changed");
    // The journal is already in a string here. The cache and the login state are shared by the
    // whole process, so both are reset before the next test can see them.
    MessageCacheClear();
    TLogin::self() = TLogin::Members{};
    EXPECT_EQ(journal, "1 0 1 0 0 0 1798358609 0\r\n");
}

TEST_F(MessageMarks, OnlyVisibleRowsOfTheMessageAreRepainted) {
    for (int mid = 1; mid <= 10; mid++) MessagesAdd(make(mid, 0, true));
    message_list_state& s = MessageListState();
    // Message 4 on rows 1, 5 and 9; rows top..top+visible+1 = 2..6 are looked at.
    s.message_rows = {0, 4, 1, 2, 3, 4, 5, 6, 7, 4};
    s.message_row_count = 10;
    box.top = 2;
    box.visible = 3;
    // The records were made read, and marking a read message again does nothing, so this one has
    // to be unread for a repaint to happen. Of its rows 1, 5 and 9, only 5 lies within 2 to 6.
    messages[4]->is_read = false;
    MessageSetRead(4, true);
    EXPECT_EQ(box.invalidated, (std::vector<int>{5}));
}

// A reply counts only with an answer header, a success result, and a message line holding a valid
// nonzero id, a blank and a time. The id picks the record: message 5 is at index 0.
TEST_F(MessageMarks, TheReadReplyStoresTheServersTimeOnlyWhenWellFormed) {
    MessagesAdd(make(5, 0, true));
    MessagesAdd(make(9, 0, true));
    struct Row {
        const char* header;
        const char* body;
        std::int64_t time5;
    } rows[] = {
        {"", "result success\r\nmessage 5 1798358609\r\n", 0},      // no answer came
        {"HTTP/1.0 200", "result failure\r\nmessage 5 1798358609\r\n", 0},
        {"HTTP/1.0 200", "result success\r\nmessage 5\r\n", 0},     // no blank
        {"HTTP/1.0 200", "result success\r\nmessage 0 1798358609\r\n", 0},
        {"HTTP/1.0 200", "result success\r\nmessage x5 1798358609\r\n", 0},
        {"HTTP/1.0 200", "result success\r\nmessage 5 1798358609\r\n", 1798358609},
        {"HTTP/1.0 200", "result success\r\nmessage 5 soon\r\n", 0},  // a non-number time is 0
    };
    for (const Row& r : rows) {
        // Each row starts from 0, so the time stored by the sixth row cannot pass for the result
        // of the seventh.
        messages[0]->read_time = 0;
        MessageSetReadCallback(nullptr, r.header, r.body);
        EXPECT_EQ(messages[0]->read_time, r.time5) << r.body;
        // Message 9 is never named in a reply, so a change here would mean that the time went to
        // the wrong record.
        EXPECT_EQ(messages[1]->read_time, 0);
    }
}

TEST_F(MessageMarks, ShownMarksChangeOnceAndStopWhenNothingIsPending) {
    for (int mid = 1; mid <= 4; mid++) MessagesAdd(make(mid, 0, false));
    messages[2]->below_inform_priority = true;
    EXPECT_TRUE(SetMessageShown2(2));
    // The result tells whether the mark changed: true the first time, false for a message already
    // shown and false for an index past the end. The hook therefore hears of index 2 just once.
    EXPECT_FALSE(SetMessageShown2(2));
    EXPECT_FALSE(SetMessageShown2(9));
    EXPECT_EQ(dec_pending, (std::vector<std::pair<int, bool>>{{2, true}}));
    // From here a local counter stands for the pending messages. The walk goes from the highest
    // index down: 3 takes it from 2 to 1, index 2 is shown already and costs nothing, 1 takes it
    // to 0, and index 0 is not reached.
    int pending = 2;
    MessageViewHooks().pending_message_count = [&] { return pending; };
    MessageViewHooks().dec_pending_messages = [&](int, bool) { pending--; };
    SetMessagesShown();
    EXPECT_TRUE(messages[3]->is_shown);
    EXPECT_TRUE(messages[1]->is_shown);
    EXPECT_FALSE(messages[0]->is_shown) << "the walk stops once nothing is pending";
    EXPECT_EQ(displays, 1);
}

// CurIndex follows the focused row alone, while PreviewIndex also wants that row selected. Row 0
// holds message 2, so focus gives 2 and the preview stays -1 until the row is selected. Row 2
// holds 7, past the three messages, and row 3 is past the row count; both give -1.
TEST_F(MessageMarks, FocusedRowAndPreviewIndex) {
    for (int mid = 1; mid <= 3; mid++) MessagesAdd(make(mid, 0, true));
    message_list_state& s = MessageListState();
    s.message_rows = {2, 0, 7};  // row 2 points past the list
    s.message_row_count = 3;
    box.items.assign(3, "");
    struct Row {
        int focused;
        bool selected;
        int cur, preview;
    } rows[] = {{-1, false, -1, -1}, {0, false, 2, -1}, {0, true, 2, 2},
                {1, true, 0, 0},     {2, true, -1, -1}, {3, true, -1, -1}};
    for (const Row& r : rows) {
        box.item_index = r.focused;
        box.selected.clear();
        if (r.selected) box.selected.insert(r.focused);
        EXPECT_EQ(CurIndex(), r.cur) << "row " << r.focused;
        EXPECT_EQ(PreviewIndex(), r.preview) << "row " << r.focused;
        // The focused row's message only while that row is selected.
        EXPECT_EQ(GetCurrentMessage(), r.preview < 0 ? nullptr : messages[r.preview]) << "row " << r.focused;
    }
    // The row map still has its three entries, so this shows that the number of items in the box
    // limits the preview as well.
    box.items.clear();  // an empty list box
    box.item_index = 0;
    box.selected = {0};
    EXPECT_EQ(PreviewIndex(), -1);
}

std::vector<std::string> Texts(const std::vector<header_item>& items) {
    std::vector<std::string> out;
    for (const header_item& i : items) out.push_back(i.text);
    return out;
}

TEST_F(MessageMarks, HeaderLinesForSubjectAndTwoAttachments) {
    message m = make(5, 0, true);
    m.subject = "Plans";
    // The second attachment is shown with the deleted text in place of a size. In the items,
    // object is the attachment's index, 0 and 1 here, and -1 on a line that belongs to no
    // attachment.
    m.attachments = {{"a.txt", "12 KB", false, 0}, {"b.png", "0", true, 0}};
    int lines = 0;
    std::vector<header_item> items = IMHeaderItems(m, &lines);
    EXPECT_EQ(Texts(items),
              (std::vector<std::string>{"From: " + MessageUserDisplay(m.from), "Subject: Plans",
                                        "Attachment: a.txt (12 KB)",
                                        "Attachment: b.png (" + alang_get("deleted from server") + ")",
                                        "Time: 8:03 am Sun, Dec 27 2026"}));
    EXPECT_EQ(lines, 5) << "the list is 5 items high plus 5";
    EXPECT_EQ(items[2].object, 0);
    EXPECT_EQ(items[3].object, 1);
    EXPECT_EQ(items[1].object, -1);
}

TEST_F(MessageMarks, HeaderLineRules) {
    // Three folders share the id 3, and the header takes its name from the last of them.
    LoginItemsState().folders = {{"Work", 3}, {"", 3}, {"Old work", 3}};
    message m = make(5, 1, true);
    // The carriage return and the line feed each become one space, which keeps the status on one
    // line and explains the two spaces expected below.
    m.from.display = "Away\r\nback soon";
    m.to_display = "Cy";
    m.folder_id = 3;
    m.priority = 1;
    m.reminder_time = "9:00 am";
    m.reminder_date = "Mon, Dec 28 2026";
    int lines = 0;
    EXPECT_EQ(Texts(IMHeaderItems(m, &lines)),
              (std::vector<std::string>{"Folder: Old work", "Status: Away  back soon", "To: Cy",
                                        "Time: 8:03 am Sun, Dec 27 2026",
                                        "Reminder created at: 9:00 am Mon, Dec 28 2026", "Priority: High"}));
    EXPECT_EQ(lines, 6);
    // The folder, reminder and priority lines go, which leaves status, recipient and time. A
    // reminder time of "0" counts as none, and so does folder 0.
    m.to_group = "-4";  // a group's message: no priority
    m.reminder_time = "0";
    m.folder_id = 0;
    EXPECT_EQ(Texts(IMHeaderItems(m, &lines)).size(), 3u);
    m = make(6, 4, true);
    m.is_remind = true;
    m.reminder_time = "9:00 am";
    m.reminder_date = "Mon, Dec 28 2026";
    m.repeat_seconds = 86400;
    m.priority = -1;
    Prefs().show_message_ids = true;
    std::vector<std::string> t = Texts(IMHeaderItems(m, &lines));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "Message-ID: 6");
    EXPECT_EQ(t[3], "Remind At: 9:00 am Mon, Dec 28 2026 " + LangAnsiStringf("and repeat every %s", lib_time_approx4(86400)));
    EXPECT_EQ(t[4], "Priority: Low");
    // Without the remind flag the same time is labelled "Send At", and a repeat of 0 drops the
    // repeat clause. The line keeps index 3 because the id line is still switched on.
    m.is_remind = false;
    m.repeat_seconds = 0;
    EXPECT_EQ(Texts(IMHeaderItems(m, &lines))[3], "Send At: 9:00 am Mon, Dec 28 2026");
}

// Encryption is taken from the message passed in, the signature from the list's record with the
// same id. Without such a record there is no line, even for an encrypted message.
TEST_F(MessageMarks, TheSecurityLineNeedsTheListsRecord) {
    message listed = make(5, 0, true);
    listed.is_encrypted = true;
    MessagesAdd(listed);
    message signed_one = make(6, 0, true);
    signed_one.sig_state = 4;
    MessagesAdd(signed_one);
    // Gives the first line that starts with the prefix, or an empty string when there is none. The
    // null pointer shows that a caller may leave out the line count.
    auto security = [](const message& m) {
        for (const std::string& t : Texts(IMHeaderItems(m, nullptr)))
            if (t.rfind("Security: ", 0) == 0) return t;
        return std::string();
    };
    EXPECT_EQ(security(listed), "Security: 5");
    EXPECT_EQ(security(make(6, 0, true)), "Security: 6") << "the list's record is signed";
    EXPECT_EQ(security(make(5, 0, true)), "") << "the shown copy is not encrypted, the record unsigned";
    message gone = make(9, 0, true);
    gone.is_encrypted = true;
    EXPECT_EQ(security(gone), "") << "no record for the id: no line";
    // This copy gave a line above; only its recipient changes, and the negative group number is
    // enough to remove the line.
    listed.real_to_hid = "2";
    listed.real_to_uid = "7";
    listed.to_group = "-3";
    EXPECT_EQ(security(listed), "") << "a discussion group's article";
}

// Mixed selections settle on one command. A single trashed message turns delete into restore, a
// single unmarked one makes the key mark, and a single unread received one makes it mark as read.
// Letter case does not matter.
TEST_F(MessageMarks, KeysChooseTheirCommandFromTheSelection) {
    message m = make(1, 0, false);
    MessagesAdd(m);                 // received unread
    MessagesAdd(make(2, 1, false));  // sent
    m = make(3, 0, true);
    m.is_marked = true;
    m.is_trash = true;
    MessagesAdd(m);
    RowsForAll();
    struct Row {
        std::set<int> rows;
        char key;
        const char* command;
    } rows[] = {
        {{0}, 13, "OpenSeparateWindowExecute"},
        {{0, 1}, 8, "DeleteMessageExecute"},
        {{0, 2}, 8, "RestoreMessageExecute"},
        {{0, 2}, 'm', "MarkMessageExecute"},
        {{2}, 'M', "UnMarkMessageExecute"},
        {{0, 1}, 'r', "MarkReadExecute"},
        {{1}, 'r', "MarkUnreadExecute"},  // sent messages never count as unread
        {{1}, 'R', "MarkUnreadExecute"},
        {{2}, 'R', "MarkUnreadExecute"},
        {{0}, 'x', ""},
    };
    for (const Row& r : rows) {
        box.selected = r.rows;
        EXPECT_EQ(MessageListKeyCommand(r.key, RecordNumSelected()), r.command) << r.key;
    }
    box.selected = {0, 1, 2};
    // Messages 1 and 3 are the received ones. Message 2 was stored unread too, but as a sent
    // message it stays out of the unread number, which is why that is 1 and not 2.
    selection_counts c = RecordNumSelected();
    EXPECT_EQ(c.selected, 3);
    EXPECT_EQ(c.received, 2);
    EXPECT_EQ(c.received_unread, 1);
    EXPECT_EQ(c.marked, 1);
    EXPECT_EQ(c.trash, 1);
}

}  // namespace
