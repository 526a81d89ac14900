// Bounded copies and formatted output. A bound n counts characters: the
// destination holds n + 1 bytes and is always terminated. The unsafe_ forms
// are for destinations the caller sized for the text.
#pragma once

#include <cstdarg>
#include <cstddef>

// A printer: the calling form of printf (the log writers, the reply writer).
typedef int (*printf_fn)(const char* fmt, ...);
// A plain printer: one finished string.
typedef int (*print_fn)(const char* text);

#define KESTRUM_PRINTF(f, a) __attribute__((format(printf, f, a)))

char* ncpy(char* dst, const char* src, int n);
// vsnprintf's contract and output; the usual conversions are written here,
// the rest by the C library.
int lib_vsnprintf(char* dst, size_t size, const char* fmt, va_list ap);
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
