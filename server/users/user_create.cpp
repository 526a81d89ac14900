#include "user_create.h"
#include "autosub.h"

#include "chan.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "member.h"
#include "mfile.h"
#include "pass_pool.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_guest.h"
#include "user_prefs.h"
#include "user_state.h"
#include "vars.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr const char* NAME_BAD = "\\\"<>&; ,";
constexpr const char* DISPLAY_BAD = "\\\"<>&;,";
// Blanks too: the refusal asks for a password with no spaces.
constexpr const char* PASS_BAD = "\\\"<>&; ";

// At least two characters and none of bad.
int simple_text(const char* text, const char* bad) { return user_field_isvalid(text, bad); }

// A name also holds no control character: a line break in it would end a
// header or protocol line that carries it.
int simple_name(const char* text, const char* bad) {
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return 0;
    return simple_text(text, bad);
}

// Whether UTF-8 text holds a character that shows nothing or turns the text
// around (zero-width characters, joiners, bidirectional controls, variation
// selectors, tags): a name with one looks like another name.
bool has_invisible(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned cp = *p;
        int more = 0;
        if (cp >= 0xF0) cp &= 0x07, more = 3;
        else if (cp >= 0xE0) cp &= 0x0F, more = 2;
        else if (cp >= 0xC0) cp &= 0x1F, more = 1;
        p++;
        for (; more > 0 && (*p & 0xC0) == 0x80; more--) cp = (cp << 6) | (*p++ & 0x3F);
        static const unsigned ranges[][2] = {
            {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
            {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
            {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A},
            {0xE0000, 0xE0FFF}};
        for (const auto& r : ranges)
            if (cp >= r[0] && cp <= r[1]) return true;
    }
    return false;
}

// The display names that speak for the server: an administrator's to give.
bool reserved_display(const char* display) {
    std::string d = display;
    const size_t b = d.find_first_not_of(' ');
    d = b == std::string::npos ? "" : d.substr(b, d.find_last_not_of(' ') - b + 1);
    return !strcasecmp(d.c_str(), "Administrator") || !strcasecmp(d.c_str(), "System");
}

const char* label_of(const uinfo_field* row) { return row->label && *row->label ? row->label : row->name; }

int longest(const uinfo_field* row) { return row->max; }

int set_reason(char* out, const char* text) {
    ncpy(out, text, 4999);
    return 0;
}

// Remembers the first local user (the store notes the administrator mark).
// Made from an untrusted place, the mark is spent on nobody, so no later
// load or deletion hands the rights to anyone.
void first_user_made(int uid) {
    if (!user_create_trusted() && vars[VAR_FIRST_ADMIN_UID] == 0) {
        wmsg("First user-id(%d) was not made from an administrator's address: no admin rights\n", uid);
        vars[VAR_FIRST_ADMIN_UID] = -1;
        vars_save();
    }
    uinfo first{};
    first.hid = host_id();
    first.uid = uid;
    user_make_first_admin(&first);
}

} // namespace

// ---- Validation ----

int username_valid(const char* name, char* reason) {
    reason[0] = 0;
    if (!simple_name(name, NAME_BAD))
        return set_reason(reason, stringf(lang_getf("Enter a simple user name with no spaces. User name may not "
                                                    "contain the following characters: %s"),
                                          NAME_BAD));
    if (has_invisible(name)) return set_reason(reason, lang_get("User name may not contain invisible characters"));
    if (!strncasecmp(name, "user_", 5)) return set_reason(reason, lang_get("User name may not begin with user_"));
    if (!ini_true(INI_users_with_at_symbols) && strchr(name, '@'))
        return set_reason(reason, lang_get("User name may not contain the character @"));
    if (!ini_true(INI_users_with_hyphen_symbols) && strchr(name, '-'))
        return set_reason(reason, lang_get("User name may not contain the character -"));
    if (strchr(name + 1, '_')) {
        const char* p = name;
        while (isdigit(static_cast<unsigned char>(*p))) p++;
        if (*p == '_') return set_reason(reason, lang_get("User name may not start with digits followed by _"));
    }
    return 1;
}

// The reason is plain text: the page or reply that shows it encodes it.
int uinfo_check(const uinfo* r, char* msg) {
    msg[0] = 0;
    for (int n = 0; n < UINFO_NSTRS; n++) {
        const uinfo_field* row = user_field_row(0, n);
        if (!row->usage || row->change == 4) continue;
        const bool typed_too_long = r->too_long_field == n + 1;
        // A stored hash is no typed password: it is longer than any, and only a new one is checked.
        if (n == field_pass && !typed_too_long && uinfo_password_is_hash(r)) continue;
        const char* v = uinfo_gets(r, n);
        int len = typed_too_long ? r->too_long_bytes : static_cast<int>(strlen(v));
        if (len > longest(row)) {
            char have[40], most[40];
            ncpy(have, lib_comma(len), sizeof have - 1);
            ncpy(most, lib_comma(longest(row)), sizeof most - 1);
            return set_reason(msg, stringf(lang_getf("%s is too long (%s bytes). Maximum allowed is %s bytes"),
                                           label_of(row), have, most));
        }
        if (len <= 1 && row->usage == 2)
            return set_reason(msg, stringf(lang_getf("You must specify a value for %s"), label_of(row)));
        if (row->type == 1) {
            if (!len) return set_reason(msg, stringf(lang_getf("Invalid option selected for %s"), label_of(row)));
            // The first option of a list means nothing was chosen.
            if (row->usage == 2 && !strcmp(v, user_string_option(n, 0)))
                return set_reason(msg, stringf(lang_getf("You must select an option for %s"), label_of(row)));
        }
    }
    for (int n = 0; n < UINFO_NINTS; n++) {
        const uinfo_field* row = user_field_row(1, n);
        if (!row->usage || row->change == 4) continue;
        if (row->usage == 2 && !uinfo_geti(r, n) && (row->type == 1 || n == field_birthday))
            return set_reason(msg, stringf(lang_getf("You must select a value for %s"), label_of(row)));
    }
    const char* name = uinfo_gets(r, field_user);
    char reason[5000];
    if (!username_valid(name, reason))
        return set_reason(msg, stringf(lang_getf("Invalid user name (%s), %s"), name, reason));
    // The newsreaders' group names and the guests' login names share the users' name space.
    if (group_find_nntp_title(name, 1, 0))
        return set_reason(msg, stringf(lang_getf("Invalid user name (%s), that is already the name of a discussion group"),
                                       name));
    if (!uinfo_getf(r, f_is_guest) && ini_get_int(INI_guest_logins) > 0 && user_is_guest(name))
        return set_reason(msg, stringf(lang_getf("Invalid user name (%s)"), name));
    if (!uinfo_outside_check() && !uinfo_password_is_hash(r)) {
        const char* pass = uinfo_gets(r, field_pass);
        if (!simple_text(pass, PASS_BAD)) {
            // The password itself is never shown: one star for each character.
            std::string stars(strlen(pass), '*');
            return set_reason(msg, stringf(lang_getf("Invalid password (%s), enter a simple password with no "
                                                     "spaces, try two small words, e.g. tinfrog"),
                                           stars.c_str()));
        }
    }
    const char* display = uinfo_gets(r, field_display);
    if (!simple_name(display, DISPLAY_BAD))
        return set_reason(msg, stringf(lang_getf("Invalid display name (%s), display name may not following "
                                                 "characters: \"%s\""),
                                       display, DISPLAY_BAD));
    if (has_invisible(display))
        return set_reason(msg, stringf(lang_getf("Invalid display name (%s), display name may not contain invisible "
                                                 "characters"),
                                       display));
    if (reserved_display(display) && !isroot && !is_admin_cmd)
        return set_reason(msg, stringf(lang_getf("Invalid display name (%s), that name is kept for administrators"),
                                       display));
    return 1;
}

int user_exists(const char* name, char* msg) {
    if (uinfo_find_name(host_id(), name, 0)) return 1;
    ncpy(msg, lang_get("No such user"), 4999);
    return 0;
}

// ---- Creation ----

int user_create_trusted() {
    if (is_admin_cmd) return 1;
    chan* c = cmd_cur_chan();
    if (!c) return 1;
    return lib_ip_from_match2(c->socket, "127.0.0.1", ini_get(INI_admin_from));
}

int user_next_uid() {
    int uid = ++vars[VAR_LAST_UID];
    if (user_first_local_uid() == -1) first_user_made(uid);
    return uid;
}

uinfo* uinfo_new_user() {
    uinfo* u = uinfo_new();
    u->uid = user_next_uid();
    uinfo_defaults(u);
    return u;
}

uinfo* user_new_record(const char* name, const char* pass, int guest, int invited) {
    char low[5000];
    ncpy(low, name ? name : "", sizeof low - 1);
    strlwr(low);
    // A name the record cannot hold would leave an account without a login name.
    if (!low[0] || static_cast<int>(strlen(low)) > longest(user_field_row(0, field_user))) {
        imsg("Cannot create user [%s]: the name is empty or too long\n", low);
        return nullptr;
    }
    uinfo* u = uinfo_new_user();
    if (invited) {
        uinfo_seti(u, field_permissions, default_create_invite_pgroup());
        uinfo_setf2(u, f_internal_auth_user, 1);
    }
    gmsg(LOG_ACTIONS * 100 + LOG_USERS, "Creating new user [%d:%s]\n", u->uid, low);
    uinfo_sets(u, field_user, low);
    if (pass && !strcmp(pass, UINFO_OUTSIDE_PASS)) uinfo_sets(u, field_pass, pass);
    else uinfo_set_password(u, pass);
    uinfo_seti(u, field_gender, 0);
    const char* add = ini_get(INI_email_add);
    if (*add) {
        if (!strcmp(add, "0")) uinfo_sets(u, field_email, nullptr);
        else if (!strcmp(add, "1")) uinfo_sets(u, field_email, low);
        else uinfo_sets(u, field_email, stringf("%s%s", low, add));
    } else if (ini_def(INI_auth_pop_host)) {
        uinfo_sets(u, field_email, stringf("%s@%s", low, ini_get(INI_auth_pop_host)));
    }
    char display[5000];
    ncpy(display, low, sizeof display - 1);
    if (ini_true(INI_uppercase_first_display_char))
        display[0] = static_cast<char>(toupper(static_cast<unsigned char>(display[0])));
    uinfo_sets(u, field_name, display);
    uinfo_sets(u, field_display, display);
    uinfo_sets(u, field_language, lang_current());
    uinfo_setf(u, f_is_guest, guest ? 1 : 0);
    return u;
}

int user_create3(const char* name, const char* pass, int guest, int invited, const char* hash) {
    uinfo* u = user_new_record(name, hash ? "" : pass, guest, invited);
    if (!u) return 0;
    if (hash && !uinfo_set_password_hash(u, hash)) uinfo_set_password(u, pass);
    int ok = uinfo_save(u, 1);
    if (!ok) imsg("Could not save new user\n");
    uinfo_free(u);
    return ok;
}

int user_create2(const char* name, int guest) { return user_create3(name, UINFO_OUTSIDE_PASS, guest, 0); }

int user_create(const char* name) { return user_create2(name, 0); }

int user_can_add_all_friends() { return users_num_total_local() < ini_get_int(INI_user_max_add_all_friends); }

int user_add_all_friends() {
    return user_can_add_all_friends() && !strcasecmp(user_value_get_default("all_users_friends"), "true");
}

namespace {

constexpr size_t ALL_FRIENDS_MAX = 100;
constexpr int WALK_MAX = 1000;

struct {
    std::vector<int> ids;     // the friends of all users, at most ALL_FRIENDS_MAX
    bool built = false;       // a later build is a rebuild
    char admin_text[100] = {}; // append_admin_status_text at the last build
} F;

// A friends-list entry for a local user.
struct friend_entry {
    int hid, uid;
    std::string display, full;
};

friend_entry entry_of(const uinfo* u) {
    char full[5000];
    uinfo_full_user_name(full, u);
    return {uinfo_hid(u), uinfo_uid(u), uinfo_display(u), full};
}

// The new user and the walk over the others at his creation.
struct {
    const uinfo* r;
    bool add_everybody;
    std::vector<friend_entry>* list;
} W = {nullptr, false, nullptr};

// Puts friend f on local user uid's list (telling his client).
void add_friend_to(int uid, const friend_entry& f) {
    user_add_friends_begin(uid, 0);
    user_add_friends_do_one(f.hid, f.uid, f.display.c_str(), f.full.c_str(), 1);
    user_add_friends_end();
}

int walk_one(uinfo* u) {
    if (uinfo_getf(u, f_is_guest)) return 0;
    if (W.add_everybody) W.list->push_back(entry_of(u));
    if (u->uid != W.r->uid && user_value_true(u->uid, "all_users_friends")) add_friend_to(u->uid, entry_of(W.r));
    return 1;
}

int admin_told(uinfo* u) {
    if (!uinfo_isroot(u)) return 0;
    user_state_get_and_tell(u->hid, u->uid);
    return 1;
}

} // namespace

void user_add_to_all_friends_init() {
    F.ids.clear();
    char words[5000];
    ncpy(words, ini_get(INI_friends_of_all_users), sizeof words - 1);
    char* save = nullptr;
    for (char* w = strtok_r(words, " \t\r\n", &save); w && F.ids.size() < ALL_FRIENDS_MAX;
         w = strtok_r(nullptr, " \t\r\n", &save)) {
        int uid = 0;
        if (!strcmp(w, "first_user")) {
            uid = vars[VAR_FIRST_ADMIN_UID] > 0 ? vars[VAR_FIRST_ADMIN_UID] : user_first_local_uid();
        } else if (const uinfo* u = uinfo_find_name(host_id(), w, 0)) {
            uid = u->uid;
        }
        if (uid > 0) F.ids.push_back(uid);
    }
    const char* text = ini_get(INI_append_admin_status_text);
    // Clients show the administrators' status with the text appended: a new text is told again.
    if (F.built && strncmp(F.admin_text, text, sizeof F.admin_text - 1))
        user_for_each_local(admin_told, 0, 0, WALK_MAX);
    ncpy(F.admin_text, text, sizeof F.admin_text - 1);
    F.built = true;
}

void user_create_finish(const uinfo* r) {
    if (!r) return;
    if (r->uid == vars[VAR_FIRST_ADMIN_UID] || r->uid == user_first_local_uid()) user_add_to_all_friends_init();
    dmsg("creating friends (%d)\n", r->uid);
    lib_mkdir(file_sub(r->uid));
    // Its first bucket on disk before the creation is answered: the first
    // message then only opens and appends.
    umsg_make_first_bucket(r->uid);
    dmsg("creating friends (%d,%s)\n", r->uid, uinfo_display(r));
    std::vector<friend_entry> list;
    const bool everybody = user_add_all_friends();
    if (!everybody) {
        if (ini_true(INI_user_add_self_friend)) list.push_back(entry_of(r));
        for (int uid : F.ids)
            if (const uinfo* u = uinfo_find(host_id(), uid, 0)) list.push_back(entry_of(u));
    }
    if (user_can_add_all_friends()) {
        W = {r, everybody, &list};
        user_for_each_local(walk_one, 0, 0, WALK_MAX);
        W = {nullptr, false, nullptr};
    }
    user_add_friends_begin(r->uid, 1);
    for (const friend_entry& f : list) user_add_friends_do_one(f.hid, f.uid, f.display.c_str(), f.full.c_str(), 0);
    user_add_friends_end();
    char defaults[5000], own[5000];
    file_user_dir_file(USER_PREFS_DEFAULTS_UID, "info.dat", defaults);
    if (lib_exists_old(defaults)) {
        user_pref_cache_clear_one(r->uid);
        file_user_dir_file(r->uid, "info.dat", own);
        if (!lib_file_copy(defaults, own)) imsg("Could not copy the default preferences to %s\n", own);
    }
    user_created_now_give_broadcasts(r->uid);
    autosub_do(r->uid);
}

namespace {

// The bulk run in progress: the seed account's copy is renamed for each new user.
struct bulk_job {
    uinfo* copy = nullptr;
    std::string base;
    int count = 0, cycle = 1, create_dirs = 0, next = 0;
    int longest_name = 0;
};
bulk_job B;

void bulk_finish() {
    uinfo_free(B.copy);
    B.copy = nullptr;
    vars_save();
    pmsg("Finished adding bulk users (%s,%d,%d,%d):\n", B.base.c_str(), B.count, B.cycle, B.create_dirs);
    user_register_all_begin();
}

} // namespace

int uinfo_add_bulk_begin(const char* base, int count, int cycle, int create_dirs) {
    if (B.copy) return 0;
    if (count < 1) count = 1;
    if (cycle < 1) cycle = 1;
    char name[5000];
    nsprintf(name, 4999, "%s0", base ? base : "");
    // A second account of a taken name could not be told apart at login.
    if (uinfo_find_name(host_id(), name, 0) || !user_create(name)) {
        imsg("Failed to create user %s\n", name);
        return 0;
    }
    uinfo* c = uinfo_find_name_dup(host_id(), name, 0);
    if (!c) {
        imsg("Failed to load user %s\n", name);
        return 0;
    }
    B = {c, base ? base : "", count, cycle, create_dirs, 1, longest(user_field_row(0, field_user))};
    pmsg("Adding bulk users (%s,%d,%d,%d):\n", B.base.c_str(), count, cycle, create_dirs);
    return 1;
}

int uinfo_add_bulk_running() { return B.copy ? 1 : 0; }

int uinfo_add_bulk_continue() {
    if (!B.copy) return 0;
    // Making the folders walks every user for the friend lists: fewer per step.
    const int step = B.create_dirs ? 20 : 200;
    char name[5000];
    for (int made = 0; made < step && B.next < B.count; made++, B.next++) {
        const int i = B.next;
        if (i % (B.create_dirs ? 50 : 300) == 0) pmsg("Added %d users\n", i);
        if (i % 100 == 0) vars_save();
        nsprintf(name, 4999, "%s%d", B.base.c_str(), i);
        // A name the record cannot hold would give the copy the previous one.
        if (static_cast<int>(strlen(name)) > B.longest_name) {
            imsg("Stopped adding bulk users at %s: the name is too long\n", name);
            B.next = B.count;
            break;
        }
        // Two accounts of one name could not be told apart at login.
        if (uinfo_find_name(host_id(), name, 0)) {
            imsg("Skipped bulk user %s: the name is taken\n", name);
            continue;
        }
        uinfo* c = B.copy;
        uinfo_sets(c, field_user, name);
        uinfo_sets(c, field_display, name);
        uinfo_sets(c, field_name, stringf("%s%d n%d", B.base.c_str(), i % B.cycle, i));
        c->uid = user_next_uid();
        c->line_pos = c->line_size = 0;
        uinfo_write_to_disk(c);
        uinfo_hash_add(uinfo_zdup(c));
        if (B.create_dirs) user_create_finish(c);
    }
    if (B.next >= B.count) bulk_finish();
    return 1;
}

int uinfo_add_bulk(const char* base, int count, int cycle, int create_dirs) {
    if (!uinfo_add_bulk_begin(base, count, cycle, create_dirs)) return 0;
    while (uinfo_add_bulk_running()) uinfo_add_bulk_continue();
    return 1;
}

// ---- Batch creation ----

namespace {

struct batch_pair {
    std::string name, value;
};

// A copy of the line for the log, with the values of secret pairs masked
// (quoted ones too, which the log's own masking would cut at the first blank).
struct masked_line {
    std::string text;
    void hide(size_t from, size_t to) {
        for (size_t i = from; i < to && i < text.size(); i++) text[i] = '*';
    }
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// Pairs after the login name: name=value or name="value". A pair without
// "=" or a quote left open ends them; at most max are kept.
std::vector<batch_pair> parse_pairs(const char* line, size_t at, size_t max, masked_line* shown) {
    std::vector<batch_pair> out;
    size_t n = strlen(line);
    for (;;) {
        while (at < n && blank(line[at])) at++;
        if (at >= n) break;
        size_t eq = at;
        while (eq < n && line[eq] != '=' && !blank(line[eq])) eq++;
        if (eq >= n || line[eq] != '=') break;
        batch_pair p;
        p.name.assign(line + at, eq - at);
        size_t vs = eq + 1, ve;
        if (line[vs] == '"') {
            const char* close = strchr(line + vs + 1, '"');
            if (!close) break;
            vs++;
            ve = static_cast<size_t>(close - line);
            at = ve + 1;
            if (line[at] == ' ') at++;
        } else {
            ve = vs;
            while (ve < n && !blank(line[ve])) ve++;
            at = ve;
        }
        p.value.assign(line + vs, ve - vs);
        if (secret_field_name(p.name.c_str(), p.name.size())) shown->hide(vs, ve);
        if (out.size() < max) out.push_back(p);
    }
    return out;
}

bool special_pair(const std::string& name) {
    return name == "friends" || name == "friends_clear_and_set" || name == "groups" || name == "ugroups" ||
           name == "ugroups_set";
}

// One line of the file; counts an account it added or modified. hashes, when
// given, hold the hashes made beforehand of the line's pass pairs in order
// (an empty one is made here).
void batch_line(const char* line, int update, int fast, int* added, int* modified,
                const std::vector<std::string>* hashes) {
    size_t name_end = 0;
    while (line[name_end] && !blank(line[name_end])) name_end++;
    std::string name(line, name_end);
    masked_line shown{line};
    std::vector<batch_pair> pairs = parse_pairs(line, name_end, 100, &shown);
    gmsg(LOG_USERS, "Doing line [%s]\n", shown.text.c_str());
    int len = static_cast<int>(shown.text.size());
    if (len > 100) tmsg("end of length %d line=[%s]\n", len, shown.text.c_str() + len - 50);
    uinfo* c = uinfo_find_name_dup(host_id(), name.c_str(), 0);
    int existed = c != nullptr;
    if (c && !update) {
        gmsg(LOG_USERS, "Ignoring existing user [%s]\n", lib_script_fix(name.c_str()));
        uinfo_free(c);
        return;
    }
    if (!c) {
        // Without a pass pair the account holds no password: no login matches it.
        // The new account is stored once, with every pair of its line: a stop
        // part way leaves it whole or not there.
        c = user_new_record(name.c_str(), "", 0, 0);
        if (!c) {
            gmsg(LOG_USERS, "Failed to create user [%s]\n", lib_script_fix(name.c_str()));
            return;
        }
    }
    std::string remembered[5];
    const char* specials[5] = {"friends", "friends_clear_and_set", "ugroups", "ugroups_set", "groups"};
    size_t pass_no = 0;
    for (const batch_pair& p : pairs) {
        int secret = secret_field_name(p.name.c_str(), p.name.size());
        const char* value = secret ? "***" : p.value.c_str();
        tmsg("set [%s]=[%s]\n", p.name.c_str(), value);
        if (p.value.size() > 100) tmsg("end of length %d=[%s]\n", static_cast<int>(p.value.size()), value);
        if (special_pair(p.name)) {
            for (int i = 0; i < 5; i++)
                if (p.name == specials[i]) remembered[i] = p.value;
        } else if (p.name == "pass") {
            const std::string* made = hashes && pass_no < hashes->size() ? &(*hashes)[pass_no] : nullptr;
            pass_no++;
            if (!made || !uinfo_set_password_hash(c, made->c_str())) uinfo_set_password(c, p.value.c_str());
        } else if (p.name == "hid" || p.name == "uid") {
            // A changed id would save this account over another one.
            gmsg(LOG_USERS, "Ignoring %s of user [%s]\n", p.name.c_str(), lib_script_fix(name.c_str()));
        } else {
            uinfo_set2(c, p.name.c_str(), p.value.c_str(), 0, 1);
        }
    }
    if (!uinfo_save(c, 1)) {
        gmsg(LOG_USERS, "Failed to save user [%s]\n", lib_script_fix(name.c_str()));
        uinfo_free(c);
        return;
    }
    if (!update && !fast) user_create_finish(c);
    // An account that update mode made skips those steps, not its first bucket.
    else if (!existed && !fast) umsg_make_first_bucket(c->uid);
    if (!remembered[0].empty()) user_add_friends_do(c->uid, remembered[0].c_str(), 0);
    if (!remembered[1].empty()) user_add_friends_do(c->uid, remembered[1].c_str(), 1);
    if (!remembered[2].empty()) ugroups_join_list(c, remembered[2].c_str(), 0);
    if (!remembered[3].empty()) ugroups_join_list(c, remembered[3].c_str(), 1);
    if (!remembered[4].empty()) groups_join_list(c, remembered[4].c_str());
    uinfo_free(c);
    if (update && existed) {
        (*modified)++;
        gmsg(LOG_USERS, "Updated user details for [%s]\n", lib_script_fix(name.c_str()));
    } else {
        (*added)++;
        gmsg(LOG_USERS, "Created user [%s]\n", lib_script_fix(name.c_str()));
    }
}

} // namespace

namespace {

// The lines of the file, over-long ones cut, blank lines and comments left
// out; 0 with "Can not find file [%s]" in msg when it cannot be read.
int batch_read(const char* file, std::vector<std::string>* lines, char* msg) {
    const char* given = file && *file ? file : "add_users.txt";
    std::string path = given[0] == '/' || (given[0] && given[1] == ':') ? given : file_root(given);
    MFILE* f = mem_fopen(path.c_str(), "r");
    if (!f) {
        nsprintf(msg, 4999, "Can not find file [%s]", path.c_str());
        return 0;
    }
    gmsg(LOG_USERS, "Adding users from %s\n", path.c_str());
    constexpr int LINE_MAX = 60000;
    char* line = static_cast<char*>(d_malloc(LINE_MAX + 2));
    while (mem_fgets(line, LINE_MAX + 2, f)) {
        size_t n = strcspn(line, "\r\n");
        // The rest of an over-long line is dropped, not read as a line of its own.
        if (!line[n] && n == LINE_MAX + 1) {
            char rest[4096];
            while (mem_fgets(rest, sizeof rest, f) && !strchr(rest, '\n')) {
            }
        }
        line[n < LINE_MAX ? n : LINE_MAX] = 0;
        if (line[0] && line[0] != '#') lines->push_back(line);
    }
    explicit_bzero(line, LINE_MAX + 2);
    d_free(line);
    mem_fclose(&f);
    return 1;
}

// A batch whose new passwords are hashed by the hashing threads: its lines
// are stored in their order, each once its hashes are made, and the caller is
// told when the last one is stored.
struct batch_run {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> hashes; // per line, its pass pairs' hashes in order
    std::vector<int> missing;                     // per line, hashes still to come
    size_t next = 0;                              // the first line not yet stored
    int out = 0;                                  // hashes handed over, not yet back
    int update = 0, fast = 0, added = 0, modified = 0;
    bool stopped = false;                         // the threads stopped: the rest is not stored
    user_add_done_fn done = nullptr;
    void* ctx = nullptr;
};

struct hash_slot {
    batch_run* run;
    size_t line, k;
};

void batch_apply(const std::string& line, int update, int* fast, int* added, int* modified,
                 const std::vector<std::string>* hashes) {
    if (line == "do_fast") *fast = 1;
    else batch_line(line.c_str(), update, *fast, added, modified, hashes);
}

void batch_finish(batch_run* r) {
    for (std::string& l : r->lines) explicit_bzero(l.data(), l.size());
    for (auto& hs : r->hashes)
        for (std::string& h : hs) explicit_bzero(h.data(), h.size());
    if (r->stopped) wmsg("Stopped adding users at line %d of %d\n", static_cast<int>(r->next) + 1,
                         static_cast<int>(r->lines.size()));
    gmsg(LOG_USERS, "Added %d users and modified %d users\n", r->added, r->modified);
    r->done(r->ctx, !r->stopped, r->added, r->modified);
    delete r;
}

// Stores the lines whose hashes are all there, in order; the end once all are.
void batch_advance(batch_run* r) {
    while (!r->stopped && r->next < r->lines.size() && r->missing[r->next] == 0) {
        batch_apply(r->lines[r->next], r->update, &r->fast, &r->added, &r->modified, &r->hashes[r->next]);
        explicit_bzero(r->lines[r->next].data(), r->lines[r->next].size());
        r->next++;
    }
    if (r->out == 0 && (r->stopped || r->next == r->lines.size())) batch_finish(r);
}

void batch_hash_made(void* ctx, const char* hash, int dropped) {
    auto* slot = static_cast<hash_slot*>(ctx);
    batch_run* r = slot->run;
    r->out--;
    if (dropped) r->stopped = true;
    else if (hash) r->hashes[slot->line][slot->k] = hash;
    r->missing[slot->line]--;
    d_free(slot);
    batch_advance(r);
}

} // namespace

int user_add_do(int update, int* added, int* modified, const char* file, char* msg) {
    *added = *modified = 0;
    std::vector<std::string> lines;
    if (!batch_read(file, &lines, msg)) return 0;
    int fast = 0;
    for (std::string& line : lines) {
        batch_apply(line, update, &fast, added, modified, nullptr);
        explicit_bzero(line.data(), line.size());
    }
    gmsg(LOG_USERS, "Added %d users and modified %d users\n", *added, *modified);
    return 1;
}

int user_add_start(int update, const char* file, user_add_done_fn done, void* ctx, char* msg) {
    auto* r = new batch_run;
    if (!batch_read(file, &r->lines, msg)) {
        delete r;
        return 0;
    }
    r->update = update;
    r->done = done;
    r->ctx = ctx;
    r->hashes.resize(r->lines.size());
    r->missing.assign(r->lines.size(), 0);
    for (size_t i = 0; i < r->lines.size(); i++) {
        const std::string& line = r->lines[i];
        masked_line unused{line};
        size_t name_end = 0;
        while (name_end < line.size() && !blank(line[name_end])) name_end++;
        for (const batch_pair& p : parse_pairs(line.c_str(), name_end, 100, &unused)) {
            if (p.name != "pass") continue;
            r->hashes[i].emplace_back();
            // An empty password is cleared, not hashed; without the threads each is hashed when stored.
            if (p.value.empty() || !pass_pool_running()) continue;
            auto* slot = static_cast<hash_slot*>(d_malloc(sizeof(hash_slot)));
            *slot = hash_slot{r, i, r->hashes[i].size() - 1};
            r->missing[i]++;
            r->out++;
            pass_pool_queue_new(p.value.c_str(), batch_hash_made, nullptr, slot);
        }
        explicit_bzero(unused.text.data(), unused.text.size());
    }
    batch_advance(r);
    return 1;
}

int user_add_one_do(const char* name, const char* pass, const char* display, const char* email, int invite,
                    char* msg, const char* hash) {
    const char* shown = lib_script_fix(name ? name : "");
    char shown_name[5000];
    ncpy(shown_name, shown, sizeof shown_name - 1);
    uinfo* c = uinfo_find_name_dup(host_id(), name, 0);
    int created = !c;
    if (!c && user_create3(name, pass, 0, invite, hash)) c = uinfo_find_name_dup(host_id(), name, 0);
    if (!c) {
        nsprintf(msg, 4999, "Failed to create user [%s]", shown_name);
        return 0;
    }
    if (display && *display) uinfo_sets(c, field_display, display);
    if (email && *email) uinfo_sets(c, field_email, email);
    // A new account got its password when it was made.
    if (!created && !(hash && uinfo_set_password_hash(c, hash))) uinfo_set_password(c, pass);
    if (created) user_create_finish(c);
    int ok = uinfo_save(c, 1);
    uinfo_free(c);
    if (!ok) nsprintf(msg, 4999, "Failed to save user [%s]", shown_name);
    else nsprintf(msg, 4999, created ? "Added new user [%s]" : "Updated password for user [%s]", shown_name);
    return ok;
}
