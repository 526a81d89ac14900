// The quick-message window: a small tool window with the friends list, the
// "New Message" and "Main" buttons and four check boxes, floating or docked
// at a desktop edge. One instance, made hidden at start-up.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/TIForm.h"
#include "core/tool_options.h"
#include "forms/popup.h"

#include <QPoint>
#include <string>
#include <vector>

namespace cl::ui {

class TDToolWindow : public TIForm {
    Q_OBJECT
public:
    explicit TDToolWindow(QWidget* parent = nullptr);
    ~TDToolWindow() override;

    IPanel *ButtonPanel = nullptr, *Panel2 = nullptr, *PaintBoxPanel = nullptr, *Panel1 = nullptr;
    IPanel *CheckboxFriendsPanel = nullptr, *CheckboxWindowPanel = nullptr;
    IButton *NewMessageButton = nullptr, *MenuButton = nullptr;
    QWidget *PaintBox1 = nullptr, *PaintBox2 = nullptr;
    IListBox* friends = nullptr;
    ICheckBox *OnlineCheckbox = nullptr, *RecentCheckbox = nullptr, *KeepOnTop = nullptr, *DockToDesktop = nullptr;

    int changing = 0;
    bool is_expanded = true;
    bool on = false;
    bool docked = false;

    // ---- Frame, placement and docking.
    void SetOn(bool value);
    void MakeVisible();
    void FlipShow();
    bool IsShowing();
    void InitNow();
    void Logout();
    void EverySecond();
    void SavePrefs();
    void DoLang(int);
    void DockCheck(bool dock);

    // ---- Options, check boxes, menus and the friends list (ToolWindowOptions.cpp).
    std::vector<OneOption> options;
    // The table, then its rows and "Stay on Top" in the window's own menu.
    void BuildOptions();
    void AddOption(int id, const std::string& caption, const std::string& name, int value);
    // The option entries under parent (none: the shared popup's top level).
    void ToolWindowAddOptions(MMenuItem* parent);
    bool AddSystemPopupOptions();
    void RightClickPopup();
    void SystemPopupClick(MMenuItem* sender);
    // A command of a window's own menu; true when it is one of the options.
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
    // A mouse button pressed on one of the window's controls (pos in its coordinates).
    void ControlMouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    // The check boxes', buttons' and list's events wired to the handlers.
    void ConnectOptionControls();
    void ConnectFriendsList();

private:
    QPoint last_list_mouse_;  // the list's last mouse position seen
};

// The one window, none before start-up made it.
TDToolWindow* DToolWindow();
bool DToolWindowExists();

}  // namespace cl::ui
