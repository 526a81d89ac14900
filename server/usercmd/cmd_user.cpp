#include "cmd_user.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_prefs.h"
#include "emsg.h"
#include "friends.h"
#include "user_login.h"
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
    // Asked of every request of a user: the form's names tell first whether it sets any.
    if (!form_names_prefixed(prefix)) return;
    std::vector<std::pair<std::string, std::string>> sets;
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (!strncmp(name, prefix, len)) sets.emplace_back(name + len, value ? value : "");
    // Only a posted form of the user's own session changes preferences this way:
    // a link, an image or another site's page cannot. Asked only when one
    // would change: it walks the form again.
    if (sets.empty() || !cmd_prefs_request_trusted()) return;
    std::string v;
    for (const auto& [pref, text] : sets)
        if (cmd_pref_outside_value(user_pref_name_index(pref.c_str()), text.c_str(), &v))
            user_value_set(cur_uid, pref.c_str(), v.c_str());
}


int cmd_online_ago_real(const uinfo* u) {
    if (!u) return -1;
    int64_t at = uinfo_geti(u, field_last_online_real);
    if (!at) at = uinfo_geti(u, field_last_online);
    if (at < 1) return 0;
    int64_t ago = time_now() - at;
    return ago < 1 ? 1 : static_cast<int>(ago);
}
