#include "user_pgroups.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FILE_VERSION = 100;
constexpr int LINE_BYTES = 5000; // lines of up to 4999 characters
constexpr int CHOICES = USER_MAX_PGROUPS + 3; // "None", the names, the empty entry, the end marker

struct {
    uinfo* groups[USER_MAX_PGROUPS + 1]; // file order, ended by null
    int num;
    const char* choices[CHOICES]; // "None", then owned copies of the names
    int num_choices;              // "None" and the names
    const char* translated[CHOICES];
    char address[5000];
} S;

void end_choices() {
    S.choices[0] = "None";
    if (S.num_choices < 1) S.num_choices = 1;
    S.choices[S.num_choices] = "";
    S.choices[S.num_choices + 1] = nullptr;
}

void add_choice(const char* name) {
    end_choices();
    S.choices[S.num_choices++] = d_strdup(name);
    end_choices();
}

void free_choices() {
    for (int i = 1; i < S.num_choices; i++) d_free(const_cast<char*>(S.choices[i]));
    S.num_choices = 1;
    end_choices();
}

// A group line for the debug log, with the value of a password item hidden.
const char* line_for_log(const char* line, char* bf, int n) {
    const char* item = !strncmp(line, "1:", 2) ? line : strstr(line, "|1:");
    if (!item) return ncpy(bf, line, n);
    if (*item == '|') item++;
    int head = static_cast<int>(item - line) + 2;
    ncpy(bf, line, head < n ? head : n);
    nstrcat(bf, "***", n);
    const char* bar = strchr(item, '|');
    if (bar) nstrcat(bf, bar, n);
    return bf;
}

// A group holds no login, so a password it carries is kept only as a hash.
void hash_group_password(uinfo* g) {
    const char* pass = uinfo_get_num(g, field_pass);
    if (!*pass || uinfo_password_is_hash(g) || !strcmp(pass, UINFO_OUTSIDE_PASS)) return;
    char* clear = d_strdup(pass);
    uinfo_set_password(g, clear);
    explicit_bzero(clear, strlen(clear));
    d_free(clear);
}

bool put(MFILE* h, const char* text) {
    size_t n = strlen(text);
    return mem_fwrite(text, 1, n, h) == n;
}

uinfo* pgroup_with_flag(int flags2, int n) {
    for (int i = 0; i < S.num; i++)
        if (flags2 ? uinfo_getf2_num(S.groups[i], n) : uinfo_getf_num(S.groups[i], n)) return S.groups[i];
    return nullptr;
}

} // namespace

int user_pgroups_load() {
    user_pgroups_free();
    const char* path = file_root("permission_groups.dat");
    MFILE* h = mem_fopen(path, "r");
    if (!h) {
        imsg("Cannot read [%s](%s)\n", path, strerror(errno));
        imsg("Failed to load permission groups\n");
        return 0;
    }
    lib_version_text_read(h);
    imsg("Loading pgroups\n");
    char* line = static_cast<char*>(d_malloc(LINE_BYTES));
    char* shown = static_cast<char*>(d_malloc(LINE_BYTES));
    while (S.num < USER_MAX_PGROUPS && mem_fgets(line, LINE_BYTES, h)) {
        if (line[0] == '~') continue;
        line[strcspn(line, "\r\n")] = 0;
        dmsg("Read line [%s]\n", line_for_log(line, shown, LINE_BYTES - 1));
        uinfo* g = uinfo_parse(line);
        if (!g) {
            imsg("inf==NULL - continuing\n");
            continue;
        }
        dmsg("parsed ok\n");
        S.groups[S.num++] = g;
        S.groups[S.num] = nullptr;
        add_choice(uinfo_get_num(g, field_display));
    }
    d_free(shown);
    d_free(line);
    mem_fclose(&h);
    return 1;
}

int user_pgroups_save() {
    const char* path = file_root("permission_groups.dat");
    lib_file_new out(path);
    MFILE* h = out.handle();
    bool ok = h != nullptr;
    if (ok) {
        ok = mem_fprintf(h, "%d\n", FILE_VERSION) > 0;
        imsg("writing pgroups\n");
    }
    for (int i = 0; ok && i < S.num; i++) {
        // Written from a copy, so a failed save leaves the groups as they were.
        uinfo* g = uinfo_dup(S.groups[i]);
        g->private_flags2 = S.groups[i]->private_flags2; // a copy leaves it out
        hash_group_password(g);
        ok = put(h, uinfo_to_file(g, 0)) && put(h, "\n");
        uinfo_free(g);
    }
    // The old file stays unless the new one is complete.
    if (!ok || !out.commit()) {
        imsg("Cannot write to [%s](%s)\n", path, strerror(errno));
        imsg("Failed to save permission groups\n");
        return 0;
    }
    return user_pgroups_load();
}

void user_pgroups_free() {
    for (int i = 0; i < S.num; i++) uinfo_free(S.groups[i]);
    S.num = 0;
    S.groups[0] = nullptr;
    free_choices();
}

uinfo* user_pgroup_find(int gid) {
    for (int i = 0; i < S.num; i++)
        if (S.groups[i]->uid == gid) return S.groups[i];
    return nullptr;
}

uinfo* user_pgroup_find_or_create(int gid) {
    if (uinfo* g = user_pgroup_find(gid)) return g;
    if (S.num >= USER_MAX_PGROUPS) return nullptr;
    uinfo* g = uinfo_new();
    g->hid = host_id();
    g->uid = gid;
    S.groups[S.num++] = g;
    S.groups[S.num] = nullptr;
    return g;
}

int user_pgroup_delete(int gid) {
    for (int i = 0; i < S.num; i++) {
        if (S.groups[i]->uid != gid) continue;
        uinfo_free(S.groups[i]);
        S.groups[i] = S.groups[--S.num];
        S.groups[S.num] = nullptr;
        return 1;
    }
    return 0;
}

void user_pgroup_set_default(int gid) {
    for (int i = 0; i < S.num; i++) uinfo_setf_num(S.groups[i], f_default, S.groups[i]->uid == gid);
}

void user_pgroup_set_default2(int gid) {
    for (int i = 0; i < S.num; i++) uinfo_setf2_num(S.groups[i], f_internal_auth_user, S.groups[i]->uid == gid);
}

int default_pgroup() {
    const uinfo* g = pgroup_with_flag(0, f_default);
    return g ? g->uid : 0;
}

int default_create_invite_pgroup() {
    const uinfo* g = pgroup_with_flag(1, f_internal_auth_user);
    return g ? g->uid : default_pgroup();
}

const uinfo* user_get_pgroup(const uinfo* u) {
    const uinfo* g = nullptr;
    if (u && u->hid == host_id()) {
        g = user_pgroup_find(uinfo_geti_num(u, field_permissions));
    } else {
        // Another host's user has no group here: the default group speaks for it.
        g = pgroup_with_flag(0, f_default);
    }
    return g ? g : u;
}

const char* const* user_permission_options() {
    end_choices();
    S.translated[0] = lang_get("None");
    int i = 1;
    for (; i < S.num_choices; i++) S.translated[i] = lang_get(S.choices[i]);
    S.translated[i] = "";
    S.translated[i + 1] = nullptr;
    return S.translated;
}

int user_permissions_find(int pos) {
    dmsg("user_permissions_find(%d)\n", pos);
    return pos >= 1 && pos <= S.num ? S.groups[pos - 1]->uid : 0;
}

int user_permissions_lookup(int gid) {
    dmsg("user_permissions_lookup(%d)\n", gid);
    for (int i = 0; i < S.num; i++)
        if (S.groups[i]->uid == gid) {
            dmsg("user_permissions_lookup(%d)=%d\n", gid, i + 1);
            return i + 1;
        }
    dmsg("user_permissions_lookup(%d)=0\n", gid);
    return 0;
}

uinfo* const* user_permissions_get_list() { return S.groups; }

int uinfo_copy_permissions(const uinfo* from, uinfo* to) {
    if (!from || !to) return 0;
    for (int i = 0; i < UINFO_NSTRS; i++)
        if (user_field_row(0, i)->pgroup) uinfo_set_num(to, i, from->strs[i]);
    for (int i = 0; i < UINFO_NFLAGS; i++)
        if (user_field_row(2, i)->pgroup) uinfo_setf_num(to, i, uinfo_getf_num(from, i));
    for (int i = 0; i < UINFO_NFLAGS2; i++)
        if (user_field_row(3, i)->pgroup) uinfo_setf2_num(to, i, uinfo_getf2_num(from, i));
    for (int i = 0; i < UINFO_NINTS; i++)
        if (user_field_row(1, i)->pgroup) uinfo_seti_num(to, i, uinfo_geti_num(from, i));
    uinfo_seti_num(to, field_permissions, uinfo_geti_num(from, field_permissions));
    return 1;
}

int user_max_ugroups() { return 100; }

int user_change_num_ugroups(int uid, int change) {
    if (uid < 1 || !uinfo_find(host_id(), uid, 0)) return 0;
    int count = atoi(user_value_get(uid, "num_ugroups")) + change;
    if (count < 0) count = 0;
    if (change) {
        char bf[32];
        nsprintf(bf, sizeof bf - 1, "%d", count);
        user_value_set(uid, "num_ugroups", bf);
    }
    return count < user_max_ugroups();
}

int user_accepts_email_messages(int uid) {
    if (!mivra_accepts_email() || !ini_true(INI_smtp_accepts_instant_messages)) return 0;
    return user_value_true(uid, "accept_from_email");
}

const char* user_accepts_email_address(int uid) {
    S.address[0] = 0;
    const uinfo* u = uid >= 1 ? uinfo_find(host_id(), uid, 0) : nullptr;
    if (!u || !mivra_accepts_email() || !ini_true(INI_smtp_accepts_instant_messages)) return S.address;
    const char* name = uinfo_get_num(u, field_user);
    const char* base = ini_get(INI_smtp_user_base);
    // A login name with "@" would make no address; the user id stands in for it.
    if (strchr(name, '@')) nsprintf(S.address, sizeof S.address - 1, "%suser_%d@%s", base, uid, mivra_domain());
    else nsprintf(S.address, sizeof S.address - 1, "%s%s@%s", base, name, mivra_domain());
    return S.address;
}
