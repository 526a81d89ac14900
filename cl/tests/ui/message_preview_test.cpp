// The preview pane's header lines and those of open readers on a real main
// window and controller, offscreen: the parties' states written in and kept
// fresh, rebuilds, the message shown again, the folder and attachment
// commands of the header pop-ups.
#include "../core/message_records.h"
#include "app.h"
#include "core/login_state.h"
#include "core/address.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/messages/MivraMessage.h"
#include "../reset.h"

#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

message received(int mid, const std::string& subject = "") {
    message m = cltest::message_record(mid, 0, true);
    m.to_display.clear();
    m.subject = subject;
    return m;
}

// The texts are copied out, so a list taken before a rebuild can be compared with the one after
// it.
std::vector<std::string> Lines(QListWidget* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); i++) out.push_back(StdStr(box->item(i)->text()));
    return out;
}

// The first line with that name, or "".
std::string Line(QListWidget* box, const std::string& name) {
    // rfind with position 0 tests only the start of the line: "From" finds "From: Bob" but not a
    // subject that has "From: " further along.
    for (const std::string& l : Lines(box))
        if (l.rfind(name + ": ", 0) == 0) return l;
    return "";
}

class MessagePreview : public testing::Test {
protected:
    // The controller is built on *context, so the context is declared first and is destroyed after
    // it.
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TMainForm> controller;
    // Not owned here: Main_Menu() hands it out and FreeMain_Menu() in TearDown ends it.
    TMain_MenuForm* m = nullptr;
    // The fixture owns the readers the tests open, so that TearDown can free them ahead of the
    // windows they work with.
    std::vector<std::unique_ptr<TMivraMessageForm>> readers;
    void SetUp() override {
        // The application comes first because Qt needs it before any widget is built. The shared
        // client state is then emptied, as it outlives a single test.
        cltest::TestApp();
        cltest::ResetClient();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        MessagesClear();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        controller = std::make_unique<ui::TMainForm>(*context);
        m = Main_Menu();
        // Replaces the sending of read marks with a function that does nothing, so showing a
        // message here needs no server.
        TMain_Menu::MessageViewHooks().send_read = [](const std::string&) {};
        m->resize(700, 600);
        m->Tabs->setCurrentWidget(m->MessagesTab);
        // The list type decides which messages get a row. With "All", each test's messages can be
        // found by Select, and the folder test takes index 9 as its sign that nothing was
        // switched.
        m->MessageListType->setCurrentIndex(9);  // "All"
    }
    void TearDown() override {
        // Readers were registered through TMain::OpenWindow, so they go while the controller still
        // exists. The main window follows, then the controller, and the state is cleared once no
        // window is left to show it.
        readers.clear();
        FreeMain_Menu();
        controller.reset();
        MessagesClear();
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        cltest::ResetClient();
    }
    // The message's row selected, so the preview shows it.
    void Select(int mid) {
        // A row is not a position in messages: message_rows maps the row to that position, and
        // only then can the mid be compared.
        for (int row = 0; row < m->message_list->count(); row++)
            if (messages[TMain_Menu::MessageListState().message_rows[static_cast<size_t>(row)]]->mid == mid) {
                m->message_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                return;
            }
        // FAIL() returns from this helper only. The calling test goes on with whatever was
        // selected before.
        FAIL() << "no row for " << mid;
    }
    TMivraMessageForm* OpenReader(const message& shown) {
        readers.push_back(std::make_unique<TMivraMessageForm>());
        TMivraMessageForm* r = readers.back().get();
        r->SetMessage(shown);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return the reader.
        EXPECT_GE(TMain::OpenWindow(r), 0);
        return r;
    }
    // The friend is a copy of u with its own state, so the user inside a message is not touched.
    // In the lines, state 1 reads as Offline, 2 as Online and 3 as Idle.
    user& AddFriend(const user& u, int state) {
        TMain_Menu::FriendsState().Friends.push_back(u);
        user& f = TMain_Menu::FriendsState().Friends.back();
        f.state = state;
        return f;
    }
};

TEST_F(MessagePreview, PartiesStatesAreWrittenIntoTheirLinesAndKeptFresh) {
    message from_bob = received(1, "Plans");
    MessagesAdd(from_bob);
    TMain_Menu::SetMessages();
    // The friend is added before the row is selected, so the state is known when the preview's
    // lines are first built and no refresh is needed to bring it in.
    AddFriend(from_bob.from, 2);
    const std::string name = MessageUserDisplay(TMain_Menu::FriendsState().Friends[0]);
    Select(1);
    // The lines are built with the state already in.
    ASSERT_EQ(Lines(m->MessageHeaders).at(0), "From: " + name + " - " + alang_get("Online"));
    TMivraMessageForm* reader = OpenReader(from_bob);
    EXPECT_EQ(Lines(reader->Headers).at(0), "From: " + name + " - " + alang_get("Online"));

    // The friend's state goes from 2 to 3 without any line being told. Only
    // UpdateMessageViewFiends carries it over, and with the preference off even that leaves
    // "Online" standing.
    TMain_Menu::FriendsState().Friends[0].state = 3;
    Prefs().refresh_user_states_in_messages = false;
    m->UpdateMessageViewFiends(360);
    EXPECT_EQ(Lines(m->MessageHeaders).at(0), "From: " + name + " - " + alang_get("Online")) << "refresh off";
    Prefs().refresh_user_states_in_messages = true;
    m->UpdateMessageViewFiends(360);
    EXPECT_EQ(Lines(m->MessageHeaders).at(0), "From: " + name + " - " + alang_get("Idle"));
    EXPECT_EQ(Lines(reader->Headers).at(0), "From: " + name + " - " + alang_get("Idle"));
    EXPECT_EQ(Lines(m->MessageHeaders).at(1), "Subject: Plans") << "other lines stay";

    // A sent message's one recipient gets the To line; a sender who is no
    // friend keeps the line as built.
    message to_cy = received(2);
    to_cy.msg_type = 1;
    // The recipient's ids are strings in the message but numbers in the friend: "1" and "3" have
    // to match hid 1 and uid 3 for the To line to get Cy's state.
    to_cy.real_to_hid = "1";
    to_cy.real_to_uid = "3";
    to_cy.to_group = "0";
    to_cy.to_display = "Cy";
    user cy;
    cy.hid = 1;
    cy.uid = 3;
    cy.display = "Cy";
    AddFriend(cy, 1);
    message stranger = received(3);
    // No friend has uid 44, so the From line must end after the name, with no state added.
    stranger.from.uid = 44;
    stranger.from.display = "Dee";
    MessagesAdd(to_cy);
    MessagesAdd(stranger);
    TMain_Menu::SetMessages();
    Select(2);
    // Cy was the second friend added, hence Friends[1], and state 1 gives "Offline".
    EXPECT_EQ(Line(m->MessageHeaders, "To"),
              "To: " + MessageUserDisplay(TMain_Menu::FriendsState().Friends[1]) + " - " + alang_get("Offline"));
    Select(3);
    EXPECT_EQ(Line(m->MessageHeaders, "From"), "From: " + MessageUserDisplay(stranger.from));
}

TEST_F(MessagePreview, RebuildsReachThePreviewAndEveryReader) {
    MessagesAdd(received(1, "Plans"));
    MessagesAdd(received(2, "Other"));
    TMain_Menu::SetMessages();
    Select(1);
    TMivraMessageForm* one = OpenReader(*messages[0]);
    TMivraMessageForm* two = OpenReader(*messages[1]);
    // The records are changed in place, behind the windows' backs. The new subjects can only show
    // up if the rebuild reads the list again and not what a reader was opened with.
    messages[0]->subject = "New plans";
    messages[1]->subject = "New other";
    // A rebuild refills the preview and every reader from the live records.
    m->ReDoMessageHeaders();
    EXPECT_EQ(Lines(m->MessageHeaders).at(1), "Subject: New plans");
    EXPECT_EQ(Lines(one->Headers).at(1), "Subject: New plans");
    EXPECT_EQ(Lines(two->Headers).at(1), "Subject: New other");

    // The message shown again: the preview and its own reader only.
    message changed = *messages[0];
    // The new body is set on a copy, so the text can reach the windows only from the message
    // passed to ReFillMessageBody. Its mid, 1, picks out the preview and the first reader.
    changed.body = "changed text";
    m->ReFillMessageBody(changed);
    EXPECT_EQ(StdStr(one->data->toPlainText()).rfind("changed text", 0), 0u);
    EXPECT_EQ(Lines(one->Headers).at(1), "Subject: New plans");
    // Anything but 0 means that the second reader's text does not begin with the new body,
    // including npos when it is not found at all.
    EXPECT_NE(StdStr(two->data->toPlainText()).rfind("changed text", 0), 0u);
    EXPECT_EQ(TMain_Menu::MessageListState().preview_mid, 1);

    // Full user names switched: the preference flips and the lines follow.
    messages[0]->from.global_user_name = "bob-north";
    m->ReDoMessageHeaders();
    const std::string full = Lines(m->MessageHeaders).at(0);
    // Full names must be showing to begin with, or their absence after the switch would prove
    // nothing.
    ASSERT_NE(full.find("bob-north"), std::string::npos) << full;
    MMenuItem item(nullptr);
    // The click handler works on the preference its menu item points to, so the item needs
    // PrefFlag set before it is passed in. The first click takes the value from 1 to 0, the second
    // back to 1.
    item.PrefFlag = &Prefs().show_user_names;
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;  // the toggle acts for a logged-in user
    m->ShowFullUserNameClick(&item);

    EXPECT_EQ(Prefs().show_user_names, 0);
    EXPECT_EQ(Lines(m->MessageHeaders).at(0).find("bob-north"), std::string::npos);
    m->ShowFullUserNameClick(&item);  // back on: the switch is saved where later tests read it
    EXPECT_EQ(Prefs().show_user_names, 1);
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = false;

    // A preview whose message has gone keeps its lines.
    const std::vector<std::string> before = Lines(m->MessageHeaders);
    // No message has id 99, so the rebuild finds nothing to fill the preview from and has to leave
    // the old lines, not empty them.
    TMain_Menu::MessageListState().preview_mid = 99;
    m->ReDoMessageHeaders();
    EXPECT_EQ(Lines(m->MessageHeaders), before);
}

// The entries of the shared pop-up while it shows, else none.
std::vector<std::string> PopupShown() {
    std::vector<std::string> out;
    QMenu* menu = SharedPopupMenu();
    // The shared menu can keep its entries after it is hidden, so visibility is tested before they
    // are read. An empty result therefore means that no pop-up is open.
    if (!menu || !menu->isVisible()) return out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : StdStr(a->text()));
    return out;
}

// Gives the row for clicking on, or -1 when there is no such line, which the tests read as the
// line being absent.
int RowNamed(QListWidget* box, const std::string& name) {
    for (int i = 0; i < box->count(); i++)
        if (StdStr(box->item(i)->text()).rfind(name + ": ", 0) == 0) return i;
    return -1;
}

TEST_F(MessagePreview, TheRightButtonOrADoubleClickOpensTheLinesPopup) {
    MessagesAdd(received(1, "Plans"));
    TMain_Menu::SetMessages();
    Select(1);
    m->show();
    ASSERT_GE(m->MessageHeaders->count(), 3);
    // Mouse events go to the viewport, since visualItemRect gives its positions in viewport
    // coordinates.
    QWidget* lines = m->MessageHeaders->viewport();
    auto centre = [&](int row) { return m->MessageHeaders->visualItemRect(m->MessageHeaders->item(row)).center(); };
    const int from = RowNamed(m->MessageHeaders, "From"), subject = RowNamed(m->MessageHeaders, "Subject");
    ASSERT_GE(from, 0);
    ASSERT_GE(subject, 0);
    QTest::mouseClick(lines, Qt::LeftButton, {}, centre(from));
    EXPECT_TRUE(PopupShown().empty()) << "the left button only selects";
    QTest::mouseClick(lines, Qt::RightButton, {}, centre(from));
    std::vector<std::string> shown = PopupShown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Show full user name");
    EXPECT_EQ(shown[1], "-");
    // Closed by hand so that the next check sees only a pop-up opened by the next click.
    SharedPopupMenu()->hide();
    // Below the last line: no line, no pop-up.
    const QPoint below(5, lines->height() - 1);
    // Makes sure that the lowest pixel row really is free of lines. If the lines filled the box,
    // the click would land on one and test something else.
    ASSERT_LT(m->MessageHeaders->ItemAtPos(below, true), 0);
    QTest::mouseClick(lines, Qt::RightButton, {}, below);
    EXPECT_TRUE(PopupShown().empty());
    // A double click: the current line; the subject has no pop-up.
    m->MessageHeaders->setCurrentRow(subject);
    QTest::mouseDClick(lines, Qt::LeftButton, {}, centre(subject));
    EXPECT_TRUE(PopupShown().empty());
    m->MessageHeaders->setCurrentRow(from);
    QTest::mouseDClick(lines, Qt::LeftButton, {}, centre(from));
    EXPECT_FALSE(PopupShown().empty());
    SharedPopupMenu()->hide();
    m->hide();
}

TEST_F(MessagePreview, TheSecurityLineOffersDecryptionOfAnEncryptedMessage) {
    message e = received(4, "Sealed");
    e.is_encrypted = true;
    e.body = "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n";
    MessagesAdd(e);
    MessagesAdd(received(5, "Open"));
    TMain_Menu::SetMessages();
    Select(4);
    m->show();
    const int security = RowNamed(m->MessageHeaders, "Security");
    ASSERT_GE(security, 0) << "an encrypted message has a Security line";
    QWidget* lines = m->MessageHeaders->viewport();
    QTest::mouseClick(lines, Qt::RightButton, {},
                      m->MessageHeaders->visualItemRect(m->MessageHeaders->item(security)).center());
    EXPECT_EQ(PopupShown(), (std::vector<std::string>{"Decrypt Message Now"}));
    // Opening the pop-up notes the message's id in popup_mid, and the command later goes by that
    // id rather than by the selected row.
    EXPECT_EQ(m->popup_mid, 4);
    // The command finds the message again by that id; once it is gone nothing happens.
    QAction* decrypt = SharedPopupMenu()->actions().front();
    SharedPopupMenu()->hide();
    // Set to true first, so that the command's clearing of it can be seen.
    TMain_Menu::GetMessageByID(4)->decrypt_tried = true;
    decrypt->trigger();
    EXPECT_FALSE(TMain_Menu::GetMessageByID(4)->decrypt_tried) << "tried again when shown";
    Select(5);
    EXPECT_LT(RowNamed(m->MessageHeaders, "Security"), 0) << "a plain, unsigned message has none";
    m->hide();
}

TEST_F(MessagePreview, ViewFolderSwitchesToTheMessagesFolderOnly) {
    // Each folder is a name and an id, and the ids follow no order, so a folder's place in the
    // list cannot be worked out from its id.
    TMain_Menu::LoginItemsState().folders = {{"Old", 7}, {"Work", 3}};
    message filed = received(1), unfiled = received(2), lost = received(3);
    filed.folder_id = 3;
    lost.folder_id = 5;  // a folder since deleted
    for (const message& x : {filed, unfiled, lost}) MessagesAdd(x);
    TMain_Menu::SetMessages();
    ASSERT_EQ(m->message_list->count(), 3);
    // Two cases with no folder to go to: 99 is no message at all, and message 3 is filed under id
    // 5, which is not among the folders. The list type and the three rows must stay.
    for (int mid : {99, 3}) {
        m->popup_mid = mid;
        m->ViewFolderClick();
        EXPECT_EQ(m->MessageListType->currentIndex(), 9) << mid;
        EXPECT_EQ(m->message_list->count(), 3) << mid;
    }
    m->popup_mid = 1;
    m->ViewFolderClick();
    // Message 1 has folder id 3, which is "Work", the second folder. Its index among the list
    // types is 14, and the list shrinks from three rows to the one message filed there.
    EXPECT_EQ(m->MessageListType->currentIndex(), 14);
    EXPECT_EQ(StdStr(m->MessageListType->currentText()), "Work");
    ASSERT_EQ(m->message_list->count(), 1);
    EXPECT_EQ(messages[TMain_Menu::MessageListState().message_rows[0]]->mid, 1);
}

TEST_F(MessagePreview, OneAttachmentsMenuWithinTheMessagesAttachments) {
    message two = received(1);
    two.attachments = {{"a.txt", "1 KB", false, 0}, {"b.png", "", false, 0}};
    message one = received(2);
    one.attachments = {{"c.txt", "", false, 0}};
    std::vector<int> clicked;
    // The handler notes the tag of the item clicked, which is all a command needs to tell both the
    // attachment and the action.
    const ClickHandler handler = [&](MMenuItem* sender) { clicked.push_back(sender->Tag); };
    auto tags = [] {
        std::vector<int> out;
        // Separators carry no command, so they are left out of the comparison.
        for (MMenuItem* i : MenuItems(SharedPopupMenu()))
            if (!i->IsSeparator()) out.push_back(i->Tag);
        return out;
    };
    m->SingleAttachmentPopup(two, 1, handler, m, m->MessageHeaders, 5, 5);
    // A tag is ten times the attachment's index plus the command's number: for index 1, command 4
    // becomes 14, while for index 0 below it stays 4. The -2 belongs to "Save all attachments",
    // which is about no single attachment.
    EXPECT_EQ(tags(), (std::vector<int>{10, 14, 11, 12, 15, 13, -2, 16}));
    // The first entry is command 0 of attachment 1, so the handler gets 10.
    MenuItems(SharedPopupMenu()).front()->trigger();
    EXPECT_EQ(clicked, (std::vector<int>{10}));
    // One attachment: no "Save all attachments".
    m->SingleAttachmentPopup(one, 0, handler, m, m->MessageHeaders, 5, 5);
    EXPECT_EQ(tags(), (std::vector<int>{0, 4, 1, 2, 5, 3, 6}));
    SharedPopupMenu()->hide();
    // An index outside the attachments shows nothing.
    PopupClear();
    // Two attachments have the indexes 0 and 1, so -1 and 2 are the nearest values outside them.
    for (int index : {-1, 2}) {
        m->SingleAttachmentPopup(two, index, handler, m, m->MessageHeaders, 5, 5);
        EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty()) << index;
    }
}

}  // namespace
