#include "ui/tray/ToolWindow.h"
#include "forms/qtext.h"
#include "ui/main/MivraMainHelp.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/placement.h"
#include "forms/states.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "platform/system.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace cl::ui {

namespace {

TDToolWindow* the_window = nullptr;

constexpr const char* kNewMessageHint =
    "Right click to show a popup list of your friends. Hold down Ctrl to show online users only. Hold down shift "
    "to show recently contacted friends only";
constexpr const char* kDockHint =
    "Dock this window to the desktop so that other maximized windows don't overlap with this one. Right click to "
    "hide this checkbox";

}  // namespace

TToolPaintBox::TToolPaintBox(QWidget* parent) : QWidget(parent) {}

void TToolPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (OnPaint) OnPaint(p);
}

void TToolPaintBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && OnRightDown) OnRightDown();
}

void TToolPaintBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

TDToolWindow::TDToolWindow(QWidget* parent) : TIForm(parent), dock_(platform::desktop()) {
    setObjectName("DToolWindow");
    setWindowTitle("DToolWindow");
    // A tool window: no task-bar button and no owner among the client's windows.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetSizeable(true);
    // Its place is its docking's: the edge it keeps, or where it was left.
    FitWhenFramed = false;
    resize(297, 255);
    ButtonPanel = MakeControl<IPanel>(this, "ButtonPanel", 0, 207, 289, 21);
    SetAlign(ButtonPanel, alBottom);
    PaintBoxPanel = MakeControl<IPanel>(ButtonPanel, "PaintBoxPanel", 277, 0, 12, 21);
    SetAlign(PaintBoxPanel, alRight);
    Panel2 = MakeControl<IPanel>(ButtonPanel, "Panel2", 0, 0, 277, 21);
    SetAlign(Panel2, alClient);
    NewMessageButton = MakeControl<IButton>(Panel2, "NewMessageButton", 0, 0, 97, 21);
    SetCaption(NewMessageButton, "New Message");
    MenuButton = MakeControl<IButton>(Panel2, "MenuButton", 105, 0, 49, 21);
    SetCaption(MenuButton, "Main");
    PaintBox2 = MakeControl<TToolPaintBox>(PaintBoxPanel, "PaintBox2", 0, 10, 12, 11);
    SetAlign(PaintBox2, alBottom);
    PaintBox1 = MakeControl<TToolPaintBox>(PaintBoxPanel, "PaintBox1", 0, 0, 12, 10);
    SetAlign(PaintBox1, alClient);
    Panel1 = MakeControl<IPanel>(this, "Panel1", 0, 0, 289, 207);
    SetAlign(Panel1, alClient);
    CheckboxWindowPanel = MakeControl<IPanel>(Panel1, "CheckboxWindowPanel", 0, 173, 289, 34);
    SetAlign(CheckboxWindowPanel, alBottom);
    CheckboxFriendsPanel = MakeControl<IPanel>(Panel1, "CheckboxFriendsPanel", 0, 139, 289, 34);
    SetAlign(CheckboxFriendsPanel, alBottom);
    friends = MakeControl<IListBox>(Panel1, "friends", 0, 0, 289, 139);
    SetAlign(friends, alClient);
    friends->ItemHeight = 13;
    friends->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OnlineCheckbox = MakeControl<ICheckBox>(CheckboxFriendsPanel, "OnlineCheckbox", 0, 0, 290, 17);
    RecentCheckbox = MakeControl<ICheckBox>(CheckboxFriendsPanel, "RecentCheckbox", 0, 17, 290, 17);
    KeepOnTop = MakeControl<ICheckBox>(CheckboxWindowPanel, "KeepOnTop", 0, 0, 290, 17);
    DockToDesktop = MakeControl<ICheckBox>(CheckboxWindowPanel, "DockToDesktop", 0, 17, 290, 17);
    for (QWidget* c : {OnlineCheckbox, RecentCheckbox, KeepOnTop, DockToDesktop}) SetAnchors(c, akLeft | akTop | akRight);
    SetCaption(OnlineCheckbox, "Online friends only");
    SetCaption(RecentCheckbox, "Recently contacted only");
    SetCaption(KeepOnTop, "Keep this window on top");
    SetCaption(DockToDesktop, "Dock to desktop");
    connect(NewMessageButton, &QAbstractButton::clicked, this, [this] { NewMessageButtonClick(); });
    connect(MenuButton, &QAbstractButton::clicked, this, [this] { MenuButtonClick(); });
    connect(OnlineCheckbox, &QAbstractButton::clicked, this, [this] { OnlineCheckboxClick(); });
    connect(RecentCheckbox, &QAbstractButton::clicked, this, [this] { RecentCheckboxClick(); });
    connect(KeepOnTop, &QAbstractButton::clicked, this, [this] { KeepOnTopClick(); });
    connect(DockToDesktop, &QAbstractButton::clicked, this, [this] { DockToDesktopClick(); });

    PaintBox1->OnPaint = [this](QPainter& p) { PaintArrow(p); };
    PaintBox1->OnClick = [this] { FlipExpanded(); };
    PaintBox2->OnPaint = [this](QPainter& p) { PaintHelpOrClose(p); };
    PaintBox2->OnClick = [this] { PaintBox2Click(); };
    PaintBox1->OnRightDown = PaintBox2->OnRightDown = [this] { RightClickPopup(); };
    // The drag: presses, moves and releases of these controls move a captionless window.
    for (QWidget* c : std::initializer_list<QWidget*>{ButtonPanel, Panel2, NewMessageButton, MenuButton, OnlineCheckbox,
                                                      RecentCheckbox, KeepOnTop, DockToDesktop, friends->viewport(),
                                                      CheckboxFriendsPanel})
        c->installEventFilter(this);

    // Its states said again at each map, and its edge taken again once framed.
    WindowPlace* place = WindowPlace::Of(this);
    place->OnMapped = [this] {
        if (on) platform::desktop().set_skip_taskbar(NativeId(), true);
    };
    place->OnFramed = [this] { PlaceBarAgain(); };
    // Its frame known before it first shows, where it docks by that frame.
    place->RequestFrame();
    dock_.set_bounds = [this](const ToolBounds& b) { SetBoundsChanging(b.left, b.top, b.width, b.height); };
    dock_.on_top = [this] { return Placement().tool_on_top != 0; };
    dock_.keep_on_top_click = [this] {
        if (changing) return;  // the handler's own rule: not while the window changes itself
        KeepOnTop->setChecked(true);
        KeepOnTopClick();
    };

    second_ = new QTimer(this);
    second_->setInterval(1000);
    connect(second_, &QTimer::timeout, this, [this] { EverySecond(); });
    second_->start();

    KestrumFormCreate(this, true);
    setAcceptDrops(true);
    DoLang(1);
    BuildOptions();
    ConnectFriendsList();
    dock_.WindowManagerChanged();  // the first reading
    lang_window_ = LangWindowAdd(LangWindowKind::kToolWindow, [this] { DoLang(0); });
}

TDToolWindow::~TDToolWindow() {
    LangWindowRemove(lang_window_);
    if (docked) platform::desktop().clear_strut(NativeId());
    if (Main_MenuExists() && Main_Menu()->tool_list == friends) Main_Menu()->AttachToolList(nullptr, nullptr);
}

local_prefs& TDToolWindow::Placement() {
    static local_prefs none;
    if (TMain_MenuForm* m = Main_Menu()) return m->LocalPrefs;
    return none;
}

std::uint64_t TDToolWindow::NativeId() {
    // The platform window's own id: changing the flags (on top or not) makes it anew.
    winId();
    QWindow* w = windowHandle();
    return w ? static_cast<std::uint64_t>(w->winId()) : 0;
}

QMargins TDToolWindow::Frame() const { return WindowPlace::FrameOf(this); }

ToolBounds TDToolWindow::Bounds() const {
    const QRect f = geometry().marginsAdded(Frame());
    return {f.x(), f.y(), f.width(), f.height()};
}

void TDToolWindow::SetBoundsChanging(int left, int top, int width, int height) {
    changing++;
    // Outer bounds: the frame's part is taken off the client size.
    const QMargins m = Frame();
    int fw = m.left() + m.right(), fh = m.top() + m.bottom();
    // The client area inside that frame: the window manager frames a window
    // around its client area where it stands. Before the frame is told it
    // has none; the dock places it again once it is (OnFramed).
    WindowPlace::Of(this)->Put(QPoint(left, top), QSize(std::max(1, width - fw), std::max(1, height - fh)));
    changing--;
}

bool TDToolWindow::Framed() {
    // Mapped anew (shown again, and its flags changed by the on-top choice),
    // the window is framed by the window manager before the frame stands
    // where it was asked to be: Qt read the place meanwhile from the frame
    // not yet placed, at the screen's corner, and told it once the frame had
    // been put back at the right edge, where a docked window taken by that
    // centre went to the left edge. Its place counts once its frame is told
    // and the X server has it where Qt does.
    if (WindowPlace::Of(this)->state() < WindowPlace::State::framed) return false;
    platform::Desktop& d = platform::desktop();
    const std::uint64_t id = NativeId();
    if (!d.window_shown(id)) return false;
    const std::optional<platform::WindowRect> r = d.window_rect(id);
    return !r || (r->left == geometry().x() && r->top == geometry().y());
}

void TDToolWindow::TakeDockState(const char* why) {
    // Where the window stood when it took an edge: the edge follows its centre.
    if (dock_.docked && (!docked || edge != dock_.edge)) {
        const ToolBounds b = dock_.bounds;
        const platform::WindowRect w = dock_.Area();
        const QRect g = geometry(), f = frameGeometry();
        LogDebug("Tool window docks %s (%s): at %d,%d %dx%d, window %d,%d %dx%d, frame %d,%d %dx%d, area %d-%d",
                 dock_.edge == 2 ? "right" : "left", why, b.left, b.top, b.width, b.height, g.x(), g.y(), g.width(),
                 g.height(), f.x(), f.y(), f.width(), f.height(), w.left, w.right);
    }
    docked = dock_.docked;
    edge = dock_.edge;
    fullscreen_app = dock_.fullscreen_app;
}

void TDToolWindow::Relayout() {
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ButtonPanel),
                       static_cast<QWidget*>(PaintBoxPanel), static_cast<QWidget*>(Panel1)})
        AlignChildren(w);
    // The check boxes span their panels, as anchored left and right: the
    // panels follow the window's width, and a box past a panel's edge is cut.
    for (QWidget* c : {OnlineCheckbox, RecentCheckbox, KeepOnTop, DockToDesktop})
        c->resize(std::max(0, c->parentWidget()->width() - c->x()), c->height());
}

void TDToolWindow::DoLang(int) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    MenuButton->setToolTip(QStr(
        LangAnsiStringf("Left click to view the main %s window. Right click to view a popup menu", CProgramName())));
    SetCaption(MenuButton, alang_get("Main"));
    NewMessageButton->setToolTip(QStr(alang_get(kNewMessageHint)));
    SetCaption(NewMessageButton, alang_get("New Message"));
    OnlineCheckbox->setToolTip(QStr(alang_get("Right click for checkbox options")));
    SetCaption(OnlineCheckbox, alang_get("Online friends only"));
    SetCaption(RecentCheckbox, alang_get("Recently contacted only"));
    KeepOnTop->setToolTip(QStr(alang_get("Right click to hide this checkbox")));
    SetCaption(KeepOnTop, alang_get("Keep this window on top"));
    DockToDesktop->setToolTip(QStr(alang_get(kDockHint)));
    SetCaption(DockToDesktop, alang_get("Dock to desktop"));
    ControlsAlign({NewMessageButton, MenuButton});
    // Rows and buttons as high as the font needs (21 and 13 at the forms' own).
    for (IButton* b : {NewMessageButton, MenuButton}) b->resize(b->width(), FontRowHeight(b, 21));
    FixItemHeight(friends);
    ButtonPanel->resize(ButtonPanel->width(), NewMessageButton->height());
    CheckboxFriendsPanel->resize(CheckboxFriendsPanel->width(), 2 * OnlineCheckbox->height());
    CheckboxWindowPanel->resize(CheckboxWindowPanel->width(), 2 * OnlineCheckbox->height());
    Relayout();
    FitCheckBoxes();
}

// A larger font than the window was sized at: it grows to its check boxes'
// captions, from the screen's edge where it is docked, and keeps that width
// as its least.
void TDToolWindow::FitCheckBoxes() {
    if (!on || !isVisible() || changing) return;
    // The client width each caption needs from where its box stands.
    int need = 0;
    for (QWidget* c : {OnlineCheckbox, RecentCheckbox, KeepOnTop, DockToDesktop})
        need = std::max(need, c->mapTo(this, QPoint(0, 0)).x() + CheckBoxWidth(c));
    // Grown before the least width is set: that alone widens the window to
    // the right, past the screen's edge where it is docked there.
    if (const int grow = need - width(); grow > 0) {
        const ToolBounds b = Bounds();
        SetBoundsChanging(docked && edge == 2 ? b.left - grow : b.left, b.top, b.width + grow, b.height);
        dock_.bounds = Bounds();
        PlaceBarAgain();
    }
    // No narrower either, placed by the dock or sized by the person.
    setMinimumWidth(need);
}

void TDToolWindow::SetOn(bool value) {
    setWindowTitle(QStr(ProgramName() + " - " + OwnUser().display));
    on = value;
    local_prefs& p = Placement();
    if (value) {
        DoLang(0);
        lowerhalf = p.tool_lower_half != 0;
        changing++;
        const QMargins m = Frame();
        const int fw = m.left() + m.right();
        // Wide enough for its buttons and for its check boxes' captions at
        // the window's font, until the person sizes it.
        int width = MenuButton->x() + MenuButton->width() + PaintBoxPanel->width() + 15;
        for (QWidget* c : {OnlineCheckbox, RecentCheckbox, KeepOnTop, DockToDesktop})
            width = std::max(width, CheckBoxWidth(c) + fw);
        if (p.tool_width) width = p.tool_width;
        CheckExpanded();
        // Its frame's corner where it was left, at that width.
        SetBoundsChanging(p.tool_left, p.tool_top, width, Bounds().height);
        dock_.bounds = Bounds();
        CheckPrefsFetch();
        CheckPrefs();
        FitOnScreen();
        PanelCheckSize();
        changing--;
    } else {
        DockCheck(false);
    }
    changing++;
    setVisible(value);
    changing--;
    if (value && p.tool_on_top) MakeTopMost(this, true);
    else MakeNotTopMost(this);
    if (value) KeepOffTaskBar();
    FitCheckBoxes();
}

void TDToolWindow::KeepOffTaskBar() {
    // Said again at each map too (OnMapped): showing again, as the on-top
    // changes do, writes the window's states anew.
    platform::desktop().set_skip_taskbar(NativeId(), true);
}

void TDToolWindow::PlaceBarAgain() {
    if (!docked || !isVisible() || !Framed()) return;
    // The new native window holds the strut; the frame, told once mapped, is in the outer size.
    dock_.window = NativeId();
    dock_.bounds = Bounds();
    const QMargins m = Frame();
    LogDebug("Tool window placed again by its frame %d,%d,%d,%d from %d,%d %dx%d", m.left(), m.top(), m.right(),
             m.bottom(), dock_.bounds.left, dock_.bounds.top, dock_.bounds.width, dock_.bounds.height);
    platform::WindowRect w = dock_.Area();
    dock_.DockPosCheck(w.left, w.top, w.right, w.bottom);
    TakeDockState("placed again");
}

void TDToolWindow::InitNow() {
    local_prefs& p = Placement();
    if (p.tool_show == 2) p.tool_show = Prefs().default_show_quick_message_window ? 1 : 0;
    SetOn(p.tool_show != 0);
}

void TDToolWindow::MakeVisible() {
    local_prefs& p = Placement();
    if (isVisible()) {
        MakeTopMost(this, true);
        if (!p.tool_on_top) MakeNotTopMost(this);
        KeepOffTaskBar();
        FitOnScreen();
        return;
    }
    SetOn(true);
    p.tool_show = 1;
    MakeTopMost(this, true);
    if (!p.tool_on_top) MakeNotTopMost(this);
    KeepOffTaskBar();
}

void TDToolWindow::FlipShow() {
    bool s = IsShowing();
    Placement().tool_show = s ? 0 : 1;
    if (s) SetOn(false);
    else MakeVisible();
}

bool TDToolWindow::IsShowing() { return IsWindowUnobscured(this); }

void TDToolWindow::Logout() { SetOn(false); }

void TDToolWindow::EverySecond() {
    if (dock_.WindowManagerChanged()) ExplorerRestart();
    switch (dock_.FullScreenCheck()) {
    case 1:
        if (isVisible() && Placement().tool_on_top) {
            platform::desktop().set_above(NativeId(), false);
            lower();
        }
        break;
    case 2:
        if (isVisible() && Placement().tool_on_top) platform::desktop().set_above(NativeId(), true);
        break;
    default: break;
    }
    TakeDockState("tick");
    if (!isVisible() || !Placement().tool_on_top || docked) return;
    TRect w = GetDesktopDimensions();
    ToolBounds b = Bounds();
    // Above again, as the window is: its flags stay (setting them would show it anew).
    if (b.top < w.Top || b.left < w.Left || b.top + b.height > w.Bottom || b.left + b.width > w.Right)
        platform::desktop().set_above(NativeId(), true);
}

void TDToolWindow::SavePrefs() {
    if (changing || !isVisible()) return;
    local_prefs& p = Placement();
    ToolBounds b = Bounds();
    p.tool_top = b.top;
    p.tool_left = b.left;
    p.tool_width = b.width;
    if (p.tool_expanded) p.tool_height = b.height;
}

void TDToolWindow::FormClose() {
    if (changing) return;
    SavePrefs();
    if (TMainForm* m = Main()) m->FocusNoWindowAfterNextHide();
    Placement().tool_show = 0;
    if (TMain_MenuForm* m = Main_Menu()) m->FloatingWindowButton->setVisible(true);
    SetOn(false);
}

void TDToolWindow::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

void TDToolWindow::SetAligns(TAlign align) {
    for (QWidget* w : {static_cast<QWidget*>(ButtonPanel), static_cast<QWidget*>(CheckboxWindowPanel),
                       static_cast<QWidget*>(CheckboxFriendsPanel)})
        SetAlign(w, align);
    Relayout();
}

void TDToolWindow::CheckExpanded() {
    local_prefs& p = Placement();
    is_expanded = p.tool_expanded != 0;
    dock_.is_expanded = is_expanded;
    if (Main_MenuExists()) Main_Menu()->tool_window_expanded = is_expanded;  // files dropped on its list
    ToolBounds b = Bounds();
    int dy;
    if (is_expanded) {
        SetAligns(lowerhalf ? alBottom : alTop);
        int h = p.tool_height == -100 ? 100 : p.tool_height;
        dy = h - b.height;
    } else {
        dy = ButtonPanel->height() + (b.height - geometry().height()) - b.height;
    }
    int top = lowerhalf ? b.top - dy : b.top;
    SetBoundsChanging(b.left, top, b.width, b.height + dy);
    dock_.bounds = Bounds();
    Panel1->setVisible(is_expanded);
}

void TDToolWindow::FlipExpanded() {
    local_prefs& p = Placement();
    p.tool_expanded = p.tool_expanded ? 0 : 1;
    changing++;
    CheckExpanded();
    changing--;
    if (docked) {
        platform::WindowRect w = dock_.Area();
        dock_.DockPosCheck(w.left, w.top, w.right, w.bottom);
    }
    PaintBox1->update();
}

bool TDToolWindow::IsLowerHalf(const ToolBounds* at) {
    TRect w = GetDesktopDimensions();
    const ToolBounds b = at ? *at : Bounds();
    lowerhalf = ToolIsLowerHalf(b.top, b.height, {w.Left, w.Top, w.Right, w.Bottom});
    return lowerhalf;
}

void TDToolWindow::CheckLowerChanged(const ToolBounds* at) {
    bool before = lowerhalf;
    if (IsLowerHalf(at) == before) return;
    Placement().tool_lower_half = lowerhalf ? 1 : 0;
    changing++;
    CheckExpanded();
    changing--;
    PaintBox1->update();
}

void TDToolWindow::moveEvent(QMoveEvent* e) {
    TIForm::moveEvent(e);
    if (!isVisible() || changing || dock_.changing) return;
    if (docked) {
        if (!Framed()) return;
        // A move of a docked window: back to its edge, the bar following. The
        // half is that of where it goes back to: X tells a move before the
        // window is put back, and while its frame is not yet known.
        ToolBounds want = dock_.PosChanging(Bounds());
        CheckLowerChanged(&want);
        dock_.PosChanged(want);
        TakeDockState("moved");
    } else {
        CheckLowerChanged();
        dock_.bounds = Bounds();
    }
}

void TDToolWindow::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    if (!changing && !Placement().tool_expanded) {
        // A collapsed window changes only in width.
        int h = ButtonPanel->height();
        if (height() != h) {
            const ToolBounds b = Bounds();
            SetBoundsChanging(b.left, b.top, b.width, b.height - height() + h);
        }
    }
    Relayout();
    PanelCheckSize();
    friends->update();
}

void TDToolWindow::FitOnScreen() {
    if (docked) return;
    if (Placement().tool_on_top && Placement().tool_top != 10000 && y() != 10000) FitToScreen(this);
    else FitToDesktop2(this);
    dock_.bounds = Bounds();
}

void TDToolWindow::PanelCheckSize() {
    int w = Panel2->width();
    int space = ToolButtonSpace(w);
    int a = w - 2 * space;
    std::string t1 = alang_get("New Message"), t2 = alang_get("Main");
    auto w_new = [this](const std::string& s) { return TextWidth(NewMessageButton, NewMessageButton->font(), s) + 15; };
    auto w_main = [this](const std::string& s) { return TextWidth(MenuButton, MenuButton->font(), s) + 15; };
    int b1, b2;
    ToolButtonTargets(a, w_new(t1), w_main(t2), b1, b2);
    t1 = ToolFitCaption(t1, b1, w_new);
    t2 = ToolFitCaption(t2, b2, w_main);
    SetCaption(NewMessageButton, t1);
    NewMessageButton->resize(b1, NewMessageButton->height());
    SetCaption(MenuButton, t2);
    MenuButton->setGeometry(NewMessageButton->x() + b1 + space, MenuButton->y(), b2, MenuButton->height());
}

void TDToolWindow::DockCheck(bool dock) {
    dock_.window = NativeId();
    dock_.bounds = Bounds();
    dock_.is_expanded = is_expanded;
    // Not raised here: switching on "Keep this window on top" runs only outside the window's own changes.
    dock_.DockCheck(dock);
    TakeDockState("docked");
}

void TDToolWindow::ExplorerRestart() {
    dock_.window = NativeId();
    changing++;
    dock_.ExplorerRestart();
    changing--;
    TakeDockState("window manager restarted");
}

void TDToolWindow::PaintArrow(QPainter& p) {
    int w = PaintBox1->width(), h = PaintBox1->height() / 2, cx = w / 2, s = std::min(cx, h);
    QRect r(0, h - s, w, 2 * s);
    p.fillRect(r, palette().color(QPalette::Button));
    p.setPen(Qt::gray);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    bool a = lowerhalf != (Placement().tool_expanded != 0);
    DrawArrow(p, a, cx, h, s, clWhite, clGray);
}

void TDToolWindow::PaintHelpOrClose(QPainter& p) {
    int h = PaintBox2->height(), hh = h / 2, r = std::min(hh, 6), r2 = hh + h % 2, cx = PaintBox2->width() / 2,
        y = hh - r;
    QRect box(0, hh - r, PaintBox2->width(), r + r2);
    p.fillRect(box, palette().color(QPalette::Button));
    p.setPen(Qt::gray);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ButtonText));
    if (Prefs().tool_show_caption) {
        const QPoint q[] = {{cx - 2, y + 2}, {cx - 1, y + 1}, {cx, y + 1}, {cx + 1, y + 2},
                            {cx + 1, y + 3}, {cx, y + 4},     {cx, y + 5}};
        p.drawPolyline(q, 7);
        p.drawLine(cx, y + 6, cx, y + 7);
    } else {
        int a = r - 2, b = r2 - 2;
        p.drawLine(cx - a, hh - a, cx + b, hh + b);
        p.drawLine(cx + b - 1, hh - a, cx - a - 1, hh + b);
    }
}

void TDToolWindow::PaintBox2Click() {
    if (Prefs().tool_show_caption) {
        TMain::ShowHelp(std::string("wintips.htm"));
    } else {
        close();
    }
}

void TDToolWindow::contextMenuEvent(QContextMenuEvent* e) {
    // The window's own menu with the options in it, as its system menu.
    if (!AddSystemPopupOptions()) SystemMenu(this)->popup(e->globalPos());
}

void TDToolWindow::DragCheckDown(QWidget* control, Qt::MouseButton button) {
    QPoint c = QCursor::pos();
    if (!dock_.DragDown(button == Qt::LeftButton, Prefs().tool_show_caption, c.x(), c.y())) return;
    drag_control_ = control;
    dock_.bounds = Bounds();
    control->grabMouse();
}

void TDToolWindow::DragCheckMouseMove() {
    if (!dock_.dragging) return;
    QPoint c = QCursor::pos();
    changing++;
    dock_.DragMove(c.x(), c.y());
    changing--;
    TakeDockState("dragged");
}

void TDToolWindow::DragCheckMouseUp(Qt::MouseButton button) {
    if (!dock_.DragUp(button == Qt::LeftButton)) return;
    if (drag_control_) drag_control_->releaseMouse();
    drag_control_ = nullptr;
}

bool TDToolWindow::eventFilter(QObject* watched, QEvent* e) {
    // The font reaches the check boxes on its own way too: fitted once it has.
    if (e->type() == QEvent::FontChange && qobject_cast<QCheckBox*>(watched))
        QTimer::singleShot(0, this, [this] { FitCheckBoxes(); });
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        QWidget* control = w == friends->viewport() ? friends : w;
        ControlMouseDown(control, m->button(), m->modifiers(), m->position().toPoint());
        DragCheckDown(w, m->button());
    }
    else if (e->type() == QEvent::MouseMove && watched != CheckboxFriendsPanel)
        DragCheckMouseMove();
    else if (e->type() == QEvent::MouseButtonRelease)
        DragCheckMouseUp(static_cast<QMouseEvent*>(e)->button());
    return TIForm::eventFilter(watched, e);
}

void CreateToolWindow() {
    if (!the_window) the_window = new TDToolWindow();
}

void FreeToolWindow() {
    delete the_window;
    the_window = nullptr;
}

TDToolWindow* DToolWindow() { return the_window; }
bool DToolWindowExists() { return the_window != nullptr; }

}  // namespace cl::ui
