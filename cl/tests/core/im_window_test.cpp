#include "core/im_window.h"

#include "core/reminders.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

TEST(MessageWindow, CaptionFollowsTheModeAndTheToText) {
    EXPECT_EQ(MessageWindowCaption(false, false, "Bob"), "Message To Bob");
    EXPECT_EQ(MessageWindowCaption(false, true, "Bob, Carol"), "Chat With Bob, Carol");
    EXPECT_EQ(MessageWindowCaption(true, true, "Bob"), "Send Broadcast Message");
    EXPECT_EQ(MessageWindowCaption(false, false, "100% %s"), "Message To 100% %s") << "the text is no format";
    EXPECT_EQ(FocusMessage("Bob"), "Chat Message with Bob");
}

TEST(MessageWindow, SendButtonsLoseTheirAmpersandsWithoutCtrlS) {
    struct Case {
        bool ctrl_s, popup;
        const char *send, *low;
    } cases[] = {
        {true, false, "&Send", "Send (&Low Priority)"},
        {false, false, "Send", "Send (Low Priority)"},
        {true, true, "&Send >>", "Send (&Low Priority) >>"},
        {false, true, "Send >>", "Send (Low Priority) >>"},
    };
    for (const Case& c : cases) {
        send_button_captions b = SendButtonCaptions(c.ctrl_s, c.popup);
        EXPECT_EQ(b.send, c.send);
        EXPECT_EQ(b.send_low, c.low);
    }
}

TEST(MessageWindow, ChatModeIsNotForBroadcastsFilesOrLaterSends) {
    EXPECT_TRUE(ChatModeAllowed(false, 0, "", reminder_controls::kSendNow));
    EXPECT_FALSE(ChatModeAllowed(true, 0, "", reminder_controls::kSendNow));
    EXPECT_FALSE(ChatModeAllowed(false, 1, "", reminder_controls::kSendNow));
    EXPECT_FALSE(ChatModeAllowed(false, 0, "/tmp/a.txt", reminder_controls::kSendNow));
    EXPECT_FALSE(ChatModeAllowed(false, 0, "", reminder_controls::kSendIn));
    EXPECT_FALSE(ChatModeAllowed(false, 0, "", reminder_controls::kSendAt));
}

TEST(MessageWindow, WindowsAreNumberedFromOne) {
    ResetWindowNumbers();
    EXPECT_EQ(NextWindowNumber(), 1);
    EXPECT_EQ(NextWindowNumber(), 2);
    EXPECT_EQ(NextWindowNumber(), 3);
    ResetWindowNumbers();
}

}  // namespace
