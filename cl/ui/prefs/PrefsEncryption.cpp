#include "ui/prefs/PrefsEncryption.h"

#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/prompts.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <sys/stat.h>

namespace cl::ui {

namespace {

constexpr int kMaxKeyBits = 65536;

ZRichEdit* Label(QWidget* parent, const char* name, QLayout* into) {
    auto* v = Made<ZRichEdit>(parent, name, into);
    v->setReadOnly(true);
    v->setFrameShape(QFrame::NoFrame);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return v;
}

// A read-only text filling a panel of its own (the panel's height is set by the page).
ZRichEdit* PanelLabel(QWidget* parent, IPanel*& panel, const char* panel_name, const char* name, QLayout* into) {
    panel = Made<IPanel>(parent, panel_name, into);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    return Label(panel, name, inner);
}

long long FileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

int LineHeight(QWidget* w) { return GetLineHeight(w->font()); }

void SetColour(QWidget* w, TColor colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, LookupQColor(colour));
    w->setPalette(p);
}

void Check(ICheckBox* box, int value) { box->setChecked(value == 1); }

// A user's click cycles unticked, ticked, grey.
class ExpectBox : public ICheckBox {
public:
    using ICheckBox::ICheckBox;

protected:
    void nextCheckState() override {
        const Qt::CheckState s = checkState();
        setCheckState(s == Qt::Unchecked ? Qt::Checked : s == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
    }
};

}  // namespace

int KeySizeEntry(const std::string& typed) {
    int bits = 0;
    try {
        std::size_t used = 0;
        long v = std::stol(typed, &used, 10);
        bits = v < 0 || v > 1000000 ? 0 : static_cast<int>(v);
    } catch (...) {
        bits = 0;
    }
    return bits < kMinKeyBits || bits > kMaxKeyBits ? -1 : bits;
}

EncryptionPages::EncryptionPages(TPreferencesForm* form) : QObject(form), form_(form) {
    // ---- "Encryption"
    QWidget* page = form->EncryptionTab;
    QVBoxLayout* col = PageColumn(page);
    EncryptIntro = PanelLabel(page, EncryptIntroPanel, "EncryptIntroPanel", "EncryptIntro", col);

    GroupBox9 = Made<IGroupBox>(page, "GroupBox9", col);
    auto* key = new QVBoxLayout(GroupBox9);
    auto* buttons = Row(key);
    CreateKeyButton = Made<IButton>(GroupBox9, "CreateKeyButton", buttons);
    ReloadKeyButton = Made<IButton>(GroupBox9, "ReloadKeyButton", buttons);
    DeleteKeyButton = Made<IButton>(GroupBox9, "DeleteKeyButton", buttons);
    buttons->addStretch(1);
    pkfilename = Label(GroupBox9, "pkfilename", key);
    pkfilename->setLineWrapMode(QTextEdit::NoWrap);
    auto* password = Row(key);
    ChangeKeyPasswordLabel = Made<ILabel>(GroupBox9, "ChangeKeyPasswordLabel", password);
    ChangeKeyPasswordButton = Made<IButton>(GroupBox9, "ChangeKeyPasswordButton", password);
    password->addStretch(1);
    EncryptClearPassword = Made<ICheckBox>(GroupBox9, "EncryptClearPassword", key);
    auto* time = Row(key);
    EncryptClearPasswordTimeOn = Made<ICheckBox>(GroupBox9, "EncryptClearPasswordTimeOn", time);
    EncryptClearPasswordTime = Made<IEdit>(GroupBox9, "EncryptClearPasswordTime", time);
    EncryptClearPasswordTime->setFixedWidth(50);
    // A check box caption holds its field at "%s": the caption's rest follows the field as a label.
    clear_time_rest = Made<ILabel>(GroupBox9, "EncryptClearPasswordTimeRest", time);
    time->addStretch(1);

    EncryptionStatus = PanelLabel(page, EncryptionStatusPanel, "EncryptionStatusPanel", "EncryptionStatus", col);

    EncryptBasicOptions = Made<IGroupBox>(page, "EncryptBasicOptions", col);
    auto* basic = new QVBoxLayout(EncryptBasicOptions);
    EncryptSign = Made<ICheckBox>(EncryptBasicOptions, "EncryptSign", basic);
    EncryptMessages = Made<ICheckBox>(EncryptBasicOptions, "EncryptMessages", basic);
    EncryptWarn = Made<ICheckBox>(EncryptBasicOptions, "EncryptWarn", basic);

    EncryptAdvancedOptions = Made<IGroupBox>(page, "EncryptAdvancedOptions", col);
    auto* advanced = new QVBoxLayout(EncryptAdvancedOptions);
    certfilename = PanelLabel(EncryptAdvancedOptions, CertPanel, "CertPanel", "certfilename", advanced);
    certfilename->setLineWrapMode(QTextEdit::NoWrap);
    auto* save = Row(advanced);
    EncryptSaveToDisk = Made<ICheckBox>(EncryptAdvancedOptions, "EncryptSaveToDisk", save);
    EncryptSaveToDiskLabel = Made<ILabel>(EncryptAdvancedOptions, "EncryptSaveToDiskLabel", save);
    EncryptSaveToDiskLabel->setWordWrap(true);
    save->setStretch(1, 1);
    EncryptCheckKeysOnSend = Made<ICheckBox>(EncryptAdvancedOptions, "EncryptCheckKeysOnSend", advanced);
    EncryptNoCertOnServer = Made<ICheckBox>(EncryptAdvancedOptions, "EncryptNoCertOnServer", advanced);
    WarnDownloadCerts = Made<ICheckBox>(EncryptAdvancedOptions, "WarnDownloadCerts", advanced);
    EncryptWarnUserGroupsChanging = Made<ICheckBox>(EncryptAdvancedOptions, "EncryptWarnUserGroupsChanging", advanced);

    // ---- "Encryption - Certificates"
    QWidget* certs = form->CertTab;
    QVBoxLayout* ccol = PageColumn(certs);
    CertIntro = PanelLabel(certs, CertIntroPanel, "CertIntroPanel", "CertIntro", ccol);
    auto* entry_row = Row(ccol);
    AddUserCertButton = Made<IButton>(certs, "AddUserCertButton", entry_row);
    DeleteCertUserEntryButton = Made<IButton>(certs, "DeleteCertUserEntryButton", entry_row);
    entry_row->addStretch(1);
    GroupBox5 = Made<IGroupBox>(certs, "GroupBox5", ccol);
    auto* list = new QVBoxLayout(GroupBox5);
    CertListBox = Made<QListWidget>(GroupBox5, "CertListBox", list);
    SelectedCertBox = Made<IGroupBox>(certs, "SelectedCertBox", ccol);
    auto* selected = new QVBoxLayout(SelectedCertBox);
    SelectedCertFileName = Label(SelectedCertBox, "SelectedCertFileName", selected);
    SelectedCertFileName->setLineWrapMode(QTextEdit::NoWrap);
    CertExpect = Made<ExpectBox>(SelectedCertBox, "CertExpect", selected);
    CertExpect->setTristate(true);
    Label2 = Made<ILabel>(SelectedCertBox, "Label2", selected);
    Label2->setWordWrap(true);
    auto* cert_buttons = Row(selected);
    DeleteUserCertButton = Made<IButton>(SelectedCertBox, "DeleteUserCertButton", cert_buttons);
    DownloadUserCertButton = Made<IButton>(SelectedCertBox, "DownloadUserCertButton", cert_buttons);
    cert_buttons->addStretch(1);

    connect(CreateKeyButton, &QPushButton::clicked, this, [this] { CreateKeyButtonClick(); });
    connect(ReloadKeyButton, &QPushButton::clicked, this, [this] { ReloadKeyButtonClick(); });
    connect(DeleteKeyButton, &QPushButton::clicked, this, [this] { DeleteKeyButtonClick(); });
    connect(ChangeKeyPasswordButton, &QPushButton::clicked, this, [this] { ChangeKeyPasswordButtonClick(); });
    connect(EncryptClearPasswordTimeOn, &QCheckBox::clicked, this, [this] { EncryptClearPasswordTimeOnClick(); });
    EncryptSaveToDiskLabel->installEventFilter(this);
    connect(CertListBox, &QListWidget::currentRowChanged, this, [this] { CertListBoxClick(); });
    connect(AddUserCertButton, &QPushButton::clicked, this, [this] { AddUserCertButtonClick(); });
    connect(DeleteCertUserEntryButton, &QPushButton::clicked, this, [this] { DeleteCertUserEntryButtonClick(); });
    connect(DeleteUserCertButton, &QPushButton::clicked, this, [this] { DeleteUserCertButtonClick(); });
    connect(DownloadUserCertButton, &QPushButton::clicked, this, [this] { DownloadUserCertButtonClick(); });
    connect(CertExpect, &QCheckBox::stateChanged, this, [this] { CertExpectClick(); });
    // A certificate download that ends while the window shows refreshes the box.
    QPointer<TPreferencesForm> window = form;
    EncryptCertHooks().prefs_cert_check = [window] {
        if (window && window->isVisible()) window->encryption->EncryptionCertCheck();
    };
    DoLang();
}

bool EncryptionPages::eventFilter(QObject* watched, QEvent* e) {
    if (watched == EncryptSaveToDiskLabel && e->type() == QEvent::MouseButtonRelease) EncryptSaveToDiskLabelClick();
    return QObject::eventFilter(watched, e);
}

void EncryptionPages::DoLang() {
    SetCaption(GroupBox9, alang_get("Private Key"));
    SetCaption(CreateKeyButton, alang_get("Create new private key"));
    SetCaption(ReloadKeyButton, alang_get("Reload private key"));
    SetCaption(DeleteKeyButton, alang_get("Delete private key"));
    SetCaption(EncryptClearPassword, alang_get("Clear password from memory when state is set to offline or idle"));
    // The seconds field stands where the caption's "%s" is.
    const std::string timed = alang_get("Clear password from memory %s seconds after entering it");
    const std::size_t at = timed.find("%s");
    SetCaption(EncryptClearPasswordTimeOn, timed.substr(0, at));
    SetCaption(clear_time_rest, at == std::string::npos ? "" : timed.substr(at + 2));
    SetCaption(EncryptBasicOptions, alang_get("Basic Options (default options for new messages which you can "
                                              "override in the message window)"));
    SetCaption(EncryptSign, alang_get("Sign messages"));
    SetCaption(EncryptMessages, alang_get("Encrypt messages"));
    SetCaption(EncryptWarn, alang_get("Warn if encryption not possible (a recipient does not have a certificate)"));
    SetCaption(EncryptAdvancedOptions, alang_get("Advanced Options"));
    SetCaption(EncryptSaveToDiskLabel, alang_get("Save decrypted messages on disk so they don't need to be "
                                                 "decrypted every time you view or search through your old "
                                                 "instant messages"));
    SetCaption(EncryptCheckKeysOnSend, alang_get("Before sending messages, check if local copies of recipient's "
                                                 "certificates are up to date"));
    SetCaption(EncryptNoCertOnServer, alang_get("Don't register certificate on server"));
    EncryptNoCertOnServer->setToolTip(QStr(alang_get(
        "So that nobody can send you encrypted messages, but you can still read your old encrypted messages")));
    SetCaption(WarnDownloadCerts, alang_get("Warn when downloading certificates for previously un-contacted users"));
    SetCaption(EncryptWarnUserGroupsChanging,
               alang_get("Warn when user groups contain members not present last time"));
    SetCaption(AddUserCertButton, alang_get("Add new entry"));
    SetCaption(DeleteCertUserEntryButton, alang_get("Delete selected entry"));
    SetCaption(GroupBox5, alang_get("Certificate List"));
    SetCaption(SelectedCertBox, alang_get("Selected Certificate"));
    SetCaption(CertExpect, alang_get("Warn if messages from this user are not signed"));
    SetCaption(Label2, alang_get("If above checkbox is gray, then it will be turned on when you first receive a "
                                 "signed message form this user"));
    SetCaption(DeleteUserCertButton, alang_get("Delete Certificate"));
    SetCaption(DownloadUserCertButton, alang_get("Download certificate from server"));
}

void EncryptionPages::SetText(ZRichEdit* view, const std::string& text, TColor colour) {
    if (TLoginForm* login = Login()) {
        login->ZRichEditSetLabelText(view, text, colour);
        return;
    }
    // Without the login window (tests, early start) the text alone.
    view->setPlainText(QStr(text));
    SetColour(view, colour);
}

void EncryptionPages::FillOptions() {
    // The page's own boxes, which the window's table of registered fields does not hold.
    const TPreferences& p = Prefs();
    Check(EncryptClearPassword, p.encrypt_clear_password);
    Check(EncryptClearPasswordTimeOn, p.encrypt_clear_password_time_on);
    EncryptClearPasswordTime->setText(QString::number(p.encrypt_clear_password_time));
    Check(EncryptSign, p.encrypt_sign);
    Check(EncryptMessages, p.encrypt_messages);
    Check(EncryptWarn, p.encrypt_warn);
    Check(EncryptSaveToDisk, p.encrypt_save_to_disk);
    Check(EncryptCheckKeysOnSend, p.encrypt_check_keys_on_send);
    Check(EncryptNoCertOnServer, p.encrypt_no_cert_on_server);
    Check(WarnDownloadCerts, p.encrypt_warn_download_certs);
    Check(EncryptWarnUserGroupsChanging, p.encrypt_warn_user_groups_changing);
    if (SaveMessagesToDisk) Check(SaveMessagesToDisk, p.save_messages_to_disk);
}

void EncryptionPages::EncryptionCheck() {
    const std::string key_path = encrypt_get_private_key_name();
    const bool present = FileSize(key_path) > 0;
    const bool is_protected = present && encrypt_private_key_is_password_protected();
    const bool must_copy = encrypt_must_copy_private_key();

    const std::string help = EncryptCertHooks().help_ref ? EncryptCertHooks().help_ref("encryption.htm")
                                                         : std::string("encryption.htm");
    SetText(EncryptIntro,
            LangAnsiStringf(lang_getf("Public key encryption allows you to digitally sign messages you send and "
                                      "allows other users to send you encrypted messages. For more information on "
                                      "encryption in %s, see %s"),
                            CProgramName(), help.c_str()),
            ColorWindowText());
    EncryptIntroPanel->setFixedHeight(3 * LineHeight(EncryptIntro) + 4);

    SetText(pkfilename,
            alang_get(present ? "Existing Private Key File" : "Empty Private Key File") + ": " + key_path,
            ColorWindowText());
    pkfilename->setFixedHeight(LineHeight(pkfilename) + 7);
    pkfilename->setToolTip(QStr(key_path));
    pkfilename->setEnabled(true);

    certfilename->setEnabled(present);
    SetText(certfilename, alang_get("Your Certificate File:") + " " + encrypt_get_certificate_name(),
            ColorWindowText());
    CertPanel->setFixedHeight(LineHeight(certfilename) + 7);
    certfilename->setFixedHeight(CertPanel->height());

    std::string text;
    TColor colour = ColorWindowText();
    if (must_copy) {
        text = encrypt_copy_message();
        colour = ColorImportantText();
    } else if (present) {
        if (!Prefs().encrypt_no_cert_on_server)
            text = alang_get("Your private key is valid and your certificate is registered on the server. You can "
                             "now use encryption.");
    } else {
        text = alang_get("In order to received encrypted messages and digitally sign messages, you must create or "
                         "import an existing private key. Click on the create button now to create your private "
                         "key and send your matching certificate to the server so that other users can send you "
                         "encrypted messages");
    }
    status_colour = colour;
    if (!text.empty()) {
        LogDebug("LineHeight=%d", LineHeight(EncryptionStatus));
        SetText(EncryptionStatus, text, colour);
        EncryptionStatusPanel->setFixedHeight(3 * LineHeight(EncryptionStatus) + 4);
    } else {
        SetText(EncryptionStatus, "", colour);
        EncryptionStatusPanel->setFixedHeight(1);
    }

    SetCaption(ChangeKeyPasswordLabel, alang_get(is_protected ? "Private key file is password protected"
                                                              : "Private key file is not password protected"));
    SetColour(ChangeKeyPasswordLabel, is_protected ? ColorWindowText() : ColorImportantText());
    SetCaption(ChangeKeyPasswordButton, alang_get(is_protected ? "Change or clear password" : "Set password"));

    for (QWidget* w : std::initializer_list<QWidget*>{DeleteKeyButton, ChangeKeyPasswordButton,
                                                      ChangeKeyPasswordLabel})
        w->setEnabled(present);
    EncryptClearPassword->setEnabled(is_protected);
    EncryptClearPasswordTimeOn->setEnabled(is_protected);
    clear_time_rest->setEnabled(is_protected);
    EncryptClearPasswordTime->setEnabled(is_protected && EncryptClearPasswordTimeOn->isChecked());
    const bool save = present && (SaveMessagesToDisk ? SaveMessagesToDisk->isChecked()
                                                     : Prefs().save_messages_to_disk != 0);
    EncryptSaveToDisk->setEnabled(save);
    EncryptSaveToDiskLabel->setEnabled(save);
    for (QWidget* w : std::initializer_list<QWidget*>{EncryptBasicOptions, EncryptSign, EncryptMessages, EncryptWarn,
                                                      EncryptAdvancedOptions, EncryptCheckKeysOnSend,
                                                      EncryptNoCertOnServer, WarnDownloadCerts,
                                                      EncryptWarnUserGroupsChanging})
        w->setEnabled(present);

    CheckControlFix(ChangeKeyPasswordButton);
    ControlsAlign({ChangeKeyPasswordLabel, ChangeKeyPasswordButton});
    ControlsAlign({CreateKeyButton, ReloadKeyButton, DeleteKeyButton});
}

void EncryptionPages::EncryptionCertFill() {
    if (!encrypt_allow()) return;
    CertExpectUpdating = false;
    encrypt_cert_cache_read_all(CertCopies);
    {
        const QSignalBlocker quiet(CertListBox);
        CertListBox->clear();
        for (const UserCertCacheCopyEntry& e : CertCopies) CertListBox->addItem(QStr(e.name));
    }
    ControlsAlign({DeleteUserCertButton, DownloadUserCertButton});
    ControlsAlign({AddUserCertButton, DeleteCertUserEntryButton});
    CertIntroPanel->setFixedHeight(5 * LineHeight(CertIntro) + 4);
    SetText(CertIntro,
            alang_get("Certificates are automatically downloaded from the server when you first send an encrypted "
                      "message to a user, or receive a signed message from them. You are warned when this happens "
                      "if the 'warn when downloading certificates for previously un-contacted users' preference is "
                      "on. If you really want manage certificates yourself, you can import and manage certificates "
                      "here. This is recommended for advanced users only."),
            ColorWindowText());
    CertCopiesChanged = false;
    EncryptionCertCheck();
}

int EncryptionPages::Selected() const {
    const int i = CertListBox->currentRow();
    return i >= 0 && i < static_cast<int>(CertCopies.size()) ? i : -1;
}

void EncryptionPages::SetExpectBox(Qt::CheckState state) {
    CertExpectUpdating = true;
    CertExpect->setCheckState(state);
    CertExpectUpdating = false;
}

void EncryptionPages::EncryptionCertCheck() {
    if (!encrypt_allow()) return;
    const int i = Selected();
    if (i < 0) {
        Label2->setEnabled(false);
        SelectedCertFileName->setEnabled(false);
        SetText(SelectedCertFileName, alang_get("Certificate"), ColorWindowText());
        SetExpectBox(Qt::Unchecked);
        CertExpect->setEnabled(false);
        DeleteUserCertButton->setEnabled(false);
        DownloadUserCertButton->setEnabled(false);
        DeleteCertUserEntryButton->setEnabled(false);
    } else {
        const UserCertCacheCopyEntry& e = CertCopies[static_cast<std::size_t>(i)];
        const std::string path = encrypt_lib_file_name(e.name);
        const long long size = FileSize(path);
        const char* state = size > 0 ? "Certificate" : size == 0 ? "Empty Certificate" : "No Certificate";
        SelectedCertFileName->setEnabled(true);
        SetText(SelectedCertFileName, alang_get(state) + ": " + path, ColorWindowText());
        CertExpect->setEnabled(true);
        SetExpectBox(e.expect_sig == 0 ? Qt::Unchecked : e.expect_sig == 1 ? Qt::Checked : Qt::PartiallyChecked);
        DeleteUserCertButton->setEnabled(size > 0);
        DownloadUserCertButton->setEnabled(true);
        DeleteCertUserEntryButton->setEnabled(true);
        Label2->setEnabled(true);
    }
    SelectedCertFileName->setFixedHeight(LineHeight(SelectedCertFileName) + 7);
}

void EncryptionPages::ParseFormCertValues() {
    if (!encrypt_allow()) return;
    LogDebug("ParseFormCertValues=%d", CertCopiesChanged ? 1 : 0);
    encrypt_free_cert_cache();
    if (!CertCopiesChanged) return;
    for (const UserCertCacheCopyEntry& e : CertCopies) encrypt_lib_set_expect_sig(e.name, e.expect_sig);
    CertCopiesChanged = false;
}

void EncryptionPages::CreateKeyButtonClick() {
    const std::string key_path = encrypt_get_private_key_name();
    if (FileSize(key_path) > 0) {
        const std::string text =
            alang_get("You already have a private key. If you create a new one, then you will not be able to read "
                      "your existing encrypted messages. Also, anyone who tries to send you an encrypted message or "
                      "receives a signed message from you will be warned that you are probably not the same person "
                      "they have contacted previously.") +
            "\n \n" + alang_get("Are you sure you want to create a new private key?");
        // The second button, "OK", answers 1.
        if (TMain::ShowConfirm(form_, TMain::ConfirmWrapMessage(text), alang_get("Cancel"), alang_get("OK")) != 1)
            return;
    }
    // OpenSSL 3 refuses keys below 2048 bits, so the range starts there.
    const std::string prompt = TMain::ConfirmWrapMessage(
        alang_get("Select how long you want your private key to be. The longer it is the more secure your key will "
                  "be, but the slower encryption/decryption of messages will be. 2048 bits is sufficient for most "
                  "cases. Allowed range is 2048 to 65536. If you use anything larger than 2048 bits it may take a "
                  "long time to create your key and encrypt/decrypt messages.\n \nUsing a value of 2048 is "
                  "recommended"));
    std::string value = "2048";
    int bits = -1;
    while (bits < 0) {
        if (!TMain::ModalTextPrompt(false, value, form_, alang_get("Create private key"), prompt, alang_get("OK"),
                                    alang_get("Cancel"), "", nullptr, false, "", nullptr, false))
            return;
        bits = KeySizeEntry(value);
    }
    SetBusy();
    StatusTextAndRepaint(form_->status, LangAnsiStringf(lang_getf("Creating %d bit private key..."), bits));
    const bool made = encrypt_create_key_and_certificate(bits, "");
    StatusText(form_->status, "");
    EncryptionCheck();
    ClearBusy();
    // Success is told only when a key file and the certificate are there afterwards.
    if (!made || FileSize(encrypt_get_private_key_name()) <= 0 || !encrypt_is_cert(my_cert)) {
        TMain_Menu::AddOKMessageWrapped(alang_get("Failed to create private key"));
        return;
    }
    const std::string text =
        alang_get("Private key successfully created. You can now send and receive encrypted messages and digitally "
                  "sign messages you send.") +
        "\n \n" +
        LangAnsiStringf(lang_getf("You should backup your private key file and keep it's contents secure so that no "
                                  "one else can view it. You can optionally add password protection to this file by "
                                  "clicking on the password button. If you will be connecting to %s from other "
                                  "computers in future, you must copy this file to those other computers in order "
                                  "to read encrypted messages sent to you. Do not send your private key file to "
                                  "other computers using unsecure methods (such as email) as this would defeat the "
                                  "whole point in having it. Your private key file is :"),
                        CProgramName());
    TMain_Menu::AddOKMessage(TMain::ConfirmWrapMessage(text) + "\n" + encrypt_get_private_key_name(), false, true);
}

void EncryptionPages::ReloadKeyButtonClick() {
    encrypt_free_cert_cache();
    const bool loaded = encrypt_reload_private_key();
    TMain_Menu::AddOKMessageWrapped(alang_get(loaded ? "Private key successfully loaded" : "Failed to load private key"));
    EncryptionCheck();
}

void EncryptionPages::DeleteKeyButtonClick() {
    const std::string text = TMain::ConfirmWrapMessage(alang_get(
        "Are you sure you want to delete your private key? You won't be able to read your encrypted messages any "
        "more if you do."));
    if (TMain::ShowConfirm(form_, text, alang_get("Cancel"), alang_get("Yes")) != 1) return;
    encrypt_delete_private_key();
    EncryptionCheck();
}

void EncryptionPages::ChangeKeyPasswordButtonClick() {
    encrypt_change_private_key_password();
    EncryptionCheck();
}

void EncryptionPages::EncryptClearPasswordTimeOnClick() {
    EncryptClearPasswordTime->setEnabled(EncryptClearPasswordTimeOn->isChecked());
}

void EncryptionPages::EncryptSaveToDiskLabelClick() {
    if (EncryptSaveToDisk->isEnabled()) EncryptSaveToDisk->setChecked(!EncryptSaveToDisk->isChecked());
}

void EncryptionPages::SaveMessagesToDiskClick() { EncryptionCheck(); }

void EncryptionPages::CertListBoxClick() { EncryptionCertCheck(); }

void EncryptionPages::AddUserCertButtonClick() {
    std::string name;
    if (!TMain::ModalTextPrompt(false, name, form_, alang_get("Create user certificate entry"),
                                alang_get("Enter full user name of certificate entry to add"), alang_get("OK"),
                                alang_get("Cancel"), "", nullptr, false, "", nullptr, false) ||
        name.empty())
        return;
    for (std::size_t i = 0; i < CertCopies.size(); i++) {
        if (CertCopies[i].name != name) continue;
        const QSignalBlocker quiet(CertListBox);
        CertListBox->setCurrentRow(static_cast<int>(i));
        EncryptionCertCheck();
        return;
    }
    CertCopies.push_back({name, 2});
    CertListBox->blockSignals(true);
    CertListBox->addItem(QStr(name));
    // The name reaches a path only through the folder's file-name encoding.
    const std::string path = encrypt_lib_file_name(name);
    if (!path.empty() && FileSize(path) < 0) encrypt_create_empty_file(path);
    CertListBox->setCurrentRow(CertListBox->count() - 1);
    CertListBox->blockSignals(false);
    EncryptionCertCheck();
}

int EncryptionPages::ConfirmSelected(const char* question) {
    const int i = Selected();
    if (i < 0) return -1;
    return TMain::ShowConfirm(form_, alang_get(question), alang_get("No"), alang_get("Yes")) == 1 ? i : -1;
}

void EncryptionPages::DeleteCertUserEntryButtonClick() {
    const int i = ConfirmSelected("Are you sure you want to delete this entry?");
    if (i < 0) return;
    const std::string name = CertCopies[static_cast<std::size_t>(i)].name;
    const std::string path = encrypt_lib_file_name(name), mark = encrypt_lib_expect_file_name(name);
    if (!path.empty()) std::remove(path.c_str());
    if (!mark.empty()) std::remove(mark.c_str());
    CertCopies.erase(CertCopies.begin() + i);
    {
        const QSignalBlocker quiet(CertListBox);
        delete CertListBox->takeItem(i);
        CertListBox->setCurrentRow(-1);
    }
    EncryptionCertCheck();
    encrypt_free_cert_cache();
}

void EncryptionPages::DeleteUserCertButtonClick() {
    const int i = ConfirmSelected("Are you sure you want to delete this certificate?");
    if (i < 0) return;
    encrypt_create_empty_file(encrypt_lib_file_name(CertCopies[static_cast<std::size_t>(i)].name));
    EncryptionCertCheck();
    encrypt_free_cert_cache();
}

void EncryptionPages::DownloadUserCertButtonClick() {
    const int i = Selected();
    if (i < 0) return;
    user u;
    u.global_user_name = CertCopies[static_cast<std::size_t>(i)].name;
    encrypt_free_cert_cache();
    encrypt_download_cert(u, true, false, true);
}

void EncryptionPages::CertExpectClick() {
    LogDebug("CertExpectClick(%d,%d)", CertExpectUpdating ? 1 : 0, CertCopiesChanged ? 1 : 0);
    if (CertExpectUpdating) return;
    CertCopiesChanged = true;
    const int i = Selected();
    if (i < 0) return;
    const Qt::CheckState s = CertExpect->checkState();
    CertCopies[static_cast<std::size_t>(i)].expect_sig = s == Qt::Unchecked ? 0 : s == Qt::Checked ? 1 : 2;
}

}  // namespace cl::ui
