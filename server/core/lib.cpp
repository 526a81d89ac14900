/*
 * Answers small questions for the rest of the server: which bits are set, what a message header
 * says, which bucket a string falls into, who is at the far end of a socket. Header readers for
 * files pull lines through the mfile layer, while those for text in memory walk the string
 * themselves. What this code keeps between calls is the host id, the pair of process ids and the
 * static buffers that results are returned in. The host id reads as 0 until set_host_id runs, and
 * lib_set_main_thread has to run again in a process that detached by forking.
 */
#include "lib.h"

#include "decode.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "mfile.h"
#include "safe.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int lib_host_id = 0;

const char p_firsts[] = "bcdfghjkmnprstvwyz";
const char p_mids[] = "aeiou";
const char p_lasts[] = "bcdfgkmnprstvwz";
const char* const swear_words[] = {"fuck", "shit", "cunt", "piss"};

// Uniform index below n (n <= 256) from RAND_bytes, by rejection; -1 when the
// generator fails.
int secure_index(int n) {
    // The largest multiple of n that fits in 256; bytes from there up are drawn again, since b % n
    // would otherwise favour low indexes. With n = 18 the limit is 252, so 252 to 255 are rejected
    // and each index has 14 bytes that lead to it. n must be positive.
    const int limit = 256 - 256 % n;
    for (int tries = 0; tries < 1000; tries++) {
        unsigned char b;
        if (RAND_bytes(&b, 1) != 1) return -1;
        if (b < limit) return b % n;
    }
    return -1;
}

void header_values_clear(char** values, int count) {
    for (int i = 0; i < count; i++) values[i][0] = 0;
}

// The value part of a header line: one leading space skipped, up to CR/LF.
const char* header_value(const char* after_name) {
    return *after_name == ' ' ? after_name + 1 : after_name;
}

// Copies the header value starting at v (up to CR, LF or end) cut to max.
void copy_value(char* dst, const char* v, int max) {
    // The line end is looked for before the cut, so a short value never drags in the next header
    // line. max counts characters without the terminator.
    int len = static_cast<int>(strcspn(v, "\r\n"));
    ncpy(dst, v, len < max ? len : max);
}

// Keeps the low 32 bits and reads them as signed: 2147483648 becomes -2147483648. Going through
// unsigned avoids signed overflow in the hash that uses it.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int lower_signed(const char* p) {
    // Bytes from 0x80 up come out negative whether or not plain char is signed on the platform, so
    // the hashes below do not depend on the compiler's choice. Only A to Z are folded.
    signed char c = static_cast<signed char>(*p);
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int magnitude_mod(int32_t h, int n) {
    // The remainder is taken before the sign is dropped, because negating the smallest int32_t
    // would overflow. For h = -7 and n = 5, r is -2 and the result 2.
    int r = h % n;
    return r < 0 ? -r : r;
}

bool get_peer_and_local(int sock, sockaddr_in* peer, sockaddr_in* local) {
    socklen_t lp = sizeof *peer, ll = sizeof *local;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(peer), &lp) != 0) return false;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(local), &ll) != 0) return false;
    return peer->sin_family == AF_INET && local->sin_family == AF_INET;
}

} // namespace

// Host id.

int set_host_id(int id) {
    lib_host_id = id;
    return id;
}

int host_id() { return lib_host_id; }

const char* lib_host_name() { return ini_get(INI_domain); }

// Bits and flags.

int bmp_isset(const unsigned char* bmp, int n) {
    if (n < 0) return 0;
    // The map carries no length, so the caller must own byte n / 8. Bit 10 is bit 2 of byte 1.
    return (bmp[n / 8] >> (n % 8)) & 1;
}

void bmp_set(unsigned char* bmp, int n) {
    if (n >= 0) bmp[n / 8] = static_cast<unsigned char>(bmp[n / 8] | (1u << (n % 8)));
}

void bmp_clear(unsigned char* bmp, int n) {
    if (n >= 0) bmp[n / 8] = static_cast<unsigned char>(bmp[n / 8] & ~(1u << (n % 8)));
}

void bmp_setval(unsigned char* bmp, int n, int value) {
    if (value) bmp_set(bmp, n);
    else bmp_clear(bmp, n);
}

void flag_set(uint32_t* flags, int n) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so the range
    // test has to come before the shift. The unsigned 1u keeps flag 31 out of the sign bit of an
    // int.
    if (n >= 0 && n < 32) *flags |= 1u << n;
}

void flag_clear(uint32_t* flags, int n) {
    if (n >= 0 && n < 32) *flags &= ~(1u << n);
}

void flag_set_val(uint32_t* flags, int n, int value) {
    if (value) flag_set(flags, n);
    else flag_clear(flags, n);
}

int flag_is_set(uint32_t flags, int n) { return (n >= 0 && n < 32) ? static_cast<int>((flags >> n) & 1) : 0; }

void uflag_set(uint32_t* flags, int n) { flag_set(flags, n); }

int uflag_is_set(uint32_t flags, int n) { return flag_is_set(flags, n); }

void cflag_set(unsigned char* flags, int n) {
    if (n >= 0 && n < 8) *flags = static_cast<unsigned char>(*flags | (1u << n));
}

void cflag_clear(unsigned char* flags, int n) {
    if (n >= 0 && n < 8) *flags = static_cast<unsigned char>(*flags & ~(1u << n));
}

void cflag_set_val(unsigned char* flags, int n, int value) {
    if (value) cflag_set(flags, n);
    else cflag_clear(flags, n);
}

int cflag_is_set(unsigned char flags, int n) { return (n >= 0 && n < 8) ? (flags >> n) & 1 : 0; }

// Headers.

int lib_get_headers(const char* path, const char* const* names, char** values, int count) {
    // Cleared before the file is opened, so the caller finds empty strings and not old contents
    // even when the return value is 0.
    header_values_clear(values, count);
    MFILE* f = mem_fopen(path, "r");
    if (!f) return 0;
    char line[5000];
    while (lib_next_line_bf(f, line, sizeof line)) {
        // The first empty line ends the header block; without this stop a body line such as "From:
        // x" would overwrite the real header.
        if (!line[0]) break;
        for (int i = 0; i < count; i++) {
            int len = static_cast<int>(strlen(names[i]));
            // A plain prefix test, which is why the names carry their colon. The loop goes on
            // after a match, and a later line with the same name replaces the earlier value.
            if (strnicmp(line, names[i], len) == 0) ncpy(values[i], header_value(line + len), 4999);
        }
    }
    mem_fclose(&f);
    return 1;
}

int get_headers(const char* path, char* from, char* subject, char* message_id, char* date) {
    // Names and values are paired by position, so both arrays must keep the same order and the
    // count passed on must match.
    const char* names[] = {"from:", "subject:", "message-id:", "date:"};
    char* values[] = {from, subject, message_id, date};
    return lib_get_headers(path, names, values, 4);
}

int get_headers2(const char* path, char* from, char* subject, char* message_id, char* date,
                 char* references, char* newsgroups) {
    const char* names[] = {"from:", "subject:", "message-id:", "date:", "references:", "newsgroups:"};
    char* values[] = {from, subject, message_id, date, references, newsgroups};
    return lib_get_headers(path, names, values, 6);
}

int lib_for_each_header(const char* path, const std::function<void(const char*, const char*)>& fn) {
    MFILE* f = mem_fopen(path, "r");
    if (!f) return 0;
    char line[5000];
    while (lib_next_line_bf(f, line, sizeof line)) {
        if (!line[0]) break;
        // Only the first colon splits the line: "Subject: Re: x" gives "Subject" and "Re: x". A
        // line without a colon is passed over and the scan goes on.
        char* colon = strchr(line, ':');
        if (!colon) continue;
        *colon = 0;
        // Both arguments point into the local line buffer, which the next round overwrites; fn has
        // to copy what it wants to keep.
        fn(line, header_value(colon + 1));
    }
    mem_fclose(&f);
    return 1;
}

int lib_bf_headers(const char* text, const char* const* names, char** values, int count) {
    header_values_clear(values, count);
    for (int i = 0; i < count; i++) dmsg("Want %d %s\n", i, names[i]);
    const char* p = text;
    for (;;) {
        // The line end is sought before the line is looked at, so an unterminated last line is
        // neither matched nor taken for the blank line. Values found up to then stay filled in
        // although 0 is returned.
        const char* lf = strchr(p, '\n');
        if (!lf) return 0;
        if (*p == '\r' || *p == '\n') return 1;
        for (int i = 0; i < count; i++) {
            int len = static_cast<int>(strlen(names[i]));
            if (strnicmp(p, names[i], len) == 0) copy_value(values[i], header_value(p + len), 300);
        }
        p = lf + 1;
        // Text that stops right after a line end counts as a complete header block, even without a
        // blank line.
        if (!*p) return 1;
    }
}

int get_ahead(const char* text, const char* name, char* value, int largest) {
    char want[202];
    ncpy(want, name, 200);
    // The name may come with or without its colon: "from" and "from:" search alike. 200 characters
    // of name, the added colon and the terminator just fill the 202 bytes.
    if (!strchr(want, ':')) nstrcat(want, ":", 201);
    dmsg("Get ahead (%s)\n", want);
    int len = static_cast<int>(strlen(want));
    value[0] = 0;
    for (const char* p = text; *p;) {
        const char* lf = strchr(p, '\n');
        if (!lf || *p == '\r' || *p == '\n') return 0;
        // The first match wins here and ends the search, unlike in lib_get_headers and
        // lib_bf_headers, where a later one replaces it.
        if (strnicmp(p, want, len) == 0) {
            copy_value(value, header_value(p + len), largest);
            return 1;
        }
        p = lf + 1;
    }
    return 0;
}

// Hashes.

int lib_hash(const char* text, int n) {
    if (n <= 0) return 0;
    int32_t h = 0;
    // Each step is (8 * h + c * i) % n, so the first character, at i = 0, adds nothing. For "abc"
    // and n = 100, h goes 0, 98, then 8 * 98 + 99 * 2 = 982, which leaves 82. A '>' stops the
    // loop, so an id hashes the same with or without it.
    for (int i = 0; text[i] && text[i] != '>'; i++)
        h = wrap(8 * static_cast<int64_t>(h) + static_cast<signed char>(text[i]) * static_cast<int64_t>(i)) % n;
    return h < 0 ? -h : h;
}

int str_hash(const char* text, int n) {
    if (n <= 0) return 0;
    uint32_t h = 0;
    for (const char* p = text; *p; p++) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        // The top four bits are folded back into bits 4 to 7 and then cleared. h thus stays below
        // 2^28 after each character, and the next shift by 4 loses nothing. "ab" gives 97 * 16 +
        // 98 = 1650, bucket 50 of 100.
        uint32_t g = h & 0xf0000000u;
        if (g) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return static_cast<int>(h % static_cast<uint32_t>(n));
}

int str_hash_old(const char* text, int n) {
    if (n <= 0) return 0;
    uint32_t h = 0;
    for (int i = 0; text[i]; i++) {
        uint32_t x = static_cast<uint32_t>(lower_signed(text + i));
        // Arithmetic is modulo 2^32 on purpose, and n is applied only once, after the loop. "a"
        // gives 97 + 255313 = 255410, bucket 10 of 100.
        h = 12437u * x * h + x + 255313u + 11533u * static_cast<uint32_t>(i);
    }
    return magnitude_mod(static_cast<int32_t>(h), n);
}

int str_hash2(const char* text, int n) {
    if (n <= 0) return 0;
    int32_t h = 0;
    for (const char* p = text; *p; p++) {
        uint32_t x = static_cast<uint32_t>(lower_signed(p));
        // Reduced by n after each character and without a position term, so from the second
        // character on it parts ways with str_hash_old. A table filled with one of them has to be
        // searched with the same one.
        h = static_cast<int32_t>(12437u * x * static_cast<uint32_t>(h) + x + 255313u) % n;
    }
    return magnitude_mod(h, n);
}

int str_hash3(const char* text, int n) {
    if (n <= 0) return 0;
    uint32_t sum = 0;
    for (int i = 0; text[i]; i++)
        sum += static_cast<uint32_t>(static_cast<signed char>(text[i])) * 8u * static_cast<uint32_t>(i);
    // The sum weighs each character by 8 times its position: "ab" gives 98 * 8 = 784, bucket 84 of
    // 100. Letter case counts here.
    return magnitude_mod(static_cast<int32_t>(sum), n);
}

// E-mail.

const char* lib_extract_email(const char* text) {
    static char bf[5000];
    return lib_extract_email_bf(text, bf, sizeof bf);
}

const char* lib_extract_email_name(const char* text) {
    static char bf[5000];
    char work[5000];
    const char* name = lib_extract_email_name_bf(text, work, sizeof work);
    // The name is copied into the static buffer because work ends with this call.
    return ncpy(bf, name, sizeof bf - 1);
}

const char* lib_fix_email(const char* text) {
    static char bf[5004];
    // Runs through lib_extract_email and so also overwrites that function's static result.
    nsprintf(bf, sizeof bf - 1, "<%s>", lib_extract_email(text));
    return bf;
}

char* lib_format_email(char* bf, const char* name, const char* address) {
    // bf has to offer 5000 bytes. A null address is written as an empty pair of angle brackets.
    nsprintf(bf, 4999, "\"%s\" <%s>", lib_remove_quotes(name), address ? address : "");
    return bf;
}

int lib_email_compare(const char* a, const char* b) {
    char fa[5004];
    // The first result is copied out because the second lib_fix_email call writes to the same
    // static buffer; without the copy the buffer would be compared with itself and everything
    // would match.
    ncpy(fa, lib_fix_email(a), sizeof fa - 1);
    const char* fb = lib_fix_email(b);
    dmsg("lib_email_compare(%s,%s)(%s,%s)\n", a, b, fa, fb);
    return strcmp(fa, fb) == 0;
}

int lib_email_valid(const char* text) { return text && !strchr(text, ' ') && strchr(text, '@'); }

// Random values.

int randn(int n) {
    if (n <= 0) return 0;
    return abs(rand()) % n;
}

int lib_randn(int n) { return randn(n); }

int lib_pass_reject(const char* text) {
    for (const char* w : swear_words)
        if (strstri(text, w)) return 1;
    return 0;
}

char* lib_pass_new(char* bf) {
    const char* alphabets[] = {p_firsts, p_mids, p_lasts};
    // The minus one leaves out the terminator, so a drawn index can never pick the zero byte.
    const int sizes[] = {static_cast<int>(sizeof p_firsts - 1), static_cast<int>(sizeof p_mids - 1),
                         static_cast<int>(sizeof p_lasts - 1)};
    do {
        // i % 3 steps through the three alphabets, and bf needs 10 bytes. A rejected password is
        // thrown away whole and nine new letters are drawn.
        for (int i = 0; i < 9; i++) {
            int k = secure_index(sizes[i % 3]);
            if (k < 0) {
                emsg("lib_pass_new: no random bytes\n");
                // Without random bytes the result is an empty string, never a partly filled one,
                // so callers must test for it.
                bf[0] = 0;
                return bf;
            }
            bf[i] = alphabets[i % 3][k];
        }
        bf[9] = 0;
    } while (lib_pass_reject(bf));
    return bf;
}

char* lib_pass_new2(char* bf, int length) {
    if (length < 0) length = 0;
    for (int i = 0; i < length; i++) {
        int k = secure_index(26);
        if (k < 0) {
            emsg("lib_pass_new2: no random bytes\n");
            bf[0] = 0;
            return bf;
        }
        bf[i] = static_cast<char>('a' + k);
    }
    bf[length] = 0;
    return bf;
}

// Integer list.

int_list* int_list_new() { return static_cast<int_list*>(d_malloc(sizeof(int_list))); }

void int_list_add(int_list** list, int value) {
    // The list is made on the first add. The code below reads last and count straight away, so it
    // counts on d_malloc handing out zeroed memory.
    if (!*list) *list = int_list_new();
    if (!*list) return;
    auto* node = static_cast<int_list_node*>(d_malloc(sizeof(int_list_node)));
    if (!node) return;
    node->value = value;
    node->next = nullptr;
    if ((*list)->last) (*list)->last->next = node;
    else (*list)->first = node;
    (*list)->last = node;
    (*list)->count++;
}

void int_list_free(int_list** list) {
    if (!list || !*list) return;
    for (int_list_node* n = (*list)->first; n;) {
        // The successor is read before the node is freed.
        int_list_node* next = n->next;
        d_free(n);
        n = next;
    }
    d_free(*list);
    *list = nullptr;
}

// Connection addresses.

const char* lib_ip(int sock) {
    static char bf[20];
    sockaddr_in peer {}, local {};
    if (sock == -1 || !get_peer_and_local(sock, &peer, &local)) return ncpy(bf, "badip", 19);
    // A peer with the socket's own local address is this machine talking to itself through an
    // outside interface; it is reported as loopback so that one rule covers both ways in.
    if (peer.sin_addr.s_addr == local.sin_addr.s_addr) return ncpy(bf, "127.0.0.1", 19);
    inet_ntop(AF_INET, &peer.sin_addr, bf, sizeof bf);
    return bf;
}

int lib_ip_from_match(int sock, const char* list) { return lib_ip_from_match2(sock, nullptr, list); }

int lib_ip_from_match2(int sock, const char* exact, const char* list) {
    if (sock == -1) return 0;
    char ip[20];
    // A private copy, since lib_ip returns a static buffer that its next call rewrites.
    ncpy(ip, lib_ip(sock), 19);
    dmsg("connection from [%s]\n", ip);
    if (exact && !strcmp(exact, ip)) return 1;
    if (list && *list) return lib_match(list, ip);
    return 0;
}

uint32_t lib_ip_to_int(const char* dotted) {
    uint32_t v = 0;
    const char* p = dotted;
    while (p && *p) {
        v = v * 256 + static_cast<uint32_t>(atoi(p));
        p = strchr(p, '.');
        if (p) p++;
    }
    return v;
}

const char* lib_int_to_ip(uint32_t ip) {
    static char bf[20];
    nsprintf(bf, 19, "%d.%d.%d.%d", (ip >> 24) & 255, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return bf;
}

// Main process flag.

// Every log line asks which process it is in: the id is cached, and a forked
// child learns its own through the fork handler.
lib_process_ids lib_pids = {0, 0};

namespace {

// Runs in the child after a fork and changes only self. With parent 100 and child 101, main stays
// 100, so lib_is_main_thread turns false in the child.
void note_forked_child() { lib_pids.self = getpid(); }

} // namespace

void lib_set_main_thread() {
    // The handler is registered once. A later call finds self already set, by the first call or by
    // the handler, and just makes the current process the main one.
    if (lib_pids.self == 0) {
        pthread_atfork(nullptr, nullptr, note_forked_child);
        lib_pids.self = getpid();
    }
    lib_pids.main = lib_pids.self;
}

// Versions.

int lib_version_to_int(const char* text) {
    const char* dot = text ? strchr(text, '.') : nullptr;
    if (!dot) return -1;
    // The tests run left to right, so dot[2] is read only once dot[1] is known to be a digit and
    // not the terminator. Text after the letter is ignored.
    if (dot[1] < '0' || dot[1] > '9') return -1;
    int letter = dot[2] >= 'A' && dot[2] <= 'Z' ? dot[2] + 32 : dot[2];
    if (letter < 'a' || letter > 'z') return -1;
    // A peer's text: a major number that would not fit is no version.
    const long long major = atoll(text);
    // The bound is 2147482, which leaves room for the minor digit and the letter, at most 926
    // together.
    if (major < 0 || major > INT_MAX / 1000 - 1) return -1;
    return static_cast<int>(major) * 1000 + (dot[1] - '0') * 100 + (letter - 'a' + 1);
}

const char* lib_int_to_version2(int v, int dot) {
    static char bf[40];
    int letter = v % 100;
    // Numbers without a valid letter are pulled into a to z, so 2200 prints like 2201, as "2.2a".
    if (letter < 1) letter = 1;
    if (letter > 26) letter = 26;
    nsprintf(bf, 39, "%d%s%d%c", v / 1000, dot ? "." : "", (v % 1000) / 100, 'a' + letter - 1);
    return bf;
}

const char* lib_int_to_version(int v) { return lib_int_to_version2(v, 1); }

// Files.

int file_exists(const char* path) { return lib_exists(path); }

int64_t lib_ofile_size(MFILE* f) { return f ? static_cast<int64_t>(mem_fsize(f)) : 0; }

int64_t lib_file_size_old(const char* path) {
    MFILE* f = mem_fopen(path, "rb");
    if (!f) return 0;
    int64_t n = lib_ofile_size(f);
    mem_fclose(&f);
    return n;
}

int64_t lib_file_size(const char* path) {
    if (!path) return 0;
    // A file held in memory may not be on disk yet, or be newer there.
    int64_t held = mem_file_size(path);
    // A negative size means the file is not held in memory; a held file of 0 bytes is a valid
    // answer and must not fall through to the disk.
    if (held >= 0) return held;
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

int lib_file_compare(const char* a, const char* b) {
    MFILE* fa = mem_fopen(a, "rb");
    MFILE* fb = fa ? mem_fopen(b, "rb") : nullptr;
    if (!fa || !fb) {
        mem_fclose(&fa);
        mem_fclose(&fb);
        return 0;
    }
    // Static, so two comparisons must not run at the same time.
    static char ba[4999], bb[4999];
    int same = 1;
    for (;;) {
        size_t na = mem_fread(ba, 1, sizeof ba, fa);
        size_t nb = mem_fread(bb, 1, sizeof bb, fb);
        // The lengths are compared first, so memcmp sees only bytes that both reads filled. Two
        // empty files reach the zero test below and count as equal.
        if (na != nb || memcmp(ba, bb, na) != 0) {
            same = 0;
            break;
        }
        if (na == 0) break;
    }
    mem_fclose(&fa);
    mem_fclose(&fb);
    return same;
}

// Small values and stubs.

const char* lib_priority_name(int priority) {
    if (priority < 0) return lang_get("Low");
    if (priority > 0) return lang_get("High");
    return lang_get("Normal");
}

void lib_swap(int* a, int* b) {
    int t = *a;
    *a = *b;
    *b = t;
}

int is_nt() { return 0; }

int lib_start_process(const char*) { return 0; }

int MyGetWindowsDirectory(char* bf, int size) {
    if (bf && size > 0) ncpy(bf, "/etc", size - 1);
    return 4;
}

const char* mygetenv() {
    emsg("mygetenv NOT IMPLEMENTED\n");
    return "";
}
