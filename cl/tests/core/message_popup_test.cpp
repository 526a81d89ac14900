/*
 * Checks the rows of the message list's popup menu and the codes that filing into a folder gives.
 * MessagesPopupRows builds the rows from the focused message, the selection counts and a flag for
 * having friends, and Show flattens them into one string, so a case compares captions, order and
 * submenus at once. FileToFolderDo turns a folder tag into a status code, asking for a name
 * through a callback when the tag means a new folder. Both depend on shared state, the own user
 * and the folder list, which the fixture sets or resets around each test.
 */
#include "core/message_popup.h"

#include "core/controller.h"
#include "core/login_items.h"
#include "core/message_status.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The rows as "Caption" or "Caption[Sub|Sub]", blocks by name, joined by " / ".
std::string Show(const std::vector<popup_row>& rows) {
    std::string out;
    for (const popup_row& r : rows) {
        if (!out.empty()) out += " / ";
        // A row without a caption is shown by its command, which is how block names such as
        // "@sender" get into the expected strings.
        out += r.caption.empty() ? r.command : r.caption;
        if (!r.items.empty()) {
            out += "[";
            for (std::size_t i = 0; i < r.items.size(); i++) out += (i ? "|" : "") + r.items[i].caption;
            out += "]";
        }
    }
    return out;
}

// Bob, user 2, writes to user 1 on the same host. That is the own user set in SetUp, so the
// message counts as received with nobody else to reply to.
message Received() {
    message m;
    m.mid = 5;
    m.from.hid = 1;
    m.from.uid = 2;
    m.from.display = "Bob";
    m.real_to_hid = "1";
    m.real_to_uid = "1";
    m.to_group = "0";
    m.to_display = "me";
    return m;
}

// The rows after the reply for an unread received message. The string starts with its separator so
// that it can follow a reply caption; a case without a reply drops those three characters with
// substr(3).
const std::string kTail =
    " / Open in Separate Window / @file_to_folder / Mark as Read / @sender / - / @reminders / @forward / Mark message"
    " / - / @recipients / - / @attachments / - / Print message / Save message"
    " / View using default text viewing application / - / Delete message";

class MessagesPopup : public ::testing::Test {
protected:
    void SetUp() override {
        OwnUser().hid = 1;
        OwnUser().uid = 1;
    }
    void TearDown() override {
        OwnUser() = user{};
        LoginItemsState() = login_items_state{};
        MessageStatusState() = message_status_state{};
    }
};

TEST_F(MessagesPopup, TheRowsFollowTheKindOfTheFocusedMessage) {
    message system = Received();
    // Only the sender's user id becomes 0, and that alone takes the reply row away.
    system.from.uid = 0;
    message sent = Received();
    sent.msg_type = 1;
    sent.is_read = true;
    message draft = sent;
    draft.msg_type = 3;
    auto to = [](const char* hids, const char* uids, const char* kinds, const char* names) {
        message m = Received();
        m.real_to_hid = hids;
        m.real_to_uid = uids;
        m.to_group = kinds;
        m.to_display = names;
        return m;
    };
    message article = to("4", "9", "-25", "G");
    article.request_moderate = 1;
    const message to_two = to("1,1", "1,7", "0,0", "me,Cy");
    // The same counts serve all six cases, so the rows can differ only through the message. The
    // sent case has "Mark as Unread" because the message itself is read, whatever the counts say.
    const selection_counts one{1, 1, 1, 0, 0};
    // Unlike kTail, this has no "@sender" block and offers the opposite read mark.
    const std::string sent_tail =
        " / Open in Separate Window / @file_to_folder / Mark as Unread / - / @reminders / @forward / Mark message"
        " / - / @recipients / - / @attachments / - / Print message / Save message"
        " / View using default text viewing application / - / Delete message";
    std::string draft_rows = kTail.substr(3);
    // The 12 is the length of "Mark as Read". The draft was copied from the read sent message, so
    // just this caption changes and the sender block stays.
    draft_rows.replace(draft_rows.find("Mark as Read"), 12, "Mark as Unread");
    const struct {
        const char* name;
        message m;
        std::string rows;
    } cases[] = {
        {"received", Received(), "Reply to Sender" + kTail},
        {"system", system, kTail.substr(3)},
        {"to two", to_two, "Reply[Reply to Sender|Reply to Sender and All Recipients]" + kTail},
        {"sent", sent, "Reply to Original Recipient" + sent_tail},
        // A draft has no reply, but its own user counts as its sender.
        {"draft", draft, draft_rows},
        {"article", article, "Reply[Reply to Sender|Reply to Discussion Group|Accept Article|Delete Article]" + kTail},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(MessagesPopupRows(c.m, one, true)), c.rows) << c.name;
}

TEST_F(MessagesPopup, SeveralSelectedNameTheirCountAndTheFocusedMessageDecidesMarks) {
    message m = Received();
    const selection_counts three{3, 3, 1, 2, 0};
    std::vector<popup_row> rows = MessagesPopupRows(m, three, false);
    EXPECT_EQ(rows.back().caption, "Delete 3 messages");
    EXPECT_EQ(rows.back().command, "DeleteMessageExecute");
    EXPECT_EQ(Show(rows).find("@forward"), std::string::npos) << "no friends, no forwarding";
    EXPECT_NE(Show(rows).find("/ Mark messages /"), std::string::npos) << "the focused one is not marked";
    // The counts stay as they were; only the focused message changes, and with it both the mark
    // row and the last row.
    m.is_marked = true;
    m.is_trash = true;
    rows = MessagesPopupRows(m, three, false);
    EXPECT_NE(Show(rows).find("/ Un-mark messages /"), std::string::npos);
    EXPECT_EQ(rows.back().caption, "Restore messages from trash");
    // Empty counts give exactly one row less than three selected messages do.
    EXPECT_EQ(MessagesPopupRows(m, selection_counts{}, false).size(), rows.size() - 1) << "nothing selected: no read mark";
}

TEST_F(MessagesPopup, FilingTagsGiveCodesAndANewFolderNeedsRoomAndAName) {
    int told = 0, asked = 0;
    std::string answer = "Home";
    auto ask = [&] {
        asked++;
        return answer;
    };
    auto too_many = [&] { told++; };
    // Tag 0 is the inbox. Tag 3 gives 11, and the second folder gives 10 below, both 8 above the
    // place counted from one. The ids 4 and 5 play no part in the code.
    EXPECT_EQ(FileToFolderDo(0, ask, too_many), kModifyInbox);
    EXPECT_EQ(FileToFolderDo(3, ask, too_many), 11);
    LoginItemsState().folders = {{"home", 4}, {"Home", 5}};
    EXPECT_EQ(FileToFolderDo(kFolderTagNew, ask, too_many), 10) << "the existing folder, letter case counting";
    answer = "HOME";
    // "HOME" equals neither "home" nor "Home", so it is a new folder, and the name is left in the
    // status state for the request that follows.
    EXPECT_EQ(FileToFolderDo(kFolderTagNew, ask, too_many), kModifyNewFolder);
    EXPECT_EQ(MessageStatusState().new_folder_name, "HOME");
    answer = "";
    EXPECT_EQ(FileToFolderDo(kFolderTagNew, ask, too_many), -1) << "cancelled";
    for (int folders : {98, 99}) {
        // The folders are all named "f", so "New" never matches one and only their number decides.
        LoginItemsState().folders.assign(static_cast<size_t>(folders), FolderType{"f", 1});
        answer = "New";
        asked = told = 0;
        // Room is checked before the name is asked for. With 98 folders the user is asked once and
        // gets the new-folder code; with 99 the user is told there are too many, is not asked, and
        // the result is -1.
        const int code = FileToFolderDo(kFolderTagNew, ask, too_many);
        EXPECT_EQ(code, folders == 98 ? kModifyNewFolder : -1) << folders;
        EXPECT_EQ(told, folders == 98 ? 0 : 1);
        EXPECT_EQ(asked, folders == 98 ? 1 : 0);
    }
}

}  // namespace
