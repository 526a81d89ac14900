/*
 * Encodes bytes as wrapped base64 text and keeps a table of multipart boundaries that message
 * lines are tested against. The encoders share encode_group: base64_encode2 runs through
 * base64_encode3 into base64_encode4, where line_writer wraps the characters, while base64_encode
 * does its own wrapping as it streams from one handle to another. The table is a single static
 * object, so the boundaries of one message stay in it for the next unless boundary_init runs
 * between them. Each boundary test also leaves a flag for boundary_islast, which the next test
 * overwrites.
 */
#include "mime64.h"

#include "common.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"

#include <cstring>

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int MAX_BOUNDS = 100;
constexpr int MAX_BOUND_LEN = 199;

struct boundary_state {
    char* bounds[MAX_BOUNDS] = {};
    int nbound = 0;
    int islast = 0;
};
boundary_state B;

// Collects characters into lines of line_len and hands each full line on.
class line_writer {
public:
    line_writer(print_fn print, char* line, int line_len) : print_(print), line_(line), len_(line_len) {}
    // Between calls used_ stays below len_, which leaves the slot line_[len_] for the terminating
    // 0 written by flush.
    void put(char c) {
        line_[used_++] = c;
        if (used_ >= len_) flush();
    }
    void flush() {
        // Data that ends on a full line leaves nothing here: 45 bytes make 60 characters, one line
        // at length 60, and the closing flush then prints no blank line.
        if (!used_) return;
        line_[used_] = 0;
        print_(line_);
        print_("\r\n");
        used_ = 0;
    }
private:
    print_fn print_;
    char* line_;
    int len_;
    int used_ = 0;
};

// Four characters for up to three bytes; n < 3 pads with '='.
void encode_group(const unsigned char* p, int n, char out[4]) {
    // The bytes fill 24 bits from the top, with missing ones left 0: the single byte 'M' (77)
    // gives indexes 19 and 16, so "TQ==".
    unsigned v = static_cast<unsigned>(p[0]) << 16;
    if (n > 1) v |= static_cast<unsigned>(p[1]) << 8;
    if (n > 2) v |= p[2];
    out[0] = alphabet[(v >> 18) & 63];
    out[1] = alphabet[(v >> 12) & 63];
    out[2] = n > 1 ? alphabet[(v >> 6) & 63] : '=';
    out[3] = n > 2 ? alphabet[v & 63] : '=';
}

// Needs a line already known to begin with "--". With the boundary "abc", the line "--abc--" has
// '-' at 5 and 6 and sets islast; when the line ends right after the boundary, the first
// comparison fails and nothing past the 0 is read.
int boundary_test(const char* line, int index) {
    const char* b = B.bounds[index];
    size_t n = strlen(b);
    if (strncmp(line + 2, b, n) != 0) return 0;
    B.islast = line[2 + n] == '-' && line[3 + n] == '-';
    return 1;
}

} // namespace

// ---- Base64 encoder ----

int base64_encode4(const void* data, int len, print_fn print, char* line, int line_len) {
    if (!data || len <= 0 || !print || !line || line_len <= 0) return 1;
    line_writer w(print, line, line_len);
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < len; i += 3) {
        char g[4];
        encode_group(p + i, len - i < 3 ? len - i : 3, g);
        for (char c : g) w.put(c);
    }
    w.flush();
    return 1;
}

int base64_encode3(const void* data, int len, print_fn print) {
    char line[61];
    return base64_encode4(data, len, print, line, 60);
}

int base64_encode2(const void* data, int len, MFILE* f) {
    // The print target is shared: a caller's own stays set, and none that
    // outlives f is left behind.
    MFILE* before = lib_set_ffprint_file(f);
    const int r = base64_encode3(data, len, lib_ffprint);
    lib_set_ffprint_file(before);
    return r;
}

int base64_encode(MFILE** in, MFILE** out) {
    if (!in || !out || !*in || !*out) return 0;
    // Whole groups per read, so only the very end is padded.
    unsigned char bf[45 * 64];
    char line[62];
    int used = 0;
    for (;;) {
        // A read may give less than was asked, so the buffer is filled before encoding. Its 2880
        // bytes are 960 whole groups, or 64 full lines.
        size_t got = 0;
        while (got < sizeof bf) {
            size_t n = mem_fread(bf + got, 1, sizeof bf - got, *in);
            if (n == 0) break;
            got += n;
        }
        for (size_t i = 0; i < got; i += 3) {
            char g[4];
            encode_group(bf + i, got - i < 3 ? static_cast<int>(got - i) : 3, g);
            for (char c : g) {
                line[used++] = c;
                if (used == 60) {
                    line[used++] = '\n';
                    mem_fwrite(line, 1, static_cast<size_t>(used), *out);
                    used = 0;
                }
            }
        }
        // A short buffer means a read returned 0. Input of exactly 2880 bytes takes one more pass
        // with got at 0, which encodes nothing.
        if (got < sizeof bf) break;
    }
    if (used) {
        line[used++] = '\n';
        mem_fwrite(line, 1, static_cast<size_t>(used), *out);
    }
    mem_fclose(in);
    mem_fclose(out);
    return 1;
}

// ---- Boundary table ----

void mime_header_value(const char* p, char* out, int max) {
    // out needs max + 1 bytes, as the 0 follows up to max characters.
    int n = 0;
    if (*p == '"') {
        for (p++; *p && *p != '"' && n < max; p++) out[n++] = *p;
    } else {
        for (; *p && !strchr(" \t;\r\n", *p) && n < max; p++) out[n++] = *p;
    }
    out[n] = 0;
}

int boundary_init() {
    for (int i = 0; i < B.nbound; i++) d_free(B.bounds[i]);
    B.nbound = 0;
    B.islast = 0;
    return 1;
}

int boundary_add(const char* line) {
    if (!line) return 0;
    char copy[5000];
    ncpy(copy, line, sizeof copy - 1);
    char* p = strstri(copy, "boundary=");
    if (!p) return 0;
    p += 9;
    if (char* semi = strchr(p, ';')) *semi = 0;
    char value[MAX_BOUND_LEN + 1];
    mime_header_value(p, value, MAX_BOUND_LEN);
    // An empty boundary would match every "--" line; a full table takes no more.
    if (!value[0] || B.nbound >= MAX_BOUNDS) return 0;
    char* kept = d_strdup(value);
    if (!kept) return 0;
    B.bounds[B.nbound++] = kept;
    dmsg("Found boundary (%s) ", value);
    return 1;
}

int boundary_match(const char* line) {
    // Cleared before the early return, so a line that matches nothing does not keep the flag of an
    // earlier one.
    B.islast = 0;
    if (!line || line[0] != '-' || line[1] != '-') return -1;
    for (int i = 0; i < B.nbound; i++) {
        if (boundary_test(line, i)) {
            dmsg("Found boundar %d", i);
            return i;
        }
    }
    return -1;
}

int boundary_end(const char* line, int index) {
    B.islast = 0;
    if (!line || index < 0 || index >= B.nbound || line[0] != '-' || line[1] != '-') return 0;
    return boundary_test(line, index);
}

int boundary_islast() { return B.islast; }

int boundary_count() { return B.nbound; }
