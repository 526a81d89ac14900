/*
 * Paints menus and splitter bars in the client's own fonts, colours and pictures. While
 * CustomMenuFontsEnabled holds, menus are given one shared MenuStyle; Qt then calls it to size and
 * paint items, and it passes them to CustomMenuMeasureItem and CustomMenuDrawItem, whose pixel
 * offsets have to agree. MenuItemLook decides marks and caption colours for the painter. Splitter
 * bars get an event filter instead of a style. The access-key pair at the end shares a property on
 * the menu: GiveUniqueAccessKey stores the old caption there and RestoreOwnAccessKey puts it back.
 */
#include "forms/menustyle.h"
#include "forms/states.h"

#include "DComponents/IPageControl.h"
#include "DComponents/TIForm.h"
#include "DComponents/drawing.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/fonts.h"
#include "forms/ownerdraw.h"
#include "forms/pictures.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QSplitter>
#include <QVariant>
#include <vector>
#include <QStyleOption>

namespace cl {

namespace {

// Numbers the drawn items in the debug log; nothing is decided by it.
int draw_counter = 0;

// The painter's font: the client's current font name and height (a height
// of 0 keeps the font's own size).
void MenuFont(QPainter& canvas) {
    QFont f = canvas.font();
    std::string name = GetCurrentFontName();
    if (!name.empty()) f.setFamily(QStr(name));
    int h = GetFontSize();
    // Qt wants a positive pixel size, so a height of -11 is set as 11 pixels.
    if (h != 0) f.setPixelSize(h < 0 ? -h : h);
    canvas.setFont(f);
}

// Finds the item by the point in the middle of its rectangle, as the style is handed a rectangle
// and no action. With no action at that point the result is null, and drawControl leaves the item
// to the base style.
const QAction* ActionOf(const QStyleOption* opt, const QWidget* w) {
    if (auto* menu = qobject_cast<const QMenu*>(w)) return menu->actionAt(opt->rect.center());
    if (auto* bar = qobject_cast<const QMenuBar*>(w)) return bar->actionAt(opt->rect.center());
    return nullptr;
}

// Takes over items, panels, item sizes and menu margins; other requests go to QProxyStyle. A
// branch that has painted must return before the base call, or the base style would paint over it.
class MenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        if (element == CE_MenuItem || element == CE_MenuBarItem) {
            if (const QAction* a = ActionOf(opt, w)) {
                MenuItemState s;
                s.selected = opt->state & State_Selected;
                s.disabled = !(opt->state & State_Enabled);
                s.top_level = element == CE_MenuBarItem;
                CustomMenuDrawItem(*p, a, opt->rect, s);
                return;
            }
        }
        // The space below a shorter column gets the menu colour, as the
        // last item of the tallest column would have stretched to give it.
        if (element == CE_MenuEmptyArea || element == CE_MenuBarEmptyArea) {
            p->fillRect(opt->rect, QColorOf(ColorLookup(clMenu)));
            return;
        }
        QProxyStyle::drawControl(element, opt, p, w);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        if (element == PE_PanelMenu || element == PE_PanelMenuBar) {
            p->fillRect(opt->rect, QColorOf(ColorLookup(clMenu)));
            // A popup keeps the edge a desktop menu has, in the style's own
            // shade of the window colour: filled alone it ran into what lay behind it.
            if (element == PE_PanelMenu) {
                p->save();
                p->setPen(opt->palette.window().color().darker(160));
                p->setBrush(Qt::NoBrush);
                // A one-pixel pen makes drawRect cover one pixel more than the given width and
                // height, so the rectangle is shrunk by one to keep the right and bottom edges
                // inside the menu.
                p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
                p->restore();
            }
            return;
        }
        QProxyStyle::drawPrimitive(element, opt, p, w);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override {
        if (type == CT_MenuItem || type == CT_MenuBarItem) {
            auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
            // The option names no action: a probe item of the same caption is measured.
            if (mi) {
                // Qt puts caption and shortcut into one text with a tab between: "Open\tCtrl+O" is
                // measured as caption "Open" with shortcut Ctrl+O. The probe is a plain QAction,
                // so ShortcutText reads its key sequence.
                QAction probe(QString(mi->text).section('\t', 0, 0));
                probe.setSeparator(mi->menuItemType == QStyleOptionMenuItem::Separator);
                QString tab = mi->text.section('\t', 1);
                if (!tab.isEmpty()) probe.setShortcut(QKeySequence(tab));
                const QSize custom = CustomMenuMeasureItem(&probe, type == CT_MenuBarItem);
                // A bar item measured bare would cut its caption: it keeps at
                // least the room the bar's own style gives it.
                if (type == CT_MenuBarItem) return custom.expandedTo(QProxyStyle::sizeFromContents(type, opt, size, w));
                return custom;
            }
        }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const override {
        // Items fill the menu inside its one-pixel edge: the painter draws the whole row itself.
        if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 0;
        // Has to match the width of the edge drawPrimitive draws for PE_PanelMenu; with 0 here the
        // items would be painted over that edge.
        if (metric == PM_MenuPanelWidth) return 1;
        return QProxyStyle::pixelMetric(metric, opt, w);
    }
};

// The paint of a splitter handle while a background picture exists.
class SplitterPainter : public QObject {
public:
    // Returning true for a paint event keeps the handle's own painting from running afterwards and
    // covering the picture. Other events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* handle = qobject_cast<QWidget*>(watched);
        if (!handle) return false;
        QPainter p(handle);
        CustomPaintSplitter(handle, p);
        return true;
    }
};

// One filter serves all the handles, since it holds no state. CustomFontsSplitterFix also needs
// the same pointer each time to take the filter off again.
SplitterPainter* TheSplitterPainter() {
    static SplitterPainter* painter = new SplitterPainter;
    return painter;
}

// An MMenuItem is read from its ShortCut number, other actions from their key sequence. No
// shortcut gives empty text, and callers then leave the shortcut and its spacing out.
std::string ShortcutText(const QAction* item) {
    if (auto* m = qobject_cast<const MMenuItem*>(item)) return ShortCutToText(m->ShortCut);
    return StdStr(item->shortcut().toString(QKeySequence::NativeText));
}

int TextWidthOn(const QFontMetrics& m, const std::string& s) { return m.horizontalAdvance(QStr(s)); }

// Windows rectangles: right and bottom exclusive.
QRect Box(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

void Edge(QPainter& p, const QRect& r, EdgeKind outer, EdgeKind inner, int sides) {
    DrawEdge(p, r, outer, sides);
    DrawEdge(p, r.adjusted(1, 1, -1, -1), inner, sides);
}

}  // namespace

bool CustomMenuFontsEnabled() {
    CL_FN_HERE();
    if (CustomFontsEnabled()) return true;
    // The order matters: preferences are read only after a user is logged in and PrefsExist() has
    // said yes.
    if (TLogin::self().LoggedIn && PrefsExist() && Prefs().custom_drawn_menus) return true;
    if (ColorLookup(clMenu) != clMenu || ColorLookup(clMenuText) != clMenuText) return true;
    return ColorSchemeBackgroundImage() != nullptr;
}

QStyle* OwnerDrawMenuStyle() {
    // Reachable for the whole run; widgets never own their style.
    static QStyle* style = new MenuStyle;
    return style;
}

// An owner that is not a widget casts to null, which leaves the menu without a parent to delete
// it. The style is chosen once, here; a menu that lives on through a change of fonts or colours
// needs menu_fix_font to follow it.
QMenu* NewTPopupMenu(QObject* owner) {
    CL_FN_HERE();
    auto* menu = new QMenu(qobject_cast<QWidget*>(owner));
    if (CustomMenuFontsEnabled()) menu->setStyle(OwnerDrawMenuStyle());
    return menu;
}

MMenuItem* NewTMenuItem(QObject* owner) {
    CL_FN_HERE();
    auto* item = new MMenuItem(owner);
    menu_item_fix_font(item);
    return item;
}

void menu_item_fix_font(QAction*) {}

void menu_fix_font(QWidget* menu) {
    CL_FN_HERE();
    if (!menu) return;
    // A QMenu is a popup window, so window() gives back the menu itself and the docked test below
    // passes it. The test is for menu bars, whose window is the form they sit on.
    QWidget* form = menu->window();
    if (form && form != menu && form->parentWidget()) return;  // a docked form's menu stays
    bool on = CustomMenuFontsEnabled();
    LogDebug("CustomFontsMenusFix(%s)\n", StdStr(menu->objectName()).c_str());
    LogDebug("custom fonts enabled=%d\n", on ? 1 : 0);
    // A null style returns the widget to the application's style. setStyle does not reach child
    // widgets, so the submenus found below the menu are set one by one.
    menu->setStyle(on ? OwnerDrawMenuStyle() : nullptr);
    for (QMenu* sub : menu->findChildren<QMenu*>()) sub->setStyle(on ? OwnerDrawMenuStyle() : nullptr);
}

// Reduces the higher ranges to one base code, mark first and colour after. For example 105 has no
// mark, 205 sets a tick and becomes 105, 305 sets a cross and becomes 105, and all three end at
// ColorGetIndex(5). A code of 25 ends at StateToColor(5) instead.
MenuLook MenuItemLook(int image_index, bool checked, bool selected, const std::string& text, int tag) {
    MenuLook look;
    // The check state counts only for a negative index; an item with an index of 0 or more shows
    // what the index says, checked or not.
    if (image_index < 0) {
        if (checked) look.mark = MenuLook::Tick;
        return look;
    }
    if (image_index < 20) {
        look.mark = MenuLook::Image;
        return look;
    }
    int code = image_index;
    if (code > 300) {
        look.mark = MenuLook::Cross;
        code -= 200;
    } else if (code > 200) {
        look.mark = MenuLook::Tick;
        code -= 100;
    }
    // A selected item keeps its mark but gives up its own colour, so the caption stays readable in
    // the highlight's text colour. This has to come after the mark is chosen.
    if (selected) return look;
    look.coloured = true;
    if (code >= 100) {
        look.colour = ColorGetIndex(code - 100);
        return look;
    }
    look.colour = StateToColor(code - 20);
    const auto& friends = TMain_Menu::Friends();
    // The tag is used as a position in the friends list. One outside the list leaves split at 0,
    // and the whole caption takes the state colour.
    if (tag >= 0 && tag < static_cast<int>(friends.size())) {
        const std::string& name = friends[static_cast<size_t>(tag)].display;
        size_t at = name.empty() ? std::string::npos : text.find(name);
        // The count runs from the start of the caption, so text before the name is coloured too:
        // for "To Ann (away)" and the name "Ann" it is 3 + 3 = 6, and " (away)" is left for the
        // unimportant colour.
        if (at != std::string::npos) look.split = static_cast<int>(at + name.size());
    }
    return look;
}

QSize CustomMenuMeasureItem(const QAction* item, bool top_level) {
    CL_FN_HERE();
    QFont f = item->font();
    std::string name = GetCurrentFontName();
    if (!name.empty()) f.setFamily(QStr(name));
    if (GetFontSize() != 0) f.setPixelSize(std::abs(GetFontSize()));
    QFontMetrics m(f);
    std::string caption = StdStr(item->text());
    if (auto* mi = qobject_cast<const MMenuItem*>(item)) caption = mi->Caption();
    // The ampersands that mark access keys are not drawn, so they must not add to the width;
    // CustomMenuDrawItem strips them in the same way.
    int width = TextWidthOn(m, RemoveAnds(caption));
    // A menu gives no room to an item of no width: a bare separator keeps some.
    if (item->isSeparator()) return QSize(std::max(width, 10), 10);
    int height = PopupMenuItemHeight();
    // The 28 pixels are what CustomMenuDrawItem uses up: the caption starts 18 + 1 + 4 = 23 pixels
    // in, and 5 remain on the right. With a caption of 60 and a shortcut of 40 the item is 133
    // wide, the caption ends at 83 and the shortcut starts at 133 - 40 - 5 = 88. Change these
    // numbers together with the painter's.
    if (!top_level) width += 28;
    std::string sc = ShortcutText(item);
    if (!sc.empty()) width += TextWidthOn(m, sc) + 5;
    return QSize(width, height);
}

// Only a picture marked Tile is used. Without one the canvas's current brush fills the rectangle,
// so callers must set the brush first even when they pass a picture.
void FillRectOrImage(QPainter& canvas, DPicture* picture, const QRect& r) {
    if (picture && picture->Tile) {
        LogDebug("Tile rect at %d,%d", r.left(), r.top());
        TileImage(picture, canvas, 0, 0, r);
        return;
    }
    canvas.fillRect(r, canvas.brush());
}

void DrawTick(QPainter& canvas, DPicture* picture, const QRect& box, bool tick) {
    // The mark takes the caller's pen (the menu-text colour); the edge sets its own.
    QPen pen = canvas.pen();
    Edge(canvas, box, RaisedOuter, RaisedInner, SideLeft | SideTop | SideRight | SideBottom);
    QRect inner = box.adjusted(2, 2, -2, -2);
    QBrush saved = canvas.brush();
    canvas.setBrush(QColorOf(ColorLookup(clMenu)));
    FillRectOrImage(canvas, picture, inner);
    canvas.setBrush(saved);
    canvas.setPen(pen);
    const int L = box.left(), T = box.top(), B = box.top() + box.height();
    if (tick) {
        // Three strokes, each a pixel lower than the last, make a thick tick centred on the box's
        // height. For a box at 0,0 that is 20 high, y0 is 5 and the first stroke runs from 4,9
        // through 6,11 towards 11,6.
        int x0 = L + 2, y0 = (T + B) / 2 - 5;
        for (int i = 0; i < 3; i++)
            PolyLineNoEnd(canvas, {{x0 + 2, y0 + i + 4}, {x0 + 4, y0 + i + 6}, {x0 + 9, y0 + i + 1}});
        return;
    }
    int x1 = inner.left() + 1, y1 = inner.top() + 1, y2 = inner.top() + inner.height() - 1;
    // The cross is as wide as it is high, whatever the box's width. That keeps its arms at 45
    // degrees, which PolyLineNoEnd plots dot by dot; each arm is two lines side by side.
    int x2 = x1 + (y2 - y1);
    PolyLineNoEnd(canvas, {{x1 + 1, y1 + 1}, {x2 - 1, y2 - 1}});
    PolyLineNoEnd(canvas, {{x1 + 2, y1 + 1}, {x2 - 1, y2 - 2}});
    PolyLineNoEnd(canvas, {{x2 - 1, y1 + 1}, {x1 + 1, y2 - 1}});
    PolyLineNoEnd(canvas, {{x2 - 2, y1 + 1}, {x1 + 1, y2 - 2}});
}

// Paints from back to front: the ground, the check column, then the separator or text, and last
// the edges, which would otherwise be covered. The painter is shared with the style that called,
// so its pen, brush and font are saved and put back.
void CustomMenuDrawItem(QPainter& canvas, const QAction* item, const QRect& rect, const MenuItemState& state) {
    CL_FN_HERE();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    MenuFont(canvas);
    auto* mitem = qobject_cast<const MMenuItem*>(item);
    std::string text = RemoveAnds(mitem ? mitem->Caption() : StdStr(item->text()));
    bool separator = item->isSeparator();
    draw_counter++;
    LogDebug("Drawing menu text [%s] using %s:%d", text.c_str(), StdStr(canvas.font().family()).c_str(),
             GetFontSize());
    QFontMetrics fm = canvas.fontMetrics();
    const int TH = fm.height();
    const bool bar = state.top_level;
    LogDebug("%d DrawMenu(%s) (%s,%d) (%d,%d,%d,%d) %d", draw_counter, text.c_str(),
             StdStr(canvas.font().family()).c_str(), GetFontSize(), rect.left(), rect.top(),
             rect.left() + rect.width(), rect.top() + rect.height(), 0);
    // iL and iR keep the item's full width, while L moves right past the check column. The column
    // and the shortcut are placed from the fixed pair, the caption from L.
    const int iL = rect.left(), iR = rect.left() + rect.width();
    int L = iL, T = rect.top(), R = iR, B = rect.top() + rect.height();
    if (B < T + TH) B = T + TH;
    if (!separator && !bar) L += 18;
    QColor menu_text = QColorOf(ColorLookup(clMenuText));
    canvas.setPen(menu_text);
    // A selected bar item is not highlighted; it gets the sunken edge at the end instead.
    bool highlighted = state.selected && !bar;
    QColor font_colour;
    if (highlighted) {
        canvas.setBrush(QColorOf(ColorLookup(clHighlight)));
        font_colour = QColorOf(ColorLookup(clHighlightText));
    } else {
        canvas.setBrush(QColorOf(ColorLookup(clMenu)));
        font_colour = menu_text;
    }
    DPicture* normal = ColorSchemeButtonImage();
    // A highlighted item takes the window background picture, others the button picture. Either
    // may be null, and then the brush set above is what shows.
    DPicture* picture = highlighted ? ColorSchemeBackgroundImage() : normal;
    FillRectOrImage(canvas, picture, Box(L, T, R, B));
    if (!separator && !bar) L += 1;
    QRect box = Box(iL, T, iL + 18, B);

    int image_index = mitem ? mitem->ImageIndex : -1;
    int tag = mitem ? mitem->Tag : -1;
    MenuLook look = MenuItemLook(image_index, item->isChecked(), state.selected, text, tag);
    if (image_index < 0) {
        if (look.mark == MenuLook::Tick)
            DrawTick(canvas, picture, box, true);
        else if (!separator && !bar)
            FillRectOrImage(canvas, picture, box.adjusted(0, 0, 1, 0));
    } else if (image_index < 20) {
        // The item's parent must keep a pointer to a std::vector<QIcon> in this property, because
        // the cast cannot check the type. An item without a parent, a parent without the property
        // or an index past the end of the list draws no image.
        auto* images = static_cast<std::vector<QIcon>*>(
            item->parent() ? item->parent()->property("imageList").value<void*>() : nullptr);
        if (images && image_index < static_cast<int>(images->size())) {
            const int H = B - T;
            if (state.selected)
                Edge(canvas, box, RaisedOuter, RaisedInner, SideLeft | SideTop | SideRight | SideBottom);
            else
                FillRectOrImage(canvas, picture, box);
            QPixmap pm = (*images)[static_cast<size_t>(image_index)].pixmap(16, 16);
            // The image is held to 16 pixels and to the item's height less 2, then centred: in an
            // item 20 high a 16-pixel image starts 10 - 8 = 2 pixels down.
            int w = std::min(pm.width(), 16), h = std::min(pm.height(), H - 2);
            int middle = (T + B) / 2;
            canvas.drawPixmap(QRect(box.left() + 1, middle - h / 2, w, h), pm);
        }
    } else {
        FillRectOrImage(canvas, picture, box.adjusted(0, 0, 1, 0));
        if (look.mark == MenuLook::Tick || look.mark == MenuLook::Cross)
            DrawTick(canvas, picture, box, look.mark == MenuLook::Tick);
    }

    if (separator) {
        // Two lines, 5 and 6 pixels down, make a groove near the middle of the separator's 10
        // pixels.
        DrawEdge(canvas, Box(L, T + 5, R, B), SunkenOuter, SideTop);
        DrawEdge(canvas, Box(L, T + 6, R, B), RaisedInner, SideTop);
    } else {
        int y = T + (bar ? 1 : 0), x = L + 4;
        QColor colour = font_colour;
        bool coloured = look.coloured;
        QColor text_colour = QColorOf(look.colour);
        // Being disabled wins over the item's own colour: the whole caption goes unimportant, and
        // a friend's name is not split off.
        if (state.disabled) {
            coloured = true;
            text_colour = QColorOf(ColorUnimportantText());
        }
        QString q = QStr(text);
        auto draw = [&](const QString& s, int at, const QColor& c) {
            canvas.setPen(c);
            // The rectangle is far wider than any menu, so a long caption is not cut off at its
            // right side.
            canvas.drawText(QRect(at, y, 10000, TH), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
        };
        if (coloured) {
            colour = text_colour;
            if (look.split > 0 && !state.disabled) {
                QString head = q.left(look.split);
                draw(head, x, colour);
                x += fm.horizontalAdvance(head);
                q = q.mid(look.split);
                colour = QColorOf(ColorUnimportantText());
            }
        }
        draw(q, x, colour);
        std::string sc = ShortcutText(item);
        // Set from the item's right edge, 5 pixels in. It takes the colour the end of the caption
        // had, so after a split name it is in the unimportant colour.
        if (!sc.empty()) draw(QStr(sc), iR - TextWidthOn(fm, sc) - 5, colour);
    }
    QRect t = Box(L, T, R, B);
    if (state.selected && bar) Edge(canvas, t, SunkenOuter, SunkenInner, SideLeft | SideTop | SideRight | SideBottom);
    if (state.hot) Edge(canvas, t, RaisedOuter, RaisedInner, SideLeft | SideTop | SideRight | SideBottom);
    canvas.restore();
}

void CustomFontsSplitterFix(QWidget* splitter) {
    CL_FN_HERE();
    std::vector<QWidget*> bars;
    if (auto* s = qobject_cast<QSplitter*>(splitter)) {
        for (int i = 0; i < s->count(); i++)
            if (QSplitterHandle* h = s->handle(i)) bars.push_back(h);
    } else if (qobject_cast<TSplitter*>(splitter)) {
        bars.push_back(splitter);
    }
    const bool on = ColorSchemeBackgroundImage() != nullptr;
    for (QWidget* bar : bars) {
        // Taken off before it is put on, so repeated calls leave one filter, and a handle whose
        // picture has gone returns to its own painting. Removing a filter that was not installed
        // does nothing.
        bar->removeEventFilter(TheSplitterPainter());
        if (on) bar->installEventFilter(TheSplitterPainter());
        bar->update();
    }
}

void CustomPaintSplitter(QWidget* handle, QPainter& canvas) {
    CL_FN_HERE();
    const TForm* owner = OwningForm(handle);
    // dynamic_cast gives null for a null owner too, so this one test covers a handle on no form
    // and a handle on another kind of form.
    auto* form = dynamic_cast<const TIForm*>(owner);
    if (!form) return;
    const QRect all(0, 0, handle->width(), handle->height());
    canvas.fillRect(all, handle->palette().color(handle->backgroundRole()));
    TileImageForControl(form->BackgroundPicture, canvas, 0, 0, all, handle, clBtnFace);
}

namespace {

// Holds the caption a menu came with while its access key is moved; no value means the caption was
// not changed.
constexpr const char* kOwnTitle = "kestrumOwnTitle";

// The character after a single '&' ("&&" is a plain ampersand), lower case; none: null.
QChar AccessKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); i++) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1].toLower();
        // Steps over the second ampersand of a pair, which would otherwise be taken as the start
        // of a key: "Save && &Exit" gives e, and "A && B" gives none.
        i++;
    }
    return QChar();
}

}  // namespace

void GiveUniqueAccessKey(QMenu* menu) {
    if (!menu) return;
    // Clears what an earlier loan may have left, so that RestoreOwnAccessKey changes nothing when
    // this call finds no reason to move the key.
    menu->setProperty(kOwnTitle, QVariant());
    QMenuBar* bar = nullptr;
    // The bar is found through the menu's own action, so the menu must have been added to the bar
    // before this call; otherwise nothing happens.
    for (QObject* o : menu->menuAction()->associatedObjects())
        if ((bar = qobject_cast<QMenuBar*>(o))) break;
    if (!bar) return;
    QString used;
    // The menu's own entry is left out, or its key would always count as taken. Hidden entries do
    // not hold a key.
    for (QAction* a : bar->actions())
        if (a != menu->menuAction() && a->isVisible())
            if (const QChar k = AccessKey(a->text()); !k.isNull()) used += k;
    const QString title = menu->title();
    const QChar key = AccessKey(title);
    if (key.isNull() || !used.contains(key)) return;
    QString plain;
    for (qsizetype i = 0; i < title.size(); i++) {
        if (title[i] == '&' && i + 1 < title.size() && title[i + 1] != '&') continue;
        plain += title[i];
        if (title[i] == '&') plain += title[++i];
    }
    // With f taken and i free, "&File" becomes "F&ile". When no letter or digit is free, the
    // caption stays as it came, clash included, and no old caption is stored.
    for (qsizetype i = 0; i < plain.size(); i++) {
        const QChar c = plain[i];
        if (c.isLetterOrNumber() && !used.contains(c.toLower()) && (i == 0 || plain[i - 1] != '&')) {
            menu->setProperty(kOwnTitle, title);
            menu->setTitle(plain.left(i) + '&' + plain.mid(i));
            return;
        }
    }
}

void RestoreOwnAccessKey(QMenu* menu) {
    if (!menu) return;
    const QVariant own = menu->property(kOwnTitle);
    if (own.isValid()) menu->setTitle(own.toString());
    // Clearing the stored caption makes a second call harmless: it will not overwrite a caption
    // set in the meantime.
    menu->setProperty(kOwnTitle, QVariant());
}

}  // namespace cl
