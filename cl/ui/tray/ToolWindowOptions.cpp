// Stand-ins until the quick-message window's options land (its check boxes,
// their preferences and menus, in their own file that replaces this one):
// the least each does for the frame and the docking.
#include "core/lang.h"
#include "core/local_prefs.h"
#include "forms/wutil.h"
#include "ui/tray/ToolWindow.h"

namespace cl::ui {

void TDToolWindow::CheckPrefsFetch() {}

void TDToolWindow::CheckPrefs() {
    changing++;
    local_prefs& p = Placement();
    KeepOnTop->setChecked(p.tool_on_top != 0);
    DockToDesktop->setChecked(p.tool_dock_desktop != 0);
    PaintBox2->resize(PaintBox2->width(), 9);
    changing--;
    // Undecided (2) counts as set.
    DockCheck(on && p.tool_dock_desktop != 0);
}

void TDToolWindow::KeepOnTopClick() {
    if (changing) return;
    local_prefs& p = Placement();
    p.tool_on_top = KeepOnTop->isChecked() ? 1 : 0;
    if (p.tool_on_top) MakeTopMost(this, false);
    else MakeNotTopMost(this);
    KeepOffTaskBar();
}

void TDToolWindow::DockToDesktopClick() {
    if (changing) return;
    Placement().tool_dock_desktop = DockToDesktop->isChecked() ? 1 : 0;
    DockCheck(Placement().tool_dock_desktop != 0);
}

void TDToolWindow::BuildOptions() {}
void TDToolWindow::ToolWindowAddOptions(MMenuItem*) {}
bool TDToolWindow::AddSystemPopupOptions() { return false; }
void TDToolWindow::RightClickPopup() {}
void TDToolWindow::SystemPopupClick(MMenuItem*) {}
bool TDToolWindow::CheckAppMessage(int) { return false; }
std::string TDToolWindow::OnlineFriendsCaption() { return alang_get("Online friends only"); }
void TDToolWindow::OnlineCheckboxPopupOptions() {}
void TDToolWindow::OnlineChangeTime(MMenuItem*) {}
void TDToolWindow::OnlineChangeTime2(MMenuItem*) {}
void TDToolWindow::OnlineCheckboxClick() {}
void TDToolWindow::RecentCheckboxClick() {}
void TDToolWindow::NewMessageButtonClick() {}
void TDToolWindow::MenuButtonClick() {}
void TDToolWindow::ControlMouseDown(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}

}  // namespace cl::ui
