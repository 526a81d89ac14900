// The client's tree: with the colour scheme's picture (or its own highlight
// colours) it draws every row itself: the row's background tiled so that
// the picture scrolls with the rows, its own stalks and expand boxes, and
// the node's text.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QTreeWidget>

namespace cl {

class ITreeView : public SeamControl<QTreeWidget> {
    Q_OBJECT
public:
    explicit ITreeView(QWidget* parent = nullptr);
    // False: a node's own selected state decides its highlight, focused or not.
    bool HideSelection = false;
    bool FormAligned = true;
    TColor Color = clWindow;  // the fill where the picture is centred

    TColor GetBColor() const { return highlight_; }
    void SetBColor(TColor c);
    TColor GetFColor() const { return highlight_text_; }
    void SetFColor(TColor c);
    DPicture* GetBImage() const { return bimage_; }
    void SetBImage(DPicture* p);
    DPicture* GetHImage() const { return himage_; }
    void SetHImage(DPicture* p);
    // Own drawing while a picture or non-standard highlight colours want it.
    void CheckMyOwnerDraw();
    bool MyOwnerDraw() const { return own_draw_; }

    // The picture's start for a row: the scroll positions taken off (the
    // top visible row without a node).
    void GetOffsets(const QModelIndex& node, int& x, int& y) const;
    int GetXScrollOffset(const QModelIndex& node) const;
    // One node's whole row: the picture (HImage for a selected row when
    // set) from the row's offsets, else the brush; a selected row under a
    // centred picture takes the brush.
    void DrawBackground(QPainter& canvas, const QModelIndex& node, bool selected, const QBrush& brush);
    // The connecting lines and the expand box of one node (w = 11).
    void DrawTreeViewStalk(QPainter& canvas, const QModelIndex& node, int w);
    // The node's row rectangle in the viewport, across the whole width.
    QRect RowRect(const QModelIndex& node) const;
    int Level(const QModelIndex& node) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void MyDrawItem(QPainter& canvas, const QModelIndex& node, bool state_selected);
    TColor highlight_ = clHighlight, highlight_text_ = clHighlightText;
    DPicture *bimage_ = nullptr, *himage_ = nullptr;
    bool own_draw_ = false;
};

}  // namespace cl
