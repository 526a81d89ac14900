#include "core/find_text.h"

#include "core/text.h"

#include <cstring>

namespace cl {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsAt(const std::string& text, size_t pos, const std::string& s, bool match_case) {
    if (text.size() - pos < s.size()) return false;
    if (match_case) return text.compare(pos, s.size(), s) == 0;
    for (size_t i = 0; i < s.size(); i++)
        if (Lower(text[pos + i]) != Lower(s[i])) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool IsFindSeparator(char c) {
    // NUL would match the terminator of the set.
    return c != '\0' && std::strchr(" \t\r\n,./?;:\"'[]{}()!@#$%^&*`~<>\\|-=_+", c) != nullptr;
}

std::vector<std::string> FindStrings(const find_request& r) {
    const std::string what = r.what.substr(0, kFindMaxChars);
    if (!r.any_word) return {what};
    std::vector<std::string> words;
    size_t i = 0;
    while (i < what.size() && words.size() < kFindMaxWords) {
        while (i < what.size() && IsBlank(what[i])) i++;
        const size_t begin = i;
        while (i < what.size() && !IsBlank(what[i])) i++;
        if (i > begin) words.push_back(what.substr(begin, i - begin));
    }
    return words;
}

int FindStart(int selection_start, bool from_start) { return from_start ? 0 : selection_start + 1; }

find_match FindInText(const std::string& text, const find_request& r, int start) {
    const std::vector<std::string> strings = FindStrings(r);
    if (start < 0) start = 0;
    for (size_t pos = static_cast<size_t>(start); pos < text.size(); pos++) {
        for (const std::string& s : strings) {
            if (!StartsAt(text, pos, s, r.match_case)) continue;
            const size_t end = pos + s.size();
            const bool whole = (pos == 0 || IsFindSeparator(text[pos - 1])) &&
                               (end >= text.size() || IsFindSeparator(text[end]));
            if (r.whole_word && !whole) break;  // the later strings are not tried here
            return {static_cast<int>(pos), static_cast<int>(s.size())};
        }
    }
    return {};
}

std::string FindNotFoundText(const std::string& what) { return LangAnsiStringf("Could not find \"%s\"", what.c_str()); }

}  // namespace cl
