// Stands in for the talk-request dialog until it lands: a registered plain
// dialog with its caption, its text, the requester's button and the
// automatic-acceptance box. Its buttons accept or decline, its close box
// declines; the answer is carried out once.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "core/records.h"
#include "forms/form.h"

class QLabel;

namespace cl {

class TTalkRequest : public TForm {
    Q_OBJECT
public:
    explicit TTalkRequest(QWidget* parent = nullptr);
    int hid = 0, tid = 0;
    user from;
    QLabel* message = nullptr;
    IButton *SelecIButton = nullptr, *AcceptButton = nullptr, *RejectButton = nullptr;
    ICheckBox* AutoAccept = nullptr;
    // Set by the answer, so that the closing it does answers nothing more.
    bool answered = false;
    void DoCaptions();
};

namespace TMain_Menu {
// The answer to the queued request that the dialog shows (the last one of
// its host and talk id): 1 accepts, 2 declines. A ticked AutoAccept box
// turns automatic acceptance on, whatever the answer. The dialog is closed;
// a talk request's answer goes to the main server and an accepted one opens
// the talk window, an accepted chat-room invitation the room; the request
// leaves the queue and the next waiting item is offered.
void TalkRequestDone(TTalkRequest* dialog, int result);
// Sends the word ("cmd_request_accept" or "cmd_request_decline") for the
// request at current_request_index and removes that request.
void TalkRequestResponse(const std::string& word);
// A refused answer is not reported: the request is gone already.
void TalkRequestResponseCallback(void* context, const std::string& header, const std::string& body);
}  // namespace TMain_Menu

}  // namespace cl
