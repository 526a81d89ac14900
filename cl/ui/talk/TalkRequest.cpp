#include "ui/talk/TalkRequest.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"

#include <QLabel>

namespace cl {

TTalkRequest::TTalkRequest(QWidget* parent) : TForm(parent) {
    setObjectName("TalkRequest");
    SetClientSize(360, 130);
    message = MakeControl<QLabel>(this, "message", 8, 8, 344, 50);
    message->setWordWrap(true);
    SelecIButton = MakeControl<IButton>(this, "SelecIButton", 8, 62, 160, 25);
    AutoAccept = MakeControl<ICheckBox>(this, "AutoAccept", 176, 64, 176, 21);
    AcceptButton = MakeControl<IButton>(this, "AcceptButton", 96, 98, 80, 25);
    RejectButton = MakeControl<IButton>(this, "RejectButton", 184, 98, 80, 25);
    QObject::connect(AcceptButton, &QPushButton::clicked, this, [this] { TMain_Menu::TalkRequestDone(this, 1); });
    QObject::connect(RejectButton, &QPushButton::clicked, this, [this] { TMain_Menu::TalkRequestDone(this, 2); });
}

void TTalkRequest::DoCaptions() {
    SetCaption(AcceptButton, alang_get("&Accept"));
    SetCaption(RejectButton, alang_get("&Reject"));
    SetCaption(AutoAccept, alang_get("Always accept talk requests from friends"));
}

namespace TMain_Menu {

void TalkRequestDone(TTalkRequest* dialog, int code) {
    LogInfo("TalkRequestDone(%d) hid=%d tid=%d", code, dialog->hid, dialog->tid);
    if (!TMain::CloseWindow(dialog)) dialog->deleteLater();
}

}  // namespace TMain_Menu

}  // namespace cl
