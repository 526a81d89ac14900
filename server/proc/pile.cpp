// Pile writer. The pile is replaced as a whole through a temporary file, so a
// reader never sees half a pile.
#include "pile.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int64_t READ_PIECE = 4999;

// Readers split the header at blanks and stop at its first zero byte.
bool name_fits(const char* name, int64_t size) {
    if (!name || !name[0] || strchr(name, ' ')) return false;
    char digits[32];
    int n = nsprintf(digits, sizeof digits - 1, "%lld", static_cast<long long>(size));
    return static_cast<int64_t>(strlen(name)) + 1 + n <= PILE_HEADER_TEXT;
}

} // namespace

int pile_add_file(MFILE* pile, const char* source, const char* name, int binary) {
    (void)binary; // text and binary mode are the same here
    if (!pile || !source) return 0;
    MFILE* in = mem_fopen(source, "rb");
    if (!in) return 0;
    int64_t size = lib_ofile_size(in);
    // The header holds the size as an int.
    if (size < 1 || size > INT_MAX || !name_fits(name, size)) {
        if (size >= 1) emsg("Pile: [%s] can't be stored under the name [%s]\n", source, name ? name : "");
        mem_fclose(&in);
        return 0;
    }
    char* data = static_cast<char*>(d_malloc_nozero(size));
    int64_t got = 0;
    while (got < size) {
        int64_t want = size - got < READ_PIECE ? size - got : READ_PIECE;
        size_t n = mem_fread(data + got, 1, static_cast<size_t>(want), in);
        if (n == 0) break;
        got += static_cast<int64_t>(n);
    }
    mem_fclose(&in);
    if (got < 1) {
        d_free(data);
        return 0;
    }
    char header[PILE_HEADER_SIZE];
    memset(header, 0, sizeof header);
    // A format bound n keeps n - 1 characters: the text fills at most 78 bytes.
    nsprintf(header, PILE_HEADER_TEXT + 1, "%s %d", name, static_cast<int>(got));
    bool ok = mem_fwrite(header, 1, sizeof header, pile) == sizeof header &&
              mem_fwrite(data, 1, static_cast<size_t>(got), pile) == static_cast<size_t>(got);
    d_free(data);
    return ok ? 1 : 0;
}

int pile_files(const char* pile, const char* const* sources, const char* const* names, int count,
               int binary) {
    if (!pile) return 0;
    lib_file_new out(pile);
    if (!out.handle()) {
        emsg("Pile: can't create [%s]\n", pile);
        return 0;
    }
    for (int i = 0; i < count; i++) pile_add_file(out.handle(), sources[i], names[i], binary);
    if (!out.commit()) {
        emsg("Pile: can't write [%s]\n", pile);
        return 0;
    }
    return 1;
}
