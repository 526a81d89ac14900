/*
 * Holds drawing and shortcut helpers for owner-painted lists and menus. PolyLineNoEnd plots the
 * strokes of check marks. A shortcut travels as one integer: MyTextToShortCut builds it from text,
 * ShortCutToText names it again, and MakeMenu runs both so that an item's own number and its Qt
 * key sequence agree. Of the two key tables the parser looks only in the first.
 */
#include "forms/ownerdraw.h"

#include "DComponents/drawing.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QVariant>
#include <QPalette>
#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace cl {

void PolyLineNoEnd(QPainter& canvas, std::initializer_list<QPoint> points) {
    const QPoint* prev = nullptr;
    for (const QPoint& p : points) {
        if (prev) {
            int dx = p.x() - prev->x(), dy = p.y() - prev->y();
            int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
            // Straight and 45-degree segments are plotted dot by dot, leaving out the last point.
            // From 2,4 to 4,6 that is 2,4 and 3,5; the corner 4,6 is drawn by the next segment as
            // its first point.
            if (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) {
                int steps = std::max(std::abs(dx), std::abs(dy));
                for (int i = 0; i < steps; i++) canvas.drawPoint(prev->x() + i * sx, prev->y() + i * sy);
            } else {
                canvas.drawLine(*prev, p);
            }
        }
        prev = &p;
    }
}

void MyCheckboxDraw(QPainter& canvas, int left, int top, int right, int bottom, bool ticked, bool enabled,
                    bool draw_box) {
    CL_FN_HERE();
    canvas.save();
    const QColor gray(128, 128, 128);
    if (draw_box) {
        QRect r(left, top, right - left, bottom - top);
        canvas.fillRect(r, enabled ? QGuiApplication::palette().color(QPalette::Base) : QColor(192, 192, 192));
        // The system's frame: one pixel inside the rectangle.
        canvas.fillRect(QRect(left, top, right - left, 1), gray);
        canvas.fillRect(QRect(left, bottom - 1, right - left, 1), gray);
        canvas.fillRect(QRect(left, top, 1, bottom - top), gray);
        canvas.fillRect(QRect(right - 1, top, 1, bottom - top), gray);
    }
    if (ticked) {
        canvas.setRenderHint(QPainter::Antialiasing, false);
        canvas.setPen(enabled ? QColor(0, 0, 0) : gray);
        // Three strokes, each a pixel lower, give the tick its thickness. The offsets are fixed
        // from the left and top, so the mark does not grow with the box.
        for (int i = 0; i < 3; i++)
            PolyLineNoEnd(canvas, {{left + 2, top + 4 + i}, {left + 4, top + 6 + i}, {left + 9, top + 1 + i}});
    }
    canvas.restore();
}

void NoteDrawnText(QWidget* list, int index, const QString& text, int left, int right) {
    if (!list) return;
    // The property hands out a copy of the map, so the changed map has to be stored back. Noting
    // the same index again replaces its earlier entry.
    QVariantMap rows = list->property("cl_drawn_rows").toMap();
    rows.insert(QString::number(index), QVariantList{text, left, right});
    list->setProperty("cl_drawn_rows", rows);
}

// A selected row is shown as such while the control has focus. Without focus only an IListBox with
// HideSelection set hides it; other controls, and a null one, still show it.
bool DrawSelected(bool selected, const QWidget* control) {
    CL_FN_HERE();
    if (!selected) return false;
    if (control && control->hasFocus()) return true;
    if (auto* list = qobject_cast<const IListBox*>(control)) return !list->HideSelection;
    return true;
}

void RepaintIfMultiSelected(QListWidget* list) {
    CL_FN_HERE();
    // One selected row is enough. repaint() paints at once, where update() would wait for the
    // event loop.
    if (list && !list->selectedItems().isEmpty()) list->viewport()->repaint();
}

namespace {

struct KeyName {
    const char* name;
    int code;
};
// The class library's key names and their virtual-key codes.
const KeyName kKeys[] = {{"BkSp", 0x08}, {"Tab", 0x09},   {"Enter", 0x0D}, {"Esc", 0x1B},  {"Space", 0x20},
                         {"PgUp", 0x21}, {"PgDn", 0x22},  {"End", 0x23},   {"Home", 0x24}, {"Left", 0x25},
                         {"Up", 0x26},   {"Right", 0x27}, {"Down", 0x28},  {"Ins", 0x2D},  {"Del", 0x2E}};

// Other keys go by the system's names (the punctuation and keypad keys).
const KeyName kSystemKeys[] = {
    {"Pause", 0x13}, {"Caps Lock", 0x14}, {"Num Lock", 0x90}, {"Scroll Lock", 0x91}, {"Num *", 0x6A},
    {"Num +", 0x6B}, {"Num -", 0x6D},     {"Num Del", 0x6E},  {"Num /", 0x6F},       {";", 0xBA},
    {"=", 0xBB},     {",", 0xBC},         {"-", 0xBD},        {".", 0xBE},           {"/", 0xBF},
    {"`", 0xC0},     {"[", 0xDB},         {"\\", 0xDC},      {"]", 0xDD},           {"'", 0xDE}};

int KeyCode(const std::string& name) {
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (std::isalnum(c)) return c;
        return 0;
    }
    for (const KeyName& k : kKeys)
        if (strcasecmp(k.name, name.c_str()) == 0) return k.code;
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int n = std::atoi(name.c_str() + 1);
        // Comparing the number with its text again turns away forms such as "F05" or "F1x". F1
        // gives 0x70 and F12 gives 0x7B.
        if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) return 0x6F + n;
    }
    return 0;
}

}  // namespace

int MyTextToShortCut(const std::string& text) {
    CL_FN_HERE();
    int flags = 0;
    std::string rest = text;
    // Goes round until no prefix is found, so modifiers may come in any order and case:
    // "ctrl+shift+f5" loses ctrl+ in the first round and shift+ in the second, leaving f5, which
    // is 0x74.
    for (;;) {
        struct {
            const char* prefix;
            int flag;
        } mods[] = {{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
        bool found = false;
        for (auto& m : mods) {
            size_t n = std::string(m.prefix).size();
            // Something must follow the prefix. A bare "Ctrl+" is therefore kept whole, matches no
            // key and gives 0.
            if (rest.size() > n && strncasecmp(rest.c_str(), m.prefix, n) == 0) {
                flags |= m.flag;
                rest = rest.substr(n);
                found = true;
            }
        }
        if (!found) break;
    }
    int code = rest.empty() ? 0 : KeyCode(rest);
    // An unknown key drops the modifiers too, so 0 always means no shortcut.
    return code ? code | flags : 0;
}

std::string ShortCutToText(int shortcut) {
    CL_FN_HERE();
    // The low byte is the key and the modifier bits are tested apart. Modifiers without a key give
    // empty text.
    int code = shortcut & 0xFF;
    if (!code) return "";
    std::string s;
    if (shortcut & scShift) s += "Shift+";
    if (shortcut & scCtrl) s += "Ctrl+";
    if (shortcut & scAlt) s += "Alt+";
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return s + static_cast<char>(code);
    if (code >= 0x60 && code <= 0x69) return s + static_cast<char>('0' + code - 0x60);  // keypad digits
    if (code >= 0x70 && code <= 0x87) return s + "F" + std::to_string(code - 0x6F);
    for (const KeyName& k : kKeys)
        if (k.code == code) return s + k.name;
    for (const KeyName& k : kSystemKeys)
        if (k.code == code) return s + k.name;
    return "";
}

MMenuItem* MakeMenu(QWidget* owner, const std::string& caption, const ClickHandler& handler, char key, bool enabled) {
    CL_FN_HERE();
    MMenuItem* item = NewTMenuItem(owner);
    item->SetCaption(caption);
    item->OnClick = handler;
    // A key that is neither letter nor digit gives 0 here, then empty text and an empty key
    // sequence, which leaves the item without a shortcut.
    item->ShortCut = MyTextToShortCut(std::string("Ctrl+") + key);
    item->setShortcut(QKeySequence(QStr(ShortCutToText(item->ShortCut))));
    item->setEnabled(enabled);
    return item;
}

}  // namespace cl
