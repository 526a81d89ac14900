// The main window's notice queue: short texts with up to two buttons that
// any part of the client hands over. Logged in, they wait in two queues for
// the display loop, which shows their heads in the question box; before
// login each is asked at once as a modal dialog. Cancelling, replacing or
// expiring a notice runs neither of its callbacks.
#pragma once

#include "core/records.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// The first queue (shown before requests and messages) and the second
// (friend states, offers, actions; shown after the messages).
std::vector<ok_message_type>& ok_messages1();
std::vector<ok_message_type>& ok_messages2();
extern ok_message_type current_ok_message;  // the notice being answered
// The head of that queue is on screen: set by the display loop, cleared by the answer.
extern bool showing_ok_message1, showing_ok_message2;
// The notice window's two boxes at the last answer.
extern bool give_alerts_choice, connection_messages_choice;
extern bool ignore_reconnect_notices;  // set by IgnoreCallback

void AddOKMessage(const std::string& text, bool secondary, bool show_now);
void AddOKMessage(const std::string& caption, const std::string& text, bool secondary, bool show_now);
void AddMessageWithButtons(const std::string& caption, const std::string& text, const std::string& button1_caption,
                           NoticeCallback button1_callback, const std::string& button2_caption,
                           NoticeCallback button2_callback, bool focus_first, bool first_is_default, int kind);
void AddOKCancelModalMessage(const std::string& caption, const std::string& text,
                             const std::string& button1_caption, NoticeCallback button1_callback,
                             void* button1_context, const std::string& button2_caption,
                             NoticeCallback button2_callback, void* button2_context, bool focus_first,
                             bool first_is_default, bool modal);
void AddModalMessage(const std::string& caption, const std::string& text, const std::string& button1_caption,
                     NoticeCallback button1_callback, void* button1_context, const std::string& button2_caption,
                     NoticeCallback button2_callback, void* button2_context, bool focus_first,
                     bool first_is_default, bool modal, bool give_alerts_option, int option_check, int friend_hid,
                     int friend_uid, const std::string& friend_name, bool show_now, bool action, int kind);
// Logged as "AddModalMessage [text] [button1] [button2] kind".
void AddModalMessageDo(ModalMessageParameters parameters);
ok_message_type ModalMessageParametersToOkMessage(const ModalMessageParameters& parameters);
// The text a notice has in the pop-up list.
std::string MessageFromMessage(const ok_message_type& notice);
// Over 50 characters without keep: cut before a first '.' at position 15 or later.
std::string ShortenMessageFrom(const std::string& text, bool keep);
void CancelOKMessage(int kind);
// The first waiting friend notice about that friend (name only for uid -3).
void RemoveFriendMessage(int hid, int uid, const std::string& name);
// Friend notices older than remove_friend_messages_time (the one-second tick).
void RemoveOldFriendMessages();
// The user's answer (1 first button, 2 second) to the head of a queue.
void OKMessageCallback1(int answer);
void OKMessageCallback2(int answer);
// The reconnect notice's buttons; the context is a heap int holding a host id, freed here.
// The reconnect notice's buttons; their context is the host id carried in
// the pointer's value (HostContext), so a notice dropped unanswered frees nothing.
void ReconnectCallback(void* context);
void IgnoreCallback(void* context);
void* HostContext(int hid);
int ContextHost(void* context);
// The re-login notice (once until cleared, none while logging out) and the
// upgrade notice (once while one waits); core/scheduled_notices.cpp.
void AddReLoginMessage(const std::string& text);
void AddUpgradeMessage(const std::string& text);
// A notice's caption when it has none of its own: the program name and "Message".
std::string DefaultNoticeCaption();

// What the windows give the queue; each may be empty.
struct NoticeQueueHooks {
    // Before login: the modal dialog (caption, text, buttons, alerts row,
    // option box); 1 the second button, anything else the first.
    std::function<int(const ModalMessageParameters&)> modal_dialog;
    // Inside a socket callback no modal dialog opens: the hook takes the
    // asking to run after the callback (true), else it is asked now.
    std::function<bool(std::function<void()> ask)> ask_later;
    std::function<void()> display_new_message;
    std::function<void(bool focus_it)> display_new_message_now;
    // The pop-up list of waiting items: kind 0 the first queue, -1 the second.
    std::function<void(const std::string& text, int kind)> popup_add, popup_remove;
    // The notice window's GiveAlertsCheck and ConnectionMessagesCheck, and its hiding.
    std::function<void(bool& give_alerts, bool& connection_messages)> read_checks;
    std::function<void()> hide_notice_window;
    std::function<void(int hid)> reconnect;
};
// Without a modal dialog (no windows) a notice before login is queued.
void SetNoticeQueueHooks(NoticeQueueHooks hooks);
NoticeQueueHooks& QueueHooks();
// Questions about trust held back while a modal window showed, asked now
// (once the modal window has closed).
void AskWaitingQuestions();
std::size_t WaitingQuestions();

// ---- Tests: both queues, the first first; the answer to entry i (a head
// through its answer callback, any other entry taken out and its button run).
std::vector<ok_message_type> Notices();
void AnswerNotice(std::size_t index, int button);
// Both queues, the held questions, the flags and the re-login mark.
void ClearNotices();

}  // namespace cl::TMain_Menu
