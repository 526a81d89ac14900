// The preferences window's gateway page: the server's gateways and the user's
// own in one list, the user's accounts on them, their reported states, and
// the imports of saved contact lists into gateway friends.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "core/transports.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <string>
#include <vector>

namespace cl {
class ZRichEdit;
}

namespace cl::ui {

class TransportPages : public PrefsPageGroup {
public:
    explicit TransportPages(TPreferencesForm* form);
    ~TransportPages() override;

    void Fill() override;
    void Read() override;
    void CreateCaptions() override;

    void FillTransports(bool focus);
    void TransportsListBoxChanged(bool focus);
    void FetchSelectedTransportValues();
    void ParseTransportValues();
    void DoTransportFriendButton();
    void AddTransportFriendButtonClick();
    void IButton1Click();
    void GatewayButtonClick();
    void CreateAccountButtonClick();
    void UpdateTransportConnectedStatus();
    // The login window's tick while a user is logged in.
    void EverySecond();

    // The imports: instruction, file dialog, reading, notice.
    void ImportICQContacts();
    void ImportMSNContacts();
    void ImportAIMContacts();
    void AddTransportFriend(const std::string& address, const std::string& display);
    void ShowAfterImportContactsMessage(int count);

    std::vector<TransportType> transport_types;
    int transport_shown_index = 0;
    bool selected_by_keyboard = false;
    // The stored value was read whole when the page was filled; else an Apply keeps it.
    bool value_read_whole = true;

    ZRichEdit* TransportIntro;
    IListBox* TransportsListBox;
    IButton* IButton1;
    ILabel *TransportNameLabel, *TransportUserNameLabel, *TransportPasswordLabel, *TransportSuffixLabel,
        *TransportDomainLabel, *StatusLeftLabel, *TransportStatusLabel;
    IEdit *TransportName, *TransportUserName, *TransportPassword, *TransportSuffix, *TransportDomain;
    IButton *AddTransportFriendButton, *GatewayButton, *CreateAccountButton;

private:
    int connecting_dots_ = 0;
    bool filling_ = false;  // the list is being rebuilt, not chosen from
    void Import(ImportFormat format, const std::string& instruction, const std::string& folder);
};

TransportPages* TransportPagesOf(TPreferencesForm* form);

}  // namespace cl::ui
