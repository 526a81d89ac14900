/*
 * Keeps a user's friends, ignore and user-group lists in step between memory and disk. Functions
 * that serve both cases ask user_login_lists first: for a logged-in owner they change the lists
 * held in the login record and write them out, otherwise they read the file, change it, write it
 * and free the list. After a held friends list changes, the sorted copy must be rebuilt, or pages
 * show the old rows. Contact times wait in memory until user_friends_write_contacted runs or the
 * lists are dropped. Batch adding goes through begin, do_one and end over one shared state.
 */
#include "friends.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "notice.h"
#include "online.h"
#include "safe.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "user_state.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

const char* stored_pref(int uid, const char* name) { return user_value_get(uid, name); }
const char* (*pref)(int uid, const char* name) = stored_pref;

const char* friends_path(int uid) { return file_user_file(uid, "friends.dat"); }
const char* ignore_path(int uid) { return file_user_file(uid, "ignore.dat"); }
const char* ugroups_path(int uid) { return file_user_file(uid, "ugroups.dat"); }

// Users with a contact time not yet written.
std::vector<int> contact_due;

// Pending contact times exist in memory alone, so they are written before the friends list is
// freed. The caller must clear the record's pointer afterwards, as user_login_lists_drop does.
void drop(login_lists* l) {
    if (l->contact_due) user_friends_write(l->uid, l->friends);
    user_friends_free(l->friends);
    user_friends_free(l->ignore);
    user_friends_free(l->sorted);
    user_xmsg_free(l->xmsgs);
    d_free(l);
}

void show_list(const char* title, const user_list* l) {
    dmsg("%s=\n", title);
    for (; l; l = l->next) dmsg("%d:%d:%s:%s\n", l->hid, l->id, l->display, l->address ? l->address : "");
}

// The user-name part of a friend's full user name as the entry knows it:
// the part of its address before the first '-' when that is not just the
// id; else the id in decimal (0 returned then).
int base_name(const user_list* e, char* bf, int size) {
    // The id goes into bf first, so both 0 returns leave a usable name. Id 57 with address
    // "anna-host" gives "anna" and 1; with "57-host" the part equals the id, so bf stays "57" and
    // the result is 0.
    nsprintf(bf, size - 1, "%d", e->id);
    const char* dash = e->address ? strchr(e->address, '-') : nullptr;
    if (!dash) return 0;
    char part[5000];
    int n = static_cast<int>(dash - e->address);
    ncpy(part, e->address, n < 4999 ? n : 4999);
    if (!strcmp(part, bf)) return 0;
    ncpy(bf, part, size - 1);
    return 1;
}

// For a logged-in owner and no replacement, work is the login's own friends list, not a copy.
// Adding may change its head, so user_add_friends_end has to store work back into the login.
struct batch_state {
    int uid = 0;
    login_lists* lists = nullptr;
    user_list* work = nullptr;
    int added = 0;
    int cleared = 0; // a replacing batch writes even when it adds nobody
};
batch_state B;

} // namespace

void user_friends_set_pref_reader(const char* (*fn)(int uid, const char* name)) { pref = fn ? fn : stored_pref; }

int user_friends_pref_true(int uid, const char* name) { return user_pref_is_true(pref(uid, name)); }

// Builds the lists lazily and reuses them while the token matches. A record that has since been
// taken over by another login has a different token; its old lists are dropped, with any pending
// contact times written, before the files are read again.
login_lists* user_login_lists(int uid) {
    loggedin* r = loggedin_user_find(host_id(), uid);
    if (!r) return nullptr;
    if (r->lists && r->lists->token == r->token) return r->lists;
    user_login_lists_drop(r); // read for an earlier login of the record
    auto* l = static_cast<login_lists*>(d_malloc(sizeof(login_lists)));
    memset(l, 0, sizeof *l);
    l->uid = uid;
    l->rec = r;
    l->token = r->token;
    // Hooked into the record before the files are read, so a nested call for this user gets this
    // same struct, its lists still null, instead of starting a second read.
    r->lists = l;
    l->friends = user_friends_read(uid);
    l->ignore = user_ignore_read(uid);
    user_build_sorted_and_trimmed_friends(l);
    return l;
}

void user_login_lists_drop(loggedin* r) {
    if (!r || !r->lists) return;
    drop(r->lists);
    r->lists = nullptr;
}

void user_login_lists_free_all() {
    for (loggedin* r = user_loggedin(); r; r = r->next) user_login_lists_drop(r);
}

// ---- Friends ----

user_list* user_friends_read(int uid) { return user_friends_read_alt(uid, 0); }

// Brings the stored list up to date in three steps: new display names, removal of friends who are
// gone, then full user names. Whatever the number of changes, the file is written once at the end,
// and not at all when nothing changed.
user_list* user_friends_read_alt(int uid, int tell) {
    user_list* list = user_list_read(friends_path(uid));
    int changed = 0;
    int local = host_id();
    if (user_friends_pref_true(uid, "update_friend_names")) {
        for (user_list* e = list; e; e = e->next) {
            if (e->hid != local || e->id <= 0) continue;
            const char* now = user_display(e->hid, e->id);
            if (!now || !*now || !strcmp(now, e->display)) continue;
            tmsg("updating display name from [%s] to [%s]\n", e->display, now);
            d_free(e->display);
            e->display = d_strdup(now);
            changed = 1;
            // Reaches the client only if the login's held list still contains this friend, since
            // the notice looks the friend up there. The list being built here is not yet that
            // list.
            if (tell) loggedin_tell_one_friend_name_changed(uid, e->hid, e->id, e->display);
        }
    }
    if (ini_true(INI_remove_deleted_friends)) {
        // p points at the link that leads to the current entry, so unlinking the first entry needs
        // no special case. After a removal p stays put, because the link already leads to the next
        // entry.
        for (user_list** p = &list; *p;) {
            user_list* e = *p;
            int gone = 0;
            // Friends on other hosts and address contacts are kept: the account checks below apply
            // to local ids from 1 up.
            if (e->hid == local && e->id >= 1) {
                if (!uinfo_find(e->hid, e->id, 0)) {
                    tmsg("friend %d:%d of %d has been deleted\n", e->hid, e->id, uid);
                    gone = 1;
                } else if (!user_can_communicate_with(uid, e->id)) {
                    tmsg("friend %d:%d of %d can no longer communciate with\n", e->hid, e->id, uid);
                    gone = 1;
                }
            }
            if (!gone) {
                p = &e->next;
                continue;
            }
            *p = e->next;
            user_friend_free_one(e);
            changed = 1;
        }
    }
    if (user_friends_add_user_names(uid, list)) changed = 1;
    if (changed) user_friends_write(uid, list);
    return list;
}

int user_friends_write(int uid, const user_list* list) {
    // Accounts made in update mode of a batch file have no folder yet.
    lib_mkdir(friends_path(uid));
    return user_list_write(friends_path(uid), list);
}

// Key selects the row, entry is what the row becomes. Without a login the file alone is changed,
// with no watch to move and no change notice sent.
int user_friends_set(int uid, const user_list* key, const user_list* entry) {
    login_lists* l = user_login_lists(uid);
    if (!l) return user_list_set4(friends_path(uid), key, entry);
    show_list("list", l->friends);
    // The login watches the friend the row now names: a new row's key is
    // what the caller had (the desktop client sends 0:0 for a new friend),
    // and a row changed to another user moves the watch with it.
    const bool had = list_find_friend(l->friends, entry->hid, entry->id, entry->display) != nullptr;
    int added = user_list_set3(&l->friends, key, entry);
    show_list("list", l->friends);
    // Example: key 0:0 with entry 1:57 as a new row gives added 1 and a watch on 1:57. Changing
    // that row to 1:60 gives added 0 and moved true: 1:60 gains a watch unless it was already a
    // friend, and 1:57 loses its own.
    const bool moved = !added && (key->hid != entry->hid || key->id != entry->id);
    if ((added || moved) && !had) friend_interest(uid, entry->hid, entry->id, 1);
    if (moved) friend_interest(uid, key->hid, key->id, 0);
    user_friends_write(uid, l->friends);
    user_build_sorted_and_trimmed_friends(l);
    user_friends_changed(uid);
    return added;
}

// Key and entry are made from the same ids, so this path does not count as a moved row in
// user_friends_set.
int user_friends_add(int uid, int hid, int id, const char* display, const char* address) {
    user_list key, entry;
    friend_temp_create(&key, hid, id, display);
    friend_temp_create2(&entry, hid, id, display, address);
    return user_friends_set(uid, &key, &entry);
}

// The watch is removed only when a row was really deleted, which keeps it from being taken off for
// someone who was not a friend. For a logged-in owner the change notice goes out even when no row
// matched.
void user_friends_del(int uid, int hid, int id, const char* text) {
    login_lists* l = user_login_lists(uid);
    if (!l) {
        if (user_list_del2(friends_path(uid), hid, id, text)) friend_interest(uid, hid, id, 0);
        return;
    }
    if (user_list_del3(&l->friends, hid, id, text)) {
        friend_interest(uid, hid, id, 0);
        user_friends_write(uid, l->friends);
        user_build_sorted_and_trimmed_friends(l);
    }
    user_friends_changed(uid);
}

// For address contacts the host id is not compared, and a null text matches nothing. The first
// match in list order wins. The result points into the list, so it lasts no longer than its entry.
user_list* list_find_friend(user_list* list, int hid, int id, const char* text) {
    for (user_list* e = list; e; e = e->next) {
        if (id == USER_LIST_ADDRESS_ID) {
            if (e->id != USER_LIST_ADDRESS_ID || !text) continue;
            if ((e->address && lib_email_compare(e->address, text)) || (e->display && !strcmp(e->display, text)))
                return e;
        } else if (e->hid == hid && e->id == id) {
            return e;
        }
    }
    return nullptr;
}

user_list* loggedin_find_friend(const loggedin* r, int hid, int id, const char* text) {
    if (!r) return nullptr;
    login_lists* l = user_login_lists(r->uid);
    return l ? list_find_friend(l->friends, hid, id, text) : nullptr;
}

int user_is_friend(int uid, int hid, int id, const char* text) {
    if (login_lists* l = user_login_lists(uid)) return list_find_friend(l->friends, hid, id, text) != nullptr;
    return user_list_contains(friends_path(uid), hid, id, text);
}

// Works on the login's list when there is one, else on a list read from the file and freed at the
// end. For a held list the write is put off; for a list from the file it happens at once.
void user_friend_contacted(int uid, int hid, int id, const char* text, int value) {
    login_lists* l = user_login_lists(uid);
    user_list* list = l ? l->friends : user_friends_read(uid);
    user_list* e = list_find_friend(list, hid, id, text);
    // The marks 2 and 3 outlast contact times; only a small code replaces them.
    if (e && e->contacted >= 0 && e->contacted != value && (value <= 9 || (e->contacted != 2 && e->contacted != 3))) {
        e->contacted = value;
        if (!l) {
            // The list is freed below, so the new mark has to reach the file here.
            user_friends_write(uid, list);
        } else if (!l->contact_due) {
            // Written once at the turn's end for every send of the turn.
            l->contact_due = 1;
            contact_due.push_back(uid);
        }
    }
    if (!l) user_friends_free(list);
}

void user_friends_write_contacted() {
    std::vector<int> due;
    // Swapped out first, so a user queued while the writes run lands in the fresh vector and does
    // not disturb this loop.
    due.swap(contact_due);
    for (int uid : due) {
        loggedin* r = loggedin_user_find(host_id(), uid);
        // Reads the record directly instead of calling user_login_lists, which could load lists
        // from disk just to find nothing due. A user queued twice, after the lists were dropped
        // and read again, is written once here: the flag is 0 the second time.
        login_lists* l = r ? r->lists : nullptr;
        if (!l || !l->contact_due) continue; // written as its lists went
        l->contact_due = 0;
        user_friends_write(uid, l->friends);
    }
}

user_list* user_friends_read2(int uid) {
    login_lists* l = user_login_lists(uid);
    return l ? l->friends : nullptr;
}

user_list* user_get_friends(int uid) { return user_friends_read2(uid); }

user_list* user_get_sorted_friends(int uid) {
    login_lists* l = user_login_lists(uid);
    return l ? l->sorted : nullptr;
}

user_list* user_list_dup(const user_list* list) { return user_list_dup_trim(list, 0); }

// Copies in list order by appending through tail. With uid 0 the hiding test is skipped and the
// copy is complete.
user_list* user_list_dup_trim(const user_list* list, int uid) {
    user_list* out = nullptr;
    user_list** tail = &out;
    for (const user_list* e = list; e; e = e->next) {
        if (uid > 0 && user_hide_friend(uid, e)) continue;
        *tail = user_list3_create_entry(e->hid, e->id, e->flags, e->display, e->address, e->hot_key, e->contacted,
                                        e->spare, e->gateway_flag, e->gateway_subscribed);
        tail = &(*tail)->next;
    }
    return out;
}

// Must follow changes to l->friends. It frees the previous sorted list, so pointers from
// user_get_sorted_friends do not survive this call.
void user_build_sorted_and_trimmed_friends(login_lists* l) {
    if (!l) return;
    user_friends_free(l->sorted);
    l->sorted = user_friends_sort(user_list_dup_trim(l->friends, l->uid));
}

// Needs a logged-in owner; otherwise the result is 0 and hid and id are left untouched. When two
// friends share a display name, the first in list order is returned.
int user_friend_lookup(int uid, const char* name, int* hid, int* id, char* address) {
    address[0] = 0;
    login_lists* l = user_login_lists(uid);
    if (!l || !name) return 0;
    for (const user_list* e = l->friends; e; e = e->next) {
        if (!e->display || stricmp(e->display, name) != 0) continue;
        *hid = e->hid;
        *id = e->id;
        if (e->id == USER_LIST_ADDRESS_ID && e->address) ncpy(address, e->address, 4999);
        return 1;
    }
    return 0;
}

// Applies to local friends with ids other than the address id, and only when the owner has the
// preference on. It affects the sorted copy, never the stored friends list.
int user_hide_friend(int uid, const user_list* e) {
    if (!user_friends_pref_true(uid, "hide_aged_friends")) return 0;
    if (e->id == USER_LIST_ADDRESS_ID || e->hid != host_id()) return 0;
    int ago = user_state_get_online_ago(e->hid, e->id);
    // The preference counts days: 30 gives 2592000 seconds. The product is formed unsigned because
    // signed overflow is undefined; 24855 is the largest day count whose product still fits in
    // int32_t.
    int32_t limit = static_cast<int32_t>(static_cast<uint32_t>(atoi(pref(uid, "hide_aged_friends_time"))) * 86400u);
    // A negative age hides the friend too. An age exactly equal to the limit still shows.
    int hide = ago < 0 || ago > limit;
    dmsg("uid=%d fid=%d online_ago=%d hide=%d\n", uid, e->id, ago, hide);
    return hide;
}

// ---- Full user names ----

char* uinfo_full_user_name(char* bf, const uinfo* u) {
    nsprintf(bf, 4999, "%s-%s", uinfo_gets(u, field_user), hosts_getname(uinfo_hid(u)));
    return bf;
}

int user_friends_add_user_names(int uid, user_list* list) {
    int changed = 0;
    for (user_list* e = list; e; e = e->next)
        if (user_friend_add_user_name(uid, e)) changed = 1;
    return changed;
}

// Address contacts have ids below 1 and return early, which keeps their mail address from being
// overwritten by a user name.
int user_friend_add_user_name(int, user_list* e) {
    if (e->id < 1) return 0;
    char name[5000];
    if (const uinfo* u = uinfo_find(e->hid, e->id, 0)) {
        uinfo_full_user_name(name, u);
    } else {
        // With no account record at hand the name is pieced together from the old address, or from
        // the id. Friend 57 without an address becomes "57-" plus the host name, and a later call
        // replaces that once uinfo_find succeeds.
        char base[5000];
        int real = base_name(e, base, sizeof base);
        nsprintf(name, 4999, "%s-%s", base, hosts_getname(e->hid));
        if (!real)
            dmsg("Not got full user name for friend %d:%d:%s:%s yet\n", e->hid, e->id, e->display, base);
    }
    if (e->address && !strcmp(e->address, name)) return 0;
    if (e->address) d_free(e->address);
    e->address = d_strdup(name);
    return 1;
}

// ---- Batch adding ----

void user_add_friends_begin(int uid, int replace) {
    B.uid = uid;
    B.lists = user_login_lists(uid);
    B.added = 0;
    B.cleared = replace ? 1 : 0;
    if (replace) {
        if (B.lists) {
            user_friends_free(B.lists->friends);
            // Cleared so that the login does not point at freed entries while the batch runs; its
            // friends list reads as empty until the end call.
            B.lists->friends = nullptr;
        }
        B.work = nullptr;
    } else {
        B.work = B.lists ? B.lists->friends : user_friends_read(uid);
    }
}

void user_add_friends_do_one(int hid, int id, const char* display, const char* address, int notify) {
    user_list entry;
    friend_temp_create2(&entry, hid, id, display, address);
    user_list_set2(&B.work, &entry);
    // Set for replaced rows as well, so any call makes the end step write the file.
    B.added = 1;
    if (B.lists && notify) user_add_friend_xmsg(host_id(), B.uid, hid, id, display, address);
}

void user_add_friends_end() {
    // Replacing with no names still counts as a change: the empty list is written, which is how a
    // friends list gets emptied.
    const int changed = B.added || B.cleared;
    if (changed) user_friends_write(B.uid, B.work);
    if (B.lists) {
        // The finished list passes back to the login here; without a login it belongs to the batch
        // and is freed.
        B.lists->friends = B.work;
        user_build_sorted_and_trimmed_friends(B.lists);
    } else {
        user_friends_free(B.work);
    }
    if (changed) user_friends_changed(B.uid);
    B = batch_state{};
}

void user_add_friends_do(int uid, const char* names, int replace) {
    char* copy = static_cast<char*>(d_malloc(60000));
    // strtok_r writes into its text, hence the copy, which also limits the input to 59999
    // characters. Empty names, as in "a,,b", are skipped, but blanks are not trimmed: "a, b" looks
    // up " b".
    ncpy(copy, names ? names : "", 59999);
    user_add_friends_begin(uid, replace);
    char* save = nullptr;
    for (char* name = strtok_r(copy, ",", &save); name; name = strtok_r(nullptr, ",", &save)) {
        const uinfo* u = uinfo_find_name(host_id(), name, 0);
        if (!u) continue;
        char full[5000];
        uinfo_full_user_name(full, u);
        user_add_friends_do_one(uinfo_hid(u), uinfo_uid(u), uinfo_display(u), full, 0);
    }
    user_add_friends_end();
    d_free(copy);
}

// ---- Ignore list ----

void user_ignore_add(int uid, int hid, int id, const char* text) {
    user_list entry;
    friend_temp_create(&entry, hid, id, text);
    if (login_lists* l = user_login_lists(uid)) {
        // A replacement changes only the list in memory.
        if (user_list_set2(&l->ignore, &entry)) user_list_write(ignore_path(uid), l->ignore);
        return;
    }
    // Without a login there is no list in memory to carry a replacement, so the file is written
    // whether the entry was added or replaced.
    user_list* list = user_ignore_read(uid);
    user_list_set2(&list, &entry);
    user_list_write(ignore_path(uid), list);
    user_friends_free(list);
}

void user_ignore_del(int uid, int hid, int id, const char* text) {
    if (login_lists* l = user_login_lists(uid)) {
        if (user_list_del3(&l->ignore, hid, id, text)) user_list_write(ignore_path(uid), l->ignore);
        return;
    }
    user_list_del2(ignore_path(uid), hid, id, text);
}

int user_is_ignoring(int uid, int hid, int id, const char* text) {
    // Tested before anything is loaded: with the setting off nobody counts as ignored, though the
    // stored lists stay as they are.
    if (!ini_true(INI_ignore_users_enabled)) return 0;
    login_lists* l = user_login_lists(uid);
    // Addresses are kept as the display of ignore entries, so the file is
    // matched the same way as the list in memory.
    user_list* list = l ? l->ignore : user_ignore_read(uid);
    int found = 0;
    for (const user_list* e = list; e && !found; e = e->next) found = user_friend_equal(hid, id, text, e);
    if (!l) user_friends_free(list);
    return found;
}

user_list* user_ignore_read(int uid) { return user_list_read(ignore_path(uid)); }

user_list* user_ignore_read2(int uid) {
    login_lists* l = user_login_lists(uid);
    return l ? l->ignore : nullptr;
}

// ---- User groups of the owner ----

namespace {
// The ugroups.dat known to be absent: every send looks the recipient's name
// up among the sender's groups, and most users have none. A path leaves the
// set whenever its file is written.
std::unordered_set<std::string> without_ugroups;
} // namespace

user_list* user_ugroups_read(int uid) {
    const std::string path = ugroups_path(uid);
    if (without_ugroups.count(path)) return nullptr;
    user_list* list = user_list2_read(path.c_str());
    struct stat st;
    // Remembered only when stat reports that the file does not exist. An empty list from an
    // existing file, or another error, is tried again next time.
    if (!list && stat(path.c_str(), &st) != 0 && errno == ENOENT) without_ugroups.insert(path);
    return list;
}

int user_ugroups_save(int uid, const user_list* list) {
    const std::string path = ugroups_path(uid);
    // Erased before the write, so the next read goes to the disk whether or not the write
    // succeeds. New writers of ugroups.dat must pass through here, or a path held as absent would
    // keep hiding the file.
    without_ugroups.erase(path);
    return user_list2_write(path.c_str(), list);
}

int user_ugroup_set(int uid, int hid, int ugid, int flags, const char* name) {
    user_list* list = user_ugroups_read(uid);
    user_list2_set2(&list, hid, ugid, flags, name);
    const int saved = user_ugroups_save(uid, list);
    user_friends_free(list);
    return saved;
}

// Saves even when no group matched, so the result tells whether the file was written, not whether
// a group was removed.
int user_ugroup_del(int uid, int hid, int ugid) {
    user_list* list = user_ugroups_read(uid);
    user_list_del3(&list, hid, ugid, nullptr);
    const int saved = user_ugroups_save(uid, list);
    user_friends_free(list);
    return saved;
}

user_list* user_ugroup_find(int uid, int hid, int ugid) {
    user_list* list = user_ugroups_read(uid);
    const user_list* e = user_list_find(list, hid, ugid);
    // The list is freed before returning, so the caller gets its own copy to release.
    user_list* copy = e ? friend_dup(e) : nullptr;
    user_friends_free(list);
    return copy;
}
