#include "ui/prefs/PrefsSystem.h"

#include "core/config.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/tray_menu.h"
#include "forms/control.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "net/MivraConsManager.h"
#include "net/capabilities.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

namespace cl::ui {

namespace {

constexpr const char* kStartupCaptions[5] = {
    "Login to server", "Login to server and retry every 10 seconds if connection fails",
    "Show login window and check if connection to server is possible", "Show login window", "Do nothing"};
constexpr const char* kFilterCaptions[5] = {"All friends", "Recently contacted friends", "Online friends",
                                            "Online or idle friends", "No friends"};
constexpr const char* kTimeoutFormat = "Time out connections to server after %s seconds";
constexpr const char* kIntervalFormat = "Check every %s seconds for new email";
constexpr const char* kQuickOnDouble =
    "Show quick message window (rather than main window) when double left clicking on tray icon";
constexpr const char* kQuickOnClick =
    "Show quick message window (rather than main window) when left clicking on tray icon";

constexpr int kSubEditWidth = 50;

ICheckBox* Box(QWidget* parent, const char* name, const char* caption, QLayout* into) {
    return Captioned<ICheckBox>(parent, name, caption, into);
}

ILabel* Text(QWidget* parent, const char* name, const char* caption, QLayout* into) {
    return Captioned<ILabel>(parent, name, caption, into);
}

// A label whose caption holds an edit box in its "%s" place, on a line of its own.
QWidget* SubEditLabel(QWidget* parent, const char* name, ILabel*& label, const char* label_name, IEdit*& edit,
                      const char* edit_name, const char* format, QLayout* into) {
    QWidget* line = SubEditLine(parent, into);
    line->setObjectName(name);
    label = Made<ILabel>(line, label_name, nullptr);
    SetCaption(label, format);
    edit = Made<IEdit>(line, edit_name, nullptr);
    // The design caption keeps its "%s" until the captions are built; the edit waits after it.
    label->adjustSize();
    edit->setGeometry(label->width() + 5, 0, kSubEditWidth, edit->sizeHint().height());
    line->setFixedHeight(std::max(label->height(), edit->height()));
    line->setMinimumWidth(edit->geometry().right() + 1);
    return line;
}

// The eight settings of the settings file the "System" page edits.
struct connection_values {
    int time_out;
    bool do_startup, dont_connect, auto_try_reconnect, auto_login, auto_login_repeat, show_login_window;
    int ping_server;
};

int RadioIndex(IRadioButton* const (&radios)[5]) {
    for (int i = 0; i < 5; i++)
        if (radios[i]->isChecked()) return i;
    return -1;
}

}  // namespace

SystemPages::SystemPages(TPreferencesForm* form) : PrefsPageGroup(form) {
    // ---- "System"
    QWidget* page = PrefsSheet(form, "SystemTab");
    QVBoxLayout* col = PageColumn(page);
    ConnectionMessagesCheck =
        Box(page, "ConnectionMessagesCheck", "&Tell me when connection to %s server is lost", col);
    AutoTryReconnect = Box(page, "AutoTryReconnect", "Automatically try and reconnect to server when connection is lost", col);
    ImmediateReconnect = Box(page, "ImmediateReconnect", "Try to reconnect immediately when connection is lost", col);
    TimeoutPanel = SubEditLabel(page, "TimeoutPanel", TimeoutLabel, "TimeoutLabel", Timeout, "Timeout", kTimeoutFormat,
                                col);
    Label18 = Text(page, "Label18", "When %s starts", col);
    StartupPanel = Made<IPanel>(page, "StartupPanel", col);
    auto* startup = new QVBoxLayout(StartupPanel);
    startup->setContentsMargins(16, 0, 0, 0);
    for (int i = 0; i < 5; i++) {
        const std::string name = "Startup" + std::to_string(i + 1);
        StartupRadio[i] = Made<IRadioButton>(StartupPanel, name.c_str(), startup);
        SetCaption(StartupRadio[i], kStartupCaptions[i]);
    }
    Startup = Box(page, "Startup", "Start %s when computer starts", col);
    DontAttemptConnections = Box(page, "DontAttemptConnections",
                                 "Don't attempt network connections while not connected to the internet", col);
    CommandLineSendingOn =
        Box(page, "CommandLineSendingOn", "Allow other programs to send messages through the command line", col);
    AddShellMenus =
        Box(page, "AddShellMenus", "Enable \"Send using %s\" menu when right clicking in Windows Explorer", col);
    AddShellMenus2 =
        Box(page, "AddShellMenus2", "Enable \"Send using %s To\" menu when right clicking in Windows Explorer", col);
    UpgradesCheck = Box(page, "UpgradesCheck", "Tell me when a new version is available", col);
    connect(AutoTryReconnect, &QCheckBox::clicked, this, [this] { ReconnectEnabledCheck(); });
    for (ICheckBox* b : {AddShellMenus, CommandLineSendingOn})
        connect(b, &QCheckBox::clicked, this, [this] { QuenfoldEnabledCheck(); });

    // ---- "Email"
    page = PrefsSheet(form, "EmailTab");
    col = PageColumn(page);
    PageLink(form, page, "Label12", "Email - Incoming", "Email1", col);
    PageLink(form, page, "Label13", "Email - Outgoing", "Email2", col);

    // ---- "Email - Incoming"
    page = PrefsSheet(form, "Email1");
    col = PageColumn(page);
    AcceptFromEmail =
        Box(page, "AcceptFromEmail", "Accept email sent to %s and turn into instant messages for me", col);
    CEBox = Made<IGroupBox>(page, "CEBox", col);
    CEBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    SetCaption(CEBox, "Email accounts to check for new messages");
    auto* ce = new QVBoxLayout(CEBox);
    auto* row = Row(ce);
    CESelectLabel = HelpLink(CEBox, "CESelectLabel", "Email Server", 2701, row);
    CECombo = Made<IComboBox>(CEBox, "CECombo", row);
    CECombo->setMinimumWidth(220);
    row->addStretch(1);
    CEEnabled = Box(CEBox, "CEEnabled", "Enabled", ce);
    LabelledEdits(CEBox, ce,
                  {{CEHostLabel, "CEHostLabel", "Mail server:", CEHost, "CEHost"},
                   {CEUserLabel, "CEUserLabel", "User Name:", CEUser, "CEUser"},
                   {CEPassLabel, "CEPassLabel", "Password:", CEPass, "CEPass"}},
                  80, 200);
    CEPass->setEchoMode(QLineEdit::Password);
    CEPass->setStyleSheet("lineedit-password-character: 42");  // shown as "*"
    CENotify = Box(CEBox, "CENotify", "Notify of messages received while offline", ce);
    CEFetch = Box(CEBox, "CEFetch", "Fetch entire email message content", ce);
    CEIntervalPanel = SubEditLabel(CEBox, "CEIntervalPanel", CEIntervalLabel, "CEIntervalLabel", CEInterval,
                                   "CEInterval", kIntervalFormat, ce);
    Label14 = HelpLink(CEBox, "Label14", "Message matching rules:", 2702, ce);
    CERules = Made<IMemo>(CEBox, "CERules", ce);
    CERules->setFixedHeight(90);
    connect(CECombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!showing_account_) CEComboChange(index);
    });
    for (IEdit* e : {CEHost, CEUser, CEPass, CEInterval})
        connect(e, &QLineEdit::textEdited, this, [this] { AccountEdited(); });
    for (ICheckBox* b : {CEEnabled, CENotify, CEFetch})
        connect(b, &QCheckBox::clicked, this, [this] { AccountEdited(); });
    connect(CERules, &QPlainTextEdit::textChanged, this, [this] { AccountEdited(); });

    // ---- "Email - Outgoing"
    page = PrefsSheet(form, "Email2");
    col = PageColumn(page);
    ForwardToEmail = Box(page, "ForwardToEmail", "Forward my instant messages to email", col);
    row = Row(col);
    EmailLabel = Text(page, "EmailLabel", "Email address", row);
    ForwardToEmailAddress = Made<IEdit>(page, "ForwardToEmailAddress", row);
    ForwardToEmailAddress->setMinimumWidth(220);
    row->addStretch(1);
    ForwardToEmailOnline = Box(page, "ForwardToEmailOnline", "Forward messages also while I am online", col);
    ForwardToEmailHighOnly = Box(page, "ForwardToEmailHighOnly", "Forward high priority messages only", col);
    ForwardToEmailSent = Box(page, "ForwardToEmailSent", "Forward copies of the messages I send", col);
    ForwardToEmailDelete = Box(page, "ForwardToEmailDelete", "Delete messages once they are forwarded", col);
    row = Row(col);
    ForwardToEmailTest = Made<IButton>(page, "ForwardToEmailTest", row);
    SetCaption(ForwardToEmailTest, "Test Email Message");
    row->addStretch(1);
    connect(ForwardToEmail, &QCheckBox::clicked, this, [this] { ForwardToEmailClick(); });
    connect(ForwardToEmailTest, &QPushButton::clicked, this, [this] { ForwardToEmailTestClick(); });

    // ---- "Popup Menus"
    page = PrefsSheet(form, "PopupTab");
    col = PageColumn(page);
    PageLink(form, page, "PopLeftLabel", "Popup Menus - Tray Left Click", "PopupLeft", col);
    PageLink(form, page, "PopRightLabel", "Popup Menus - Tray Right Click", "PopupRight", col);
    PageLink(form, page, "PopMiscLabel", "Popup Menus - Miscellaneous", "PopupMisc", col);

    // ---- "Popup Menus - Tray Left Click"
    page = PrefsSheet(form, "PopupLeft");
    col = PageColumn(page);
    TrayLeftClickSendMessage = Box(page, "TrayLeftClickSendMessage",
                                   "Show the send message menu when left clicking on tray icon", col);
    ShowShowThisMenuOption =
        Box(page, "ShowShowThisMenuOption", "Show the option to switch this menu off in the menu", col);
    ShowMainWindowOption = Box(page, "ShowMainWindowOption", "Show the main window option in the menu", col);
    TrayClickQuickMessage = Box(page, "TrayClickQuickMessage", kQuickOnDouble, col);
    NoQuickMessageOnDouble = Box(page, "NoQuickMessageOnDouble",
                                 "Don't show quick message window when double clicking on tray icon", col);
    for (ICheckBox* b : {TrayLeftClickSendMessage, TrayClickQuickMessage})
        connect(b, &QCheckBox::clicked, this, [this] { CheckCaptions(); });

    // ---- "Popup Menus - Miscellaneous"
    page = PrefsSheet(form, "PopupMisc");
    col = PageColumn(page);
    Box(page, "ShowAllFriendsSubMenu", "Show \"All Friends\" sub menu when friends are left out", col);
    Box(page, "ShowFriendsToShowSubMenu", "Show \"Friends To Show\" sub menu", col);
    Box(page, "ShowAddFriendSubMenu", "Show sub menu for adding friends", col);
    Box(page, "ShowDiscussionGroupSubMenu", "Show discussion groups sub menu", col);
    Box(page, "ShowUserGroupSubMenu", "Show user groups sub menu", col);
    FriendsFilterBox = Made<IGroupBox>(page, "FriendsFilterBox", col);
    SetCaption(FriendsFilterBox, "Friends to show in send message menus");
    auto* filter = new QVBoxLayout(FriendsFilterBox);
    for (int i = 0; i < 5; i++) {
        const std::string name = "fradio" + std::to_string(i + 1);
        fradio[i] = Made<IRadioButton>(FriendsFilterBox, name.c_str(), filter);
        SetCaption(fradio[i], kFilterCaptions[i]);
    }
}

void SystemPages::Fill() {
    TPreferences& p = Prefs();
    CEBox->setEnabled(TMain::Capabilities().check_email);
    ConnectionMessagesCheck->setChecked(p.lost_connections != 0);
    AutoTryReconnect->setChecked(p.auto_reconnect != 0);
    fradio[std::clamp(TLogin::FilterPrefsIndex(), 0, 4)]->setChecked(true);

    // The e-mail check accounts: the server's, then a new one prefilled from
    // its default record while there is room.
    PrefsWindowState& s = form_->state;
    CEBox->hide();
    LogDebug("fill_form(%d,%d,%d)", p.ce_max, p.ce_default.present, p.ce_default.interval);
    accounts_filled_ = false;
    add_entry_ = -1;
    add_entry_edited_ = false;
    s.ce_values.clear();
    s.ce_index = -1;
    if (p.ce_max > 0 && p.ce_default.present) {
        LogDebug("fill_form2()");
        CEBox->show();
        showing_account_ = true;
        CECombo->clear();
        for (const CEValue& v : p.ce_accounts) {
            s.ce_values.push_back(v);
            CECombo->addItem(QStr(v.host + " - " + v.user));
        }
        if (static_cast<int>(p.ce_accounts.size()) < p.ce_max) {
            add_entry_ = static_cast<int>(s.ce_values.size());
            s.ce_values.push_back(p.ce_default);
            std::string add = "<";
            add += alang_get("Add Email Account");
            add += ">";
            CECombo->addItem(QStr(add));
        }
        CECombo->setCurrentIndex(0);
        showing_account_ = false;
        accounts_filled_ = true;
        CEComboChange(CECombo->currentIndex());
    }

    QuenfoldEnabledCheck();
    // The settings file's connection settings; the start-up choice as the
    // connection-settings window shows it.
    Timeout->setText(QStr(std::to_string(Config.time_out)));
    Startup->setChecked(Config.do_startup);
    DontAttemptConnections->setChecked(Config.dont_connect);
    AutoTryReconnect->setChecked(Config.auto_try_reconnect);
    Config.FillForm();
    StartupRadio[std::clamp(Config.controls.startup_choice, 1, 5) - 1]->setChecked(true);
    // After the settings file's reconnect flag, so the enabling follows what shows.
    ReconnectEnabledCheck();
    EmailOptions();
    CheckCaptions();
}

void SystemPages::Read() {
    TPreferences& p = Prefs();
    p.lost_connections = ConnectionMessagesCheck->isChecked();
    TLogin::SetFilterPref(std::max(0, RadioIndex(fradio)));
    if (!accounts_filled_) return;  // the accounts were not shown: they stay as they are
    PrefsWindowState& s = form_->state;
    s.CEOneFromForm(s.ce_index);
    std::vector<CEValue> accounts;
    for (int i = 0; i < static_cast<int>(s.ce_values.size()); i++) {
        if (i == add_entry_ && !add_entry_edited_) continue;  // the new-account entry was left alone
        if (!s.ce_values[static_cast<size_t>(i)].host.empty()) accounts.push_back(s.ce_values[static_cast<size_t>(i)]);
    }
    p.ce_accounts = std::move(accounts);
}

void SystemPages::ReadAfterSave() {
    const int typed = StrToIntDef(StdStr(Timeout->text()), 120);
    const int time_out = typed <= 0 ? 1 : typed;
    const bool do_startup = Startup->isChecked();
    const bool dont_connect = DontAttemptConnections->isChecked();
    const bool reconnect = AutoTryReconnect->isChecked();
    Prefs().auto_reconnect = reconnect;
    const int choice = RadioIndex(StartupRadio) + 1;  // 0: none
    const bool auto_login = choice == 1 || choice == 2;
    const bool auto_login_repeat = choice == 2;
    const bool show_login_window = choice == 3 || choice == 4;
    const bool ping_server = choice >= 1 && choice <= 3;
    TConfig& c = Config;
    if (c.time_out == time_out && c.do_startup == do_startup && c.dont_connect == dont_connect &&
        c.auto_try_reconnect == reconnect && c.auto_login == auto_login && c.auto_login_repeat == auto_login_repeat &&
        c.show_login_window == show_login_window && (c.ping_server != 0) == ping_server)
        return;
    const connection_values old{c.time_out,     c.do_startup,        c.dont_connect,      c.auto_try_reconnect,
                                c.auto_login,   c.auto_login_repeat, c.show_login_window, c.ping_server};
    c.time_out = time_out;
    c.do_startup = do_startup;
    c.dont_connect = dont_connect;
    c.auto_try_reconnect = reconnect;
    c.auto_login = auto_login;
    c.auto_login_repeat = auto_login_repeat;
    c.show_login_window = show_login_window;
    c.ping_server = ping_server ? 1 : 0;
    if (!c.WriteIni2()) {
        // Not stored: the settings stay as the file has them, so the next apply tries again.
        c.time_out = old.time_out;
        c.do_startup = old.do_startup;
        c.dont_connect = old.dont_connect;
        c.auto_try_reconnect = old.auto_try_reconnect;
        c.auto_login = old.auto_login;
        c.auto_login_repeat = old.auto_login_repeat;
        c.show_login_window = old.show_login_window;
        c.ping_server = old.ping_server;
        return;
    }
    if (MivraConsManager* cons = cons_manager()) cons->SetTimeOut(time_out);
}

void SystemPages::CreateCaptions() {
    if (!lang_do_change()) return;
    const char* name = CProgramName();
    SetCaption(ConnectionMessagesCheck, LangAnsiStringf("&Tell me when connection to %s server is lost", name));
    SetCaption(AddShellMenus,
               LangAnsiStringf("Enable \"Send using %s\" menu when right clicking in Windows Explorer", name));
    SetCaption(AddShellMenus2,
               LangAnsiStringf("Enable \"Send using %s To\" menu when right clicking in Windows Explorer", name));
    SetCaption(Label18, LangAnsiStringf("When %s starts", name));
    SetCaption(Startup, LangAnsiStringf("Start %s when computer starts", name));
    AutoTryReconnect->setToolTip(
        QStr(LangAnsiStringf("If disabled, %s will keep trying to reconnect in the background", name)));
    SubEditCaption(TimeoutLabel, Timeout, nullptr, kTimeoutFormat);
    SubEditCaption(CEIntervalLabel, CEInterval, nullptr, kIntervalFormat);
    EmailOptions();
    CheckCaptions();
}

void SystemPages::EmailOptions() {
    const server_values& ser = Controller().ser;
    AcceptFromEmail->setEnabled(ser.email_in);
    ForwardToEmail->setEnabled(ser.email);
    SetEmailForwardEnabled(ForwardToEmail->isChecked() && ser.email);
    SetCaption(EmailLabel, alang_get(ser.mobile ? "Email Address or Mobile Phone Number" : "Email address"));
    const std::string& address = TMain_Menu::ServerSideValues().accept_email_address;
    std::string me = address.empty() ? alang_get("me") : address;
    // The server's text is shown as it stands, never as a shortcut mark.
    for (std::size_t at = me.find('&'); at != std::string::npos; at = me.find('&', at + 2)) me.insert(at, 1, '&');
    SetCaption(AcceptFromEmail,
               LangAnsiStringf("Accept email sent to %s and turn into instant messages for me", me.c_str()));
}

void SystemPages::CheckCaptions() {
    const bool menu = TrayLeftClickSendMessage->isChecked();
    SetCaption(TrayClickQuickMessage, alang_get(menu ? kQuickOnDouble : kQuickOnClick));
    ShowShowThisMenuOption->setEnabled(menu);
    ShowMainWindowOption->setEnabled(menu);
    NoQuickMessageOnDouble->setEnabled(!TrayClickQuickMessage->isChecked() && !menu);
}

void SystemPages::SetEmailForwardEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{EmailLabel, ForwardToEmailAddress, ForwardToEmailOnline,
                                                      ForwardToEmailHighOnly, ForwardToEmailSent,
                                                      ForwardToEmailDelete, ForwardToEmailTest})
        w->setEnabled(on);
}

void SystemPages::ForwardToEmailClick() {
    SetEmailForwardEnabled(ForwardToEmail->isChecked() && Controller().ser.email);
}

void SystemPages::QuenfoldEnabledCheck() { AddShellMenus2->setEnabled(AddShellMenus->isChecked()); }

void SystemPages::ReconnectEnabledCheck() { ImmediateReconnect->setEnabled(AutoTryReconnect->isChecked()); }

void SystemPages::CEComboChange(int index) {
    PrefsWindowState& s = form_->state;
    s.CEOneFromForm(s.ce_index);
    s.ce_index = index;
    showing_account_ = true;
    s.CEOneToForm(index);
    showing_account_ = false;
}

void SystemPages::AccountEdited() {
    if (showing_account_ || add_entry_ < 0) return;
    if (form_->state.ce_index == add_entry_) add_entry_edited_ = true;
}

void SystemPages::ForwardToEmailTestClick() {
    user to;
    to.hid = TMain::GetMainHid();
    to.uid = kEmailUid;
    to.display = StdStr(ForwardToEmailAddress->text());
    if (TMainForm* main = Main()) main->OpenUserWindowWithText(to, alang_get("Test Message"));
}

PrefsPageGroup* MakeSystemPages(TPreferencesForm* form) { return new SystemPages(form); }

}  // namespace cl::ui
