// The Groups tab's list of subscriptions: the column header with its pager,
// the owner-drawn list group_list (one placeholder row per shown group), its
// mouse and key events and pop-up menu, and the hooks through which the
// subscriptions (core/groups_tab.h) keep it in step.
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"

#include <QObject>
#include <QPoint>

class QPainter;

namespace cl::ui {

class TMain_MenuForm;

class GroupsTabView : public QObject {
    Q_OBJECT
public:
    explicit GroupsTabView(TMain_MenuForm* form);
    ~GroupsTabView() override;

    IPanel* GroupHeaderPanel;
    IHeaderControl* GroupHeaderControl;
    TUpDown* GroupHeaderArrows;
    DHeader* GroupHeader;
    IListBox* group_list;

    // Places the tab's buttons, and the header and the list below them.
    void Layout();
    void group_listDrawItem(QPainter& canvas, int row, const QRect& rect, bool selected);
    void group_listMouseDown(Qt::MouseButton button, int x, int y);
    void group_listDblClick();
    // Enter opens, Backspace removes; true when the key is consumed.
    bool group_listKeyPress(int key);
    // Delete removes; true when the key is consumed.
    bool group_listKeyDown(int key);
    void GroupHeaderChanged();
    // The tab's first showing lays the header's columns out for their contents.
    void GroupsTabShow();
    void SetGroupHeadersTypes();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TMain_MenuForm* form_;
};

}  // namespace cl::ui
