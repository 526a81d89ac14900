#include "cmd_user.h"
#include "cgilib.h"
#include "cmd.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

void cmd_nocmd(chan* c) { cmd_request_error(c); }

void cmd_user_check_input_vars() {
    if (!cur_local || cur_uid <= 0) return;
    constexpr const char prefix[] = "set_user_pref_";
    constexpr size_t len = sizeof(prefix) - 1;
    // Query values first, then form values, so that the form's value of a name stays.
    std::vector<std::pair<std::string, std::string>> sets;
    const char *name = nullptr, *value = nullptr;
    query_get_pair_init();
    while (query_get_next_pair_fast(&name, &value))
        if (!strncmp(name, prefix, len)) sets.emplace_back(name + len, value ? value : "");
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (!strncmp(name, prefix, len)) sets.emplace_back(name + len, value ? value : "");
    // Internal values are the server's own counters (such as the user groups he
    // owns, which a limit is held against): a request does not set them.
    for (const auto& [pref, v] : sets) {
        const int n = user_pref_name_index(pref.c_str());
        if (n >= 0 && user_pref_type(n) == PREF_INTERNAL) continue;
        user_value_set(cur_uid, pref.c_str(), v.c_str());
    }
}

int cmd_can_create_account(chan*, char* why) {
    if (why) why[0] = 0;
    return 0;
}

void user_tpl_set_show_features(int) {}

const char* state_text(int, const uinfo*) { return ""; }

int cmd_online_ago_real(const uinfo* u) {
    if (!u) return -1;
    int64_t at = uinfo_geti(u, field_last_online_real);
    if (!at) at = uinfo_geti(u, field_last_online);
    if (at < 1) return 0;
    int64_t ago = time_now() - at;
    return ago < 1 ? 1 : static_cast<int>(ago);
}

void cmd_tpl_set_user_details3(const char*, const uinfo*, int, int) {}

void user_set_show_features(int, int) {}

void cmd_user_setup_data() {}

int cmd_send_friends_push(chan*, int, int, const char*, const char*, int, int, const char*) { return 0; }

const char* cmd_friend_msg(int, int, const char*, const char*, int, int, const char*, int) { return ""; }

const char* cmd_friend_alt_uid_str(const user_list*) { return ""; }
