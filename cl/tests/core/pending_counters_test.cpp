// The pending counters as messages are shown, and the unread-messages notice.
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/unread_notice.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// Wires the shown mark to the pending counters and counts the calls that would reach the windows.
// The hooks capture the fixture, so Reset runs after each test as well as before it.
class Pending : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        TLogin::self().LoggedIn = true;  // notices wait in the queue
        // The shown mark counts a pending message down, as the main window wires it.
        MessageViewHooks().dec_pending_messages = [](int index, bool quiet) { DecPendingMessages(index, quiet); };
        ArrivalHooks().display_new_message = [this] { displays++; };
        ShowMessagesHook() = [this] { shown_list++; };
    }
    void TearDown() override {
        Reset();
        TLogin::self().LoggedIn = false;
    }
    // Empties the notice queues and the list of announced messages too, since these are global and
    // the tests check their exact sizes.
    static void Reset() {
        MessagesClear();
        ArrivalState() = message_arrival_state{};
        ArrivalHooks() = arrival_hooks{};
        MessageViewHooks() = message_view_hooks{};
        ShowMessagesHook() = nullptr;
        TMessageFrom::Entries().clear();
        ok_messages1().clear();
        ok_messages2().clear();
    }
    // count messages, all read and shown.
    static void Fill(int count) {
        // Index i gets id i + 1. The messages are marked read and shown before they are added, so
        // the tests start with nothing pending.
        for (int i = 0; i < count; i++) {
            message m;
            m.mid = i + 1;
            m.from = MakeUser(1, 2, "Bob");
            m.is_read = m.is_shown = true;
            MessagesAdd(m);
        }
    }
    // Takes an array index, not an id. The message's own priority mark is set to the same value
    // the counter is given, so that showing it later can take it out of the same counts.
    static void MakePending(int index, bool quiet = false) {
        messages[index]->is_shown = messages[index]->is_read = false;
        messages[index]->below_inform_priority = quiet;
        IncPendingMessages(index, quiet);
    }
    int displays = 0, shown_list = 0;
};

}  // namespace

TEST_F(Pending, ShowingTheFirstPendingMessageMovesTheIndexToTheNextOne) {
    Fill(9);
    MakePending(5);
    MakePending(7);
    EXPECT_EQ(ArrivalState().first_pending_index, 5);
    EXPECT_EQ(ArrivalState().pending_message_count, 2);
    // Showing 5 starts a search onward from there: 6 is shown, so the index stops at 7. Once 7 is
    // shown none is left, which is -1.
    ASSERT_TRUE(SetMessageShown2(5));
    EXPECT_EQ(ArrivalState().first_pending_index, 7);  // past 6, shown already
    ASSERT_TRUE(SetMessageShown2(7));
    EXPECT_EQ(ArrivalState().first_pending_index, -1);
    EXPECT_EQ(ArrivalState().pending_message_count, 0);

    MakePending(5);
    MakePending(7);
    // The later of the two is shown first this time, so only the count drops and the index stays
    // at 5.
    ASSERT_TRUE(SetMessageShown2(7));
    EXPECT_EQ(ArrivalState().first_pending_index, 5) << "not the first pending one";
    EXPECT_EQ(ArrivalState().pending_message_count, 1);
}

TEST_F(Pending, AQuietMessageCountsInBothCounts) {
    Fill(3);
    MakePending(1, true);
    // The first count is the total and includes quiet messages; the second is the quiet part of
    // it. The ordinary message added next therefore raises only the total, giving 2 and 1.
    EXPECT_EQ(ArrivalState().pending_message_count, 1);
    EXPECT_EQ(ArrivalState().quiet_pending_count, 1);
    MakePending(2);
    EXPECT_EQ(ArrivalState().pending_message_count, 2);
    EXPECT_EQ(ArrivalState().quiet_pending_count, 1);
    // Showing the quiet message lowers both counts, to 1 and 0, and moves the index from 1 on to
    // 2.
    ASSERT_TRUE(SetMessageShown2(1));
    EXPECT_EQ(ArrivalState().pending_message_count, 1);
    EXPECT_EQ(ArrivalState().quiet_pending_count, 0);
    EXPECT_EQ(ArrivalState().first_pending_index, 2);
}

TEST_F(Pending, SeveralUnreadMessagesAreToldOnceInANotice) {
    Fill(2);
    TellUnreadMessages(0);
    EXPECT_TRUE(ok_messages1().empty());
    // The number in the text is the argument as given: only two messages are held here, and both
    // are read.
    TellUnreadMessages(3);
    ASSERT_EQ(ok_messages1().size(), 1u);
    const ok_message_type& n = ok_messages1().front();
    EXPECT_EQ(n.text, "You have 3 unread messages");
    EXPECT_EQ(n.caption, "Kestrum Message");
    EXPECT_EQ(n.button1_caption, "View message list");
    EXPECT_EQ(n.button2_caption, "Close");
    // Stops the test here if the callback is not set, before the next line calls it.
    ASSERT_TRUE(n.button1_callback);
    n.button1_callback(n.button1_context);
    EXPECT_EQ(shown_list, 1);
    EXPECT_FALSE(n.button2_callback);
    // No message was announced again.
    EXPECT_EQ(ArrivalState().pending_message_count, 0);
    EXPECT_TRUE(ok_messages2().empty());
}

TEST_F(Pending, OneUnreadMessageIsAnnouncedAgainInsteadOfANotice) {
    Fill(4);
    TellUnreadMessages(1);  // all read: nothing to announce
    EXPECT_EQ(displays, 0);
    EXPECT_EQ(ArrivalState().pending_message_count, 0);

    // Messages 1 and 2 are both unread and shown, and the later one has to be chosen. Message 3 is
    // later still but not shown, so it is passed over.
    messages[1]->is_read = false;  // unread, shown
    messages[2]->is_read = false;  // the newest unread one, shown
    messages[3]->is_read = false;  // unread but still pending: not this one
    messages[3]->is_shown = false;
    TellUnreadMessages(1);
    EXPECT_TRUE(ok_messages1().empty());
    // Announcing again takes back the shown mark of that one message and counts it as pending.
    EXPECT_FALSE(messages[2]->is_shown);
    EXPECT_TRUE(messages[1]->is_shown);
    // Only message 2 is counted: message 3 had its flags set by hand, without IncPendingMessages.
    EXPECT_EQ(ArrivalState().pending_message_count, 1);
    EXPECT_EQ(ArrivalState().first_pending_index, 2);
    EXPECT_EQ(TMessageFrom::Entries().size(), 1u);
    EXPECT_EQ(displays, 1);
}
