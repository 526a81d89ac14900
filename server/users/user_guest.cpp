// Guest accounts and the guest administrator login.
#include "user_guest.h"

#include "chan.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "friends.h"
#include "install.h"
#include "ini.h"
#include "sub.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "uinfo.h"
#include "user.h"
#include "user_create.h"
#include "user_list.h"
#include "user_login.h"
#include "user_pass.h"
#include "user_pgroups.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int GUEST_RANDOM_TRIES = 20;
constexpr int GUEST_RANDOM_SPAN = 10;  // random tries stay within the first guest numbers
constexpr int GUEST_FRIENDS = 10;      // guests that every guest has as friends

struct {
    const char* guest_user = ""; // the name user_is_guest walks the languages with
} G;

const char* guest_word0() { return xxlang_get(0, 0, 0, "Guest"); }

// The login name of guest number n: language 0's word and the number.
char* guest_name(char* bf, int n) {
    nsprintf(bf, 4999, "%s%d", guest_word0(), n);
    return bf;
}

const char* address_of(chan* c) { return c && c->socket != CHAN_NO_SOCKET ? chan_remote_ip(c) : ""; }

// Hashes first so that the comparison takes the same time whatever the texts.
bool same_secret(const char* a, const char* b) {
    char ha[65], hb[65];
    if (!encrypt_lib_sha256_hex(a, strlen(a), ha) || !encrypt_lib_sha256_hex(b, strlen(b), hb)) return false;
    return !CRYPTO_memcmp(ha, hb, 64);
}

} // namespace

int user_guest_num2(const char* text) {
    if (!text) return -1;
    for (const char* p = text; *p; p++)
        if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    if (strlen(text) > 9) return -1;
    return atoi(text);
}

int user_guest_num(const char* name) {
    if (!name || strncasecmp(name, "guest", 5)) return -1;
    return user_guest_num2(name + 5);
}

int user_is_guest2(int lang) {
    const char* word = xxlang_get(lang, 0, 0, "Guest");
    if (!strcasecmp(G.guest_user, word)) return 1;
    const size_t n = strlen(word);
    if (lang != 0 || !n || strncasecmp(G.guest_user, word, n)) return 0;
    return G.guest_user[n] && user_guest_num2(G.guest_user + n) >= 1;
}

int user_is_guest(const char* name) {
    if (!name) return 0;
    if (!strcasecmp(name, "Guest") || user_guest_num(name) >= 1) return 1;
    G.guest_user = name;
    const int found = lang_for_each2(user_is_guest2);
    G.guest_user = "";
    return found;
}

uinfo* user_guest_find_admin_or_create() {
    uinfo* admin = uinfo_find_name(host_id(), "guest", 0);
    if (!admin && user_create2("Guest", 1)) admin = uinfo_find_name(host_id(), "guest", 0);
    if (!admin) emsg("Failed to create administrator guest account\n");
    return admin;
}

uinfo* user_guest_choose_num(const uinfo* admin, int number, int test_only) {
    // Only numbers within the pool are guests; a higher one would make an account per ask.
    if (number < 1 || number > ini_get_int(INI_guest_logins)) return nullptr;
    char name[5000];
    guest_name(name, number);
    uinfo* g = uinfo_find_name(host_id(), name, 0);
    if (!g && user_create2(name, 1)) g = uinfo_find_name(host_id(), name, 0);
    if (!g) {
        emsg("Can't create guest account (%s)\n", name);
        return nullptr;
    }
    if (loggedin_user_find(host_id(), uinfo_uid(g))) {
        dmsg("Guest %d already logged in\n", number);
        return nullptr;
    }
    return test_only ? g : user_guest_copy(admin, g, number);
}

uinfo* user_guest_choose(const uinfo* admin) {
    const int max = static_cast<int>(ini_get_int(INI_guest_logins));
    const int span = max < GUEST_RANDOM_SPAN ? max : GUEST_RANDOM_SPAN;
    if (span < 1) return nullptr;
    for (int i = 0; i < GUEST_RANDOM_TRIES; i++)
        if (uinfo* g = user_guest_choose_num(admin, lib_randn(span) + 1, 0)) return g;
    for (int n = 1; n <= max; n++)
        if (uinfo* g = user_guest_choose_num(admin, n, 0)) return g;
    return nullptr;
}

int user_guest_choose_test() {
    const int max = static_cast<int>(ini_get_int(INI_guest_logins));
    for (int n = 1; n <= max; n++)
        if (user_guest_choose_num(nullptr, n, 1)) return 1;
    return 0;
}

uinfo* user_guest_copy(const uinfo* admin, const uinfo* guest, int number) {
    const int uid = uinfo_uid(guest);
    uinfo* copy = uinfo_dup(guest);
    if (!copy) return nullptr;
    char bf[5000];
    nsprintf(bf, 4999, "%s %d", lang_get("Guest"), number);
    uinfo_sets(copy, field_display, bf);

    // Nothing of the previous visitor stays: folder, messages, preferences.
    // His memberships end with his subscriptions, before the folder goes.
    sub_del_all(uid);
    char dir[5000];
    file_user_dir(uid, dir);
    delete_tree(dir);
    lib_mkdir_real(dir);
    user_pref_cache_clear_one(uid);

    const int admin_uid = admin ? uinfo_uid(admin) : 0;
    char sub[5000];
    ncpy(sub, file_sub(uid), 4999);
    if (admin && lib_exists(file_sub(admin_uid))) lib_file_copy(file_sub(admin_uid), sub);
    else mem_remove(sub);
    char defaults[5000];
    ncpy(defaults, file_user(-4), 4999);
    if (lib_exists(defaults)) lib_file_copy(defaults, file_user(uid));

    user_list* friends = admin ? user_friends_read(admin_uid) : nullptr;
    for (int n = GUEST_FRIENDS; n >= 1; n--) {
        char name[5000];
        const uinfo* g = uinfo_find_name(host_id(), guest_name(name, n), 0);
        if (!g) continue;
        char display[5000], full[5000];
        nsprintf(display, 4999, "%s %d", lang_get("Guest"), n);
        uinfo_full_user_name(full, g);
        user_list e{};
        friend_temp_create2(&e, host_id(), uinfo_uid(g), display, full);
        user_list_set2(&friends, &e);
    }
    user_friends_write(uid, friends);
    user_friends_free(friends);

    uinfo_defaults2(copy, 0);
    if (admin) uinfo_copy_permissions(admin, copy);
    uinfo_setf(copy, f_is_guest, 1);
    uinfo_setf(copy, f_done_setup, 1);
    uinfo_sets(copy, field_language, lang_current());
    uinfo_seti(copy, field_template_set, lang_cur_tpl_num());
    uinfo_sets(copy, field_pass, UINFO_OUTSIDE_PASS);
    uinfo_save(copy, 1);
    uinfo_free(copy);
    return uinfo_find(host_id(), uid, 0);
}

uinfo* user_guest_login(const char* name, const char* password, int number, chan* c, char* error_out) {
    (void)name;
    error_out[0] = 0;
    uinfo* admin = user_guest_find_admin_or_create();
    if (!admin) {
        ncpy(error_out, "Guest login failed - could not create guest account", 4999);
        return nullptr;
    }
    if (password && *password) {
        const char* address = address_of(c);
        if (!c || !lib_ip_from_match(c->socket, ini_get(INI_admin_from))) {
            nsprintf(error_out, 4999, "Guest administration can't be performed from your ip address [%s]", address);
            return nullptr;
        }
        if (!same_secret(password, ini_get(INI_guest_admin_password))) {
            ncpy(error_out, lang_get("Guest administrator password wrong"), 4999);
            pass_fail_add(address, "guest");
            return nullptr;
        }
        if (number >= 1) {
            imsg("Admin forcing login of a particular guest(%d)\n", number);
            uinfo* g = user_guest_choose_num(admin, number, 0);
            if (!g) ncpy(error_out, lang_get("Sorry - that guest is already logged in."), 4999);
            return g;
        }
        return admin;
    }
    if (number >= 1) {
        uinfo* g = user_guest_choose_num(admin, number, 0);
        if (!g) ncpy(error_out, lang_get("Sorry - that guest is already logged in."), 4999);
        return g;
    }
    uinfo* g = user_guest_choose(admin);
    if (!g) ncpy(error_out, lang_get("Too many guests are logged in. Try again later"), 4999);
    return g;
}
