/*
 * Checks how one message record becomes the contents of its list row: the pictures in front and
 * the texts of the columns. The pictures follow from the record's type and flags alone. The texts
 * also depend on the folder view, the folder list and whether ids are shown. The records are built
 * on the spot, so no message list or list box is needed.
 */
#include "core/message_rows.h"

#include "core/message_view.h"
#include "core/prefs.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

TEST(MessageRows, PicturesByState) {
    struct Case {
        int type;
        bool sent_reminder, replied, read, trash, marked;
        std::vector<int> pictures;
    };
    // The first picture tells the state, and the first match wins in the order draft, reminder,
    // sent, replied, read, unread. Picture 1 for the trash and 0 for the mark follow in that
    // order, so a trashed and marked draft gives 2, 1, 0.
    const Case cases[] = {
        {3, false, true, true, true, true, {2, 1, 0}},  // a draft, trashed and marked
        {4, true, false, false, false, false, {3}},     // a reminder before "sent"
        {1, false, true, true, false, false, {5}},      // sent before replied
        {0, false, true, true, false, true, {4, 0}},    // replied before read
        {0, false, false, true, true, false, {7, 1}},
        {0, false, false, false, false, false, {6}},    // unread
    };
    for (const Case& c : cases) {
        message m;
        m.msg_type = c.type;
        m.is_sent_reminder = c.sent_reminder;
        m.is_replied = c.replied;
        m.is_read = c.read;
        m.is_trash = c.trash;
        m.is_marked = c.marked;
        EXPECT_EQ(MessageRowPictures(m), c.pictures) << c.type << c.replied << c.read;
    }
}

TEST(MessageRows, ColumnTexts) {
    const std::vector<FolderType> folders = {{"Work", 2}, {"Home", 3}};
    message m;
    m.mid = 42;
    m.from.display = "Bob";
    m.to_display = "ann";
    m.send_date = "Sun, Dec 27 2026";
    m.send_time = "8:03 am";
    m.reminder_date = "Mon, Dec 28 2026";
    m.reminder_time = "9:00 am";
    m.folder_id = 3;
    m.subject = "Plans";
    m.body = "line one\r\nline two";

    message_row_texts t = MessageRowTexts(m, 0, folders, false);
    EXPECT_EQ(t.date, "8:03 am Sun, Dec 27 2026");
    EXPECT_EQ(t.from_to, "Bob");
    EXPECT_EQ(t.lead, "");
    EXPECT_EQ(t.names, "");
    // Folder 3 is found as "Home" and leads the text. The carriage return and the line feed each
    // become a blank, hence the two blanks in the body.
    EXPECT_EQ(t.rest, "Home/ Plans line one  line two");

    // A single-folder view shows no folder; the id leads without attachments.
    t = MessageRowTexts(m, kFirstFolderView + 1, folders, true);
    EXPECT_EQ(t.lead, "42 ");
    EXPECT_EQ(t.rest, "Plans line one  line two");

    // A reminder's date is its due time; with attachments the id stands before the label.
    m.msg_type = 4;
    m.attachments.push_back({"a.txt", "3 KB", false, 0});
    t = MessageRowTexts(m, 0, folders, true);
    EXPECT_EQ(t.date, "9:00 am Mon, Dec 28 2026");
    // Checks that the id leads and that something follows it, without fixing the wording of the
    // attachment label.
    EXPECT_EQ(t.lead.rfind("42 ", 0), 0u) << t.lead;
    EXPECT_GT(t.lead.size(), 3u) << t.lead;
    EXPECT_NE(t.names.find("a.txt"), std::string::npos) << t.names;
}

}  // namespace
