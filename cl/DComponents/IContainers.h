// Containers that carry the colour scheme's picture: it is tiled on every
// erase, and the frame and caption are drawn transparently over it.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QFrame>
#include <QGroupBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>
#include <utility>

namespace cl {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class IGroupBox : public SeamControl<QGroupBox> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    DPicture* BImage = nullptr;  // borrowed from the colour scheme, as all pictures here
    bool FormAligned = true;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class IPanel : public SeamControl<QFrame> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    DPicture* BImage = nullptr;
    bool FormAligned = true;
    // The forms set no outer bevel on every panel.
    TBevelCut BevelOuter = bvNone, BevelInner = bvNone;
    int BevelWidth = 1;
    // (top-left, bottom-right) of a bevel: swapped for a lowered one.
    static std::pair<TColor, TColor> FetchBevelColors(TBevelCut bevel);
    QWidget* MyGetCanvas() { return this; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
};

// The picture moves with the scrolled content.
class IScrollBox : public SeamControl<QScrollArea> {
    Q_OBJECT
public:
    explicit IScrollBox(QWidget* parent = nullptr);
    DPicture* BImage = nullptr;
    bool FormAligned = true;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A page of an IPageControl: its Caption is the page's tab text, its Tag
// how much of it is bold (DComponents/IPageControl.h).
class ITabSheet : public SeamControl<QWidget> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    DPicture* BImage = nullptr;
    bool FormAligned = true;
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
};

// The tab widget a page is a page of (its parent is the stack inside it), or none.
QTabWidget* TabWidgetOf(const QWidget* page);

}  // namespace cl
