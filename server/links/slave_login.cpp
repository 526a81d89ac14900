// The slave's login at its master and the host list the master sends after
// it. The slave proves its password with an HMAC over a random challenge of
// the master and its host id; the password itself never goes over the link.
#include "slave_link.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd_user_page.h"
#include "common.h"
#include "emsg.h"
#include "host_cmd.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "lib_time.h"
#include "mivra.h"
#include "safe.h"
#include "slave.h"
#include "slaves.h"
#include "timer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

constexpr int CHALLENGE_BYTES = 16;
// Two digits for each byte, so 16 random bytes become a text of 32 characters.
constexpr int CHALLENGE_HEX = 2 * CHALLENGE_BYTES;

// Challenges handed out and not yet answered, by channel id. A channel
// holds at most one; the oldest entry makes room for a new one.
struct challenge {
    int chan_id;
    int64_t made;
    char hex[CHALLENGE_HEX + 1];
};
// Entries start zeroed, and their made time of 0 lets challenge_new take them before it pushes out
// one still in use.
challenge challenges[64];

// out must hold 2 * n + 1 bytes. The high half of a byte comes first: 0xa7 becomes "a7".
void to_hex(const unsigned char* bytes, int n, char* out) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; i++) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

challenge* challenge_of(int chan_id) {
    for (challenge& e : challenges)
        if (e.chan_id == chan_id) return &e;
    return nullptr;
}

// A fresh challenge for the channel; null when the generator fails.
const char* challenge_new(chan* c) {
    unsigned char raw[CHALLENGE_BYTES];
    if (RAND_bytes(raw, sizeof raw) != 1) return nullptr;
    // A channel that asks again gets its own slot back with a new text, so a proof made from its
    // earlier challenge no longer matches.
    challenge* slot = challenge_of(c->id);
    if (!slot) {
        slot = &challenges[0];
        for (challenge& e : challenges)
            if (e.made < slot->made) slot = &e;
    }
    slot->chan_id = c->id;
    // The added 1 keeps the time above 0 even when the clock reads 0, so a used slot never looks
    // like an empty one.
    slot->made = lib_milli_time() + 1;
    to_hex(raw, CHALLENGE_BYTES, slot->hex);
    // Notes on the channel itself that a challenge was given; tomaster_login_now wants both this
    // mark and the table entry.
    chan_setcode(c, 1);
    return slot->hex;
}

int version_of(const char* text) { return lib_version_to_int(text); }

// Appends a field to a login body (27000 bytes at most), then the CR LF end.
void body_add(char* bf, const char* name, const char* value) { sform_encode(bf, 27001, name, value); }
void body_end(char* bf) { nstrcat(bf, "\r\n", 27001); }

// Only the first two letters count, in either case: "OK, Login successful" passes and each status
// beginning with "ERR" does not.
bool begins_ok(const char* status) { return strncasecmp(status, "ok", 2) == 0; }

// What the slave sends once logged in.
void after_login_sends() {
    slave_send_all_unregistered_user_changes();
    slave_send_all_user_states();
    slave_send_all_user_requests();
    slave_send_groups();
}

void toslave_login_now(chan* c) {
    // The clock difference is worked out only when the master sent its local time; otherwise the
    // channel keeps the value it had.
    if (form_def("u_day")) c->time_diff = form_get_time_diff();
    if (c->socket == CHAN_NO_SOCKET) {
        imsg("Can't send login request to master, connection down\n");
        return;
    }
    const char* version = form_find("my_version");
    c->peer_version = c->master_version = version_of(version);
    imsg("Sending login now data to master server version %s\n", version);
    // Room for the 64 hex digits of a SHA-256 result and the closing zero.
    char proof[65];
    slave_proof(ini_get(INI_slave_pass), form_find("code"), host_id(), proof);
    static char body[27100];
    body[0] = 0;
    body_add(body, "cmd", "tomaster_login_now");
    body_add(body, "thishid", int_to_str(host_id()));
    body_add(body, "pass", proof);
    body_end(body);
    if (slave_post(c, body)) imsg("Successfully sent login_now to master\n");
    else imsg("Failed to send login request to master\n");
}

void toslave_cant_login(chan* c) {
    const char* reason = form_find("reason");
    // The first refusal is logged as an error and later ones as information, since a lasting
    // refusal comes back after each 2-minute wait.
    if (!slink.given_error) emsg("Master server login failed - Master server said \"%s\"\n", reason);
    else imsg("Master server login failed - Master server said \"%s\"\n", reason);
    slink.given_error = 1;
    // Set before the close, so that the wait is in place when slave_idle next looks for a channel.
    slink.slave_wait = time_now() + 120;
    imsg("Waiting for 2 minutes before attempting master login again\n");
    chan_do_close(c);
}

void toslave_login_status(chan* c) {
    const char* version = form_find("version");
    c->peer_version = c->master_version = version_of(version);
    tmsg("slave-login got server ver=%s\n", version);
    const char* status = form_find("status");
    if (begins_ok(status)) {
        // Must precede after_login_sends, because get_master_chan gives null until this flag is
        // set.
        slink.loggedin = 1;
        slink.last_master_contact_time = time_now();
        imsg("slave login success chan %d\n", c->id);
        after_login_sends();
        imsg("Login status (%s)\n", status);
        return;
    }
    emsg("Master %s server login failed {%s}\n", mivra_program_name(), status);
    imsg("Login status (%s)\n", status);
    // A refused proof or address does not change by trying again at once:
    // the link is closed and made again after the wait of a refused login.
    slink.slave_wait = time_now() + 120;
    imsg("Waiting for 2 minutes before attempting master login again\n");
    chan_do_close(c);
}

// The master's answer to tomaster_login_now with its status.
void login_status(chan* c, const char* status) {
    static char body[27100];
    body[0] = 0;
    body_add(body, "cmd", "toslave_login_status");
    body_add(body, "status", status);
    // The version goes along with a refusal too; the slave stores it before it looks at the
    // status.
    body_add(body, "version", mivra_program_version());
    body_end(body);
    if (master_respond(c, body)) imsg("Successfully sent login status %s to slave\n", status);
    else imsg("Failed to send login status data to slave\n");
}

} // namespace

void slave_proof(const char* password, const char* challenge_hex, int hid, char* out) {
    char msg[200];
    // Both ends must build exactly this text. A challenge of 32 digits for host 12 gives 34
    // characters, the last two being "12", so a proof made for one host id does not fit another.
    const int n = nsprintf(msg, sizeof msg - 1, "%s%d", challenge_hex ? challenge_hex : "", hid);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const char* key = password ? password : "";
    if (!HMAC(EVP_sha256(), key, static_cast<int>(strlen(key)), reinterpret_cast<const unsigned char*>(msg),
              static_cast<size_t>(n), mac, &len))
        len = 0;
    to_hex(mac, static_cast<int>(len), out);
    // The raw result is wiped from the stack; only its hex form in out remains.
    OPENSSL_cleanse(mac, sizeof mac);
}

int slave_new_group_protocol_version() {
    // Worked out on the first call and kept, as in the two functions below, so the link code can
    // test versions often at little cost.
    static const int v = lib_version_to_int("1.5r");
    return v;
}
int slave_version_user_state() {
    static const int v = lib_version_to_int("2.1g");
    return v;
}
int slave_version_search_text() {
    static const int v = lib_version_to_int("2.2c");
    return v;
}

void slave_login(chan* c) {
    static char body[27100];
    // body_add appends, so the static buffer has to be emptied first or the fields of the last
    // login would still be in it.
    body[0] = 0;
    body_add(body, "cmd", "tomaster_login_request");
    body_add(body, "thishid", int_to_str(host_id()));
    body_add(body, "my_version", mivra_program_version());
    body_add(body, "master_version_required", mivra_master_version_required());
    body_end(body);
    // The flag follows a successful post only; otherwise slave_write calls this again at its next
    // event.
    if (slave_post(c, body)) slink.sent_login_request = 1;
}

void slave_process(chan* c) {
    // The handlers read their fields from the shared form store. Clearing it before decoding keeps
    // an older message's fields from being taken for this one's, and clearing it again at the end
    // leaves none for the next user of the store.
    form_clear();
    query_clear();
    const int len = c->head ? static_cast<int>(c->head->content_length) : 0;
    if (c->body) form_decode("application/x-www-form-urlencoded", c->body, len);
    const char* cmd = form_find("cmd");
    if (!strcmp(cmd, "toslave_login_now")) toslave_login_now(c);
    else if (!strcmp(cmd, "toslave_cant_login")) toslave_cant_login(c);
    else if (!strcmp(cmd, "toslave_login_status")) toslave_login_status(c);
    else imsg("Unknown cmd to slave (%s)\n", cmd);
    form_clear();
    query_clear();
}

void tomaster_login_request(chan* c) {
    const char* version = form_find("my_version");
    const char* wanted = form_find("master_version_required");
    c->peer_version = c->slave_version = version_of(version);
    tmsg("slave-login got slave ver=%s\n", version);
    static char body[27100];
    body[0] = 0;
    const char* mine = mivra_program_version();
    // Versions are checked both ways: first the slave against the oldest this master accepts, then
    // this master against the oldest the slave accepts. Either refusal sends a reason in place of
    // a challenge, and the slave then closes and waits.
    if (c->slave_version < version_of(mivra_slave_version_required())) {
        imsg("Slave version %s tried to login, but slaves must be at least version %s\n", version,
             mivra_slave_version_required());
        char reason[5000];
        nsprintf(reason, 4999, "Your version (%s) is to old. Need at least version %s", version,
                 mivra_slave_version_required());
        body_add(body, "cmd", "toslave_cant_login");
        body_add(body, "reason", reason);
    } else if (version_of(mine) < version_of(wanted)) {
        imsg("Slave version %s tried to login and required master version %s, but we are verson %s\n", version,
             wanted, mine);
        char reason[5000];
        nsprintf(reason, 4999,
                 "This master server (version %s) is to old. Your version %s requires a master server of at least "
                 "version %s",
                 mine, version, wanted);
        body_add(body, "cmd", "toslave_cant_login");
        body_add(body, "reason", reason);
    } else {
        imsg("Received login request from slave version %s\n", version);
        const char* code = challenge_new(c);
        if (!code) {
            emsg("No random challenge for a slave login\n");
            body_add(body, "cmd", "toslave_cant_login");
            body_add(body, "reason", "No challenge could be made");
        } else {
            // The master's local time lets the slave work out the clock difference when it handles
            // this answer.
            int64_t now = time_now();
            const struct tm* t = lib_localtime(&now);
            body_add(body, "cmd", "toslave_login_now");
            body_add(body, "code", code);
            body_add(body, "my_version", mine);
            body_add(body, "u_day", int_to_str(t->tm_mday));
            body_add(body, "u_hour", int_to_str(t->tm_hour));
            body_add(body, "u_min", int_to_str(t->tm_min));
            body_add(body, "u_sec", int_to_str(t->tm_sec));
        }
    }
    body_end(body);
    if (master_respond(c, body)) imsg("Successfully sent login request data to slave\n");
    else imsg("Failed to send login request data to slave\n");
}

void tomaster_login_now(chan* c) {
    // Cleared first, so that a channel which logs in again and fails no longer counts as a slave's
    // link.
    c->is_slave = 0;
    const int hid = form_find_int("thishid");
    const char* pass = form_find("pass");
    challenge* ch = challenge_of(c->id);
    slave* s = slaves_find(hid);
    char why[5000];
    const char* status = "OK, Login successful";
    char expected[65] = "";
    // Both marks are needed: the table entry may have made room for another channel's, and without
    // its text there is nothing to check the proof against.
    if (!ch || !chan_getcode(c)) {
        status = "ERR, login_request not sent\n";
    } else if (!s || !s->password[0]) {
        // An unknown host and one with no password set get the same answer; a host without a
        // password cannot log in.
        status = "ERR, Slave login failed (Bad Host-id/password)";
    } else {
        slave_proof(s->password, ch->hex, hid, expected);
        // Lengths are compared first because CRYPTO_memcmp reads as many bytes from both sides.
        // Its running time does not depend on where the texts differ, which strcmp would show.
        if (strlen(pass) != strlen(expected) || CRYPTO_memcmp(pass, expected, strlen(expected)) != 0) {
            status = "ERR, Slave login failed (Bad hash code)";
        } else if (!host_from_ip_ok(hid, c->socket, why)) {
            // Static because status still points to it after this block ends.
            static char bf[5100];
            nsprintf(bf, sizeof bf - 1, "ERR, Slave login failed (%s)", why);
            status = bf;
        }
    }
    OPENSSL_cleanse(expected, sizeof expected);
    // A challenge answers one try.
    if (ch) *ch = challenge{};
    // With the entry emptied and the mark cleared, another try has to start from a new
    // tomaster_login_request.
    chan_setcode(c, 0);
    // The status text is also the result, so this string and the one status starts with must stay
    // the same; if only one is changed, no login succeeds.
    const bool ok = !strcmp(status, "OK, Login successful");
    if (!ok) imsg("%s\n", status);
    if (ok) {
        c->is_slave = 1;
        c->type = CHAN_TO_SLAVE;
        c->keepalive = 1;
        chan_sethost(c, hid);
        s->connected = 1;
        slaves_contacted_now(hid);
    }
    // Has to go out before the records below: the slave reads what arrives as a form message until
    // it has seen an "OK" status.
    login_status(c, status);
    if (!ok) return;
    slave_send_data(c, "max_groups", int_to_str(s->max_groups));
    master_tellhosts(c);
    slave_request_resends(hid);
}

int master_tellhosts(chan* c) {
    static char text[40000];
    int n = 0;
    text[0] = 0;
    // A line is begun only while at most 29999 bytes are used, so hosts beyond that are left out
    // of the list.
    for (const host* h = hosts; h && n <= 29999; h = h->next) {
        // Four bytes stay free for the closing CR LF and zero. At n = 29999 the room is 9997, and
        // since a line adds at most its room, n ends at 39996 or less.
        const int room = static_cast<int>(sizeof text) - 4 - n;
        const int w = nsprintf(text + n, room, "%d %s %s %d %s %s\n", h->hid, h->name, h->ip, h->port, h->program,
                               h->match_ip);
        n += w < room ? w : room;
    }
    // Copies three bytes, the last being the zero that ends the text.
    memcpy(text + n, "\r\n", 3);
    return slave_send_data(c, "hosts_data", text);
}

void toslave_hosts_data(const char* data) {
    imsg("Received the hosts data {%s}\n", data);
    // The table is replaced in memory and hosts.dat only once the new one is
    // written: removing the file first would lose it when the write fails.
    hosts_free();
    const char* p = data;
    while (*p) {
        const char* end = strchr(p, '\n');
        const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        char line[5000];
        // A line over 4999 bytes is cut in the copy, but p moves on by its full length, so the
        // rest is not read as another host.
        ncpy(line, p, len < 4999 ? static_cast<int>(len) : 4999);
        p += len + (end ? 1 : 0);
        char* save = nullptr;
        char* f[6] = {};
        int n = 0;
        // Runs of blanks count as one separator and the CR is dropped; anything after the sixth
        // field is ignored.
        for (char* t = strtok_r(line, " \t\r", &save); t && n < 6; t = strtok_r(nullptr, " \t\r", &save)) f[n++] = t;
        // Five fields are enough because an empty match_ip prints as nothing and is stored as ""
        // below. The blank line that ends the list has no fields and is skipped here too.
        if (n < 5) continue;
        hosts_set(atoi(f[0]), f[1], f[2], atoi(f[3]), f[4], n > 5 ? f[5] : "", 0);
    }
    hosts_save();
}
