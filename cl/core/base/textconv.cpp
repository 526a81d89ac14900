// Text conversions (see textconv.h).
#include "core/textconv.h"
#include "core/utf8.h"

#include "core/text.h"
#include "core/trace.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace cl {

std::string FixLF(const std::string& text) {
    CL_FN_HERE();
    std::string out;
    for (char c : text) {
        if (c == 0) break;
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string FixLineFeeds(const std::string& text) {
    CL_FN_HERE();
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

const char* int_to_str(int value) {
    CL_FN_HERE();
    return stringf("%d", value);
}

const char* lib_comma(int value) {
    CL_FN_HERE();
    char digits[32];
    std::snprintf(digits, sizeof digits, "%d", value);
    const char* d = digits;
    std::string out;
    if (*d == '-') out += *d++;
    size_t left = std::strlen(d);
    for (; *d; d++) {
        out += *d;
        if (--left > 0 && left % 3 == 0) out += ',';
    }
    return stringf("%s", out.c_str());
}

const char* strstri(const char* text, const char* what) {
    CL_FN_HERE();
    if (!text || !*text || !what) return nullptr;
    size_t n = std::strlen(what);
    for (const char* p = text; *p; p++) {
        size_t i = 0;
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(what[i])))
            i++;
        if (i == n) return p;
    }
    return nullptr;
}

int FirstIntValueFrom(const std::string& text) {
    CL_FN_HERE();
    size_t n = 0;
    while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '-')) n++;
    std::string prefix = text.substr(0, n);
    // The class library's conversion: the whole text must be one integer, else 0.
    size_t i = prefix[0] == '-' ? 1 : 0;
    if (prefix.size() <= i || prefix.find('-', i) != std::string::npos) return 0;
    long long v = 0;
    for (; i < prefix.size(); i++) {
        v = v * 10 + (prefix[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return 0;
    }
    if (prefix[0] == '-') v = -v;
    return v < INT_MIN || v > INT_MAX ? 0 : static_cast<int>(v);
}

std::string MessageShortForm(const std::string& text, int length) {
    CL_FN_HERE();
    std::string out = text;
    // Counted in characters, so that a cut never splits one.
    if (static_cast<long long>(Utf8Length(out)) > length)
        out = out.substr(0, Utf8Prefix(out, length > 3 ? static_cast<size_t>(length - 3) : 0)) + "...";
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return out;
}

std::string RemoveChars(const std::string& text, const std::string& set) {
    CL_FN_HERE();
    std::string out;
    for (char c : text) {
        if (out.size() >= 995) break;
        if (set.find(c) == std::string::npos) out += c;
    }
    return out;
}

const char* lib_content_type(const char* name) {
    CL_FN_HERE();
    static char type[1000];
    std::string lower(name ? name : "");
    if (lower.size() > 999) lower.resize(999);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Every row is tried and a later match wins, wherever it stands in the name.
    static const struct {
        const char* ext;
        const char* type;
    } table[] = {
        {".log", "text/plain"},
        {".ini", "text/plain"},
        {".js", "application/octet-stream"},
        {".jpg", "image/JPEG"},
        {".jpeg", "image/JPEG"},
        {".bmp", "image/x-xbitmap"},
        {".gif", "image/GIF"},
        {".exe", "application/octet-stream"},
        {".doc", "application/octet-stream"},
        {".zip", "application/x-zip-compressed"},
        {".xls", "application/octet-stream"},
        {".mpg", "video/mpeg"},
        {".mpeg", "video/mpeg"},
        {".txt", "text/plain"},
        {".htm", "text/html"},
        {".html", "text/html"},
    };
    const char* found = "application/octet-stream";
    for (const auto& row : table)
        if (lower.find(row.ext) != std::string::npos) found = row.type;
    std::snprintf(type, sizeof type, "%s", found);
    return type;
}

}  // namespace cl
