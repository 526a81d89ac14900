// The controller's shell: the one question box and its modal state,
// activation and Esc, closing by the windows' own rules, and the openers of
// the message and talk windows. Headless, on the test loop.
#include "../recorded.h"
#include "app.h"
#include "pixels.h"
#include "core/lang.h"
#include "core/controller.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/statusbar.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QFontMetrics>
#include "net/prompts.h"
#include "ui/talk/MivraTalk.h"
#include "../reset.h"
#include <QBuffer>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

using Calls = std::vector<std::string>;

// Only the host and user ids are set, so a test that looks at the display name has to fill it in
// itself.
user U(int hid, int uid) {
    user u;
    u.hid = hid;
    u.uid = uid;
    return u;
}

// Runs the controller on a fake loop with a plain form as its main window. Questions are answered
// by a hook in place of a person, and tests read the one box, the window list and the recorded
// calls. The loop is declared first, so it is destroyed after the context that refers to it.
class Shell : public testing::Test {
protected:
    // The fake loop has to be in place before CurrentContext, which takes the services in use at
    // that moment. The login and main forms are then built on that context, and the main window is
    // set last.
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        cltest::ResetClient();
        cltest::MivraHostCalls().clear();
        showing_modal = false;
        // This flag lasts beyond a test; cleared, the transcript notice can come up again.
        Prefs().shown_transcript_message = false;
        cltest::MainCalls().clear();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);  // the modal state is kept while it exists
        main = std::make_unique<TMainForm>(*context);
        menu = std::make_unique<TForm>();
        menu->setObjectName("Main_Menu");
        TMain::SetMainWindow(menu.get(), window_placement{});
    }
    // The hook goes first because it captures the fixture. The controller goes before the menu
    // form it was given as a bare pointer, and the fake loop is taken out only when the windows
    // that use it are gone.
    void TearDown() override {
        SetModalHook(nullptr);
        main.reset();
        login.reset();
        menu.reset();
        // After the windows: closing them can still ask the box for a notice.
        FreeConfirm();
        showing_modal = false;
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    // Answers every question with result; records what was asked.
    void answer(int result, std::string text = "") {
        // Title and text are joined with a bar, so a test compares one string such as "Kestrum
        // Confirm|Message has not been sent".
        SetModalHook([this, result, text](const ModalQuestion& q) {
            asked.push_back(q.title + "|" + q.text);
            return ModalAnswer{result, text};
        });
    }
    // The test owns the window and the controller gets only a pointer. The object name equals the
    // title.
    std::unique_ptr<TForm> form(const char* name) {
        auto f = std::make_unique<TForm>();
        f->setObjectName(name);
        f->setWindowTitle(name);
        return f;
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TForm> menu;
    Calls asked;
};

// ---- The question box.

TEST_F(Shell, ButtonTableOfTheWrappers) {
    // first and second are the results the two buttons give: 1 agrees, 2 cancels. ShowConfirm puts
    // "No" first, so its first button gives 2 and is also the Escape one; ShowOKCancel puts "Yes"
    // first and has them the other way round.
    struct Row {
        const char* name;
        std::function<int()> ask;
        int first, second;
        bool first_is_cancel, second_shown;
        std::string title;
    } rows[] = {
        {"ShowConfirm", [] { return TMain::ShowConfirm(nullptr, "Go?", "No", "Yes"); }, 2, 1, true, true,
         "Kestrum Confirm"},
        {"ShowConfirm(owner)", [] { return TMain::ShowConfirm(nullptr); }, 2, 1, true, true, "Kestrum Confirm"},
        {"ShowOKCancel", [] { return TMain::ShowOKCancel(nullptr, "T", "Go?", "Yes", "No"); }, 1, 2, false, true, "T"},
        {"TellUser",
         [] {
             TellUser(nullptr, "Done");
             return 0;
         },
         1, 2, true, false, ""},
    };
    for (const Row& r : rows) {
        // The same box serves each question and outlives it, so its buttons can still be read
        // after the call has returned.
        TConfirm* box = Confirm();
        bool modal_inside = false;
        // The hook runs while the question is up, the one moment at which showing_modal can be
        // seen set.
        SetModalHook([&](const ModalQuestion&) {
            modal_inside = showing_modal;
            return ModalAnswer{1, ""};
        });
        int got = r.ask();
        EXPECT_EQ(box->FirsIButton->ModalResult, r.first) << r.name;
        EXPECT_EQ(box->SecondButton->ModalResult, r.second) << r.name;
        EXPECT_EQ(box->escape_first, r.first_is_cancel) << r.name;
        EXPECT_TRUE(box->focus_first) << r.name;
        EXPECT_EQ(box->SecondButton->isVisibleTo(box), r.second_shown) << r.name;
        EXPECT_EQ(StdStr(box->windowTitle()), r.title) << r.name;
        EXPECT_TRUE(modal_inside) << r.name << ": the modal state lasts while it shows";
        EXPECT_FALSE(showing_modal) << r.name;
        // The TellUser row returns its own 0 and not an answer, so there is nothing to compare.
        if (r.second_shown) {
            EXPECT_EQ(got, 1) << r.name;
        }
    }
    // Escape and the close box: the first button where it is the cancel one, else the (hidden) second.
    Confirm()->escape_first = false;
    // The last row, TellUser, left result 2 on the hidden second button, and that is what Escape
    // gives now.
    EXPECT_EQ(Confirm()->EscapeResult(), 2);
}

TEST_F(Shell, LayoutWidthAndTextHeight) {
    // The sizes depend on the font of the machine, so the expected heights and widths are worked
    // out from the box's own message font.
    int line = QFontMetrics(Confirm()->message_font).lineSpacing();
    int text_height = 0, width = 0;
    // Measured inside the hook, when the box has been laid out for the question being asked. The
    // references are filled anew by each dialog below.
    SetModalHook([&](const ModalQuestion&) {
        text_height = Confirm()->RichEditPanel->height();
        width = Confirm()->width();
        return ModalAnswer{0, ""};
    });
    TMain::ShowConfirm(nullptr, "one\r\ntwo", "No", "Yes");
    // CR LF counts as one break, so "one\r\ntwo" is two lines; the panel adds 10 pixels to them.
    EXPECT_EQ(text_height, 2 * line + 10);
    EXPECT_EQ(width, 350) << "a short text still gets the least width";
    std::string wide(40, 'W');
    TMain::ModalDialog(nullptr, "T", wide, "OK", "", false);
    // Beyond the least width of 350 the box is as wide as its longest line plus 35.
    EXPECT_EQ(width, QFontMetrics(Confirm()->message_font).horizontalAdvance(QStr(wide)) + 35);
    // A text wider than the screen: the box is as wide as the work area, never wider.
    TMain::ModalDialog(nullptr, "T", std::string(120, 'W'), "OK", "", false);
    EXPECT_EQ(width, QGuiApplication::primaryScreen()->availableGeometry().width());
    // Back to the shorter text: the empty second caption hides the second button, and the height
    // falls to one line, so nothing stays from the dialog before.
    TMain::ModalDialog(nullptr, "T", wide, "OK", "", false);
    EXPECT_FALSE(Confirm()->SecondButton->isVisibleTo(Confirm()));
    EXPECT_EQ(text_height, line + 10);
    EXPECT_EQ(Confirm()->ImagePanel->width(), 0) << "no picture: the text has the whole width";
    // A wrapped text breaks at LF alone; every line counts, empty ones vanish.
    TMain::ModalDialog(nullptr, "T", "one\ntwo\r\n\r\nthree", "OK", "", false);
    // Split at LF the text gives "one", "two", an empty line and "three"; the empty one is
    // dropped, which leaves three.
    EXPECT_EQ(text_height, 3 * line + 10);
    std::string words;
    for (int i = 0; i < 40; i++) words += "word ";
    TMain::ModalOKDialog(nullptr, "T", words);
    const std::string lines = TMain::ConfirmWrapMessage(words);
    // The LFs in the wrapped text stand for the lines drawn, and the height below must agree with
    // that count.
    int wrapped = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_GT(wrapped, 1) << "wrapped at 400 pixels";
    EXPECT_EQ(text_height, wrapped * line + 10);
    // Lines are wrapped at 400 pixels, so with the 35 around the text the box can reach 435 at
    // most.
    EXPECT_LE(width, 400 + 35);
}

TEST_F(Shell, APictureStandsBesideTheTextAndSetsTheLeastTextHeight) {
    TConfirm* box = Confirm();
    // Data that cannot be read as a picture is refused and leaves the width at 0, so the box is
    // laid out as one without a picture.
    EXPECT_FALSE(box->SetImage(48, 60, "image/bmp", "not a picture"));
    EXPECT_EQ(box->image_width, 0);
    ASSERT_TRUE(box->SetImage(48, 60, "image/bmp", cltest::ImageOf(48, 60, Qt::red, "BMP")));
    int text_height = 0, width = 0;
    QRect text, frame, image;
    SetModalHook([&](const ModalQuestion&) {
        text_height = box->RichEditPanel->height();
        width = box->width();
        // Positions are mapped into the box's own coordinates, since widgets with different
        // parents cannot be compared directly.
        text = QRect(box->message->mapTo(box, QPoint(0, 0)), box->message->size());
        frame = QRect(box->ImagePanel->mapTo(box, QPoint(0, 0)), box->ImagePanel->size());
        image = QRect(box->image->mapTo(box, QPoint(0, 0)), box->image->size());
        return ModalAnswer{1, ""};
    });
    TMain::ModalDialog(nullptr, "About", "one\r\ntwo", "&OK", "", true);
    // The frame is the picture's 48 pixels plus 10.
    EXPECT_EQ(frame.width(), 58);
    EXPECT_LE(text.right(), frame.left()) << "the text beside the picture";
    // The text is only two lines; the picture's 60 plus 5 sets the height here.
    EXPECT_EQ(text_height, 65) << "at least the picture's height + 5";
    EXPECT_GE(width, 350);
    EXPECT_TRUE(frame.contains(image)) << "the picture inside its frame";
    // Two pixels are allowed for rounding when the picture is centred.
    EXPECT_LE(std::abs(image.center().x() - frame.center().x()), 2);
}

TEST_F(Shell, AQuestionWhileAnotherShowsIsAnsweredCancel) {
    // Both start at -1, a result no button gives, so an inner question that was never asked cannot
    // pass for an answered one.
    int inner = -1, inner_ok_cancel = -1;
    std::string title_inside;
    SetModalHook([&](const ModalQuestion& q) {
        // Asks from within the first question, as code that runs while the box is showing would.
        if (inner < 0) {
            title_inside = q.title;
            inner = TMain::ShowConfirm(nullptr, "Again?", "No", "Yes");
            inner_ok_cancel = TMain::ModalDialog(nullptr, "X", "x", "OK", "Cancel", false);
        }
        return ModalAnswer{1, ""};
    });
    EXPECT_EQ(TMain::ShowConfirm(nullptr, "First?", "No", "Yes"), 1);
    // Both kinds of inner question get the cancel result at once, without reaching the hook, while
    // the outer one still gets its own answer of 1.
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(inner_ok_cancel, 2);
    // Had the inner ModalDialog been laid out, the title would now be "X".
    EXPECT_EQ(StdStr(Confirm()->windowTitle()), "Kestrum Confirm") << "the showing box is not laid out again";
    EXPECT_FALSE(showing_modal);
}

TEST_F(Shell, TextPromptAndCheckBinding) {
    std::string value = "start";
    // The hook hands back a text along with result 0; as that is not OK, the text must not reach
    // the value.
    answer(0, "typed");
    EXPECT_FALSE(TMain::ModalTextPrompt(false, value, nullptr, "T", "Name?", "OK", "Cancel", "", nullptr, false, "",
                                        nullptr, false));
    // The old "start" is gone as well, so a caller that wants to keep it after a cancel needs its
    // own copy.
    EXPECT_EQ(value, "") << "Cancel gives an empty text";
    value = "start";
    int edit_height = 0;
    SetModalHook([&](const ModalQuestion&) {
        edit_height = Confirm()->TextPanel->height();
        // The field fills its panel but for 10 pixels and opens with the caller's value in it.
        EXPECT_EQ(Confirm()->edit->width(), Confirm()->TextPanel->width() - 10);
        EXPECT_EQ(StdStr(Confirm()->edit->text()), "start");
        return ModalAnswer{1, "typed"};
    });
    EXPECT_TRUE(TMain::ModalTextPrompt(true, value, nullptr, "T", "Name?", "OK", "Cancel", "", nullptr, false, "",
                                       nullptr, false));
    EXPECT_EQ(value, "typed");
    EXPECT_GT(edit_height, 0);
    // The box is shared, so an echo mode left on it would also hide what is typed into the next
    // prompt.
    EXPECT_EQ(Confirm()->edit->echoMode(), QLineEdit::Normal) << "the password character goes";
    // A ticked check box sets the bound flag, inverted when asked.
    for (bool invert : {false, true}) {
        // The flag starts as the opposite of what is expected, so a call that leaves it alone
        // fails. With invert it starts true and the tick makes it false.
        bool flag = invert;
        // For a question with a check box, the text "ticked" is how the hook's answer ticks it.
        answer(1, "ticked");
        TMain::ShowConfirm(nullptr, "Go?", "No", "Yes", "Remember", &flag, invert);
        EXPECT_EQ(flag, !invert);
        // The flag is a local of this loop; a pointer left in the lasting box would point at a
        // variable that is gone.
        EXPECT_EQ(Confirm()->check1_value, nullptr);
    }
}

TEST_F(Shell, EnterInTheEditFieldAnswersOK) {
    // A real modal run: the key goes to the shown box.
    SetModalHook(nullptr);
    std::string value = "start";
    // The prompt blocks until it is answered, so the keys are queued beforehand and sent from
    // within its event loop.
    QTimer::singleShot(0, [] {
        QTest::keyClicks(Confirm()->edit, "x");
        QTest::keyClick(Confirm()->edit, Qt::Key_Return);
    });
    EXPECT_TRUE(TMain::ModalTextPrompt(false, value, nullptr, "T", "Name?", "&OK", "&Cancel", "", nullptr, false, "",
                                       nullptr, false));
    // The typed "x" lands after the text already there, and Return accepts the result.
    EXPECT_EQ(value, "startx");
    // Escape in the list of a box without modality answers as its cancel button.
    std::vector<std::string> chosen;
    // ComboWindow returns at once and the choice comes later through the callback, with the 7
    // given here handed back as its first argument.
    TMain::ComboWindow(nullptr, "Pick", "Which?", {"one", "two"},
                       [&](int v, const std::string& text) { chosen.push_back(std::to_string(v) + ":" + text); }, 7);
    QTest::keyClick(Confirm()->combo, Qt::Key_Escape);
    // A cancel does not run the callback at all, so a caller hears nothing of it.
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(showing_modal) << "the box ended";
    TMain::ComboWindow(nullptr, "Pick", "Which?", {"one", "two"},
                       [&](int v, const std::string& text) { chosen.push_back(std::to_string(v) + ":" + text); }, 7);
    QTest::keyClick(Confirm()->combo, Qt::Key_Return);
    // Nothing was selected by hand: Return takes the entry that is current on opening, the first.
    EXPECT_EQ(chosen, Calls{"7:one"});
    EXPECT_FALSE(showing_modal);
}

TEST_F(Shell, BlockingBoxHoldsWindowsBackAndTheListBoxAnswers) {
    auto a = form("A"), b = form("B");
    std::vector<std::string> chosen;
    // The callback runs on the later click and writes to chosen by reference, so chosen has to
    // live until the box has ended.
    TMain::ComboWindow(nullptr, "Pick", "Which?", {"one", "two"},
                       [&](int v, const std::string& text) { chosen.push_back(std::to_string(v) + ":" + text); }, 7);
    TConfirm* box = Confirm();
    EXPECT_TRUE(showing_modal);
    EXPECT_TRUE(box->isVisible());
    EXPECT_GT(box->ComboPanel->height(), 0);
    EXPECT_EQ(box->combo->currentIndex(), 0);
    // While it shows: a question is answered 2 and the box stays as it is; windows wait.
    answer(1);
    EXPECT_EQ(TMain::ShowConfirm(nullptr, "Other?", "No", "Yes"), 2);
    // The question was turned away before the hook, so nothing was recorded.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(StdStr(box->windowTitle()), "Pick");
    main->SetActivePage(b.get());
    main->SetActivePage(a.get());
    EXPECT_FALSE(a->isVisible());
    // Waiting windows are kept in the order they were asked for, b before a, and neither is shown
    // yet.
    EXPECT_EQ(main->waiting_to_be_showed, (std::vector<TForm*>{b.get(), a.get()}));
    box->combo->setCurrentIndex(1);
    // One click does it all: the callback gets the choice, the modal state ends, the box hides and
    // the waiting windows appear.
    box->FirsIButton->click();
    EXPECT_EQ(chosen, Calls{"7:two"});
    EXPECT_FALSE(showing_modal);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    EXPECT_TRUE(main->waiting_to_be_showed.empty());
    // The OK box: one button; its answer ends the state the same way.
    TMain::OkWindow("Note", "Saved");
    EXPECT_TRUE(showing_modal);
    EXPECT_FALSE(box->SecondButton->isVisibleTo(box));
    box->FirsIButton->click();
    EXPECT_FALSE(showing_modal);
    // The OK box must not run the callback left from the list box before it, so the count stays at
    // one.
    EXPECT_EQ(chosen.size(), 1u);
}

// ---- Activation, Esc and the window that takes over.

TEST_F(Shell, EscCancelsTheWindowsRequestsAndKeepsItOpen) {
    // The request needs a host to go to; the fake loop carries it, so no server has to answer.
    main->SetMivraHost("127.0.0.1", 9, proxy_settings{}, connection_settings{});
    auto w = form("W");
    main->OpenWindow(w.get());
    auto* bar = new IStatusBar(w.get());
    Calls seen;
    // The request is made for the status bar, a child of the window, which ties it to that window.
    // An empty header in the reply marks a failure.
    main->Get("&cmd=cmd_x", bar, {[](void* c, const std::string& h, const std::string& b) {
                                      static_cast<Calls*>(c)->push_back((h.empty() ? "fail:" : "ok:") + b);
                                  },
                                  &seen});
    // The key is passed by reference, and setting it to 0 tells the caller that it has been dealt
    // with.
    char key = 27;
    w->OnKeyPress(key);
    EXPECT_EQ(key, 0) << "the window does not close";
    // Runs the calls the loop has put off, so the reply to the cancelled request is in before it
    // is checked.
    loop.run_deferred();
    EXPECT_EQ(seen, Calls{"fail:Canceled"});
    // An index of 0 or more means the window is still registered; a negative one means it is not.
    EXPECT_GE(main->RegistryIndex(w.get()), 0);
}

TEST_F(Shell, PreHideCheckShowsTheLastActiveButNeverTheHiddenMainWindow) {
    auto a = form("A"), b = form("B");
    main->OpenWindow(a.get());
    main->OpenWindow(b.get());
    // The order of opening is the order of use here, so with all three hidden the main window is
    // the first choice to come back.
    main->OpenWindow(menu.get());  // used last
    for (QWidget* f : {static_cast<QWidget*>(a.get()), static_cast<QWidget*>(b.get()), static_cast<QWidget*>(menu.get())})
        f->hide();
    main->PreHideCheck(b.get());
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // Tells the controller that the main window was hidden on purpose. It is then passed over, and
    // since b is the one being hidden, a is what remains.
    main->HidingMainMenu();
    main->PreHideCheck(b.get());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(a->isVisible());
    // A modal dialog that vanished does not steal the focus.
    auto gone = form("Gone");
    // The dialog was never shown, which stands for one that vanished: the modal state holds, yet
    // the check must not bring the dialog up.
    main->ShowingModal4(true, false, false, gone.get(), nullptr);
    EXPECT_TRUE(main->ModalCheck());
    EXPECT_FALSE(gone->isVisible());
    main->ShowingModal(false, nullptr);
    EXPECT_FALSE(main->ModalCheck());
}

// ---- Closing.

TEST_F(Shell, ClosingByTheWindowsOwnRules) {
    auto* w = main->OpenUserWindow(U(1, 5), false);
    // Unsent changes are what make the window ask before it closes.
    w->changes_made = true;
    answer(2);
    EXPECT_FALSE(main->CloseWindow(w)) << "Cancel Close keeps it";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Kestrum Confirm|Message has not been sent");
    // The refused close must leave the window registered, as the forced close below still needs
    // it.
    EXPECT_GE(main->RegistryIndex(w), 0);
    asked.clear();
    EXPECT_TRUE(main->CloseWindow2(w, true)) << "a forced close asks nothing";
    EXPECT_TRUE(asked.empty());
    EXPECT_LT(main->RegistryIndex(w), 0);
    EXPECT_EQ(main->current_page, menu.get()) << "the last window leaves the main window current";

    // Not registered: false, but it leaves the waiting list.
    auto loose = form("Loose");
    // Put into the waiting list directly, without being opened, so it waits but is not registered.
    main->waiting_to_be_showed.push_back(loose.get());
    EXPECT_FALSE(main->CloseWindow(loose.get()));
    EXPECT_TRUE(main->waiting_to_be_showed.empty());

    // The close timer refuses the window a modal dialog belongs to.
    auto owner = form("Owner");
    main->OpenWindow(owner.get());
    // The last argument names the window the dialog belongs to; as long as the state lasts, that
    // window may not be closed by the timer.
    main->ShowingModal4(true, false, false, Confirm(), owner.get());
    main->CloseWindowSoon(owner.get());
    EXPECT_TRUE(main->close_soon.empty());
    main->ShowingModal(false, nullptr);
    main->CloseWindowSoon(owner.get());
    EXPECT_TRUE(main->close_timer->isActive());
    // Called directly, so the test does not have to wait for the timer to run out.
    main->WindowCloseTimerCall();
    EXPECT_LT(main->RegistryIndex(owner.get()), 0);
    EXPECT_FALSE(main->close_timer->isActive());
    // The test's unique_ptr owns this form, so the controller must not delete it as well.
    EXPECT_TRUE(owner->isHidden()) << "a window of type 0 is kept, hidden";
}

TEST_F(Shell, ClosingATalkSavesAndTellsAboutTheTranscriptOnce) {
    // With transcripts on, either of the two talks could bring the notice, so closing both shows
    // whether it is held to one.
    Prefs().talk_transcripts = 1;
    main->NewTalkWindow(1, 8, U(1, 5));
    main->NewTalkWindow(1, 9, U(1, 6));
    ASSERT_EQ(main->windows.size(), 2u);
    // Both talks share one saved placement, so they get the same size and it does not matter which
    // is saved last.
    for (const ui::window& w : main->windows) w.form->resize(420, 300);
    local_prefs block;
    // The block is a local and is registered by pointer, so it has to be taken out again before
    // the test ends.
    TMain_Menu::SetLocalPrefsBlock(&block);
    answer(1);
    ASSERT_TRUE(main->CloseAllWindows(1));
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    EXPECT_EQ(block.talk_window.width, 420) << "the shared talk placement was saved";
    // Before login the wrapped notice is asked at once.
    int notices = 0;
    // Each match adds 1, over everything asked while closing. Without UseIM no notice is expected.
    for (const std::string& a : asked) notices += a.find("|A talk transcript") != std::string::npos;
    EXPECT_EQ(notices, Prefs().UseIM() ? 1 : 0);
}

TEST_F(Shell, TheLanguageRefreshAndTheFindDialogFollowTheRegisteredWindows) {
    answer(1);  // closing the talk tells of its transcript
    main->NewTalkWindow(1, 8, U(1, 5));
    TTalk* talk = qobject_cast<TTalk*>(main->windows.back().form);
    ASSERT_NE(talk, nullptr);
    // The recorded find dialog calls name the form, so it gets a fixed name to compare with.
    talk->setObjectName("Talk");
    // This window lives on the stack while the controller outlives the test body, so it has to be
    // closed, and so unregistered, before the end.
    TKSStatus status_box;
    main->OpenWindow(&status_box);
    auto plain = form("Plain");
    main->OpenWindow(plain.get());
    // Wrong texts are put in first; only a refresh that really writes them can bring the proper
    // ones back.
    status_box.button->setText("stale");
    talk->RefreshButton->setText("stale");
    main->LangFixWindows();
    EXPECT_EQ(StdStr(talk->RefreshButton->text()), "&Check for new messages") << "plain forms refresh themselves";
    EXPECT_EQ(StdStr(status_box.button->text()), "Cancel Request") << "the status box's texts come back";

    // The field is a child of the talk, so closing the talk is what would leave the search without
    // its field.
    auto* field = new QLineEdit(talk);
    field->setObjectName("field");
    // The list of calls is shared between tests, so older entries are dropped first.
    FindDialogCalls().clear();
    MyFindDialog(field);
    ASSERT_TRUE(main->CloseWindow(plain.get()));
    EXPECT_EQ(FindDialogCalls(), Calls{"field"}) << "the search is on another window";
    ASSERT_TRUE(main->CloseWindow(talk));
    // Closing the plain window added nothing; closing the talk adds the one call that ends the
    // search on it.
    EXPECT_EQ(FindDialogCalls(), (Calls{"field", "CloseIfSearchFormIs(Talk)"}));
    main->CloseWindow(&status_box);
}

TEST_F(Shell, ALanguageChangeReachesTheRegisteredWindowsUntilTheControllerGoes) {
    answer(1);  // closing the talk tells of its transcript
    main->NewTalkWindow(1, 8, U(1, 5));
    TTalk* talk = qobject_cast<TTalk*>(main->windows.back().form);
    ASSERT_NE(talk, nullptr);
    TKSStatus status_box;
    main->OpenWindow(&status_box);
    talk->RefreshButton->setText("stale");
    status_box.button->setText("stale");
    // The value is global, so it is kept here and put back at the end.
    const int created = lang_created();
    lang_set_created(1);  // the normal start: the change runs over its windows
    EXPECT_EQ(StdStr(talk->RefreshButton->text()), "&Check for new messages");
    EXPECT_EQ(StdStr(status_box.button->text()), "Cancel Request");
    // Both windows leave the registry before the controller is destroyed, so it holds no pointer
    // to the local status box.
    ASSERT_TRUE(main->CloseWindow(talk));
    main->CloseWindow(&status_box);
    main.reset();
    // There is nothing to compare: the change must simply run through without calling into the
    // destroyed controller.
    lang_changed();  // the controller's part left with it
    main = std::make_unique<TMainForm>(*context);
    lang_set_created(created);
}

// ---- Openers.

TEST_F(Shell, MessageWindowOpeners) {
    user u = U(1, 5);
    u.display = "Bo";
    auto* one = main->OpenUserWindow(u, true);
    auto* two = main->OpenUserWindow(u, true);
    EXPECT_NE(one, two) << "every call makes a new window";
    // The windows are looked up by index because the type is kept in the registry entry, not in
    // the form; message windows have type 10.
    for (auto* w : {one, two}) EXPECT_EQ(main->windows[static_cast<size_t>(main->RegistryIndex(w))].wind_type, 10);
    EXPECT_EQ(StdStr(one->windowTitle()), "Message To Bo");
    EXPECT_FALSE(one->chat_mode) << "an ordinary user: no chat mode by default";
    // A user-group record through OpenUserWindow is judged and addressed as a user.
    user g = u;
    // The same ids with only the flag changed, so a difference in the window could come from
    // nothing else.
    g.is_user_group = true;
    auto* as_user = main->OpenUserWindow(g, true);
    EXPECT_FALSE(as_user->to_ugroup);
    EXPECT_FALSE(as_user->to.is_user_group);
    // Set after the user windows were opened and before the group one; as_user is looked at again
    // below and must still have -1.
    Controller().ser.default_filter = 3;
    auto* group = main->OpenUGroupWindow(1, 40, "Team");
    EXPECT_TRUE(group->to_ugroup);
    EXPECT_EQ(group->filter_index, 3);
    EXPECT_EQ(as_user->filter_index, -1) << "only the user-group window takes the filter";
    main->SetMivraHost("127.0.0.1", 9, proxy_settings{}, connection_settings{});
    // The blank window takes its host from the main host id, so a number unlike the others in this
    // test shows where it came from.
    main->cons->SetMainHid(4);
    auto* blank = main->OpenBlankUserWindow();
    EXPECT_EQ(blank->to.hid, 4);
    EXPECT_EQ(blank->to.uid, -3);
    EXPECT_EQ(blank->to.display, "");
    auto* details = main->OpenUserDetailsWindow(u);
    EXPECT_TRUE(details->details_shown);
    auto* text = main->OpenUserWindowWithText(u, "hello");
    EXPECT_EQ(text->text, "hello");
    main->NewBroadcast();
    // New windows are added at the end of the list, so the last entry is the one just opened.
    EXPECT_EQ(StdStr(main->windows.back().form->windowTitle()), "Send Broadcast Message");
}

TEST_F(Shell, TheBroadcastMenuCommandOpensTheBroadcastWindow) {
    // Here the real main menu is made, not the fixture's plain form, since the command is an
    // action inside it.
    QAction* command = Main_Menu()->findChild<QAction*>("BroadcastNewMessage1");
    ASSERT_NE(command, nullptr);
    command->trigger();
    // Freed before the checks: the broadcast window belongs to the controller and must outlast the
    // menu that opened it.
    FreeMain_Menu();
    ASSERT_EQ(main->windows.size(), 1u);
    EXPECT_EQ(StdStr(main->windows.back().form->windowTitle()), "Send Broadcast Message");
}

TEST_F(Shell, OneTalkWindowPerHostAndTalk) {
    main->NewTalkWindow(1, 8, U(1, 5));
    main->NewTalkWindow(1, 8, U(1, 5));
    EXPECT_EQ(main->windows.size(), 1u) << "asking again brings the same window up";
    // The same talk number on another host is another talk, so host and talk together decide
    // whether a window is reused.
    main->NewTalkWindow(2, 8, U(2, 5));
    ASSERT_EQ(main->windows.size(), 2u);
    auto* t = qobject_cast<TTalk*>(main->windows.back().form);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->hid, 2);
    EXPECT_TRUE(t->connected);
    // Talk windows are registered as type 3, unlike the 10 of message windows.
    EXPECT_EQ(main->windows.back().wind_type, 3);
}

}  // namespace
