// User groups as recipients: the recipient filters by online state (names
// kept per language), the send and membership tests, and the group search.
//
// Filters: 0 all, 1 online, 2 online and idle, 3 idle, 4 idle and offline,
// 5 offline. "Online now" and unknown states pass filter 0 only.
// Texts handed out by ugroup_filter, ugroup_filter_options and the display
// functions live in module buffers, valid until the same function runs again.
#pragma once

struct ugroup;
struct user_list;

constexpr int UGROUP_NUM_FILTERS = 6;
constexpr int UGROUP_FILTER_SLOTS = 10; // per language: the names, then an empty text
constexpr int UGROUP_SEARCH_WORDS = 50;

// ---- Filters ----

// (ugroup_create_filters, declared with the store, rebuilds the names of every language.)
void ugroup_create_filters2(int lang); // the names of the current language into slot lang
void ugroup_free_filters();
void ugroup_free_filters2(int lang);
int ugroup_num_filters();   // 6 once built, else 0
int ugroup_num_filter_languages();
const char* ugroup_filter(int filter); // clamped into 0..5; the current language
int ugroup_state_filter_match(int state, int filter);
// The client: the names joined by ","; a browser: one option per filter, selected marked.
const char* ugroup_filter_options(int for_client, int selected);
const char* ugroup_display(int ugid);                    // the local group's name, or ""
const char* ugroup_display3(const char* name, int filter); // "name (filter)" unless filter 0
const char* ugroup_display2(int ugid, int filter);

// ---- Tests ----

int ugroup_can_send_to(int ugid, int hid, int uid);
// (ugroup_is_member is declared with the store.)
// The first entry of the local user's own list named exactly name that he
// can see; 1 with its host id and group id stored.
int user_ugroup_lookup(int uid, const char* name, int* hid, int* ugid);

// ---- Search ----

// Walks the index from its newest group: mode 0 findable groups, 1 every
// group, 2 groups without a creator or made by an administrator, 3 public
// groups and those of mode 2. One walk at a time.
ugroup* ugroup_find_start(int mode, ugroup* g);
ugroup* ugroup_find_next(int mode, ugroup* g);
// No words match every group; a word fits by its value as the group id or
// as a part of the name in any case; match_all asks every word to fit.
int ugroup_match(const char* const* words, int n, int match_all, const char* name, int id);
// The user's own groups he may find, then (unless members_only) the groups of
// the walk for mode that are not in his list; skip results are dropped, at
// most max kept, and *more set when one more exists. The list is the
// caller's (user_friends_free).
user_list* ugroup_do_search(const char* words, int match_all, int uid, int members_only, int mode, int skip, int max,
                            int* more);
