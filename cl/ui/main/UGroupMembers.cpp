#include "ui/main/UGroupMembers.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/ugroup_members.h"
#include "forms/status.h"
#include "forms/wutil.h"

#include <cstdint>
#include <map>

namespace cl::TMain_Menu {

namespace {

// Every request's target under its own number, carried in the request as its
// context: two editors fetching at once each get only their own members.
struct pending_members {
    std::map<std::uintptr_t, std::weak_ptr<UGroupMemberTarget>> targets;
    std::uintptr_t serial = 0;
};
pending_members& Pending() {
    static pending_members p;
    return p;
}

}  // namespace

void UGroupGetMembers(const ugroup& g, StatusBar* bar, RequestCallback callback, bool just_receivers) {
    const std::string args = UGroupGetMembersArgs(g.ugid, just_receivers);
    StatusText(bar, alang_get("Getting user group members"));
    if (MivraConsManager* cons = cons_manager())
        cons->Get(g.hid, args, bar, callback);
    else if (callback)
        callback.fn(callback.context, "", "");
}

void ForEachUGroupMember(const ugroup& g, std::weak_ptr<UGroupMemberTarget> target, bool just_receivers) {
    pending_members& p = Pending();
    std::shared_ptr<UGroupMemberTarget> t = target.lock();
    if (!t) return;
    p.serial++;
    p.targets[p.serial] = target;
    UGroupGetMembers(g, t->bar, {ForEachUGroupMemberCallback, reinterpret_cast<void*>(p.serial)}, just_receivers);
}

void ForEachUGroupMemberCallback(void* context, const std::string& header, const std::string& body) {
    pending_members& p = Pending();
    auto it = p.targets.find(reinterpret_cast<std::uintptr_t>(context));
    if (it == p.targets.end()) return;
    std::shared_ptr<UGroupMemberTarget> t = it->second.lock();
    p.targets.erase(it);
    if (!t) {
        LogDebug("User group members for a closed window: dropped");
        return;
    }
    SetBusy();
    if (Success3(header, body, t->bar)) {
        int added = 0;
        for (const user& u : ParseGetUGroupMembers(body))
            if (t->add && t->add(u)) added++;
        StatusText(t->bar, AddedUsersText(added));
    }
    ClearBusy();
}

}  // namespace cl::TMain_Menu
