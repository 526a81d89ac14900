#include "ui/login/MivraConfig.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/colorpage.h"
#include "forms/control.h"
#include "forms/icons.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/textprint.h"
#include "ui/prefs/MivraPreferences.h"

#include <QScrollBar>

namespace cl::ui {

namespace {

template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return MakeControl<T>(parent, name, x, y, w, h);
}

ITabSheet* MakePage(IPageControl* tabs, const char* name, const char* caption) {
    auto* page = new ITabSheet(tabs);
    // Object names are ASCII identifiers of the code, not shown text.
    page->setObjectName(QString::fromLatin1(name));
    page->setWindowTitle(QStr(caption));
    tabs->AddPage(page);
    return page;
}

// Each text passes through the language table; "%s" in it stands for the program name.
void Text(QWidget* w, const char* english) { SetCaption(w, alang_get(english)); }
void TextWithName(QWidget* w, const char* english) {
    SetCaption(w, LangAnsiStringf(english, CProgramName()));
}
void Hint(QWidget* w, const std::string& hint) { w->setToolTip(QStr(hint)); }

void SetText(QLineEdit* e, const std::string& text) {
    // The same text again would move the cursor of the one typing.
    if (StdStr(e->text()) != text) e->setText(QStr(text));
}

const int kEditHeight = 21;
const int kBoxHeight = 17;
const int kLabelHeight = 13;
const int kButtonHeight = 25;

}  // namespace

TConfigForm::TConfigForm(ClientContext& context, TConfig& config, QWidget* parent)
    : TIForm(parent), context_(context), config_(config) {
    CL_FN("TConfig::TConfig");
    setObjectName("Config");
    SetClientSize(452, 402);
    Position = poDesktopCenter;
    HelpContext = 110;
    KeyPreview = true;
    Build();
    if (NoServerChange()) ServerGroupBox->hide();
    SetAlign(ButtonPanel, alBottom);
    SetAlign(AdvancedTabs, alClient);

    // The form's creation.
    KestrumFormCreate(this, true);
    AdvancedTabs->SetActivePage(GeneralTab);
    FixTabOrder(this);
    SetWindowIcon(this);
    LogDebug("Creating TConfig");
    config_.host_sync = false;
    SetTexts();
    CreateCaptions();
    Connect();
    lang_window_ = LangWindowAdd(LangWindowKind::kConfig, [this] { DoLang(); });
    config_.SetView(this);
    ShowControls(config_.controls);
    AfterReading();
}

TConfigForm::~TConfigForm() {
    CL_FN("TConfig::FormDestroy");
    LogDebug("Config Destory");
    LangWindowRemove(lang_window_);
    if (config_.View() == this) config_.SetView(nullptr);
}

// ---- Building.

void TConfigForm::Build() {
    ButtonPanel = Make<IPanel>(this, "ButtonPanel", 0, 369, 452, 33);
    OKButton = Make<IButton>(ButtonPanel, "OKButton", 288, 4, 75, kButtonHeight);
    OKButton->ModalResult = mrOk;
    CancelButton = Make<IButton>(ButtonPanel, "CancelButton", 369, 4, 75, kButtonHeight);
    CancelButton->ModalResult = mrCancel;
    AdvancedTabs = Make<IPageControl>(this, "AdvancedTabs", 0, 0, 452, 369);
    GeneralTab = MakePage(AdvancedTabs, "GeneralTab", "General");
    TabSheet1 = MakePage(AdvancedTabs, "TabSheet1", "Appearance");
    ProxyTab = MakePage(AdvancedTabs, "ProxyTab", "Proxy Server");
    MiscTab = MakePage(AdvancedTabs, "MiscTab", "Miscellaneous");
    // As designed: the proxy page first; the form's creation goes to General.
    AdvancedTabs->SetActivePage(ProxyTab);
    BuildGeneral();
    BuildAppearance();
    BuildProxy();
    BuildMisc();
}

void TConfigForm::BuildGeneral() {
    ServerGroupBox = Make<IGroupBox>(GeneralTab, "ServerGroupBox", 8, 6, 428, 112);
    t_host = Make<IComboBox>(ServerGroupBox, "t_host", 12, 20, 404, kEditHeight);
    t_host->setEditable(true);
    t_host->setInsertPolicy(QComboBox::NoInsert);
    UseSecureCheckbox = Make<ICheckBox>(ServerGroupBox, "UseSecureCheckbox", 12, 47, 250, kBoxHeight);
    serverlabel = Make<ILabel>(ServerGroupBox, "serverlabel", 12, 70, 404, 34);
    serverlabel->setWordWrap(true);
    serverlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    GroupBox1 = Make<IGroupBox>(GeneralTab, "GroupBox1", 4, 124, 436, 206);
    Startup = Make<ICheckBox>(GroupBox1, "Startup", 12, 18, 404, kBoxHeight);
    Label1 = Make<ILabel>(GroupBox1, "Label1", 12, 44, 404, kLabelHeight);
    for (int i = 0; i < 5; i++) {
        std::string name = "Startup" + std::to_string(i + 1);
        StartupChoice[i] = Make<IRadioButton>(GroupBox1, name.c_str(), 24, 62 + 22 * i, 392, kBoxHeight);
    }
    DontAttemptConnections = Make<ICheckBox>(GroupBox1, "DontAttemptConnections", 8, 178, 424, kBoxHeight);
}

void TConfigForm::BuildAppearance() {
    GroupBox3 = Make<IGroupBox>(TabSheet1, "GroupBox3", 8, 6, 428, 52);
    FontLabel = Make<ILabel>(GroupBox3, "FontLabel", 12, 24, 40, kLabelHeight);
    FontName = Make<IComboBox>(GroupBox3, "FontName", 56, 20, 220, kEditHeight);
    FontSizeLabel = Make<ILabel>(GroupBox3, "FontSizeLabel", 290, 24, 40, kLabelHeight);
    FontSize = Make<IComboBox>(GroupBox3, "FontSize", 334, 20, 82, kEditHeight);

    MakeColorSchemeGroup(TabSheet1, 8, 62, scheme, ColorRestoreDefaultsButton);
    ColorApplyButton = Make<IButton>(TabSheet1, "ColorApplyButton", 361, 304, 75, kButtonHeight);
    SetAnchors(ColorApplyButton, akTop | akRight);
}

void TConfigForm::BuildProxy() {
    QWidget* page = ProxyTab;
    TryNoProxyCheck = Make<ICheckBox>(page, "TryNoProxyCheck", 8, 8, 428, kBoxHeight);
    UseExplorer = Make<IRadioButton>(page, "UseExplorer", 8, 30, 428, kBoxHeight);
    UseNetscape = Make<IRadioButton>(page, "UseNetscape", 8, 50, 428, kBoxHeight);
    UseCustom = Make<IRadioButton>(page, "UseCustom", 8, 70, 428, kBoxHeight);
    UseProxy = Make<ICheckBox>(page, "UseProxy", 24, 94, 412, kBoxHeight);
    paddress_label = Make<ILabel>(page, "paddress_label", 40, 120, 50, kLabelHeight);
    p_name = Make<IEdit>(page, "p_name", 94, 116, 210, kEditHeight);
    pport_label = Make<ILabel>(page, "pport_label", 314, 120, 30, kLabelHeight);
    p_port = Make<IEdit>(page, "p_port", 348, 116, 60, kEditHeight);
    ProxyBypass = Make<ICheckBox>(page, "ProxyBypass", 40, 140, 396, kBoxHeight);
    ProxyBypass->hide();
    plabel1 = Make<ILabel>(page, "plabel1", 40, 144, 396, kLabelHeight);
    ProxyExceptions = Make<IMemo>(page, "ProxyExceptions", 40, 160, 368, 44);
    ProxyExceptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProxyExceptions->setTabChangesFocus(false);
    plabel4 = Make<ILabel>(page, "plabel4", 40, 208, 396, kLabelHeight);
    proxy_auth = Make<ICheckBox>(page, "proxy_auth", 24, 230, 412, kBoxHeight);
    proxy_user_label = Make<ILabel>(page, "proxy_user_label", 40, 256, 70, kLabelHeight);
    proxy_user = Make<IEdit>(page, "proxy_user", 114, 252, 160, kEditHeight);
    proxy_pass_label = Make<ILabel>(page, "proxy_pass_label", 40, 282, 70, kLabelHeight);
    proxy_pass = Make<IEdit>(page, "proxy_pass", 114, 278, 160, kEditHeight);
    proxy_pass->setEchoMode(QLineEdit::Password);
    refreshlabel = Make<ILabel>(page, "refreshlabel", 8, 312, 100, kLabelHeight);
    t_refresh = Make<IEdit>(page, "t_refresh", 112, 308, 40, kEditHeight);
    t_refresh->setText("10");
    rlabel2 = Make<ILabel>(page, "rlabel2", 156, 312, 280, kLabelHeight);
}

void TConfigForm::BuildMisc() {
    IGroupBox1 = Make<IGroupBox>(MiscTab, "IGroupBox1", 8, 6, 428, 58);
    SetLoginName = Make<ICheckBox>(IGroupBox1, "SetLoginName", 12, 14, 404, kBoxHeight);
    SaveToUserProfileDirectory = Make<ICheckBox>(IGroupBox1, "SaveToUserProfileDirectory", 12, 36, 404, kBoxHeight);

    GroupBox2 = Make<IGroupBox>(MiscTab, "GroupBox2", 8, 70, 428, 82);
    timeoutlabel = Make<ILabel>(GroupBox2, "timeoutlabel", 12, 22, 60, kLabelHeight);
    t_time_out = Make<IEdit>(GroupBox2, "t_time_out", 76, 18, 50, kEditHeight);
    secondslabel = Make<ILabel>(GroupBox2, "secondslabel", 130, 22, 60, kLabelHeight);
    RunProcessDo = Make<ICheckBox>(GroupBox2, "RunProcessDo", 12, 52, 140, kBoxHeight);
    RunProcess = Make<IEdit>(GroupBox2, "RunProcess", 156, 50, 260, kEditHeight);

    Panel6 = Make<IPanel>(MiscTab, "Panel6", 8, 158, 428, 140);
    Panel6->setFrameShape(QFrame::StyledPanel);
    AltLoginCheck = Make<ICheckBox>(Panel6, "AltLoginCheck", 8, 8, 16, kBoxHeight);
    AltLoginLabel = Make<ILabel>(Panel6, "AltLoginLabel", 28, 8, 392, 58);
    AltLoginLabel->setWordWrap(true);
    AltLoginLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AltLoginLabel1 = Make<ILabel>(Panel6, "AltLoginLabel1", 28, 78, 90, kLabelHeight);
    AltLoginInterval = Make<IEdit>(Panel6, "AltLoginInterval", 122, 74, 40, kEditHeight);
    AltLoginInterval->setText("30");
    AltLoginLabel2 = Make<ILabel>(Panel6, "AltLoginLabel2", 166, 78, 60, kLabelHeight);
    AltLoginUserLabel = Make<ILabel>(Panel6, "AltLoginUserLabel", 28, 106, 70, kLabelHeight);
    AltLoginUser = Make<IEdit>(Panel6, "AltLoginUser", 102, 102, 180, kEditHeight);
}

void TConfigForm::Connect() {
    // The class library's timing: a check box or radio button reports every
    // change of its state (the settings code's own changes are shown with
    // the events held back), an edit every change of its text, a list only
    // the user's choice.
    connect(t_host, &QComboBox::editTextChanged, this, [this] { Event(&TConfig::t_hostChange); });
    connect(UseSecureCheckbox, &QCheckBox::toggled, this, [this] { Event(&TConfig::UseSecureCheckboxClick); });
    connect(UseExplorer, &QRadioButton::toggled, this, [this] { Event(&TConfig::UseExplorerClick); });
    connect(UseNetscape, &QRadioButton::toggled, this, [this] { Event(&TConfig::UseNetscapeClick); });
    connect(UseCustom, &QRadioButton::toggled, this, [this] { Event(&TConfig::UseCustomClick); });
    connect(UseProxy, &QCheckBox::toggled, this, [this] { Event(&TConfig::ProxyEnableCheck); });
    connect(proxy_auth, &QCheckBox::toggled, this, [this] { Event(&TConfig::ProxyEnableCheck); });
    connect(AltLoginCheck, &QCheckBox::toggled, this, [this] { Event(&TConfig::AltLoginCheckEnabled); });
    connect(FontName, &QComboBox::activated, this, [this] { ColorApplyButton->setEnabled(true); });
    connect(FontSize, &QComboBox::activated, this, [this] { ColorApplyButton->setEnabled(true); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(ColorApplyButton, &QPushButton::clicked, this, [this] { ColorApplyButtonClick(); });
    connect(ColorRestoreDefaultsButton, &QPushButton::clicked, this,
            [this] { ColorSchemeRestoreDefaultsConfirm(this); });
    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnHide = [this] { FormHide(); };
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
}

// ---- Texts.

void TConfigForm::SetTexts() {
    Text(OKButton, "&OK");
    Text(CancelButton, "&Cancel");
    Text(GeneralTab, "General");
    Text(TabSheet1, "Appearance");
    Text(ProxyTab, "Proxy Server");
    Text(MiscTab, "Miscellaneous");
    Text(UseSecureCheckbox, "Use secure (encrypted) connection");
    TextWithName(serverlabel,
                 "Enter the address of your local %s Server, which should be the domain name of the server you "
                 "downloaded this from.");
    TextWithName(Startup, "Start %s when computer starts");
    TextWithName(Label1, "When %s starts");
    const char* choices[5] = {"Login to server", "Login to server and retry every 10 seconds if connection fails",
                              "Show login window and check if connection to server is possible", "Show login window",
                              "Do nothing"};
    for (int i = 0; i < 5; i++) Text(StartupChoice[i], choices[i]);
    Text(DontAttemptConnections, "Don't attempt network connections while not connected to the internet");

    Text(GroupBox3, "Font");
    Text(FontLabel, "Name");
    Text(FontSizeLabel, "Size");
    ColorSchemeGroupTexts(scheme, ColorRestoreDefaultsButton);
    Text(ColorApplyButton, "Apply");

    Text(TryNoProxyCheck, "Use a direct connection rather than proxy server if possible");
    // What the two readers read here: the system's proxy settings and the
    // Netscape browser's preferences file.
    Text(UseExplorer, "Use &System Proxy Settings");
    Text(UseNetscape, "Use &Netscape Preferences File");
    Text(UseCustom, "Use Custo&m Settings");
    Text(UseProxy, "Access the &Internet using a proxy server");
    Text(paddress_label, "Address:");
    Text(pport_label, "Port:");
    Text(ProxyBypass, "&Bypass proxy server for local (Intranet) Addresses");
    Text(plabel1, "Do not use proxy server for addresses matching:");
    Hint(ProxyExceptions, alang_get("Addresses that should not use the proxy server. eg.") + " 192.168.*;*.example.com");
    Text(plabel4, "Use semicolons (;) to separate entries.");
    Text(proxy_auth, "Proxy server requires authentication");
    Text(proxy_user_label, "User Name");
    Text(proxy_pass_label, "Password");
    Text(refreshlabel, "Refresh Frequency:");
    Text(rlabel2, "seconds (only applies over non-secure connections)");
    std::string refresh_hint =
        LangAnsiStringf("Updates are requested from %s servers you connect to through proxy servers this often",
                        CProgramName());
    for (QWidget* w : {(QWidget*)refreshlabel, (QWidget*)t_refresh, (QWidget*)rlabel2}) Hint(w, refresh_hint);

    Text(SetLoginName, "Set login name to Windows login name on startup");
    Text(SaveToUserProfileDirectory, "Save all user data in Windows user profile directory");
    Text(timeoutlabel, "Time Out:");
    Text(secondslabel, "seconds");
    std::string timeout_hint = LangAnsiStringf(
        "Connections to the %s Server are aborted after no response for this many seconds", CProgramName());
    for (QWidget* w : {(QWidget*)timeoutlabel, (QWidget*)t_time_out, (QWidget*)secondslabel}) Hint(w, timeout_hint);
    Text(RunProcessDo, "Run External Program");
    Text(AltLoginLabel,
         "If already online or online recently from a different location, then login as this user name instead. "
         "This alternative user must have their password saved on the normal login screen for this to work. Hold "
         "down shift during login to override this feature.");
    Text(AltLoginLabel1, "Recent Interval:");
    Text(AltLoginLabel2, "minutes");
    Text(AltLoginUserLabel, "User Name:");
}

void TConfigForm::DoLang() {
    CL_FN("TConfig::DoLang");
    if (!lang_do_change()) return;
    lang_fix_font(this);
    SetTexts();
    FontsFixMemo(ProxyExceptions);
    for (IComboBox* box : {t_host, FontSize, scheme.ColorCombo1, scheme.ColorCombo2}) FixItemHeight(box);
    CreateCaptions();
    FontName->ItemHeight = FontSize->ItemHeight;
    if (!isVisible()) MyDestroyHandle(this);
}

void TConfigForm::CreateCaptions() {
    CL_FN("TConfig::CreateCaptions");
    if (!lang_do_change()) return;
    TextWithName(this, "%s Configuration");
    TextWithName(ServerGroupBox, "%s Server");
    ControlsAlign({OKButton, CancelButton});
    // The two buttons end at the panel's right edge.
    int shift = ButtonPanel->width() - 8 - (Left(CancelButton) + Width(CancelButton));
    for (QWidget* b : {(QWidget*)OKButton, (QWidget*)CancelButton}) SetLeft(b, Left(b) + shift);
    ControlsAlign({AltLoginLabel1, AltLoginInterval, AltLoginLabel2});
    CheckControlFix(AltLoginUserLabel);
    LabelControlAlign(AltLoginUserLabel, AltLoginUser);
    CheckControlFix(FontLabel);
    LabelControlAlign(FontLabel, FontName);
    CheckControlFix(FontSizeLabel);
    LabelControlAlign(FontSizeLabel, FontSize);
    CheckControlFix(paddress_label);
    LabelControlAlign(paddress_label, p_name);
    CheckControlFix(pport_label);
    LabelControlAlign(pport_label, p_port);
    CheckControlFix(proxy_user_label);
    LabelControlAlign(proxy_user_label, proxy_user);
    CheckControlFix(proxy_pass_label);
    LabelControlAlign(proxy_pass_label, proxy_pass);
    ControlControlAlign(RunProcessDo, RunProcess);
    ControlsAlign({timeoutlabel, t_time_out, secondslabel});
    ColorSchemeGroupFit(scheme, ColorRestoreDefaultsButton);
    SchemeRows();
    CheckControlFix(ColorApplyButton);
    CheckControlFix(refreshlabel);
    SetLeft(t_refresh, Left(refreshlabel) + Width(refreshlabel) + 5);
    SetLeft(rlabel2, Left(t_refresh) + Width(t_refresh) + 5);
}

// ---- The controls and the settings.

void TConfigForm::ShowControls(const ConfigControls& c) {
    CL_FN_HERE();
    bool was = showing_;
    showing_ = true;
    std::vector<std::string> items;
    for (int i = 0; i < t_host->count(); i++) items.push_back(StdStr(t_host->itemText(i)));
    if (items != c.t_host_items) {
        t_host->clear();
        for (const auto& item : c.t_host_items) t_host->addItem(QStr(item));
    }
    if (StdStr(t_host->currentText()) != c.t_host) t_host->setEditText(QStr(c.t_host));
    UseSecureCheckbox->setChecked(c.UseSecureCheckbox);
    Startup->setChecked(c.Startup);
    for (int i = 0; i < 5; i++) StartupChoice[i]->setChecked(c.startup_choice == i + 1);
    DontAttemptConnections->setChecked(c.DontAttemptConnections);

    TryNoProxyCheck->setChecked(c.TryNoProxyCheck);
    UseExplorer->setChecked(c.UseExplorer);
    UseNetscape->setChecked(c.UseNetscape);
    UseCustom->setChecked(c.UseCustom);
    UseExplorer->setEnabled(c.UseExplorer_enabled);
    UseNetscape->setEnabled(c.UseNetscape_enabled);
    UseProxy->setChecked(c.UseProxy);
    UseProxy->setEnabled(c.UseProxy_enabled);
    SetText(p_name, c.p_name);
    SetText(p_port, c.p_port);
    ProxyBypass->setChecked(c.ProxyBypass);
    if (StdStr(ProxyExceptions->toPlainText()) != c.ProxyExceptions) SetCaption(ProxyExceptions, c.ProxyExceptions);
    proxy_auth->setChecked(c.proxy_auth);
    SetText(proxy_user, c.proxy_user);
    SetText(proxy_pass, c.proxy_pass);
    SetText(t_refresh, c.t_refresh);
    for (QWidget* w : {(QWidget*)p_name, (QWidget*)p_port, (QWidget*)ProxyBypass, (QWidget*)ProxyExceptions,
                       (QWidget*)paddress_label, (QWidget*)pport_label, (QWidget*)plabel1, (QWidget*)plabel4,
                       (QWidget*)proxy_auth})
        w->setEnabled(c.proxy_details_enabled);
    for (QWidget* w : {(QWidget*)proxy_user, (QWidget*)proxy_pass, (QWidget*)proxy_user_label,
                       (QWidget*)proxy_pass_label})
        w->setEnabled(c.proxy_login_enabled);
    for (QWidget* w : {(QWidget*)t_refresh, (QWidget*)refreshlabel, (QWidget*)rlabel2}) w->setEnabled(c.refresh_enabled);

    SetLoginName->setChecked(c.SetLoginName);
    SaveToUserProfileDirectory->setChecked(c.SaveToUserProfileDirectory);
    SetText(t_time_out, c.t_time_out);
    RunProcessDo->setChecked(c.RunProcessDo);
    SetText(RunProcess, c.RunProcess);
    AltLoginCheck->setChecked(c.AltLoginCheck);
    SetText(AltLoginInterval, c.AltLoginInterval);
    SetText(AltLoginUser, c.AltLoginUser);
    for (QWidget* w : {(QWidget*)AltLoginInterval, (QWidget*)AltLoginLabel1, (QWidget*)AltLoginLabel2,
                       (QWidget*)AltLoginUserLabel, (QWidget*)AltLoginUser})
        w->setEnabled(c.alt_login_enabled);
    showing_ = was;
}

void TConfigForm::TakeControls(ConfigControls& c) {
    CL_FN_HERE();
    c.t_host = StdStr(t_host->currentText());
    c.UseSecureCheckbox = UseSecureCheckbox->isChecked();
    c.Startup = Startup->isChecked();
    c.startup_choice = 5;
    for (int i = 0; i < 5; i++)
        if (StartupChoice[i]->isChecked()) c.startup_choice = i + 1;
    c.DontAttemptConnections = DontAttemptConnections->isChecked();
    c.TryNoProxyCheck = TryNoProxyCheck->isChecked();
    c.UseExplorer = UseExplorer->isChecked();
    c.UseNetscape = UseNetscape->isChecked();
    c.UseCustom = UseCustom->isChecked();
    c.UseProxy = UseProxy->isChecked();
    c.p_name = StdStr(p_name->text());
    c.p_port = StdStr(p_port->text());
    c.ProxyBypass = ProxyBypass->isChecked();
    c.ProxyExceptions = StdStr(ProxyExceptions->toPlainText());
    c.proxy_auth = proxy_auth->isChecked();
    c.proxy_user = StdStr(proxy_user->text());
    c.proxy_pass = StdStr(proxy_pass->text());
    c.t_refresh = StdStr(t_refresh->text());
    c.SetLoginName = SetLoginName->isChecked();
    c.SaveToUserProfileDirectory = SaveToUserProfileDirectory->isChecked();
    c.t_time_out = StdStr(t_time_out->text());
    c.RunProcessDo = RunProcessDo->isChecked();
    c.RunProcess = StdStr(RunProcess->text());
    c.AltLoginCheck = AltLoginCheck->isChecked();
    c.AltLoginInterval = StdStr(AltLoginInterval->text());
    c.AltLoginUser = StdStr(AltLoginUser->text());
    c.FontName = StdStr(FontName->currentText());
    c.FontSize = StdStr(FontSize->currentText());
}

bool TConfigForm::Visible() const { return isVisible(); }

void TConfigForm::Event(void (TConfig::*handler)()) {
    if (showing_) return;
    TakeControls(config_.controls);
    (config_.*handler)();
    ShowControls(config_.controls);
}

// ---- The form's events.

void TConfigForm::FormShow() {
    CL_FN("TConfig::FormShow");
    config_.ReadIni();
    AfterReading();
}

void TConfigForm::SchemeRows() {
    ColorSchemeGroupRows(scheme, ColorRestoreDefaultsButton);
    // The apply button stays under the group, as far as designed.
    ColorApplyButton->move(ColorApplyButton->x(), scheme.ColorBox->y() + scheme.ColorBox->height() + 6);
}

void TConfigForm::AfterReading() {
    CL_FN_HERE();
    scheme.ColorBox->setFont(scheme.ColorBox->parentWidget()->font());
    SchemeRows();
    FillFonts(this, FontName, FontSize, config_.default_font_name, config_.default_font_size);
    FontChangeCheck();
    if (lang_do_change() && isVisible())
        ColorSchemeSetComboBox(scheme, [this] { ColorChangeCallback(); });
    FixItemHeight(scheme.ColorCombo2);
    ColorApplyButton->setEnabled(false);
    CreateCaptions();
}

void TConfigForm::FormActivate() {
    CL_FN("TConfig::FormActivate");
    if (cl::Visible(ServerGroupBox) && AdvancedTabs->ActivePage() == GeneralTab) MySetFocus(t_host);
}

void TConfigForm::FormHide() {
    CL_FN("TConfig::FormHide");
    MyDestroyHandle(this);
}

void TConfigForm::OKButtonClick() {
    CL_FN("TConfig::OKButtonClick");
    if (ColorSchemeApply()) lang_changed();
    FontChangeCheck();
    config_.SaveChanges();
}

void TConfigForm::CancelButtonClick() {
    CL_FN("TConfig::CancelButtonClick");
    ColorSchemeCancel();
}

void TConfigForm::FormKeyPress(char& key) {
    CL_FN("TConfig::FormKeyPress");
    // Enter starts a new line in the exception list; elsewhere it is OK.
    if (key != '\r' || focusWidget() == ProxyExceptions) return;
    key = 0;
    ColorApplyButtonClick();
    SetModalResult(mrOk);
    config_.SaveChanges();
}

void TConfigForm::ColorApplyButtonClick() {
    CL_FN("TConfig::ColorApplyButtonClick");
    scheme.ColorBox->setFont(scheme.ColorBox->parentWidget()->font());
    SchemeRows();
    if (ColorSchemeApply()) lang_changed();
    std::string name;
    int size = 0;
    ParseFonts(FontName, FontSize, name, size);
    config_.default_font_name = name;
    config_.default_font_size = size;
    FontChangeCheck();
    ColorApplyButton->setEnabled(false);
}

void TConfigForm::ColorChangeCallback() {
    CL_FN("TConfig::ColorChangeCallback");
    ColorApplyButton->setEnabled(true);
}

}  // namespace cl::ui
