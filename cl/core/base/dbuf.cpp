#include "core/dbuf.h"

#include "core/log.h"
#include "core/trace.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <unistd.h>

namespace cl {

namespace {
int mid_counter = 0;
}

DBuf* dbuf_new_size(int n) {
    CL_FN_HERE();
    if (n < 0) n = 0;
    auto* b = new DBuf;
    b->d = new char[static_cast<std::size_t>(n) + 1];
    b->d[0] = 0;
    b->size = n;
    b->inc = n;
    b->len = 0;
    return b;
}

void dbuf_free(DBuf* b) {
    CL_FN_HERE();
    if (!b) return;
    delete[] b->d;
    delete b;
}

void dbuf_addl(DBuf* b, const void* bytes, int n) {
    CL_FN_HERE();
    if (!b) return;
    if (n > 0) {
        std::int64_t need = static_cast<std::int64_t>(b->len) + n;
        if (need > b->size) {
            // At least five times the old size, so appends stay amortised constant.
            std::int64_t extra = need - b->size;
            if (b->inc > extra) extra = b->inc;
            if (4LL * b->size > extra) extra = 4LL * b->size;
            std::int64_t cap = b->size + extra;
            if (cap > INT_MAX - 1) cap = need;
            if (cap > INT_MAX - 1) throw std::length_error("dbuf too large");
            char* d = new char[static_cast<std::size_t>(cap) + 1];
            std::memcpy(d, b->d, static_cast<std::size_t>(b->len));
            delete[] b->d;
            b->d = d;
            b->size = static_cast<int>(cap);
        }
        std::memcpy(b->d + b->len, bytes, static_cast<std::size_t>(n));
        b->len += n;
    }
    b->d[b->len] = 0;
}

void dbuf_add(DBuf* b, const char* text) {
    CL_FN_HERE();
    if (!b || !text) return;
    LogDebug("dbuf add {%s}\n", text);
    dbuf_addl(b, text, static_cast<int>(std::strlen(text)));
}

char* dbuf_bf(DBuf* b) {
    CL_FN_HERE();
    b->d[b->len] = 0;
    return b->d;
}

std::string CreateClientSideMessageID() {
    CL_FN_HERE();
    ++mid_counter;
    long long now = static_cast<long long>(std::time(nullptr));
    unsigned long tid = static_cast<unsigned long>(gettid());
    int r = std::rand() % 1000000;
    return std::to_string(now) + "-" + std::to_string(tid) + "-" + std::to_string(r) + "-" +
           std::to_string(mid_counter);
}

} // namespace cl
