/*
 * Issues random tokens and later recognises them by hash alone. Saved logins and set-password
 * links share make_token and has_token, which differ only in file name, lifetime and number kept,
 * and go through read_entries and write_entries on a per-user file. Hand-off tokens follow the
 * same hash-and-expiry scheme but live in the in-memory handoffs list, so they end with the
 * process. The plain token leaves through the caller's buffer and is not stored.
 */
#include "user_remember.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int HASH_HEX = 64;

struct entry {
    char hash[HASH_HEX + 1];
    int64_t expires;
};

// Hashes the token's hex text, not its raw bytes; making and checking must both do so or no token
// would match.
bool hash_of(const char* token, char* out) { return encrypt_lib_sha256_hex(token, strlen(token), out); }

constexpr const char* REMEMBER_FILE = "u_remember.dat";
constexpr const char* SETPASS_FILE = "u_setpass.dat";

const char* file_of(int uid, const char* name) { return file_user_file(uid, name); }

// The unexpired entries of the user's file, oldest first.
std::vector<entry> read_entries(int uid, const char* name = REMEMBER_FILE) {
    std::vector<entry> out;
    char* data = nullptr;
    int64_t len = 0;
    // A missing or unreadable file counts as no tokens.
    if (!lib_file_read(file_of(uid, name), &data, &len) || !data) return out;
    const int64_t now = time_now();
    for (char* line = data; line && *line;) {
        char* next = strchr(line, '\n');
        if (next) *next++ = 0;
        entry e{};
        long long exp = 0;
        char hash[HASH_HEX + 2] = {};
        // The scan takes up to 65 characters, one more than a hash has, so an overlong one fails
        // the length test instead of being cut to a plausible 64. Malformed and expired lines are
        // skipped.
        if (sscanf(line, "%65s %lld", hash, &exp) == 2 && strlen(hash) == HASH_HEX && exp > now) {
            memcpy(e.hash, hash, HASH_HEX + 1);
            e.expires = exp;
            out.push_back(e);
        }
        line = next;
    }
    d_free(data);
    return out;
}

// Rewrites the whole file, one "hash expiry" line per entry. Lists come from read_entries, so each
// rewrite also discards entries that have expired. An empty list leaves an empty file.
bool write_entries(int uid, const std::vector<entry>& list, const char* name = REMEMBER_FILE) {
    std::string text;
    for (const entry& e : list) text += std::string(e.hash) + " " + std::to_string(static_cast<long long>(e.expires)) + "\n";
    const char* path = file_of(uid, name);
    lib_mkdir(path);
    if (!lib_file_write(path, text.data(), static_cast<int64_t>(text.size()))) {
        emsg("Could not write the saved logins of user %d\n", uid);
        return false;
    }
    return true;
}

// A new token for the user's file name, which keeps at most keep of them.
int make_token(int uid, char* out, int size, const char* name, int64_t lifetime, int keep, const char* what) {
    if (!out || size < 2 * REMEMBER_TOKEN_BYTES + 1) return 0;
    out[0] = 0;
    char token[2 * REMEMBER_TOKEN_BYTES + 1];
    if (!user_random_token(token, sizeof token)) {
        emsg("No random bytes for %s of user %d\n", what, uid);
        return 0;
    }
    entry e{};
    if (!hash_of(token, e.hash)) return 0;
    e.expires = time_now() + lifetime;
    // With keep at 1 the old file is not even read, so the new entry replaces everything. With
    // keep at 20 and 20 live entries, the loop below drops the oldest, leaving 19 plus the new
    // one.
    std::vector<entry> list = keep > 1 ? read_entries(uid, name) : std::vector<entry>{};
    while (list.size() >= static_cast<size_t>(keep)) list.erase(list.begin());
    list.push_back(e);
    if (!write_entries(uid, list, name)) return 0;
    // The token is handed out only after its hash is on disk; on an earlier failure the caller
    // sees an empty string.
    ncpy(out, token, size - 1);
    return 1;
}

// 1 when token is one of the unexpired tokens of the user's file name.
int has_token(int uid, const char* token, const char* name) {
    if (!token || strlen(token) != 2 * REMEMBER_TOKEN_BYTES) return 0;
    char want[HASH_HEX + 1];
    if (!hash_of(token, want)) return 0;
    for (const entry& e : read_entries(uid, name))
        if (!CRYPTO_memcmp(e.hash, want, HASH_HEX)) return 1;
    return 0;
}

struct handoff {
    int uid;
    char hash[HASH_HEX + 1];
    int64_t expires;
};
std::vector<handoff> handoffs; // oldest first

// Expiry is exclusive: a token made at 1000 expires at 1900, is accepted at 1899 and dropped at
// 1900.
void handoffs_drop_expired(int64_t now) {
    std::erase_if(handoffs, [now](const handoff& h) { return h.expires <= now; });
}

} // namespace

int user_random_token(char* out, int size) {
    if (!out || size < 2 * REMEMBER_TOKEN_BYTES + 1) return 0;
    out[0] = 0;
    unsigned char raw[REMEMBER_TOKEN_BYTES];
    if (RAND_bytes(raw, sizeof raw) != 1) return 0;
    encrypt_lib_hex(raw, REMEMBER_TOKEN_BYTES, out);
    // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimised away.
    OPENSSL_cleanse(raw, sizeof raw);
    return 1;
}

int user_handoff_make(int uid, char* out, int size) {
    if (!user_random_token(out, size)) {
        emsg("No random bytes for a hand-off of user %d\n", uid);
        return 0;
    }
    handoff h{};
    h.uid = uid;
    if (!hash_of(out, h.hash)) {
        // out already holds the token here, so it is cleared to keep the rule that failure leaves
        // it empty.
        out[0] = 0;
        return 0;
    }
    const int64_t now = time_now();
    h.expires = now + HANDOFF_LIFETIME;
    // Expired entries go first, so that a live token is evicted only when the list is really full.
    // The limit is shared by all users.
    handoffs_drop_expired(now);
    if (handoffs.size() >= static_cast<size_t>(HANDOFF_MAX)) handoffs.erase(handoffs.begin());
    handoffs.push_back(h);
    return 1;
}

int user_handoff_take(int uid, const char* token) {
    if (!token || strlen(token) != 2 * REMEMBER_TOKEN_BYTES || handoffs.empty()) return 0;
    char want[HASH_HEX + 1];
    if (!hash_of(token, want)) return 0;
    handoffs_drop_expired(time_now());
    for (auto it = handoffs.begin(); it != handoffs.end(); ++it) {
        // Both user and hash must match; a token presented for another uid stays in the list.
        // Erasing on success makes it work once.
        if (it->uid == uid && !CRYPTO_memcmp(it->hash, want, HASH_HEX)) {
            handoffs.erase(it);
            return 1;
        }
    }
    return 0;
}

// Swapping with an empty vector also releases the storage, which clear() would not promise.
void user_handoff_free() { std::vector<handoff>().swap(handoffs); }

int user_remember_make(int uid, char* out, int size) {
    return make_token(uid, out, size, REMEMBER_FILE, REMEMBER_LIFETIME, REMEMBER_MAX, "a saved login");
}

int user_remember_check(int uid, const char* token) { return has_token(uid, token, REMEMBER_FILE); }

int user_remember_forget(int uid, const char* token) {
    // A null token or one of the wrong length cannot have been stored, so it counts as forgotten.
    if (!token || strlen(token) != 2 * REMEMBER_TOKEN_BYTES) return 1;
    char want[HASH_HEX + 1];
    if (!hash_of(token, want)) return 0;
    std::vector<entry> list = read_entries(uid);
    const size_t before = list.size();
    std::erase_if(list, [&want](const entry& e) { return !CRYPTO_memcmp(e.hash, want, HASH_HEX); });
    // The file is written only if an entry was removed.
    return list.size() == before || write_entries(uid, list);
}

int user_setpass_make(int uid, char* out, int size) {
    // Only the newest link works: an earlier one is replaced.
    return make_token(uid, out, size, SETPASS_FILE, SETPASS_LIFETIME, 1, "a set-password link");
}

int user_setpass_check(int uid, const char* token, int take) {
    if (!has_token(uid, token, SETPASS_FILE)) return 0;
    // The file holds a single token, so removing it uses up the link. If removal fails the check
    // is refused, since the link could otherwise be used again.
    if (take && mem_remove(file_of(uid, SETPASS_FILE)) != 0) {
        emsg("Could not use up the set-password link of user %d\n", uid);
        return 0;
    }
    return 1;
}
