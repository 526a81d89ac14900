#include "core/user_search.h"

#include "core/address.h"
#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"
#include "core/startconfig.h"
#include "core/text.h"

namespace cl {

namespace {
// The server's sort keys of the columns: display name 0, user name 1, full
// name 2, state 3, host id then user id 4.
constexpr int kColumnKey[5] = {0, 2, 1, 4, 3};
}  // namespace

int UserSearchSortBy(int sort_order) {
    const int column = sort_order / 2, direction = sort_order % 2;
    if (column < 0 || column > 4 || direction < 0) return UserSearchSortBy(kUserSearchDefaultSort);
    return 2 * kColumnKey[column] + direction;
}

int SortOrderAfterClick(int sort_order, int section) {
    if (section < 0 || section > 4) return sort_order;  // no column of the header: no order to ask for
    if (section == sort_order / 2) return sort_order % 2 == 0 ? sort_order + 1 : sort_order - 1;
    return section * 2;
}

int SortArrowOf(int sort_order, int section) {
    if (section != sort_order / 2) return 0;
    return sort_order % 2 == 0 ? 2 : 1;
}

std::string UserSearchArgs(const user_search_form& form, bool online, int sort_order, int from) {
    std::string args;
    AddArgs(args, "r_search_user", "Submit");
    if (online) {
        AddArgs(args, "age_to", "999");
    } else {
        AddArgs(args, "search_for", form.search_for);
        AddArgs(args, "age_from", form.age_from);
        AddArgs(args, "age_to", form.age_to);
        AddArgs(args, "gender", form.gender < 0 ? 0 : form.gender);
        AddArgs(args, "ismatchall", "ON");
    }
    AddArgs(args, "sort_by", UserSearchSortBy(sort_order));
    if (online || form.is_local) AddArgs(args, "islocal", "ON");
    if (online || form.is_online_only) AddArgs(args, "is_online_only", "ON");
    AddArgs(args, "second_search", "true");
    AddArgs(args, "from", from);
    return args;
}

std::string UserSearchItemText(const user& u) {
    std::string text = u.display;
    if (!u.full_name.empty() && u.full_name != u.display) text += " (" + u.full_name + ")";
    const std::string global = GetGlobalUserName(u);
    if (global != u.display) text += " (" + global + ")";
    return text;
}

std::string UserSearchIdText(const user& u, bool linked) {
    if (!linked) return std::to_string(u.uid);
    return std::to_string(u.hid) + ":" + std::to_string(u.uid);
}

user_search_reply ReadUserSearchReply(const std::string& body) {
    user_search_reply r;
    std::string rest = body, name, value;
    while (NextLine(rest, name, value)) {
        r.log.push_back("Got [" + name + "]=[" + value + "]");
        if (name == "user_details") {
            user u = ParseUinfo(value);
            r.items.push_back(UserSearchItemText(u));
            r.users.push_back(std::move(u));
        } else if (name == "ismore") {
            r.more = true;
        } else if (name == "tot_results") {
            r.total = value;
        } else if (name == "error") {
            r.errors.push_back(value);
        }
    }
    return r;
}

std::string UserSearchResultCaption(bool online, bool more_enabled, int count, const std::string& total) {
    if (online && more_enabled) return LangAnsiStringf("Online Users (%d out of a total of %s)", count, total.c_str());
    if (online) return LangAnsiStringf("Online Users (%d total)", count);
    return LangAnsiStringf("Search Results (%d out of a total of %s)", count, total.c_str());
}

user_search_captions UserSearchCaptions(bool invite_mode, bool online, SearchTarget target,
                                        const std::string& target_name) {
    const std::string friends = alang_get("Add Selected Users to Friends");
    if (invite_mode) return {LangAnsiStringf("Invite user to join %s", CProgramName()), ""};
    if (online) return {alang_get("Online Users"), friends};
    std::string name = target_name;
    switch (target) {
        case SearchTarget::user_action:
            name = alang_get("message recipients");
            [[fallthrough]];
        case SearchTarget::members:
        case SearchTarget::ugroup:
            return {LangAnsiStringf("Add Users to %s", name.c_str()),
                    LangAnsiStringf("Add Selected Users to %s", name.c_str())};
        case SearchTarget::none:
            break;
    }
    return {alang_get("Search for Users"), friends};
}

std::string FriendsAddArgs(const std::vector<user>& users) {
    std::string args;
    AddArgs(args, "cmd", "r_friends_add");
    for (std::size_t n = 0; n < users.size(); n++) {
        const std::string i = std::to_string(n);
        const user& u = users[n];
        AddArgs(args, "c_i_" + i, i);
        AddArgs(args, "c_hid_" + i, u.hid);
        AddArgs(args, "c_uid_" + i, u.uid);
        AddArgs(args, "c_display_" + i, u.display);
        AddArgs(args, "c_uname_" + i, GetGlobalUserName(u));
    }
    return args;
}

std::string InviteFirstPageArgs(const invite_first_page& p) {
    std::string args;
    AddArgs(args, "invite_name", p.name);
    AddArgs(args, "invite_email", p.email);
    const std::pair<const char*, bool> flags[] = {
        {"invite_attach_client", p.attach_client}, {"invite_create_account", p.create_account},
        {"invite_my_friends", p.my_friends},       {"invite_their_friends", p.their_friends},
        {"invite_set_user", p.set_user},           {"invite_set_pass", p.set_pass},
    };
    for (const auto& [name, on] : flags)
        if (on) AddArgs(args, name, "true");
    AddArgs(args, "invite_user_name", p.user_name);
    AddArgs(args, "r_invite_user", "r_invite_user");
    return args;
}

std::string InviteSendArgs(const std::string& to, const std::string& from, const std::string& subject,
                           const std::string& message, const std::string& code) {
    std::string args;
    AddArgs(args, "invite_email_to", to);
    AddArgs(args, "invite_email_from", from);
    AddArgs(args, "invite_email_subject", subject);
    AddArgs(args, "invite_email_message", message);
    AddArgs(args, "invite_code", code);
    AddArgs(args, "r_invite_user_send_email", "true");
    return args;
}

}  // namespace cl
