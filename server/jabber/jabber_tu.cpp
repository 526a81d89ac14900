// Transport users: the table by local user name and their store tu.dat, a
// file of 500-byte records (record 0 a header) rewritten in place one record
// at a time and compacted through tu.dat.tmp.
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hash_table.h"
#include "lib.h"
#include "mfile.h"
#include "uinfo.h"
#include "user.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The table owns its transport users: hash_table_free_fn or jabber_transport_user_delete_entry
// frees them, so a pointer from a lookup dies with its entry.
struct tu_state {
    hash_table* table = nullptr;
    // Counts invalid records too, which makes it the highest record index handed out. With three
    // records of which the second is invalid it is 3, the live users have indexes 1 and 3, and the
    // next new one gets 4.
    int num_transport_users = 0;
    // Above zero it makes jabber_transport_remove_invalid_entries do its work; loading and
    // compacting start it again from 0.
    int num_invalid_entries = 0;
    FILE* file = nullptr; // tu.dat, kept open between saves
    int unavailable = 0;  // tu.dat exists but could not be read
};
tu_state TU;

constexpr int FIELDS_END = 495; // the six fields and their '|' lie in bytes 7..494

char* dup_or_null(const char* s) { return s ? d_strdup(s) : nullptr; }

// The name must be spelled as it was when the entry was added, with '@' and not ',';
// find_in_bucket restores it before asking for the bucket.
int bucket_of(const char* name) { return str_hash(name ? name : "", TU_BUCKETS); }

const char* tu_path() { return file_work("tu.dat"); }

// bf needs TU_RECORD_SIZE + 1 bytes, because a terminator follows the record; only TU_RECORD_SIZE
// of them go to the file.
void header_bf(char* bf) {
    memset(bf, ' ', TU_RECORD_SIZE);
    char text[400];
    const int n = safe_snprintf(text, sizeof text,
                                "# WARNING. Although this file is a text file, each new line must start exactly %d "
                                "bytes on from the previous one. If you modify anything here, make sure trailaing "
                                "spaces are deleted/added to maintain the same line length.",
                                TU_RECORD_SIZE);
    memcpy(bf, text, static_cast<size_t>(n));
    memcpy(bf + 497, "|\r\n", 3);
    bf[TU_RECORD_SIZE] = 0;
}

// Characters a field takes once line-encoded.
int encoded_length(const char* s) {
    // The loop stops before the terminator, which strchr would otherwise find in the list and
    // count as two. "a|b" gives 4. The count has to agree with what lib_line_encode writes, or
    // jabber_transport_record_fits misjudges a record.
    int n = 0;
    for (; s && *s; s++) n += strchr("\n\r\\:|", *s) ? 2 : 1;
    return n;
}

void close_file() {
    if (TU.file) my_fclose(&TU.file);
}

// Leaves the structure itself and its links to other users alone; only what it owns goes, and each
// pointer is nulled.
void contacts_and_texts_free(transport_user* tu) {
    char** texts[] = {&tu->description, &tu->user_name,        &tu->full_name,       &tu->suffix,
                      &tu->gateway_domain, &tu->gateway_user, &tu->gateway_password, &tu->fail_login_msg};
    for (char** t : texts)
        if (*t) {
            d_free(*t);
            *t = nullptr;
        }
    jabber_contact_list_free(tu->contacts);
    tu->contacts = nullptr;
}

// 0 means that no local user has this name.
int local_uid_of(const char* name) {
    const uinfo* u = uinfo_find_name(host_id(), name, 0);
    return u ? u->uid : 0;
}

// A valid record's text into a new transport user, or null when its six fields are not all there.
transport_user* parse_record(const char* record) {
    // The record comes straight from fread without a terminator, so a copy gets one before any
    // string function sees it.
    char text[TU_RECORD_SIZE + 1];
    memcpy(text, record, TU_RECORD_SIZE);
    text[TU_RECORD_SIZE] = 0;
    if (strlen(text) <= 9) return nullptr;
    std::vector<std::string> f;
    // Skips the status bytes 0 to 5 and the bar at 6. The bar at byte 497 closes the padding, so a
    // full record splits into seven fields, the last of them just spaces and ignored.
    jabber_split_fields(text + 7, &f);
    if (f.size() < 6) return nullptr;
    // full_name, contacts and the other members not set below are later read as null, so this
    // relies on d_malloc handing out zeroed memory.
    transport_user* tu = static_cast<transport_user*>(d_malloc(sizeof(transport_user)));
    tu->registered = text[1] == '1';
    tu->available_sent = text[2] == '1';
    tu->unreg_pending = text[3] == '1';
    tu->offline_check_pending = tu->registered && tu->available_sent;
    tu->user_name = d_strdup(f[0].c_str());
    tu->gateway_domain = d_strdup(f[1].c_str());
    tu->suffix = d_strdup(f[2].c_str());
    tu->description = d_strdup(f[3].c_str());
    tu->gateway_user = d_strdup(f[4].c_str());
    tu->gateway_password = d_strdup(f[5].c_str());
    tu->uid = local_uid_of(tu->user_name);
    return tu;
}

} // namespace

// Only text that a bar closes counts as a field: "a|b|c" gives "a" and "b" and returns 2. The
// split is made before decoding, so a bar inside a field must be in its encoded form.
int jabber_split_fields(const char* text, std::vector<std::string>* out) {
    out->clear();
    const char* p = text ? text : "";
    while (const char* bar = strchr(p, '|')) {
        std::string field(p, bar);
        // Gives lib_line_decode a terminated buffer to decode in place; the copy through c_str()
        // then ends where the decoded, possibly shorter, text ends.
        field.push_back(0);
        lib_line_decode(field.data(), static_cast<int>(field.size() - 1));
        out->emplace_back(field.c_str());
        p = bar + 1;
    }
    return static_cast<int>(out->size());
}

// Turns 0 only when a load found a store it could not read; before the first load it is 1.
int jabber_tu_available() { return !TU.unavailable; }
int jabber_num_transport_users() { return TU.num_transport_users; }
int jabber_num_invalid_entries() { return TU.num_invalid_entries; }
void jabber_count_invalid_entry() { TU.num_invalid_entries++; }

void jabber_user_at_replace(char* text) {
    for (; text && *text; text++)
        if (*text == '@') *text = ',';
}

void jabber_user_at_restore(char* text) {
    for (; text && *text; text++)
        if (*text == ',') *text = '@';
}

char* jabber_username_to_full(const char* name, char* bf) {
    char user[5000];
    ncpy(user, name, 4999);
    jabber_user_at_replace(user);
    safe_snprintf(bf, 5000, "%s@%s/", user, jabber_domain());
    return bf;
}

// To be asked before a user is saved, because jabber_transport_user_to_bf cuts long fields without
// a word. Starting at 7 and adding one bar per field leaves 495 - 7 - 6 = 482 encoded characters
// for the six fields together.
int jabber_transport_record_fits(const char* user_name, const char* gateway_domain, const char* suffix,
                                 const char* description, const char* gateway_user, const char* gateway_password) {
    const char* f[] = {user_name, gateway_domain, suffix, description, gateway_user, gateway_password};
    int n = 7;
    for (const char* s : f) n += encoded_length(s) + 1;
    return n <= FIELDS_END;
}

// bf needs TU_RECORD_SIZE + 1 bytes.
void jabber_transport_user_to_bf(const transport_user* tu, char* bf) {
    memset(bf, ' ', TU_RECORD_SIZE);
    memcpy(bf + 497, "|\r\n", 3);
    bf[TU_RECORD_SIZE] = 0;
    // A deleted user's record is blanked except for its mark and line end, so saving it also wipes
    // the old texts, the gateway password among them.
    if (tu->deleted) {
        bf[0] = '0';
        return;
    }
    bf[0] = '1';
    bf[1] = tu->registered ? '1' : '0';
    bf[2] = tu->available_sent ? '1' : '0';
    bf[3] = tu->unreg_pending ? '1' : '0';
    bf[4] = bf[5] = '-';
    bf[6] = '|';
    const char* f[] = {tu->user_name,   tu->gateway_domain, tu->suffix, tu->description, tu->gateway_user,
                       tu->gateway_password};
    int pos = 7;
    for (int i = 0; i < 6; i++) {
        // Room is kept for the separators still to come, so a cut field
        // leaves the later ones empty but present.
        const int room = FIELDS_END - pos - (6 - i);
        char enc[TU_RECORD_SIZE];
        // The size passed includes the terminator. A first field using all of its 482 characters
        // has its bar at 489; the five later rooms are then 0 and their bars fill 490 to 494, just
        // below FIELDS_END.
        lib_line_encode(f[i] ? f[i] : "", -1, enc, room + 1);
        const int len = static_cast<int>(strlen(enc));
        memcpy(bf + pos, enc, static_cast<size_t>(len));
        pos += len;
        bf[pos++] = '|';
    }
}

// Returns 0 only when a store is there but cannot be read. It may be called again: counters, table
// and the open save handle are dropped first, which invalidates every transport user pointer held
// elsewhere.
int jabber_transport_users_load() {
    TU.num_transport_users = 0;
    TU.num_invalid_entries = 0;
    TU.unavailable = 0;
    jabber_free_transport_users();
    char path[5000];
    ncpy(path, tu_path(), 4999);
    struct stat st;
    // Only ENOENT counts as absent. Any other stat failure may hide an existing store, which the
    // "wb" below would empty.
    const bool absent = stat(path, &st) != 0 && errno == ENOENT;
    if (absent) {
        FILE* f = my_fopen(path, "wb");
        if (f) chmod(path, 0600); // it holds the gateway passwords
        char header[TU_RECORD_SIZE + 1];
        header_bf(header);
        int ok = f && my_fwrite(header, TU_RECORD_SIZE, 1, f) == 1 && my_fsync(f) == 0;
        if (f && my_fclose(&f) != 0) ok = 0;
        if (!ok) emsg("failed to write headre to transport user file\n");
    }
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        if (absent) return 1; // could not be made: nothing to load, and saves will say why
        emsg("transport user file %s cannot be read (%s): the Jabber gateway stays off\n", file_shown(path),
             strerror(errno));
        TU.unavailable = 1;
        return 0;
    }
    char record[TU_RECORD_SIZE];
    int n = 0;
    // A short piece at the end is not a record: a file of 1200 bytes yields the header, one record
    // and 200 ignored bytes.
    while (fread(record, 1, TU_RECORD_SIZE, f) == static_cast<size_t>(TU_RECORD_SIZE)) {
        if (n++ == 0) continue;
        // Counted before the record is judged, so the number stays equal to the position in the
        // file, which saving relies on to compute the offset.
        TU.num_transport_users++;
        if (record[0] != '1') {
            TU.num_invalid_entries++;
            continue;
        }
        if (transport_user* tu = parse_record(record)) {
            tu->index = TU.num_transport_users;
            jabber_hash_add_transport_user(tu);
        }
    }
    // fread stops short both at the end and on an error, and only ferror tells them apart; it has
    // to be asked before the file is closed.
    const int failed = ferror(f);
    my_fclose(&f);
    // Users already read are dropped again, since compacting from a partial table would lose the
    // ones that were not read.
    if (failed) {
        emsg("transport user file %s cannot be read: the Jabber gateway stays off\n", file_shown(path));
        jabber_free_transport_users();
        TU.num_transport_users = TU.num_invalid_entries = 0;
        TU.unavailable = 1;
        return 0;
    }
    return 1;
}

int jabber_transport_user_save_do(transport_user* tu, int flush) {
    if (!tu) return 0;
    imsg("jabber_transport_user_save(%d)\n", tu->index);
    // Index 0 would overwrite the header record.
    if (tu->index < 1 || tu->index > TU_MAX_INDEX) {
        emsg("invalid jabber_transport_user with index %d\n", tu->index);
        return 0;
    }
    if (TU.unavailable) return 0; // an unreadable store is never written over
    char bf[TU_RECORD_SIZE + 1];
    jabber_transport_user_to_bf(tu, bf);
    // "rb+" neither creates nor empties the file, so saving fails if the store is missing. The
    // handle is reused by later saves until close_file.
    if (!TU.file && !(TU.file = my_fopen(tu_path(), "rb+"))) {
        emsg("failed to open transport user file\n");
        return 0;
    }
    // Index 3 lies at byte 1500, behind the header and two records. An index one past the last
    // record extends the file, which is how a new user gets its record.
    const int64_t offset = static_cast<int64_t>(tu->index) * TU_RECORD_SIZE;
    if (my_pwrite(TU.file, bf, TU_RECORD_SIZE, offset) != TU_RECORD_SIZE) {
        emsg("failed to save transport user data\n");
        return 0;
    }
    // The record has been written by now, so a 0 from here means only that it may not have reached
    // the disk.
    if (flush && my_fdatasync(TU.file) != 0) {
        emsg("failed to save transport user data\n");
        return 0;
    }
    return 1;
}

int jabber_transport_user_save(transport_user* tu) { return jabber_transport_user_save_do(tu, 1); }

// Writes the users in the table to a second file, leaving out the invalid records, and renames it
// over the store. Failing before or at the rename keeps the old file and the old indexes, so saves
// go on working.
void jabber_transport_remove_invalid_entries() {
    imsg("jabber_transport_remove_invalid_entries check %d\n", TU.num_invalid_entries);
    if (TU.num_invalid_entries <= 0) return;
    imsg("jabber_transport_remove_invalid_entries doing %d\n", TU.num_invalid_entries);
    // An open handle would go on pointing at the replaced file after the rename, and later saves
    // would vanish with it.
    close_file();
    if (!TU.table || TU.unavailable) return;
    char tmp[5000], path[5000];
    ncpy(tmp, file_work("tu.dat.tmp"), 4999);
    ncpy(path, tu_path(), 4999);
    FILE* f = my_fopen(tmp, "wb");
    if (!f) {
        emsg("failed to open %s\n", file_shown(tmp));
        return;
    }
    chmod(tmp, 0600);
    // The records are numbered anew only once the new file has taken the old
    // one's place: until then saves must still find their old offsets.
    char bf[TU_RECORD_SIZE + 1];
    header_bf(bf);
    int ok = my_fwrite(bf, TU_RECORD_SIZE, 1, f) == 1;
    int n = 0;
    for (int i = 0; i < TU_BUCKETS && ok; i++)
        for (linked_list_entry* e = hash_table_list_start(TU.table, i); e && ok; e = e->next) {
            n++;
            jabber_transport_user_to_bf(static_cast<transport_user*>(e->data), bf);
            ok = my_fwrite(bf, TU_RECORD_SIZE, 1, f) == 1;
        }
    // The data must be on disk before the rename, or a crash could leave the store's name on an
    // incomplete file.
    ok = ok && my_fsync(f) == 0;
    if (my_fclose(&f) != 0) ok = 0;
    if (!ok || my_rename(tmp, path) != 0) {
        emsg("failed to compact transport user file: %s kept\n", file_shown(path));
        my_remove(tmp);
        return;
    }
    // Syncing the directory makes the rename itself last through a crash.
    my_sync_dir(file_work(""));
    TU.num_transport_users = 0;
    TU.num_invalid_entries = 0;
    // Walks the table in the same order as the writing loop, so the n-th user gets the number of
    // the n-th record. The table must not change between the two loops.
    for (int i = 0; i < TU_BUCKETS; i++)
        for (linked_list_entry* e = hash_table_list_start(TU.table, i); e; e = e->next)
            static_cast<transport_user*>(e->data)->index = ++TU.num_transport_users;
}

// Takes ownership of tu. It does not look for an entry with the same name and domain, so callers
// have to check that first.
void jabber_hash_add_transport_user(transport_user* tu) {
    if (!TU.table) TU.table = hash_table_new(TU_BUCKETS);
    hash_table_add_entry(TU.table, bucket_of(tu->user_name), tu);
    char full[5000];
    if (tu->full_name) d_free(tu->full_name);
    tu->full_name = d_strdup(jabber_username_to_full(tu->user_name, full));
}

// Creates the user in memory only, with the next free record number; it reaches the file when the
// caller saves it.
transport_user* jabber_transport_user_new(const char* user_name, const char* gateway_domain) {
    transport_user* tu = static_cast<transport_user*>(d_malloc(sizeof(transport_user)));
    tu->user_name = d_strdup(user_name ? user_name : "");
    tu->gateway_domain = d_strdup(gateway_domain ? gateway_domain : "");
    tu->uid = local_uid_of(tu->user_name);
    tu->index = ++TU.num_transport_users;
    jabber_hash_add_transport_user(tu);
    return tu;
}

// Removes the user from memory, not from the file: its record stays valid unless it was saved with
// deleted set beforehand. The bucket comes from user_name, which must therefore be unchanged since
// the entry was added.
void jabber_transport_user_delete_entry(transport_user* tu) {
    if (!tu || !TU.table) return;
    linked_list* l = TU.table->buckets[bucket_of(tu->user_name)];
    for (linked_list_entry* e = l ? l->head : nullptr; e; e = e->next)
        if (e->data == tu) {
            linked_list_delete_entry(l, e);
            transport_user_free(tu);
            return;
        }
}

namespace {

template <class Match> transport_user* find_in_bucket(const char* name, Match match) {
    if (!TU.table || !name) return nullptr;
    char user[5000];
    ncpy(user, name, 4999);
    jabber_user_at_restore(user);
    for (linked_list_entry* e = hash_table_list_start(TU.table, bucket_of(user)); e; e = e->next) {
        transport_user* tu = static_cast<transport_user*>(e->data);
        if (!strcmp(tu->user_name, user) && match(tu)) return tu;
    }
    return nullptr;
}

} // namespace

transport_user* jabber_transport_find_user(const char* name, const char* gateway_domain) {
    return find_in_bucket(name, [gateway_domain](const transport_user* tu) {
        return gateway_domain && !strcmp(tu->gateway_domain, gateway_domain);
    });
}

// Users waiting to be unregistered are passed over here, while jabber_transport_find_user still
// finds them. The suffix is compared without regard to case.
transport_user* jabber_transport_find_user_by_suffix(const char* name, const char* suffix) {
    return find_in_bucket(name, [suffix](const transport_user* tu) {
        return !tu->unreg_pending && suffix && tu->suffix && !strcasecmp(tu->suffix, suffix);
    });
}

const char* jabber_uid_to_user(int uid) {
    const uinfo* u = uid > 0 ? uinfo_find(host_id(), uid, 0) : nullptr;
    return u ? uinfo_user(u) : nullptr;
}

transport_user* jabber_transport_find_uid_by_suffix(int uid, const char* suffix) {
    const char* name = jabber_uid_to_user(uid);
    return name ? jabber_transport_find_user_by_suffix(name, suffix) : nullptr;
}

// The chain runs through next_for_user inside the users themselves, so it needs no freeing, and
// another call for the same user rebuilds it. Follow it before a listed user is freed.
transport_user* jabber_get_transports_for_user(int uid) {
    const char* name = jabber_uid_to_user(uid);
    if (!name || !TU.table) return nullptr;
    transport_user* chain = nullptr;
    for (linked_list_entry* e = hash_table_list_start(TU.table, bucket_of(name)); e; e = e->next) {
        transport_user* tu = static_cast<transport_user*>(e->data);
        if (strcmp(tu->user_name, name)) continue;
        tu->next_for_user = chain;
        chain = tu;
    }
    return chain;
}

// fn may remove the user it is given but not the one after it, whose entry is already held in
// next.
void jabber_transport_users_for_each(void (*fn)(transport_user* tu)) {
    if (!TU.table) return;
    for (int i = 0; i < TU_BUCKETS; i++)
        for (linked_list_entry* e = hash_table_list_start(TU.table, i); e;) {
            linked_list_entry* next = e->next; // fn may remove the entry
            fn(static_cast<transport_user*>(e->data));
            e = next;
        }
}

// The counters stay as they were; jabber_transport_users_load resets them itself.
void jabber_free_transport_users() {
    close_file();
    if (!TU.table) return;
    hash_table_free_fn(TU.table, [](void* p) { transport_user_free(static_cast<transport_user*>(p)); });
    TU.table = nullptr;
}

// Does not take the user out of the table; a caller other than the table's own clean-up must
// unlink the entry first.
void transport_user_free(transport_user* tu) {
    if (!tu) return;
    contacts_and_texts_free(tu);
    d_free(tu);
}

void jabber_contact_free(jabber_contact* c) {
    if (!c) return;
    for (char* t : {c->address, c->jabber_address, c->display_name, c->status_text})
        if (t) d_free(t);
    d_free(c);
}

void jabber_contact_list_free(jabber_contact* c) {
    while (c) {
        jabber_contact* next = c->next;
        jabber_contact_free(c);
        c = next;
    }
}

char* jabber_dup(const char* text) { return dup_or_null(text); }

// The old text is freed before the new one is copied, so text must not point into *slot. A null
// text leaves the slot null.
void jabber_replace_text(char** slot, const char* text) {
    if (*slot) d_free(*slot);
    *slot = dup_or_null(text);
}
