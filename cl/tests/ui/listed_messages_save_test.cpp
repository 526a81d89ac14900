// Saving the listed messages of a real main window into one text file: the
// file's exact text, an empty list, and writes that fail on a file-size
// limit (the disk is full for the file) or a folder that cannot be made,
// for the listed messages and for one message alike.
#include "../core/message_records.h"
#include "messages_window_env.h"
#include "core/message_list.h"
#include "core/message_text.h"
#include "testsupport.h"
#include "ui/main/MivraMainMenu.h"

#include <QAction>
#include <QString>
#include <gtest/gtest.h>


using namespace cl;
using ui::TMain_MenuForm;

namespace {

class ListedMessagesSave : public cltest::MessagesWindowTest {
protected:
    std::string answer;
    ktest::TempDir dir;
    ModalAnswer Answer(const ModalQuestion& q) override { return ModalAnswer{1, q.kind == "save" ? answer : ""}; }
    std::string Status() const { return m->status->Panels()[0].text; }
    void Save() { m->findChild<QAction*>("SaveAllMessages1")->trigger(); }
};

const std::string kDashes(56, '-');

}  // namespace

TEST_F(ListedMessagesSave, TheFileHoldsTheCountAndEachListedMessageWithItsRule) {
    message got = cltest::message_record(1, 0, true);
    got.body = "first line\r\nsecond line";
    message sent = cltest::message_record(2, 1, true);
    sent.to_display = "Bob";
    sent.send_date.clear();
    sent.send_time.clear();
    sent.body = "on my way";
    MessagesAdd(got);
    MessagesAdd(sent);
    ListAll();
    ASSERT_EQ(m->message_list->count(), 2);
    answer = dir.file("listed.txt");
    ASSERT_TRUE(ktest::write_file(answer, std::string(9000, 'x')));
    Save();
    EXPECT_EQ(asked, std::vector<std::string>{"save messages.txt"});
    std::string rows;
    for (int r = 0; r < 2; r++)
        rows += TMain_Menu::MessageToText(messagesi(TMain_Menu::MessageListState().message_rows[r])) + "\r\n" +
                kDashes + "\r\n";
    EXPECT_EQ(ktest::read_file(answer), "Saved Copy of 2 messages:\r\n\r\n" + rows);
    EXPECT_NE(rows.find("From: Bob\r\nTo: ann\r\nDate: Sun, Dec 27 2026 8:03 am\r\n\r\nfirst line\r\nsecond line"),
              std::string::npos);
    EXPECT_NE(rows.find("\r\n" + kDashes + "\r\nTo: Bob\r\n\r\non my way\r\n"), std::string::npos)
        << "a sent message has no From line, and no Date line without a date";
    EXPECT_EQ(Status(), "Messages Saved");

    // An empty list (the trash view here): the count line and the blank line alone.
    m->MessageListType->setCurrentIndex(10);
    ASSERT_EQ(m->message_list->count(), 0);
    Save();
    EXPECT_EQ(ktest::read_file(answer), "Saved Copy of 0 messages:\r\n\r\n");
    EXPECT_EQ(Status(), "Messages Saved");

    // Cancelled: nothing written, nothing said.
    answer.clear();
    m->status->Panels()[0].text.clear();
    Save();
    EXPECT_EQ(ktest::read_file(dir.file("listed.txt")), "Saved Copy of 0 messages:\r\n\r\n");
    EXPECT_EQ(Status(), "");
}

TEST_F(ListedMessagesSave, AWriteThatFailsIsToldAndNeverCalledSaved) {
    message big = cltest::message_record(1, 0, true);
    big.body = std::string(20000, 'b');
    MessagesAdd(big);
    ListAll();
    answer = dir.file("full.txt");
    ASSERT_TRUE(ktest::write_file(answer, "old"));
    {
        ktest::FileSizeLimit limit(4096);
        Save();
    }
    EXPECT_EQ(Status(), "Can't save to " + answer);
    EXPECT_EQ(ktest::read_file(answer), "old") << "the old file stays whole";

    // One message's save fails the same way, told as a notice.
    {
        ktest::FileSizeLimit limit(4096);
        TMain_Menu::MessageSave(big, m);
    }
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_EQ(QString::fromStdString(TMain_Menu::ok_messages1()[0].text).simplified().toStdString(),
              "Can't save to " + answer);
    EXPECT_EQ(ktest::read_file(answer), "old");

    // A folder that cannot be made: below a plain file.
    ASSERT_TRUE(ktest::write_file(dir.file("plain"), ""));
    answer = dir.file("plain") + "/m.txt";
    Save();
    EXPECT_EQ(Status(), "Can't save to " + answer);

    // Within the limit the same save is stored and said so.
    answer = dir.file("fits.txt");
    Save();
    EXPECT_EQ(Status(), "Messages Saved");
    EXPECT_EQ(ktest::read_file(answer).size(), TMain_Menu::SavedMessagesText().size());
}
