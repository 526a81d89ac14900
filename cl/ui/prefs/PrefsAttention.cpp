/*
 * Builds seven preference pages about status, alerts, private conversations and chat rooms, and
 * moves values between their controls and the stored settings. The constructor makes the controls
 * and must come first, since the other methods use them without null checks. Fill copies settings
 * into the controls and Read copies them back, bringing typed numbers into range. Two stores are
 * involved: Prefs() for most values, and the account's local block for the sound choices, which
 * may be absent. New sounds arrive asynchronously: the download button starts a request, GotSounds
 * receives the reply and SaveDownloadedSounds unpacks it. The notify buttons bypass Fill and Read
 * and open a popup menu instead.
 */
#include "ui/prefs/PrefsAttention.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/pile.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"

#include <QEvent>
#include <QGridLayout>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

namespace cl::ui {

namespace {

// Width in pixels of the small number boxes, both those inside captions and the three icon boxes
// on the visual page.
constexpr int kSubEditWidth = 40;
// What a downloaded bundle may put into the sounds folder.
constexpr int kMaxSoundFiles = 100;
// 10 * 1024 * 1024 is 10485760 bytes; the LL suffix keeps the product in long long.
constexpr long long kMaxSoundBytes = 10LL * 1024 * 1024;

// One row of a table of a page's controls.
template <class W>
struct NamedControl {
    // The address of the member that is to receive the control, so one loop can create the
    // controls and set the page's fields. The member itself need not be set beforehand.
    W** control;
    const char* name;
    const char* caption;
};

// The line of a caption with edit boxes shows exactly while its caption
// does, so a caption the window hides leaves no gap.
class LineFollowsCaption : public QObject {
public:
    // The filter is a child of the caption it watches, so it is deleted with it and nobody has to
    // keep the pointer.
    explicit LineFollowsCaption(QWidget* caption) : QObject(caption) { caption->installEventFilter(this); }
    // Reacts to the caption being hidden or shown explicitly, and passes that on to its parent,
    // the line. The event itself is never consumed.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The ToParent events come only from an explicit hide or show of the caption itself. Plain
        // Hide and Show events also come when an ancestor such as the page disappears, and a line
        // hidden for that reason could be left hidden. They also still arrive while the line is
        // hidden, which lets the caption bring its line back.
        if (e->type() == QEvent::HideToParent || e->type() == QEvent::ShowToParent)
            static_cast<QWidget*>(watched)->parentWidget()->setVisible(e->type() == QEvent::ShowToParent);
        return QObject::eventFilter(watched, e);
    }
};

// An edit box of a line whose caption holds it at a "%s" place.
IEdit* SubEdit(QWidget* line, const char* name) {
    // Made without a layout: the box has to sit inside the caption's text, and CreateCaptions
    // hands it to SubEditCaption together with that caption.
    auto* e = Made<IEdit>(line, name, nullptr);
    e->resize(kSubEditWidth, e->sizeHint().height());
    return e;
}

void SetNumber(IEdit* e, int value) { e->setText(QString::number(value)); }

// The box's text as a number, or the fallback when the text is not one, an empty box included. No
// range is applied here.
int Number(const IEdit* e, int fallback) { return StrToIntDef(StdStr(e->text()), fallback); }

// The fallback passes through the clamp too, so the result is within low and high whatever was
// typed. With fallback 1 and the range 0 to 50, "80" gives 50, "-3" gives 0 and "abc" gives 1. low
// must not be greater than high, as std::clamp requires.
int NumberIn(const IEdit* e, int fallback, int low, int high) { return std::clamp(Number(e, fallback), low, high); }

// The sound choices shown when no account block is there.
local_prefs& NoAccountSounds() {
    // One shared object for the whole run, so the reference handed out stays valid. Read does not
    // write to it: without an account block it leaves the sound choices out.
    static local_prefs fallback;
    return fallback;
}

// Gives Fill something to show in either case, so it needs no null check of its own. Read asks for
// the block directly, because it must know whether there is a place to save to.
local_prefs& SoundBlock() {
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    return block ? *block : NoAccountSounds();
}

// Compares the last four characters in lower case, so "Ding.WAV" passes. A name of four characters
// or fewer fails, which rules out a bare ".wav" and keeps the substr start from wrapping below
// zero.
bool EndsWithWav(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".wav";
}

}  // namespace

AttentionPages::AttentionPages(TPreferencesForm* form) : PrefsPageGroup(form) {
    // "Status"
    {
        ITabSheet* sheet = PrefsSheet(form, "StatusTab");
        QVBoxLayout* col = PageColumn(sheet);
        // The line is a widget of its own that holds the caption and its box. That is what lets
        // LineFollowsCaption hide the whole line through the caption's parent.
        QWidget* h = SubEditLine(sheet, col);
        IdleCheck =
            Captioned<ICheckBox>(h, "IdleCheck", "Other Users See You As Idle After %s minutes of inactivity", nullptr);
        IdleTime = SubEdit(h, "IdleTime");
        SetIdleOnFullScreen = Captioned<ICheckBox>(sheet, "SetIdleOnFullScreen",
                                                   "Show me as idle while a full screen application is running", col);
        h = SubEditLine(sheet, col);
        OfflineIdleOn = Captioned<ICheckBox>(h, "OfflineIdleOn",
                                             "Other Users See You As Offline After %s minutes of inactivity", nullptr);
        OfflineTime = SubEdit(h, "OfflineTime");
        // The window shows the idle settings only to users of instant messages.
        for (ICheckBox* c : {IdleCheck, OfflineIdleOn}) new LineFollowsCaption(c);
    }
    // "Getting Attention": links to its pages.
    {
        ITabSheet* sheet = PrefsSheet(form, "GettingAttentionTab");
        QVBoxLayout* col = PageColumn(sheet);
        AttSoundLabel = PageLink(form, sheet, "AttSoundLabel", "Getting Attention - Sound", "AttentionSoundTab", col);
        AttVisLabel = PageLink(form, sheet, "AttVisLabel", "Getting Attention - Visual", "AttVisual", col);
        AttMiscLabel = PageLink(form, sheet, "AttMiscLabel", "Getting Attention - Miscellaneous", "AttMisc", col);
    }
    // "Getting Attention - Sound"
    {
        ITabSheet* sheet = PrefsSheet(form, "AttentionSoundTab");
        QVBoxLayout* col = PageColumn(sheet);
        play_sound = Captioned<ICheckBox>(sheet, "play_sound", "Play sound when messages arrive", col);
        QHBoxLayout* row = Row(col);
        SoundLabel = Captioned<ILabel>(sheet, "SoundLabel", "Sound file:", row);
        sound_filename = Made<IEdit>(sheet, "sound_filename", row);
        row->setStretchFactor(sound_filename, 1);
        SoundBrowse = Captioned<IButton>(sheet, "SoundBrowse", "Browse", row);
        InternalSpeaker = Captioned<ICheckBox>(sheet, "InternalSpeaker",
                                               "Beep internal computer speaker instead of playing above sound", col);
        QWidget* h = SubEditLine(sheet, col);
        rtext2 = Captioned<ILabel>(h, "rtext2", "Repeat sound every %s seconds for up to %s times,", nullptr);
        sound_repeat = SubEdit(h, "sound_repeat");
        sound_times = SubEdit(h, "sound_times");
        h = SubEditLine(sheet, col);
        rlabel4 = Captioned<ILabel>(h, "rlabel4", "and then increase interval to every %s seconds", nullptr);
        sound_repeat2 = SubEdit(h, "sound_repeat2");
        repeat_sound_when_idle = Captioned<ICheckBox>(sheet, "repeat_sound_when_idle",
                                                      "Play repeating sounds when idle (not using computer)", col);
        row = Row(col);
        TestSoundButton = Captioned<IButton>(sheet, "TestSoundButton", "Test Sound", row);
        DownloadSoundsButton = Captioned<IButton>(sheet, "DownloadSoundsButton", "Download New Sounds", row);
        row->addStretch(1);
        // toggled also fires when code changes the tick, so the dependent controls follow Fill as
        // well as the user. It stays silent when the value does not change, which is why Fill
        // calls play_soundClick itself.
        connect(play_sound, &QCheckBox::toggled, this, [this] { play_soundClick(); });
        connect(SoundBrowse, &QPushButton::clicked, this, [this] { SoundBrowseClick(); });
        connect(TestSoundButton, &QPushButton::clicked, this, [this] { TestSoundButtonClick(); });
        connect(DownloadSoundsButton, &QPushButton::clicked, this, [this] { DownloadSoundsButtonClick(); });
    }
    // "Getting Attention - Visual"
    {
        ITabSheet* sheet = PrefsSheet(form, "AttVisual");
        QVBoxLayout* col = PageColumn(sheet);
        // Each set of radio buttons in a parent of its own, so the sets stay apart.
        auto* alerts = new QWidget(sheet);
        auto* alerts_col = new QVBoxLayout(alerts);
        alerts_col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(alerts);
        PopupRadio = Captioned<IRadioButton>(alerts, "PopupRadio", "&Popup window when messages arrive", alerts_col);
        FlashingRadio = Captioned<IRadioButton>(alerts, "FlashingRadio",
                                                "Show &flashing icon by system clock when messages arrive", alerts_col);
        ExtraIcon = Captioned<ICheckBox>(sheet, "ExtraIcon", "Show additional flashing icon positioned at", col);
        // The corner buttons get this panel as their parent, which makes them one exclusive set,
        // separate from the popup and flashing pair above.
        IconPanel = Made<IPanel>(sheet, "IconPanel", col);
        auto* corners = new QGridLayout(IconPanel);
        corners->setContentsMargins(20, 0, 0, 0);
        // The order is that of the stored icon_pos: 0 top left, 1 top right, 2 bottom left, 3
        // bottom right. The grid places in the loop below are worked out from it too.
        const NamedControl<IRadioButton> kCorners[] = {{&TopLeft, "TopLeft", "Top Left"},
                                                       {&TopRight, "TopRight", "Top Right"},
                                                       {&BottomLeft, "BottomLeft", "Bottom Left"},
                                                       {&BottomRight, "BottomRight", "Bottom Right"}};
        for (int i = 0; i < 4; i++) {
            *kCorners[i].control = Captioned<IRadioButton>(IconPanel, kCorners[i].name, kCorners[i].caption, nullptr);
            // Row i / 2 and column i % 2 put each button in the corner it names: index 2, "Bottom
            // Left", goes to row 1, column 0.
            corners->addWidget(*kCorners[i].control, i / 2, i % 2);
        }
        QHBoxLayout* row = Row(col);
        row->addSpacing(20);
        ilabel1 = Captioned<ILabel>(sheet, "ilabel1", "Base size", row);
        BaseSize = Made<IEdit>(sheet, "BaseSize", row);
        ilabel2 = Captioned<ILabel>(sheet, "ilabel2", "Full size", row);
        FullSize = Made<IEdit>(sheet, "FullSize", row);
        ilabel3 = Captioned<ILabel>(sheet, "ilabel3", "Speed", row);
        IconSpeed = Made<IEdit>(sheet, "IconSpeed", row);
        for (IEdit* e : {BaseSize, FullSize, IconSpeed}) e->setFixedWidth(kSubEditWidth);
        row->addStretch(1);
        MainIcon = Captioned<ICheckBox>(sheet, "MainIcon", "Show additional flashing icon in Main Window", col);
        // clicked fires for the user's clicks only, not for setChecked, so Fill has to call
        // IconEnabled itself. A click on either box works out the state from ExtraIcon alone.
        for (ICheckBox* b : {ExtraIcon, MainIcon})
            connect(b, &QCheckBox::clicked, this, [this] { IconEnabled(ExtraIcon->isChecked()); });
    }
    // "Getting Attention - Miscellaneous"
    {
        ITabSheet* sheet = PrefsSheet(form, "AttMisc");
        QVBoxLayout* col = PageColumn(sheet);
        // Each row pairs a check box with the number box in its caption, again by the address of
        // the member, so the loop fills six fields.
        const struct {
            ICheckBox** check;
            IEdit** time;
            const char* check_name;
            const char* time_name;
            const char* format;
        } kInfo[] = {{&LowPriorityInfoCheck, &LowPriorityInfoTime, "LowPriorityInfoCheck", "LowPriorityInfoTime",
                      "Show information about low priority messages for %s seconds"},
                     {&NormalPriorityInfoCheck, &NormalPriorityInfoTime, "NormalPriorityInfoCheck",
                      "NormalPriorityInfoTime", "Show information about normal priority messages for %s seconds"},
                     {&HighPriorityInfoCheck, &HighPriorityInfoTime, "HighPriorityInfoCheck", "HighPriorityInfoTime",
                      "Show information about high priority messages for %s seconds"}};
        for (const auto& i : kInfo) {
            QWidget* h = SubEditLine(sheet, col);
            *i.check = Captioned<ICheckBox>(h, i.check_name, i.format, nullptr);
            *i.time = SubEdit(h, i.time_name);
        }
        LowPrioritySound = Captioned<ICheckBox>(sheet, "LowPrioritySound", "Play sound for low priority messages", col);
        LowPriorityBox = Captioned<IGroupBox>(sheet, "LowPriorityBox", "When low priority messages arrive", col);
        // Constructed on the group box, the layout belongs to it, and the three radio buttons
        // share that box as their parent and so exclude one another.
        auto* radios = new QHBoxLayout(LowPriorityBox);
        radios->setSpacing(5);
        LowPriorityFlash = Captioned<IRadioButton>(LowPriorityBox, "LowPriorityFlash", "Flash Tray Icon", radios);
        LowPriorityColor =
            Captioned<IRadioButton>(LowPriorityBox, "LowPriorityColor", "Change tray icon color", radios);
        LowPriorityNothing = Captioned<IRadioButton>(LowPriorityBox, "LowPriorityNothing", "Nothing", radios);
        radios->addStretch(1);
        QHBoxLayout* row = Row(col);
        NotifyLabel = Captioned<ILabel>(sheet, "NotifyLabel", "Messages to notify me about:", row);
        NotifyButton = Made<IButton>(sheet, "NotifyButton", row);
        row->addStretch(1);
        row = Row(col);
        NotifyLabelFS = Captioned<ILabel>(sheet, "NotifyLabelFS", "When using a full screen application:", row);
        NotifyButtonFS = Made<IButton>(sheet, "NotifyButtonFS", row);
        row->addStretch(1);
        // pressed rather than clicked, so the menu opens as the mouse button goes down, without
        // waiting for its release.
        connect(NotifyButton, &QPushButton::pressed, this, [this] { NotifyButtonMouseDown(false); });
        connect(NotifyButtonFS, &QPushButton::pressed, this, [this] { NotifyButtonMouseDown(true); });
    }
    // "Private Conversations"
    {
        ITabSheet* sheet = PrefsSheet(form, "TalkTab");
        QVBoxLayout* col = PageColumn(sheet);
        TalkInfoRichEdit = Made<ZRichEdit>(sheet, "TalkInfoRichEdit", col);
        TalkInfoRichEdit->setReadOnly(true);
        TalkInfoRichEdit->setFixedHeight(64);
        const NamedControl<ICheckBox> kTalk[] = {
            {&ShowTalkFeature, "ShowTalkFeature", "Show the private conversation/talk feature"},
            {&TalkTranscripts, "TalkTranscripts", "Save transcripts of private conversations"},
            {&AutoAcceptTalkRequests, "AutoAcceptTalkRequests", "Automatically accept private conversation requests"},
            {&DoubleClickMakesTalkRequest, "DoubleClickMakesTalkRequest",
             "Double clicking on a friend requests a private conversation"},
            {&TalkShowTyping, "TalkShowTyping", "Show what the other user is typing"}};
        for (const auto& t : kTalk) *t.control = Captioned<ICheckBox>(sheet, t.name, t.caption, col);
    }
    // "Chat Rooms"
    {
        ITabSheet* sheet = PrefsSheet(form, "ChatRoomTab");
        QVBoxLayout* col = PageColumn(sheet);
        ChatTranscripts = Captioned<ICheckBox>(sheet, "ChatTranscripts", "Save transcripts of chat rooms", col);
        ChatDockManualOpened =
            Captioned<ICheckBox>(sheet, "ChatDockManualOpened", "Dock chat rooms that I open in the main window", col);
        ChatDockAutoOpened = Captioned<ICheckBox>(sheet, "ChatDockAutoOpened",
                                                  "Dock chat rooms that open by themselves in the main window", col);
    }
    // Must stay last: CreateCaptions works on controls from several pages, and their pointers are
    // set only once the blocks above have run.
    CreateCaptions();
}

// Loads the stored settings into the controls. Besides setting values it brings the enabled states
// of the icon and sound controls up to date.
void AttentionPages::Fill() {
    CL_FN_HERE();
    TPreferences& p = Prefs();
    // Both buttons are set because Qt does not let the ticked button of an exclusive set be
    // unticked directly. The call that passes true does the work and unticks the other, so either
    // order gives the same result.
    FlashingRadio->setChecked(p.flashing_alert != 0);
    PopupRadio->setChecked(p.flashing_alert == 0);
    ExtraIcon->setChecked(p.extra_icon != 0);
    switch (p.icon_pos) {
        case 1: TopRight->setChecked(true); break;
        case 2: BottomLeft->setChecked(true); break;
        case 3: BottomRight->setChecked(true); break;
        // 0 and any value outside 1 to 3 show as top left, so one corner is ticked whatever was
        // stored.
        default: TopLeft->setChecked(true); break;
    }
    SetNumber(BaseSize, p.icon_base);
    SetNumber(FullSize, p.icon_full);
    SetNumber(IconSpeed, p.icon_speed);
    // The sound choices come from the account's local block, not from p; with no block, the shared
    // fallback supplies what is shown.
    const local_prefs& s = SoundBlock();
    play_sound->setChecked(s.play_sound != 0);
    sound_filename->setText(QStr(s.sound_file));
    InternalSpeaker->setChecked(s.beep_speaker != 0);
    SetNumber(sound_repeat, s.sound_repeat_seconds);
    repeat_sound_when_idle->setChecked(s.sound_when_idle != 0);
    SetNumber(sound_times, s.sound_repeat_times);
    SetNumber(sound_repeat2, s.sound_repeat_after);
    MainIcon->setChecked(p.main_icon != 0);
    IconEnabled(ExtraIcon->isChecked());
    IdleCheck->setChecked(p.idle_on != 0);
    SetNumber(IdleTime, p.idle_time);
    IRadioButton* low[] = {LowPriorityFlash, LowPriorityColor, LowPriorityNothing};
    // The stored value indexes the array, so it is checked first. One outside 0 to 2 leaves the
    // radio buttons as they were, and if none is ticked then, Read stores 2, "Nothing".
    if (p.low_priority_action >= 0 && p.low_priority_action <= 2) low[p.low_priority_action]->setChecked(true);
    // Needed even though toggled is connected: a box that was unticked and stays unticked sends no
    // signal, and its dependent controls would stay enabled.
    play_soundClick();
    const std::string talk_info = alang_get(
        "The private conversation/talk feature is obsolete (replaced by instant message chat mode) except when "
        "communicating with users using versions prior to 2.5a and when communicating with web browser users");
    // The login form's method sets the text where that form exists; without one the same text goes
    // in plain.
    if (TLoginForm* login = Login()) login->ZRichEditSetLabelText(TalkInfoRichEdit, talk_info);
    else TalkInfoRichEdit->setPlainText(QStr(talk_info));
}

// The way back from Fill: takes the controls' state into the settings and corrects numbers without
// telling the user. The boxes keep what was typed until the next Fill.
void AttentionPages::Read() {
    CL_FN_HERE();
    TPreferences& p = Prefs();
    p.flashing_alert = FlashingRadio->isChecked();
    p.extra_icon = ExtraIcon->isChecked();
    // The inverse of the switch in Fill: bottom left gives 2, which Fill turns back into
    // BottomLeft. Top left is not tested, being what remains when none of the other three is
    // ticked.
    p.icon_pos = TopRight->isChecked() ? 1 : BottomLeft->isChecked() ? 2 : BottomRight->isChecked() ? 3 : 0;
    // An unreadable entry becomes 1 in all three icon numbers, while the limits differ: a base
    // size of "9" is stored as 5, a full size of "40" as 30.
    p.icon_base = NumberIn(BaseSize, 1, 1, 5);
    p.icon_full = NumberIn(FullSize, 1, 0, 30);
    p.icon_speed = NumberIn(IconSpeed, 1, 0, 50);
    p.main_icon = MainIcon->isChecked();
    // This computer's choices: kept in the account's block, saved with it.
    if (local_prefs* s = TMain_Menu::LocalPrefsBlock()) {
        s->play_sound = play_sound->isChecked();
        s->sound_file = StdStr(sound_filename->text());
        s->beep_speaker = InternalSpeaker->isChecked();
        // These have a lower bound but no upper one. For the repeat interval "0" becomes 1 and an
        // empty box 5. The number of repeats may be 0, but the two intervals are at least one
        // second.
        s->sound_repeat_seconds = std::max(1, Number(sound_repeat, 5));
        s->sound_repeat_times = std::max(0, Number(sound_times, 5));
        s->sound_repeat_after = std::max(1, Number(sound_repeat2, 60));
        s->sound_when_idle = repeat_sound_when_idle->isChecked();
    }
    p.low_priority_action = LowPriorityFlash->isChecked() ? 0 : LowPriorityColor->isChecked() ? 1 : 2;
    p.idle_on = IdleCheck->isChecked();
    // Kept within 1 to 999 minutes: "0" is stored as 1 and "1500" as 999.
    p.idle_time = NumberIn(IdleTime, 1, 1, 999);
}

// Sets the captions that hold number boxes and those of the notify buttons. Does nothing at all
// while lang_do_change() is false.
void AttentionPages::CreateCaptions() {
    if (!lang_do_change()) return;
    // The box is handed over with its caption because its place depends on where "%s" falls in the
    // text, and that can differ from one language to another. The third argument is for a second
    // box, and null where the caption has one "%s".
    SubEditCaption(IdleCheck, IdleTime, nullptr, "Other Users See You As Idle After %s minutes of inactivity");
    SubEditCaption(OfflineIdleOn, OfflineTime, nullptr,
                   "Other Users See You As Offline After %s minutes of inactivity");
    SubEditCaption(rtext2, sound_repeat, sound_times, "Repeat sound every %s seconds for up to %s times");
    SubEditCaption(rlabel4, sound_repeat2, nullptr, "and then increase interval to every %s seconds");
    SubEditCaption(LowPriorityInfoCheck, LowPriorityInfoTime, nullptr,
                   "Show information about low priority messages for %s seconds");
    SubEditCaption(NormalPriorityInfoCheck, NormalPriorityInfoTime, nullptr,
                   "Show information about normal priority messages for %s seconds");
    SubEditCaption(HighPriorityInfoCheck, HighPriorityInfoTime, nullptr,
                   "Show information about high priority messages for %s seconds");
    // The rows' layouts size each control to its caption.
    for (QWidget* w : std::initializer_list<QWidget*>{SoundLabel, SoundBrowse, TestSoundButton, DownloadSoundsButton,
                                                      ilabel1, ilabel2, ilabel3})
        w->updateGeometry();
    EdiIButtonAlign(sound_filename, SoundBrowse);
    DoNotifyButtonCaption();
}

// Shows the current levels on the two buttons. The levels are copied when it runs, so a later
// change in Prefs() appears only after another call.
void AttentionPages::DoNotifyButtonCaption() {
    const std::pair<IButton*, int> buttons[] = {{NotifyButton, Prefs().message_notify_priority},
                                                {NotifyButtonFS, Prefs().message_notify_priority_fs}};
    for (const auto& [button, level] : buttons) {
        SetCaption(button, alang_get("Notify") + " (" + PrioText(level) + ") >>");
        button->updateGeometry();
    }
}

// Enables or disables the corner buttons with the size and speed boxes and their labels. The
// values stay in disabled controls, and Read still stores them.
void AttentionPages::IconEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{IconPanel, TopLeft, TopRight, BottomLeft, BottomRight, BaseSize,
                                                      FullSize, IconSpeed, ilabel1, ilabel2, ilabel3})
        w->setEnabled(on);
}

// The sound controls follow the play_sound box. TestSoundButton and DownloadSoundsButton are left
// out, so sounds can be tried and fetched while playing is switched off.
void AttentionPages::play_soundClick() {
    const bool on = play_sound->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{sound_filename, InternalSpeaker, SoundBrowse, SoundLabel, rtext2, rlabel4,
                                         sound_repeat, sound_repeat2, sound_times, repeat_sound_when_idle})
        w->setEnabled(on);
}

void AttentionPages::SoundBrowseClick() {
    const std::string chosen = MyOpenDialog2(form_, StdStr(sound_filename->text()), true, false);
    // An empty result means no file was chosen, and the name already in the box is kept.
    if (!chosen.empty()) sound_filename->setText(QStr(chosen));
}

void AttentionPages::TestSoundButtonClick() {
    // Takes the choice from the controls rather than the stored settings, so a sound can be heard
    // before it is applied. With the speaker box ticked, an empty name is passed in place of the
    // file.
    TMain::MyPlaySound(InternalSpeaker->isChecked() ? std::string() : StdStr(sound_filename->text()));
}

void AttentionPages::DownloadSoundsButtonClick() {
    CL_FN_HERE();
    // Off until GotSounds runs, so a second click cannot start another request while this one is
    // under way.
    DownloadSoundsButton->setEnabled(false);
    StatusText(form_->status, alang_get("Downloading New Sounds"));
    // The bundle is chosen by the current language: for a language named "xx" the path is
    // "/sounds/xx.dat".
    sounds_path = "/sounds/" + lang_current() + ".dat";
    // GotSounds is static and has no object of its own, so this goes along as the context and is
    // cast back there.
    TMain::GetData(sounds_path, form_->status, &AttentionPages::GotSounds, this);
}

std::string SoundsFolder() { return FilePath("sounds"); }

// Writes the bundle to the folder as sounds.dat and unpacks it in place. Returns 0 when done, 1
// when the bundle could not be written and 2 when unpacking failed; GotSounds picks its message by
// these numbers.
int SaveDownloadedSounds(const std::string& bundle, const std::string& folder) {
    lib_mkdir(folder.c_str());
    const std::string file = folder + "/sounds.dat";
    if (!SaveFile(file, bundle)) {
        LogError("Cannot write %s", file.c_str());
        return 1;
    }
    // Restricts the unpacking to names ending in .wav and to the two limits set at the top. The
    // bundle's own sounds.dat does not match the name test, so no entry of that name can replace
    // it during unpacking.
    const pile_filter only_sounds{EndsWithWav, kMaxSoundFiles, kMaxSoundBytes};
    return unpile_filtered(file, folder, only_sounds) ? 0 : 2;
}

// Handles every outcome of the request. The button is enabled again and the reply counted before
// anything is examined, so the early returns leave the page usable.
void AttentionPages::GotSounds(void* context, const std::string& header, const std::string& body) {
    CL_FN_HERE();
    auto* self = static_cast<AttentionPages*>(context);
    StatusBar* bar = self->form_->status;
    self->DownloadSoundsButton->setEnabled(true);
    self->sounds_replies++;
    // With no header there is no reply to read, so no further status text is set here.
    if (header.empty()) return;
    // The XMivraFile header marks a body that is a file. Without it the body is taken as text and
    // shown in the status bar, and nothing is written to disk.
    if (GetHeaderItem(header, "XMivraFile").empty()) {
        StatusText2(bar, body, true);
        return;
    }
    StatusText(bar, alang_get("Downloaded New Sounds"));
    switch (SaveDownloadedSounds(body, SoundsFolder())) {
        case 0:
            // Once the sounds are in place the button goes off again, as there is nothing more to
            // fetch. After a failure it stays enabled for another try.
            self->DownloadSoundsButton->setEnabled(false);
            StatusText2(bar, alang_get("Click Browse to choose a new sound"));
            break;
        case 1: StatusText2(bar, "Failed to save new sounds", true); break;
        default: StatusText2(bar, "Failed to extract new sounds", true); break;
    }
}

void AttentionPages::NotifyButtonMouseDown(bool full_screen) {
    TPreferences& p = Prefs();
    // The popup menu is shared, so what it held before is cleared first, then the options are
    // added and the menu is shown last.
    PopupClear();
    // The addresses of the fields in Prefs() are passed, not copies, because AddNotifyOptions
    // recognises the full screen pair by address.
    if (full_screen) AddNotifyOptions(&p.message_notify_priority_fs, &p.message_inform_priority_fs);
    else AddNotifyOptions(&p.message_notify_priority, &p.message_inform_priority);
    PopupShow2();
}

// Finds the group by its actual type and returns the first match. Null comes back for a null form
// and for one whose groups hold no such pages, so callers must check.
AttentionPages* AttentionPagesOf(TPreferencesForm* form) {
    if (!form) return nullptr;
    for (PrefsPageGroup* g : form->groups)
        if (auto* a = dynamic_cast<AttentionPages*>(g)) return a;
    return nullptr;
}

void AddNotifyOptions(std::int32_t* notify_level, std::int32_t* inform_level) {
    // Compares addresses, not levels: the full screen handlers are chosen only for a pointer to
    // that very field in Prefs(). A pointer to a copy holding the same number would get the
    // ordinary ones. Both pointers are read below and must not be null.
    const bool full_screen = notify_level == &Prefs().message_notify_priority_fs;
    TLogin::AddNotifyOptions(nullptr, nullptr, nullptr, *notify_level, *inform_level,
                             full_screen ? TLogin::TraySetNotifyFS : TLogin::TraySetNotify,
                             full_screen ? TLogin::TraySetInformFS : TLogin::TraySetInform);
}

// Lets the window make this group knowing only the base type PrefsPageGroup. The object is
// allocated here and belongs to the window, like its other groups.
PrefsPageGroup* MakeAttentionPages(TPreferencesForm* form) { return new AttentionPages(form); }

}  // namespace cl::ui
