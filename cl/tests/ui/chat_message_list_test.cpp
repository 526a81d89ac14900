// The chat-room conversation list: each row once in arrival order, drawn
// from its record (the private mark in the important colour, the
// attachment name in the link colour), rows again at a new width.
#include "core/colors.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "../core/chat_items.h"
#include "pixels.h"
#include "net/deferred.h"
#include "ui/groups/ChatMessageList.h"
#include "ui/groups/MivraChatExample.h"

#include "DComponents/drawing.h"
#include "../reset.h"

#include <QListView>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

// The send time is fixed so that what a row draws does not depend on when the test runs.
message Item(int mid, const std::string& text) {
    message m = cltest::chat_item(mid, text);
    m.send_time = "10:15";
    return m;
}

// Pixels near the colour (text is antialiased) inside the rectangle.
int Near(const QImage& img, const QRect& r, QColor c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) {
            QColor p = img.pixelColor(x, y);
            // The three channel differences are added first and the comparison then counts as 1 or
            // 0. Differences of 10, 20 and 20 make 50 and count; 20, 20 and 20 make 60 and do not.
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60;
        }
    return n;
}

// The list is tested without its chat window: the tests feed the view's state directly and compare
// it with the model and the painted pixels. The last two tests make a whole window instead.
class ChatList : public ::testing::Test {
protected:
    void SetUp() override {
        cltest::Fusion();
        PrefsReset();
        cltest::ResetClient();
        OwnUser().hid = 1;
        OwnUser().uid = 3;
        OwnUser().display = "Ann";
        holder = std::make_unique<QListView>();
        holder->resize(400, 300);
        view = new ui::ChatMessageList(holder.get(), holder.get());
        // The row height is settled before any row arrives, since the pixel test works out where
        // each row lies from it.
        view->FixItemHeight();
    }
    void TearDown() override {
        // The widget goes before the client state and the preferences it was set up with are
        // reset, the reverse of the order in SetUp.
        holder.reset();
        cltest::ResetClient();
        PrefsReset();
    }
    // All items are handed over first and one AddMessageTime call follows with the room's title,
    // so the tests see the rows of a whole batch.
    void Arrive(const std::vector<message>& items) {
        for (const message& m : items) view->state.AddMessage(m, true);
        view->state.AddMessageTime("Tea Room");
    }
    std::unique_ptr<QListView> holder;
    QListView& list() { return *holder; }
    ui::ChatMessageList* view = nullptr;
};

TEST_F(ChatList, EachLineShowsOnceInArrivalOrderWithItsMarksAndAttachment) {
    message priv = Item(2, "just for you, see www.kestrum.org now");
    priv.is_private = 1;
    message file = Item(3, "");
    file.file_id = 9;
    file.file_name = "notes.txt";
    // Four items arrive with the ids 5, 2, 5 and 3. The second 5 is dropped and the rest stay in
    // order of arrival, not of id: 5, 2, 3.
    Arrive({Item(5, "hello room"), priv, Item(5, "hello room"), file});
    ASSERT_EQ(list().model()->rowCount(), 3) << "the repeated id shows once; a file without text has its row";
    EXPECT_EQ(view->state.display_count, 3);
    EXPECT_EQ(view->state.display_lines[0].mid, 5);
    EXPECT_EQ(view->state.display_lines[1].mid, 2);
    EXPECT_EQ(view->state.display_lines[2].mid, 3);
    // The model gives only a placeholder text for a row. What the user sees is painted from
    // display_lines, which is why the rest of this test looks at pixels.
    EXPECT_EQ(list().model()->data(list().model()->index(0, 0), Qt::DisplayRole).toString(), "x");

    list().show();
    QImage img = cltest::Grab(list());
    const int h = view->ItemHeight();
    // Row n covers the pixels from n * h up to (n + 1) * h - 1. This holds because every item here
    // fits on one row at a width of 400.
    QRect row1(0, h, 400, h), row0(0, 0, 400, h), row2(0, 2 * h, 400, h);
    QColor important = QColorOf(ColorImportantText(), &list()), link = QColorOf(ColorHyperlinks(), &list());
    EXPECT_GT(Near(img, row1, important), 20) << "the private mark and body";
    EXPECT_GT(Near(img, row1, link), 20) << "the first link in the body";
    EXPECT_EQ(Near(img, row0, important), 0) << "another user's plain line";
    EXPECT_GT(Near(img, row2, link), 20) << "the attachment name";
    EXPECT_EQ(Near(img, row0, link), 0);
}

TEST_F(ChatList, ANarrowerListWrapsEveryItemAgain) {
    Arrive({Item(1, "one two three four five six"), Item(2, "short")});
    int wide = view->state.display_count;
    EXPECT_EQ(wide, 2);
    list().resize(140, 300);
    view->ReAddMessages("Be kind", false);
    // The introduction alone adds a row, so 2 + 1 = 3 rows would be reached without any wrapping.
    // More than 3 proves that an item was broken over several rows.
    EXPECT_GT(view->state.display_count, wide + 1);
    EXPECT_EQ(list().model()->rowCount(), view->state.display_count);
    EXPECT_EQ(view->state.display_lines[0].from_text, "Introduction : ") << "the introduction first";
    EXPECT_EQ(view->state.display_lines[static_cast<size_t>(view->state.display_count) - 1].mid, 2);
    view->ClearMessages();
    EXPECT_EQ(list().model()->rowCount(), 0);
    Arrive({Item(1, "again")});
    EXPECT_EQ(list().model()->rowCount(), 1) << "a cleared list takes an old id again";
}

TEST_F(ChatList, TheWindowProcessesABurstInOneDeferredRunAndWithdrawsItWhenItGoes) {
    // One timer call runs one batch, and its calls may queue others, so it is repeated until the
    // queue is empty. The limit of five keeps a call that queues itself again from hanging the
    // test.
    auto drain = [] {
        for (int i = 0; i < 5 && TLogin::PendingCallsCount() > 0; i++) TLogin::PendingCallsTimerCall();
    };
    // The queue is shared by the whole program, so calls left by earlier tests are run before
    // anything is counted.
    drain();
    auto room = std::make_unique<TChatExample>();
    room->title = "Tea Room";
    room->AddMessage(Item(1, "one"));
    room->AddMessage(Item(2, "two"));
    // The same id comes with another text: the first one wins and the three calls end as two rows.
    room->AddMessage(Item(1, "one again"));
    EXPECT_EQ(room->PendingSoonCalls(), 1) << "one run for the burst";
    EXPECT_EQ(room->message_list->model()->rowCount(), 0) << "nothing is shown inside the delivering call";
    drain();
    EXPECT_EQ(room->message_list->model()->rowCount(), 2);
    EXPECT_EQ(room->messages_state().display_lines[1].body, "two");

    room->AddMessage(Item(3, "three"));
    // This counts the calls of the whole queue, not just the window's, so the check after the
    // window goes is for one fewer and not for zero.
    int queued = TLogin::PendingCallsCount();
    ASSERT_GE(queued, 1);
    room.reset();
    EXPECT_EQ(TLogin::PendingCallsCount(), queued - 1) << "the window's run is withdrawn";
    // A run that had stayed queued would now be called for a window already deleted.
    drain();
}

// Withdrawing a call helps only while it is still queued. Here the batch has been taken when the
// window goes, so its run has to notice that by itself.
TEST_F(ChatList, ARunTakenInTheBatchThatClosesItsWindowDoesNothing) {
    for (int i = 0; i < 5 && TLogin::PendingCallsCount() > 0; i++) TLogin::PendingCallsTimerCall();
    // A plain pointer, because the queued call deletes the window; an owning pointer would delete
    // it a second time.
    auto* room = new TChatExample();
    // Queued first, run first: the window goes inside the batch that holds its run.
    TLogin::MakeCallbackSoonDo([](void* w, const std::string&, const std::string&) { delete static_cast<TChatExample*>(w); },
                               room, "", "", __FILE__, __LINE__);
    room->AddMessage(Item(1, "one"));
    // The two are the deleting call and the window's own run, and the single timer call below
    // takes both.
    ASSERT_EQ(TLogin::PendingCallsCount(), 2);
    TLogin::PendingCallsTimerCall();
    EXPECT_EQ(TLogin::PendingCallsCount(), 0);
}

}  // namespace
