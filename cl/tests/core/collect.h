// A printf-style sink for the dump functions: each call's text is one entry.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> collected;

inline void collect(const char* fmt, ...) {
    char buf[2000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    collected.emplace_back(buf);
}
