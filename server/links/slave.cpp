// World-wide groups over the master link. The owner's server sends its
// world-wide groups to the master, which stores copies and passes them on to
// every other slave; counters travel as short update records. Groups go as
// one text line each; the raw stored record of older peers is refused, for
// its integers are in the sender's byte order and its title unchecked.
#include "slave.h"

#include "chan.h"
#include "common.h"
#include "decode.h"
#include "emsg.h"
#include "group.h"
#include "lib.h"
#include "mivra.h"
#include "safe.h"
#include "slave_link.h"
#include "slaves.h"
#include "timer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void (*group_tell_hook)(const gdat*, int) = nullptr;

bool is_own(int hid) { return hid == host_id(); }

// Every logged-in slave link but the one of the group's owner.
template <typename Fn> void each_slave_link_but(int owner, Fn fn) {
    for (chan* c = chan_getlist(); c; c = c->next)
        if (slave_link_up(c) && c->host_id > 0 && c->host_id != owner) fn(c);
}

// A peer before the group text records: nothing goes to it (logged).
bool text_peer(const chan* c) {
    if (c->peer_version >= slave_new_group_protocol_version()) return true;
    imsg("Peer on chan %d is older than 1.5r - no group records sent\n", c->id);
    return false;
}

int send_text(chan* c, const char* word, const std::string& text) {
    return slave_send_datal(c, word, text.data(), static_cast<int>(text.size()));
}

// The raw records of older peers: the length checks still tell a malformed
// one apart, but none is applied.
void refuse_binary(const char* what, int len, int each, int exact) {
    if (exact ? len != each : len % each != 0) {
        if (exact) emsg("size of group_details should be %d, but we got %d\n", each, len);
        else emsg("size of group_details should be a multiple of %d, but we got %d\n", each, len);
        return;
    }
    emsg("%s of %d bytes refused - binary group records (peers before 1.5r) are not accepted\n", what, len);
}

// Marks every copy of hid's groups (every other host's for 0) for deletion.
void mark_copies(int hid) {
    for (gindex* e = gindex_get(0); e; e = e->next_remote)
        if (!hid || e->hid == hid) e->del = 1;
}

// Deletes the copies still marked after a full list.
void delete_marked(int hid) {
    for (gindex *e = gindex_get(0), *next = nullptr; e; e = next) {
        next = e->next_remote;
        if ((!hid || e->hid == hid) && e->del) {
            imsg("Deleting remote group %d:%d\n", e->hid, e->gid);
            group_delete(e->hid, e->gid);
        }
    }
}

// Text records of the world-wide groups in list (local or remote) not owned by skip.
void collect(std::string* out, int local, int skip, const char* to) {
    for (gindex* e = gindex_get(local); e; e = local ? e->next_local : e->next_remote) {
        if (!e->g || e->hid == skip || !group_isworldwide(e->g)) continue;
        imsg("Sending world-wide group %d:%d:%s to %s\n", e->hid, e->gid, e->g->title, to);
        gdat copy = *e->g;
        if (local) group_set_uptodate(&copy, 1);
        *out += slave_encode_group(&copy);
    }
}

} // namespace

// ---- Records ----

int slave_encode_last_post(const gdat* g) {
    if (!g || !g->last_post) return 0;
    const int64_t age = time_now() - g->last_post;
    return age < 1 ? 1 : age > INT32_MAX ? INT32_MAX : static_cast<int>(age);
}

int32_t slave_decode_last_post(int age) { return age ? static_cast<int32_t>(time_now() - age) : 0; }

const char* slave_encode_group(const gdat* g) {
    static char bf[4990];
    char title[400];
    lib_line_encode(g->title, static_cast<int>(strnlen(g->title, 99)), title, sizeof title);
    int n = nsprintf(bf, sizeof bf - 1, "%d:%d:%d:%d:%d:%d:%d:%d:%d:", g->hid, g->gid, g->min, g->max, g->tot, g->hid,
                     g->fmin, g->fmax, g->fdays);
    for (unsigned char b : g->flags) n += nsprintf(bf + n, sizeof bf - 1 - n, "%d:", b);
    nsprintf(bf + n, sizeof bf - 1 - n, "%d:%d:%d:%d:%d:%d:%s:%d:\r\n", g->pull_upto, g->users, g->thread_upto,
             g->nntp_offset, g->created, g->first_not_accepted, title, slave_encode_last_post(g));
    return bf;
}

int slave_decode_group(const char* line, gdat* g) {
    tmsg("slave_decode_group(%s)\n", line);
    char bf[5000];
    ncpy(bf, line, 4999);
    bf[strcspn(bf, "\r\n")] = 0;
    memset(g, 0, sizeof *g);
    char* at = bf;
    // The next field up to its ':' (a missing one is empty), line-decoded.
    auto field = [&at]() -> char* {
        char* start = at;
        char* colon = strchr(at, ':');
        if (colon) {
            *colon = 0;
            at = colon + 1;
        } else {
            at += strlen(at);
        }
        return lib_line_decode(start, static_cast<int>(strlen(start)));
    };
    auto num = [&field]() { return static_cast<int32_t>(strtol(field(), nullptr, 10)); };
    g->hid = num();
    g->gid = num();
    g->min = num();
    g->max = num();
    g->tot = num();
    g->hid = num();
    g->fmin = num();
    g->fmax = num();
    g->fdays = num();
    for (unsigned char& b : g->flags) b = static_cast<unsigned char>(num());
    g->pull_upto = num();
    g->users = num();
    g->thread_upto = num();
    g->nntp_offset = num();
    g->created = num();
    g->first_not_accepted = num();
    ncpy_utf8(g->title, field(), 99);
    g->last_post = slave_decode_last_post(num());
    tmsg("slave_decode_group = %d,%d,%s\n", g->hid, g->gid, g->title);
    return g->hid && g->gid && g->title[0];
}

// ---- Telling changes ----

void send_group_set_hook(void (*hook)(const gdat* g, int whole)) { group_tell_hook = hook; }

void slave_send_group(const gdat* g) {
    imsg("slave_send_group(%d:%d:%s)\n", g->hid, g->gid, g->title);
    chan* c = get_master_chan();
    if (!c || !group_isworldwide(g) || !is_own(g->hid) || !text_peer(c)) return;
    gdat copy = *g;
    group_set_uptodate(&copy, 1);
    slave_send_data(c, "group_details2", slave_encode_group(&copy));
}

void master_send_group(const gdat* g) {
    imsg("master_send_group(%d:%d:%s)\n", g->hid, g->gid, g->title);
    if (!group_isworldwide(g)) return;
    const std::string text = slave_encode_group(g);
    each_slave_link_but(g->hid, [&](chan* c) {
        if (text_peer(c)) send_text(c, "group_details2", text);
    });
}

namespace {
// The test hook, else the master's or the slave's way of telling.
void tell(const gdat* g, int whole, void (*on_master)(const gdat*), void (*on_slave)(const gdat*)) {
    if (group_tell_hook) group_tell_hook(g, whole);
    else if (mivra_ismaster()) on_master(g);
    else if (mivra_isslave()) on_slave(g);
}
} // namespace

void send_group(const gdat* g) {
    imsg("Send_group(%d:%d:%s)\n", g->hid, g->gid, g->title);
    tell(g, 1, master_send_group, slave_send_group);
}

void send_group_updatec(chan* c, const gdat* g) {
    if (!c || c->socket == CHAN_NO_SOCKET) return;
    imsg("send_group_updatec(%d,%d:%d:%s)\n", c->id, g->hid, g->gid, g->title);
    char data[300];
    nsprintf(data, sizeof data - 1, "%d %d %d %d %d %d\n%d %d %d\r\n", g->hid, g->gid, g->min, g->max, g->tot,
             slave_encode_last_post(g), g->users, group_isuptodate(g) ? 1 : 0, gdat_flag(g, GF_DELETED) ? 1 : 0);
    slave_send_data(c, "group_update", data);
    imsg("Sending update:%s\n", data);
}

void slave_send_group_update(const gdat* g) {
    chan* c = get_master_chan();
    if (!c || !group_isworldwide(g) || !is_own(g->hid)) return;
    gdat copy = *g;
    group_set_uptodate(&copy, 1);
    send_group_updatec(c, &copy);
}

void master_send_group_update(const gdat* g) {
    if (!group_isworldwide(g)) return;
    each_slave_link_but(g->hid, [&](chan* c) { send_group_updatec(c, g); });
}

void send_group_update(const gdat* g) {
    imsg("Send_group_update(%d:%d:%s)\n", g->hid, g->gid, g->title);
    tell(g, 0, master_send_group_update, slave_send_group_update);
}

// ---- Full lists ----

void slave_send_groups() {
    imsg("slave_send_groups()\n");
    chan* c = get_master_chan();
    if (!c || !text_peer(c)) return;
    std::string text;
    collect(&text, 1, 0, "master");
    send_text(c, "full_group_details2", text);
}

void master_send_groups(chan* c) {
    imsg("master_send_groups(%d)\n", c->host_id);
    if (!text_peer(c)) return;
    std::string text;
    collect(&text, 1, c->host_id, "slave");
    collect(&text, 0, c->host_id, "slave");
    send_text(c, "full_group_details2", text);
}

// ---- Applying records ----

void toslave_group_details2(const char* data, int len, int filter) {
    tmsg("toslave_group_details2([%d bytes])\n", len);
    const char* end = data + len;
    for (const char* p = data; p < end;) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) break; // a rest without its line end is not a record
        char line[5000];
        const size_t n = static_cast<size_t>(nl - p) < 4999 ? static_cast<size_t>(nl - p) : 4999;
        memcpy(line, p, n);
        line[n] = 0;
        p = nl + 1;
        gdat g;
        if (!slave_decode_group(line, &g) || is_own(g.hid) || (filter && g.hid != filter)) continue;
        // A deletion of a group not held leaves nothing to store.
        if (gdat_flag(&g, GF_DELETED) && !gindex_get_by_id(g.hid, g.gid)) continue;
        group_addrec(&g);
        gindex_clear_delete(g.hid, g.gid);
    }
}

void tomaster_group_details2(chan* c, const char* data, int len) {
    imsg("tomaster_group_details2(%d,[%d bytes])\n", c->host_id, len);
    if (c->host_id > 0) toslave_group_details2(data, len, c->host_id);
}

void tomaster_group_details(chan* c, int len) {
    imsg("tomaster_group_details(%d,[%d bytes])\n", c->host_id, len);
    refuse_binary("group_details", len, GDAT_SIZE, 1);
}

void toslave_group_details(int len) {
    imsg("toslave_group_details([%d bytes])\n", len);
    refuse_binary("group_details", len, GDAT_SIZE, 0);
}

void tomaster_full_group_details(chan* c, const char* data, int len, int text) {
    imsg("tomaster_full_group_details(%d,[%d bytes])\n", c->host_id, len);
    if (!text) {
        refuse_binary("full_group_details", len, GDAT_SIZE, 0);
        return;
    }
    if (c->host_id <= 0) return;
    mark_copies(c->host_id);
    toslave_group_details2(data, len, c->host_id);
    delete_marked(c->host_id);
    master_send_groups(c);
}

void toslave_full_group_details(const char* data, int len, int text) {
    imsg("toslave_full_group_details(%d,[%d bytes])\n", text, len);
    if (!text) {
        refuse_binary("full_group_details", len, GDAT_SIZE, 0);
        return;
    }
    mark_copies(0);
    toslave_group_details2(data, len, 0);
    delete_marked(0);
}

void toboth_group_update(chan* c, const char* data, int on_master) {
    imsg("toboth_group_update(%s)\n", data);
    char first[5000], second[5000];
    const size_t n = strcspn(data, "\r\n");
    ncpy(first, data, n < 4999 ? static_cast<int>(n) : 4999);
    const char* rest = data + n;
    rest += strspn(rest, "\r\n");
    ncpy(second, rest, 4999);
    int hid, gid, min, max, tot, age = 0, users, uptodate, deleted;
    if (sscanf(first, "%d %d %d %d %d %d", &hid, &gid, &min, &max, &tot, &age) < 5 ||
        sscanf(second, "%d %d %d", &users, &uptodate, &deleted) != 3)
        return;
    // Only the owner's server speaks for a group; on the master that is the sending slave.
    if (on_master ? hid != c->host_id || c->host_id <= 0 : is_own(hid)) return;
    const gdat* found = group_getrec(hid, gid);
    if (!found) {
        imsg("Failed to get grouprec(%d,%d)\n", hid, gid);
        return;
    }
    gdat g = *found;
    g.min = min;
    g.max = max;
    g.tot = tot;
    g.users = users;
    g.last_post = slave_decode_last_post(age);
    group_set_uptodate(&g, uptodate);
    gdat_set_flag(&g, GF_DELETED, deleted);
    group_setrec(&g);
}

void toslave_group_rejected(const char* data) {
    const int gid = atoi(data);
    imsg("toslave_group_rejected(%d)\n", gid);
    const gdat* found = group_getrec(host_id(), gid);
    if (!found) return;
    gdat g = *found;
    emsg("Global group (%d:%s) rejected by master - too many global groups , changing group to local\n", gid, g.title);
    gdat_set_flag(&g, GF_WORLD, 0);
    group_setrec(&g);
}

// ---- Limits ----

int get_max_groups_for(int hid) {
    if (is_own(hid)) return mivra_isslave() ? slink.max_global_groups : 999999;
    const slave* s = slaves_find(hid);
    return s ? s->max_groups : 0;
}

int get_groups_used_by(int hid) {
    int n = 0;
    if (is_own(hid)) {
        for (const gindex* e = gindex_get(1); e; e = e->next_local)
            if (e->g && group_isworldwide(e->g)) n++;
    } else {
        for (const gindex* e = gindex_get(0); e; e = e->next_remote)
            if (e->hid == hid) n++;
    }
    return n;
}
