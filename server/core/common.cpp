#include "common.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "mfile.h"

#include <climits>
#include <cstring>

namespace {

char tmp_ring[TMP_BF_COUNT][TMP_BF_SIZE];
int tmp_index = 0;
char big_ring[BIG_TMP_BF_COUNT][BIG_TMP_BF_SIZE];
int big_index = 0;

dbuf* capture = nullptr;
MFILE* print_file = nullptr;

} // namespace

char* get_tmp_bf() {
    tmp_index = (tmp_index + 1) % TMP_BF_COUNT;
    return tmp_ring[tmp_index];
}

char* get_big_tmp_bf() {
    big_index = (big_index + 1) % BIG_TMP_BF_COUNT;
    return big_ring[big_index];
}

char* stringf(const char* fmt, ...) {
    char* bf = get_tmp_bf();
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    return bf;
}

char* big_stringf(const char* fmt, ...) {
    char* bf = get_big_tmp_bf();
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, BIG_TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    return bf;
}

char* strtmp(const char* text) { return ncpy(get_tmp_bf(), text, TMP_BF_SIZE - 1); }

char* lib_tmp_copy(const char* text) { return strtmp(text); }

char* stringwidth(const char* text, int n) {
    if (n > TMP_BF_SIZE - 1) n = TMP_BF_SIZE - 1;
    return ncpy(get_tmp_bf(), text, n);
}

char* int_to_str(int64_t v) { return itoa(v, get_tmp_bf(), 10); }

char* lib_comma(int64_t v) {
    // The formatter's ' flag: one grouping for shown numbers and kept log lines.
    char* out = get_tmp_bf();
    // Most numbers shown have no group: their digits alone, without the formatter.
    if (v > -1000 && v < 1000) return itoa(v, out, 10);
    nsprintf(out, TMP_BF_SIZE - 1, "%'lld", static_cast<long long>(v));
    return out;
}

char* lib_bytes_string(int64_t v) {
    const char* num;
    const char* unit;
    if (v <= 9999) {
        num = lib_comma(v);
        unit = v == 1 ? "byte" : "bytes";
    } else {
        int64_t k = v / 1024;
        if (k <= 9999) {
            num = lib_comma(k);
            unit = "KB";
        } else {
            num = lib_comma(k / 1024);
            unit = "MB";
        }
    }
    return stringf("%s %s", num, lang_get(unit));
}

char* bf_stringf(char* bf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    return bf;
}

// Callers pass small buffers for one number, so nothing is written past its digits.
char* bf_int_to_str(char* bf, int64_t v) { return itoa(v, bf, 10); }

char* int_to_str_bf(int64_t v, char* bf) { return itoa(v, bf, 10); }

char* itoa(int64_t v, char* bf, int base) {
    if (base < 2 || base > 36) base = 10;
    if (v == 0) {
        bf[0] = '0';
        bf[1] = 0;
        return bf;
    }
    // The magnitude as unsigned, so the most negative value has one too.
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char rev[72];
    int n = 0;
    while (m) {
        int d = static_cast<int>(m % static_cast<uint64_t>(base));
        rev[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        m /= static_cast<uint64_t>(base);
    }
    char* o = bf;
    if (v < 0) *o++ = '-';
    while (n) *o++ = rev[--n];
    *o = 0;
    return bf;
}

char* mcpy(char* dst, const char* src) { return ncpy(dst, src, TMP_BF_SIZE - 1); }

int safe_vsnprintf(char* bf, int size, const char* fmt, va_list ap) {
    if (!bf || size <= 0) return 0;
    int r = unsafe_vsnprintf(bf, static_cast<size_t>(size), fmt, ap);
    bf[size - 1] = 0;
    return r;
}

int safe_snprintf(char* bf, int size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = safe_vsnprintf(bf, size, fmt, ap);
    va_end(ap);
    return r;
}

char* strdupf(const char* fmt, ...) {
    static char scratch[TMP_BF_SIZE];
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(scratch, TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    return d_strdup(scratch);
}

char* nstrdup(const char* text, int n) {
    if (!text) return nullptr;
    if (n < 0) n = 0;
    if (strlen(text) > static_cast<size_t>(n)) {
        char* p = static_cast<char*>(d_malloc(n + 1));
        if (!p) return nullptr;
        memcpy(p, text, static_cast<size_t>(n));
        p[n] = 0;
        return p;
    }
    return d_strdup(text);
}

char* lib_strndup(const char* text, int n) {
    if (!text) return nullptr;
    if (n < 0) n = 0;
    size_t len = strnlen(text, static_cast<size_t>(n));
    char* p = static_cast<char*>(d_malloc(static_cast<int64_t>(len) + 2));
    if (!p) return nullptr;
    memcpy(p, text, len);
    p[len] = 0;
    return p;
}

int str_append(char** p, const char* text) {
    if (!text) text = "";
    if (!*p) {
        // A private block, never the shared empty string, since it may grow.
        size_t len = strlen(text);
        char* n = static_cast<char*>(d_malloc(static_cast<int64_t>(len) + 1));
        if (!n) return 0;
        memcpy(n, text, len + 1);
        *p = n;
        return 1;
    }
    size_t a = strlen(*p), b = strlen(text);
    char* old = *p;
    char* n;
    if (old == dmalloc_empty_str()) {
        n = static_cast<char*>(d_malloc(static_cast<int64_t>(b) + 2));
        if (!n) return 0;
    } else {
        n = static_cast<char*>(d_realloc(old, static_cast<int64_t>(a + b) + 2));
        if (!n) return 0;
    }
    memcpy(n + a, text, b + 1);
    *p = n;
    return 1;
}

char* strcatf(char* dst, const char* fmt, ...) {
    char* bf = get_tmp_bf();
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    return unsafe_strcat(dst, bf);
}

char* strncatf(char* bf, int size, const char* fmt, ...) {
    int len = static_cast<int>(strlen(bf));
    if (len < size - 1) {
        va_list ap;
        va_start(ap, fmt);
        safe_vsnprintf(bf + len, size - len, fmt, ap);
        va_end(ap);
    }
    return bf;
}

char* strncatf2(char* bf, int size, char** pos, const char* fmt, ...) {
    int room = size - static_cast<int>(*pos - bf) - 1;
    if (room > 0) {
        va_list ap;
        va_start(ap, fmt);
        safe_vsnprintf(*pos, room, fmt, ap);
        va_end(ap);
        *pos += strlen(*pos);
    }
    return *pos;
}

char* strncat2(char* bf, int size, char** pos, const char* text) {
    char* limit = bf + size - 1;
    while (*pos < limit && text && *text) *(*pos)++ = *text++;
    **pos = 0;
    return *pos;
}

char* strncat3(char* end, char** pos, const char* text) {
    while (*pos < end && text && *text) *(*pos)++ = *text++;
    **pos = 0;
    return *pos;
}

int lib_strncat(char* bf, const char* text, int size) {
    size_t a = strlen(bf), b = strlen(text);
    if (static_cast<int64_t>(a + b) < size - 1) {
        memcpy(bf + a, text, b + 1);
        return 1;
    }
    return 0;
}

dbuf* dbuf_new_size(int n) {
    if (n < 0) n = 0;
    auto* b = static_cast<dbuf*>(d_malloc(sizeof(dbuf)));
    if (!b) return nullptr;
    b->data = static_cast<char*>(d_malloc(static_cast<int64_t>(n) + 1));
    if (!b->data) {
        d_free(b);
        return nullptr;
    }
    b->allocated = n;
    b->step = n;
    b->used = 0;
    return b;
}

dbuf* dbuf_new() { return dbuf_new_size(1000); }

void dbuf_addl(dbuf* b, const void* bytes, int len) {
    if (!b || len <= 0) return;
    int64_t need = static_cast<int64_t>(b->used) + len;
    if (need > b->allocated) {
        int64_t grow = need - b->allocated;
        if (b->step > grow) grow = b->step;
        if (4LL * b->allocated > grow) grow = 4LL * b->allocated;
        int64_t cap = static_cast<int64_t>(b->allocated) + grow;
        if (cap > INT_MAX - 1) cap = need; // the allocator's own limits refuse what is still too large
        char* n = static_cast<char*>(d_malloc(cap + 1));
        if (!n) {
            emsg("dbuf could not grow to %lld bytes - %d bytes not added\n", static_cast<long long>(cap),
                 len);
            return;
        }
        memcpy(n, b->data, static_cast<size_t>(b->used));
        d_free(b->data);
        b->data = n;
        b->allocated = static_cast<int>(cap);
    }
    memcpy(b->data + b->used, bytes, static_cast<size_t>(len));
    b->used += len;
    b->data[b->used] = 0;
}

void dbuf_add(dbuf* b, const char* text) {
    if (!b || !text) return;
    dmsg("dbuf add {%s}\n", text);
    dbuf_addl(b, text, static_cast<int>(strlen(text)));
}

void dbuf_addc(dbuf* b, char c) {
    if (!b) return;
    if (b->used + 1 <= b->allocated) {
        b->data[b->used++] = c;
        b->data[b->used] = 0;
    } else {
        dbuf_addl(b, &c, 1);
    }
}

void dbuf_addf(dbuf* b, const char* fmt, ...) {
    char bf[TMP_BF_SIZE];
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    dbuf_add(b, bf);
}

char* dbuf_bf(dbuf* b) {
    if (!b) return nullptr;
    b->data[b->used] = 0;
    return b->data;
}

void dbuf_free(dbuf* b) {
    if (!b) return;
    d_free(b->data);
    d_free(b);
}

MFILE* lib_set_ffprint_file(MFILE* f) {
    MFILE* before = print_file;
    print_file = f;
    return before;
}

int lib_ffprintf(const char* fmt, ...) {
    if (!print_file) return 0;
    va_list ap;
    va_start(ap, fmt);
    mem_vfprintf(print_file, fmt, ap);
    va_end(ap);
    return 0;
}

int lib_ffprint(const char* text) {
    if (text) mem_fwrite(text, 1, strlen(text), print_file);
    return 0;
}

int lib_printf_fn(const char* fmt, ...) {
    if (!capture) return 0;
    char* bf = get_big_tmp_bf();
    va_list ap;
    va_start(ap, fmt);
    safe_vsnprintf(bf, BIG_TMP_BF_SIZE - 1, fmt, ap);
    va_end(ap);
    dbuf_addl(capture, bf, static_cast<int>(strlen(bf)));
    return 0;
}

int lib_print_fn(const char* text) {
    if (capture && text) dbuf_addl(capture, text, static_cast<int>(strlen(text)));
    return 0;
}

void lib_print_fn_bf_create() { lib_print_fn_bf_create_size(1000); }

void lib_print_fn_bf_create_size(int n) {
    dbuf_free(capture);
    capture = dbuf_new_size(n);
}

char* lib_print_fn_bf() { return capture ? dbuf_bf(capture) : nullptr; }

void lib_print_fn_bf_free() {
    dbuf_free(capture);
    capture = nullptr;
}

int file_show(const char* path, printf_fn pr) {
    MFILE* f = mem_fopen(path, "r");
    if (!f) {
        pr("Could not show {%s}\n", path);
        return 0;
    }
    pr("Contents of file {%s}:\n", path);
    char line[TMP_BF_SIZE];
    while (mem_fgets(line, sizeof line, f)) pr("%s", line);
    mem_fclose(&f);
    pr("[End of file {%s}]\n", path);
    return 1;
}

int64_t lib_bytes_parse(const char* text) {
    if (!text) return 0;
    // Digits in order make the number; the first '.' after a digit starts
    // a fraction, so "1.5M" is one and a half megabytes. Other characters
    // (blanks, commas, unit words) are skipped.
    int64_t whole = 0, frac = 0, frac_scale = 1;
    bool seen_digit = false, in_frac = false, overflow = false;
    for (const char* p = text; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            int d = *p - '0';
            if (in_frac) {
                if (frac_scale < 1000000000) {
                    frac = frac * 10 + d;
                    frac_scale *= 10;
                }
            } else {
                if (whole > (INT64_MAX - d) / 10) overflow = true;
                else whole = whole * 10 + d;
            }
            seen_digit = true;
        } else if (*p == '.' && seen_digit && !in_frac) {
            in_frac = true;
        }
    }
    int64_t mult = 1;
    if (strpbrk(text, "kK")) mult = 1024;
    else if (strpbrk(text, "mM")) mult = 1024LL * 1024;
    else if (strpbrk(text, "gG")) mult = 1024LL * 1024 * 1024;
    if (overflow || whole > INT64_MAX / mult) return INT64_MAX;
    return whole * mult + frac * mult / frac_scale;
}
