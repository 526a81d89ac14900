#include "user_list.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LIST_VERSION = 100;
constexpr int LIST_MAX = 1000;
constexpr int LINE_CHARS = 4999;
constexpr int FRIEND_FIELDS = 10;
constexpr int GROUP_FIELDS = 6;

char* copy_or_null(const char* text) { return text ? d_strdup(text) : nullptr; }
int given(int v) { return v == -1 ? 0 : v; }
int now32() { return static_cast<int>(time_now()); }
bool same_text(const char* a, const char* b) { return !strcmp(a ? a : "", b ? b : ""); }

// Splits at every '|' into at most max fields; the last one keeps the rest
// of the line. Returns the number of fields.
int split_fields(char* line, char** fields, int max) {
    int n = 0;
    fields[n++] = line;
    for (char* p = line; n < max && (p = strchr(p, '|')); p++) {
        *p = 0;
        fields[n++] = p + 1;
    }
    return n;
}

// The lines after the version line of a list file, each handed to fn with
// its fields; false when the file cannot be read.
template <class Fn>
bool each_line(const char* path, int max_fields, Fn fn) {
    char* data = nullptr;
    int64_t length = 0;
    if (!lib_file_read(path, &data, &length) || !data) {
        dmsg("Cannot read (%s) (%s) \n", path, strerror(errno));
        if (data) d_free(data);
        return false;
    }
    char line[LINE_CHARS + 1];
    char* fields[FRIEND_FIELDS];
    int at = 0;
    bool more = get_line(data, &at, line, sizeof line); // the version, whatever it says
    while (more && get_line(data, &at, line, sizeof line)) {
        int n = split_fields(line, fields, max_fields);
        more = fn(fields, n);
    }
    d_free(data);
    return true;
}

// A friends/ignore line's address: null for "0" or an empty field, else unescaped in place.
char* line_address(char** fields, int n) {
    if (n < 4 || !*fields[3] || !strcmp(fields[3], "0")) return nullptr;
    return lib_line_decode(fields[3], static_cast<int>(strlen(fields[3])));
}

// Writes a list file whole through a temporary file; fn writes one entry.
template <class Fn>
int write_list(const char* path, const user_list* list, int max, Fn fn) {
    lib_file_new out(path);
    MFILE* h = out.handle();
    bool ok = h != nullptr;
    if (ok) lib_version_text_write(h, LIST_VERSION);
    int n = 0;
    for (const user_list* e = list; ok && e && n < max; e = e->next, n++) ok = fn(h, e);
    if (!ok || !out.commit()) {
        imsg("Cannot write (%s) \n", strerror(errno));
        return 0;
    }
    return 1;
}

bool write_friend(MFILE* h, const user_list* e) {
    char display[2 * LINE_CHARS + 2], address[2 * LINE_CHARS + 2];
    lib_line_encode(e->display, -1, display, sizeof display);
    lib_line_encode(e->address, -1, address, sizeof address);
    return mem_fprintf(h, "%d|%d|", e->hid, e->id) >= 0 && mem_fprintf(h, "%s", display) >= 0 &&
           mem_fprintf(h, "|%s", *address ? address : "0") >= 0 &&
           mem_fprintf(h, "|%d|%d|%d", e->hot_key, e->flags, e->contacted) >= 0 &&
           mem_fprintf(h, "|%d|%d|%d\n", e->spare, e->gateway_flag, e->gateway_subscribed) >= 0;
}

bool write_group(MFILE* h, const user_list* e) {
    // The name goes unescaped; a line end in it would start a line of its own.
    const char* name = e->display ? e->display : "";
    int len = static_cast<int>(strcspn(name, "\r\n"));
    return mem_fprintf(h, "%d|%d|%d|%d|%d|", e->hid, e->id, e->flags, 0, 0) >= 0 &&
           mem_fwrite(name, 1, static_cast<size_t>(len), h) == static_cast<size_t>(len) && mem_fprintf(h, "\n") >= 0;
}

void append(user_list**& tail, user_list* e) {
    *tail = e;
    tail = &e->next;
}

} // namespace

void friend_temp_create(user_list* e, int hid, int id, const char* display) {
    friend_temp_create2(e, hid, id, display, nullptr);
}

void friend_temp_create2(user_list* e, int hid, int id, const char* display, const char* address) {
    memset(e, 0, sizeof *e);
    e->hid = hid;
    e->id = id;
    e->display = const_cast<char*>(display);
    e->address = const_cast<char*>(address);
    e->flags = e->hot_key = e->contacted = e->spare = e->gateway_flag = e->gateway_subscribed = -1;
}

// ---- Files ----

user_list* user_list_read(const char* path) {
    user_list* list = nullptr;
    user_list** tail = &list;
    each_line(path, FRIEND_FIELDS, [&](char** f, int n) {
        if (n < 3) return true;
        int id = atoi(f[1]);
        if (id == 0) return true;
        auto num = [&](int i) { return i < n ? atoi(f[i]) : 0; };
        char* address = line_address(f, n);
        lib_line_decode(f[2], static_cast<int>(strlen(f[2])));
        append(tail, user_list3_create_entry(atoi(f[0]), id, num(5), f[2], address, num(4), num(6), num(7), num(8),
                                             num(9)));
        return true;
    });
    return list;
}

int user_list_write(const char* path, const user_list* list) {
    return write_list(path, list, LIST_MAX, write_friend);
}

user_list* user_list2_read(const char* path) {
    user_list* list = nullptr;
    user_list** tail = &list;
    each_line(path, GROUP_FIELDS, [&](char** f, int n) {
        if (n == GROUP_FIELDS) append(tail, user_list2_create_entry(atoi(f[0]), atoi(f[1]), atoi(f[2]), f[5]));
        return true;
    });
    return list;
}

int user_list2_write(const char* path, const user_list* list) {
    return write_list(path, list, LIST_MAX, write_group);
}

int user_list_contains(const char* path, int hid, int id, const char* text) {
    int found = 0;
    each_line(path, FRIEND_FIELDS, [&](char** f, int n) {
        if (id == USER_LIST_ADDRESS_ID) {
            const char* address = line_address(f, n);
            found = address && text && lib_email_compare(address, text);
        } else {
            found = n >= 2 && atoi(f[0]) == hid && atoi(f[1]) == id;
        }
        return !found;
    });
    return found;
}

int user_list_set4(const char* path, const user_list* key, const user_list* entry) {
    user_list* list = user_list_read(path);
    int r = user_list_set3(&list, key, entry);
    user_list_write(path, list);
    user_friends_free(list);
    return r;
}

int user_list_del2(const char* path, int hid, int id, const char* text) {
    user_list* list = user_list_read(path);
    int r = user_list_del3(&list, hid, id, text);
    user_list_write(path, list);
    user_friends_free(list);
    return r;
}

int user_list2_set(const char* path, int hid, int id, int flags, const char* name) {
    user_list* list = user_list2_read(path);
    int r = user_list2_set2(&list, hid, id, flags, name);
    user_list2_write(path, list);
    user_friends_free(list);
    return r;
}

int user_list2_del(const char* path, int hid, int id) {
    user_list* list = user_list2_read(path);
    int r = 0;
    for (user_list** p = &list; *p; p = &(*p)->next) {
        if ((*p)->hid == hid && (*p)->id == id) {
            user_list* gone = *p;
            *p = gone->next;
            user_friend_free_one(gone);
            r = 1;
            break;
        }
    }
    user_list2_write(path, list);
    user_friends_free(list);
    return r;
}

int user_list_change_hid(const char* path, int old_hid, int new_hid) {
    user_list* list = user_list_read(path);
    for (user_list* e = list; e; e = e->next)
        if (e->hid == old_hid) e->hid = new_hid;
    user_list_write(path, list);
    user_friends_free(list);
    return 1;
}

int user_list_max_size() { return LIST_MAX; }
int user_list2_max_size() { return LIST_MAX; }

// ---- Lists in memory ----

int user_list_set3(user_list** head, const user_list* key, const user_list* entry) {
    bool same = key->hid == entry->hid && key->id == entry->id &&
                (entry->id != USER_LIST_ADDRESS_ID || same_text(key->display, entry->display));
    if (!same) user_list_del3(head, entry->hid, entry->id, entry->display);
    user_list* e = *head;
    while (e && !user_friend_match(e, key->hid, key->id, key->display)) e = e->next;
    if (!e) {
        friends_list_add2(head, entry);
        return 1;
    }
    e->hid = entry->hid;
    e->id = entry->id;
    char* display = d_strdup(entry->display ? entry->display : "");
    d_free(e->display);
    e->display = display;
    if (e->address) d_free(e->address);
    e->address = copy_or_null(entry->address);
    auto keep = [](int* stored, int v) {
        if (v != -1) *stored = v;
    };
    keep(&e->flags, entry->flags);
    keep(&e->hot_key, entry->hot_key);
    keep(&e->contacted, entry->contacted);
    keep(&e->spare, entry->spare);
    keep(&e->gateway_flag, entry->gateway_flag);
    keep(&e->gateway_subscribed, entry->gateway_subscribed);
    return 0;
}

int user_list_set2(user_list** head, const user_list* entry) { return user_list_set3(head, entry, entry); }

int user_list2_set2(user_list** head, int hid, int id, int flags, const char* name) {
    if (user_list* e = user_list_find(*head, hid, id)) {
        char* copy = d_strdup(name ? name : "");
        d_free(e->display);
        e->display = copy;
        e->flags = flags;
        return 0;
    }
    friends_list2_add(head, hid, id, flags, name);
    return 1;
}

int user_list_del3(user_list** head, int hid, int id, const char* text) {
    for (user_list** p = head; *p; p = &(*p)->next) {
        user_list* e = *p;
        if (e->hid != hid || e->id != id) continue;
        if (id == USER_LIST_ADDRESS_ID &&
            !(text && (lib_email_compare(e->display, text) || (e->address && lib_email_compare(e->address, text)))))
            continue;
        *p = e->next;
        user_friend_free_one(e);
        return 1;
    }
    return 0;
}

user_list* user_list_find(user_list* list, int hid, int id) {
    while (list && (list->hid != hid || list->id != id)) list = list->next;
    return list;
}

int user_friend_parse_id(const char* text, int* hid, int* id) {
    if (!text || strchr(text, '@')) return 0;
    const char* colon = strchr(text, ':');
    if (!colon || strchr(colon + 1, ':')) return 0;
    *hid = atoi(text);
    *id = atoi(colon + 1);
    return *hid >= 1 && *id >= 1;
}

int user_friend_match(const user_list* e, int hid, int id, const char* display) {
    if (e->hid != hid || e->id != id) return 0;
    return id != USER_LIST_ADDRESS_ID || (display && e->display && !strcmp(e->display, display));
}

int user_friend_equal(int hid, int id, const char* text, const user_list* e) {
    if (e->id == USER_LIST_ADDRESS_ID && id == USER_LIST_ADDRESS_ID)
        return text && (lib_email_compare(text, e->display) || (e->address && lib_email_compare(text, e->address)));
    return e->hid == hid && e->id == id;
}

// ---- New entries ----

user_list* user_list3_create_entry(int hid, int id, int flags, const char* display, const char* address, int hot_key,
                                   int contacted, int spare, int gateway_flag, int gateway_subscribed) {
    auto* e = static_cast<user_list*>(d_malloc(sizeof(user_list)));
    e->hid = hid;
    e->id = id;
    e->display = d_strdup(display ? display : "");
    e->address = copy_or_null(address);
    e->flags = given(flags);
    e->hot_key = given(hot_key);
    e->contacted = given(contacted);
    e->spare = given(spare);
    e->gateway_flag = given(gateway_flag);
    e->gateway_subscribed = given(gateway_subscribed);
    return e;
}

user_list* user_list_create_entry(int hid, int id, const char* display) {
    return user_list3_create_entry(hid, id, 0, display, nullptr, 0, now32(), 0, 0, 0);
}

user_list* user_list2_create_entry(int hid, int id, int flags, const char* name) {
    return user_list3_create_entry(hid, id, flags, name, nullptr, 0, now32(), 0, 0, 0);
}

static void push(user_list** head, user_list* e) {
    e->next = *head;
    *head = e;
}

void friends_list_add2(user_list** head, const user_list* t) {
    push(head, user_list3_create_entry(t->hid, t->id, t->flags, t->display, t->address, t->hot_key, t->contacted,
                                       t->spare, t->gateway_flag, t->gateway_subscribed));
}

void friends_list_add(user_list** head, int hid, int id, const char* display, const char* address) {
    push(head, user_list3_create_entry(hid, id, 0, display, address, 0, 0, 0, 0, 0));
}

void friends_list2_add(user_list** head, int hid, int id, int flags, const char* name) {
    push(head, user_list2_create_entry(hid, id, flags, name));
}

user_list* friend_dup(const user_list* e) {
    return user_list3_create_entry(e->hid, e->id, e->flags, e->display, nullptr, e->hot_key, e->contacted, e->spare,
                                   e->gateway_flag, e->gateway_subscribed);
}

// ---- Order and freeing ----

user_list* user_friends_sort(user_list* list) {
    user_list* sorted = nullptr;
    while (list) {
        // The greatest name left; an equal one later on does not replace it.
        user_list** best = &list;
        for (user_list** p = &list->next; *p; p = &(*p)->next)
            if (stricmp((*p)->display, (*best)->display) > 0) best = p;
        user_list* e = *best;
        *best = e->next;
        push(&sorted, e);
    }
    return sorted;
}

void user_friend_free_one(user_list* e) {
    if (!e) return;
    if (e->display) d_free(e->display);
    if (e->address) d_free(e->address);
    d_free(e);
}

void user_friends_free(user_list* list) {
    while (list) {
        user_list* next = list->next;
        user_friend_free_one(list);
        list = next;
    }
}

int friend_tell_online(const user_list* e) { return flag_is_set(static_cast<uint32_t>(e->flags), 0); }
int friend_tell_offline(const user_list* e) { return flag_is_set(static_cast<uint32_t>(e->flags), 1); }

static void set_flag(user_list* e, int bit) {
    uint32_t f = static_cast<uint32_t>(e->flags);
    flag_set(&f, bit);
    e->flags = static_cast<int>(f);
}

void friend_set_tell_online(user_list* e) { set_flag(e, 0); }
void friend_set_tell_offline(user_list* e) { set_flag(e, 1); }
