/*
 * Builds user, ugroup and group records from reply texts, converts between users and user groups,
 * resets records, and decides whether two user records mean the same account. The readers take
 * fields strictly by position, except ParseUinfo, which goes by key words. They report no errors:
 * a missing or malformed field ends up as a default or fallback value. Callers pass in the current
 * time where a reply gives ages in seconds, which are turned into local times here.
 */
#include "core/records.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <cstdlib>

namespace cl {

void ClearUserStruct(user& u) {
    CL_FN_HERE();
    // Assigning a new value restores the defaults written in the struct, so a member added there
    // is reset without a change here.
    u = user{};
}

void ClearUGroupStruct(ugroup& g) {
    CL_FN_HERE();
    g = ugroup{};
}

void ClearGroupStruct(group& g, bool) {
    CL_FN_HERE();
    g = group{};
}

void ClearMessageStructP(message& m) {
    CL_FN_HERE();
    m = message{};
}

void ClearMessageStruct(message& m) {
    CL_FN_HERE();
    ClearMessageStructP(m);
}

bool SameUser(const user& a, const user& b) {
    CL_FN_HERE();
    // The kind is compared first, because a user and a group with equal numbers are still
    // different.
    if (a.is_user_group != b.is_user_group || a.is_group != b.is_group) return false;
    // Addresses decide only when both sides are e-mail users. With uid 5 against -3 the numbers
    // are compared and the answer is false.
    if (a.uid != kEmailUid || b.uid != kEmailUid) return a.hid == b.hid && a.uid == b.uid;
    // The address may stand in display or in email, so all four pairings are tried; an email field
    // takes part only when it is filled.
    if (LibEmailCompare(a.display, b.display)) return true;
    if (!b.email.empty() && LibEmailCompare(a.display, b.email)) return true;
    if (!a.email.empty() && LibEmailCompare(a.email, b.display)) return true;
    return !a.email.empty() && !b.email.empty() && LibEmailCompare(a.email, b.email);
}

bool SameUserListed(const user& a, const user& listed) {
    CL_FN_HERE();
    if (a.is_user_group != listed.is_user_group || a.is_group != listed.is_group) return false;
    if (a.uid != kEmailUid || listed.uid != kEmailUid) return a.hid == listed.hid && a.uid == listed.uid;
    const std::string& x = a.global_user_name.empty() ? a.email : a.global_user_name;
    const std::string& y = listed.global_user_name.empty() ? listed.email : listed.global_user_name;
    // Two records that both lack a name and an address do not match; display is not consulted
    // here.
    return !x.empty() && !y.empty() && LibEmailCompare(x, y);
}

// Each call takes the next field off rest, so the order of the statements is the order of the
// fields, and moving one shifts the meaning of those after it.
user FriendFromData(const std::string& data, std::int64_t now) {
    CL_FN_HERE();
    std::string rest = data;
    user u;
    // A field that is not a number (or is missing) takes the default given.
    auto number = [&rest](int fallback) {
        // Must be tested before the read, which consumes the field. A field that really holds -1
        // also takes the fallback.
        bool present = !rest.empty();
        int v = NextIntValueFrom(rest);
        return present && v != -1 ? v : fallback;
    };
    u.hid = NextIntValueFrom(rest);
    u.uid = NextIntValueFrom(rest);
    u.state = number(0);
    u.online_ago = number(-1);
    // The report's arrival, whatever its value: the online-ago counts on from here.
    u.state_time = u.received_time = now;
    u.display = NextValueFrom(rest);
    u.state_message = NextValueFrom(rest);
    u.user_name = NextValueFrom(rest);
    u.email = NextValueFrom(rest);
    // E-mail users, with uid -3, keep an empty global name, so SameUserListed falls back to their
    // email.
    if (u.uid > 0) u.global_user_name = u.email;
    u.hot_key = number(0);
    u.tell_online = NextIntValueFrom(rest) > 0;
    u.tell_offline = NextIntValueFrom(rest) > 0;
    int contacted = rest.empty() ? -1 : NextIntValueFrom(rest);
    u.contacted_ago = contacted >= 0 ? contacted : 0;
    // Zero or more means an age, and the arrival time is stored. Negative codes are stored with
    // the sign turned: -2 becomes 2 (never) and -3 becomes 3 (always); a missing field counts as
    // -1 and becomes 1.
    u.contacted = contacted >= 0 ? now : -static_cast<std::int64_t>(contacted);
    NextValueFrom(rest);  // read and not used
    return u;
}

ugroup UgroupFromItem(const std::string& item) {
    CL_FN_HERE();
    std::string hid, ugid, receive, can_change_receive, can_send, is_public, name;
    Parse(item, hid, ugid, receive, can_change_receive, can_send, is_public, name);
    auto num = [](const std::string& s) {
        int v = WholeNumber(s);
        // Tells a real "-1" from the -1 that marks text which is no number: "7" gives 7, "-1"
        // gives -1 and "x" gives 0.
        return v == -1 && s != "-1" ? 0 : v;
    };
    ugroup g;
    g.hid = num(hid);
    g.ugid = num(ugid);
    g.receive = num(receive);
    g.can_change_receive = num(can_change_receive);
    g.can_send = num(can_send);
    g.is_public = num(is_public);
    g.name = name;
    return g;
}

ugroup UgroupFromUser(const user& u) {
    CL_FN_HERE();
    ugroup g;
    g.hid = u.hid;
    g.ugid = u.uid;
    g.name = u.display;
    // A user record carries no group rights, so all four are taken as granted.
    g.can_send = g.receive = g.can_change_receive = g.is_public = 1;
    return g;
}

user UserFromUgroup(const ugroup& g) {
    CL_FN_HERE();
    user u = MakeUser(g.hid, g.ugid, g.name);
    // The rights are lost on this way back; the flag set next keeps the record from matching a
    // plain user with the same numbers.
    u.is_user_group = true;
    return u;
}

group GroupFromData(const std::string& data, std::int64_t now) {
    CL_FN_HERE();
    std::string f[14];
    Parse(data, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
    // The tenth output keeps the rest: can_modify_group and what follows.
    std::string tail = f[9];
    Parse(tail, f[9], f[10], f[11], f[12], f[13]);
    auto flag = [](const std::string& s) { return s == "1"; };
    group g;
    g.is_chat = flag(f[0]);
    g.hid = std::atoi(f[1].c_str());
    g.gid = std::atoi(f[2].c_str());
    g.email_notify = flag(f[3]);
    g.is_encrypted = flag(f[4]);
    g.message_notify = flag(f[5]);
    g.auto_open = flag(f[6]);
    long long ago = std::atoll(f[7].c_str());
    // With now 1000, an age of 30 gives 970; an age of 0 or an unreadable one gives 0, not the
    // current time.
    g.last_post = ago ? now - ago : 0;
    g.can_modify_members = flag(f[8]);
    g.can_modify_group = flag(f[9]);
    g.total_items = f[10];
    g.new_items = f[11];
    g.users_present = f[12];
    g.title = f[13];
    return g;
}

user ParseUser(const std::string& text) {
    CL_FN_HERE();
    user u;
    std::string hid, uid, display;
    Parse(text, hid, uid, display);
    // Unlike in UgroupFromItem, a -1 for text that is no number stays in the record.
    u.hid = WholeNumber(hid);
    u.uid = WholeNumber(uid);
    u.display = display.empty() ? alang_get("Unknown") : display;
    return u;
}

user ParseUserWithUserName(const std::string& text) {
    CL_FN_HERE();
    user u;
    std::string rest = text;
    u.hid = NextIntValueFrom(rest);
    u.uid = NextIntValueFrom(rest);
    u.global_user_name = NextValueFrom(rest);
    std::string display = NextValueFrom(rest);
    u.display = display.empty() ? alang_get("Unknown") : display;
    return u;
}

user ParseUinfo(const std::string& text) {
    CL_FN_HERE();
    LogInfo("Tokenize(%s)", text.c_str());
    user u;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        std::string item = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // After the last item start goes one past the end, which stops the loop; an empty text
        // makes one pass and adds nothing.
        start = bar == std::string::npos ? text.size() + 1 : bar + 1;
        size_t c1 = item.find(':');
        if (c1 == std::string::npos) continue;
        size_t c2 = item.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        std::string key = item.substr(0, c1);
        std::string caption = item.substr(c1 + 1, c2 - c1 - 1);
        // Only the first two colons split an item, so "user_id:ID:3:17" has the value "3:17",
        // giving hid 3 and uid 17. Decoding comes after the splitting, so a separator that it
        // produces stays part of the value.
        std::string value = TplUnencode(item.substr(c2 + 1));
        if (key.empty() || caption.empty() || value.empty()) continue;
        // Every complete item is kept for display, including keys not known below and a user_id
        // without a colon.
        u.details.push_back(Pair{caption, value, key});
        LogInfo("adding (%s) (%s)", caption.c_str(), value.c_str());
        if (key == "user_id") {
            size_t colon = value.find(':');
            if (colon == std::string::npos) continue;
            std::string h = value.substr(0, colon), i = value.substr(colon + 1);
            LogInfo("v=[%s] [%s] [%s]", value.c_str(), h.c_str(), i.c_str());
            int hid = WholeNumber(h), uid = WholeNumber(i);
            u.hid = hid == -1 && h != "-1" ? 0 : hid;
            u.uid = uid == -1 && i != "-1" ? 0 : uid;
            LogInfo("set hid=%d uid=%d", u.hid, u.uid);
        } else if (key == "user") {
            u.user_name = value;
            // Both this key and global_user_name set the global name, so whichever comes later in
            // the text wins.
            u.global_user_name = value;
        } else if (key == "global_user_name") {
            u.global_user_name = value;
        } else if (key == "display") {
            u.display = value;
        } else if (key == "email") {
            u.email = value;
        } else if (key == "name") {
            u.full_name = value;
        } else if (key == "status") {
            u.status = value;
        }
    }
    return u;
}

user MakeUser(int hid, int uid, const std::string& display) {
    CL_FN_HERE();
    user u;
    u.hid = hid;
    u.uid = uid;
    u.display = display;
    return u;
}

}  // namespace cl
