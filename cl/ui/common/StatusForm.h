// The request-in-progress box: the request's status bar and a
// "Cancel Request" button, shown only when the request takes longer than
// two seconds. Its requester owns it and frees it.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"

#include <cstdint>

namespace cl {

class TKSStatus : public TIForm {
    Q_OBJECT
public:
    explicit TKSStatus(QWidget* parent = nullptr);
    ~TKSStatus() override;

    IStatusBar* status;
    IButton* button;
    // Names the box in its deferred freeing, which may come after another path freed it.
    const int serial;

    // The scheduled showing, through the controller's registry.
    bool ShowNow();
    // Closes a shown box through the registry; a hidden one stays as it is.
    void HideNow();
    // Cancels the requests shown in this box, hides it and queues its freeing.
    void buttonClick();
    void DoLang(bool flag);
    void DoCaptions();

    static constexpr int kShowAfterSeconds = 2;

private:
    static void ShowNowCall(void* self, std::int32_t* key);
};

}  // namespace cl
