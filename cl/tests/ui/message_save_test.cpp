// Saving a message as a text file through the save dialog, a save that
// fails, and notices wrapped to the question box's width.
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_list.h"
#include "core/message_text.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "forms/modal.h"
#include "testsupport.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMainMenu.h"

#include <QFontMetrics>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

class MessageSaving : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        TLogin::self().LoggedIn = true;  // notices wait in the queue
        TMain_Menu::ok_messages1().clear();
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q.kind + " " + q.text);
            return ModalAnswer{1, q.kind == "save" ? answer : ""};
        });
        m.from.display = "Bob";
        m.to_display = "ann";
        m.body = "hello from bob";
    }
    void TearDown() override {
        SetModalHook(nullptr);
        TMain_Menu::MessageSaveWriter() = saved_writer;
        TMain_Menu::ok_messages1().clear();
        TLogin::self().LoggedIn = false;
    }
    // A wrapped text as one line again.
    static QString Unwrapped(const std::string& text) { return QString::fromStdString(text).simplified(); }
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        for (const ok_message_type& n : TMain_Menu::ok_messages1()) out.push_back(n.text);
        return out;
    }
    const std::function<bool(const std::string&, const std::string&)> saved_writer = TMain_Menu::MessageSaveWriter();
    std::string answer;
    std::vector<std::string> asked;
    message m;
    ktest::TempDir dir;
};

}  // namespace

TEST_F(MessageSaving, TheFileHoldsExactlyTheTextFormAndReplacesAnOldOne) {
    answer = dir.file("saved.txt");
    ASSERT_TRUE(ktest::write_file(answer, std::string(5000, 'x')));
    TMain_Menu::MessageSave(m, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"save message.txt"});
    EXPECT_EQ(ktest::read_file(answer), TMain_Menu::MessageToText(m));
    EXPECT_TRUE(Notices().empty());

    // Cancelled: nothing written, nothing told.
    answer.clear();
    ASSERT_TRUE(ktest::write_file(dir.file("saved.txt"), "kept"));
    TMain_Menu::MessageSave(m, nullptr);
    EXPECT_EQ(ktest::read_file(dir.file("saved.txt")), "kept");
    EXPECT_TRUE(Notices().empty());
}

TEST_F(MessageSaving, AFileThatCannotBeWrittenIsTold) {
    // A full disk: the writer fails, and the old file is what the file layer left.
    answer = dir.file("full.txt");
    ASSERT_TRUE(ktest::write_file(answer, "old"));
    TMain_Menu::MessageSaveWriter() = [](const std::string&, const std::string&) { return false; };
    TMain_Menu::MessageSave(m, nullptr);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Unwrapped(Notices()[0]), Unwrapped("Can't save to " + answer));
    EXPECT_EQ(ktest::read_file(answer), "old");

    // A folder that cannot be made: below a plain file (root may write anywhere else).
    TMain_Menu::MessageSaveWriter() = saved_writer;
    TMain_Menu::ok_messages1().clear();
    ASSERT_TRUE(ktest::write_file(dir.file("plain"), ""));
    answer = dir.file("plain") + "/m.txt";
    TMain_Menu::MessageSave(m, nullptr);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Unwrapped(Notices()[0]), Unwrapped("Can't save to " + answer));
}

TEST_F(MessageSaving, WrappedNoticesBreakBetweenWordsAt400Pixels) {
    const std::string text =
        "One or more friends you just added are hidden from your friends list due to the 'recently contacted' "
        "or 'online only' options currently on";
    TMain_Menu::AddOKMessageWrapped(text);
    ASSERT_EQ(Notices().size(), 1u);
    const ok_message_type& n = TMain_Menu::ok_messages1()[0];
    EXPECT_EQ(n.caption, "Kestrum Message");
    EXPECT_EQ(n.button1_caption, "&OK");
    EXPECT_TRUE(n.button2_caption.empty());
    const QStringList lines = QString::fromStdString(n.text).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 2);
    const QFontMetrics metrics(Confirm()->message_font);
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), 400) << line.toStdString();
    EXPECT_EQ(Unwrapped(n.text), Unwrapped(text));
    TMain_Menu::ok_messages1().clear();
    TMain_Menu::AddOKMessageWrapped("Short.");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(QString::fromStdString(Notices()[0]).split('\n', Qt::SkipEmptyParts), QStringList{"Short."});
}
