/*
 * Shows text in a QTextEdit whose character formats, undo, tab stops and insert mode are reached
 * through small accessors. Both attribute objects funnel through one read and one write, where
 * kind 1 means DefaultFormat and any other kind the selection or the caret's format. Construction
 * and RecreateWindow share create_window, which sets the window state up again from the stored
 * fields. A left click with URL detection on looks for a link in the text's bytes, selects it and
 * then opens it.
 */
#include "forms/richedit.h"

#include "DComponents/drawing.h"
#include "core/links.h"
#include "forms/linkopen.h"
#include "forms/qtext.h"
#include "forms/textpos.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>

namespace cl {

QTextCharFormat TTextAttributes2::read() const {
    if (kind_ == 1) return edit_->DefaultFormat;
    QTextCursor c = edit_->textCursor();
    // The selection's first character.
    if (c.hasSelection()) {
        int start = c.selectionStart();
        // A cursor's charFormat() describes the character before it, so the position must be one
        // past the start: for a selection from 3 to 6, position 4 gives the format of character 3.
        c.setPosition(start + 1);
    }
    return c.charFormat();
}

// Merging touches just the properties set in f; the rest of the existing format stays.
void TTextAttributes2::write(const QTextCharFormat& f) {
    if (kind_ == 1) {
        edit_->DefaultFormat.merge(f);
        // Typing at a bare caret takes it up.
        if (!edit_->textCursor().hasSelection()) edit_->mergeCurrentCharFormat(f);
        return;
    }
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection())
        c.mergeCharFormat(f);
    else
        edit_->mergeCurrentCharFormat(f);
}

TColor TTextAttributes2::BackColor() const {
    QTextCharFormat f = read();
    // Without the property test, a format with no background would report the black of an empty
    // brush instead of clWindow.
    return f.hasProperty(QTextFormat::BackgroundBrush) ? TColorOf(f.background().color()) : clWindow;
}

void TTextAttributes2::SetBackColor(TColor colour) {
    if (colour == clWindow) {
        // Back to the automatic back colour: the format has none of its own.
        QTextCursor c = edit_->textCursor();
        // A merge cannot remove a property, so the whole format is read, stripped of its
        // background and set back instead of going through write().
        QTextCharFormat f = read();
        f.clearBackground();
        if (kind_ == 1)
            edit_->DefaultFormat = f;
        else if (c.hasSelection())
            c.setCharFormat(f);
        else
            edit_->setCurrentCharFormat(f);
        return;
    }
    QTextCharFormat f;
    f.setBackground(QColorOf(colour));
    write(f);
}

int TTextAttributes2::Style2() const {
    QTextCharFormat f = read();
    int s = 0;
    // Weights heavier than bold count as bold too.
    if (f.fontWeight() >= QFont::Bold) s |= fsBold2;
    if (f.fontItalic()) s |= fsItalic2;
    if (f.fontUnderline()) s |= fsUnderline2;
    if (f.fontStrikeOut()) s |= fsStrikeOut2;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s |= fsSuperscript2;
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s |= fsSubscript2;
    return s;
}

// Each property is set even when its bit is clear, so the merge also switches styles off.
// Superscript wins over subscript: 48 is written as superscript and reads back as 16.
void TTextAttributes2::SetStyle2(int style) {
    QTextCharFormat f;
    f.setFontWeight(style & fsBold2 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & fsItalic2);
    f.setFontUnderline(style & fsUnderline2);
    f.setFontStrikeOut(style & fsStrikeOut2);
    f.setVerticalAlignment(style & fsSuperscript2  ? QTextCharFormat::AlignSuperScript
                           : style & fsSubscript2 ? QTextCharFormat::AlignSubScript
                                                  : QTextCharFormat::AlignNormal);
    write(f);
}

int TTextAttributes2::Link() const {
    QTextCursor c = edit_->textCursor();
    if (kind_ == 1 || !c.hasSelection()) return read().isAnchor() ? 1 : 0;
    bool on = false, off = false;
    QTextCursor at(edit_->document());
    // Positions run from start + 1 through the end, since each one reads the character before it:
    // a selection from 3 to 6 checks 4, 5 and 6, which are characters 3, 4 and 5.
    for (int p = c.selectionStart() + 1; p <= c.selectionEnd(); p++) {
        at.setPosition(p);
        (at.charFormat().isAnchor() ? on : off) = true;
    }
    return on && off ? 2 : on ? 1 : 0;
}

void TTextAttributes2::SetLink(int link) {
    if (link == 2) return;
    QTextCharFormat f;
    f.setAnchor(link == 1);
    write(f);
}

// A source whose link state is mixed leaves the link state here as it was, because SetLink ignores
// 2.
void TTextAttributes2::Assign(const TTextAttributes2& source) {
    SetBackColor(source.BackColor());
    SetStyle2(source.Style2());
    SetLink(source.Link());
}

TRichEdit20::TRichEdit20(QWidget* parent) : SeamControl<QTextEdit>(parent) {
    setAcceptRichText(false);
    create_window();
}

void TRichEdit20::create_window() {
    SetMultiUndo(true);
    if (MultiUndoAvailable)
        SetUndoLimit(100);
    else
        undo_limit_ = 0;  // the control is not told
    if (TabCount > 0) apply_tab_stops();
    // A new window starts in insert mode; overwrite is put back without an event.
    setOverwriteMode(!InsertMode);
    SetAutoUrlDetect(auto_url_detect_);
}

void TRichEdit20::SetUndoLimit(int limit) {
    undo_limit_ = limit < 0 ? 0 : limit;
    setUndoRedoEnabled(undo_limit_ > 0);
}

// Availability is worked out anew on each call; a refused call keeps the earlier mode.
void TRichEdit20::SetMultiUndo(bool on) {
    // The control refuses the mode once it holds text or undo history.
    MultiUndoAvailable = document()->isEmpty() && !document()->isUndoAvailable();
    if (MultiUndoAvailable) multi_undo_ = on;
}

void TRichEdit20::SetAutoUrlDetect(bool on) { auto_url_detect_ = on; }

// The array must hold 32 entries whatever the count, as all of them are copied.
void TRichEdit20::SetTabStops(int count, const int positions[32]) {
    TabCount = count;
    for (int i = 0; i < 32; i++) TabStops[i] = positions[i];
    apply_tab_stops();
}

void TRichEdit20::apply_tab_stops() {
    QList<QTextOption::Tab> tabs;
    const int dpi = logicalDpiX();
    // Twips are 1440 to the inch: 720 at 96 dpi becomes 48 pixels.
    for (int i = 0; i < TabCount && i < 32; i++) tabs.append(QTextOption::Tab(TabStops[i] * dpi / 1440.0, QTextOption::LeftTab));
    QTextOption option = document()->defaultTextOption();
    option.setTabs(tabs);
    document()->setDefaultTextOption(option);
}

bool TRichEdit20::CanUndo() const { return isUndoRedoEnabled() && document()->isUndoAvailable(); }

bool TRichEdit20::Undo() {
    if (!CanUndo()) return false;
    undo();
    return true;
}

void TRichEdit20::RecreateWindow() {
    // The text passes through; the undo history does not.
    QString text = toPlainText();
    bool undo_was = isUndoRedoEnabled();
    // Switching undo off drops the history and keeps the refill from being recorded as a step.
    setUndoRedoEnabled(false);
    setPlainText(text);
    setUndoRedoEnabled(undo_was);
    // Runs after the text is back, so SetMultiUndo judges the control by the text it now holds.
    create_window();
}

void TRichEdit20::keyPressEvent(QKeyEvent* e) {
    // Keypad Insert toggles as well, since the keypad modifier is not among those tested.
    bool toggles = e->key() == Qt::Key_Insert && (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                   Qt::AltModifier)) == 0;
    QTextEdit::keyPressEvent(e);
    if (!toggles) return;
    // Both the field and the control change before the handler runs, so it sees the new mode.
    InsertMode = !InsertMode;
    setOverwriteMode(!InsertMode);
    if (OnInsertChange) OnInsertChange(this);
}

int TRichEdit20::CharAtPoint(const QPoint& p) const {
    QTextCursor c = cursorForPosition(p);
    int pos = c.position();
    // The cursor falls between characters: the character is the one left of
    // it when the point lies before the cursor.
    if (pos > 0 && p.x() < cursorRect(c).x() && c.positionInBlock() > 0) pos--;
    return pos;
}

void TRichEdit20::mousePressEvent(QMouseEvent* e) {
    // The base class goes first: it places the caret, which the link's selection then replaces.
    QTextEdit::mousePressEvent(e);
    if (!auto_url_detect_ || e->button() != Qt::LeftButton) return;
    std::string text = StdStr(toPlainText());
    // The link is found in the bytes, the selection set in characters.
    const TextPositions at(text);
    const size_t pos = at.ByteAt(CharAtPoint(e->position().toPoint()));
    std::string link = LinkAround(text, static_cast<int>(pos));
    if (link.empty()) return;
    // The selection stays on the clicked link.
    size_t start = text.rfind(link, pos);
    if (start != std::string::npos) {
        QTextCursor c(document());
        c.setPosition(at.At(start));
        c.setPosition(at.At(start + link.size()), QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    dolink(link);
}

}  // namespace cl
