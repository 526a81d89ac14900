/*
 * Shows stored text with coloured links and quotes, and turns clicks in it into link commands and
 * a menu. Setting, replacing from an offset and appending all run through set_text_from, which
 * updates StoredText, puts the same change into the control and then formats the new part.
 * StoredText is addressed in bytes and the control in characters, so TextPositions converts
 * between them in both directions. A left press arms the view and its release looks up the link
 * under the mouse; a right press sets up the menu's actions anew and shows it.
 */
#include "forms/linkview.h"

#include "DComponents/drawing.h"
#include "core/links.h"
#include "forms/linkopen.h"
#include "forms/qtext.h"
#include "forms/textpos.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

namespace cl {

namespace {
// Whether the application was active at the last mouse move over any view.
bool app_active_at_move = false;

QTextCharFormat char_format(TColor colour, bool underline) {
    QTextCharFormat f;
    f.setForeground(QColorOf(colour));
    f.setFontUnderline(underline);
    return f;
}
}  // namespace

ZRichEdit::ZRichEdit(QWidget* parent) : TRichEdit20(parent) {}

void ZRichEdit::AllowDrawing(bool on) {
    DrawingAllowed = on;
    setUpdatesEnabled(on);
}

void ZRichEdit::SetTransparent(bool on) {
    transparent_ = on;
    // The viewport no longer fills itself: the picture, or the parent, shows.
    viewport()->setAutoFillBackground(!on);
    ErasePending = PaintedOnce = false;
    viewport()->update();
}

void ZRichEdit::paintEvent(QPaintEvent* e) {
    RepaintFrom = -1;
    if (BackgroundPicture && UseRichEdit20 && (!PaintReady || !DrawingAllowed)) return;
    if (picture_painting()) {
        // This painter must end with its block, before the base class paints: a widget takes one
        // active painter at a time.
        QPainter dc(viewport());
        ErasePending = false;
        EraseWithPicture(viewport(), BackgroundPicture, FormAligned, dc, 0, 0, TColorOf(palette().base().color()));
    }
    TRichEdit20::paintEvent(e);
    PaintedOnce = true;
    ErasePending = true;
}

QPoint ZRichEdit::MyGetPosFromChar(int position) const {
    QTextCursor c(document());
    // The count includes the closing paragraph mark, so the last valid position is one less: 0 for
    // an empty text, 5 for five characters.
    c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    return cursorRect(c).topLeft();
}

void ZRichEdit::AllowDrawingAndRepaintFrom(int position) {
    SaveSelection();
    // Requests add up until a paint resets RepaintFrom to -1: 500, then 120, then 300 leaves 120,
    // so no earlier request is lost.
    if (RepaintFrom >= 0 && RepaintFrom < position) position = RepaintFrom;
    RepaintFrom = position;
    QTextCursor c(document());
    c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    c.movePosition(QTextCursor::StartOfLine);
    QPoint from = MyGetPosFromChar(c.position());
    DrawingAllowed = true;
    RestoreSelection();
    setUpdatesEnabled(true);
    // The second point is the bottom right corner, not a size; beginning at the line's start takes
    // in the whole row.
    viewport()->update(QRect(from, QPoint(2000, 2000)));
}

void ZRichEdit::ReSetText() {
    QWidget* form = window();
    if (!isVisible() || !form || !form->isVisible()) return;
    viewport()->repaint();
}

void ZRichEdit::SaveSelection() {
    QTextCursor c = textCursor();
    saved_start_ = c.selectionStart();
    saved_end_ = c.selectionEnd();
}

void ZRichEdit::RestoreSelection() {
    // A bare caret goes to the end of the text.
    if (saved_start_ == saved_end_) saved_start_ = saved_end_ = GetTotalCharacters();
    QTextCursor c(document());
    // The saved ends may lie past the control's text, as after a shorter replacement or where
    // StoredText has more bytes than characters, so both are cut at the last position.
    int last = document()->characterCount() - 1;
    c.setPosition(std::min(saved_start_, last));
    c.setPosition(std::min(saved_end_, last), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Start and end are byte offsets in StoredText. Merging keeps the text's other formatting, and
// without underline an existing underline stays.
void ZRichEdit::FormatText(int start, int end, TColor colour, bool underline) {
    SaveSelection();
    const TextPositions at(StoredText);
    const int last = document()->characterCount() - 1;
    QTextCursor c(document());
    c.setPosition(std::min(at.At(static_cast<size_t>(std::max(start, 0))), last));
    c.setPosition(std::min(at.At(static_cast<size_t>(std::max(end, 0))), last), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(QColorOf(colour));
    if (underline) f.setFontUnderline(true);
    c.mergeCharFormat(f);
    RestoreSelection();
}

void ZRichEdit::LinksSetText(const std::string& text, bool detect_links, bool colour_quotes, bool label_mode,
                             TColor text_colour, TColor quote_colour, TColor link_colour) {
    set_text_from(0, text, true, detect_links, colour_quotes, label_mode, text_colour, quote_colour, link_colour);
}

void ZRichEdit::LinksSetTextFrom(int from, const std::string& text, bool detect_links, bool colour_quotes,
                                 bool label_mode, TColor text_colour, TColor quote_colour, TColor link_colour) {
    set_text_from(from, text, false, detect_links, colour_quotes, label_mode, text_colour, quote_colour,
                  link_colour);
}

void ZRichEdit::LinksAppendText(const std::string& text, bool detect_links, bool colour_quotes, bool label_mode,
                                TColor text_colour, TColor quote_colour, TColor link_colour) {
    set_text_from(GetTotalCharacters(), text, false, detect_links, colour_quotes, label_mode, text_colour,
                  quote_colour, link_colour);
}

void ZRichEdit::set_text_from(int from, const std::string& text, bool replace_all, bool detect_links,
                              bool colour_quotes, bool label_mode, TColor text_colour, TColor quote_colour,
                              TColor link_colour) {
    LabelMode = label_mode;
    DetectLinks = detect_links;
    // Without tracking, Qt sends moves only while a button is held, and neither the hand cursor
    // nor the note of the active application would keep up.
    if (label_mode || detect_links) viewport()->setMouseTracking(true);
    // The control counts a line break as one character, as the stored text does.
    const std::string added = RemoveCR(WideTextToAnsi(text));
    // Remembered so that a caller who has switched drawing off finds it still off afterwards.
    bool was_drawing = DrawingAllowed;
    int offset = 0;
    if (!replace_all) {
        SaveSelection();
        offset = std::clamp(from, 0, GetTotalCharacters());
    }
    // The range to replace is measured in the old text, so its length and positions are taken
    // before StoredText changes. With "abcdef", from 4 and new text "XY", the store becomes
    // "abcdXY" and the control's 4 to 6 is replaced.
    const int old_length = GetTotalCharacters();
    // Offsets are of the stored bytes; the control counts characters.
    const TextPositions before(StoredText);
    StoredText = StoredText.substr(0, static_cast<size_t>(offset)) + added;
    const TextPositions after(StoredText);
    const bool formatting = detect_links || colour_quotes;
    if (formatting && was_drawing) AllowDrawing(false);
    if (replace_all) {
        setPlainText(QStr(StoredText));
    } else {
        // Text typed into an editable view is not in the stored text: the
        // positions stay inside the control's own.
        const int end = document()->characterCount() - 1;
        QTextCursor c(document());
        c.setPosition(std::min(before.At(static_cast<size_t>(offset)), end));
        c.setPosition(std::min(before.At(static_cast<size_t>(old_length)), end), QTextCursor::KeepAnchor);
        c.insertText(QStr(added));
    }
    if (formatting) {
        QTextCursor c(document());
        const int last = document()->characterCount() - 1;
        // Takes byte offsets in the added text: with offset 10, 2 to 5 means bytes 12 to 15 of
        // StoredText, which are then turned into characters.
        auto apply = [&](int start, int end, const QTextCharFormat& f) {
            c.setPosition(std::min(after.At(static_cast<size_t>(offset + start)), last));
            c.setPosition(std::min(after.At(static_cast<size_t>(offset + end)), last), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        };
        const int n = static_cast<int>(added.size());
        // The order matters, as each format replaces the one before: text colour over all, then
        // quotes, then links, so a link in a quoted line keeps the link colour.
        apply(0, n, char_format(text_colour, false));
        if (colour_quotes) {
            // A line with an odd count of leading ">" is quoted; runs of them together.
            int run_start = -1, run_end = -1;
            // For the lines ">a", ">b" and "c", starting at 0, 3 and 6, the run grows to 5 and the
            // unquoted third line colours 0 to 5 in one step. Two marks, as in ">>a", leave a line
            // in the text colour.
            for (int pos = 0; pos <= n;) {
                size_t nl = added.find('\n', static_cast<size_t>(pos));
                int end = nl == std::string::npos ? n : static_cast<int>(nl);
                int line_end = end > pos && added[static_cast<size_t>(end - 1)] == '\r' ? end - 1 : end;
                int marks = 0;
                while (pos + marks < line_end && added[static_cast<size_t>(pos + marks)] == '>') marks++;
                if (marks % 2 == 1) {
                    if (run_start < 0) run_start = pos;
                    run_end = line_end;
                } else if (run_start >= 0) {
                    apply(run_start, run_end, char_format(quote_colour, false));
                    run_start = -1;
                }
                if (nl == std::string::npos) break;
                pos = end + 1;
            }
            if (run_start >= 0) apply(run_start, run_end, char_format(quote_colour, false));
        }
        if (detect_links) {
            int coloured = 0;
            for (int i = 0; i + 1 < n && coloured < kMaxColouredLinks; i++) {
                if (i > 0 && !IsLinkDelimiter(added[static_cast<size_t>(i - 1)])) continue;
                if (LinkTypeAt(added, static_cast<size_t>(i)) == kLinkNone) continue;
                std::string link = LinkAt(added, static_cast<size_t>(i));
                if (link.empty()) continue;
                int length = static_cast<int>(link.size());
                apply(i, i + length, char_format(link_colour, true));
                coloured++;
                // With the loop's own step this lands just past the link: for a link of 20 bytes
                // at 4, 4 plus 19 plus 1 is 24.
                i += length - 1;
            }
        }
    }
    if (replace_all) {
        QTextCursor c(document());
        // No selection was saved in this case: a new text starts with the caret and the view at
        // its top.
        c.setPosition(0);
        setTextCursor(c);
        ensureCursorVisible();
    } else {
        RestoreSelection();
    }
    if (formatting && was_drawing) AllowDrawing(true);
    viewport()->update();
}

std::string ZRichEdit::LinkAtPoint(const QPoint& p) const {
    return LinkAround(StoredText, static_cast<int>(TextPositions(StoredText).ByteAt(CharAtPoint(p))));
}

void ZRichEdit::mouseMoveEvent(QMouseEvent* e) {
    TRichEdit20::mouseMoveEvent(e);
    if (!LabelMode && !DetectLinks) return;
    // Noted here because by the time of a press the click itself may have made the application
    // active. The views share the flag, so a move over one counts for a press in another.
    app_active_at_move = QApplication::applicationState() == Qt::ApplicationActive;
    if (LabelMode) verticalScrollBar()->setValue(0);
    if (DetectLinks)
        viewport()->setCursor(LinkAtPoint(e->position().toPoint()).empty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void ZRichEdit::mousePressEvent(QMouseEvent* e) {
    TRichEdit20::mousePressEvent(e);
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    // The click that activates the window neither follows links nor opens the menu.
    if (!app_active_at_move) {
        pending_x_ = pending_y_ = -1;
        return;
    }
    QPoint p = e->position().toPoint();
    pending_x_ = p.x();
    pending_y_ = p.y();
    if (e->button() == Qt::RightButton) RichPopup(p);
}

// A right click soon after the last one comes as a double click: it opens
// the menu as any other, or the menu that has just closed never came back.
void ZRichEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    // A left double click sets no pending point here, so the release that ends it does not follow
    // the link a second time.
    if (e->button() == Qt::RightButton)
        mousePressEvent(e);
    else
        TRichEdit20::mouseDoubleClickEvent(e);
}

void ZRichEdit::mouseReleaseEvent(QMouseEvent* e) {
    TRichEdit20::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || pending_x_ < 0) return;
    // Cleared first, so a press is used up even when it selected text or meets no link.
    pending_x_ = pending_y_ = -1;
    if (textCursor().hasSelection()) return;
    std::string link = LinkAtPoint(e->position().toPoint());
    if (!link.empty()) RichLinkClicked(LinkAddScheme(link));
}

void ZRichEdit::RichLinkClicked(const std::string& link) {
    // An owner's callback takes the place of dolink and of the question dolink asks, so it must
    // ask where that is needed.
    if (callbacks_.link_clicked)
        callbacks_.link_clicked(link);
    else
        dolink(link);
}

// The menu is shown by the press already; accepting the event keeps the base class's menu and the
// parent's from appearing too.
void ZRichEdit::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

void ZRichEdit::keyPressEvent(QKeyEvent* e) {
    if (LabelMode) {
        e->accept();
        return;
    }
    if (callbacks_.find) {
        if (e->key() == Qt::Key_F && (e->modifiers() & Qt::ControlModifier)) {
            callbacks_.find(this);
            return;
        }
        if (e->key() == Qt::Key_F3) {
            if (callbacks_.find_again) callbacks_.find_again(this);
            return;
        }
    }
    TRichEdit20::keyPressEvent(e);
}

void ZRichEdit::RichPopup(const QPoint& p) {
    if (!popup_.menu) return;
    const bool has_selection = textCursor().hasSelection();
    const bool read_only = isReadOnly();
    // Kept in a member because the menu outlives this call: the link commands read it when they
    // are chosen.
    popup_link_ = LinkAtPoint(p);
    const bool is_link = !popup_link_.empty();
    // Web addresses open in a browser window; mail addresses are only copied.
    const bool web = is_link && LinkTypeAt(popup_link_) == kLinkWeb &&
                     QStr(popup_link_).left(7).compare("mailto:", Qt::CaseInsensitive) != 0;
    auto bind = [this](QAction* a, std::function<void()> command) {
        if (!a) return;
        // The actions are used again for each menu, so earlier connections go first, or a command
        // would run once for each menu shown. This drops connections the owner made to triggered
        // as well.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, [command] { command(); });
    };
    auto with_link = [this](const std::function<void(const std::string&)>& f) {
        return [this, f] {
            if (f) f(popup_link_);
        };
    };
    auto with_view = [this](const std::function<void(ZRichEdit*)>& f) {
        return [this, f] {
            if (f) f(this);
        };
    };
    auto show = [](QAction* a, bool visible) {
        if (a) a->setVisible(visible);
    };
    show(popup_.copy_link, is_link);
    bind(popup_.copy_link, with_link(callbacks_.copy_link));
    show(popup_.open_existing, web);
    bind(popup_.open_existing, with_link(callbacks_.open_existing));
    show(popup_.open_new, web);
    bind(popup_.open_new, with_link(callbacks_.open_new));
    show(popup_.find, static_cast<bool>(callbacks_.find));
    bind(popup_.find, with_view(callbacks_.find));
    auto state_item = [&](QAction* a, bool* state, const std::function<void(ZRichEdit*)>& f) {
        if (!a) return;
        a->setVisible(state != nullptr);
        // The check mark is read from the owner's flag at each opening and nothing here writes the
        // flag back: the callback has to change it.
        if (state) {
            a->setCheckable(true);
            a->setChecked(*state);
        }
        bind(a, with_view(f));
    };
    state_item(popup_.fixed_width, popup_.fixed_width_state, callbacks_.fixed_width);
    state_item(popup_.background, popup_.background_state, callbacks_.background);
    state_item(popup_.text_background, popup_.text_background_state, callbacks_.text_background);
    // The font item goes with the fixed-width flag, so an owner without that flag has no font
    // item.
    show(popup_.font, popup_.fixed_width_state != nullptr);
    bind(popup_.font, with_view(callbacks_.change_font));
    auto enable = [](QAction* a, bool on) {
        if (a) a->setEnabled(on);
    };
    enable(popup_.undo, CanUndo());
    bind(popup_.undo, [this] { Undo(); });
    enable(popup_.cut, !read_only && has_selection);
    bind(popup_.cut, [this] { cut(); });
    enable(popup_.copy, has_selection);
    bind(popup_.copy, [this] { copy(); });
    enable(popup_.paste, !read_only);
    bind(popup_.paste, [this] { paste(); });
    enable(popup_.del, !read_only && has_selection);
    bind(popup_.del, [this] { textCursor().removeSelectedText(); });
    enable(popup_.select_all, true);
    bind(popup_.select_all, [this] {
        selectAll();
        setFocus();
    });
    if (popup_.before_show) popup_.before_show(this);
    popup_.menu->popup(viewport()->mapToGlobal(p));
}

}  // namespace cl
