/*
 * Opens a message from the shared `messages` list, in a chat-mode window or in a reader of its
 * own, and handles talk requests and focusing of chat windows. ViewMessageWindow is the main path:
 * it first offers the message to OpenInChat, then looks for a reader already showing it, and only
 * then builds a new one. Windows go through the main window's registry, while `readers` keeps weak
 * pointers to the reader forms, so closed ones can be dropped. The display code reaches these
 * functions through hooks that InstallDisplayHooks fills and RemoveDisplayHooks clears.
 */
#include "ui/main/MivraMainOpen.h"

#include "core/alerter.h"
#include "core/lang.h"
#include "core/message_from.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/ticks.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/messages/MivraMessage.h"
#include "ui/talk/MivraTalk.h"
#include "ui/talk/TalkRequest.h"

#include <QApplication>
#include <QPointer>

namespace cl::TMain_Menu {

using ui::Main;
using ui::TMainForm;

// ViewMessageWindow sets this when it builds a new reader; bringing an open reader forward leaves
// it as it was.
int answered_message_mid = 0;

namespace {
// QPointer turns null when its form is destroyed, so a closed reader leaves a null entry here
// until OpenReaders erases it.
std::vector<QPointer<TMivraMessageForm>> readers;

// Counted while it exists: whatever frees it, the count falls.
void CountWhileOpen(QObject* window) {
    QObject::connect(window, &QObject::destroyed, [] { DialogGone(); });
}

// Without a main window there is no registry, so the form is just shown. A negative index from
// OpenWindow means there is no entry to mark as a reader.
void Register(TForm* form, bool focus_it) {
    TMainForm* m = Main();
    if (!m) {
        form->show();
        return;
    }
    int i = m->OpenWindow(form, true, true, focus_it, true);
    if (i >= 0) m->windows[static_cast<size_t>(i)].wind_type = kWindowReader;
}

// Centred on the main window (or the screen without one).
void Centre(QWidget* w) {
    // With the main window absent or hidden, the form is left where it is.
    QWidget* main = Main_MenuExists() ? static_cast<QWidget*>(Main_Menu()) : nullptr;
    if (!main || !main->isVisible()) return;
    CentreOnWindow(w, main);
}

// Builds the dialog for either kind of request: a chat room request shows the room text and hides
// the button, while a talk request puts the sender's name on the button and stores the sender in
// `from`. With `accept` the dialog serves only as the carrier of the answer and skips the
// registry.
void ShowTalkRequest(const message& r, bool accept, bool focus_it) {
    auto* dialog = new TTalkRequest;
    dialog->hid = r.from.hid;
    dialog->tid = r.mid;
    dialog->SelecIButton->setEnabled(true);
    if (r.is_chat_request) {
        dialog->message->setPlainText(QStr(LangAnsiStringf("%s requests that %s come to the chat room %s now",
                                                      r.from.display.c_str(), r.to_display.c_str(),
                                                      r.body.c_str())));
        dialog->setWindowTitle(QStr(alang_get("Chat Room Request")));
        dialog->SelecIButton->hide();
    } else {
        dialog->setWindowTitle(QStr(alang_get("Talk Request")));
        dialog->message->setPlainText(
            QStr(LangAnsiStringf("%s requests a private conversation with you", r.from.display.c_str())));
        dialog->SelecIButton->setText(QStr(r.from.display + " >>"));
        dialog->from = r.from;
    }
    dialog->AutoAccept->setChecked(Prefs().auto_accept_talk_requests);
    dialog->DoCaptions();
    Centre(dialog);
    if (accept) {
        // Counted already by the display; never shown.
        CountWhileOpen(dialog);
        // The count is tied to the dialog before this call, so it still falls if answering the
        // request frees the dialog.
        TalkRequestDone(dialog, 1);
        return;
    }
    Register(dialog, focus_it);
    // The display counts it right after this returns.
    CountWhileOpen(dialog);
}

// A new chat-mode window for the message's parties, the message in it and
// the later unread ones of the conversation after it.
void NewChatWindow(int index, const message& m) {
    // Works out three things before opening the window: the partner it is headed by, the other
    // recipients, and the filter index. For a sent message the first recipient becomes the
    // partner; for a received one it is the sender, or the user group if one was addressed.
    TMainForm* main = Main();
    if (!main) return;
    const bool sent = IsSentMessage(m);
    std::vector<user> recipients = TMain::GetRecipients(m, sent, false);
    user partner = m.from;
    int filter = main->GetDefaultFilterIndex();
    for (const user& r : recipients) {
        if (!r.is_user_group) continue;
        // The group number in `to_group` counts from one and the filter index from zero: a leading
        // 5 gives filter 4.
        filter = FirstIntValueFrom(m.to_group) - 1;
        if (!sent) {
            partner = r;
            // With the group as partner, the sender would be missing from the window's parties
            // unless added here. The push_back may reallocate the vector and invalidate `r` and
            // the loop's iterators, so the loop must end right after it.
            if (m.sender_not_in_recipients) recipients.push_back(m.from);
        }
        break;
    }
    if (sent && !recipients.empty()) {
        partner = recipients.front();
        // The partner is passed separately, so it must not stay among the other recipients as
        // well.
        recipients.erase(recipients.begin());
    }
    // The window opens with an empty message; the real one is added below as a chat entry.
    TUser_Action* w = main->OpenUserWindowWithMessage(partner, message{}, Prefs().delete_after_reply, false, filter,
                                                      recipients, false, true);
    if (!w) return;
    LogStep("calling addChatMessage.2");
    w->AddChatMessage(messages[index], false, false);
    // Starts after `index`, because the message at `index` has just been added and would otherwise
    // appear twice.
    MoveUnreadMesagesIntoChatFramesFromInd(index + 1);
}

// The message shown in a chat-mode window when its mode and the chat
// preferences say so: one open for its parties, else a new one.
bool OpenInChat(int index, const message& m) {
    // A `msg_mode` of 1 keeps the message out of chat, 2 asks for chat, and 0 leaves it to the
    // setting for the sender. An open window for the same parties is taken first for modes 0 and
    // 2, even if the sender's setting is off, but not for a message with attachments.
    LogStep("msg_mode=%d", m.msg_mode);
    TMainForm* main = Main();
    if (!main) return false;
    if (m.attachments.empty() && m.msg_mode != 1)
        if (TUser_Action* w = FindMatchingMessageWindow(m, true)) {
            LogStep("calling addChatMessage.1");
            main->OpenWindow(w);
            w->AddChatMessage(messages[index], false, false);
            w->FocusChatTab();
            return true;
        }
    bool chat = m.msg_mode == 2;
    if (m.msg_mode == 0) {
        chat = main->ChatModeForUser(m.from);
        LogStep("Open Window for user %s:%s=%d", m.from.email.c_str(), m.from.display.c_str(), chat ? 1 : 0);
    }
    if (!chat) return false;
    NewChatWindow(index, m);
    return true;
}

}  // namespace

void MoveUnreadMesagesIntoChatFramesFromInd(int start) {
    LogStep("MoveUnreadMesagesIntoChatFramesFromInd(%d)", start);
    // A negative start is treated as 0. Messages without a matching open window are skipped and
    // stay unread for later.
    for (int i = std::max(start, 0); i < messages_len; i++) {
        message* m = messages[i];
        if (!m || m->is_read) continue;
        TUser_Action* w = FindMatchingMessageWindow(*m, false);
        if (!w) continue;
        // The pending count drops only for messages not shown before, so a message that was
        // already counted off is not subtracted twice.
        if (!m->is_shown) {
            m->is_shown = true;
            DecPendingMessages(i, m->below_inform_priority);
        }
        w->AddChatMessage(m, true, false);
        TrayMessageFrom(*m, false);
    }
}

bool ViewMessageWindow(int index, bool focus_it, bool allow_chat) {
    CL_FN("TMain_Menu::ViewMessageWindow");
    if (index < 0 || index >= messages_len) return false;
    // This is a copy, so the read and shown flags tested below are those from before the calls
    // that change the list's entry.
    const message m = messagesi(index);
    if (m.msg_type == 3) {
        TMain::OpenDraftMessage(m);
        return true;
    }
    // The id and the length: the text stays out of the log.
    LogStep("ViewMessageWindow(%d,%d,%d,%d,[%d chars],%d)", index, m.mid, m.is_read ? 1 : 0, m.is_shown ? 1 : 0,
            static_cast<int>(m.body.size()), allow_chat ? 1 : 0);
    if (allow_chat && OpenInChat(index, m)) return true;
    // A reader already open for this mid is reused, and its message's read state is not touched.
    for (TMivraMessageForm* r : OpenReaders())
        if (r->mid == m.mid) {
            Register(r, focus_it);
            return true;
        }
    LogDebug("ViewMessageWindow.2");
    if (!m.is_read) SetMessageShown(index);
    LogDebug("ViewMessageWindow.3");
    // The preference decides the state after opening, whatever it was before: with it on, a read
    // message turns unread and an unread one stays so; with it off, an unread message turns read.
    // MessageSetRead is called only when the state has to change.
    const bool unread_on_open = Prefs().mark_unread_on_open;
    if (m.is_read && unread_on_open) {
        MessageSetRead(index, false);
        LogDebug("ViewMessageWindow.4");
    } else if (!m.is_read && !unread_on_open) {
        MessageSetRead(index, true);
        LogDebug("ViewMessageWindow.5");
    }
    LogDebug("creating TMivraMessageForm");
    auto* reader = new TMivraMessageForm(Main());
    readers.emplace_back(reader);
    // The increment and CountWhileOpen belong together: one without the other would leave the
    // count wrong once the reader is destroyed.
    DisplayState().open_dialog_count++;
    CountWhileOpen(reader);
    reader->SetMessage(m);
    answered_message_mid = m.mid;
    Centre(reader);
    ResizeFormToMemo(reader, reader->data, true);
    reader->DoCaptions();
    LogInfo("FormStyle=%d", reader->stay_on_top ? 1 : 0);
    Register(reader, focus_it);
    reader->raise();
    // The reader is raised in either case, but it takes the keyboard focus only when asked to.
    if (focus_it) reader->activateWindow();
    return true;
}

TUser_Action* FindMatchingMessageWindow(const message& m, bool any_tab) {
    LogDebug("FindMatchingMessageWindow(%d,is_sent=%d)", m.mid, m.msg_type == 1 ? 1 : 0);
    TMainForm* main = Main();
    if (!main) return nullptr;
    const std::vector<user> recipients = TMain::GetRecipients(m, false, false);
    // The first window in registry order with a mismatch of 0 wins. Forms of other kinds give null
    // from qobject_cast and are passed over, as are message windows not in chat mode.
    for (const ui::window& w : main->windows) {
        auto* chat = qobject_cast<TUser_Action*>(w.form);
        if (!chat || !chat->chat_mode || (!any_tab && chat->details_shown)) continue;
        LogStep("Found a chat mode window");
        if (ChatWindowMismatch(m, recipients, chat->Participants()) == 0) return chat;
    }
    return nullptr;
}

void FocusChatWindow(int hid, int gid, int talk_id) {
    std::string text;
    TMainForm* main = Main();
    // A negative `hid` means a chat-mode message window, found by its chat number in `gid`.
    // Otherwise the window is looked up by host: a positive `gid` selects a chat room, and
    // anything else a private talk by `talk_id`.
    if (main && hid < 0) {
        for (const ui::window& w : main->windows) {
            auto* chat = qobject_cast<TUser_Action*>(w.form);
            if (!chat || chat->ChatNumber() != gid) continue;
            text = chat->ChatFocusText();
            TMain::RestoreApplication();
            main->OpenWindow(chat);
            chat->FocusChatTab();
            break;
        }
    } else if (main) {
        const bool room = gid > 0;
        int i = room ? main->WindowIndex(ui::kWindowChat, hid, gid) : main->WindowIndex(ui::kWindowTalk, hid, talk_id);
        if (i >= 0) {
            TForm* f = main->windows[static_cast<size_t>(i)].form;
            TMain::RestoreApplication();
            if (auto* c = qobject_cast<TChatExample*>(f)) text = c->FocusMessage();
            if (auto* t = qobject_cast<TTalk*>(f)) text = t->FocusMessage();
            main->OpenWindow(f);
        }
    }
    LogDebug("focus - RemoveMsg(%s)", text.c_str());
    // Runs whether or not a window was found; the text comes from the window that was focused.
    TMessageFrom::RemoveMessage(0, text);
}

std::vector<TMivraMessageForm*> OpenReaders() {
    std::vector<TMivraMessageForm*> out;
    TMainForm* main = Main();
    // Destroyed readers are erased first, so the loop below meets live forms only. The result is a
    // separate vector, so a caller may register windows while walking it.
    std::erase_if(readers, [](const QPointer<TMivraMessageForm>& r) { return r.isNull(); });
    // One that is closing has left the registry already.
    for (const QPointer<TMivraMessageForm>& r : readers)
        if (!main || main->RegistryIndex(r) >= 0) out.push_back(r);
    return out;
}

void InstallDisplayHooks() {
    display_hooks& h = DisplayHooks();
    h.from_tick = [] { return TLogin::DisplayFromTick(); };
    h.connected = [] { return Connected(); };
    h.full_update = [] { return ArrivalState().in_login_reply; };
    h.show_waiting = [] { TMain::ShowWaiting(); };
    h.show_notice = [](const ok_message_type& n, int queue, bool focus_it) { TMain::ShowNotice(n, queue, focus_it); };
    h.focus_chat_window = FocusChatWindow;
    h.view_message_window = [](int i, bool focus_it, bool allow_chat) { return ViewMessageWindow(i, focus_it, allow_chat); };
    h.talk_request = ShowTalkRequest;
    h.alerter = [](bool on) { TAlerter::SetOn(on); };
    h.main_icon = [](bool on) {
        // The icon can be switched while no main menu window exists; the call then does nothing.
        if (Main_MenuExists()) Main_Menu()->MainIconSetVisible(on);
    };
    NoticeQueueHooks& q = QueueHooks();
    q.display_new_message = [] { DisplayNewMessage(); };
    q.display_new_message_now = [](bool focus_it) { DisplayNewMessageNow(focus_it); };
    q.read_checks = [](bool& give_alerts, bool& connection_messages) {
        give_alerts = Confirm()->GiveAlertsCheck->isChecked();
        connection_messages = Confirm()->ConnectionMessagesCheck->isChecked();
    };
    q.hide_notice_window = [] { TMain::HideNotice(); };
}

void RemoveDisplayHooks() {
    // The display hooks are reset as a whole, but the queue hooks one by one, so a queue hook
    // added to InstallDisplayHooks needs its own line here.
    DisplayHooks() = display_hooks{};
    NoticeQueueHooks& q = QueueHooks();
    q.display_new_message = nullptr;
    q.display_new_message_now = nullptr;
    q.read_checks = nullptr;
    q.hide_notice_window = nullptr;
}

}  // namespace cl::TMain_Menu
