// The friend editor: the display name, the identity (user name, e-mail
// address or user id), the system-wide hot key that opens a message to the
// friend, and the online and offline notices. It saves with cmd_set_friend
// and, on success, puts the entry the server gives back in place of the old
// one and closes.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHotKey.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/records.h"

#include <string>

namespace cl {

class TModifyFriend : public TIForm {
    Q_OBJECT
public:
    explicit TModifyFriend(QWidget* parent = nullptr);
    ~TModifyFriend() override;

    // The entry being edited, as it was ("friend" is a keyword here).
    user entry;
    // The opener asked for the hot-key box to have the focus.
    bool focus_hot_key = false;

    IGroupBox *GroupBox1, *GroupBox2;
    IEdit *t_name, *t_email;
    IHotKey* HotKey;
    ILabel* Label1;
    ICheckBox *TellOnline, *TellOffline;
    IButton *OKButton, *CancelButton;
    IStatusBar* status;

    void SetUser(const user& u);
    void t_nameChange();
    void SaveNow();
    void DoLang(bool first_time = false);
    void DoCaptions();
    static void SaveCallback(void* context, const std::string& header, const std::string& body);

private:
    int lang_window_ = -1;
};

}  // namespace cl
