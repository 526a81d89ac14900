/*
 * Builds a small box with a status bar and a cancel button that opens by itself after a delay, if
 * it still exists by then. The constructor schedules ShowNow through CallMeIn and the destructor
 * withdraws that call, so a box freed early is never seen. A click on the button cancels the
 * requests tied to the status bar, hides the box and leaves the freeing to a deferred call on the
 * main form.
 */
#include "ui/common/StatusForm.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"

namespace cl {

namespace {
// Raised before use, so the first box is 1; unlike an address, a number does not come back for a
// later box.
int next_serial = 0;
}

TKSStatus::TKSStatus(QWidget* parent) : TIForm(parent), serial(++next_serial) {
    setObjectName("KSStatus");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetClientSize(339, 58);
    setWindowTitle(QStr(alang_get("Requeting a Private Conversation")));
    status = new IStatusBar(this, 0);
    status->setObjectName("status");
    status->setGeometry(0, 39, 339, 19);
    button = MakeControl<IButton>(this, "button", 8, 8, 89, 25);
    button->setText(QStr(alang_get("Cancel Request")));
    QObject::connect(button, &QPushButton::clicked, this, [this] { buttonClick(); });
    TMain::RegisterStatus(status);
    KestrumFormCreate(this, false);
    CallMeIn(ShowNowCall, this, kShowAfterSeconds, nullptr);
    DoLang(true);
}

TKSStatus::~TKSStatus() {
    // The scheduled show never reaches a freed box.
    CallMeCancel(ShowNowCall, this, nullptr);
}

void TKSStatus::ShowNowCall(void* self, std::int32_t*) { static_cast<TKSStatus*>(self)->ShowNow(); }

bool TKSStatus::ShowNow() {
    if (Prefs().task_bar_other) FormSetTaskBar(this, true);
    // Without a main form the box is shown directly and counts as shown; otherwise a negative
    // result from OpenWindow is reported as false.
    ui::TMainForm* m = ui::Main();
    if (!m) {
        show();
        return true;
    }
    return m->OpenWindow(this, false, false) >= 0;
}

void TKSStatus::HideNow() {
    if (isVisible()) TMain::CloseWindow(this);
}

void TKSStatus::buttonClick() {
    if (ui::TMainForm* m = ui::Main(); m && m->cons) m->cons->CancelStatusWithParent(status, false);
    HideNow();
    // Freed after this click is handled, never inside it.
    if (ui::TMainForm* m = ui::Main())
        TLogin::MakeCallSoonDo(&ui::TMainForm::DeleteStatusBox, m, serial, __FILE__, __LINE__);
}

void TKSStatus::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    button->setText(QStr(alang_get("Cancel Request")));
    DoCaptions();
}

void TKSStatus::DoCaptions() {
    if (lang_do_change()) CheckControlFix(button);
}

}  // namespace cl
