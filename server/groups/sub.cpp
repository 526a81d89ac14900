#include "sub.h"

#include "cgilib.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "host_cmd.h"
#include "host_queue.h"
#include "lib.h"
#include "lib_file.h"
#include "member.h"
#include "mfile.h"
#include "safe.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"

#include <cerrno>
#include <cstring>

namespace {

void put32(unsigned char* out, int at, int32_t v) { memcpy(out + at, &v, 4); }
int32_t get32(const unsigned char* in, int at) {
    int32_t v;
    memcpy(&v, in + at, 4);
    return v;
}

sub make_rec(int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it, int last_item) {
    sub s{};
    s.hid = hid;
    s.gid = gid;
    s.last_item = last_item;
    s.sendmail = static_cast<char>(sendmail);
    s.valid = 1;
    s.delete_it = static_cast<char>(delete_it);
    s.send_im = static_cast<char>(send_im);
    s.auto_open = static_cast<char>(auto_open);
    return s;
}

bool same_bytes(const sub* a, const sub* b) {
    unsigned char x[SUB_RECORD_SIZE], y[SUB_RECORD_SIZE];
    sub_pack(a, x);
    sub_pack(b, y);
    return memcmp(x, y, sizeof x) == 0;
}

// Path of sub.dat, kept apart from the builder's static buffer.
struct sub_path {
    char p[5000];
    explicit sub_path(int uid) { ncpy(p, file_sub(uid), sizeof p - 1); }
};

// The user's record of the group, looked up in the list any reader would take.
template <typename F> auto with_rec(int uid, int hid, int gid, F fn) {
    sub_node* list = sub_get(uid);
    auto r = fn(sub_find(list, hid, gid), list);
    sub_free_maybe(uid, list);
    return r;
}

} // namespace

void sub_pack(const sub* s, unsigned char* out) {
    memset(out, 0, SUB_RECORD_SIZE);
    put32(out, 0, s->reserved0);
    put32(out, 4, s->hid);
    put32(out, 8, s->gid);
    put32(out, 12, s->last_item);
    memcpy(out + 16, s->reserved1, sizeof s->reserved1);
    out[28] = static_cast<unsigned char>(s->sendmail);
    out[29] = static_cast<unsigned char>(s->valid);
    out[30] = static_cast<unsigned char>(s->delete_it);
    out[31] = static_cast<unsigned char>(s->send_im);
    out[32] = static_cast<unsigned char>(s->auto_open);
    memcpy(out + 33, s->reserved2, sizeof s->reserved2);
}

void sub_unpack(const unsigned char* in, sub* s) {
    s->reserved0 = get32(in, 0);
    s->hid = get32(in, 4);
    s->gid = get32(in, 8);
    s->last_item = get32(in, 12);
    memcpy(s->reserved1, in + 16, sizeof s->reserved1);
    s->sendmail = static_cast<char>(in[28]);
    s->valid = static_cast<char>(in[29]);
    s->delete_it = static_cast<char>(in[30]);
    s->send_im = static_cast<char>(in[31]);
    s->auto_open = static_cast<char>(in[32]);
    memcpy(s->reserved2, in + 33, sizeof s->reserved2);
}

// ---- Lists ----

sub_node* sub_get(int uid) { return sub_get2(uid, 0, 0); }

sub_node* sub_get2(int uid, int hid, int gid) {
    if (loggedin* r = loggedin_user_find(host_id(), uid)) return r->subs;
    return sub_read2(uid, hid, gid);
}

sub_node* sub_read(int uid) { return sub_read2(uid, 0, 0); }

sub_node* sub_read2(int uid, int hid, int gid) {
    sub_path path(uid);
    MFILE* h = mem_fopen(path.p, "rb");
    if (!h) return nullptr;
    lib_version_bin_read(h); // always 100; not tested
    sub_node* list = nullptr;
    unsigned char bf[SUB_RECORD_SIZE];
    while (mem_fread(bf, SUB_RECORD_SIZE, 1, h) == 1) {
        sub s;
        sub_unpack(bf, &s);
        if (s.delete_it || (s.hid == hid && s.gid == gid)) continue;
        if (!sub_append(&list, &s)) break;
    }
    mem_fclose(&h);
    return list;
}

sub_node* sub_find(sub_node* list, int hid, int gid) {
    for (sub_node* n = list; n; n = n->next)
        if (n->rec.hid == hid && n->rec.gid == gid) return n;
    return nullptr;
}

void sub_free_maybe(int uid, sub_node* list) {
    if (loggedin* r = loggedin_user_find(host_id(), uid)) {
        r->subs = list;
        return;
    }
    sub_free(list);
}

void sub_free(sub_node* list) {
    while (list) {
        sub_node* next = list->next;
        d_free(list);
        list = next;
    }
}

int sub_write(int uid, const sub_node* list) {
    sub_path path(uid);
    if (!list) {
        mem_remove(path.p);
        return 1;
    }
    lib_file_new out(path.p);
    MFILE* h = out.handle();
    bool ok = h != nullptr;
    if (ok) lib_version_bin_write(h, SUB_VERSION);
    unsigned char bf[SUB_RECORD_SIZE];
    for (const sub_node* n = list; ok && n; n = n->next) {
        sub_pack(&n->rec, bf);
        ok = mem_fwrite(bf, SUB_RECORD_SIZE, 1, h) == 1;
    }
    if (!ok || !out.commit()) {
        emsg("Cannot write (%s)\n", path.p);
        return 0;
    }
    return 1;
}

int sub_append(sub_node** head, const sub* s) {
    auto* n = static_cast<sub_node*>(d_malloc(sizeof(sub_node)));
    if (!n) return 0;
    n->rec = *s;
    n->next = nullptr;
    sub_node** p = head;
    while (*p) p = &(*p)->next;
    *p = n;
    return 1;
}

// ---- Changes ----

int sub_add(int uid, const sub* s) {
    sub_node* list = sub_get(uid);
    sub rec = *s;
    int changed = 1;
    if (sub_node* n = sub_find(list, rec.hid, rec.gid)) {
        if (rec.last_item == -1) rec.last_item = n->rec.last_item;
        changed = same_bytes(&rec, &n->rec) ? 0 : 1;
        n->rec = rec;
    } else {
        if (rec.last_item == -1) rec.last_item = 0;
        if (!sub_append(&list, &rec)) changed = 0;
    }
    if (changed) sub_write(uid, list);
    sub_free_maybe(uid, list);
    return changed;
}

int sub_local(int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it, int last_item) {
    const sub s = make_rec(hid, gid, sendmail, send_im, auto_open, delete_it, last_item);
    return sub_add(uid, &s);
}

int sub_do(int user_hid, int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
           int last_item) {
    imsg("sub_do(%d,%d,%d,%d,%d,%d,%d)\n", user_hid, uid, hid, gid, sendmail, delete_it, last_item);
    if (user_hid == host_id()) return sub_local(uid, hid, gid, sendmail, send_im, auto_open, delete_it, last_item);
    return sub_remote(user_hid, uid, hid, gid, sendmail, send_im, auto_open, delete_it, last_item);
}

int sub_remote(int user_hid, int uid, int hid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
               int last_item) {
    imsg("sub_remote(%d,%d,%d,%d,%d,%d,%d)\n", user_hid, uid, hid, gid, sendmail, delete_it, last_item);
    // The user's server takes word of its users' subscriptions only from the group's host.
    if (hid != host_id()) {
        emsg("sub_remote() should be for a local group\n");
        return 0;
    }
    do_remote_subscribe(user_hid, uid, gid, sendmail, send_im, auto_open, delete_it, last_item);
    return 1;
}

void do_remote_subscribe(int user_hid, int uid, int gid, int sendmail, int send_im, int auto_open, int delete_it,
                         int last_item) {
    const char* data = stringf("gid=%d&uid=%d&sendmail=%d&send_im=%d&auto_open=%d&delete_it=%d&last_item=%d", gid,
                               uid, sendmail, send_im, auto_open, delete_it, last_item);
    hosts_must_tell(user_hid, "remote_subscribe2", data, 1);
}

void cmd_remote_subscribe(int direct, int from_hid) {
    const int sendmail = form_find_int("sendmail");
    const int send_im = form_find_int("send_im");
    const int auto_open = form_find_int("auto_open");
    const int delete_it = form_find_int("delete_it");
    const int uid = form_find_int("uid");
    const int gid = form_find_int("gid");
    const int last_item = form_find_int("last_item");
    imsg("cmd_remote_subscribe(%d,%d,%d)\n", uid, from_hid, gid);
    // The group's host is the verified caller, whatever host the form names;
    // only this server's users have a list it may change.
    if (uinfo_find(host_id(), uid, 0)) {
        sub_local(uid, from_hid, gid, sendmail, send_im, auto_open, delete_it, last_item);
        loggedin_contacted_now2(host_id(), uid);
    } else imsg("cmd_remote_subscribe: no user %d here\n", uid);
    if (direct) hprint("1 OK\r\n");
    else hosts_tell(from_hid, "remote_subscribe_ok", stringf("uid=%d&gid=%d", uid, gid));
}

void cmd_remote_subscribe_ok(int from_hid) {
    imsg("cmd_remote_subscribe_ok(%d,%d,%d)\n", from_hid, form_find_int("uid"), form_find_int("gid"));
}

// ---- Queries ----

int sub_last_seen(int uid, int hid, int gid) {
    return with_rec(uid, hid, gid, [](sub_node* n, sub_node*) { return n ? static_cast<int>(n->rec.last_item) : 0; });
}

int sub_get_auto_open(int uid, int hid, int gid) {
    return with_rec(uid, hid, gid, [](sub_node* n, sub_node*) { return n ? static_cast<int>(n->rec.auto_open) : 0; });
}

int sub_set_email(int uid, int hid, int gid, int on) {
    return with_rec(uid, hid, gid, [uid, on](sub_node* n, sub_node* list) {
        if (!n) return 0;
        n->rec.sendmail = static_cast<char>(on & 0xff);
        sub_write(uid, list);
        return 1;
    });
}

// ---- Account deletion and host-id change ----

int sub_del_all(int uid) {
    sub_node* list = sub_read(uid);
    const uinfo* u = uinfo_find(host_id(), uid, 1);
    char display[5000], email[5000];
    ncpy(display, u ? uinfo_gets(u, field_display) : "", sizeof display - 1);
    ncpy(email, u ? uinfo_gets(u, field_email) : "", sizeof email - 1);
    for (const sub_node* n = list; n; n = n->next) {
        if (n->rec.hid == host_id())
            member_local_default(n->rec.gid, host_id(), uid, display, email, 0, 0, 0, 1, 1);
        else do_member_remote_default(n->rec.hid, n->rec.gid, uid, display, email, 0, 0, 0, 1);
    }
    sub_free(list);
    sub_path path(uid);
    mem_remove(path.p);
    return 1;
}

int sub_change_hid(int uid, int old_hid, int new_hid) {
    sub_path path(uid);
    lib_file_new out(path.p);
    if (!out.handle()) {
        imsg("Cannot write (%s) %s\n", path.p, strerror(errno));
        return 0;
    }
    MFILE* in = mem_fopen(path.p, "rb");
    if (!in) {
        dmsg("Cannot read (%s) %s\n", path.p, strerror(errno));
        return 0;
    }
    lib_version_bin_read(in);
    lib_version_bin_write(out.handle(), SUB_VERSION);
    bool ok = true;
    unsigned char bf[SUB_RECORD_SIZE];
    while (ok && mem_fread(bf, SUB_RECORD_SIZE, 1, in) == 1) {
        sub s;
        sub_unpack(bf, &s);
        if (s.delete_it) continue;
        if (s.hid == old_hid) s.hid = new_hid;
        sub_pack(&s, bf);
        ok = mem_fwrite(bf, SUB_RECORD_SIZE, 1, out.handle()) == 1;
    }
    mem_fclose(&in);
    if (!ok || !out.commit()) {
        imsg("sub_change_hid(%d) failed\n", uid);
        return 0;
    }
    return 1;
}

// ---- Background steps ----

void sub_check_begin() {}
int sub_check_continue() { return 1; }
void sub_remove_begin() {}
int sub_remove_continue() { return 1; }
