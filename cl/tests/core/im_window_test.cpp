/*
 * Checks the decisions behind a message window as plain functions: its caption, the button texts,
 * whether chat mode may be used, its number, and the list of broadcast types. No window is opened.
 * Window numbers are the one piece of state kept between calls, so their test resets them.
 */
#include "core/im_window.h"

#include "core/reminders.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The broadcast flag is looked at first: with both flags set the caption is the broadcast one and
// the names are left out.
TEST(MessageWindow, CaptionFollowsTheModeAndTheToText) {
    EXPECT_EQ(MessageWindowCaption(false, false, "Bob"), "Message To Bob");
    EXPECT_EQ(MessageWindowCaption(false, true, "Bob, Carol"), "Chat With Bob, Carol");
    EXPECT_EQ(MessageWindowCaption(true, true, "Bob"), "Send Broadcast Message");
    EXPECT_EQ(MessageWindowCaption(false, false, "100% %s"), "Message To 100% %s") << "the text is no format";
    EXPECT_EQ(MessageWindowCaption(false, false, ""), "Message To") << "no one named yet: no blank at the end";
    EXPECT_EQ(MessageWindowCaption(false, true, ""), "Chat With");
    EXPECT_EQ(FocusMessage("Bob"), "Chat Message with Bob");
}

// The two flags work independently: without ctrl_s both ampersands go, and popup adds the arrows
// at the end of either form.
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

// The first line is the allowed case; each later one changes a single argument, so every condition
// is shown to forbid chat mode alone.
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
    // Leaves the counter as it was found for whichever test runs next.
    ResetWindowNumbers();
}

}  // namespace

namespace {

// The broadcast-type reply: ids (0 without the item, -1 not a number) and
// the names in order; other items are ignored.
TEST(BroadcastTypes, IdsAndNamesComeFromTheirItems) {
    // A type's name runs to the end of its line, blanks included. The foreign line between the
    // second and third name must neither end the list nor leave a gap, since a type is sent by its
    // position.
    const cl::broadcast_types four = cl::ReadBroadcastTypes(
        "result success\nhid 1\nuid -2\nbtype All logged in users\nbtype All existing users\nother x\n"
        "btype All existing and future users\nbtype All new users that will be created\n");
    EXPECT_EQ(four.hid, 1);
    EXPECT_EQ(four.uid, -2);
    EXPECT_EQ(four.names, (std::vector<std::string>{"All logged in users", "All existing users",
                                                    "All existing and future users",
                                                    "All new users that will be created"}));
    const cl::broadcast_types none = cl::ReadBroadcastTypes("result success\nhid x1\n");
    EXPECT_EQ(none.hid, -1);
    EXPECT_EQ(none.uid, 0);
    EXPECT_TRUE(none.names.empty());
    EXPECT_EQ(cl::BroadcastTypesArgs(), "&cmd_broadcast=cmd_broadcast");
}

}  // namespace
