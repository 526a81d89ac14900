/*
 * Keeps the recipient filter names for each language, tests who may send to or belongs to a group,
 * and runs the group search. Names are built per language into one shared table; a language with
 * none built gets fresh translations instead. The membership tests load the group's member list,
 * read the answer from it and free it before returning. A search goes through the user's own list
 * first and the group index second, both filling one page of results. The index walk keeps its
 * place in a single module variable, so ugroup_find_start must come first and walks cannot be
 * interleaved.
 */
#include "ugroup_filter.h"

#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "timer.h"
#include "ugroup.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEXT_MAX = 4999;
constexpr int WORDS_TEXT_MAX = 4995;

// The position here is the filter number and the English text is the key given to lang_get, so
// neither can be changed on its own.
const char* const filter_english[UGROUP_NUM_FILTERS] = {
    "All Recipients",  "Online Recipients",         "Online & Idle Recipients",
    "Idle Recipients", "Idle & Offline Recipients", "Offline Recipients"};

char* filter_names[LANG_MAX][UGROUP_FILTER_SLOTS];
int num_filters = 0;
int num_filter_langs = 0;

ugindex* search_index = nullptr;

int clamp_filter(int filter) {
    if (filter < 0) return 0;
    if (filter >= UGROUP_NUM_FILTERS) return UGROUP_NUM_FILTERS - 1;
    return filter;
}

// The names of the current language; looked up afresh when that language
// has none built (before the start-up build, or a language added since).
const char* const* current_names() {
    int n = lang_current_num();
    if (n >= 0 && n < num_filter_langs && filter_names[n][0]) return filter_names[n];
    static const char* looked_up[UGROUP_FILTER_SLOTS];
    for (int i = 0; i < UGROUP_NUM_FILTERS; i++) looked_up[i] = lang_get(filter_english[i]);
    looked_up[UGROUP_NUM_FILTERS] = "";
    return looked_up;
}

bool has_bit(int flags, int bit) { return ugroup_flag(flags, bit) != 0; }

// Paging over both passes of a search: false once the page is full.
bool page_take(user_list** head, user_list** tail, user_list* e, int* skip, int* max, int* more) {
    // An entry is either linked into the page or freed here, so the caller must not touch it
    // afterwards. With skip 20 and max 10, matches 1 to 20 are dropped, 21 to 30 are kept, and
    // match 31 only sets more and ends the search.
    if (*skip > 0) {
        (*skip)--;
        user_friends_free(e);
        return true;
    }
    if (*max <= 0) {
        *more = 1;
        user_friends_free(e);
        return false;
    }
    (*max)--;
    if (*tail) (*tail)->next = e;
    else *head = e;
    *tail = e;
    return true;
}

} // namespace

// ---- Filters ----

void ugroup_create_filters() {
    ugroup_free_filters();
    lang_for_each(ugroup_create_filters2);
}

void ugroup_create_filters2(int lang) {
    if (lang < 0 || lang >= LANG_MAX) return;
    ugroup_free_filters2(lang);
    for (int i = 0; i < UGROUP_NUM_FILTERS; i++) filter_names[lang][i] = d_strdup(lang_get(filter_english[i]));
    filter_names[lang][UGROUP_NUM_FILTERS] = d_strdup("");
    num_filters = UGROUP_NUM_FILTERS;
    // The count follows the slot filled last, so slots have to be filled in rising order for
    // current_names to reach them all.
    num_filter_langs = lang + 1;
}

void ugroup_free_filters2(int lang) {
    if (lang < 0 || lang >= LANG_MAX) return;
    // Looping by reference clears the slot itself, so a repeated call frees nothing twice and
    // current_names sees the language as unbuilt.
    for (char*& name : filter_names[lang]) {
        if (name) d_free(name);
        name = nullptr;
    }
}

void ugroup_free_filters() {
    for (int n = 0; n < LANG_MAX; n++) ugroup_free_filters2(n);
    num_filters = 0;
    num_filter_langs = 0;
}

int ugroup_num_filters() { return num_filters; }
int ugroup_num_filter_languages() { return num_filter_langs; }

const char* ugroup_filter(int filter) { return current_names()[clamp_filter(filter)]; }

// No clamping here, unlike ugroup_filter: number 9 is named "Offline Recipients" there but matches
// no state here.
int ugroup_state_filter_match(int state, int filter) {
    switch (filter) {
    case 0: return 1;
    case 1: return state == USER_STATE_ONLINE;
    case 2: return state == USER_STATE_ONLINE || state == USER_STATE_IDLE;
    case 3: return state == USER_STATE_IDLE;
    case 4: return state == USER_STATE_IDLE || state == USER_STATE_OFFLINE;
    case 5: return state == USER_STATE_OFFLINE;
    default: return 0;
    }
}

const char* ugroup_filter_options(int for_client, int selected) {
    return lib_make_options_list(current_names(), selected, for_client, 1);
}

const char* ugroup_display(int ugid) {
    static char bf[UGROUP_NAME_SIZE];
    ugroup g;
    if (ugroup_get(ugid, &g)) ncpy(bf, g.name, UGROUP_NAME_SIZE - 1);
    else bf[0] = 0;
    return bf;
}

const char* ugroup_display3(const char* name, int filter) {
    static char bf[5000];
    if (filter == 0) ncpy(bf, name, TEXT_MAX);
    else nsprintf(bf, TEXT_MAX, "%s (%s)", name, ugroup_filter(filter));
    return bf;
}

const char* ugroup_display2(int ugid, int filter) { return ugroup_display3(ugroup_display(ugid), filter); }

// ---- Tests ----

int ugroup_can_send_to(int ugid, int hid, int uid) {
    if (ini_true(INI_user_group_all_can_send_to)) return 1;
    umember* list = ugroup_members_get(ugid);
    if (!list) return 0;
    int ok = 0;
    // A member's own flags decide alone; the default entry is not consulted for him even when it
    // would allow more.
    if (const umember* m = ugroup_find_member(list, hid, uid, "")) {
        ok = has_bit(m->flags, UMEMBER_CAN_SEND_TO);
    } else {
        // A non-member gets the rights of the default entry, and only in a group that non-members
        // can find. When no default entry is stored, the one made up has flags 1 (receive only),
        // so the send bit is clear and he is refused.
        ugroup g;
        if (ugroup_get(ugid, &g) && has_bit(g.flags, UGROUP_NON_MEMBERS_CAN_FIND))
            ok = has_bit(umember_default_flags(&g, list), UMEMBER_CAN_SEND_TO);
    }
    umember_list_free(list);
    return ok;
}

int ugroup_is_member(int ugid, int hid, int uid, int receiving) {
    // uid 0 is the default entry of a list, not a user, so it must not count as a member.
    if (uid == 0 || uid == -1) return 0;
    umember* list = ugroup_members_get(ugid);
    int found = 0;
    for (const umember* m = list; m; m = m->next) {
        if (m->uid != uid || m->hid != hid) continue;
        found = receiving ? has_bit(m->flags, UMEMBER_RECEIVE) : 1;
        break;
    }
    umember_list_free(list);
    return found;
}

int user_ugroup_lookup(int uid, const char* name, int* hid, int* ugid) {
    user_list* own = user_ugroups_read(uid);
    int found = 0;
    for (const user_list* e = own; e; e = e->next) {
        // The name is compared with case. When nothing matches, *hid and *ugid are left as they
        // were.
        if (!e->display || strcmp(e->display, name) || !has_bit(e->flags, UMEMBER_CAN_SEE)) continue;
        *hid = e->hid;
        *ugid = e->id;
        found = 1;
        break;
    }
    user_friends_free(own);
    return found;
}

// ---- Search ----

ugroup* ugroup_find_start(int mode, ugroup* g) {
    // The cursor points into the live index, which must stay unchanged until the walk ends.
    search_index = ugindex_get();
    return ugroup_find_next(mode, g);
}

ugroup* ugroup_find_next(int mode, ugroup* g) {
    while (search_index) {
        const ugindex* e = search_index;
        // The cursor moves on before any test, so a skipped group and a returned one both resume
        // at the following entry.
        search_index = e->next;
        // The flags in the index settle this without reading the record from disk.
        if (mode == 0 && !has_bit(e->flags, UGROUP_NON_MEMBERS_CAN_FIND)) continue;
        if (!ugroup_get2(e->pos, g)) continue;
        bool ok = mode == 0 || mode == 1;
        if (!ok && mode == 3 && has_bit(g->flags, UGROUP_PUBLIC)) {
            dmsg("group %d  ok=%d", g->ugid, 1);
            ok = true;
        }
        // Reached undecided by mode 2 and by non-public groups in mode 3. Creator 0 passes at
        // once; creator 17 passes only if that local account is found and is an administrator.
        if (!ok && g->creator < 1) ok = true;
        if (!ok) {
            const uinfo* u = uinfo_find(host_id(), g->creator, 0);
            ok = u && uinfo_isroot(u);
        }
        if (!ok) continue;
        dmsg("Search found %d (%s)\n", g->ugid, g->name);
        return g;
    }
    return nullptr;
}

int ugroup_match(const char* const* words, int n, int match_all, const char* name, int id) {
    if (n <= 0) return 1;
    for (int i = 0; i < n; i++) {
        char* end = nullptr;
        long value = strtol(words[i], &end, 10);
        // strtol gives 0 for a word without digits, and the end test keeps that 0 from counting as
        // an id. With match_all, the words "7" and "club" both fit group 7 named "Chess Club", one
        // by id and one by name.
        bool fits = (end != words[i] && value == id) || strstri(name, words[i]);
        if (fits && !match_all) return 1;
        if (!fits && match_all) return 0;
    }
    return match_all ? 1 : 0;
}

user_list* ugroup_do_search(const char* words_text, int match_all, int uid, int members_only, int mode, int skip,
                            int max, int* more) {
    *more = 0;
    char copy[WORDS_TEXT_MAX + 1];
    // strtok_r writes into its text, so the words are cut from a copy and point into it. Words
    // after the fiftieth are ignored.
    ncpy(copy, words_text ? words_text : "", WORDS_TEXT_MAX);
    const char* words[UGROUP_SEARCH_WORDS];
    int n = 0;
    char* save = nullptr;
    const char* blanks = " \t\r\n";
    for (char* w = strtok_r(copy, blanks, &save); w && n < UGROUP_SEARCH_WORDS; w = strtok_r(nullptr, blanks, &save))
        words[n++] = w;

    // In modes 2 and 3 his own list is not read, so the first pass is empty and his groups can
    // turn up in the walk.
    user_list* own = (mode == 0 || mode == 1) ? user_ugroups_read(uid) : nullptr;
    user_list *head = nullptr, *tail = nullptr;
    bool going = true;
    bool show_all = ini_true(INI_user_group_search_show_all);
    for (const user_list* e = own; e && going; e = e->next) {
        if (!ugroup_match(words, n, match_all, e->display ? e->display : "", e->id)) continue;
        if (!has_bit(e->flags, UMEMBER_CAN_FIND)) continue;
        // With show_all off the groups his own list already shows are left out.
        if (!show_all && has_bit(e->flags, UMEMBER_CAN_SEE)) continue;
        going = page_take(&head, &tail, user_list2_create_entry(e->hid, e->id, e->flags, e->display), &skip, &max,
                          more);
    }
    if (going && !members_only) {
        dmsg("search look at non member ones\n");
        ugroup g;
        for (ugroup* r = ugroup_find_start(mode, &g); r && going; r = ugroup_find_next(mode, &g)) {
            dmsg("search look at %d:%s\n", g.ugid, g.name);
            if (!ugroup_match(words, n, match_all, g.name, g.ugid)) continue;
            // A group in his own list stays out here even if the first pass rejected it; otherwise
            // one he may not find would come back as a stranger's group.
            if (user_list_find(own, g.hid, g.ugid)) continue;
            dmsg("search match at %d:%s\n", g.ugid, g.name);
            dmsg("search found ugroups=[%d:%d:%s]\n", g.hid, g.ugid, g.name);
            going = page_take(&head, &tail, user_list2_create_entry(g.hid, g.ugid, 0, g.name), &skip, &max, more);
        }
    }
    user_friends_free(own);
    return head;
}
