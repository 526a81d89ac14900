// Bounded copies and formatted output. A bound n counts characters: the
// destination holds n + 1 bytes and is always terminated. The unsafe_ forms
// are for destinations the caller sized for the text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// A printer: the calling form of printf (the log writers, the reply writer).
typedef int (*printf_fn)(const char* fmt, ...);
// A plain printer: one finished string.
typedef int (*print_fn)(const char* text);

#define KESTRUM_PRINTF(f, a) __attribute__((format(printf, f, a)))

char* ncpy(char* dst, const char* src, int n);
// vsnprintf's contract and output; the usual conversions are written here,
// the rest by the C library.
int lib_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap);

// The values of a format kept to be written later, texts as copies of their
// first text_chars characters: false (nothing usable kept) when the format
// has conversions the C library writes, or the values do not fit.
struct lib_fmt_values {
    static constexpr int MAX = 12;
    int n;
    uint16_t used;
    uint64_t v[MAX];
    char text[400];
};
bool lib_fmt_keep(lib_fmt_values* keep, const char* fmt, va_list ap, size_t text_chars);
// What a format takes, in order, so that a format used again and again is
// read once: lib_fmt_keep is lib_fmt_plan_make and lib_fmt_keep_planned.
struct lib_fmt_plan {
    int n; // values taken; -1 when the format cannot be kept
    uint8_t what[lib_fmt_values::MAX];
    int16_t prec[lib_fmt_values::MAX];
};
void lib_fmt_plan_make(lib_fmt_plan* plan, const char* fmt);
bool lib_fmt_keep_planned(lib_fmt_values* keep, const lib_fmt_plan* plan, va_list ap, size_t text_chars);
// Writes fmt with the kept values, as lib_vsnprintf would have written them.
int lib_fmt_kept(char* dst, size_t size, const char* fmt, const lib_fmt_values* keep);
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
