// The members of a chat room or discussion group as the members editor
// holds them: the eight rights per member, the check boxes that show and set
// a right over several selected members, the load request and its reply
// lines, and the save request with its deletions.
#pragma once

#include "core/records.h"

#include <array>
#include <string>
#include <vector>

namespace cl {

// A three-state check box: ticked when every selected member has the right,
// grey when some have it, unticked when none has it or nothing is selected.
// The values are those of Qt's check states.
enum class BoxState { unticked = 0, grey = 1, ticked = 2 };
BoxState BoxStateOf(int on, int off);
// A clicked box the user moved to grey goes on to ticked (the class
// library's cycle is unticked, grey, ticked).
BoxState ClickedBoxState(BoxState last, BoxState now);
// A member's right under a box: grey leaves it.
bool ApplyBox(BoxState box, bool current);

// The flags in the order of a "gmem" line.
enum MemberFlag { mfBan, mfEmail, mfPost, mfAdd, mfMod, mfModerate, mfIm, mfAutoOpen, kMemberFlags };
using member_flags = std::array<bool, kMemberFlags>;
using member_boxes = std::array<BoxState, kMemberFlags>;

struct group_user {
    user u;
    bool ban = false, email = false, post = false, add = false, mod = false, moderate = false, im = false,
         auto_open = false;
    member_flags Flags() const;
    void SetFlags(const member_flags& f);
};

struct user_id {
    int hid = 0, uid = 0;
};

// A member added by the user: may post, nothing else.
member_flags NewMemberFlags();

// The boxes for the members at the selected positions.
member_boxes MemberBoxStates(const std::vector<group_user>& members, const std::vector<int>& selected);
// Each selected member's rights as the boxes say.
void ApplyMemberBoxes(std::vector<group_user>& members, const std::vector<int>& selected, const member_boxes& boxes);

// "r_members" for a page of the members matching the words.
std::string MembersArgs(int gid, const std::string& search_for, int page_num);

struct members_reply {
    std::vector<group_user> members;  // in reply order; a later line for the same user wins in the editor
    int next_page = 0;                // 0: no more pages
};
// "gmem" lines (and the older one-item-a-line form). A flag that is missing
// or not a number reads 0 and is logged.
members_reply ParseMembersReply(const std::string& body);
group_user ParseGmem(const std::string& value);

// "r_members_set": every member with its rights (a chat room has no e-mail
// or instant-message rights), then the saved members no longer listed as
// deletions, one running number over both.
std::string MembersSetArgs(int gid, bool is_chat, const std::vector<group_user>& members,
                           const std::vector<user_id>& saved_ids);
// The first position of the member with these ids; -1 when none.
int MemberPosition(const std::vector<group_user>& members, int hid, int uid);
// The first position of the same user (SameUser); -1 when none.
int MemberPosition(const std::vector<group_user>& members, const user& u);

}  // namespace cl
