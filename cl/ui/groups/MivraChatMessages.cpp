// The chat-room window's conversation: items queued as they arrive and
// processed from one deferred call, kept once in arrival order, shown as
// wrapped rows of the message list and announced.
#include "ui/groups/MivraChatExample.h"

#include "core/encrypt.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/trace.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QEvent>

namespace cl {

namespace {

// Rewraps the conversation whenever its panel changes size.
class ResizeWatch : public QObject {
public:
    ResizeWatch(TChatExample* window, QWidget* panel) : QObject(panel), window_(window) {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) window_->MessagesPanelResize();
        return QObject::eventFilter(watched, e);
    }

private:
    TChatExample* window_;
};

bool IsDocked(QWidget* form) {
    return Main_MenuExists() && Main_Menu()->DockPages && Main_Menu()->DockPages->IsDocked(form);
}

}  // namespace

ui::ChatMessageList& TChatExample::Conversation() {
    if (message_view_) return *message_view_;
    message_view_ = new ui::ChatMessageList(message_list, this);
    // The rows take the list font's height at once: the language step that
    // would set it runs during the window's making anyway.
    message_view_->FixItemHeight();
    ChatMessages& s = message_view_->state;
    s.hooks.verify = [this](message& m) { VerifyMessageDo(m); };
    s.hooks.decrypt = [](const std::string& data, bool& ok) { return DecryptAttachment(data, false, ok); };
    s.hooks.allow_password_prompt = [] { encrypt_allow_password_prompt(); };
    s.hooks.add_display = [this](const message& m) { AddDisplayMessage(m); };
    s.hooks.notify = [this](const message& m) { ChatNotify(m); };
    new ResizeWatch(this, MessagesPanel);
    return *message_view_;
}

void TChatExample::ClearMessages() {
    CL_FN("TChatExample::ClearMessages");
    Conversation().ClearMessages();
}

void TChatExample::AddMessage(const message& m) {
    CL_FN("TChatExample::AddMessage");
    // One queued run serves a burst; the window withdraws it when it goes.
    if (Conversation().state.AddMessage(m, UsersKnown())) CallSoon(&TChatExample::AddMessageTime, 0);
}

void TChatExample::AddMessageTime(int) { Conversation().state.AddMessageTime(title); }

void TChatExample::AddMessageNow(const message& m) { Conversation().state.AddMessageNow(m, title); }

void TChatExample::AddMessageDo(const message& m) { Conversation().state.AddMessageDo(m); }

void TChatExample::AddDisplayMessage(const message& m) { Conversation().AddDisplayMessage(m); }

void TChatExample::ReAddMessages() {
    CL_FN("TChatExample::ReAddMessages");
    Conversation().ReAddMessages(intro, is_encrypted);
}

void TChatExample::MessagesPanelResize() {
    LogStep("Chat-MessagesPanelResize()");
    ReAddMessages();
}

void TChatExample::ChatNotify(const message&) {
    CL_FN("TChatExample::ChatNotify");
    chat_notify_state s;
    s.play_sound = Prefs().chat_play_sound;
    s.visible = isVisible();
    s.focus_check = FocusCheck->isChecked();
    s.now = ClientNow();
    s.create_time = create_time;
    s.active = s.focus_check && ui::TMain_MenuForm::IsWindowActive(this);
    s.docked = IsDocked(this);
    s.main_visible = Main_MenuExists() && Main_Menu()->isVisible();
    chat_notify_result r = ChatNotifyDecide(s);
    if (r.beep) TMain::MyBeep();
    if (r.notice) TMain_Menu::AddFocusChat(hid, gid, 0, FocusMessage());
}

}  // namespace cl
