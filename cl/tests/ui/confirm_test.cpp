// The shared question box: its option kinds and what their checks change
// at the click, the radio choice, focus, Enter and Escape with either
// button as the cancelling one, and the answer of a box without modality.
#include "../recorded.h"
#include "app.h"
#include "lang_env.h"
#include "pixels.h"
#include "core/friend_lists.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/records.h"
#include "core/main_calls.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "forms/window_kit.h"
#include "forms/states.h"
#include "ui/common/MivraConfirm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

// The box acts on program-wide state: preferences, friends, login items and the login flag. The
// fixture puts that state into a known condition around each test, and the tests read the effect
// of a click from it and from the recorded posts.
class ConfirmBox : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        box = std::make_unique<TConfirm>();
        // Posts recorded by earlier tests would otherwise appear in this test's first sent().
        cltest::Posts().clear();
        saved_prefs = Prefs().lost_connections;
        saved_alert = Prefs().flashing_alert;
        SetPreferencesFormExists(true);
        // Logged in by default, because the box's clicks post their commands only then; one test
        // turns this off to see the silence.
        TLogin::self().LoggedIn = true;
    }
    void TearDown() override {
        // The box is destroyed before the state it works on is put back.
        box.reset();
        cltest::Posts().clear();
        Prefs().lost_connections = saved_prefs;
        Prefs().flashing_alert = saved_alert;
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        SetPreferencesFormExists(false);
        TLogin::self().LoggedIn = false;
    }
    // The commands posted since the last call, by their cmd value.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const std::string& p : cltest::Posts()) {
            size_t at = p.find("cmd=");
            // Takes what stands between "cmd=" and the next '&'. For "cmd=cmd_set_prefs&x=1", at
            // is 0 and the '&' is at 17, so 17 - 0 - 4 = 13 characters are copied. Without an '&',
            // find gives npos and the huge count is cut at the end of the string. A post without
            // "cmd=" is kept whole.
            out.push_back(at == std::string::npos ? p : p.substr(at + 4, p.find('&', at) - at - 4));
        }
        // Emptying the record here is also why some tests call sent() and ignore the result: it
        // discards what a showing may have posted before the click under test.
        cltest::Posts().clear();
        return out;
    }
    // A non-modal box that records its answers.
    void non_modal() {
        box->modal = false;
        // The lambda captures nothing and reaches the fixture through its first argument, which is
        // the callback_data set below.
        box->callback = [](void* self, int result) { static_cast<ConfirmBox*>(self)->answers.push_back(result); };
        box->callback_data = this;
    }
    std::unique_ptr<TConfirm> box;
    std::vector<int> answers;
    std::uint8_t saved_prefs = 0, saved_alert = 0;
};

using Sent = std::vector<std::string>;

}  // namespace

TEST_F(ConfirmBox, OptionKindsSetTheFirstCheckAndItsClickActs) {
    user bo = MakeUser(1, 7, "Bo");
    bool flag = false;
    // One row for each option kind. prepare sets the value the showing reads, and stored gives it
    // back in the sense of the check box, so kinds 4 and 8 negate it. That lets the loop compare
    // stored() with the check's state without treating inverted kinds separately.
    struct Row {
        int otc;
        std::function<void()> prepare;
        bool shown_state;
        const char* caption;
        std::function<bool()> stored;  // the value the click changed, read back
        Sent posts;
    } rows[] = {
        {1, [] { Prefs().lost_connections = 1; }, true, "&Tell me when connection to Kestrum server is lost",
         [] { return Prefs().lost_connections != 0; }, {"cmd_set_prefs"}},
        {2, [] { TMain_Menu::LoginItemsState().online_tellme = true; }, true, "Tell me when friends come online",
         [] { return TMain_Menu::LoginItemsState().online_tellme; }, {"cmd_save_friend_prefs"}},
        {3, [] { TMain_Menu::LoginItemsState().offline_tellme = false; }, false, "Tell me when friends go offline",
         [] { return TMain_Menu::LoginItemsState().offline_tellme; }, {"cmd_save_friend_prefs"}},
        {4, [] { TLogin::self().AskNewInstance = false; }, true, "Don't show this message in future",
         [] { return !TLogin::self().AskNewInstance; }, {}},
        {5, [] {}, false, "Don't show this message in future", [] { return false; }, {}},
        {6,
         [&] {
             bo.tell_online = true;
             // The list gets its own copy of bo, and stored() reads Friends[0]: the click has to
             // change the listed friend, not merely the one handed to the box.
             TMain_Menu::FriendsState().Friends = {bo};
             box->SetFriend(bo);
         },
         true, "Tell me when this friend comes online",
         [] { return TMain_Menu::FriendsState().Friends[0].tell_online; }, {"cmd_set_friend"}},
        {7,
         [&] {
             bo.tell_offline = false;
             TMain_Menu::FriendsState().Friends = {bo};
             box->SetFriend(bo);
         },
         false, "Tell me when this friend goes offline",
         [] { return TMain_Menu::FriendsState().Friends[0].tell_offline; }, {"cmd_set_friend"}},
        {8,
         [&] {
             flag = false;
             // The box keeps the address of the local flag and writes through it at the click, so
             // the flag has to outlive the box's use. With the inversion, false shows as checked,
             // and the click that clears the check sets the flag to true.
             box->check1_value = &flag;
             box->check1_invert = true;
             box->check1_caption = "Ask me again";
         },
         true, "Ask me again", [&] { return !flag; }, {"cmd_set_prefs"}},
    };
    for (const Row& r : rows) {
        // A new box for each row, since a later showing of the same box may save again. It has to
        // be in place before prepare runs, because kinds 6 to 8 set values on it, and prepare has
        // to come before FormShow, which reads them.
        box = std::make_unique<TConfirm>();
        box->otc = r.otc;
        r.prepare();
        box->FormShow();
        EXPECT_EQ(box->ConnectionMessagesCheck->isChecked(), r.shown_state) << r.otc;
        EXPECT_EQ(StdStr(box->ConnectionMessagesCheck->text()), r.caption) << r.otc;
        EXPECT_EQ(sent(), Sent{}) << r.otc << ": the first layout reaches no click handler";
        bool before = r.stored();
        box->ConnectionMessagesCheck->click();
        EXPECT_EQ(box->ConnectionMessagesCheck->isChecked(), !r.shown_state) << r.otc;
        // Kinds 4 and 5 change no stored value and post nothing.
        if (r.otc == 4 || r.otc == 5) {
            EXPECT_EQ(r.stored(), before) << r.otc << ": only the caller's reading counts";
        } else {
            // Traced for kind 1: lost_connections 1 shows the check on, the click clears both, and
            // stored() is then false, the opposite of shown_state.
            EXPECT_EQ(r.stored(), !r.shown_state) << r.otc << ": changed at the click";
        }
        EXPECT_EQ(sent(), r.posts) << r.otc;
    }
}

TEST_F(ConfirmBox, LaterShowingsReapplyTheValueAndSaveAgain) {
    bool flag = true;
    box->otc = 8;
    box->check1_value = &flag;
    box->FormShow();
    EXPECT_EQ(sent(), Sent{});
    box->ConnectionMessagesCheck->click();
    EXPECT_FALSE(flag);
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"});
    flag = true;
    // The check is still off from the click while the flag is true again, so this showing has to
    // turn the check on. Unlike the first showing, that change runs the click's own path and posts
    // the command.
    box->FormShow();
    EXPECT_TRUE(box->ConnectionMessagesCheck->isChecked());
    EXPECT_TRUE(flag);
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"}) << "the same value sent again";
    // Before login (the second start's question) the caller keeps the value; no server hears it.
    TLogin::self().LoggedIn = false;
    // The click goes from on to off, so the flag still changes; only the post is left out.
    box->ConnectionMessagesCheck->click();
    EXPECT_FALSE(flag);
    EXPECT_EQ(sent(), Sent{});
}

TEST_F(ConfirmBox, AFriendNoLongerListedChangesNothing) {
    user bo = MakeUser(1, 7, "Bo");
    box->otc = 6;
    // The box knows this friend, but the friends list was never filled in this test. With the
    // friend listed, the same click posts cmd_set_friend.
    box->SetFriend(bo);
    box->FormShow();
    box->ConnectionMessagesCheck->click();
    EXPECT_EQ(sent(), Sent{});
}

TEST_F(ConfirmBox, TheSecondCheckMirrorsTheAlertsOnlyBelowKindEight) {
    // Kinds on both sides of the limit, with 7 and 8 right next to it.
    for (int otc : {0, 3, 7, 8}) {
        box = std::make_unique<TConfirm>();
        // The check starts off and the preference on, so it can only end up checked if the showing
        // copied the preference.
        box->GiveAlertsCheck->setChecked(false);
        Prefs().flashing_alert = 1;
        box->otc = otc;
        box->FormShow();
        EXPECT_EQ(box->GiveAlertsCheck->isChecked(), otc < 8) << otc;
    }
    // Its click sets the alerts, in kind 8 too without a second value.
    Prefs().flashing_alert = 0;
    sent();
    // This is still the box of the loop's last round: kind 8, its check off, and no check2_value,
    // so the click falls back to the flashing_alert preference.
    box->GiveAlertsCheck->click();
    EXPECT_EQ(Prefs().flashing_alert, 1);
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"});
    // With a second value it edits that one, inverted when asked.
    bool second = true, first = false;
    box = std::make_unique<TConfirm>();
    box->otc = 8;
    box->check1_value = &first;
    box->check2_value = &second;
    // Inverted, so the true value shows as an unchecked box, and checking it makes the value
    // false.
    box->check2_invert = true;
    box->check2_caption = "Keep";
    box->FormShow();
    EXPECT_FALSE(box->GiveAlertsCheck->isChecked());
    EXPECT_EQ(StdStr(box->GiveAlertsCheck->text()), "Keep");
    sent();
    box->GiveAlertsCheck->click();
    EXPECT_FALSE(second);
    // Still the 1 set by the earlier click: with a second value present, this click leaves the
    // preference alone.
    EXPECT_EQ(Prefs().flashing_alert, 1) << "the alerts stay";
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"});
}

TEST_F(ConfirmBox, RadioChoiceShowsAndWritesTheValue) {
    struct {
        int value;
        bool r1, r2, r3;
    } rows[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {5, false, false, false}};
    // The same box is shown for each row, so a showing also has to clear the radio button of the
    // row before. Value 5 matches none of the three, and after value 2 it must leave Radio3
    // unchecked.
    for (const auto& r : rows) {
        int value = r.value;
        box->otc = 9;
        box->radio_value = &value;
        box->FormShow();
        EXPECT_EQ(box->Radio1->isChecked(), r.r1) << r.value;
        EXPECT_EQ(box->Radio2->isChecked(), r.r2) << r.value;
        EXPECT_EQ(box->Radio3->isChecked(), r.r3) << r.value;
        EXPECT_EQ(value, r.value) << "showing keeps the value";
    }
    int value = 0;
    // The box still holds the address of the loop's variable, which no longer exists, so it gets a
    // live one before the next showing.
    box->radio_value = &value;
    box->FormShow();
    sent();
    box->Radio3->click();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"});
    // Without a value the preferences are still saved, unchanged.
    box->radio_value = nullptr;
    box->Radio2->click();
    // Radio2 would have written 1; with no value to write to, the variable keeps the 2 from
    // Radio3.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(sent(), Sent{"cmd_set_prefs"});
}

TEST_F(ConfirmBox, FocusGoesToThePromptElseToTheChosenButton) {
    box->SecondButton->setText("Yes");
    box->show();
    // A panel of height 0 counts as a prompt that is not there. With both prompts closed, the
    // focus falls to a button, picked by focus_first.
    box->TextPanel->resize(box->TextPanel->width(), 0);
    box->ComboPanel->resize(box->ComboPanel->width(), 0);
    for (bool first : {true, false}) {
        box->focus_first = first;
        box->FormActivate();
        EXPECT_EQ(box->focusWidget(), first ? box->FirsIButton : box->SecondButton) << first;
    }
    box->ComboPanel->resize(box->ComboPanel->width(), 29);
    box->FormActivate();
    // An editable combo box may hand the focus on to its line edit, so either one counts.
    EXPECT_TRUE(box->focusWidget() == box->combo || box->focusWidget() == box->combo->lineEdit()) << "the list";
    // Both prompts are open from here on, which is what puts their order to the test.
    box->TextPanel->resize(box->TextPanel->width(), 32);
    box->edit->setText("name");
    box->FormActivate();
    EXPECT_EQ(box->focusWidget(), box->edit) << "the edit before the list";
    // The whole text is selected, so typing replaces the suggested name.
    EXPECT_EQ(StdStr(box->edit->selectedText()), "name");
}

TEST_F(ConfirmBox, TheCancelButtonIsTheFirstWhenAskedElseANamedSecond) {
    // The cancel button is held as a pointer to member and looked up in the box at the comparison;
    // null means that there is none. An empty caption means there is no second button, so the last
    // row, with escape_first off too, leaves nothing for Escape to press.
    struct {
        bool escape_first;
        const char* second;
        IButton* TConfirm::*cancel;
    } rows[] = {{true, "Yes", &TConfirm::FirsIButton},
                {true, "", &TConfirm::FirsIButton},
                {false, "Yes", &TConfirm::SecondButton},
                {false, "", nullptr}};
    for (const auto& r : rows) {
        box->escape_first = r.escape_first;
        box->SecondButton->setText(r.second);
        // CancelButton() is read after a showing, once the caption and escape_first of this row
        // have been set.
        box->FormShow();
        EXPECT_EQ(box->CancelButton(), r.cancel ? (*box).*(r.cancel) : nullptr) << r.escape_first << r.second;
    }
}

TEST_F(ConfirmBox, ModalEnterAnswersOKAndEscapeTheCancelButton) {
    struct {
        const char* name;
        bool escape_first, in_edit;
        int key;
        int expected;
    } rows[] = {
        {"Enter in the edit, whatever the buttons say", false, true, Qt::Key_Return, 1},
        {"Escape: the first is the cancel one", true, false, Qt::Key_Escape, 7},
        {"Escape: the second is the cancel one", false, false, Qt::Key_Escape, 8},
        {"Escape in the edit goes to the cancel button", true, true, Qt::Key_Escape, 7},
    };
    for (const auto& r : rows) {
        box = std::make_unique<TConfirm>();
        box->FirsIButton->setText("No");
        box->SecondButton->setText("Yes");
        // 7 and 8 differ from each other and from the 1 that Enter in the edit gives, so the
        // answer alone tells which way the key went.
        box->FirsIButton->ModalResult = 7;
        box->SecondButton->ModalResult = 8;
        box->escape_first = r.escape_first;
        box->TextPanel->resize(box->TextPanel->width(), r.in_edit ? 32 : 0);
        box->ComboPanel->resize(box->ComboPanel->width(), 0);
        QWidget* target = r.in_edit ? static_cast<QWidget*>(box->edit) : box.get();
        // Queued before ShowModal, which blocks until the key has been handled. The captures by
        // reference hold because both finish within this round of the loop.
        QTimer::singleShot(0, [&] { QTest::keyClick(target, static_cast<Qt::Key>(r.key)); });
        EXPECT_EQ(box->ShowModal(), r.expected) << r.name;
    }
}

TEST_F(ConfirmBox, ModalEscapeWithoutACancelButtonDoesNothing) {
    box->FirsIButton->setText("OK");
    box->SecondButton->setText("");
    box->FirsIButton->ModalResult = 1;
    box->escape_first = false;
    box->TextPanel->resize(box->TextPanel->width(), 0);
    box->ComboPanel->resize(box->ComboPanel->width(), 0);
    bool still_open = false;
    // Two stages: the inner timer looks only after the Escape has been handled, then clicks the
    // first button. Without that click the box would stay open and ShowModal would never return.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(box.get(), Qt::Key_Escape);
        QTimer::singleShot(0, [&] {
            still_open = box->isVisible();
            box->FirsIButton->click();
        });
    });
    // The 1 comes from the button click. Had Escape closed the box, still_open would be false
    // below.
    EXPECT_EQ(box->ShowModal(), 1);
    EXPECT_TRUE(still_open);
}

TEST_F(ConfirmBox, WithoutModalityTheCallbackGetsEveryAnswer) {
    non_modal();
    box->FirsIButton->setText("No");
    box->SecondButton->setText("Yes");
    box->FirsIButton->ModalResult = 2;
    box->SecondButton->ModalResult = 1;
    // Both prompts are open, so Enter and Escape can be tried in each.
    box->TextPanel->resize(box->TextPanel->width(), 32);
    box->ComboPanel->resize(box->ComboPanel->width(), 29);
    for (bool escape_first : {true, false}) {
        // The answers of the first round would otherwise stand in front of the second round's.
        answers.clear();
        box->escape_first = escape_first;
        box->show();
        box->edit->setText("typed");
        box->FirsIButton->click();
        box->SecondButton->click();
        QTest::keyClick(box->edit, Qt::Key_Return);
        QTest::keyClick(box->combo, Qt::Key_Return);
        QTest::keyClick(box->edit, Qt::Key_Escape);
        QTest::keyClick(box->combo->lineEdit(), Qt::Key_Escape);
        box->close();  // the close box
        int esc = escape_first ? 2 : 1;
        // In order: the two clicks give 2 and 1; Enter in the edit and in the list each gives the
        // first button's 2, whatever escape_first says; both Escapes and the close box give the
        // cancelling button's result, 2 or 1. The box keeps answering after each one, since no
        // answer ends it.
        EXPECT_EQ(answers, (std::vector<int>{2, 1, 2, 2, esc, esc, esc})) << escape_first;
        EXPECT_EQ(StdStr(box->edit->text()), "typed") << "Enter and Escape do not reach the edit";
        box->hide();
    }
}

TEST_F(ConfirmBox, APictureIsCentredInItsFrameAndBadDataShowsNone) {
    EXPECT_FALSE(box->SetImage(20, 10, "image/bmp", "not a picture"));
    EXPECT_EQ(box->image_width, 0);
    EXPECT_EQ(box->image_height, 0);
    // The PNG data is valid, so it is the type that is refused here, whereas the first call fails
    // on its data.
    EXPECT_FALSE(box->SetImage(20, 10, "image/png", cltest::PngOf(20, 10, Qt::blue))) << "not a picture type shown";
    ASSERT_TRUE(box->SetImage(20, 10, "image/bmp", cltest::ImageOf(20, 10, Qt::blue, "BMP")));
    EXPECT_EQ(box->image_width, 20);
    EXPECT_EQ(box->image->size(), QSize(20, 10)) << "the control takes the picture's size";
    box->CenterImage();
    // The left edge is the frame's middle less half the picture: 20 / 2 = 10 across, and 10 / 2 =
    // 5 down.
    EXPECT_EQ(box->image->x(), box->ImPanel->width() / 2 - 10);
    EXPECT_EQ(box->image->y(), box->ImPanel->height() / 2 - 5);
}

// A question laid out and shown at the forms' own font and at the sizes the
// preferences offer up to 22: every line of it fits the text's width and
// every line its height in the font it is shown in, a wrapped long question
// too, and the buttons stand wholly inside their row.
TEST_F(ConfirmBox, AQuestionFitsItsTextAndButtonsAtEveryFontSize) {
    // Held in a named object so that it lasts to the end of the test; a temporary would be gone
    // after this statement.
    const cltest::FormFontsOn fonts_on;
    // The size chosen before a login: no preferences window holds another.
    SetPreferencesFormExists(false);
    QWidget form;
    FontFixForm(&form);
    const std::string question = "Kestrum is already running. Do you want to";
    // 0 is the forms' own font; the others are sizes the preferences offer.
    for (int size : {0, 8, 16, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        // Wrapped anew in each round, after the size has been applied, so the text belongs to the
        // size under test.
        const std::string wrapped = TMain::ConfirmWrapMessageToWidth(
            "The folder (/home/ann/a folder with a long name/and another one below it) does not exist. Do you "
            "want to create it?",
            400);
        for (const std::string& text : std::vector<std::string>{question, "Connected to Server at http://127.0.0.1:8000\r\n\r\nUsing an "
                                                  "unsecure connection",
                                        wrapped}) {
            SCOPED_TRACE(text);
            // The lines as the question box's callers hand them: between runs of CR and LF.
            std::vector<std::string> lines;
            // A run of CR and LF counts as one break, so "\r\n\r\n" in the second text leaves no
            // empty line between its two sentences.
            for (const QString& l : QString::fromStdString(text).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
                lines.push_back(l.toStdString());
            TMain::FormatConfirmWindow2(box.get(), nullptr, "Kestrum", lines, "Cancel", "Start a New Instance", false,
                                        5, false, {});
            box->show();
            QCoreApplication::processEvents();
            // The sign of GetFontSize is dropped because Qt's pixel size is a plain positive
            // height.
            EXPECT_EQ(box->font().pixelSize(), std::abs(GetFontSize()));
            const QFontMetrics shown(box->message->font());
            int count = 0;
            for (const QString& line : box->message->toPlainText().split('\n')) {
                // toPlainText breaks at the text's own line ends, not where the control wraps. A
                // line wider than the viewport, which the control would wrap, is therefore caught
                // here, and count below stays the number of lines shown.
                EXPECT_LE(shown.horizontalAdvance(line), box->message->viewport()->width()) << line.toStdString();
                count++;
            }
            EXPECT_LE(count * shown.lineSpacing(), box->message->viewport()->height());
            for (QWidget* b : {static_cast<QWidget*>(box->FirsIButton), static_cast<QWidget*>(box->SecondButton)})
                EXPECT_TRUE(box->ButtonPanel->rect().contains(b->geometry()))
                    << b->objectName().toStdString() << " " << b->y() << "+" << b->height() << " in "
                    << box->ButtonPanel->height();
            box->hide();
        }
    }
}

// A notice with the flashing-icon check below a short text: the box is as
// wide as the check's caption needs at every size, the check inside its panel.
TEST_F(ConfirmBox, ANoticeIsAsWideAsItsCheckCaptionAtEveryFontSize) {
    const cltest::FormFontsOn fonts_on;
    SetPreferencesFormExists(false);
    QWidget form;
    FontFixForm(&form);
    for (int size : {0, 16, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        TMain::FormatConfirmWindow2(box.get(), nullptr, "Kestrum Message", {"Saved."}, "OK", "", true, 0, false, {});
        box->show();
        QCoreApplication::processEvents();
        QCheckBox* check = box->GiveAlertsCheck;
        // An empty caption would need almost no width, and the checks below would pass without
        // showing anything.
        ASSERT_FALSE(check->text().isEmpty());
        // Where the screen holds it: a narrower one narrows the box.
        if (check->sizeHint().width() + 2 * check->x() < box->screen()->availableGeometry().width()) {
            // sizeHint is the width the check needs for its whole caption in the current font.
            EXPECT_GE(check->width(), check->sizeHint().width());
        }
        EXPECT_LE(check->geometry().right(), box->Check2Panel->width());
        EXPECT_LE(box->Check2Panel->geometry().right(), box->width());
        box->hide();
    }
}

// A question wider than the screen at size 22: the box fitted into the work
// area wraps it, and what does not fit its height scrolls into view.
TEST_F(ConfirmBox, AQuestionWiderThanTheScreenWrapsAndScrolls) {
    const cltest::FormFontsOn fonts_on;
    SetPreferencesFormExists(false);
    QWidget form;
    FontFixForm(&form);
    SetDefaultFontSize(22);
    FontChangeCheckNow();
    std::vector<std::string> lines;
    // Thirty long lines at size 22, to exceed the work area in both directions.
    for (int i = 0; i < 30; i++)
        lines.push_back("Server Details: Kestrum Linux (x86_64) Server Version 2.6k, line " + std::to_string(i));
    TMain::FormatConfirmWindow2(box.get(), nullptr, "About Kestrum", lines, "OK", "", false, 0, false, {});
    box->show();
    QCoreApplication::processEvents();
    const QRect area = box->screen()->availableGeometry();
    EXPECT_LE(box->width(), area.width());
    EXPECT_LE(box->height(), area.height());
    const QTextDocument* doc = box->message->document();
    // The message's right edge is mapped into the box's coordinates, since its own position is
    // relative to whichever panel holds it.
    EXPECT_LE(box->message->mapTo(box.get(), QPoint(box->message->width(), 0)).x(), box->width());
    // idealWidth is the width the laid-out text really uses; a line left unwrapped would push it
    // past the viewport.
    EXPECT_LE(doc->idealWidth(), box->message->viewport()->width());
    QScrollBar* bar = box->message->verticalScrollBar();
    // The farthest scroll position plus one visible height has to reach the document's end, or the
    // last lines could not be brought into view.
    EXPECT_GE(bar->maximum() + box->message->viewport()->height(), static_cast<int>(doc->size().height()));
    box->hide();
}

TEST_F(ConfirmBox, IsTiedToNoWindowAndHasNoTaskBarButton) {
    // None of this needs a showing: the checks read the box as its construction leaves it.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(HasTaskBarButton(box.get()));
    EXPECT_EQ(box->size(), QSize(356, 248));
}
