// The chat-room window's "Chat Room Options" menu, its captions and the
// layout of its optional panels. The options are the user's preferences
// (saved on the server, shared by every room) except auto-open, which is the
// room's subscription.
#include "ui/groups/MivraChatExample.h"

#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/textprint.h"
#include "ui/groups/MivraCreateGroup.h"

#include <QLayout>
#include <algorithm>

namespace cl {

namespace {

// The preference items in menu order: the item's name, its English caption,
// the preference it inverts, and what a change redraws.
enum class effect { rebuild, users, layout, none };
struct preference_item {
    QAction* TChatExample::*item;
    const char* name;
    const char* caption;
    std::uint8_t TPreferences::*pref;
    effect after;
    const char* step;  // the step-log line before the rebuild, if any
};

const preference_item kPreferenceItems[] = {
    {&TChatExample::ShowTimesMenu, "ShowTimesMenu", "Show message times", &TPreferences::chat_show_times,
     effect::rebuild, "Chat-ShowTimesMenuClick()"},
    {&TChatExample::ShowPresentMessages, "ShowPresentMessages", "Show entered chat room and left chat room messages",
     &TPreferences::chat_show_present_messages, effect::rebuild, "Chat-ShowPresentMessagesClick()"},
    {&TChatExample::ShowFullUserNamesList, "ShowFullUserNamesList", "Show full user names in present user list",
     &TPreferences::chat_show_full_user_name_list, effect::users, nullptr},
    {&TChatExample::ShowFullUserNamesMessages, "ShowFullUserNamesMessages", "Show full user names in messages list",
     &TPreferences::chat_show_full_user_name_messages, effect::rebuild, "Chat-ShowFullUserNamesMessagesClick()"},
    {&TChatExample::Showattachmentoption1, "Showattachmentoption1", "Show attachment option",
     &TPreferences::chat_show_attachment_panel, effect::layout, nullptr},
    {&TChatExample::Showcheckboxoptions1, "Showcheckboxoptions1", "Show checkbox options",
     &TPreferences::chat_show_checkbox_panel, effect::layout, nullptr},
    {&TChatExample::ShowInviteButtonMenu, "ShowInviteButtonMenu", "Show invite button",
     &TPreferences::chat_show_invite_button, effect::layout, nullptr},
    {&TChatExample::NotifySaidMenu, "NotifySaidMenu",
     "Notify when anything is said while chat room window is not focussed", &TPreferences::notify_chats, effect::none,
     nullptr},
    {&TChatExample::NotifyPresentMessages, "NotifyPresentMessages",
     "Notify when users enter chat room while chat room window is not focussed",
     &TPreferences::chat_notify_present_messages, effect::none, "Chat-ShowPresentMessagesClick()"},
    {&TChatExample::SoundMenu, "SoundMenu", "Play sound when anything is said", &TPreferences::chat_play_sound,
     effect::none, nullptr},
    {&TChatExample::DockManualOpenedMenu, "DockManualOpenedMenu", "Dock manually opened chat rooms to main window",
     &TPreferences::chat_dock_manual_opened, effect::none, nullptr},
    {&TChatExample::DockAutoOpenedMenu, "DockAutoOpenedMenu", "Dock automatically opened chat rooms to main window",
     &TPreferences::chat_dock_auto_opened, effect::none, nullptr},
};

const preference_item* ItemOf(const TChatExample& w, const QAction* a) {
    for (const preference_item& p : kPreferenceItems)
        if (w.*p.item == a) return &p;
    return nullptr;
}

QString Tr(const char* text) { return QStr(alang_get(text)); }

}  // namespace

void TChatExample::MakeOptionsMenu() {
    auto add = [this](const char* name) {
        QAction* a = OptionsMenu->addAction(QString());
        // Object names are ASCII identifiers of the code, not shown text.
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        return a;
    };
    // Display, panels; notifications; docking and the room's own auto-open; the room's settings.
    for (const preference_item& p : kPreferenceItems) {
        if (p.item == &TChatExample::NotifySaidMenu || p.item == &TChatExample::DockManualOpenedMenu)
            OptionsMenu->addSeparator();
        QAction* a = add(p.name);
        this->*p.item = a;
        if (p.item == &TChatExample::NotifySaidMenu)
            connect(a, &QAction::triggered, this, [this] { NotifyPresentMenu(); });
        else if (p.item == &TChatExample::SoundMenu)
            connect(a, &QAction::triggered, this, [this] { SoundMenuClick(); });
        else
            connect(a, &QAction::triggered, this, [this, a] { PreferenceItemClick(a); });
    }
    AutoOpenMenu = add("AutoOpenMenu");
    connect(AutoOpenMenu, &QAction::triggered, this, [this] { AutoOpenMenuClick(); });
    OptionsMenu->addSeparator();
    SaveTranscript1 = OptionsMenu->addAction(QString());
    SaveTranscript1->setObjectName("SaveTranscript1");
    connect(SaveTranscript1, &QAction::triggered, this, [this] { SaveTranscript1Click(); });
    ModifyChatRoom1 = OptionsMenu->addAction(QString());
    ModifyChatRoom1->setObjectName("ModifyChatRoom1");
    ModifyChatRoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    ModifyChatRoom1->setEnabled(false);  // until the room's rights allow it
    connect(ModifyChatRoom1, &QAction::triggered, this, [this] { ModifyChatRoom1Click(); });
    connect(OptionsMenu, &QMenu::aboutToShow, this, [this] { OptionsMenuClick(); });
}

void TChatExample::OptionsMenuClick() {
    for (const preference_item& p : kPreferenceItems) (this->*p.item)->setChecked(Prefs().*p.pref != 0);
    const int index = TMain_Menu::FindSubscribedGroupIndex(hid, gid);
    if (index < 0) {
        // Once hidden, nothing in the window shows it again.
        auto_open_hidden_ = true;
        AutoOpenMenu->setVisible(false);
        return;
    }
    const group& g = TMain_Menu::Groups()[static_cast<std::size_t>(index)];
    AutoOpenMenu->setChecked(g.auto_open);
    AutoOpenMenu->setEnabled(!g.open_requested);
    if (auto_open_hidden_) AutoOpenMenu->setVisible(false);
}

void TChatExample::PreferenceItemClick(QAction* item) {
    const preference_item* p = ItemOf(*this, item);
    if (!p) return;
    std::uint8_t& value = Prefs().*p->pref;
    value = value ? 0 : 1;
    Prefs().ServerSavePrefs();
    if (p->step) LogStep("%s", p->step);
    switch (p->after) {
    case effect::rebuild: ReAddMessages(); break;
    case effect::users: user_list->viewport()->update(); break;
    case effect::layout: DoCaptions(); break;
    case effect::none: break;
    }
}

void TChatExample::NotifyPresentMenu() { FocusCheck->setChecked(!FocusCheck->isChecked()); }
void TChatExample::SoundMenuClick() { ChatPlaySound->setChecked(!ChatPlaySound->isChecked()); }

void TChatExample::FocusCheckClick() {
    // The ticks set while the window is made save nothing.
    if (!isVisible()) return;
    Prefs().notify_chats = FocusCheck->isChecked();
    Prefs().ServerSavePrefs();
}

void TChatExample::ChatPlaySoundClick() {
    if (!isVisible()) return;
    Prefs().chat_play_sound = ChatPlaySound->isChecked();
    Prefs().ServerSavePrefs();
}

void TChatExample::AutoOpenMenuClick() { TMain_Menu::SwitchAutoOpen(hid, gid); }

void TChatExample::ModifyChatRoom1Click() { TMain::ModifyGroupWindow(hid, gid, true); }

void TChatExample::DoLang(bool) {
    LogItAll("DoLang");
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    // The bar takes the height of the new font, else its menus fold into its overflow.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetCaption(ImageText, alang_get("Loading Image ..."));
    SetCaption(GroupBox3, alang_get("Messages"));
    SetCaption(UsersBox, alang_get("Users Present (0)"));
    SetCaption(Label1, alang_get("To"));
    Conversation().FixItemHeight();
    FixItemHeight(user_list);
    FixItemHeight(send_to);
    SetCaption(InviteButton, alang_get("Invite >>"));
    SetCaption(SendMessagePanel, alang_get("Send Message"));
    SetCaption(sendButton, alang_get("&Send"));
    SetCaption(RefreshButton, alang_get("Check for new messages"));
    SetCaption(ILabel1, alang_get("Attachment:"));
    SetCaption(attach_browse, alang_get("&Browse"));
    SetCaption(FocusCheck, alang_get("Notify me when anything is said while I don't have this window focussed"));
    SetCaption(ChatPlaySound, alang_get("Play sound when anything is said"));
    File1->setTitle(Tr("&File"));
    Edit1->setTitle(Tr("&Edit"));
    OptionsMenu->setTitle(Tr("&Chat Room Options"));
    // Docked, the menu sits in the main window's bar beside "&Create".
    GiveUniqueAccessKey(OptionsMenu);
    for (const preference_item& p : kPreferenceItems) (this->*p.item)->setText(Tr(p.caption));
    AutoOpenMenu->setText(Tr("Automatically open this chat room on startup"));
    SaveTranscript1->setText(Tr("Save Transcript"));
    ModifyChatRoom1->setText(Tr("&Modify Chat Room..."));
    Windows1->setTitle(Tr("&Windows"));
    Help1->setTitle(Tr("&Help"));
    DoCaptions();
    LogItAll("DoLang Done");
}

// The check box bar: both boxes side by side where the row holds their
// captions whole, else one above the other, each caption broken into the
// lines it needs at the bar's width; the bar as high as they take.
void TChatExample::FitButtonBar() {
    const auto* row = static_cast<QBoxLayout*>(ButtonPanel->layout());
    int height = FitCheckBoxRow(ButtonPanel, {FocusCheck, ChatPlaySound});
    if (row->direction() == QBoxLayout::LeftToRight) height = std::max(height, FontRowHeight(FocusCheck, 24));
    if (ButtonPanel->height() == height) return;
    ButtonPanel->resize(ButtonPanel->width(), height);
    AlignChildren(this);
}

void TChatExample::DoCaptions() {
    LogItAll("DoCaptions");
    if (!lang_do_change()) return;
    const TPreferences& p = Prefs();
    ButtonPanel->setVisible(p.chat_show_checkbox_panel);
    AttachmentPanel->setVisible(p.chat_show_attachment_panel);
    InviteButtonPanel->setVisible(p.chat_show_invite_button);
    auto panels = [this] {
        LogStep("AttachmentPanel %d-%d", AttachmentPanel->y(), AttachmentPanel->height());
        LogStep("TopSendPanel %d-%d", TopSendPanel->y(), TopSendPanel->height());
    };
    // The rows and the check box bar grow with their font, so that no text is cut.
    TopSendPanel->setFixedHeight(std::max(
        {FontRowHeight(send_text, 24), FontRowHeight(sendButton, 24), FontRowHeight(RefreshButton, 24)}));
    AttachmentPanel->setFixedHeight(std::max(FontRowHeight(attach_name, 26), FontRowHeight(attach_browse, 26)));
    FitButtonBar();
    // The rows' places inside the send area are settled at its full height
    // before it is measured: a squeezed area would squeeze the rows.
    QLayout* rows = SendMessagePanel->layout();
    SendMessagePanel->resize(SendMessagePanel->width(), rows->totalMinimumSize().height());
    rows->activate();
    panels();
    const QWidget* last = Visible(AttachmentPanel) ? static_cast<QWidget*>(AttachmentPanel) : TopSendPanel;
    SendMessagePanel->resize(SendMessagePanel->width(), last->y() + last->height() + 3);
    AlignChildren(this);
    rows->activate();
    panels();
    LogStep("SendMessagePanel %d-%d", SendMessagePanel->y(), SendMessagePanel->height());
    EdiIButtonAlign(attach_name, attach_browse);
    EdiIButtonAlign(send_text, sendButton);
    ControlsAlign({Label1, send_to, send_text});
    PanelFixWidth(ReconnectButtonPanel, false);
    CheckControlFix(InviteButton);
    const QPoint invite = InviteButton->mapTo(this, InviteButton->rect().center());
    LogDebug("InviteButton at %d,%d", invite.x(), invite.y());
    LogDebug("FocusCheckWidth=%d Width=%d\n", FocusCheck->width(), width());
    UpdateUsersBox();
    LogItAll("DoCaptions Done");
}

}  // namespace cl
