// A chat room's line commands without a window: the popup's items for each
// kind of line, the key check's selections and short cuts, the removal of a
// moderated item from the kept items and rows, the copy text, the
// transcript's lines and its server form, and the invitation menu's friends.
#include "core/chat_commands.h"

#include "chat_items.h"

#include "core/controller.h"
#include "core/ignore_list.h"
#include "core/prefs.h"
#include "../reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;
using cltest::chat_item;

namespace {

// The signed-in user is Ann, a different person from the sender Bob, and her name turns up in the
// transcript of a private line. The ignore list is emptied on both sides of a test because it is
// shared and one test puts Bob on it.
class ChatCommands : public ::testing::Test {
protected:
    void SetUp() override {
        PrefsReset();
        cltest::ResetClient();
        OwnUser().hid = 1;
        OwnUser().uid = 3;
        OwnUser().display = "Ann";
        TMain_Menu::ClearIgnoreList();
    }
    void TearDown() override {
        TMain_Menu::ClearIgnoreList();
        cltest::ResetClient();
        PrefsReset();
    }
};

// Marks disabled entries in the text, so that one list comparison covers the captions, their order
// and whether each can be chosen.
std::vector<std::string> Captions(const chat_popup_plan& p) {
    std::vector<std::string> out;
    for (const chat_popup_entry& e : p.entries) out.push_back(e.caption + (e.enabled ? "" : " (shown only)"));
    return out;
}

using users = chat_popup_plan::users;

// The place of the user items follows from the rest: with entries of the line's own they go under
// a parent item, without any they stand at the top level. An introduction has no sender to act on,
// so it gets none, and without a link there is nothing left to show.
TEST_F(ChatCommands, PopupItemsForEachKindOfLine) {
    message waiting = chat_item(5, "please accept");
    waiting.not_accepted = true;
    message intro = chat_item(0, "Welcome to the room");
    intro.is_intro = 1;
    message intro_link = intro;
    intro_link.body = "Rules at www.example.org today";
    message entered = chat_item(0, "");
    entered.enters = 1;
    // An unaccepted mark and a file are set on purpose: a notice offers neither accepting nor the
    // attachment, even to a moderator.
    entered.not_accepted = true;
    entered.file_id = 4;
    message signed_unknown = chat_item(6, "hi");
    signed_unknown.is_signed = true;
    // State 2 leads to the certificate download and state 4 does not.
    signed_unknown.sig_state = 2;
    message signed_good = signed_unknown;
    signed_good.sig_state = 4;
    message locked = chat_item(7, "");
    locked.is_encrypted = true;
    message opened = locked;
    // decrypt_ok is what takes the "Decrypt message" entry away; is_encrypted stays set.
    opened.decrypt_ok = true;
    message path = chat_item(8, "look at \\\\server\\share\\f.txt now");
    message file = chat_item(9, "the notes");
    file.file_id = 12;
    file.file_name = "notes.txt";

    struct row {
        const char* name;
        message line;
        bool can_moderate;
        std::vector<std::string> captions;
        users where;
        bool show;
    };
    const row rows[] = {
        {"a waiting line for a moderator", waiting, true, {"Accept message", "Reject message"}, users::under_parent,
         true},
        {"a waiting line for another user", waiting, false, {}, users::top_level, true},
        {"an introduction without a link", intro, true, {}, users::none, false},
        {"an introduction with a link", intro_link, true, {"Go To http://www.example.org"}, users::none, true},
        {"an entered notice", entered, true, {}, users::top_level, true},
        {"a signed line not verified",
         signed_unknown,
         false,
         {"Download certificate for Bob@kestrum from server"},
         users::under_parent,
         true},
        {"a verified line", signed_good, false, {}, users::top_level, true},
        {"an encrypted line not decrypted", locked, false, {"Decrypt message"}, users::under_parent, true},
        {"a decrypted line", opened, false, {}, users::top_level, true},
        {"a network path", path, false, {"Go To \\\\server\\share\\f.txt (shown only)"}, users::under_parent, true},
        {"a line with a file", file, false, {"notes.txt"}, users::under_parent, true},
    };
    for (const row& r : rows) {
        const chat_popup_plan p = ChatPopupPlan(r.line, r.can_moderate);
        EXPECT_EQ(Captions(p), r.captions) << r.name;
        EXPECT_EQ(p.user_items, r.where) << r.name;
        EXPECT_EQ(p.show, r.show) << r.name;
    }
    // The caption is just the file name, so the kind is what tells a caller that choosing the
    // entry means the attachment.
    const chat_popup_plan attached = ChatPopupPlan(file, false);
    ASSERT_EQ(attached.entries.size(), 1u);
    EXPECT_EQ(attached.entries[0].kind, ChatPopupKind::kAttachment);
}

// popup_line is the line selected before the key, or -2 when there was none, and it does not
// follow the new selection. With five lines and nothing selected, Up gives 3 and Down gives 4. At
// either end the arrow is still used up, but in an empty list it is passed on.
TEST_F(ChatCommands, KeyCheckSelectsAndModerates) {
    using act = chat_key_result::action;
    struct row {
        const char* name;
        int selected, count;
        bool waiting;
        int key;
        bool ctrl, arrow;
        // The flag is true for keys typed in the send box, where arrows have to be turned into
        // selections. The list handles its own arrows, so there they are passed on, while the Ctrl
        // short cuts work in both.
        bool used;
        act what;
        int select, popup_line;
    };
    const row rows[] = {
        {"Up with nothing selected: the line before the last", -1, 5, false, kKeyUp, false, true, true, act::none, 3,
         -2},
        {"Down with nothing selected: the last line", -1, 5, false, kKeyDown, false, true, true, act::none, 4, -2},
        {"Up on the first line stays", 0, 5, false, kKeyUp, false, true, true, act::none, 0, 0},
        {"Down on the last line stays", 4, 5, false, kKeyDown, false, true, true, act::none, 4, 4},
        {"Down in an empty list", -1, 0, false, kKeyDown, false, true, false, act::none, -1, -2},
        {"another key from the send box passes", 2, 5, false, 65, false, true, false, act::none, -1, 2},
        {"arrows in the list itself pass", 2, 5, false, kKeyUp, false, false, false, act::none, -1, 2},
        {"Ctrl+W on a waiting line accepts", 2, 5, true, kKeyW, true, false, true, act::accept, -1, 2},
        {"Ctrl+W on an accepted line does nothing", 2, 5, false, kKeyW, true, false, false, act::none, -1, 2},
        {"W alone does nothing", 2, 5, true, kKeyW, false, false, false, act::none, -1, 2},
        {"Ctrl+Y on any line rejects", 1, 5, false, kKeyY, true, true, true, act::reject, -1, 1},
        {"Ctrl+Y with nothing selected is not a short cut", -1, 5, false, kKeyY, true, false, false, act::none, -1,
         -2},
    };
    for (const row& r : rows) {
        const chat_key_result k = ChatKeyCheck(r.selected, r.count, r.waiting, r.key, r.ctrl, r.arrow);
        EXPECT_EQ(k.used, r.used) << r.name;
        EXPECT_EQ(k.act, r.what) << r.name;
        // A selection is compared only where an arrow was used; in the other rows the -1 is a
        // filler and says nothing about the result.
        if (r.used && r.what == act::none) {
            EXPECT_EQ(k.select, r.select) << r.name;
        }
        EXPECT_EQ(k.popup_line, r.popup_line) << r.name;
    }
}

// Items 1, 2 (three rows) and 3; rows 0 | 1 2 3 | 4.
ChatMessages ThreeItems() {
    // The display rows carry the id of the item they came from, which is how a removal finds all
    // rows of a wrapped item.
    ChatMessages s;
    s.messages = {chat_item(1, "a"), chat_item(2, "b c d"), chat_item(3, "e")};
    s.message_count = 3;
    for (int mid : {1, 2, 2, 2, 3}) s.display_lines.push_back(chat_item(mid, "x"));
    s.display_lines.resize(105);  // spare records past the count, as the list grows them
    s.display_count = 5;
    return s;
}

// A moderated item has to leave both lists, or a redisplay from the kept items would bring it
// back.
TEST_F(ChatCommands, DeleteMessageRemovesTheItemAndAllItsRows) {
    ChatMessages s = ThreeItems();
    std::vector<int> removed;
    // The callback gets the index as it is at that moment, so a list control can delete its rows
    // in step. Selected row 4 has three removed rows above it and becomes 1.
    const int select = DeleteChatItem(s, 2, 4, [&](int row) { removed.push_back(row); });
    EXPECT_EQ(removed, (std::vector<int>{1, 1, 1})) << "each row at the same index as the later ones move up";
    ASSERT_EQ(s.display_count, 2);
    EXPECT_EQ(s.display_lines[0].mid, 1);
    EXPECT_EQ(s.display_lines[1].mid, 3);
    EXPECT_EQ(select, 1) << "the selected line (item 3) keeps its selection";
    ASSERT_EQ(s.message_count, 2);
    EXPECT_EQ(s.messages[0].mid, 1);
    EXPECT_EQ(s.messages[1].mid, 3);

    ChatMessages last = ThreeItems();
    // Row 4 itself is removed, so four rows are left and the selection falls back to 3.
    EXPECT_EQ(DeleteChatItem(last, 3, 4, nullptr), 3) << "the last rows gone: the new last row";
    ChatMessages above = ThreeItems();
    EXPECT_EQ(DeleteChatItem(above, 1, 2, nullptr), 1) << "a row above the selection: it moves up with it";
    // An unknown id removes nothing, but the selection is still put in range: -1 becomes 0 as long
    // as there are rows.
    ChatMessages none = ThreeItems();
    EXPECT_EQ(DeleteChatItem(none, 99, -1, nullptr), 0) << "no selection becomes the first row";
    EXPECT_EQ(none.display_count, 5);
    EXPECT_EQ(none.message_count, 3);
    // With the only row gone there is no valid index, and the result is -1 instead of 0.
    ChatMessages only;
    only.messages = {chat_item(4, "z")};
    only.message_count = 1;
    only.display_lines = {chat_item(4, "z")};
    only.display_count = 1;
    EXPECT_EQ(DeleteChatItem(only, 4, 0, nullptr), -1) << "an empty list selects nothing";
}

// A missing, wordy or negative id gives 0, so a caller can take 0 as "no item to remove".
TEST_F(ChatCommands, TheModeratedItemIdComesFromTheReply) {
    EXPECT_EQ(ModeratedItemId("result success\nmessage 17\n"), 17);
    EXPECT_EQ(ModeratedItemId("result success\nmessage done\n"), 0);
    EXPECT_EQ(ModeratedItemId("result success\nmessage -4\n"), 0);
    EXPECT_EQ(ModeratedItemId("result success\n"), 0);
}

// line_position tells which part of a wrapped item the row is: 0 the whole, 1 the first, 2 a
// middle and 3 the last row. The sender goes with 0 and 1 and the file name with 0 and 3, so
// copying all rows of an item gives each once.
TEST_F(ChatCommands, CopyTextOfFirstMiddleAndLastRows) {
    message row = chat_item(3, "piece");
    row.from_text = "Bob : ";
    row.file_id = 5;
    row.file_name = "a.txt";
    const std::pair<int, std::string> cases[] = {
        {0, "Bob : piece  a.txt"}, {1, "Bob : piece"}, {2, "piece"}, {3, "piece  a.txt"}};
    for (const auto& [position, text] : cases) {
        row.line_position = position;
        EXPECT_EQ(ChatCopyText(row), text) << "line position " << position;
    }
    // A notice is copied as its body alone; the sender text and file set here have to be left out.
    message notice = chat_item(0, "Bob has entered the chat room");
    notice.enters = 1;
    notice.from_text = "ignored";
    notice.file_id = 5;
    EXPECT_EQ(ChatCopyText(notice), "Bob has entered the chat room");
}

// The switches for times and notices are off, yet both are written, as is the line still waiting
// for acceptance. The full-name switch does apply: it is what turns "Bob" into "Bob
// (Bob@kestrum)".
TEST_F(ChatCommands, TranscriptLinesIgnoreTheDisplayRules) {
    Prefs().chat_show_times = false;
    Prefs().chat_show_present_messages = false;
    Prefs().chat_show_full_user_name_messages = true;
    message plain = chat_item(1, "hello all");
    plain.send_time = "9:05 am";
    plain.not_accepted = true;
    message secret = chat_item(2, "----- envelope -----");
    secret.is_encrypted = true;
    // An encrypted item is written with decrypted_body, never with the envelope in its body. If
    // decryption failed that field holds the reason, and the reason is written.
    secret.decrypted_body = "the real words";
    secret.is_private = 1;
    message failed = chat_item(3, "----- envelope -----");
    failed.is_encrypted = true;
    failed.decrypted_body = "(Could not decrypt)";
    message file = chat_item(4, "see this");
    file.file_name = "plan.pdf";
    message entered = chat_item(0, "");
    entered.enters = 1;
    TMain_Menu::AddIgnore(file.from);  // ignored senders are written too
    const std::vector<message> items = {plain, secret, failed, file, entered};
    EXPECT_EQ(ChatTranscriptBody(items, 5),
              "9:05 am Bob (Bob@kestrum) : hello all\r\n"
              "Bob (Bob@kestrum) : (to Ann) the real words\r\n"
              "Bob (Bob@kestrum) : (Could not decrypt)\r\n"
              "Bob (Bob@kestrum) : see this plan.pdf\r\n"
              "Bob (Bob@kestrum) has entered the chat room\r\n");
    // The count decides how many items are written, not the size of the vector.
    EXPECT_EQ(ChatTranscriptBody(items, 0), "");
}

// Checks that a longer transcript loses or repeats no line. The names are short here because the
// reset preferences leave the full-name switch off.
TEST_F(ChatCommands, ALongBodyIsBuiltWhole) {
    std::vector<message> items;
    for (int i = 0; i < 250; i++) items.push_back(chat_item(i + 1, std::to_string(i)));
    const std::string body = ChatTranscriptBody(items, 250);
    std::string expected;
    for (int i = 0; i < 250; i++) expected += "Bob : " + std::to_string(i) + "\r\n";
    EXPECT_EQ(body, expected);
}

// A body of 5000 characters still goes into the message after an empty line; from 5001 on, the
// message is the header alone and the body becomes the attachment. The two are never both filled
// with the body.
TEST_F(ChatCommands, ServerFormInlineUpTo5000Characters) {
    const std::string header = "Transcript of chat room session for Tea at 9:05 am on Jan 5 2026";
    // The attachment starts with old text and both strings are reused from call to call, so each
    // call has to overwrite both; a leftover attachment would be sent with an inline transcript.
    std::string msg, att = "stale";
    const std::string at_limit(5000, 'x');
    ChatTranscriptServerForm(header, at_limit, msg, att);
    EXPECT_EQ(msg, header + "\n\n" + at_limit);
    EXPECT_EQ(att, "");
    const std::string over(5001, 'x');
    ChatTranscriptServerForm(header, over, msg, att);
    EXPECT_EQ(msg, header);
    EXPECT_EQ(att, over);
    // An empty body takes the inline way too, so the two line breaks stay after the header.
    ChatTranscriptServerForm(header, "", msg, att);
    EXPECT_EQ(msg, header + "\n\n");
    EXPECT_EQ(att, "");
}

// The limit is 100 but up to 101 indexes come back, which lets a caller see that there are more
// friends than fit. The results are positions in the given vector, not user ids, so they hold only
// while that vector is unchanged.
TEST_F(ChatCommands, InviteMenuListsLimitPlusOneOnlineFriends) {
    std::vector<user> friends(150);
    for (int i = 0; i < 150; i++) {
        friends[static_cast<std::size_t>(i)].display = "f" + std::to_string(i);
        // The states run 2, 3, 4 in turn, so all 150 friends can be listed before some are changed
        // below.
        friends[static_cast<std::size_t>(i)].state = 2 + i % 3;  // online, idle, online now
    }
    std::vector<int> first101;
    for (int i = 0; i < 101; i++) first101.push_back(i);
    EXPECT_EQ(InviteMenuFriends(friends, 100, nullptr), first101);

    // Hidden friends use up no places; offline ones (0, 1) and state 5 are never listed.
    friends[0].display = "hidden";
    friends[1].state = 0;
    friends[2].state = 1;
    friends[3].state = 5;
    const std::vector<int> listed =
        InviteMenuFriends(friends, 100, [](const user& u) { return u.display == "hidden"; });
    // Friends 0 to 3 drop out and the list still fills up, from 4 to 104. If skipped friends used
    // up places, only 97 would be listed.
    ASSERT_EQ(listed.size(), 101u);
    EXPECT_EQ(listed.front(), 4);
    EXPECT_EQ(listed.back(), 104);
    EXPECT_TRUE(InviteMenuFriends({}, 100, nullptr).empty());
}

}  // namespace
