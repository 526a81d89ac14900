// The message reader of a real main window and controller, offscreen: its
// caption and header lines, which buttons the preferences and the reply
// rights give, its ways out, a reader whose message went meanwhile, and the
// text file it hands to the desktop.
#include "../core/message_records.h"
#include "controller_env.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/handoff_files.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_text.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "platform/fake/shell_fake.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"

#include <QPointer>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

class MessageReader : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        Prefs().SetDefaults();
        ButtonDefaults();
        MessagesClear();
        OwnUser() = MakeUser(1, 1, "ann");
        TMain_Menu::FriendsState().Friends.clear();
        Main_Menu();
        TMain_Menu::MessageViewHooks().send_read = [this](const std::string& args) { sends.push_back(args); };
        TMain_Menu::ModifyMessagesCalls().clear();
        LogReset();
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        LogSetLevel(3);
    }
    void TearDown() override {
        for (TMivraMessageForm* r : TMain_Menu::OpenReaders()) delete r;
        LogReset();
        TMain_Menu::MessageViewHooks().send_read = nullptr;
        FreeMain_Menu();
        MessagesClear();
        TMain_Menu::FriendsState().Friends.clear();
        OwnUser() = user{};
        Prefs().SetDefaults();
        ButtonDefaults();
        ControllerOnServer::TearDown();
    }
    // The buttons' preferences as a new user has them.
    static void ButtonDefaults() {
        TPreferences& p = Prefs();
        p.show_close_button = p.show_delete_button = p.show_forward_button = p.show_file_button = 0;
        p.show_remind_button = p.show_next_message_user_buttons = p.show_add_to_friends_button = 1;
    }
    // The reader of the listed message, opened as the message list opens it.
    TMivraMessageForm* open(const message& m) {
        MessagesAdd(m);
        TMain_Menu::ViewMessageWindow(TMain_Menu::GetMessageIndex(m.mid), true, true);
        TMivraMessageForm* r = nullptr;
        for (TMivraMessageForm* open : TMain_Menu::OpenReaders())
            if (open->mid == m.mid) r = open;
        EXPECT_GE(main->RegistryIndex(r), 0);
        return r;
    }
    static std::vector<std::string> row(TMivraMessageForm* r) {
        std::vector<std::string> names;
        QList<IButton*> buttons = r->Panel1->findChildren<IButton*>();
        std::sort(buttons.begin(), buttons.end(), [](IButton* a, IButton* b) { return a->x() < b->x(); });
        for (IButton* b : buttons)
            if (b->isVisibleTo(r)) names.push_back(StdStr(b->objectName()));
        return names;
    }
    bool gone(QPointer<TMivraMessageForm>& r) {
        return nettest::pump_until([&] { return r.isNull(); }, 5000);
    }
    std::string log_text() {
        LogClose();
        std::string text = ktest::read_file(log_dir.file("log.txt"));
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        return text;
    }
    static user MakeUser(int hid, int uid, const std::string& name) {
        user u;
        u.hid = hid;
        u.uid = uid;
        u.display = name;
        return u;
    }
    std::vector<std::string> sends;
    ktest::TempDir log_dir;
};

message received(int mid) { return cltest::message_record(mid, 0, false); }

}  // namespace

TEST_F(MessageReader, CaptionsNameTheKindOfMessage) {
    struct {
        int type, priority;
        const char* reminder;
        const char* expected;
    } rows[] = {
        {0, 0, "", "Message from Bob"},
        {0, 1, "", "Urgent message from Bob"},
        {0, 0, "9:00 am", "Reminder message from Bob"},
        {1, 0, "", "Message to Cy"},
    };
    int mid = 1;
    for (const auto& c : rows) {
        message m = received(mid++);
        m.msg_type = c.type;
        m.priority = c.priority;
        m.reminder_time = c.reminder;
        if (c.type == 1) m.to_display = "Cy";
        TMivraMessageForm* r = open(m);
        EXPECT_EQ(StdStr(r->windowTitle()), c.expected);
        EXPECT_EQ(r->mid, m.mid);
    }
}

TEST_F(MessageReader, GetsATaskBarButtonOfItsOwnWhenThePreferenceAsks) {
    Prefs().task_bar_messages2 = 0;
    TMivraMessageForm* owned = open(received(1));
    EXPECT_FALSE(HasTaskBarButton(owned));
    EXPECT_EQ(owned->parentWidget(), main.get()) << "owned by the controller's window";
    Prefs().task_bar_messages2 = 1;
    TMivraMessageForm* own = open(received(2));
    EXPECT_TRUE(HasTaskBarButton(own));
    EXPECT_EQ(own->parentWidget(), nullptr);
}

TEST_F(MessageReader, ShowsTheHeaderLinesAndTheTextWithALineBreak) {
    message m = received(7);
    m.subject = "Plans";
    m.body = "see http://127.0.0.1:9/ now";
    m.attachments = {{"a.txt", "12 KB", false, 0}};
    TMivraMessageForm* r = open(m);
    std::vector<std::string> lines;
    for (int i = 0; i < r->Headers->count(); i++) lines.push_back(StdStr(r->Headers->item(i)->text()));
    EXPECT_EQ(lines, (std::vector<std::string>{"From: Bob (2-1)", "To: ann", "Subject: Plans", "Attachment: a.txt (12 KB)",
                                               "Time: 8:03 am Sun, Dec 27 2026"}));
    EXPECT_EQ(r->data->StoredText, "see http://127.0.0.1:9/ now\n");
    EXPECT_TRUE(r->data->isReadOnly());
    // The header lines are drawn from the copy: a change of the live record shows only when refilled.
    messages[0]->subject = "Later";
    EXPECT_EQ(StdStr(r->Headers->item(2)->text()), "Subject: Plans");
    r->ReAddHeaders();
    EXPECT_EQ(StdStr(r->Headers->item(2)->text()), "Subject: Later");
}

TEST_F(MessageReader, ButtonsFollowThePreferencesAndTheSender) {
    const std::vector<std::string> always = {"PreviousMessageButton", "NextMessageButton", "RespondButton",
                                             "OptionsButton"};
    struct {
        const char* what;
        std::uint8_t TPreferences::*pref;
        const char* button;
    } rows[] = {
        {"close", &TPreferences::show_close_button, "CloseButton"},
        {"delete", &TPreferences::show_delete_button, "DeleteButton"},
        {"forward", &TPreferences::show_forward_button, "ForwardButton"},
        {"file", &TPreferences::show_file_button, "FileButton"},
        {"remind", &TPreferences::show_remind_button, "RemindButton"},
        {"add to friends", &TPreferences::show_add_to_friends_button, "FriendsButton"},
    };
    // Everything off: the four that always show, 5 pixels apart from the first one's left edge.
    for (const auto& c : rows) Prefs().*c.pref = 0;
    Prefs().show_next_message_user_buttons = 0;
    TMivraMessageForm* r = open(received(1));
    EXPECT_EQ(row(r), always);
    const int first = r->PreviousMessageButton->x();
    EXPECT_EQ(r->NextMessageButton->x(), first + r->PreviousMessageButton->width() + 5);
    EXPECT_EQ(r->RespondButton->x(), r->NextMessageButton->x() + r->NextMessageButton->width() + 5);
    EXPECT_EQ(r->OptionsButton->x(), r->RespondButton->x() + r->RespondButton->width() + 5);
    EXPECT_EQ(r->minimumWidth(), r->OptionsButton->x() + r->OptionsButton->width() + 20);
    for (const auto& c : rows) {
        Prefs().*c.pref = 1;
        r->DoCaptions();
        std::vector<std::string> names = row(r);
        EXPECT_NE(std::find(names.begin(), names.end(), c.button), names.end()) << c.what;
        Prefs().*c.pref = 0;
    }
    // The defaults, and the row's order with all on.
    ButtonDefaults();
    r->DoCaptions();
    EXPECT_EQ(row(r), (std::vector<std::string>{"PreviousMessageButton", "NextMessageButton", "PreviousMessageButton2",
                                                "NextMessageButton2", "RespondButton", "FriendsButton",
                                                "RemindButton", "OptionsButton"}));
    for (const auto& c : rows) Prefs().*c.pref = 1;
    r->DoCaptions();
    EXPECT_EQ(row(r), (std::vector<std::string>{"PreviousMessageButton", "NextMessageButton", "PreviousMessageButton2",
                                                "NextMessageButton2", "CloseButton", "RespondButton",
                                                "DeleteButton", "FriendsButton", "ForwardButton", "FileButton",
                                                "RemindButton", "OptionsButton"}));
    EXPECT_EQ(StdStr(r->CloseButton->text()), "&Close");
    EXPECT_EQ(StdStr(r->DeleteButton->text()), "&Delete");
    EXPECT_EQ(StdStr(r->FriendsButton->toolTip()), "Add Bob to your friends list");
    // A friend gets no Add to Friends, whatever the preference says; a party without id no Reply either.
    TMain_Menu::FriendsState().Friends.push_back(MakeUser(1, 2, "Bob"));
    r->DoCaptions();
    EXPECT_FALSE(r->FriendsButton->isVisibleTo(r));
    message nobody = received(2);
    nobody.from.uid = 0;
    nobody.from.display = "Kestrum";
    TMivraMessageForm* system = open(nobody);
    EXPECT_FALSE(system->RespondButton->isVisibleTo(system));
    EXPECT_FALSE(system->FriendsButton->isVisibleTo(system));
}

TEST_F(MessageReader, ReplyRightsChooseBetweenAnAnswerAndItsMenu) {
    auto entries = [] {
        std::vector<std::string> out;
        for (MMenuItem* e : MenuItems(SharedPopupMenu())) out.push_back(e->Caption());
        return out;
    };
    // To ann alone: Reply answers at once (the reader closes; a reply does not mark it read here).
    QPointer<TMivraMessageForm> alone = open(received(1));
    EXPECT_EQ(StdStr(alone->RespondButton->text()), "&Reply");
    EXPECT_FALSE(alone->reply_all || alone->reply_group || alone->reply_moderate);
    QTest::mouseClick(alone->RespondButton, Qt::LeftButton);
    EXPECT_TRUE(gone(alone));
    // To ann and Cy: the menu offers the sender or everyone.
    message both = received(2);
    both.real_to_hid = "1,1";
    both.real_to_uid = "1,3";
    both.to_group = "0,0";
    both.to_display = "ann,Cy";
    TMivraMessageForm* r = open(both);
    EXPECT_EQ(StdStr(r->RespondButton->text()), "Reply >>");
    r->RespondButtonClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"Reply to Sender", "Reply to Sender and All Recipients"}));
    SharedPopupMenu()->hide();
    // An article waiting for moderation: the group's four, in order.
    message article = received(3);
    article.real_to_hid = "1";
    article.real_to_uid = "9";
    article.to_group = "-4";
    article.to_display = "news";
    article.request_moderate = 1;
    QPointer<TMivraMessageForm> moderated = open(article);
    EXPECT_EQ(StdStr(moderated->RespondButton->text()), "Reply >>");
    moderated->RespondButtonClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"Reply to Sender", "Reply to Discussion Group",
                                                   "Accept Discussion Article", "Delete Discussion Article"}));
    SharedPopupMenu()->hide();
    // A sent message has no rights: plain Reply, and the focus leaves it for Close.
    Prefs().show_close_button = 1;
    message sent = received(4);
    sent.msg_type = 1;
    sent.real_to_hid = "1,1";
    sent.real_to_uid = "1,3";
    sent.to_group = "0,0";
    sent.to_display = "ann,Cy";
    moderated->DoCaptions();
    moderated->show();
    moderated->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(moderated));
    moderated->RespondButton->setFocus();
    ASSERT_TRUE(moderated->RespondButton->hasFocus());
    moderated->SetMessage(sent);
    EXPECT_EQ(StdStr(moderated->RespondButton->text()), "&Reply");
    EXPECT_TRUE(moderated->RespondButton->isVisibleTo(moderated));
    EXPECT_FALSE(moderated->reply_all || moderated->reply_group || moderated->reply_moderate);
    EXPECT_TRUE(moderated->CloseButton->hasFocus());
    EXPECT_EQ(moderated->mid, 4) << "it shows the new one";
}

TEST_F(MessageReader, CloseAndTheCloseBoxMarkTheMessageReadAndTheListClosesTheReader) {
    Prefs().show_close_button = 1;
    QPointer<TMivraMessageForm> r = open(received(7));
    r->show();
    r->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r));
    QTest::keyClick(r, Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(gone(r)) << "Alt+C is Close";
    EXPECT_TRUE(messages[0]->is_read);
    EXPECT_EQ(sends, (std::vector<std::string>{"&cmd=cmd_msg_set_read&mid=7"}));
    QPointer<TMivraMessageForm> boxed = open(received(8));
    boxed->show();
    boxed->reject();  // the close box
    ASSERT_TRUE(gone(boxed));
    EXPECT_TRUE(messages[TMain_Menu::GetMessageIndex(8)]->is_read);
    QPointer<TMivraMessageForm> escaped = open(received(9));
    escaped->show();
    QTest::keyClick(escaped, Qt::Key_Escape);
    ASSERT_TRUE(gone(escaped));
    EXPECT_EQ(sends.size(), 3u);
    // A reader the controller never registered is freed all the same.
    MessagesAdd(received(10));
    QPointer<TMivraMessageForm> loose = new TMivraMessageForm;
    loose->SetMessage(messagesi(TMain_Menu::GetMessageIndex(10)));
    loose->CloseButtonClick();
    EXPECT_TRUE(gone(loose));
    EXPECT_EQ(sends.size(), 4u);
}

TEST_F(MessageReader, AReaderWhoseMessageWentMeanwhileChangesNothingButStillCloses) {
    Prefs().show_delete_button = 1;
    QPointer<TMivraMessageForm> r = open(received(7));
    sends.clear();  // the opening's read mark
    MessagesClear();
    QTest::mouseClick(r->DeleteButton, Qt::LeftButton);
    r->MessageMark();
    r->ReAddHeaders();
    EXPECT_FALSE(r.isNull()) << "Delete and Mark leave it open";
    EXPECT_TRUE(TMain_Menu::ModifyMessagesCalls().empty());
    EXPECT_EQ(StdStr(r->Headers->item(0)->text()), "From: Bob (2-1)");
    r->CloseButtonClick();
    ASSERT_TRUE(gone(r));
    EXPECT_TRUE(sends.empty());
    EXPECT_NE(log_text().find("Can't find the message anymore (7)"), std::string::npos);
}

TEST_F(MessageReader, DeleteOfATrashedMessageRestoresItAndStaysOpen) {
    Prefs().show_delete_button = 1;
    message m = received(7);
    m.is_trash = true;
    QPointer<TMivraMessageForm> r = open(m);
    EXPECT_EQ(StdStr(r->DeleteButton->text()), "Un-delete");
    QTest::mouseClick(r->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(TMain_Menu::ModifyMessagesCalls(), (std::vector<std::string>{"ModifyMessages(4,0)"}));
    EXPECT_EQ(StdStr(r->DeleteButton->text()), "&Delete");
    EXPECT_FALSE(r.isNull());
    EXPECT_GE(main->RegistryIndex(r), 0);
    // Mark ("m") flips by the live record's mark.
    r->show();
    QTest::keyClick(r->data, 'm');
    messages[0]->is_marked = true;
    QTest::keyClick(r->data, 'm');
    QTest::keyClick(r->data, 'M');  // "M" is no mark
    EXPECT_EQ(TMain_Menu::ModifyMessagesCalls(),
              (std::vector<std::string>{"ModifyMessages(4,0)", "ModifyMessages(1,0)", "ModifyMessages(2,0)"}));
}

TEST_F(MessageReader, ForwardingTakesAListedFriendOrABlankRecipientAndIgnoresStaleEntries) {
    TMain_Menu::FriendsState().Friends = {MakeUser(1, 3, "Cy"), MakeUser(1, 4, "Di")};
    struct {
        int tag;
        bool closes;
    } rows[] = {{-2, false}, {2, false}, {-1, true}, {1, true}};
    int mid = 1;
    for (const auto& c : rows) {
        QPointer<TMivraMessageForm> r = open(received(mid++));
        MMenuItem entry(nullptr);
        entry.Tag = c.tag;
        r->ForwardUserSelect(&entry);
        if (c.closes)
            EXPECT_TRUE(gone(r)) << c.tag;
        else
            EXPECT_GE(main->RegistryIndex(r), 0) << c.tag << " is out of range: ignored";
    }
    // With friends the button's own click does nothing (the menu offers them); without, a blank recipient.
    QPointer<TMivraMessageForm> r = open(received(mid++));
    r->ForwardButtonClick();
    EXPECT_GE(main->RegistryIndex(r), 0);
    TMain_Menu::FriendsState().Friends.clear();
    r->ForwardButtonClick();
    EXPECT_TRUE(gone(r));
}

TEST_F(MessageReader, AddToFriendsListsTheSenderAndHidesItsButton) {
    TMivraMessageForm* r = open(received(1));
    ASSERT_TRUE(r->FriendsButton->isVisibleTo(r));
    QTest::mouseClick(r->FriendsButton, Qt::LeftButton);
    EXPECT_TRUE(TMain_Menu::IsFriend(MakeUser(1, 2, "Bob")));
    EXPECT_FALSE(r->FriendsButton->isVisibleTo(r));
    EXPECT_EQ(GetStatus2Text(r->status), "Added Bob to friends list");
    EXPECT_EQ(r->RemindButton->x(), r->RespondButton->x() + r->RespondButton->width() + 5) << "the row closes up";
    EXPECT_GE(main->RegistryIndex(r), 0) << "it stays open";
}

TEST_F(MessageReader, ViewingAsTextHandsAPrivateFileToTheShell) {
    platform::FakeShell shell;
    platform::set_shell(&shell);
    message m = received(7);
    m.body = "line one\nline two";
    TMivraMessageForm* r = open(m);
    r->MessageViewAsText();
    r->MessageViewAsText();
    platform::set_shell(nullptr);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_NE(shell.opened[0], shell.opened[1]) << "each view its own file";
    const std::string folder = HandOffFolder();
    for (const std::string& path : shell.opened) {
        EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("Message-", 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(path).extension(), ".txt");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The message's text form: its heading lines, a blank line, the body.
        const std::string text = ktest::read_file(path);
        EXPECT_EQ(text.rfind("From: Bob\r\nTo: ann\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("\r\n\r\nline one\r\nline two\r\n"), std::string::npos) << text;
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RemoveHandOffFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(MessageReader, AShotOfTheReader) {
    Prefs().show_close_button = 1;
    Prefs().show_delete_button = 1;
    message m = received(7);
    m.subject = "Plans";
    m.body = "hello from bob\nsee http://127.0.0.1:9/ for the plans\n> quoted line";
    TMivraMessageForm* r = open(m);
    r->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    const std::string dir = ktest::bin_dir() + "/../e2e-shots/MessageReader.AShotOfTheReader";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(r->grab().save(QStr(dir + "/reader.png")));
    std::cout << "shot: " << dir << "/reader.png\n";
    EXPECT_EQ(StdStr(r->windowTitle()), "Message from Bob");
}
