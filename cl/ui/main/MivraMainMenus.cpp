// The commands of the File and Windows menus that every window gets: close
// the window in front (the main window goes to the tray), minimise or
// restore the application, log out, quit, and bring a window forward.
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainHelp.h"

#include "core/log.h"
#include "core/scheduled_notices.h"
#include "core/login_state.h"
#include "forms/file_menus.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>

namespace cl::ui {

// Fills the shared table of handlers that the window menus call, so one set of commands serves
// each window. The handlers that capture this form need it to be alive when they run.
void TMainForm::InstallWindowMenus() {
    TMain::window_menu_hooks& h = TMain::WindowMenuHooks();
    h.close_window = [this] { CloseWindowClick(); };
    h.minimize = [] { MyApplicationMinimize(); };
    // After the menu has closed.
    h.restore = [this] { TLogin::MakeCallSoonDo(&TMainForm::RestoreNow, this, 0, __FILE__, __LINE__); };
    h.logout = [this] { Logout(); };
    h.exit = [this] { Quit(); };
    h.upgrade_logged_in = [] { TMain_Menu::OptionalUpgradeExecute(); };
    // Login() can be null, and then the command does nothing.
    h.upgrade_logged_out = [] {
        if (Login()) Login()->TrayLoggedOutUpgrade();
    };
    h.window_captions = [this] {
        std::vector<std::string> captions;
        // A slot without a form still gives an empty caption, so position n in the result stays
        // index n of windows, which is the index WinItemClickDo looks up.
        for (const ui::window& w : windows) captions.push_back(w.form ? StdStr(w.form->windowTitle()) : "");
        return captions;
    };
    h.window_click = [this](int index) {
        TLogin::MakeCallSoonDo(&TMainForm::WinItemClickDo, this, index, __FILE__, __LINE__);
    };
    TMain::InstallEditMenu();
    TMain::InstallHelp();
}

void TMainForm::CloseWindowClick() {
    LogDebug("Got the CloseWindow Click");
    // Counts down from size() - 1 to 0 without wrapping the unsigned index, and an empty list runs
    // no pass. If no listed window is active, current_page keeps its earlier value and the command
    // applies to that page.
    for (std::size_t i = windows.size(); i-- > 0;)
        if (windows[i].form && windows[i].form->isActiveWindow()) {
            current_page = windows[i].form;
            break;
        }
    QWidget* page = current_page.data();
    if (!page) return;
    // The main window is hidden to the tray, never closed from its menu.
    if ((main_menu && page == main_menu.data()) || (Main_MenuExists() && page == Main_Menu())) page->hide();
    else CloseWindow(page);
}

void TMainForm::RestoreNow(int) {
    if (TLoginForm* login = Login()) login->RestoreAndShow();
}

void TMainForm::WinItemClickDo(int index) {
    // The call is deferred, so windows may have changed since the menu was drawn and the index is
    // checked here. The sign is tested before the cast, which would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= windows.size()) return;
    LogDebug("Found the selection of window %d", index);
    TForm* form = windows[static_cast<std::size_t>(index)].form;
    if (!form) return;
    SetActivePage(form);
    ShowUnminimized(form);
    if (TLogin::self().AppMinimized) TMain::RestoreApplication();
}

void TMainForm::ReActivateCurrentWindow() {
    LogDebug("ReActivateCurrentWindow");
    int found = -1;
    for (std::size_t i = 0; i < windows.size(); i++) {
        const TForm* f = windows[i].form;
        // There is no break, so the highest matching index wins.
        if (f && f->isActiveWindow() && f->isVisible() && f->isEnabled()) found = static_cast<int>(i);
    }
    if (found < 0) {
        LogDebug("Index is -1");
        return;
    }
    TForm* form = windows[static_cast<std::size_t>(found)].form;
    LogDebug("ReActivateCurrentWindow of %s", StdStr(form->objectName()).c_str());
    if (form->OnActivate) form->OnActivate();
}

}  // namespace cl::ui

namespace cl::TMain {
// Unminimises the visible top-level windows, then runs OnActivate of the active one again. Qt
// counts a minimised window as visible but a hidden one not, so a window hidden to the tray stays
// there.
void RestoreApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ShowUnminimized(w);
    if (ui::TMainForm* main = ui::Main()) main->ReActivateCurrentWindow();
}
}  // namespace cl::TMain
