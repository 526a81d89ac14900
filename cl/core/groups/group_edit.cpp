/*
 * Translates group settings between the editor's structures and the server's named request and
 * reply items. Tables pair each flag's name with its member, so saving and loading run as loops
 * over them instead of a branch per flag. Saving picks the table for the group's kind, while
 * loading reads the flags of both kinds from any reply. Small helpers turn number texts and the
 * ratings setting into values the editor can use.
 */
#include "core/group_edit.h"

#include "core/args.h"
#include "core/reply.h"

#include <charconv>

namespace cl {

namespace {

// The pointer to member lets one loop reach any flag as flags.*field, for reading and writing
// alike.
struct flag_name {
    const char* name;
    bool group_flags::*field;
};

// The orders the server reads them in, per kind.
constexpr flag_name kChatFlags[] = {
    {"isprivate", &group_flags::isprivate},     {"isworld", &group_flags::isworld},
    {"ispersistent", &group_flags::ispersistent}, {"defaultpost", &group_flags::defaultpost},
    {"isautosub", &group_flags::isautosub},     {"is_auto_open", &group_flags::is_auto_open},
    {"ismoderated", &group_flags::ismoderated}, {"isencrypted", &group_flags::isencrypted},
};
// This table serves both saving and loading, so a flag added here takes part in both; its position
// sets where it appears in the request.
constexpr flag_name kDiscussionFlags[] = {
    {"isprivate", &group_flags::isprivate},     {"ismoderated", &group_flags::ismoderated},
    {"isworld", &group_flags::isworld},         {"ismusic", &group_flags::ismusic},
    {"iscomputers", &group_flags::iscomputers}, {"isscience", &group_flags::isscience},
    {"isfilm", &group_flags::isfilm},           {"issocial", &group_flags::issocial},
    {"issports", &group_flags::issports},       {"ispull", &group_flags::ispull},
    {"isratings", &group_flags::isratings},     {"ispullonly", &group_flags::ispullonly},
    {"isnntp", &group_flags::isnntp},           {"defaultpost", &group_flags::defaultpost},
    {"isautosub", &group_flags::isautosub},     {"is_auto_open", &group_flags::is_auto_open},
};
// Holds the chat flags that kDiscussionFlags lacks. Together the two tables cover every member of
// group_flags, which loading relies on; a new chat flag listed only in kChatFlags would be saved
// but not loaded.
constexpr flag_name kOnlyChatFlags[] = {
    {"ispersistent", &group_flags::ispersistent},
    {"isencrypted", &group_flags::isencrypted},
};

// The whole text must be a number that fits an int: "12" gives 12, while "", "12a", " 12" and an
// overflowing value give the fallback. A leading minus is accepted, a leading plus is not.
int DecimalOr(const std::string& text, int fallback) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return (ec == std::errc() && p == end && !text.empty()) ? value : fallback;
}

}  // namespace

std::string CreateGroupLoadArgs(int gid, bool is_chat) {
    std::string args;
    AddArgs(args, "gid", gid);
    AddArgs(args, is_chat ? "cmd_chat_config" : "cmd_group_mod");
    return args;
}

std::string CreateGroupSaveArgs(const group_edit_form& f) {
    std::string args;
    if (f.hid >= 0) AddArgs(args, "hid", f.hid);
    if (f.gid >= 0) AddArgs(args, "gid", f.gid);
    if (f.is_chat) {
        AddArgs(args, "r_newchat", "true");
        AddArgs(args, "title", f.title);
        for (const flag_name& n : kChatFlags)
            if (f.flags.*n.field) AddArgs(args, n.name, "on");
    } else {
        AddArgs(args, "r_newgroup");
        AddArgs(args, "days", f.days);
        for (const flag_name& n : kDiscussionFlags)
            if (f.flags.*n.field) AddArgs(args, n.name, "ON");
        AddArgs(args, "title", f.title);
        AddArgs(args, "usenet", f.usenet);
    }
    AddArgs(args, "intro", f.intro);
    AddArgs(args, "is_ugroup", "true");
    AddArgs(args, "ugroup", f.ugroup);
    return args;
}

std::string DeleteGroupArgs(int gid) {
    std::string args;
    AddArgs(args, "r_delete_group");
    AddArgs(args, "gid", gid);
    return args;
}

group_load_reply ParseGroupLoadReply(const std::string& body) {
    group_load_reply r;
    r.intro = GetItem(body, "intro");
    r.ugroup = GetItem(body, "ugroup");
    r.title = GetItem(body, "title");
    r.usenet = GetItem(body, "usenet");
    r.hid = DecimalOr(GetItem(body, "hid"), -1);
    // An empty item leaves the optional unset, so the caller can tell "not given" from a value.
    // The text is kept unparsed.
    if (std::string days = GetItem(body, "days"); !days.empty()) r.days = days;
    // Only emptiness is tested, so even a value of "0" counts as set.
    auto set = [&body](const char* name) { return !GetItem(body, name).empty(); };
    for (const flag_name& n : kDiscussionFlags) r.flags.*n.field = set(n.name);
    for (const flag_name& n : kOnlyChatFlags) r.flags.*n.field = set(n.name);
    r.can_usenet = set("can_usenet");
    r.can_pull = set("can_pull");
    r.can_nntp_listen = set("can_nntp_listen");
    r.ini_ratings = DecimalOr(GetItem(body, "ini_ratings"), 0);
    return r;
}

ratings_box RatingsBox(int ini_ratings, bool isratings) {
    // Only setting 2 lets the group's own choice through. Otherwise the box is locked and
    // isratings is ignored: setting 1 with isratings false still shows it ticked.
    if (ini_ratings == 2) return {true, isratings};
    return {false, ini_ratings == 1};
}

std::optional<int> DaysValue(const std::string& text) {
    // The fallback 0 fails the test below, so unreadable, overflowing, zero and negative input
    // share one refusal: "30" gives 30, "30d" and "-5" give none.
    const int days = DecimalOr(text, 0);
    if (days <= 0) return std::nullopt;
    return days;
}

}  // namespace cl
