#include "backtrace.h"

#include "safe.h"

#include <cstdlib>
#include <cstring>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KESTRUM_HAVE_EXECINFO 1
#endif

int make_backtrace(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
#ifdef KESTRUM_HAVE_EXECINFO
    void* frames[64];
    int n = backtrace(frames, 64);
    // backtrace_symbols takes its memory from the system; it is given back there.
    char** names = backtrace_symbols(frames, n);
    for (int i = 0; i < n; i++) {
        char line[600];
        if (names)
            nsprintf(line, 599, "%s\n", names[i]);
        else
            nsprintf(line, 599, "%p\n", frames[i]);
        nstrcat(buf, line, size - 1);
    }
    free(names);
    return n;
#else
    nsprintf(buf, size - 1, "%.100s:%d: execinfo.h not included, so no backtrace produced\n",
             __FILE__, __LINE__);
    return 0;
#endif
}
