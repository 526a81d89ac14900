// Stands in for the talk-request dialog until it lands: a registered plain
// dialog with its caption, its text, the requester's button and the
// automatic-acceptance box; its answer only logs and closes.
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
    void DoCaptions();
};

namespace TMain_Menu {
// Stands in for the request answers: logs the answer (1 accept) and closes the dialog.
void TalkRequestDone(TTalkRequest* dialog, int code);
}  // namespace TMain_Menu

}  // namespace cl
