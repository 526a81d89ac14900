// The quick-message window: a small tool window (no task-bar button) with
// the friends list, "New Message" and "Main", four check boxes and two
// painted boxes; it floats or docks to the left or right edge of the work
// area (core/tool_window.h), and keeps its placement in the account's
// preference block. One instance, made hidden at start-up.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/TIForm.h"
#include "core/tool_options.h"
#include "core/tool_window.h"

#include <QMargins>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace cl {
class MMenuItem;
}

namespace cl {
struct local_prefs;
}

namespace cl::ui {

// A painted box of the button row; its paint and click are the window's.
class TToolPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TToolPaintBox(QWidget* parent);
    std::function<void(QPainter&)> OnPaint;
    std::function<void()> OnClick;
    std::function<void()> OnRightDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TDToolWindow : public TIForm {
    Q_OBJECT
public:
    explicit TDToolWindow(QWidget* parent = nullptr);
    ~TDToolWindow() override;

    IPanel *ButtonPanel, *Panel2, *PaintBoxPanel, *Panel1, *CheckboxFriendsPanel, *CheckboxWindowPanel;
    IButton *NewMessageButton, *MenuButton;
    TToolPaintBox *PaintBox1, *PaintBox2;
    IListBox* friends;
    ICheckBox *OnlineCheckbox, *RecentCheckbox, *KeepOnTop, *DockToDesktop;

    bool is_expanded = true;
    bool lowerhalf = false;
    bool fullscreen_app = false;
    int changing = 0;
    bool on = false;
    bool docked = false;
    int edge = 0;  // 0 left, 2 right

    void InitNow();
    void SetOn(bool value);
    void MakeVisible();
    void FlipShow();
    bool IsShowing();
    void Logout();
    void EverySecond();
    void SavePrefs();
    void DoLang(int);
    void FitOnScreen();
    void CheckExpanded();
    void FlipExpanded();
    // At the given outer bounds (none: as the window stands).
    bool IsLowerHalf(const ToolBounds* at = nullptr);
    void PanelCheckSize();
    // After every showing (the on-top changes show the window anew): off the task bar again.
    void KeepOffTaskBar();
    // Docking: registers or frees the edge.
    void DockCheck(bool dock);
    void ExplorerRestart();
    // The options, check boxes, menus and list events (ToolWindowOptions.cpp).
    std::vector<OneOption> options;
    void BuildOptions();
    void ToolWindowAddOptions(MMenuItem* parent);
    bool AddSystemPopupOptions();
    void RightClickPopup();
    void SystemPopupClick(MMenuItem* sender);
    bool CheckAppMessage(int id);
    void CheckPrefs();
    void CheckPrefsFetch();
    std::string OnlineFriendsCaption();
    void OnlineCheckboxPopupOptions();
    void OnlineChangeTime(MMenuItem* sender);
    void OnlineChangeTime2(MMenuItem* sender);
    void OnlineCheckboxClick();
    void RecentCheckboxClick();
    void KeepOnTopClick();
    void DockToDesktopClick();
    void NewMessageButtonClick();
    void MenuButtonClick();
    // A press on a control: its right-button menu; the drag follows (DragCheckDown).
    void ControlMouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // One entry of the options table; the friends list's own presses, moves and keys.
    void AddOption(int id, const std::string& caption, const std::string& name, int value);
    void ConnectFriendsList();

    // The account's placement: the main window's preference block (a
    // block of the window's own while none is logged in).
    local_prefs& Placement();
    ToolDock& Dock() { return dock_; }

    // Drag of a captionless window (mouse presses of the panels, buttons, boxes and list).
    void DragCheckDown(QWidget* control, Qt::MouseButton button);
    void DragCheckMouseMove();
    void DragCheckMouseUp(Qt::MouseButton button);

protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int lang_window_ = 0;     // its place in the language change
    QPoint last_list_mouse_;  // the list's last mouse position seen
    void FormClose();
    void SetAligns(TAlign align);
    void CheckLowerChanged(const ToolBounds* at = nullptr);
    void Relayout();
    void SetBoundsChanging(int left, int top, int width, int height);
    void TakeDockState(const char* why);
    // Framed by the window manager since its last map: a place a move tells counts.
    bool Framed();
    void PaintArrow(QPainter& p);
    void PaintHelpOrClose(QPainter& p);
    void PaintBox2Click();
    // The window manager's frame around it once told; none before.
    QMargins Frame() const;
    ToolBounds Bounds() const;
    std::uint64_t NativeId();
    // A docked window once framed: at its edge by its frame, the bar following.
    void PlaceBarAgain();
    void FitCheckBoxes();
    ToolDock dock_;
    QTimer* second_ = nullptr;
    QWidget* drag_control_ = nullptr;
};

// The one quick-message window, made with the other main forms; null outside.
void CreateToolWindow();
void FreeToolWindow();
TDToolWindow* DToolWindow();
bool DToolWindowExists();

}  // namespace cl::ui
