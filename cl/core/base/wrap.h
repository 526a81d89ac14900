// Word splitting, re-flowing of over-long lines and the quote form of a
// reply: pure text functions.
#pragma once

#include "core/text.h"

#include <string>

namespace cl {

constexpr int kWordSplitPieceMax = 49999;  // characters in one piece
constexpr int kWrapLinesMax = 9999;        // line pieces, word pieces and output lines
constexpr int kWrapLineLenMax = 9999;      // characters in one output line

// Cuts the text into runs (out is cleared first): a piece begins where a
// word follows separators, where separators follow a word (unless keep is set:
// they then stay at the end of the word's piece) and where the piece has
// reached max_len characters. No piece is empty; the text after max pieces is
// dropped. The number of pieces.
int lib_word_split(const std::string& text, const char* separators, StringArray& out, int max, int max_len,
                   bool keep);
// The line's length in characters (UTF-8) after at most max_skip leading characters of skip,
// without its trailing CR and LF.
int lib_line_len(const std::string& line, const char* skip, int max_skip);
// The longest run of characters (UTF-8) other than CR and LF.
int lib_max_line_len(const std::string& text);
// Re-flows at word ends the lines whose content after at most allowance
// quote characters is longer than width + allowance; other lines stay as
// they are (with their line ends). A fit above 0 that no line exceeds
// becomes the width. The number of lines (out is cleared first).
int lib_split_to_lines2(const std::string& text, StringArray& lines, int max, int width, const char* quotes,
                        int allowance, int fit);
// The lines of lib_split_to_lines2 joined, each after the prefix; the text
// itself when there is no prefix and no line is longer than a fit above 0.
std::string lib_split_to_lines3(const std::string& text, int width, const char* quotes, int allowance, int fit,
                                const std::string& prefix);
// Width 80, quote characters '>', blank and TAB, allowance 10, fit 90.
std::string WordWrap(const std::string& text);
// Every line of the wrapped text after the translated ">", each ending in CR LF.
std::string QuoteMessage(const std::string& text);

}  // namespace cl
