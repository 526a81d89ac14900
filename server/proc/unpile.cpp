// Pile reader. A pile comes from the distribution folder or from a download,
// so its headers are checked before anything is written: the name must stay
// inside the destination and the size must be plain digits; a pile that ends
// before an entry does is reported, not taken for complete.
#include "unpile.h"

#include "dir.h"
#include "dlib.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "pile.h"
#include "safe.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr int PATH_LEN = 4999;
constexpr size_t COPY_PIECE = 16384;

char last_error[1000];

void fail(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(last_error, sizeof last_error - 1, fmt, ap);
    va_end(ap);
    emsg("%s\n", last_error);
}

// Confined to the destination: not absolute, no ".." component ('\' counts
// as a separator too, as lib_mkdir treats it so).
bool name_allowed(const char* name) {
    return name[0] != '/' && name[0] != '\\' && !dfile_has_dot_dot(name);
}

// Name and size from a header; false when it is damaged. The text must end
// inside the header, and the size must be digits only.
bool parse_header(char* header, char** name, int64_t* size) {
    if (!memchr(header, 0, PILE_HEADER_SIZE)) return false;
    char* words[3] = {nullptr, nullptr, nullptr};
    int n = token_split(header, words, " ", 3);
    if (n < 2 || !lib_is_number(words[1]) || strlen(words[1]) > 18) return false;
    *name = words[0];
    *size = strtoll(words[1], nullptr, 10);
    return true;
}

// Moves size bytes from the pile to out (null: drops them); the count moved.
int64_t copy_bytes(MFILE* in, MFILE* out, int64_t size, bool* write_ok) {
    char bf[COPY_PIECE];
    int64_t moved = 0;
    while (moved < size) {
        size_t want = size - moved < static_cast<int64_t>(sizeof bf) ? static_cast<size_t>(size - moved) : sizeof bf;
        size_t got = mem_fread(bf, 1, want, in);
        if (got == 0) break;
        if (out && mem_fwrite(bf, 1, got, out) != got) *write_ok = false;
        moved += static_cast<int64_t>(got);
    }
    return moved;
}

} // namespace

const char* unpile_last_error() { return last_error; }

int unpile3(const char* pile, const char* dest, int binary, int overwrite) {
    (void)binary; // text and binary mode are the same here
    last_error[0] = 0;
    char path[PATH_LEN + 1];
    nsprintf(path, PATH_LEN, "%s/", dest);
    lib_mkdir(path);
    MFILE* in = mem_fopen(pile, "rb");
    if (!in) {
        int err = errno;
        printf("Unpile %s. Failed to read it\n", pile);
        errno = err;
        perror(pile);
        nsprintf(last_error, sizeof last_error - 1, "can't read the pile %s: %s", pile, strerror(err));
        return 0;
    }
    int result = 1;
    int entries = 0;
    for (;;) {
        char header[PILE_HEADER_SIZE];
        size_t got = mem_fread(header, 1, sizeof header, in);
        if (got == 0) break;
        if (got < sizeof header) {
            fail("Pile %s is cut short: %d bytes of a header after entry %d", pile, static_cast<int>(got), entries);
            result = 0;
            break;
        }
        char* name = nullptr;
        int64_t size = 0;
        if (!parse_header(header, &name, &size)) {
            fail("Pile %s has a damaged header after entry %d", pile, entries);
            result = 0;
            break;
        }
        entries++;
        nsprintf(path, PATH_LEN, "%s/%s", dest, name);
        std::optional<lib_file_new> out;
        if (!name_allowed(name)) {
            fail("Pile %s: refused the entry [%s], it leaves the destination folder", pile, name);
            result = 0;
        } else if (overwrite || !lib_exists(path)) {
            if (strchr(name, '/')) lib_mkdir(path);
            out.emplace(path);
            if (!out->handle()) {
                int err = errno;
                printf("unpile %s. Failed to write to [%s]\n", pile, path);
                errno = err;
                perror(path);
                nsprintf(last_error, sizeof last_error - 1, "can't write to [%s]: %s", path, strerror(err));
                result = 0;
                out.reset();
            }
        }
        bool write_ok = true;
        int64_t moved = copy_bytes(in, out ? out->handle() : nullptr, size, &write_ok);
        if (moved < size) {
            // The unfinished file goes with its temporary file; nothing is renamed into place.
            out.reset();
            fail("Pile %s is cut short in entry [%s]: %lld of %lld bytes", pile, name,
                 static_cast<long long>(moved), static_cast<long long>(size));
            result = 0;
            break;
        }
        if (out && !(write_ok && out->commit())) {
            fail("Pile %s: can't write [%s]", pile, path);
            result = 0;
        }
    }
    mem_fclose(&in);
    return result;
}

int unpile2(const char* pile, const char* dest, int binary, int copy) {
    if (!unpile3(pile, dest, binary, 1)) return 0;
    if (!copy) return 1;
    char original[PATH_LEN + 1];
    nsprintf(original, PATH_LEN, "%s/Original/", dest);
    lib_mkdir(original);
    nsprintf(original, PATH_LEN, "%s/Original", dest);
    return unpile3(pile, original, binary, 1);
}

int unpile(const char* pile, const char* dest) { return unpile2(pile, dest, 0, 1); }

int unpile_binary(const char* pile, const char* dest) { return unpile2(pile, dest, 1, 1); }

int unpile_mode(int argc_left, char** args) {
    if (argc_left < 3 || !args) {
        printf("unpile Usage:\n -unpile fname dest binary\n");
        return 0;
    }
    if (!unpile3(args[0], args[1], atoi(args[2]), 1)) {
        fprintf(stderr, "kestrumsvr: -unpile: %s\n", last_error);
        return 1;
    }
    return 0;
}
