#include "decode.h"

#include "dir.h"
#include "safe.h"

#include <cstring>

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

// UTF-8 bytes (up to their terminator) into ISO-8859-1, the character set the
// store keeps, in place: a character it cannot hold, and a byte that begins
// no well-formed sequence, become one '?'.
void utf8_to_latin1(char* text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    char* out = text;
    while (*in) {
        const unsigned c = *in;
        int more = c < 0x80 ? 0 : (c >= 0xc2 && c <= 0xdf) ? 1 : (c >= 0xe0 && c <= 0xef) ? 2 : (c >= 0xf0 && c <= 0xf4) ? 3 : -1;
        if (more < 0) {
            *out++ = '?';
            in++;
            continue;
        }
        unsigned cp = more == 0 ? c : c & (0x3f >> more);
        int got = 0;
        while (got < more && (in[1 + got] & 0xc0) == 0x80) cp = (cp << 6) | (in[1 + got++] & 0x3f);
        const bool whole = got == more;
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        const bool valid = whole && !(more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) &&
                           !(more == 3 && (cp < 0x10000 || cp > 0x10ffff));
        *out++ = valid && cp <= 0xff ? static_cast<char>(cp) : '?';
        in += whole ? 1 + more : 1 + got;
    }
    *out = 0;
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

const char* decode_iso(const char* word, char* out) {
    if (!word || !out) return word;
    if (strncmp(word, "=?", 2) != 0) return word;
    const char* p = word + 2;
    bool utf8 = false;
    if (strnicmp(p, "iso-8859-1?", 11) == 0) p += 11;
    else if (strnicmp(p, "iso-8859-15?", 12) == 0) p += 12;
    else if (strnicmp(p, "utf-8?", 6) == 0) {
        p += 6;
        utf8 = true;
    } else return word;
    char enc = *p;
    if ((enc != 'Q' && enc != 'q' && enc != 'B' && enc != 'b') || p[1] != '?') return word;
    const char* text = p + 2;
    size_t rest = strlen(text);
    if (rest < 2 || strcmp(text + rest - 2, "?=") != 0) return word;
    if (enc == 'Q' || enc == 'q') {
        // UTF-8 takes two bytes for most characters the store can hold.
        q_bytes(text, out, utf8 ? 199 : 100);
    } else {
        decode_iso_b(text, out);
    }
    if (utf8) utf8_to_latin1(out);
    // A decoded line break would start a header line of its own.
    out[strcspn(out, "\r\n")] = 0;
    return out;
}
