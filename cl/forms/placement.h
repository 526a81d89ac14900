// Where a top-level window stands and how large it is, decided in one
// place from what the X server and the window manager tell of it: its map
// and unmap, its configure notices, the frame's extents the window manager
// puts round it (_NET_FRAME_EXTENTS) and the work area (_NET_WORKAREA, less
// the strips docked windows keep), and the program's own changes to its size
// or font. A window asks for a place and a size; its placement gives it them
// inside the work area once the frame is known, and leaves alone what the
// person does to it since.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace cl {

class WindowPlace : public QObject {
    Q_OBJECT
public:
    // not_mapped: hidden, or shown and not yet mapped by the X server.
    // Without a window manager (the offscreen platform) a shown window is settled.
    // mapped: mapped, its frame not yet told. framed: the frame told, a fit
    // asked of the window manager and not yet answered. settled: inside the
    // work area, or where the person or the window's own rules put it.
    enum class State { not_mapped, mapped, framed, settled };

    // The window's placement, made with its first ask and freed with it.
    static WindowPlace* Of(QWidget* window);
    static const char* Name(State s);

    State state() const { return state_; }
    // The frame the window manager told it has put round the window; none
    // before it has told it (or on a platform without one).
    std::optional<QMargins> Frame() const { return frame_; }
    // That frame; before it is told, the one the window manager told last
    // for a window of its kind (none at first).
    QMargins Margins() const;

    // The frame's corner to (left, top) and the client area to size; fitted
    // into the work area where fit is on. The one mover of a top-level window.
    void Ask(const QPoint& frame_corner, const QSize& client);
    // The same, placed as asked: a place worked out already (fitted to the
    // screen, or by a window's own rules).
    void Put(const QPoint& frame_corner, const QSize& client);
    // The client area put back where it stood, whatever frame it has now
    // (its flags changed, which makes its native window anew).
    void PutClient(const QRect& client);
    // The window shown, grown, or given a font by the program: fitted into
    // the work area now where its frame is known, else once it is.
    void AskFit();
    // Fitted into the work area now, whatever its state (a window whose
    // least size gave way to the area).
    void FitNow();
    // Fitted before the window is mapped, by the frame told for it before (if any).
    void FitBeforeMapping();
    // The window manager asked for the frame it will give the window
    // (_NET_REQUEST_FRAME_EXTENTS); it tells it before the map. Asked well
    // before the window shows, its first place takes that frame.
    void RequestFrame();
    // A laid-out form's least, held here while it shows (its layout about
    // to lay it out, or the form shown): the layout's and one the window's
    // code set, or, where the work area cannot hold it, the page's.
    void HoldLeast();
    // Hidden by the program: without a window manager, no longer placed.
    void Hidden();

    // Once the window is mapped (its states written: the time to say them
    // again), and each time its frame is told while it is mapped.
    std::function<void()> OnMapped, OnFramed;
    // Each time the work area changes while the window shows: a window that
    // places itself on the area by rules of its own (the notices in its
    // corner) goes there at once, not at its next turn.
    std::function<void()> OnAreaChanged;

    // The frame told for a window with a placement; none otherwise.
    static QMargins FrameOf(const QWidget* window);
    // The work area of the window's screen.
    static QRect WorkArea(const QWidget* window);
    // The frame moved into the area and, where larger, shrunk to it.
    static QRect FitFrame(const QRect& frame, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit WindowPlace(QWidget* window);
    friend class PlacementEvents;
    void Mapped();
    void Unmapped();
    void Told(const std::optional<QMargins>& frame);
    void Configured();
    void AreaChanged();
    void Fit(const char* why);
    // The frame's corner and the client area's size, inside a frame of m.
    void Place(const QPoint& corner, const QSize& client, const QMargins& m);
    void Enter(State s, const char* why);
    bool Framable() const;
    // Off for a form that places itself by rules of its own (docking to an
    // edge: TForm::FitWhenFramed): it is then placed where it asks.
    bool Fits() const;
    // Its frame as it stands, by the frame told, and that frame as the fits take it.
    QRect FrameNow() const;
    QMargins FitMargins() const;

    QPointer<QWidget> window_;
    State state_ = State::not_mapped;
    std::optional<QMargins> frame_;
    // A program's change not yet fitted with the frame known.
    bool fit_wanted_ = false;
    // Its own move and resize under way: not a change of the program's.
    bool placing_ = false;
    // The client area last asked of the window manager, and the first
    // answer that differed from it: answered so twice, it keeps it there.
    std::optional<QRect> asked_, answered_;
    // The least held for the window, and the one its own code set beside its layout's.
    QSize held_, own_;
};

// The frame's extents the window manager has told for the window.
std::optional<QMargins> FrameExtents(const QWidget* window);

}  // namespace cl
