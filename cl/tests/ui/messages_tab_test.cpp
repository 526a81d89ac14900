// The Messages tab of a real main window, offscreen: the selectors refill
// the list, a click fills the preview and marks the message read, the keys
// and the double click reach their commands.
#include "../core/message_records.h"
#include "../net/net_support.h"
#include "app.h"
#include "core/controller.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_text.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/unread_notice.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"
#include "../reset.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

message received(int mid, bool read, const std::string& subject = "") {
    message m = cltest::message_record(mid, 0, read);
    m.to_display.clear();
    m.subject = subject;
    return m;
}

class MessagesTab : public testing::Test {
protected:
    TMain_MenuForm* m = nullptr;
    std::vector<std::string> sends;
    std::function<void(const std::string&)> kept_send_read;
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        MessagesClear();
        m = Main_Menu();
        kept_send_read = TMain_Menu::MessageViewHooks().send_read;
        TMain_Menu::MessageViewHooks().send_read = [this](const std::string& args) { sends.push_back(args); };
        TMain_Menu::MessageCommands().clear();
        m->resize(700, 600);
        m->Tabs->setCurrentWidget(m->MessagesTab);
    }
    void TearDown() override {
        for (TMivraMessageForm* r : TMain_Menu::OpenReaders()) delete r;
        FreeMain_Menu();
        MessagesClear();
        // The read hook held this fixture: a later test marking a message read would call it.
        TMain_Menu::MessageViewHooks().send_read = kept_send_read;
        cltest::ResetClient();
    }
    QPoint RowCentre(int row) { return m->message_list->visualItemRect(m->message_list->item(row)).center(); }
};

TEST_F(MessagesTab, TheSelectorsStartOnReceivedAndMarkedAndRefillTheList) {
    ASSERT_EQ(m->MessageListType->count(), 12);
    EXPECT_EQ(m->MessageListType->currentIndex(), 3);
    EXPECT_EQ(m->MessageListType->itemText(11), "All & Trash");
    EXPECT_EQ(m->MessageListFrom->count(), 1);
    EXPECT_EQ(m->MessageListFrom->itemText(0), "All Users");
    MessagesAdd(received(1, true));
    MessagesAdd(received(2, false));
    m->MessageListType->setCurrentIndex(1);  // "Unread"
    EXPECT_EQ(m->message_list->count(), 1);
    m->MessageListType->setCurrentIndex(9);  // "All"
    EXPECT_EQ(m->message_list->count(), 2);
    // The list paints again once the event that refilled it is over.
    EXPECT_FALSE(m->message_list->updatesEnabled());
    EXPECT_TRUE(nettest::pump_until([&] { return m->message_list->updatesEnabled(); }, 5000));
    m->search_for->setText("bob 1");
    QTest::mouseClick(m->SearchButton, Qt::LeftButton);
    EXPECT_EQ(m->message_list->count(), 1);
    m->search_for->setText("");
    QTest::keyClick(m->search_for, Qt::Key_Return);
    EXPECT_EQ(m->message_list->count(), 2);
}

TEST_F(MessagesTab, AClickShowsTheMessageAndMarksItReadOnce) {
    message two = received(1, false, "Plans");
    two.attachments = {{"a.txt", "12 KB", false, 0}, {"b.png", "", false, 0}};
    MessagesAdd(two);
    m->MessageListType->setCurrentIndex(9);
    ASSERT_EQ(m->message_list->count(), 1);
    QTest::mouseClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(0));
    EXPECT_TRUE(messages[0]->is_read);
    ASSERT_EQ(sends, (std::vector<std::string>{"&cmd=cmd_msg_set_read&mid=1"}));
    EXPECT_EQ(m->message_data->StoredText, "hello from bob 1");
    ASSERT_EQ(m->MessageHeaders->count(), 5);
    EXPECT_EQ(StdStr(m->MessageHeaders->item(1)->text()), "Subject: Plans");
    EXPECT_EQ(m->MessageHeaders->item(3)->data(Qt::UserRole).toInt(), 1) << "an attachment line knows its index";
    EXPECT_EQ(m->MessageHeaders->height(), 5 * 16 + 5);
    EXPECT_EQ(TMain_Menu::MessageListState().preview_mid, 1);
    // Clicking it again sends nothing; an empty selection empties the pane.
    QTest::mouseClick(m->message_list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(0));
    EXPECT_EQ(sends.size(), 1u);
    EXPECT_EQ(m->MessageHeaders->count(), 0);
}

TEST_F(MessagesTab, ReadingTheLastUnreadMessageWithdrawsTheUnreadNotice) {
    TMain_Menu::ok_messages1().clear();
    MessagesAdd(received(1, false));
    MessagesAdd(received(2, false));
    TMain_Menu::MessageListState().unread_count = 2;
    m->MessageListType->setCurrentIndex(9);
    ASSERT_EQ(m->message_list->count(), 2);
    TMain_Menu::TellUnreadMessages(2);
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_EQ(TMain_Menu::ok_messages1().front().text, "You have 2 unread messages");
    QTest::mouseClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(0));
    EXPECT_EQ(TMain_Menu::MessageListState().unread_count, 1);
    EXPECT_EQ(TMain_Menu::ok_messages1().size(), 1u) << "one is still unread";
    QTest::mouseClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(TMain_Menu::MessageListState().unread_count, 0);
    EXPECT_TRUE(TMain_Menu::ok_messages1().empty()) << "the notice is withdrawn with the last unread message";
    TMain_Menu::ok_messages1().clear();
}

TEST_F(MessagesTab, ALogoutsClearingLeavesNoMessageRowOrPreview) {
    MessagesAdd(received(1, false, "Plans"));
    m->MessageListType->setCurrentIndex(9);
    TMain_Menu::MessageListState().unread_count = 1;
    QTest::mouseClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(0));
    ASSERT_GT(m->MessageHeaders->count(), 0);
    m->ClearAll();
    EXPECT_EQ(messages_len, 0);
    EXPECT_EQ(m->message_list->count(), 0);
    EXPECT_EQ(TMain_Menu::MessageListState().message_row_count, 0);
    EXPECT_EQ(TMain_Menu::MessageListState().unread_count, 0);
    EXPECT_EQ(m->MessageHeaders->count(), 0);
}

TEST_F(MessagesTab, KeysRunTheirCommandsAndAreConsumed) {
    MessagesAdd(received(1, false));
    message sent = received(2, true);
    sent.msg_type = 1;
    sent.to_display = "Cy";
    MessagesAdd(sent);
    m->MessageListType->setCurrentIndex(9);
    ASSERT_EQ(m->message_list->count(), 2);
    m->message_list->setFocus();
    // Read messages come first in arrival order: row 0 is the sent one.
    ASSERT_EQ(messages[TMain_Menu::MessageListState().message_rows[0]]->mid, 2);
    m->message_list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);  // the sent one only
    for (Qt::Key k : {Qt::Key_R, Qt::Key_M, Qt::Key_Backspace, Qt::Key_Return}) QTest::keyClick(m->message_list, k);
    EXPECT_EQ(TMain_Menu::MessageCommands(),
              (std::vector<std::string>{"MarkUnreadExecute", "MarkMessageExecute", "DeleteMessageExecute",
                                        "OpenSeparateWindowExecute"}));
}

TEST_F(MessagesTab, ADoubleClickOpensTheReaderOnlyWithItsPreference) {
    MessagesAdd(received(7, true));
    m->MessageListType->setCurrentIndex(9);
    QTest::mouseDClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(0));
    EXPECT_TRUE(TMain_Menu::OpenReaders().empty());
    EXPECT_EQ(TMain_Menu::MessageCommands(), (std::vector<std::string>{"MessagesPopup"}));
    Prefs().double_click_open = true;
    QTest::mouseDClick(m->message_list->viewport(), Qt::LeftButton, {}, RowCentre(0));
    ASSERT_EQ(TMain_Menu::OpenReaders().size(), 1u);
    EXPECT_EQ(TMain_Menu::OpenReaders()[0]->mid, 7);
    // Below the last row nothing happens.
    QTest::mouseDClick(m->message_list->viewport(), Qt::LeftButton, {}, QPoint(10, 200));
    EXPECT_EQ(TMain_Menu::OpenReaders().size(), 1u);
    EXPECT_EQ(TMain_Menu::MessageCommands().size(), 1u);
}

TEST_F(MessagesTab, ARightClickKeepsASelectionItHitsAndTheMenuCountsIt) {
    for (int mid : {1, 2, 3}) MessagesAdd(received(mid, true));
    m->MessageListType->setCurrentIndex(9);
    ASSERT_EQ(m->message_list->count(), 3);
    m->message_list->selectAll();
    auto last_caption = [] {
        const std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
        return items.empty() ? std::string() : items.back()->Caption();
    };
    QTest::mouseClick(m->message_list->viewport(), Qt::RightButton, {}, RowCentre(1));
    EXPECT_EQ(last_caption(), "Delete 3 messages");
    EXPECT_EQ(m->message_list->selectedItems().size(), 3);
    SharedPopupMenu()->hide();
    // Outside the selection: the clicked row alone.
    m->message_list->clearSelection();
    m->message_list->item(0)->setSelected(true);
    m->message_list->item(1)->setSelected(true);
    QTest::mouseClick(m->message_list->viewport(), Qt::RightButton, {}, RowCentre(2));
    EXPECT_EQ(m->message_list->selectedItems().size(), 1);
    EXPECT_EQ(m->message_list->currentRow(), 2);
    EXPECT_EQ(last_caption(), "Delete message");
    MenuItems(SharedPopupMenu()).back()->trigger();
    EXPECT_EQ(TMain_Menu::MessageCommands(), (std::vector<std::string>{"DeleteMessageExecute"}));
    SharedPopupMenu()->hide();
    // Below the rows: no menu.
    PopupClear();
    QTest::mouseClick(m->message_list->viewport(), Qt::RightButton, {}, QPoint(10, 400));
    EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty());
}

}  // namespace

TEST_F(MessagesTab, TheUsersSelectorFiltersAndARefillKeepsItsChoice) {
    message from_cy = received(2, false);
    from_cy.from = MakeUser(1, 3, "Cy");
    MessagesAdd(received(1, false));
    MessagesAdd(from_cy);
    for (user u : {MakeUser(1, 2, "Bob"), MakeUser(1, 3, "Cy")}) TMain_Menu::AddMessageUser(u);
    TMain_Menu::SetMessageUsers();
    ASSERT_EQ(m->MessageListFrom->count(), 3);
    EXPECT_EQ(m->MessageListFrom->itemText(1), "Bob");
    EXPECT_EQ(m->MessageListFrom->itemText(2), "Cy");
    m->MessageListType->setCurrentIndex(9);  // "All"
    EXPECT_EQ(m->message_list->count(), 2);
    m->MessageListFrom->setCurrentIndex(2);
    ASSERT_EQ(m->message_list->count(), 1);
    EXPECT_EQ(TMain_Menu::MessageListState().list_from_user.display, "Cy");
    // A new correspondent sorted in front keeps Cy chosen and the list as it is.
    user amy = MakeUser(1, 4, "Amy");
    TMain_Menu::AddMessageUser(amy);
    TMain_Menu::SetMessageUsers();
    EXPECT_EQ(m->MessageListFrom->currentText(), "Cy");
    EXPECT_EQ(m->message_list->count(), 1);
}

TEST_F(MessagesTab, SavingAsTextTakesTheCurrentMessageOnly) {
    std::vector<std::string> asked;
    ktest::TempDir dir;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        return ModalAnswer{1, dir.file("m.txt")};
    });
    MessagesAdd(received(1, false));
    m->MessageListType->setCurrentIndex(9);  // "All"
    m->SaveMessageExecute();
    m->MessageViewAsText();
    EXPECT_TRUE(asked.empty()) << "no current message";
    m->message_list->setCurrentRow(0);
    m->SaveMessageExecute();
    SetModalHook(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"save"});
    EXPECT_EQ(ktest::read_file(dir.file("m.txt")), TMain_Menu::MessageToText(*messages[0]));
}
