#include "core/text.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/trace.h"
#include "core/main_calls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace cl {

namespace {

char temp_ring[TEMP_BUFFER_COUNT][TEMP_BUFFER_SIZE];
int temp_index = 0; // the first hand-out is buffer 1

std::string app_title;
void (*app_title_handler)(const std::string&) = nullptr;

// What a format takes from the arguments, one entry per conversion: a '*'
// per width or precision read from them, the length letters and the
// conversion. False for %n, positional or unknown conversions and a lone '%'.
bool FormatShape(const char* f, std::string& shape) {
    for (; *f; ++f) {
        if (*f != '%') continue;
        ++f;
        if (*f == '%') continue;
        while (*f && std::strchr("-+ #0'", *f)) ++f;
        if (*f == '*') {
            shape += '*';
            ++f;
        }
        while (*f >= '0' && *f <= '9') ++f;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                shape += '*';
                ++f;
            }
            while (*f >= '0' && *f <= '9') ++f;
        }
        while (*f && std::strchr("hlLqjzt", *f)) shape += *f++;
        if (!*f || !std::strchr("diouxXeEfFgGaAcsp", *f)) return false;
        shape += *f;
        shape += ';';
    }
    return true;
}

// Into the next ring buffer, cut to 4999 characters.
char* VStringf(const char* fmt, va_list ap) {
    char* bf = NextTempBuffer();
    std::vsnprintf(bf, TEMP_BUFFER_SIZE, fmt, ap);
    return bf;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

char* NextTempBuffer() {
    CL_FN_HERE();
    temp_index = (temp_index + 1) % TEMP_BUFFER_COUNT;
    return temp_ring[temp_index];
}

char* stringf(const char* fmt, ...) {
    CL_FN_HERE();
    va_list ap;
    va_start(ap, fmt);
    char* bf = VStringf(fmt, ap);
    va_end(ap);
    return bf;
}

std::string AnsiStringf(const char* fmt, ...) {
    CL_FN_HERE();
    va_list ap;
    va_start(ap, fmt);
    std::string s = VStringf(fmt, ap);
    va_end(ap);
    return s;
}

const char* TrustedFormat(const char* english, const char* translated) {
    CL_FN_HERE();
    if (!translated || translated == english) return english;
    std::string want, got;
    if (!FormatShape(english, want)) return english;
    if (!FormatShape(translated, got) || got != want) return english;
    return translated;
}

std::string LangAnsiStringf(const char* fmt, ...) {
    CL_FN_HERE();
    const char* use = lang_getf(fmt);
    va_list ap;
    va_start(ap, fmt);
    std::string s = VStringf(use, ap);
    va_end(ap);
    return s;
}

int AnsiStringCharPos(const std::string& text, char c) {
    CL_FN_HERE();
    std::size_t p = text.find(c);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int FirstPos(const std::string& text, const std::string& set) {
    CL_FN_HERE();
    std::size_t best = text.size() + 1;
    for (char c : set) {
        std::size_t p = text.find(c);
        if (p != std::string::npos && p + 1 < best) best = p + 1;
    }
    return best == text.size() + 1 ? 0 : static_cast<int>(best);
}

int NextBreakPos(const std::string& text, const std::string& breaks) {
    CL_FN_HERE();
    std::size_t first = text.find_first_of(breaks);
    if (first == std::string::npos) return 0;
    std::size_t next = text.find_first_not_of(breaks, first + 1);
    return next == std::string::npos ? 0 : static_cast<int>(next) + 1;
}

void Tokenize2(const std::string& text, char separator, char trailing, StringArray& out) {
    CL_FN_HERE();
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t sep = text.find(separator, at);
        std::string field;
        if (sep == std::string::npos) {
            field = text.substr(at);
            at = text.size();
        } else {
            field = text.substr(at, sep - at);
            at = sep + 1;
        }
        if (!field.empty() && field.back() == trailing) field.pop_back();
        out.push_back(std::move(field));
    }
}

void TokenizeLines(const std::string& text, StringArray& out) { Tokenize2(text, '\n', '\r', out); }

void Tokenize(const std::string& text, const std::string& separators, StringArray& out) {
    CL_FN_HERE();
    out.clear();
    std::size_t at = text.find_first_not_of(separators);
    std::size_t end = text.find_last_not_of(separators);
    if (at == std::string::npos) return;
    std::string rest = text.substr(at, end - at + 1);
    while (!rest.empty()) {
        int p = FirstPos(rest, separators);
        if (p > 0) {
            out.push_back(rest.substr(0, static_cast<std::size_t>(p) - 1));
            rest.erase(0, static_cast<std::size_t>(p));
        } else {
            out.push_back(rest);
            rest.clear();
        }
        rest.erase(0, rest.find_first_not_of(separators));
    }
}

void TokenizeWithSpaces(const std::string& text, const std::string& breaks, StringArray& out) {
    CL_FN_HERE();
    out.clear();
    std::string rest = text;
    while (!rest.empty()) {
        int p = NextBreakPos(rest, breaks);
        // The length only: the text is what someone wrote.
        LogInfo("NextBreakPos([%d characters])=%d", static_cast<int>(rest.size()), p);
        if (p > 0) {
            out.push_back(rest.substr(0, static_cast<std::size_t>(p) - 1));
            rest.erase(0, static_cast<std::size_t>(p) - 1);
        } else {
            out.push_back(rest);
            rest.clear();
        }
    }
}

int lib_word_split_with_phrases(char* bf, int size, const char* text, char** words, int max,
                                bool keep_empty) {
    CL_FN_HERE();
    if (size < 2) {
        if (size == 1) bf[0] = 0;
        return 0;
    }
    std::size_t len = std::strlen(text);
    if (len > static_cast<std::size_t>(size) - 2) len = static_cast<std::size_t>(size) - 2;
    std::memcpy(bf, text, len);
    bf[len] = 0;
    char* end = bf + len;
    char* s = bf;
    bool in_phrase = false;
    int n = 0;
    for (char* p = bf; p < end && n < max; ++p) {
        if (*p == '"') {
            if (in_phrase) {
                if (p > s || keep_empty) {
                    *p = 0;
                    words[n++] = s;
                }
                in_phrase = false;
            } else {
                in_phrase = true; // a word glued to the quote is dropped
            }
            s = p + 1;
        } else if (!in_phrase && IsBlankChar(*p)) {
            if (s < p) {
                *p = 0;
                words[n++] = s;
            }
            s = p + 1;
        }
    }
    if (s < end && n < max) words[n++] = s;
    return n;
}

void PhraseTokenize(const std::string& text, StringArray& out) {
    CL_FN_HERE();
    out.clear();
    char bf[1000];
    char* words[99];
    int n = lib_word_split_with_phrases(bf, 999, text.c_str(), words, 99, false);
    for (int i = 0; i < n; i++) out.emplace_back(words[i]);
}

StringArray SearchSplit(const std::string& text, bool whole) {
    CL_FN_HERE();
    StringArray out;
    if (whole)
        out.push_back(text);
    else
        PhraseTokenize(text, out);
    return out;
}

std::string TitleWith(const std::string& head, const std::string& tail) {
    return tail.empty() ? head : head + " - " + tail;
}

std::string PairName(const std::string& text) {
    CL_FN_HERE();
    return text.substr(0, text.find(':'));
}

std::string PairValue(const std::string& text) {
    CL_FN_HERE();
    std::size_t p = text.find(':');
    return p == std::string::npos ? std::string() : text.substr(p + 1);
}

std::string ErrorMessage(int code) {
    CL_FN_HERE();
    if (!strerrordesc_np(code)) return std::string();
    return std::strerror(code);
}

std::string LastError() { return ErrorMessage(errno); }

void SetApplicationTitle(const std::string& title) {
    CL_FN_HERE();
    app_title = title;
    if (app_title_handler) app_title_handler(app_title);
}

const std::string& ApplicationTitle() { return app_title; }

void SetApplicationTitleHandler(void (*handler)(const std::string&)) { app_title_handler = handler; }

int lib_file_copy(const std::string& source, const std::string& target) {
    CL_FN_HERE();
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return 0;
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    char bf[4999];
    bool failed = false;
    std::size_t got;
    while (!failed && (got = std::fread(bf, 1, sizeof bf, in)) > 0)
        failed = std::fwrite(bf, 1, got, out) != got;
    // A read error is not the end of the source: the copy would be short.
    if (std::ferror(in)) failed = true;
    std::fclose(in);
    if (std::fclose(out) != 0) failed = true;
    if (failed) {
        std::remove(target.c_str());
        return 0;
    }
    return 1;
}

int lib_touch_file(const std::string& path) {
    CL_FN_HERE();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    bool ok = std::fputc('x', f) != EOF;
    if (std::fclose(f) != 0) ok = false;
    return ok ? 1 : 0;
}

} // namespace cl
