// The members of a user group as the server's "get_ugroup_members" lists
// them, the request's arguments, the text that counts the members an
// editor took, and the user groups an editor may take members from.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TMain_Menu {

// "member" lines of host id, user id, display name, e-mail address and
// global user name; a member without a positive host id, a user id or a
// display name is left out.
std::vector<user> ParseGetUGroupMembers(const std::string& body);
// Every user group of the user but the one with both ids.
std::vector<ugroup> GetUGroupsWithAvailableMemberLists(int hid, int ugid);
std::string UGroupGetMembersArgs(int ugid, bool just_receivers);
// "Added 1 new user", else "Added %d new users" with the count.
std::string AddedUsersText(int count);

}  // namespace cl::TMain_Menu
