// The user-group editor's data without widgets: one member with its rights
// and what the current user may do with it, the options reply, the list
// rows and caption, the eight right boxes over a selection, adding a user
// from the default entry, and the save and delete requests with their
// "mv_" member entries.
#pragma once

#include "core/group_members.h"
#include "core/records.h"

#include <array>
#include <string>
#include <vector>

namespace cl {

struct UGMember {
    int hid = 0;
    int uid = 0;  // 0: the default entry; kEmailUid: the name holds the address
    std::string name;
    std::string global_user_name;
    bool can_del = false;
    bool c_receive = false;
    bool c_can_change_receive = false;
    bool c_can_send_to = false;
    bool c_can_see = false;
    bool c_can_find = false;
    bool c_can_view_members = false;
    bool c_can_remove_self = false;
    bool c_can_change_ugroup = false;
    bool can_change_receive = false;
    bool can_change_find = false;
    bool can_change_see = false;
    bool can_change_admin_flags = false;
};

void ClearUGMemberStruct(UGMember& m);

// The eight right boxes, in the editor's order: receive, change receive,
// send to, see, find, view members, remove self, change the group.
constexpr int kUGroupRights = 8;
bool& UGMemberRight(UGMember& m, int k);
bool UGMemberRight(const UGMember& m, int k);
// Whether the current user may change right k of the member.
bool UGMemberRightChangeable(const UGMember& m, int k);

// A "member" value: host id, user id, name, global user name, each field
// unescaped by itself; ids that are no number become -1.
void ParseUGroupMemberLine(const std::string& value, UGMember& m);
// A "member_options" value: up to 13 flags, missing ones false.
void ApplyMemberOptions(const std::string& value, UGMember& m);

// What an options reply holds.
struct ugroup_options {
    user creator;  // uid 0 when the reply names none
    bool has_creator = false;
    bool can_change = false;
    bool has_advanced = false, advanced = false;
    bool can_choose_advanced = false;
    bool non_members_can_find = false;
    bool is_add_friends = false;
    bool is_restricted_communication = false;
    bool change_is_add_friends = false;
    bool can_delete_ugroup = false;
    bool change_non_members_can_find = false;
    bool can_change_creator = false;
    bool can_me_send_to = false;
    std::string member_note;
    std::vector<UGMember> members;  // reply order
};
ugroup_options ParseUGroupOptions(const std::string& body);

// The positions of the members listed: the default entry only in advanced
// mode, non-receivers left out under the filter, and the search text found
// (ignoring case) in the name or the global user name.
std::vector<int> UGroupShownRows(const std::vector<UGMember>& members, bool advanced, bool only_receivers,
                                 const std::string& search);
// "Members (shown/total)" and the note or, in simple mode, the receivers hint.
std::string UGroupMembersCaption(const std::vector<UGMember>& members, const std::vector<int>& shown_rows,
                                 const std::string& member_note, bool advanced);

// ---- The right boxes over a selection. The values are those of Qt's check states.
// The members editor's three-state boxes and their rules.
using tri_state = BoxState;
constexpr tri_state kUnticked = BoxState::unticked, kGrey = BoxState::grey, kTicked = BoxState::ticked;
struct ugroup_checks {
    std::array<tri_state, kUGroupRights> state{};
    std::array<bool, kUGroupRights> enabled{};
    std::string names;  // the selected members' names, ", " between
};
// Ticked when every selected member has the right, grey when some do,
// unticked when none does or nothing is selected; a box is enabled only
// when the current user may change it for every selected member.
ugroup_checks UGroupChecksFor(const std::vector<UGMember>& members, const std::vector<int>& selected);
// A box's state after a click, given its state before: grey becomes ticked,
// so a click ticks an unticked or grey box and unticks a ticked one.
tri_state UGroupClickedState(tri_state now, tri_state before);
// Sets every box that is not grey on every selected member.
void UGroupApplyChecks(std::vector<UGMember>& members, const std::vector<int>& selected,
                       const std::array<tri_state, kUGroupRights>& states);

// ---- Equality and adding.
// E-mail recipients by exact name; everyone else by host id and user id.
bool UGroupMemberEqual(const UGMember& a, const UGMember& b);
// A user against a member: e-mail recipients by address.
bool UGroupUserEqual(const user& u, const UGMember& m);
// The position of a member equal to m: ten steps either side of the hint,
// then every position; -1 when there is none.
int MemberIndex(const std::vector<UGMember>& members, const UGMember& m, int hint);

struct ugroup_add_result {
    enum kind { kAdded, kAlreadyMember, kNoDefault } result = kAdded;
    bool not_receiving = false;  // the member the user is (or became) does not receive
};
// Appends the user with the default entry's rights (the last default entry
// when there are several); adds nothing for a member already there or when
// the group has no default entry.
ugroup_add_result UGroupAddUser(std::vector<UGMember>& members, const user& u);
// The user record a member stands for (message windows, pop-up entries).
user UGMemberToUser(const UGMember& m);

// ---- Saving and deleting.
// "1" or "0".
const char* anf(bool flag);
// host:uid:nine digits (removal, then the rights):name.
std::string MemberEntryValue(const UGMember& m, bool removal);
struct ugroup_save_state {
    int hid = 0, ugid = 0;
    std::string ugroup_name;
    bool non_members_can_find = false, is_add_friends = false, is_restricted_communication = false;
    int change_creator = 0;
    std::vector<UGMember> members, saved_members;
};
// The save request: the group's values, the current members, then removal
// entries for the saved members no longer held.
std::string UGroupSaveArgs(const ugroup_save_state& s);
std::string UGroupDeleteArgs(const ugroup_save_state& s);
// The group id after a successful save: a new group takes the reply's
// positive id; a known group keeps its own.
int UGroupIdAfterSave(int ugid, const std::string& message);
// The owner label: the name, and for a stored group its "User Group ID:".
std::string UGroupCreatorCaption(const std::string& display, int hid, int ugid);

}  // namespace cl
