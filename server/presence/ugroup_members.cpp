/*
 * Loads a group's member list from disk into a linked list, changes or queries it in memory, and
 * writes it back whole. Reading tries the current text file, then the older text copy, then the
 * binary form, while saving produces the text form only. Callers load a list, work on it, save it
 * if changed and free it. Entries are matched by host and user id, or by address for e-mail
 * members. The last functions supply the default and owner entries that a list may lack.
 */
#include "ugroup.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_MEMBERS = 10000;
constexpr int LINE_SIZE = 5000;

// Old binary members.dat record.
constexpr int OLD_RECORD_SIZE = 48;
constexpr int OLD_NAME_SIZE = 32;

// Group 1234567 gives ugroups/u123xxxx/u12345xx/1234567/members.txt, which spreads the groups over
// many folders. A null name gives the folder alone.
const char* member_path(char* bf, int ugid, const char* name) {
    char rel[LINE_SIZE];
    if (name)
        nsprintf(rel, LINE_SIZE - 1, "ugroups/u%dxxxx/u%dxx/%d/%s", ugid / 10000, ugid / 100, ugid, name);
    else
        nsprintf(rel, LINE_SIZE - 1, "ugroups/u%dxxxx/u%dxx/%d", ugid / 10000, ugid / 100, ugid);
    return file_root2(bf, rel);
}

void cut_line_ends(char* s) {
    s[strcspn(s, "\r\n")] = 0;
}

// Reads one line whole; the part of an overlong line past the buffer is dropped.
char* read_line(char* bf, FILE* f) {
    if (!fgets(bf, LINE_SIZE, f)) return nullptr;
    const size_t n = strlen(bf);
    // A full buffer without a newline means the line goes on. Its rest is read off here, or the
    // next call would take it for another member.
    if (n && bf[n - 1] != '\n' && !feof(f)) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    return bf;
}

// tail holds the address of the link to fill: the head at first, then the last entry's next. The
// empty list needs no special case and file order is kept.
void append(umember*** tail, umember* e) {
    **tail = e;
    *tail = &e->next;
}

} // namespace

// ---- Paths ----

const char* ugroup_directory(int ugid) {
    static char bf[LINE_SIZE];
    return member_path(bf, ugid, nullptr);
}
const char* ugroup_members_file(int ugid) {
    static char bf[LINE_SIZE];
    return member_path(bf, ugid, "members.txt");
}
const char* ugroup_members_new_file(int ugid) {
    static char bf[LINE_SIZE];
    return member_path(bf, ugid, "members.new");
}
const char* ugroup_members_old_file(int ugid) {
    static char bf[LINE_SIZE];
    return member_path(bf, ugid, "members.old");
}
const char* ugroup_members_file_version4(int ugid) {
    static char bf[LINE_SIZE];
    return member_path(bf, ugid, "members.dat");
}

int ugroup_max_members() { return MAX_MEMBERS; }

// ---- Lines ----

int ugroup_member_decode(const char* line, umember* e) {
    // Only the first three colons split, so a name may contain more: "1:42:9:Ann: home" gives host
    // 1, user 42, flags 9 and the name "Ann: home". With fewer than three, e is left untouched.
    const char* c1 = strchr(line, ':');
    const char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
    const char* c3 = c2 ? strchr(c2 + 1, ':') : nullptr;
    if (!c3) return 0;
    e->hid = atoi(line);
    e->uid = atoi(c1 + 1);
    e->flags = atoi(c2 + 1);
    ncpy(e->name, c3 + 1, UMEMBER_NAME_SIZE - 1);
    cut_line_ends(e->name);
    e->next = nullptr;
    return 1;
}

int ugroup_member_encode(char* bf, umember* e) {
    // A line break inside a name would split the member over two lines of the file, so it is cut
    // from the entry itself.
    cut_line_ends(e->name);
    nsprintf(bf, LINE_SIZE - 1, "%d:%d:%d:%s", e->hid, e->uid, e->flags, e->name);
    return 1;
}

// ---- Reading and saving ----

umember* ugroup_members_get(int ugid) {
    int binary = 0;
    FILE* f = my_fopen(ugroup_members_file(ugid), "r");
    if (!f) f = my_fopen(ugroup_members_old_file(ugid), "r");
    if (!f) {
        f = my_fopen(ugroup_members_file_version4(ugid), "rb");
        binary = 1;
    }
    if (!f) return nullptr;
    char line[LINE_SIZE];
    // Stays 0 when the file is empty or its start cannot be read, which ends in the error message
    // and a null list.
    int version = 0;
    if (binary) {
        int32_t v = 0;
        if (fread(&v, 4, 1, f) == 1) version = v;
    } else if (read_line(line, f)) {
        version = atoi(line);
    }
    umember* head = nullptr;
    umember** tail = &head;
    if (version == UMEMBERS_OLD_VERSION) {
        unsigned char rec[OLD_RECORD_SIZE];
        while (fread(rec, 1, sizeof rec, f) == sizeof rec) {
            // The old name field may fill all 32 bytes without a terminator, hence the extra byte.
            // Host id, user id and flags follow as three int32 values; the last 4 bytes of the
            // record are not used.
            char name[OLD_NAME_SIZE + 1];
            memcpy(name, rec, OLD_NAME_SIZE);
            name[OLD_NAME_SIZE] = 0;
            int32_t v[3];
            memcpy(v, rec + OLD_NAME_SIZE, sizeof v);
            append(&tail, umember_create(v[0], v[1], name, v[2]));
        }
    } else if (version == 5 || version == 6) {
        while (read_line(line, f)) {
            umember e;
            if (ugroup_member_decode(line, &e)) append(&tail, umember_dup(&e));
        }
    } else {
        emsg("Invalid umembers file vesrion (%d != %d)\n", version, UMEMBERS_VERSION);
    }
    my_fclose(&f);
    return head;
}

int umembers_save(int ugid, umember* list) {
    // This pointer stays valid below because the other path functions each write to a buffer of
    // their own.
    const char* path = ugroup_members_file(ugid);
    if (!list) {
        // Every older form goes too, or a later read would bring removed members back.
        int ok = 1;
        for (const char* p : {path, ugroup_members_old_file(ugid), ugroup_members_file_version4(ugid)})
            if (lib_exists(p) && my_remove(p) != 0) ok = 0;
        return ok;
    }
    lib_mkdir(path);
    lib_file_new out(path);
    MFILE* h = out.handle();
    if (!h) return 0;
    int ok = mem_fprintf(h, "%d\n", UMEMBERS_VERSION) > 0;
    char line[LINE_SIZE];
    int n = 0;
    // A list must stay within MAX_MEMBERS, since entries past that count are not written.
    for (umember* e = list; e && ok && n < MAX_MEMBERS; e = e->next, n++) {
        dmsg("save member %d:%d:%d:%s\n", e->hid, e->uid, e->flags, e->name);
        ugroup_member_encode(line, e);
        const size_t len = strlen(line);
        // The newline replaces the terminator, so len + 1 bytes go out. There is room: three
        // numbers of up to 11 characters, three colons and a 99-character name make at most 135.
        line[len] = '\n';
        ok = mem_fwrite(line, 1, len + 1, h) == len + 1;
    }
    // The new content takes effect only through commit, so a failed write returns before it.
    if (!ok || !out.commit()) return 0;
    // An older form would only be read again if members.txt went missing.
    const char* old = ugroup_members_old_file(ugid);
    if (lib_exists(old)) my_remove(old);
    return 1;
}

// ---- Entries and lists ----

umember* umember_create(int hid, int uid, const char* name, int flags) {
    auto* e = static_cast<umember*>(d_malloc(sizeof(umember)));
    e->hid = hid;
    e->uid = uid;
    e->flags = flags;
    ncpy(e->name, name, UMEMBER_NAME_SIZE - 1);
    e->next = nullptr;
    return e;
}

// The copy has a null next, so it stands outside the list and can be freed alone.
umember* umember_dup(const umember* e) { return umember_create(e->hid, e->uid, e->name, e->flags); }

int ugroup_member_equal(const umember* e, int hid, int uid, const char* name) {
    // E-mail members all share uid -3, so the address tells them apart and the host id is ignored.
    // For everyone else the name plays no part.
    if (e->uid == UMEMBER_EMAIL_UID && uid == UMEMBER_EMAIL_UID) return lib_email_compare(name, e->name);
    return e->hid == hid && e->uid == uid;
}

int ugroup_members_equal(const umember* a, const umember* b) {
    return ugroup_member_equal(a, b->hid, b->uid, b->name);
}

umember* ugroup_find_member(umember* list, int hid, int uid, const char* name) {
    for (umember* e = list; e; e = e->next)
        if (ugroup_member_equal(e, hid, uid, name)) return e;
    return nullptr;
}

umember* umember_find(umember* list, int hid, int uid, const char* name) {
    return ugroup_find_member(list, hid, uid, name);
}

int umember_list_size(const umember* list) {
    int n = 0;
    for (; list; list = list->next) n++;
    return n;
}

void umember_list_free(umember* list) {
    while (list) {
        umember* next = list->next;
        d_free(list);
        list = next;
    }
}

void umember_list_show(const umember* list) {
    tmsg("Members:\n");
    for (; list; list = list->next) tmsg("%d:%d:%s:%d\n", list->hid, list->uid, list->name, list->flags);
}

void umembers_clear_changed(umember* list) {
    // Clears bit 10 and keeps the rest: flags 1033 (1024 + 8 + 1) become 9.
    for (; list; list = list->next) list->flags &= ~(1 << UMEMBER_CHANGED);
}

void ugroup_members_change_hid(int ugid, int old_hid, int new_hid) {
    tmsg("ugroup_members_change_hid(%d)\n", ugid);
    umember* list = ugroup_members_get(ugid);
    // A null list must not reach umembers_save, which would take it as empty and remove the files,
    // even when the list was merely unreadable.
    if (!list) return;
    for (umember* e = list; e; e = e->next)
        if (e->hid == old_hid) e->hid = new_hid;
    if (!umembers_save(ugid, list)) emsg("Can't save the members of user group %d\n", ugid);
    umember_list_free(list);
}

// ---- Default entry and owner ----

umember* ugroup_create_default_member() {
    // The entry is recognised by uid 0, not by its translated name. Its flags let a new member
    // receive but not send.
    return umember_create(host_id(), 0, lang_get("New Members"), 1 << UMEMBER_RECEIVE);
}

umember* umember_get_default_member(const ugroup*, umember* list) {
    const umember* e = ugroup_find_member(list, host_id(), 0, "");
    // Both branches give a separate entry, so the caller frees the result the same way whether it
    // was found or made.
    return e ? umember_dup(e) : ugroup_create_default_member();
}

int umember_default_flags(const ugroup* g, umember* list) {
    umember* e = umember_get_default_member(g, list);
    const int flags = e->flags;
    umember_list_free(e);
    return flags;
}

umember* ugroup_create_owner(int hid, int uid, const char* name, int receive) {
    int flags = ugroup_set_creator_flags(0);
    if (receive) flags |= 1 << UMEMBER_RECEIVE;
    return umember_create(hid, uid, name, flags);
}

umember* umember_get_owner(const ugroup* g, umember* list, int hid, int uid, const char* name) {
    const umember* e = ugroup_find_member(list, hid, uid, name);
    // A stored entry is used with the flags it has; the group's public bit only decides whether a
    // newly made owner receives messages.
    if (e) return umember_dup(e);
    return ugroup_create_owner(hid, uid, name, ugroup_flag(g->flags, UGROUP_PUBLIC));
}

int umember_is_only_admin(const umember* list, int hid, int uid) {
    int admins = 0, is_admin = 0;
    for (const umember* e = list; e; e = e->next) {
        if (!ugroup_flag(e->flags, UMEMBER_CAN_CHANGE_UGROUP)) continue;
        admins++;
        if (e->hid == hid && e->uid == uid) is_admin = 1;
    }
    // True only if he is an administrator and no other entry is: with two administrators the count
    // is 2 and either may go, and for an ordinary member the result is 0.
    return is_admin && admins < 2;
}

umember* ugroup_create_temp_members(int hid, int uid, const char* name, int receive, umember* list) {
    int has_owner = 0, has_default = 0;
    for (const umember* e = list; e; e = e->next) {
        if (e->hid == hid && e->uid == uid) has_owner = 1;
        if (e->hid == hid && e->uid == 0) has_default = 1;
    }
    // Missing entries go in at the front, so the caller must carry on with the returned head. An
    // empty list and user 42 give the default entry first, then 42; a uid below 1 adds no owner.
    if (!has_owner && uid > 0) {
        umember* owner = ugroup_create_owner(hid, uid, name, receive);
        owner->next = list;
        list = owner;
    }
    if (!has_default) {
        umember* d = ugroup_create_default_member();
        d->next = list;
        list = d;
    }
    umember_list_show(list);
    return list;
}
