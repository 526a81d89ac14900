// The private talk window on its own: the grey typing block of each list,
// attention only for what the other party really said, the input row's key
// filter and paste, and a chat-room invitation's request dialog.
#include "app.h"
#include "display_env.h"
#include "lang_env.h"
#include "core/controller.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/prefs.h"
#include "core/sound.h"
#include "core/times.h"
#include "forms/fonts.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "platform/fake/shell_fake.h"
#include "platform/fake/sound_fake.h"
#include "ui/talk/MivraTalk.h"
#include "ui/talk/TalkRequest.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>
#include "testsupport.h"
#include <memory>

using namespace cl;

namespace {

// Exercises one talk window with no server behind it: the tests call the methods that replies and
// key presses would reach, then read the lists, fields and menus. Each list keeps the finished
// lines and, below them, the text still being typed, whose item count is typing_count. Finished
// lines carry a number that decides whether they are new, so a test has to count upwards on each
// side. Preferences, the attention list, the shell, sound, clock and modal hook are shared by the
// whole process, so the tests put them back when done.
class TalkWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        TMain_Menu::focus_chats().clear();
        talk = std::make_unique<TTalk>();
        user bo;
        bo.hid = 1;
        bo.uid = 7;
        bo.display = "Bo";
        talk->tid = 12;
        talk->hid = 1;
        talk->SetTalkTo(bo);
        talk->resize(500, 420);
    }
    void TearDown() override {
        talk.reset();
        TMain_Menu::focus_chats().clear();
        PrefsReset();
    }
    static std::string Items(const IListBox* list) {
        std::string out;
        for (int i = 0; i < list->count(); i++) out += StdStr(list->item(i)->text()) + ";";
        return out;
    }
    std::unique_ptr<TTalk> talk;
};

TEST_F(TalkWindow, TheTypingTextIsTheListsLastItemsUntilTheLineIsFinished) {
    EXPECT_EQ(StdStr(talk->windowTitle()), "Talk with Bo");
    EXPECT_EQ(StdStr(talk->he_said_panel->title()), "Bo said");
    EXPECT_EQ(StdStr(talk->ShowTyping->text()), "Allow Bo to see text as you type it");
    talk->AddMessageHim(0, "first");
    talk->AddMessageHimSaying("");
    EXPECT_EQ(Items(talk->he_said), "first; ;") << "an empty typing text keeps one blank item";
    EXPECT_EQ(talk->him.typing_count, 1);
    // Typing text replaces the typing text before it, so the blank item goes and the list does not
    // grow.
    talk->AddMessageHimSaying("typ");
    EXPECT_EQ(Items(talk->he_said), "first;typ;");
    talk->AddMessageHim(1, "typed");
    EXPECT_EQ(Items(talk->he_said), "first;typed;") << "the finished line takes the grey item's place";
    EXPECT_EQ(talk->him.typing_count, 0);
    // Number 1 has already been taken on this side, so the second call changes neither the list
    // nor the transcript.
    talk->AddMessageHim(1, "typed");
    EXPECT_EQ(Items(talk->he_said), "first;typed;") << "a repeated number is dropped";
    // Narrowed, every line is wrapped again; the lines stay as they were said.
    talk->AddMessageMeSaying("a few words typed");
    talk->resize(140, 420);
    // Builds the lists again from the stored lines at the new width. The user's own side holds
    // nothing but typing text, so after wrapping all its items still count as typing.
    talk->AddAllAgain();
    EXPECT_GT(talk->you_said->count(), 1) << Items(talk->you_said);
    EXPECT_EQ(talk->me.typing_count, talk->you_said->count());
    // The transcript takes finished lines only, without the text being typed, and wrapping does
    // not split its entries.
    EXPECT_EQ(talk->transcript, (std::vector<std::string>{"Bo: first", "Bo: typed"}));
}

TEST_F(TalkWindow, OnlyWhatTheOtherPartySaidAsksForAttention) {
    talk->FocusCheck->setChecked(true);
    // The list is cleared before each row, so entries is what that row alone adds. Bracketed
    // notices and empty lines add nothing, and typing counts only while partial_pref is on.
    struct Row {
        const char* text;
        bool typing;
        bool partial_pref;
        size_t entries;
    } rows[] = {
        {"[Bo is probably no longer here (they haven't requested an update for 61 seconds)]", false, false, 0},
        {"", false, false, 0},
        {"typing", true, false, 0},
        {"typing more", true, true, 1},
        {"hello", false, false, 1},
    };
    int line = 0;
    for (const Row& r : rows) {
        TMain_Menu::focus_chats().clear();
        Prefs().talk_notify_partial_typing = r.partial_pref;
        if (r.typing)
            talk->AddMessageHimSaying(r.text);
        else
            talk->AddMessageHim(line++, r.text);
        EXPECT_EQ(TMain_Menu::focus_chats().size(), r.entries) << r.text;
    }
    ASSERT_EQ(TMain_Menu::focus_chats().size(), 1u);
    // The entry left by the last row carries the talk id given in SetUp.
    EXPECT_EQ(TMain_Menu::focus_chats()[0].talk_id, 12);
    // Without the box ticked nothing asks.
    TMain_Menu::focus_chats().clear();
    talk->FocusCheck->setChecked(false);
    talk->AddMessageHim(line++, "again");
    EXPECT_TRUE(TMain_Menu::focus_chats().empty());
}

TEST_F(TalkWindow, TypingStopsAtTheLimitWhilePasteAppendsPastIt) {
    talk->show();
    talk->submit_text->setFocus();
    QTest::keyClicks(talk->submit_text, QString(250, 'a'));
    // 250 key presses leave 240 characters: the rest are held back.
    EXPECT_EQ(talk->submit_text->text().size(), 240);
    EXPECT_TRUE(talk->saying_timer->isActive()) << "a key press starts the typing timer";
    QApplication::clipboard()->setText(QString(1200, 'b'));
    talk->DoPaste();
    // Of the 1200 characters on the clipboard 998 are taken, giving 1238 in all. The limit of 240
    // therefore belongs to typing and cannot be a maximum length set on the field.
    EXPECT_EQ(talk->submit_text->text().size(), 240 + 998) << "one paste takes at most 998 characters";
    // Enter on an empty field, or while disconnected, sends nothing.
    talk->submit_text->clear();
    QTest::keyClick(talk->submit_text, Qt::Key_Return);
    // A new window's counter stands at 1, and sending a line would raise it, so an unchanged
    // counter shows that no request was made.
    EXPECT_EQ(talk->request_counter, 1);
    talk->submit_text->setText("later");
    talk->TalkFailure("Lost");
    talk->Send();
    EXPECT_EQ(talk->request_counter, 1);
    // A line that cannot go out stays in the field, so the user does not lose it.
    EXPECT_EQ(StdStr(talk->submit_text->text()), "later");
    EXPECT_TRUE(talk->RefreshButton->isVisible());
    talk->SetConnected(true);
    EXPECT_FALSE(talk->RefreshButton->isVisible());
    EXPECT_EQ(talk->status->Panels()[0].text, "") << "the status texts go when the talk is back";
}

TEST_F(TalkWindow, TheOptionsMenuShowsThePreferencesAndHidesTheBoxes) {
    Prefs().talk_show_checkboxes = true;
    Prefs().talk_play_sound = true;
    talk->show();
    // Stands in for opening the menu: the ticks are taken from the preferences at this point.
    talk->View1Click();
    EXPECT_TRUE(talk->PlaySoundMenu->isChecked());
    EXPECT_TRUE(talk->ShowOptionsMenu->isChecked());
    EXPECT_FALSE(talk->NotifyMenu->isChecked());
    talk->ShowOptionsMenu->trigger();
    EXPECT_FALSE(Prefs().talk_show_checkboxes);
    // With the boxes hidden the bottom panel shrinks to exactly the input row.
    EXPECT_EQ(talk->BottomPanel->height(), talk->BottomPanelInput->height());
    EXPECT_FALSE(talk->alwaystop->isVisible());
    talk->NotifyMenu->trigger();
    EXPECT_TRUE(talk->FocusCheck->isChecked());
    EXPECT_TRUE(Prefs().notify_talks) << "the menu toggles the box, which stores the preference";
}

// The input row of a window opened at the default font, at 16 or at 22
// points, and of one whose font changes, with its boxes shown and hidden:
// the field and the buttons lie inside the row, the row inside the "You
// said" frame and the boxes inside the panel below the row. Opened at 16
// points, the row kept its design height of 29 and cut the field and Send.
TEST_F(TalkWindow, TheInputRowAndItsBoxesGrowWithTheirFont) {
    const cltest::FormFontsOn fonts;
    auto check = [](TTalk* t, bool boxes) {
        // The menu item turns the preference over and shows or hides this window's boxes.
        Prefs().talk_show_checkboxes = !boxes;
        t->ShowOptionsMenu->trigger();
        // Qt delivers layout changes through posted events, so sizes read straight after the
        // trigger could still be the old ones.
        for (int i = 0; i < 3; i++) QApplication::processEvents();
        // Everything is mapped into the window's own coordinates, because the row, the fields and
        // the frame can have different parents.
        const QRect row(t->BottomPanelInput->mapTo(t, QPoint(0, 0)), t->BottomPanelInput->size());
        for (QWidget* c : {static_cast<QWidget*>(t->submit_text), static_cast<QWidget*>(t->submiIButton)}) {
            const QRect at(c->mapTo(t, QPoint(0, 0)), c->size());
            EXPECT_TRUE(row.contains(at)) << StdStr(c->objectName());
        }
        const QRect frame(t->you_said_panel->mapTo(t, QPoint(0, 0)), t->you_said_panel->size());
        EXPECT_TRUE(frame.contains(row)) << "the \"You said\" frame cuts the input row";
        for (ICheckBox* b : {t->alwaystop, t->FocusCheck, t->TalkPlaySound, t->ShowTyping}) {
            EXPECT_EQ(b->isVisible(), boxes);
            if (boxes) {
                // A widget's geometry is relative to its parent, so this comparison with the
                // panel's rect relies on the boxes being direct children of BottomPanel.
                EXPECT_TRUE(t->BottomPanel->rect().contains(b->geometry())) << StdStr(b->objectName());
            }
        }
    };
    // Size 0 stands for the default font, so the check that the larger size arrived is left out
    // for it.
    for (int size : {0, 16, 22}) {
        SCOPED_TRACE(std::to_string(size) + " pt");
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        // Opened at that size, as a person opens it once the size is chosen.
        Prefs().talk_show_checkboxes = false;
        // A fresh window in each round, destroyed at the end of it, takes the size from its
        // creation on.
        TTalk opened;
        opened.SetTalkTo(talk->talk_to);
        opened.show();
        if (size) {
            ASSERT_GT(opened.submit_text->fontMetrics().height(), 20) << "the size reached the window";
        }
        for (bool boxes : {false, true}) {
            SCOPED_TRACE(boxes ? "opened, boxes shown" : "opened");
            check(&opened, boxes);
        }
        // The window shown before, its font changed.
        talk->show();
        talk->DoLang(false);
        for (bool boxes : {true, false}) {
            SCOPED_TRACE(boxes ? "changed, boxes shown" : "changed");
            check(talk.get(), boxes);
        }
    }
}

TEST_F(TalkWindow, ALinkInAListOpensOnlyAsAWebFtpOrMailAddress) {
    platform::FakeShell shell;
    platform::set_shell(&shell);
    // Every question is answered at once with 1, so no dialog can hold up the test.
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    talk->show();  // wide enough for each line to be one item
    const struct {
        const char* line;
        bool link;
        const char* opened;
    } rows[] = {
        {"see www.a.org now", true, "http://www.a.org"},
        {"mailto:bo@a.org", true, "mailto:bo@a.org"},
        {"file:///etc/passwd", false, ""},
        {"look in C:\\x\\run.exe", true, ""},
        {"nothing here", false, ""},
    };
    int line = 0;
    for (const auto& r : rows) {
        shell.opened.clear();
        talk->AddMessageMe(line++, r.line);
        // Selects the item just added, which holds the whole line only because the window is wide
        // enough not to wrap it.
        talk->you_said->SetItemIndex(talk->you_said->count() - 1);
        EXPECT_EQ(talk->LinkCheck(talk->you_said), r.link) << r.line;
        EXPECT_EQ(shell.opened, *r.opened ? std::vector<std::string>{r.opened} : std::vector<std::string>{})
            << r.line;
    }
    talk->you_said->SetItemIndex(-1);
    EXPECT_FALSE(talk->LinkCheck(talk->you_said)) << "nothing selected";
    SetModalHook(nullptr);
    // The fake shell is a local object, so the pointer to it must be cleared before the test
    // returns.
    platform::set_shell(nullptr);
}

TEST_F(TalkWindow, ANewLineSoundsOnlyAfterTheFirstSecondsAndWithThePreference) {
    platform::FakeSound sound;
    platform::set_sound(&sound);
    std::int64_t now = 2000000;
    // The clock reads now by reference, so adding to the variable moves the client's time without
    // waiting.
    SetClientClock([&] { return now; });
    // The window from SetUp was made under the previous clock. This one is made at 2000000, so its
    // age follows from the steps below.
    talk = std::make_unique<TTalk>();
    Prefs().talk_play_sound = true;
    talk->AddMessageHim(0, "at once");
    now += 2;
    talk->AddMessageHim(1, "two seconds");
    EXPECT_TRUE(sound.plays.empty()) << "the window was just made";
    // Lines at ages 0 and 2 stay silent; this step makes the window three seconds old, and the
    // next line sounds.
    now += 1;
    talk->AddMessageHim(2, "[Bo is probably no longer here (they haven't requested an update for 61 seconds)]");
    EXPECT_EQ(sound.plays.size(), 1u) << "notices sound too";
    Prefs().talk_play_sound = false;
    talk->AddMessageHim(3, "quiet");
    talk->AddMessageMe(0, "mine");
    EXPECT_EQ(sound.plays.size(), 1u);
    // The function refers to a local variable, so it must not stay installed after the test
    // returns.
    SetClientClock(nullptr);
    platform::set_sound(nullptr);
}

TEST_F(TalkWindow, TheTranscriptIsSavedUnderACleanNameAndCopyTakesOneItem) {
    ktest::TempDir dir;
    user odd;
    odd.hid = 1;
    odd.uid = 8;
    // The name mixes dots, slashes and a control character, which the proposed file name cannot
    // keep but the transcript text must.
    odd.display = "../Bo/\x01x";
    talk->SetTalkTo(odd);
    talk->AddMessageHim(0, "hi");
    talk->AddMessageMe(0, "hello");
    talk->AddMessageHimSaying("typi");
    std::vector<std::string> proposed;
    const std::string path = dir.file("saved.txt");
    SetModalHook([&](const ModalQuestion& q) {
        proposed.push_back(q.text);
        // Only the save question gets the path. The file therefore lands in the temporary
        // directory whatever name was proposed, and the proposal is checked separately.
        return ModalAnswer{1, q.kind == "save" ? path : ""};
    });
    talk->SaveExecute();
    SetModalHook(nullptr);
    ASSERT_FALSE(proposed.empty());
    // Each unsuitable character becomes one underscore: "../" gives three, the slash and the
    // control character after "Bo" give two.
    EXPECT_EQ(proposed[0], "___Bo__x transcript.txt");
    const std::string text = ktest::read_file(path);
    // Searching backwards from position 0 can match only at the very start, so the heading must
    // open the file.
    EXPECT_EQ(text.rfind("Transcript of talk session with ../Bo/\x01x at ", 0), 0u) << text;
    const std::string own = Controller().own_user.display;
    // A blank line follows the heading and lines end in CRLF. The unfinished "typi" is saved as
    // the last line, although the transcript list does not hold typing text.
    EXPECT_NE(text.find("\r\n\r\n../Bo/\x01x: hi\r\n" + own + ": hello\r\n../Bo/\x01x: typi\r\n"), std::string::npos)
        << text;

    talk->show();
    talk->he_said->setFocus();
    talk->he_said->SetItemIndex(0);
    talk->CopyMessageToClipboard();
    // Only the selected item's text is copied, without the speaker's name that the transcript puts
    // in front.
    EXPECT_EQ(StdStr(QApplication::clipboard()->text()), "hi");
}

using RequestDialog = cltest::DisplayWindowTest;

TEST_F(RequestDialog, AChatRoomInvitationHasNoUserButtonAndItsTextTakesNoTyping) {
    // The dialog text below shows which fields are used: the fourth is the room's name and the
    // fifth the person inviting.
    TMain_Menu::AddChatRequest("7:1:30:Garden Club:Ann::");
    EXPECT_TRUE(TMain_Menu::DisplayNewMessageNow(false));
    TTalkRequest* dialog = nullptr;
    for (const ui::window& w : main->windows)
        if (auto* d = qobject_cast<TTalkRequest*>(w.form)) dialog = d;
    // The dialog is found by its type among the main window's forms; without this stop the checks
    // below would use a null pointer.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(StdStr(dialog->windowTitle()), "Chat Room Request");
    EXPECT_EQ(StdStr(dialog->message->toPlainText()), "Ann requests that you come to the chat room Garden Club now");
    EXPECT_FALSE(dialog->SelecIButton->isVisibleTo(dialog));
    EXPECT_EQ(StdStr(dialog->Accept->text()), "&Accept");
    EXPECT_EQ(StdStr(dialog->Decline->text()), "&Decline");
    // Decline stands 5 pixels to the right of Accept, so the hidden user button leaves no gap
    // between them.
    EXPECT_EQ(dialog->Decline->x(), dialog->Accept->x() + dialog->Accept->width() + 5);
    dialog->message->setFocus();
    // Typing into the focused field must leave the text as it was, which shows it takes no input.
    QTest::keyClicks(dialog->message, "xyz");
    EXPECT_EQ(StdStr(dialog->message->toPlainText()), "Ann requests that you come to the chat room Garden Club now");
    // The close box declines: nothing goes to the server for a room, the request leaves.
    dialog->reject();
    Settle();
    EXPECT_TRUE(TMain_Menu::pending_requests().empty());
}

}  // namespace
