#include "core/utf8.h"

#include <algorithm>
#include <cstdint>

namespace cl {

namespace {

// The length of the well-formed character at i, or 0. `stub` tells a
// sequence that is well-formed as far as the bytes go but ends with them.
size_t CharAt(std::string_view s, size_t i, bool* stub = nullptr) {
    if (stub) *stub = false;
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;       // overlong
        else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;       // overlong
        else if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) {
            if (stub) *stub = true;
            return 0;
        }
        const unsigned char t = b(i + k);
        if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return 0;
    }
    return n;
}

// Windows-1252's characters for 0x80..0x9F; the five it leaves open keep
// their C1 code points, as browsers read them.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool Utf8Valid(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = CharAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string ShownText(std::string_view bytes) {
    size_t i = 0;
    bool stub = false;
    while (i < bytes.size()) {
        const size_t n = CharAt(bytes, i, &stub);
        if (n == 0) break;
        i += n;
    }
    // A stub at the end is a cut only where the text is plainly UTF-8: one
    // lead byte after plain ASCII is as likely a Latin-1 letter ("caf\xE9").
    if (i == bytes.size()) return std::string(bytes);
    if (stub && (bytes.size() - i > 1 || !std::all_of(bytes.begin(), bytes.begin() + static_cast<long>(i),
                                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; })))
        return std::string(bytes.substr(0, i));
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        PutUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

size_t Utf8Cut(std::string_view bytes, size_t max_bytes) {
    if (max_bytes >= bytes.size()) return bytes.size();
    const auto continuation = [&](size_t k) { return (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80; };
    if (!continuation(max_bytes)) return max_bytes;
    // The lead byte of the character cut through is at most three back; a
    // cut through bytes that are no character stays where it was asked.
    size_t lead = max_bytes;
    while (lead > 0 && max_bytes - lead < 3 && continuation(lead)) --lead;
    const size_t n = continuation(lead) ? 0 : CharAt(bytes, lead);
    return n && lead + n > max_bytes ? lead : max_bytes;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        PutUtf8(out, cp);
    }
    return out;
}

size_t Utf8Length(std::string_view bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); ++count) {
        const size_t n = CharAt(bytes, i);
        i += n ? n : 1;
    }
    return count;
}

size_t Utf8Prefix(std::string_view bytes, size_t chars) {
    size_t i = 0;
    for (size_t count = 0; i < bytes.size() && count < chars; ++count) {
        const size_t n = CharAt(bytes, i);
        i += n ? n : 1;
    }
    return i;
}

}  // namespace cl
