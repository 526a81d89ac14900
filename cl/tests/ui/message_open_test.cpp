// Opening messages in reader windows through the controller's registry:
// one reader per message, read marks by preference, the count of open
// readers and request dialogs by any path of their going, the chat windows
// a message would fit, and the notice and request windows the display
// loop opens.
#include "../core/message_records.h"
#include "../net/net_support.h"
#include "app.h"
#include "display_env.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "ui/common/MivraConfirm.h"
#include "platform/fake/instance_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"
#include "ui/talk/TalkRequest.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using MessageOpen = cltest::DisplayWindowTest;

// ViewMessageWindow takes a position in the message list, not a message id, so position 0 is the
// record whose mid is 7 and position 1 the one whose mid is 8.
TEST_F(MessageOpen, OneReaderPerMessageCountedUntilItGoesByAnyPath) {
    MessagesAdd(cltest::message_record(7, 0, false));
    MessagesAdd(cltest::message_record(8, 0, false));
    // With two records the valid positions are 0 and 1, so -1 and 2 lie just outside either end. A
    // refused call must leave no reader behind.
    EXPECT_FALSE(ViewMessageWindow(-1, true, true));
    EXPECT_FALSE(ViewMessageWindow(2, true, true));
    EXPECT_TRUE(OpenReaders().empty());

    ASSERT_TRUE(ViewMessageWindow(0, true, true));
    ASSERT_EQ(OpenReaders().size(), 1u);
    EXPECT_EQ(OpenReaders()[0]->mid, 7);
    EXPECT_EQ(answered_message_mid, 7);
    EXPECT_TRUE(messagesi(0).is_read && messagesi(0).is_shown);
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_GE(main->RegistryIndex(OpenReaders()[0]), 0);
    // A second call for the same message still returns true but makes no window, so after message
    // 8 is opened the dialog count is 2 and not 3.
    ASSERT_TRUE(ViewMessageWindow(0, true, true));
    EXPECT_EQ(OpenReaders().size(), 1u) << "the open reader is brought forward";
    ASSERT_TRUE(ViewMessageWindow(1, false, true));
    EXPECT_EQ(DisplayState().open_dialog_count, 2);

    // Closed through the registry, and freed by someone else.
    QPointer<TMivraMessageForm> first = OpenReaders()[0];
    // The form is looked for only after Settle(), since a closed form may be freed later from the
    // event loop. The QPointer turns null by itself once that has happened, and the count falls
    // from 2 to 1.
    EXPECT_TRUE(TMain::CloseWindow(first));
    Settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(DisplayState().open_dialog_count, 1);
    // The reader left is the one for message 8. A plain delete goes round CloseWindow, yet the
    // count must still reach 0.
    delete OpenReaders()[0];
    EXPECT_EQ(DisplayState().open_dialog_count, 0);
    EXPECT_TRUE(OpenReaders().empty());
}

TEST_F(MessageOpen, ReadMarksFollowTheMarkUnreadOnOpenPreference) {
    struct Row {
        bool read, unread_on_open, read_after;
        std::size_t sends;
    };
    // After opening, is_read is the opposite of the preference, and a read mark is sent only when
    // that changes the message. An unread message with the preference off turns read and sends 1;
    // an unread one with it on stays unread and sends 0.
    for (Row row : {Row{false, false, true, 1}, Row{true, true, false, 1}, Row{true, false, true, 0},
                    Row{false, true, false, 0}}) {
        SCOPED_TRACE(std::to_string(row.read) + std::to_string(row.unread_on_open));
        MessagesClear();
        reads.clear();
        MessagesAdd(cltest::message_record(7, 0, row.read));
        Prefs().mark_unread_on_open = row.unread_on_open;
        ASSERT_TRUE(ViewMessageWindow(0, true, true));
        EXPECT_EQ(messagesi(0).is_read, row.read_after);
        EXPECT_TRUE(messagesi(0).is_shown);
        EXPECT_EQ(reads.size(), row.sends);
        // Each row uses mid 7 again, so a reader left open would be brought forward in the next
        // row instead of a new one being opened.
        for (TMivraMessageForm* r : OpenReaders()) delete r;
    }
}

TEST_F(MessageOpen, AChatWindowFitsWhenItsPartnerIsTheSenderAndItsChatPageShows) {
    message m = cltest::message_record(7, 0, false);  // from 1:2 to 1:1, the user
    // The user becomes 1:1, the message's recipient, so the sender 1:2 is the partner a chat
    // window has to have.
    OwnUser().hid = 1;
    OwnUser().uid = 1;
    EXPECT_EQ(FindMatchingMessageWindow(m, true), nullptr);
    // This window has the right partner but no chat_mode, which shows that the partner alone is
    // not enough for a match.
    auto* plain = new TUser_Action;
    plain->to = m.from;
    main->OpenWindow(plain);
    EXPECT_EQ(FindMatchingMessageWindow(m, true), nullptr) << "not in chat mode";
    auto* chat = new TUser_Action;
    chat->to = m.from;
    chat->chat_mode = true;
    // With the details page in front, the same window is refused when the second argument is false
    // and found when it is true. Once details_shown is off, false finds it as well.
    chat->details_shown = true;
    main->OpenWindow(chat);
    EXPECT_EQ(FindMatchingMessageWindow(m, false), nullptr) << "its details page in front";
    EXPECT_EQ(FindMatchingMessageWindow(m, true), chat);
    chat->details_shown = false;
    EXPECT_EQ(FindMatchingMessageWindow(m, false), chat);
    // Only the uid changes, from 2 to 3, while the hid stays the same, so a match on the server
    // part alone would fail here.
    m.from.uid = 3;
    EXPECT_EQ(FindMatchingMessageWindow(m, false), nullptr) << "another sender";
    delete chat;
    delete plain;
}

TEST_F(MessageOpen, TheTickShowsANoticeInTheQuestionBoxAndItsButtonAnswersIt) {
    // Adding the notice only queues it. The box stays hidden until DisplayNewMessageNow takes the
    // notice up.
    AddOKMessage("Talk request failed - Bob is not online", false, false);
    TConfirm* box = Confirm();
    EXPECT_FALSE(box->isVisible());
    DisplayNewMessageNow(false);
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(showing_ok_message1);
    EXPECT_EQ(StdStr(box->message->toPlainText()), "Talk request failed - Bob is not online");
    EXPECT_EQ(StdStr(box->FirsIButton->text()), "&OK");
    EXPECT_TRUE(showing_modal);
    // The button has to undo everything the display set: the box, both showing flags and the
    // queued entry. If the entry stayed, the next DisplayNewMessageNow would show the notice
    // again.
    box->FirsIButton->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(showing_ok_message1);
    EXPECT_FALSE(showing_modal);
    EXPECT_TRUE(ok_messages1().empty());
    EXPECT_FALSE(DisplayNewMessageNow(false)) << "no second box";
}

TEST_F(MessageOpen, AFriendNoticeIsRebuiltWhenShownAndItsBoxIsAboutThatFriend) {
    user bo;
    bo.hid = 1;
    bo.uid = 7;
    bo.display = "Bo";
    bo.state = 2;
    bo.tell_online = true;
    // The notice is queued with an empty text and its wording is made at display time, so the
    // friend has to be in the list, online, before DisplayNewMessageNow runs.
    FriendsState().Friends.push_back(bo);
    AddModalMessage("", "", "&OK", nullptr, nullptr, "&Send Message", nullptr, nullptr, true, true, false, false, 0,
                    1, 7, "Bo", false, false, 3);
    ASSERT_TRUE(DisplayNewMessageNow(true));
    TConfirm* box = Confirm();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(StdStr(box->message->toPlainText()), "Friend \"Bo\" has come online");
    // Queued as "&Send Message" but shown without the ampersand, so the button caption too comes
    // from the rebuild.
    EXPECT_EQ(StdStr(box->SecondButton->text()), "Send Message");
    EXPECT_EQ(box->about_user.uid, 7);
    // This notice goes through ok_messages2 and its own flag, not the list and flag of the notice
    // in the test before.
    EXPECT_TRUE(showing_ok_message2);
    box->FirsIButton->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(ok_messages2().empty());
    FriendsState() = friends_state{};
}

TEST_F(MessageOpen, TheTrayShowsAWaitingQuietMessageWhenAskedOnly) {
    platform::FakeInstance inst;
    platform::set_instance(&inst);
    auto login = std::make_unique<ui::TLoginForm>(*context);
    TLogin::self().LoggedIn = true;
    TLogin::self().ShellReady = true;
    message m = cltest::message_record(7, 0, false);
    // This flag makes the message a quiet one: ShowWaitingMessage(false) opens nothing and leaves
    // display_pending set, and only a call with true opens the reader.
    m.below_inform_priority = true;
    MessagesAdd(m);
    IncPendingMessages(0, true);
    EXPECT_FALSE(login->ShowWaitingMessage(false));
    EXPECT_TRUE(OpenReaders().empty());
    EXPECT_TRUE(DisplayState().display_pending);
    EXPECT_TRUE(login->ShowWaitingMessage(true));
    ASSERT_EQ(OpenReaders().size(), 1u);
    EXPECT_EQ(OpenReaders()[0]->mid, 7);
    EXPECT_FALSE(login->ShowWaitingMessage(true)) << "nothing waits any more";
    // The login form goes before the fake instance is taken out, and the fake is taken out before
    // it leaves scope, so no pointer to the local object stays installed.
    login.reset();
    platform::set_instance(nullptr);
}

TEST_F(MessageOpen, AnAskedTalkRequestIsARegisteredDialogCountedUntilAnswered) {
    message r;
    r.mid = 40;
    r.from.hid = 1;
    r.from.uid = 9;
    r.from.display = "Ed";
    AddTalkRequest(r);
    EXPECT_TRUE(DisplayNewMessageNow(false));
    // The dialog is found by walking the controller's windows, so finding it also proves that it
    // was registered. The cast gives null for forms of other types, which are passed over.
    TTalkRequest* dialog = nullptr;
    for (const ui::window& w : main->windows)
        if (auto* d = qobject_cast<TTalkRequest*>(w.form)) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(StdStr(dialog->windowTitle()), "Talk Request");
    EXPECT_EQ(StdStr(dialog->message->toPlainText()), "Ed requests a private conversation with you");
    EXPECT_EQ(StdStr(dialog->SelecIButton->text()), "Ed >>");
    // The dialog's tid is the mid of the request, 40, and the sender's display name fills both the
    // text and the button.
    EXPECT_EQ(dialog->tid, 40);
    EXPECT_EQ(DisplayState().open_dialog_count, 1);
    QPointer<TTalkRequest> gone = dialog;
    // Declining must both free the dialog and lower the count from 1 to 0. Settle() lets a
    // deferred deletion run before the QPointer is read.
    dialog->Decline->click();
    Settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(DisplayState().open_dialog_count, 0);
}

}  // namespace
