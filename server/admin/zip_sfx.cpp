#include "zip_sfx.h"

#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "sfx_icon.h"
#include "zip_reader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <openssl/evp.h>
#include <minizip/zip.h>
#include <minizip/unzip.h>

namespace {

constexpr int STREAM_BUFFER = 16384;
constexpr int COPY_PIECE = 1 << 16;

uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

const std::array<unsigned char, ZIP_ICON_SIZE> BUILTIN_ICON = sfx::builtin_icon();
static_assert(sfx::ICON_SIZE == ZIP_ICON_SIZE);

const unsigned char EMPTY_STUB[ZIP_EMPTY_SIZE] = {0x50, 0x4b, 0x05, 0x06};

// The settings block's values are lines of their own: a line end would start another key.
std::string one_line(const char* text) {
    std::string s = text ? text : "";
    size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) s.resize(end);
    return s;
}

// ---- Archive library file access, through the tracked tier ----

voidpf ZCALLBACK zf_open(voidpf, const void* name, int mode) {
    const char* m = "rb";
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        m = (mode & ZLIB_FILEFUNC_MODE_EXISTING) ? "r+b" : "wb";
    return my_fopen(static_cast<const char*>(name), m);
}
uLong ZCALLBACK zf_read(voidpf, voidpf s, void* buf, uLong n) { return fread(buf, 1, n, static_cast<FILE*>(s)); }
uLong ZCALLBACK zf_write(voidpf, voidpf s, const void* buf, uLong n) {
    return my_fwrite(buf, 1, n, static_cast<FILE*>(s));
}
ZPOS64_T ZCALLBACK zf_tell(voidpf, voidpf s) { return static_cast<ZPOS64_T>(ftello(static_cast<FILE*>(s))); }
long ZCALLBACK zf_seek(voidpf, voidpf s, ZPOS64_T off, int origin) {
    int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return fseeko(static_cast<FILE*>(s), static_cast<off_t>(off), whence) == 0 ? 0 : -1;
}
int ZCALLBACK zf_close(voidpf, voidpf s) {
    FILE* f = static_cast<FILE*>(s);
    return my_fclose(&f);
}
int ZCALLBACK zf_error(voidpf, voidpf s) { return ferror(static_cast<FILE*>(s)); }

zlib_filefunc64_def file_funcs() {
    zlib_filefunc64_def ff{};
    ff.zopen64_file = zf_open;
    ff.zread_file = zf_read;
    ff.zwrite_file = zf_write;
    ff.ztell64_file = zf_tell;
    ff.zseek64_file = zf_seek;
    ff.zclose_file = zf_close;
    ff.zerror_file = zf_error;
    return ff;
}

int report(int err, const char* archive) {
    const char* why = err == ZIP_ERRNO          ? "system error"
                      : err == ZIP_PARAMERROR    ? "parameter error"
                      : err == ZIP_BADZIPFILE    ? "not a valid zip file"
                      : err == ZIP_INTERNALERROR ? "internal error"
                                                 : "error";
    if (err == ZIP_ERRNO) emsg("zip error (%s)", strerror(errno ? errno : EIO));
    emsg("zip error: %s (%s)\n", why, archive);
    return err;
}

// The old central directory and end record: written back when an update fails.
struct archive_tail {
    int64_t from = 0, size = 0;
    int entries = 0;
    std::vector<unsigned char> bytes;
};

bool read_at(FILE* f, int64_t pos, unsigned char* buf, int64_t n) {
    return fseeko(f, pos, SEEK_SET) == 0 && static_cast<int64_t>(fread(buf, 1, n, f)) == n;
}

bool save_tail(const char* archive, archive_tail* t) {
    FILE* f = my_fopen(archive, "rb");
    if (!f) return false;
    bool ok = fseeko(f, 0, SEEK_END) == 0;
    t->size = ok ? ftello(f) : 0;
    int64_t look = t->size < 65557 ? t->size : 65557; // end record and the longest comment
    std::vector<unsigned char> end(look);
    ok = ok && look >= ZIP_EMPTY_SIZE && read_at(f, t->size - look, end.data(), look);
    int64_t at = -1;
    for (int64_t i = look - ZIP_EMPTY_SIZE; ok && i >= 0; i--)
        if (end[i] == 0x50 && end[i + 1] == 0x4b && end[i + 2] == 5 && end[i + 3] == 6) {
            at = i;
            break;
        }
    if (at >= 0) {
        uint32_t dir_size = get32(&end[at + 12]);
        t->entries = end[at + 10] | (end[at + 11] << 8);
        int64_t end_pos = t->size - look + at;
        // A 64-bit archive keeps its directory place elsewhere: keep the whole file.
        t->from = dir_size == 0xffffffff || get32(&end[at + 16]) == 0xffffffff ? 0 : end_pos - dir_size;
        if (t->from < 0) t->from = 0;
        t->bytes.resize(t->size - t->from);
        ok = read_at(f, t->from, t->bytes.data(), t->size - t->from);
    }
    my_fclose(&f);
    return ok && at >= 0;
}

void restore_tail(const char* archive, const archive_tail& t) {
    fprintf(stderr, "attempting to restore %s to its previous state\n", archive);
    FILE* f = my_fopen(archive, "r+b");
    if (!f) return;
    bool ok = fseeko(f, t.from, SEEK_SET) == 0 &&
              my_fwrite(t.bytes.data(), 1, t.bytes.size(), f) == t.bytes.size() && fflush(f) == 0 &&
              my_ftruncate(f, t.size) == 0;
    if (my_fclose(&f) != 0 || !ok) emsg("zip error: could not restore (%s)\n", archive);
}

bool stored_by_name(const char* path) {
    static const char* const ends[] = {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj"};
    size_t n = strlen(path);
    for (const char* e : ends) {
        size_t m = strlen(e);
        if (n >= m && !strcmp(path + n - m, e)) return true;
    }
    return false;
}

std::string archive_name(const char* name) {
    std::string s = name;
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    return s;
}

// Names already in the archive; false when it can't be read as one.
bool present_names(const char* archive, std::set<std::string>* names) {
    zlib_filefunc64_def ff = zip_reader_funcs();
    unzFile uz = unzOpen2_64(archive, &ff);
    if (!uz) return false;
    char name[5000];
    unz_file_info64 info;
    for (int r = unzGoToFirstFile(uz); r == UNZ_OK; r = unzGoToNextFile(uz))
        if (unzGetCurrentFileInfo64(uz, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
            names->insert(name);
    unzClose(uz);
    return true;
}

void log_savings(const char* archive) {
    zlib_filefunc64_def ff = zip_reader_funcs();
    unzFile uz = unzOpen2_64(archive, &ff);
    if (!uz) return;
    uint64_t total = 0, packed = 0;
    int n = 0;
    unz_file_info64 info;
    for (int r = unzGoToFirstFile(uz); r == UNZ_OK; r = unzGoToNextFile(uz))
        if (unzGetCurrentFileInfo64(uz, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
            total += info.uncompressed_size;
            packed += info.compressed_size;
            n++;
        }
    unzClose(uz);
    if (n == 0) fprintf(stderr, "zip warning: zip file empty\n");
    char a[30], b[30];
    int saving = total ? static_cast<int>(100 - packed * 100 / total) : 0;
    dmsg("%s: Total bytes=%s, compressed=%s -> %d%% savings\n", archive, zip_lib_comma(a, total),
         zip_lib_comma(b, packed), saving);
}

// One file into the open archive; 0, or the library's error (ZIP_ERRNO for a read error).
int add_one(zipFile zf, const std::string& name, FILE* in, const char* path) {
    struct stat st {};
    fstat(fileno(in), &st);
    zip_fileinfo zi{};
    struct tm tm {};
    time_t mt = st.st_mtime;
    localtime_r(&mt, &tm);
    zi.tmz_date.tm_sec = tm.tm_sec;
    zi.tmz_date.tm_min = tm.tm_min;
    zi.tmz_date.tm_hour = tm.tm_hour;
    zi.tmz_date.tm_mday = tm.tm_mday;
    zi.tmz_date.tm_mon = tm.tm_mon;
    zi.tmz_date.tm_year = tm.tm_year + 1900;
    const bool store = st.st_size == 0 || stored_by_name(path);
    int err = zipOpenNewFileInZip64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
                                    store ? 0 : 6, 0);
    if (err != ZIP_OK) return err;
    static unsigned char buf[STREAM_BUFFER];
    size_t n;
    while (err == ZIP_OK && (n = fread(buf, 1, sizeof buf, in)) > 0)
        err = zipWriteInFileInZip(zf, buf, static_cast<unsigned>(n));
    // A short read would leave a cut entry that passes its own check.
    if (err == ZIP_OK && ferror(in)) {
        errno = EIO;
        err = ZIP_ERRNO;
    }
    int close_err = zipCloseFileInZip(zf);
    return err != ZIP_OK ? err : close_err;
}

// The digest of a package as it is written, so that nobody reads it back for it.
struct sfx_digest {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    sfx_digest() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~sfx_digest() { EVP_MD_CTX_free(ctx); }
    bool write(FILE* f, const void* data, size_t n) {
        EVP_DigestUpdate(ctx, data, n);
        return my_fwrite(data, 1, n, f) == n;
    }
    std::string hex() {
        unsigned char md[32];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, md, &len);
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (unsigned i = 0; i < len; i++) {
            s += digits[md[i] >> 4];
            s += digits[md[i] & 15];
        }
        return s;
    }
};
std::string last_sha256;

} // namespace

// The extractor's program file, made into data by the build.
extern const unsigned char kestrum_sfx_program[];
extern const size_t kestrum_sfx_program_size;

const unsigned char* zip_stub() { return kestrum_sfx_program; }
int64_t zip_stub_size() { return static_cast<int64_t>(kestrum_sfx_program_size); }
const unsigned char* zip_stub_icon() { return BUILTIN_ICON.data(); }

int zip_lib_exists(const char* path) {
    FILE* f = path && path[0] ? my_fopen(path, "rb") : nullptr;
    if (!f) return 0;
    my_fclose(&f);
    return 1;
}

int64_t zip_lib_file_size(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t zlib_file_size(const char* path) { return zip_lib_file_size(path); }

char* zip_lib_comma(char* bf, int64_t v) {
    char digits[24];
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int n = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(u));
    char* p = bf;
    if (v < 0) *p++ = '-';
    for (int i = 0; i < n; i++) {
        if (i > 0 && (n - i) % 3 == 0) *p++ = ',';
        *p++ = digits[i];
    }
    *p = 0;
    return bf;
}

void zip_create_if_needed(const char* path) {
    if (zip_lib_exists(path)) return;
    FILE* f = my_fopen(path, "wb");
    if (!f) return;
    my_fwrite(EMPTY_STUB, 1, sizeof EMPTY_STUB, f);
    my_fclose(&f);
}

int replace_data(unsigned char* program, int64_t len, const unsigned char* old_icon, int old_len,
                 const unsigned char* new_icon) {
    const int64_t n = old_len - ZIP_ICON_PREFIX;
    if (program && old_icon && new_icon && n > 0)
        for (int64_t at = 0; at + n <= len; at++)
            if (program[at] == old_icon[ZIP_ICON_PREFIX] && !memcmp(program + at, old_icon + ZIP_ICON_PREFIX, n)) {
                memcpy(program + at, new_icon + ZIP_ICON_PREFIX, n);
                return 1;
            }
    emsg("failed to find icon to replace\n");
    return 0;
}

int zip_make_sfx2(const char* out, const char* archive, const char* folder, const char* title, const char* command,
                  const unsigned char* program, int64_t program_len, const unsigned char* icon, int show_window) {
    const int64_t zip_size = zlib_file_size(archive);
    lib_file_new nf(out);
    FILE* o = nf.handle() ? mem_stream(nf.handle()) : nullptr;
    if (!o) {
        emsg("Can't write to [%s]\n", out);
        return 0;
    }
    if (!program) {
        program = zip_stub();
        program_len = zip_stub_size();
    }
    // Only a patched program needs a copy of its own.
    std::vector<unsigned char> patched;
    if (icon) {
        patched.assign(program, program + program_len);
        replace_data(patched.data(), program_len, zip_stub_icon(), ZIP_ICON_SIZE, icon);
        program = patched.data();
    }
    sfx_digest digest;
    bool ok = digest.write(o, program, static_cast<size_t>(program_len));
    char block[15000];
    int len = nsprintf(block, sizeof block - 1,
                       "[FE]\nName=%s\nZipSize=%lld\nExec=%s\nDefaultPath=$temp$\\%s\nAutoExtract=1\nDelete=1\nNoGUI=%d\n",
                       one_line(title).c_str(), static_cast<long long>(zip_size), one_line(command).c_str(),
                       one_line(folder).c_str(), show_window ? 0 : 1);
    ok = ok && digest.write(o, block, len);
    FILE* in = my_fopen(archive, "rb");
    if (!in) {
        emsg("Failed to read from [%s]\n", archive);
        nf.abort();
        return 0;
    }
    static unsigned char piece[COPY_PIECE];
    int64_t copied = 0;
    size_t n;
    while (ok && (n = fread(piece, 1, sizeof piece, in)) > 0) {
        ok = digest.write(o, piece, n);
        copied += static_cast<int64_t>(n);
    }
    // The extractor finds the archive by ZipSize: a short or grown copy would cut it.
    const bool read_ok = !ferror(in) && (!ok || copied == zip_size);
    my_fclose(&in);
    if (!read_ok) {
        emsg("Failed to read from [%s]\n", archive);
        nf.abort();
        return 0;
    }
    if (!ok || !nf.commit()) {
        emsg("Failed to write data to [%s]\n", out);
        nf.abort();
        return 0;
    }
    last_sha256 = digest.hex();
    char size[30];
    dmsg("%s : size=%s bytes\n", out, zip_lib_comma(size, zip_lib_file_size(out)));
    return 1;
}

const char* zip_last_sfx_sha256() { return last_sha256.c_str(); }

int zip_copy_work_file(const char* source, const char* target) {
    FILE* in = my_fopen(source, "rb");
    if (!in) return 0;
    FILE* out = my_fopen(target, "wb");
    if (!out) {
        my_fclose(&in);
        return 0;
    }
    static unsigned char buf[1 << 16];
    size_t n;
    bool ok = true;
    int64_t copied = 0;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) {
        ok = my_fwrite(buf, 1, n, out) == n;
        copied += static_cast<int64_t>(n);
    }
    ok = ok && !ferror(in) && copied == zip_lib_file_size(source);
    my_fclose(&in);
    if (my_fclose(&out) != 0) ok = false;
    if (!ok) my_remove(target);
    return ok ? 1 : 0;
}

int zip_make_sfx(const char* out, const char* archive, const char* folder, const char* title, const char* command,
                 const unsigned char* icon, int show_window) {
    return zip_make_sfx2(out, archive, folder, title, command, nullptr, 0, icon, show_window);
}

int zip_add(const char* archive, const char* const* names, const char* const* paths) {
    zip_create_if_needed(archive);
    archive_tail tail;
    if (!save_tail(archive, &tail)) return report(ZIP_BADZIPFILE, archive);
    // The library can't open an archive that is only its end record: such
    // an archive (no entries, nothing before) is written anew, its comment kept.
    const bool fresh = tail.entries == 0 && tail.from == 0;
    std::set<std::string> present;
    if (!fresh && !present_names(archive, &present)) return report(ZIP_BADZIPFILE, archive);
    std::string comment;
    if (fresh && tail.bytes.size() >= ZIP_EMPTY_SIZE)
        comment.assign(reinterpret_cast<const char*>(tail.bytes.data()) + ZIP_EMPTY_SIZE,
                       tail.bytes.size() - ZIP_EMPTY_SIZE);
    zlib_filefunc64_def ff = file_funcs();
    zipFile zf = zipOpen2_64(archive, fresh ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP, nullptr, &ff);
    if (!zf) return report(ZIP_ERRNO, archive);
    std::set<std::string> added;
    int err = ZIP_OK;
    for (int i = 0; err == ZIP_OK && names && paths && names[i] && names[i][0] && paths[i]; i++) {
        const std::string name = archive_name(names[i]);
        // A name given twice in one list would make a second entry of that name.
        if (present.count(name) || added.count(name)) {
            emsg("%s - ignoring since it already exists.\n", names[i]);
            continue;
        }
        FILE* in = paths[i][0] ? my_fopen(paths[i], "rb") : nullptr;
        if (!in) {
            emsg("WARNING: %s - ignoring since can't read/find it.\n", names[i]);
            continue;
        }
        err = add_one(zf, name, in, paths[i]);
        my_fclose(&in);
        if (err != ZIP_OK) emsg("Error zipping\n");
        added.insert(name);
    }
    int close_err = zipClose(zf, fresh && !comment.empty() ? comment.c_str() : nullptr);
    if (err == ZIP_OK) err = close_err;
    if (err != ZIP_OK) {
        report(err, archive);
        restore_tail(archive, tail);
        return err;
    }
    log_savings(archive);
    return 0;
}
