// The head of a reply under construction, in a fixed buffer: pieces that
// would pass 4999 characters are cut there. Its pieces are mostly literals,
// whose copies inlined are a few moves.
#pragma once

#include "safe.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

class head_text {
public:
    head_text() { bf_[0] = 0; }
    // Parts are texts; a null part adds nothing.
    template <class... Parts>
    void add(const Parts&... parts) {
        (part(parts), ...);
        bf_[len_] = 0;
    }
    // A header line with a number for its value; "\r\n" ends it unless end says otherwise.
    void add_number(const char* name, long long v, const char* end = "\r\n") {
        char digits[24];
        char* stop = std::to_chars(digits, digits + sizeof digits, v).ptr;
        add(name);
        put(digits, static_cast<size_t>(stop - digits));
        add(end);
    }
    void addf(const char* fmt, ...) KESTRUM_PRINTF(2, 3) {
        char piece[sizeof bf_];
        va_list ap;
        va_start(ap, fmt);
        nvsprintf(piece, static_cast<int>(sizeof piece - 1), fmt, ap);
        va_end(ap);
        add(piece);
    }
    void clear() {
        len_ = 0;
        bf_[0] = 0;
    }
    const char* text() const { return bf_; }
    int length() const { return len_; }
    __attribute__((always_inline)) void put(const char* p, size_t n) {
        size_t room = sizeof bf_ - 1 - static_cast<size_t>(len_);
        if (__builtin_expect(n > room, 0)) { // the head is full
            memcpy(bf_ + len_, p, room);
            len_ += static_cast<int>(room);
            return;
        }
        memcpy(bf_ + len_, p, n);
        len_ += static_cast<int>(n);
    }

private:
    // Inlined, so the length of a literal is counted when the program is built.
    __attribute__((always_inline)) void part(const char* p) {
        if (p) put(p, strlen(p));
    }

    char bf_[5000];
    int len_ = 0;
};
