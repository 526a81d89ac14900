/*
 * Resolves a list of hosts in a forked child, with one data file carrying both the work and the
 * results. Parent and child share no memory after the fork, so marker files tell each side how far
 * the other is. The parent sets the markers and forks; the child loads the list, resolves host by
 * host, saves it and marks the run done. At shutdown dns_free raises the abort marker and waits
 * for the done marker. The file names must be set before any marker or data call.
 */
#include "dns.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

char fname_data[5000];
char fname_doing[5000];
char fname_done[5000];
char fname_abort[5000];

// Only IPv4 is asked for, and only the first address of the result is used. Returns 0 when the
// lookup fails or the text does not fit in out.
int system_resolve(const char* host, char* out, int out_size) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    int ok = inet_ntop(AF_INET, &sin->sin_addr, out, static_cast<socklen_t>(out_size)) != nullptr;
    freeaddrinfo(res);
    return ok;
}

dns_resolver_fn resolver = system_resolve;

void set_marker(const char* name, int flag) {
    if (flag) file_create(name);
    else mem_remove(name);
}

} // namespace

void dns_set_resolver(dns_resolver_fn fn) { resolver = fn ? fn : system_resolve; }

int dns_set_files() {
    file_work2(fname_data, "data.dns");
    file_work2(fname_doing, "now.dns");
    file_work2(fname_done, "done.dns");
    file_work2(fname_abort, "abort.dns");
    return 1;
}

int dns_init() {
    dns_set_files();
    dns_set_done(0);
    dns_set_doing(0);
    dns_set_abort(0);
    return 1;
}

// A marker is on when its file exists; its content plays no part.
int dns_is_done() { return lib_exists(fname_done); }
int dns_is_doing() { return lib_exists(fname_doing); }
int dns_is_abort() { return lib_exists(fname_abort); }
void dns_set_done(int flag) { set_marker(fname_done, flag); }
void dns_set_doing(int flag) { set_marker(fname_doing, flag); }
void dns_set_abort(int flag) { set_marker(fname_abort, flag); }

lookup_entry* dns_lookup_add(lookup_entry* list, const char* host, const char* address) {
    auto* e = static_cast<lookup_entry*>(d_malloc(sizeof(lookup_entry)));
    if (!e) return list;
    e->host = d_strdup(host);
    e->address = address ? d_strdup(address) : nullptr;
    e->failed = 0;
    e->next = list;
    return e;
}

lookup_entry* dns_lookup_file_load() {
    MFILE* f = mem_fopen(fname_data, "r");
    if (!f) return nullptr;
    lookup_entry* list = nullptr;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        char* words[4] = {};
        int n = 0;
        char* save = nullptr;
        // Splits off at most three words: status, host and address. "1 hosta" gives n = 2 and a
        // null address, while a blank line gives n = 0 and is skipped. The words point into line,
        // which the next read overwrites.
        for (char* w = strtok_r(line, " \t\r\n", &save); w && n < 3; w = strtok_r(nullptr, " \t\r\n", &save))
            words[n++] = w;
        if (n < 2) continue;
        list = dns_lookup_add(list, words[1], n > 2 ? words[2] : nullptr);
        if (list && strcmp(words[0], "0") == 0) {
            list->failed = 1;
            emsg("DNS lookup for [%s] failed\n", words[1]);
        }
    }
    mem_fclose(&f);
    return list;
}

// Loading prepends, so a load followed by a save turns the file round: lines A, B, C come back as
// C, B, A.
int dns_lookup_file_save(const lookup_entry* list) {
    MFILE* f = mem_fopen(fname_data, "w");
    if (!f) return 0;
    for (const lookup_entry* e = list; e; e = e->next) {
        mem_fprintf(f, "%s", e->failed ? "0 " : "1 ");
        if (e->address) mem_fprintf(f, "%s %s\r\n", e->host, e->address);
        else mem_fprintf(f, "%s\r\n", e->host);
    }
    mem_fclose(&f);
    return 1;
}

// When a loaded file names a host twice, its later line wins, because loading puts that one nearer
// the head. The result points into the list and dies with dns_lookup_free.
const char* dns_lookup_find(const lookup_entry* list, const char* host) {
    for (const lookup_entry* e = list; e; e = e->next)
        if (strcmp(e->host, host) == 0) return e->address;
    return nullptr;
}

void dns_lookup_free(lookup_entry* list) {
    while (list) {
        lookup_entry* next = list->next;
        d_free(list->host);
        if (list->address) d_free(list->address);
        d_free(list);
        list = next;
    }
}

void dns_lookup() {
    dns_set_files();
    dns_set_done(0);
    dns_set_doing(1);
    lookup_entry* list = dns_lookup_file_load();
    int aborted = 0;
    for (lookup_entry* e = list; e; e = e->next) {
        // Checked only between hosts: a resolver call under way runs to its end before an abort is
        // noticed.
        if (dns_is_abort()) {
            aborted = 1;
            break;
        }
        char addr[INET_ADDRSTRLEN + 1];
        if (resolver(e->host, addr, sizeof addr)) {
            if (e->address) d_free(e->address);
            e->address = d_strdup(addr);
            imsg("converted {%s} to {%s}\n", e->host, addr);
        } else {
            // The address from the file is kept, so a failed host is written back with status 0
            // and its earlier address, if it had one.
            e->failed = 1;
        }
    }
    // An aborted run leaves the data file as it was and drops the addresses found so far.
    if (!aborted) dns_lookup_file_save(list);
    dns_lookup_free(list);
    // Set after the save, so whoever sees the marker finds the results already written. An aborted
    // run sets it too, which ends the wait in dns_free.
    dns_set_done(1);
    dns_set_doing(0);
    imsg("dns_lookup() done\n");
}

void dns_lookup_fn() { dns_lookup(); }

int dns_lookup_spawn2() {
    // Text still buffered would be copied into the child and could be written twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        dns_lookup();
        // The child shares the server's stdio and exit handlers: leave
        // without running them.
        _exit(0);
    }
    return 1;
}

int dns_lookup_spawn() {
    imsg("dns_lookup_spawn()\n");
    // The markers are set before the fork: clearing done afterwards could erase the one a quick
    // child had just set, and a leftover abort would stop the child at its first host.
    dns_set_doing(1);
    dns_set_done(0);
    dns_set_abort(0);
    if (dns_lookup_spawn2()) {
        imsg("dns_lookup_spawn success\n");
        return 1;
    }
    emsg("Failed to fork for dns lookup\n");
    imsg("dns_lookup_spawn failure\n");
    // An ended batch without results, so the next check moves on.
    dns_set_done(1);
    dns_set_doing(0);
    return 0;
}

int dns_free() {
    imsg("dns_free()\n");
    if (!dns_is_doing() || dns_is_done()) return 1;
    pmsg("Stopping dns-lookup...\n");
    dns_set_abort(1);
    time_t start = time(nullptr);
    while (!dns_is_done()) {
        // Counted in whole seconds: a wait begun at 100 gives up at 105. The child is not killed
        // and may still finish its current host later.
        if (time(nullptr) - start > 4) {
            emsg("Couldn't stop dns-lookup\n");
            return 0;
        }
        pmsg("Waiting for dns-lookup completion...\n");
        lib_sleep_start();
        sleep(1);
        lib_sleep_end();
    }
    pmsg("Stopped dns-lookup\n");
    return 1;
}
