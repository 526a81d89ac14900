// The page "Popup Menus - Tray Right Click": the available items, the
// current tray menu with its buttons, and the simple-mode check. The lists
// mirror the editor (core/tray_menu.h) after every command.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "core/tray_menu.h"

#include <QObject>

namespace cl::ui {

// What the logged-in user may be offered now.
tray_menu_env TrayMenuEnv();
// The tray's right-click items for the current preferences.
tray_menu_model TrayRightClickMenu();

// Paints a row of rc1, rc2 or the certificates list: the scheme's list
// colours, red (Tag mod 10 = 1) or green (2) behind row Tag / 10, the text
// 2 pixels from the left.
void RCDrawItem(IListBox* list, QPainter& canvas, int row, const QRect& r, bool selected);

class TrayMenuPage : public QObject {
    Q_OBJECT
public:
    explicit TrayMenuPage(QWidget* sheet);

    ICheckBox* OnlyShowSimple;
    IGroupBox *AvailableBox, *CurrentBox;
    IListBox *rc1, *rc2;
    IButton *RCRight, *RCLeft, *RCUp, *RCDown, *RCMerge, *RCRight2, *RCLeft2;
    TrayMenuEditor editor;

    // From the preference values (the window's filling).
    void Fill();
    // Into the preference values (the window's reading back).
    void Parse();
    void DoLang();
    void FitTitles();

    void rc2DblClick() { Run(&TrayMenuEditor::RCMergeClick); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Run(void (TrayMenuEditor::*command)());
    // The lists and buttons as the editor holds them.
    void Show();
    void TakeSelection();
};

}  // namespace cl::ui
