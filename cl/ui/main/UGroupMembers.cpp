#include "ui/main/UGroupMembers.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/ugroup_members.h"
#include "forms/status.h"
#include "forms/wutil.h"

#include <cstdint>

namespace cl::TMain_Menu {

namespace {

// The one pending request: its target and its number, carried in the
// request as its context, so that an earlier request's reply is told apart.
struct pending_members {
    std::weak_ptr<UGroupMemberTarget> target;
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
    p.target = target;
    p.serial++;
    UGroupGetMembers(g, t->bar, {ForEachUGroupMemberCallback, reinterpret_cast<void*>(p.serial)}, just_receivers);
}

void ForEachUGroupMemberCallback(void* context, const std::string& header, const std::string& body) {
    pending_members& p = Pending();
    std::shared_ptr<UGroupMemberTarget> t = p.target.lock();
    if (reinterpret_cast<std::uintptr_t>(context) != p.serial || !t) {
        LogDebug("User group members for a closed or replaced window: dropped");
        return;
    }
    p.target.reset();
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
