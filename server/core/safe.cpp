#include "safe.h"

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

int nvsprintf(char* dst, int n, const char* fmt, va_list ap) {
    if (!dst) return 0;
    if (n < 0) n = 0;
    int r = lib_vsnprintf(dst, static_cast<size_t>(n), fmt, ap);
    dst[n] = 0;
    return r;
}

int nsprintf(char* dst, int n, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = nvsprintf(dst, n, fmt, ap);
    va_end(ap);
    return r;
}

char* nstrcat(char* dst, const char* src, int n) {
    int len = static_cast<int>(strlen(dst));
    int room = n - len;
    if (room < 0) room = 0;
    return ncpy(dst + len, src, room);
}

char* unsafe_strcpy(char* dst, const char* src) { return strcpy(dst, src); }
char* unsafe_strncpy(char* dst, const char* src, size_t n) { return strncpy(dst, src, n); }
char* unsafe_strcat(char* dst, const char* src) { return strcat(dst, src); }

int unsafe_vsprintf(char* dst, const char* fmt, va_list ap) {
    if (!dst) return 0;
    return vsprintf(dst, fmt, ap);
}

int unsafe_sprintf(char* dst, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = unsafe_vsprintf(dst, fmt, ap);
    va_end(ap);
    return r;
}

int unsafe_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap) {
    if (!dst) return 0;
    return lib_vsnprintf(dst, size, fmt, ap);
}

int unsafe_snprintf(char* dst, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = unsafe_vsnprintf(dst, size, fmt, ap);
    va_end(ap);
    return r;
}

// ---- Formatting ----
//
// Every log line and reply line is formatted, most of them with a few %s
// and %d; the C library's general formatter spends more time on its own
// set-up than on such lines. This one writes the common conversions itself
// (flags, width, precision, the length modifiers, and d i u o x X c s p %),
// exactly as the C library does, and hands any other format to it whole.
// One flag is its own: ' puts a decimal's digits in groups of three between
// commas, as lib_comma does, so that a number kept for later is written
// with its commas only when it is shown.

namespace {

struct out_buf {
    char* dst;
    size_t size; // room including the terminator
    size_t len = 0; // characters the whole text has
    void put(char c) {
        if (len + 1 < size) dst[len] = c;
        len++;
    }
    void put(const char* s, size_t n) {
        if (len + 1 < size) {
            size_t room = size - 1 - len;
            memcpy(dst + len, s, n < room ? n : room);
        }
        len += n;
    }
    void pad(char c, size_t n) {
        if (len + 1 < size) {
            size_t room = size - 1 - len;
            memset(dst + len, c, n < room ? n : room);
        }
        len += n;
    }
    void finish() {
        if (size) dst[len < size ? len : size - 1] = 0;
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    bool group = false; // ' : a decimal's digits in groups of three, as lib_comma writes them
    int width = 0;
    int prec = -1;
    int len = 0; // 0 int, 1 h, 2 hh, 3 l, 4 ll, 5 z, 6 j, 7 t
};

void put_padded(out_buf& o, const conversion& s, const char* text, size_t n) {
    size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    if (!s.left && w > n) o.pad(' ', w - n);
    o.put(text, n);
    if (s.left && w > n) o.pad(' ', w - n);
}

// signs: the + and blank flags apply (signed conversions, and pointers).
void put_integer(out_buf& o, const conversion& s, char conv, unsigned long long v, bool negative, bool signs) {
    char digits[32];
    int nd = 0;
    if (conv == 'o') {
        for (unsigned long long x = v; x; x >>= 3) digits[nd++] = static_cast<char>('0' + (x & 7));
    } else if (conv == 'x' || conv == 'X') {
        const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        for (unsigned long long x = v; x; x >>= 4) digits[nd++] = set[x & 15];
    } else {
        for (unsigned long long x = v; x; x /= 10) {
            if (s.group && nd % 4 == 3) digits[nd++] = ',';
            digits[nd++] = static_cast<char>('0' + x % 10);
        }
    }
    int zeros = s.prec > nd ? s.prec - nd : 0;
    if (s.prec < 0 && nd == 0) zeros = 1; // the value 0 is one digit unless the precision is 0
    if (conv == 'o' && s.alt && zeros == 0 && (nd == 0 || digits[nd - 1] != '0')) zeros = 1;
    char prefix[3];
    int np = 0;
    if (negative) prefix[np++] = '-';
    else if (signs && s.plus) prefix[np++] = '+';
    else if (signs && s.space) prefix[np++] = ' ';
    if ((conv == 'x' || conv == 'X') && s.alt && v != 0) {
        prefix[np++] = '0';
        prefix[np++] = conv;
    }
    size_t body = static_cast<size_t>(np + zeros + nd);
    size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    size_t fill = w > body ? w - body : 0;
    if (s.zero && !s.left && s.prec < 0) {
        zeros += static_cast<int>(fill);
        fill = 0;
    }
    if (!s.left) o.pad(' ', fill);
    o.put(prefix, static_cast<size_t>(np));
    o.pad('0', static_cast<size_t>(zeros));
    while (nd > 0) o.put(digits[--nd]);
    if (s.left) o.pad(' ', fill);
}

// A bare %d.
void put_decimal(out_buf& o, long long v) {
    if (o.len + 21 < o.size) { // room for any number: written in place
        o.len = static_cast<size_t>(std::to_chars(o.dst + o.len, o.dst + o.size, v).ptr - o.dst);
        return;
    }
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    o.put(digits, static_cast<size_t>(end - digits));
}

// The next value of a va_list as a conversion with length code len takes it.
long long take_signed(va_list& a, int len) {
    switch (len) {
    case 0: return va_arg(a, int);
    case 3: return va_arg(a, long);
    case 1: return static_cast<short>(va_arg(a, int));
    case 2: return static_cast<signed char>(va_arg(a, int));
    case 4: return va_arg(a, long long);
    case 5: return va_arg(a, ssize_t);
    case 6: return va_arg(a, intmax_t);
    default: return va_arg(a, ptrdiff_t);
    }
}

unsigned long long take_unsigned(va_list& a, int len) {
    switch (len) {
    case 0: return va_arg(a, unsigned);
    case 3: return va_arg(a, unsigned long);
    case 1: return static_cast<unsigned short>(va_arg(a, unsigned));
    case 2: return static_cast<unsigned char>(va_arg(a, unsigned));
    case 4: return va_arg(a, unsigned long long);
    case 5: return va_arg(a, size_t);
    case 6: return va_arg(a, uintmax_t);
    default: return static_cast<unsigned long long>(va_arg(a, ptrdiff_t));
    }
}

// Where a format's values come from: the caller's va_list, or values kept
// earlier. len is the length modifier's code (conversion::len).
struct va_values {
    va_list ap; // a copy, ended by the owner

    int star() { return va_arg(ap, int); }
    int chr() { return va_arg(ap, int); }
    const char* str(int) { return va_arg(ap, const char*); }
    void* ptr() { return va_arg(ap, void*); }
    long long sint(int len) { return take_signed(ap, len); }
    unsigned long long uint(int len) { return take_unsigned(ap, len); }
};

constexpr uint64_t NULL_TEXT = LIB_FMT_NULL_TEXT;

// What a format takes from its va_list, noted in order; no values are read.
enum : uint8_t { TAKE_INT, TAKE_PTR, TAKE_SINT, TAKE_UINT, TAKE_STR };
constexpr int16_t PREC_TAKEN = -2; // a text's precision is the value taken just before
constexpr int STAR_MARK = 0x7ffffff1; // what a planned '*' reads as

struct planning_values {
    lib_fmt_plan& plan;
    bool ok = true;
    bool last_star = false;
    void note(uint8_t what, int len, int16_t prec = -1) {
        last_star = false;
        if (plan.n >= LIB_FMT_MAX_VALUES) {
            ok = false;
            return;
        }
        plan.what[plan.n] = static_cast<uint8_t>(what | (len << 3));
        plan.prec[plan.n++] = prec;
    }
    int star() {
        note(TAKE_INT, 0);
        last_star = true;
        return STAR_MARK;
    }
    int chr() {
        note(TAKE_INT, 0);
        return 0;
    }
    void* ptr() {
        note(TAKE_PTR, 0);
        return nullptr;
    }
    long long sint(int len) {
        note(TAKE_SINT, len);
        return 0;
    }
    unsigned long long uint(int len) {
        note(TAKE_UINT, len);
        return 0;
    }
    const char* str(int prec) {
        bool taken = last_star && prec == STAR_MARK;
        note(TAKE_STR, 0, taken ? PREC_TAKEN : static_cast<int16_t>(prec < 0 ? -1 : prec > 32767 ? 32767 : prec));
        return nullptr;
    }
};

// Kept numbers may be as they were passed, widened to 64 bits: each is
// read at the size its conversion names, as va_arg would have read it.
long long narrow_signed(uint64_t x, int len) {
    switch (len) {
    case 0: return static_cast<int32_t>(static_cast<uint32_t>(x));
    case 1: return static_cast<int16_t>(static_cast<uint16_t>(x));
    case 2: return static_cast<int8_t>(static_cast<uint8_t>(x));
    default: return static_cast<long long>(x);
    }
}

unsigned long long narrow_unsigned(uint64_t x, int len) {
    switch (len) {
    case 0: return static_cast<uint32_t>(x);
    case 1: return static_cast<uint16_t>(x);
    case 2: return static_cast<uint8_t>(x);
    default: return x;
    }
}

struct kept_values {
    int n;
    const uint64_t* v;
    const char* text;
    size_t text_size;
    const char* (*outside)(uint64_t);
    int at = 0;
    uint64_t next() { return at < n ? v[at++] : 0; }
    int star() { return static_cast<int>(narrow_signed(next(), 0)); }
    int chr() { return star(); }
    void* ptr() { return reinterpret_cast<void*>(static_cast<uintptr_t>(next())); }
    long long sint(int len) { return narrow_signed(next(), len); }
    unsigned long long uint(int len) { return narrow_unsigned(next(), len); }
    const char* str(int) {
        uint64_t t = next();
        if (t < text_size) return text + t;
        return t == NULL_TEXT || !outside ? nullptr : outside(t);
    }
};

constexpr int NOT_SIMPLE = -2;

// Writes fmt with its values into dst; with write clear only takes the
// values, in the same order and of the same types. NOT_SIMPLE at the first
// conversion left to the C library (a positional '$', floating point, wide
// characters, an unknown letter): the values are then taken from a copy.
template <bool write, class Values>
int format_simple(char* dst, size_t size, const char* fmt, Values& args) {
    out_buf o{dst, write ? size : 0};
    const char* p = fmt;
    while (*p) {
        const char* pct = strchrnul(p, '%');
        if constexpr (write) o.put(p, static_cast<size_t>(pct - p));
        if (!*pct) break;
        p = pct + 1;
        // Most conversions are a bare %s or %d.
        if (*p == 's') {
            const char* t = args.str(-1);
            if constexpr (write) {
                if (!t) t = "(null)";
                o.put(t, strlen(t));
            }
            p++;
            continue;
        }
        if (*p == 'd') {
            long long v = args.sint(0);
            if constexpr (write) put_decimal(o, v);
            p++;
            continue;
        }
        conversion s;
        for (;; p++) {
            if (*p == '-') s.left = true;
            else if (*p == '+') s.plus = true;
            else if (*p == ' ') s.space = true;
            else if (*p == '#') s.alt = true;
            else if (*p == '0') s.zero = true;
            else if (*p == '\'') s.group = true;
            else break;
        }
        if (*p == '*') {
            int w = args.star();
            if (w < 0) {
                s.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            s.width = w;
            p++;
        } else {
            while (is_digit(*p)) s.width = s.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            p++;
            s.prec = 0;
            if (*p == '*') {
                int pr = args.star();
                s.prec = pr < 0 ? -1 : pr;
                p++;
            } else {
                while (is_digit(*p)) s.prec = s.prec * 10 + (*p++ - '0');
            }
        }
        if (*p == 'h') s.len = (p[1] == 'h') ? (p += 2, 2) : (p += 1, 1);
        else if (*p == 'l') s.len = (p[1] == 'l') ? (p += 2, 4) : (p += 1, 3);
        else if (*p == 'z') s.len = 5, p++;
        else if (*p == 'j') s.len = 6, p++;
        else if (*p == 't') s.len = 7, p++;
        char conv = *p++;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p': case '%':
            break;
        case 'c': case 's':
            if (s.len == 3) return NOT_SIMPLE; // wide characters
            break;
        default:
            return NOT_SIMPLE;
        }
        switch (conv) {
        case '%':
            if constexpr (write) o.put('%');
            break;
        case 'c': {
            char c = static_cast<char>(args.chr());
            if constexpr (write) put_padded(o, s, &c, 1);
            break;
        }
        case 's': {
            const char* t = args.str(s.prec);
            if constexpr (write) {
                if (!t) t = (s.prec < 0 || s.prec >= 6) ? "(null)" : "";
                size_t n = s.prec < 0 ? strlen(t) : strnlen(t, static_cast<size_t>(s.prec));
                put_padded(o, s, t, n);
            }
            break;
        }
        case 'p': {
            void* v = args.ptr();
            if constexpr (write) {
                if (!v) {
                    put_padded(o, s, "(nil)", 5);
                } else {
                    conversion h = s;
                    h.alt = true;
                    put_integer(o, h, 'x', reinterpret_cast<uintptr_t>(v), false, true);
                }
            }
            break;
        }
        case 'd':
        case 'i': {
            long long v = args.sint(s.len);
            if constexpr (write) {
                unsigned long long m =
                    v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                put_integer(o, s, conv, m, v < 0, true);
            }
            break;
        }
        default: { // u o x X
            unsigned long long v = args.uint(s.len);
            if constexpr (write) put_integer(o, s, conv, v, false, false);
            break;
        }
        }
    }
    if constexpr (write) o.finish();
    return o.len > INT_MAX ? -1 : static_cast<int>(o.len);
}

} // namespace

int lib_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap) {
    if (!fmt) fmt = "";
    va_values args;
    va_copy(args.ap, ap);
    int r = format_simple<true>(dst, size, fmt, args);
    va_end(args.ap);
    return r == NOT_SIMPLE ? vsnprintf(dst, size, fmt, ap) : r;
}

void lib_fmt_plan_make(lib_fmt_plan* plan, const char* fmt) {
    plan->n = -1;
    if (!fmt) return;
    planning_values args{*plan};
    plan->n = 0;
    if (format_simple<false>(nullptr, 0, fmt, args) == NOT_SIMPLE || !args.ok) plan->n = -1;
}

int64_t lib_fmt_plan_texts(const lib_fmt_plan* plan) {
    int64_t texts = 0;
    for (int i = 0; i < plan->n; i++) {
        if ((plan->what[i] & 7) != TAKE_STR) continue;
        if (plan->prec[i] != -1) return -1;
        texts |= int64_t{1} << i;
    }
    return texts;
}

// Every line the ring keeps comes through here: the values are taken as
// the plan says, without reading the format.
int lib_fmt_keep(uint64_t* v, char* text, size_t room, const lib_fmt_plan* plan, va_list ap, size_t text_chars) {
    const int n = plan->n;
    if (n < 0) return -1;
    va_list a;
    va_copy(a, ap);
    size_t used = 0;
    bool ok = true;
    for (int i = 0; i < n; i++) {
        const uint8_t what = plan->what[i];
        switch (what & 7) {
        case TAKE_INT: v[i] = static_cast<uint64_t>(static_cast<int64_t>(va_arg(a, int))); break;
        case TAKE_PTR: v[i] = reinterpret_cast<uintptr_t>(va_arg(a, void*)); break;
        case TAKE_SINT: v[i] = static_cast<uint64_t>(take_signed(a, what >> 3)); break;
        case TAKE_UINT: v[i] = take_unsigned(a, what >> 3); break;
        default: { // TAKE_STR; a precision may cut what is there to read
            int prec = plan->prec[i];
            if (prec == PREC_TAKEN) {
                int pr = static_cast<int>(static_cast<int64_t>(v[i - 1]));
                prec = pr < 0 ? -1 : pr;
            }
            const char* t = va_arg(a, const char*);
            if (!t) {
                v[i] = NULL_TEXT;
                break;
            }
            size_t most = prec >= 0 && static_cast<size_t>(prec) < text_chars ? static_cast<size_t>(prec) : text_chars;
            size_t len = strnlen(t, most);
            if (used + len + 1 > room) {
                ok = false;
                i = n;
                break;
            }
            memcpy(text + used, t, len);
            text[used + len] = 0;
            v[i] = used;
            used += len + 1;
            break;
        }
        }
    }
    va_end(a);
    return ok ? static_cast<int>(used) : -1;
}

int lib_fmt_kept(char* dst, size_t size, const char* fmt, int n, const uint64_t* v, const char* text, size_t text_size,
                 const char* (*outside)(uint64_t)) {
    kept_values args{n, v, text, text_size, outside};
    return format_simple<true>(dst, size, fmt ? fmt : "", args);
}

namespace {
enum : uint8_t { QUICK_INT, QUICK_LONG, QUICK_LLONG, QUICK_UINT, QUICK_ULONG, QUICK_ULLONG, QUICK_STR, QUICK_PERCENT };
// With a decimal's kind: the ' flag, its digits in groups of three.
constexpr uint8_t QUICK_GROUP = 0x80;

// The digits of a decimal from from to to (a sign first, if any) put in
// groups of three between commas, in place; the new end. Room enough behind
// to for the commas.
char* group_digits(char* from, char* to) {
    if (*from == '-') from++;
    const ptrdiff_t nd = to - from;
    const ptrdiff_t commas = nd > 0 ? (nd - 1) / 3 : 0;
    char* o = to + commas;
    char* const end = o;
    for (ptrdiff_t i = 0; commas && i < nd; i++) {
        if (i && i % 3 == 0) *--o = ',';
        *--o = to[-1 - i];
    }
    return end;
}
} // namespace

void lib_fmt_quick_make(lib_fmt_quick* q, const char* fmt) {
    q->n = -1;
    if (!fmt) return;
    int n = 0;
    const char* run = fmt;
    for (const char* p = fmt;; p++) {
        p = strchrnul(p, '%');
        size_t at = static_cast<size_t>(run - fmt), len = static_cast<size_t>(p - run);
        if (at > UINT16_MAX || len > UINT16_MAX) return;
        q->at[n] = static_cast<uint16_t>(at);
        q->len[n] = static_cast<uint16_t>(len);
        if (!*p) break;
        if (n == LIB_FMT_MAX_VALUES) return;
        const char* c = p + 1;
        // The log's counts and times are written with their commas.
        const bool group = *c == '\'';
        if (group) c++;
        // size_t and ssize_t are read as long: the same size here.
        static_assert(sizeof(size_t) == sizeof(unsigned long) && sizeof(ssize_t) == sizeof(long));
        int mod = 0; // 1 l or z, 2 ll
        if (c[0] == 'l' && c[1] == 'l') mod = 2, c += 2;
        else if (c[0] == 'l' || c[0] == 'z') mod = 1, c++;
        uint8_t conv;
        if (*c == 'd' || *c == 'i') conv = mod == 0 ? QUICK_INT : mod == 1 ? QUICK_LONG : QUICK_LLONG;
        else if (*c == 'u') conv = mod == 0 ? QUICK_UINT : mod == 1 ? QUICK_ULONG : QUICK_ULLONG;
        else if (*c == 's' && mod == 0) conv = QUICK_STR;
        else if (*c == '%' && mod == 0) conv = QUICK_PERCENT;
        else return;
        if (group && conv >= QUICK_STR) return;
        q->conv[n++] = group ? static_cast<uint8_t>(conv | QUICK_GROUP) : conv;
        p = c;
        run = c + 1;
    }
    q->n = n;
}

namespace {
// Eight bytes from s to o, which may lie anywhere.
inline void copy8(char* o, const char* s) {
    uint64_t w;
    memcpy(&w, s, 8);
    memcpy(o, &w, 8);
}

// A piece of a line: most are short runs of a format, copied without a call.
inline void copy_piece(char* o, const char* s, size_t n) {
    if (n > 32) {
        memcpy(o, s, n);
    } else if (n >= 8) { // the first and the last eight (or sixteen) bytes, which may overlap
        copy8(o, s);
        if (n > 16) {
            copy8(o + 8, s + 8);
            copy8(o + n - 16, s + n - 16);
        }
        copy8(o + n - 8, s + n - 8);
    } else {
        for (size_t i = 0; i < n; i++) o[i] = s[i];
    }
}
} // namespace

int lib_fmt_quick_write(char* dst, size_t size, const char* fmt, const lib_fmt_quick* q, va_list ap,
                        bool (*watch)(const char*, size_t), bool* seen) {
    if (!size || q->n < 0) return -1;
    if (seen) *seen = false;
    char* o = dst;
    char* const end = dst + size - 1; // the terminator's place
    auto put = [&o, end](const char* s, size_t n) {
        if (static_cast<size_t>(end - o) < n) return false;
        copy_piece(o, s, n);
        o += n;
        return true;
    };
    // Room for any number: a number is written in place.
    auto room = [&o, end]() { return end - o >= 21; };
    for (int i = 0;; i++) {
        if (!put(fmt + q->at[i], q->len[i])) return -1;
        if (i == q->n) break;
        const uint8_t conv = q->conv[i];
        if (conv == QUICK_STR) {
            const char* t = va_arg(ap, const char*);
            if (!t) t = "(null)";
            const size_t n = strlen(t);
            if (!put(t, n)) return -1;
            if (watch && !*seen && watch(t, n)) *seen = true;
            continue;
        }
        if (conv == QUICK_PERCENT) {
            if (!put("%", 1)) return -1;
            continue;
        }
        // Near the end, or to be grouped, a number is written aside first.
        char digits[32];
        const bool group = conv & QUICK_GROUP;
        char* to = room() && !group ? o : digits;
        char* to_end = to == o ? end : digits + 24;
        char* done;
        switch (conv & ~QUICK_GROUP) {
        case QUICK_INT: done = std::to_chars(to, to_end, va_arg(ap, int)).ptr; break;
        case QUICK_LONG: done = std::to_chars(to, to_end, va_arg(ap, long)).ptr; break;
        case QUICK_LLONG: done = std::to_chars(to, to_end, va_arg(ap, long long)).ptr; break;
        case QUICK_UINT: done = std::to_chars(to, to_end, va_arg(ap, unsigned)).ptr; break;
        case QUICK_ULONG: done = std::to_chars(to, to_end, va_arg(ap, unsigned long)).ptr; break;
        default: done = std::to_chars(to, to_end, va_arg(ap, unsigned long long)).ptr; break;
        }
        if (group) done = group_digits(digits, done);
        if (to == o) {
            o = done;
        } else {
            const size_t n = static_cast<size_t>(done - digits);
            if (static_cast<size_t>(end - o) < n) return -1;
            memcpy(o, digits, n);
            o += n;
        }
    }
    *o = 0;
    return static_cast<int>(o - dst);
}
