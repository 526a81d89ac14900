// Short reference texts of users and groups for log lines and captions:
// host id, user or group id and the name, joined by colons.
#pragma once

#include "core/records.h"

#include <string>

namespace cl {

// "hid:uid:" and the display name, never cut.
std::string UserString(const user& u);
// "hid:uid:display" and "hid:gid:title" in one shared 100-byte buffer (at
// most 99 characters), valid until the next call of either.
const char* UserCString(const user& u);
const char* GroupCString(const group& g);

}  // namespace cl
