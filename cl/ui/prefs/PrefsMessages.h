// The preferences window's message pages: "Instant Messages" with its
// deleting, viewing and miscellaneous pages, "Composing Messages", "Sending
// Messages", "Friends", "Miscellaneous" and "Appearance". Registered values
// are edited by controls of their entries' names; this group fills and reads
// the rest: the named values, the attachment radios, the task-bar boxes,
// this computer's save-to-disk choice, login download maximum and fonts,
// and the caches they switch.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "forms/colorpage.h"
#include "forms/window_kit.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <cstdint>
#include <string>

namespace cl::ui {

class MessagePages : public PrefsPageGroup {
public:
    explicit MessagePages(TPreferencesForm* form);

    void Fill() override;
    void Read() override;
    void ReadAfterSave() override;
    void CreateCaptions() override;

    // The attachment-copy controls follow the save-to-disk box.
    void SetSaveMessagesToDisk(bool on);
    void DeleteAttachmentCopiesButtonClick();
    void IMFixedFontClick();
    void ColorRestoreDefaultsButtonClick();

    // "Instant Messages"
    ILabel *Label16, *Label1, *Label17, *Label15;
    // "Instant Messages - Deleting"
    ICheckBox *AutoDelRead, *AutoDelSent, *AutoDelTrash;
    IEdit *AutoDelReadTime, *AutoDelSentTime, *AutoDelTrashTime;
    ICheckBox *DeleteAfterReply, *DeleteAfterForward;
    IRadioButton *DeleteRadio1, *DeleteRadio2, *DeleteRadio3;
    // "Instant Messages - Miscellaneous"
    ICheckBox* SaveMessagesToDisk;
    ICheckBox* CacheAttachments;
    IEdit* CacheAttachmentsTime;
    IButton* DeleteAttachmentCopiesButton;
    ILabel *MaxCurMessagesLabel, *MaxMessagesDownloadLabel;
    IEdit *MaxCurMessages, *MaxMessagesDownload;
    ICheckBox *MarkUnreadOnOpen, *DoubleClickOpen;
    // "Composing Messages"
    ICheckBox *ReplyBelow, *AllowTabs;
    IGroupBox *IMMessageSignatureBox, *DiscMessageSigBox;
    IMemo *MessageSignature, *DiscussionSignature;
    // "Friends"
    ICheckBox *RemoveFriendMessages, *HideAgedFriends;
    IEdit *RemoveFriendMessagesTime, *HideAgedFriendsTime;
    ILabel* MaxFriendsInMenuLabel;
    IEdit* MaxFriendsInMenu;
    ICheckBox* AddAllFriends;
    // "Miscellaneous"
    ICheckBox *MainTaskBar, *MessagesTaskBar, *OtherTaskBar;
    // "Appearance"
    QWidget* AppearancePage;
    ICheckBox *IMFixedFont, *DiscFixedFont, *DataFixedFont;
    IGroupBox *FontBox, *FontBox2;
    ILabel *FontLabel, *FontSizeLabel, *FontLabel2, *FontSizeLabel2;
    IComboBox *FontName, *FontSize, *FontName2, *FontSize2;
    // The colour scheme group; ColorBox and ColorCombo1 are its first two.
    ColorSchemeControls scheme;
    IGroupBox* ColorBox;
    IComboBox* ColorCombo1;
    IButton* ColorRestoreDefaultsButton;

private:
    // The page's controls in the fonts they take from the window: the check
    // boxes and labels their parents', the colour scheme group the page's.
    void AppearanceFonts();
    // Read before the registered boxes are, for the fixed-width font apply.
    std::uint8_t fixed_before_[3] = {0, 0, 0};
    // The fonts the boxes showed when filled: boxes left as they were change
    // no font, also where none was stored and the boxes show the default.
    PreferencesFontsType shown_;
};

// The login download maximum as typed: 10 when not a number, then 1-9999.
int MaxMessagesDownloadEntry(const std::string& typed);

}  // namespace cl::ui
