/*
 * Translates between three yes/no wishes, one selector number and the stored preferences. To show
 * a page, user_tpl_set_show_features loads the preferences and user_tpl_set_show_features_get
 * masks them with the user's rights before choosing a number. To save, user_set_show_features
 * takes the wishes from the number or from check boxes, sets the cookie, and then stores the
 * preferences the user has rights to. In both directions user_prefs_get must come before
 * preferences are read or set.
 */
#include "cmd_features.h"

#include "cgilib.h"
#include "cmd.h"
#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"
#include "user_restrict.h"

#include <string>

namespace {

struct feature_wish {
    int messages, discussions, chat;
};

// Selector value -> wishes; every other number hides all three.
constexpr feature_wish selector_table[] = {
    {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
};
constexpr int selector_count = sizeof selector_table / sizeof selector_table[0];
// The value that hides all three, sent in place of any other number outside the table.
constexpr int selector_none = 7;

// 4 gives {0, 1, 1}, discussions and chat without messages; -1 or 7 lies outside the table and
// gives three zeros.
feature_wish wishes_of(int value) {
    if (value < 0 || value >= selector_count) return {0, 0, 0};
    return selector_table[value];
}

feature_wish allowed_for(const uinfo* u) {
    return {user_can_use_instant_messages(u) ? 1 : 0, user_can_use_discussions(u) ? 1 : 0,
            user_can_use_chat_rooms(u) ? 1 : 0};
}

const uinfo* record_for(int uid) {
    if (uid == USER_PREFS_DEFAULTS_UID) return uinfo_find_name(host_id(), "Guest", 0);
    return uinfo_find(host_id(), uid, 0);
}

} // namespace

int user_tpl_set_show_features_get(int uid, int use_messages, int use_discussions, int use_chat) {
    const uinfo* u = record_for(uid);
    const feature_wish ok = u ? allowed_for(u) : allowed_for(nullptr);
    const int m = use_messages && ok.messages, d = use_discussions && ok.discussions, c = use_chat && ok.chat;
    const int wished = m + d + c;
    if (wished == 1) return m ? 1 : d ? 2 : 3;
    // Two wishes get a number of their own only when all three features are allowed: messages
    // missing is 4, discussions missing 5, chat missing 6. If the third feature is not allowed,
    // the two are everything the user can have, so the result is 0.
    if (wished == 2 && ok.messages && ok.discussions && ok.chat) return !m ? 4 : !d ? 5 : 6;
    return 0;
}

void user_tpl_set_show_features(int uid) {
    user_prefs_get(uid);
    const int value = user_tpl_set_show_features_get(uid, user_pref_true("use_instant_messages"),
                                                     user_pref_true("use_discussions"),
                                                     user_pref_true("use_chat_rooms"));
    tpl_set(stringf("show_features_%d", value), "selected");
}

void user_set_show_features(int hid, int uid) {
    const uinfo* u = uinfo_find(hid, uid, 0);
    const feature_wish may = u ? allowed_for(u) : feature_wish{0, 0, 0};
    feature_wish want{};
    int cookie = 0;
    if (*form_find("show_features")) {
        // Only the number goes on: the cookie is read back by every page.
        cookie = form_find_int("show_features");
        want = wishes_of(cookie);
        if (cookie < 0 || cookie >= selector_count) cookie = selector_none;
    } else {
        // A browser sends nothing for an unticked box. The is_ fields show that the boxes were on
        // the form; without them nothing was chosen and nothing changes.
        if (!form_value_specified("is_use_instant_messages") && !form_value_specified("is_use_chat_rooms") &&
            !form_value_specified("is_use_discussions"))
            return;
        want = {form_value_specified("use_instant_messages"), form_value_specified("use_discussions"),
                form_value_specified("use_chat_rooms")};
        // record_for searches this server only, so a user of another host is judged by the Guest
        // account's rights.
        cookie = user_tpl_set_show_features_get(hid == host_id() ? uid : USER_PREFS_DEFAULTS_UID, want.messages,
                                                want.discussions, want.chat);
    }
    cmd_set_cookie("SHOW_FEATURES", std::to_string(cookie).c_str());
    dmsg("user_set_show_features(%d,%d) = %d\n", hid, uid, cookie);
    // The cookie is already set, so visitors and users of other hosts keep their choice there
    // without stored preferences.
    if (hid != host_id() || uid <= 0) return;
    // A feature the user may not use keeps what he had chosen before.
    user_prefs_get(uid);
    if (may.messages) user_pref_set("use_instant_messages", want.messages ? "true" : "");
    if (may.discussions) user_pref_set("use_discussions", want.discussions ? "true" : "");
    if (may.chat) user_pref_set("use_chat_rooms", want.chat ? "true" : "");
    if (may.messages || may.discussions || may.chat) user_prefs_save(uid);
}
