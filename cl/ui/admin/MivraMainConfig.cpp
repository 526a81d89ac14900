#include "ui/admin/MivraMainConfig.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace cl::ui {

namespace {

QPointer<TMainConfig> the_window;
constexpr int kRowHeight = 18;
const char* const kClickHelp = "Click on any setting to display help for it.";

// Program-wide: it outlives the window.
search_state& Search() {
    static search_state s;
    return s;
}

template <class W>
W* Named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    // Object names are ASCII identifiers of the code, not shown text.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A sheet that its own page file fills in later.
QWidget* PageSheet(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = Named<QWidget>(tabs, name);
    tabs->addTab(page, QStr(alang_get(caption)));
    return page;
}

}  // namespace

// The page's controls, in a body that scrolls where the window, fitted into
// a small screen at a large font, is smaller than they need; at the forms'
// own font it shows them whole, as the page alone did.
QWidget* PageBody(QWidget* page) {
    auto* frame = new QVBoxLayout(page);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName(page->objectName() + "Body");
    scroll->setWidget(body);
    frame->addWidget(scroll);
    return body;
}

std::function<void(const char*, const std::string&)>& TMainConfig::RequestSeen() {
    static std::function<void(const char*, const std::string&)> f;
    return f;
}

TMainConfig::TMainConfig(QWidget* parent) : TMivraForm(parent) {
    setObjectName("MainConfig");
    SetClientSize(707, 467);
    SetSizeable(true);
    HelpContext = 2900;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(MainMenu1);
    AdminTipRichEdit = Named<QLabel>(this, "AdminTipRichEdit");
    // At a large font the line is wider than a small screen: it wraps.
    AdminTipRichEdit->setWordWrap(true);
    AdminTipRichEdit->setMinimumHeight(30);
    AdminTipRichEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(AdminTipRichEdit);
    Tabs = Named<QTabWidget>(this, "Tabs");
    outer->addWidget(Tabs, 1);
    status = new IStatusBar(this);
    status->setObjectName("status");
    status->setFixedHeight(19);
    outer->addWidget(status);

    LogTab = Named<QWidget>(Tabs, "LogTab");
    Tabs->addTab(LogTab, QStr(alang_get("Log Files")));
    IniTab = Named<QWidget>(Tabs, "IniTab");
    Tabs->addTab(IniTab, QStr(alang_get("Configuration Settings (kestrumsvr.ini)")));
    ManagerTab = Named<QWidget>(Tabs, "ManagerTab");
    Tabs->addTab(ManagerTab, QStr(alang_get("Manager Commands")));
    // The permission-group, default-preference and slave pages fill these
    // sheets from their own files.
    PermissionGroupsPage = PageSheet(Tabs, "PermissionGroupsPage", "Permission Groups");
    PrefsTab = PageSheet(Tabs, "PrefsTab", "Default Preferences");
    SlaveTab = PageSheet(Tabs, "SlaveTab", "Slave Server Settings");
    MakeLogPage();
    MakeSettingsPage();
    MakeCommandsPage();
    MakePermissionGroupsPage();
    MakeSlavesPage();
    MakePrefsPage();
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int i) { TabsChange(i); });
    OnCloseQuery = [this](bool& can_close) { can_close = CanClose(); };
    OnActivate = [this] { GetMenuItems(File1, Edit1, Windows1, Help1); };
    // A permitted close keeps the placement and frees the window: the next
    // opening builds a fresh one that asks for every page again.
    OnClose = [this] {
        SaveWindowPositionPrefs();
        Release();
    };
    KestrumFormCreate(this, true);
    OtherCreateParams(this);
    CreateCaptions();
    TMain::RegisterStatus(status);
    first_time = true;
    DoLang(true);
}

TMainConfig::~TMainConfig() {
    // Its replies take the window as theirs: none may come once it is freed
    // (Release and FreeMainConfig free it outside the controller's close).
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->CancelStatusWithParent(this, false);
    RemoveSettings();
}

void TMainConfig::CreateCaptions() {
    setWindowTitle(QStr(LangAnsiStringf("%s Server Configuration", CProgramName())));
}

void TMainConfig::DoLang(bool) {
    // The person's font, as every window takes it.
    lang_fix_font(this);
    CommandsBox->setMaximumWidth(ScaleX(600));
    FitNameColumn();
    PlaceSlaveColumns();
    status_fix_font(status);
    std::string host = TMain::GetMainHostPort();
    AdminTipRichEdit->setText(
        QStr(alang_get("You can also perform server administration through your web browser at ") + host + "/admin"));
}

void TMainConfig::paintEvent(QPaintEvent* e) {
    TMivraForm::paintEvent(e);
    if (first_time) {
        first_time = false;
        FirstTime();
    }
}

bool TMainConfig::eventFilter(QObject* watched, QEvent* e) {
    if (watched == IniSettingsScrollBox->viewport() && e->type() == QEvent::Resize) FitDescriptions();
    if (e->type() == QEvent::MouseButtonPress) {
        QVariant help = watched->property("help_text");
        if (help.isValid()) {
            LogInfoText("Sender name=" + StdStr(watched->objectName()));
            full_ini_help->setPlainText(help.toString());
        }
    }
    return TMivraForm::eventFilter(watched, e);
}

void TMainConfig::FirstTime() {
    Tabs->setCurrentWidget(LogTab);
    LogName->setCurrentIndex(0);
    ShowLast->setCurrentIndex(0);
    log_loaded = true;
    ShowLog();
}

void TMainConfig::TabsChange(int index) {
    QWidget* page = Tabs->widget(index);
    if (page == IniTab && !settings_loaded) {
        settings_loaded = true;
        LoadValues(false);
        FindSetting->setFocus();
    } else if (page == ManagerTab && !commands_loaded) {
        commands_loaded = true;
        LoadCommands();
    } else if (page == SlaveTab && !slaves_loaded) {
        slaves_loaded = true;
        LoadSlaves(false);
    } else if (page == PermissionGroupsPage && !groups_loaded) {
        groups_loaded = true;
        GetPermissionGroups();
    } else if (page == PrefsTab && !prefs_loaded) {
        prefs_loaded = true;
        GetDefaultPreferences();
    }
}

bool TMainConfig::CanClose() {
    const std::pair<bool*, const char*> flags[] = {
        {&settings_changed, "Configuration changes have not been saved"},
        {&slaves_changed, "Slave changes have not been saved"},
        {&groups_changed, "Permission group changes have not been saved"},
        {&prefs_changed, "Default Preference changes have not been saved"},
    };
    for (const auto& [flag, question] : flags) {
        if (!*flag) continue;
        ShowUnminimized(this);
        if (TMain::ShowConfirm(this, alang_get(question), alang_get("&Cancel Close"), alang_get("&Don't Save")) != 1)
            return false;
    }
    settings_changed = false;
    slaves_changed = false;
    first_time = true;
    return true;
}

void TMainConfig::SaveWindowPositionPrefs() {
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->admin_window);
}

void TMainConfig::Send(bool post, const std::string& args,
                       void (*callback)(void*, const std::string&, const std::string&)) {
    if (RequestSeen()) RequestSeen()(post ? "POST" : "GET", args);
    if (post) TMain::Post(args, status, callback, this);
    else TMain::Get(args, status, callback, this);
}

// ---- Settings page.

void TMainConfig::MakeSettingsPage() {
    auto* v = new QVBoxLayout(PageBody(IniTab));
    auto* note = Named<QLabel>(IniTab, "Label1");
    // At a large font the note is wider than a small screen: it wraps.
    note->setWordWrap(true);
    note->setText(QStr(alang_get(
        "Note - Changes made to values in bold will only take effect after the server is restarted.")));
    v->addWidget(note);
    auto* find_row = new QHBoxLayout;
    auto* find_label = Named<QLabel>(IniTab, "Label8");
    find_label->setText(QStr(alang_get("Find Setting:")));
    FindSetting = Named<QLineEdit>(IniTab, "FindSetting");
    FindSetting->setFixedWidth(249);
    IButton1 = Named<QPushButton>(IniTab, "IButton1");
    IButton1->setText(QStr(alang_get("Find")));
    find_row->addWidget(find_label);
    find_row->addWidget(FindSetting);
    find_row->addWidget(IButton1);
    find_row->addStretch(1);
    v->addLayout(find_row);
    // The header stands over the rows' columns, which the view cuts at its
    // right edge: it is cut there too, and asks no width of the window, which
    // at a large font would be wider than the screen. Its heads are placed
    // over the rows' columns by FitNameColumn, at the window's font.
    auto* header_row = new QWidget(IniTab);
    header_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    KeepDesignPixels(header_row);
    const char* const heads[] = {"Name", "Value", "Description"};
    for (int i = 0; i < 3; i++) {
        auto* l = new QLabel(QStr(alang_get(heads[i])), header_row);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        ini_heads[i] = l;
    }
    v->addWidget(header_row);
    IniSettingsScrollBox = Named<QScrollArea>(IniTab, "IniSettingsScrollBox");
    IniSettingsScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    IniSettingsScrollBox->verticalScrollBar()->setSingleStep(27);
    IniSettingsScrollBox->setWidgetResizable(false);
    rows_holder = new QWidget;
    rows_holder->setObjectName("IniSettingsRows");
    IniSettingsScrollBox->setWidget(rows_holder);
    IniSettingsScrollBox->viewport()->installEventFilter(this);
    v->addWidget(IniSettingsScrollBox, 1);
    full_ini_help = Named<QPlainTextEdit>(IniTab, "full_ini_help");
    full_ini_help->setReadOnly(true);
    full_ini_help->setFixedHeight(60);
    v->addWidget(full_ini_help);
    auto* buttons = new QHBoxLayout;
    SaveButton = Named<QPushButton>(IniTab, "SaveButton");
    SaveButton->setText(QStr(alang_get("&Save Ini Changes")));
    ReloadButton = Named<QPushButton>(IniTab, "ReloadButton");
    ReloadButton->setText(QStr(alang_get("&Reload Ini File")));
    ReloadButton->setToolTip(
        QStr(alang_get("If you have manually changed kestrumsvr.ini, click here to reload it from disk")));
    buttons->addWidget(SaveButton);
    buttons->addWidget(ReloadButton);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveValues(); });
    connect(ReloadButton, &QPushButton::clicked, this, [this] { LoadValues(true); });
    connect(IButton1, &QPushButton::clicked, this, [this] { DoFindSetting(); });
    connect(FindSetting, &QLineEdit::returnPressed, this, [this] { DoFindSetting(); });
}

void TMainConfig::SetHelp(const std::string& text) { full_ini_help->setPlainText(QStr(text)); }

void TMainConfig::SeIButtons(bool enable) {
    SaveButton->setEnabled(enable);
    ReloadButton->setEnabled(enable);
}

void TMainConfig::LoadValues(bool reload) {
    SetHelp(alang_get(kClickHelp) + "\r\n");
    SeIButtons(false);
    std::string args;
    AddArgs(args, reload ? "cmd_ini_reload" : "main_config");
    StatusText(status, alang_get("Loading current values"));
    Send(false, args, LoadCallBack);
}

void TMainConfig::LoadCallBack(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    ++w->replies;
    w->SeIButtons(true);
    w->IniSettingsScrollBox->hide();
    w->RemoveSettings();
    w->SetHelp(alang_get(kClickHelp) + "\r\n");
    if (!header.empty() && Success2(body, w->status)) {
        StatusText(w->status, "");
        settings_listing listing = ParseSettings(body);
        if (listing.help_set) w->SetHelp(listing.help);
        for (const ini_group& g : listing.groups) w->AddSetting(g);
    }
    w->FitNameColumn();
    w->rows_holder->resize(9999, static_cast<int>(w->settings.size()) * w->ScaleY(kRowHeight));
    w->IniSettingsScrollBox->show();
    w->FitDescriptions();
    w->settings_changed = false;
}

void TMainConfig::AddSetting(const ini_group& g) {
    INISETTING s;
    s.name = g.name;
    s.type = g.type;
    auto* row = new QWidget(rows_holder);
    row->setObjectName(QStr("row_" + g.name));
    row->setAutoFillBackground(true);
    s.row_panel = row;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    s.name_label = new QLabel(QStr(g.name), row);
    s.name_label->setObjectName(QStr("name_" + g.name));
    s.name_label->setToolTip(QStr(g.description));
    if (g.type == ini_separator) {
        QFont f = font();
        f.setBold(true);
        s.name_label->setFont(f);
        s.name_label->setFixedWidth(ScaleX(505));
        h->addWidget(s.name_label);
    } else {
        s.name_label->setFixedWidth(ScaleX(200));
        h->addWidget(s.name_label);
        auto* value_panel = new QWidget(row);
        value_panel->setFixedWidth(ScaleX(330));
        auto* vh = new QHBoxLayout(value_panel);
        vh->setContentsMargins(0, 0, 0, 0);
        if (g.type == ini_flag) {
            auto* check = new QCheckBox(value_panel);
            check->setChecked(!g.value.empty());
            connect(check, &QCheckBox::clicked, this, [this] { settings_changed = true; });
            s.value_control = check;
        } else {
            auto* edit = new QLineEdit(QStr(g.value), value_panel);
            if (g.type == ini_restart) {
                QFont f = font();
                f.setBold(true);
                edit->setFont(f);
                edit->setToolTip(
                    QStr(LangAnsiStringf("You must restart the %s server after modifying this value", CProgramName())));
            }
            if (g.type == ini_password) {
                edit->setEchoMode(QLineEdit::Password);
                // The save sends it under the setting's name: no request log shows it.
                MivraConsManager::AddSecretArgName(Encode(g.name));
            }
            connect(edit, &QLineEdit::textEdited, this, [this] { settings_changed = true; });
            s.value_control = edit;
        }
        s.value_control->setObjectName(QStr("value_" + g.name));
        vh->addWidget(s.value_control);
        h->addWidget(value_panel);
    }
    s.description_label = new QLabel(QStr(g.description), row);
    s.description_label->setObjectName(QStr("description_" + g.name));
    s.description_label->setToolTip(QStr(g.description));
    h->addWidget(s.description_label, 1);
    // The row is far wider than the view: what the description leaves goes past its end.
    h->addStretch(1);
    for (QLabel* l : {s.name_label, s.description_label}) {
        l->installEventFilter(this);
        l->setProperty("help_text", QStr(g.description));
    }
    // The rows come after the window took its font: their design pixels grow
    // with it here, as the header's did with the window.
    row->setGeometry(0, static_cast<int>(settings.size()) * ScaleY(kRowHeight), 9999, ScaleY(kRowHeight));
    row->show();
    settings.push_back(s);
}

void TMainConfig::FitDescriptions() {
    // The rows are wider than the view, which never scrolls sideways: each
    // description shows what fits up to the view's right edge, cut short
    // with "...", the whole of it in its tip and, on a click, the help box.
    const int right = IniSettingsScrollBox->viewport()->width();
    for (INISETTING& s : settings) {
        if (s.type == ini_separator) {
            // A section's title longer than the view at a large font is cut
            // the same way, the whole of it in its tip.
            QLabel* t = s.name_label;
            const QString title = QStr(s.name);
            const int margins = 2 * t->margin() + t->contentsMargins().left() + t->contentsMargins().right();
            const QString shown = t->fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, right - margins));
            t->setText(shown);
            t->setToolTip(shown == title ? t->property("help_text").toString() : title);
        }
        QLabel* l = s.description_label;
        // Right of the name and the value, of fixed widths side by side.
        const int x = s.type == ini_separator ? s.name_label->minimumWidth() : name_width + ScaleX(330);
        const int room = std::max(0, right - x);
        l->setMaximumWidth(room);
        const QString whole = l->property("help_text").toString();
        const int margins = 2 * l->margin() + l->contentsMargins().left() + l->contentsMargins().right();
        l->setText(l->fontMetrics().elidedText(whole, Qt::ElideRight, std::max(0, room - margins)));
    }
}

void TMainConfig::FitNameColumn() {
    // As wide as the design's 200 pixels grown with the font, or as the
    // widest name where that is wider: a name is read whole.
    int widest = ScaleX(200);
    for (const INISETTING& s : settings)
        if (s.type != ini_separator) widest = std::max(widest, s.name_label->sizeHint().width());
    name_width = widest;
    // A separator's title is as wide as the design's 505 grown, or its
    // text; FitDescriptions cuts it to the view again.
    for (const INISETTING& s : settings)
        if (s.type == ini_separator) s.name_label->setText(QStr(s.name));
    for (const INISETTING& s : settings)
        s.name_label->setFixedWidth(s.type == ini_separator ? std::max(ScaleX(505), s.name_label->sizeHint().width())
                                                            : widest);
    // The heads over the rows' columns, which start inside the view's frame.
    const int left = IniSettingsScrollBox->frameWidth();
    const int height = ini_heads[0]->sizeHint().height();
    ini_heads[0]->setGeometry(left, 0, widest, height);
    ini_heads[1]->setGeometry(left + widest, 0, ScaleX(330), height);
    ini_heads[2]->setGeometry(left + widest + ScaleX(330), 0, 9999, height);
    ini_heads[0]->parentWidget()->setFixedHeight(height);
    FitDescriptions();
}

void TMainConfig::RemoveSettings() {
    for (INISETTING& s : settings) delete s.row_panel;
    settings.clear();
}

void TMainConfig::SaveValues() {
    SeIButtons(false);
    std::vector<ini_value> values;
    for (const INISETTING& s : settings) {
        ini_value v;
        v.name = s.name;
        v.type = s.type;
        if (auto* e = qobject_cast<QLineEdit*>(s.value_control)) v.text = StdStr(e->text());
        if (auto* c = qobject_cast<QCheckBox*>(s.value_control)) v.checked = c->isChecked();
        values.push_back(v);
    }
    StatusText(status, alang_get("Saving Changes"));
    Send(true, SettingsSaveArgs(values), SaveCallBack);
}

void TMainConfig::SaveCallBack(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    w->SeIButtons(true);
    if (!header.empty() && Success2(body, w->status)) {
        LoadCallBack(context, header, body);
        StatusText(w->status, alang_get("Changes Saved"));
        w->settings_changed = false;
    } else {
        ++w->replies;
    }
}

std::vector<QWidget*> TMainConfig::Matches(const std::string& text) const {
    std::vector<QWidget*> hits;
    const QString t = QStr(text);
    auto match = [&](QWidget* w, const QString& shown) {
        if (w && !t.isEmpty() && shown.contains(t, Qt::CaseInsensitive)) hits.push_back(w);
    };
    for (const INISETTING& s : settings) {
        match(s.name_label, QStr(s.name));
        if (auto* e = qobject_cast<QLineEdit*>(s.value_control)) match(e, e->text());
        match(s.description_label, s.description_label->property("help_text").toString());
    }
    return hits;
}

void TMainConfig::DoFindSetting() {
    std::string text = StdStr(FindSetting->text());
    std::vector<QWidget*> hits = Matches(text);
    int i = SearchStep(Search(), text, static_cast<int>(hits.size()));
    if (i < 0) {
        StatusText(status, alang_get("No matching results"));
        return;
    }
    // Only down to the match's row: a row is far wider than the view, and
    // scrolling sideways to a description left the view without any row.
    QWidget* hit = hits[static_cast<size_t>(i)];
    const int y = hit->mapTo(rows_holder, QPoint(0, 0)).y();
    IniSettingsScrollBox->ensureVisible(0, y + hit->height() / 2, 0, ScaleY(kRowHeight));
    IniSettingsScrollBox->horizontalScrollBar()->setValue(0);
    IniSettingsScrollBox->repaint();
    StatusText(status, LangAnsiStringf("Match %d of %d", i + 1, static_cast<int>(hits.size())));
}

// ---- The one window.

TMainConfig* OpenMainConfig() {
    if (!the_window) {
        LogInfo("%s Main Config", CProgramName());
        the_window = new TMainConfig;
        if (local_prefs* block = TMain_Menu::LocalPrefsBlock())
            TMain::WindowSizeAndStateInit(the_window, block->admin_window);
    }
    // Registered with the controller, which asks the close query before it closes the window.
    if (TMain::OpenWindow(the_window) < 0) the_window->show();
    the_window->raise();
    return the_window;
}

TMainConfig* MainConfigIfMade() { return the_window.data(); }

void FreeMainConfig() { delete the_window.data(); }

}  // namespace cl::ui
