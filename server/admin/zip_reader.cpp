#include "zip_reader.h"

#include "mfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int64_t READ_BLOCK = 65536;

struct archive_reader {
    FILE* f = nullptr;
    int64_t size = 0, pos = 0;
    int64_t block_from = 0; // the file's bytes [block_from, block_from + block.size())
    std::vector<unsigned char> block;
    bool failed = false;

    void fill(int64_t at) {
        block_from = at - at % READ_BLOCK;
        const int64_t len = size - block_from < READ_BLOCK ? size - block_from : READ_BLOCK;
        block.resize(static_cast<size_t>(len));
        const bool sought = fseeko(f, static_cast<off_t>(block_from), SEEK_SET) == 0;
        const size_t got = sought ? fread(block.data(), 1, block.size(), f) : 0;
        if (!sought || ferror(f)) failed = true;
        block.resize(got);
        // The file got shorter: its end is where the bytes stopped.
        if (static_cast<int64_t>(got) < len) size = block_from + static_cast<int64_t>(got);
    }
    size_t read(unsigned char* buf, size_t n) {
        size_t done = 0;
        while (done < n && pos < size) {
            if (pos < block_from || pos >= block_from + static_cast<int64_t>(block.size())) fill(pos);
            const int64_t have = block_from + static_cast<int64_t>(block.size()) - pos;
            if (have <= 0) break;
            const size_t take = n - done < static_cast<size_t>(have) ? n - done : static_cast<size_t>(have);
            memcpy(buf + done, block.data() + (pos - block_from), take);
            done += take;
            pos += static_cast<int64_t>(take);
        }
        return done;
    }
};

voidpf ZCALLBACK zr_open(voidpf, const void* name, int) {
    FILE* f = my_fopen(static_cast<const char*>(name), "rb");
    struct stat st {};
    if (!f || fstat(fileno(f), &st) != 0) {
        my_fclose(&f);
        return nullptr;
    }
    setvbuf(f, nullptr, _IONBF, 0); // the blocks are the buffer
    archive_reader* r = new archive_reader;
    r->f = f;
    r->size = static_cast<int64_t>(st.st_size);
    return r;
}

uLong ZCALLBACK zr_read(voidpf, voidpf s, void* buf, uLong n) {
    archive_reader* r = static_cast<archive_reader*>(s);
    if (r->pos >= r->size) return 0;
    return static_cast<uLong>(r->read(static_cast<unsigned char*>(buf), n));
}

uLong ZCALLBACK zr_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK zr_tell(voidpf, voidpf s) { return static_cast<ZPOS64_T>(static_cast<archive_reader*>(s)->pos); }

long ZCALLBACK zr_seek(voidpf, voidpf s, ZPOS64_T off, int origin) {
    archive_reader* r = static_cast<archive_reader*>(s);
    const int64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? r->pos : origin == ZLIB_FILEFUNC_SEEK_END ? r->size : 0;
    // A step back comes as a huge unsigned number; past the largest offset is an error, as for lseek.
    const int64_t to = static_cast<int64_t>(static_cast<uint64_t>(base) + off);
    if (to < 0) return -1;
    r->pos = to;
    return 0;
}

int ZCALLBACK zr_close(voidpf, voidpf s) {
    archive_reader* r = static_cast<archive_reader*>(s);
    int res = my_fclose(&r->f);
    delete r;
    return res;
}

int ZCALLBACK zr_error(voidpf, voidpf s) { return static_cast<archive_reader*>(s)->failed ? 1 : 0; }

} // namespace

zlib_filefunc64_def zip_reader_funcs() {
    return {zr_open, zr_read, zr_write, zr_tell, zr_seek, zr_close, zr_error, nullptr};
}
