#include "decode.h"

#include "dir.h"
#include "safe.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <iconv.h>

namespace {

char escaped_letter(char c) {
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 'c': return ':';
    case 'b': return '|';
    default: return '\\';
    }
}

// Scan positions of the splitters, one per routine.
char* alt2_pos = nullptr;
char* alt_pos = nullptr;

char* split_next(char** pos, char* text, const char* seps, char sep) {
    if (text) *pos = text;
    char* start = *pos;
    if (!start || !*start) {
        *pos = nullptr;
        return nullptr;
    }
    char* end = seps ? start + strcspn(start, seps) : strchr(start, sep);
    if (end && *end) {
        *end = 0;
        *pos = end + 1;
    } else {
        *pos = nullptr;
    }
    return start;
}

const char b64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int uu_value(char c) { return (static_cast<unsigned char>(c) - 32) & 63; }

} // namespace

// ---- Line escapes ----

char* lib_line_encode(const char* text, int len, char* dst, int size) {
    if (!dst || size <= 0) return dst;
    int out = 0;
    if (text) {
        if (len < 0) len = static_cast<int>(strlen(text));
        for (int i = 0; i < len; i++) {
            if (out >= size - 3) break; // an escape pair is never split
            char c = text[i];
            char letter = 0;
            switch (c) {
            case '\n': letter = 'n'; break;
            case '\r': letter = 'r'; break;
            case '\\': letter = '\\'; break;
            case ':': letter = 'c'; break;
            case '|': letter = 'b'; break;
            default: break;
            }
            if (letter) {
                dst[out++] = '\\';
                dst[out++] = letter;
            } else {
                dst[out++] = c;
            }
        }
    }
    dst[out] = 0;
    return dst;
}

char* lib_line_decode(char* bf, int len) {
    if (!bf) return bf;
    int out = 0;
    for (int i = 0; i < len; i++) {
        if (bf[i] == '\\') {
            // A backslash in the last place reads the terminator after it.
            bf[out++] = escaped_letter(bf[i + 1]);
            i++;
        } else {
            bf[out++] = bf[i];
        }
    }
    bf[out] = 0;
    return bf;
}

// ---- Splitters ----

char* strtok_alt2(char* text, char sep) { return split_next(&alt2_pos, text, nullptr, sep); }

char* strtok_alt(char* text, const char* seps) { return split_next(&alt_pos, text, seps ? seps : "", 0); }

char* strtok_alt_and_decode(char* text, char sep) {
    char* field = strtok_alt2(text, sep);
    if (field) lib_line_decode(field, static_cast<int>(strlen(field)));
    return field;
}

int lib_isspace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---- Mail addresses ----

char* lib_extract_email_bf(const char* text, char* bf, int size) {
    if (!bf || size <= 0) return bf;
    ncpy(bf, text, size - 1);
    char* lt = nullptr;
    bool quoted = false;
    for (char* p = bf; *p; p++) {
        if (*p == '"') quoted = !quoted;
        else if (*p == '<' && !quoted) {
            lt = p;
            break;
        }
    }
    char* start = bf;
    if (lt) {
        char* gt = strchr(lt + 1, '>');
        if (gt) {
            *gt = 0;
            start = lt + 1;
        }
    }
    start[strcspn(start, "( \t\r\n")] = 0;
    memmove(bf, start, strlen(start) + 1);
    return bf;
}

const char* lib_extract_email_name_bf(const char* text, char* bf, int size) {
    if (!bf || size <= 0) return text;
    ncpy(bf, text, size - 1);
    if (bf[0] == '"') {
        char* close = strchr(bf + 1, '"');
        if (close) {
            *close = 0;
            memmove(bf, bf + 1, strlen(bf + 1) + 1);
            return bf;
        }
    }
    char* lt = strchr(bf, '<');
    if (lt) {
        *lt = 0;
        size_t n = strlen(bf);
        while (n > 0 && (bf[n - 1] == ' ' || bf[n - 1] == '\t' || bf[n - 1] == '\r' || bf[n - 1] == '\n'))
            bf[--n] = 0;
        return bf;
    }
    return text;
}

int lib_is_email_address(const char* text) {
    if (!text) return 0;
    char bf[1000];
    lib_extract_email_bf(text, bf, sizeof bf);
    const char* at = strchr(bf, '@');
    return at && strchr(at + 1, '.') ? 1 : 0;
}

// ---- Decoders ----

int decode_base64(const char* text, char* out) {
    if (!text || !out) return -1;
    int len = static_cast<int>(strlen(text));
    int n = 0;
    for (int i = 0; i < len - 1; i += 4) {
        // A short last group is read as if padded; nothing past the end is read.
        int avail = len - i < 4 ? len - i : 4;
        int bytes = 3;
        if (avail < 3 || text[i + 2] == '=') bytes = 1;
        else if (avail < 4 || text[i + 3] == '=') bytes = 2;
        int v[4] = {0, 0, 0, 0};
        for (int k = 0; k < bytes + 1; k++) {
            v[k] = b64_value(text[i + k]);
            if (v[k] < 0) return -1;
        }
        out[n++] = static_cast<char>((v[0] << 2) | (v[1] >> 4));
        if (bytes > 1) out[n++] = static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
        if (bytes > 2) out[n++] = static_cast<char>(((v[2] & 3) << 6) | v[3]);
    }
    return n;
}

int decode_uu(const char* line, char* out) {
    if (!line || !out || !line[0]) return -1;
    int count = uu_value(line[0]);
    const char* p = line + 1;
    size_t avail = strlen(p);
    int n = 0;
    for (size_t g = 0; n < count; g += 4) {
        // Byte k of a group takes characters k and k + 1 of it.
        for (size_t k = 0; k < 3 && n < count; k++) {
            if (g + k + 1 >= avail) return -1;
            int a = uu_value(p[g + k]), b = uu_value(p[g + k + 1]);
            out[n++] = static_cast<char>(((a << (2 + 2 * k)) | (b >> (4 - 2 * k))) & 0xff);
        }
    }
    return n;
}

int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int hex_char(const char* p) { return p ? hex_digit(p[0]) * 16 + hex_digit(p[0] ? p[1] : 0) : 0; }

int decode_quoted_printable(const char* text, char* out, int size) {
    if (!text || !out) return 0;
    bool want_eol = true;
    int n = 0;
    const char* p = text;
    while (*p && n < size - 5) {
        if (*p == '=') {
            if (p[1] && p[2]) {
                out[n++] = static_cast<char>(hex_char(p + 1));
                p += 3;
            } else {
                want_eol = false; // soft line break
                p++;
            }
        } else if (*p == '_') {
            out[n++] = ' ';
            p++;
        } else {
            out[n++] = *p++;
        }
    }
    if (want_eol) {
        out[n++] = '\r';
        out[n++] = '\n';
    }
    return n;
}

namespace {

// Q-encoded text up to the first '?' as at most max bytes into out, terminated.
char* q_bytes(const char* text, char* out, int max) {
    int n = 0;
    for (const char* p = text ? text : ""; *p && *p != '?' && n < max;) {
        if (*p == '=' && p[1] && p[1] != '?' && p[2] && p[2] != '?') {
            out[n++] = static_cast<char>(hex_char(p + 1));
            p += 3;
        } else if (*p == '_') {
            out[n++] = ' ';
            p++;
        } else {
            out[n++] = *p++;
        }
    }
    out[n] = 0;
    return out;
}

} // namespace

char* decode_iso_q(const char* text, char* out) { return out ? q_bytes(text, out, 100) : out; }

char* decode_iso_b(const char* text, char* out) {
    if (!out) return out;
    out[0] = 0;
    if (!text) return out;
    char in[200];
    int len = static_cast<int>(strcspn(text, "?"));
    if (len > 199) len = 199;
    memcpy(in, text, static_cast<size_t>(len));
    in[len] = 0;
    if (!len) return out;
    char bytes[200];
    int n = decode_base64(in, bytes); // at most 150 bytes from 199 characters
    if (n <= 0) return out;
    if (n > 199) n = 199;
    memcpy(out, bytes, static_cast<size_t>(n));
    out[n] = 0;
    return out;
}

namespace {

// Windows-1252 0x80..0x9F; the five places it leaves empty keep their
// C1 code points, as ISO-8859-1 has them.
const unsigned short cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_utf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void put_cp1252(std::string* out, unsigned char c) {
    put_utf8(out, c >= 0x80 && c < 0xA0 ? cp1252_high[c - 0x80] : c);
}

// The length of the well-formed UTF-8 sequence at p (n bytes left), or 0.
size_t utf8_seq(const unsigned char* p, size_t n) {
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    size_t more;
    unsigned lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) lo = 0xA0;      // overlong
        else if (c == 0xED) hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) lo = 0x90;      // overlong
        else if (c == 0xF4) hi = 0x8F; // past U+10FFFF
    } else return 0;
    if (n < more + 1 || p[1] < lo || p[1] > hi) return 0;
    for (size_t k = 2; k <= more; k++)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return more + 1;
}

std::string lower_name(const char* charset) {
    std::string name;
    for (const char* p = charset ? charset : ""; *p && *p != '*'; p++) {
        if (*p == '"' || *p == '\'' || *p == ' ' || *p == '\t') continue;
        name += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    }
    return name;
}

bool is_any(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Bytes through iconv; a byte the set cannot hold, or a sequence cut short
// at the end, is read as Windows-1252.
bool through_iconv(const std::string& name, const char* text, size_t n, std::string* out) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(text);
    size_t left = n;
    char bf[4096];
    while (left > 0) {
        char* o = bf;
        size_t room = sizeof bf;
        const size_t r = iconv(cd, &in, &left, &o, &room);
        out->append(bf, static_cast<size_t>(o - bf));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one byte by the fallback, and the state begins anew.
        put_cp1252(out, static_cast<unsigned char>(*in));
        in++;
        left--;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* o = bf;
    size_t room = sizeof bf;
    iconv(cd, nullptr, nullptr, &o, &room); // a stateful set's closing shift
    out->append(bf, static_cast<size_t>(o - bf));
    iconv_close(cd);
    return true;
}

// Blanks for control characters: a decoded line end would start a header line of its own.
void blank_controls(std::string* s) {
    for (char& ch : *s)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
}

const char address_specials[] = "()<>[]:;@\\,.\"";

std::string quoted_if_special(const std::string& s) {
    if (s.find_first_of(address_specials) == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') q += '\\';
        q += ch;
    }
    return q + "\"";
}

// One encoded word at p: its character set, its decoded bytes and its end.
bool encoded_word(const char* p, std::string* charset, std::string* bytes, const char** end) {
    if (p[0] != '=' || p[1] != '?') return false;
    const char* cs = p + 2;
    const char* q1 = strchr(cs, '?');
    if (!q1 || q1 == cs || q1 - cs > 75) return false;
    const char enc = q1[1];
    if (!strchr("QqBb", enc) || !enc || q1[2] != '?') return false;
    const char* text = q1 + 3;
    const char* close = strstr(text, "?=");
    if (!close) return false;
    for (const char* t = text; t < close; t++)
        if (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n') return false;
    charset->assign(cs, q1);
    bytes->clear();
    if (enc == 'Q' || enc == 'q') {
        for (const char* t = text; t < close;) {
            if (*t == '=' && close - t >= 3) {
                *bytes += static_cast<char>(hex_char(t + 1));
                t += 3;
            } else if (*t == '_') {
                *bytes += ' ';
                t++;
            } else {
                *bytes += *t++;
            }
        }
    } else {
        unsigned acc = 0;
        int bits = 0;
        for (const char* t = text; t < close; t++) {
            const int v = b64_value(*t);
            if (v < 0) continue; // padding
            acc = (acc << 6) | static_cast<unsigned>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *bytes += static_cast<char>((acc >> bits) & 0xFF);
            }
        }
    }
    *end = close + 2;
    return true;
}

} // namespace

int utf8_valid(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        // Every page passes here: ASCII is taken eight bytes at a time.
        uint64_t eight;
        if (i + 8 <= n && (memcpy(&eight, p + i, 8), (eight & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        const size_t k = utf8_seq(p + i, n - i);
        if (!k) return 0;
        i += k;
    }
    return 1;
}

std::string utf8_repair(const char* text, size_t n) {
    std::string out;
    out.reserve(n + n / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const size_t k = utf8_seq(p + i, n - i);
        if (k) {
            out.append(text + i, k);
            i += k;
        } else {
            put_cp1252(&out, p[i++]);
        }
    }
    return out;
}

size_t utf8_chars(const char* text) {
    size_t n = 0;
    for (const char* p = text ? text : ""; *p; p++)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) n++;
    return n;
}

char* ncpy_utf8(char* dst, const char* src, int n) {
    if (!dst) return nullptr;
    const char* s = src ? src : "";
    size_t len = strnlen(s, static_cast<size_t>(n < 0 ? 0 : n));
    // Cut inside a character: back to its first byte (a character has at most four).
    for (int k = 0; k < 3 && len > 0 && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80; k++) len--;
    memmove(dst, s, len);
    dst[len] = 0;
    return dst;
}

int charset_to_utf8(const char* charset, const char* text, size_t n, std::string* out) {
    out->clear();
    const std::string name = lower_name(charset);
    if (is_any(name, {"utf-8", "utf8", "us-ascii", "ascii", "ansi_x3.4-1968", "unknown-8bit", "x-unknown", ""})) {
        *out = utf8_repair(text, n);
        return 1;
    }
    if (is_any(name, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "windows-1252", "cp1252",
                      "x-cp1252"})) {
        for (size_t i = 0; i < n; i++) put_cp1252(out, static_cast<unsigned char>(text[i]));
        return 1;
    }
    if (!through_iconv(name, text, n, out)) {
        out->clear();
        return 0;
    }
    // A set such as UCS-4 can name values UTF-8 has no place for.
    if (!utf8_valid(out->data(), out->size())) *out = utf8_repair(out->data(), out->size());
    return 1;
}

std::string mail_header_decode(const char* value, int address) {
    std::string out;
    if (!value) return out;
    std::string run, run_charset, pending_blank;
    bool in_run = false;
    // A run of adjacent words in one set is converted whole: a character may
    // be split between two words.
    auto flush_run = [&] {
        if (!in_run) return;
        std::string text;
        if (!charset_to_utf8(run_charset.c_str(), run.data(), run.size(), &text)) text = utf8_repair(run.data(), run.size());
        blank_controls(&text);
        out += address ? quoted_if_special(text) : text;
        run.clear();
        in_run = false;
    };
    const char* p = value;
    while (*p) {
        std::string cs, bytes;
        const char* end = nullptr;
        if (encoded_word(p, &cs, &bytes, &end)) {
            std::string probe;
            const bool known = charset_to_utf8(cs.c_str(), "", 0, &probe);
            if (known) {
                if (in_run && lower_name(cs.c_str()) != lower_name(run_charset.c_str())) flush_run();
                if (!in_run) out += pending_blank; // blanks between words go; before the first they stay
                pending_blank.clear();
                run_charset = cs;
                run += bytes;
                in_run = true;
                p = end;
                continue;
            }
        }
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            const char* q = p;
            while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') q++;
            std::string cs2, b2;
            const char* e2;
            if (in_run && encoded_word(q, &cs2, &b2, &e2)) {
                p = q; // blanks between two encoded words
                continue;
            }
            flush_run();
            out += pending_blank;
            pending_blank.clear();
            std::string blanks(p, q);
            blank_controls(&blanks);
            pending_blank = blanks;
            p = q;
            continue;
        }
        flush_run();
        out += pending_blank;
        pending_blank.clear();
        const char* q = p;
        while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n' && !(q[0] == '=' && q[1] == '?' && q != p))
            q++;
        if (q == p) q++;
        std::string plain = utf8_repair(p, static_cast<size_t>(q - p));
        blank_controls(&plain);
        out += plain;
        p = q;
    }
    flush_run();
    out += pending_blank;
    return out;
}

std::string mime_param(const char* value, const char* name) {
    if (!value || !name) return "";
    const size_t n = strlen(name);
    for (const char* p = value; (p = strchr(p, ';')) != nullptr;) {
        p++;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        if (strnicmp(p, name, static_cast<int>(n)) != 0) continue;
        const char* v = p + n;
        while (*v == ' ' || *v == '\t') v++;
        if (*v != '=') continue;
        v++;
        while (*v == ' ' || *v == '\t') v++;
        std::string out;
        if (*v == '"') {
            for (v++; *v && *v != '"'; v++) {
                if (*v == '\\' && v[1]) v++;
                out += *v;
            }
        } else {
            while (*v && *v != ';' && *v != ' ' && *v != '\t' && *v != '\r' && *v != '\n') out += *v++;
        }
        return out;
    }
    return "";
}

const char* decode_iso(const char* word, char* out) {
    if (!word || !out) return word;
    std::string cs, bytes;
    const char* end = nullptr;
    if (!encoded_word(word, &cs, &bytes, &end) || *end) return word;
    std::string text;
    if (!charset_to_utf8(cs.c_str(), bytes.data(), bytes.size(), &text)) return word;
    // A decoded line break would start a header line of its own.
    text.resize(strcspn(text.c_str(), "\r\n"));
    size_t cut = std::min<size_t>(text.size(), 199);
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
    memcpy(out, text.data(), cut);
    out[cut] = 0;
    return out;
}
