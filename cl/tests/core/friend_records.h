// Friend records for the friend tests, and the names of the friends now.
#pragma once

#include "core/friend_lists.h"
#include "core/records.h"

#include <string>
#include <vector>

namespace cltest {

inline cl::user friend_record(int uid, const std::string& display, int state = 1) {
    cl::user u;
    u.hid = 1;
    u.uid = uid;
    u.display = display;
    u.state = state;
    return u;
}

inline std::vector<std::string> friend_names() {
    std::vector<std::string> out;
    for (const cl::user& f : cl::TMain_Menu::FriendsState().Friends) out.push_back(f.display);
    return out;
}

}  // namespace cltest
