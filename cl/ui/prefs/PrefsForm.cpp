// The preferences window's filling, reading and applying, its own two pages
// ("User Details", "Features To Show"), the buttons' flows that talk to the
// server, and the translation of its captions. The page groups take the
// controls with rules of their own; the registered values are bound here by
// their control names.
#include "core/alerter.h"
#include "core/args.h"
#include "core/idle.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/transports.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/friend_lists.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/message_users.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/saved_users.h"
#include "core/sendto.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/user_fields.h"
#include "forms/appearance.h"
#include "forms/colorpage.h"
#include "forms/control.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "ui/tray/ToolWindow.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsEncryption.h"
#include "ui/prefs/PrefsHotKeys.h"
#include "ui/prefs/PrefsPageGroup.h"
#include "ui/prefs/PrefsTrayMenu.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace cl::ui {

namespace {

// The English caption a control was made with, and the text the last
// translation put there: a text someone else set since is taken as new English.
constexpr const char* kEnglish = "en_caption";
constexpr const char* kShown = "kestrum_shown_caption";
constexpr const char* kEnglishHint = "kestrum_en_hint";
// Set on controls whose caption is built from a format, not translated as it stands.
constexpr const char* kBuilt = "kestrum_built_caption";

bool HasCaption(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QGroupBox*>(w);
}

bool Inside(const QWidget* w, const QWidget* ancestor) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == ancestor) return true;
    return false;
}

template <class W>
W* Named(QWidget* form, const std::string& name) {
    return name.empty() ? nullptr : form->findChild<W*>(QStr(name));
}

void SetPageVisible(IPageControl* tabs, QWidget* form, const char* name, bool on) {
    if (auto* sheet = form->findChild<ITabSheet*>(name)) {
        const int i = tabs->indexOf(sheet);
        if (i >= 0) tabs->setTabVisible(i, on);
    }
}

void SetControlVisible(QWidget* form, const char* name, bool on) {
    if (auto* w = form->findChild<QWidget*>(name)) w->setVisible(on);
}

// A decimal number as the registered ints read it: 0 when not a number.
long long DecimalOrZero(const QString& text) {
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

TPreferencesForm* Live(void* context) {
    TPreferencesForm* w = PreferencesWindowIfMade();
    return w && w == context ? w : nullptr;
}

}  // namespace

// ---- The two pages of the window itself.

void TPreferencesForm::MakeDetailsPages() {
    auto* frame = qobject_cast<QVBoxLayout*>(DetailsTab->layout());
    for (int i = frame->count() - 1; i >= 0; i--)
        if (frame->itemAt(i)->spacerItem()) delete frame->takeAt(i);
    DetailsLabel = Made<ILabel>(DetailsTab, "DetailsLabel", frame);
    DetailsLabel->setWordWrap(true);
    SetCaption(DetailsLabel, "Please check that your details below are correct, then click Apply");
    DetailsLabel->hide();
    DetailsScrollBox = Made<IScrollBox>(DetailsTab, "DetailsScrollBox", nullptr);
    // Sideways only where the view is narrower than the rows' least (FitDetailsRows).
    DetailsScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DetailsScrollBox->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("DetailsScrollBoxContent");
    DetailsScrollBox->setWidget(content);
    DetailsScrollBox->setWidgetResizable(false);
    // The rows follow the box's width down to their least.
    DetailsScrollBox->viewport()->installEventFilter(this);
    frame->addWidget(DetailsScrollBox, 1);
    DetailsButtonPanel = Made<IPanel>(DetailsTab, "DetailsButtonPanel", frame);
    auto* buttons = new QHBoxLayout(DetailsButtonPanel);
    buttons->setContentsMargins(0, 2, 0, 2);
    DeleteAccountButton = Made<IButton>(DetailsButtonPanel, "DeleteAccountButton", buttons);
    SetCaption(DeleteAccountButton, "Delete your %s account");
    DeleteAccountButton->setProperty(kBuilt, true);
    // At the left, with no spacing after it that the page's least would count.
    buttons->setAlignment(DeleteAccountButton, Qt::AlignLeft);
    DetailsButtonPanel->setFixedHeight(0);
    connect(DeleteAccountButton, &QPushButton::clicked, this, [this] { DeleteAccountButtonClick(); });

    FeaturesTab = PrefsSheet(this, "FeaturesTab");
    QVBoxLayout* col = PageColumn(FeaturesTab);
    UseInstantMessages = Made<ICheckBox>(FeaturesTab, "UseInstantMessages", col);
    SetCaption(UseInstantMessages, "Show instant messages");
    UseDiscussions = Made<ICheckBox>(FeaturesTab, "UseDiscussions", col);
    SetCaption(UseDiscussions, "Show discussions");
    UseChatRooms = Made<ICheckBox>(FeaturesTab, "UseChatRooms", col);
    SetCaption(UseChatRooms, "Show chat rooms");
    UseUserGroups = Made<ICheckBox>(FeaturesTab, "UseUserGroups", col);
    SetCaption(UseUserGroups, "Show user groups");
    // Clicks only: the fill's own ticking is no edit.
    connect(UseInstantMessages, &QAbstractButton::clicked, this, [this] {
        LogDebug("UseInstantMessagesClick()");
        state.details_changed = true;
        CheckUserGroups();
    });
    connect(UseDiscussions, &QAbstractButton::clicked, this, [this] {
        LogDebug("UseDiscussionsClick()");
        state.details_changed = true;
    });
    connect(UseChatRooms, &QAbstractButton::clicked, this, [this] {
        LogDebug("UseChatRoomsClick()");
        state.details_changed = true;
    });
    connect(UseUserGroups, &QAbstractButton::clicked, this, [this] { state.details_changed = true; });
}

void TPreferencesForm::CheckUserGroups() {
    if (UseUserGroups && UseInstantMessages) UseUserGroups->setEnabled(UseInstantMessages->isChecked());
}

// ---- Filling.

void TPreferencesForm::SetVisibility() {
    const TMain::FeatureCaps& f = TMain::Features();
    const TPreferences& p = Prefs();
    const bool im = p.UseIM(), chat = p.UseChat(), disc = p.UseDisc(), ug = p.UseUGroups();
    const int available = (f.im ? 1 : 0) + (f.disc ? 1 : 0) + (f.chat ? 1 : 0);
    SetPageVisible(MainTab, this, "FeaturesTab",
                   available >= 2 && f.choice && AccountPermissions().modify_account_allowed);
    SetControlVisible(this, "UseInstantMessages", f.im);
    SetControlVisible(this, "UseDiscussions", f.disc);
    SetControlVisible(this, "UseChatRooms", f.chat);
    SetControlVisible(this, "UseUserGroups", f.ugroups && f.im);
    SetPageVisible(MainTab, this, "StatusTab", f.im);
    for (const char* page : {"GettingAttentionTab", "AttentionSoundTab", "AttVisual"})
        SetPageVisible(MainTab, this, page, im || chat);
    SetPageVisible(MainTab, this, "ChatRoomTab", chat);
    for (const char* page : {"AttMisc", "InstantMessagesTab", "IMViewingTab", "IMDeletingTab", "IMMiscTab", "EmailTab",
                             "Email1", "Email2", "TalkTab", "MessagesSendingTab", "FriendsTab", "PopupLeft",
                             "PopupMisc"})
        SetPageVisible(MainTab, this, page, im);
    for (const char* label : {"AttMiscLabel", "PopMiscLabel", "PopLeftLabel"}) SetControlVisible(this, label, im);
    SetPageVisible(MainTab, this, "TransportsTab", im && Controller().ser.gateways);
    for (const char* page : {"EncryptionTab", "CertTab"})
        SetPageVisible(MainTab, this, page, encrypt_allow() && (im || chat));
    for (const char* c : {"IMFixedFont", "QuoteForward", "IMMessageSignatureBox", "FetchDetails", "IdleCheck",
                          "IdleTime", "OfflineIdleOn", "OfflineTime", "TalkTranscripts", "AddShellMenus",
                          "AddShellMenus2", "CommandLineSendingOn"})
        SetControlVisible(this, c, im);
    for (const char* c : {"DiscFixedFont", "DiscMessageSigBox", "GroupNoSelfMessages", "DiscussionCloseArticles"})
        SetControlVisible(this, c, disc);
    SetPageVisible(MainTab, this, "ComposingMessagesPage", im || disc);
    SetControlVisible(this, "UGroupNoSelfMessages", ug);
    SetControlVisible(this, "ChatTranscripts", im && chat);
    SetControlVisible(this, "RefreshGroupList", ug || chat || disc);
    SetPageVisible(MainTab, this, "HotKeyPage", im || chat || disc);
    SetPageVisible(MainTab, this, "OtherTab", im || chat || disc);
}

void TPreferencesForm::FillDetails() {
    DetailsLabel->setVisible(Controller().ser.setup_check);
    QPalette pal = DetailsLabel->palette();
    pal.setColor(QPalette::WindowText, LookupQColor(ColorImportantText()));
    DetailsLabel->setPalette(pal);

    const bool can_delete = AccountPermissions().delete_account_allowed;
    LogDebug("can delete account=%s", can_delete ? "true" : "false");
    CheckControlFix(DeleteAccountButton);
    DeleteAccountButton->setVisible(can_delete);
    DetailsButtonPanel->setFixedHeight(can_delete ? DeleteAccountButton->sizeHint().height() + 4 : 0);

    if (!state.refill_details) return;
    LogDebug("Refilling details components");
    state.ClearDetailsComponents();
    for (const UserField& field : PrefsUserFields()) {
        if (field.admin_only) continue;
        TNewUser::AddSettingToBox(NewUserWindow(), DetailsScrollBox, state.details_components, field,
                                  [this] { state.details_changed = true; });
    }
    FixWidths(state.details_components);
    FitDetailsRows();
    DetailsScrollBox->update();
    state.refill_details = false;
}

void TPreferencesForm::FillRegistered() {
    TPreferences& p = Prefs();
    for (const CheckEntry& e : p.check_list)
        if (auto* b = Named<QAbstractButton>(this, e.control)) b->setChecked(*e.value != 0);
    for (const IntEntry& e : p.int_list)
        if (auto* edit = Named<QLineEdit>(this, e.control)) edit->setText(QString::number(*e.value));
    for (const TextEntry& e : p.text_list)
        if (auto* edit = Named<QLineEdit>(this, e.control)) edit->setText(QStr(*e.value));
    for (const MemoEntry& e : p.memo_list)
        if (auto* memo = Named<QPlainTextEdit>(this, e.control)) memo->setPlainText(QStr(*e.value));
    // Every hot key's pending key from its value, then the page's list.
    if (hot_key_page) hot_key_page->FillFromValues();
}

void TPreferencesForm::FillForm() {
    CL_FN("TPreferences::FillForm");
    const TMain::FeatureCaps& f = TMain::Features();
    LogDebug("FillForm()");
    LogDebug("can_choose=%d,%d,%d,%d", f.choice ? 1 : 0, f.im ? 1 : 0, f.disc ? 1 : 0, f.chat ? 1 : 0);
    SetVisibility();
    if (tree_tab) {
        tree_tab->Rebuild();
        tree_tab->TreeTabChange();
    }
    if (tray_page) tray_page->Fill();
    FillDetails();
    FillRegistered();
    for (PrefsPageGroup* g : groups) g->Fill();
    if (encryption) {
        encryption->FillOptions();
        encryption->EncryptionCheck();
        encryption->EncryptionCertFill();
    }
    CheckUserGroups();
    // Edits start from here; a server that wants the details confirmed gets them on the next apply.
    state.details_changed = AccountPermissions().details_required;
}

// ---- Reading.

void TPreferencesForm::ReadRegistered() {
    TPreferences& p = Prefs();
    for (CheckEntry& e : p.check_list)
        if (auto* b = Named<QAbstractButton>(this, e.control)) *e.value = b->isChecked() ? 1 : 0;
    for (IntEntry& e : p.int_list) {
        auto* edit = Named<QLineEdit>(this, e.control);
        if (!edit) continue;
        long long v = DecimalOrZero(edit->text());
        if (v < e.min_value) v = e.min_value;
        if (v > e.max_value) v = e.max_value;
        *e.value = static_cast<std::int32_t>(v);
    }
    for (TextEntry& e : p.text_list)
        if (auto* edit = Named<QLineEdit>(this, e.control)) *e.value = StdStr(edit->text());
    for (MemoEntry& e : p.memo_list)
        if (auto* memo = Named<QPlainTextEdit>(this, e.control)) *e.value = StdStr(memo->toPlainText());
}

void TPreferencesForm::ParseFormValues() {
    CL_FN("TPreferences::ParseFormValues");
    TPreferences& p = Prefs();
    const std::uint8_t no_cert_on_server = p.encrypt_no_cert_on_server;
    for (PrefsPageGroup* g : groups) g->Read();
    ReadRegistered();
    if (hot_key_page) hot_key_page->ReadHotKeys();
    if (no_cert_on_server != p.encrypt_no_cert_on_server && encrypt_allow()) encrypt_check_cert_on_server();
    if (encryption) encryption->ParseFormCertValues();
}

bool TPreferencesForm::ParseForm() {
    CL_FN("TPreferences::ParseForm");
    if (tray_page) tray_page->Parse();
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) {
        block->prefs_page_count = MainTab->count();
        block->prefs_page = MainTab->currentIndex();
    }
    ParseFormValues();
    TMain_Menu::SavePrefs();
    Prefs().ServerSavePrefs();
    TAlerter::ReInit();
    TMain_Menu::IdleListenCheck();
    TMain_Menu::SendDllCheck();
    for (PrefsPageGroup* g : groups) g->ReadAfterSave();
    // This computer's values taken after the send are stored too.
    TMain_Menu::SavePrefs();
    const bool scheme = ColorSchemeApply();
    if (scheme) {
        state.refill_details = true;
        LogError("Color Sheme apply=true");
    }
    return scheme;
}

// ---- Applying.

void TPreferencesForm::Apply(bool close) {
    CL_FN("TPreferences::Apply");
    state.close_after_apply = close;
    if (state.details_changed || AccountPermissions().details_required) {
        std::string args;
        AddArgs(args, "is_must_exist", "true");
        submitted_names names;
        for (const INFO_VALUE& row : state.details_components) SubmitField(args, RowInput(row), names);
        submitted_display = names.display_name;
        StatusText(status, alang_get("Saving"));
        AddArgs(args, "cmd", "update_details");
        AddArgs(args, "set_im", TrueFalse(UseInstantMessages->isChecked()));
        AddArgs(args, "set_di", TrueFalse(UseDiscussions->isChecked()));
        AddArgs(args, "set_ch", TrueFalse(UseChatRooms->isChecked()));
        AddArgs(args, "set_ug", TrueFalse(UseUserGroups->isChecked()));
        lang_add_args(args);
        // Nothing is applied before the reply; the window stays open until then.
        TMain::Post(args, status, ApplyCallback, this);
        return;
    }
    if (Apply2()) {
        LogDebug("apply2 returned true");
        lang_changed();
    }
    if (!state.close_after_apply) FillForm();
}

bool TPreferencesForm::Apply2() {
    SetBusy();
    const bool scheme = ParseForm();
    TMain_Menu::PutFriendsInListsNow();
    TMain_Menu::CheckDllFriendList();
    TMain_Menu::PutGroupsInList();
    if (Main_MenuExists()) Main_Menu()->DoLang(false);
    TMain_Menu::SetMessageUsers();
    ClearBusy();
    if (state.close_after_apply) {
        SaveWindowPositionPrefs();
        hide();
    } else {
        StatusText(status, alang_get("Preferences Applied"));
        StatusText2(status, "");
    }
    return scheme;
}

void TPreferencesForm::ApplyCallback(void* context, const std::string& header, const std::string& body) {
    TPreferencesForm* w = Live(context);
    if (!w) return;
    // A failure leaves the form unapplied and open; the next apply asks again.
    if (!Success3(header, body, w->status)) return;
    if (!w->submitted_display.empty()) OwnUser().display = w->submitted_display;
    if (Main_MenuExists()) Main_Menu()->GetCaptions(true);
    AccountPermissions().details_required = false;
    const bool ret = w->Apply2();
    if (ret) lang_changed();
    w->ParseUserDetails(body);
    lang_parse_body(body);
    const std::string language = GetItem(body, "cur_language");
    LogDebug("ret=%d", ret ? 1 : 0);
    if (!language.empty()) {
        LogDebug("lang=[%s]", language.c_str());
        if (lang_set_name_if_changed(language)) w->state.refill_details = true;
    }
    if (!w->state.close_after_apply) w->FillForm();
}

void TPreferencesForm::ParseUserDetails(const std::string& body) {
    if (PreferencesParseUserDetails(body)) state.refill_details = true;
}

bool PreferencesParseUserDetails(const std::string& body) {
    CL_FN("TPreferences::ParseUserDetails");
    std::vector<UserField>& fields = PrefsUserFields();
    fields.clear();
    // The body carries the account's values: its length only.
    LogDebug("ParseUserDetails(%s)", std::to_string(body.size()).c_str());
    bool started = false;
    std::string rest = body, name, value;
    while (UtilNextLine(rest, name, value, false)) {
        if (name == "uf_start") {
            started = true;
            ParseUserFieldOptionStart(value, fields);
        } else if (name == "uf") {
            ParseUserFieldOption(value, false, fields);
            // The field's name only: its value may be the account's.
            LogDebug("Doing field [%s]", fields.empty() ? "" : fields.back().name.c_str());
        }
    }
    return started;
}

// ---- The other buttons.

void TPreferencesForm::RestoreDefaultsButtonClick() {
    CL_FN("TPreferences::RestoreDefaultsButtonClick");
    if (TMain::ShowConfirm(this,
                           alang_get("Are you sure you want to restore all your preference values to their original "
                                     "values?"),
                           alang_get("&No"), alang_get("&Yes")) != 1)
        return;
    StatusText(status, alang_get("Restoring defaults"));
    std::string args;
    AddArgs(args, "cmd", "restore_default_prefs");
    TMain::Post(args, status, RestoreDefaultsCallback, this);
}

void TPreferencesForm::RestoreDefaultsCallback(void* context, const std::string& header, const std::string& body) {
    TPreferencesForm* w = Live(context);
    if (!w) return;
    if (TMain_Menu::PreferencesReloadParse(header, body, w->status)) {
        LogInfo("Restoring local defaults");
        const saved_user fresh = UserDefaults();
        if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) *block = fresh.prefs;
        TMain_Menu::AssignPrefs(fresh.prefs);
        // Own schemes go: the shipped ones are rebuilt and applied.
        ColorSchemeRestoreDefaults();
        ColorSchemeApply();
    } else {
        LogInfo("not Restoring local defaults");
    }
    w->FillForm();
    if (TDToolWindow* t = DToolWindow()) t->CheckPrefs();
}

void ColorSchemeRestoreDefaultsConfirm(QWidget* owner) {
    CL_FN_HERE();
    const std::string text = TMain::ConfirmWrapMessage(
        alang_get("Are you sure you want to restore all the default color schemes? You will loose any schemes you "
                  "have created or modified if you do."));
    if (TMain::ShowConfirm(owner, text, alang_get("&Cancel"), alang_get("&OK")) == 1) ColorSchemeRestoreDefaults();
}

void TPreferencesForm::DeleteAccountButtonClick() {
    LogInfo("DeleteButtonClicked");
    const std::string question = LangAnsiStringf(
        lang_getf("Are you sure you want to delete your %s account? This will permanently remove all your old "
                  "instant messages."),
        CProgramName());
    // The cautious answer first: it is what a dismissed box gives too.
    if (TMain::ShowConfirm(this, question, alang_get("&No"), alang_get("&Yes")) != 1) {
        LogInfo("Delete Aborted");
        return;
    }
    std::string args;
    AddArgs(args, "r_delete_user", "r_delete_user");
    AddArgs(args, "hid", OwnUser().hid);
    AddArgs(args, "uid", OwnUser().uid);
    StatusText(status, alang_get("Deleting User Account"));
    TMain::Post(args, status, DeleteUserCallback, this);
}

void TPreferencesForm::DeleteUserCallback(void* context, const std::string& header, const std::string& body) {
    TPreferencesForm* w = Live(context);
    if (!w) return;
    if (!Success3(header, body, w->status)) return;
    StatusText(w->status, alang_get("User Account Deleted"));
    // Logged out without a question, once this reply is done with.
    TLogin::MakeCallSoonDo(&TPreferencesForm::LogoutAfterDeletion, w, 0, __FILE__, __LINE__);
}

void TPreferencesForm::LogoutAfterDeletion(int) {
    if (Main()) Main()->LogoutNow();
}

void TPreferencesForm::TesIButtonClick() { TMain_Menu::AddOKMessage(alang_get("Test Message"), false, false); }

void TPreferencesForm::CancelButtonClick() {
    ColorSchemeCancel();
    encrypt_free_cert_cache();
    SaveWindowPositionPrefs();
    hide();
}

void TPreferencesForm::ClearAll() {
    Prefs().task_bar_other_applied = -1;
    state.refill_details = true;
    PrefsUserFields().clear();
    Prefs().prefs_received = false;
    state.ClearDetailsComponents();
    TransportStatusClearAll();
}

// ---- Captions.

void TPreferencesForm::TranslateFixedCaptions() {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!HasCaption(w) || w->property(kBuilt).toBool()) continue;
        if (w == PrefSearchBox || Inside(w, PrefPanel) || Inside(w, DetailsScrollBox)) continue;
        const std::string now = Caption(w);
        QVariant english = w->property(kEnglish);
        // A format a group builds its caption from stays the group's.
        if (english.isValid() && english.toString().contains("%s")) continue;
        if (!english.isValid() || StdStr(w->property(kShown).toString()) != now) {
            english = QStr(now);
            w->setProperty(kEnglish, english);
        }
        const std::string text = StdStr(english.toString());
        if (text.empty() || text.find("%s") != std::string::npos) continue;
        const std::string shown = alang_get(text);
        SetCaption(w, shown);
        w->setProperty(kShown, QStr(shown));
    }
    if (auto* box = findChild<QWidget*>("EncryptNoCertOnServer")) {
        QVariant hint = box->property(kEnglishHint);
        if (!hint.isValid()) {
            hint = box->toolTip();
            box->setProperty(kEnglishHint, hint);
        }
        if (!hint.toString().isEmpty()) box->setToolTip(QStr(alang_get(StdStr(hint.toString()))));
    }
    SetCaption(PrefSearchBox, alang_get("Find Preference"));
    // The find box and its field as high as their font needs (44 and 21 at the forms' own).
    const int field = FontRowHeight(PrefSearch, 21);
    PrefSearch->setFixedHeight(field);
    PrefSearchButton->setFixedSize(PrefSearchButton->width(), field);
    FitFindBox();
}

void TPreferencesForm::FitFindBox() {
    const int field = FontRowHeight(PrefSearch, 21);
    const int lines = GroupTitleInLines(PrefSearchBox);
    // No lower than its title and row take as laid out: a pixel short at a
    // larger font cut the field and its button at their bottom.
    const int height = std::max(FontRowHeight(PrefSearchBox, 44) + field - 21 + lines,
                                PrefSearchBox->minimumSizeHint().height());
    if (PrefSearchBox->height() != height) PrefSearchBox->setFixedHeight(height);
}

void TPreferencesForm::CreateCaptions() {
    if (!lang_do_change()) return;
    setWindowTitle(QStr(LangAnsiStringf(lang_getf("%s Preferences"), CProgramName())));
    SetCaption(DeleteAccountButton, LangAnsiStringf(lang_getf("Delete your %s account"), CProgramName()));
    CheckControlFix(DeleteAccountButton);
    for (PrefsPageGroup* g : groups) g->CreateCaptions();
}

}  // namespace cl::ui
