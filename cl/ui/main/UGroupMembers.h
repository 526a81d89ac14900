// The members of a user group fetched from its host for a window that adds
// them one by one (the member editors), or for a window's own reply handler
// (the message window). The editor holds its target; a reply for a target
// that is gone is dropped; each request answers only its own target.
#pragma once

#include "core/records.h"
#include "net/MivraConsManager.h"

#include <functional>
#include <memory>

namespace cl {
class StatusBar;
}

namespace cl::TMain_Menu {

struct UGroupMemberTarget {
    StatusBar* bar = nullptr;
    // Takes one member; true when it added the user.
    std::function<bool(const user&)> add;
};

// Sends "get_ugroup_members" to the group's host; the reply goes to the callback.
void UGroupGetMembers(const ugroup& g, StatusBar* bar, RequestCallback callback, bool just_receivers);
// Fetches the members and hands each to the target, then shows how many it took.
void ForEachUGroupMember(const ugroup& g, std::weak_ptr<UGroupMemberTarget> target, bool just_receivers);
void ForEachUGroupMemberCallback(void* context, const std::string& header, const std::string& body);

}  // namespace cl::TMain_Menu
