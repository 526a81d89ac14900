#include "ugroup.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "notice.h"
#include "safe.h"
#include "ugroup_filter.h"
#include "user_rights.h"
#include "vars.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ugindex* index_head = nullptr;
int num_deleted = 0;
FILE* read_handle = nullptr;
ugroup temp_record;

const char* store_path() { return file_root("ugroups.dat"); }

// Raising the id source before the record exists would waste ids, never reuse them.
void note_ugid(const ugroup* g) {
    if (g->hid == host_id() && g->ugid > vars[VAR_LAST_UGROUP_ID]) {
        vars[VAR_LAST_UGROUP_ID] = g->ugid;
        vars_save();
    }
}

// An old 56-byte record: the name in 32 bytes, then hid, ugid, flags, reserved, creator.
void convert_old_record(const unsigned char* in, ugroup* out) {
    memset(out, 0, sizeof *out);
    char name[33];
    memcpy(name, in, 32);
    name[32] = 0;
    ncpy(out->name, name, UGROUP_NAME_SIZE - 1);
    int32_t v[5];
    memcpy(v, in + 32, sizeof v);
    out->hid = v[0];
    out->ugid = v[1];
    out->flags = v[2];
    out->reserved1 = v[3];
    out->creator = v[4];
}

// Reads the next record of an open store in either record size; 0 at the end.
int read_record(FILE* f, int size, ugroup* g) {
    if (size == UGROUP_OLD_RECORD_SIZE) {
        unsigned char old[UGROUP_OLD_RECORD_SIZE];
        if (fread(old, 1, sizeof old, f) != sizeof old) return 0;
        convert_old_record(old, g);
        return 1;
    }
    return fread(g, 1, sizeof *g, f) == sizeof *g;
}

int read_header(FILE* f, int32_t* version, int32_t* size) {
    *version = 0;
    *size = 0;
    return fread(version, 4, 1, f) == 1 && fread(size, 4, 1, f) == 1;
}

void cant_read() { imsg("Can't read %s %s\n", store_path(), strerror(errno)); }

} // namespace

// ---- Index ----

ugindex* ugindex_get() { return index_head; }

ugindex* ugindex_find(int hid, int ugid) {
    for (ugindex* e = index_head; e; e = e->next)
        if (e->hid == hid && e->ugid == ugid) return e;
    return nullptr;
}

long ugindex_findpnt(int hid, int ugid) {
    const ugindex* e = ugindex_find(hid, ugid);
    return e ? e->pos : -1;
}

void ugindex_add(const ugroup* g, long pos) {
    imsg("ugindex_add(%s,%d) %ld\n", g->name, g->ugid, pos);
    auto* e = static_cast<ugindex*>(d_malloc(sizeof(ugindex)));
    e->hid = g->hid;
    e->ugid = g->ugid;
    e->flags = g->flags;
    e->pos = pos;
    e->next = index_head;
    index_head = e;
    note_ugid(g);
}

void ugindex_set(ugindex* e, const ugroup* g) {
    if (e) e->flags = g->flags;
}

void ugindex_delete(int hid, int ugid) {
    ugindex** at = &index_head;
    while (*at) {
        ugindex* e = *at;
        if (e->hid == hid && e->ugid == ugid) {
            *at = e->next;
            d_free(e);
            num_deleted++;
        } else {
            at = &e->next;
        }
    }
}

void ugindex_free() {
    while (index_head) {
        ugindex* next = index_head->next;
        d_free(index_head);
        index_head = next;
    }
}

void ugindex_build() {
    ugroup_file_close();
    const char* path = store_path();
    char old_path[5000];
    file_root2(old_path, "ugroups.old");
    for (int attempt = 0; attempt < 2; attempt++) {
        // A rewrite cut short between its renames leaves only the old file.
        if (!lib_exists(path) && lib_exists(old_path)) my_rename(old_path, path);
        FILE* f = my_fopen(path, "rb");
        if (!f) {
            cant_read();
            return;
        }
        int32_t version, size;
        read_header(f, &version, &size);
        if (version != UGROUP_VERSION) {
            emsg("Invalid ugroup file version (%d != %d)\n", version, UGROUP_VERSION);
            cant_read();
            my_fclose(&f);
            return;
        }
        if (size != UGROUP_RECORD_SIZE) {
            my_fclose(&f);
            if (attempt == 0 && ugroups_resize()) continue;
            emsg("ugroup record size not correct (%d != %d)\n", size, UGROUP_RECORD_SIZE);
            cant_read();
            return;
        }
        ugroup g;
        for (;;) {
            long pos = ftell(f);
            if (!read_record(f, size, &g)) break;
            if (ugroup_flag(g.flags, UGROUP_DELETED))
                num_deleted++;
            else
                ugindex_add(&g, pos);
        }
        my_fclose(&f);
        vars_save();
        return;
    }
}

// ---- Shared read handle ----

FILE* ugroup_file_open() {
    if (!read_handle) read_handle = my_fopen(store_path(), "rb");
    return read_handle;
}

void ugroup_file_close() {
    if (read_handle) my_fclose(&read_handle);
}

// ---- Records ----

ugroup* ugroup_get2(long pos, ugroup* g) {
    if (pos < 0) return nullptr;
    FILE* f = ugroup_file_open();
    if (!f || fseek(f, pos, SEEK_SET) != 0 || fread(g, 1, sizeof *g, f) != sizeof *g) {
        cant_read();
        ugroup_file_close();
        return nullptr;
    }
    return g;
}

ugroup* ugroup_get(int ugid, ugroup* g) {
    return ugroup_get2(ugindex_findpnt(host_id(), ugid), g);
}

const char* ugroup_get(int ugid, char* bf) {
    ugroup g;
    if (!ugroup_get(ugid, &g)) return nullptr;
    memcpy(bf, &g, sizeof g);
    return bf;
}

int ugroup_set(const ugroup* g) {
    ugindex* e = ugindex_find(g->hid, g->ugid);
    if (!e || e->pos < 0) return 0;
    const long pos = e->pos;
    imsg("ugroup_set(%d:%d:%s)\n", g->hid, g->ugid, g->name);
    ugroup_file_close();
    const char* path = store_path();
    FILE* f = my_fopen(path, "r+b");
    ugroup stored;
    const int have_stored = f && fseek(f, pos, SEEK_SET) == 0 && fread(&stored, 1, sizeof stored, f) == sizeof stored;
    if (have_stored && !memcmp(&stored, g, sizeof stored)) {
        imsg("UGroup hasn't changed - in group_setrec - ignoring\n");
        my_fclose(&f);
        return 1;
    }
    int ok = have_stored && fseek(f, pos, SEEK_SET) == 0 && my_fwrite(g, 1, sizeof *g, f) == sizeof *g &&
             my_fsync(f) == 0;
    // Put back what was there when only part of the record went out.
    if (!ok && have_stored && fseek(f, pos, SEEK_SET) == 0 && my_fwrite(&stored, 1, sizeof stored, f) == sizeof stored)
        my_fsync(f);
    // Written and synced before the close: a failed close loses nothing.
    if (f && my_fclose(&f) != 0 && ok) imsg("Closing %s failed after the group was stored\n", path);
    if (!ok) {
        imsg("Can't modify %s %s\n", path, strerror(errno));
        return 0;
    }
    // The index follows the file only once the record is there.
    if (ugroup_flag(g->flags, UGROUP_DELETED))
        ugindex_delete(g->hid, g->ugid);
    else
        ugindex_set(e, g);
    return 1;
}

int ugroup_add(const ugroup* g) {
    tmsg("ugroup_add(%d,%s)\n", g->ugid, g->name);
    // An indexed group whose in-place write failed must not be appended a second time.
    if (ugindex_find(g->hid, g->ugid)) return ugroup_set(g);
    tmsg("ugroup_add2(%d,%s)\n", g->ugid, g->name);
    ugroup_file_close();
    const char* path = store_path();
    const int is_new = !lib_exists(path);
    if (is_new) imsg("Could not open %s (%s)- creating\n", path, strerror(ENOENT));
    FILE* f = my_fopen(path, is_new ? "wb" : "r+b");
    if (!f) {
        imsg("Failed to open file\n");
        emsg("File IO error on %s (%s)", path, strerror(errno));
        return 0;
    }
    const int32_t header[2] = {UGROUP_VERSION, UGROUP_RECORD_SIZE};
    int ok = !is_new || my_fwrite(header, sizeof header, 1, f) == 1;
    long pos = -1;
    if (ok && fseek(f, 0, SEEK_END) == 0) pos = ftell(f);
    ok = ok && pos >= 0 && my_fwrite(g, 1, sizeof *g, f) == sizeof *g && my_fsync(f) == 0;
    if (!ok) {
        imsg("Failed to write to file\n");
        // A partial record would shift every later one.
        if (pos >= 0 && (my_ftruncate(f, pos) != 0 || my_fsync(f) != 0)) imsg("Can't truncate %s\n", path);
    }
    const int saved_errno = errno;
    // Written and synced before the close: a failed close loses nothing.
    if (my_fclose(&f) != 0 && ok) imsg("Failed to close file\n");
    if (!ok) {
        emsg("File IO error on %s (%s)", path, strerror(saved_errno));
        if (is_new) my_remove(path);
        return 0;
    }
    ugindex_add(g, pos);
    return 1;
}

int ugroup_undo_add(int hid, int ugid) {
    ugindex* e = ugindex_find(hid, ugid);
    if (!e || e->pos < 0) return 0;
    ugroup_file_close();
    const char* path = store_path();
    FILE* f = my_fopen(path, "r+b");
    if (!f) return 0;
    struct stat st;
    const bool last = fstat(fileno(f), &st) == 0 && st.st_size == e->pos + static_cast<long>(sizeof(ugroup));
    const bool cut = last && my_ftruncate(f, e->pos) == 0 && my_fsync(f) == 0;
    my_fclose(&f);
    if (cut) {
        ugindex_delete(hid, ugid);
        num_deleted--; // gone from the file, not left there as a deleted record
        return 1;
    }
    ugroup g;
    if (!ugroup_get(ugid, &g)) return 0;
    g.flags |= 1 << UGROUP_DELETED;
    return ugroup_set(&g);
}

ugroup* ugroup_create_temp(const char* name, int is_public) {
    memset(&temp_record, 0, sizeof temp_record);
    temp_record.hid = host_id();
    ncpy(temp_record.name, name, UGROUP_NAME_SIZE - 1);
    if (is_public) temp_record.flags |= 1 << UGROUP_PUBLIC;
    return &temp_record;
}

ugroup* ugroup_create(int creator_uid, const char* name, int is_public) {
    umember* members = ugroup_create_temp_members(host_id(), creator_uid, user_display(host_id(), creator_uid),
                                                  is_public, nullptr);
    ugroup* g = ugroup_create_temp(name, is_public);
    vars[VAR_LAST_UGROUP_ID]++;
    vars_save();
    g->ugid = vars[VAR_LAST_UGROUP_ID];
    g->creator = creator_uid;
    int ok = ugroup_add(g) && umembers_save(g->ugid, members);
    umember_list_free(members);
    return ok ? g : nullptr;
}

int ugroup_set_name(ugroup* g, const char* name) {
    // Every byte is written to the store: zeros after the name.
    char bf[UGROUP_NAME_SIZE] = {};
    ncpy(bf, name, UGROUP_NAME_SIZE - 1);
    const int changed = strcmp(bf, g->name) != 0;
    memcpy(g->name, bf, sizeof bf);
    return changed;
}

int ugroup_tell_reload(int hid, int uid) {
    if (hid != host_id()) return 0;
    user_xmsg_add(hid, uid, "reload_groups", "reload_groups");
    return 1;
}

int ugroup_set_creator_flags(int flags) {
    for (int bit : {UMEMBER_CAN_SEE, UMEMBER_CAN_FIND, UMEMBER_CAN_VIEW_MEMBERS, UMEMBER_CAN_CHANGE_RECEIVE,
                    UMEMBER_CAN_SEND_TO, UMEMBER_CAN_CHANGE_UGROUP, UMEMBER_OWNER_MARK})
        flags |= 1 << bit;
    return flags;
}

int ugroup_num_deleted() { return num_deleted; }

// ---- Start, stop and rewrites ----

void ugroup_init() {
    ugindex_build();
    ugroup_create_filters();
}

void ugroup_free() {
    ugindex_free();
    ugroup_free_filters();
    ugroup_file_close();
    num_deleted = 0;
}

int ugroups_rewrite(int old_hid, int new_hid) {
    ugroup_file_close();
    const char* path = store_path();
    FILE* in = my_fopen(path, "rb");
    if (!in) return 0;
    int ok = 1;
    {
        lib_file_new out(path);
        MFILE* h = out.handle();
        int32_t version, size;
        read_header(in, &version, &size);
        const int32_t header[2] = {UGROUP_VERSION, UGROUP_RECORD_SIZE};
        if (!h || mem_fwrite(header, sizeof header, 1, h) != 1) {
            ok = 0;
        } else if (version != UGROUP_VERSION) {
            emsg("Invalid ugroup file version (%d != %d)\n", version, UGROUP_VERSION);
            ok = 0;
        } else if (size != UGROUP_RECORD_SIZE && size != UGROUP_OLD_RECORD_SIZE) {
            emsg("ugroup record size not correct (%d != %d)\n", size, UGROUP_RECORD_SIZE);
            ok = 0;
        }
        ugroup g;
        while (ok && read_record(in, size, &g)) {
            if (old_hid > 0) {
                if (g.hid == old_hid) g.hid = new_hid;
                ugroup_members_change_hid(g.ugid, old_hid, new_hid);
            }
            if (ugroup_flag(g.flags, UGROUP_DELETED)) continue;
            if (mem_fwrite(&g, sizeof g, 1, h) != 1) ok = 0;
        }
        my_fclose(&in);
        // The new file goes over the old one in one rename; until then the old one stands.
        if (ok && !out.commit()) ok = 0;
    }
    if (!ok) {
        imsg("Can't read %s %s\n", path, strerror(errno));
        return 0;
    }
    return 1;
}

int ugroups_remove_deleted_now() { return ugroups_rewrite(-1, -1); }

int ugroups_resize() { return ugroups_rewrite(-1, -1); }

void ugroups_change_hid(int old_hid, int new_hid) {
    tmsg("ugroups_change_hid(%d,%d)\n", old_hid, new_hid);
    ugroups_rewrite(old_hid, new_hid);
}

void ugroup_remove_deleted() {
    if (!num_deleted) return;
    tmsg("Found deleted ugroups to remove\n");
    ugroup_free();
    ugroups_remove_deleted_now();
    ugroup_init();
}
