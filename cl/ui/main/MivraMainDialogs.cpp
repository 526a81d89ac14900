// The shared question box: every question, warning and prompt fills the
// one TConfirm, lays it out, centres it and shows it, and keeps the
// application-wide modal state while it shows.
#include "ui/main/MivraMain.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <algorithm>

namespace cl::TMain {

using ui::Main;
using ui::Login;
using ui::TLoginForm;
using ui::TMainForm;

namespace {
// ComboWindow's pending callback and value; the last layout's edit-or-list choice.
std::function<void(int, const std::string&)> combo_callback;
// Given back unchanged as the callback's first argument. Callback and value are a single slot, so
// a second ComboWindow before the first is answered replaces both.
int combo_value = 0;
// Written by FormatConfirmWindow2 when it gets values and read by ComboCallback; a question
// without values leaves it as it was.
bool used_edit = false;

// The lines of a question: the fields between runs of CR and LF (a wrapped
// text breaks at LF alone); no line is empty.
std::vector<std::string> Lines(const std::string& text) {
    // Empty fields are dropped, so a blank line inside a question's text does not show: "One", an
    // empty line and "Two" become two lines.
    StringArray out;
    Tokenize(text, "\r\n", out);
    return out;
}

// Switches the modal state through the main form or, when there is none, through the bare flag.
// Switching it off also posts whatever was held back while a question showed. These run from the
// event loop, after the present caller has returned. with_owner has an effect only when switching
// on.
void SetModal(bool on, bool show_next, QWidget* dialog, bool with_owner) {
    if (TMainForm* m = Main()) {
        if (on && !with_owner) m->ShowingModal4(true, show_next, false, dialog, nullptr);
        else m->ShowingModal(on, show_next, dialog);
    } else {
        showing_modal = on;
    }
    // A question about trust held back while the window showed is asked after it.
    if (!on && TMain_Menu::WaitingQuestions() > 0)
        QTimer::singleShot(0, qApp, [] { TMain_Menu::AskWaitingQuestions(); });
    // So is a session end that came while it showed, once its caller is done.
    if (TLoginForm* login = Login(); !on && login && login->session_end_held)
        QTimer::singleShot(0, qApp, [] {
            // Looked up and tested again, because by the time the event loop gets here the login
            // form may be gone or the held session end already dealt with.
            if (TLoginForm* l = Login(); l && l->session_end_held) l->SessionEnd();
        });
}

// The caption's width plus 16, but at least 50: a caption 20 wide gives 50, one 60 wide gives 76.
int ButtonWidth(const QPushButton* b) {
    return std::max(50, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 16);
}

std::string Title() { return ProgramName() + " " + alang_get("Confirm"); }

// The box's settings for a question of the wrappers' table.
void Buttons(TConfirm* box, int first, int second, bool focus_first, bool first_is_cancel,
             bool trust_question = false) {
    // The number each button answers with. Questions such as ShowConfirm give the first button 2
    // and the second 1, while prompts and notices give the first button 1. In both, 1 means go
    // ahead.
    box->FirsIButton->ModalResult = first;
    box->SecondButton->ModalResult = second;
    box->focus_first = focus_first;
    box->escape_first = first_is_cancel;
    box->second_needs_click = trust_question;
}

// The box is shared, so the last question's second check would come back: the layout opens that
// check's panel whenever check2_value is set.
void NoSecondCheck(TConfirm* box) {
    box->check2_caption.clear();
    box->check2_value = nullptr;
}

// The panels placed by their sizes, the edit field and list as wide as their panels less 10.
void Arrange(TConfirm* box) {
    // The box comes first and the panels inside it after, since a panel's children can be placed
    // only once the panel has its own size.
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(box->Panel1),
                       static_cast<QWidget*>(box->ImagePanel), static_cast<QWidget*>(box->MessageBox2),
                       static_cast<QWidget*>(box->RichEditPanel)})
        AlignChildren(w);
    box->edit->resize(box->TextPanel->width() - 10, box->edit->height());
    box->combo->resize(box->ComboPanel->width() - 10, box->combo->height());
    box->CenterImage();
}

// Picks the window to centre on: the owner, the current page, the main menu when logged in, the
// login form, then the main form. The result can be null, and the box is then not centred.
QWidget* CentringWindow(QWidget* owner) {
    if (owner) return owner;
    TMainForm* m = Main();
    if (m && m->current_page) return m->current_page;
    TLoginForm* login = Login();
    if (login && login->LoggedIn && m && m->main_menu) return m->main_menu;
    if (login) return login;
    return m;
}
}  // namespace

// Fills the shared box, measures its parts and sizes it to fit. Kind 0 has no first check or radio
// buttons, 1 to 8 show the first check, 9 and up the radio buttons. One value opens the edit
// field, two or more the list. Captions, and check2_value where used, must be set before the call,
// since the layout reads them.
void FormatConfirmWindow2(TConfirm* box, QWidget* owner, const std::string& title,
                          const std::vector<std::string>& lines, const std::string& first, const std::string& second,
                          bool second_check, int kind, bool picture, const std::vector<std::string>& values) {
    LogDebug("FormatConfim(%s)", owner ? StdStr(owner->windowTitle()).c_str() : "(NULL)");
    box->otc = kind;
    box->DoLang(true);
    LogDebug("Formating confirm:");
    for (size_t i = 0; i < lines.size(); i++) LogDebug("Line %d={%s}", static_cast<int>(i), lines[i].c_str());
    SetWidth(box->ImagePanel, picture ? box->image_width + 10 : 0);
    // Without a picture no frame: a group box keeps its frame's width at 0.
    box->ImagePanel->setVisible(picture);
    box->SetClientSize(box->width(), 400);
    // A strip that this question does not need gets height 0 and so takes no room; the strips that
    // stay open are counted into the box's height further down.
    box->Check2Panel->resize(box->Check2Panel->width(), second_check || box->check2_value ? 22 : 0);
    box->Check1Panel->resize(box->Check1Panel->width(), kind >= 1 && kind <= 8 ? 22 : 0);
    box->RadioPanel->resize(box->RadioPanel->width(), kind >= 9 ? 70 : 0);
    box->message->clear();
    box->SecondButton->setText(QStr(second));
    box->FirsIButton->setText(QStr(first));
    box->FirsIButton->resize(ButtonWidth(box->FirsIButton), box->FirsIButton->height());
    QFontMetrics fm(box->message_font);
    std::string joined;
    int widest = 0;
    for (const std::string& line : lines) {
        joined += line + "\r\n";
        widest = std::max(widest, fm.horizontalAdvance(QStr(line)));
    }
    box->message->setFont(box->message_font);
    // Cuts the final line break. With no lines the subtraction wraps round to a huge count, and
    // substr then simply returns the whole empty string.
    std::string shown = joined.substr(0, joined.size() - 2);
    box->message->setPlainText(QStr(shown));
    QPushButton* one = box->FirsIButton;
    QPushButton* two = box->SecondButton;
    // The buttons' row as high as their font needs (25 at 2 in a 28 row at
    // the forms' own; a larger font moved them down with its scaling).
    const int button_height = FontRowHeight(one, 25);
    for (QPushButton* b : {one, two}) b->resize(b->width(), button_height);
    box->ButtonPanel->resize(box->ButtonPanel->width(), one->y() + button_height + 1);
    // Placed only after the first button has its new width, as it stands 8 to the right of it.
    two->move(one->x() + one->width() + 8, two->y());
    int right;
    // An empty second caption makes a one-button box; right then ends 8 past the first button.
    if (!second.empty()) {
        two->resize(ButtonWidth(two), two->height());
        two->setVisible(true);
        right = two->x() + two->width() + 8;
    } else {
        two->setVisible(false);
        right = one->x() + one->width() + 8;
    }
    // The text's widest line with the picture's panel beside it; checks and radio buttons can only
    // raise this.
    int needed = (picture ? box->ImagePanel->width() : 0) + widest;
    QFontMetrics cm(box->ConnectionMessagesCheck->font());
    if (kind == 8) {
        needed = std::max(needed, cm.horizontalAdvance(QStr(box->check1_caption)) + 10);
        if (box->check2_value) needed = std::max(needed, cm.horizontalAdvance(QStr(box->check2_caption)) + 10);
    }
    if (kind >= 9)
        for (QRadioButton* r : {box->Radio1, box->Radio2, box->Radio3})
            needed = std::max(needed, QFontMetrics(r->font()).horizontalAdvance(r->text()) + 10);
    // A check box below the text shows its caption whole, its margin on
    // either side.
    auto check_needs = [](QWidget* c) { return c->x() + CheckBoxWidth(c) + c->x(); };
    int checks = 0;
    if (kind == 8) {
        box->ConnectionMessagesCheck->setText(QStr(box->check1_caption));
        checks = check_needs(box->ConnectionMessagesCheck);
        if (box->check2_value) box->GiveAlertsCheck->setText(QStr(box->check2_caption));
    }
    if (second_check || box->check2_value) checks = std::max(checks, check_needs(box->GiveAlertsCheck));
    // The widest demand wins, with 350 as the least. A text 200 wide without picture or checks
    // asks for 235 and gets 350; one 500 wide gets 535, provided the buttons need less.
    int width = std::max({right + 20, needed + 35, checks, 350});
    // Three lines at a spacing of 15 make 55. Beside a picture 64 high, the area grows to 69.
    int text_height = fm.lineSpacing() * static_cast<int>(lines.size()) + 10;
    if (picture) text_height = std::max(text_height, box->image_height + 5);
    box->TextPanel->resize(width, 0);
    box->ComboPanel->resize(width, 0);
    // The list keeps its entries from one question to the next, so it is emptied even when this
    // question has no values.
    box->combo->clear();
    if (values.size() == 1) {
        box->TextPanel->resize(width, box->edit->height() + 8);
        box->edit->setText(QStr(values[0]));
        used_edit = true;
    } else if (values.size() >= 2) {
        box->ComboPanel->resize(width, box->combo->height() + 8);
        for (const std::string& v : values) box->combo->addItem(QStr(v));
        box->combo->setCurrentIndex(0);
        used_edit = false;
    }
    // The strips take what they need; the text area is then exactly the text's height.
    box->SetClientSize(width, 400);
    Arrange(box);
    // At the trial height of 400 the text area gets what the strips leave over. If it is 280 high,
    // the strips take 120, and a text of 55 gives a final height of 175.
    int others = 400 - box->RichEditPanel->height();
    box->SetClientSize(width, text_height + others);
    Arrange(box);
    FitToDesktop(box);
    QWidget* w = CentringWindow(owner);
    if (w) {
        LogDebug("w=%d,%d,%d,%d,[%s]", w->x(), w->y(), w->width(), w->height(), StdStr(w->windowTitle()).c_str());
        int cx = w->x() + w->width() / 2, cy = w->y() + w->height() / 2;
        LogDebug("cx=%d cy=%d", cx, cy);
        CentreOnWindow(box, w);
    }
    // Narrowed to the work area, the box's panels follow it, and the text wraps inside.
    Arrange(box);
    box->setWindowTitle(QStr(title));
}

// Lays out the shared box for a plain question. As it passes no values, neither the edit field nor
// the list opens.
void FormatConfirmWindow(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                         const std::string& second, bool second_check, int kind, bool picture) {
    LogDebug("FomatConfirmWindow {%s,%s}", owner ? StdStr(owner->windowTitle()).c_str() : "", text.c_str());
    FormatConfirmWindow2(Confirm(), owner, title, Lines(text), first, second, second_check, kind, picture, {});
}

// Shows the box as already laid out and waits for the answer. A question already showing gives 2
// at once. The modal state switched on here is left on: ModalDialog and ModalTextPrompt switch it
// off after they have the result, and a new caller must do the same.
int ShowModalDialog(QWidget* owner) {
    if (showing_modal) {
        LogError("already showing modal window");
        return 2;
    }
    TConfirm* box = Confirm();
    box->modal = true;
    if (owner) {
        // The owner is restored and raised before the box shows, so that the box comes up over it
        // and not the other way round.
        if (TLoginForm* login = Login()) login->RestoreWindow(owner);
        owner->raise();
    }
    box->can_resize = false;
    if (Login()) SetModal(true, false, box, owner != nullptr);
    bool owner_on_top = owner && (owner->windowFlags() & Qt::WindowStaysOnTopHint);
    // An owner that stays on top could cover the question, so it gives up that place until the
    // answer is in and then gets it back.
    if (owner_on_top) MakeNotTopMost(owner);
    LogDebug("pre show modal");
    MakeNotTopMost(box);
    int result;
    ModalQuestion q{"question", StdStr(box->windowTitle()), StdStr(box->message->toPlainText()), ""};
    if (auto answer = AskModalHook(q)) {
        // The hook answers in place of the user: the box is set up as its showing would.
        box->FormShow();
        // An open text panel means a prompt, and the hook's text goes into the edit field.
        // Otherwise the text "ticked" ticks the first check box.
        if (box->TextPanel->height() > 0) box->edit->setText(QStr(answer->text));
        else if (answer->text == "ticked") box->ConnectionMessagesCheck->setChecked(true);
        // Whatever the hook answers other than 1 counts as 2.
        result = answer->result == 1 ? 1 : 2;
    } else {
        result = MyShowModal(box);
    }
    LogDebug("post show modal");
    if (owner_on_top) MakeTopMost(owner, false);
    if (Login()) box->can_resize = true;
    return result;
}

// The whole run of a question: layout, showing, modal state off again. The button results and
// check settings are not touched here, so the caller sets them first. The early return comes
// before the layout, so the question now on screen is not overwritten; its 2 looks the same as a
// button that answers 2.
int ModalDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                const std::string& second, bool second_check, int kind, bool picture) {
    if (showing_modal) return 2;
    LogDebug("Modal Dialog Start {%s}", text.c_str());
    FormatConfirmWindow(owner, title, text, first, second, second_check, kind, picture);
    int result = ShowModalDialog(owner);
    if (Login()) {
        // Undoes the switch made in ShowModalDialog, under the same test for a login form.
        SetModal(false, true, nullptr, true);
        LogDebug("Modal Dialog End");
    }
    return result;
}

int NoticeDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                 const std::string& second, bool second_check, int kind, bool focus_first, bool trust_question) {
    // Tested here as well as in ModalDialog, because the next line already writes to the shared
    // box.
    if (showing_modal) return 2;
    Buttons(Confirm(), 2, 1, focus_first, true, trust_question);
    return ModalDialog(owner, title, text, first, second, second_check, kind, false);
}

int ModalDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                const std::string& second, bool picture) {
    return ModalDialog(owner, title, text, first, second, false, 0, picture);
}

// Asks a question with an optional check box: a null check gives kind 0 and none, otherwise kind 8
// shows check_text. The first button and a question that could not be asked both give 2; the
// second button gives 1.
int ConfirmTitled(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                  const std::string& second, const std::string& check_text, bool* check, bool invert) {
    if (showing_modal) return 2;
    TConfirm* box = Confirm();
    Buttons(box, 2, 1, true, true);
    NoSecondCheck(box);
    box->check1_caption = check_text;
    box->check1_value = check;
    box->check1_invert = invert;
    int result = ModalDialog(owner, title, text, first, second, false, check ? 8 : 0, false);
    box->check1_value = nullptr;  // the caller's flag does not outlive the question
    return result;
}

int ShowConfirm(QWidget* owner, const std::string& text, const std::string& first, const std::string& second,
                const std::string& check_text, bool* check, bool invert) {
    return ConfirmTitled(owner, Title(), text, first, second, check_text, check, invert);
}

int ShowConfirm(QWidget* owner, const std::string& text, const std::string& first, const std::string& second) {
    return ShowConfirm(owner, text, first, second, "", nullptr, false);
}

// The first button keeps the window and gives 2, the second gives 1, so a caller goes on and drops
// the changes only on 1.
int ShowConfirm(QWidget* owner) {
    return ShowConfirm(owner, alang_get("Changes have not been saved"), alang_get("&Cancel Close"),
                       alang_get("&Don't Save"));
}

// Kind 9 opens the radio strip. The three captions are set before the layout because their widths
// count towards the box's width. The caller's pointer is dropped after the answer, as with the
// check in ConfirmTitled.
int ShowConfirmRadio(QWidget* owner, const std::string& text, const std::string& first, const std::string& second,
                     const std::string& radio1, const std::string& radio2, const std::string& radio3, int* radio) {
    if (showing_modal) return 2;
    TConfirm* box = Confirm();
    Buttons(box, 2, 1, true, true);
    NoSecondCheck(box);
    box->check1_value = nullptr;
    box->Radio1->setText(QStr(radio1));
    box->Radio2->setText(QStr(radio2));
    box->Radio3->setText(QStr(radio3));
    box->radio_value = radio;
    int result = ModalDialog(owner, Title(), text, first, second, false, 9, false);
    box->radio_value = nullptr;
    return result;
}

// Here the first button gives 1 and the second 2, the reverse of ShowConfirm. A box already on
// screen, a notice included, gives 0, which callers can tell from a cancel.
int ShowOKCancel(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                 const std::string& second) {
    TConfirm* box = Confirm();
    if (box->isVisible()) return 0;
    Buttons(box, 1, 2, true, false);
    NoSecondCheck(box);
    box->check1_value = nullptr;
    return ModalDialog(owner, title, text, first, second, false);
}

// The text is broken to a width of 400 before the layout, which measures lines but does not break
// them itself.
void ModalOKDialog(QWidget* owner, const std::string& title, const std::string& text) {
    ModalDialog(owner, title, ConfirmWrapMessageToWidth(text, 400), "OK", "", false);
}

// Asks for a line of text, with value as the first content of the edit field. Accepting puts the
// typed text in value; any other answer empties it and returns false. If another question is
// showing, it returns false and leaves value as it was.
bool ModalTextPrompt(bool password, std::string& value, QWidget* owner, const std::string& title,
                     const std::string& text, const std::string& first, const std::string& second,
                     const std::string& check_text, bool* check, bool check_invert, const std::string& check2_text,
                     bool* check2, bool check2_invert) {
    if (showing_modal) return false;
    TConfirm* box = Confirm();
    // Both captions and check2_value go in before the layout, which measures them and opens the
    // second check by its pointer; the first check is opened by kind 8 instead.
    box->check2_caption = check2_text;
    box->check2_value = check2;
    box->check1_caption = check_text;
    FormatConfirmWindow2(box, owner, title, Lines(text), first, second, false, check ? 8 : 0, false, {value});
    box->check1_value = check;
    box->check1_invert = check_invert;
    box->check2_invert = check2_invert;
    Buttons(box, 1, 2, true, false);
    if (password) box->edit->setEchoMode(QLineEdit::Password);
    int result = ShowModalDialog(owner);
    // The box is shared, so the hidden entry of a password must not carry over to the next prompt.
    box->edit->setEchoMode(QLineEdit::Normal);
    box->check1_value = nullptr;
    box->check2_value = nullptr;
    value = result == 1 ? StdStr(box->edit->text()) : "";
    // Emptied once read, so the typed text, perhaps a password, does not stay in the shared field.
    box->edit->clear();
    SetModal(false, true, nullptr, true);
    return result == 1;
}

namespace {
// The blocking boxes: shown without modality, every other window disabled.
void ShowBlocking(TConfirm* box, QWidget* owner, const std::string& title, const std::string& text,
                  const std::vector<std::string>& values, void (*callback)(void*, int), bool first_is_cancel) {
    Buttons(box, 1, 2, true, first_is_cancel);
    // Not modal: ShowBlocking returns as soon as the box shows, and the answer comes later through
    // the callback.
    box->modal = false;
    box->callback = callback;
    box->callback_data = nullptr;
    NoSecondCheck(box);
    box->check1_value = nullptr;
    FormatConfirmWindow2(box, owner, title, Lines(text), alang_get("&OK"), "", false, 0, false, values);
    SetModal(true, true, box, true);
    box->show();
    if (TMainForm* m = Main()) {
        // With no modal loop to hold off input, the other windows are disabled instead.
        // EndBlocking enables them again, so each answer has to end there.
        m->EnableAll(false);
        m->FocusModalWindow();
    }
}

// Takes down what ShowBlocking put up: the box is hidden, the windows are enabled, and only then
// does the modal state end, which lets held questions through.
void EndBlocking(TConfirm* box) {
    if (TMainForm* m = Main()) m->PreHideCheck(box);
    box->hide();
    if (TMainForm* m = Main()) m->EnableAll(true);
    SetModal(false, true, nullptr, true);
}
}  // namespace

void ConfirmSetCheckboxValues(ok_message_type notice) {
    LogStep("ConfirmSetCheckboxValues(%s,%p)", notice.check_caption.c_str(), static_cast<void*>(notice.check_value));
    // A notice without a flag leaves the first check's settings in the box as they are.
    if (!notice.check_value) return;
    TConfirm* box = Confirm();
    box->check1_caption = notice.check_caption;
    box->check1_value = notice.check_value;
    box->check1_invert = notice.check_inverted;
}

// Shows a queued notice and returns at once. The answer goes to OKMessageCallback1 for queue 1 and
// to OKMessageCallback2 for any other number. The steps follow ShowBlocking, but the notice brings
// its own buttons and checks, and focus_it decides whether it takes the focus.
void ShowNotice(const ok_message_type& notice, int queue, bool focus_it) {
    TConfirm* box = Confirm();
    // Closing the box answers as the notice's default button, never as the other.
    Buttons(box, 1, 2, notice.focus_first, notice.first_is_default, notice.ask_user);
    box->modal = false;
    box->callback = queue == 1 ? [](void*, int result) { TMain_Menu::OKMessageCallback1(result); }
                               : [](void*, int result) { TMain_Menu::OKMessageCallback2(result); };
    box->callback_data = nullptr;
    NoSecondCheck(box);
    // A friend's notice: its option box acts on that friend.
    if (queue == 2 && (notice.friend_uid > 0 || notice.friend_uid == kEmailUid)) {
        user key;
        key.hid = notice.friend_hid;
        key.uid = notice.friend_uid;
        key.display = notice.friend_name;
        // The friend may have gone since the notice was queued; the option box is tied only to one
        // that is still found.
        if (const user* f = TMain_Menu::FindFriend(key)) box->SetFriend(*f);
    }
    // Needed before the layout, which measures the check's caption for kind 8.
    ConfirmSetCheckboxValues(notice);
    QWidget* owner = Main_MenuExists() ? static_cast<QWidget*>(Main_Menu()) : nullptr;
    FormatConfirmWindow2(box, owner, notice.caption, Lines(notice.text), notice.button1_caption,
                         notice.button2_caption, notice.give_alerts_option, notice.option_check, false, {});
    ConfirmSetCheckboxValues(notice);
    if (TMainForm* m = Main()) m->ShowingModal4(true, true, false, box, nullptr);
    else showing_modal = true;
    box->show();
    // A notice that does not take the focus is put on top instead, so that it is not hidden behind
    // the window in use.
    if (!focus_it) MakeTopMost(box, false);
    if (TMainForm* m = Main()) {
        m->EnableAll(false);
        m->SetReFocus(true);
        if (focus_it) m->FocusModalWindow();
    }
}

// The notices' counterpart of EndBlocking, with the same order of steps; only show_next differs.
void HideNotice() {
    TConfirm* box = Confirm();
    if (TMainForm* m = Main()) m->PreHideCheck(box);
    box->hide();
    if (TMainForm* m = Main()) m->EnableAll(true);
    // The queue's answer calls the display next.
    SetModal(false, false, nullptr, true);
}

// A message with a single OK button that does not hold up the caller. Closing the box counts as
// the first button, and OkWindowCallback then takes it down.
void OkWindow2(QWidget* owner, const std::string& title, const std::string& text) {
    ShowBlocking(Confirm(), owner, title, text, {}, [](void*, int result) { OkWindowCallback(result); }, true);
}

void OkWindow(const std::string& title, const std::string& text) {
    // With no main form or no current page the owner is null, and CentringWindow chooses where the
    // box goes.
    OkWindow2(Main() ? Main()->current_page.data() : nullptr, title, text);
}

// The result is only logged, as a message with one button has nothing to decide.
void OkWindowCallback(int result) {
    LogDebug("OkWindowCallback with %d", result);
    EndBlocking(Confirm());
}

// Asks for a value without waiting: one entry in values gives an edit field holding it, several
// give a list with the first selected. The callback is stored before the box shows, so it is in
// place for the answer.
void ComboWindow(QWidget* owner, const std::string& title, const std::string& text,
                 const std::vector<std::string>& values, std::function<void(int, const std::string&)> callback,
                 int value) {
    combo_callback = std::move(callback);
    combo_value = value;
    ShowBlocking(Confirm(), owner, title, text, values, [](void*, int result) { ComboCallback(result); }, false);
}

void ComboCallback(int result) {
    TConfirm* box = Confirm();
    std::string chosen;
    // The choice is read while the box still holds it. The callback runs last, after the windows
    // are enabled and the modal state is off.
    if (used_edit) chosen = StdStr(box->edit->text());
    else chosen = StdStr(box->combo->currentText());
    LogDebug("OkWindowCallback with %d", result);
    EndBlocking(box);
    // Only result 1 reaches the callback; on a cancel the caller hears nothing.
    if (result == 1 && combo_callback) combo_callback(combo_value, chosen);
}

std::string ConfirmWrapMessageToWidth(const std::string& text, int width) {
    // In the font the box will show it in: a font chosen since the last question changes it.
    Confirm()->DoLang(true);
    // Wrapped in the font that FormatConfirmWindow2 measures with, so both agree on how wide a
    // line is.
    return SplitToLines(text, QFontMetrics(Confirm()->message_font), width, true);
}

void DoneShowingModalButDontShowMore() {
    // Before there is a main form, only the flag needs clearing.
    if (Main()) Main()->DoneShowingModalButDontShowMore();
    else showing_modal = false;
}

void ShowWaiting() {
    if (Main()) Main()->ShowWaiting();
}

void ShowingModal(bool on, QWidget* dialog) {
    // Without a main form the flag alone carries the state, as in SetModal.
    if (Main()) Main()->ShowingModal(on, dialog);
    else showing_modal = on;
}

void FocusModalWindow() {
    if (Main()) Main()->FocusModalWindow();
}

}  // namespace cl::TMain

namespace cl {
// Shows a message with one OK button and waits for it; the empty second caption hides the other
// button.
void TellUser(QWidget* owner, const std::string& text) {
    TConfirm* box = Confirm();
    box->FirsIButton->ModalResult = 1;
    box->SecondButton->ModalResult = 2;
    box->focus_first = true;
    box->escape_first = true;
    // The shared box still holds the last question's settings. A check2_value left set would open
    // the second check below this message.
    box->check1_value = nullptr;
    box->check2_value = nullptr;
    TMain::ModalDialog(owner, "", text, alang_get("&OK"), "", false);
}
}  // namespace cl
