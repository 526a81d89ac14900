// Bounded copies and formatted output. A bound n counts characters: the
// destination holds n + 1 bytes and is always terminated. The unsafe_ forms
// are for destinations the caller sized for the text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A printer: the calling form of printf (the log writers, the reply writer).
typedef int (*printf_fn)(const char* fmt, ...);
// A plain printer: one finished string.
typedef int (*print_fn)(const char* text);

#define KESTRUM_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Inline: it is called everywhere, mostly for short texts. The bound is
// the destination's; a shorter source ends at its terminator, which the
// compiler cannot see when it checks the bound against the source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
inline char* ncpy(char* dst, const char* src, int n) {
    if (!dst) return nullptr;
    if (n < 0) n = 0;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    size_t len = strnlen(src, static_cast<size_t>(n));
    memmove(dst, src, len);
    dst[len] = 0;
    dst[n] = 0;
    return dst;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
// vsnprintf's contract and output; the usual conversions are written here,
// the rest by the C library.
int lib_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap);

// A format's values kept to be written later: what the format takes is
// read once into a plan (n -1 when it has conversions the C library writes
// or more than LIB_FMT_MAX_VALUES values); the numbers are then kept as
// they are, texts as copies of their first text_chars characters.
constexpr int LIB_FMT_MAX_VALUES = 12;
struct lib_fmt_plan {
    int n; // values taken
    uint8_t what[LIB_FMT_MAX_VALUES];
    int16_t prec[LIB_FMT_MAX_VALUES];
};
void lib_fmt_plan_make(lib_fmt_plan* plan, const char* fmt);
// Which of a plan's values are texts (bit i for value i); -1 when a text
// has a precision, so that its length depends on more than its characters.
int64_t lib_fmt_plan_texts(const lib_fmt_plan* plan);
// What a kept null text is.
constexpr uint64_t LIB_FMT_NULL_TEXT = ~0ULL;
// Keeps plan->n values at v and the texts they point to in text[0..room):
// the text bytes used, -1 when they do not fit (or the plan cannot be kept).
int lib_fmt_keep(uint64_t* v, char* text, size_t room, const lib_fmt_plan* plan, va_list ap, size_t text_chars);
// Writes fmt with n values kept by lib_fmt_keep, as lib_vsnprintf would have
// written them. Numbers may also be kept as passed, widened to 64 bits. A
// text value past text_size (other than the null one) is what outside makes
// of it: a text kept elsewhere, or null.
int lib_fmt_kept(char* dst, size_t size, const char* fmt, int n, const uint64_t* v, const char* text, size_t text_size,
                 const char* (*outside)(uint64_t) = nullptr);
// A format made ready to be written often: its plain runs and its bare
// conversions (%d %i %u %s %%, with l, ll or z; a decimal also with the '
// flag), read once. n is -1 for a
// format with any other conversion or more than LIB_FMT_MAX_VALUES values.
struct lib_fmt_quick {
    int n = -1; // conversions; run n follows the last one
    uint16_t at[LIB_FMT_MAX_VALUES + 1], len[LIB_FMT_MAX_VALUES + 1];
    uint8_t conv[LIB_FMT_MAX_VALUES];
};
void lib_fmt_quick_make(lib_fmt_quick* q, const char* fmt);
// Writes fmt as lib_vsnprintf would, taking its values from ap: the
// length, or -1 when the text does not fit in size - 1 characters (then
// the values taken from ap are gone and dst holds no finished text). With
// watch, *seen tells whether watch was true for any text value written.
int lib_fmt_quick_write(char* dst, size_t size, const char* fmt, const lib_fmt_quick* q, va_list ap,
                        bool (*watch)(const char* text, size_t len) = nullptr, bool* seen = nullptr);
int nvsprintf(char* dst, int n, const char* fmt, va_list ap);
int nsprintf(char* dst, int n, const char* fmt, ...) KESTRUM_PRINTF(3, 4);
char* nstrcat(char* dst, const char* src, int n);

char* unsafe_strcpy(char* dst, const char* src);
char* unsafe_strncpy(char* dst, const char* src, size_t n);
char* unsafe_strcat(char* dst, const char* src);
int unsafe_vsprintf(char* dst, const char* fmt, va_list ap);
int unsafe_sprintf(char* dst, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
int unsafe_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap);
int unsafe_snprintf(char* dst, size_t size, const char* fmt, ...) KESTRUM_PRINTF(3, 4);
