/*
 * Measures text to size list rows, to wrap lines and to lay out printed pages. The
 * SplitDataToLines overloads here end in one call that wraps with a CanvasMeasurer, and
 * WrapLongLines applies it line by line. For printing, DoPrintGetStats first wraps the lines with
 * the printer's own metrics and counts pages; PageLines then cuts those wrapped lines into pages,
 * and DoPrintLines draws them. The line list and the PrintStats belong together: stats from one
 * wrapping do not fit a list wrapped to another width.
 */
#include "forms/textprint.h"

#include "core/chat_lines.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "DComponents/IListBox.h"
#include "forms/dialogs.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"

#include <QFontInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <memory>

namespace cl {

// A font 20 high with a pixel size of 13 has 7 of internal leading, so the item gets 20 + 4 = 24.
// With 3 or less the plain line height is returned.
int FontItemHeight(const QFont& font) {
    CL_FN_HERE();
    QFontMetrics m(font);
    // Internal leading: the line height above the font's em size.
    int internal = m.height() - QFontInfo(font).pixelSize();
    LogDebug("tmHeight=%ld", static_cast<long>(m.height()));
    LogDebug("tmExt=%ld", static_cast<long>(m.leading()));
    LogDebug("tmExt2=%ld", static_cast<long>(internal));
    return m.height() + std::max(0, internal - 3);
}

void FixItemHeight(QWidget* box) {
    CL_FN_HERE();
    if (auto* list = qobject_cast<IListBox*>(box)) {
        // The height the list was laid out with holds at the forms' own font;
        // a larger font adds its taller lines, and never less than its item
        // height, so the rows' text is not cut.
        const char* const kDesigned = "cl_designed_item_height";
        // The first call saves the original height in a property of the list. Later calls start
        // from it and not from the current ItemHeight, so repeated font changes do not add up.
        if (!list->property(kDesigned).isValid()) list->setProperty(kDesigned, list->ItemHeight);
        const int designed = list->property(kDesigned).toInt();
        int h = FontRowHeight(list, designed);
        // Applied only when the font has already made the row grow; at the normal font the
        // designed height stays, even if FontItemHeight would be larger.
        if (h > designed) h = std::max(h, FontItemHeight(list->font()));
        if (list->ItemHeight != h) {
            list->ItemHeight = h;
            list->doItemsLayout();  // the rows' sizes are asked again
        }
        return;
    }
    auto* combo = qobject_cast<IComboBox*>(box);
    if (!combo) return;
    combo->SetMyOwnerDraw(true);
    int h = FontItemHeight(combo->font());
    if (combo->ItemHeight != h) combo->ItemHeight = h;
}

namespace {

// Widths by the canvas when given, else by the control and font.
class CanvasMeasurer : public TextMeasurer {
public:
    // Keeps bare pointers and owns none of them, so the metrics, control and font must outlive the
    // measurer. It is built as a temporary for one split call.
    CanvasMeasurer(const QFontMetrics* canvas, const QWidget* control, const QFont* font)
        : canvas_(canvas), control_(control), font_(font) {}
    int TextWidth(const std::string& s) const override {
        if (canvas_) return canvas_->horizontalAdvance(QStr(s));
        return font_ ? cl::TextWidth(control_, *font_, s) : MyTextWidth(control_, s);
    }
    // Pictures take no room in the lines split here.
    int PictureWidth(const std::string&) const override { return 0; }

private:
    const QFontMetrics* canvas_;
    const QWidget* control_;
    const QFont* font_;
};

}  // namespace

void SplitDataToLines(const std::string& text, int width, const QFontMetrics* canvas, const QWidget* control,
                      const QFont* font, StringArray& out, bool keep_empty, int first_width, bool first_word) {
    SplitDataToLines(text, width, CanvasMeasurer(canvas, control, font), out, keep_empty, first_width, first_word);
}

void SplitDataToLines(const std::string& text, int width, const QFontMetrics& canvas, StringArray& out,
                      bool keep_empty, int first_width, bool first_word) {
    // Passing the address picks the pointer overload above; control and font may be null because
    // the canvas does the measuring.
    SplitDataToLines(text, width, &canvas, nullptr, nullptr, out, keep_empty, first_width, first_word);
}

std::string SplitToLines(const std::string& text, const QFontMetrics& canvas, int width, bool keep_empty) {
    CL_FN_HERE();
    StringArray lines;
    SplitDataToLines(text, width, canvas, lines, keep_empty, 0, false);
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

namespace {

void LogLines(const StringArray& lines) {
    for (size_t i = 0; i < lines.size(); i++)
        LogDebug("[%d]:[%d characters]", static_cast<int>(i + 1), static_cast<int>(lines[i].size()));
}

}  // namespace

void WrapLongLines(StringArray& lines, const QFontMetrics& canvas, int width) {
    CL_FN_HERE();
    // The floor also covers a zero or negative width, such as a page width less its margin may
    // give.
    if (width < 50) width = 50;
    LogDebug("WrapLongLines(%d) %d", width, static_cast<int>(lines.size()));
    LogLines(lines);
    StringArray wrapped;
    for (const std::string& line : lines) {
        // An empty line is copied by hand, so that keeping it does not depend on the splitter.
        if (line.empty()) {
            wrapped.push_back("");
            continue;
        }
        StringArray part;
        SplitDataToLines(line, width, canvas, part, true, 0, false);
        wrapped.insert(wrapped.end(), part.begin(), part.end());
    }
    lines.swap(wrapped);
    LogDebug("WrapLongLines(%d) done %d", width, static_cast<int>(lines.size()));
    LogLines(lines);
}

namespace {

// Used for both measuring and drawing. The two must agree, or lines wrapped to fit would come out
// wider than the page. A size of 0 or less keeps the default font's size.
QFont PrintFont(QPrinter* printer, int font_size) {
    QFont f(QFont(), printer);
    if (font_size > 0) f.setPointSize(font_size);
    return f;
}

}  // namespace

bool DoPrintGetStats(QPrinter* printer, StringArray& lines, int font_size, PrintStats& stats) {
    CL_FN_HERE();
    LogDebug("DoPrintGetStats()");
    LogDebug("DoPrintGetStats()=%p", static_cast<void*>(printer));
    if (!printer) return false;
    QFontMetrics m(PrintFont(printer, font_size), printer);
    LogDebug("DoPrintGetStats4()");
    // The sample text gives a height even when the list is empty; the loop below raises it to the
    // tallest line, so that no line overlaps the next.
    stats.line_height = m.boundingRect(QStringLiteral("Ay")).height();
    LogDebug("DoPrintGetStats5()");
    WrapLongLines(lines, m, printer->width() - 50);
    for (const std::string& l : lines) stats.line_height = std::max(stats.line_height, m.boundingRect(QStr(l)).height());
    stats.line_height = std::max(stats.line_height, 1);
    // A page 1000 high with lines of 30 holds 33. For 70 lines the rounding up gives (70 + 32) /
    // 33 = 3 pages, and an empty list gives 0. The lower bounds of 1 prevent a division by zero.
    stats.lines_per_page = std::max(1, printer->height() / stats.line_height);
    int n = static_cast<int>(lines.size());
    stats.pages = (n + stats.lines_per_page - 1) / stats.lines_per_page;
    LogDebug("DoPrintGetStats6()");
    return true;
}

StringArray PageLines(const StringArray& lines, const PrintStats& stats, int page) {
    StringArray out;
    // Pages count from 1: with 33 lines a page, page 2 starts at index 33. A page past the end
    // comes back empty.
    size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(stats.lines_per_page);
    for (size_t i = from; i < lines.size() && i < from + static_cast<size_t>(stats.lines_per_page); i++)
        out.push_back(lines[i]);
    return out;
}


// Takes the lines by value, because the layout wraps them in place and the caller's list must stay
// as it is.
void DoPrintLines(QWidget* owner, StringArray lines, int font_size, QPrinter* printer) {
    CL_FN_HERE();
    LogDebug("DoPrintLines()");
    // Declared out here so that a printer made below lives until the painting has ended.
    std::unique_ptr<QPrinter> own;
    if (!printer && !QPrinterInfo::availablePrinters().isEmpty()) {
        own = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter());
        printer = own.get();
    }
    LogDebug("DoPrintLines2(%p)", static_cast<void*>(printer));
    LogDebug("num printers=%d", static_cast<int>(QPrinterInfo::availablePrinters().size()));
    PrintStats stats;
    if (!printer || !DoPrintGetStats(printer, lines, font_size, stats)) {
        TMain_Menu::AddOKMessage(std::string(CProgramName()) + " " + alang_get("Message"),
                                 alang_get("You do not have any printers installed"), false, false);
        return;
    }
    LogDebug("DoPrintLines3(%p)", static_cast<void*>(printer));
    LogDebug("DoPrintLines4()");
    int first = 1, last = stats.pages;
    if (MyPrintDialog(*printer, owner, first, last)) {
        LogDebug("DoPrintLines5()");
        LogDebug("DoPrintLines6()");
        QPainter canvas;
        if (canvas.begin(printer)) {
            canvas.setFont(PrintFont(printer, font_size));
            int ascent = canvas.fontMetrics().ascent();
            // Limits the range to pages that exist: 2 to 9 of a 3-page text prints 2 and 3.
            for (int p = std::max(first, 1); p <= last && p <= stats.pages; p++) {
                // A new page starts between pages only; before the first one it would leave a
                // blank sheet.
                if (p != std::max(first, 1)) printer->newPage();
                StringArray page = PageLines(lines, stats, p);
                // drawText takes the baseline, hence the ascent: with height 30 and ascent 24, the
                // third line is drawn at 84.
                for (size_t i = 0; i < page.size(); i++)
                    canvas.drawText(0, static_cast<int>(i) * stats.line_height + ascent, QStr(page[i]));
            }
            canvas.end();
        }
    }
    LogDebug("DoPrintLines() End");
}

}  // namespace cl
