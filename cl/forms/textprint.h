// Text measuring, wrapping and printing: owner-drawn item heights from a
// font, text broken into lines that fit a pixel width (words are never
// broken), and a list of lines printed page by page after a print dialog.
#pragma once

#include "core/text.h"

#include <QFont>
#include <QFontMetrics>
#include <string>

class QPrinter;
class QWidget;

namespace cl {

// The font's line height plus its internal leading above 3.
int FontItemHeight(const QFont& font);
// An owner-drawn combo box of the control package draws its own items at
// its font's item height. A list box of the package keeps the row height it
// was made with at the forms' own font and grows with a larger font (as
// FontRowHeight, at least the font's item height). Other controls are left
// alone.
void FixItemHeight(QWidget* box);

// Measured with the canvas when given, else with the control and font.
void SplitDataToLines(const std::string& text, int width, const QFontMetrics* canvas, const QWidget* control,
                      const QFont* font, StringArray& out, bool keep_empty, int first_width, bool first_word);
void SplitDataToLines(const std::string& text, int width, const QFontMetrics& canvas, StringArray& out,
                      bool keep_empty, int first_width, bool first_word);
// Every line followed by "\n".
std::string SplitToLines(const std::string& text, const QFontMetrics& canvas, int width, bool keep_empty);
// Each line wrapped to the width (at least 50), empty lines kept.
void WrapLongLines(StringArray& lines, const QFontMetrics& canvas, int width);

struct PrintStats {
    int lines_per_page = 1;
    int line_height = 0;
    int pages = 0;
};
// Wraps the lines to the page and lays them out; false without a printer.
bool DoPrintGetStats(QPrinter* printer, StringArray& lines, int font_size, PrintStats& stats);
// The lines that page p (from 1) holds.
StringArray PageLines(const StringArray& lines, const PrintStats& stats, int page);
// Prints after the print dialog; the default printer when none is given.
// No printer: the notice "You do not have any printers installed".
void DoPrintLines(QWidget* owner, StringArray lines, int font_size, QPrinter* printer = nullptr);

}  // namespace cl
