#include "autosub.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "sub.h"

#include <cstdlib>
#include <cstring>

namespace {
autosub_node* list = nullptr;

const char* autosub_path() { return file_root("autosub.dat"); }

// "hid gid [auto_open]": 1 with the values when both numbers are above 0.
int parse_line(char* line, int* hid, int* gid, int* auto_open) {
    const char* sep = " \t\r\n";
    char* save = nullptr;
    const char* w1 = strtok_r(line, sep, &save);
    const char* w2 = w1 ? strtok_r(nullptr, sep, &save) : nullptr;
    const char* w3 = w2 ? strtok_r(nullptr, sep, &save) : nullptr;
    if (!w2) return 0;
    *hid = atoi(w1);
    *gid = atoi(w2);
    *auto_open = w3 ? atoi(w3) : 0;
    return *hid > 0 && *gid > 0;
}
} // namespace

void autosub_free_list(autosub_node* l) {
    while (l) {
        autosub_node* next = l->next;
        d_free(l);
        l = next;
    }
}

void autosub_free() {
    autosub_free_list(list);
    list = nullptr;
}

const autosub_node* autosub_list() { return list; }

int autosub_add(int hid, int gid, int auto_open) {
    auto* n = static_cast<autosub_node*>(d_malloc(sizeof(autosub_node)));
    if (!n) return 0;
    n->hid = hid;
    n->gid = gid;
    n->auto_open = auto_open;
    n->next = list;
    list = n;
    return 1;
}

void autosub_load() {
    autosub_free();
    MFILE* f = mem_fopen(autosub_path(), "r");
    if (!f) return;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        int hid = 0, gid = 0, open = 0;
        if (parse_line(line, &hid, &gid, &open)) autosub_add(hid, gid, open);
    }
    mem_fclose(&f);
}

int autosub_save() {
    lib_file_new out(autosub_path());
    MFILE* h = out.handle();
    bool ok = h != nullptr;
    for (const autosub_node* n = list; ok && n; n = n->next)
        ok = mem_fprintf(h, "%d %d %d\n", n->hid, n->gid, n->auto_open) > 0;
    // A failed write leaves the old file in place (the list stays changed in memory).
    if (!ok || !out.commit()) {
        emsg("Cannot write (%s)\n", autosub_path());
        return 0;
    }
    return 1;
}

void autosub_set(int hid, int gid, int on, int auto_open) {
    if (on) {
        for (autosub_node* n = list; n; n = n->next) {
            if (n->hid != hid || n->gid != gid) continue;
            if (n->auto_open != auto_open) {
                n->auto_open = auto_open;
                autosub_save();
            }
            return;
        }
        if (autosub_add(hid, gid, auto_open)) autosub_save();
        return;
    }
    int removed = 0;
    for (autosub_node** p = &list; *p;) {
        autosub_node* n = *p;
        if (n->hid == hid && n->gid == gid) {
            *p = n->next;
            d_free(n);
            removed = 1;
        } else {
            p = &n->next;
        }
    }
    if (removed) autosub_save();
}

int autosub_check(int hid, int gid) {
    for (const autosub_node* n = list; n; n = n->next)
        if (n->hid == hid && n->gid == gid) return 1;
    return 0;
}

int autosub_check_open(int hid, int gid) {
    for (const autosub_node* n = list; n; n = n->next)
        if (n->hid == hid && n->gid == gid) return n->auto_open;
    return 0;
}

void autosub_do(int uid) {
    // A local subscription of this server's user, whatever host the group is on.
    for (const autosub_node* n = list; n; n = n->next) sub_local(uid, n->hid, n->gid, 0, 0, n->auto_open, 0, 0);
}
