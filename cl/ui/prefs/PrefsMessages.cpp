/*
 * Builds the preferences pages for messages, composing, friends, task bar icons and appearance,
 * and moves part of their settings between controls and preferences. The constructor makes the
 * controls, Fill loads them, Read takes the plain options back, and ReadAfterSave handles saving
 * to disk, the download limit and the fonts, then brings caches and windows into line. Read has to
 * run before ReadAfterSave, because it notes the fixed width flags that the later comparison
 * needs. Fonts and the download limit come from the local preferences block where there is one.
 * The fonts Fill displayed are remembered in shown_, so that applying the window without touching
 * them changes no font.
 */
#include "ui/prefs/PrefsMessages.h"

#include "core/colors.h"
#include "core/download_cache.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/startconfig.h"
#include "forms/wutil.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/textprint.h"
#include "net/capabilities.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsEncryption.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

namespace cl::ui {

// Text that is not a number counts as 10, and the result is held between 1 and 9999: "abc" gives
// 10, "0" gives 1 and "20000" gives 9999.
int MaxMessagesDownloadEntry(const std::string& typed) { return std::clamp(StrToIntDef(typed, 10), 1, 9999); }

namespace {

constexpr int kNumberWidth = 44;  // an edit inside a caption
constexpr int kCountWidth = 64;   // an edit after its label

// Writes a debug line when the left button goes down on the label; the
// link's own action follows (filters installed later run first).
class LogOnPress : public QObject {
public:
    // The parent owns the filter. The line is kept as a pointer, so the text must outlive the
    // filter, as the string literals passed in this file do.
    LogOnPress(QObject* parent, const char* line) : QObject(parent), line_(line) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            LogDebug("%s", line_);
        // The press is not consumed, so the label still receives it and the link works as before.
        return QObject::eventFilter(watched, e);
    }

private:
    const char* line_;
};

ICheckBox* Box(QWidget* parent, const char* name, const char* caption, QLayout* into) {
    return Captioned<ICheckBox>(parent, name, caption, into);
}

// A column of check boxes: names and captions.
void Boxes(QWidget* parent, QLayout* into, std::initializer_list<std::pair<const char*, const char*>> boxes) {
    // The pointers are dropped, so this suits boxes that the class needs no member for.
    for (const auto& [name, caption] : boxes) Box(parent, name, caption, into);
}

// A check box whose caption holds one edit box; the caption is built by SubEditCaption.
ICheckBox* BoxWithEdit(QWidget* parent, const char* name, const char* edit_name, const char* format, IEdit*& edit,
                       QLayout* into) {
    // Box and edit share a line widget of their own, because the edit has to sit inside the
    // caption, at the place of %s. The new edit is handed back through the reference parameter,
    // the box as the result.
    QWidget* line = SubEditLine(parent, into);
    auto* b = Made<ICheckBox>(line, name, nullptr);
    // The caption still contains the raw %s here; CreateCaptions later replaces it through
    // SubEditCaption.
    SetCaption(b, format);
    // The window's caption walk keeps the format and leaves the built caption alone.
    b->setProperty("en_caption", QString::fromUtf8(format));
    edit = Made<IEdit>(line, edit_name, nullptr);
    edit->setFixedWidth(kNumberWidth);
    return b;
}

// A label and its number box in a row.
IEdit* LabelledNumber(QWidget* parent, const char* label_name, const char* caption, const char* edit_name,
                      ILabel*& label, QBoxLayout* col) {
    // The number box is the result and the label comes back through the reference. The stretch at
    // the end of the row keeps both at the left.
    QHBoxLayout* row = Row(col);
    label = Made<ILabel>(parent, label_name, row);
    SetCaption(label, caption);
    auto* e = Made<IEdit>(parent, edit_name, row);
    e->setFixedWidth(kCountWidth);
    row->addStretch(1);
    return e;
}

IRadioButton* Radio(QWidget* parent, const char* name, const char* caption, QLayout* into) {
    return Captioned<IRadioButton>(parent, name, caption, into);
}

// The font name and size boxes of one font in a group box.
IGroupBox* FontGroup(QWidget* parent, const char* box_name, const char* caption, const char* label_name,
                     const char* label, const char* name_box, const char* size_label_name, const char* size_box,
                     ILabel*& name_label, IComboBox*& names, ILabel*& size_label, IComboBox*& sizes, QLayout* into) {
    // Makes the widgets and hands the two labels and two combo boxes back through the reference
    // parameters. The combo boxes stay empty until Fill passes them to FillFonts.
    auto* g = Made<IGroupBox>(parent, box_name, into);
    SetCaption(g, caption);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(8, 2, 8, 4);
    row->setSpacing(5);
    name_label = Made<ILabel>(g, label_name, row);
    SetCaption(name_label, label);
    names = Made<IComboBox>(g, name_box, row);
    names->setMinimumWidth(200);
    size_label = Made<ILabel>(g, size_label_name, row);
    SetCaption(size_label, "Size");
    sizes = Made<IComboBox>(g, size_box, row);
    sizes->setMinimumWidth(70);
    row->addStretch(1);
    return g;
}

}  // namespace

// Each page is built in a block of its own. The signals are connected after that, and the captions
// come last because they need the finished controls.
MessagePages::MessagePages(TPreferencesForm* form) : PrefsPageGroup(form) {
    // ---- "Instant Messages": links to its pages.
    {
        QWidget* page = PrefsSheet(form, "InstantMessagesTab");
        QVBoxLayout* col = PageColumn(page);
        // The last name in each link is that of the sheet it leads to and has to match the name
        // given to PrefsSheet further down.
        Label16 = PageLink(form, page, "Label16", "Instant Messages - Deleting", "IMDeletingTab", col);
        Label1 = PageLink(form, page, "Label1", "Instant Messages - Viewing", "IMViewingTab", col);
        // The label is the filter's parent, so the filter is deleted together with it.
        Label1->installEventFilter(new LogOnPress(Label1, "Label1Click"));
        Label17 = PageLink(form, page, "Label17", "Instant Messages - Miscellaneous", "IMMiscTab", col);
        Label17->installEventFilter(new LogOnPress(Label17, "label17click"));
        Label15 = PageLink(form, page, "Label15", "Instant Messages - Sending", "MessagesSendingTab", col);
    }
    // ---- "Instant Messages - Deleting"
    {
        QWidget* page = PrefsSheet(form, "IMDeletingTab");
        QVBoxLayout* col = PageColumn(page);
        // The format appears again in CreateCaptions. The two texts have to agree: this one is
        // kept as en_caption, the other builds the caption that is seen.
        AutoDelRead = BoxWithEdit(page, "AutoDelRead", "AutoDelReadTime",
                                  "Automatically Delete Read Messages After %s days", AutoDelReadTime, col);
        AutoDelSent = BoxWithEdit(page, "AutoDelSent", "AutoDelSentTime",
                                  "Automatically Delete Copies of Sent Messages After %s days", AutoDelSentTime, col);
        AutoDelTrash = BoxWithEdit(page, "AutoDelTrash", "AutoDelTrashTime",
                                   "Automatically Delete Messages from trash after %s days", AutoDelTrashTime, col);
        DeleteAfterReply = Box(page, "DeleteAfterReply", "Delete messages after replying to them", col);
        DeleteAfterForward = Box(page, "DeleteAfterForward", "Delete messages after forwarding them", col);
        // The three radios in a container of their own, so they exclude only each other.
        auto* radios = new QWidget(page);
        radios->setObjectName("DeleteRadioPanel");
        auto* rcol = new QVBoxLayout(radios);
        rcol->setContentsMargins(0, 6, 0, 0);
        col->addWidget(radios);
        DeleteRadio1 = Radio(radios, "DeleteRadio1", "Ask whether to delete attachments from server after downloading",
                             rcol);
        DeleteRadio2 = Radio(radios, "DeleteRadio2", "Always delete attachments from server after downloading them",
                             rcol);
        DeleteRadio3 = Radio(radios, "DeleteRadio3", "Never delete attachments from server after downloading them",
                             rcol);
    }
    // ---- "Instant Messages - Viewing"
    {
        QWidget* page = PrefsSheet(form, "IMViewingTab");
        QVBoxLayout* col = PageColumn(page);
        // None of these boxes has a member, so Fill and Read do not touch them.
        Boxes(page, col, {
            {"ShowDeleteButton", "Show Delete button in message windows"},
            {"ShowForwardButton", "Show Forward button in message windows"},
            {"ShowRemindButton", "Show Remind button in message windows"},
            {"ShowAddToFriendsButton", "Show Add To Friends button in message windows"},
            {"ShowNextMessageUserButtons", "Show next message and next user buttons in message windows"},
            {"RemindersAtTop", "Show reminders at top of message list"},
            {"ShowMessageIDs", "Show message ids"},
            {"RefeshUserStatesInMessages", "Refresh user states shown in messages"},
            {"ShowUserNames", "Show user names in messages"},
            {"FriendsOnlyInMessageUserList", "Only show friends in message windows' user list"},
            {"ChatModeGatewayUsers", "Use chat mode with gateway users"},
            {"ChatModeEmailUsers", "Use chat mode with email users"},
            {"ChatModeOtherUsers", "Use chat mode with other users"},
            {"ChatModeUserGroups", "Use chat mode with user groups"},
        });
    }
    // ---- "Instant Messages - Miscellaneous"
    {
        QWidget* page = PrefsSheet(form, "IMMiscTab");
        QVBoxLayout* col = PageColumn(page);
        // This box governs the attachment box, its day count and the delete button below, through
        // SetSaveMessagesToDisk.
        SaveMessagesToDisk =
            Box(page, "SaveMessagesToDisk", "Save copies of old instant messages on local disk drive", col);
        CacheAttachments =
            BoxWithEdit(page, "CacheAttachments", "CacheAttachmentsTime",
                        "Save copies of attachment downloads on disk drive for %s days", CacheAttachmentsTime, col);
        QHBoxLayout* button_row = Row(col);
        DeleteAttachmentCopiesButton = Made<IButton>(page, "DeleteAttachmentCopiesButton", button_row);
        SetCaption(DeleteAttachmentCopiesButton, "Delete attachment copies now");
        button_row->addStretch(1);
        MaxCurMessages = LabelledNumber(page, "MaxCurMessagesLabel", "Maximum number of messages in message list",
                                        "MaxCurMessages", MaxCurMessagesLabel, col);
        // The box takes free text; ReadAfterSave turns it into a number with
        // MaxMessagesDownloadEntry and writes the corrected number back.
        MaxMessagesDownload =
            LabelledNumber(page, "MaxMessagesDownloadLabel", "Maximum number of messages to download during login",
                           "MaxMessagesDownload", MaxMessagesDownloadLabel, col);
        MarkUnreadOnOpen = Box(page, "MarkUnreadOnOpen", "Mark messages unread when opened", col);
        DoubleClickOpen = Box(page, "DoubleClickOpen", "Open Messages in Separate Window on Double Click", col);
    }
    // ---- "Composing Messages"
    {
        QWidget* page = PrefsSheet(form, "ComposingMessagesPage");
        QVBoxLayout* col = PageColumn(page);
        ReplyBelow = Box(page, "ReplyBelow", "Reply to messages below original text", col);
        AllowTabs = Box(page, "AllowTabs", "Allow tabs in message composition", col);
        // This box and the four after it are made without a member, unlike the two above, which
        // Fill and Read use.
        Box(page, "QuoteReplies", "Quote original message when replying", col);
        Box(page, "QuoteGatewayReplies", "Quote original message when replying to gateway users", col);
        Box(page, "SignatureBelowOriginal", "Put signature below original message", col);
        Box(page, "QuoteForward", "Quote original message when forwarding", col);
        Box(page, "FetchDetails", "Fetch user details when composing messages", col);
        // Makes a group with one memo in it, stores the memo through the reference and returns the
        // group. It captures the page and its column by reference, so it must not be kept beyond
        // this block.
        auto signature = [&](const char* box_name, const char* caption, const char* memo_name, IMemo*& memo) {
            auto* g = Made<IGroupBox>(page, box_name, col);
            SetCaption(g, caption);
            auto* inner = new QVBoxLayout(g);
            inner->setContentsMargins(8, 2, 8, 4);
            memo = Made<IMemo>(g, memo_name, inner);
            memo->setMinimumHeight(60);
            return g;
        };
        IMMessageSignatureBox =
            signature("IMMessageSignatureBox", "Message signature", "MessageSignature", MessageSignature);
        DiscMessageSigBox =
            signature("DiscMessageSigBox", "Discussion signature", "DiscussionSignature", DiscussionSignature);
    }
    // ---- "Sending Messages"
    {
        QWidget* page = PrefsSheet(form, "MessagesSendingTab");
        QVBoxLayout* col = PageColumn(page);
        Boxes(page, col, {
            {"SentAttachments", "Keep copies of sent attachments"},
            {"UGroupNoSelfMessages", "Don't send user group messages to myself"},
            {"GroupNoSelfMessages", "Don't send group messages to myself"},
            {"MaintainMessagePriority", "Replies keep the priority of the original message"},
            {"SendMessageOnCtrlS", "Send messages with Ctrl+S"},
            {"SendRetry", "Retry sending messages that fail"},
            {"UserGroupPopupSendOptions", "Show send options for user group messages"},
        });
    }
    // ---- "Friends"
    {
        QWidget* page = PrefsSheet(form, "FriendsTab");
        QVBoxLayout* col = PageColumn(page);
        Box(page, "UpdateFriendNames", "Update friend names when users change them", col);
        RemoveFriendMessages = BoxWithEdit(page, "RemoveFriendMessages", "RemoveFriendMessagesTime",
                                           "Remove friend state change messages after %s seconds",
                                           RemoveFriendMessagesTime, col);
        HideAgedFriends = BoxWithEdit(page, "HideAgedFriends", "HideAgedFriendsTime",
                                      "Hide friends who have not been online since %s or more days ago",
                                      HideAgedFriendsTime, col);
        Box(page, "ShowFriendsOnlineAgo", "Show how long ago friends were online", col);
        Box(page, "MenuShowOfflineTimes", "Show offline times in friends menus", col);
        Box(page, "ShowStatusMessages", "Show status messages in friends lists", col);
        Box(page, "MenuShowStatusMessages", "Show status messages in friends menus", col);
        MaxFriendsInMenu = LabelledNumber(page, "MaxFriendsInMenuLabel", "Maximum number of friends in menus",
                                          "MaxFriendsInMenu", MaxFriendsInMenuLabel, col);
        // Fill hides this box unless the add_all_friends capability is on.
        AddAllFriends = Box(page, "AddAllFriends", "Add all users as friends", col);
        Box(page, "AskAddFriends", "Ask whether to add new users as friends", col);
    }
    // ---- "Miscellaneous"
    {
        QWidget* page = PrefsSheet(form, "OtherTab");
        QVBoxLayout* col = PageColumn(page);
        MainTaskBar = Box(page, "MainTaskBar", "Show Task Bar Icon for Main Window", col);
        MessagesTaskBar = Box(page, "MessagesTaskBar", "Show Task Bar Icons for Message Windows", col);
        OtherTaskBar = Box(page, "OtherTaskBar", "Show Task Bar Icons for Other Windows", col);
        Box(page, "OpenLinksInNewWindow", "Open links in new window", col);
        Box(page, "RefreshGroupList", "Refresh group list when connecting", col);
        Box(page, "DiscussionCloseArticles", "Close articles when closing discussion window", col);
        Box(page, "InvertSortingArrows", "Invert sorting arrows", col);
    }
    // ---- "Appearance"
    {
        QWidget* page = PrefsSheet(form, "TaskBarIconsPage");
        // Kept for AppearanceFonts, which renews the fonts from this page downwards.
        AppearancePage = page;
        QVBoxLayout* col = PageColumn(page);
        Box(page, "CustomDrawnMenus", "Custom drawn menus", col);
        Box(page, "UseColor", "Use color", col);
        FontBox = FontGroup(page, "FontBox", "Font", "FontLabel", "Name", "FontName", "FontSizeLabel", "FontSize",
                            FontLabel, FontName, FontSizeLabel, FontSize, col);
        FontBox2 = FontGroup(page, "FontBox2", "Fixed Width Font", "FontLabel2", "Name", "FontName2",
                             "FontSizeLabel2", "FontSize2", FontLabel2, FontName2, FontSizeLabel2, FontSize2, col);
        IMFixedFont = Box(page, "IMFixedFont", "Use fixed width font for instant messages", col);
        DiscFixedFont = Box(page, "DiscFixedFont", "Use fixed width font for discussions", col);
        DataFixedFont = Box(page, "DataFixedFont", "Use fixed width font in data viewer", col);
        // Fills scheme with the group's controls and sets the button pointer. The button's click
        // is connected at the end of the constructor.
        MakeColorSchemeGroup(page, 0, 0, scheme, ColorRestoreDefaultsButton);
        // These members point to the same widgets as scheme does; nothing is created twice.
        ColorBox = scheme.ColorBox;
        ColorCombo1 = scheme.ColorCombo1;
        // The size the group was built with becomes its minimum, so the layout cannot squeeze its
        // rows.
        ColorBox->setMinimumSize(ColorBox->size());
        // The group keeps the width its rows need, on the page's left.
        auto* scheme_row = new QHBoxLayout;
        scheme_row->setContentsMargins(0, 0, 0, 0);
        scheme_row->addWidget(ColorBox);
        scheme_row->addStretch(1);
        col->addLayout(scheme_row);
    }

    // The encryption page follows this box in its enabling.
    if (form->encryption) form->encryption->SaveMessagesToDisk = SaveMessagesToDisk;
    // A click changes the dependent controls at once, while the preference itself waits for
    // ReadAfterSave. The encryption page is told after this page's own controls are set, and is
    // skipped where there is none.
    connect(SaveMessagesToDisk, &QCheckBox::clicked, this, [this](bool on) {
        SetSaveMessagesToDisk(on);
        if (form_->encryption) form_->encryption->SaveMessagesToDiskClick();
    });
    connect(DeleteAttachmentCopiesButton, &QPushButton::clicked, this, [this] { DeleteAttachmentCopiesButtonClick(); });
    // CheckUseFont2 takes no argument, so one handler serves all three boxes.
    for (ICheckBox* b : {IMFixedFont, DiscFixedFont, DataFixedFont})
        connect(b, &QCheckBox::clicked, this, [this] { IMFixedFontClick(); });
    connect(ColorRestoreDefaultsButton, &QPushButton::clicked, this, [this] { ColorRestoreDefaultsButtonClick(); });
    // Has to follow all the blocks above, since it uses the edits, both memos, the font boxes and
    // the colour group.
    CreateCaptions();
}

// Only enables or disables: the check mark and the number of days stay as they are, so they are
// still there when saving is switched on again.
void MessagePages::SetSaveMessagesToDisk(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{CacheAttachments, CacheAttachmentsTime,
                                                      DeleteAttachmentCopiesButton})
        w->setEnabled(on);
}

// Acts at the click, not when the window is applied, and cancelling the window does not bring the
// copies back.
void MessagePages::DeleteAttachmentCopiesButtonClick() {
    DownloadCacheDeleteAll();
    TMain_Menu::AddOKMessage(alang_get("Attachment copies deleted"), false, true);
}

void MessagePages::IMFixedFontClick() { form_->state.CheckUseFont2(); }

void MessagePages::ColorRestoreDefaultsButtonClick() { ColorSchemeRestoreDefaultsConfirm(form_); }

// The block may be null, so each value taken from it has a fallback: the fonts in force, or the
// default download limit.
void MessagePages::Fill() {
    const TPreferences& p = Prefs();
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    // Called directly because setChecked does not emit clicked, so ticking the box below would
    // leave the dependent controls in their old state.
    SetSaveMessagesToDisk(p.save_messages_to_disk);

    // This computer's fonts: the account's block where there is one, else the choice in force.
    const PreferencesFontsType& held = PreferencesFonts();
    FillFonts(form_, FontName, FontSize, block ? block->font_name : held.name, block ? block->font_size : held.size);
    FillFonts(form_, FontName2, FontSize2, block ? block->fixed_font_name : held.name2,
              block ? block->fixed_font_size : held.size2, true);
    // Parsed from the boxes rather than copied from the block. ReadAfterSave parses them the same
    // way, so untouched boxes compare equal even where FillFonts shows something other than the
    // stored font.
    ParseFonts(FontName, FontSize, shown_.name, shown_.size);
    ParseFonts(FontName2, FontSize2, shown_.name2, shown_.size2);

    SaveMessagesToDisk->setChecked(p.save_messages_to_disk);
    // Without a block, the box shows the limit that a newly made local_prefs starts with.
    MaxMessagesDownload->setText(
        QString::number(block ? block->login_download_max : local_prefs{}.login_download_max));
    AddAllFriends->setVisible(TMain::Capabilities().add_all_friends);
    ReplyBelow->setChecked(p.reply_below);
    DoubleClickOpen->setChecked(p.double_click_open);
    OtherTaskBar->setChecked(p.task_bar_other);
    MessagesTaskBar->setChecked(p.task_bar_messages2);
    MainTaskBar->setChecked(p.task_bar_main);
    AllowTabs->setChecked(p.allow_tabs);

    // Any value but 1 and 2 shows the first radio.
    DeleteRadio2->setChecked(p.auto_delete_attachments == 1);
    DeleteRadio3->setChecked(p.auto_delete_attachments == 2);
    // The checked button of an exclusive group cannot be cleared with setChecked(false); it clears
    // when another one is set. Exactly one of the three conditions is true for any stored value,
    // so the right radio ends up checked whichever was on before.
    DeleteRadio1->setChecked(p.auto_delete_attachments != 1 && p.auto_delete_attachments != 2);

    AppearanceFonts();
    FontChangeCheck();
    ColorSchemeSetComboBox(scheme, nullptr);
    // The row height depends on the font, so it is set after AppearanceFonts and the font check.
    FixItemHeight(scheme.ColorCombo2);
    // After the preview's colouring, which gives the group its window's font.
    ColorSchemeGroupRows(scheme, ColorRestoreDefaultsButton);
    // Otherwise run by clicks on the fixed width boxes, so it is called here for the state the
    // page opens with.
    form_->state.CheckUseFont2();
    // Comes last, when the fonts and row heights that decide the page's size are settled.
    form_->PageInView();
}

// Leaves saving to disk, the fonts and the download limit to ReadAfterSave.
void MessagePages::Read() {
    TPreferences& p = Prefs();
    p.reply_below = ReplyBelow->isChecked();
    p.allow_tabs = AllowTabs->isChecked();
    // No control here sets this value; it is only brought into range, so 0 becomes 1 and 100
    // becomes 64.
    p.tab_spacing = std::clamp(p.tab_spacing, 1, 64);
    p.double_click_open = DoubleClickOpen->isChecked();
    p.SetTaskBarMain(MainTaskBar->isChecked());
    p.task_bar_messages2 = MessagesTaskBar->isChecked();
    p.SetTaskBarOther(OtherTaskBar->isChecked());
    // The numbers are those that Fill turns back into radios. A stored value such as 7 shows the
    // first radio and therefore comes back as 0.
    p.auto_delete_attachments = DeleteRadio3->isChecked() ? 2 : DeleteRadio2->isChecked() ? 1 : 0;
    // Notes the three flags as they stand now. ReadAfterSave compares them with the flags it finds
    // then, so a change made before this point would go unnoticed.
    fixed_before_[0] = p.im_fixed_font;
    fixed_before_[1] = p.disc_fixed_font;
    fixed_before_[2] = p.data_fixed_font;
}

// Works in a fixed order: read the controls, compare the fonts with the old ones, store, then
// switch the caches and refresh the windows. The comparisons need the old values, and the refresh
// needs the new ones.
void MessagePages::ReadAfterSave() {
    TPreferences& p = Prefs();
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    p.save_messages_to_disk = SaveMessagesToDisk->isChecked();
    const int download_max = MaxMessagesDownloadEntry(StdStr(MaxMessagesDownload->text()));
    PreferencesFontsType fonts;
    ParseFonts(FontName, FontSize, fonts.name, fonts.size);
    ParseFonts(FontName2, FontSize2, fonts.name2, fonts.size2);
    // Written as 1 for on and 2 for off, never 0; the same number goes into the block's
    // message_cache below.
    p.save_messages_to_disk_choice = p.save_messages_to_disk ? 1 : 2;
    PreferencesFontsType& held = PreferencesFonts();
    // True when all four font values still equal what Fill displayed. The boxes may show something
    // other than the font in force, and that difference alone must not count as a choice.
    const bool untouched = fonts.name == shown_.name && fonts.size == shown_.size && fonts.name2 == shown_.name2 &&
                           fonts.size2 == shown_.size2;
    // Touched and changed are different things. With size 10 shown and 12 in force, picking 12
    // counts as touched and is stored, but it is not a change because 12 is already in use.
    const bool fonts_changed = !untouched && (fonts.name != held.name || fonts.size != held.size ||
                                              fonts.name2 != held.name2 || fonts.size2 != held.size2);
    // Looks at the second font and the three flags. A new normal font alone leaves this false, so
    // the fixed width check further down is skipped.
    const bool fixed_changed = (!untouched && (fonts.name2 != held.name2 || fonts.size2 != held.size2)) ||
                               fixed_before_[0] != p.im_fixed_font || fixed_before_[1] != p.disc_fixed_font ||
                               fixed_before_[2] != p.data_fixed_font;
    // held refers to the fonts in force themselves, so both comparisons have to come before this
    // line; after it they would find no difference.
    if (!untouched) held = fonts;
    if (block) {
        block->login_download_max = download_max;
        // Untouched boxes leave the block's stored fonts as they were, even if the boxes displayed
        // others.
        if (!untouched) {
            block->font_name = fonts.name;
            block->font_size = fonts.size;
            block->fixed_font_name = fonts.name2;
            block->fixed_font_size = fonts.size2;
        }
        block->message_cache = p.save_messages_to_disk_choice;
    }
    // Shows the number after the range check, so a typed 20000 turns into 9999 in the box.
    MaxMessagesDownload->setText(QString::number(download_max));

    MessageCacheSetEnabled(p.save_messages_to_disk, p.encrypt_save_to_disk);
    // Both flags are needed. cache_attachments can stay on while its box is disabled, and without
    // the first flag copies would still be kept after saving to disk was switched off.
    DownloadCacheSetEnabled(p.save_messages_to_disk && p.cache_attachments);

    // FontChangeCheckNow first: it re-applies the new fonts to every window.
    if (FontChangeCheckNow() || fonts_changed) form_->state.refill_details = true;
    TMain_Menu::RepaintFriendLists();
    if (fixed_changed) TMain::FixedWidthFontChangeCheck(-1);
    // Applying new fonts can alter this page as well, so its fonts and the colour group's rows are
    // set again, in the same order as in Fill.
    AppearanceFonts();
    ColorSchemeGroupRows(scheme, ColorRestoreDefaultsButton);
}

// Goes from the outside in: first the page, then the group, which takes its font from its parent
// widget and passes it on to its own controls.
void MessagePages::AppearanceFonts() {
    ParentFontFix(AppearancePage);
    ColorBox->setFont(ColorBox->parentWidget()->font());
    ParentFontFix(ColorBox);
}

void MessagePages::CreateCaptions() {
    // When this returns false, everything below is skipped, including the memo fonts, the group's
    // fit and the item heights.
    if (!lang_do_change()) return;
    // The edit takes the place of %s, so a translation may move the number to another position in
    // the sentence.
    SubEditCaption(AutoDelRead, AutoDelReadTime, nullptr, "Automatically Delete Read Messages After %s days");
    SubEditCaption(AutoDelSent, AutoDelSentTime, nullptr, "Automatically Delete Copies of Sent Messages After %s days");
    SubEditCaption(AutoDelTrash, AutoDelTrashTime, nullptr, "Automatically Delete Messages from trash after %s days");
    SubEditCaption(CacheAttachments, CacheAttachmentsTime, nullptr,
                   "Save copies of attachment downloads on disk drive for %s days");
    SubEditCaption(RemoveFriendMessages, RemoveFriendMessagesTime, nullptr,
                   "Remove friend state change messages after %s seconds");
    SubEditCaption(HideAgedFriends, HideAgedFriendsTime, nullptr,
                   "Hide friends who have not been online since %s or more days ago");
    FontsFixMemo(MessageSignature);
    FontsFixMemo(DiscussionSignature);
    AppearanceFonts();
    ColorSchemeGroupTexts(scheme, ColorRestoreDefaultsButton);
    // Fitting comes after the texts and fonts, because the width the group needs depends on both.
    ColorSchemeGroupFit(scheme, ColorRestoreDefaultsButton);
    // Each name box as high as its size box's items.
    for (auto [names, sizes] : {std::pair{FontName, FontSize}, std::pair{FontName2, FontSize2}}) {
        // The size box has to be measured first, since the name box then copies its result.
        FixItemHeight(sizes);
        names->ItemHeight = sizes->ItemHeight;
    }
    // The new captions and item heights can change the page's size, so the view is adjusted at the
    // end.
    form_->PageInView();
}

// Returns the base class, so a caller can hold these pages without knowing MessagePages.
PrefsPageGroup* MakeMessagePages(TPreferencesForm* form) { return new MessagePages(form); }

}  // namespace cl::ui
