// Activation, focus and the modal state: the window the user works in,
// the one modal dialog kept in front, Esc, and who takes over before a
// window hides.
#include "ui/main/MivraMain.h"

#include "core/advert.h"
#include "core/encrypt_keys.h"
#include "core/prefs.h"
#include "net/connection_state.h"
#include "core/message_display.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"

#include <QApplication>
#include <ctime>

namespace cl::ui {

namespace {
std::string Name(const QObject* o) { return o ? StdStr(o->objectName()) : "NULL"; }
}  // namespace

// The record is looked up first, since a window outside the list gets no handler call and no page
// change. The modal check still runs for it, so activating any window while a dialog is up sends
// focus back to the dialog.
void TMainForm::OnWindowActivate(TForm* form) {
    LogStep("Trapped the active event");
    if (ui::window* w = RecordOf(form)) {
        LogDebug("Processing the trapped active event of %s", Name(form).c_str());
        w->was_active = true;
        // A copy is called, not the record's own member: the handler may open or close windows,
        // which can move or drop the record while it runs. For the same reason nothing reads w
        // after this call.
        std::function<void()> previous = w->previous_activate;
        if (previous) previous();
        SetCurrentPage(form);
        current_page = form;
        TMain_Menu::DisplayNewMessage();
    }
    // The main window's docking tabs come with the main window.
    ModalCheck();
}

void TMainForm::CallOldActivateForForm(QWidget* form) {
    // Walks a copy of the list, so a handler that adds or removes windows cannot break the loop or
    // destroy the function it is running in.
    for (const ui::window& w : std::vector<ui::window>(windows))
        if (w.form == form && w.previous_activate) w.previous_activate();
}

void TMainForm::OnWindowKeyDown(QWidget* sender, int& key) {
    LogDebug("Checking the sender of Key %d", key);
    // 27 is the Esc key code. Other keys pass through unchanged, while Esc is zeroed through the
    // reference so that the caller sees no key left to act on.
    if (key != 27) return;
    key = 0;  // the window stays open
    EscPressed(sender);
}

void TMainForm::EscPressed(QWidget* form) {
    LogDebug("Esc Pressed - ignoring");
    if (cons && form) cons->CancelStatusWithParent(form, true);
}

// The result tells whether the modal state is on, not whether a dialog got the focus: it is true
// even when FocusModalWindow gave up because the dialog is missing or not visible.
bool TMainForm::ModalCheck() {
    LogInfo("Modal CHeck");
    if (!showing_modal) return false;
    FocusModalWindow();
    return true;
}

void TMainForm::FocusModalWindow() {
    LogDebug("FocusModalWindow()");
    QWidget* dialog = modal_dialog;
    if (!showing_modal || !dialog) return;
    if (!dialog->isVisible()) {
        LogDebug("Modal window is not visible - ignoring");
        return;
    }
    // The owner is shown before the dialog is raised, so the dialog ends up above it. A main menu
    // that is hidden as owner stays hidden and is not brought back by its dialog.
    if (QWidget* owner = modal_owner)
        if (!(owner == main_menu && !owner->isVisible())) owner->show();
    // Raised above all windows without staying on top, unless its owner stays on top itself.
    bool owner_on_top = modal_owner && (modal_owner->windowFlags() & Qt::WindowStaysOnTopHint);
    // Going top-most lifts the dialog over the other windows, and dropping it again lets later
    // windows cover it. With an owner that stays on top the second step is left out, or the dialog
    // would sink behind its owner.
    MakeTopMost(dialog, false);
    if (!owner_on_top) MakeNotTopMost(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    TMain_Menu::DisplayNewMessage();
    // Last resort when raising was not enough: here the dialog stays top-most, as no
    // MakeNotTopMost follows.
    if (!IsWindowUnobscured(dialog)) {
        LogDebug("Modal window obscured - making it top-most");
        MakeTopMost(dialog, true);
    }
}

void TMainForm::ApplicationActivate() {
    application_active = true;
    Controller().menus_stale = false;
    QWidget* active = QApplication::activeWindow();
    // Goes by index and tests the size again after OnActivate, because the handler may remove
    // windows. With three windows and i at 2, a handler that closes one leaves a size of 2, and
    // the loop stops before windows[2] is read. The reference w is not used after the call either.
    for (size_t i = 0; i < windows.size(); i++) {
        ui::window& w = windows[i];
        // Clears the mark on every window but the active one, so the others stop being candidates
        // in PreHideCheck until they are activated again.
        w.was_active = w.form == active;
        if (w.was_active) {
            LogDebug("Form %s is now active", Name(w.form).c_str());
            if (w.form->OnActivate) w.form->OnActivate();
            if (i >= windows.size()) break;
        }
        LogDebug("set window %d (%s) to %d", static_cast<int>(i), Name(windows[i].form).c_str(),
                 windows[i].was_active ? 1 : 0);
    }
    if (!Login()) return;
    // Comes before the login test, so a dialog shown before login gets the focus too. While it is
    // up, the advert, message and tray steps below are skipped.
    if (showing_modal) {
        FocusModalWindow();
        return;
    }
    if (!TLogin::self().LoggedIn) return;
    // The adverts and the friend lists' selection colours come with the main window.
    TMain_Menu::AdSeenOnActivation(main_menu && QApplication::activeWindow() == main_menu.data(),
                                   !ChatWindows().empty());
    focus_timer->stop();
    TMain_Menu::DisplayNewMessage();
    TMain_Menu::CheckTrayState();
    LogDebug("End ApplicationActivate");
}

void TMainForm::ApplicationDeActivate() {
    application_active = false;
    focus_timer->stop();
    if (main_menu) TMain_Menu::CheckTrayState();
}

void TMainForm::ApplicationShortCut(int key, bool& handled) { LogStep("ApplicationShortCut(%d) %d", key, handled); }

// Only a time of exactly 0 with the preference switched on frees the key here; any other setting
// leaves it alone.
void TMainForm::ApplicationIdle() {
    lib_active_record();
    // A time of 0 forgets a key whose password was typed as soon as the application is idle.
    if (main_menu && TMain_Menu::Connected() && Prefs().encrypt_clear_password_time_on &&
        Prefs().encrypt_clear_password_time == 0 && encrypt_get_read_password_time() > 0)
        encrypt_free_private_key();
}

void TMainForm::ApplicationMinimize() { LogDebug("ApplicationMinimize"); }

void TMainForm::ApplicationRestore() {
    LogDebug("ApplicationRestore");
    if (TLoginForm* login = Login()) login->CompleteLoginCheck();
}

void TMainForm::FocusTimerCall() {
    LogDebug("FocusTimerCall");
    if (refocus) focus_timer->stop();
}

void TMainForm::SetReFocus(bool on) { refocus = on; }

// Call it before the window hides. Of the other windows marked active, the one with the highest
// activation number is shown. If the window hiding has 9 and the others 4 and 7, the window with 7
// comes up; on equal numbers the earlier in the list wins.
void TMainForm::PreHideCheck(QWidget* form) {
    int next = -1;
    for (size_t i = 0; i < windows.size(); i++) {
        const ui::window& w = windows[i];
        if (!w.was_active || w.form == form) continue;
        if (next < 0 || w.activation > windows[static_cast<size_t>(next)].activation) next = static_cast<int>(i);
    }
    if (next < 0) {
        LogDebug("next_ind is <0");
        FocusNoWindowAfterNextHide();
        return;
    }
    QWidget* f = windows[static_cast<size_t>(next)].form;
    LogDebug("next_ind=%d (%s)", next, Name(f).c_str());
    f->show();
}

// The window manager picks the next window itself on X11: nothing to steer.
void TMainForm::FocusNoWindowAfterNextHide() {}

// Takes the main menu out of PreHideCheck's choice, which would otherwise show it again when
// another window hides.
void TMainForm::HidingMainMenu() {
    for (ui::window& w : windows)
        if (w.form == main_menu) w.was_active = false;
}

// ---- The modal state.

void TMainForm::ShowingModal4(bool on, bool show_next, bool delay, QWidget* dialog, QWidget* owner) {
    modal_dialog = dialog;
    showing_modal = on;
    // The owner is replaced only when a dialog opens. After closing, the old one remains, which
    // has no effect because FocusModalWindow tests showing_modal first.
    if (on && dialog) modal_owner = owner;
    if (!on) modal_dialog = nullptr;
    TLogin::self().TrayCommandsEnabled = !showing_modal;
    // Holds new messages back for a moment: at a ClientNow() of 100, none is due before 103.
    if (delay) TMain_Menu::DisplayState().display_not_before = ClientNow() + 3;
    if (!on) {
        // Needs showing_modal to be false already, or ShowWaiting returns at once. Windows that
        // waited for the dialog to close come first, then the next message.
        ShowWaiting();
        if (show_next) TMain_Menu::DisplayNewMessage();
        TMain_Menu::CheckTrayState();
    }
}

// The owner is the page activated last, as OnWindowActivate recorded it.
void TMainForm::ShowingModal3(bool on, bool show_next, bool delay, QWidget* dialog) {
    ShowingModal4(on, show_next, delay, dialog, current_page);
}

void TMainForm::ShowingModal(bool on, bool show_next, QWidget* dialog) { ShowingModal3(on, show_next, false, dialog); }

void TMainForm::ShowingModal(bool on, QWidget* dialog) { ShowingModal(on, true, dialog); }

// Windows held back during the dialog still appear, through ShowWaiting; only the request for the
// next message is dropped.
void TMainForm::DoneShowingModalButDontShowMore() { ShowingModal(false, false, nullptr); }

void TMainForm::ShowWaiting() {
    if (showing_modal || Controller().closing_all) return;
    // Windows shown now are not held back again.
    showing_modal = true;
    std::vector<TForm*> waiting;
    // Swapping empties the member before any window is shown, so one queued during the loop lands
    // in the fresh list and waits for the next call instead of changing the list being walked.
    waiting.swap(waiting_to_be_showed);
    for (TForm* f : waiting) {
        LogDebug("Showing [%s]", StdStr(f->windowTitle()).c_str());
        f->show();
        f->setEnabled(true);
    }
    showing_modal = false;
}

}  // namespace cl::ui
