#include "ui/login/MivraLogin.h"

#include "core/files.h"
#include "core/instance.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/paths.h"
#include "core/saved_users.h"
#include "core/standins.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/icons.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/deferred.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace cl::ui {

namespace {

TLoginForm* the_login = nullptr;

template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return MakeControl<T>(parent, name, x, y, w, h);
}

void Text(QWidget* w, const char* english) { SetCaption(w, alang_get(english)); }

const int kClientWidth = 570, kClientHeight = 128;
const int kBoxWidth = 180, kBoxHeight = 46;
const int kEditHeight = 21, kButtonHeight = 25, kStatusHeight = 19;

}  // namespace

TLoginForm* Login() { return the_login; }

TLoginForm::TLoginForm(ClientContext& context, QWidget* parent) : TIForm(parent), context_(context) {
    CL_FN("TLogin::TLogin");
    setObjectName("Login");
    the_login = this;
    Build();
    SetClientSize(kClientWidth, kClientHeight + MainMenu1->height());
    Position = poDesktopCenter;
    HelpContext = 100;
    KeyPreview = true;
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
    OnActivate = [this] { FormActivate(); };
    OnShow = [this] { FormShow(); };
    OnHide = [this] { FormHide(); };
    OnCloseQuery = [this](bool& can_close) { can_close = FormCloseQuery(); };
    // The application's main form: its close ends the program.
    OnClose = [] { QCoreApplication::quit(); };
    LoadIcons(true);
    FormCreate();
}

TLoginForm::~TLoginForm() {
    CL_FN("TLogin::FormDestroy");
    LogDebug("Login::Destroy");
    TrayDone();
    TLogin::PendingCallsDestroy();
    TLogin::CallMeDestroy();
    if (OwnsInstanceMutex) platform::instance().unlock();
    OwnsInstanceMutex = false;
    if (the_login == this) the_login = nullptr;
    LogDebug("Login::Destroy Done");
}

void TLoginForm::Build() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    File1 = MainMenu1->addMenu(QString());
    File1->setObjectName("File1");
    ConfigureMenu = File1->addAction(QString());
    ConfigureMenu->setObjectName("ConfigureMenu");
    ConfigureMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Exit1 = File1->addAction(QString());
    Exit1->setObjectName("Exit1");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Edit1 = MainMenu1->addMenu(QString());
    Edit1->setObjectName("Edit1");
    Help1 = MainMenu1->addMenu(QString());
    Help1->setObjectName("Help1");
    // The bar's height is that of its titles.
    File1->setTitle(QStr(alang_get("&File")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Help1->setTitle(QStr(alang_get("Help")));
    int top = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, kClientWidth, top);

    Panel1 = Make<IPanel>(this, "Panel1", 0, top, kClientWidth, 56);
    UserBox = Make<IGroupBox>(Panel1, "UserBox", 6, 4, kBoxWidth, kBoxHeight);
    c_username = Make<IComboBox>(UserBox, "c_username", 8, 18, kBoxWidth - 16, kEditHeight);
    c_username->setEditable(true);
    PassBox = Make<IGroupBox>(Panel1, "PassBox", 6 + kBoxWidth + 6, 4, kBoxWidth, kBoxHeight);
    t_password = Make<IEdit>(PassBox, "t_password", 8, 18, kBoxWidth - 16, kEditHeight);
    t_password->setEchoMode(QLineEdit::Password);
    LangBox = Make<IGroupBox>(Panel1, "LangBox", 6 + 2 * (kBoxWidth + 6), 4, 100, kBoxHeight);
    LangCombo = Make<IComboBox>(LangBox, "LangCombo", 8, 18, 84, kEditHeight);
    LangBox->hide();
    LoginButtonPanel = Make<IPanel>(Panel1, "LoginButtonPanel", kClientWidth - 92, 4, 86, kBoxHeight);
    LoginButton = Make<IButton>(LoginButtonPanel, "LoginButton", 0, 16, 86, kButtonHeight);
    LoginButton->setDefault(true);

    ButtonsPanel = Make<IPanel>(this, "ButtonsPanel", 0, top + 60, kClientWidth, 33);
    ConfigureButton = Make<IButton>(ButtonsPanel, "ConfigureButton", 0, 4, 90, kButtonHeight);
    UpgradeButton = Make<IButton>(ButtonsPanel, "UpgradeButton", 0, 4, 200, kButtonHeight);
    CreateButton = Make<IButton>(ButtonsPanel, "CreateButton", 0, 4, 140, kButtonHeight);
    GuesIButton = Make<IButton>(ButtonsPanel, "GuesIButton", 0, 4, 100, kButtonHeight);
    UpgradeButton->hide();
    CreateButton->hide();
    GuesIButton->hide();
    SavePassword = Make<ICheckBox>(ButtonsPanel, "SavePassword", kClientWidth - 120, 8, 114, 17);
    FixedWidthFont = Make<ILabel>(this, "FixedWidthFont", 0, 0, 100, 13);
    FixedWidthFont->hide();

    status = Make<IStatusBar>(this, "status", 0, top + kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);
    status->Panels().resize(1);
    status->Panels()[0].width = kClientWidth;

    connect(LoginButton, &QPushButton::clicked, this, [this] {
        TakeFields();
        if (OnLogin) OnLogin();
    });
    connect(ConfigureButton, &QPushButton::clicked, this, [this] { ConfigureButtonClick(); });
    connect(ConfigureMenu, &QAction::triggered, this, [this] { ConfigureButtonClick(); });
    connect(Exit1, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    connect(c_username, &QComboBox::editTextChanged, this, [this] {
        if (showing_fields_) return;
        TakeFields();
        TLogin::c_usernameChange();
        ShowFields();
    });
}

// Visible buttons in a row from the left, as the class library packs
// left-aligned controls of a panel.
void TLoginForm::LayoutButtons() {
    int x = 6;
    for (IButton* b : {ConfigureButton, UpgradeButton, CreateButton, GuesIButton}) {
        if (b->isHidden()) continue;
        b->move(x, b->y());
        x += b->width() + 6;
    }
}

void TLoginForm::FormCreate() {
    // Creation values: flags false but ApplyLanguageOnShow, cache values 0
    // but the draft numbering.
    AutoLoginActive = UseAlternateLogin = LoggedInAsAlternate = false;
    LanguageChosen = TellUnreadPending = OwnsInstanceMutex = false;
    TrayCommandsEnabled = ShellReady = LoggedIn = FillingLanguages = false;
    ApplyLanguageOnShow = true;
    last_mid = last_all_mid = first_mid = login_id = 0;
    create_tm = valid_at_time = 0;
    last_local_draft_mid = 100000000;
    KestrumFormCreate(this, true);
    TestingLog("%s", "Login-Create");
    FixTabOrder(this);
    SetWindowIcon(this);
    CheckLanguageList();
    AskNewInstance = !lib_exists(InstanceFileName().c_str());
    TrayTip = ProgramName();
    TLogin::PendingCallsInit();
    TLogin::CallMeInit();
    hide();
    CreateCaptions();
    // Centred across, and half of the work area's bottom edge down.
    TRect a = GetDesktopDimensions();
    move((a.Left + a.Right) / 2 - width() / 2, a.Bottom / 2 - height() / 2);
}

void TLoginForm::CreateCaptions() {
    TLogin::CreateCaptions();
    TLogin::Fields& f = TLogin::fields();
    setWindowTitle(QStr(f.title));
    Text(UserBox, "User Name");
    Text(PassBox, "Password");
    Text(LangBox, "Language");
    Text(LoginButton, "&Login");
    Text(ConfigureButton, "&Configure");
    SetCaption(UpgradeButton, f.upgrade_caption);
    Text(CreateButton, "Create &New Account");
    Text(GuesIButton, "&Guest Login");
    Text(SavePassword, "Save &Password");
    Text(FixedWidthFont, "Fixed Width Font");
    File1->setTitle(QStr(alang_get("&File")));
    ConfigureMenu->setText(QStr(alang_get("&Configure...")));
    Exit1->setText(QStr(alang_get("E&xit")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Help1->setTitle(QStr(alang_get("Help")));
    LayoutButtons();
}

void TLoginForm::EnableAll(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{c_username, t_password, LangCombo, LoginButton,
                                                      ConfigureButton, CreateButton, GuesIButton,
                                                      UpgradeButton, SavePassword})
        w->setEnabled(enable);
    ConfigureMenu->setEnabled(enable);
}

void TLoginForm::FormActivate() {
    CL_FN_HERE();
    Edit1->clear();
    Help1->clear();
    GetEditMenuItems(Edit1);
    GetHelpMenuItems(Help1);
    LogInfo("Login Form Activate");
    TLogin::CheckProxyNote();
    DoFocus();
}

bool TLoginForm::DoFocus() {
    LogDebug("XXX DoFocus()");
    MyFormSetFocus(this);
    if (!c_username->currentText().isEmpty() && t_password->text().isEmpty()) return MySetFocus(t_password);
    return MySetFocus(c_username);
}

void TLoginForm::keyPressEvent(QKeyEvent* e) {
    // Escape cancels the window's requests; it never closes the shell.
    if (e->key() == Qt::Key_Escape) {
        LogDebug("Login Escape");
        e->accept();
        return;
    }
    TIForm::keyPressEvent(e);
}

void TLoginForm::FormKeyPress(char& key) {
    if (key == 27) {
        key = 0;
        return;
    }
    if (key == '\r') {
        key = 0;
        TakeFields();
        if (OnLogin) OnLogin();
    }
}

void TLoginForm::ConfigureButtonClick() {
    CL_FN_HERE();
    TrayCommandsEnabled = false;
    if (OnConfigure) OnConfigure();
    AutoLoginActive = false;
    TrayCommandsEnabled = true;
    ServerInfo.clear();
    CheckLanguageList();
    TLogin::LoadUsers(true);
    ShowFields();
}

void TLoginForm::ClearAll() {
    LanguageChosen = false;
    TellUnreadPending = false;
    TLogin::LoadUsers(true);
    ShowFields();
}

void TLoginForm::log(const std::string& text) { LogDebug("LOGIN:%s", text.c_str()); }

bool TLoginForm::TryGetMutex() {
    OwnsInstanceMutex = platform::instance().try_lock();
    return OwnsInstanceMutex;
}

bool TLoginForm::WMQueryEndSession() {
    LogDebug("Got A WM_QUERYENDSESSION Command");
    if (TMain::CanShutdown()) {
        LogDebug("Allowing shutdown");
        return true;
    }
    LogDebug("Stopping shutdown");
    return false;
}

std::string TLoginForm::InstanceFileName() { return FilePath("NewInstanceConfirm.dat"); }

void TLoginForm::CheckLanguageList() {
    LangBox->setVisible(Languages.size() > 1);
}

void TLoginForm::ShowFields() {
    showing_fields_ = true;
    TLogin::Fields& f = TLogin::fields();
    c_username->clear();
    for (const auto& name : f.username_items) c_username->addItem(QStr(name));
    c_username->setEditText(QStr(f.username));
    t_password->setText(QStr(f.password));
    SavePassword->setChecked(f.save_password);
    UpgradeButton->setVisible(f.upgrade_button_visible);
    LayoutButtons();
    showing_fields_ = false;
}

void TLoginForm::TakeFields() {
    TLogin::Fields& f = TLogin::fields();
    f.username = StdStr(c_username->currentText());
    f.password = StdStr(t_password->text());
    f.save_password = SavePassword->isChecked();
}

}  // namespace cl::ui
