/*
 * Handles a group's member list: reading it from a server reply, editing the rights of several
 * selected members at once, and writing the changes back. MemberBoxStates condenses the
 * selection's flags into three-state boxes, and ApplyMemberBoxes puts the boxes back on the same
 * positions, with grey meaning "leave as is". Flags travel as an array indexed by the mf
 * constants, converted by Flags and SetFlags. MembersSetArgs compares the edited list with the ids
 * saved before to find which members to delete.
 */
#include "core/group_members.h"

#include "core/args.h"
#include "core/log.h"
#include "core/reply.h"

#include <algorithm>

namespace cl {

// Grey marks a mixed selection: 3 on and 0 off is ticked, 2 on and 1 off is grey. No member with
// the flag, including an empty selection, is unticked.
BoxState BoxStateOf(int on, int off) {
    if (on > 0) return off == 0 ? BoxState::ticked : BoxState::grey;
    return BoxState::unticked;
}

// A click may not turn a box grey, so a fresh change to grey moves on to ticked. A box that was
// grey already stays grey.
BoxState ClickedBoxState(BoxState last, BoxState now) {
    return now != last && now == BoxState::grey ? BoxState::ticked : now;
}

bool ApplyBox(BoxState box, bool current) {
    if (box == BoxState::grey) return current;
    return box == BoxState::ticked;
}

// The order here must match the mf constants, because SetFlags reads the same array through them.
member_flags group_user::Flags() const { return {ban, email, post, add, mod, moderate, im, auto_open}; }

void group_user::SetFlags(const member_flags& f) {
    ban = f[mfBan];
    email = f[mfEmail];
    post = f[mfPost];
    add = f[mfAdd];
    mod = f[mfMod];
    moderate = f[mfModerate];
    im = f[mfIm];
    auto_open = f[mfAutoOpen];
}

member_flags NewMemberFlags() {
    member_flags f{};
    f[mfPost] = true;
    return f;
}

member_boxes MemberBoxStates(const std::vector<group_user>& members, const std::vector<int>& selected) {
    member_boxes boxes{};
    for (int flag = 0; flag < kMemberFlags; flag++) {
        int on = 0, off = 0;
        for (int pos : selected) {
            // Positions outside the list are skipped; if none is left, both counts stay 0 and the
            // box is unticked.
            if (pos < 0 || pos >= static_cast<int>(members.size())) continue;
            (members[pos].Flags()[flag] ? on : off)++;
        }
        boxes[flag] = BoxStateOf(on, off);
    }
    return boxes;
}

void ApplyMemberBoxes(std::vector<group_user>& members, const std::vector<int>& selected, const member_boxes& boxes) {
    for (int pos : selected) {
        if (pos < 0 || pos >= static_cast<int>(members.size())) continue;
        // Starting from the member's own flags lets grey boxes keep differences. If two members
        // differ in post and only ban is ticked, both become banned and each keeps its own post
        // value.
        member_flags f = members[pos].Flags();
        for (int flag = 0; flag < kMemberFlags; flag++) f[flag] = ApplyBox(boxes[flag], f[flag]);
        members[pos].SetFlags(f);
    }
}

std::string MembersArgs(int gid, const std::string& search_for, int page_num) {
    std::string args;
    AddArgs(args, "gid", gid);
    AddArgs(args, "r_members");
    AddArgs(args, "search_for", search_for);
    AddArgs(args, "page_num", page_num);
    AddArgs(args, "match_all", "checked");
    return args;
}

namespace {

// A whole decimal number, optionally signed.
bool IsNumber(const std::string& s) {
    // The sign is skipped before the length check, so a lone "-" is refused just like an empty
    // text.
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

group_user ParseGmem(const std::string& value) {
    group_user m;
    ClearUserStruct(m.u);
    std::string rest = value;
    m.u.hid = NextIntValueFrom(rest);
    m.u.uid = NextIntValueFrom(rest);
    m.u.display = NextValueFrom(rest);
    m.u.email = NextValueFrom(rest);
    m.u.global_user_name = NextValueFrom(rest);
    member_flags f{};
    // The line carries the flags in index order, so renumbering the mf constants would change how
    // replies are read.
    for (int flag = 0; flag < kMemberFlags; flag++) {
        const std::string field = NextValueFrom(rest);
        if (!IsNumber(field)) {
            // Read as clear: a damaged line must not hand out rights.
            LogError("gmem flag %d of %d:%d missing or not a number: cleared", flag, m.u.hid, m.u.uid);
            continue;
        }
        // Any nonzero number sets the flag, so "2" and "-1" count as set.
        f[flag] = WholeNumber(field) != 0;
    }
    m.SetFlags(f);
    return m;
}

members_reply ParseMembersReply(const std::string& body) {
    members_reply out;
    group_user older;  // the older form's member being assembled
    ClearUserStruct(older.u);
    // The cursor is a non-const pointer into this buffer, so the body is copied, and the copy must
    // outlive the loop.
    std::string copy = body;
    char* cursor = copy.data();
    std::string name, value;
    while (cursor && UtilNextLine2(&cursor, name, value)) {
        if (name == "gmem") {
            LogStep("gmem Value=[%s]", value.c_str());
            out.members.push_back(ParseGmem(value));
            continue;
        }
        const std::string v = TplUnencode(value);
        if (name == "next_page") {
            // A negative result, including WholeNumber's -1 for unreadable text, becomes 0.
            out.next_page = std::max(0, WholeNumber(v));
        } else if (name == "user_info") {
            // Replaces the whole user record, so a user_email line takes effect only when it comes
            // after this one.
            older.u = ParseUser(v);
        } else if (name == "user_email") {
            older.u.email = v;
        } else if (name == "ban") {
            older.ban = IsTrue(v);
        } else if (name == "email") {
            older.email = IsTrue(v);
        } else if (name == "im") {
            older.im = IsTrue(v);
        } else if (name == "post") {
            older.post = IsTrue(v);
        } else if (name == "add") {
            older.add = IsTrue(v);
        } else if (name == "moderate") {
            older.moderate = IsTrue(v);
        } else if (name == "mod") {
            older.mod = IsTrue(v);
            // In the older form "mod" closes a member: the record is stored here, so its other
            // lines must come before it.
            out.members.push_back(older);
        }
    }
    return out;
}

int MemberPosition(const std::vector<group_user>& members, int hid, int uid) {
    for (std::size_t i = 0; i < members.size(); i++)
        if (members[i].u.hid == hid && members[i].u.uid == uid) return static_cast<int>(i);
    return -1;
}

int MemberPosition(const std::vector<group_user>& members, const user& u) {
    for (std::size_t i = 0; i < members.size(); i++)
        if (SameUser(members[i].u, u)) return static_cast<int>(i);
    return -1;
}

std::string MembersSetArgs(int gid, bool is_chat, const std::vector<group_user>& members,
                           const std::vector<user_id>& saved_ids) {
    std::string args;
    AddArgs(args, "r_members_set");
    AddArgs(args, "gid", gid);
    int n = 0;
    // Updates and deletions share the counter n, which keeps the key suffixes unique and
    // consecutive. Two members and one removal use c_i_0 and c_i_1 for the updates, then c_i_2
    // with c_del_2. The lambda reads n by reference, so callers raise it only after adding all
    // keys of an entry.
    auto ids = [&](int hid, int uid) {
        const std::string k = std::to_string(n);
        AddArgs(args, "c_i_" + k, n);
        AddArgs(args, "c_hid_" + k, hid);
        AddArgs(args, "c_uid_" + k, uid);
    };
    for (const group_user& m : members) {
        LogDebug("Sending update command for %d:%d", m.u.hid, m.u.uid);
        const std::string k = std::to_string(n);
        ids(m.u.hid, m.u.uid);
        AddArgs(args, "c_display_" + k, m.u.display);
        AddArgs(args, "c_user_email_" + k, m.u.email);
        if (m.ban) AddArgs(args, "c_ban_" + k, "ON");
        // For chat rooms the email and im flags are left out even when set.
        if (m.email && !is_chat) AddArgs(args, "c_email_" + k, "ON");
        if (m.post) AddArgs(args, "c_post_" + k, "ON");
        if (m.add) AddArgs(args, "c_add_" + k, "ON");
        if (m.mod) AddArgs(args, "c_mod_" + k, "ON");
        if (m.im && !is_chat) AddArgs(args, "c_im_" + k, "ON");
        if (m.moderate) AddArgs(args, "c_moderate_" + k, "ON");
        if (m.auto_open) AddArgs(args, "c_auto_open_" + k, "ON");
        n++;
        if (n % 100 == 0) LogStep("saved %d group members.Length=%zu", n, args.size());
    }
    for (const user_id& id : saved_ids) {
        // Any saved id absent from members is sent as a deletion, so members must be the complete
        // list, not one page or a filtered part. With 1:5 and 1:6 saved and only 1:6 still listed,
        // 1:5 is deleted.
        if (MemberPosition(members, id.hid, id.uid) >= 0) continue;
        LogDebug("GROUP_MEMBERS:Sending delete command for %d:%d", id.hid, id.uid);
        ids(id.hid, id.uid);
        AddArgs(args, "c_del_" + std::to_string(n), "ON");
        n++;
    }
    return args;
}

}  // namespace cl
