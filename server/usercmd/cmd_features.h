// Which parts of the web interface a user wants to see (instant messages,
// discussion groups, chat rooms): three preferences shown as one selector of
// seven combinations and carried to the browser in the cookie SHOW_FEATURES.
// A feature the server switches off or the user may not use counts as not wished.
#pragma once

// The selector (0..6) for three wishes of user uid of this server (uid -4: as for the Guest account).
int user_tpl_set_show_features_get(int uid, int use_messages, int use_discussions, int use_chat);
// Page value "show_features_N" = "selected" for the user's current choice.
void user_tpl_set_show_features(int uid);
// Applies the selector of the submitted form (show_features, or the three
// check boxes with their is_ fields) to the user's preferences and the cookie.
void user_set_show_features(int hid, int uid);
