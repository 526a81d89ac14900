#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include "core/files.h"
#include "core/instance.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/paths.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/icons.h"
#include "forms/layout.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "core/text.h"
#include "forms/textprint.h"
#include "forms/menustyle.h"
#include "forms/lang_forms.h"
#include "forms/fonts.h"
#include "net/deferred.h"
#include "core/args.h"
#include "core/config.h"
#include "core/login_values.h"
#include "forms/window_kit.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMain.h"

#include <algorithm>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace cl::ui {

namespace {

TLoginForm* the_login = nullptr;

template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return MakeControl<T>(parent, name, x, y, w, h);
}

void Text(QWidget* w, const char* english) { SetCaption(w, alang_get(english)); }

const int kClientWidth = 570, kClientHeight = 128;
const int kBoxWidth = 180, kLangBoxWidth = 120, kBoxHeight = 46;
const int kEditHeight = 21, kButtonHeight = 25, kStatusHeight = 19;

}  // namespace

TLoginForm* Login() { return the_login; }

TLoginForm::TLoginForm(ClientContext& context, QWidget* parent) : TIForm(parent), context_(context) {
    CL_FN("TLogin::TLogin");
    setObjectName("Login");
    the_login = this;
    TLogin::Attach(this);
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
    OnClose = [this] {
        FormClose();
        QCoreApplication::quit();
    };
    LoadIcons(true);
    TLogin::window_hooks().CreateCaptions = [this] { ShowCaptions(); };
    FormCreate();
    TLogin::WindowHooks& hooks = TLogin::window_hooks();
    hooks.EnableAll = [this](bool on) { EnableAll(on); };
    hooks.HideAfterLogin = [this] {
        setEnabled(false);
        EnableAll(true);
        hide();
    };
    hooks.OpenMainWindow = [] { TMain::OpenWindow(Main_Menu()); };
    hooks.BrandImageLoad = [this] { BrandImageLoad(); };
    hooks.EnableMainButtons = [] {
        ui::TMain_MenuForm* m = Main_Menu();
        for (QPushButton* b : {m->FindGroupButton, m->RefreshGroupLisIButton, m->FindUserButton, m->SearchGroupsButton})
            b->setEnabled(true);
    };
    hooks.NonSSLConnectionOK = [this] { NonSSLConnectionOK(); };
    hooks.ShowForUpgrade = [this] { ShowForUpgrade(); };
    lang_window_ = LangWindowAdd(LangWindowKind::kLogin, [this] { DoLang(); });
}

TLoginForm::~TLoginForm() {
    CL_FN("TLogin::FormDestroy");
    LogDebug("Login::Destroy");
    TrayDone();
    TLogin::PendingCallsDestroy();
    TLogin::CallMeDestroy();
    if (OwnsInstanceMutex) platform::instance().unlock();
    TLogin::window_hooks() = TLogin::WindowHooks{};
    LangWindowRemove(lang_window_);
    CallMeCancel(LoginRetry, this, nullptr);
    CallMeCancel(NonSSLConnectionOK2, this, nullptr);
    CallMeCancel2(ServerCheckSoon2, this);
    delete RichPop;
    RichPop = nullptr;
    if (MivraConsManager* m = cons_manager()) {
        m->CancelConnectionWithCallback({ServerCheckCallback, this}, false);
        m->CancelConnectionWithCallback({GotBrandImage, this}, false);
        if (m->login_success_callback.context == this) m->login_success_callback = {};
        if (m->login_failure_callback.context == this) m->login_failure_callback = {};
    }
    OwnsInstanceMutex = false;
    TLogin::Attach(nullptr);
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
    BuildRichPop();
    RichPop->installEventFilter(this);
    MemoPopupSetup(c_username->lineEdit());
    MemoPopupSetup(t_password);

    status = Make<IStatusBar>(this, "status", 0, top + kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);
    status->Panels().resize(1);
    status->Panels()[0].width = kClientWidth;
    // At the bottom edge whatever height its font gives it: placed in design
    // pixels it ran past the window's bottom by what the font added.
    SetAlign(status, alBottom);

    connect(LoginButton, &QPushButton::clicked, this, [this] { LoginButtonClick(); });
    LoginButton->installEventFilter(this);
    connect(GuesIButton, &QPushButton::clicked, this, [this] { GuesIButtonClick(); });
    connect(UpgradeButton, &QPushButton::clicked, this, [this] { UpgradeButtonClick(); });
    // As the class library's OnClick: a change made by the program counts too.
    connect(SavePassword, &QCheckBox::toggled, this, [this] { SavePasswordClick(); });
    connect(CreateButton, &QPushButton::clicked, this, [this] { CreateButtonClick(); });
    connect(LangCombo, &QComboBox::activated, this, [this] { LangComboChange(); });
    connect(ConfigureButton, &QPushButton::clicked, this, [this] { ConfigureButtonClick(); });
    connect(ConfigureMenu, &QAction::triggered, this, [this] { ConfigureButtonClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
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
    ControlsAlign({ConfigureButton, UpgradeButton, CreateButton, GuesIButton});
    CheckControlFix(LoginButton);
    // At the right of what shows of the panel (a window fitted into a small
    // screen at a large font is narrower than its design), as wide as its
    // design or its caption at the window's font.
    const int width = std::max(FormScaleX(SavePassword, 114), CheckBoxWidth(SavePassword));
    const int right = std::min(ButtonsPanel->width(), this->width() - ButtonsPanel->x());
    SavePassword->setGeometry(right - FormScaleX(SavePassword, 6) - width, SavePassword->y(), width,
                              SavePassword->height());
    // The login button's width, which its caption sets, decides the boxes'.
    LayoutLoginRow();
}

// The menu bar takes the height its drawing style gives it when that style
// is set, which can be more than the plain bar measured when the panels were
// placed under it (by a pixel at the forms' own font): the panels move down
// by what it gained and the window grows by as much.
void TLoginForm::KeepBelowMenu() {
    const int gained = MainMenu1->height() - Panel1->y();
    if (gained <= 0) return;
    Panel1->move(Panel1->x(), Panel1->y() + gained);
    ButtonsPanel->move(ButtonsPanel->x(), ButtonsPanel->y() + gained);
    SetClientSize(width(), height() + gained);
}

// The name and password boxes in design pixels grown with the window's font,
// narrower where what shows of the row is (a large font on a small screen)
// so that the login button after them stays whole.
void TLoginForm::LayoutLoginRow() {
    const bool several = !LangBox->isHidden();
    const int gap = ScaleX(6);
    const int shows = std::min(Panel1->width(), width() - Panel1->x());
    const int others = UserBox->x() + 2 * gap + (several ? LangBox->width() + gap : 0) + LoginButton->width() + gap;
    const int box = std::max(std::min(ScaleX(several ? kLangBoxWidth : kBoxWidth), (shows - others) / 2), ScaleX(40));
    UserBox->resize(box, UserBox->height());
    PassBox->setGeometry(UserBox->x() + box + gap, PassBox->y(), box, PassBox->height());
    c_username->resize(box - ScaleX(16), c_username->height());
    t_password->resize(box - ScaleX(16), t_password->height());
    LangBox->move(PassBox->x() + box + gap, LangBox->y());
    const int right = (several ? LangBox->x() + LangBox->width() : PassBox->x() + box) + gap;
    LoginButtonPanel->move(right, LoginButtonPanel->y());
}

void TLoginForm::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    // Made last of the controls.
    if (SavePassword) LayoutButtons();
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
    TraySoundTimer = net::loop().make_timer([this] { TraySoundTimerCall(); });
    TraySoundTimer->set_interval(2000);
    KestrumFormCreate(this, true);
    TestingLog("%s", "Login-Create");
    FixTabOrder(this);
    SetWindowIcon(this);
    CheckLanguageList();
    Languages = TLogin::LanguagesRead();
    AskNewInstance = !lib_exists(InstanceFileName().c_str());
    TrayTip = ProgramName();
    TLogin::PendingCallsInit();
    TLogin::CallMeInit();
    // The tray icon comes right after the loop's first turn.
    TLogin::MakeCallSoonDo(&TLoginForm::TrayDoInit, this, 0, __FILE__, __LINE__);
    hide();
    setWindowTitle("Kestrum Login");  // the form's own caption, kept while phrases are collected
    DoLang();
    // Centred across, and half of the work area's bottom edge down.
    TRect a = GetDesktopDimensions();
    WindowPlace::Of(this)->Ask(QPoint((a.Left + a.Right) / 2 - width() / 2, a.Bottom / 2 - height() / 2), size());
    // The run's first window: no frame is known yet, and one asked for as
    // it shows came after the map, which went out a frame wider and higher
    // than the area holds.
    WindowPlace::Of(this)->RequestFrame();
}

void TLoginForm::DoLang() {
    LogDebug("Login->DoLang()");
    lang_fix_font(this);
    status_fix_font(status);
    Text(FixedWidthFont, "Fixed Width Font");
    Text(UserBox, "User Name");
    FixItemHeight(c_username);
    Text(PassBox, "Password");
    Text(LangBox, "Language");
    FixItemHeight(LangCombo);
    Text(LoginButton, "&Login");
    Text(CreateButton, "Create &New Account");
    SetCaption(UpgradeButton, LangAnsiStringf("&Upgrade to %s Version 1.0a", CProgramName()));
    Text(ConfigureButton, "&Configure");
    Text(GuesIButton, "&Guest Login");
    Text(SavePassword, "Save &Password");
    LayoutButtons();
    menu_fix_font(MainMenu1);
    File1->setTitle(QStr(alang_get("&File")));
    ConfigureMenu->setText(QStr(alang_get("&Configure...")));
    Exit1->setText(QStr(alang_get("E&xit")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Help1->setTitle(QStr(alang_get("&Help")));
    RichPopCaptions();
    status_fix_font(status);
    menu_fix_font(MainMenu1);
    KeepBelowMenu();
    CreateCaptions();
    QFontMetrics message(QApplication::font("QMessageBox")), window(font());
    LogInfo("Message font height=%d\n", message.height());
    LogInfo("login height=%d", window.height());
    LogInfo("Line Height=%d", window.lineSpacing());
}

void TLoginForm::CreateCaptions() { TLogin::CreateCaptions(); }

void TLoginForm::ShowCaptions() {
    TLogin::Members& f = TLogin::self();
    setWindowTitle(QStr(f.Controls.Caption));
    SetCaption(UpgradeButton, f.Controls.UpgradeCaption);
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
    StopBackgroundLogin();
    if (key == '\r') {
        key = 0;
        login();
    }
}

void TLoginForm::ConfigureButtonClick() {
    CL_FN_HERE();
    CancelBackgroundOrInProgressLogin();
    TrayCommandsEnabled = false;
    if (OnConfigure) OnConfigure();
    CallMeCancel(LoginRetry, this, nullptr);
    AutoLoginActive = false;
    TrayCommandsEnabled = true;
    ServerInfo.clear();
    CheckLanguageList();
    ServerCheck();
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

void TLoginForm::SessionEnd() {
    const bool asking = showing_modal;
    if (WMQueryEndSession()) {
        session_end_held = false;
        if (EndSessionNow) EndSessionNow();
        return;
    }
    // Inside an open question a window's close finds the question box taken
    // and refuses: no answer of the user's. The end, which SIGTERM does not
    // bring again, is asked anew once the question has gone; it was lost,
    // and the client ran on after the window was discarded.
    session_end_held = asking;
    if (asking) LogDebug("Session end held while a question shows");
}

std::string TLoginForm::InstanceFileName() { return FilePath("NewInstanceConfirm.dat"); }

void TLoginForm::CheckLanguageList() {
    CL_FN("TLogin::CheckLanguageList");
    FillingLanguages = true;
    LogDebug("CheckLanguageList(%d,%d, %d)", static_cast<int>(Languages.size()), LangCombo->count(),
             LangBox->isVisible() ? 1 : 0);
    bool several = Languages.size() > 1;
    if (several != !LangBox->isHidden()) LoginButtonPanel->hide();
    LangBox->setVisible(several);
    LayoutLoginRow();
    LoginButtonPanel->show();
    std::vector<std::string> items;
    for (int i = 0; i < LangCombo->count(); i++) items.push_back(StdStr(LangCombo->itemText(i)));
    bool changed = TLogin::LanguageListChanged(items, Languages);
    LogDebug("ch=%d", changed ? 1 : 0);
    if (changed) LangCombo->clear();
    if (several) {
        if (changed)
            for (const auto& l : Languages) LangCombo->addItem(QStr(l));
        FillingLanguages = false;
        SetLanguage(Config.language);
    } else {
        FillingLanguages = false;
    }
}

std::string TLoginForm::LangComboValue() {
    std::vector<std::string> items;
    for (int i = 0; i < LangCombo->count(); i++) items.push_back(StdStr(LangCombo->itemText(i)));
    return TLogin::LangComboValue(items, LangCombo->currentIndex());
}

void TLoginForm::LangComboChange() {
    if (FillingLanguages) return;
    LogDebug("LangComobChange()");
    LanguageChosen = true;
    std::string language = LangComboValue();
    Controls.LangCombo = language;
    int version = lang_set_name(language);
    // Settings changed meanwhile elsewhere are kept.
    Config.ReadIni();
    Config.language = language;
    Config.WriteIni2();
    DownloadLanguage(language, version);
    Edit1->clear();
    Help1->clear();
    GetEditMenuItems(Edit1);
    GetHelpMenuItems(Help1);
}

void TLoginForm::SetLanguage(const std::string& language) {
    LogDebug("SetLanguage(%s)\n", language.c_str());
    if (LangCombo->count() > 1) {
        std::vector<std::string> items;
        for (int i = 0; i < LangCombo->count(); i++) items.push_back(StdStr(LangCombo->itemText(i)));
        FillingLanguages = true;
        LangCombo->setCurrentIndex(TLogin::LanguageIndex(items, language));
        FillingLanguages = false;
    }
    Controls.LangCombo = LangComboValue();
    int version = lang_set_name(Controls.LangCombo.empty() ? language : Controls.LangCombo);
    DownloadLanguage(Controls.LangCombo.empty() ? language : Controls.LangCombo, version);
}

void TLoginForm::DownloadLanguage(const std::string& language, int version) {
    LogDebug("DownloadLanguage(%s,%d)\n", language.c_str(), version);
    std::string args;
    AddArgs(args, "cmd", "get_language");
    AddArgs(args, "lang_name", language);
    AddArgs(args, "lang_version", static_cast<long long>(version));
    StatusBar* bar = nullptr;
    if (version <= 0) {
        bar = status;
        StatusText(status, alang_get("Downloading Language Data"));
    }
    TMain::Get2(args, bar, DownloadLanguageCallback, this);
}

void TLoginForm::DownloadLanguageCallback(void* p, StatusBar* bar, const std::string& header,
                                          const std::string& body) {
    TLoginForm* w = static_cast<TLoginForm*>(p);
    if (!Success3(header, body, bar)) return;
    lang_parse_body(body);
    w->Edit1->clear();
    w->Help1->clear();
    GetEditMenuItems(w->Edit1);
    GetHelpMenuItems(w->Help1);
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
    // Once per showing, when the menu has been painted, and at its hiding
    // (for the e2e runs' shots and keys).
    if (watched == RichPop) {
        if (event->type() == QEvent::Show) rich_pop_painted_ = false;
        else if (event->type() == QEvent::Hide) LogDebug("RichPop hidden");
        else if (event->type() == QEvent::Paint && !rich_pop_painted_) {
            rich_pop_painted_ = true;
            QTimer::singleShot(0, this, [] { LogDebug("RichPop shown"); });
        }
    }
    // Login pressed with Shift held asks the server for no reject time.
    if (watched == LoginButton && event->type() == QEvent::MouseButtonPress)
        NoAlternateFallback = (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier) != 0;
    return TIForm::eventFilter(watched, event);
}

void TLoginForm::ShowFields() {
    showing_fields_ = true;
    TLogin::Members& f = TLogin::self();
    // Filling the controls is no Save Password click.
    bool busy = f.PasswordOptionsBusy;
    f.PasswordOptionsBusy = true;
    c_username->clear();
    for (const auto& name : f.Controls.c_username_items) c_username->addItem(QStr(name));
    c_username->setEditText(QStr(f.Controls.c_username));
    t_password->setText(QStr(f.Controls.t_password));
    SavePassword->setChecked(f.Controls.SavePassword);
    UpgradeButton->setVisible(TLogin::UpgradeOfferUsable());
    LayoutButtons();
    f.PasswordOptionsBusy = busy;
    showing_fields_ = false;
}

void TLoginForm::TakeFields() {
    TLogin::Members& f = TLogin::self();
    f.Controls.c_username = StdStr(c_username->currentText());
    f.Controls.t_password = StdStr(t_password->text());
    f.Controls.SavePassword = SavePassword->isChecked();
}

}  // namespace cl::ui
