/*
 * Splits text into pieces and re-flows long lines. lib_word_split does the cutting for both passes
 * of lib_split_to_lines2: first into lines, then, for a line that is too long, into words that are
 * gathered again up to the width. lib_split_to_lines3 joins the result behind a prefix, WordWrap
 * calls it with fixed settings, and QuoteMessage marks the lines of the wrapped text. Lengths that
 * decide wrapping are counted in characters, the piece and line limits in bytes.
 */
#include "core/wrap.h"
#include "core/utf8.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <cstring>

namespace cl {

namespace {

// The escaped form of a text for the debug log, at most room - 1 characters.
std::string Escaped(const std::string& text, int room) {
    std::string out(static_cast<std::size_t>(room), '\0');
    tpl_encode(text.c_str(), out.data(), room);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// With a blank as separator, "ab  cd" gives "ab  " and "cd" when keep is set, else "ab", the two
// blanks and "cd".
int lib_word_split(const std::string& text, const char* separators, StringArray& out, int max, int max_len,
                   bool keep) {
    CL_FN_HERE();
    out.clear();
    if (max_len > kWordSplitPieceMax) max_len = kWordSplitPieceMax;
    if (max_len < 1) max_len = 1;
    if (max < 1 || text.empty()) return 0;
    // strchr also finds the terminating zero of separators, so a zero byte in the text has to be
    // ruled out first.
    auto is_sep = [&](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
    std::string piece(1, text[0]);
    for (std::size_t i = 1; i < text.size(); i++) {
        bool sep = is_sep(text[i]), prev_sep = is_sep(text[i - 1]);
        // A full piece ends before the next character, never inside one.
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        bool begin = (!keep && sep && !prev_sep) || (!sep && prev_sep) ||
                     (piece.size() >= static_cast<std::size_t>(max_len) && !continuation);
        if (begin) {
            out.push_back(std::move(piece));
            // A moved-from string has no promised content; clearing makes it empty for the next
            // piece.
            piece.clear();
            if (static_cast<int>(out.size()) >= max) return max;
        }
        piece += text[i];
    }
    out.push_back(std::move(piece));
    return static_cast<int>(out.size());
}

// For example, "> > hi" with skip "> " and a max_skip of 10 passes over four characters and gives
// 2.
int lib_line_len(const std::string& line, const char* skip, int max_skip) {
    std::size_t at = 0;
    while (at < line.size() && static_cast<int>(at) < max_skip && line[at] && std::strchr(skip, line[at])) at++;
    std::size_t end = line.size();
    while (end > at && IsLineEnd(line[end - 1])) end--;
    return static_cast<int>(Utf8Length(std::string_view(line).substr(at, end - at)));
}

int lib_max_line_len(const std::string& text) {
    int best = 0, run = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside a character
        run = IsLineEnd(c) ? 0 : run + 1;
        if (run > best) best = run;
    }
    return best;
}

int lib_split_to_lines2(const std::string& text, StringArray& lines, int max, int width, const char* quotes,
                        int allowance, int fit) {
    CL_FN_HERE();
    lines.clear();
    if (fit > 0 && lib_max_line_len(text) <= fit) width = fit;
    auto emit = [&](std::string line) {
        if (line.size() > static_cast<std::size_t>(kWrapLineLenMax)) line.resize(Utf8Cut(line, kWrapLineLenMax));
        lines.push_back(std::move(line));
    };
    auto room = [&]() { return static_cast<int>(lines.size()) < max; };
    StringArray pieces;
    // Line ends stay on their piece, and blank lines join the line before: "a\r\n\r\nb" gives
    // "a\r\n\r\n" and "b".
    lib_word_split(text, "\r\n", pieces, kWrapLinesMax, kWordSplitPieceMax, true);
    for (const std::string& piece : pieces) {
        if (!room()) break;
        if (lib_line_len(piece, quotes, allowance) <= width + allowance) {
            emit(piece);
            continue;
        }
        LogDebug("len=%d [%s]", static_cast<int>(piece.size()), Escaped(piece, 10000).c_str());
        StringArray words;
        lib_word_split(piece, " \t\r\n", words, kWrapLinesMax, kWordSplitPieceMax, true);
        std::string current;
        for (const std::string& word : words) {
            // Blanks after a word count towards the width: 78 characters and a word of 5 make 83,
            // so at width 80 a new line begins. A word longer than the width is not cut here and
            // gets a line of its own.
            if (!current.empty() && Utf8Length(current) + Utf8Length(word) > static_cast<std::size_t>(width)) {
                emit(current + "\r\n");
                current.clear();
                if (!room()) break;
            }
            current += word;
        }
        // The last part keeps the original line end, which came along with its last word, so none
        // is added.
        if (!current.empty() && room()) emit(current);
    }
    return static_cast<int>(lines.size());
}

std::string lib_split_to_lines3(const std::string& text, int width, const char* quotes, int allowance, int fit,
                                const std::string& prefix) {
    CL_FN_HERE();
    // With a prefix the text has to go through the join below, even when no line is too long.
    if (prefix.empty() && fit > 0 && lib_max_line_len(text) <= fit) return text;
    StringArray lines;
    int n = lib_split_to_lines2(text, lines, kWrapLinesMax, width, quotes, allowance, 0);
    std::string out;
    for (int i = 0; i < n; i++) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        LogDebug("line%d=[%s]", i, Escaped(line, 1000).c_str());
        LogDebug("len=%d [%s]", static_cast<int>(line.size()), Escaped(line, 1000).c_str());
        out += prefix;
        out += line;
    }
    return out;
}

std::string WordWrap(const std::string& text) { return lib_split_to_lines3(text, 80, "> \t", 10, 90, ""); }

std::string QuoteMessage(const std::string& text) {
    CL_FN_HERE();
    StringArray lines;
    TokenizeLines(WordWrap(text), lines);
    std::string mark = alang_get(">");
    std::string out;
    for (const std::string& line : lines) out += mark + line + "\r\n";
    return out;
}

}  // namespace cl
