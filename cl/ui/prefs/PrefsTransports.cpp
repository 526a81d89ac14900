#include "ui/prefs/PrefsTransports.h"

#include "core/config.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/shell_pages.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "net/ticks.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace cl::ui {

namespace {

constexpr const char* kMsnDomain = "hotmail.com";

std::string MsnHint() { return std::string("@") + kMsnDomain; }

std::string Product() { return CProgramName(); }

std::string Text(IEdit* e) { return StdStr(e->text()); }
void SetText(IEdit* e, const std::string& s) { e->setText(QStr(s)); }

bool StatExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Keys and mouse buttons in the list decide whether a change of selection moves the focus.
class ListInput : public QObject {
public:
    ListInput(TransportPages* pages) : QObject(pages), pages_(pages) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) pages_->selected_by_keyboard = true;
        if (e->type() == QEvent::MouseButtonPress) pages_->selected_by_keyboard = false;
        return false;
    }

private:
    TransportPages* pages_;
};

}  // namespace

TransportPages::TransportPages(TPreferencesForm* form) : PrefsPageGroup(form) {
    QWidget* page = PrefsSheet(form, "TransportsTab");
    QVBoxLayout* col = PageColumn(page);
    TransportIntro = Made<ZRichEdit>(page, "TransportIntro", col);
    TransportIntro->setMinimumHeight(120);
    auto* row = Row(col);
    auto* left = new QVBoxLayout;
    row->addLayout(left);
    TransportsListBox = Made<IListBox>(page, "TransportsListBox", left);
    TransportsListBox->setMinimumWidth(140);
    IButton1 = Captioned<IButton>(page, "IButton1", "New Gateway", left);
    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);
    LabelledEdits(
        page, right,
        {{TransportNameLabel, "TransportNameLabel", "Gateway Name:", TransportName, "TransportName"},
         {TransportUserNameLabel, "TransportUserNameLabel", "Login Name:", TransportUserName, "TransportUserName"},
         {TransportPasswordLabel, "TransportPasswordLabel", "Password:", TransportPassword, "TransportPassword"},
         {TransportSuffixLabel, "TransportSuffixLabel", "%s Suffix:", TransportSuffix, "TransportSuffix"},
         {TransportDomainLabel, "TransportDomainLabel", "Gateway Domain:", TransportDomain, "TransportDomain"}},
        110, 160);
    TransportPassword->setEchoMode(QLineEdit::Password);
    TransportPassword->setStyleSheet("lineedit-password-character: 42");  // shown as "*"
    auto* line = Row(right);
    StatusLeftLabel = Captioned<ILabel>(page, "StatusLeftLabel", "Status:", line);
    TransportStatusLabel = Captioned<ILabel>(page, "TransportStatusLabel", "Not connected", line);
    TransportStatusLabel->setWordWrap(true);
    line->addStretch(1);
    line = Row(right);
    AddTransportFriendButton = Captioned<IButton>(page, "AddTransportFriendButton", "Add Friend", line);
    line->addStretch(1);
    line = Row(right);
    CreateAccountButton = Captioned<IButton>(page, "CreateAccountButton", "Create ICQ Account", line);
    GatewayButton = Captioned<IButton>(page, "GatewayButton", "Delete Gateway", line);
    line->addStretch(1);
    right->addStretch(1);

    auto* input = new ListInput(this);
    TransportsListBox->installEventFilter(input);
    TransportsListBox->viewport()->installEventFilter(input);
    connect(TransportsListBox, &QListWidget::currentRowChanged, this, [this](int) {
        if (!filling_) TransportsListBoxChanged(true);
    });
    connect(IButton1, &QPushButton::clicked, this, [this] { IButton1Click(); });
    connect(GatewayButton, &QPushButton::clicked, this, [this] { GatewayButtonClick(); });
    connect(CreateAccountButton, &QPushButton::clicked, this, [this] { CreateAccountButtonClick(); });
    connect(AddTransportFriendButton, &QPushButton::clicked, this, [this] { AddTransportFriendButtonClick(); });
    // The name is committed as it is typed: the list item and the friend button follow it.
    connect(TransportName, &QLineEdit::textEdited, this, [this] { FetchSelectedTransportValues(); });
    tick_hooks().PreferencesEverySecond = [this] { EverySecond(); };
}

TransportPages::~TransportPages() { tick_hooks().PreferencesEverySecond = nullptr; }

void TransportPages::Fill() { FillTransports(true); }

void TransportPages::CreateCaptions() {
    SetCaption(TransportSuffixLabel, LangAnsiStringf("%s Suffix:", CProgramName()));
}

void TransportPages::Read() { ParseTransportValues(); }

void TransportPages::FillTransports(bool focus) {
    LogStep("FillTransports()");
    const std::string p = Product();
    std::string intro;
    auto para = [&](const std::string& text) { intro += text + "\n \n"; };
    para(LangAnsiStringf(
        "You can use %s to communicate with users using other instant messaging applications. However, in order to "
        "do so you must have an existing account with each of the servers you wish to communicate with. By "
        "supplying your name and password here, the %s server will automatically connect you to the relevant "
        "server whenever you connect to %s. In this way, you will be able to see when your friends using these "
        "other protocols are online and send and receive instant messages from them.",
        p.c_str(), p.c_str(), p.c_str()));
    para(LangAnsiStringf(
        "The reason you need to supply an existing name and password for each of these protocols is that these "
        "protocols are not openly available to anyone. So %s must pretend to be a client for each of protocols by "
        "logging in to your existing account.",
        p.c_str()));
    para(alang_get("Once you have entered your name and password below, click the 'Apply' button to connect."));
    para(LangAnsiStringf(
        "You can even use this feature to connect to other protocols if you are behind a firewall that would "
        "normally prevent you from using them. This is because the %s server handles the connection for you and "
        "you are able to connect to the %s server even if your firewall only allows web page access.",
        p.c_str(), p.c_str()));
    para(alang_get("Friend Notes:"));
    para(LangAnsiStringf(
        "1) When adding gateway friends you must append the listed '%s Suffix' value to their name so that %s knows "
        "which gateway they belong to. MSN users have names in the form of an email address at hotmail.com, and "
        "the '@' in such a name must be replaced by a '%%'. For example the user name of a friend in %s would be "
        "123@icq or name%%hotmail.com@msn. This only applies to friends you add and not the user name you enter "
        "below, which is just your normal user name.",
        p.c_str(), p.c_str(), p.c_str()));
    para(LangAnsiStringf(
        "2) When adding gateway friends is it possible that their online status may not show up correctly when you "
        "first add them if they were already on your friends list in the previous application you used. In this "
        "case log out and log in to %s and their correct status should show up within a few seconds.",
        p.c_str()));
    if (TLoginForm* login = Login()) login->ZRichEditSetText(TransportIntro, intro);

    value_read_whole = TransportTableBuild(Controller().gateway_list, Prefs().jabber_gateways,
                                           alang_get("No Name"), transport_types);
    filling_ = true;
    TransportsListBox->clear();
    for (const TransportType& t : transport_types) TransportsListBox->addItem(QStr(t.name));
    int previous = transport_shown_index;
    transport_shown_index = -1;
    const int count = static_cast<int>(transport_types.size());
    if (previous >= count) previous = count - 1;
    if (previous < 0) previous = count ? 0 : -1;
    TransportsListBox->setCurrentRow(previous);
    filling_ = false;
    TransportsListBoxChanged(focus);
}

void TransportPages::TransportsListBoxChanged(bool focus) {
    FetchSelectedTransportValues();
    const int i = TransportsListBox->currentRow();
    if (selected_by_keyboard) focus = false;
    std::string user_caption = alang_get("Gateway User Name"), pass_caption = alang_get("Gateway Password");
    GatewayButton->setVisible(false);
    CreateAccountButton->setVisible(false);
    for (IEdit* e : {TransportName, TransportUserName, TransportPassword, TransportSuffix, TransportDomain})
        e->clear();
    const bool valid = i >= 0 && i < static_cast<int>(transport_types.size());
    bool own = false;
    if (valid) {
        const TransportType& t = transport_types[static_cast<size_t>(i)];
        own = !t.from_server;
        if (t.from_server && !t.user_label.empty()) user_caption = alang_get(t.user_label);
        if (t.from_server && !t.password_label.empty()) pass_caption = alang_get(t.password_label);
        SetText(TransportName, t.from_server ? alang_get(t.name) : t.name);
        SetText(TransportUserName, t.user_name);
        SetText(TransportPassword, t.password);
        SetText(TransportSuffix, t.suffix);
        SetText(TransportDomain, t.domain);
        transport_shown_index = i;
        if (t.from_server) {
            struct by_suffix {
                const char *suffix, *import, *create;
            };
            for (const by_suffix& b : {by_suffix{"@aim", "Import AIM Buddy List", "Create AIM Account"},
                                       by_suffix{"@icq", "Import ICQ Contact List", "Create ICQ Account"},
                                       by_suffix{"@msn", "Import MSN Contact List", "Create MSN Account"},
                                       by_suffix{"@yahoo", nullptr, "Create Yahoo Account"}}) {
                if (t.suffix != b.suffix) continue;
                if (b.import) {
                    SetCaption(GatewayButton, alang_get(b.import));
                    GatewayButton->setVisible(true);
                }
                SetCaption(CreateAccountButton, alang_get(b.create));
                CreateAccountButton->setVisible(true);
                if (t.suffix == "@msn" && TransportUserName->text().isEmpty()) SetText(TransportUserName, MsnHint());
            }
        } else {
            SetCaption(GatewayButton, alang_get("Delete Gateway"));
            GatewayButton->setVisible(true);
        }
    }
    for (IEdit* e : {TransportName, TransportSuffix, TransportDomain}) e->setEnabled(valid && own);
    for (QWidget* w : std::initializer_list<QWidget*>{TransportUserName, TransportPassword, TransportNameLabel,
                                                     TransportUserNameLabel, TransportPasswordLabel,
                                                     TransportSuffixLabel, TransportDomainLabel})
        w->setEnabled(valid);
    SetCaption(TransportUserNameLabel, user_caption);
    SetCaption(TransportPasswordLabel, pass_caption);
    TransportStatusLabel->clear();
    if (Text(TransportName) == alang_get("New Gateway")) {
        if (focus) TransportName->setFocus();
    } else if (focus) {
        TransportUserName->setFocus();
        if (Text(TransportUserName) == MsnHint()) TransportUserName->setCursorPosition(0);
        else TransportUserName->end(false);
    }
    DoTransportFriendButton();
    UpdateTransportConnectedStatus();
}

void TransportPages::FetchSelectedTransportValues() {
    const int i = transport_shown_index;
    if (i >= 0 && i < static_cast<int>(transport_types.size())) {
        TransportType& t = transport_types[static_cast<size_t>(i)];
        t.user_name = Text(TransportUserName) == MsnHint() ? "" : Text(TransportUserName);
        t.password = Text(TransportPassword);
        t.domain = Text(TransportDomain);
        t.suffix = Text(TransportSuffix);
        t.name = Text(TransportName);
        if (QListWidgetItem* item = TransportsListBox->item(i)) item->setText(QStr(t.name));
    }
    DoTransportFriendButton();
}

void TransportPages::ParseTransportValues() {
    FetchSelectedTransportValues();
    // A stored value read only in part is kept whole rather than rebuilt from the part.
    Prefs().jabber_gateways = TransportValueOnApply(transport_types, value_read_whole, Prefs().jabber_gateways);
}

void TransportPages::DoTransportFriendButton() {
    const std::string name = Text(TransportName);
    if (!name.empty()) SetCaption(AddTransportFriendButton, LangAnsiStringf("Add %s Friend", name.c_str()));
    AddTransportFriendButton->setVisible(!name.empty());
}

void TransportPages::AddTransportFriendButtonClick() {
    std::string suffix = Text(TransportSuffix);
    if (suffix.empty()) return;
    std::string example = alang_get("name") + suffix;
    if (suffix == "@icq") example = "123@icq";
    if (suffix == "@msn") {
        suffix = std::string("%") + kMsnDomain + "@msn";
        example = alang_get("name") + suffix;
    }
    user u;
    ClearUserStruct(u);
    u.user_name = suffix;
    const std::string caption = StdStr(TransportUserNameLabel->text()) + " (" + alang_get("e.g.") + " " +
                                example + ")";
    TMain::ModifyFriendWindow(u, false, caption);
}

void TransportPages::IButton1Click() {
    TransportType t;
    t.name = alang_get("New Gateway");
    transport_types.push_back(t);
    filling_ = true;
    TransportsListBox->addItem(QStr(t.name));
    TransportsListBox->setCurrentRow(TransportsListBox->count() - 1);
    filling_ = false;
    TransportsListBoxChanged(true);
}

void TransportPages::GatewayButtonClick() {
    const int i = TransportsListBox->currentRow();
    if (i < 0 || i >= static_cast<int>(transport_types.size())) return;
    const TransportType t = transport_types[static_cast<size_t>(i)];
    if (t.from_server) {
        if (t.suffix == "@icq") ImportICQContacts();
        else if (t.suffix == "@msn") ImportMSNContacts();
        else if (t.suffix == "@aim") ImportAIMContacts();
        return;
    }
    transport_shown_index = -1;
    transport_types.erase(transport_types.begin() + i);
    filling_ = true;
    delete TransportsListBox->takeItem(i);
    const int count = TransportsListBox->count();
    TransportsListBox->setCurrentRow(i < count ? i : count - 1);
    filling_ = false;
    TransportsListBoxChanged(true);
}

void TransportPages::CreateAccountButtonClick() {
    const int i = TransportsListBox->currentRow();
    if (i < 0 || i >= static_cast<int>(transport_types.size())) return;
    const TransportType& t = transport_types[static_cast<size_t>(i)];
    if (!t.from_server) return;
    // The pages are settings of the settings file, empty by default.
    const std::string* page = t.suffix == "@icq"     ? &Config.icq_account_page
                              : t.suffix == "@msn"   ? &Config.msn_account_page
                              : t.suffix == "@aim"   ? &Config.aim_account_page
                              : t.suffix == "@yahoo" ? &Config.yahoo_account_page
                                                     : nullptr;
    if (page && !page->empty()) TMain::ShowWebPage(*page);
}

void TransportPages::UpdateTransportConnectedStatus() {
    if (!form_->isVisible()) return;
    connecting_dots_ = (connecting_dots_ + 1) % 4;
    TransportStatusLabel->setText(QStr(TransportStatusText(Text(TransportSuffix), connecting_dots_)));
}

void TransportPages::EverySecond() { UpdateTransportConnectedStatus(); }

// ---- Imports.

void TransportPages::AddTransportFriend(const std::string& address, const std::string& display) {
    LogStep("add friend [%s]=[%s]", display.c_str(), address.c_str());
    TMain_Menu::ServerAddFriend(TransportFriend(address, display, TMain::GetMainHid()));
}

void TransportPages::ShowAfterImportContactsMessage(int count) {
    TMain_Menu::AddOKMessageWrapped(ImportResultText(count));
}

void TransportPages::Import(ImportFormat format, const std::string& instruction, const std::string& folder) {
    TMain::ModalOKDialog(form_, "", instruction);
    const std::string path = MyOpenDialog(form_, folder);
    if (path.empty()) return;
    const std::string suffix = Text(TransportSuffix);
    int count = ImportContactsFile(format, path, suffix, [this](const std::string& display, const std::string& address) {
        AddTransportFriend(address, display);
    });
    ShowAfterImportContactsMessage(count);
}

void TransportPages::ImportMSNContacts() {
    Import(ImportFormat::Contact,
           alang_get("From your MSN file menu, choose 'Save Contact List', and then select the file you saved in the "
                     "following window"),
           "");
}

void TransportPages::ImportAIMContacts() {
    Import(ImportFormat::Buddy,
           alang_get("From your AIM 'My AIM' menu, choose 'Save Buddy List', and then select the file you saved in "
                     "the following window"),
           "");
}

void TransportPages::ImportICQContacts() {
    const std::string base = ProgramFilesDir();
    std::string folder = base + "/ICQ/Contact List";
    std::string instruction;
    if (StatExists(folder)) {
        instruction = alang_get("Select an ICQ contact list file to import in the following window.");
    } else {
        instruction = alang_get(
            "Find your ICQ installation folder and select an ICQ contact list file from with the 'Contact List' "
            "sub-folder");
        folder = base;
    }
    Import(ImportFormat::Semicolon, instruction, folder + "/");
}

TransportPages* TransportPagesOf(TPreferencesForm* form) {
    for (PrefsPageGroup* g : form->groups)
        if (auto* t = dynamic_cast<TransportPages*>(g)) return t;
    return nullptr;
}

PrefsPageGroup* MakeTransportPages(TPreferencesForm* form) { return new TransportPages(form); }

}  // namespace cl::ui
