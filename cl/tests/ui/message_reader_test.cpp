// The message reader of a real main window and controller, offscreen: its
// caption and header lines, which buttons the preferences and the reply
// rights give, its ways out, a reader whose message went meanwhile, and the
// text file it hands to the desktop.
#include "../core/message_records.h"
#include "controller_env.h"
#include "core/login_state.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/handoff_files.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_status.h"
#include "forms/placement.h"
#include "core/message_text.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "forms/placement.h"
#include "forms/linkview.h"
#include "forms/window_kit.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "platform/fake/instance_fake.h"
#include "platform/fake/shell_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

// The fixture runs a real main window against in-process hooks: what a reader would send to mark a
// message read lands in sends, status requests land in posts, and both can be checked as soon as a
// click returns. Preferences, the message list, friends, the own user and the hooks are shared by
// all tests in the process, so SetUp and TearDown both put them back. A test that adds state not
// reset there has to undo it itself.
class MessageReader : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        Prefs().SetDefaults();
        ButtonDefaults();
        MessagesClear();
        // The reader's user is ann, hid 1 and uid 1. Recipient lists in the tests are judged
        // against this pair: "1,1" with "1,3" means ann and one other person.
        OwnUser() = MakeUser(1, 1, "ann");
        TMain_Menu::FriendsState().Friends.clear();
        Main_Menu();
        // The hook captures this, so TearDown has to clear it before the fixture and its vectors
        // are destroyed.
        TMain_Menu::MessageViewHooks().send_read = [this](const std::string& args) { sends.push_back(args); };
        // Each status request is answered at once, as the server does.
        TMain_Menu::MessageStatusState() = TMain_Menu::message_status_state{};
        // The request is recorded first and then answered inside the same call, so the record has
        // already changed when the click that caused it returns and no test has to wait. The
        // number 1000 in the answer is what the filing test expects to find as the new folder
        // number.
        TMain_Menu::MessageStatusHooks().post = [this](const std::string& args, void*) {
            posts.push_back(args);
            TMain_Menu::ModifyMessageCallback(nullptr, "200 OK", "result success\nmessage 1000\n");
        };
        // The log starts afresh in this test's own directory, so a line found by log_text was
        // written by this test.
        LogReset();
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        LogSetLevel(3);
    }
    void TearDown() override {
        // Readers a test left open go first, while the hooks and the main window still exist. This
        // matters most for readers with a task bar button: they have no parent widget, so Qt would
        // not delete them along with the main window.
        for (TMivraMessageForm* r : TMain_Menu::OpenReaders()) delete r;
        LogReset();
        TMain_Menu::MessageViewHooks().send_read = nullptr;
        FreeMain_Menu();
        // Assigning an empty set of hooks drops the lambda that holds this fixture's address.
        TMain_Menu::MessageStatusHooks() = TMain_Menu::message_status_hooks{};
        MessagesClear();
        TMain_Menu::FriendsState().Friends.clear();
        OwnUser() = user{};
        Prefs().SetDefaults();
        ButtonDefaults();
        ControllerOnServer::TearDown();
    }
    // The buttons' preferences as a new user has them.
    static void ButtonDefaults() {
        // All seven button preferences are written, so a test may change just the one it is about
        // and count on the rest: four buttons off, and Remind, Add to Friends and the pair of
        // same-person arrows on.
        TPreferences& p = Prefs();
        p.show_close_button = p.show_delete_button = p.show_forward_button = p.show_file_button = 0;
        p.show_remind_button = p.show_next_message_user_buttons = p.show_add_to_friends_button = 1;
    }
    // The reader of the listed message, opened as the message list opens it.
    TMivraMessageForm* open(const message& m) {
        // The record must be in the list before the window is asked for, because the window is
        // opened by list index. The reader is then found by its mid, so a test that opens several
        // readers has to give each message a different mid.
        MessagesAdd(m);
        TMain_Menu::ViewMessageWindow(TMain_Menu::GetMessageIndex(m.mid), true, true);
        TMivraMessageForm* r = nullptr;
        for (TMivraMessageForm* open : TMain_Menu::OpenReaders())
            if (open->mid == m.mid) r = open;
        // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
        // value. The check also shows that the controller registered the reader, which later tests
        // use as the sign that it is still open.
        EXPECT_GE(main->RegistryIndex(r), 0);
        return r;
    }
    // Gives the object names of the buttons in reading order, whatever order they were created in.
    // isVisibleTo asks whether a button would show if the reader did, so this works for readers
    // that were never shown, where isVisible would be false for each button.
    static std::vector<std::string> row(TMivraMessageForm* r) {
        std::vector<std::string> names;
        QList<IButton*> buttons = r->Panel1->findChildren<IButton*>();
        // Line by line, left to right.
        std::sort(buttons.begin(), buttons.end(),
                  [](IButton* a, IButton* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
        for (IButton* b : buttons)
            if (b->isVisibleTo(r)) names.push_back(StdStr(b->objectName()));
        return names;
    }
    // A QPointer turns null when its object is destroyed, so this waits for real deletion and not
    // just for a hidden window. Events are pumped meanwhile because the deletion may come only
    // after the click has returned.
    bool gone(QPointer<TMivraMessageForm>& r) {
        return nettest::pump_until([&] { return r.isNull(); }, 5000);
    }
    // The log is closed before the file is read and begun again on the same path afterwards, so
    // the test can go on logging after it has looked.
    std::string log_text() {
        LogClose();
        std::string text = ktest::read_file(log_dir.file("log.txt"));
        LogSetPath(log_dir.file("log.txt"));
        LogBegin(true);
        return text;
    }
    // A person is identified by hid and uid together. Header lines print them the other way round:
    // MakeUser(1, 2, "Bob") is the sender shown as "Bob (2-1)".
    static user MakeUser(int hid, int uid, const std::string& name) {
        user u;
        u.hid = hid;
        u.uid = uid;
        u.display = name;
        return u;
    }
    std::vector<std::string> sends;
    std::vector<std::string> posts;  // status requests
    ktest::TempDir log_dir;
};

// An unread message of type 0, which the tests read as coming from Bob to ann.
message received(int mid) { return cltest::message_record(mid, 0, false); }

}  // namespace

TEST_F(MessageReader, CaptionsNameTheKindOfMessage) {
    // Each row changes one thing against the first: priority gives "Urgent", a reminder time gives
    // "Reminder", and type 1 turns "from" into "to" and names the recipient instead of the sender.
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
    // Earlier readers stay open while the loop runs, so each row needs its own mid for open to
    // find the right one.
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
    // The preference is read when a reader opens, so it is set before each opening. Turned off,
    // the reader belongs to the main window; turned on, it has no parent at all.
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
    // The attachment adds a header line of its own between the subject and the time, with the size
    // text in brackets after the name.
    m.attachments = {{"a.txt", "12 KB", false, 0}};
    TMivraMessageForm* r = open(m);
    std::vector<std::string> lines;
    for (int i = 0; i < r->Headers->count(); i++) lines.push_back(StdStr(r->Headers->item(i)->text()));
    EXPECT_EQ(lines, (std::vector<std::string>{"From: Bob (2-1)", "To: ann", "Subject: Plans", "Attachment: a.txt (12 KB)",
                                               "Time: 8:03 am Sun, Dec 27 2026"}));
    // The body had no line break at its end; the reader stores it with one added.
    EXPECT_EQ(r->data->StoredText, "see http://127.0.0.1:9/ now\n");
    EXPECT_TRUE(r->data->isReadOnly());
    // The header lines are drawn from the copy: a change of the live record shows only when refilled.
    messages[0]->subject = "Later";
    EXPECT_EQ(StdStr(r->Headers->item(2)->text()), "Subject: Plans");
    // Refilling goes back to the listed record, which is why the subject changed above appears
    // only now.
    r->ReAddHeaders();
    EXPECT_EQ(StdStr(r->Headers->item(2)->text()), "Subject: Later");
}

TEST_F(MessageReader, ButtonsFollowThePreferencesAndTheSender) {
    const std::vector<std::string> always = {"PreviousMessageButton", "NextMessageButton", "RespondButton",
                                             "OptionsButton"};
    // Pointers to members let one loop switch each preference and look for its button. The
    // same-person arrows are not in the table because one preference governs two buttons there.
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
    // Positions are measured from the first button and from real widths, since caption widths
    // depend on the font. The rule checked is x of the next = x + width + 5.
    const int first = r->PreviousMessageButton->x();
    EXPECT_EQ(r->NextMessageButton->x(), first + r->PreviousMessageButton->width() + 5);
    EXPECT_EQ(r->RespondButton->x(), r->NextMessageButton->x() + r->NextMessageButton->width() + 5);
    EXPECT_EQ(r->OptionsButton->x(), r->RespondButton->x() + r->RespondButton->width() + 5);
    // As wide as its widest button: a narrower reader puts the row in lines.
    int widest = 0;
    for (IButton* b : {r->PreviousMessageButton, r->NextMessageButton, r->RespondButton, r->OptionsButton})
        widest = std::max(widest, b->width());
    // The narrowest reader still holds its widest button whole: the left edge, that button, and 20
    // pixels at the right. With a left edge of 5 and a widest button of 90 that would be 115.
    EXPECT_EQ(r->minimumWidth(), first + widest + 20);
    for (const auto& c : rows) {
        Prefs().*c.pref = 1;
        // DoCaptions applies the changed preferences to a reader that is already open. The
        // preference goes back to 0 at the end of each pass, so a button found in the next pass is
        // there because of its own preference.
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

// Narrower than its row of buttons, the reader goes on with the row in a
// second line, every button whole inside the row's panel and the panel
// above the status bar; widened again, the row is one line.
TEST_F(MessageReader, ARowOfButtonsWiderThanTheReaderGoesOnInASecondLine) {
    // With these four added to the defaults all twelve buttons show, which makes the row long
    // enough to be broken.
    for (auto pref : {&TPreferences::show_close_button, &TPreferences::show_delete_button,
                      &TPreferences::show_forward_button, &TPreferences::show_file_button})
        Prefs().*pref = 1;
    TMivraMessageForm* r = open(received(1));
    r->show();
    r->DoCaptions();
    // Shown as wide as its row where the work area has room for it.
    int row_width = r->PreviousMessageButton->x() + 20 - 5;
    for (IButton* b : r->Panel1->findChildren<IButton*>())
        if (b->isVisibleTo(r)) row_width += b->width() + 5;
    const int area = cl::WindowPlace::WorkArea(r).width();
    EXPECT_EQ(r->width(), std::min(row_width, area));
    // Guards the widths tried below: the smallest and the middle one must really be narrower than
    // the row, or the test would prove nothing about a second line.
    ASSERT_GT(row_width, r->minimumWidth() + 100);
    // On a small work area the reader opened narrower than its row. Stretching it to the full row
    // first makes the panel exactly one line high, and that height is the unit the line counts are
    // measured with.
    r->resize(row_width, r->height());
    const int line = r->Panel1->height();
    for (int width : {r->minimumWidth(), (r->minimumWidth() + row_width) / 2, row_width + 50}) {
        SCOPED_TRACE(width);
        r->resize(width, r->height());
        // Buttons on one line share their top, so the number of different y values is the number
        // of lines.
        std::set<int> tops;
        for (IButton* b : r->Panel1->findChildren<IButton*>()) {
            if (!b->isVisibleTo(r)) continue;
            EXPECT_TRUE(r->Panel1->rect().contains(b->geometry())) << StdStr(b->objectName());
            tops.insert(b->y());
        }
        const int lines = static_cast<int>(tops.size());
        EXPECT_EQ(lines > 1, width < row_width);
        // The panel grows by whole lines: three different tops mean three times the height of one
        // line.
        EXPECT_EQ(r->Panel1->height(), lines * line);
        EXPECT_TRUE(r->rect().contains(r->ButtonBox->geometry()));
        // QRect's bottom is top + height - 1, so this allows the panel to touch the status bar but
        // not to overlap it. The same holds between the text and the buttons below.
        EXPECT_LE(r->ButtonBox->geometry().bottom(), r->status->y() - 1);
        EXPECT_LE(r->data->geometry().bottom(), r->ButtonBox->y() - 1);
    }
}

TEST_F(MessageReader, ReplyRightsChooseBetweenAnAnswerAndItsMenu) {
    // Reads the captions of the shared popup menu. There is one such menu for all buttons, so each
    // check hides it before the next one is opened.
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
    // The recipient fields are parallel comma lists: the second place of each gives hid 1, uid 3,
    // no group, and the name Cy. With a recipient besides ann, replying to all becomes a choice
    // and the caption turns to "Reply >>".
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
    // The entry that is not 0 in to_group marks the recipient as a group, and request_moderate
    // adds the two entries for accepting and deleting the article.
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
    // The recipients are the same as in the message to ann and Cy above, so the missing menu comes
    // from type 1 alone.
    sent.msg_type = 1;
    sent.real_to_hid = "1,1";
    sent.real_to_uid = "1,3";
    sent.to_group = "0,0";
    sent.to_display = "ann,Cy";
    // The Close preference was set after this reader opened. Without this call the button would
    // still be hidden and could not take the focus.
    moderated->DoCaptions();
    moderated->show();
    moderated->activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(moderated));
    moderated->RespondButton->setFocus();
    ASSERT_TRUE(moderated->RespondButton->hasFocus());
    // The reader is reused for another message. The record is handed over directly and was never
    // added to the list.
    moderated->SetMessage(sent);
    EXPECT_EQ(StdStr(moderated->RespondButton->text()), "&Reply");
    EXPECT_TRUE(moderated->RespondButton->isVisibleTo(moderated));
    EXPECT_FALSE(moderated->reply_all || moderated->reply_group || moderated->reply_moderate);
    EXPECT_TRUE(moderated->CloseButton->hasFocus());
    EXPECT_EQ(moderated->mid, 4) << "it shows the new one";
}

TEST_F(MessageReader, CloseAndTheCloseBoxMarkTheMessageReadAndTheListClosesTheReader) {
    // Alt+C comes from the caption "&Close", and such a shortcut works only while the button is
    // visible and its window active. Hence the preference, the show and the wait below.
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
    // Three readers closed in three ways gave one read request each.
    EXPECT_EQ(sends.size(), 3u);
    // A reader the controller never registered is freed all the same.
    MessagesAdd(received(10));
    // Built by hand and not through open, so it has no place in the controller's registry.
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
    // The record goes while the reader still holds its mid and its copy of the message.
    MessagesClear();
    QTest::mouseClick(r->DeleteButton, Qt::LeftButton);
    r->MessageMark();
    r->ReAddHeaders();
    EXPECT_FALSE(r.isNull()) << "Delete and Mark leave it open";
    EXPECT_TRUE(posts.empty());
    // Refilling finds no record, so the lines drawn from the copy stay as they were.
    EXPECT_EQ(StdStr(r->Headers->item(0)->text()), "From: Bob (2-1)");
    r->CloseButtonClick();
    ASSERT_TRUE(gone(r));
    // Closing a reader without a record sends no read request; it leaves a line with the mid in
    // the log instead.
    EXPECT_TRUE(sends.empty());
    EXPECT_NE(log_text().find("Can't find the message anymore (7)"), std::string::npos);
}

TEST_F(MessageReader, DeleteOfATrashedMessageRestoresItAndStaysOpen) {
    Prefs().show_delete_button = 1;
    message m = received(7);
    // For a message in the trash the same button works in reverse: the caption is "Un-delete" and
    // the request restores. Since the answer arrives within the click, record and caption have
    // already changed when it returns.
    m.is_trash = true;
    QPointer<TMivraMessageForm> r = open(m);
    EXPECT_EQ(StdStr(r->DeleteButton->text()), "Un-delete");
    QTest::mouseClick(r->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(posts, (std::vector<std::string>{"&delete_list=7&cmd=cmd_restore_msgs"}));
    EXPECT_FALSE(messages[0]->is_trash);
    EXPECT_EQ(StdStr(r->DeleteButton->text()), "&Delete");
    EXPECT_FALSE(r.isNull());
    EXPECT_GE(main->RegistryIndex(r), 0);
    // Mark ("m") flips by the live record's mark.
    r->show();
    QTest::keyClick(r->data, 'm');
    // The mark is set by hand so that the second press is sure to find a marked record and has to
    // ask for the opposite.
    messages[0]->is_marked = true;
    QTest::keyClick(r->data, 'm');
    QTest::keyClick(r->data, 'M');  // "M" is no mark
    EXPECT_EQ(posts, (std::vector<std::string>{"&delete_list=7&cmd=cmd_restore_msgs",
                                               "&delete_list=7&cmd=cmd_messages_set_marked",
                                               "&delete_list=7&cmd=cmd_messages_set_not_marked"}));
    EXPECT_FALSE(messages[0]->is_marked);
}

TEST_F(MessageReader, TheFileButtonOffersTheFoldersAndFilesThisMessage) {
    QPointer<TMivraMessageForm> r = open(received(7));
    auto captions = [] {
        std::vector<std::string> out;
        for (MMenuItem* it : MenuItems(SharedPopupMenu())) out.push_back(it->Caption());
        return out;
    };
    // The menu is built anew at each press, so folders added between two presses appear in the
    // second. With no folders just "New Folder" is offered, without Inbox or a separator.
    r->FileButtonMouseDown();
    EXPECT_EQ(captions(), (std::vector<std::string>{"New Folder"}));
    SharedPopupMenu()->hide();
    TMain_Menu::LoginItemsState().folders = {{"Home", 4}, {"Work", 6}};
    r->FileButtonMouseDown();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Inbox", "Home", "Work", "-", "New Folder"}));
    // Entry 2 is "Work", after "Inbox" and "Home", and its folder number 6 goes into the request.
    MenuItems(SharedPopupMenu())[2]->trigger();
    SharedPopupMenu()->hide();
    EXPECT_EQ(posts, (std::vector<std::string>{"&delete_list=7&cmd=cmd_move_messages&folder_num=6"}));
    // Asked for 6 but answered 1000: the record takes the number from the answer.
    EXPECT_EQ(messages[0]->folder_id, 1000) << "the number the server answered";
    // The folders are shared state that TearDown does not reset, so they are cleared here for the
    // tests that follow.
    TMain_Menu::LoginItemsState().folders.clear();
}

TEST_F(MessageReader, ForwardingTakesAListedFriendOrABlankRecipientAndIgnoresStaleEntries) {
    TMain_Menu::FriendsState().Friends = {MakeUser(1, 3, "Cy"), MakeUser(1, 4, "Di")};
    // A tag is an index into the friends list, and -1 stands for a blank recipient. With two
    // friends, 1 is Di, while 2 and -2 match no one, as in a menu opened before the list changed.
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
    // The list is emptied while the reader is open; the next click sees that at once and now
    // closes the reader.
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
    // The hidden button leaves no hole: Remind, which stood after Add to Friends, now follows
    // Reply at the usual gap.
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
    // The fake shell lives on this test's stack. It is taken out before the first ASSERT, which
    // could leave the function early and keep a pointer to a dead object in place.
    platform::set_shell(nullptr);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_NE(shell.opened[0], shell.opened[1]) << "each view its own file";
    const std::string folder = HandOffFolder();
    for (const std::string& path : shell.opened) {
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("Message-", 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(path).extension(), ".txt");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask keeps the permission bits. 0600 lets the owner read and write and gives group
        // and others nothing; the folder's 0700 below adds the right to enter it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The message's text form: its heading lines, a blank line, the body.
        const std::string text = ktest::read_file(path);
        EXPECT_EQ(text.rfind("From: Bob\r\nTo: ann\r\n", 0), 0u) << text;
        // The body's single "\n" comes out as "\r\n", and the last line gets an ending of its own.
        EXPECT_NE(text.find("\r\n\r\nline one\r\nline two\r\n"), std::string::npos) << text;
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RemoveHandOffFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Saves a picture for a person to look at. The picture itself is not compared with anything; the
// test fails only if it cannot be made or the caption is wrong.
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
    // Creates the parent directories too and accepts a folder left by an earlier run.
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(r->grab().save(QStr(dir + "/reader.png")));
    std::cout << "shot: " << dir << "/reader.png\n";
    EXPECT_EQ(StdStr(r->windowTitle()), "Message from Bob");
}

namespace {

// As received, but with the type, read state and sender chosen. The tests below use type 0 for
// received messages, 3 for a draft and 4 for a reminder. The uid is set apart from the name
// because contacts are told apart by it.
message from(int mid, int type, bool read, int uid, const std::string& name) {
    message m = cltest::message_record(mid, type, read, name);
    m.from.uid = uid;
    return m;
}

}  // namespace

// Previous and Next step over drafts, Shift keeps to the same contact, the
// ends disable their arrows, an unread neighbour colours Next, and the
// same-person arrows carry the contact's name (cut after 6 characters).
TEST_F(MessageReader, TheArrowsStepOverDraftsAndShiftKeepsToTheContact) {
    // The mids run from 1 in list order, so the record with mid n is messages[n - 1]. Opening adds
    // mid 5 as the last, from Cynthia like mid 3; Bob has 1, the draft 2, and 4.
    MessagesAdd(from(1, 0, true, 2, "Bob"));
    MessagesAdd(from(2, 3, true, 2, "Bob"));  // a draft
    MessagesAdd(from(3, 0, false, 3, "Cynthia"));
    MessagesAdd(from(4, 0, false, 2, "Bob"));
    QPointer<TMivraMessageForm> r = open(from(5, 0, true, 3, "Cynthia"));
    r->show();
    // A button counts as coloured when its text has the colour for important text, which is how
    // Next shows that its target is unread.
    auto important = [&](IButton* b) {
        return b->palette().color(QPalette::ButtonText) == QColorOf(ColorImportantText2(), b);
    };
    EXPECT_FALSE(r->NextMessageButton->isEnabled()) << "the last";
    // "Cynthia" with its seven letters appears as the first four and three dots; "Bob" below is
    // short enough to stay whole.
    EXPECT_EQ(StdStr(r->PreviousMessageButton2->text()), "< Cynt...");
    QTest::mouseClick(r->PreviousMessageButton, Qt::LeftButton);
    EXPECT_EQ(r->mid, 4);
    EXPECT_TRUE(messages[3]->is_read) << "the target is marked read";
    EXPECT_EQ(StdStr(r->NextMessageButton2->text()), "Bob >");
    // Shift: back to Bob's first, past Cynthia's and the draft.
    QTest::mouseClick(r->PreviousMessageButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(r->mid, 1);
    EXPECT_FALSE(r->PreviousMessageButton->isEnabled()) << "the first";
    EXPECT_FALSE(r->PreviousMessageButton2->isEnabled()) << "as Previous";
    // The next is Cynthia's unread one, past the draft.
    messages[2]->is_read = false;
    r->CheckPreviousAndNexIButtons();
    EXPECT_TRUE(important(r->NextMessageButton));
    // Bob's next message is mid 4, which became read when the reader stopped on it above.
    EXPECT_FALSE(important(r->NextMessageButton2)) << "Bob's next is read";
    QTest::mouseClick(r->NextMessageButton, Qt::LeftButton);
    EXPECT_EQ(r->mid, 3);
    // No earlier message of Cynthia's: enabled until tried.
    EXPECT_TRUE(r->PreviousMessageButton2->isEnabled());
    QTest::mouseClick(r->PreviousMessageButton2, Qt::LeftButton);
    EXPECT_EQ(r->mid, 3);
    EXPECT_FALSE(r->PreviousMessageButton2->isEnabled());
    // With mark_unread_on_open, a read target turns unread.
    Prefs().mark_unread_on_open = 1;
    // From mid 3 to mid 4, which was read. With the preference on, the target's state is turned to
    // unread, while the message being left is still marked read.
    QTest::mouseClick(r->NextMessageButton, Qt::LeftButton);
    EXPECT_EQ(r->mid, 4);
    EXPECT_FALSE(messages[3]->is_read);
    EXPECT_TRUE(messages[2]->is_read) << "the one left is marked read";
    // Its message gone: the arrows off, the captions bare.
    MessagesClear();
    r->CheckPreviousAndNexIButtons();
    for (IButton* b : {r->PreviousMessageButton, r->NextMessageButton, r->NextMessageButton2})
        EXPECT_FALSE(b->isEnabled()) << StdStr(b->objectName());
    EXPECT_EQ(StdStr(r->NextMessageButton2->text()), ">");
}

// "+" and "-" move only on a button; "m" marks from anywhere, "M" does not;
// Ctrl+F finds, F3 finds again, Ctrl+C without a selection copies the
// whole message; Esc closes.
TEST_F(MessageReader, TheKeysMoveFindCopyMarkAndClose) {
    // The login form is created while the fake instance is in place and destroyed before it is
    // removed, so the order at the end of the test matters.
    platform::FakeInstance inst;
    platform::set_instance(&inst);
    auto login = std::make_unique<ui::TLoginForm>(*context);  // it finds in text views
    MessagesAdd(from(1, 0, true, 2, "Bob"));
    QPointer<TMivraMessageForm> r = open(from(2, 0, true, 2, "Bob"));
    r->show();
    r->activateWindow();
    QTest::keyClick(r->data, Qt::Key_Minus);
    EXPECT_EQ(r->mid, 2) << "not from the text";
    r->CloseButton->setFocus();
    QTest::keyClick(r->CloseButton, Qt::Key_Minus);
    EXPECT_EQ(r->mid, 1);
    QTest::keyClick(r->CloseButton, Qt::Key_Plus);
    EXPECT_EQ(r->mid, 2);
    QTest::keyClick(r->data, 'M');
    EXPECT_TRUE(posts.empty()) << "M does not mark";
    QTest::keyClick(r->data, Qt::Key_M);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("delete_list=2"), std::string::npos) << posts[0];
    // These lists of calls outlive a test, so they are emptied before the keys are tried and again
    // at the end.
    FindDialogCalls().clear();
    SearchRepeatCalls().clear();
    r->data->setFocus();
    QTest::keyClick(r->data, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(r->data, Qt::Key_F3);
    // An unhandled key in Qt travels on from the text to its parents, so one press could be acted
    // on twice. A count of exactly one rules that out.
    EXPECT_EQ(FindDialogCalls().size(), 1u) << "once per key";
    EXPECT_EQ(SearchRepeatCalls().size(), 1u);
    QTest::keyClick(r->CloseButton, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(FindDialogCalls(), (std::vector<std::string>{"data", "data"})) << "in the text from a button too";
    // Emptied first, so the text found afterwards must come from this key press.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(r->data, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(StdStr(QGuiApplication::clipboard()->text()), "hello from bob 2");
    QTest::keyClick(r->data, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(r->data->textCursor().hasSelection());
    // Escape closes the reader even from within the text and with everything selected.
    QTest::keyClick(r->data, Qt::Key_Escape);
    EXPECT_TRUE(gone(r));
    FindDialogCalls().clear();
    SearchRepeatCalls().clear();
    login.reset();
    platform::set_instance(nullptr);
}

// The Remind button's menu: the default delay first and last, a reminder
// cancels; a choice asks the server and a success closes the reader. The
// options menu takes the entries of the buttons that are hidden.
TEST_F(MessageReader, TheRemindAndOptionsMenusOfferWhatTheRowDoesNot) {
    std::vector<std::string> sent;
    QPointer<TMivraMessageForm> r = open(from(2, 0, true, 2, "Bob"));
    r->RemindButtonMouseDown();
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    // The test stops here if the menu is too short, because front and back may not be called on an
    // empty vector.
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items.front()->Caption(), "Remind in 2 minutes");
    EXPECT_EQ(items.back()->Caption(), "Remind in 2 minutes");
    SharedPopupMenu()->hide();
    // The reminder's answer: a failure keeps it open with the server's text.
    TMivraMessageForm::LaterCallback(r.data(), "200 OK", "result fail\nmessage No such message\n");
    EXPECT_FALSE(r.isNull());
    TMivraMessageForm::LaterCallback(r.data(), "200 OK", "result success\nmessage OK mid=9\n");
    EXPECT_TRUE(gone(r));

    // A reminder is a type 4 message, here from ann to herself. Its Remind menu begins with an
    // entry that an ordinary message does not get.
    message reminder = from(3, 4, true, 1, "ann");
    QPointer<TMivraMessageForm> r4 = open(reminder);
    r4->RemindButtonMouseDown();
    EXPECT_EQ(MenuItems(SharedPopupMenu()).front()->Caption(), "Cancel reminder");
    SharedPopupMenu()->hide();

    auto captions = [] {
        std::vector<std::string> out;
        for (MMenuItem* it : MenuItems(SharedPopupMenu())) out.push_back(it->Caption());
        return out;
    };
    // Compares whole captions, so "Remind in" is not satisfied by an entry such as "Remind in 2
    // minutes".
    auto has = [](const std::vector<std::string>& v, const std::string& c) {
        return std::find(v.begin(), v.end(), c) != v.end();
    };
    r4->OptionsButtonMouseDown();
    std::vector<std::string> shown = captions();
    SharedPopupMenu()->hide();
    EXPECT_TRUE(has(shown, "Forward")) << "the Forward button is hidden by default";
    EXPECT_TRUE(has(shown, "File To Folder"));
    EXPECT_TRUE(has(shown, "Delete message"));
    EXPECT_FALSE(has(shown, "Remind in")) << "the Remind button shows";
    EXPECT_TRUE(has(shown, "Mark Message"));
    EXPECT_TRUE(has(shown, "Keep This Window on Top"));
    TPreferences& p = Prefs();
    // All the choices are turned round without calling DoCaptions: the options menu reads the
    // preferences when it is pressed, not the state of the row.
    p.show_close_button = p.show_delete_button = p.show_forward_button = p.show_file_button = 1;
    p.show_remind_button = 0;
    r4->OptionsButtonMouseDown();
    shown = captions();
    SharedPopupMenu()->hide();
    EXPECT_FALSE(has(shown, "Forward"));
    EXPECT_FALSE(has(shown, "File To Folder"));
    EXPECT_FALSE(has(shown, "Delete message"));
    // With the Remind button hidden its two entries move here, the cancelling one because this
    // message is a reminder.
    EXPECT_TRUE(has(shown, "Cancel reminder"));
    EXPECT_TRUE(has(shown, "Remind in"));
}

// A right click on the row offers the buttons to show; a choice applies at once.
TEST_F(MessageReader, ARightClickOnTheRowChoosesTheButtons) {
    QPointer<TMivraMessageForm> r = open(from(2, 0, true, 2, "Bob"));
    r->show();
    QTest::mouseClick(r->NextMessageButton2, Qt::RightButton);
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    // One entry for each of the seven button preferences; the pair of same-person arrows shares
    // the last.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items.back()->Caption(), "Show next and previous from same user buttons");
    EXPECT_TRUE(items.back()->isChecked());
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;  // the toggle acts for a logged-in user
    items.back()->trigger();
    // The login object is shared by the whole process, so its flags go back at once. The toggle
    // has already acted by then, since trigger runs its handler before it returns.
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = false;

    SharedPopupMenu()->hide();
    EXPECT_FALSE(Prefs().show_next_message_user_buttons);
    // The test never calls DoCaptions here: the choice itself has to update the open reader.
    EXPECT_FALSE(r->NextMessageButton2->isVisibleTo(r));
    EXPECT_FALSE(r->PreviousMessageButton2->isVisibleTo(r));
}
