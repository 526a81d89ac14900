// The chat-room window's send row against a real kestrumsvr: a typed line
// goes out once on Enter and is in the room's data, the stops keep the text,
// and a send still queued when the window goes is withdrawn.
#include "chat_room_fixture.h"
#include "core/reply.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "ui/groups/MivraChatExample.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class ChatSendWindow : public cltest::ChatRoomOnServer {
protected:
    void SetUp() override {
        ChatRoomOnServer::SetUp();
        OpenRoom("Tea Room", "title=Tea+Room");
    }
};

TEST_F(ChatSendWindow, EnterSendsTheLineOnceAndItReachesTheRoom) {
    ASSERT_TRUE(chat->send_text->isEnabled());
    chat->send_text->setText("hi room");
    QTest::keyClick(chat->send_text, Qt::Key_Return);
    QTest::keyClick(chat->send_text, Qt::Key_Return);  // before the deferred send ran
    ASSERT_TRUE(nettest::pump_until([&] { return Panel0() == "Message Sent"; }, 15000)) << Panel0();
    EXPECT_TRUE(chat->send_text->text().isEmpty());
    EXPECT_EQ(chat->last_sent_text, "hi room");
    std::string data = RoomData();
    EXPECT_EQ(GetItem(data, "message"), "hi room") << data;
    EXPECT_EQ(nettest::count_of(data, "\nmessage "), 1u) << data;
}

TEST_F(ChatSendWindow, ALineWithAFileGoesAsOnePostAndTheRoomNamesTheFile) {
    ktest::TempDir dir;
    const std::string file = dir.file("notes.txt");
    ASSERT_TRUE(ktest::write_file(file, "tea at five"));
    chat->send_text->setText("see the file");
    chat->attach_name->setText(QString::fromStdString(file));
    chat->SendMessage();
    ASSERT_TRUE(nettest::pump_until([&] { return Panel0() == "Message Sent"; }, 15000)) << Panel0();
    EXPECT_TRUE(chat->attach_name->text().isEmpty());
    std::string data = RoomData();
    EXPECT_EQ(GetItem(data, "message"), "see the file") << data;
    // The item's fields: id, not accepted, private, encrypted, signed, file id, file name, time.
    std::string info = GetItemNoDecode(data, "msg_info");
    std::vector<std::string> fields;
    for (std::string rest = info; !rest.empty();) fields.push_back(NextValueFrom(rest));
    ASSERT_GE(fields.size(), 7u) << info;
    EXPECT_GT(std::atoi(fields[5].c_str()), 0) << info;
    EXPECT_EQ(fields[6], "notes.txt") << info;
}

TEST_F(ChatSendWindow, ARefusedLineComesBackUnlessANewOneWasTyped) {
    chat->gid = gid + 1000;  // no such room: the server refuses
    // The refusal's text is marked ("*..."): the request's progress texts before it are not.
    auto refused = [&] {
        return chat->status->Panels().size() > 1 && chat->status->Panels()[1].text.rfind('*', 0) == 0;
    };
    chat->send_text->setText("lost line");
    chat->SendMessage();
    ASSERT_TRUE(nettest::pump_until(refused, 15000)) << Panel0();
    EXPECT_EQ(chat->send_text->text().toStdString(), "lost line");
    EXPECT_EQ(chat->send_text->cursorPosition(), 9);
    EXPECT_TRUE(chat->send_text->isEnabled());

    // The user types a new line as soon as the send has taken the old one.
    StatusClear(chat->status);
    chat->send_text->setText("second");
    bool typed = false;
    QObject::connect(chat->send_text, &QLineEdit::textChanged, chat, [&](const QString& text) {
        if (!text.isEmpty() || typed) return;
        typed = true;
        chat->send_text->setText("typed meanwhile");
    });
    chat->SendMessage();
    ASSERT_TRUE(nettest::pump_until(refused, 15000)) << Panel0();
    EXPECT_TRUE(typed);
    EXPECT_EQ(chat->send_text->text().toStdString(), "typed meanwhile");
}

TEST_F(ChatSendWindow, StopsKeepTheTextAndSendNothing) {
    // The chosen recipient leaves: no row is chosen.
    chat->AddUser(MakeUser(chat->hid, 9, "gone"));
    chat->send_to->setCurrentIndex(2);
    emit chat->send_to->activated(2);
    chat->RemoveUser(MakeUser(chat->hid, 9, "gone"));
    chat->send_text->setText("for nobody");
    chat->SendMessage();
    ASSERT_TRUE(nettest::pump_until([&] { return !Panel0().empty(); }, 5000));
    EXPECT_EQ(Panel0(), "Select who to send the message to");
    EXPECT_EQ(chat->send_text->text().toStdString(), "for nobody");
    EXPECT_TRUE(chat->last_sent_text.empty());
}

TEST_F(ChatSendWindow, EnteredAndLeftNoticesReachTheConversationAfterTheFirstRefresh) {
    ChatMessages& kept = chat->messages_state();
    const int before = kept.message_count;  // the first refresh told nothing
    EXPECT_TRUE(chat->UsersKnown());
    chat->AddUser(MakeUser(chat->hid, 2, "Bob"));
    chat->RemoveUser(MakeUser(chat->hid, 2, "Bob"));
    ASSERT_EQ(kept.message_count, before + 2);
    EXPECT_EQ(kept.messages[static_cast<std::size_t>(before)].enters, 1);
    EXPECT_EQ(kept.messages[static_cast<std::size_t>(before)].from.display, "Bob");
    EXPECT_EQ(kept.messages[static_cast<std::size_t>(before) + 1].enters, 2);
    EXPECT_EQ(chat->UsersBox->title().toStdString(), "Users Present (1)");
}

TEST_F(ChatSendWindow, AQueuedSendIsWithdrawnWithTheWindow) {
    chat->send_text->setText("never");
    chat->SendMessage();
    delete chat.data();
    nettest::pump_for(50);
    std::string data = RoomData();
    EXPECT_EQ(GetItem(data, "message"), "") << data;
}

}  // namespace
