// The package's report-style list: a tree without branches whose header the
// list paints itself (colour or picture, 3-D sections, captions cut with
// "...", a sort arrow), sorting by header clicks, the column layout as one
// line of text, check-box columns asked from the owner, in-place editing of
// any column and the colour scheme's picture behind the items.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class QHeaderView;

namespace cl {

class IListView : public SeamControl<QTreeWidget> {
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 100;
    explicit IListView(QWidget* parent = nullptr);
    ~IListView() override;

    TColor BColor = clBtnFace;  // the header sections' fill
    int SortColumn = -1;
    bool SortColumnUp = false;
    bool ShowColumnSortingArrows = false;
    std::string DefaultColumnSettings;  // the layout before the first SetColumnSettings
    int EditColumn = -1;
    bool MultiColumnEditing = false;
    TColor ArrowColorA = 0xFFFFFF, ArrowColorB = 0x808080;
    DPicture* BImage = nullptr;       // behind the items, borrowed
    DPicture* HeaderImage = nullptr;  // behind the header, borrowed
    bool FormAligned = true;
    TColor Color = clWindow;  // the fill around a centred picture
    bool NoColumnClickSort = false;
    // Per column 0-99: 0 no arrow, 1 up, any other value down.
    int Arrows[kMaxColumns] = {};
    bool DefaultSortUp[kMaxColumns];
    TColor HeaderFontColor = clWindowText;
    bool CheckboxColumn[kMaxColumns] = {};
    std::function<void(int item, int column, bool& checked, bool& enabled)> OnGetCheckbox;
    std::function<void(int column, int item)> OnCheckboxClick;
    bool LabelEditing = false;  // an in-place edit is open

    // The class library's list events: negative compare puts item 1 first.
    std::function<void(QTreeWidgetItem* item1, QTreeWidgetItem* item2, int data, int& compare)> OnCompare;
    std::function<void(int column)> OnColumnClick;
    std::function<void(QTreeWidgetItem* item, bool& allow)> OnEditing;
    // The accepted text; what the handler leaves in it becomes the cell's text.
    std::function<void(QTreeWidgetItem* item, QString& text)> OnEdited;
    std::function<void(QMouseEvent* e)> OnMouseDown;
    std::function<void(QMouseEvent* e)> SavedOnMouseDown;

    // Columns and items: the caption is column 0, sub-item s is column s + 1.
    void AddColumn(const QString& caption, int width);
    QTreeWidgetItem* AddItem(const QString& caption, const QStringList& sub_items, int data);
    int ItemCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* Item(int i) const { return topLevelItem(i); }
    int IndexOf(const QTreeWidgetItem* item) const;
    static int ItemData(const QTreeWidgetItem* item);
    static void SetItemData(QTreeWidgetItem* item, int data);
    // Empty for a sub-item the item does not have.
    static QString SubItem(const QTreeWidgetItem* item, int s);
    static int SubItemCount(const QTreeWidgetItem* item);
    // Byte texts folded to upper case and compared as unsigned bytes.
    static int UpperCompare(const std::string& a, const std::string& b);

    // The column index shown at each position; false without columns.
    bool GetColumnOrderArray(std::vector<int>& order) const;
    // Refused unless it names every column once.
    bool SetColumnOrderArray(const std::vector<int>& order);

    std::string GetColumnSettings() const;
    void SetColumnSettings(const std::string& text);
    void RestoreDefaultColumnSettings();
    void SetSortColumn(int c);
    void SetSortColumnUp(bool up);
    void SetShowColumnSortingArrows(bool on);
    void SetDefaultSortUp(int c, bool up);
    void SetCheckboxColumn(int c, bool on);
    void SetArrow(int c, int value);
    void SetBColor(TColor c) { BColor = c; }
    void CalculateArrows();
    void RedrawColumnHeaders();
    void SetMultiColumnEditing(bool on);
    // Sorts the items with OnCompare (none: the order stays).
    void CustomSort();
    void DefaultCompareFunction(QTreeWidgetItem* item1, QTreeWidgetItem* item2, int data, int& compare);
    // What a header click on column c does.
    void ColumnClick(int c);
    // The check-box click at a viewport point; true when one was reported.
    bool CheckboxClickAt(const QPoint& at);
    // The caption as a section of the width shows it: cut to fit with "...".
    QString HeaderCaption(int column, int width) const;
    void DrawHeaderSection(QPainter& canvas, const QRect& r, int column, bool pressed);
    void DrawCheckbox(QPainter& canvas, const QRect& cell, int item, int column);

    int GetRightMostIndex() const;
    // A cell's rectangle in the viewport.
    bool GetColumnRect(const QTreeWidgetItem* item, int c, QRect& r) const;
    int GetColumnAt(const QTreeWidgetItem* item, int x, int y) const;
    bool GetSubItemRect(int i, int s, QRect& r) const;
    int SelectedDataIndex() const;
    // After the owner moved its last row into slot n of its array.
    void RemovedDataIndex(int n);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void MultiMouseDown(QMouseEvent* e);
    void SortChanged();  // arrows on, shown, items sorted again
    int CaptionRoom(int column, int width) const;
    bool in_sort_ = false;
    QPersistentModelIndex editing_;  // the cell whose edit is open
};

}  // namespace cl
