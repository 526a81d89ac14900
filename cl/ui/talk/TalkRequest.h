// The dialog in which the user answers one queued talk request or chat-room
// invitation: who asks, Accept, Decline, the requester's user menu and the
// automatic-acceptance box. It decides nothing: every answer (the close box
// declines) goes to TMain_Menu::TalkRequestDone, which closes it once.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"
#include "core/records.h"

namespace cl {

class TTalkRequest : public TIForm {
    Q_OBJECT
public:
    explicit TTalkRequest(QWidget* parent = nullptr);
    // The request's host id and id (talk id or invitation id), and the user
    // who asks (talk requests only).
    int hid = 0, tid = 0;
    user from;
    IMemo* message = nullptr;
    IPanel* IPanel1 = nullptr;
    ICheckBox* AutoAccept = nullptr;
    IButton *Accept = nullptr, *Decline = nullptr, *SelecIButton = nullptr;
    // Set by the answer, so that the closing it does answers nothing more.
    bool answered = false;
    void DoLang(bool flag = false);
    void DoCaptions();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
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
