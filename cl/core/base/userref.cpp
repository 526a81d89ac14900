/*
 * Formats a user or group record as a short colon-joined text, either as a string of its own or
 * through one static buffer that both C-string forms write.
 */
#include "core/userref.h"

#include "core/trace.h"

#include <cstdio>

namespace cl {

namespace {

char reference_buffer[100];

}  // namespace

std::string UserString(const user& u) {
    CL_FN_HERE();
    return std::to_string(u.hid) + ":" + std::to_string(u.uid) + ":" + u.display;
}

const char* UserCString(const user& u) {
    CL_FN_HERE();
    // A long name is cut to fit; the text still ends in a zero byte.
    std::snprintf(reference_buffer, sizeof reference_buffer, "%d:%d:%s", u.hid, u.uid, u.display.c_str());
    return reference_buffer;
}

const char* GroupCString(const group& g) {
    CL_FN_HERE();
    std::snprintf(reference_buffer, sizeof reference_buffer, "%d:%d:%s", g.hid, g.gid, g.title.c_str());
    return reference_buffer;
}

}  // namespace cl
