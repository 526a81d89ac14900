// Dates of mail and news headers, and the readers they are built from.
#include "support.h"
#include "parsedate.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();
    parsedate(t);
    int h, m, s;
    get_hour(t, &h, &m, &s);
    get_zone(t);
    tzone_find(t);
    month_find(t);
    return 0;
}
