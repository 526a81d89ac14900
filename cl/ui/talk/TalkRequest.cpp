#include "ui/talk/TalkRequest.h"

#include "core/args.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_display.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/popup.h"
#include "forms/states.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QCursor>
#include <QKeyEvent>

namespace cl {

TTalkRequest::TTalkRequest(QWidget* parent) : TIForm(parent) {
    setObjectName("TalkRequest");
    setWindowTitle(QStr(alang_get("Talk Request")));
    HelpContext = 2300;
    SetClientSize(354, 152);
    IPanel1 = MakeControl<IPanel>(this, "IPanel1", 0, 102, 354, 50);
    SetAlign(IPanel1, alBottom);
    message = MakeControl<IMemo>(this, "message", 0, 0, 354, 102);
    SetAlign(message, alClient);
    message->setReadOnly(true);
    QFont font("MS Sans Serif");
    font.setPixelSize(16);
    message->setFont(font);
    message->setPlainText(QStr("Username requests a private talk with \r\nyou."));
    message->installEventFilter(this);
    AutoAccept = MakeControl<ICheckBox>(IPanel1, "AutoAccept", 4, 4, 339, 17);
    Accept = MakeControl<IButton>(IPanel1, "Accept", 4, 25, 75, 21);
    Decline = MakeControl<IButton>(IPanel1, "Decline", 90, 25, 75, 21);
    SelecIButton = MakeControl<IButton>(IPanel1, "SelecIButton", 180, 25, 105, 21);
    NoDefaultButtons({Accept, Decline, SelecIButton});
    QObject::connect(Accept, &QPushButton::clicked, this, [this] { TMain_Menu::TalkRequestDone(this, 1); });
    QObject::connect(Decline, &QPushButton::clicked, this, [this] { TMain_Menu::TalkRequestDone(this, 2); });
    // The requester's user menu opens on the press; the click does nothing.
    QObject::connect(SelecIButton, &QPushButton::pressed, this, [this] {
        const QPoint at = SelecIButton->mapFromGlobal(QCursor::pos());
        UserPopup(from, nullptr, SelecIButton, at.x(), at.y());
    });
    // The close box declines; the registry keeps this as the window's own check.
    OnCloseQuery = [this](bool& can_close) {
        if (answered) return;
        can_close = false;
        TMain_Menu::TalkRequestDone(this, 2);
    };
    OnShow = [this] { MySetFocus(Accept); };
    KestrumFormCreate(this, false);
    SetSizeable(true);
    MessageCreateParams(this);
    DoLang(false);
}

void TTalkRequest::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    FontsFixMemo(message);
    SetCaption(Accept, alang_get("&Accept"));
    SetCaption(Decline, alang_get("&Decline"));
    SetCaption(SelecIButton, alang_get("&Select username"));
    SetCaption(AutoAccept, alang_get("Automatically accept requests in future"));
    DoCaptions();
}

void TTalkRequest::DoCaptions() {
    if (!lang_do_change()) return;
    ControlsAlign({Accept, Decline, SelecIButton});
}

// Typing into the request text changes nothing and beeps.
bool TTalkRequest::eventFilter(QObject* watched, QEvent* e) {
    if (watched == message && e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->text().isEmpty()) {
        TMain::MyBeep();
        return true;
    }
    return TIForm::eventFilter(watched, e);
}

namespace TMain_Menu {

namespace {

void RemoveCurrentRequest() {
    std::vector<message>& queue = pending_requests();
    if (current_request_index >= 0 && current_request_index < static_cast<int>(queue.size()))
        queue.erase(queue.begin() + current_request_index);
}
}  // namespace

void TalkRequestDone(TTalkRequest* dialog, int result) {
    CL_FN("TMain_Menu::TalkRequestDone");
    dialog->answered = true;
    if (dialog->AutoAccept->isChecked()) {
        Prefs().auto_accept_talk_requests = true;
        Prefs().ServerSavePrefs();
    }
    const std::vector<message>& queue = pending_requests();
    current_request_index = -1;
    for (std::size_t i = 0; i < queue.size(); i++)
        if (queue[i].from.hid == dialog->hid && queue[i].mid == dialog->tid) current_request_index = static_cast<int>(i);
    // The count of open dialogs falls when this one is gone.
    if (!TMain::CloseWindow(dialog)) dialog->deleteLater();
    if (current_request_index < 0 || current_request_index >= static_cast<int>(queue.size())) {
        LogError("Can't Find the talk-request anymore");
        return;
    }
    const int index = current_request_index;
    const message r = queue[static_cast<std::size_t>(index)];
    if (r.is_chat_request) {
        if (result == 2) {
            LogInfo("Declining chat request %d", index);
        } else if (result == 1) {
            LogInfo("Accepting chat request %d ", index);
            if (r.from.hid > 0 && r.from.uid > 0) {
                group room;
                ClearGroupStruct(room, false);
                room.hid = r.from.hid;
                room.gid = r.from.uid;
                room.is_chat = true;
                room.title = r.body;
                TMain::ShowGroupWindow(room, false);
            }
        }
        RemoveCurrentRequest();
        DisplayNewMessage();
        return;
    }
    if (result == 2) {
        MainMenuLog("Declining talk request " + std::to_string(index));
        TalkRequestResponse("cmd_request_decline");
    } else if (result == 1) {
        MainMenuLog("Accepting talk request " + std::to_string(index));
        TalkRequestResponse("cmd_request_accept");
        if (ui::TMainForm* main = ui::Main()) main->NewTalkWindow(r.from.hid, r.mid, r.from);
    } else {
        MainMenuLog("The Modal Message returned an unexpected result :" + std::to_string(result));
    }
}

void TalkRequestResponse(const std::string& word) {
    CL_FN("TMain_Menu::TalkRequestResponse");
    const std::vector<message>& queue = pending_requests();
    if (current_request_index < 0 || current_request_index >= static_cast<int>(queue.size())) return;
    const message r = queue[static_cast<std::size_t>(current_request_index)];
    std::string args;
    AddArgs(args, word, word);
    AddArgs(args, "tid", r.mid);
    // The main server carries the answer to the host of the talk.
    AddArgs(args, "hid", r.from.hid);
    ui::TMain_MenuForm* menu = Main_MenuExists() ? Main_Menu() : nullptr;
    TMain::Get(args, menu ? menu->status : nullptr, TalkRequestResponseCallback, menu);
    MainMenuLog("Deleting the first talk request");
    RemoveCurrentRequest();
    DisplayNewMessage();
}

void TalkRequestResponseCallback(void*, const std::string& header, const std::string& body) {
    LogDebug("TalkRequestResponseCallback(%s)", header.empty() ? "no reply" : IsSuccess(body) ? "taken" : "refused");
}

}  // namespace TMain_Menu

}  // namespace cl
