// The find dialog's search without widgets: which strings are looked for,
// where a search starts, and the first kept match from there to the end of
// the text (no wrap). Positions and lengths are byte offsets into the text.
#pragma once

#include <string>
#include <vector>

namespace cl {

struct find_request {
    std::string what;  // the text typed into "Find what:"
    bool match_case = false;
    bool whole_word = false;
    bool any_word = false;  // each word of what on its own
};

struct find_match {
    int pos = -1;  // -1: not found
    int length = 0;
    bool found() const { return pos >= 0; }
};

// Longest text looked for, and most words of an any-word search.
constexpr size_t kFindMaxChars = 999;
constexpr size_t kFindMaxWords = 100;

// The strings tried at each position, in order: what cut to its first 999
// characters, then with any_word its first 100 words (split at blanks,
// tabs, CR and LF), else that text whole.
std::vector<std::string> FindStrings(const find_request& r);
// One of the 36 characters that end a whole word.
bool IsFindSeparator(char c);
// Where a search starts: 0 just after the dialog was attached to the
// field, else one past the field's selection start.
int FindStart(int selection_start, bool from_start);
// The first match at start or after; at each position the first string
// that matches is taken, and with whole_word dropped (others not tried
// there) unless both of its ends touch a separator or the text's ends.
find_match FindInText(const std::string& text, const find_request& r, int start);
// The not-found message, `Could not find "%s"` through the language.
std::string FindNotFoundText(const std::string& what);

}  // namespace cl
