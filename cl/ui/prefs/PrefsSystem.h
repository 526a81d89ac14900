// The preferences window's system, e-mail and popup-menu pages: the
// connection settings of the settings file, the e-mail check accounts and
// forwarding, the tray left-click options and the send-message menus'
// friends filter.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "ui/prefs/PrefsPageGroup.h"

namespace cl::ui {

class SystemPages : public PrefsPageGroup {
public:
    explicit SystemPages(TPreferencesForm* form);

    void Fill() override;
    void Read() override;
    void ReadAfterSave() override;
    void CreateCaptions() override;

    // ---- Handlers.
    // The tray left-click options: captions and enabling from the two boxes.
    void CheckCaptions();
    void SetEmailForwardEnabled(bool on);
    void ForwardToEmailClick();
    void QuenfoldEnabledCheck();
    void ReconnectEnabledCheck();
    // Stores the shown account, then shows account index (-1: none).
    void CEComboChange(int index);
    // A message window to the typed address with a test text; nothing is sent.
    void ForwardToEmailTestClick();

    // "System"
    ICheckBox *ConnectionMessagesCheck, *AutoTryReconnect, *ImmediateReconnect;
    QWidget* TimeoutPanel;
    ILabel* TimeoutLabel;
    IEdit* Timeout;
    ILabel* Label18;
    IPanel* StartupPanel;
    IRadioButton* StartupRadio[5];  // Startup1 .. Startup5
    ICheckBox *Startup, *DontAttemptConnections, *CommandLineSendingOn, *AddShellMenus, *AddShellMenus2,
        *UpgradesCheck;
    // "Email - Incoming"
    ICheckBox* AcceptFromEmail;
    IGroupBox* CEBox;
    ILabel* CESelectLabel;
    IComboBox* CECombo;
    ICheckBox* CEEnabled;
    ILabel *CEHostLabel, *CEUserLabel, *CEPassLabel;
    IEdit *CEHost, *CEUser, *CEPass;
    ICheckBox *CENotify, *CEFetch;
    QWidget* CEIntervalPanel;
    ILabel* CEIntervalLabel;
    IEdit* CEInterval;
    ILabel* Label14;
    IMemo* CERules;
    // "Email - Outgoing"
    ICheckBox* ForwardToEmail;
    ILabel* EmailLabel;
    IEdit* ForwardToEmailAddress;
    ICheckBox *ForwardToEmailOnline, *ForwardToEmailHighOnly, *ForwardToEmailSent, *ForwardToEmailDelete;
    IButton* ForwardToEmailTest;
    // "Popup Menus - Tray Left Click"
    ICheckBox *TrayLeftClickSendMessage, *ShowShowThisMenuOption, *ShowMainWindowOption, *TrayClickQuickMessage,
        *NoQuickMessageOnDouble;
    // "Popup Menus - Miscellaneous"
    IGroupBox* FriendsFilterBox;
    IRadioButton* fradio[5];  // fradio1 .. fradio5

private:
    // The entry of ce_values made from the server's default record (-1: none),
    // and whether the user edited one of the controls while it was shown.
    int add_entry_ = -1;
    bool add_entry_edited_ = false;
    // The working list was built by the last fill (the server offers accounts).
    bool accounts_filled_ = false;
    bool showing_account_ = false;  // the controls are being set, not edited
    void AccountEdited();
    // The e-mail options the server's capabilities and values decide.
    void EmailOptions();
};

}  // namespace cl::ui
