/*
 * Works out what the friend editor does with its two boxes, builds the cmd_set_friend request, and
 * turns the server's reply and friend lines back into user records. No state is kept here and the
 * list of friends is not touched: every function works on its arguments and returns a new value.
 * The steps of one save fit together as CheckFriendSave, SetFriendArgs with the entry as it was,
 * then FriendFromSaveReply on that same entry.
 */
#include "core/friend_edit.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/times.h"
#include "core/trace.h"

#include <cstdlib>

namespace cl {

namespace {
// A number of a reply item or line value; the fallback when it is missing or not a number.
int NumberOr(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // A leading number is enough: "12abc" gives 12, while "abc" leaves end at the start and gives
    // the fallback.
    return end == text.c_str() ? fallback : static_cast<int>(n);
}
}  // namespace

std::string FriendIdentityText(const user& f) {
    if (!f.global_user_name.empty()) return f.global_user_name;
    if (!f.user_name.empty()) return f.user_name;
    if (f.uid == kEmailUid) return f.email;
    if (f.hid != 0 || f.uid != 0) return std::to_string(f.hid) + ":" + std::to_string(f.uid);
    return "";
}

friend_save_check CheckFriendSave(const std::string& display, const std::string& identity_box) {
    CL_FN_HERE();
    friend_save_check r;
    const std::string identity = identity_box.substr(0, 998);
    if (!identity.empty() && identity[0] == '@') {
        r.action = friend_save_check::kRefuse;
        r.status = alang_get("You must specify a valid user name. It can not begin with @");
        return r;
    }
    // "Name <address>" becomes the address; the user confirms it with a second OK.
    size_t lt = identity.find('<');
    // The ">" counts only after the "<", and something must stand between them. In "Ann
    // <ann@host>" lt is 4 and gt is 13, so 8 characters from position 5 are taken: "ann@host".
    size_t gt = lt == std::string::npos ? std::string::npos : identity.find('>', lt);
    if (identity.find('@') != std::string::npos && gt != std::string::npos && gt > lt + 1) {
        r.action = friend_save_check::kReplace;
        r.identity = identity.substr(lt + 1, gt - lt - 1);
        return r;
    }
    // Must follow the bracket test, which would otherwise see "Ann <ann@host>" already cut down to
    // "Ann".
    size_t blank = identity.find(' ');
    if (blank != std::string::npos) {
        r.action = friend_save_check::kReplace;
        r.identity = identity.substr(0, blank);
        return r;
    }
    if (display.empty() && identity.empty()) {
        r.action = friend_save_check::kRefuse;
        r.status = alang_get("You must specify a valid user name");
        return r;
    }
    // One filled box is enough: the empty one takes the text of the other.
    r.display = display.empty() ? identity : display;
    r.identity = identity.empty() ? display : identity_box;
    return r;
}

std::string SetFriendArgs(const user& f, const std::string& new_email, const std::string& new_display, int hot_key,
                          bool tell_online, bool tell_offline) {
    std::string args;
    AddArgs(args, "cmd", "cmd_set_friend");
    AddArgs(args, "hid", f.hid);
    AddArgs(args, "uid", f.uid);
    AddArgs(args, "display", f.display);
    AddArgs(args, "email", f.email);
    AddArgs(args, "new_email", new_email);
    AddArgs(args, "new_display", new_display);
    AddArgs(args, "hot_key", hot_key);
    if (tell_online) AddArgs(args, "online_tell", "1");
    if (tell_offline) AddArgs(args, "offline_tell", "1");
    return args;
}

user FriendFromSaveReply(const user& f, const std::string& reply) {
    CL_FN_HERE();
    user u = f;
    u.user_name = GetItem(reply, "username");
    u.display = GetItem(reply, "display");
    u.email = GetItem(reply, "email");
    // FriendIdentityText looks at the global user name first, so after a save it gives the reply's
    // e-mail text.
    u.global_user_name = u.email;
    // An id missing from the reply becomes -1; the edited entry's old id is not kept.
    u.hid = NumberOr(GetItem(reply, "hid"), -1);
    u.uid = NumberOr(GetItem(reply, "uid"), -1);
    u.state = NumberOr(GetItem(reply, "state"), 0);
    return u;
}

user ParseFriendMessage(const std::string& line, std::int64_t now) {
    CL_FN_HERE();
    LogDebug("ParseFriendMessage(%s)", line.c_str());
    std::string rest = line;
    user u;
    // Each call takes one value off the front of rest, so the order of these lines is the field
    // order of the message and must not change.
    u.state = NumberOr(NextValueFrom(rest), 0);
    u.hid = NumberOr(NextValueFrom(rest), -1);
    u.uid = NumberOr(NextValueFrom(rest), -1);
    u.online_ago = NumberOr(NextValueFrom(rest), -1);
    u.display = NextValueFrom(rest);
    u.state_message = NextValueFrom(rest);
    u.global_user_name = NextValueFrom(rest);
    // online_ago is an age at the moment of receipt; later ages add the time passed since these
    // two clocks.
    u.state_time = u.received_time = now;
    LogDebug("ParseFriendMessage()=%d", u.state);
    return u;
}

user ParseFriendMessage(const std::string& line) { return ParseFriendMessage(line, ClientNow()); }

}  // namespace cl
