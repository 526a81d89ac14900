#include "host_queue.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "host_cmd.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

int host_must_tell_cur_id = 1;

namespace {

constexpr int file_version = 100;

struct {
    host_tell_queue* list;
    int changed;        // some queue must be written
    int should_process; // a send pass is wanted
} Q = {nullptr, 0, 0};

void entry_free(host_tell_entry* e) {
    d_free(e->cmd);
    d_free(e->data);
    d_free(e);
}

void append(host_tell_queue* q, const char* cmd, const char* data, int64_t when) {
    auto* e = static_cast<host_tell_entry*>(d_malloc(sizeof(host_tell_entry)));
    *e = host_tell_entry{d_strdup(cmd), d_strdup(data), when, 0, nullptr};
    if (q->tail) q->tail->next = e;
    else q->head = e;
    q->tail = e;
    q->count++;
}

void drop_head(host_tell_queue* q) {
    host_tell_entry* e = q->head;
    q->head = e->next;
    if (!q->head) q->tail = nullptr;
    entry_free(e);
    q->count--;
    q->changed = 1;
    Q.changed = 1;
}

// Takes back the entry just appended, never sent, whose queue could not be
// stored: the file still holds the queue without it.
void drop_tail(host_tell_queue* q) {
    host_tell_entry** at = &q->head;
    host_tell_entry* prev = nullptr;
    while (*at != q->tail) {
        prev = *at;
        at = &(*at)->next;
    }
    entry_free(q->tail);
    *at = nullptr;
    q->tail = prev;
    q->count--;
}

void queue_free(host_tell_queue* q) {
    while (q->head) {
        host_tell_entry* e = q->head;
        q->head = e->next;
        entry_free(e);
    }
    d_free(q);
}

void queue_unlink(host_tell_queue* q) {
    for (host_tell_queue** p = &Q.list; *p; p = &(*p)->next) {
        if (*p == q) {
            *p = q->next;
            queue_free(q);
            return;
        }
    }
}

int next_request_id() {
    if (++host_must_tell_cur_id > 99999999) host_must_tell_cur_id = 1000000;
    return host_must_tell_cur_id;
}

// Fields of a queue line split at runs of ':', CR and LF.
int split_line(char* line, char** f, int max) {
    int n = 0;
    char* save = nullptr;
    for (char* t = strtok_r(line, ":\r\n", &save); t && n < max; t = strtok_r(nullptr, ":\r\n", &save)) f[n++] = t;
    return n;
}

void load_host(int hid) {
    const char* path = hosts_must_tell_file(hid);
    char* data = nullptr;
    int64_t length = 0;
    if (!lib_is_file(path)) path = hosts_must_tell_file_old(hid); // left by an interrupted save
    if (!lib_is_file(path) || !lib_file_read(path, &data, &length) || !data) {
        if (data) d_free(data);
        return;
    }
    // Lines of any length: a long command must come back whole.
    char* save = nullptr;
    char* line = strtok_r(data, "\n", &save);
    if (!line) {
        d_free(data);
        return;
    }
    const int version = atoi(line);
    host_tell_queue* q = version == file_version ? host_must_tell_get_index(hid, 1) : nullptr;
    if (version != file_version) imsg("Wrong fie version (%d!=%d)\n", version, file_version);
    const int64_t bound = hosts_must_tell_expire_time();
    while (q && (line = strtok_r(nullptr, "\n", &save))) {
        char* f[3];
        if (split_line(line, f, 3) < 3) continue;
        lib_string_decode(f[1]);
        lib_string_decode(f[2]);
        const int64_t when = strtoll(f[0], nullptr, 10);
        if (when >= bound) {
            append(q, f[1], f[2], when);
        } else {
            dmsg("Expiring on load host_tell (%d,%s,%s)\n", hid, f[1], f[2]);
            q->changed = 1;
            Q.changed = 1;
        }
    }
    d_free(data);
}

// Writes the queue's file and marks it unchanged; false with the old file kept.
bool write_queue(host_tell_queue* q) {
    lib_file_new out(hosts_must_tell_file(q->hid));
    MFILE* h = out.handle();
    bool ok = h && mem_fprintf(h, "%d\n", file_version) >= 0;
    for (const host_tell_entry* e = q->head; ok && e; e = e->next) {
        ok = mem_fprintf(h, "%lld:", static_cast<long long>(e->time)) >= 0;
        const char* cmd = lib_string_encode(e->cmd);
        ok = ok && mem_fwrite(cmd, 1, strlen(cmd), h) == strlen(cmd) && mem_fprintf(h, ":") >= 0;
        const char* data = lib_string_encode(e->data);
        ok = ok && mem_fwrite(data, 1, strlen(data), h) == strlen(data) && mem_fprintf(h, "\n") >= 0;
    }
    if (!ok || !out.commit()) {
        imsg("Cannot write %s (%s)\n", hosts_must_tell_file(q->hid), strerror(errno));
        return false;
    }
    // An older save's copy must not bring removed commands back at the next start.
    mem_remove(hosts_must_tell_file_old(q->hid));
    q->changed = 0;
    return true;
}

} // namespace

const char* hosts_must_tell_file(int hid) {
    static char bf[5000];
    char name[40];
    nsprintf(name, 39, "host_tell_%d.dat", hid);
    return file_work2(bf, name);
}

const char* hosts_must_tell_file_old(int hid) {
    static char bf[5000];
    char name[40];
    nsprintf(name, 39, "host_tell_%d.old", hid);
    return file_work2(bf, name);
}

int64_t hosts_must_tell_expire_time() { return time_now() - hosts_must_tell_max_age; }

host_tell_queue* host_must_tell_get_index(int hid, int create) {
    for (host_tell_queue* q = Q.list; q; q = q->next)
        if (q->hid == hid) return q;
    if (!create || !hosts_exists(hid)) return nullptr;
    auto* q = static_cast<host_tell_queue*>(d_malloc(sizeof(host_tell_queue)));
    *q = host_tell_queue{hid, 0, 0, 0, nullptr, nullptr, Q.list};
    Q.list = q;
    return q;
}

void hosts_must_tell_debug() {
    dmsg("hosts_must_tell_debug():\n");
    for (const host_tell_queue* q = Q.list; q; q = q->next) {
        dmsg("Host Must Tell %d (%d) (%d):\n", q->hid, q->changed, q->send);
        for (const host_tell_entry* e = q->head; e; e = e->next)
            dmsg("cmd=[%s] data=[%s] time=%lld\n", e->cmd, e->data, static_cast<long long>(e->time));
    }
}

void hosts_must_tell_init() {
    host_must_tell_cur_id = 1;
    for (const host* h = hosts; h; h = h->next) load_host(h->hid);
    hosts_must_tell_save();
}

int hosts_must_tell(int hid, const char* cmd, const char* data, int now) {
    host_tell_queue* q = host_must_tell_get_index(hid, 1);
    tmsg("hosts_must_tell(%d,%s,%s)\n", hid, cmd ? cmd : "", data ? data : "");
    if (!q) return 0;
    if (q->count >= hosts_must_tell_max_entries) {
        dmsg("Too many pending remote host commands\n");
        return 0;
    }
    append(q, cmd ? cmd : "", data ? data : "", time_now());
    q->changed = q->send = 1;
    Q.changed = Q.should_process = 1;
    // Stored before it is sent or answered: a command only in memory is lost
    // with the process, and one that reached the host cannot be taken back.
    if (!write_queue(q)) {
        drop_tail(q);
        return 0;
    }
    if (now) hosts_must_tell_process();
    return 1;
}

void hosts_must_tell_process() {
    dmsg("hosts_must_tell_process()\n");
    if (Q.should_process) {
        dmsg("hosts_must_tell_process2()\n");
        const int64_t bound = hosts_must_tell_expire_time();
        for (host_tell_queue* q = Q.list; q; q = q->next) {
            if (!q->send) continue;
            dmsg("hosts_must_tell_process(%d)\n", q->hid);
            host_tell_entry* e = q->head;
            if (e && e->time < bound) {
                // The queue stays marked, so its next entry is looked at in the next pass.
                dmsg("Expiring host_tell entry (%d,%s,%s)\n", q->hid, e->cmd, e->data);
                drop_head(q);
                continue;
            }
            q->send = 0;
            if (e && !e->request_id) {
                e->request_id = next_request_id();
                // The callback may run inside (no such host, no channel) and only clears the id.
                hosts_request(e->request_id, 0, q->hid, e->cmd, e->data, host_must_tell_callback);
            }
        }
        Q.should_process = 0;
    }
    hosts_must_tell_save();
}

void host_must_tell_callback(int id, int, int ok, int further, const char* text, chan*) {
    dmsg("host_must_tell_callback(%d,%d,%d,%s)\n", id, ok, further, text ? text : "");
    host_tell_queue* q = Q.list;
    while (q && !(q->head && q->head->request_id == id)) q = q->next;
    if (!q) return;
    q->head->request_id = 0;
    if (!ok) return; // no answer: the next retry sends it again
    drop_head(q);
    if (q->count) {
        q->send = 1;
        Q.should_process = 1;
    }
    hosts_must_tell_process();
}

void hosts_must_tell_retry() {
    dmsg("hosts_must_tell_retry()\n");
    hosts_must_tell_debug();
    dmsg("hosts_must_tell_retry2()\n");
    for (host_tell_queue* q = Q.list; q; q = q->next)
        if (q->count) q->send = 1;
    Q.should_process = 1;
    hosts_must_tell_process();
}

void hosts_must_tell_save() {
    dmsg("host_must_tell_save()\n");
    if (!Q.changed) return;
    hosts_must_tell_debug();
    dmsg("host_must_tell_save2()\n");
    bool all = true;
    for (host_tell_queue* q = Q.list, *next; q; q = next) {
        next = q->next;
        if (!q->changed) continue;
        dmsg("host_must_tell_save(%d)\n", q->hid);
        if (!q->head) {
            // An older save's copy must not bring the commands back at the next start.
            mem_remove(hosts_must_tell_file_old(q->hid));
            if (mem_remove(hosts_must_tell_file(q->hid)) && lib_is_file(hosts_must_tell_file(q->hid))) {
                all = false;
                continue;
            }
            queue_unlink(q);
        } else if (!write_queue(q)) {
            all = false; // written by a later save
        }
    }
    // A queue that could not be written keeps the module marked too.
    Q.changed = all ? 0 : 1;
    hosts_must_tell_debug();
}

void hosts_must_tell_free() {
    hosts_must_tell_save();
    while (Q.list) {
        host_tell_queue* q = Q.list;
        Q.list = q->next;
        queue_free(q);
    }
    Q.changed = Q.should_process = 0;
}
