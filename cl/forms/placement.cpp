#include "forms/placement.h"

#include "core/log.h"
#include "forms/form.h"
#include "forms/scrollpage.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <map>
#include <xcb/xcb.h>

namespace cl {

namespace {

const char* const kPlaceName = "cl_window_place";

xcb_connection_t* Connection() {
    if (!qApp || QGuiApplication::platformName() != "xcb") return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// The X window of a made top-level widget; 0 before it is made, and off X.
xcb_window_t XWindowOf(const QWidget* w) {
    if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_WState_Created) || !Connection()) return 0;
    const QWindow* window = w->windowHandle();
    return window && window->handle() ? static_cast<xcb_window_t>(window->winId()) : 0;
}

}  // namespace

// The X server's and the window manager's news of the client's windows,
// taken as it comes and handed to each window's placement once Qt has taken
// it too (Qt reads the window's place and frame anew then).
class PlacementEvents : public QAbstractNativeEventFilter {
public:
    static PlacementEvents* Get() {
        static QPointer<QCoreApplication> started_for;
        static PlacementEvents* events = nullptr;
        xcb_connection_t* c = Connection();
        if (!c) return nullptr;
        if (started_for == qApp) return events;
        started_for = qApp;
        // Kept for the process: the application drops its filters as it ends.
        if (!events) events = new PlacementEvents;
        events->c_ = c;
        events->extents_ = Intern(c, "_NET_FRAME_EXTENTS");
        events->request_ = Intern(c, "_NET_REQUEST_FRAME_EXTENTS");
        events->workarea_ = Intern(c, "_NET_WORKAREA");
        events->root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The root's property changes, added to what the program asks of it already.
        if (xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, events->root_), nullptr)) {
            const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            if (mask != a->your_event_mask) xcb_change_window_attributes(c, events->root_, XCB_CW_EVENT_MASK, &mask);
            std::free(a);
        }
        qApp->installNativeEventFilter(events);
        return events;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_atom_t extents_ = XCB_ATOM_NONE, request_ = XCB_ATOM_NONE, workarea_ = XCB_ATOM_NONE;
    xcb_window_t root_ = 0;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* m = static_cast<const xcb_map_notify_event_t*>(message);
                if (m->event == m->window) Hand(m->window, [](WindowPlace* p) { p->Mapped(); });
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* u = static_cast<const xcb_unmap_notify_event_t*>(message);
                if (u->event == u->window) Hand(u->window, [](WindowPlace* p) { p->Unmapped(); });
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* n = static_cast<const xcb_configure_notify_event_t*>(message);
                if (n->event == n->window) Hand(n->window, [](WindowPlace* p) { p->Configured(); });
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
                if (p->atom == extents_)
                    Hand(p->window, [](WindowPlace* place) { place->Told(FrameExtents(place->window_)); });
                // A docked window's strip grown or gone (openbox changes the
                // work area for a strut without Qt's screen telling of it):
                // every shown window is fitted to the new one.
                else if (p->atom == workarea_ && p->window == root_)
                    HandAll([](WindowPlace* place) { place->AreaChanged(); });
                break;
            }
            default: break;
        }
        return false;
    }

    // The work area _NET_WORKAREA holds now (its first desktop's, as Qt reads it); none off X.
    std::optional<QRect> WorkArea() const {
        if (workarea_ == XCB_ATOM_NONE || !root_) return std::nullopt;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, workarea_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (!r) return std::nullopt;
        std::optional<QRect> area;
        if (r->format == 32 && xcb_get_property_value_length(r) >= 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            area = QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
        }
        std::free(r);
        return area;
    }

private:
    template <class F>
    static void HandAll(F f) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (XWindowOf(w)) Hand(XWindowOf(w), f);
    }

    template <class F>
    static void Hand(xcb_window_t id, F f) {
        // By its platform window's own id: a window whose flags changed has
        // a new one, which QWidget::find does not know.
        WindowPlace* place = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (XWindowOf(w) == id) place = w->findChild<WindowPlace*>(kPlaceName, Qt::FindDirectChildrenOnly);
        if (!place) return;
        QPointer<WindowPlace> held = place;
        QMetaObject::invokeMethod(
            place, [held, f] {
                if (held) f(held.data());
            },
            Qt::QueuedConnection);
    }
};

// The one reading of the frame's extents (left, right, top, bottom), as the
// window manager tells them, not as Qt reads them from the window's parent,
// which passes through states that are no frame round the window while the
// window manager frames it.
std::optional<QMargins> FrameExtents(const QWidget* window) {
    PlacementEvents* events = PlacementEvents::Get();
    const xcb_window_t id = XWindowOf(window);
    if (!events || !id || events->extents_ == XCB_ATOM_NONE) return std::nullopt;
    xcb_connection_t* c = events->c_;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, events->extents_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (!r) return std::nullopt;
    std::optional<QMargins> told;
    if (r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        told = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
    }
    std::free(r);
    return told;
}

namespace {

// A shown window's layout asked to lay it out anew (controls shown, larger
// captions), seen before the layout acts: the window's placement holds the
// least it now gives.
class LayoutWatch : public QObject {
public:
    static void Start() {
        static QPointer<QCoreApplication> started_for;
        if (!qApp || started_for == qApp) return;
        started_for = qApp;
        qApp->installEventFilter(new LayoutWatch(qApp));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::LayoutRequest || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isVisible() && w->layout())
            if (auto* place = w->findChild<WindowPlace*>(kPlaceName, Qt::FindDirectChildrenOnly)) place->HoldLeast();
        return false;
    }

private:
    using QObject::QObject;
};

}  // namespace

WindowPlace::WindowPlace(QWidget* window) : QObject(window), window_(window) {
    setObjectName(kPlaceName);
    PlacementEvents::Get();
    LayoutWatch::Start();
    // A window docked to an edge, or one gone, changes the work area.
    auto follow = [this](QScreen* s) {
        if (s) connect(s, &QScreen::availableGeometryChanged, this, [this] { AreaChanged(); });
    };
    for (QScreen* s : QGuiApplication::screens()) follow(s);
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
    window->installEventFilter(this);
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* e) {
    // Grown by its layout past the work area (a larger font, a page filled
    // after it was placed): fitted again, its least giving way to the area.
    // Sized by the person (the window manager's news) it is left alone.
    if (watched == window_ && e->type() == QEvent::Resize && !e->spontaneous() && !placing_ &&
        state_ == State::settled && Fits() &&
        Framable() && window_->isVisible() && !window_->isMaximized() && !window_->isFullScreen()) {
        const QRect frame = FrameNow(), area = WorkArea(window_);
        if (frame.width() > area.width() || frame.height() > area.height()) {
            fit_wanted_ = true;
            QPointer<WindowPlace> held = this;
            QMetaObject::invokeMethod(
                this, [held] {
                    if (held && held->fit_wanted_) held->Fit("grown past the work area");
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, e);
}

WindowPlace* WindowPlace::Of(QWidget* window) {
    if (!window) return nullptr;
    if (auto* p = window->findChild<WindowPlace*>(kPlaceName, Qt::FindDirectChildrenOnly)) return p;
    return new WindowPlace(window);
}

const char* WindowPlace::Name(State s) {
    switch (s) {
        case State::not_mapped: return "not mapped";
        case State::mapped: return "mapped";
        case State::framed: return "framed";
        case State::settled: return "settled";
    }
    return "?";
}

namespace {
// The frames the window manager told last, by the kind of window (tool
// windows apart; -1 any kind): the window manager's own word for a window
// of that kind until it tells this one's, which it may do only as it maps
// it; the window is fitted by its own once told.
std::map<int, QMargins>& ToldByKind() {
    static std::map<int, QMargins> told;
    return told;
}
int KindOf(const QWidget* w) { return static_cast<int>(w->windowType()); }

bool Framed(const QWidget* w) {
    return !w->windowFlags().testFlag(Qt::FramelessWindowHint) && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip;
}

QMargins MarginsOf(const QWidget* w, const std::optional<QMargins>& told) {
    if (told) return *told;
    if (!w || !Framed(w)) return {};
    // Elsewhere (the offscreen platform) Qt's frame of its own holds.
    if (!Connection()) return w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    const auto& kinds = ToldByKind();
    auto it = kinds.find(KindOf(w));
    if (it == kinds.end()) it = kinds.find(-1);
    return it == kinds.end() ? QMargins() : it->second;
}
}  // namespace

QMargins WindowPlace::FrameOf(const QWidget* window) {
    const auto* p = window ? window->findChild<WindowPlace*>(kPlaceName, Qt::FindDirectChildrenOnly) : nullptr;
    return MarginsOf(window, p ? p->frame_ : std::nullopt);
}

QMargins WindowPlace::Margins() const { return MarginsOf(window_, frame_); }

QRect WindowPlace::WorkArea(const QWidget* window) {
    QScreen* s = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s) return {};
    QRect area = s->availableGeometry();
    // The root's word, read as it stands: Qt's screen may not have taken a
    // change of it yet, or at all.
    if (PlacementEvents* events = PlacementEvents::Get())
        if (const std::optional<QRect> told = events->WorkArea(); told && told->intersects(s->geometry()))
            area = told->intersected(s->geometry());
    return area.isEmpty() ? s->geometry() : area;
}

QRect WindowPlace::FitFrame(const QRect& frame, const QRect& area) {
    QRect f = frame;
    f.setWidth(std::min(f.width(), area.width()));
    f.setHeight(std::min(f.height(), area.height()));
    if (f.right() > area.right()) f.moveRight(area.right());
    if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
    if (f.left() < area.left()) f.moveLeft(area.left());
    if (f.top() < area.top()) f.moveTop(area.top());
    return f;
}

bool WindowPlace::Framable() const {
    // A window the window manager never frames places itself.
    return window_ && Framed(window_);
}

QMargins WindowPlace::FitMargins() const {
    // Elsewhere (the offscreen platform) the fits take the client area as the frame.
    return XWindowOf(window_) ? Margins() : QMargins();
}

QRect WindowPlace::FrameNow() const {
    if (!XWindowOf(window_)) return QRect(window_->pos(), window_->size());
    return window_->geometry().marginsAdded(Margins());
}

bool WindowPlace::Fits() const {
    const auto* form = qobject_cast<const TForm*>(window_.data());
    return window_ && (!form || form->FitWhenFramed);
}

void WindowPlace::Enter(State s, const char* why) {
    if (state_ == s) return;
    LogDebug("Place of %s (%s): %s (%s)", window_ ? qPrintable(window_->windowTitle()) : "",
             window_ ? qPrintable(window_->objectName()) : "", Name(s), why);
    state_ = s;
}

void WindowPlace::Place(const QPoint& corner, const QSize& client, const QMargins& m) {
    QWidget* w = window_;
    if (!w) return;
    placing_ = true;
    QSize size = client;
    // A least size the area cannot hold gives way to it: the window's page
    // scrolls what does not fit. A fixed size is set once the window is
    // there: sized before it is placed, the window was sent to the place the
    // platform window last held (below).
    const bool fixed = w->minimumSize() == w->maximumSize();
    const QSize least = ScrollPage::LeastOf(w);
    ScrollPage::Fit(w, size);
    if (!fixed) {
        if (least.width() > size.width() || least.height() > size.height())
            w->setMinimumSize(least.boundedTo(size));
        size = size.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    }
    if (XWindowOf(w)) {
        // Qt moves a window by its place alone and sizes it by its size
        // alone, taking the other half from the platform window, which can
        // hold a place the window was since asked to leave: the platform
        // window is asked for the whole client area first.
        const QRect to(corner + QPoint(m.left(), m.top()), size);
        if (QWindow* handle = w->windowHandle(); handle->geometry() != to) handle->setGeometry(to);
        // move() adds the frame the widget holds.
        const QPoint held = w->geometry().topLeft() - w->pos();
        w->move(to.topLeft() - held);
    } else if (!fixed && w->size() != size) {
        // Elsewhere (the offscreen platform) a resize after the move took the
        // window's frame off its place: sized first.
        w->resize(size);
    }
    if (!XWindowOf(w)) w->move(corner);
    if (fixed) w->setFixedSize(size);
    else if (w->size() != size) w->resize(size);
    placing_ = false;
}

void WindowPlace::Ask(const QPoint& frame_corner, const QSize& client) {
    if (!window_) return;
    const QMargins m = FitMargins();
    // No smaller than its least: that gives way to the work area alone.
    const bool fixed = window_->minimumSize() == window_->maximumSize();
    QRect frame(frame_corner, (fixed ? client : client.expandedTo(window_->minimumSize())).grownBy(m));
    if (Fits() && Framable() && !window_->isMaximized() && !window_->isFullScreen()) {
        // Asked smaller than its least (a size kept from before): as large as
        // its least where the area has room, its page scrolling only where not.
        const QRect area = WorkArea(window_);
        frame.setSize(client.expandedTo(ScrollPage::LeastOf(window_).boundedTo(area.size().shrunkBy(m))).grownBy(m));
        frame = FitFrame(frame, area);
    }
    Put(frame.topLeft(), frame.marginsRemoved(m).size());
}

void WindowPlace::Put(const QPoint& frame_corner, const QSize& client) {
    if (!window_) return;
    const QMargins m = Margins();
    Place(frame_corner, client, m);
    if (state_ >= State::framed) asked_ = window_->geometry();
    // Asked before its frame is known: fitted again once it is.
    if (!frame_ || state_ < State::framed) fit_wanted_ = Fits();
}

void WindowPlace::PutClient(const QRect& client) {
    const QMargins m = Margins();
    Put(client.topLeft() - QPoint(m.left(), m.top()), client.size());
}

void WindowPlace::AskFit() {
    if (placing_ || !Fits() || !window_ || !window_->isVisible()) return;
    fit_wanted_ = true;
    // Without a window manager only the fit before mapping and FitNow place it.
    if (state_ >= State::framed && Connection()) Fit("changed");
}

void WindowPlace::HoldLeast() {
    QWidget* w = window_;
    const auto* form = qobject_cast<const TForm*>(w);
    // A form that gives way by itself keeps its layout's least.
    if (placing_ || !form || !form->PageWhenShort || !Fits() || !Framable() || w->isMaximized() || w->isFullScreen())
        return;
    QLayout* l = w->layout();
    if (!l) return;
    // The layout no longer sets the window's least, held here instead: a
    // control shown lays the window out at once, and the least the layout
    // then set grew the window past the work area, and so handed the window
    // manager a frame larger than the screen, before any fit could take it back.
    const QSize laid = l->totalMinimumSize(), min = w->minimumSize();
    if (l->sizeConstraint() != QLayout::SetNoConstraint) {
        // What the layout set is no least of the window's own.
        own_ = QSize(min.width() != laid.width() ? min.width() : 0, min.height() != laid.height() ? min.height() : 0);
        l->setSizeConstraint(QLayout::SetNoConstraint);
    } else if (min != held_) {
        own_ = min;  // set by the window's code since
    }
    const QSize least = laid.expandedTo(own_);
    const QSize room = WorkArea(w).size().shrunkBy(Margins());
    if (least.width() > room.width() || least.height() > room.height()) {
        // Its page takes the layout, the window keeping a least the area holds.
        ScrollPage::SetLeast(w, least);
        if (ScrollPage::Of(w)) Fit("laid out past the work area");
        return;
    }
    held_ = least;
    if (min == least) return;
    const QSize before = w->size();
    w->setMinimumSize(least);
    if (w->size() != before && w->isVisible()) AskFit();
}

void WindowPlace::FitNow() {
    if (!placing_) Fit("asked");
}

void WindowPlace::RequestFrame() {
    PlacementEvents* e = PlacementEvents::Get();
    if (!e || frame_ || !window_ || !Framable() || e->request_ == XCB_ATOM_NONE) return;
    // Nor for one about to be mapped maximised, which is not fitted.
    if (window_->isMaximized() || window_->isFullScreen()) return;
    window_->winId();
    const xcb_window_t id = XWindowOf(window_);
    if (!id) return;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = id;
    m.type = e->request_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(e->c_)).data->root;
    xcb_send_event(e->c_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(e->c_);
}

void WindowPlace::FitBeforeMapping() {
    if (!window_) return;
    HoldLeast();
    fit_wanted_ = Fits();
    // A frame asked for well before (RequestFrame) can be on the window
    // already, its notice not yet taken: read now, this map takes it.
    if (!frame_ && Framable())
        if (const std::optional<QMargins> told = FrameExtents(window_); told && !told->isNull()) frame_ = told;
    // Asked only where no window of its kind has been framed yet: asked for
    // the main window, shown and maximised at once, openbox gave back the
    // maximised size when the window was restored, one time in two.
    if (Margins().isNull()) RequestFrame();
    // Without a window manager the window is placed once shown.
    if (!Connection()) Enter(State::settled, "no window manager");
    if (!Fits() || !Framable() || window_->isMaximized() || window_->isFullScreen()) return;
    const QMargins m = FitMargins();
    const QRect frame = FrameNow(), area = WorkArea(window_);
    if (area.contains(frame)) return;
    LogDebug("Fit of %s before it shows: frame %d,%d %dx%d into %d,%d %dx%d", qPrintable(window_->windowTitle()),
             frame.x(), frame.y(), frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height());
    const QRect to = FitFrame(frame, area);
    Place(to.topLeft(), to.marginsRemoved(m).size(), m);
}

void WindowPlace::Mapped() {
    if (!window_) return;
    asked_.reset();
    answered_.reset();
    Enter(State::mapped, "map");
    if (OnMapped) OnMapped();
    // The window manager tells the frame at each map; one told already
    // (asked before the map) holds for this one.
    if (frame_) Told(frame_);
}

void WindowPlace::Hidden() {
    if (!Connection()) Enter(State::not_mapped, "hidden");
}

void WindowPlace::Unmapped() {
    Enter(State::not_mapped, "unmap");
    asked_.reset();
    answered_.reset();
}

void WindowPlace::Told(const std::optional<QMargins>& frame) {
    if (!window_ || !frame) return;
    frame_ = frame;
    // A window without decorations tells a frame of none, a maximised one
    // a frame without side borders.
    if (Framable() && !frame->isNull() && !window_->isMaximized() && !window_->isFullScreen())
        ToldByKind()[KindOf(window_)] = ToldByKind()[-1] = *frame;
    if (state_ == State::not_mapped) {
        // Told before the map: the fit before mapping takes it.
        if (fit_wanted_ && window_->isVisible()) FitBeforeMapping();
        return;
    }
    if (state_ == State::mapped) Enter(State::framed, "frame told");
    // Told at each map, and again as the window manager changes it.
    if (OnFramed) OnFramed();
    if (fit_wanted_) Fit("framed");
    else if (state_ == State::framed && !asked_) Enter(State::settled, "nothing to fit");
}

void WindowPlace::Configured() {
    if (!window_ || state_ < State::framed) return;
    if (fit_wanted_) return Fit("configured");
    if (state_ != State::framed) return;
    // The window manager's answer to the fit: where asked, or kept elsewhere.
    const QRect now = window_->geometry();
    const QRect frame = FrameNow(), area = WorkArea(window_);
    if (!asked_ || now == *asked_ || area.contains(frame)) return Enter(State::settled, "answered");
    // Placed by the window manager after the fit (a window as wide as the
    // area it puts by its client's corner): fitted again, unless it gave
    // that same place to the last fit too, and so keeps it there.
    if (answered_ && *answered_ == now) return Enter(State::settled, "kept by the window manager");
    answered_ = now;
    Fit("placed by the window manager");
}

void WindowPlace::AreaChanged() {
    if (!window_ || !window_->isVisible()) return;
    if (OnAreaChanged) OnAreaChanged();
    if (!Fits() || state_ < State::framed) return;
    fit_wanted_ = true;
    Fit("work area changed");
}

void WindowPlace::Fit(const char* why) {
    fit_wanted_ = false;
    QWidget* w = window_;
    // Before its frame is told (FitNow) it is fitted by the frame of its
    // kind, and again once told; its state is the window manager's news.
    const bool framed = state_ >= State::framed;
    auto settle = [this, framed](const char* how) {
        if (framed) Enter(State::settled, how);
    };
    // The window manager sizes a maximised window to the work area itself.
    if (!w || !Fits() || !Framable() || !w->isVisible() || w->isMaximized() || w->isFullScreen())
        return settle("not fitted");
    if (!framed && Connection()) fit_wanted_ = true;
    const QRect area = WorkArea(w);
    const QRect now = FrameNow();
    QRect frame = now;
    // A window whose page scrolls grows back towards its least where the area has room.
    const QSize least = ScrollPage::Of(w) ? ScrollPage::LeastOf(w) : QSize();
    const bool short_of_least = least.width() > w->width() || least.height() > w->height();
    if (short_of_least) frame.setSize(frame.size() + least.expandedTo(w->size()) - w->size());
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // A window docked to an edge stands in the strip it keeps for itself.
    const bool docked = s && s->geometry().contains(frame) && !area.intersects(frame);
    if ((area.contains(frame) || docked) && !short_of_least) {
        // Its least lowered since (a smaller font): its controls stand on it again.
        ScrollPage::Fit(w, w->size());
        asked_.reset();
        return settle(docked ? "docked" : "inside");
    }
    LogDebug("Fit of %s (%s): frame %d,%d %dx%d into %d,%d %dx%d", qPrintable(w->windowTitle()), why, frame.x(),
             frame.y(), frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height());
    const QMargins m = FitMargins();
    const QRect to = FitFrame(frame, area);
    if (short_of_least && to == now) {
        asked_.reset();
        return settle("as large as the area lets it");
    }
    Place(to.topLeft(), to.marginsRemoved(m).size(), m);
    if (!framed) return;
    asked_ = w->geometry();
    Enter(State::framed, "fit asked");
}

}  // namespace cl
