// Loaded into a real MivraClient by the e2e runs (LD_PRELOAD), never
// shipped: on SIGUSR2 it appends what the shown windows hold to the file
// $KESTRUM_WIDGET_REPORT, one fact a line, tab-separated, so that a run
// checks the windows through their widgets rather than by eye alone:
//
//   window  TITLE  CLASS  FRAME(x y w h)  AREA(x y w h)  SCREEN(x y w h)   each shown window
//   outside TITLE  WIDGET  RECT                 a shown button whose visible part is not on the screen
//   clipped TITLE  WIDGET  RECT  SHOWN          a shown push button or edit its panels cut, with no
//                                               scroll bar that brings the rest into view
//   hidden  TITLE  WIDGET  RECT  SHOWN          a shown control of any kind its parents show only in part,
//                                               with no scroll bar that brings the rest into view (a
//                                               panel through the controls it holds, a menu bar
//                                               through its entries)
//   font    TITLE  WIDGET  FAMILY  PIXELS       a text widget not in $KESTRUM_WIDGET_FONT ("Family:pixels"),
//                                               or in the file $KESTRUM_WIDGET_REPORT.font, where a run
//                                               that changes the font names it anew
//   overlap TITLE  WIDGET  WIDGET               two shown sibling controls that overlap
//   cut     TITLE  WIDGET  NEEDED  HAS  TEXT    a caption (a group box's title too) wider than its control, or a row of a
//                                               tree of one column (no header) wider than its place,
//                                               unless the tree scrolls sideways, or an owner-drawn row
//                                               whose text runs past the row's right in sight
//   drawn   TITLE  WIDGET  TEXT  WIDTH  HAS     what an owner-drawn row in sight drew (the list's
//                                               "cl_drawn_rows"), and the row's width from its left
//   shape   TITLE  RECT                         a shown shaped window that stays on top (the alerter):
//                                               its shape's bounds on the screen
//   covered TITLE  WIDGET  SHAPE  RECT          a shown button under such a window's shape: the part
//                                               it covers
//   low     TITLE  WIDGET  NEEDED  HAS  TEXT    a caption taller than what shows of its control
//                                               (a button, label, check box, column header or status bar)
//   widget  TITLE  WIDGET  CLASS  RECT  TEXT     every shown named control (screen rectangle)
//   item    TITLE  TEXT  RECT  [current]        an entry of a shown menu bar (those on it, and "»"
//                                               for its extension button) or popup menu, or a
//                                               tab (the part that shows; "current" on the one in front)
//   separator TITLE RECT                        a separator of a shown menu that takes room
//   line    TITLE  WIDGET  TEXT                 each row of a shown named list, in order
//   textline TITLE WIDGET  TEXT  RECT           each line in sight of a shown named text view, as
//                                               laid out (screen rectangle)
//   row     TITLE  WIDGET  TEXT  RECT  [current]  each row of a shown named item view in sight (its
//                                               first column's text; a tree's open branches too;
//                                               as wide as it shows, its whole height),
//                                               "current" on the view's current row
//   current TITLE  WIDGET  TEXT  last|more      the view's current row, in sight or not, and
//                                               whether it is the view's last (a tree's below)
//   focus   TITLE  WIDGET  CLASS                the widget with the keyboard focus, as the
//                                               application holds it (none while no window of
//                                               the client is active)
//   modal   TITLE  CLASS                        the modal window that takes the input now, if any
//   end     N                                   the N-th report is complete
//
// The last report alone is also in $KESTRUM_WIDGET_REPORT.last, replaced
// whole, from which a run finds where to click. Every place a shown window
// takes, from its showing on, is appended to $KESTRUM_WIDGET_REPORT.places as
// it takes it, so that a run sees a window that passes through another place
// before it settles:
//
//   place   TITLE  CLASS  FRAME(x y w h)       Qt's view of the frame, as Qt tells the window
//   frame   TITLE  CLASS  FRAME(x y w h)       the X server's: the frame as it shows, at each
//                                              map and change of the window manager's frame
//
// Qt's view is not the frame's whole way: it learns of the frame's margins
// and moves late, and a place the frame took and left before Qt's next look
// is not in it. The X server's places are read on a connection of the
// hook's own, and a report takes in all it has told so far.
// WIDGET is the path of object names from the window down.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QRadioButton>
#include <QScrollBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <unordered_map>
#include <optional>
#include <xcb/xcb.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wake[2] = {-1, -1};
int reports = 0;

void on_signal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(wake[1], &c, 1);
}

QString rect_text(const QRect& r) {
    return QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString path_of(const QWidget* w) {
    QStringList names;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        names.prepend(p->objectName().isEmpty() ? QString(p->metaObject()->className()) : p->objectName());
    return names.join('/');
}

// A control the client made (it has a name), not a part Qt builds inside one.
bool named_control(const QWidget* w) { return !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"); }

// Widgets inside a composite Qt widget (a combo box's line edit, a tab
// row's scroll buttons) are that widget's own business.
bool inside_composite(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QTextEdit*>(p) || qobject_cast<const QPlainTextEdit*>(p))
            return true;
    return false;
}

bool shows_text(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QHeaderView*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QStatusBar*>(w) ||
           w->inherits("cl::IStatusBar") || w->inherits("cl::TStatusBar");
}

QString plain_caption(QString text) {
    text.replace("&&", QString(QChar(0xE000)));
    text.remove('&');
    text.replace(QChar(0xE000), "&");
    return text;
}

// The width a caption needs in its control, 0 when it has none to check.
int needed_width(const QWidget* w, QString& text) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull()) return 0;
        text = l->text();
        if (Qt::mightBeRichText(text)) {
            QTextDocument d;
            d.setDefaultFont(l->font());
            d.setHtml(text);
            text = d.toPlainText();
            return static_cast<int>(d.idealWidth()) - 2 * static_cast<int>(d.documentMargin());
        }
        text = plain_caption(text);
        int widest = 0;
        for (const QString& line : text.split('\n')) widest = std::max(widest, l->fontMetrics().horizontalAdvance(line));
        return widest + 2 * l->margin() + l->contentsMargins().left() + l->contentsMargins().right();
    }
    if (auto* b = qobject_cast<const QCheckBox*>(w); b && !b->text().isEmpty()) {
        // A caption that wraps between words to its width, as a label that wraps.
        if (b->property("wordWrap").toBool()) return 0;
        text = plain_caption(b->text());
        return b->sizeHint().width();
    }
    if (auto* b = qobject_cast<const QRadioButton*>(w); b && !b->text().isEmpty()) {
        text = plain_caption(b->text());
        return b->sizeHint().width();
    }
    if (auto* b = qobject_cast<const QPushButton*>(w); b && !b->text().isEmpty()) {
        text = plain_caption(b->text());
        // The caption itself, its widest line, without the style's minimum button width.
        int widest = 0;
        for (const QString& line : text.split('\n')) widest = std::max(widest, b->fontMetrics().horizontalAdvance(line));
        return widest + 4;
    }
    // A group box's title, from where the style starts it.
    if (auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty()) {
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.textAlignment = g->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
        text = plain_caption(g->title());
        return label.x() + g->fontMetrics().horizontalAdvance(text);
    }
    return 0;
}

// The height a caption's lines need in its control, 0 when it has none to check.
int needed_height(const QWidget* w, QString& text) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull() || Qt::mightBeRichText(l->text())) return 0;
        text = plain_caption(l->text());
        return static_cast<int>(text.count('\n') + 1) * l->fontMetrics().height() + 2 * l->margin() +
               l->contentsMargins().top() + l->contentsMargins().bottom();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty() && !qobject_cast<const QToolButton*>(w)) {
        text = plain_caption(b->text());
        return b->fontMetrics().height();
    }
    // A column header draws its sections' texts itself, one line each, and
    // so does a status bar its panels'.
    if (w->inherits("cl::THeaderControl") || w->inherits("cl::IStatusBar")) {
        text = w->objectName();
        return w->fontMetrics().height();
    }
    return 0;
}

// A panel around it collapsed to nothing: it hides what it holds on purpose.
bool collapsed(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->width() <= 0 || p->height() <= 0) return true;
    return false;
}

// Inside a scroll area: a part out of its view is brought in by its scroll bars.
bool scrolled(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The width of the control that shows from its left edge on: its parents,
// up to the window, cut it at their right edges, up to a scroll area that
// scrolls sideways, which brings the rest into sight.
int shown_width(const QWidget* w) {
    const QWidget* win = w->window();
    const int left = w->mapTo(win, QPoint(0, 0)).x();
    int right = left + w->width();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QWidget* up = p->parentWidget();
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area && area->viewport() == p && area->horizontalScrollBar()->isVisible())
            break;
        const int edge = (p == win ? 0 : p->mapTo(win, QPoint(0, 0)).x()) + p->width();
        right = std::min(right, edge);
        if (p == win) break;
    }
    return std::max(0, right - left);
}

// The height of the control that shows from its top edge on, as
// shown_width measures its width.
int shown_height(const QWidget* w) {
    const QWidget* win = w->window();
    const int top = w->mapTo(win, QPoint(0, 0)).y();
    int bottom = top + w->height();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QWidget* up = p->parentWidget();
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area && area->viewport() == p && area->verticalScrollBar()->isVisible())
            break;
        const int edge = (p == win ? 0 : p->mapTo(win, QPoint(0, 0)).y()) + p->height();
        bottom = std::min(bottom, edge);
        if (p == win) break;
    }
    return std::max(0, bottom - top);
}

// A panel of controls: what of it is cut shows in the controls it holds,
// each checked itself.
bool holds_controls(const QWidget* w) {
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<const QWidget*>(o); c && !c->isWindow() && !c->isHidden() && named_control(c))
            return true;
    return false;
}

// A menu bar wider than what shows of it, its entries all in sight.
bool bar_shows_all(const QWidget* w, const QRect& shown) {
    auto* bar = qobject_cast<const QMenuBar*>(w);
    if (!bar) return false;
    for (QAction* a : bar->actions()) {
        const QRect r = bar->actionGeometry(a);
        if (a->isVisible() && !r.isEmpty() && !shown.contains(QRect(bar->mapToGlobal(r.topLeft()), r.size())))
            return false;
    }
    return true;
}

// A control the client places over another on purpose (an edit in the
// blanks of a check box's sentence, a heading over a hidden tab row).
bool over_caption(const QWidget* control, const QWidget* captioned) {
    return control->property("cl_lies_over").value<QObject*>() == captioned;
}

// An empty docking site waits behind the pages it shares its place with,
// where a dragged window is dropped; it shows nothing of its own.
bool empty_site_behind(const QWidget* site, const QWidget* other) {
    auto* tabs = qobject_cast<const QTabWidget*>(site);
    return tabs && tabs->count() == 0 && other->geometry().contains(site->geometry());
}

template <class Menu>
void report_items(QTextStream& out, const QString& title, Menu* menu, const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        if (!a->isVisible()) continue;
        const QRect r = menu->actionGeometry(a);
        if (r.isEmpty()) continue;
        if (a->isSeparator()) {
            out << "separator\t" << title << '\t' << rect_text(QRect(menu->mapToGlobal(r.topLeft()), r.size())) << '\n';
            continue;
        }
        out << "item\t" << title << '\t' << plain_caption(a->text()).simplified() << '\t'
            << rect_text(QRect(menu->mapToGlobal(r.topLeft()), r.size())) << '\n';
    }
}

// A menu bar's entries that show on it; those a bar too narrow for them
// keeps behind its extension button, which shows as the entry "»", are
// reached through that button's menu.
void report_bar(QTextStream& out, const QString& title, QMenuBar* bar) {
    QList<QAction*> shown;
    for (QAction* a : bar->actions())
        if (bar->rect().contains(bar->actionGeometry(a))) shown.append(a);
    report_items(out, title, bar, shown);
    for (auto* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible() && b->objectName() == QLatin1String("qt_menubar_ext_button"))
            out << "item\t" << title << '\t' << QChar(0xbb) << '\t' << rect_text(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))
                << '\n';
}

// The rows of the view in sight, where a run clicks them; a tree's open
// branches are walked down.
void report_rows(QTextStream& out, const QString& title, QAbstractItemView* view, const QModelIndex& parent,
                 int& budget) {
    QAbstractItemModel* model = view->model();
    const QRect sight = view->viewport()->rect();
    auto* tree = qobject_cast<QTreeView*>(view);
    const QModelIndex current = view->currentIndex();
    for (int r = 0; r < model->rowCount(parent) && budget > 0; r++) {
        const QModelIndex index = model->index(r, 0, parent);
        const QRect at = view->visualRect(index);
        if (!at.isEmpty() && at.intersects(sight)) {
            budget--;
            // Its width in sight, where a click lands on the row: a row wider
            // than a narrow view runs on under what lies beside it. Its
            // height whole, which tells a row half in sight.
            QRect seen = at;
            seen.setLeft(std::max(at.left(), sight.left()));
            seen.setRight(std::min(at.right(), sight.right()));
            const QRect row(view->viewport()->mapToGlobal(seen.topLeft()), seen.size());
            // A tree of one column shows each row whole: a row cut short ("...")
            // or running past the view is a fault of its width.
            if (tree && tree->isHeaderHidden() && model->columnCount(parent) == 1) {
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.fontMetrics = view->fontMetrics();
                option.decorationSize = view->iconSize().isValid()
                                            ? view->iconSize()
                                            : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                    view->style()->pixelMetric(QStyle::PM_SmallIconSize));
                const int needed = view->itemDelegate()->sizeHint(option, index).width();
                // A view that scrolls sideways brings the rest of a row into sight.
                const int has = view->horizontalScrollBar()->isVisible()
                                    ? at.width()
                                    : std::min(at.width(), sight.right() + 1 - at.left());
                if (needed > has)
                    out << "cut\t" << title << '\t' << path_of(view) << '\t' << needed << '\t' << has << '\t'
                        << index.data().toString().simplified() << '\n';
            }
            // An owner-drawn row tells what it drew (its text, from left to
            // right): drawn past the row's right in sight, the rest is cut.
            const QVariantList drawn = view->property("cl_drawn_rows").toMap().value(QString::number(r)).toList();
            if (!parent.isValid() && drawn.size() == 3) {
                const int left = drawn[1].toInt(), right = drawn[2].toInt();
                const int has = std::min(at.right(), sight.right()) + 1 - left;
                out << "drawn\t" << title << '\t' << path_of(view) << '\t' << drawn[0].toString() << '\t' << right - left
                    << '\t' << has << '\n';
                if (right - left > has)
                    out << "cut\t" << title << '\t' << path_of(view) << '\t' << right - left << '\t' << has << '\t'
                        << drawn[0].toString() << '\n';
            }
            const bool is_current = current.isValid() && current.row() == r && current.parent() == parent;
            out << "row\t" << title << '\t' << path_of(view) << '\t' << index.data().toString().simplified() << '\t'
                << rect_text(row) << (is_current ? "\tcurrent" : "") << '\n';
        }
        if (tree && tree->isExpanded(index)) report_rows(out, title, view, index, budget);
    }
}

// The view's current row, in sight or not (a view narrowed after a key
// moved it on can hide it), and whether it is the view's last: a run that
// steps row by row waits on it, and knows the end.
void report_current(QTextStream& out, const QString& title, QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) return;
    bool last;
    if (auto* tree = qobject_cast<QTreeView*>(view)) last = !tree->indexBelow(current).isValid();
    else last = current.row() == view->model()->rowCount(current.parent()) - 1;
    out << "current\t" << title << '\t' << path_of(view) << '\t' << current.data().toString().simplified() << '\t'
        << (last ? "last" : "more") << '\n';
}

// The window's frame where the X server has it (defined below).
QRect frame_of(const QWidget* win);

// The laid-out lines of a text view that show in its viewport.
void report_text_lines(QTextStream& out, const QString& title, QTextEdit* edit) {
    QWidget* port = edit->viewport();
    const QPoint scroll(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    const QRect seen = port->rect();
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        if (!layout) continue;
        const QPointF origin = edit->document()->documentLayout()->blockBoundingRect(b).topLeft();
        for (int i = 0; i < layout->lineCount(); i++) {
            const QTextLine line = layout->lineAt(i);
            const QRect r = line.naturalTextRect().translated(origin).toAlignedRect().translated(-scroll);
            if (!seen.intersects(r)) continue;
            out << "textline\t" << title << '\t' << path_of(edit) << '\t'
                << b.text().mid(line.textStart(), line.textLength()).simplified() << '\t'
                << rect_text(QRect(port->mapToGlobal(r.topLeft()), r.size())) << '\n';
        }
    }
}

void report_window(QTextStream& out, QWidget* win, const QString& wanted_family, int wanted_pixels) {
    const QString title = win->windowTitle();
    QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    out << "window\t" << title << '\t' << win->metaObject()->className() << '\t' << rect_text(frame_of(win))
        << '\t' << rect_text(area) << '\t' << rect_text(screen ? screen->geometry() : QRect()) << '\n';
    const QList<QWidget*> all = win->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(win) || w->window() != win || w->width() <= 0 || w->height() <= 0) continue;
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (named_control(w)) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) text = plain_caption(b->text());
            else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->echoMode() == QLineEdit::Normal) text = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
            out << "widget\t" << title << '\t' << path_of(w) << '\t' << w->metaObject()->className() << '\t'
                << rect_text(global) << '\t' << text.simplified() << '\n';
            if (auto* list = qobject_cast<QListWidget*>(w))
                for (int i = 0; i < list->count(); i++)
                    out << "line\t" << title << '\t' << path_of(w) << '\t' << list->item(i)->text() << '\n';
            if (auto* edit = qobject_cast<QTextEdit*>(w)) report_text_lines(out, title, edit);
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model() && !inside_composite(w)) {
                int budget = 500;
                report_rows(out, title, view, QModelIndex(), budget);
                report_current(out, title, view);
            }
        }
        if (auto* bar = qobject_cast<QMenuBar*>(w)) report_bar(out, title, bar);
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); i++) {
                // What of the tab shows: a row too long for its bar hides the
                // rest under its scroll buttons or past its end.
                QRect r = tabs->tabRect(i) & tabs->rect();
                for (auto* b : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
                    if (b->isVisible() && b->geometry().intersects(r)) {
                        if (b->x() > r.x()) r.setRight(b->x() - 1);
                        else r.setLeft(b->geometry().right() + 1);
                    }
                if (r.width() <= 0) continue;
                out << "item\t" << title << '\t' << plain_caption(tabs->tabText(i)).simplified() << '\t'
                    << rect_text(QRect(tabs->mapToGlobal(r.topLeft()), r.size()))
                    << (i == tabs->currentIndex() ? "\tcurrent" : "") << '\n';
            }
        // What of the button its parents let show: a part scrolled away or
        // cut by its panel is a fault of the layout, not of the placement.
        // Up to its own window: a window's parent is its owner, which lies
        // elsewhere on the screen and cuts nothing of it.
        QRect shown = global;
        for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
            shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (qobject_cast<QAbstractButton*>(w) && !inside_composite(w) && named_control(w) && !shown.isEmpty() &&
            screen && !screen->geometry().contains(shown))
            out << "outside\t" << title << '\t' << path_of(w) << '\t' << rect_text(shown) << '\n';
        if ((qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w)) && !inside_composite(w) &&
            named_control(w) && shown != global && !collapsed(w) && !scrolled(w))
            out << "clipped\t" << title << '\t' << path_of(w) << '\t' << rect_text(global) << '\t'
                << rect_text(shown) << '\n';
        if (named_control(w) && !inside_composite(w) && shown != global && !collapsed(w) && !scrolled(w) &&
            !holds_controls(w) && !bar_shows_all(w, shown))
            out << "hidden\t" << title << '\t' << path_of(w) << '\t' << rect_text(global) << '\t'
                << rect_text(shown) << '\n';
        if (!wanted_family.isEmpty() && shows_text(w) && !inside_composite(w)) {
            const QFontInfo info(w->font());
            if (info.family() != wanted_family || info.pixelSize() != wanted_pixels)
                out << "font\t" << title << '\t' << path_of(w) << '\t' << info.family() << '\t' << info.pixelSize()
                    << '\n';
        }
        // A control in a panel collapsed to nothing shows no caption to cut.
        if (named_control(w) && !inside_composite(w) && !collapsed(w)) {
            QString text;
            const int needed = needed_width(w, text);
            const int has = shown_width(w);
            if (needed > has)
                out << "cut\t" << title << '\t' << path_of(w) << '\t' << needed << '\t' << has << '\t'
                    << text.simplified() << '\n';
            const int tall = needed_height(w, text);
            const int high = shown_height(w);
            if (tall > high)
                out << "low\t" << title << '\t' << path_of(w) << '\t' << tall << '\t' << high << '\t'
                    << text.simplified() << '\n';
        }
    }
    // Siblings: every pair of shown named controls under one parent.
    for (QWidget* parent : QList<QWidget*>{win} + all) {
        if (parent != win && (!parent->isVisibleTo(win) || inside_composite(parent))) continue;
        if (qobject_cast<QAbstractScrollArea*>(parent) || qobject_cast<QComboBox*>(parent) ||
            qobject_cast<QTabBar*>(parent))
            continue;
        QList<QWidget*> kids;
        for (QObject* o : parent->children())
            if (auto* k = qobject_cast<QWidget*>(o); k && !k->isWindow() && k->isVisibleTo(win) && named_control(k) &&
                                                     k->width() > 0 && k->height() > 0)
                kids.append(k);
        for (int i = 0; i < kids.size(); i++)
            for (int j = i + 1; j < kids.size(); j++)
                if (kids[i]->geometry().intersects(kids[j]->geometry()) && !over_caption(kids[i], kids[j]) &&
                    !over_caption(kids[j], kids[i]) && !empty_site_behind(kids[i], kids[j]) &&
                    !empty_site_behind(kids[j], kids[i]))
                    out << "overlap\t" << title << '\t' << path_of(kids[i]) << '\t' << path_of(kids[j]) << '\n';
    }
}

// The root window's children as the X server has them (the frames of
// managed windows, and windows not framed yet), from its notices.
class FrameWatch {
public:
    bool open() {
        int n = 0;
        c_ = xcb_connect(nullptr, &n);
        if (xcb_connection_has_error(c_)) return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < n && it.rem; i++) xcb_screen_next(&it);
        if (!it.rem) return false;
        root_ = it.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        return true;
    }
    ~FrameWatch() {
        if (c_) xcb_disconnect(c_);
    }
    int fd() const { return xcb_get_file_descriptor(c_); }
    // All the server has told up to now: a round trip puts every notice
    // sent before its reply in the queue.
    void catch_up() {
        if (!c_) return;
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        take();
    }
    void take() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            on_event(e);
            std::free(e);
        }
    }
    // The mapped frame round the client window (or the client itself while
    // not framed), as the server last told it.
    std::optional<QRect> frame_round(xcb_window_t client) const {
        for (const auto& [id, k] : kids_)
            if (k.mapped && k.client == client) return QRect(k.x, k.y, k.w + 2 * k.border, k.h + 2 * k.border);
        return std::nullopt;
    }

private:
    struct Child {
        int x = 0, y = 0, w = 0, h = 0, border = 0;
        bool mapped = false;
        xcb_window_t client = 0;  // the window it frames; itself while not framed
    };

    // The root's child that holds the window.
    xcb_window_t top_of(xcb_window_t w) {
        for (int depth = 0; depth < 16 && w && w != root_; depth++) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            if (!t) return 0;
            const xcb_window_t parent = t->parent;
            std::free(t);
            if (parent == root_) return w;
            w = parent;
        }
        return 0;
    }

    void on_event(xcb_generic_event_t* e) {
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            auto* n = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (n->parent != root_) break;
            Child& k = kids_[n->window];
            k = Child{n->x, n->y, n->width, n->height, n->border_width, false, n->window};
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            auto it = kids_.find(n->window);
            if (n->event != root_ || it == kids_.end()) break;
            Child& k = it->second;
            k.x = n->x, k.y = n->y, k.w = n->width, k.h = n->height, k.border = n->border_width;
            if (k.mapped) note(k);
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* n = reinterpret_cast<xcb_map_notify_event_t*>(e);
            auto it = kids_.find(n->window);
            if (n->event != root_ || it == kids_.end()) break;
            it->second.mapped = true;
            note(it->second);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* n = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
            if (auto it = kids_.find(n->window); n->event == root_ && it != kids_.end()) it->second.mapped = false;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* n = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
            if (n->event == root_) kids_.erase(n->window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* n = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
            if (n->event != root_) break;
            if (n->parent == root_) {
                Child& k = kids_[n->window];
                k = Child{n->x, n->y, 0, 0, 0, false, n->window};
                if (auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, n->window), nullptr)) {
                    k.w = g->width, k.h = g->height, k.border = g->border_width;
                    std::free(g);
                }
                break;
            }
            // Framed: out of the root's children, into a frame's.
            kids_.erase(n->window);
            if (auto it = kids_.find(top_of(n->parent)); it != kids_.end()) it->second.client = n->window;
            break;
        }
        default:
            break;
        }
    }

    void note(const Child& k) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The native window now: a change of flags makes it anew, and
            // the widget's own id can still name the old one.
            QWindow* native = w->windowHandle();
            if (!native || !native->handle() || native->winId() != k.client || qobject_cast<QMenu*>(w) ||
                w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
                continue;
            QFile file(qEnvironmentVariable("KESTRUM_WIDGET_REPORT") + ".places");
            if (file.open(QIODevice::Append))
                file.write(QString("frame\t%1\t%2\t%3\n")
                               .arg(w->windowTitle(), w->metaObject()->className(),
                                    rect_text(QRect(k.x, k.y, k.w + 2 * k.border, k.h + 2 * k.border)))
                               .toUtf8());
            return;
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::unordered_map<xcb_window_t, Child> kids_;
};

FrameWatch* frames = nullptr;

// What a person sees: the frame the X server has round the window, not the
// one Qt holds, which it may have read while the window manager was still
// framing the window.
QRect frame_of(const QWidget* win) {
    const QWindow* w = win->windowHandle();
    if (frames && w && w->handle())
        if (const auto f = frames->frame_round(static_cast<xcb_window_t>(w->winId()))) return *f;
    return win->frameGeometry();
}

// The buttons a shaped window on top covers: its shape (the mask) over
// another window's button takes the clicks meant for it.
void report_covered(QTextStream& out) {
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* shape : tops) {
        if (!shape->isVisible() || shape->mask().isEmpty() || !shape->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        const QRegion on_screen = shape->mask().translated(shape->mapToGlobal(QPoint(0, 0)));
        out << "shape\t" << shape->windowTitle() << '\t' << rect_text(on_screen.boundingRect()) << '\n';
        for (QWidget* win : tops) {
            if (win == shape || !win->isVisible()) continue;
            for (QAbstractButton* b : win->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(win) || b->window() != win || !named_control(b)) continue;
                const QRegion under = on_screen.intersected(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
                if (!under.isEmpty())
                    out << "covered\t" << win->windowTitle() << '\t' << path_of(b) << '\t' << shape->windowTitle()
                        << '\t' << rect_text(under.boundingRect()) << '\n';
            }
        }
    }
}

void report() {
    char buf[64];
    while (read(wake[0], buf, sizeof buf) > 0) {
    }
    if (frames) frames->catch_up();
    QString text;
    QTextStream out(&text);
    QString wanted = qEnvironmentVariable("KESTRUM_WIDGET_FONT");
    // A run that changes the font as a person does names the new one here.
    if (QFile named(qEnvironmentVariable("KESTRUM_WIDGET_REPORT") + ".font"); named.open(QIODevice::ReadOnly))
        wanted = QString::fromUtf8(named.readAll()).trimmed();
    const int colon = wanted.lastIndexOf(':');
    const QString family = colon > 0 ? wanted.left(colon) : QString();
    const int pixels = colon > 0 ? wanted.mid(colon + 1).toInt() : 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop) continue;
        if (auto* menu = qobject_cast<QMenu*>(w)) report_items(out, "(menu)", menu, menu->actions());
        else report_window(out, w, family, pixels);
    }
    report_covered(out);
    if (QWidget* f = QApplication::focusWidget())
        out << "focus\t" << f->window()->windowTitle() << '\t' << path_of(f) << '\t' << f->metaObject()->className()
            << '\n';
    if (QWidget* m = QApplication::activeModalWidget())
        out << "modal\t" << m->windowTitle() << '\t' << m->metaObject()->className() << '\n';
    out << "end\t" << ++reports << '\n';
    out.flush();
    const QString path = qEnvironmentVariable("KESTRUM_WIDGET_REPORT");
    QFile last(path + ".last.new");
    if (last.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        last.write(text.toUtf8());
        last.close();
        ::rename(QFile::encodeName(path + ".last.new").constData(), QFile::encodeName(path + ".last").constData());
    }
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(text.toUtf8());
}

// Appends each place a shown window takes, as Qt tells the window of it.
class PlaceWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Move && e->type() != QEvent::Resize && e->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow() || !w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup)
            return false;
        QFile file(qEnvironmentVariable("KESTRUM_WIDGET_REPORT") + ".places");
        if (file.open(QIODevice::Append))
            file.write(QString("place\t%1\t%2\t%3\n")
                           .arg(w->windowTitle(), w->metaObject()->className(), rect_text(w->frameGeometry()))
                           .toUtf8());
        return false;
    }
};

void start() {
    // The hook is the client's alone: the programs the client starts (xdg-open
    // and the greps and xprops it runs, a sound player) would load it with the
    // sanitizer's runtime and hang at their start, so a link never opened.
    unsetenv("LD_PRELOAD");
    if (qEnvironmentVariableIsEmpty("KESTRUM_WIDGET_REPORT")) return;
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Once the loop runs: the application is whole by then.
    QTimer::singleShot(0, qApp, [] {
        auto* n = new QSocketNotifier(wake[0], QSocketNotifier::Read, qApp);
        QObject::connect(n, &QSocketNotifier::activated, qApp, [] { report(); });
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &sa, nullptr);
        qApp->installEventFilter(new PlaceWatch(qApp));
        if (QGuiApplication::platformName() == "xcb") {
            frames = new FrameWatch;
            if (frames->open()) {
                auto* x = new QSocketNotifier(frames->fd(), QSocketNotifier::Read, qApp);
                QObject::connect(x, &QSocketNotifier::activated, qApp, [] { frames->take(); });
            } else {
                delete frames;
                frames = nullptr;
            }
        }
        // The run waits for this before it asks.
        QFile file(qEnvironmentVariable("KESTRUM_WIDGET_REPORT"));
        if (file.open(QIODevice::Append | QIODevice::Text)) file.write("ready\n");
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
