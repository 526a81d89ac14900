// The User Groups tab's list: the column header with its pager, the
// owner-drawn list ugroup_list (one placeholder row per user group), its
// mouse and key events and pop-up menu, and the hooks through which the
// user groups (core/ugroups_tab.h) keep it in step.
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"

#include <QObject>

class QPainter;

namespace cl::ui {

class TMain_MenuForm;

class UGroupsTabView : public QObject {
    Q_OBJECT
public:
    explicit UGroupsTabView(TMain_MenuForm* form);
    ~UGroupsTabView() override;

    IPanel* UGroupHeaderPanel;
    IHeaderControl* UGroupHeaderControl;
    TUpDown* UGroupHeaderArrows;
    DHeader* UGroupHeader;
    IListBox* ugroup_list;

    // Places the tab's buttons, and the header and the list below them.
    void Layout();
    void ugroup_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected);
    void ugroup_listMouseDown(Qt::MouseButton button, int x, int y);
    void ugroup_listDblClick();
    // Delete (46) and Backspace (8) remove the selected row's group; true when consumed.
    bool ugroup_listKey(int key);
    void UGroupHeaderChanged();
    // The tab's first showing lays the header's columns out for their contents.
    void UserGroupsTabShow();
    void SetUGroupHeadersTypes();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TMain_MenuForm* form_;
};

}  // namespace cl::ui
