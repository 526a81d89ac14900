#include "core/ugroup_edit.h"

#include "core/address.h"
#include "core/args.h"
#include "core/dbuf.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/trace.h"

#include <cstring>

namespace cl {

void ClearUGMemberStruct(UGMember& m) { m = UGMember{}; }

bool& UGMemberRight(UGMember& m, int k) {
    switch (k) {
        case 0: return m.c_receive;
        case 1: return m.c_can_change_receive;
        case 2: return m.c_can_send_to;
        case 3: return m.c_can_see;
        case 4: return m.c_can_find;
        case 5: return m.c_can_view_members;
        case 6: return m.c_can_remove_self;
        default: return m.c_can_change_ugroup;
    }
}

bool UGMemberRight(const UGMember& m, int k) { return UGMemberRight(const_cast<UGMember&>(m), k); }

bool UGMemberRightChangeable(const UGMember& m, int k) {
    switch (k) {
        case 0: return m.can_change_receive;
        case 3: return m.can_change_see;
        case 4: return m.can_change_find;
        default: return m.can_change_admin_flags;
    }
}

void ParseUGroupMemberLine(const std::string& value, UGMember& m) {
    ClearUGMemberStruct(m);
    std::string rest = value;
    m.hid = NextIntValueFrom(rest);
    m.uid = NextIntValueFrom(rest);
    m.name = NextValueFrom(rest);
    m.global_user_name = NextValueFrom(rest);
}

void ApplyMemberOptions(const std::string& value, UGMember& m) {
    StringArray v;
    Tokenize2(value, ':', '\0', v);
    v.resize(13);
    bool* flags[13] = {&m.can_del,
                       &m.c_receive,
                       &m.c_can_find,
                       &m.c_can_see,
                       &m.c_can_send_to,
                       &m.c_can_view_members,
                       &m.c_can_change_receive,
                       &m.c_can_remove_self,
                       &m.c_can_change_ugroup,
                       &m.can_change_receive,
                       &m.can_change_find,
                       &m.can_change_see,
                       &m.can_change_admin_flags};
    for (int i = 0; i < 13; i++) *flags[i] = IsTrue(v[static_cast<std::size_t>(i)]);
}

ugroup_options ParseUGroupOptions(const std::string& body) {
    CL_FN_HERE();
    ugroup_options o;
    UGMember pending;
    o.members.reserve(1000);
    std::string text = body;
    std::string name, value;
    while (UtilNextLine(text, name, value, false)) {
        if (name != "member") value = TplUnencode(value);
        LogDebug("Got [%s]=[%s]", name.c_str(), value.c_str());
        const bool truth = IsTrue(value);
        if (name == "member") {
            ParseUGroupMemberLine(value, pending);
        } else if (name == "member_options") {
            ApplyMemberOptions(value, pending);
            if (o.members.size() == o.members.capacity()) o.members.reserve(o.members.size() + 1000);
            o.members.push_back(pending);
        } else if (name == "creator") {
            o.creator = ParseUser(value);
            o.has_creator = true;
        } else if (name == "can_change") {
            o.can_change = truth;
        } else if (name == "advanced") {
            o.has_advanced = true;
            o.advanced = truth;
        } else if (name == "can_choose_advanced") {
            o.can_choose_advanced = truth;
        } else if (name == "non_members_can_find") {
            o.non_members_can_find = truth;
        } else if (name == "is_add_friends") {
            o.is_add_friends = truth;
        } else if (name == "is_restricted_communication") {
            o.is_restricted_communication = truth;
        } else if (name == "change_is_add_friends") {
            o.change_is_add_friends = truth;
        } else if (name == "can_delete_ugroup") {
            o.can_delete_ugroup = truth;
        } else if (name == "change_non_members_can_find") {
            o.change_non_members_can_find = truth;
        } else if (name == "can_change_creator") {
            o.can_change_creator = truth;
        } else if (name == "can_me_send_to") {
            o.can_me_send_to = truth;
        } else if (name == "member_note") {
            o.member_note = value;
        }
    }
    o.members.shrink_to_fit();
    return o;
}

std::vector<int> UGroupShownRows(const std::vector<UGMember>& members, bool advanced, bool only_receivers,
                                 const std::string& search) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < members.size(); i++) {
        const UGMember& m = members[i];
        if (m.uid == 0 && !advanced) continue;
        if (m.uid != 0 && !m.c_receive && only_receivers) continue;
        if (!search.empty() && !strstri(m.name.c_str(), search.c_str()) &&
            !strstri(m.global_user_name.c_str(), search.c_str()))
            continue;
        rows.push_back(static_cast<int>(i));
    }
    return rows;
}

std::string UGroupMembersCaption(const std::vector<UGMember>& members, const std::vector<int>& shown_rows,
                                 const std::string& member_note, bool advanced) {
    int total = 0, shown = 0;
    for (const UGMember& m : members)
        if (m.uid != 0) total++;
    for (int row : shown_rows)
        if (row >= 0 && row < static_cast<int>(members.size()) && members[static_cast<std::size_t>(row)].uid != 0)
            shown++;
    std::string caption = alang_get("Members") + " (" + std::to_string(shown) + "/" + std::to_string(total) + ")";
    if (!member_note.empty()) caption += " (" + member_note + ")";
    else if (!advanced) caption += alang_get(" (Checked members receive messages)");
    return caption;
}

ugroup_checks UGroupChecksFor(const std::vector<UGMember>& members, const std::vector<int>& selected) {
    ugroup_checks c;
    std::array<int, kUGroupRights> ticked{}, unticked{};
    c.enabled.fill(true);
    bool any = false;
    for (int pos : selected) {
        if (pos < 0 || pos >= static_cast<int>(members.size())) continue;
        const UGMember& m = members[static_cast<std::size_t>(pos)];
        any = true;
        if (!c.names.empty()) c.names += ", ";
        c.names += m.name;
        for (int k = 0; k < kUGroupRights; k++) {
            (UGMemberRight(m, k) ? ticked : unticked)[static_cast<std::size_t>(k)]++;
            if (!UGMemberRightChangeable(m, k)) c.enabled[static_cast<std::size_t>(k)] = false;
        }
    }
    if (!any) c.enabled.fill(false);
    for (std::size_t k = 0; k < kUGroupRights; k++) c.state[k] = BoxStateOf(ticked[k], unticked[k]);
    return c;
}

tri_state UGroupClickedState(tri_state now, tri_state before) { return ClickedBoxState(before, now); }

void UGroupApplyChecks(std::vector<UGMember>& members, const std::vector<int>& selected,
                       const std::array<tri_state, kUGroupRights>& states) {
    for (int pos : selected) {
        if (pos < 0 || pos >= static_cast<int>(members.size())) continue;
        UGMember& m = members[static_cast<std::size_t>(pos)];
        for (int k = 0; k < kUGroupRights; k++) {
            const tri_state s = states[static_cast<std::size_t>(k)];
            UGMemberRight(m, k) = ApplyBox(s, UGMemberRight(m, k));
        }
    }
}

bool UGroupMemberEqual(const UGMember& a, const UGMember& b) {
    if (a.uid == kEmailUid && b.uid == kEmailUid) return a.name == b.name;
    return a.uid == b.uid && a.hid == b.hid;
}

bool UGroupUserEqual(const user& u, const UGMember& m) {
    if (u.uid == kEmailUid && m.uid == kEmailUid)
        return LibEmailCompare(m.name, CombineDisplayAndEmail(u.display, u.email));
    return u.uid == m.uid && u.hid == m.hid;
}

int MemberIndex(const std::vector<UGMember>& members, const UGMember& m, int hint) {
    const int n = static_cast<int>(members.size());
    auto at = [&](int i) { return i >= 0 && i < n && UGroupMemberEqual(members[static_cast<std::size_t>(i)], m); };
    for (int i = 0; i < 10; i++) {
        if (at(hint + i)) return hint + i;
        if (at(hint - i)) return hint - i;
    }
    for (int i = 0; i < n; i++)
        if (at(i)) return i;
    return -1;
}

ugroup_add_result UGroupAddUser(std::vector<UGMember>& members, const user& u) {
    ugroup_add_result r;
    const UGMember* tmpl = nullptr;
    for (const UGMember& m : members) {
        if (m.uid == 0) tmpl = &m;
        if (UGroupUserEqual(u, m)) {
            r.result = ugroup_add_result::kAlreadyMember;
            r.not_receiving = !m.c_receive;
            return r;
        }
    }
    if (!tmpl) {
        r.result = ugroup_add_result::kNoDefault;
        return r;
    }
    UGMember m = *tmpl;
    m.hid = u.hid;
    m.uid = u.uid;
    m.name = u.uid == kEmailUid ? CombineDisplayAndEmail(u.display, u.email) : u.display;
    m.global_user_name = u.global_user_name;
    m.can_del = true;
    r.not_receiving = !m.c_receive;
    members.push_back(m);
    return r;
}

user UGMemberToUser(const UGMember& m) {
    user u;
    ClearUserStruct(u);
    u.hid = m.hid;
    u.uid = m.uid;
    u.display = m.name;
    return u;
}

const char* anf(bool flag) { return flag ? "1" : "0"; }

std::string MemberEntryValue(const UGMember& m, bool removal) {
    std::string v = std::to_string(m.hid) + ":" + std::to_string(m.uid) + ":";
    for (bool f : {removal, m.c_receive, m.c_can_see, m.c_can_send_to, m.c_can_find, m.c_can_view_members,
                   m.c_can_change_receive, m.c_can_remove_self, m.c_can_change_ugroup})
        v += anf(f);
    return v + ":" + m.name;
}

namespace {
// The group's own values, shared by the save and the delete request.
void AddGroupValues(DBuf* b, const ugroup_save_state& s) {
    AddArgs(b, "hid", std::to_string(s.hid));
    AddArgs(b, "ugid", std::to_string(s.ugid));
    AddArgs(b, "ugroup_name", s.ugroup_name);
    AddArgs(b, "non_members_can_find", s.non_members_can_find ? "checked" : "");
    AddArgs(b, "is_add_friends", "true");
    AddArgs(b, "add_friends", s.is_add_friends ? "checked" : "");
    AddArgs(b, "is_restricted_communication", "true");
    AddArgs(b, "restricted_communication", s.is_restricted_communication ? "checked" : "");
}
std::string Take(DBuf* b) {
    std::string out(dbuf_bf(b), static_cast<std::size_t>(b->len));
    dbuf_free(b);
    return out;
}
}  // namespace

std::string UGroupSaveArgs(const ugroup_save_state& s) {
    DBuf* b = dbuf_new_size(100000);
    AddArgs(b, "cmd", "cmd_ugroup_save");
    AddGroupValues(b, s);
    if (s.change_creator >= 1) AddArgs(b, "change_creator", std::to_string(s.change_creator));
    LogStep("Save start members");
    int n = 0;
    for (const UGMember& m : s.members) AddArgs(b, "mv_" + std::to_string(n++), MemberEntryValue(m, false));
    for (std::size_t i = 0; i < s.saved_members.size(); i++) {
        const UGMember& m = s.saved_members[i];
        if (MemberIndex(s.members, m, static_cast<int>(i)) == -1)
            AddArgs(b, "mv_" + std::to_string(n++), MemberEntryValue(m, true));
    }
    LogStep("Save end members");
    return Take(b);
}

std::string UGroupDeleteArgs(const ugroup_save_state& s) {
    DBuf* b = dbuf_new_size(1000);
    AddArgs(b, "cmd_ugroup_save", "cmd_ugroup_delete");
    AddGroupValues(b, s);
    return Take(b);
}

int UGroupIdAfterSave(int ugid, const std::string& message) {
    if (ugid != 0) return ugid;
    const int id = WholeNumber(message);
    return id > 0 ? id : 0;
}

std::string UGroupCreatorCaption(const std::string& display, int hid, int ugid) {
    if (ugid <= 0) return display;
    return display + "    " + alang_get("User Group ID:") + " " + std::to_string(hid) + "-" + std::to_string(ugid);
}

}  // namespace cl
