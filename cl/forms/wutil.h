// Window, form and input utilities every client window shares: guarded
// focus and modal dialogs, the busy cursor, counted timers, window handles,
// the find and paste keys of text fields, visibility tests, the stay-on-top
// hint and the window's own menu, the clipboard, dropped files, the mouse
// position, the tab order, line heights, painting on and off, and fitting
// forms and memos to the work area.
#pragma once

#include <QMargins>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QTimer;
class QObject;
class QPushButton;
class QWidget;
class QListWidget;

namespace cl {

class TIForm;

// ---- Focus and modal dialogs.
// Focuses the control when it can take the focus; false otherwise.
bool MySetFocus(QWidget* control);
// Focuses an enabled, visible form; otherwise logs why and answers false.
bool MyFormSetFocus(QWidget* form);
// Shows the form modally and answers its ModalResult; with the test's modal
// hook in place (kind "form", title the form's objectName) the hook answers
// and nothing is shown. While an exception report runs it answers 2 (cancel)
// unless the form is the report's own box (which may open inside a socket
// callback). Any other dialog inside a socket callback is refused: logged
// and 2 answered.
int MyShowModal(TIForm* form);
// A minimised window shown again in the state it was minimised from:
// maximised when it was, else normal; nothing for a window not minimised.
void ShowUnminimized(QWidget* window);

// ---- Busy cursor, nested.
void SetBusy();
void ClearBusy();
int BusyCount();

// ---- Counted timers (the count is for the log).
QTimer* NewTTimer2(QObject* owner, const char* file, int line);
void DeleteTimer(QTimer* timer);
int TimerCount();

// ---- Window handles: a hidden top-level window gives its native window
// back when the preference use_system_resources asks for it; showing it
// makes it again.
bool DoHandleStuff();
void MyDestroyHandle(QWidget* control);
void MyCreateHandle(QWidget* control);
void MyForceCreateHandle(QWidget* control);

// ---- Keys of multi-line text fields: Ctrl+F finds, F3 finds again (any
// modifiers), Shift+Insert pastes and sets the key to 0; nothing while a
// modal dialog shows. key is a Qt::Key, modifiers Qt::KeyboardModifiers.
void MemoKeyDownSearchCheck(QWidget* sender, int& key, int modifiers);

// ---- Visibility on the desktop, from the desktop's stacking order; where
// it is not known every window counts as on top.
bool IsWindowAtPos(QWidget* window, int x, int y);
bool IsWindowUnobscured(QWidget* window);
// Minimises the application; the tray animation is not drawn (its lines are logged).
// The controller's minimising of its windows serves once it is in place.
void MyApplicationMinimize();
void SetApplicationMinimizer(std::function<void()> minimize);  // empty: every visible window
void MinimizeToTrayAnimation(QWidget* form);

// ---- Forms.
class TIForm;
// With the check on, a form whose border is not the single one is noted in
// the developer trace; then the form becomes sizeable.
void KestrumFormCreate(TIForm* form, bool check);
// Selects the index, brought into the list; an empty list is left alone.
void ListBoxReSelect(QListWidget* list, int index);
// Both buttons sized to their captions, then to the wider one; the panel
// their width plus twice the first one's left offset.
void Panel2ButtonsFill(QWidget* panel, QWidget* first, QWidget* second);
// Neither default nor auto-default: Enter presses none of them. A window
// that wants a default button sets it after.
void NoDefaultButtons(std::initializer_list<QPushButton*> buttons);

// ---- Top-most windows and the window's own menu.
void MakeTopMost(QWidget* form, bool activate = true);
void MakeNotTopMost(QWidget* form);
// The window's own menu, made on first use, ending with "Close"; its
// actions carry their command numbers as data.
QMenu* SystemMenu(QWidget* form);
constexpr int kStayOnTopCommand = 4096, kTaskBarCommand = 4128;
// A command of a window's own menu goes to the hook first (the controller's
// application message hook); true: handled.
void SetSystemCommandHook(std::function<bool(QWidget* form, int command)> hook);
// Inserts an item (a separator for number 0) before "Close".
void AddSystemMenu(QWidget* form, const std::string& caption, int number);
void AddStayOnTopSystemMenu(QWidget* form);
void AddTaskBarSystemMenu(QWidget* form);
// The task-bar button of a window: shown or skipped.
void SetTaskBarButton(QWidget* form, bool shown);

// ---- Clipboard and dropped files.
void SetClipboardText(const std::string& text);
std::string GetClipboardText();
// A memo gets the clipboard text with CR LF line ends, undoably; other
// edits paste as they do.
void MyPasteFromClipboard(QWidget* edit);
std::vector<std::string> GetDragDropFiles(const QMimeData* drop);
std::string GetDragDropFile(const QMimeData* drop);
void DragDropOnEdit(const QMimeData* drop, QWidget* edit);

// ---- Mouse. The reading may fail (a locked desktop): the last position
// stays and at most 100 failures are logged.
using MouseReader = std::function<std::optional<QPoint>()>;
void SetMouseReader(MouseReader reader);  // empty: the cursor's position
QPoint MyMouseCursorPos();
void GetRelativeMousePos(const QWidget* control, int& x, int& y);
void GetRelativeMousePosition(const QWidget* control, int& x, int& y);

// ---- Tab order, line height, painting, deleting.
// Each container's controls ordered by top, then left edge, depth first;
// a control at 9999, 9999 or beyond keeps its place.
void FixTabOrder(QWidget* control);
int GetLineHeight(const QFont& font);
// 0 paints nothing, 1 paints again, 2 also repaints the control tree.
void PaintEnabled(QWidget* control, int mode);
void RecursiveComponentDelete(QWidget* control);

// ---- Fitting to the screen.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TRect GetScreenDimensions();
// The work area; the whole screen when there is none ("Failed to get the
// workarea" in the log).
TRect GetDesktopDimensions();
// The default local preferences take their geometry from this main window
// and its message_from panel as they are when the defaults are asked for,
// on the desktop's work area then; while the window exists.
void SetDefaultsGeometryFrom(QWidget* main, QWidget* message_from);
// The same with the panel's height worked out by the window, asked only
// while the window exists.
void SetDefaultsGeometryFrom(QWidget* main, std::function<int()> message_from_height);
void CentreToDesktop(QWidget* form);
// The corner of a frame of that size centred on the rectangle.
QPoint CentredCorner(const QRect& on, const QSize& frame);
// The form's frame centred on the other window's, fitted into the work area.
void CentreOnWindow(QWidget* form, const QWidget* on);
// The form's client area to size, its frame's corner kept where it stands,
// fitted into the work area: a window's own growing.
void AskClientSize(QWidget* form, const QSize& size);
void FitToScreen(QWidget* form);
void FitToDesktop2(QWidget* form);
// The window manager's frame around the window as it told it
// (forms/placement.h); none before, and on the offscreen platform.
QMargins WindowFrame(const QWidget* form);
// The window's frame, or the one it stands in once framed.
QRect FrameRect(const QWidget* form);
// The widest client area whose frame the work area of the window's screen holds.
int WidestClientArea(const QWidget* form);
void FitToDesktop(QWidget* form, int left, int top, int width, int height);
void FitToDesktop(QWidget* form);
// Where the form's frame stands, or stands once framed.
QPoint FrameCorner(const QWidget* form);
// The pixel width of the widest of the first 50 lines.
int MaxLineWidth(const QWidget* control, const QFont& font);
// How far a memo (or rich edit) must grow for its text: dx, dy.
void MemoResize(QWidget* control, int min_width, int min_height, int& dx, int& dy, bool limit_width);
void ResizeFormToMemo(QWidget* form, QWidget* memo, bool keep_size);

}  // namespace cl
