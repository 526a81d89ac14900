// Subscription records for the Groups tab's tests.
#pragma once

#include "core/records.h"

#include <string>

namespace cltest {

inline cl::group group_record(bool chat, int gid, const std::string& title, const std::string& new_items = "0") {
    cl::group g;
    g.hid = 1;
    g.gid = gid;
    g.is_chat = chat;
    g.title = title;
    g.new_items = new_items;
    return g;
}

// A user group of the main server (host 1).
inline cl::ugroup ugroup_record(int ugid, const std::string& name, int can_send) {
    cl::ugroup g;
    g.hid = 1;
    g.ugid = ugid;
    g.name = name;
    g.can_send = can_send;
    return g;
}

}  // namespace cltest
