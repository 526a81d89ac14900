// The chat-room window's send row and attachment row: one line to the room
// per request, built by the deferred send, and the reply's handling.
#include "ui/groups/MivraChatExample.h"

#include "core/chat_send.h"
#include "core/lang.h"
#include "core/encrypt_keys.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "forms/dialogs.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "ui/main/MivraMain.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace cl {

// Wires the send row, the attachment row and the user list to this window. The widgets must exist
// already, because the panel and the connections take them as they are now. The hooks capture the
// bare window pointer, as the panel they are given to is held by the window itself.
void TChatExample::MakeSendAndUsers() {
    ui::ChatUsersPanel::Hooks hooks;
    hooks.notice = [this](const user& u, int enters) {
        message m;
        ClearMessageStruct(m);
        m.from = u;
        m.enters = enters;
        AddPresentNotice(m);
    };
    // The row is enabled before the focus moves, because a disabled widget cannot take the focus.
    hooks.first_users_read = [this] {
        SetMessageEnabledState(true);
        MySetFocus(send_text);
    };
    users_panel = std::make_unique<ui::ChatUsersPanel>(user_list, send_to, UsersBox, hooks);
    connect(sendButton, &QPushButton::clicked, this, [this] { sendButtonClick(); });
    // Enter sends from the text box and only moves on from the path box.
    connect(send_text, &QLineEdit::returnPressed, this, [this] { SendMessage(); });
    connect(attach_name, &QLineEdit::returnPressed, this, [this] { MySetFocus(send_text); });
    connect(attach_browse, &QPushButton::clicked, this, [this] { attach_browseClick(); });
    connect(user_list, &QListWidget::itemActivated, this, [this] { SelectUser(); });
    user_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(user_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { user_listContextMenu(at); });
    setAcceptDrops(true);
}

void TChatExample::SetMaxFileSize(int size) { max_file_size = size; }

void TChatExample::SetMessageEnabledState(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{sendButton, send_text, send_to, attach_name, attach_browse})
        w->setEnabled(enabled);
}

void TChatExample::sendButtonClick() { SendMessage(); }

void TChatExample::attach_browseClick() {
    std::string path = MyOpenDialog(this, StdStr(attach_name->text()));
    if (!path.empty()) attach_name->setText(QStr(path));
}

// There is one path box, so the first of several dropped files wins and the rest are ignored. An
// empty list leaves the box as it was.
void TChatExample::WMDropFiles(const std::vector<std::string>& paths) {
    if (!paths.empty() && !paths.front().empty()) attach_name->setText(QStr(paths.front()));
}

void TChatExample::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TChatExample::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(StdStr(url.toLocalFile()));
    // Web links were left out above, so a drop of nothing else arrives here as an empty list and
    // changes nothing.
    WMDropFiles(paths);
    e->acceptProposedAction();
}

// A send asked for by the user starts with cert_tried_users empty. SendMessageContinue leaves the
// list alone, so a send resumed through it still knows what was tried.
void TChatExample::SendMessage() {
    cert_tried_users.clear();
    SendMessageContinue();
}

void TChatExample::SendMessageContinue() { CallSoon(&TChatExample::SendMessageNow, 0); }

// Takes a snapshot of the window, lets PlanChatSay choose the step and carries it out. The state
// is read here and not when Enter was pressed, so what counts is the window as it stands when the
// deferred call runs.
void TChatExample::SendMessageNow(int) {
    StatusText(status, "");
    chat_say_input in;
    in.send_enabled = sendButton->isEnabled();
    in.connected = connected != 0;
    in.text = StdStr(send_text->text());
    in.has_recipient = users_panel->present().SendToArg(in.sendto);
    in.gid = gid;
    in.hid = hid;
    in.is_encrypted = is_encrypted;
    ui::TMainForm* main = ui::Main();
    in.listening = main && main->cons && main->cons->CanListen(hid);
    in.attach_path = StdStr(attach_name->text());
    in.max_file_size = max_file_size;
    // Only an encrypted room fills these fields; a plain one leaves them at their defaults.
    if (is_encrypted) {
        in.recipients = GetEncryptionRecipients();
        in.cert_tried_users = cert_tried_users;
        in.title = title;
        in.now = ClientNow();
        in.lib = LibraryEncryptCalls();
        in.status = [this](const std::string& text) { StatusTextAndRepaint(status, text); };
        encrypt_allow_password_prompt();
    }
    chat_say_plan plan = PlanChatSay(in);
    if (plan.step == ChatSayStep::kNothing) return;
    // The text and the path are still in their boxes here, as they are cleared further down, so
    // the send can start again from the same input.
    if (plan.step == ChatSayStep::kFetchCert) {
        DownloadRecipientCertificate(plan.fetch);
        return;
    }
    if (plan.step == ChatSayStep::kStop) {
        if (plan.stop.second)
            StatusText2(status, plan.stop.text);
        else
            StatusText(status, plan.stop.text);
        return;
    }
    // Kept before the box is cleared, because SendCallback puts this text back when the send
    // fails.
    last_sent_text = in.text;
    send_text->clear();
    attach_name->clear();
    MySetFocus(send_text);
    StatusText(status, alang_get("Sending Message"));
    if (main && main->cons) {
        if (plan.request.multipart)
            main->cons->PostMime(hid, plan.request.parts, status, {&SendCallback, this});
        else
            main->cons->Post(hid, plan.request.args, status, {&SendCallback, this});
    } else {
        TMain::Post(plan.request.args, status, &SendCallback, this);
    }
}

// The window comes as a bare pointer, good only while the window lives. WithdrawSends cancels the
// pending request by this same function and pointer.
void TChatExample::SendCallback(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TChatExample*>(self);
    if (w->connected) w->SetMessageEnabledState(true);
    // Tested from left to right: the body is judged only when a header arrived and the room is
    // still connected.
    if (!header.empty() && w->connected && Success2(body, w->status)) {
        StatusText(w->status, alang_get("Message Sent"));
        ui::TMainForm* main = ui::Main();
        // Without the listen channel the reply carries the room's new data.
        if (main && main->cons && !main->cons->CanListen(w->hid))
            main->cons->GroupItemsSuccess(w->hid, w->gid, true, header, body);
        return;
    }
    // A failed line returns only to an empty box, so newer typing is not overwritten. If "hello"
    // failed and "wait" was typed meanwhile, "wait" stays.
    if (w->send_text->text().isEmpty()) {
        w->send_text->setText(QStr(w->last_sent_text));
        w->send_text->setCursorPosition(w->send_text->text().size());
    }
}

// Cancels by callback and window pointer, so each pair must match the one its request was posted
// with. A new kind of request that passes this window needs a line here too.
void TChatExample::WithdrawSends() {
    ui::TMainForm* main = ui::Main();
    if (!main || !main->cons) return;
    main->cons->CancelConnectionWithCallback({&SendCallback, this}, false);
    main->cons->CancelConnectionWithCallback({&BanUserCallback, this}, false);
    main->cons->CancelConnectionWithCallback({&DownloadRecipientCertificateCallback, this}, false);
    main->cons->CancelConnectionWithCallback({&ModerateAcceptCallback, this}, false);
    main->cons->CancelConnectionWithCallback({&ModerateDeleteCallback, this}, false);
    main->cons->CancelConnectionWithCallback({&InviteCallback, this}, false);
}

}  // namespace cl
