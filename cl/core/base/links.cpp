#include "core/links.h"
#include "core/utf8.h"

#include <cctype>
#include <cstring>

namespace cl {

namespace {

// strchr also finds the terminating zero, so without the second test a zero byte in the text would
// count as a delimiter.
bool is_delimiter(char c) { return std::strchr(" \t\r\n<>()", c) != nullptr && c != '\0'; }
bool at_delimiter(const std::string& t, size_t i) { return i >= t.size() || is_delimiter(t[i]); }
bool is_trailing(char c) { return c != '\0' && std::strchr(".?,!", c) != nullptr; }

// The prefix must be given in lower case, as only the text is lowered.
bool starts_nocase(const std::string& t, size_t pos, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (pos > t.size() || t.size() - pos < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(t[pos + i])) != prefix[i]) return false;
    return true;
}

bool letter_at(const std::string& t, size_t i) { return i < t.size() && IsAsciiLetter(t[i]); }

}  // namespace

bool IsLinkDelimiter(char c) { return is_delimiter(c); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int LinkTypeAt(const std::string& t, size_t pos) {
    if (pos >= t.size()) return kLinkNone;
    if (starts_nocase(t, pos, "mailto:")) return kLinkWeb;
    if (starts_nocase(t, pos, "http:") || starts_nocase(t, pos, "https:")) return kLinkWeb;
    if (starts_nocase(t, pos, "ftp://")) return kLinkFtp;
    if (starts_nocase(t, pos, "www.") && letter_at(t, pos + 4)) return kLinkWeb;
    if (starts_nocase(t, pos, "ftp.") && letter_at(t, pos + 4)) return kLinkFtp;
    if (t.compare(pos, 2, "\\\\") == 0) return kLinkPath;
    if (letter_at(t, pos) && t.compare(pos + 1, 2, ":\\") == 0) return kLinkPath;
    return kLinkNone;
}

// Looks through at most five words for a slash or backslash: "Files\a.txt" gives true, "and then
// some" false. The end of the text, a delimiter other than a space, or another link starting at
// one of the words stops the search with false.
bool PathWordFollows(const std::string& t, size_t pos) {
    if (LinkTypeAt(t, pos) != kLinkNone) return false;
    size_t p = pos;
    for (int word = 0; word < 5; word++) {
        if (word > 0 && LinkTypeAt(t, p) != kLinkNone) return false;
        for (;; p++) {
            if (p >= t.size()) return false;
            char c = t[p];
            if (c == '/' || c == '\\') return true;
            if (c == ' ') break;
            if (is_delimiter(c)) return false;
        }
        p++;  // over the space
    }
    return false;
}

std::string LinkAt(const std::string& t, size_t pos) {
    int type = LinkTypeAt(t, pos);
    if (type == kLinkNone) return "";
    size_t i = pos;
    while (i < t.size()) {
        char c = t[i];
        if (!is_delimiter(c)) {
            i++;
            continue;
        }
        // A path with spaces in its folder names stays one link.
        if (c == ' ' && (type == kLinkPath || type == kLinkFtp) && LinkTypeAt(t, i + 1) == kLinkNone &&
            PathWordFollows(t, i + 1)) {
            i++;
            continue;
        }
        break;
    }
    std::string link = t.substr(pos, i - pos);
    // Tested before the closing mark goes: a bare "C:\" has three characters and is no link,
    // "C:\a" is one.
    if (link.size() <= 3) return "";
    if (is_trailing(link.back())) link.pop_back();
    return link;
}

std::string FindFirstLink(const std::string& t) {
    for (size_t i = 0; i + 1 < t.size(); i++) {
        if (i > 0 && !is_delimiter(t[i - 1])) continue;
        if (LinkTypeAt(t, i) == kLinkNone) continue;
        std::string link = LinkAt(t, i);
        if (!link.empty()) return link;
    }
    return "";
}

bool SplitAtFirstLink(std::string& text, std::string& link, std::string& after) {
    std::string found = FindFirstLink(text);
    if (found.empty()) return false;
    size_t at = text.find(found);
    link = found;
    after = text.substr(at + found.size());
    text.resize(at);
    return true;
}

std::string LinkAddScheme(const std::string& link) {
    if (starts_nocase(link, 0, "www.")) return "http://" + link;
    if (starts_nocase(link, 0, "ftp.")) return "ftp://" + link;
    return link;
}

// Walks back word by word until LinkAt finds a link. In "C:\My Files\a.txt" at position 8 the word
// starts at 6 and is no link itself, but PathWordFollows meets its backslash, so the walk goes on
// from 4 and finds the link at 0.
std::string LinkAround(const std::string& t, int position) {
    if (position <= 0 || static_cast<size_t>(position) >= t.size()) return "";
    size_t pos = static_cast<size_t>(position);
    bool crossed = false;
    // The first character of a link is part of it too.
    if (is_delimiter(t[pos - 1]) && LinkTypeAt(t, pos) == kLinkNone) {
        if (!PathWordFollows(t, pos)) return "";
        crossed = true;
    }
    if (is_delimiter(t[pos])) {
        if (!PathWordFollows(t, pos + 1)) return "";
        crossed = true;
    }
    if (is_trailing(t[pos]) && at_delimiter(t, pos + 1)) return "";
    size_t from = pos;
    for (;;) {
        // The word starts just after the nearest delimiter at or before from.
        size_t ws = from;
        while (!is_delimiter(t[ws]) && ws > 0) ws--;
        if (is_delimiter(t[ws])) ws++;
        std::string link = LinkAt(t, ws);
        if (!link.empty()) {
            int type = LinkTypeAt(t, ws);
            // Once a delimiter was crossed, the link must be a type that may contain spaces, which
            // a web link may not.
            if (crossed && (type == kLinkNone || type == kLinkWeb)) return "";
            return link;
        }
        if (!PathWordFollows(t, ws) || ws <= 1) return "";
        if (t[ws - 1] != ' ' || is_delimiter(t[ws - 2])) return "";
        from = ws - 2;
        crossed = true;
    }
}

std::string WideTextToAnsi(const std::string& t) {
    if (t.size() <= 3 || static_cast<unsigned char>(t[0]) != 0xFF || static_cast<unsigned char>(t[1]) != 0xFE ||
        t[3] != '\0')
        return t;
    std::u16string wide;
    wide.reserve(t.size() / 2);
    for (size_t i = 2; i + 1 < t.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>(t[i]) | (static_cast<unsigned char>(t[i + 1]) << 8));
    return Utf16ToUtf8(wide);
}

std::string RemoveCR(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t)
        if (c != '\r') out += c;
    return out;
}

// The last line gets its CR LF even when it had no line end: "a\nb" becomes "a\r\nb\r\n". An empty
// text stays empty.
std::string AddCR(const std::string& t) {
    std::string out;
    size_t pos = 0;
    while (pos < t.size()) {
        size_t nl = t.find('\n', pos);
        size_t end = nl == std::string::npos ? t.size() : nl;
        std::string line = t.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += line + "\r\n";
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return out;
}

bool LinkMayOpen(const std::string& link) { return LinkHasScheme(link, {"http:", "https:", "ftp:", "mailto:"}); }

bool LinkHasScheme(const std::string& link, std::initializer_list<const char*> schemes) {
    for (const char* scheme : schemes)
        if (starts_nocase(link, 0, scheme)) return true;
    return false;
}

std::string LinkForShell(const std::string& link) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(link.size());
    for (char ch : link) {
        // A signed char above 0x7f would be negative, pass the test below and index hex out of
        // range. A percent sign is copied as it is, so escapes already in the link survive.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace cl
