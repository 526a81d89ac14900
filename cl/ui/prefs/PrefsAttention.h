// The pages "Status", "Getting Attention" with its sound, visual and
// miscellaneous pages, "Private Conversations" and "Chat Rooms". The sound
// choices are this computer's: they live in the account's local block.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "ui/prefs/PrefsPageGroup.h"
#include "ui/tray/TrayMenu.h"

#include <cstdint>
#include <string>

namespace cl {
class StatusBar;
class ZRichEdit;
}  // namespace cl

namespace cl::ui {

class AttentionPages : public PrefsPageGroup {
public:
    explicit AttentionPages(TPreferencesForm* form);
    void Fill() override;
    void Read() override;
    void CreateCaptions() override;

    // The two notify buttons' captions from the stored levels.
    void DoNotifyButtonCaption();
    // The extra icon's corner, sizes and speed enabled together.
    void IconEnabled(bool on);
    // The sound controls follow play_sound.
    void play_soundClick();
    void SoundBrowseClick();
    void TestSoundButtonClick();
    void DownloadSoundsButtonClick();
    // The notify menu of a button (the full-screen levels for NotifyButtonFS).
    void NotifyButtonMouseDown(bool full_screen);
    // The reply to the sounds download; context is the group.
    static void GotSounds(void* context, const std::string& header, const std::string& body);
    std::string sounds_path;  // the path the last sounds download asked for
    int sounds_replies = 0;   // replies to the sounds download taken so far

    // "Status"
    ICheckBox *IdleCheck, *SetIdleOnFullScreen, *OfflineIdleOn;
    IEdit *IdleTime, *OfflineTime;
    // "Getting Attention"
    ILabel *AttSoundLabel, *AttVisLabel, *AttMiscLabel;
    // "Getting Attention - Sound"
    ICheckBox *play_sound, *InternalSpeaker, *repeat_sound_when_idle;
    ILabel *SoundLabel, *rtext2, *rlabel4;
    IEdit *sound_filename, *sound_repeat, *sound_times, *sound_repeat2;
    IButton *SoundBrowse, *TestSoundButton, *DownloadSoundsButton;
    // "Getting Attention - Visual"
    IRadioButton *PopupRadio, *FlashingRadio;
    ICheckBox *ExtraIcon, *MainIcon;
    IPanel* IconPanel;
    IRadioButton *TopLeft, *TopRight, *BottomLeft, *BottomRight;
    ILabel *ilabel1, *ilabel2, *ilabel3;
    IEdit *BaseSize, *FullSize, *IconSpeed;
    // "Getting Attention - Miscellaneous"
    ICheckBox *LowPriorityInfoCheck, *NormalPriorityInfoCheck, *HighPriorityInfoCheck, *LowPrioritySound;
    IEdit *LowPriorityInfoTime, *NormalPriorityInfoTime, *HighPriorityInfoTime;
    IGroupBox* LowPriorityBox;
    IRadioButton *LowPriorityFlash, *LowPriorityColor, *LowPriorityNothing;
    ILabel *NotifyLabel, *NotifyLabelFS;
    IButton *NotifyButton, *NotifyButtonFS;
    // "Private Conversations"
    ZRichEdit* TalkInfoRichEdit;
    ICheckBox *ShowTalkFeature, *TalkTranscripts, *AutoAcceptTalkRequests, *DoubleClickMakesTalkRequest,
        *TalkShowTyping;
    // "Chat Rooms"
    ICheckBox *ChatTranscripts, *ChatDockManualOpened, *ChatDockAutoOpened;
};

// The group among the window's groups; null when none.
AttentionPages* AttentionPagesOf(TPreferencesForm* form);

// The folder downloaded sounds go to.
std::string SoundsFolder();
// Stores the downloaded bundle as "sounds.dat" in the folder and unpacks its
// sounds there: 0 done, 1 the bundle could not be written, 2 not unpacked.
int SaveDownloadedSounds(const std::string& bundle, const std::string& folder);

// The notify choices for the normal or the full-screen pair on the shared popup.
void AddNotifyOptions(std::int32_t* notify_level, std::int32_t* inform_level);

}  // namespace cl::ui
