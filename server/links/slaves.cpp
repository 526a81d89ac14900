/*
 * Keeps a master's slaves in a linked list read from slaves.dat, with resend flags from
 * slaves_resend.dat and the connected mark taken from live channels. A change is checked, put into
 * the list and stored; a reload then rebuilds this table and the host table, so slave pointers
 * taken before a reload are dangling after it. A new slave goes live at once or waits in a second
 * file of the same format until it is approved. The idle call compares the table with the channels
 * and expires the users of slaves that stay away.
 */
#include "slaves.h"

#include "chan.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "slave.h"
#include "slave_link.h"
#include "timer.h"
#include "user.h"
#include "user_state.h"
#include "vars.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Owns its records. Null when no slave is loaded, and also when the slaves are ignored because
// this server has a master itself.
slave* table = nullptr;
// 1 when the last load found slaves but dropped them because a master is set; a set master with no
// slaves leaves it 0.
int ignoring = 0;

// Includes '\r', so a file with CRLF line ends gives the same words.
const char* const breaks = " \t\r\n";

void slave_free(slave* s) {
    d_free(s->password);
    d_free(s->host);
    d_free(s->program);
    d_free(s->match_ip);
    d_free(s);
}

void replace(char** field, const char* text) {
    // The copy is made before the old text is freed, so text may point into the very field being
    // replaced. Null is stored as "", which keeps the field printable with %s.
    char* fresh = d_strdup(text ? text : "");
    d_free(*field);
    *field = fresh;
}

slave* slave_new(int hid) {
    // The initializer below goes by position, so it must follow the field order of the struct. The
    // string fields get heap texts, because replace() and slave_free() release them with d_free.
    slave* s = static_cast<slave*>(d_malloc(sizeof(slave)));
    *s = slave{hid, d_strdup(""), d_strdup(""), 8132, d_strdup(ini_get_default(INI_program)), 0, d_strdup(""),
               0, 0, 0, nullptr};
    return s;
}

void append(slave** list, slave* s) {
    // p walks the links rather than the records, so an empty list needs no special case. The
    // record must come with a null next, as slave_new gives it.
    slave** p = list;
    while (*p) p = &(*p)->next;
    *p = s;
}

// Reads one line into bf (size bytes), dropping what does not fit.
bool read_line(MFILE* f, char* bf, int size) {
    if (!mem_fgets(bf, size, f)) return false;
    // No newline means the line was longer than bf or is the last one of the file. The loop eats
    // the rest up to the newline, so that the tail of a long line isn't read as a setting of its
    // own.
    if (!strchr(bf, '\n')) {
        char rest[5000];
        while (mem_fgets(rest, sizeof rest, f) && !strchr(rest, '\n')) {
        }
    }
    return true;
}

// 0 when hid may not start a record (logged).
int hid_refused(slave* list, int hid, const char* path) {
    // A nonzero result refuses the id and 0 accepts it. The check against the list makes the first
    // record of a duplicate id win.
    if (slaves_find2(list, hid)) {
        emsg("duplicate hid %d in %s\n", hid, path);
        return 1;
    }
    if (hid > SLAVE_MAX_HID) {
        emsg("Slave host id %d to high - maximum allowed is %d\n", hid, SLAVE_MAX_HID);
        return 1;
    }
    if (hid == host_id()) {
        emsg("slave hid (%d) can't be same as master server hid (%d)\n", hid, host_id());
        return 1;
    }
    return 0;
}

void read_resend(slave* list) {
    MFILE* f = mem_fopen(file_root("slaves_resend.dat"), "r");
    if (!f) return;
    char line[5000];
    // Lines are "hid flag". An id that isn't in the list is skipped, and a slave without a line
    // keeps the 0 from slave_new.
    while (read_line(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        char* save = nullptr;
        char* id = strtok_r(line, breaks, &save);
        char* flag = id ? strtok_r(nullptr, breaks, &save) : nullptr;
        if (!flag) continue;
        if (slave* s = slaves_find2(list, atoi(id))) s->resend = atoi(flag);
    }
    mem_fclose(&f);
}

// "hid" must come first, since loading attaches the settings to the record that the last hid line
// began. An empty text gives a line without a value, which load_from skips, leaving the default in
// place.
void write_block(MFILE* h, const slave* s) {
    mem_fprintf(h, "hid %d\n", s->hid);
    mem_fprintf(h, "host %s\n", s->host);
    mem_fprintf(h, "password %s\n", s->password);
    mem_fprintf(h, "port %d\n", s->port);
    mem_fprintf(h, "program %s\n", s->program);
    mem_fprintf(h, "max_groups %d\n", s->max_groups);
    mem_fprintf(h, "match_ip %s\n", s->match_ip);
}

// A value slaves.dat can hold: one word without control characters.
bool word_ok(const char* text) {
    if (!text) return true;
    // Read as unsigned char, so bytes from 128 up pass instead of counting as negative. A blank
    // would cut the value short at the next load, and a newline would start another setting line.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p <= ' ' || *p == 127) return false;
    return true;
}

} // namespace

// ---- The table ----

namespace {

// Gives null both for a missing file and for one without usable records. The caller owns the list
// and frees it with slaves_free2.
slave* load_from(const char* name, bool quiet = false) {
    const char* path = file_root(name);
    MFILE* f = mem_fopen(path, "r");
    if (!f) {
        if (!quiet) imsg("Could not find slaves data file %s\n", path);
        return nullptr;
    }
    slave* list = nullptr;
    slave* cur = nullptr;
    char line[5000];
    while (read_line(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        char* save = nullptr;
        char* key = strtok_r(line, breaks, &save);
        char* value = key ? strtok_r(nullptr, breaks, &save) : nullptr;
        if (!value || key[0] == '#') continue;
        // Bounds the key that the message about an unknown setting prints.
        if (strlen(key) > 99) key[99] = 0;
        if (!strcasecmp(key, "hid")) {
            const int hid = atoi(value);
            // Cleared before the check, so the settings that follow a refused hid are dropped and
            // don't change the slave before it.
            cur = nullptr;
            if (hid_refused(list, hid, path)) continue;
            cur = slave_new(hid);
            append(&list, cur);
        } else if (!strcasecmp(key, "password") || !strcasecmp(key, "max_groups") || !strcasecmp(key, "host") ||
                   !strcasecmp(key, "port") || !strcasecmp(key, "program") || !strcasecmp(key, "match_ip")) {
            if (!cur) continue;
            if (!strcasecmp(key, "password")) replace(&cur->password, value);
            else if (!strcasecmp(key, "max_groups")) cur->max_groups = atoi(value);
            else if (!strcasecmp(key, "host")) replace(&cur->host, value);
            else if (!strcasecmp(key, "port")) cur->port = atoi(value);
            else if (!strcasecmp(key, "program")) replace(&cur->program, value);
            else replace(&cur->match_ip, value);
        } else {
            emsg("Unknown slave setting in %s (%s %s) \n", path, key, value);
        }
    }
    mem_fclose(&f);
    return list;
}

} // namespace

// Builds a list apart from the table. The connected mark isn't stored anywhere: it is worked out
// again from the channels at each load.
slave* slaves_load2() {
    slave* list = load_from("slaves.dat");
    read_resend(list);
    for (slave* s = list; s; s = s->next)
        if (slave_chan(s->hid)) s->connected = 1;
    return list;
}

int slaves_load() {
    imsg("slaves_load()\n");
    // The new list is complete before the old one is freed. Every record is a new object
    // afterwards, even for a slave whose settings didn't change.
    slave* list = slaves_load2();
    slaves_free();
    table = list;
    ignoring = 0;
    if (table && ini_get(INI_master)[0]) {
        emsg("%s can not be both a master and a slave - Assuming we are a slave (i.e. we will use the master "
             "setting in %s and ignore the slaves specified in slaves.dat\n",
             mivra_program_name(), "kestrumsvr.ini");
        slaves_free();
        ignoring = 1;
    }
    // Runs at each load, so a limit lowered in the file takes effect here. With the slaves ignored
    // the table is empty and this does nothing.
    slaves_check_max_groups();
    return 1;
}

namespace {

int save_to(slave* list, const char* name) {
    const char* path = file_root(name);
    char dat[5000];
    ncpy(dat, path, 4999);
    // The file holds passwords: readable by the server's user only.
    lib_file_new out(dat, 0600);
    MFILE* h = out.handle();
    if (!h) {
        emsg("Failed to create temp slaves file {%s}\n", file_root("slaves.tmp"));
        return 0;
    }
    bool* written = nullptr;
    int count = 0;
    for (slave* s = list; s; s = s->next) count++;
    // One mark per list position; the extra one keeps the size above zero for an empty list.
    written = static_cast<bool*>(d_malloc(count + 1));
    memset(written, 0, static_cast<size_t>(count) + 1);
    if (MFILE* old = mem_fopen(dat, "r")) {
        char line[5000];
        // The old file serves as the layout: comments and blank lines are copied, and a hid line
        // is replaced by the slave's whole block, so its old setting lines are left out. With 3
        // and 5 in the file and 5 and 7 in the list, 3 disappears, 5 stays in its place and 7 is
        // added at the end.
        while (read_line(old, line, 4999)) {
            if (line[0] == '#' || line[0] == '\r' || line[0] == '\n') {
                mem_fprintf(h, "%s", line);
            } else if (!strncasecmp(line, "hid ", 4)) {
                const int hid = atoi(line + 4);
                int i = 0;
                for (slave* s = list; s; s = s->next, i++)
                    if (s->hid == hid && !written[i]) {
                        write_block(h, s);
                        written[i] = true;
                        break;
                    }
            }
        }
        mem_fclose(&old);
    }
    int i = 0;
    // Takes the slaves that had no matching "hid " line in the old file, or all of them when there
    // was no old file.
    for (slave* s = list; s; s = s->next, i++)
        if (!written[i]) {
            mem_fprintf(h, "\n");
            write_block(h, s);
            mem_fprintf(h, "\n");
        }
    d_free(written);
    if (!out.commit()) {
        emsg("Could not store %s\n", dat);
        return 0;
    }
    return 1;
}

} // namespace

int slaves_save2(slave* list) { return save_to(list, "slaves.dat"); }

int slaves_save() { return slaves_save2(table); }

void slaves_free2(slave* list) {
    while (list) {
        // Read before the record is freed.
        slave* next = list->next;
        slave_free(list);
        list = next;
    }
}

void slaves_free() {
    slaves_free2(table);
    // Lookups after this must see an empty table, not freed records.
    table = nullptr;
}

slave* slaves_find2(slave* list, int hid) {
    for (slave* s = list; s; s = s->next)
        if (s->hid == hid) return s;
    return nullptr;
}

slave* slaves_find(int hid) { return slaves_find2(table, hid); }
int slaves_exist() { return table != nullptr; }
slave* slaves_list() { return table; }
slave* slave_get_list() { return table; }
int slaves_is_ignoring() { return ignoring; }

void slaves_contacted_now(int hid) {
    if (slave* s = slaves_find(hid)) s->last_contact = time_now();
}

// The highest id is remembered in vars, so the id of a deleted slave isn't given out again: with 7
// remembered and slave 7 gone, the answer is still 8. The call reserves nothing, and a second call
// gives the same id until hid_taken() records one.
int slave_next_unused_hid() {
    int top = host_id() > 1 ? host_id() : 1;
    for (const slave* s = table; s; s = s->next)
        if (s->hid > top) top = s->hid;
    if (top > vars[VAR_LAST_SLAVE_HID]) {
        vars[VAR_LAST_SLAVE_HID] = top;
        vars_save();
    }
    return vars[VAR_LAST_SLAVE_HID] + 1;
}

void slaves_check_max_groups() {
    for (const slave* s = table; s; s = s->next) {
        master_tellslave(s->hid, "max_groups", int_to_str(s->max_groups));
        // A slave using 12 groups with a limit of 10 loses its last 2. A limit of 0, the default
        // of a record without max_groups, removes them all.
        const int used = get_groups_used_by(s->hid);
        if (used > s->max_groups) group_delete_last_groups_of_host(s->hid, used - s->max_groups);
    }
}

namespace {

// A host name (letters, digits, '-' and '.', labels of 1 to 63) or a dotted
// IPv4 address; empty leaves it unset.
bool host_ok(const char* host) {
    const size_t n = strlen(host);
    if (n == 0) return true;
    if (n > 253) return false;
    if (strspn(host, "0123456789.") == n) {
        in_addr a{};
        return inet_pton(AF_INET, host, &a) == 1;
    }
    for (const char* label = host;;) {
        const size_t len = strspn(label, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");
        // The length test comes first because label[len - 1] needs at least one character. It also
        // refuses "a..b" and a dot at the end, which both leave an empty label.
        if (len == 0 || len > 63 || label[0] == '-' || label[len - 1] == '-') return false;
        if (!label[len]) return true;
        if (label[len] != '.') return false;
        label += len + 1;
    }
}

// A request path without blanks or control characters.
bool program_ok(const char* program) { return program[0] == '/' && word_ok(program); }

// Further addresses: one word, and never a pattern of wildcards alone, which
// would let any address speak for the slave.
bool match_ok(const char* match) {
    if (!word_ok(match)) return false;
    // Empty means no further addresses. "*.*" consists of pattern characters alone and is refused,
    // while "10.0.*" passes.
    return !match[0] || strspn(match, "*?.") != strlen(match);
}

// The host table follows a changed slave table.
void table_changed() {
    // The slave table is reloaded first, as the host table is rebuilt from it. Callers must have
    // stored their change by now, since the reload takes the file's content.
    slaves_load();
    hosts_reload_from_slaves();
}

} // namespace

int slave_values_ok(int hid, const char* host, const char* match_ip, int port, const char* program, int max_groups,
                    const char* password) {
    // Null texts count as empty. That is accepted for host, match_ip and password but not for
    // program, which must begin with '/'.
    return hid > 0 && hid <= SLAVE_MAX_HID && hid != host_id() && port >= 1 && port <= 65535 && max_groups >= 0 &&
           host_ok(host ? host : "") && program_ok(program ? program : "") && match_ok(match_ip ? match_ip : "") &&
           word_ok(password);
}

int slave_set(int hid, const char* host, const char* match_ip, int port, const char* program, int max_groups,
              const char* password, int save) {
    // Changes the slave with this id or adds one. With save 0 the change stays in memory and the
    // next load drops it. The host table isn't touched here; slave_register and slave_approve call
    // table_changed() for that.
    host = host ? host : "";
    match_ip = match_ip ? match_ip : "";
    program = program ? program : "";
    password = password ? password : "";
    if (!slave_values_ok(hid, host, match_ip, port, program, max_groups, password)) {
        imsg("slave_set(%d): refused values\n", hid);
        return 0;
    }
    slave* s = slaves_find(hid);
    if (!s) {
        s = slave_new(hid);
        append(&table, s);
    }
    replace(&s->host, host);
    replace(&s->match_ip, match_ip);
    s->port = port;
    replace(&s->program, program);
    s->max_groups = max_groups;
    replace(&s->password, password);
    // When storing fails the list already holds the new values, so the caller has to call
    // slaves_load() to get back to the file's state.
    return save ? slaves_save2(table) : 1;
}

int slave_delete(int hid) {
    slave** p = &table;
    while (*p && (*p)->hid != hid) p = &(*p)->next;
    if (!*p) return 0;
    slave* s = *p;
    *p = s->next;
    // Stored while the record is unlinked but not yet freed, so a failure can link it back at the
    // same place through p.
    if (!slaves_save2(table)) {
        // Not stored: the slave stays as it was.
        s->next = *p;
        *p = s;
        return 0;
    }
    slave_free(s);
    // Frees and rebuilds the whole list, so neither s nor p may be used from here on.
    table_changed();
    slave_disconnect(hid);
    user_delete_with_hid(hid);
    group_delete_with_hid(hid);
    return 1;
}

namespace {

// A host id for a new slave (after the next unused one, past those held for
// approval) and a fresh password; 0 when none is left or no random bytes came.
int fresh_identity(const slave* held, int* hid, char* made) {
    // Starts one above the next unused id: with 5 as the last one taken, the next unused is 6 and
    // the search begins at 7. It then steps over ids that are held or live.
    int fresh = slave_next_unused_hid() + 1;
    while (slaves_find2(const_cast<slave*>(held), fresh) || slaves_find(fresh)) fresh++;
    if (fresh > SLAVE_MAX_HID) {
        imsg("No host id left for a new slave (%d is above %d)\n", fresh, SLAVE_MAX_HID);
        return 0;
    }
    lib_pass_new2(made, SLAVE_PASS_LEN);
    // An empty password is the sign that none could be made.
    if (!made[0]) return 0;
    *hid = fresh;
    return 1;
}

// Called once the slave has been stored, so a failed registration doesn't use up an id.
void hid_taken(int hid) {
    vars[VAR_LAST_SLAVE_HID] = hid;
    vars_save();
}

// Same format as slaves.dat, so load_from and save_to serve both files.
const char* const pending_file = "slaves_pending.dat";

} // namespace

int slave_register(const char* host, int port, const char* program, int max_groups, int* hid, char* password) {
    *hid = 0;
    // Both results are cleared first, so after a failure the caller finds id 0 and an empty
    // password. The buffer must hold SLAVE_PASS_LEN + 1 bytes, as the whole of made is copied into
    // it.
    password[0] = 0;
    int fresh = 0;
    char made[SLAVE_PASS_LEN + 1];
    if (!fresh_identity(nullptr, &fresh, made)) return 0;
    if (!slave_set(fresh, host, "", port, program, max_groups, made, 1)) {
        // Whatever was set in memory goes with the reload from the file.
        explicit_bzero(made, sizeof made);
        slaves_load();
        return 0;
    }
    hid_taken(fresh);
    table_changed();
    *hid = fresh;
    memcpy(password, made, sizeof made);
    // Unlike a plain memset before return, explicit_bzero isn't optimized away.
    explicit_bzero(made, sizeof made);
    return 1;
}

// ---- Registrations held for approval ----

// Usually there is no such file: its absence is no news.
slave* slaves_pending_load() { return load_from(pending_file, true); }

int slave_register_pending(const char* host, int port, const char* program, const char* match_ip, int max_groups,
                           int* hid, char* password) {
    *hid = 0;
    password[0] = 0;
    slave* held = slaves_pending_load();
    int fresh = 0;
    char made[SLAVE_PASS_LEN + 1];
    // The order matters: made holds a password only once fresh_identity has succeeded. Values are
    // checked now, before they are written to the held file.
    int ok = fresh_identity(held, &fresh, made) &&
             slave_values_ok(fresh, host, match_ip, port, program, max_groups, made);
    if (ok) {
        slave* s = slave_new(fresh);
        replace(&s->host, host);
        replace(&s->match_ip, match_ip);
        s->port = port;
        replace(&s->program, program);
        s->max_groups = max_groups;
        replace(&s->password, made);
        append(&held, s);
        ok = save_to(held, pending_file);
    }
    slaves_free2(held);
    if (ok) {
        // Held ids count as taken too, so an id isn't given out again after its registration is
        // turned down.
        hid_taken(fresh);
        *hid = fresh;
        memcpy(password, made, sizeof made);
    }
    explicit_bzero(made, sizeof made);
    return ok;
}

namespace {

// Drops hid from the held list and stores the rest; 1 when stored.
int drop_pending(slave** held, int hid) {
    // Takes the address of the caller's list head, so the first record can be removed and the
    // caller can still free what remains. An unknown id gives 0 without writing the file.
    slave** p = held;
    while (*p && (*p)->hid != hid) p = &(*p)->next;
    if (!*p) return 0;
    slave* gone = *p;
    *p = gone->next;
    slave_free(gone);
    return save_to(*held, pending_file);
}

} // namespace

int slave_approve(int hid) {
    slave* held = slaves_pending_load();
    const slave* s = slaves_find2(held, hid);
    // Refused if the id has gone live in the meantime; otherwise slave_set would overwrite that
    // slave.
    int ok = s && !slaves_find(hid);
    if (s && !ok) imsg("Slave %d awaiting approval: the host id is in use\n", hid);
    // slave_set copies the texts, so the live record doesn't depend on the held list. After
    // drop_pending below, s points to freed memory.
    if (ok && !slave_set(hid, s->host, s->match_ip, s->port, s->program, s->max_groups, s->password, 1)) {
        slaves_load();
        ok = 0;
    }
    if (ok) {
        // Live first: an entry left in the held file is refused as taken, never lost.
        if (!drop_pending(&held, hid)) emsg("Could not remove slave %d from %s\n", hid, file_root(pending_file));
        table_changed();
    }
    slaves_free2(held);
    return ok;
}

int slave_pending_delete(int hid) {
    slave* held = slaves_pending_load();
    const int ok = drop_pending(&held, hid);
    slaves_free2(held);
    return ok;
}

// ---- Resends ----

int set_starting_line(const char* path, const char* key, const char* value, int must_exist) {
    char target[5000];
    ncpy(target, path, 4999);
    MFILE* in = mem_fopen(target, "r");
    if (!in) {
        imsg("Could not open %s for reading\n", target);
        // With must_exist 0 a missing file is no failure: a new one is written that holds just
        // this line.
        if (must_exist) return 0;
    }
    lib_file_new out(target);
    MFILE* h = out.handle();
    if (!h) {
        imsg("Could not open temp file %s\n", target);
        if (in) mem_fclose(&in);
        return 0;
    }
    bool replaced = false;
    if (in) {
        char line[5000];
        while (read_line(in, line, sizeof line)) {
            if (line[0] == '#') continue;
            char first[5000];
            // strtok_r cuts the text it works on, so it gets a copy and the line itself can be
            // written back whole. The key must equal the entire first word: 1 doesn't match a line
            // for 12.
            ncpy(first, line, 4999);
            char* save = nullptr;
            const char* word = strtok_r(first, breaks, &save);
            if (!replaced && word && !strcmp(word, key)) {
                mem_fprintf(h, "%s %s\n", key, value);
                replaced = true;
            } else {
                mem_fprintf(h, "%s", line);
                // A last line without a newline gets one, or the pair appended below would run on
                // in the same line: "7 1" and "9 1" would become "7 19 1".
                if (!strchr(line, '\n')) mem_fprintf(h, "\n");
            }
        }
        mem_fclose(&in);
    }
    if (!replaced) mem_fprintf(h, "%s %s\n", key, value);
    if (!out.commit()) {
        emsg("Could not rename %s to %s\n", "its temporary file", target);
        return 0;
    }
    return 1;
}

int slave_setresend(int hid, int flag) {
    imsg("slave_setresend(%d,%d)\n", hid, flag);
    char key[40];
    nsprintf(key, 39, "%d", hid);
    // Writes just the file; the resend field in the table is set by the load and by
    // slaves_resend_all.
    return set_starting_line(file_root("slaves_resend.dat"), key, flag ? "1" : "0", 0);
}

void slave_request_resends(int hid) {
    imsg("slave_request_resends(%d)\n", hid);
    const slave* s = slaves_find(hid);
    if (!s) return;
    imsg("slave_request_resends(%d) now0\n", hid);
    // Asks only a slave that is flagged, marked as connected and has a channel. One that is away
    // keeps its flag, so a later call can still ask it.
    if (!s->resend) return;
    imsg("slave_request_resends(%d) now0.5\n", hid);
    if (!s->connected) return;
    imsg("slave_request_resends(%d) now1\n", hid);
    chan* c = slave_chan(hid);
    if (!c) return;
    imsg("slave_request_resends(%d) now2\n", hid);
    slave_send_data(c, "resend_users", "");
}

void slaves_request_resends() {
    imsg("slaves_request_resends()\n");
    for (const slave* s = table; s; s = s->next)
        if (s->resend) slave_request_resends(s->hid);
}

int slaves_resend_all() {
    for (slave* s = table; s; s = s->next) {
        s->resend = 1;
        // The flag is stored before anything is sent, so the wish outlives a restart. The first
        // failure stops the loop with no request sent, though the slaves before it stay flagged.
        if (!slave_setresend(s->hid, 1)) return 0;
    }
    slaves_request_resends();
    return 1;
}

// ---- Master link checks ----

void master_send_update() {
    // The second test skips a channel that is no longer the current one for its host id.
    for (chan* c = chan_getlist(); c; c = c->next)
        if (c->type == CHAN_TO_SLAVE && slave_chan(c->host_id) == c) slave_send_data(c, "update", "Master still here");
}

void slaves_expire() {
    dmsg("slaves_expire\n");
    // A last_contact of 0 means there is nothing to expire, and setting it to 0 afterwards makes
    // this happen once per absence. With a last contact at 1000, the users go at 1011, not yet at
    // 1010.
    const int64_t now = time_now();
    for (slave* s = table; s; s = s->next)
        if (!s->connected && s->last_contact && s->last_contact + 10 < now) {
            imsg("expiring users on slave %d\n", s->hid);
            user_state_expire(s->hid);
            s->last_contact = 0;
        }
}

void master_idle() {
    dmsg("slaves_idle()\n");
    const int64_t now = time_now();
    // Sends when more than 30 has passed: after 1000, the next update goes out at 1031 or at the
    // first call after that.
    if (slink.last_update_send_time + 30 < now) {
        master_send_update();
        slink.last_update_send_time = now;
    }
    for (slave* s = table; s; s = s->next) {
        if (!s->connected) continue;
        imsg("checking slave %d is still connected\n", s->hid);
        if (!slave_chan(s->hid)) {
            imsg("lost connection to slave %d - logging them out\n", s->hid);
            host_clear_up_to_date(s->hid);
            s->connected = 0;
            // Starts the wait that slaves_expire() measures, so the users aren't expired in this
            // same pass and a slave that soon reconnects keeps them.
            s->last_contact = now;
        }
    }
    slaves_expire();
}
