/*
 * Gives windows their shared helpers: focus and modal dialogs, the busy cursor, counted timers,
 * key and clipboard handling, stacking, tab order and fitting to the screen. Counters, the last
 * mouse position and the installed hooks are file-level state without a lock, meant for the GUI
 * thread. Placement works on two rectangles, the client area that Qt sizes and the frame around
 * it: FrameCorner and WindowFrame convert between them, and WindowPlace carries out the move. Text
 * boxes are measured by MemoResize, whose differences ResizeFormToMemo feeds into FitToDesktop.
 */
#include "forms/wutil.h"

#include <QPointer>

#include "core/desktop.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/shell.h"
#include "core/main_calls.h"
#include "forms/window_kit.h"
#include "core/textconv.h"
#include "core/trace.h"
#include "DComponents/TIForm.h"
#include "forms/form.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/fonts.h"
#include "net/tcplib.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ctime>

namespace cl {

namespace {
int busy_count = 0;
int timer_count = 0;
MouseReader mouse_reader;
// The last position read successfully, returned again when a read fails.
QPoint last_mouse;
int mouse_failures_logged = 0;

std::string NameOf(const QObject* o) { return o ? StdStr(o->objectName()) : "NULL"; }
}  // namespace

// ---- Focus and modal dialogs.

void ShowUnminimized(QWidget* window) {
    if (!window || !window->isMinimized()) return;
    // Only the minimized bit is cleared, so a maximized bit still in the state brings the window
    // back maximized. A TForm is asked as well, since it remembers the maximized state itself.
    Qt::WindowStates state = window->windowState() & ~Qt::WindowMinimized;
    if (auto* form = qobject_cast<TForm*>(window); form && form->MaximizedBeforeMinimize()) state |= Qt::WindowMaximized;
    if (state & Qt::WindowMaximized) window->showMaximized();
    else window->showNormal();
}

bool MySetFocus(QWidget* control) {
    CL_FN_HERE();
    // The caller learns from false that the focus stayed where it was; a null control is accepted
    // and counts as that.
    if (!control || !control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

bool MyFormSetFocus(QWidget* form) {
    CL_FN_HERE();
    // Unlike MySetFocus this needs a real form, as the pointer is used untested. When both
    // conditions fail, both reasons are logged.
    if (form->isEnabled() && form->isVisible()) {
        form->activateWindow();
        form->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!form->isEnabled()) LogDebug("Couldn't focus form %s - it's not enabled", StdStr(form->windowTitle()).c_str());
    if (!form->isVisible()) LogDebug("Couldn't focus form %s - it's not visible", StdStr(form->windowTitle()).c_str());
    return false;
}

int MyShowModal(TIForm* form) {
    CL_FN_HERE();
    // During a report only the report's own box opens; it may open inside a
    // socket callback too, or the report could never end.
    if (IsInExceptionReport()) {
        // Returns 2 without showing the form when the flag is not there to take.
        if (!TakeExceptionBoxFlag()) return 2;
    } else if (tcp_doing_callback()) {
        // No modal dialog inside a socket callback: its nested event loop
        // would run more socket news under the running callback. Every box
        // a reply asks for is shown after its callback, so this is a state
        // that must not occur, reported where it happened.
        LogError("Show Modal during tcp callback (%s)", NameOf(form).c_str());
        SetCrashReason("Show Modal during tcp callback");
        lib_crash();
    }
    // A tray click waiting to be handled does not wait behind the dialog.
    TLogin::self().TrayClickBusy = false;
    // An installed hook can answer in place of the user; the form is then not shown and the hook's
    // result is returned.
    if (auto answer = AskModalHook(ModalQuestion{"form", NameOf(form), "", ""})) return answer->result;
    return form->ShowModal();
}

// ---- Busy cursor.

void SetBusy() {
    // Calls nest, and only the first sets the cursor. The second condition sets it again when the
    // override was removed while the count was still above zero.
    if (busy_count++ == 0 || !QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void ClearBusy() {
    // Each SetBusy needs one ClearBusy. With two nested calls the count goes 1, 2, 1, 0, and the
    // cursor comes back at the step from 1 to 0. The loop then pops the whole override stack,
    // including entries set elsewhere.
    if (busy_count-- == 1)
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

int BusyCount() { return busy_count; }

// ---- Counted timers.

QTimer* NewTTimer2(QObject* owner, const char* file, int line) {
    // The count goes down only in DeleteTimer, so a timer that its owner destroys stays in it.
    // File and line are there for the log, to find the place that made a timer.
    timer_count++;
    LogDebug("NewTimer(%s,%s,%d)=%d", NameOf(owner).c_str(), file, line, timer_count);
    return new QTimer(owner);
}

void DeleteTimer(QTimer* timer) {
    if (!timer) return;
    timer_count--;
    // Logged before the delete, because the owner's name is read through the timer.
    LogDebug("DeleteTimer(%s)=%d", NameOf(timer->parent()).c_str(), timer_count);
    timer->stop();
    delete timer;
}

int TimerCount() { return timer_count; }

// ---- Window handles.

bool DoHandleStuff() {
    // The preferences are read only once they exist. The setting 0 gives true everywhere, 2 gives
    // true only where Is_NT() is false, and other values give false; MyDestroyHandle and
    // MyCreateHandle do nothing on false.
    bool exists = PreferencesFormExists();
    LogDebug("DoHandleStuff(%d,%p)", exists ? 1 : 0, exists ? static_cast<void*>(&Prefs()) : nullptr);
    if (!exists) return false;
    int use = Prefs().use_system_resources;
    return use == 0 || (use == 2 && !Is_NT());
}

void MyDestroyHandle(QWidget* control) {
    if (!control || !DoHandleStuff()) return;
    // Only a hidden window's own native window; showing it makes it again.
    if (control->isWindow() && !control->isVisible() && control->windowHandle()) control->windowHandle()->destroy();
}

void MyCreateHandle(QWidget* control) {
    if (control && DoHandleStuff()) MyForceCreateHandle(control);
}

void MyForceCreateHandle(QWidget* control) {
    // Called for its side effect: asking for winId makes Qt create the native window if there is
    // none yet.
    if (control && control->isWindow()) control->winId();
}

// ---- Keys of text fields.

void MemoKeyDownSearchCheck(QWidget* sender, int& key, int modifiers) {
    // While a modal dialog is up the keys pass through unhandled, pasting included.
    if (showing_modal) return;
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_F) MyFindDialog(sender);
    if (key == Qt::Key_F3) SearchRepeat(sender);
    // Ctrl+V too: Qt's own paste of a text box died on a clipboard nobody holds.
    if (((modifiers & Qt::ShiftModifier) && key == Qt::Key_Insert) ||
        ((modifiers & Qt::ControlModifier) && key == Qt::Key_V)) {
        // Setting the key to 0 tells the caller that it is used up, so the text box does not paste
        // a second time. The find keys above leave the key as it was.
        MyPasteFromClipboard(sender);
        key = 0;
    }
}

// ---- Visibility.

bool IsWindowAtPos(QWidget* window, int x, int y) {
    platform::Desktop& desk = platform::desktop();
    const std::vector<std::uint64_t> order = desk.stacking();  // bottom first
    if (order.empty()) return true;                              // not known: on top
    const QPoint at(x, y);
    // Walks from the top of the stack down. Windows that are hidden or do not hold the point are
    // passed over, and the first one that holds it decides the result.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // The client's own windows by their widgets, the others as the desktop reports them.
        QWidget* own = QWidget::find(static_cast<WId>(*it));
        if (own) {
            if (!own->isVisible() || !own->frameGeometry().contains(at)) continue;
        } else {
            // A foreign window without a known rectangle is passed over. Right and bottom are
            // exclusive: with left 0 and right 100, x = 99 is inside and x = 100 is not.
            std::optional<platform::WindowRect> r = desk.window_rect(*it);
            if (!r || !desk.window_shown(*it) || x < r->left || x >= r->right || y < r->top || y >= r->bottom)
                continue;
        }
        // The topmost window at the point; the window's own children count as it.
        for (QWidget* p = own; p; p = p->parentWidget())
            if (p == window) return true;
        // Some other window is on top here. For a foreign window own is null, so the loop above
        // does not run. An own dialog whose parent chain reaches the window has already counted as
        // the window itself.
        return false;
    }
    return false;
}

bool IsWindowUnobscured(QWidget* window) {
    if (!window || !window->isVisible()) return false;
    QRect r = window->frameGeometry();
    // Computed from the size because QRect::right() is one less than left plus width. A window at
    // left 100 and 200 wide gives right 300, and the points below use x = 101, 200 and 299.
    int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QPoint points[] = {{left + 1, top + 1},
                             {(left + right) / 2, (top + bottom) / 2},
                             {left + 1, bottom - 1},
                             {right - 1, top + 1},
                             {right - 1, bottom - 1}};
    // Four corners and the centre stand for the whole window, each one pixel inside the edge so
    // that the point still belongs to it. One covered point is enough for false.
    for (const QPoint& p : points)
        if (!IsWindowAtPos(window, p.x(), p.y())) return false;
    return true;
}

namespace {
std::function<void()> application_minimizer;
}  // namespace

void SetApplicationMinimizer(std::function<void()> minimize) { application_minimizer = std::move(minimize); }

void MyApplicationMinimize() {
    CL_FN_HERE();
    LogDebug("MyApplicationMinimize()");
    // The installed minimizer replaces the default completely; without it each visible top-level
    // window is minimized by itself.
    if (application_minimizer) return application_minimizer();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->showMinimized();
}

void MinimizeToTrayAnimation(QWidget* form) {
    QRect r = form->frameGeometry();
    LogDebug("from=%d,%d %d,%d", r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    // The window manager draws its own minimising: no animation here.
    LogDebug("to=%d,%d %d,%d", 0, 0, 0, 0);
}

// ---- Forms.

void KestrumFormCreate(TIForm* form, bool check) {
    CL_FN_HERE();
    if (!check) return;
    if (form->Sizeable()) TestingLog("Border Style for %s is wrong", StdStr(form->objectName()).c_str());
    form->SetSizeable(true);
}

void ListBoxReSelect(QListWidget* list, int index) {
    if (list->count() == 0) return;
    // With 5 rows, index 7 selects row 4 and index -1 selects row 0. The empty list must return
    // before this, since std::clamp needs a lower bound that is not above the upper one.
    list->setCurrentRow(std::clamp(index, 0, list->count() - 1));
}

void Panel2ButtonsFill(QWidget* panel, QWidget* first, QWidget* second) {
    CheckControlFix(first);
    CheckControlFix(second);
    int w = std::max(first->width(), second->width());
    // Both buttons get the wider width, and the panel is sized to leave the first button's left
    // offset on both sides. Widths 75 and 90 with the first button at x = 8 give two buttons of 90
    // and a panel of 106.
    first->resize(w, first->height());
    second->resize(w, second->height());
    panel->resize(w + 2 * first->x(), panel->height());
}

void NoDefaultButtons(std::initializer_list<QPushButton*> buttons) {
    // Buttons in a QDialog are auto-default from the start, so Enter could press one of them; both
    // flags must be off to stop that.
    for (QPushButton* b : buttons) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

// ---- Top-most windows and the window's own menu.

void MakeTopMost(QWidget* form, bool activate) {
    LogDebug("MakeTopMost(%s)", NameOf(form).c_str());
    if (form->isVisible() && form->isModal()) {
        // Changing the window flags of a shown window hides it, which would end the modal loop it runs.
        platform::desktop().set_above(form->winId(), true);
        if (activate) {
            form->raise();
            form->activateWindow();
        }
        return;
    }
    // Taken before the flag changes, because setWindowFlag hides the window and may have it made
    // anew. The client rectangle is put back before the show, so the window appears where it was.
    QRect g = form->geometry();
    form->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    WindowPlace::Of(form)->PutClient(g);
    form->show();
    if (activate) {
        form->raise();
        form->activateWindow();
    }
    // Cleared again so that the form's next ordinary show activates it as usual.
    form->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MakeNotTopMost(QWidget* form) {
    LogInfo("MakeNotTopMost");
    if (!form->isVisible()) return;
    if (form->isModal()) {
        platform::desktop().set_above(form->winId(), false);  // as above: its flags stay while it runs
        return;
    }
    QRect g = form->geometry();
    // The window has to be shown again after the flag change, and this keeps that show from taking
    // the focus away from the window in use.
    form->setAttribute(Qt::WA_ShowWithoutActivating, true);
    form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    WindowPlace::Of(form)->PutClient(g);
    form->show();
    form->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

namespace {
std::function<bool(QWidget*, int)> system_command_hook;
}  // namespace

void SetSystemCommandHook(std::function<bool(QWidget* form, int command)> hook) {
    system_command_hook = std::move(hook);
}

QMenu* SystemMenu(QWidget* form) {
    // The menu is made on first use and found again by its object name, so each form has one
    // however often this is called. The form owns it.
    auto* menu = form->findChild<QMenu*>("cl_system_menu", Qt::FindDirectChildrenOnly);
    if (menu) return menu;
    menu = new QMenu(form);
    menu->setObjectName("cl_system_menu");
    QObject::connect(menu, &QMenu::triggered, form, [form](QAction* a) {
        // An action without a number yields 0 here and goes no further, which covers Close with
        // its own connection. The hook is looked up when an item is chosen, so one installed after
        // the menu was made is used too.
        int command = a->data().toInt();
        if (command != 0 && system_command_hook) system_command_hook(form, command);
    });
    QAction* close = menu->addAction(QStr(alang_get("&Close")));
    close->setObjectName("cl_system_close");
    QObject::connect(close, &QAction::triggered, form, &QWidget::close);
    return menu;
}

void AddSystemMenu(QWidget* form, const std::string& caption, int number) {
    QMenu* menu = SystemMenu(form);
    QAction* close = menu->findChild<QAction*>("cl_system_close");
    QAction* item = new QAction(menu);
    if (number == 0) {
        item->setSeparator(true);
    } else {
        item->setText(QStr(caption));
        item->setData(number);
    }
    // Inserted before Close, which keeps Close last and the other items in the order of the calls.
    // AddStayOnTopSystemMenu followed by AddTaskBarSystemMenu gives item, separator, item,
    // separator, Close.
    menu->insertAction(close, item);
}

void AddStayOnTopSystemMenu(QWidget* form) {
    AddSystemMenu(form, alang_get("Stay on Top"), kStayOnTopCommand);
    AddSystemMenu(form, "", 0);
}

void AddTaskBarSystemMenu(QWidget* form) {
    AddSystemMenu(form, alang_get("Show task bar icon for this window"), kTaskBarCommand);
    AddSystemMenu(form, "", 0);
}

// Qt gives tool windows the skip-taskbar hint. The whole window type is
// set: Tool shares the Window bit, so clearing it alone made no window.
void SetTaskBarButton(QWidget* form, bool shown) { FormSetTaskBar(form, shown); }

// ---- Clipboard and dropped files.

void SetClipboardText(const std::string& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QStr(text));
}

std::string GetClipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? StdStr(c->text()) : "";
}

void MyPasteFromClipboard(QWidget* edit) {
    CL_FN_HERE();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(edit)) {
        // Inserting at the cursor replaces a selection, and only text arrives, with its line ends
        // passed through FixLF first. The other two kinds of box use Qt's own paste.
        memo->textCursor().insertText(QStr(FixLF(GetClipboardText())));
        memo->viewport()->update();
    } else if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->paste();
    } else if (auto* rich = qobject_cast<QTextEdit*>(edit)) {
        rich->paste();
    }
}

std::vector<std::string> GetDragDropFiles(const QMimeData* drop) {
    std::vector<std::string> files;
    QList<QUrl> urls = drop ? drop->urls() : QList<QUrl>{};
    int n = 0;
    // Counted beforehand so the total stands in the log ahead of the names; links that are not
    // local files are left out of both. A null drop gives an empty list.
    for (const QUrl& u : urls) n += u.isLocalFile() ? 1 : 0;
    LogError("FilesDropped=%d", n);
    for (const QUrl& u : urls) {
        if (!u.isLocalFile()) continue;
        // A name is cut after 259 bytes of the converted string.
        std::string name = StdStr(u.toLocalFile()).substr(0, 259);
        LogError("FileDropped=[%s]", name.c_str());
        files.push_back(name);
    }
    return files;
}

std::string GetDragDropFile(const QMimeData* drop) {
    std::vector<std::string> files = GetDragDropFiles(drop);
    return files.empty() ? "" : files.front();
}

void DragDropOnEdit(const QMimeData* drop, QWidget* edit) {
    std::string name = GetDragDropFile(drop);
    if (name.empty()) return;
    // Only a line edit takes the name, and it replaces the whole text. A drop without a local file
    // has returned above, so the old text stays.
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->setText(QStr(name));
}

// ---- Mouse.

void SetMouseReader(MouseReader reader) {
    mouse_reader = std::move(reader);
    // A new reader starts without the old one's position and with the full number of failure
    // messages again.
    last_mouse = QPoint();
    mouse_failures_logged = 0;
}

QPoint MyMouseCursorPos() {
    std::optional<QPoint> p;
    if (mouse_reader) p = mouse_reader();
    else if (QGuiApplication::primaryScreen()) p = QCursor::pos();
    // A failed read keeps the last good position, or (0,0) if there was none yet, so callers
    // always get a point. At most 100 failures are logged, as this may be called very often.
    if (p) {
        last_mouse = *p;
    } else if (mouse_failures_logged < 100) {
        mouse_failures_logged++;
        std::time_t now = std::time(nullptr);
        char when[64] = "";
        ctime_r(&now, when);
        LogError("Get Mouse Pos Failed at %s", when);
    }
    return last_mouse;
}

void GetRelativeMousePos(const QWidget* control, int& x, int& y) {
    // Relative to the control's top left corner, so the values are negative when the pointer is to
    // the left of it or above it.
    QPoint p = MyMouseCursorPos() - control->mapToGlobal(QPoint(0, 0));
    x = p.x();
    y = p.y();
}

void GetRelativeMousePosition(const QWidget* control, int& x, int& y) { GetRelativeMousePos(control, x, y); }

// ---- Tab order, line height, painting, deleting.

namespace {
// The controls of a container as the tab order sees them: Qt's own parts
// of a control (unnamed) are looked through.
void TabChildren(QWidget* w, std::vector<QWidget*>& out) {
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        // Separate windows that are merely children in the object tree have a tab order of their
        // own and are left out.
        if (!c || c->isWindow()) continue;
        if (c->objectName().isEmpty() || c->objectName().startsWith("qt_")) TabChildren(c, out);
        else out.push_back(c);
    }
}

// Position within the control's container.
QPoint PlaceIn(QWidget* c, QWidget* container) { return c->mapTo(container, QPoint()); }

void TabChain(QWidget* w, std::vector<QWidget*>& chain) {
    std::vector<QWidget*> children, ordered;
    TabChildren(w, children);
    std::vector<bool> taken(children.size(), false);
    for (size_t step = 0; step < children.size(); step++) {
        // Each pass picks the topmost remaining control, then the leftmost on the same height.
        // Controls at (80,5), (10,40) and (10,5) come out as (10,5), (80,5), (10,40). The
        // comparison is strict, so of two at the same place the earlier child goes first.
        int best = -1, top = 9999, left = 9999;
        for (size_t i = 0; i < children.size(); i++) {
            if (taken[i]) continue;
            QPoint p = PlaceIn(children[i], w);
            if (p.y() < top || (p.y() == top && p.x() < left)) {
                best = static_cast<int>(i);
                top = p.y();
                left = p.x();
            }
        }
        if (best < 0) break;  // the rest lie at 9999, 9999 or beyond: they keep their places
        taken[best] = true;
        ordered.push_back(children[best]);
    }
    for (QWidget* c : ordered) {
        // A container's own contents follow directly after it, before its next neighbour. A
        // control that takes no tab focus is left out itself, but its children are still visited.
        if (c->focusPolicy() & Qt::TabFocus) chain.push_back(c);
        TabChain(c, chain);
    }
}
}  // namespace

void FixTabOrder(QWidget* control) {
    CL_FN_HERE();
    if (!control) return;
    std::vector<QWidget*> chain;
    TabChain(control, chain);
    // Qt orders widgets only in pairs, so each control is linked to the one before it. A chain of
    // one or none changes nothing.
    for (size_t i = 1; i < chain.size(); i++) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

int GetLineHeight(const QFont& font) {
    const int ppi = 96;
    // The size is held as a negative pixel height. pixelSize() is -1 for a font set in points,
    // which is then converted at 96 dpi: 9 points give 12.5, cut to 12, and the line below makes
    // 12 * 5 / 4 = 15 of it.
    int h = font.pixelSize() > 0 ? -font.pixelSize() : -static_cast<int>(font.pointSizeF() * ppi / 72 + 0.5);
    return static_cast<int>(static_cast<float>((-h * 5) / 4) * (static_cast<float>(ppi) / 96.0f));
}

void PaintEnabled(QWidget* control, int mode) {
    if (!control || !control->isVisible()) return;
    // Mode 0 stops painting and other values allow it again; 2 also repaints the control and what
    // it contains, for changes made while painting was off. A hidden control is left as it is.
    control->setUpdatesEnabled(mode != 0);
    if (mode == 2) RecursiveComponentInvalidateAndUpdate(control);
}

void RecursiveComponentDelete(QWidget* control) {
    if (!control) return;
    // A copy: each delete takes its child out of the live list.
    const QObjectList children = control->children();
    for (QObject* o : children)
        if (auto* c = qobject_cast<QWidget*>(o)) RecursiveComponentDelete(c);
    // The widgets below are gone by now; children that are no widgets go with the control through
    // Qt's ownership. The caller's pointer must not be used afterwards.
    delete control;
}

// ---- Fitting to the screen.

TRect GetScreenDimensions() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return TRect{};
    // The size of the primary screen, counted from (0,0) and including panels; without a screen
    // all four values are zero.
    return TRect{0, 0, s->geometry().width(), s->geometry().height()};
}

namespace {
// The virtual desktop; the work area when the screen has one.
TRect WorkArea(bool log_found) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return TRect{};
    QRect area = screen->availableGeometry();
    if (area.isEmpty()) {
        LogError("Failed to get the workarea");
        area = screen->virtualGeometry();
    } else if (log_found) {
        LogNmsg(3, "Got the work area");
        LogNmsg(3, "(%d,%d) (%d,%d)", area.left(), area.top(), area.left() + area.width(), area.top() + area.height());
    }
    // Right and bottom are exclusive, so that Right - Left is the width. QRect's own right() and
    // bottom() would each be one short.
    return TRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}
}  // namespace

TRect GetDesktopDimensions() {
    CL_FN_HERE();
    return WorkArea(false);
}

namespace {
// Made on X, where a window manager frames it; elsewhere (the offscreen
// platform's frame of its own) Qt's frame holds.
bool FramedByX(const QWidget* form) {
    return form->isWindow() && form->testAttribute(Qt::WA_WState_Created) && QGuiApplication::platformName() == "xcb";
}

// The form's frame to (left, top) and its client area to width x height.
void PlaceFrame(QWidget* form, int left, int top, int width, int height) {
    WindowPlace::Of(form)->Put(QPoint(left, top), QSize(width, height));
}
}  // namespace

QPoint FrameCorner(const QWidget* form) {
    if (!FramedByX(form)) return form->pos();
    // On X the corner is worked out from the client area and the known frame. A client area at
    // (110,130) with margins of 2 on the left and 28 on top gives (108,102).
    const QMargins m = WindowFrame(form);
    return form->geometry().topLeft() - QPoint(m.left(), m.top());
}

QRect FrameRect(const QWidget* form) { return QRect(FrameCorner(form), form->size().grownBy(WindowFrame(form))); }

int WidestClientArea(const QWidget* form) {
    QScreen* s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!s) return QWIDGETSIZE_MAX;
    const QMargins m = WindowFrame(form);
    // The work area less both side borders: 1920 wide with borders of 4 leaves 1912. Without a
    // screen there is no limit, so Qt's largest widget size is returned.
    return s->availableGeometry().width() - m.left() - m.right();
}

void CentreToDesktop(QWidget* form) {
    TRect a = WorkArea(true);
    int w = a.Right - a.Left, h = a.Bottom - a.Top;
    // Centres by the client size: in an area from 0 to 1920 a form 400 wide goes to 960 - 200 =
    // 760. FitToDesktop afterwards allows for the frame and pulls in a form that is too large.
    WindowPlace::Of(form)->Ask(QPoint(a.Left + w / 2 - form->width() / 2, a.Top + h / 2 - form->height() / 2),
                               form->size());
    FitToDesktop(form);
}

QPoint CentredCorner(const QRect& on, const QSize& frame) {
    // A frame of 300x200 on a rectangle at (100,50) of 800x600 lands at (350,250). Nothing is
    // clamped here, so a frame larger than the rectangle starts to the left of it or above it.
    return QPoint(on.x() + on.width() / 2 - frame.width() / 2, on.y() + on.height() / 2 - frame.height() / 2);
}

void CentreOnWindow(QWidget* form, const QWidget* on) {
    WindowPlace::Of(form)->Ask(CentredCorner(FrameRect(on), form->size().grownBy(WindowFrame(form))), form->size());
}

void AskClientSize(QWidget* form, const QSize& size) { WindowPlace::Of(form)->Ask(FrameCorner(form), size); }

// The window manager's frame around a window once it has told it; none
// before (it is fitted again then).
QMargins WindowFrame(const QWidget* form) {
    // No window manager frames the offscreen platform's windows.
    if (QGuiApplication::platformName() == "offscreen") return {};
    // Frameless windows, popups and tooltips get no frame from the window manager, and a child
    // widget has none, so the margins are empty for them.
    if (!form->isWindow() || form->windowFlags().testFlag(Qt::FramelessWindowHint) ||
        form->windowType() == Qt::Popup || form->windowType() == Qt::ToolTip)
        return {};
    return WindowPlace::FrameOf(form);
}

namespace {
// Moves and shrinks the form so that its frame lies in the area; left and
// top name the frame's corner, width and height the client area's size.
void FitInto(QWidget* form, const TRect& a) {
    const QMargins m = WindowFrame(form);
    // The fit is done on the whole frame. PlaceFrame wants the frame's corner but the client size,
    // so the margins come off the size again below.
    const QRect to = WindowPlace::FitFrame(QRect(FrameCorner(form), form->size().grownBy(m)),
                                           QRect(a.Left, a.Top, a.Right - a.Left, a.Bottom - a.Top));
    PlaceFrame(form, to.x(), to.y(), to.width() - m.left() - m.right(), to.height() - m.top() - m.bottom());
}
}  // namespace

void FitToScreen(QWidget* form) { FitInto(form, GetScreenDimensions()); }
void FitToDesktop2(QWidget* form) { FitInto(form, GetDesktopDimensions()); }

void FitToDesktop(QWidget* form, int left, int top, int width, int height) {
    TRect a = WorkArea(true);
    int aw = a.Right - a.Left, ah = a.Bottom - a.Top;
    LogNmsg(3, "dleft=%d", a.Left);
    LogNmsg(3, "dtop=%d", a.Top);
    LogNmsg(3, "dwidth=%d", aw);
    LogNmsg(3, "dheight=%d", ah);
    LogNmsg(3, "fleft=%d", left);
    LogNmsg(3, "ftop=%d", top);
    LogNmsg(3, "fwidth=%d", width);
    LogNmsg(3, "fheight=%d", height);
    // Wide enough for the title plus 100 pixels. The widening is shared by both sides: a minimum
    // of 500 turns left 300, width 400 into left 250, width 500.
    int min_width = TextWidth(form, form->font(), StdStr(form->windowTitle()), true) + 100;
    if (width < min_width) {
        left -= (min_width - width) / 2;
        width = min_width;
    }
    // The frame the window manager puts around the client area must fit too.
    const QMargins m = WindowFrame(form);
    const int fw = m.left() + m.right(), fh = m.top() + m.bottom();
    // The size is cut before the position is corrected. Only a frame no larger than the area can
    // be moved fully inside it, and the corrections for right and bottom then cannot push it past
    // the left or top edge.
    width = std::min(width, aw - fw);
    height = std::min(height, ah - fh);
    left = std::max(left, a.Left);
    top = std::max(top, a.Top);
    // For an area from 0 to 1920 and 8 pixels of frame, left 1700 with width 400 would end at
    // 2108, so left becomes 1512.
    if (left + width + fw > a.Right) left = a.Right - width - fw;
    if (top + height + fh > a.Bottom) top = a.Bottom - height - fh;
    PlaceFrame(form, left, top, width, height);
    LogNmsg(3, "new fleft=%d", FrameCorner(form).x());
    LogNmsg(3, "new ftop=%d", FrameCorner(form).y());
    LogNmsg(3, "new fwidth=%d", form->width());
    LogNmsg(3, "new fheight=%d", form->height());
}

void FitToDesktop(QWidget* form) {
    const QPoint corner = FrameCorner(form);
    FitToDesktop(form, corner.x(), corner.y(), form->width(), form->height());
}

namespace {
std::vector<std::string> TextLines(const QWidget* control) {
    QString text;
    if (auto* p = qobject_cast<const QPlainTextEdit*>(control)) text = p->toPlainText();
    else if (auto* r = qobject_cast<const QTextEdit*>(control)) text = r->toPlainText();
    std::vector<std::string> lines;
    // An empty text still gives one empty line, and so does a control that is neither kind of text
    // box. A text that ends in a line break counts one more line after it.
    for (const QString& l : text.split('\n')) lines.push_back(StdStr(l.endsWith('\r') ? l.chopped(1) : l));
    return lines;
}
}  // namespace

int MaxLineWidth(const QWidget* control, const QFont& font) {
    std::vector<std::string> lines = TextLines(control);
    int widest = 0;
    // Only the first 50 lines are measured, which bounds the work for long texts; a wider line
    // further down does not count.
    for (size_t i = 0; i < lines.size() && i < 50; i++) {
        int w = TextWidth(control, font, lines[i]);
        // The line's length, not its text: a message's text never reaches the log.
        LogDebug("Width of line %d is %d (%d chars)", static_cast<int>(i), w, static_cast<int>(lines[i].size()));
        widest = std::max(widest, w);
    }
    return widest;
}

void MemoResize(QWidget* control, int min_width, int min_height, int& dx, int& dy, bool limit_width) {
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    // Other controls return with dx and dy untouched, so the caller must set them beforehand. The
    // control is not resized here: the result is only how much it should grow or, when negative,
    // shrink.
    if (!area || !(control->inherits("cl::IMemo") || qobject_cast<QTextEdit*>(control))) return;
    QFont font = control->font();
    bool hscroll = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    bool vscroll = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    std::vector<std::string> lines = TextLines(control);
    int count = static_cast<int>(lines.size());
    // Three lines of 15 without a scroll bar give 45 + 25 = 70. With the 30 added further down
    // that is 100, and min_height may raise it.
    int h = count * GetLineHeight(font) + 25 + (hscroll ? 20 : 0);
    int w = MaxLineWidth(control, font);
    if (limit_width) {
        int limit = std::max(600, TextWidth(control, font, std::string(80, 'w')));
        LogNmsg(3, "num_Wrapped_lines=%d", count);
        const std::string quote = alang_get(">");
        bool quoted = false;
        // An empty quote mark is ruled out first, since it would match at the start of every line.
        for (const std::string& l : lines) quoted = quoted || (!quote.empty() && l.compare(0, quote.size(), quote) == 0);
        // A short text without quoted lines gets the narrower limit.
        if (count < 10 && !quoted) limit = 300;
        LogNmsg(3, "cur width=%d max=%d", w, limit);
        // A text is narrowed only when it is more than 200 over the limit. With a limit of 600, a
        // width of 700 stays and 900 becomes 600; with 300, a width of 450 stays and 510 becomes
        // 300.
        if (w > limit + 200) w = limit;
    }
    w += 5 + (vscroll ? 20 : 0);
    h += 30;
    h = std::max(h, min_height);
    w = std::max(w, min_width);
    LogNmsg(3, "w=%d h=%d", w, h);
    dx = w - control->width();
    dy = h - control->height();
    LogNmsg(3, "dx=%d dy=%d", dx, dy);
}

void ResizeFormToMemo(QWidget* form, QWidget* memo, bool keep_size) {
    LogNmsg(3, "Before %d,%d %d,%d\n", form->width(), form->height(), memo->width(), memo->height());
    // The second round measures the memo as the first left it, because the form's layout and the
    // fit to the desktop may give it a size other than the one asked for.
    for (int round = 0; round < 2; round++) {
        int min_w = keep_size ? std::max(300, memo->width()) : 300;
        int min_h = keep_size ? std::max(200, memo->height()) : 200;
        // Zero stands for no change, in case MemoResize leaves them alone.
        int dx = 0, dy = 0;
        MemoResize(memo, min_w, min_h, dx, dy, true);
        const QPoint corner = FrameCorner(form);
        // Half of the growth goes to the left and top, so the form keeps its centre as far as the
        // desktop allows.
        FitToDesktop(form, corner.x() - dx / 2, corner.y() - dy / 2, form->width() + dx, form->height() + dy);
    }
    LogNmsg(3, "after %d,%d %d,%d\n", form->width(), form->height(), memo->width(), memo->height());
}

void SetDefaultsGeometryFrom(QWidget* main, QWidget* message_from) {
    // The guarded pointer turns null when the panel is destroyed, and the height is then reported
    // as 0.
    QPointer<QWidget> panel = message_from;
    SetDefaultsGeometryFrom(main, [panel] { return panel ? panel->height() : 0; });
}

void SetDefaultsGeometryFrom(QWidget* main, std::function<int()> message_from_height) {
    CL_FN_HERE();
    if (!main) {
        // A null main window removes the source, so nothing asks a window that is gone.
        DefaultsGeometrySource() = nullptr;
        return;
    }
    QPointer<QWidget> window = main;
    // Runs on each request, so it reports the sizes at that time and not those at installation.
    // The desktop part works without the main window; once that is destroyed the window fields
    // keep their defaults and the height callback is not called.
    DefaultsGeometrySource() = [window, message_from_height = std::move(message_from_height)] {
        prefs_geometry g;
        TRect area = GetDesktopDimensions();
        g.left = area.Left;
        g.top = area.Top;
        g.right = area.Right;
        g.bottom = area.Bottom;
        if (window) {
            g.main_width = window->width();
            g.main_height = window->height();
        }
        if (window && message_from_height) g.message_from_height = message_from_height();
        return g;
    };
}

}  // namespace cl
