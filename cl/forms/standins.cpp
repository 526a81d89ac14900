// Stand-ins of the forms layer (see standins.h).
#include "forms/standins.h"

#include <QAction>
#include <QKeySequence>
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
#include "net/MivraConsManager.h"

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

// ==== Stand-ins for the controller's windows (h-73b block).

std::vector<std::string>& WindowCalls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace {
std::string n(long long v) { return std::to_string(v); }
std::string ids(const user& u) { return n(u.hid) + ":" + n(u.uid); }
void Call(const std::string& call) { WindowCalls().push_back(call); }
}  // namespace

void TChatExample::AddMessage(const message& m) {
    last_message = m;
    Call("AddMessage(" + n(m.mid) + "," + ids(m.from) + ":" + m.from.display + "," + m.body + ")");
}
void TChatExample::SetUserIdle(const user& u, int idle) { Call("SetUserIdle(" + ids(u) + "," + n(idle) + ")"); }
void TChatExample::AddUser(const user& u) { Call("AddUser(" + ids(u) + ":" + u.display + ")"); }
void TChatExample::RemoveUser(const user& u) { Call("RemoveUser(" + ids(u) + ")"); }
void TChatExample::CheckUsersBegin() { Call("CheckUsersBegin"); }
void TChatExample::CheckUsersEnd() { Call("CheckUsersEnd"); }
void TChatExample::SetNeedEncryption() { Call("SetNeedEncryption"); }
void TChatExample::ChatFailure(const std::string& text) { Call("ChatFailure(" + text + ")"); }
void TChatExample::SetCanMod(bool on) { Call("SetCanMod(" + n(on) + ")"); }
void TChatExample::SetMaxFileSize(int bytes) { Call("SetMaxFileSize(" + n(bytes) + ")"); }
void TChatExample::SetCanAdd(bool on) { Call("SetCanAdd(" + n(on) + ")"); }
void TChatExample::SetCanPost(bool on) { Call("SetCanPost(" + n(on) + ")"); }
void TChatExample::SetIntro(const std::string& text) { Call("SetIntro(" + text + ")"); }
void TChatExample::SetConnected(bool on) {
    connected = on;
    Call("SetConnected(" + n(on) + ")");
}
void TChatExample::SetCanModerate(bool on) { Call("SetCanModerate(" + n(on) + ")"); }
void TChatExample::SetIsEncrypted(bool on) { Call("SetIsEncrypted(" + n(on) + ")"); }
void TChatExample::ReconnectToGroup() {
    reconnecting = true;
    Call("ReconnectToGroup(" + n(hid) + "," + n(gid) + ")");
}

void TTalk::AddMessageHim(int line, const std::string& text) { Call("AddMessageHim(" + n(line) + "," + text + ")"); }
void TTalk::AddMessageMe(int line, const std::string& text) { Call("AddMessageMe(" + n(line) + "," + text + ")"); }
void TTalk::ClearMessages() { Call("ClearMessages"); }
void TTalk::TalkFailure(const std::string& text) { Call("TalkFailure(" + text + ")"); }
void TTalk::AddMessageHimSaying(const std::string& text) { Call("AddMessageHimSaying(" + text + ")"); }
void TTalk::AddMessageMeSaying(const std::string& text) { Call("AddMessageMeSaying(" + text + ")"); }
void TTalk::SetConnected(bool on) {
    connected = on;
    Call("SetConnected(" + n(on) + ")");
}
void TTalk::ReconnectToTalk() {
    reconnecting = true;
    Call("ReconnectToTalk(" + n(hid) + "," + n(tid) + ")");
}
TKSStatus::TKSStatus(QWidget* parent) : TForm(parent) {
    setObjectName("KSStatus");
    SetClientSize(300, 60);
    status = new StatusBar(this);
    status->setObjectName("status");
    status->setGeometry(0, 41, 300, 19);
}

namespace TMain {
void NewTalkWindow(int hid, int tid, const user& u) {
    Call("NewTalkWindow(" + n(hid) + "," + n(tid) + "," + ids(u) + ":" + u.display + ")");
}
}  // namespace TMain

namespace TMain_Menu {
bool UpdateLastContacted(const user&) { return false; }
void PutFriendsInListsNow() { Call("PutFriendsInListsNow"); }

void ListenFailure(bool special, const std::string& text) {
    LogStep("ListenFailure(%d) %d bytes", special, static_cast<int>(text.size()));
    if (AskModalHook(ModalQuestion{"notice", ProgramName(), text, ""})) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStr(ProgramName()), QStr(text), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
}  // namespace TMain_Menu
// ==== end h-73b block

}  // namespace cl

// ==== c73a: stand-ins for the controller and the main window that the
// login window's sequence calls.

namespace cl {

namespace TMain {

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

bool ImageCacheLookup(const std::string&, int) { return false; }
void ImageCacheAdd(const std::string&, int, const std::string&, const std::string&) {}
}  // namespace TMain

TMain_MenuStandIn::TMain_MenuStandIn() {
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
    Logout1 = new QAction(QStr(alang_get("Logout")), this);
    Logout1->setObjectName("Logout1");
    Logout1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    Exit1 = new QAction(QStr(alang_get("Exit")), this);
    Exit1->setObjectName("Exit1");
    for (QAction* a : {Logout1, Exit1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(Logout1, &QAction::triggered, this, [] {
        if (main_window_commands().logout) main_window_commands().logout();
    });
    connect(Exit1, &QAction::triggered, this, [] {
        if (main_window_commands().quit) main_window_commands().quit();
    });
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

// ==== c74a: stand-ins for the main window, the message cache and the must-do queue.
namespace cl {
MainWindowCommands& main_window_commands() {
    static MainWindowCommands commands;
    return commands;
}
namespace TMain_Menu {
void SavePrefs() {}
void IdleListenStop() {}
void DisplayNewMessage() {}
bool IsIdle() { return false; }
bool signing_off = false;
}  // namespace TMain_Menu
void MessageCacheClear() {}
void InfoFileWrite() {}
namespace TMain {
void MustDoFlush(std::function<void()> then) {
    if (then) then();
}
}  // namespace TMain
}  // namespace cl
// ==== end c74a block
