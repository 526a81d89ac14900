// Closing registered windows: each asks whether it may close, does what
// its kind needs, hands the focus on and leaves the registry; the close
// timer and late deletion serve code inside the window's own event.
#include "ui/main/MivraMain.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/common/MivraBaseForm.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/messages/MivraMessage.h"  // the reader's release

#include "core/lang.h"
#include "core/login_state.h"
#include "core/message_display.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/dialogs.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/talk/MivraTalk.h"

#include <QApplication>

namespace cl::ui {

namespace {
// Gives the log an object's name, or the word NULL for a null pointer, which is what
// activeWindow() returns when no window of the program is active.
std::string Name(const QObject* o) { return o ? StdStr(o->objectName()) : "NULL"; }
}  // namespace

// The polite close: the window's own checks are asked. False means that it refused or was not in
// the registry.
bool TMainForm::CloseWindow(QWidget* form) { return CloseWindow2(form, false); }

// Closes one registered window and answers whether it went. Forced skips the dialog test, the
// window's close check and CanClose, but CloseStuff is still asked, so even a forced close can
// come back false. Once the switch is passed, the window is hidden, its entry leaves the registry,
// the focus moves on and, unless the window lives for the whole program, its deletion is queued.
bool TMainForm::CloseWindow2(QWidget* form, bool forced) {
    CL_FN("TMain::CloseWindow2");
    LogDebug("CloseWindow2(,%d)", forced ? 1 : 0);
    // Done before the registry lookup, so a form that waits to be shown but is not registered
    // leaves the waiting list as well.
    std::erase_if(waiting_to_be_showed, [form](TForm* f) { return f == form; });
    // The index holds only until something else changes the registry: a removal moves the last
    // entry into the gap. It is therefore looked up again after each stretch that runs other
    // windows' code.
    int i = RegistryIndex(form);
    if (i < 0) {
        LogDebug("Could not find window to close");
        return false;
    }
    LogDebug("Closing Window %s", StdStr(form->windowTitle()).c_str());
    if (auto* base = qobject_cast<TMivraForm*>(form)) {
        int allow = 1;
        base->CloseStuff(allow);
        if (!allow) return false;
    }
    if (!forced) {
        // A dialog is not closed by a polite request. It is brought forward with the focus, so
        // that the user answers it, and the close is refused.
        if (IsFormDialog(form)) {
            form->show();
            form->setFocus();
            return false;
        }
        // The window's own close check (unsaved changes and the like).
        if (std::function<void(bool&)> own = windows[static_cast<size_t>(i)].previous_close_query) {
            // The check runs from a copy of the stored function, so it stays callable even if it
            // changes the registry while it runs.
            bool may_close = true;
            own(may_close);
            if (!may_close) return false;
        }
        if (auto* message_window = qobject_cast<TUser_Action*>(form)) {
            LogInfo("It's a UserAction Form");
            if (!message_window->CanClose()) return false;
        }
        // The checks above run the window's own code, which may have closed this window or moved
        // its entry. If the entry is gone, there is nothing left to close here.
        i = RegistryIndex(form);
        if (i < 0) return false;
    }
    int type = windows[static_cast<size_t>(i)].wind_type;
    LogDebug("Closing window %d", i);
    LogDebug("wind_type=%d", type);
    // Cleared only in the default branch, for a window that no case there claims: it is hidden and
    // leaves the registry but is not deleted.
    bool release = true;
    switch (type) {
        case kWindowChat:
            LogDebug("Closing a chat window...");
            if (auto* chat = qobject_cast<TChatExample*>(form)) {
                TMain_Menu::RemoveFocusChatMessage(chat->hid, chat->gid, 0, chat->FocusMessage());
                chat->SavePrefs();
                if (cons) {
                    cons->GroupStopListen(chat->hid, chat->gid);
                    cons->GroupSubReload();
                }
                // The transcript is saved before the notice is queued, because the notice's text
                // says that it has been saved already.
                chat->SaveTranscript();
                ShowTranscriptSaveMessage(form, true);
            }
            break;
        case kWindowDiscussion:
            LogDebug("Closing a discussion window...");
            TMain::DiscussionSavePrefs(form);
            // With the preference on, the group's compositions and articles go before the
            // discussion. The first refusal stops the chain and keeps the discussion open; windows
            // that closed before the refusal stay closed.
            if (auto* discussion = qobject_cast<TDiscussionExample*>(form);
                discussion && !forced && Prefs().discussion_close_articles) {
                const int hid = discussion->hid, gid = discussion->gid;
                if (!CloseArticleCompositions(hid, gid) || !CloseArticleWindows(hid, gid) || !CloseDataViews(hid, gid))
                    return false;
                // The nested closes reorder the registry. With five entries and the discussion at
                // 4, closing an article at 1 moves the discussion to 1, and the old index would
                // point past the end.
                i = RegistryIndex(form);
                if (i < 0) return false;
            }
            if (cons) cons->GroupSubReload();
            break;
        case kWindowTalk:
            LogDebug("Closing a talk window...");
            if (auto* talk = qobject_cast<TTalk*>(form)) {
                TMain_Menu::RemoveFocusChatMessage(talk->hid, 0, talk->tid, talk->FocusMessage());
                talk->SavePrefs();
                if (cons) cons->TalkStopListen(talk->hid, talk->tid);
                ShowTranscriptSaveMessage(form, false);
            }
            break;
        case kWindowMessage: LogDebug("Closing a user window..."); break;
        case kWindowUGroupEditor: LogDebug("Closing a ugroup window..."); break;
        case kWindowDataView: LogDebug("Closing a data view window..."); break;
        case kWindowArticle: LogDebug("Closing a article window..."); break;
        case kWindowGroupEditor: LogDebug("Closing a group create window..."); break;
        case kWindowGroupMembers: LogDebug("Closing a group members window..."); break;
        case 9: break;
        case kWindowCompose: LogDebug("Closing a article window..."); break;
        case kWindowProgress: LogDebug("Closing a progress window..."); break;
        default:
            // Message readers: released like the windows above.
            if (qobject_cast<TMivraMessageForm*>(form)) {
                LogDebug("Closing a message window...");
                break;
            }
            // A true return claims the form as one of its own; may_close then says whether it may
            // go. The question is put on a forced close too, with forced passed along.
            if (bool may_close = true; TMain::ToDoTipsClosing(form, forced, may_close)) {
                if (!may_close) return false;
                break;
            }
            if (TMain::FTSSavePrefs(form)) break;
            // The administration window's own close (its place kept) never
            // runs once its close is taken here: its place is kept now.
            if (auto* config = qobject_cast<TMainConfig*>(form)) config->SaveWindowPositionPrefs();
            // The windows that live for the whole program (the main window, the searches, ...).
            release = false;
    }
    // From here on no step can refuse the close.
    if (cons) cons->CancelStatusWithParent(form, false);
    FindDialogCloseIfSearchFormIs(form);
    PreHideCheck(form);
    LogDebug("before hide");
    form->hide();
    LogDebug("after hide");
    // Hiding can run handlers that change the registry, so the index is taken afresh before the
    // entry is removed.
    i = RegistryIndex(form);
    if (i < 0) {
        LogError("Can't find window anymore");
        return false;
    }
    // A copy, since the slot is overwritten below. The form gets back the handlers kept in its
    // entry, which matters for a window that lives on after this close.
    ui::window w = windows[static_cast<size_t>(i)];
    w.form->OnActivate = w.previous_activate;
    w.form->OnCloseQuery = w.previous_close_query;
    w.form->OnKeyPress = w.previous_key;
    // Removal without shifting: the last entry fills the gap, so the registry's order is not kept.
    // If the closed window is the last entry, it is assigned to itself and then dropped.
    windows[static_cast<size_t>(i)] = windows.back();
    windows.pop_back();
    QWidget* active = QApplication::activeWindow();
    bool found = false;
    for (size_t k = 0; k < windows.size(); k++) {
        if (windows[k].form != active) continue;
        found = true;
        current_page = windows[k].form;
        LogDebug("Closing window and setting active form to {%s}", Name(active).c_str());
        // The newly active window's handler is called by hand, and the loop ends right after it,
        // so a handler that changes the registry does not upset the walk.
        if (windows[k].form->OnActivate) windows[k].form->OnActivate();
        break;
    }
    if (!found) current_page = main_menu;
    if (release) {
        LogDebug("Releasing the window");
        // Deletion waits for the event loop, so a window that closes from inside its own event is
        // still there while that event's code returns.
        form->deleteLater();
    }
    return true;
}

// Queues the close for WindowCloseTimerCall, for callers still running inside the window's code. A
// window that owns the showing modal dialog is turned away, not kept for later.
void TMainForm::CloseWindowSoon(TForm* form) {
    if (showing_modal && modal_owner && modal_owner == form) {
        LogInfo("Can't close window - showing modal dialog on it");
        return;
    }
    close_soon.push_back(form);
    close_timer->start();
}

// The queue is swapped out first, so closes that queue further windows fill a fresh list, and the
// timer is then left running for them. A window deleted meanwhile has become null and is skipped;
// one queued twice is no longer in the registry the second time.
void TMainForm::WindowCloseTimerCall() {
    LogDebug("WindowCloseTimerCall");
    std::vector<QPointer<TForm>> list;
    list.swap(close_soon);
    for (const QPointer<TForm>& f : list)
        if (f) CloseWindow(f);
    if (close_soon.empty()) close_timer->stop();
}

// The object travels as a bare pointer through the login's callback to DeleteMethod, so it must
// still exist then: the caller gives it up here and must not delete it itself.
void TMainForm::DeleteSoon(QObject* object) {
    TLogin::MakeCallbackSoonDo(
        [](void* context, const std::string&, const std::string&) { DeleteMethod(static_cast<QObject*>(context)); },
        object, "", "", __FILE__, __LINE__);
}

void TMainForm::DeleteMethod(QObject* object) { delete object; }

namespace {
// The registered windows of the type that belong to the group, as the
// registry stands before any of them closes.
template <class Form>
std::vector<QPointer<Form>> GroupWindows(const std::vector<window>& windows, int type,
                                         const std::function<bool(const Form&)>& of_group) {
    // A separate list is needed because each close reorders the registry. The guarded pointers
    // turn null if closing one window destroys another on the list.
    std::vector<QPointer<Form>> found;
    for (const window& w : windows)
        if (w.wind_type == type)
            if (auto* f = qobject_cast<Form*>(w.form); f && of_group(*f)) found.emplace_back(f);
    return found;
}
}  // namespace

// Closes the group's article windows politely and stops at the first refusal; those already closed
// stay closed. A window without an article belongs to no group and is passed over.
bool TMainForm::CloseArticleWindows(int hid, int gid) {
    for (const QPointer<TGroupMessage>& v : GroupWindows<TGroupMessage>(windows, kWindowArticle, [&](const TGroupMessage& f) {
             return f.article && f.article->hid == hid && f.article->gid == gid;
         }))
        if (v && !CloseWindow(v)) return false;
    return true;
}

bool TMainForm::CloseArticleCompositions(int hid, int gid) {
    // The compose window holds its ids as text, so the numbers are turned into text once and
    // compared as strings.
    const std::string hid_text = std::to_string(hid), gid_text = std::to_string(gid);
    for (const QPointer<TComposeMessage>& c : GroupWindows<TComposeMessage>(windows, kWindowCompose, [&](const TComposeMessage& f) {
             return f.hid_text == hid_text && f.gid_text == gid_text;
         }))
        if (c && !CloseWindow(c)) return false;
    return true;
}

// Whether a group's data views go with it is left open: none closes.
bool TMainForm::CloseDataViews(int, int) { return true; }

// Tells the user once that transcripts are saved. The early returns leave the flag unset, so with
// only chat transcripts on, closing a talk keeps the notice for the first chat that closes.
void TMainForm::ShowTranscriptSaveMessage(QWidget*, bool chat_room) {
    TPreferences& p = Prefs();
    if (p.shown_transcript_message || !p.UseIM()) return;
    // A logout or quit closing every window of a login would queue the
    // notice for a main window about to go and mark it shown unseen: it
    // waits for a close the user sees. Logged out, it is asked at once.
    if (Controller().closing_all && TLogin::self().LoggedIn) {
        LogDebug("Transcript notice kept for a later close");
        return;
    }
    std::string text;
    if (chat_room) {
        if (!p.chat_transcripts) return;
        text = alang_get("A chat room transcript has been automatically saved in your old instant messages list.");
    } else {
        if (!p.talk_transcripts) return;
        text = alang_get("A talk transcript has been automatically saved in your old instant messages list.");
    }
    text += " ";
    text += alang_get("In future, transcripts will be automatically saved without informing you. You can turn off "
                      "the transcript feature from the preferences window");
    TMain_Menu::AddOKMessageWrapped(text);
    p.shown_transcript_message = true;
    p.ServerSavePrefs();
}

}  // namespace cl::ui
