// The article tree of a discussion window: the picture tree mirroring the
// core rows of a ThreadTree, every row drawn by its delegate (stalks, watch
// and ignore marks, the state icon, the rating picture and the Subject, From
// and Date columns at the article header's column ends), and the expansion
// the user does followed into the nodes.
#pragma once

#include "DComponents/ITreeView.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <functional>
#include <unordered_map>
#include <vector>

namespace cl {
class ThreadTree;
struct item_node;
struct thread_row;
}

namespace cl::ui {

class ArticleTreeView;

class ArticleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ArticleRowDelegate(ArticleTreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ArticleTreeView* view_;
};

// The six 16 x 16 state icons (cl/icons/svg/stateN.svg) in index order: cross, unread, read, opened
// empty, unread and read with unread replies below.
const std::vector<QImage>& StateIcons();

class ArticleTreeView : public ITreeView {
    Q_OBJECT
public:
    static constexpr int kIndent = 19;
    explicit ArticleTreeView(QWidget* parent = nullptr);
    ~ArticleTreeView() override;

    // The rows shown; the view follows their rebuilds from then on.
    void SetTree(ThreadTree* tree);
    // The right edge of the Subject (0), From (1) and Date (2) sections from
    // the header's left (DHeader::GetColumnEnd of the article header); unset:
    // sections 300, 80 and 80 wide.
    std::function<int(int section)> ColumnEnd;
    std::function<bool()> ShowRatings;

    void Rebuild();
    QTreeWidgetItem* ItemOf(const item_node* node) const;
    item_node* NodeOf(const QTreeWidgetItem* item) const;
    item_node* NodeOf(const QModelIndex& index) const;
    void SelectNode(const thread_row* row);
    void RedrawTreeView();
    // The tree's order changed (the Date column): the nodes move, expansion and selection stay.
    void ResortTree();
    void ExpandNowMenuClick();
    void ContractNowMenuClick();

    // One row, as the delegate paints it.
    void ItemDraw2(QPainter& canvas, const QModelIndex& node, bool selected, bool focused);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    void Expanded(QTreeWidgetItem* item);
    void Collapsed(QTreeWidgetItem* item);
    void ExpandAllBelow(QTreeWidgetItem* item);
    QTreeWidgetItem* MakeItem(thread_row* row);
    void ApplyExpansion(QTreeWidgetItem* item);
    ThreadTree* tree_ = nullptr;
    std::unordered_map<const thread_row*, QTreeWidgetItem*> items_;
    int rebuilding_ = 0;  // expansion made by the view itself, not by the user
};

}  // namespace cl::ui
