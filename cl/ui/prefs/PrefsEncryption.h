// The preferences window's two encryption pages: the state of the own key
// and certificate with its buttons and the default encryption options, and
// the local list of other users' certificates with their expect-signature
// marks. The page decides what to show and enable and asks the user; the
// key and certificate work is done by core/encrypt_keys and core/encrypt_certs.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "core/colors.h"
#include "core/encrypt_certs.h"

#include <QListWidget>
#include <QObject>
#include <string>
#include <vector>

namespace cl {
class ZRichEdit;
}

namespace cl::ui {

class TPreferencesForm;

class EncryptionPages : public QObject {
    Q_OBJECT
public:
    // Builds the controls into the window's pages "EncryptionTab" and "CertTab".
    explicit EncryptionPages(TPreferencesForm* form);

    // "Encryption"
    IPanel* EncryptIntroPanel;
    ZRichEdit* EncryptIntro;
    IGroupBox* GroupBox9;
    IButton *CreateKeyButton, *ReloadKeyButton, *DeleteKeyButton;
    ZRichEdit* pkfilename;
    ILabel* ChangeKeyPasswordLabel;
    IButton* ChangeKeyPasswordButton;
    ICheckBox *EncryptClearPassword, *EncryptClearPasswordTimeOn;
    IEdit* EncryptClearPasswordTime;
    ILabel* clear_time_rest;  // the caption's words after the seconds field
    IPanel* EncryptionStatusPanel;
    ZRichEdit* EncryptionStatus;
    IGroupBox* EncryptBasicOptions;
    ICheckBox *EncryptSign, *EncryptMessages, *EncryptWarn;
    IGroupBox* EncryptAdvancedOptions;
    IPanel* CertPanel;
    ZRichEdit* certfilename;
    ICheckBox* EncryptSaveToDisk;
    ILabel* EncryptSaveToDiskLabel;
    ICheckBox *EncryptCheckKeysOnSend, *EncryptNoCertOnServer, *WarnDownloadCerts, *EncryptWarnUserGroupsChanging;
    // Made by the message pages on "Instant Messages - Miscellaneous"; takes
    // part in the enabling here. Null until they are made.
    ICheckBox* SaveMessagesToDisk = nullptr;

    // "Encryption - Certificates"
    IPanel* CertIntroPanel;
    ZRichEdit* CertIntro;
    IButton *AddUserCertButton, *DeleteCertUserEntryButton;
    IGroupBox* GroupBox5;
    QListWidget* CertListBox;
    IGroupBox* SelectedCertBox;
    ZRichEdit* SelectedCertFileName;
    ICheckBox* CertExpect;
    ILabel* Label2;
    IButton *DeleteUserCertButton, *DownloadUserCertButton;

    std::vector<UserCertCacheCopyEntry> CertCopies;
    bool CertCopiesChanged = false;
    bool CertExpectUpdating = false;
    // The colour the status text was last given (a rich text keeps it per run).
    TColor status_colour = 0;

    void EncryptionCheck();
    void EncryptionCertFill();
    void EncryptionCertCheck();
    void ParseFormCertValues();
    // The check boxes of both pages from the values (the form's filling does it once it lands).
    void FillOptions();
    void DoLang();

    void CreateKeyButtonClick();
    void ReloadKeyButtonClick();
    void DeleteKeyButtonClick();
    void ChangeKeyPasswordButtonClick();
    void EncryptClearPasswordTimeOnClick();
    void EncryptSaveToDiskLabelClick();
    void SaveMessagesToDiskClick();
    void CertListBoxClick();
    void AddUserCertButtonClick();
    void DeleteCertUserEntryButtonClick();
    void DeleteUserCertButtonClick();
    void DownloadUserCertButtonClick();
    void CertExpectClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TPreferencesForm* form_;
    int Selected() const;  // the entry index, -1 without a selection
    // The selection's index when the user answers "Yes" to the question, else -1.
    int ConfirmSelected(const char* question);
    void SetText(ZRichEdit* view, const std::string& text, TColor colour);
    void SetExpectBox(Qt::CheckState state);
};

// The size typed into the key-size prompt: a decimal number, anything
// unreadable as 0; -1 when outside kMinKeyBits..65536 (the prompt comes back).
int KeySizeEntry(const std::string& typed);

}  // namespace cl::ui
