/*
 * Copies, appends and formats text in caller buffers. The bounded forms may write index n itself;
 * the unsafe_ forms hand over to the C library, their printers returning 0 for a null destination.
 */
#include "safe.h"

#include <cstdio>
#include <cstring>

char* ncpy(char* dst, const char* src, int n) {
    if (!dst) return nullptr;
    if (n < 0) n = 0;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    // Reads at most n bytes, so src needs no terminator within them; memmove lets it overlap dst.
    size_t len = strnlen(src, static_cast<size_t>(n));
    memmove(dst, src, len);
    dst[len] = 0;
    dst[n] = 0;
    return dst;
}

int nvsprintf(char* dst, int n, const char* fmt, va_list ap) {
    if (!dst) return 0;
    if (n < 0) n = 0;
    int r = vsnprintf(dst, static_cast<size_t>(n), fmt, ap);
    // With n 0 vsnprintf writes nothing, so this alone terminates dst. The result is the
    // untruncated length and can exceed n.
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
    // n bounds the whole text: with n 9 and 7 characters present, "abc" adds "ab". A text already
    // past n stays unchanged.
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
    return vsnprintf(dst, size, fmt, ap);
}

int unsafe_snprintf(char* dst, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = unsafe_vsnprintf(dst, size, fmt, ap);
    va_end(ap);
    return r;
}
