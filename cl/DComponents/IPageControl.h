// The client's page control: it draws its own tabs (part of a caption can be
// bold) and, made a dock site, takes whole forms as pages. The first form
// dropped decides the edge of the docked area; a splitter sizes it; the
// owner is told which docked form's menu belongs in its menu bar.
#pragma once

#include "DComponents/IContainers.h"
#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QList>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <string>

namespace cl {

// The class library's splitter: a bar aligned to an edge beside the control
// it sizes; dragging it resizes that control (at least 30 pixels).
class TSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TSplitter(QWidget* parent = nullptr);
    // The control the bar sizes: the aligned sibling just before it.
    QWidget* Sized() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint press_;
    int start_size_ = -1;
};

// A tab's caption split by its page's Tag: below 0 all bold, 0 plain, above
// 0 bold from character Tag (counting from 1, leading blanks dropped).
struct TabCaptionParts {
    std::string normal, bold;
};
TabCaptionParts SplitTabCaption(const std::string& caption, int tag);

class IPageControl : public SeamControl<QTabWidget> {
    Q_OBJECT
public:
    explicit IPageControl(QWidget* parent = nullptr);
    ~IPageControl() override;
    void AddPage(ITabSheet* page);
    ITabSheet* ActivePage() const;
    void SetActivePage(ITabSheet* page);

    TColor GetBColor() const { return tab_colour_; }
    void SetBColor(TColor c);
    void CheckOwnerDraw() {}
    DPicture* BImage = nullptr;  // borrowed from the colour scheme
    bool FormAligned = true;

    bool Docking = false;
    QWidget* Splitter = nullptr;  // borrowed
    QList<QWidget*> DockedForms;  // entry i is the form of page i; not owned
    QTimer* DockTimer = nullptr;
    bool CloseButton = false;
    QWidget* CloseBox = nullptr;
    bool ClosePressed = false;
    int DockWidth = 150, DockHeight = 150;
    std::function<void(QWidget* form)> OnDockMenuMerge, OnDockMenuUnMerge, OnFormDock, OnFormUnDock;
    std::function<bool(QWidget* control)> OnCanDock;

    void SetDockingControl(QWidget* splitter);
    void SetDockPosition(TAlign align);
    // The edge a drop at (x, y) of the control uses; dock_rect (on the
    // screen) is cut to the half it would take. Only the first form chooses.
    TAlign GetDockPosition(QRect& dock_rect, int x, int y, bool apply);
    void SetCloseButton(bool on);
    bool IsDocked(QWidget* form) const { return DockedForms.contains(form); }
    void SetActiveDockedForm(QWidget* form);
    // Floats a closed docked form off the screen, which undocks it.
    void DockedFormClosed(QWidget* form);
    void DockCheckSoon() { if (DockTimer) DockTimer->start(); }
    void DockMenuMerge(QWidget* form) { if (OnDockMenuMerge) OnDockMenuMerge(form); }
    void DockMenuUnMerge(QWidget* form) { if (OnDockMenuUnMerge) OnDockMenuUnMerge(form); }
    void DockDo(QWidget* form);
    void UndockDo(QWidget* form);
    void DockMenuCheck();
    void CloseButtonClick();

    // The drag of a control over the dock site at (x, y) of the control:
    // whether it may drop, with the frame it would fill (screen coordinates).
    bool DockOver(QWidget* control, int x, int y, QRect& dock_rect);
    // A control dropped at (x, y): a form becomes a page, anything else is ignored.
    void DockDrop(QWidget* control, int x, int y);
    // A docked form leaves the dock site as a window of its own.
    void UnDock(QWidget* form);

    // One tab: the page of the visible index, in the tab colour, its caption
    // split by the page's Tag.
    void DDrawTab(QPainter& p, int visible_index, const QRect& r, bool active);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ShowCloseBox();
    TColor tab_colour_ = clBtnFace;
};

}  // namespace cl
