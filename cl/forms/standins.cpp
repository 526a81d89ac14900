// Stand-ins of the forms layer (see standins.h).
#include "forms/standins.h"

#include <QShortcut>

#include "core/standins.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/icons.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "core/folders.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/standins_looks.h"
#include "DComponents/TIForm.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QApplication>
#include <QPointer>
#include <memory>
#include <tuple>

namespace cl {

// ---- Until the login window lands.

namespace {
constexpr int kTrayImageCount = 4;

std::vector<QIcon> BuiltInTrayImages() {
    std::vector<QIcon> images;
    for (int n = 0; n < kTrayImageCount; n++) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(TrayBuiltInColour(n));
        images.emplace_back(QPixmap::fromImage(img));
    }
    return images;
}
}  // namespace

QColor TrayBuiltInColour(int n) {
    CL_FN_HERE();
    static const QColor colours[kTrayImageCount] = {Qt::green, Qt::yellow, Qt::gray, Qt::blue};
    return n >= 0 && n < kTrayImageCount ? colours[n] : QColor(Qt::black);
}

std::vector<QIcon>& TrayImages() {
    CL_FN_HERE();
    static std::vector<QIcon> images = BuiltInTrayImages();
    return images;
}

void TrayImagesReset() {
    CL_FN_HERE();
    TrayImages() = BuiltInTrayImages();
}

void StartUpIcons() {
    CL_FN_HERE();
    LoadIcons(false);
    LoadIcons(true);
}

// ---- Until the control package lands.

void ITabSheet::changeEvent(QEvent* e) {
    SeamControl::changeEvent(e);
    if (e->type() != QEvent::WindowTitleChange) return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            int i = tabs->indexOf(this);
            if (i >= 0) tabs->setTabText(i, windowTitle());
            return;
        }
}

IPageControl::IPageControl(QWidget* parent) : SeamControl(parent) {
    auto turn = [this](int step) {
        if (count() > 0) setCurrentIndex((currentIndex() + step + count()) % count());
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [turn] { turn(1); });
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [turn] { turn(-1); });
}

void IPageControl::AddPage(ITabSheet* page) {
    CL_FN_HERE();
    addTab(page, page->windowTitle());
}

ITabSheet* IPageControl::ActivePage() const { return qobject_cast<ITabSheet*>(currentWidget()); }

void IPageControl::SetActivePage(ITabSheet* page) {
    CL_FN_HERE();
    setCurrentWidget(page);
}

// ---- Until the foundation's list drawing lands.

void DrawArrow(QPainter& canvas, bool up, int x, int y, int size, TColor light, TColor dark) {
    const int h = size / 2;
    if (!Prefs().GetCheckByName("invert_sorting_arrows")) up = !up;
    const QPen pen = canvas.pen();
    auto line = [&](TColor c, int x0, int y0, int x1, int y1) {
        canvas.setPen(QColorOf(c));
        canvas.drawLine(x0, y0, x1, y1);
    };
    if (up) {
        line(light, x - h, y + h, x + h, y + h);
        line(light, x + h, y + h, x, y - h);
        line(dark, x, y - h, x - h, y + h);
    } else {
        line(dark, x + h, y - h, x - h, y - h);
        line(dark, x - h, y - h, x, y + h);
        line(light, x, y + h, x + h, y - h);
    }
    canvas.setPen(pen);
}

// ---- Until the preferences window lands.

namespace {
bool preferences_form_exists = false;
}

bool PreferencesFormExists() { return preferences_form_exists; }
void SetPreferencesFormExists(bool exists) { preferences_form_exists = exists; }
PreferencesFontsType& PreferencesFonts() {
    static PreferencesFontsType fonts;
    return fonts;
}

// ---- Until the find dialog lands.

std::vector<std::string>& FindDialogCalls() {
    static std::vector<std::string> calls;
    return calls;
}

std::vector<std::string>& SearchRepeatCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void MyFindDialog(QWidget* field) { FindDialogCalls().push_back(StdStr(field->objectName())); }
void SearchRepeat(QWidget* field) { SearchRepeatCalls().push_back(StdStr(field->objectName())); }

void SetDefaultsGeometryFrom(const QWidget* main, const QWidget* message_from) {
    CL_FN_HERE();
    TRect area = GetDesktopDimensions();
    prefs_geometry& g = DefaultsGeometry();
    g.left = area.Left;
    g.top = area.Top;
    g.right = area.Right;
    g.bottom = area.Bottom;
    g.main_width = main->width();
    g.main_height = main->height();
    g.message_from_height = message_from ? message_from->height() : 0;
}

// ---- Until the appearance module lands.

namespace {
std::function<void()> scheme_changed;

void SchemeChanged() {
    if (scheme_changed) scheme_changed();
}

// Each control is bound once; a later binding only replaces the callback.
bool Bind(QWidget* w) {
    if (w->property("cl_scheme_bound").toBool()) return false;
    w->setProperty("cl_scheme_bound", true);
    return true;
}
}  // namespace

void ColorSchemeSetComboBox(const ColorSchemeControls& c, std::function<void()> changed) {
    CL_FN_HERE();
    LooksCalls().scheme_boxes.push_back(c.ColorCombo1 ? StdStr(c.ColorCombo1->objectName()) : "");
    scheme_changed = std::move(changed);
    BackgroundImageType b = ColorSchemeGetBackgroundImage();
    auto check = [](ICheckBox* box, bool on) {
        if (!box) return;
        box->setChecked(on);
        if (Bind(box)) QObject::connect(box, &QCheckBox::clicked, box, SchemeChanged);
    };
    auto edit = [](IEdit* e, const std::string& text) {
        if (!e) return;
        e->setText(QStr(text));
        if (Bind(e)) QObject::connect(e, &QLineEdit::textEdited, e, SchemeChanged);
    };
    check(c.BackgroundImageCheckbox, b.on != 0);
    edit(c.BackgroundImageFileName, b.name);
    ICheckBox* flags[3] = {c.ImageAdjustCheckbox, c.ButtonImageCheckbox, c.TextAdjustCheckbox};
    IEdit* tints[3][3] = {{c.a_red, c.a_green, c.a_blue}, {c.bi_red, c.bi_green, c.bi_blue}, {c.t_red, c.t_green, c.t_blue}};
    for (int g = 0; g < 3; g++) {
        check(flags[g], b.adjust[g * 4] != 0);
        for (int i = 0; i < 3; i++) edit(tints[g][i], std::to_string(b.adjust[g * 4 + 1 + i]));
    }
    check(c.ApplyTextImage, b.apply_to_text);
    check(c.TileCheckbox, b.tile);
}

void ColorSchemeRestoreDefaultsConfirm(QWidget* owner) {
    CL_FN_HERE();
    LooksCalls().restore_defaults_confirms++;
    std::string text = alang_get("Are you sure you want to restore all the default color schemes? You will loose any "
                                 "schemes you have created or modified if you do.");
    if (!AskModalHook(ModalQuestion{"question", ProgramName(), text, ""}))
        QMessageBox::question(owner, QStr(ProgramName()), QStr(text), QMessageBox::Ok | QMessageBox::Cancel);
}

}  // namespace cl

// ==== c73a: stand-ins for the controller and the main window that the
// login window's sequence calls.

namespace cl {

namespace TMain {
namespace {
std::unique_ptr<MivraConsManager> manager;
// Forgotten when the page goes.
QPointer<QWidget> current_page;

void no_manager(RequestFn callback, void* context) {
    if (callback) callback(context, "", alang_get("Canceled"));
}
}  // namespace

void Get(const std::string& args, StatusBar* bar, RequestFn callback, void* context) {
    MivraConsManager* m = cons_manager();
    if (!m) return no_manager(callback, context);
    m->Get(m->GetMainHid(), args, bar, {callback, context});
}

void Get2(const std::string& args, StatusBar* bar, StatusFn callback, void* context) {
    MivraConsManager* m = cons_manager();
    if (!m) {
        if (callback) callback(context, bar, "", alang_get("Canceled"));
        return;
    }
    m->Get2(m->GetMainHid(), args, bar, {callback, context});
}

void GetData(const std::string& path, StatusBar* bar, RequestFn callback, void* context) {
    MivraConsManager* m = cons_manager();
    if (!m) return no_manager(callback, context);
    m->GetData(m->GetMainHid(), path, bar, {callback, context});
}

void LoginAndListen(const std::string& user, const std::string& password, int state, int reject, StatusBar* bar) {
    CL_FN_HERE();
    MivraConsManager* m = cons_manager();
    if (!m) return;
    m->SetLoginData(user, password, state, reject);
    m->available_for_online_support = TLogin::self().AvailableForOnlineSupport;
    m->MessageListen(bar, {}, {}, {}, {});
}

void RegisterStatus(StatusBar* bar) {
    if (!bar) return;
    int half = bar->width() / 2;
    bar->Panels().assign(2, StatusBar::Panel{"", half});
    bar->Tag = -1;
    bar->update();
}

void SetActivePage(QWidget* form) { current_page = form; }
QWidget* GetCurrentPage() { return current_page; }

void OpenWindow(QWidget* form) {
    if (!form) return;
    form->show();
    form->raise();
    form->activateWindow();
}

void WindowSizeAndStateInit(QWidget* form, const window_placement& p) {
    if (!form) return;
    if (p.width > 0 && p.height > 0) form->setGeometry(p.left, p.top, p.width, p.height);
}

void RestoreApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isMinimized()) w->showNormal();
}

int ShowOKCancel(QWidget* parent, const std::string& title, const std::string& text, const std::string& yes,
                 const std::string& no) {
    if (auto answer = AskModalHook(ModalQuestion{"question", title, text, ""})) return answer->result == 1 ? 1 : 2;
    QMessageBox box(QMessageBox::Question, QStr(title), QStr(text), QMessageBox::NoButton, parent);
    QAbstractButton* first = box.addButton(QStr(yes), QMessageBox::AcceptRole);
    box.addButton(QStr(no), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == first ? 1 : 2;
}

std::string GetMainHostPort() {
    MivraConsManager* m = cons_manager();
    if (!m) return "";
    return m->main_host.host + ":" + std::to_string(m->main_host.port);
}

bool ImageCacheLookup(const std::string&, int) { return false; }
void ImageCacheAdd(const std::string&, int, const std::string&, const std::string&) {}

void MakeConsManager(const MivraHostCall& call) {
    CL_FN_HERE();
    manager.reset();
    manager = std::make_unique<MivraConsManager>(&call.proxy, call.host, call.port, call.settings);
}

void FreeConsManager() { manager.reset(); }
}  // namespace TMain

namespace {
std::vector<int> task_bar_states;
}
void SetTaskBar(int show) { task_bar_states.push_back(show); }
std::vector<int>& TaskBarStates() { return task_bar_states; }

namespace TLogin {
bool MyApplicationActive() { return QApplication::activeWindow() != nullptr; }
}  // namespace TLogin

TMain_MenuStandIn::TMain_MenuStandIn(QWidget* parent) : QWidget(parent) {
    setObjectName("Main_Menu");
    resize(350, 550);
    status = new StatusBar(this);
    status->setObjectName("status");
    status->setGeometry(0, 550 - 19, 350, 19);
    int y = 8;
    for (auto [button, name, caption] :
         {std::tuple{&SearchGroupsButton, "SearchGroupsButton", "Search Groups"},
          std::tuple{&FindGroupButton, "FindGroupButton", "Find Group"},
          std::tuple{&RefreshGroupLisIButton, "RefreshGroupLisIButton", "Refresh"},
          std::tuple{&FindUserButton, "FindUserButton", "Find User"}}) {
        *button = new QPushButton(QStr(alang_get(caption)), this);
        (*button)->setObjectName(name);
        (*button)->setGeometry(8, y, 120, 25);
        y += 31;
    }
}

namespace {
std::unique_ptr<TMain_MenuStandIn> main_menu;
}

TMain_MenuStandIn* Main_Menu() {
    if (!main_menu) main_menu = std::make_unique<TMain_MenuStandIn>();
    return main_menu.get();
}
void FreeMain_Menu() { main_menu.reset(); }

}  // namespace cl
