// Messages found by id and by contact: the highest index wins, the id 0
// finds nothing, and the step to the previous or next message skips drafts
// and, by contact, compares the sender of a received message with the
// first recipient of a sent one.
#include "core/message_lookup.h"

#include "core/message_status.h"

#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/main_calls.h"
#include "message_records.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

message Sent(int mid, const std::string& to_hid, const std::string& to_uid, const std::string& to_display) {
    message m = cltest::message_record(mid, 1, true);
    m.from.uid = 1;
    m.from.display = "ann";
    m.real_to_hid = to_hid;
    m.real_to_uid = to_uid;
    m.to_group = to_hid.empty() ? "" : "0";
    m.to_display = to_display;
    return m;
}

class MessageLookup : public cltest::MessageListTest {
protected:
    void SetUp() override {
        MessageListTest::SetUp();
        MessagesAdd(cltest::message_record(10, 0, true));            // 0: from Bob
        MessagesAdd(cltest::message_record(11, 3, false));           // 1: a draft
        message carl = cltest::message_record(12, 0, false, "Carl");  // 2: from Carl, not shown
        carl.from.uid = 3;
        MessagesAdd(carl);
        MessagesAdd(Sent(13, "1", "2", "Bob"));                      // 3: to Bob
        MessagesAdd(Sent(14, "", "", ""));                           // 4: to nobody
        MessagesAdd(cltest::message_record(15, 3, false));           // 5: a draft
        MessagesAdd(Sent(16, "", "", ""));                           // 6: to nobody
    }
};

TEST_F(MessageLookup, IdsFindTheHighestIndexAndZeroFindsNothing) {
    message zero = cltest::message_record(0, 0, false);
    MessagesAdd(zero);
    MessagesAdd(cltest::message_record(12, 0, false));  // 8: a second 12
    EXPECT_EQ(GetMessageIndex(0), -1);
    EXPECT_EQ(GetMessageByID(0), nullptr);
    EXPECT_EQ(GetMessageIndex(12), 8);
    EXPECT_EQ(GetMessageByID(12), messages[8]);
    EXPECT_EQ(GetMessageIndex(99), -1);
}

TEST_F(MessageLookup, TheContactIsTheSenderOrTheFirstRecipient) {
    const user bob = GetMessageContact(messagesi(0));
    EXPECT_EQ(bob.uid, 2);
    const user to = GetMessageContact(messagesi(3));
    EXPECT_EQ(to.hid, 1);
    EXPECT_EQ(to.uid, 2);
    EXPECT_EQ(to.display, "Bob");
    const user none = GetMessageContact(messagesi(4));
    EXPECT_EQ(none.hid, 0);
    EXPECT_EQ(none.uid, 0);
}

TEST_F(MessageLookup, StepsSkipDraftsStopAtTheEndsAndFollowTheContact) {
    struct Case {
        int mid, step;
        bool same_contact;
        int index;
        bool shown;
    } const cases[] = {
        {10, -1, false, -1, false},  // before the first
        {10, +1, false, 2, false},   // the draft is stepped over
        {12, -1, false, 0, true},
        {10, +1, true, 3, true},     // received from Bob, then sent to Bob
        {13, -1, true, 0, true},
        {12, +1, true, -1, false},   // no other message of Carl's
        {14, +1, true, 6, true},     // cleared contacts are the same user; a draft between
        {16, +1, false, -1, false},  // after the last
        {99, +1, false, -1, false},  // an absent id
    };
    for (const Case& c : cases) {
        bool shown = !c.shown;
        const bool untouched = shown;
        EXPECT_EQ(GetNextMessageIndex(c.mid, c.step, c.same_contact, shown), c.index)
            << c.mid << " " << c.step << " " << c.same_contact;
        EXPECT_EQ(shown, c.index < 0 ? untouched : c.shown) << c.mid << " " << c.step;
    }
}

TEST_F(MessageLookup, TheSelectedRowsAreMarkedAndTheFocusedOneOpensAlone) {
    message_list_state& s = MessageListState();
    s.message_rows = {6, 3, 0};  // newest first
    s.message_row_count = 3;
    box.selected = {0, 2};
    messages[0]->is_read = messages[6]->is_read = false;
    std::vector<std::string> posts;
    MessageStatusHooks().post = [&](const std::string& args, void*) { posts.push_back(args); };
    MarkReadExecute(nullptr);
    MarkUnreadExecute(nullptr);  // dropped: one status request at a time
    EXPECT_EQ(posts, std::vector<std::string>{ModifyRequestArgs(5, "16,10")});
    MessageStatusHooks() = {};
    MessageStatusState() = {};

    std::vector<std::string> opened;
    DisplayHooks().view_message_window = [&](int index, bool focus_it, bool allow_chat) {
        opened.push_back(std::to_string(index) + (focus_it ? " focus" : "") + (allow_chat ? " chat" : ""));
        return true;
    };
    box.item_index = -1;
    EXPECT_LT(OpenSeparateWindowExecute(), 0);
    box.item_index = 1;
    EXPECT_EQ(OpenSeparateWindowExecute(), 1);
    EXPECT_EQ(opened, std::vector<std::string>{"3 focus chat"});
    DisplayHooks().view_message_window = nullptr;
}

}  // namespace
