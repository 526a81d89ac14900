#include "core/notices.h"

#include <cstdint>

#include "core/cons_state.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/startconfig.h"
#include "core/times.h"
#include "core/trace.h"

#include <utility>

namespace cl::TMain_Menu {

std::string DefaultNoticeCaption() { return ProgramName() + " " + alang_get("Message"); }

ok_message_type current_ok_message;
bool showing_ok_message1 = false, showing_ok_message2 = false;
bool give_alerts_choice = false, connection_messages_choice = false;
bool ignore_reconnect_notices = false;

namespace {
std::vector<ok_message_type> queue1, queue2;
std::vector<ModalMessageParameters> held_questions;
NoticeQueueHooks hooks;

void PopupAdd(const std::string& text, int kind) {
    if (hooks.popup_add) hooks.popup_add(text, kind);
}
void PopupRemove(const std::string& text, int kind) {
    if (hooks.popup_remove) hooks.popup_remove(text, kind);
}
void DisplayNewMessage() {
    if (hooks.display_new_message) hooks.display_new_message();
}

// The entry on screen (element 0 while its window shows) is never touched.
size_t FirstRemovable() { return showing_modal || showing_ok_message2 ? 1 : 0; }

bool IsFriendNotice(int uid) { return uid > 0 || uid == kEmailUid; }

void RemoveAt(std::vector<ok_message_type>& queue, size_t i, int popup_kind) {
    PopupRemove(queue[i].short_text, popup_kind);
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
}

// Before login: asked at once, the answer running its button's callback.
void AskNow(ModalMessageParameters p) {
    // An action notice is never drawn: its first button acts, as it does
    // when its turn comes in a queue.
    if (p.action) {
        if (p.button1_callback) p.button1_callback(nullptr);
        return;
    }
    if (!p.first_is_default) {
        std::swap(p.button1_caption, p.button2_caption);
        std::swap(p.button1_callback, p.button2_callback);
        std::swap(p.button1_context, p.button2_context);
    }
    if (showing_modal) {
        if (p.ask_user) {
            // Trust is never granted or refused for the user: asked once the window closes.
            LogInfo("Question held until the modal window closes [%s]", p.caption.c_str());
            held_questions.push_back(std::move(p));
            return;
        }
        if (p.button1_callback) p.button1_callback(p.button1_context);
        return;
    }
    int result = hooks.modal_dialog(p);
    if (result == 1) {
        if (p.button2_callback) p.button2_callback(p.button2_context);
    } else if (p.button1_callback) {
        p.button1_callback(p.button1_context);
    }
}

void Answer(std::vector<ok_message_type>& queue, bool& showing, int answer) {
    bool had = !queue.empty();
    if (had) {
        current_ok_message = queue.front();
        queue.erase(queue.begin());
    }
    if (hooks.read_checks) hooks.read_checks(give_alerts_choice, connection_messages_choice);
    if (hooks.hide_notice_window) hooks.hide_notice_window();
    showing = false;
    if (!had) return;
    // A copy: the callback may queue or answer other notices.
    ok_message_type n = current_ok_message;
    if (answer == 1 && n.button1_callback) {
        LogInfo("B1Click");
        n.button1_callback(n.button1_context);
    } else if (answer == 2 && n.button2_callback) {
        LogInfo("B2Click");
        n.button2_callback(n.button2_context);
    }
    DisplayNewMessage();
}
}  // namespace

std::vector<ok_message_type>& ok_messages1() { return queue1; }
std::vector<ok_message_type>& ok_messages2() { return queue2; }

void AddOKMessage(const std::string& text, bool secondary, bool show_now) {
    AddOKMessage(DefaultNoticeCaption(), text, secondary, show_now);
}

void AddOKMessage(const std::string& caption, const std::string& text, bool secondary, bool show_now) {
    CL_FN("TMain_Menu::AddOKMessage");
    AddModalMessage(caption, text, alang_get("&OK"), nullptr, nullptr, "", nullptr, nullptr, true, true, !secondary,
                    false, 0, -1, -1, "", show_now, false, 0);
}

void AddMessageWithButtons(const std::string& caption, const std::string& text, const std::string& button1_caption,
                           NoticeCallback button1_callback, const std::string& button2_caption,
                           NoticeCallback button2_callback, bool focus_first, bool first_is_default, int kind) {
    AddModalMessage(caption, text, button1_caption, std::move(button1_callback), nullptr, button2_caption,
                    std::move(button2_callback), nullptr, focus_first, first_is_default, true, false, 0, -1, -1, "",
                    false, false, kind);
}

void AddOKCancelModalMessage(const std::string& caption, const std::string& text,
                             const std::string& button1_caption, NoticeCallback button1_callback,
                             void* button1_context, const std::string& button2_caption,
                             NoticeCallback button2_callback, void* button2_context, bool focus_first,
                             bool first_is_default, bool modal) {
    AddModalMessage(caption, text, button1_caption, std::move(button1_callback), button1_context, button2_caption,
                    std::move(button2_callback), button2_context, focus_first, first_is_default, modal, false, 0, 0,
                    0, "", false, false, 0);
}

void AddModalMessage(const std::string& caption, const std::string& text, const std::string& button1_caption,
                     NoticeCallback button1_callback, void* button1_context, const std::string& button2_caption,
                     NoticeCallback button2_callback, void* button2_context, bool focus_first,
                     bool first_is_default, bool modal, bool give_alerts_option, int option_check, int friend_hid,
                     int friend_uid, const std::string& friend_name, bool show_now, bool action, int kind) {
    ModalMessageParameters p;
    p.caption = caption;
    p.text = text;
    p.button1_caption = button1_caption;
    p.button1_callback = std::move(button1_callback);
    p.button1_context = button1_context;
    p.button2_caption = button2_caption;
    p.button2_callback = std::move(button2_callback);
    p.button2_context = button2_context;
    p.focus_first = focus_first;
    p.first_is_default = first_is_default;
    p.modal = modal;
    p.give_alerts_option = give_alerts_option;
    p.option_check = option_check;
    p.friend_hid = friend_hid;
    p.friend_uid = friend_uid;
    p.friend_name = friend_name;
    p.show_now = show_now;
    p.action = action;
    p.kind = kind;
    AddModalMessageDo(std::move(p));
}

void AddModalMessageDo(ModalMessageParameters p) {
    CL_FN("TMain_Menu::AddModalMessageDo");
    LogInfo("AddModalMessage [%s] [%s] [%s] %d (%d,%d)", p.text.c_str(), p.button1_caption.c_str(),
            p.button2_caption.c_str(), p.kind, static_cast<int>(queue1.size()), static_cast<int>(queue2.size()));
    LogStep("check [%s]", p.check_caption.c_str());
    if (showing_modal) p.show_now = false;
    if (!TLogin::self().LoggedIn && hooks.modal_dialog) {
        // A reply's notice is asked once its socket callback has returned.
        if (hooks.ask_later && hooks.ask_later([p]() mutable { AskNow(std::move(p)); })) {
            LogDebug("asked after the socket callback [%s]", p.caption.c_str());
            return;
        }
        AskNow(std::move(p));
        return;
    }
    ok_message_type n = ModalMessageParametersToOkMessage(p);
    if (p.modal) {
        size_t at = queue1.size();
        if (p.show_now) at = 0;
        queue1.insert(queue1.begin() + static_cast<std::ptrdiff_t>(at), n);
        LogDebug("queued [%s] uid=%d", n.short_text.c_str(), n.friend_uid);
        if (!p.show_now) PopupAdd(n.short_text, 0);
        else if (hooks.display_new_message_now) hooks.display_new_message_now(true);
        return;
    }
    if (IsFriendNotice(p.friend_uid)) RemoveFriendMessage(p.friend_hid, p.friend_uid, p.friend_name);
    queue2.push_back(n);
    LogDebug("ind=%d", static_cast<int>(queue2.size()) - 1);
    LogDebug("queued [%s] uid=%d", n.short_text.c_str(), n.friend_uid);
    PopupAdd(n.short_text, -1);
    if (p.show_now) DisplayNewMessage();
}

ok_message_type ModalMessageParametersToOkMessage(const ModalMessageParameters& p) {
    ok_message_type n;
    n.queued_time = ClientNow();
    n.action = p.action;
    n.caption = p.caption;
    n.text = p.text;
    n.button1_caption = p.button1_caption;
    n.button2_caption = p.button2_caption;
    n.button1_callback = p.button1_callback;
    n.button2_callback = p.button2_callback;
    n.button1_context = p.button1_context;
    n.button2_context = p.button2_context;
    n.focus_first = p.focus_first;
    n.first_is_default = p.first_is_default;
    n.give_alerts_option = p.give_alerts_option;
    n.option_check = p.option_check;
    n.friend_hid = p.friend_hid;
    n.friend_uid = p.friend_uid;
    n.friend_name = p.friend_name;
    n.kind = p.kind;
    n.short_text = MessageFromMessage(n);
    n.check_caption = p.check_caption;
    n.check_value = p.check_value;
    n.check_inverted = p.check_inverted;
    n.ask_user = p.ask_user;
    return n;
}

std::string MessageFromMessage(const ok_message_type& n) {
    if (n.friend_uid != 0 && n.friend_uid != -1) return n.text;
    if (!n.caption.empty() && n.caption != DefaultNoticeCaption()) return n.caption;
    return ShortenMessageFrom(n.text, false);
}

std::string ShortenMessageFrom(const std::string& text, bool keep) {
    if (keep || text.size() <= 50) return text;
    size_t dot = text.find('.');
    // Position counted from 1: the dot stands at dot + 1.
    if (dot != std::string::npos && dot + 1 >= 15) return text.substr(0, dot);
    return text;
}

void CancelOKMessage(int kind) {
    const size_t first = FirstRemovable();
    auto cancel = [&](std::vector<ok_message_type>& queue, int popup_kind) {
        for (size_t i = first; i < queue.size();) {
            if (queue[i].kind != kind) {
                i++;
                continue;
            }
            RemoveAt(queue, i, popup_kind);
            DisplayNewMessage();
        }
    };
    cancel(queue2, -1);
    cancel(queue1, 0);
}

void RemoveFriendMessage(int hid, int uid, const std::string& name) {
    for (size_t i = FirstRemovable(); i < queue2.size(); i++) {
        const ok_message_type& n = queue2[i];
        if (n.friend_hid == hid && n.friend_uid == uid && (uid != kEmailUid || n.friend_name == name)) {
            RemoveAt(queue2, i, -1);
            return;
        }
    }
}

void RemoveOldFriendMessages() {
    const TPreferences& prefs = Prefs();
    if (!prefs.remove_friend_messages) return;
    const std::int64_t cut_off = ClientNow() - prefs.remove_friend_messages_time;
    for (size_t i = FirstRemovable(); i < queue2.size();) {
        if (queue2[i].queued_time < cut_off && IsFriendNotice(queue2[i].friend_uid)) {
            LogDebug("RemoveOldFriendMessages doing");
            RemoveAt(queue2, i, -1);
        } else {
            i++;
        }
    }
}

void OKMessageCallback1(int answer) {
    LogDebug("OKMessageCallback1 with %d", answer);
    Answer(queue1, showing_ok_message1, answer);
}

void OKMessageCallback2(int answer) {
    LogDebug("OKMessageCallback2 with %d (len=%d)", answer, static_cast<int>(queue2.size()));
    Answer(queue2, showing_ok_message2, answer);
}

void* HostContext(int hid) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(hid)); }
int ContextHost(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

void ReconnectCallback(void* context) {
    if (hooks.reconnect) hooks.reconnect(ContextHost(context));
}

void IgnoreCallback(void*) { ignore_reconnect_notices = true; }

void SetNoticeQueueHooks(NoticeQueueHooks h) { hooks = std::move(h); }
NoticeQueueHooks& QueueHooks() { return hooks; }

void AskWaitingQuestions() {
    while (!held_questions.empty() && !showing_modal && hooks.modal_dialog) {
        ModalMessageParameters p = std::move(held_questions.front());
        held_questions.erase(held_questions.begin());
        // Already in the order the dialog shows them.
        p.first_is_default = true;
        AskNow(std::move(p));
    }
}

size_t WaitingQuestions() { return held_questions.size(); }

std::vector<ok_message_type> Notices() {
    std::vector<ok_message_type> all = queue1;
    all.insert(all.end(), queue2.begin(), queue2.end());
    return all;
}

void AnswerNotice(size_t index, int button) {
    bool first = index < queue1.size();
    std::vector<ok_message_type>& queue = first ? queue1 : queue2;
    size_t i = first ? index : index - queue1.size();
    if (i >= queue.size()) return;
    if (i == 0) {
        first ? OKMessageCallback1(button) : OKMessageCallback2(button);
        return;
    }
    ok_message_type n = queue[i];
    RemoveAt(queue, i, first ? 0 : -1);
    if (button == 1 && n.button1_callback) n.button1_callback(n.button1_context);
    if (button == 2 && n.button2_callback) n.button2_callback(n.button2_context);
}

void ClearNotices() {
    queue1.clear();
    queue2.clear();
    held_questions.clear();
    current_ok_message = ok_message_type{};
    showing_ok_message1 = showing_ok_message2 = false;
    give_alerts_choice = connection_messages_choice = false;
    ignore_reconnect_notices = false;
    ScheduledNotices().relogin_notice_given = false;
}

}  // namespace cl::TMain_Menu
