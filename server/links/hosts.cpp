#include "hosts.h"

#include "chan.h"
#include "dfile.h"
#include "dns.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "slave_link.h"
#include "slaves.h"
#include "tcplib.h"
#include "timer.h"
#include "uinfo.h"
#include "user_limits.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <utility>

host* hosts = nullptr;

namespace {
// The table in memory is newer than hosts.dat: its save is tried again.
bool hosts_unsaved = false;
} // namespace

namespace {

const char* const field_breaks = " \t\r\n";

void host_free(host* h) {
    d_free(h->name);
    d_free(h->ip);
    d_free(h->program);
    d_free(h->match_ip);
    d_free(h);
}

void host_list_free(host** list) {
    while (*list) {
        host* h = *list;
        *list = h->next;
        host_free(h);
    }
}

void replace_text(char** field, const char* text) {
    char* fresh = d_strdup(text);
    d_free(*field);
    *field = fresh;
}

// A field the file can hold: the reader splits at blanks and line ends, and
// only the last field may be empty.
bool field_ok(const char* text, bool may_be_empty) {
    return text && (may_be_empty || *text) && !text[strcspn(text, field_breaks)];
}

void hosts_dump(const host* list) {
    for (const host* h = list; h; h = h->next)
        dmsg("  Host %d {%s} {%s} %d {%s} {%s}\n", h->hid, h->name, h->ip, h->port, h->program, h->match_ip);
}

const host* local_or_found(int hid, bool* local) {
    *local = hid == host_id();
    return hosts_find(hosts, hid);
}

// Reads one line into bf (5000 bytes), dropping whatever of it does not fit.
bool read_line(MFILE* f, char* bf) {
    if (!mem_fgets(bf, 5000, f)) return false;
    if (!strchr(bf, '\n')) {
        char rest[5000];
        while (mem_fgets(rest, sizeof rest, f) && !strchr(rest, '\n')) {
        }
    }
    return true;
}

// One record from a line of hosts.dat into list; malformed lines are skipped.
void hosts_read_line(host** list, char* line) {
    if (line[0] == '#') return;
    char* save = nullptr;
    char* f[6] = {};
    int n = 0;
    for (char* t = strtok_r(line, field_breaks, &save); t && n < 6; t = strtok_r(nullptr, field_breaks, &save))
        f[n++] = t;
    if (n < 5) return;
    hosts_set2(list, atoi(f[0]), f[1], f[2], atoi(f[3]), f[4], n > 5 ? f[5] : "", 0);
}

} // namespace

// ---- Table maintenance ----

int hosts_load() {
    const char* path = file_root("hosts.dat");
    MFILE* f = mem_fopen(path, "r");
    if (!f) {
        imsg("Could not find hosts data file %s\n", path);
        return 0;
    }
    host* list = nullptr;
    char line[5000];
    while (read_line(f, line)) hosts_read_line(&list, line);
    mem_fclose(&f);
    if (!list) return 0;
    host_list_free(&hosts);
    hosts = list;
    return 1;
}

int hosts_save() {
    dmsg("hosts_save2():\n");
    hosts_show();
    const char* path = file_root("hosts.dat");
    lib_file_new out(path);
    MFILE* h = out.handle();
    if (!h) {
        imsg("Can't write to %s", path);
        return 0;
    }
    mem_fprintf(h, "# Do not modify this file - it is created and updated by %s\n", mivra_program_name());
    for (const host* r = hosts; r; r = r->next)
        mem_fprintf(h, "%d %s %s %d %s %s\n", r->hid, r->name, r->ip, r->port, r->program, r->match_ip);
    // The new file takes the old one's place only once it is complete on disk.
    if (!out.commit()) {
        emsg("failed to rename %s to %s\n", "its temporary file", path);
        return 0;
    }
    hosts_unsaved = false;
    return 1;
}

int hosts_set2(host** list, int hid, const char* name, const char* ip, int port, const char* program,
               const char* match_ip, int save) {
    dmsg("hosts_set %d\n", hid);
    if (!field_ok(name, false) || !field_ok(ip, false) || !field_ok(program, false) || !field_ok(match_ip, true)) {
        imsg("hosts_set %d refused: a field is empty or holds a blank or line end\n", hid);
        return 0;
    }
    dmsg("hosts before set:\n");
    hosts_dump(*list);
    host* h = hosts_find(*list, hid);
    if (h) {
        replace_text(&h->name, name);
        replace_text(&h->ip, ip);
        replace_text(&h->program, program);
        replace_text(&h->match_ip, match_ip);
        h->port = port;
    } else {
        h = static_cast<host*>(d_malloc(sizeof(host)));
        *h = host{hid, d_strdup(name), d_strdup(ip), port, d_strdup(program), d_strdup(match_ip), *list};
        *list = h;
    }
    dmsg("hosts after set (%d):\n", hid);
    hosts_dump(*list);
    return save ? hosts_save() : 1;
}

int hosts_set(int hid, const char* name, const char* ip, int port, const char* program, const char* match_ip,
              int save) {
    return hosts_set2(&hosts, hid, name, ip, port, program, match_ip, save);
}

int hosts_delete_all() {
    imsg("hosts_delete_all()\n");
    if (mem_remove(file_root("hosts.dat")) != 0) return 0;
    host_list_free(&hosts);
    return 1;
}

void hosts_free() {
    host_list_free(&hosts);
    hosts_unsaved = false;
}

void hosts_show() {
    dmsg("Current hosts:\n");
    hosts_dump(hosts);
    dmsg("End of current hosts\n");
}

host* hosts_find(host* list, int hid) {
    for (host* h = list; h; h = h->next)
        if (h->hid == hid) return h;
    return nullptr;
}

int hosts_exists(int hid) { return hid == host_id() || hosts_find(hosts, hid) != nullptr; }

// ---- Look-ups ----

const char* hosts_name(const host* h) { return ini_true(INI_remote_use_ip) ? h->ip : h->name; }

const char* hosts_getname(int hid) {
    static char bf[5000];
    bool local;
    const host* h = local_or_found(hid, &local);
    if (local) return ncpy(bf, ini_get(INI_domain), 4999);
    return h ? ncpy(bf, h->name, 4999) : "";
}

const char* hosts_getip(int hid) {
    static char bf[5000];
    const host* h = hosts_find(hosts, hid);
    return h ? ncpy(bf, h->ip, 4999) : "";
}

const char* hosts_getname_port(int hid) {
    static char bf[5000];
    const host* h = hosts_find(hosts, hid);
    if (!h) return "";
    nsprintf(bf, 4999, "%s:%d", h->name, h->port);
    return bf;
}

const char* hosts_get_info(int hid) { return ini_true(INI_visual_debug) ? hosts_getname_port(hid) : hosts_getname(hid); }

const char* hosts_get_match_ip(int hid) {
    static char bf[5000];
    const host* h = hosts_find(hosts, hid);
    return h ? ncpy(bf, h->match_ip, 4999) : "";
}

const char* hosts_domain(int hid) {
    bool local;
    const host* h = local_or_found(hid, &local);
    if (local) return ini_get(INI_domain);
    return h ? h->ip : "";
}

const char* hosts_get_data(int hid) {
    static char bf[5000];
    bool local;
    const host* h = local_or_found(hid, &local);
    if (local) nsprintf(bf, 4999, "%d:%s:%d:%s", hid, ini_get(INI_domain), mivra_port(), mivra_iprogram());
    else if (h) nsprintf(bf, 4999, "%d:%s:%d:%s", hid, hosts_name(h), h->port, h->program);
    else return "";
    return bf;
}

const char* hosts_get(int hid) {
    static char bf[5000];
    bool local;
    const host* h = local_or_found(hid, &local);
    if (local) return ncpy(bf, mivra_iprogram(), 4999);
    if (!h) return "";
    char port[20] = "";
    if (h->port != 80) nsprintf(port, 19, ":%d", h->port);
    nsprintf(bf, 4999, "http://%s%s%s", hosts_name(h), port, h->program);
    return bf;
}

const char* hosts_get_full(int hid) { return hid == host_id() ? hosts_get_local_full() : hosts_get(hid); }

int host_find_name(const char* text) {
    if (!text) return -1;
    const int n = lib_is_num(text);
    if (n > 0 && hosts_exists(n)) return n;
    if (!strcmp(text, ini_get(INI_domain))) return host_id();
    for (const host* h = hosts; h; h = h->next)
        if (!strcmp(h->name, text)) return h->hid;
    return -1;
}

// ---- Links to this server ----

const char* hosts_get_local() {
    static char bf[5000];
    return ncpy(bf, mivra_iprogram(), 4999);
}

const char* hosts_get_local_full_append(const char* path) {
    static char bf[5000];
    // An outside SSL front serves the plain port, so https links carry that port.
    const int https = ini_true(INI_using_https);
    const int port = mivra_port();
    const char* domain = ini_get(INI_domain);
    if (port == (https ? 443 : 80)) nsprintf(bf, 4999, "%s://%s%s", https ? "https" : "http", domain, path);
    else nsprintf(bf, 4999, "%s://%s:%d%s", https ? "https" : "http", domain, port, path);
    return bf;
}

const char* hosts_get_local_full() { return hosts_get_local_full_append(mivra_iprogram()); }

char* hosts_ref(char* bf, int ssl, const char* hostname, int port) {
    if (port == (ssl ? 443 : 80)) nsprintf(bf, 4999, "%s://%s", ssl ? "https" : "http", hostname);
    else nsprintf(bf, 4999, "%s://%s:%d", ssl ? "https" : "http", hostname, port);
    return bf;
}

char* hosts_self_ref(char* bf, int ssl) {
    if (ssl && mivra_ssl_port() > 0) return hosts_ref(bf, 1, ini_get(INI_domain), mivra_ssl_port());
    return hosts_ref(bf, 0, ini_get(INI_domain), mivra_port());
}

// ---- Rebuild of the table ----

namespace {

// A rebuild was asked for while a batch lookup still ran.
int redo_dns_lookup = 0;

// The address of a slave's host name: the name itself when it is a dotted
// address or unset, else the lookup's answer (null when none).
const char* address_of(const char* name, const lookup_entry* results) {
    if (!name || !*name || isip(name)) return name ? name : "";
    return dns_lookup_find(results, name);
}

// Reads hosts.dat afresh into a list of its own.
host* hosts_read_file() {
    MFILE* f = mem_fopen(file_root("hosts.dat"), "r");
    if (!f) return nullptr;
    host* list = nullptr;
    char line[5000];
    while (read_line(f, line)) hosts_read_line(&list, line);
    mem_fclose(&f);
    return list;
}

bool same_text(const char* a, const char* b) { return !strcmp(a ? a : "", b ? b : ""); }

// A rebuilt list becomes the table, in the order a read of its file gives,
// and is saved; a failed save is tried again, the table kept meanwhile.
void hosts_take_list(host** list) {
    host* reversed = nullptr;
    while (host* h = *list) {
        *list = h->next;
        h->next = reversed;
        reversed = h;
    }
    host_list_free(&hosts);
    hosts = reversed;
    if (!hosts_save()) {
        hosts_unsaved = true;
        emsg("The host table could not be written to hosts.dat; it is kept and its save tried again\n");
    }
}

// Whether the rebuild needs the batch lookup for any name.
bool needs_lookup(lookup_entry** list) {
    bool own = false;
    for (const slave* s = slaves_list(); s; s = s->next) {
        if (s->hid == host_id()) own = true;
        if (s->host[0] && !isip(s->host)) *list = dns_lookup_add(*list, s->host, nullptr);
    }
    const char* domain = ini_get(INI_domain);
    if (!own && domain[0] && !isip(domain)) *list = dns_lookup_add(*list, domain, nullptr);
    return *list != nullptr;
}

// The table changed: reload it and send it to every logged-in slave.
void hosts_reloaded() {
    imsg("DNS Lookup complete and reloaded hosts\n");
    chan_for_each_slave([](chan* c) {
        if (c->type == CHAN_TO_SLAVE && slave_chan(c->host_id) == c) master_tellhosts(c);
    });
    imsg("DNS Lookup complete and told slaves\n");
}

} // namespace

int hosts_update_from_slaves_now() {
    imsg("hosts_update_from_slaves_now()\n");
    host* old = hosts_read_file();
    lookup_entry* results = dns_lookup_file_load();
    host* fresh = nullptr;
    int changed = 0;
    const char* master_ip = ini_get(INI_master_ip);
    // One record of the new list: from its address, or the old copy without one.
    auto take = [&](int hid, const char* name, const char* ip, int port, const char* program, const char* match,
                    bool compare_match) {
        const host* was = hosts_find(old, hid);
        if (!ip || !*ip) {
            if (was) hosts_set2(&fresh, hid, was->name, was->ip, was->port, was->program, was->match_ip, 0);
            return;
        }
        if (was && same_text(was->ip, ip) && same_text(was->name, name) && was->port == port &&
            same_text(was->program, program) && (!compare_match || same_text(was->match_ip, match)))
            dmsg("%d host {%s} unchanged\n", hid, ip);
        else changed = 1;
        imsg("updating %d host to %s\n", hid, ip);
        // A name the file cannot hold is refused by the setter and so left out.
        hosts_set2(&fresh, hid, name, ip, port, program, match, 0);
    };
    for (const slave* s = slaves_list(); s; s = s->next) {
        const char* ip = address_of(s->host, results);
        if (s->hid == host_id() && master_ip[0]) ip = master_ip;
        take(s->hid, s->host, ip, s->port, s->program, s->match_ip, true);
    }
    if (!hosts_find(fresh, host_id())) {
        const char* domain = ini_get(INI_domain);
        const char* ip = master_ip[0] ? master_ip : address_of(domain, results);
        take(host_id(), domain, ip, mivra_port(), mivra_iprogram(), "", false);
    }
    if (!changed)
        for (const host* h = old; h && !changed; h = h->next)
            if (!hosts_find(fresh, h->hid)) changed = 1;
    if (changed && fresh) {
        imsg("Hosts have changed\n");
        hosts_take_list(&fresh);
    }
    host_list_free(&old);
    host_list_free(&fresh);
    dns_lookup_free(results);
    return changed;
}

void hosts_begin_dns_lookup() {
    imsg("hosts_begin_dns_lookup()\n");
    redo_dns_lookup = 0;
    if (dns_is_doing()) {
        redo_dns_lookup = 1;
        dns_set_abort(1);
        imsg("Can't do dns lookup since it is still going from last time\n");
        return;
    }
    lookup_entry* list = nullptr;
    if (needs_lookup(&list)) {
        dns_lookup_file_save(list);
        dns_lookup_free(list);
        dns_lookup_spawn();
    } else {
        // Dotted addresses only: nothing to look up, so the table is built now.
        dns_lookup_file_save(nullptr);
        if (hosts_update_from_slaves_now()) hosts_reloaded();
    }
    imsg("Done hosts_begin_dns_lookup()\n");
}

void hosts_reload_from_slaves() {
    imsg("hosts_reload_from_slaves()\n");
    if (mivra_isslave()) {
        imsg("not reloading hosts from slaves since we are a slave ourself\n");
        return;
    }
    // A server on its own keeps the hosts.dat its administrator gave it.
    if (!slaves_exist()) return;
    hosts_begin_dns_lookup();
}

void hosts_check_reload() {
    if (hosts_unsaved && hosts_save()) imsg("The host table is written to hosts.dat\n");
    if (!dns_is_done()) return;
    imsg("The dns lookup is done\n");
    dns_set_done(0);
    dns_set_doing(0);
    if (redo_dns_lookup) {
        hosts_begin_dns_lookup();
        return;
    }
    imsg("DNS Lookup complete\n");
    if (hosts_update_from_slaves_now()) hosts_reloaded();
}

// ---- Users of other servers ----

namespace {

struct remote_user {
    int hid, uid;
    uint64_t token;
    uinfo* u; // owned copy
    int64_t last_use;
    remote_user* next;
};

remote_user* remote_users = nullptr;

remote_user* remote_user_entry(int hid, int uid) {
    for (remote_user* e = remote_users; e; e = e->next)
        if (e->hid == hid && e->uid == uid) return e;
    return nullptr;
}

void remote_user_drop(remote_user* e) {
    user_clear_chan_inf(e->u);
    uinfo_free(e->u);
    d_free(e);
}

} // namespace

uinfo* remote_user_get(int hid, int uid, uint64_t token) {
    remote_user* e = remote_user_entry(hid, uid);
    if (!e || e->token != token) return nullptr;
    e->last_use = time_now();
    return e->u;
}

uinfo* remote_user_get2(int hid, int uid) {
    remote_user* e = remote_user_entry(hid, uid);
    return e ? e->u : nullptr;
}

uinfo* remote_user_set(int hid, int uid, const uinfo* u, uint64_t token) {
    if (!u) return nullptr;
    uinfo* fresh = uinfo_dup(u);
    remote_user* e = remote_user_entry(hid, uid);
    if (!e) {
        e = static_cast<remote_user*>(d_malloc(sizeof(remote_user)));
        *e = remote_user{hid, uid, token, fresh, 0, remote_users};
        remote_users = e;
    } else {
        std::swap(*e->u, *fresh);
        std::swap(e->u->next, fresh->next);
        uinfo_free(fresh);
        e->token = token;
    }
    e->last_use = time_now();
    return e->u;
}

void remote_user_free() {
    while (remote_users) {
        remote_user* e = remote_users;
        remote_users = e->next;
        remote_user_drop(e);
    }
}

void remote_users_expire() {
    const int64_t bound = time_now() - ini_get_time(INI_relogin_expire) / 2;
    imsg("remote_users_expire()\n");
    for (remote_user** p = &remote_users; *p;) {
        remote_user* e = *p;
        if (e->last_use >= bound) {
            p = &e->next;
            continue;
        }
        imsg("expiring user %d:%d:%s\n", e->hid, e->uid, uinfo_display(e->u));
        *p = e->next;
        remote_user_drop(e);
    }
    imsg("remote_users_expire() done\n");
}

// ---- Origin of host commands ----

namespace {
// The host's own address, or one its further addresses admit.
bool host_at(const host* h, const char* ip) { return !strcmp(h->ip, ip) || (*h->match_ip && lib_match(h->match_ip, ip)); }
} // namespace

int host_from_ip_ok(int hid, int sock, char* why) {
    char ip[5000], match[5000];
    ncpy(ip, hosts_getip(hid), 4999);
    ncpy(match, hosts_get_match_ip(hid), 4999);
    dmsg("host %d ip is [%s]\n", hid, ip);
    dmsg("host %d match_ip is [%s]\n", hid, match);
    char remote[22];
    tcp_remoteip2(sock, remote, 1);
    dmsg("connection from [%s]\n", remote);
    dmsg("connection to [%s]\n", tcp_myip(sock));
    // The loopback address speaks only for a host configured at it, and a
    // host missing from the table for no one.
    const host* h = hosts_find(hosts, hid);
    if (h && host_at(h, remote)) return 1;
    const bool known = h != nullptr;
    if (known && *match)
        nsprintf(why, 4999, "Invalid originating ip address %s for host %d (expected %s or %s)", remote, hid, ip,
                 match);
    else nsprintf(why, 4999, "Invalid originating ip address %s for host %d (expected %s)", remote, hid, ip);
    imsg("%s\n", why);
    return 0;
}

int hosts_at_address(const char* ip) {
    for (const host* h = hosts; h; h = h->next)
        if (host_at(h, ip)) return 1;
    return 0;
}
