// The instant-message window on the controller: closing with unsent text,
// the upload caption, the Details sheet and the lower layers' openers that
// reach it. Headless, on the test loop.
#include "user_calls.h"
#include "app.h"
#include "core/login_state.h"
#include "core/controller.h"
#include "core/encrypt_keys.h"
#include "core/asked_friends.h"
#include "core/friend_notices.h"
#include "core/message_cache.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/local_prefs.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/ugroups_tab.h"
#include "core/userref.h"
#include "forms/fonts.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "forms/wutil.h"
#include "forms/qtext.h"
#include "forms/scrollpage.h"
#include "forms/status.h"
#include "forms/user_action.h"
#include "forms/user_openers.h"
#include "forms/userwin.h"
#include "net/loop_fake.h"
#include "net/deferred.h"
#include "platform/fake/shell_fake.h"
#include "ui/ugroups/UGroup.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/messages/MivraUserAction.h"
#include "testsupport.h"
#include "lang_env.h"
#include "../core/collect.h"
#include "../reset.h"

#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <sys/stat.h>
#include <ctime>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

// Builds the usual recipient of these tests, hid 1 and uid 6, which the opener tests read back as
// "1:6:Bob". He is no friend unless a test puts him into TMain_Menu::Friends(), and several tests
// copy him and change the uid and display to get a second user.
user Bob() {
    user bob;
    bob.hid = 1;
    bob.uid = 6;
    bob.display = "Bob";
    return bob;
}

// Runs the real message window on a fake loop, so a posted send gets no answer by itself. A test
// plays the server by calling the window's static callbacks (SendReply, DetailsReply,
// SendProgress) with a header line and a body, and plays the user with QTest events and the modal
// hook.
class UserAction : public testing::Test {
protected:
    // The order matters: widgets need the application object, so TestApp() comes before the forms,
    // and the fake loop is in place before the client is reset and anything could use it. The
    // context is taken after the reset, so the forms start from the reset client and not from what
    // an earlier test left.
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        cltest::ResetClient();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        main = std::make_unique<TMainForm>(*context);
        menu = std::make_unique<TForm>();
        menu->setObjectName("Main_Menu");
        // A bare TForm serves as the main window, so TMain has one without the real main menu
        // being built. Tests that need the real menu call Main_Menu() themselves.
        TMain::SetMainWindow(menu.get(), window_placement{});
    }
    // The modal hook goes first because the one set by answer() captures this fixture. The forms
    // are then destroyed while the fake loop is still set, and the loop pointer is cleared last
    // because the loop is a member that dies with the fixture; a pointer left behind would dangle
    // into the next test.
    void TearDown() override {
        SetModalHook(nullptr);
        main.reset();
        login.reset();
        menu.reset();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    // Answers modal questions with a fixed button number and notes their text. The hook stays
    // until the next answer() or until TearDown, so one call covers several questions. The result
    // counts the buttons from 1: for the unsent-text question 1 is "&Discard it" and 2 is "&Cancel
    // Close", for the yes/no questions 1 is Yes and 2 is No.
    void answer(int result) {
        SetModalHook([this, result](const ModalQuestion& q) {
            asked.push_back(q.text);
            return ModalAnswer{result, ""};
        });
    }
    // Opens the window through the controller, so it is in main's registry, with false for the
    // chat handling, so it starts in the message view whatever the chat preferences say. A second
    // call while the first window is open gives a second window. EXPECT does not end the test, so
    // the result can be null and callers check it with ASSERT_TRUE before use.
    TUserActionWindow* OpenToBob() {
        auto* w = qobject_cast<TUserActionWindow*>(main->OpenUserWindow(Bob(), false));
        EXPECT_NE(w, nullptr) << "the controller makes the real window";
        return w;
    }
    // Declared first and so destroyed last: members go in reverse order, and the context must
    // outlive the forms below, which were built from a reference to it.
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TForm> menu;
    // The texts of the questions asked, in order. answer() does not empty it, so the counts in a
    // test run over all its answer() calls.
    std::vector<std::string> asked;
};

// The attachment rows of the message and compose windows: the button at its
// caption's width, the name box ending 5 pixels before it, also after a
// larger font and a new language refresh.
void ExpectEditThenButton(QWidget* edit, QWidget* button) {
    const std::string name = StdStr(button->objectName());
    // ButtonWidth() is computed afresh from the button as it is now, so the check also fails when
    // the button kept the width of an earlier font or caption.
    EXPECT_EQ(button->width(), ButtonWidth(button)) << name;
    // Both x values are relative to the parent, so the two widgets must be siblings. A box at 10
    // that is 300 wide ends at 310, and its button must then start at 315.
    EXPECT_EQ(button->x() - (edit->x() + edit->width()), 5) << name;
    // Without a least width, a box squeezed to nothing would still pass the gap check.
    EXPECT_GT(edit->width(), 20) << name;
}

// The page is selected before the window is shown, and the events are run after it, because Qt
// gives the widgets of a hidden page their final geometry only once the page is laid out.
void ShowPage(QTabWidget* tabs, QWidget* page) {
    tabs->setCurrentWidget(page);
    QWidget* w = tabs->window();
    w->show();
    QApplication::processEvents();
}

TEST_F(UserAction, TheAttachmentRowsPlaceTheNameBoxBeforeItsButton) {
    TUserActionWindow* im = OpenToBob();
    ASSERT_TRUE(im);
    im->resize(560, 460);
    ui::TComposeMessage compose;
    compose.resize(560, 420);
    // The first round, 0, keeps the font the windows were made with. The second sets 26 pixels on
    // both and calls DoLang(), which has to measure the captions again, so a row placed once at
    // construction would fail here.
    for (int pixels : {0, 26}) {
        SCOPED_TRACE(pixels);
        if (pixels) {
            QFont big = im->font();
            big.setPixelSize(pixels);
            for (QWidget* w : std::initializer_list<QWidget*>{im, &compose}) w->setFont(big);
            im->DoLang(false);
            compose.DoLang(false);
        }
        ShowPage(im->MessageTabs, im->AttachTab);
        ExpectEditThenButton(im->attach_name, im->attach_browse);
        ShowPage(compose.MainTabs, compose.AttachmentTab);
        ExpectEditThenButton(compose.attach_name, compose.Browse);
    }
    // compose lives on the stack and is not registered with main, so the test closes it itself
    // before it goes out of scope.
    compose.close();
}

// Walks one window through the ways to close: untouched it goes without a question, with typed
// text a refusal keeps window, text and changes_made, and the discard answer lets it go. Escape
// and the close box must agree on the refusal.
TEST_F(UserAction, EscAsksBeforeUnsentTextGoesAndCancelCloseKeepsEverything) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob");
    EXPECT_EQ(StdStr(w->MessageTo->text()), "Bob");
    answer(1);
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    EXPECT_TRUE(asked.empty()) << "nothing typed: no question";
    // A negative RegistryIndex() means that main does not hold the window. After a close the
    // pointer serves just for this lookup; the test opens a new window before it touches one
    // again.
    EXPECT_LT(main->RegistryIndex(w), 0);

    w = OpenToBob();
    ASSERT_TRUE(w);
    QTest::keyClicks(w->send_text, "draft words");
    EXPECT_TRUE(w->changes_made);
    answer(2);  // "&Cancel Close"
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    // Comparing the whole vector also proves that the first Escape, on the empty window, asked
    // nothing.
    ASSERT_EQ(asked, std::vector<std::string>{"Message has not been sent"});
    EXPECT_GE(main->RegistryIndex(w), 0) << "a refused close keeps the window";
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "draft words");
    EXPECT_TRUE(w->changes_made);

    // The close box refused the same way keeps it too (not hidden, text kept).
    w->show();
    // The window is shown just before, since a hidden window could not tell a refused close from
    // an accepted one in the isVisible() check.
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(main->RegistryIndex(w), 0);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "draft words");

    answer(1);  // "&Discard it"
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    EXPECT_LT(main->RegistryIndex(w), 0);
}

// Ctrl+Enter must be swallowed in both settings: with the preference off it neither sends nor
// breaks the line, so the text stays "x"; with it on, the text is still "x" and the send has
// started.
TEST_F(UserAction, CtrlEnterIsNeverTypedAndSendsOnlyWithItsPreference) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    Prefs().send_message_on_ctrl_s = 0;
    QTest::keyClicks(w->send_text, "x");
    QTest::keyClick(w->send_text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "x");
    EXPECT_FALSE(w->sending);
    Prefs().send_message_on_ctrl_s = 1;
    QTest::keyClick(w->send_text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "x");
    // The fake loop brings no reply, so sending stays true and the button stays disabled for the
    // checks.
    EXPECT_TRUE(w->sending) << "the send is posted";
    EXPECT_FALSE(w->SendButton->isEnabled());
}

TEST_F(UserAction, AnOverLongTextIsOfferedAsAPrivateFileOrRefused) {
    // The limit counts bytes. "eleven char" is 11 of them (6 + 1 + 4), one over the limit, so this
    // is the smallest text that brings the question.
    Controller().ser.max_message = 10;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->show();
    QTest::keyClicks(w->send_text, "eleven char");
    answer(2);  // "No"
    w->SendMessage();
    ASSERT_EQ(asked.size(), 1u);
    // rfind with position 0 looks at the start of the string alone, so a result of 0 means "begins
    // with". The tests of this file use the same form wherever the end of a text varies.
    EXPECT_EQ(asked[0].rfind("Your message (11 bytes) is too long. Maximum allowed is 10 bytes", 0), 0u) << asked[0];
    EXPECT_FALSE(w->sending);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "eleven char") << "refused: the text stays";
    // A refusal also leaves its reason in the second status text, so the user still sees it after
    // the question is gone.
    EXPECT_NE(GetStatus2Text(w->status).find("is too long"), std::string::npos);

    answer(1);  // "Yes"
    w->SendMessage();
    EXPECT_TRUE(w->sending);
    EXPECT_TRUE(w->text_as_attachment);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "");
    // The path is copied now because the file belongs to the window's text_file and is gone after
    // the reply; the last stat() needs the name.
    const std::string path = w->text_file.path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits that stat() also puts into st_mode. What remains must be
    // 0600, read and write for the owner alone, since the file holds the message text.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ktest::read_file(path), "eleven char");
    // No answer comes (the loop is a fake): the failed send removes the file.
    TUserActionWindow::SendReply(w, "", "no connection");
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "the file goes when the send ends";
}

TEST_F(UserAction, TheDetailsTabListsTheRecipientAndItsAddressLineOpensAMessage) {
    auto* w = qobject_cast<TUserActionWindow*>(main->OpenUserDetailsWindow(Bob()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->MainTab->currentWidget(), w->UserDetailstab);
    EXPECT_TRUE(w->details_loaded);
    // Each entry of the details line is key:label:value and entries are parted by "|". Just the
    // first two colons part the fields: "user_id:User ID:1:6" gives the row "User ID:1:6" with its
    // own colon kept. The entry "x:Empty:" has no value and gets no row, so three rows come out of
    // four entries.
    TUserActionWindow::DetailsReply(
        w, "HTTP/1.1 200 OK",
        "result success\ndetails user_id:User ID:1:6|email:Email Address:bob@x.org|status:Status:Away|x:Empty:\n");
    std::vector<std::string> lines;
    for (int i = 0; i < w->DetailsList->count(); i++) lines.push_back(StdStr(w->DetailsList->item(i)->text()));
    EXPECT_EQ(lines, (std::vector<std::string>{"User ID:1:6", "Email Address:bob@x.org", "Status:Away"}));

    // The number of registered windows is taken before the double clicks: the status row must
    // leave it as it is, the address row must raise it by one, with the new window last in the
    // list.
    const std::size_t open = main->windows.size();
    emit w->DetailsList->itemDoubleClicked(w->DetailsList->item(2));
    EXPECT_EQ(main->windows.size(), open) << "only the address line opens";
    emit w->DetailsList->itemDoubleClicked(w->DetailsList->item(1));
    ASSERT_EQ(main->windows.size(), open + 1);
    auto* mail = qobject_cast<TUserActionWindow*>(main->windows.back().form);
    ASSERT_TRUE(mail);
    // An address has no user id of its own, so such a recipient carries the special uid kEmailUid
    // and is known by its display text.
    EXPECT_EQ(mail->to.uid, kEmailUid);
    EXPECT_EQ(StdStr(mail->windowTitle()), "Message To bob@x.org");
}

// Follows a name from the box to the list. Enter adds a file that exists and clears the box, keeps
// a name that is not found so it can be corrected, and with an empty box returns to the text page.
// The list widget Attachments and the vector attachments must stay in step, which is why both are
// looked at after the delete.
TEST_F(UserAction, TheAttachmentListTakesExistingFilesAndDeleteTakesThemOut) {
    ktest::TempDir dir;
    const std::string file = dir.file("notes.txt");
    ktest::write_file(file, "n");
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->changes_made);
    w->attach_name->setText(QString::fromStdString(file + ".missing"));
    QTest::keyClick(w->attach_name, Qt::Key_Return);
    EXPECT_EQ(w->Attachments->count(), 0);
    EXPECT_EQ(GetStatus2Text(w->status), "Could not find attachment (" + file + ".missing)");
    EXPECT_EQ(StdStr(w->attach_name->text()), file + ".missing") << "the name stays to be corrected";
    w->attach_name->setText(QString::fromStdString(file));
    QTest::keyClick(w->attach_name, Qt::Key_Return);
    ASSERT_EQ(w->Attachments->count(), 1);
    EXPECT_EQ(StdStr(w->Attachments->item(0)->text()), file);
    // The page's caption takes the file name without its folder, so the user sees from the other
    // pages that something is attached.
    EXPECT_EQ(StdStr(w->MessageTabs->tabText(1)), "Attach &File - notes.txt");
    EXPECT_TRUE(w->changes_made);
    EXPECT_EQ(StdStr(w->attach_name->text()), "");
    QTest::keyClick(w->attach_name, Qt::Key_Return);
    EXPECT_EQ(w->MessageTabs->currentWidget(), w->MessageTab) << "Enter in an empty name goes back to the text";
    // Delete takes out the selected rows, so the row is selected first.
    w->Attachments->item(0)->setSelected(true);
    QTest::keyClick(w->Attachments, Qt::Key_Delete);
    EXPECT_EQ(w->Attachments->count(), 0);
    EXPECT_TRUE(w->attachments.empty());

    // Dropped files join the list; a drag from inside the program is taken and dropped unused.
    struct Case {
        const char* name;
        bool as_file;
        // The expected length of the list after the drop, not what the drop added. It works
        // because the list was emptied just before, and the text case, which adds nothing, comes
        // first.
        int listed;
    } cases[] = {{"a text from inside the program", false, 0}, {"a file from the shell", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (c.as_file) data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        else data.setText("Bob");
        // The events are sent straight to the window, without a real drag. They hold just a
        // pointer to data, which therefore lives until both are delivered. The enter event has to
        // be accepted for plain text too, though its drop lists nothing.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        EXPECT_EQ(w->Attachments->count(), c.listed);
    }
}

// Separates two kinds of failure. No answer at all (an empty header and an error text) plans a
// resend, which an edit of the text cancels. An answer that says "result failure" is final: its
// message is kept in send_failure_text and no resend is planned.
TEST_F(UserAction, ASendWithoutAnswerIsRetriedUntilTheTextIsEdited) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->show();
    QTest::keyClicks(w->send_text, "are you there");
    w->SendMessage();
    ASSERT_TRUE(w->sending);
    TUserActionWindow::SendReply(w, "", "Connection refused");
    EXPECT_FALSE(w->sending);
    EXPECT_TRUE(w->retry.Pending());
    EXPECT_NE(GetStatus2Text(w->status).find("15"), std::string::npos) << GetStatus2Text(w->status);
    // The resend would carry the text as it was sent, so one more typed character is enough to
    // drop it.
    QTest::keyClicks(w->send_text, "?");
    EXPECT_FALSE(w->retry.Pending()) << "an edit cancels the resend";

    // A new send is possible here because the failed reply has already set sending back to false.
    w->SendMessage();
    TUserActionWindow::SendReply(w, "HTTP/1.1 200 OK", "result failure\nmessage No such user\n");
    EXPECT_FALSE(w->retry.Pending()) << "a refusal is never resent";
    EXPECT_EQ(w->send_failure_text, "No such user");
    EXPECT_GE(main->RegistryIndex(w), 0) << "a failed send keeps the window";
}

TEST_F(UserAction, ASendAsksOnceWhetherARecipientWhoIsNoFriendIsToBecomeOne) {
    const std::string asked_file = MessageCacheFile("asked_add_friends.txt");
    // The users already asked about are kept both in this file and in memory. Both are cleared, at
    // the start and again at the end, because a left-over entry for Bob would suppress the
    // question here or in a later run.
    std::remove(asked_file.c_str());
    ClearAskedAddFriend();
    answer(1);  // "Yes"
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->show();
    QTest::keyClicks(w->send_text, "hello");
    w->SendMessage();
    // The question does not come from within SendMessage() but from an event run later, so the
    // test has to keep the event loop turning, for at most 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000)) << w->sending;
    EXPECT_EQ(asked[0], "Bob is not in your friends list.\n \nWould you like to add Bob to your friends list?");
    EXPECT_TRUE(TMain_Menu::IsFriend(Bob())) << "Yes adds him";
    ASSERT_EQ(AskedAddFriends().size(), 1u);
    // The first send must end before the second can begin, and a refusal ends it while the window
    // stays.
    TUserActionWindow::SendReply(w, "HTTP/1.1 200 OK", "result failure\nmessage No\n");
    // With the friends list emptied Bob is a stranger again, so just the record of having asked
    // can hold the second question back.
    TMain_Menu::Friends().clear();
    w->SendMessage();
    // Runs what the second send posted. Without this the count would still be 1 simply because the
    // question had not had its turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 1u) << "each user is asked once";
    ClearAskedAddFriend();
    std::remove(asked_file.c_str());
}

TEST_F(UserAction, OnlyASuccessfulSendLiftsTheHoldOnShowingNewMessages) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->show();
    QTest::keyClicks(w->send_text, "hello");
    // A reference into the shared display state, not a copy, so each reply's effect shows in it.
    // It also stays valid after the successful send, when the window itself is not touched any
    // more.
    std::int64_t& hold = TMain_Menu::DisplayState().display_not_before;
    // The largest value stands for a hold that time alone cannot lift, so a change of it must come
    // from the reply.
    hold = std::numeric_limits<std::int64_t>::max();
    w->SendMessage();
    TUserActionWindow::SendReply(w, "HTTP/1.1 200 OK", "result failure\nmessage No\n");
    EXPECT_EQ(hold, std::numeric_limits<std::int64_t>::max()) << "a refusal leaves it";
    w->SendMessage();
    TUserActionWindow::SendReply(w, "HTTP/1.1 200 OK", "result success\n");
    EXPECT_EQ(hold, 0);
}

TEST_F(UserAction, TheMenusShowTheSubjectAndSendWithCtrlSOnlyWithItsPreference) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // isVisibleTo(w) tells whether the panel would show if the window did. The window is not shown
    // in this test, so isVisible() would be false in each case.
    EXPECT_FALSE(w->SubjectPanel->isVisibleTo(w));
    w->ShowSubjectMenu->trigger();
    EXPECT_TRUE(w->SubjectPanel->isVisibleTo(w));
    EXPECT_TRUE(w->ShowSubjectMenu->isChecked());
    w->ShowSubjectMenu->trigger();
    EXPECT_FALSE(w->SubjectPanel->isVisibleTo(w));
    // DoMenus() reads the preference again, so an open window can gain or lose the shortcut. An
    // empty shortcut is expected just for the value 0.
    for (int on : {0, 1}) {
        Prefs().send_message_on_ctrl_s = on;
        w->DoMenus();
        EXPECT_EQ(w->Send1->shortcut().isEmpty(), on == 0) << on;
    }
    EXPECT_EQ(StdStr(w->Action1->title()), "&Action");
}

TEST_F(UserAction, AQuickReminderChoosesSendInWithoutShowingTheSheet) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    QMenu* popup = w->ReminderPopup();
    const QList<QAction*> items = popup->actions();
    // Sixteen presets at the indexes 0 to 15, then "Custom Time" as the last entry. The table
    // below addresses the presets by these indexes, so an added or removed preset shifts them.
    ASSERT_EQ(items.size(), 17);
    EXPECT_EQ(StdStr(items.back()->text()), "Custom Time");
    struct Case {
        int index;  // of the presets
        const char* number;
        int unit;
    } cases[] = {{0, "1", 0}, {8, "2", 1}, {13, "2", 2}, {15, "7", 2}};
    // Each preset fills the number and the unit of the reminder page and selects "send in", but
    // leaves the user on the text page. Entry 0 gives 1 with unit index 0, which is one minute.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Put back to "send now" before each preset, so that the check of SendInRadio proves what
        // this preset did and not the one before it.
        w->SendNowRadio->setChecked(true);
        items[c.index]->trigger();
        EXPECT_EQ(StdStr(w->RemindIn->text()), c.number);
        EXPECT_EQ(w->RemindInUnits->currentIndex(), c.unit);
        EXPECT_TRUE(w->SendInRadio->isChecked());
        EXPECT_EQ(w->MessageTabs->currentWidget(), w->MessageTab);
    }
    // The custom entry has no time to fill in, so it leads to the reminder page instead.
    items.back()->trigger();
    EXPECT_EQ(w->MessageTabs->currentWidget(), w->ReminderTab);
    // ReminderPopup() hands over a menu that the caller has to delete.
    delete popup;
}

// Takes the page through its choices and reads the tab's caption, the explaining line and the
// enabled fields after each. Nothing is asked to refresh: the changes of the fields and radio
// buttons must do it themselves.
TEST_F(UserAction, TheReminderSheetExplainsItsChoiceAndEnablesOnlyItsFields) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    const int sheet = w->MessageTabs->indexOf(w->ReminderTab);
    auto caption = [&] { return StdStr(w->MessageTabs->tabText(sheet)); };
    auto line = [&] { return StdStr(w->RemindInterpretation->text()); };
    EXPECT_EQ(caption(), "Reminder");
    EXPECT_EQ(line(), "") << "send now: nothing to explain";
    EXPECT_FALSE(w->RemindIn->isEnabled());
    EXPECT_FALSE(w->f_time->isEnabled());

    // Text set by the program reaches a disabled field too, so the number can be filled in before
    // its radio button enables the field.
    w->RemindIn->setText("90");
    w->RemindInUnits->setCurrentIndex(0);
    w->SendInRadio->setChecked(true);
    EXPECT_EQ(caption(), "Reminder - 90 Minutes");
    EXPECT_EQ(line().rfind("Remind at ", 0), 0u) << line();
    EXPECT_TRUE(w->RemindIn->isEnabled());
    EXPECT_FALSE(w->f_time->isEnabled());
    EXPECT_TRUE(w->ReminderOnlineOnly->isEnabled());

    // A repetition without a delay is explained as well, starting with "Send now". The online-only
    // box was enabled by "send in" and must be disabled again, since the first message is sent at
    // once.
    w->SendNowRadio->setChecked(true);
    w->RemindRepeat->setText("1");
    w->RemindRepeatUnits->setCurrentIndex(2);
    w->RemindRepeatCheck->setChecked(true);
    EXPECT_EQ(line().rfind("Send now and repeat every ", 0), 0u) << line();
    EXPECT_FALSE(w->ReminderOnlineOnly->isEnabled());

    // The repetition is switched off first, so that the explaining line below depends on the time
    // of day alone.
    w->RemindRepeatCheck->setChecked(false);
    // The date fields are left alone, and midnight of their day has already passed. So the caption
    // names the chosen time while the line says that it will not do: the two are worked out apart
    // from each other.
    w->f_time->setText("00:00");
    w->SendAtRadio->setChecked(true);
    EXPECT_TRUE(w->f_time->isEnabled());
    EXPECT_FALSE(w->RemindIn->isEnabled());
    EXPECT_EQ(caption().rfind("Reminder - 00:00 ", 0), 0u) << caption();
    EXPECT_EQ(line(), "Reminder time must be in the future");
    w->f_time->setText("soon");
    EXPECT_EQ(line(), "Invalid time format for reminder message");
}

// The start time is moved instead of waiting. A send begun this second leaves the title alone at
// 50 of 100 bytes; one begun 10 seconds ago is past the three seconds and shows 100 of 100 as 99%,
// because the send is finished by the reply and not by the last byte.
TEST_F(UserAction, TheUploadCaptionWaitsThreeSecondsThenShowsAtMost99Percent) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // The progress text is put in front of this saved caption, "[99%] " and then the caption.
    // Building on the current title instead would pile up one prefix per call.
    w->saved_caption = "Message To Bob";
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    w->send_started_at = now;
    w->progress_shown_at = 0;
    TUserActionWindow::SendProgress(w, 1, 50, 100, nullptr, 0);
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob") << "not in the first 3 seconds";
    w->send_started_at = now - 10;
    TUserActionWindow::SendProgress(w, 1, 100, 100, nullptr, 0);
    EXPECT_EQ(StdStr(w->windowTitle()), "[99%] Message To Bob");
}

// The account's local block of the test while no login left one.
struct OwnBlock {
    local_prefs own;
    // Installs the own block just when there is none, so a block left by a login keeps its place.
    // Code that uses the guard therefore asks LocalPrefsBlock() for the block in force and does
    // not use own directly.
    OwnBlock() {
        if (!TMain_Menu::LocalPrefsBlock()) TMain_Menu::SetLocalPrefsBlock(&own);
    }
    // Takes the block out again if it is still the one installed; a pointer to it would dangle
    // once the guard is gone, and a block someone else set is not touched.
    ~OwnBlock() {
        if (TMain_Menu::LocalPrefsBlock() == &own) TMain_Menu::SetLocalPrefsBlock(nullptr);
    }
};

std::vector<std::string> Lines(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); i++) out.push_back(StdStr(list->item(i)->text()));
    return out;
}

// Reads the top level of the shared pop-up without its submenus; PopupEntry() searches those too.
// A separator comes out as "-".
std::vector<std::string> PopupCaptions() {
    std::vector<std::string> out;
    for (MMenuItem* item : MenuItems(SharedPopupMenu())) out.push_back(item->Caption());
    return out;
}

// Qt keeps objects passed to deleteLater() until control returns to the event loop, and
// processEvents() does not delete them either. Sending just the DeferredDelete events makes the
// deletion happen now, without running other posted work.
void FreeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST_F(UserAction, TheNextWindowOpensWhereTheLastOneWasClosed) {
    OwnBlock blocks;
    // Taken from the menu and not from the guard, since the block in force may be another one than
    // the guard's own.
    local_prefs& block = *TMain_Menu::LocalPrefsBlock();
    block.message_window = {0, 0, -1, -1, 0};
    // A window never shown (a send for another program) keeps nothing.
    delete new TUserActionWindow;
    EXPECT_EQ(block.message_window.width, 0);

    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // Shown before the geometry is set, so the Escape below closes a window that has really been
    // on the screen; that is the condition for keeping its place.
    w->show();
    w->setGeometry(40, 50, 700, 450);
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    EXPECT_LT(main->RegistryIndex(w), 0);
    EXPECT_EQ(block.message_window.width, 700);
    EXPECT_EQ(block.message_window.height, 450);
    EXPECT_EQ(block.message_window.state, 0);

    TUserActionWindow* next = OpenToBob();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), QSize(700, 450)) << "the next window takes the kept size";
}

// FormActivate() is called directly, as no real activation comes in a headless run. It reads the
// preference each time, so a change reaches windows that are already open.
TEST_F(UserAction, ActivationAppliesTheTabPreferenceAndTakesTheChatFocusEntry) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    for (int tabs : {1, 0}) {
        Prefs().allow_tabs = tabs;
        w->FormActivate();
        // The two are opposites: while tabs are allowed in the text, the Tab key must not move the
        // focus.
        EXPECT_EQ(w->send_text->tabChangesFocus(), tabs == 0) << tabs;
    }
    // Two entries that differ just in the window number, the second one for a number this window
    // does not have. Activation must take out its own and leave the neighbour's.
    TMain_Menu::focus_chats() = {{-1, w->window_number, 0}, {-1, w->window_number + 1, 0}};
    w->FormActivate();
    EXPECT_EQ(TMain_Menu::focus_chats(), (std::vector<TMain_Menu::ShowChat>{{-1, w->window_number + 1, 0}}))
        << "only this window's entry goes";
    TMain_Menu::focus_chats().clear();
}

TEST_F(UserAction, UserOptionsOpensTheContactMenuOrTheGroupsDetails) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->TalkButton->isHidden());
    EXPECT_EQ(StdStr(w->TalkButton->text()), "User Options >>");
    // The pop-up is shared by the whole program, so it is emptied first; captions found after the
    // click then come from this click.
    PopupClear();
    w->TalkButton->click();
    EXPECT_FALSE(PopupCaptions().empty()) << "the shared user menu for Bob";
    SharedPopupMenu()->hide();
    // No recipient left: no contact actions and no details.
    w->MessageTo->selectAll();
    // Deleting the recipients in "To:" must hide the button and the details page at once, as both
    // act on a recipient.
    QTest::keyClick(w->MessageTo, Qt::Key_Delete);
    EXPECT_TRUE(w->TalkButton->isHidden());
    EXPECT_FALSE(w->MainTab->isTabVisible(w->MainTab->indexOf(w->UserDetailstab)));

    // A window for a user group uses the same button for the group's members, and has no details
    // page, since the details belong to a single user.
    auto* group = qobject_cast<TUserActionWindow*>(main->OpenUGroupWindow(1, 40, "Team"));
    ASSERT_TRUE(group);
    EXPECT_EQ(StdStr(group->TalkButton->text()), "Members of \"Team\"");
    EXPECT_FALSE(group->MainTab->isTabVisible(group->MainTab->indexOf(group->UserDetailstab)));
    group->TalkButton->click();
    const std::vector<TUGroupForm*> editors = TMain::UGroupEditors();
    ASSERT_EQ(editors.size(), 1u) << "the group's editor opens";
    EXPECT_EQ(editors[0]->hid, 1);
    EXPECT_EQ(editors[0]->ugid, 40);
    EXPECT_EQ(StdStr(editors[0]->windowTitle()), "User Group \"Team\"");
    // The editor is a window of its own in TMain's list. This fixture's TearDown does not free it,
    // so the test does, before it resets the user state.
    TMain::FreeUGroupEditors();
    cltest::ResetUserState();
}

TEST_F(UserAction, TheSendToFilterPopUpChoosesTheFilterAndPriorityThenSends) {
    // The names are parted by commas, so this gives three filters with the indexes 0 to 2. The "&"
    // in the last one is there to test how the pop-up writes it.
    Controller().to_filter_list = "All,Online only,A&B";
    // Past the end of the list on purpose: 7 must become 2, the last index, and not leave the box
    // without a choice.
    Controller().ser.default_filter = 7;
    auto* w = qobject_cast<TUserActionWindow*>(main->OpenUGroupWindow(1, 40, "Team"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->FilterPanel->isHidden());
    EXPECT_TRUE(w->ReminderOnlineOnly->isHidden()) << "the filter's own index goes instead";
    EXPECT_EQ(w->to_filter->count(), 3);
    EXPECT_EQ(w->to_filter->currentIndex(), 2) << "the index clamped into the list";
    w->to_filter->setCurrentIndex(1);
    QTest::keyClicks(w->send_text, "team news");

    Prefs().user_group_popup_send_options = 1;
    // The button's caption follows the preference at activation; ">>" announces that a click opens
    // a menu.
    w->FormActivate();
    EXPECT_EQ(StdStr(w->SendButton->text()), "&Send >>");
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    EXPECT_FALSE(w->sending) << "the click shows the pop-up, it does not send";
    // The chosen filter stands on top, then the three filters, then the switch for the menu
    // itself. A single "&" in a menu text marks a shortcut letter, so "A&B" has to be written
    // "A&&B" to appear as it is.
    EXPECT_EQ(PopupCaptions(), (std::vector<std::string>{"Selected Option - Online only", "-", "All", "Online only",
                                                         "A&&B", "-", "Show this menu in future"}));
    SharedPopupMenu()->hide();

    // The low-priority button's second filter: tag -2.
    QTest::mouseClick(w->SendButton2, Qt::LeftButton);
    const std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[3]->Tag, -2);
    items[3]->trigger();
    SharedPopupMenu()->hide();
    EXPECT_EQ(w->Priority->currentIndex(), 0);
    EXPECT_EQ(w->to_filter->currentIndex(), 1);
    EXPECT_TRUE(w->sending);
    // Ends the send with a refusal, which keeps the window and lets the next clicks send again.
    TUserActionWindow::SendReply(w, "HTTP/1.1 200 OK", "result failure\nmessage No\n");

    // The pop-up's own check turns it off: a left click sends, a right press still shows it.
    ASSERT_TRUE(items[6]->isCheckable());
    Prefs().user_group_popup_send_options = 1;
    QTest::mouseClick(w->SendButton2, Qt::LeftButton);
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;  // the toggle acts for a logged-in user
    // The menu was built anew by the click above, so the entry is looked up again; the pointers in
    // items belong to the menu before it.
    MenuItems(SharedPopupMenu())[6]->trigger();
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = false;

    SharedPopupMenu()->hide();
    EXPECT_EQ(Prefs().user_group_popup_send_options, 0);
    EXPECT_EQ(StdStr(w->SendButton->text()), "&Send");
    PopupClear();
    // A press is enough for the right button. With the preference off this is the remaining way to
    // the menu, and the user needs it to turn the menu back on.
    QTest::mousePress(w->SendButton, Qt::RightButton);
    EXPECT_EQ(PopupCaptions().size(), 7u);
    SharedPopupMenu()->hide();
    EXPECT_FALSE(w->sending);
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    EXPECT_TRUE(w->sending);
    Prefs().user_group_popup_send_options = 1;
    Controller().to_filter_list.clear();
}

// The entry of that caption in the shared pop-up or its submenus.
MMenuItem* PopupEntry(const std::string& caption) {
    // Searches from the end with a stack: the last entry is looked at first, and its children
    // before its earlier neighbours. If a caption occurs twice, the one nearer the end is
    // returned; without a match the result is null, so callers assert it.
    std::vector<MMenuItem*> todo = MenuItems(SharedPopupMenu());
    while (!todo.empty()) {
        MMenuItem* item = todo.back();
        todo.pop_back();
        if (item->Caption() == caption) return item;
        for (MMenuItem* child : item->Items()) todo.push_back(child);
    }
    return nullptr;
}

TEST_F(UserAction, AddRecipientAppendsAFriendOrAUserGroupAndTheGroupBringsTheFilter) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    PopupClear();
    QTest::mouseClick(w->AddFriendButton, Qt::LeftButton);
    // The click must leave the shared pop-up empty and not show a menu without entries.
    EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty()) << "no friends, no groups: no pop-up";

    user ann = Bob();
    ann.uid = 7;
    ann.display = "Ann";
    // The button builds its menu from these two lists at the click, so filling them after the
    // window was opened is enough.
    TMain_Menu::Friends() = {ann};
    ugroup team;
    team.hid = 1;
    team.ugid = 40;
    team.name = "Team";
    TMain_Menu::UGroups() = {team};
    Controller().to_filter_list = "All,Online only";
    // The user's entry may stand in a submenu, which is why it is looked up by PopupEntry().
    // Triggering it must change "To:", the title and changes_made together.
    QTest::mouseClick(w->AddFriendButton, Qt::LeftButton);
    MMenuItem* friend_entry = PopupEntry("Ann");
    ASSERT_TRUE(friend_entry);
    friend_entry->trigger();
    EXPECT_EQ(StdStr(w->MessageTo->text()), "Bob, Ann");
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob, Ann");
    EXPECT_TRUE(w->changes_made);
    // Two single users need no filter. It is the group added next that brings the panel, filled
    // from the server's list of filter names.
    EXPECT_TRUE(w->FilterPanel->isHidden());

    QTest::mouseClick(w->AddFriendButton, Qt::LeftButton);
    MMenuItem* group_entry = PopupEntry("Team");
    ASSERT_TRUE(group_entry);
    group_entry->trigger();
    SharedPopupMenu()->hide();
    EXPECT_EQ(StdStr(w->MessageTo->text()), "Bob, Ann, Team");
    EXPECT_FALSE(w->FilterPanel->isHidden()) << "a user group brings the Send To filter";
    EXPECT_EQ(w->to_filter->count(), 2);

    // A pick from the user search: appended again even when already named.
    EXPECT_TRUE(w->AddRecipient(ann));
    EXPECT_EQ(StdStr(w->MessageTo->text()), "Bob, Ann, Team, Ann");
    TMain_Menu::Friends().clear();
    TMain_Menu::UGroups().clear();
    Controller().to_filter_list.clear();
}

TEST_F(UserAction, LongDetailsWrapOntoContinuationLinesAndToDoFollowsTheReply) {
    auto* w = qobject_cast<TUserActionWindow*>(main->OpenUserDetailsWindow(Bob()));
    ASSERT_TRUE(w);
    std::string status;
    // Forty words, each with a blank behind it, and the last blank is removed below. That makes 10
    // * 6 + 30 * 7 - 1 = 269 characters, enough for several lines.
    for (int i = 0; i < 40; i++) status += "word" + std::to_string(i) + " ";
    status.pop_back();
    TUserActionWindow::DetailsReply(w, "HTTP/1.1 200 OK",
                                    "result success\ndetails user_id:User ID:1:6|email:Email Address:bob@x.org|status:Status:" +
                                        status +
                                        "\nis_todo 1\n");
    const std::vector<std::string> lines = Lines(w->DetailsList);
    // At least five rows: the user id, the address, and three or more for the status.
    ASSERT_GT(lines.size(), 4u) << "a long status takes more than one line";
    EXPECT_EQ(lines[1], "Email Address:bob@x.org");
    EXPECT_EQ(lines[2].rfind("Status:word0 ", 0), 0u) << lines[2];
    // Puts the status together again from its rows. One leading blank marks a continuation line
    // and is dropped here, so a blank between two words at a break has to stand at the end of the
    // row before; otherwise the words would run together and the comparison would fail.
    std::string joined = lines[2];
    for (std::size_t i = 3; i < lines.size(); i++) {
        EXPECT_EQ(lines[i][0], ' ') << lines[i];
        EXPECT_NE(lines[i][1], ' ') << "one space only: " << lines[i];
        joined += lines[i].substr(1);
    }
    EXPECT_EQ(joined, "Status:" + status) << "nothing lost or doubled at the breaks";
    EXPECT_FALSE(w->ToDoButton->isHidden());
    w->ToDoButton->click();
    EXPECT_EQ(GetStatus2Text(w->status), "Retrieving To Do list") << "the recipient's list is asked for";

    const std::size_t open = main->windows.size();
    // Row 3 is the second line of the status. It has no label of its own, so a double click must
    // not take it for an address.
    emit w->DetailsList->itemDoubleClicked(w->DetailsList->item(3));
    EXPECT_EQ(main->windows.size(), open) << "a continuation line opens nothing";
    // A second reply replaces the rows and does not append to them, and the To Do button follows
    // the newest reply alone.
    TUserActionWindow::DetailsReply(w, "HTTP/1.1 200 OK",
                                    "result success\ndetails user_id:User ID:1:6|status:Status:Away\n");
    EXPECT_EQ(Lines(w->DetailsList), (std::vector<std::string>{"User ID:1:6", "Status:Away"}));
    EXPECT_TRUE(w->ToDoButton->isHidden()) << "a reply without is_todo hides it again";
}

TEST_F(UserAction, TheDetailsTabCaptionTellsTheRecipientsStatus) {
    struct Case {
        const char* name;
        bool fetch;
    } cases[] = {{"fetched at opening", true}, {"not fetched", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window opens, since the decision to fetch is taken at opening.
        Prefs().fetch_details = c.fetch;
        TUserActionWindow* w = OpenToBob();
        ASSERT_TRUE(w);
        const int tab = w->MainTab->indexOf(w->UserDetailstab);
        EXPECT_EQ(StdStr(w->MainTab->tabText(tab)), "Bob: Details");
        EXPECT_EQ(w->details_loaded, c.fetch) << "a non-friend's details are asked for at once";
        // The reply is handed in whether or not the window asked, so both cases end with the same
        // caption.
        TUserActionWindow::DetailsReply(w, "HTTP/1.1 200 OK",
                                        "result success\ndetails user_id:User ID:1:6|status:Status:Away\n");
        EXPECT_EQ(StdStr(w->MainTab->tabText(tab)), "Bob: Details (Status: Away)");
    }
    Prefs().fetch_details = 1;

    // A friend's caption comes from the friends list: state and status message.
    user bob = Bob();
    bob.state = 3;
    bob.state_message = "at lunch";
    TMain_Menu::Friends() = {bob};
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    const int tab = w->MainTab->indexOf(w->UserDetailstab);
    EXPECT_EQ(StdStr(w->MainTab->tabText(tab)), "Bob: Details (Status: Idle (at lunch))");
    EXPECT_FALSE(w->details_loaded) << "a friend's details wait for the tab";
    TMain_Menu::Friends()[0].state = 2;
    TMain_Menu::Friends()[0].state_message.clear();
    // Changing the friends list does not redraw the open window by itself; this call reads the
    // list again.
    w->RedrawStatusMessage();
    EXPECT_EQ(StdStr(w->MainTab->tabText(tab)), "Bob: Details (Status: Online)");
    TMain_Menu::Friends().clear();
}

// Plain Enter in "To:" leads to the next field to be filled in and does not send; Ctrl+Enter in
// the subject does. The rest checks that menu entries act on the preferences themselves.
TEST_F(UserAction, EnterInTheToFieldMovesOnAndTheWindowsPreferenceMenusFlipTheirPreferences) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    QTest::keyClick(w->MessageTo, Qt::Key_Return);
    // focusWidget() names the child that would have the focus if the window were active, so this
    // works without an active window.
    EXPECT_EQ(w->focusWidget(), w->send_text);
    w->ShowSubject(true);
    QTest::keyClick(w->MessageTo, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->Subject) << "an empty subject first";
    EXPECT_FALSE(w->sending);
    Prefs().send_message_on_ctrl_s = 1;
    QTest::keyClicks(w->send_text, "x");
    QTest::keyClick(w->Subject, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w->sending) << "Ctrl+Enter in the subject sends";

    // Pairs each menu entry with the preference it flips, as a pointer to the member. Each is
    // triggered twice, so the preference ends as it began.
    for (auto [item, pref] : {std::pair{w->ShowSubjectNewMenu, &TPreferences::show_subject_for_all_new_messages},
                              {w->ShowSubjectEmailMenu, &TPreferences::show_subject_for_new_email_messages}}) {
        SCOPED_TRACE(StdStr(item->text()));
        const std::uint8_t was = Prefs().*pref;
        item->trigger();
        EXPECT_EQ(Prefs().*pref, was ? 0 : 1);
        // The check mark is brought up to date when the menu is about to open. The signal is
        // emitted by hand because the menu is not opened here.
        emit w->View1->aboutToShow();
        EXPECT_EQ(item->isChecked(), Prefs().*pref != 0);
        item->trigger();
    }

    PopupClear();
    QTest::mouseClick(w->MainTab->tabBar(), Qt::RightButton);
    const std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->Caption(), "Fetch state for non-friends from server when opening new composition window");
    // The entry holds the address of the preference itself, so comparing addresses proves that it
    // would flip this one and not a copy or a neighbour.
    EXPECT_EQ(items[1]->PrefFlag, &Prefs().fetch_details);
    EXPECT_EQ(items[0]->PrefFlag, &Prefs().refresh_user_states_in_messages);
    SharedPopupMenu()->hide();

    emit w->send_text->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(login->PopupEdit, w->send_text) << "the edit menu acts on the text";
    // The request may have opened a real menu. An open pop-up takes the mouse and keyboard input,
    // so it is closed before the next test.
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
}

TEST_F(UserAction, TheLanguageTextsKeepElevenYearsAndTheToHintFollowsTheServer) {
    struct Case {
        bool email, mobile;
        const char* hint;
    } cases[] = {
        {false, true, "Enter a user name to send the message to (separate multiple recipients with commas)"},
        {true, false,
         "Enter a user name or email address to send the message to (separate multiple recipients with commas)"},
        {true, true,
         "Enter a user name, email address, or mobile phone number to send the message to (separate multiple "
         "recipients with commas)"},
    };
    // One window is used for the three cases on purpose: DoLang() runs on it again and again, so
    // lists that are appended to instead of refilled would grow beyond 11 years.
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    const int year = QDate::currentDate().year();
    for (const Case& c : cases) {
        Controller().ser.email = c.email;
        Controller().ser.mobile = c.mobile;
        w->DoLang(false);
        EXPECT_EQ(StdStr(w->MessageTo->toolTip()), c.hint);
        ASSERT_EQ(w->f_year->count(), 11) << "a second language change adds no years";
        // Entry 0 is the current year and entry 10 the year ten later, both ends counted, hence
        // 11. The selection must survive the refill at entry 0.
        EXPECT_EQ(StdStr(w->f_year->itemText(0)), std::to_string(year));
        EXPECT_EQ(StdStr(w->f_year->itemText(10)), std::to_string(year + 10));
        EXPECT_EQ(w->f_year->currentIndex(), 0);
    }
    // The font check needs the default looks, so the server flags set above and the looks are
    // reset before the last DoLang().
    ControllerReset();
    LooksReset();
    w->DoLang(false);
    // The Tag property of a text box says which preferred font it takes; message and chat box are
    // compared with the font of their own Tag.
    for (QWidget* memo : {static_cast<QWidget*>(w->send_text), static_cast<QWidget*>(w->chat_send_text)})
        EXPECT_EQ(memo->font(), GetPrefFont(memo->property("Tag").toInt())) << "both texts take the memo font";
    bool on_top = false;
    for (QAction* item : SystemMenu(w)->actions()) on_top |= item->text() == "Stay on Top";
    EXPECT_TRUE(on_top);
}

TEST_F(UserAction, OnShowTheCaretStandsOneBeforeTheEndOfTheText) {
    for (const std::string text : {"", "hello\n-- sig"}) {
        TUserActionWindow* w = OpenToBob();
        ASSERT_TRUE(w);
        w->SetMessageText(text);
        // Hidden and shown again, so that a showing takes place after the text was set; the caret
        // is placed at that moment.
        w->hide();
        w->show();
        // The text "hello\n-- sig" has 12 characters, so the caret stands at 11. For the empty
        // text the result would be -1 and is raised to 0.
        EXPECT_EQ(w->send_text->textCursor().position(), std::max(static_cast<int>(text.size()) - 1, 0)) << text;
    }
}

TEST_F(UserAction, AnAddressGoesByNameAndAddressAndItsSubjectRowFollowsThePreferences) {
    // Three recipients with the uid kEmailUid: a name with an address, an address as its own name,
    // and a name without an address. The last has the uid but nothing that is an address, so the
    // e-mail preference does not bring its subject row.
    user mail;
    mail.hid = 1;
    mail.uid = kEmailUid;
    mail.display = "Ann";
    mail.email = "ann@x.org";
    user plain_mail = mail;
    plain_mail.display = "ann@x.org";
    plain_mail.email.clear();
    user name_only = mail;
    name_only.email.clear();
    struct Case {
        const char* name;
        user to;
        bool for_email, for_all;
        const char* to_text;
        bool subject;
    } cases[] = {
        {"an address, subject for e-mail", plain_mail, true, false, "ann@x.org", true},
        {"a name and address, subject for e-mail", mail, true, false, "\"Ann\" <ann@x.org>", true},
        {"a name that is no address", name_only, true, false, "Ann", false},
        {"an address, no subject", plain_mail, false, false, "ann@x.org", false},
        {"a user, subject for all", Bob(), false, true, "Bob", true},
        {"a user, subject for e-mail only", Bob(), true, false, "Bob", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs().show_subject_for_new_email_messages = c.for_email;
        Prefs().show_subject_for_all_new_messages = c.for_all;
        // Each case opens a new window, because the subject row is decided at opening from the two
        // preferences.
        auto* w = qobject_cast<TUserActionWindow*>(main->OpenUserWindow(c.to, false));
        ASSERT_TRUE(w);
        EXPECT_EQ(StdStr(w->MessageTo->text()), c.to_text);
        EXPECT_EQ(!w->SubjectPanel->isHidden(), c.subject);
    }
    PrefsReset();
}

TEST_F(UserAction, AWindowTheControllerDoesNotHoldGoesWhenClosed) {
    for (bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape);
        // A QPointer becomes null when the object is deleted, which tells a freed window from a
        // hidden one. This window is made directly, so main does not hold it and closing it has to
        // free it.
        QPointer<TUserActionWindow> w = new TUserActionWindow;
        w->show();
        ASSERT_LT(main->RegistryIndex(w), 0);
        QTest::keyClicks(w->send_text, "unsent");
        answer(2);  // "&Cancel Close"
        if (by_escape) QTest::keyClick(w->send_text, Qt::Key_Escape);
        else w->close();
        // Also run after the refused close: a deletion that was scheduled by mistake would take
        // place here and fail the next line.
        FreeDeferred();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible()) << "a refused close keeps it";
        answer(1);  // "&Discard it"
        if (by_escape) QTest::keyClick(w->send_text, Qt::Key_Escape);
        else w->close();
        FreeDeferred();
        EXPECT_TRUE(w.isNull()) << "freed, not only hidden";
        // Does nothing when the window is gone, as it should be; if the check above failed, it
        // frees the window for the next round.
        delete w.data();
    }
}

}  // namespace

// ---- Against a real server: user1 writes to bob, who reads it back.
#include "controller_env.h"
#include "testsupport.h"

#include <QPointer>
#include <QScreen>
#include <sstream>

namespace {

// Has a real server and a logged-in client. Sends here take their full way, so the tests wait by
// pumping the loop until something has happened instead of calling SendReply().
class UserActionOnServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        // Comes first because the hook set by a test captures that test's local variables by
        // reference; a late call would write to variables that no longer exist.
        SendFinishedHook() = nullptr;
        cltest::ResetUserState();
        cltest::ControllerOnServer::TearDown();
    }
    // The server with user1 and bob (password bobpw); what failed, or empty.
    std::string StartWithBob() {
        std::string failed = nettest::start_server_with_user1(server);
        if (!failed.empty()) return failed;
        // Adds the second account through the server program itself, with the ini file of the
        // running server, so that both work on the same data. On failure the program's output is
        // returned as the error text.
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "bob", "bobpw"});
        return made.status == 0 ? "" : made.out + made.err;
    }
};

TEST_F(UserActionOnServer, TheSentTextReachesBobAndTheWindowCloses) {
    std::string curl = nettest::which("curl");
    // A missing tool fails the test instead of skipping it, so the test cannot drop out unnoticed.
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ktest::TempDir log_dir;
    // The log is turned up and sent to a file of its own, because the end of the test searches it
    // for the message text.
    LogReset();
    LogSetPath(log_dir.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    ASSERT_EQ(StartWithBob(), "");
    ASSERT_TRUE(LogInUser1());
    user bob;
    bob.hid = main->GetMainHid();
    bob.uid = kEmailUid;  // only the name: the server finds the account
    bob.display = "bob";
    // A successful send closes and frees the window, so it is held by a QPointer; the wait below
    // ends when this becomes null.
    QPointer<TUserActionWindow> w = qobject_cast<TUserActionWindow*>(main->OpenUserWindow(bob, false));
    ASSERT_TRUE(w);
    ktest::TempDir dir;
    const std::string file = dir.file("notes.txt");
    ktest::write_file(file, "attached words");
    ASSERT_EQ(w->SetAttachments({file}), "");
    QTest::keyClicks(w->send_text, "hello from the window");
    QTest::keyClick(w->send_text, Qt::Key_Return, Qt::ControlModifier);
    // On a timeout the window still exists and its status text goes into the failure message,
    // which names the step that hung.
    ASSERT_TRUE(nettest::pump_until([&] { return w.isNull(); }, 20000))
        << (w ? GetStatus2Text(w->status) : std::string());

    ktest::RunOptions patient;
    // The runner waits longer than the 10 seconds curl is given, so a slow answer ends with curl's
    // own error text and not with a killed process.
    patient.timeout = std::chrono::seconds(20);
    auto listed = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "-H", "Connection: close", "-d",
                                      "v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=cmd_all_messages&mid_from=1",
                                      server.url("/kestrum")},
                                     patient);
    // The listing comes as lines that may end in CR LF; getline() takes off the LF alone, so the
    // CR is removed before the comparison. The whole line must match, so a text with something
    // added to it does not count.
    std::istringstream lines(listed.out);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        found |= line == "data hello from the window";
    }
    EXPECT_TRUE(found) << listed.out;
    EXPECT_NE(listed.out.find("notes.txt"), std::string::npos) << "the file went along: " << listed.out;
    // Closed before it is read, so that the file is complete.
    LogClose();
    const std::string logged = ktest::read_file(log_dir.file("log.txt"));
    LogReset();
    // Proves that the log was really written. Without it the two searches below would also pass on
    // an empty file.
    EXPECT_NE(logged.find("USER_ACTION:"), std::string::npos) << "the log was written";
    EXPECT_EQ(logged.find("hello from the window"), std::string::npos) << "no log line holds the message text";
    EXPECT_EQ(logged.find("attached words"), std::string::npos);
}

}  // namespace

namespace {

// The message windows that exist now.
std::vector<TUserActionWindow*> MessageWindows() {
    std::vector<TUserActionWindow*> out;
    // topLevelWidgets() also lists hidden windows, which is what makes this fit for watching a
    // silent send.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TUserActionWindow*>(w)) out.push_back(m);
    return out;
}

// An outside program's send: hidden only while silent sends are allowed,
// and told how it ended.
TEST_F(UserActionOnServer, AnOutsideProgramsHiddenSendIsToldItsEnd) {
    ASSERT_EQ(StartWithBob(), "");
    ASSERT_TRUE(LogInUser1());
    std::vector<std::pair<long long, std::string>> told;
    // Collects each notice as the receiver's number and one string of name and text, so that a
    // single comparison covers them.
    SendFinishedHook() = [&](long long to, const finished_notice& n) {
        told.emplace_back(to, n.name + " " + std::string(n.data.c_str()));
    };
    // The limit comes from the server at login. The second case is one byte longer, the smallest
    // text that must fail; a hidden window has nobody to ask, so it reports the failure instead of
    // offering a file.
    const int max = Controller().ser.max_message;
    ASSERT_GT(max, 0);
    struct Case {
        std::string text;
        std::string told;
    } cases[] = {
        {"hi bob", "KestrumSendFinishedOK Message sent to bob"},
        {std::string(static_cast<size_t>(max) + 1, 'a'), "KestrumSendFinishedFail " + TooLongText(max + 1, max)},
    };
    // The account's local choice; a block of the test's own while the login
    // left none.
    OwnBlock blocks;
    local_prefs& block = *TMain_Menu::LocalPrefsBlock();
    // Gives the permission for silent sends; the same call with 0 further down must show the
    // window.
    block.command_line_send_hidden = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        told.clear();
        // The 77 stands for the calling program and must come back as the first part of the
        // notice.
        EXPECT_EQ(UserWindowDo("bob", c.text, {}, true, false, 77, -1, -1), 2);
        ASSERT_TRUE(nettest::pump_until([&] { return !told.empty(); }, 20000));
        EXPECT_EQ(told, (std::vector<std::pair<long long, std::string>>{{77, c.told}}));
        EXPECT_TRUE(nettest::pump_until([&] { return MessageWindows().empty(); }, 5000))
            << "the hidden window goes once it has told";
    }
    // Without the permission the window shows and waits for the user.
    block.command_line_send_hidden = 0;
    EXPECT_EQ(UserWindowDo("bob", "wait", {}, true, false, 77, -1, -1), 2);
    // The list holds exactly one window because the loop above waited for each hidden one to go.
    ASSERT_EQ(MessageWindows().size(), 1u);
    auto* w = MessageWindows()[0];
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(main->RegistryIndex(w), 0) << "registered with the controller";
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To bob");
    EXPECT_FALSE(w->sending);
}

// The encryption tests start from the defaults and leave them behind.
struct PrefsDefaultsGuard {
    PrefsDefaultsGuard() { Prefs().SetDefaults(); }
    ~PrefsDefaultsGuard() { Prefs().SetDefaults(); }
};

TEST_F(UserAction, EncryptionTheMarksStartFromThePreferencesAndEncryptedOriginals) {
    PrefsDefaultsGuard defaults;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->SignMessageMenu->isChecked());
    EXPECT_FALSE(w->EncryptMessageMenu->isChecked());
    EXPECT_TRUE(w->WarnEncryptMenu->isChecked()) << "the warning is on by default";
    EXPECT_FALSE(w->CheckKeysMenu->isChecked());
    EXPECT_TRUE(Prefs().encrypt_warn_user_groups_changing) << "so is the user-group warning";
    EXPECT_EQ(StdStr(w->EncryptMessageMenu->text()), "Encrypt message if possible");
    EXPECT_EQ(StdStr(w->EncryptTopMenu->title()), "E&ncryption");
    EXPECT_FALSE(w->DecryptNowMenu->isVisible()) << "only for chat mode";

    // Set while the first window is open. The marks are read at opening, so just the next window
    // shows them.
    Prefs().encrypt_sign = 1;
    Prefs().encrypt_messages = 1;
    Prefs().encrypt_warn = 0;
    Prefs().encrypt_check_keys_on_send = 1;
    TUserActionWindow* v = OpenToBob();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->SignMessageMenu->isChecked());
    EXPECT_TRUE(v->EncryptMessageMenu->isChecked());
    EXPECT_FALSE(v->WarnEncryptMenu->isChecked());
    EXPECT_TRUE(v->CheckKeysMenu->isChecked());

    // The answer to an encrypted message is encrypted.
    Prefs().encrypt_messages = 0;
    // Opened with encryption off in the preferences, so the mark that appears after SetMessage()
    // can come from the original's is_encrypted alone.
    TUserActionWindow* r = OpenToBob();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->EncryptMessageMenu->isChecked());
    message original;
    original.mid = 40;
    original.is_encrypted = true;
    original.from = MakeUser(1, 6, "Bob");
    r->SetMessage(original, false, false);
    EXPECT_TRUE(r->EncryptMessageMenu->isChecked());
}

// The marks belong to the window: a toggle changes the entry and the status line, the preferences
// follow when the user saves, and a window opened in between still starts from the old ones.
TEST_F(UserAction, EncryptionTogglesSayWhatTheyDidAndAreThisWindowsUntilSaved) {
    PrefsDefaultsGuard defaults;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    struct Row {
        QAction* item;
        const char* on;
        const char* off;
    } rows[] = {
        {w->SignMessageMenu, "Message signature on", "Message signature off"},
        {w->EncryptMessageMenu, "Message encryption on", "Message encryption off"},
        {w->WarnEncryptMenu, "No encryption warning on", "No encryption warning off"},
        {w->CheckKeysMenu, "Key checking on", "Key checking off"},
    };
    // Each entry is flipped twice. That tests both texts whatever its starting state is, and
    // leaves the marks as they were for the steps below.
    for (const Row& row : rows) {
        const bool was = row.item->isChecked();
        row.item->trigger();
        EXPECT_NE(row.item->isChecked(), was) << row.on;
        EXPECT_EQ(w->status->Panels()[0].text, was ? row.off : row.on);
        row.item->trigger();
        EXPECT_EQ(row.item->isChecked(), was) << row.on;
        EXPECT_EQ(w->status->Panels()[0].text, was ? row.on : row.off);
    }
    // After these two, encryption is on and the warning, which is on by default, is off. Saving
    // writes the four marks together, so the untouched two must be stored as 0.
    w->EncryptMessageMenu->trigger();
    w->WarnEncryptMenu->trigger();
    EXPECT_EQ(Prefs().encrypt_messages, 0) << "per window until saved";
    TUserActionWindow* other = OpenToBob();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->EncryptMessageMenu->isChecked());
    w->SaveEncryptMenu->trigger();
    EXPECT_EQ(Prefs().encrypt_messages, 1);
    EXPECT_EQ(Prefs().encrypt_warn, 0);
    EXPECT_EQ(Prefs().encrypt_sign, 0);
    EXPECT_EQ(Prefs().encrypt_check_keys_on_send, 0);

    // Ctrl+E from the text works with the menu closed.
    w->show();
    // A shortcut works in the active window, so the window is activated and its text focused
    // before the key is sent.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    w->send_text->setFocus();
    const bool before = w->EncryptMessageMenu->isChecked();
    QTest::keyClick(w->send_text, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(w->EncryptMessageMenu->isChecked(), before);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "") << "the shortcut types nothing";
    w->hide();
}

TEST_F(UserAction, EncryptionWithoutAKeyTheItemsAreDisabledAndTheMenuHiddenWithoutEncryption) {
    PrefsDefaultsGuard defaults;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // Encryption is not allowed until the own key and certificate are
    // loaded: the menu is not offered and its items cannot be used.
    EXPECT_EQ(w->EncryptTopMenu->menuAction()->isVisible(), encrypt_allow());
    w->EncryptTopMenuClick();
    for (QAction* a : {w->SignMessageMenu, w->EncryptMessageMenu, w->WarnEncryptMenu, w->CheckKeysMenu,
                       w->SaveEncryptMenu, w->DecryptNowMenu})
        EXPECT_EQ(a->isEnabled(), encrypt_private_key_exists()) << StdStr(a->objectName());
    // Setup is how a user gets a key, so it has to be usable without one.
    EXPECT_TRUE(w->SetupEncryptionMenu->isEnabled());
}


message ChatLine(int uid, const char* display, const char* body, int mid) {
    message m;
    // Clears the fields that are not set below, so that a line does not depend on left-over
    // values. The fixed time makes the stored text predictable: "9:05 am Bob : hello".
    ClearMessageStruct(m);
    m.mid = mid;
    m.from.hid = 1;
    m.from.uid = uid;
    m.from.display = display;
    m.send_time = "9:05 am";
    m.body = body;
    return m;
}

// Delivers the posted events. The chat tests call it between adding a line and reading StoredText;
// unlike FreeDeferred() it does not limit itself to deletions.
void RunDeferred() { QCoreApplication::sendPostedEvents(); }

// Follows the view's rule that the line someone is typing stands behind the finished lines and
// makes room for them. StoredText is compared as a whole each time, so a doubled or left-over
// typing line is noticed.
TEST_F(UserAction, ChatModeWritesLinesWithTheTypingBehindThem) {
    Prefs().chat_show_others_typing2 = 1;
    Prefs().chat_show_my_typing2 = 1;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SwitchChatMode();
    ASSERT_TRUE(w->chat_mode);
    EXPECT_EQ(StdStr(w->windowTitle()), "Chat With Bob");
    EXPECT_EQ(w->MessageTabs->currentWidget(), w->ChatModeTab);
    EXPECT_TRUE(w->ShowOthersTyping->isChecked());
    EXPECT_EQ(StdStr(w->ShowMyTyping->text()), "Allow others to see text as I type it (when there are 2 participants)");

    message hello = ChatLine(6, "Bob", "hello", 5);
    w->AddChatMessage(&hello, false, false);
    RunDeferred();
    const std::string first = "9:05 am Bob : hello\n";
    EXPECT_EQ(w->ChatRichEdit->StoredText, first);

    // A typing notice has mid 0 and a growing saying_id. Notices can arrive out of order, so the
    // one with id 6 that comes after id 7 must not bring the older text back.
    message say = ChatLine(6, "Bob", "typi", 0);
    say.send_time = "9:06 am";
    say.saying_id = 7;
    w->SetSayingMessage(say);
    RunDeferred();
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:06 am Bob : typi\n");
    message late = say;
    late.saying_id = 6;
    late.body = "ty";
    w->SetSayingMessage(late);
    RunDeferred();
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:06 am Bob : typi\n") << "a late notice is dropped";

    // An empty line from another writes nothing and leaves the typing line once, behind the last line.
    message empty = ChatLine(7, "Carol", "", 6);
    // An empty line must not move the place where the typing line starts; a wrong position would
    // make the next replacement cut into finished text.
    const int before = w->saying_position;
    w->AddChatMessage(&empty, false, false);
    RunDeferred();
    EXPECT_EQ(w->saying_position, before);
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:06 am Bob : typi\n");

    // Bob's next line takes his typing line's place.
    message next = ChatLine(6, "Bob", "done", 8);
    w->AddChatMessage(&next, false, false);
    RunDeferred();
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:05 am Bob : done\n");

    // Others' typing unshown: stored, not drawn; shown again at once.
    say.saying_id = 9;
    say.body = "more";
    w->SetSayingMessage(say);
    RunDeferred();
    w->ShowOthersTyping->click();
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:05 am Bob : done\n");
    w->ShowOthersTyping->click();
    EXPECT_EQ(w->ChatRichEdit->StoredText, first + "9:05 am Bob : done\n9:06 am Bob : more\n");

    // The transcript: the heading, then the view as it stands.
    ktest::TempDir dir;
    const std::string path = dir.file("t.txt");
    std::vector<std::string> proposed;
    // For the save dialog q.text is the proposed file name and the answer carries the chosen path.
    // The hook holds references to local variables, so it is removed right after the save.
    SetModalHook([&](const ModalQuestion& q) {
        proposed.push_back(q.text);
        return ModalAnswer{1, q.kind == "save" ? path : ""};
    });
    w->SaveTranscript();
    SetModalHook(nullptr);
    EXPECT_EQ(proposed, std::vector<std::string>{"Chat transcript.txt"});
    const std::string text = ktest::read_file(path);
    EXPECT_EQ(text.rfind("Transcript of chat session with Bob at ", 0), 0u) << text;
    // A blank line parts the heading from the text, and the view's lines follow with their own
    // line ends.
    EXPECT_NE(text.find("\r\n\r\n" + first), std::string::npos) << text;

    // Leaving chat mode keeps the view for the next time.
    w->SwitchChatMode();
    EXPECT_FALSE(w->chat_mode);
    EXPECT_EQ(w->MessageTabs->currentWidget(), w->MessageTab);
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob");
}

// A recipient added from the window's own menus changes the participant
// class as typing in "To:" does, so the typing boxes follow it.
TEST_F(UserAction, ChatModeTypingBoxesFollowARecipientAddedFromTheMenu) {
    // There is one preference for two participants and one for three. They are set to opposite
    // values, so the box shows which of the two is in use: on with Bob alone, off once Carol makes
    // it three.
    Prefs().chat_show_others_typing2 = 1;
    Prefs().chat_show_others_typing3 = 0;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SwitchChatMode();
    ASSERT_TRUE(w->chat_mode);
    EXPECT_TRUE(w->ShowOthersTyping->isChecked());
    user carol = Bob();
    carol.uid = 9;
    carol.display = "Carol";
    ASSERT_TRUE(w->AddRecipient(carol));
    EXPECT_EQ(StdStr(w->ShowMyTyping->text()), "Allow others to see text as I type it (when there are 3 participants)");
    EXPECT_FALSE(w->ShowOthersTyping->isChecked());
}

// The chat mode's typing boxes and its Enter box, at the default font and
// at size 22, in a window wide or narrow: each box lies inside its row and
// its caption's lines inside the box. At the design width the typing boxes
// cut their captions side by side.
TEST_F(UserAction, ChatModeCheckBoxesBreakTheirCaptionsWhereTheWindowIsNarrow) {
    const cltest::FormFontsOn fonts;
    Prefs().chat_mode_typing_checkboxes = true;
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SwitchChatMode();
    ASSERT_TRUE(w->chat_mode);
    w->show();
    FontFixForm(w);
    // Size 0 stands for the default font. One window passes through the six combinations, so the
    // captions have to join up again when there is room and not just break when there is none.
    for (int size : {0, 22})
        for (int width : {900, 600, 420}) {
            SCOPED_TRACE(std::to_string(size) + " pt, " + std::to_string(width) + " px");
            SetDefaultFontSize(size);
            FontChangeCheckNow();
            w->DoLang(false);
            w->resize(width, 700);
            // The boxes' heights lay the bar out again, and the tab's rows after it.
            for (int i = 0; i < 3; i++) QApplication::processEvents();
            ASSERT_TRUE(w->ChatModeOptionsPanel->isVisible());
            if (size) {
                ASSERT_GT(w->ShowMyTyping->fontMetrics().height(), 20) << "the size reached the window";
            }
            for (ICheckBox* box : {w->ShowMyTyping, w->ShowOthersTyping}) {
                // geometry() is relative to the parent, here the panel, so it can be compared with
                // the panel's own rect. The Enter box below is mapped to the window first.
                EXPECT_TRUE(w->ChatModeOptionsPanel->rect().contains(box->geometry())) << StdStr(box->objectName());
                // CaptionHeight() is what the broken caption needs and CaptionRect() what it has;
                // a larger need means that lines are cut off.
                EXPECT_LE(box->CaptionHeight(), box->CaptionRect().height()) << StdStr(box->objectName());
            }
            ICheckBox* enter = w->DeleteOriginal;
            ASSERT_TRUE(enter->isVisible());
            const QRect at(enter->mapTo(w, QPoint(0, 0)), enter->size());
            EXPECT_LE(at.right(), w->rect().right()) << "the Enter box past the window";
            EXPECT_LE(enter->CaptionHeight(), enter->CaptionRect().height());
        }
    w->close();
}

// A reply at size 28 on an 800 px screen, its bottom row too wide even on a
// row of its own (as at 22 points beside the docked window at 1024): the View
// Original and Save Draft buttons hold their captions whole (in lines where
// they must), the window lies inside the work area, and fitting the row again
// leaves it at the same size: measured by laying the window out, its width
// flipped between the one-line row's least and the area's.
TEST_F(UserAction, AReplysBottomRowKeepsItsCaptionsWholeAndTheWindowItsSizeOnANarrowScreen) {
    const cltest::FormFontsOn fonts;
    MessagesClear();
    MessagesAdd(ChatLine(6, "Bob", "the original", 42));
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // Makes the window a reply to the listed message, which brings the View Original button into
    // the row.
    w->SetMessage(messagesi(0), false, false);
    w->show();
    FontFixForm(w);
    SetDefaultFontSize(28);
    FontChangeCheckNow();
    w->DoLang(false);
    for (int i = 0; i < 3; i++) QApplication::processEvents();
    ASSERT_TRUE(w->ViewOriginalButton->isVisible());
    ASSERT_GT(w->ViewOriginalButton->fontMetrics().height(), 20) << "the size reached the window";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QSize last;
    // The first round sets the size to compare with, the other two must leave it alone. A fit that
    // depends on its own last result would show as a change between rounds.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("fit " + std::to_string(round));
        w->FitBottomRow();
        for (int i = 0; i < 3; i++) QApplication::processEvents();
        for (QPushButton* b : {w->ViewOriginalButton, w->SaveDrafIButton}) {
            EXPECT_LE(b->sizeHint().width(), b->width()) << StdStr(b->objectName()) << " cuts its caption";
            EXPECT_LE(b->sizeHint().height(), b->height()) << StdStr(b->objectName()) << " cuts its lines";
            EXPECT_LE(b->mapTo(w, QPoint(b->width(), 0)).x(), w->width()) << StdStr(b->objectName());
        }
        EXPECT_LE(w->width(), area.width());
        if (round) {
            EXPECT_EQ(w->size(), last) << "the window's size changed with the fit alone";
        }
        last = w->size();
    }
    w->close();
    MessagesClear();
}

TEST_F(UserAction, ChatModeStaysOffWithAnAttachmentAndAViewKeyGoesToTheSendBox) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    // A name that is just typed into the box and not yet in the list already keeps chat mode off,
    // so the user does not lose sight of it.
    w->attach_name->setText("/tmp/x.txt");
    w->SwitchChatMode();
    EXPECT_FALSE(w->chat_mode);
    w->attach_name->clear();
    w->SwitchChatMode();
    ASSERT_TRUE(w->chat_mode);
    w->show();
    w->ChatRichEdit->setFocus();
    // The view takes no typing, so letters, digits and blanks pressed there go on to the send box.
    // The comma must not arrive.
    QTest::keyClicks(w->ChatRichEdit, "a1 ");
    QTest::keyClick(w->ChatRichEdit, Qt::Key_Comma);
    EXPECT_EQ(StdStr(w->chat_send_text->toPlainText()), "a1 ") << "letters, digits and blanks only";

    // A file dropped on the window joins the list and the window leaves chat mode.
    ktest::TempDir dir;
    const std::string file = dir.file("dropped.txt");
    ktest::write_file(file, "x");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    EXPECT_EQ(w->Attachments->count(), 1);
    EXPECT_FALSE(w->chat_mode);
    w->SwitchChatMode();
    EXPECT_FALSE(w->chat_mode) << "not back while a file is attached";
}

TEST_F(UserAction, ChatModeOfAReplyOpensOnTheOriginalAndMarksListedLinesRead) {
    MessagesClear();
    MessagesAdd(ChatLine(6, "Bob", "from the list", 42));
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SetMessage(messagesi(0), false, false);
    w->SwitchChatMode();
    RunDeferred();
    // Entering chat mode puts the replied-to message in front as the first line of the view.
    EXPECT_EQ(w->ChatRichEdit->StoredText.rfind("9:05 am Bob : from the list\n", 0), 0u) << w->ChatRichEdit->StoredText;
    message again = messagesi(0);
    w->AddChatMessage(&again, true, false);
    // Moves the time of adding back instead of waiting, which makes the line old enough to count
    // as read.
    w->chat_messages.back().added_time -= 2;
    w->MessageSetReadCheck();
    EXPECT_TRUE(messagesi(0).is_read) << "the list's record is marked";
    // The next line to look at has the index 2, so the original and the copy added after it have
    // both been passed.
    EXPECT_EQ(w->chat_next_read_check, 2u);
    MessagesClear();
}

TEST_F(UserAction, LinksInAnotherUsersChatLineOpenOnlyInTheirSafeForms) {
    // Records what would be opened instead of opening it, so the test can compare the list. It is
    // a local object, hence the set_shell(nullptr) at the end.
    platform::FakeShell shell;
    platform::set_shell(&shell);
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SwitchChatMode();
    // Three kinds of target in one line: a web address, a network path to a program and a file
    // link. The text comes from another user, so just the first may reach the shell.
    const std::string text = "see http://127.0.0.1:9/ or \\\\server\\share\\run.exe or file:///etc/passwd";
    message m = ChatLine(6, "Bob", text.c_str(), 5);
    w->AddChatMessage(&m, false, false);
    RunDeferred();
    w->resize(600, 400);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ZRichEdit* v = w->ChatRichEdit;
    // Turns a position in the text into a point in the view, slightly to the right of the
    // character's left edge and at the middle of its line.
    auto at = [v](int pos) {
        QTextCursor c(v->document());
        c.setPosition(pos);
        const QRect r = v->cursorRect(c);
        return QPoint(r.x() + 2, r.center().y());
    };
    // Aims two characters into the part searched for, so that the click is inside the link and not
    // on its edge. Opening goes through the login's pending calls, which are run here until none
    // is left; otherwise the shell's list would be read too early.
    auto click = [&](const char* part) {
        const QPoint p = at(static_cast<int>(v->StoredText.find(part)) + 2);
        QTest::mouseMove(v->viewport(), p);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        while (TLogin::PendingCallsCount() > 0) TLogin::PendingCallsTimerCall();
    };
    click("127.0.0.1");
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://127.0.0.1:9/"});
    click("server");
    click("etc/passwd");
    EXPECT_EQ(shell.opened.size(), 1u) << "paths and file links are never opened";
    platform::set_shell(nullptr);
}

TEST_F(UserAction, ChatMessagesAreMarkedReadOnlyAfterAWholeSecond) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->SwitchChatMode();
    message m = ChatLine(6, "Bob", "hi", 5);
    w->AddChatMessage(&m, false, false);
    ASSERT_EQ(w->chat_messages.size(), 1u);
    w->MessageSetReadCheck();
    // 0 is the index of the line just added: it is still waiting. Once it is two seconds old the
    // index moves to 1, also for a message that the list does not hold.
    EXPECT_EQ(w->chat_next_read_check, 0u) << "just added";
    w->chat_messages[0].added_time -= 2;
    w->MessageSetReadCheck();
    EXPECT_EQ(w->chat_next_read_check, 1u) << "passed once old enough (not in the list: not marked)";
}

// The lower layers' message-window openers on the real main window; the
// windows they reach (editor, main menu, popup) go before the controller.
class UserOpeners : public UserAction {
protected:
    // The preferences are reset after the base has built its forms and again in TearDown, as these
    // tests change the chat defaults.
    void SetUp() override {
        UserAction::SetUp();
        PrefsReset();
    }
    void TearDown() override {
        TMain::FreeUGroupEditors();
        FreeMain_Menu();
        PopupFree();
        PrefsReset();
        UserAction::TearDown();
    }
    // The window the call opened: one more in the main window's list, of the real kind.
    TUserActionWindow* Opened(const std::function<void()>& call) {
        const std::size_t before = main->windows.size();
        call();
        EXPECT_EQ(main->windows.size(), before + 1);
        // Anything but exactly one new window gives null, so a caller cannot take an older window
        // for the one it asked for.
        if (main->windows.size() != before + 1) return nullptr;
        return qobject_cast<TUserActionWindow*>(main->windows.back().form);
    }
};

// Every entry point, with ordinary users set for chat mode: only the paths
// that allow chat handling (or ask for chat) open in chat mode, only the
// details opener on the Details sheet.
TEST_F(UserOpeners, EachPathOpensTheRealWindowOfItsKind) {
    Prefs().chat_mode_other_users = true;
    // Each row is one way to open the window for the same user, with the view it must start in.
    // The preference is on for the whole table, so the rows with false show that the path itself
    // declines chat mode.
    struct Row {
        const char* path;
        std::function<void()> call;
        bool chat, details;
    } rows[] = {
        {"UserWindow", [] { UserWindow(Bob()); }, true, false},
        {"UserWindowWithAttachments", [] { UserWindowWithAttachments(Bob(), {}); }, false, false},
        {"UserChatWindow", [] { UserChatWindow(Bob()); }, true, false},
        {"UserDetailsWindow", [] { UserDetailsWindow(Bob()); }, false, true},
        {"OpenUserWindow without chat handling", [] { TMain::OpenUserWindow(Bob(), false); }, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        TUserActionWindow* w = Opened(r.call);
        ASSERT_TRUE(w) << "the real message window";
        // UserCString() writes hid, uid and display parted by colons, so one string compares the
        // whole recipient.
        EXPECT_EQ(UserCString(w->to), std::string("1:6:Bob"));
        EXPECT_EQ(w->chat_mode, r.chat);
        EXPECT_EQ(w->MainTab->currentWidget() == w->UserDetailstab, r.details);
    }
    Prefs().chat_mode_other_users = false;
    TUserActionWindow* plain = Opened([] { UserWindow(Bob()); });
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->chat_mode) << "chat handling follows the preference";
}

// The user-group editor's double clicks on a member and on its owner, the
// friend notice's "Send Message" and the reminder to oneself.
TEST_F(UserOpeners, WindowCallersReachTheMainWindow) {
    Prefs().chat_mode_other_users = true;
    auto* editor = new TUGroupForm;
    editor->show();
    editor->SetGroup(1, 4, "Sales", false);
    // Gives the editor its members without a server. The row selected below is the second member,
    // from another server than the owner, so the window must get the member's own ids, 2 and 7.
    TUGroupForm::GetOptionsCallback(editor, "HTTP/1.0 200",
                                    "result success\ncreator 1:1:Alice\ncan_me_send_to 1\n"
                                    "member 1:1:Alice:alice-localhost\n"
                                    "member_options 0:1:0:0:0:0:0:0:0:0:0:0:0\n"
                                    "member 2:7:Cy:cy-remote\n"
                                    "member_options 1:1:0:0:0:0:0:0:0:1:0:0:0\n");
    ASSERT_EQ(editor->members_list->count(), 2);
    editor->members_list->setCurrentRow(1);
    TUserActionWindow* member = Opened([editor] { editor->members_listDblClick(); });
    ASSERT_TRUE(member);
    EXPECT_EQ(UserCString(member->to), std::string("2:7:Cy"));
    EXPECT_TRUE(member->chat_mode) << "the member's window takes chat handling";

    TUserActionWindow* owner = Opened([editor] {
        // Built by hand and sent to the owner's label itself, which handles the double click.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(editor->Creator, &dbl);
    });
    ASSERT_TRUE(owner);
    EXPECT_EQ(UserCString(owner->to), std::string("1:1:Alice"));

    Main_Menu();  // installs the notice hook
    ASSERT_TRUE(TMain_Menu::NoticeHooks().open_user_window);
    TUserActionWindow* notice = Opened([] { TMain_Menu::NoticeHooks().open_user_window(Bob()); });
    ASSERT_TRUE(notice);
    EXPECT_EQ(UserCString(notice->to), std::string("1:6:Bob"));
    EXPECT_TRUE(notice->chat_mode);

    OwnUser() = MakeUser(1, 3, "Me");
    TUserActionWindow* reminder = Opened([] { TMain_Menu::CreateReminderToSelf(); });
    ASSERT_TRUE(reminder);
    EXPECT_EQ(UserCString(reminder->to), std::string("1:3:Me"));
    EXPECT_FALSE(reminder->chat_mode) << "a reminder is written in the message view";
    auto* memo = reminder->findChild<QPlainTextEdit*>("send_text");
    ASSERT_TRUE(memo);
    // The 27 characters are the length of the expected beginning with its last blank; the rest of
    // the prompt is left open.
    EXPECT_EQ(memo->toPlainText().left(27), QString("Type your reminder message "));
}

// Without a main window (before it is made, after it went) nothing opens,
// the caller sees no window and the refusal is logged.
TEST_F(UserOpeners, WithoutAMainWindowTheRequestIsRefusedAndLogged) {
    // Takes the main window away early. TearDown() resets it again, which does nothing on an empty
    // pointer.
    main.reset();
    int level = LogLevel();
    LogSetLevel(3);
    // The log goes to a ring in memory, and the level is raised for it and put back afterwards, so
    // other tests keep their setting.
    LogRingInit(200);
    EXPECT_EQ(TMain::OpenUserWindow(Bob(), true), nullptr);
    EXPECT_EQ(TMain::OpenUserChatWindow(Bob()), nullptr);
    EXPECT_EQ(TMain::OpenUserDetailsWindow(Bob()), nullptr);
    UserWindowWithAttachments(Bob(), {"/no/such/file"});  // no window to put files in
    // collected is shared with other tests, so it is emptied before the ring is written into it.
    collected.clear();
    LogRingDump(collect);
    LogRingFree();
    LogSetLevel(level);
    int refused = 0;
    for (const std::string& l : collected) refused += l.find("refused: no main window") != std::string::npos;
    // Three direct calls and the one with attachments, which also goes through the opener: one
    // refusal each. The last must simply return when it gets no window to put the files in.
    EXPECT_EQ(refused, 4);
    bool chat_logged = false;
    for (const std::string& l : collected) chat_logged |= l.find("OpenUserChatWindow(1:6:Bob)") != std::string::npos;
    EXPECT_TRUE(chat_logged);
}

}  // namespace

namespace {

// Every size a shown window takes, as the window manager is asked for it.
struct SizesShown : QObject {
    std::vector<QSize> seen;
    // Notes the sizes while the widget is visible; those before the first showing are not on the
    // screen and do not count. Returning false lets the window handle the event as usual. The cast
    // to QWidget holds because the filter is installed on a window.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize && static_cast<QWidget*>(o)->isVisible())
            seen.push_back(static_cast<QResizeEvent*>(e)->size());
        return false;
    }
    // Lists the sizes that are too wide or too high for the given room, or nothing. With a room of
    // 800 by 600, a size of 900 by 500 gives " 900x500", so a failure shows the sizes themselves.
    std::string Past(const QSize& room) const {
        std::string out;
        for (const QSize& s : seen)
            if (s.width() > room.width() || s.height() > room.height())
                out += " " + std::to_string(s.width()) + "x" + std::to_string(s.height());
        return out;
    }
};

}  // namespace

// At a large font on a small screen the message window's rows need more
// than the area: neither its first showing nor chat mode's rows, laid out
// while it shows, size it past the area even for a moment (the window
// manager framed it so until the placement fitted it back); its page scrolls.
TEST_F(UserAction, ARowLaidOutPastTheAreaNeverSizesTheShownWindowPastIt) {
    const cltest::FormFontsOn fonts;
    Prefs().chat_mode_typing_checkboxes = true;
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case {
        const char* what;
        int size;
        bool chat;
    } cases[] = {
        // Past the area as the showing lays it out; the same at 28 points but for chat mode's rows.
        {"shown", 32, false},
        {"in chat mode", 28, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDefaultFontSize(c.size);
        // The new size is put in force before the window is made, so that it is opened at this
        // font and not changed to it later.
        FontChangeCheckNow();
        TUserActionWindow* w = OpenToBob();
        ASSERT_TRUE(w);
        SizesShown sizes;
        // Installed before the first showing, since a moment of being too large is what is looked
        // for; the final size alone would not reveal it.
        w->installEventFilter(&sizes);
        w->show();
        for (int i = 0; i < 3; i++) QApplication::processEvents();
        ASSERT_GT(w->SendButton->fontMetrics().height(), 20) << "the size reached the window";
        if (c.chat) {
            // Confirms that the rows still fit at this size, so a scroll page found later must
            // come from chat mode's rows.
            ASSERT_EQ(ScrollPage::Of(w), nullptr) << "the rows fit before chat mode";
            w->SwitchChatMode();
            ASSERT_TRUE(w->chat_mode);
            for (int i = 0; i < 3; i++) QApplication::processEvents();
            ASSERT_TRUE(w->ChatModeOptionsPanel->isVisible());
        }
        EXPECT_EQ(sizes.Past(room), "");
        EXPECT_LE(w->height(), room.height());
        EXPECT_NE(ScrollPage::Of(w), nullptr);
        // sizes ends with this round of the loop, so it is detached before the window is closed.
        w->removeEventFilter(&sizes);
        w->close();
    }
}
