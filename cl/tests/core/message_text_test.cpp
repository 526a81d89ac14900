// The text form of a message, as saved to a file.
#include "core/message_text.h"

#include <gtest/gtest.h>

using namespace cl;

TEST(MessageText, LinesAreLeftOutByWhatTheMessageHas) {
    message received;
    received.from.display = "Bob";
    received.to_display = "ann, cy";
    received.send_date = "Sun, Dec 27 2026";
    received.send_time = "8:03 am";
    // The separators are mixed on purpose: the bare "\n" and the "\r\n" must both come out as
    // "\r\n", the blank line must survive, and "last", which ends without a break, must gain one.
    received.body = "first\nsecond\r\n\nlast";
    message sent = received;
    // Still carries from.display "Bob" from the copy, so the missing From line in its text is due
    // to msg_type 1 alone.
    sent.msg_type = 1;
    message bare = received;
    bare.to_display.clear();
    bare.send_date.clear();
    bare.send_time.clear();
    bare.body.clear();
    struct Row {
        const message& m;
        const char* text;
    } rows[] = {
        {received,
         "From: Bob\r\nTo: ann, cy\r\nDate: Sun, Dec 27 2026 8:03 am\r\n\r\nfirst\r\nsecond\r\n\r\nlast\r\n"},
        {sent, "To: ann, cy\r\nDate: Sun, Dec 27 2026 8:03 am\r\n\r\nfirst\r\nsecond\r\n\r\nlast\r\n"},
        {bare, "From: Bob\r\n\r\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(TMain_Menu::MessageToText(r.m), r.text);
}
