#include "xlate.h"

#include <cstdint>
#include <cstring>

// These values are part of every stored scrambled password: changing any of
// them makes earlier values unreadable.
namespace {

constexpr char ALPHABET[] = "@#^yavw2/Q Cdx1(}D[A?!GLhtX6,F7WJ%PqKzRi;$r{gS0H+B4-pM9oEVsUkTcbuY5n8N.]f3)~I_m*&e=OjlZ";
constexpr int ALPHABET_SIZE = sizeof(ALPHABET) - 1;

constexpr uint32_t HASH_START = 0x2f1d6a3bu;
constexpr uint32_t HASH_MULTIPLIER = 1000003u;
constexpr uint32_t DEFAULT_SEED = 4357u; // a zero state would never move

// Byte value -> alphabet index, or -1.
struct lookup_table {
    int index[256];
    constexpr lookup_table() : index() {
        for (int& v : index) v = -1;
        for (int i = 0; i < ALPHABET_SIZE; i++) index[static_cast<unsigned char>(ALPHABET[i])] = i;
    }
};
constexpr lookup_table LOOKUP;

// Mersenne Twister with the older linear seeding; the short state (variant 1)
// keeps the same twist and tempering over 25 words.
struct twister {
    static constexpr int FULL_N = 624, FULL_M = 397;
    static constexpr int SHORT_N = 25, SHORT_M = 7;
    static constexpr uint32_t MATRIX_A = 0x9908b0dfu, UPPER = 0x80000000u, LOWER = 0x7fffffffu;

    uint32_t mt[FULL_N];
    int n = FULL_N, m = FULL_M, mti = FULL_N;

    void seed(uint32_t s, int variant) {
        n = variant ? SHORT_N : FULL_N;
        m = variant ? SHORT_M : FULL_M;
        if (s == 0) s = DEFAULT_SEED;
        mt[0] = s;
        for (int i = 1; i < n; i++) mt[i] = 69069u * mt[i - 1];
        mti = n;
    }

    uint32_t next() {
        if (mti >= n) {
            for (int k = 0; k < n; k++) {
                uint32_t y = (mt[k] & UPPER) | (mt[(k + 1) % n] & LOWER);
                mt[k] = mt[(k + m) % n] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
            }
            mti = 0;
        }
        uint32_t y = mt[mti++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }
};
twister generator; // one state for the whole server, seeded anew by each call

uint32_t key_hash(const char* key) {
    uint32_t h = HASH_START;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key ? key : ""); *p; p++)
        h = h * HASH_MULTIPLIER + *p;
    return h;
}

bool all_in_alphabet(const char* text) {
    if (!text || !*text) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (LOOKUP.index[*p] < 0) return false;
    return true;
}

void shift(const char* key, char* text, int variant, int direction) {
    if (!all_in_alphabet(text)) return;
    generator.seed(key_hash(key), variant ? 1 : 0);
    for (char* p = text; *p; p++) {
        int d = static_cast<int>(generator.next() % ALPHABET_SIZE);
        int i = LOOKUP.index[static_cast<unsigned char>(*p)];
        i = (i + direction * d + ALPHABET_SIZE) % ALPHABET_SIZE;
        *p = ALPHABET[i];
    }
}

// Rotates each byte within its class: printable ASCII (32..126) or the high
// half (128..255); every other byte keeps its value.
int rotate_classes(char* text, const char* key, int direction) {
    if (!text || !*text || !key || !*key) return 0;
    generator.seed(key_hash(key), 1);
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
        const uint32_t d = generator.next();
        if (*p >= 32 && *p <= 126) *p = static_cast<unsigned char>(32 + (*p - 32 + 95 + direction * int(d % 95)) % 95);
        else if (*p >= 128) *p = static_cast<unsigned char>(128 + (*p - 128 + 128 + direction * int(d % 128)) % 128);
    }
    return 1;
}

} // namespace

int encrypt_pass(char* text, const char* key) { return rotate_classes(text, key, 1); }

int decrypt_pass(char* text, const char* key) { return rotate_classes(text, key, -1); }

void xlate_encrypt_password(const char* key, char* password, int variant) { shift(key, password, variant, 1); }

void xlate_decrypt_password(const char* key, char* password, int variant) { shift(key, password, variant, -1); }
