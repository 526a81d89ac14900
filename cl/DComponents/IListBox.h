// A list box that can show the colour scheme's picture behind its items and
// a second picture behind the selected one; with either, or with its own
// highlight colours, it draws its items itself (owner-drawn, fixed height).
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QListWidget>
#include <functional>

namespace cl {

class IListBox : public SeamControl<QListWidget> {
    Q_OBJECT
public:
    explicit IListBox(QWidget* parent = nullptr);
    bool HideSelection = false;
    bool FormAligned = true;
    TColor Color = clWindow;  // the fill where the picture is centred
    int ItemHeight = 16;      // every row's height
    // While a search flashes an item: its index times ten plus the phase
    // (0 none, 1 red, 2 green); an owner drawing its items paints that one.
    int Tag = 0;
    // A user's item drawing (selected = the draw state's flag); set, it
    // draws every row and CheckMyOwnerDraw leaves it alone.
    std::function<void(QPainter& canvas, int index, const QRect& r, bool selected)> OnDrawItem;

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

    // The row's background: the picture scrolled with the content (HImage
    // for a selected row when it tiles), else the canvas brush.
    void DrawBackground(QPainter& canvas, const QRect& r, bool selected);
    void MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected);

    // The owner-drawn list's view: current row, selection, first row shown,
    // the row at a point (-1 past the rows when existing, else the count).
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int i) { setCurrentRow(i); }
    bool Selected(int i) const;
    int TopIndex() const;
    void SetTopIndex(int i);
    int ItemAtPos(const QPoint& at, bool existing) const;

    // Whether the list turned itself off for being empty under a picture.
    bool DisabledForEmpty() const { return disabled_for_empty_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool ShowsSelected(bool selected) const;
    TColor highlight_ = clHighlight, highlight_text_ = clHighlightText;
    DPicture *bimage_ = nullptr, *himage_ = nullptr;
    bool own_draw_ = false, disabled_for_empty_ = false;
};

}  // namespace cl
