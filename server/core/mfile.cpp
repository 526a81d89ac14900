#include "mfile.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A handle is either a mem_file record of the list below or a FILE* cast to
// MFILE*; every operation looks the pointer up among the records first.
namespace {

constexpr int MAX_MEM_FILES = 10;
constexpr int64_t NEW_BUFFER = 100000;
constexpr int PRINTF_WORK = 5000;
constexpr int MAX_TRACKED = 2999;

struct mem_file {
    char* opener_file;
    int opener_line;
    char* writer_file;
    int writer_line;
    char* name;
    char* data;
    int64_t size; // bytes allocated for data
    int64_t length;
    int64_t pos;
    int text;
    int open;
    int place;
};

struct tracked {
    char* name;
    char* mode;
    FILE* f;
    char* file;
    int line;
    bool beside; // a second stream on an open file (my_fdup), such as the one a sync batch holds
};

struct mfile_state {
    mem_file* list[MAX_MEM_FILES] = {};
    int count = 0;
    int max_files = MAX_MEM_FILES;

    tracked open[MAX_TRACKED + 1] = {};
    int tracked_count = 0;
    // How many tracked streams each name has: the misuse checks of an open,
    // a removal and a rename look through the list only for a name in it,
    // where the item and index files kept open make it a thousand long.
    std::unordered_map<std::string, int> tracked_names;
    int open_counter = 0;
    int open_max = 0;
    int open_calls = 0;
    int close_calls = 0;

    int allow_dot_dot = 1;
    const mem_file* writing = nullptr; // the record being written out to its disk file
};
mfile_state S;

bool is_write_mode(const char* mode) { return strchr(mode, 'w') || strchr(mode, 'W'); }
bool wants_memory(const char* mode) { return strchr(mode, 'm') || strchr(mode, 'M'); }

// 'm' asks for memory (and means mmap to glibc); 'e' makes the descriptor close-on-exec.
void disk_mode(const char* mode, char* out, size_t n) {
    size_t j = 0;
    for (size_t i = 0; mode[i] && j + 2 < n; i++)
        if (mode[i] != 'm' && mode[i] != 'M' && mode[i] != 'e') out[j++] = mode[i];
    out[j++] = 'e';
    out[j] = 0;
}

const char* safe_name(const char* s) { return s ? s : ""; }

void renumber() {
    for (int i = 0; i < S.count; i++) S.list[i]->place = i;
}

void to_front(int i) {
    if (i <= 0) return;
    mem_file* r = S.list[i];
    memmove(&S.list[1], &S.list[0], sizeof(S.list[0]) * static_cast<size_t>(i));
    S.list[0] = r;
    renumber();
}

int index_of_name(const char* name) {
    for (int i = 0; i < S.count; i++)
        if (strcmp(S.list[i]->name, name) == 0) return i;
    return -1;
}

// Look-up by name: a hit comes to the front.
mem_file* find_name(const char* name) {
    if (!name) return nullptr;
    int i = index_of_name(name);
    if (i < 0) return nullptr;
    to_front(i);
    return S.list[0];
}

int index_of_handle(const MFILE* h) {
    for (int i = 0; i < S.count; i++)
        if (reinterpret_cast<const MFILE*>(S.list[i]) == h) return i;
    return -1;
}

// Look-up by handle: the two most recent places keep their order.
mem_file* find_handle(MFILE* h) {
    if (!h) return nullptr;
    int i = index_of_handle(h);
    if (i < 0) return nullptr;
    if (i >= 2) to_front(i);
    return S.list[i >= 2 ? 0 : i];
}

// The allocator logs a release of null; records start with null fields.
void free_if(void* p) {
    if (p) d_free(p);
}

void set_place(char** file, int* line, const char* from, int at) {
    free_if(*file);
    *file = d_strdup(safe_name(from));
    *line = at;
}

void release(mem_file* r) {
    free_if(r->opener_file);
    free_if(r->writer_file);
    free_if(r->name);
    free_if(r->data);
    d_free(r);
}

void drop(mem_file* r) {
    int i = index_of_handle(reinterpret_cast<MFILE*>(r));
    if (i < 0) return;
    memmove(&S.list[i], &S.list[i + 1], sizeof(S.list[0]) * static_cast<size_t>(S.count - i - 1));
    S.count--;
    S.list[S.count] = nullptr;
    release(r);
    renumber();
}

// Writes the data to path through the whole-file writer (temporary file and
// rename); 0 or -1.
int write_data(const mem_file* r, const char* path) {
    dmsg("writing [%s] to disk\n", path);
    S.writing = r;
    const bool written = lib_file_write2(path, r->data, r->length, 4096);
    S.writing = nullptr;
    if (written) return 0;
    emsg("Failed to write memory file [%s] to disk - it stays in memory\n", path);
    return -1;
}

// A record that cannot be written is kept, so its content is not lost.
int write_out(mem_file* r) {
    int res = write_data(r, r->name);
    if (res == 0) drop(r);
    return res;
}

// Frees a slot by writing out the least recent closed record that can be written.
bool evict_one() {
    for (int i = S.count - 1; i >= 0; i--) {
        mem_file* r = S.list[i];
        if (!r->open && write_out(r) == 0) return true;
    }
    return false;
}

// A new closed record at the front; data, when given, becomes its buffer
// (size bytes), else a buffer of size bytes is allocated.
mem_file* create_record(const char* name, int64_t size, char* data) {
    if (S.count >= S.max_files) {
        dmsg("flushing one\n");
        evict_one();
        if (S.count >= S.max_files) {
            free_if(data);
            return nullptr;
        }
    }
    auto* r = static_cast<mem_file*>(d_malloc(sizeof(mem_file)));
    if (!r) {
        free_if(data);
        return nullptr;
    }
    r->name = d_strdup(name);
    r->data = data ? data : static_cast<char*>(d_malloc_nozero(size));
    if (!r->name || !r->data) {
        release(r);
        return nullptr;
    }
    r->size = size;
    memmove(&S.list[1], &S.list[0], sizeof(S.list[0]) * static_cast<size_t>(S.count));
    S.list[0] = r;
    S.count++;
    renumber();
    return r;
}

bool append(mem_file* r, const void* bytes, int64_t n) {
    if (n <= 0) return n == 0;
    if (r->length + n > r->size) {
        int64_t want = (r->length + n) * (n > 4999999 ? 2 : 4);
        dmsg("reszing from %d to %d\n", static_cast<int>(r->size), static_cast<int>(want));
        auto* bigger = static_cast<char*>(d_realloc(r->data, want));
        if (!bigger) return false;
        r->data = bigger;
        r->size = want;
        dmsg("reszing done\n");
    }
    memcpy(r->data + r->length, bytes, static_cast<size_t>(n));
    r->length += n;
    r->pos += n;
    return true;
}

FILE* stream_of(MFILE* h) { return reinterpret_cast<FILE*>(h); }

// After a disk rename onto a name held in memory: the closed copy goes
// (unless it is the one being written out under that name). An open one
// cannot go, its holder has it; that misuse is reported.
void drop_held_copy(const char* name, const char* file, int line) {
    const int i = index_of_name(name);
    if (i < 0 || S.list[i] == S.writing) return;
    if (!S.list[i]->open) {
        drop(S.list[i]);
        return;
    }
    emsg("In %s:%d, renamed a file onto open memory file [%s], which still hides it (%s %d)\n", safe_name(file),
         line, name, S.list[i]->opener_file, S.list[i]->opener_line);
}

bool refused_dot_dot(const char* what, const char* name, const char* file, int line) {
    if (S.allow_dot_dot || !dfile_has_dot_dot(name)) return false;
    emsg("In {%s} line %d refused to %s file {%s} - the name leaves its folder\n", safe_name(file), line,
         what, name);
    errno = EACCES;
    return true;
}

int find_tracked_stream(FILE* f) {
    for (int i = 0; i < S.tracked_count; i++)
        if (S.open[i].f == f) return i;
    return -1;
}

bool name_tracked(const char* name) { return S.tracked_names.count(name) != 0; }

void free_tracked(int i) {
    tracked& t = S.open[i];
    if (t.name) {
        auto it = S.tracked_names.find(t.name);
        if (it != S.tracked_names.end() && --it->second <= 0) S.tracked_names.erase(it);
    }
    free_if(t.name);
    free_if(t.mode);
    free_if(t.file);
    S.open[i] = S.open[S.tracked_count - 1];
    S.open[S.tracked_count - 1] = {};
    S.tracked_count--;
}

// ---- Failure hook ----

struct fault_rule {
    file_op op;
    std::string name;
    int left; // matching operations until the one that fails
    int err;
};
std::vector<fault_rule> fault_rules;
std::vector<std::pair<FILE*, std::string>> named_streams;

const char* op_name(file_op op) {
    switch (op) {
    case file_op::write: return "write";
    case file_op::fsync: return "fsync";
    case file_op::rename: return "rename";
    case file_op::close: return "close";
    case file_op::create: return "create";
    case file_op::open: return "open";
    case file_op::ftruncate: return "ftruncate";
    }
    return "?";
}

bool ends_at_part(const char* path, const std::string& name) {
    if (!path) return false;
    size_t n = strlen(path);
    if (name.empty() || n < name.size() || strcmp(path + n - name.size(), name.c_str()) != 0) return false;
    return n == name.size() || name[0] == '/' || path[n - name.size() - 1] == '/';
}

// A name given for the failure hook (my_stream_name) wins over the tracked
// one: a new version of a file fails as the file it stands for.
const char* stream_name(FILE* f) {
    if (!f || !lib_is_main_thread()) return nullptr;
    for (const auto& [g, name] : named_streams)
        if (g == f) return name.c_str();
    int i = find_tracked_stream(f);
    return i >= 0 ? S.open[i].name : nullptr;
}

int stream_fault(file_op op, FILE* f) {
    if (fault_rules.empty()) return 0;
    const char* name = stream_name(f);
    return name ? file_fault(op, name) : 0;
}

void forget_stream(FILE* f) {
    for (size_t i = 0; i < named_streams.size(); i++)
        if (named_streams[i].first == f) {
            named_streams.erase(named_streams.begin() + static_cast<long>(i));
            return;
        }
}

// An injected failed write: the first half reaches the file, as on a full disk.
size_t failed_write(const void* data, size_t size, size_t count, FILE* f, int err) {
    size_t half = size * count / 2;
    if (half) fwrite(data, 1, half, f);
    fflush(f);
#ifdef _IO_ERR_SEEN
    f->_flags |= _IO_ERR_SEEN; // ferror sees it, as after a real failed write
#endif
    errno = err;
    return size ? half / size : 0;
}

bool any_rule_for(file_op op, const char* name) {
    for (const auto& r : fault_rules)
        if (r.op == op && ends_at_part(name, r.name)) return true;
    return false;
}

int errno_of(const char* name) {
    static const std::pair<const char*, int> known[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
        {"EROFS", EROFS},   {"EACCES", EACCES}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}};
    for (const auto& [n, e] : known)
        if (strcmp(n, name) == 0) return e;
    char* end = nullptr;
    const long e = strtol(name, &end, 10);
    return end != name && !*end && e > 0 && e < 4096 ? static_cast<int>(e) : 0;
}

} // namespace

// ---- Memory tier ----

MFILE* mem_fopen_at(const char* name, const char* mode, const char* file, int line) {
    if (!name || !mode) return nullptr;
    if (refused_dot_dot("open", name, file, line)) return nullptr;
    mem_file* r = find_name(name);
    if (r) {
        dmsg("mem_fopen(%s,%s) existing\n", name, mode);
        if (r->open) {
            emsg("in [%s:%d] tried to open already open file [%s] (%s %d)\n", safe_name(file), line, name,
                 r->opener_file, r->opener_line);
            return nullptr;
        }
        if (is_write_mode(mode)) {
            auto* fresh = static_cast<char*>(d_malloc_nozero(NEW_BUFFER));
            if (!fresh) return nullptr;
            free_if(r->data);
            r->data = fresh;
            r->size = NEW_BUFFER;
            r->length = 0;
            set_place(&r->writer_file, &r->writer_line, file, line);
        }
        r->open = 1;
        r->pos = 0;
        set_place(&r->opener_file, &r->opener_line, file, line);
        dmsg("opened as %d\n", r->text);
        return reinterpret_cast<MFILE*>(r);
    }
    if (wants_memory(mode) && S.max_files >= 1 && is_write_mode(mode)) {
        dmsg("mem_fopen(%s,%s) new\n", name, mode);
        r = create_record(name, NEW_BUFFER, nullptr);
        if (r) {
            r->open = 1;
            set_place(&r->opener_file, &r->opener_line, file, line);
            set_place(&r->writer_file, &r->writer_line, file, line);
            return reinterpret_cast<MFILE*>(r);
        }
        dmsg("no spare closed memory files\n");
    }
    return mem_handle(my_fopen_at(name, mode, file, line));
}

int mem_fclose_at(MFILE** h, const char* file, int line) {
    if (!h || !*h) return 0;
    mem_file* r = find_handle(*h);
    if (r) {
        r->open = 0;
        *h = nullptr;
        return 0;
    }
    FILE* f = stream_of(*h);
    *h = nullptr;
    return my_fclose_at(&f, file, line);
}

char* mem_fgets(char* buf, int size, MFILE* h) {
    if (buf && size > 0) buf[0] = 0;
    if (!h || !buf || size <= 0) return nullptr;
    mem_file* r = find_handle(h);
    if (!r) return fgets(buf, size, stream_of(h));
    int i = 0;
    while (i < size - 1 && r->pos < r->length) {
        char c = r->data[r->pos++];
        buf[i++] = c;
        if (c == '\n') break;
    }
    buf[i] = 0;
    return i ? buf : nullptr;
}

int mem_vfprintf(MFILE* h, const char* fmt, va_list ap) {
    if (!h) return 0;
    mem_file* r = find_handle(h);
    if (!r) {
        FILE* f = stream_of(h);
        if (int err = stream_fault(file_op::write, f)) {
            char work2[PRINTF_WORK + 1];
            nvsprintf(work2, PRINTF_WORK, fmt, ap);
            failed_write(work2, 1, strlen(work2), f, err);
            return -1;
        }
        return vfprintf(f, fmt, ap);
    }
    char work[PRINTF_WORK + 1];
    nvsprintf(work, PRINTF_WORK, fmt, ap);
    int n = static_cast<int>(strlen(work));
    return append(r, work, n) ? n : 0;
}

int mem_fprintf(MFILE* h, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = mem_vfprintf(h, fmt, ap);
    va_end(ap);
    return r;
}

size_t mem_fwrite(const void* data, size_t size, size_t count, MFILE* h) {
    if (!h) return 0;
    mem_file* r = find_handle(h);
    if (!r) return my_fwrite(data, size, count, stream_of(h));
    if (size == 0 || count == 0) return 0;
    return append(r, data, static_cast<int64_t>(size * count)) ? count : 0;
}

size_t mem_fread(void* buf, size_t size, size_t count, MFILE* h) {
    if (!h) return 0;
    mem_file* r = find_handle(h);
    if (!r) return fread(buf, size, count, stream_of(h));
    if (size == 0 || r->pos >= r->length) return 0;
    size_t items = static_cast<size_t>(r->length - r->pos) / size;
    if (items > count) items = count;
    memcpy(buf, r->data + r->pos, items * size);
    r->pos += static_cast<int64_t>(items * size);
    return items;
}

int mem_feof(MFILE* h) {
    if (!h) return 0;
    mem_file* r = find_handle(h);
    if (!r) return feof(stream_of(h));
    return r->pos >= r->length;
}

int mem_fflush(MFILE* h) {
    if (!h) return 0;
    if (find_handle(h)) return 0;
    return fflush(stream_of(h));
}

long mem_fsize(MFILE* h) {
    if (!h) return 0;
    mem_file* r = find_handle(h);
    if (r) return static_cast<long>(r->length);
    struct stat st;
    if (fstat(fileno(stream_of(h)), &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}

int mem_remove_at(const char* name, const char* file, int line) {
    if (!name) return -1;
    if (refused_dot_dot("remove", name, file, line)) return -1;
    mem_file* r = find_name(name);
    if (!r) return my_remove_at(name, file, line);
    if (r->open) {
        emsg("In %s:%d, can't remove open file [%s] (%s %d)\n", safe_name(file), line, name, r->opener_file,
             r->opener_line);
        return -1;
    }
    dmsg("mem_remove(%s)\n", name);
    drop(r);
    return 0;
}

int mem_rename_at(const char* from, const char* to, int keep, const char* file, int line) {
    if (!from || !to) return -1;
    if (refused_dot_dot("rename", from, file, line) || refused_dot_dot("rename", to, file, line)) return -1;
    mem_file* target = find_name(to);
    if (target && target->open) {
        emsg("In %s:%d, can't rename to open file [%s] (%s %d)\n", safe_name(file), line, to,
             target->opener_file, target->opener_line);
        return -1;
    }
    mem_file* r = find_name(from);
    if (!r) return my_rename_at(from, to, file, line);
    if (r->open) {
        emsg("In %s:%d, can't rename open file [%s] (%s %d)\n", safe_name(file), line, from, r->opener_file,
             r->opener_line);
        return -1;
    }
    if (target == r) target = nullptr;
    if (!keep) {
        // Written first, so a failed write changes nothing; the disk rename
        // of the write has dropped a held copy of the target.
        if (write_data(r, to) != 0) return -1;
        drop(r);
        return 0;
    }
    char* renamed = d_strdup(to);
    if (!renamed) return -1;
    if (target) drop(target);
    free_if(r->name);
    r->name = renamed;
    return 0;
}

void mem_set_max_files(int n) { S.max_files = n < 0 ? 0 : (n > MAX_MEM_FILES ? MAX_MEM_FILES : n); }

int mem_file_flush_all() {
    int all = 1;
    for (int i = S.count - 1; i >= 0; i--)
        if (write_out(S.list[i]) != 0) all = 0;
    return all;
}

int mfile_to_disk(MFILE* h) {
    int i = h ? index_of_handle(h) : -1;
    if (i < 0) return 0;
    mem_file* r = S.list[i];
    if (r->open) {
        // Dropping it would leave the holder with a dangling handle.
        emsg("Can't write open memory file [%s] to disk (opened in %s %d)\n", r->name, r->opener_file,
             r->opener_line);
        return 0;
    }
    write_out(r);
    return 1;
}

int mfile_name_to_disk(const char* name) {
    int i = name ? index_of_name(name) : -1;
    return i < 0 ? 0 : mfile_to_disk(reinterpret_cast<MFILE*>(S.list[i]));
}

void mem_file_read(const char* name) {
    if (!name) return;
    dmsg("mem_file_read(%s)\n", name);
    if (find_name(name)) return;
    mem_file* r = create_record(name, 1, nullptr);
    if (!r) return;
    set_place(&r->opener_file, &r->opener_line, "mem_file_read", 0);
    set_place(&r->writer_file, &r->writer_line, "mem_file_read", 0);
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read2(name, &data, &len, 4096, 0)) {
        drop(r);
        return;
    }
    dmsg("mem_file_read done(%s)\n", name);
    free_if(r->data);
    r->data = data;
    r->length = len;
    r->size = len + 1;
}

int mem_file_is_real(MFILE* h) { return find_handle(h) ? 0 : 1; }

int mem_file_get_data(MFILE* h, char** data, int64_t* length) {
    mem_file* r = find_handle(h);
    if (!r || !data) return 0;
    auto* block = static_cast<char*>(d_malloc_nozero(r->length + 1));
    if (!block) return 0;
    memcpy(block, r->data, static_cast<size_t>(r->length));
    block[r->length] = 0;
    *data = block;
    if (length) *length = r->length;
    return 1;
}

int mem_file_copy(MFILE* h, const char* target) {
    mem_file* src = find_handle(h);
    if (!src || !target) return 0;
    mem_file* old = find_name(target);
    if (old == src) return 0;
    if (old && old->open) return 0;
    if (old) drop(old);
    // The copy is taken first: making room may write out the source itself.
    auto* block = static_cast<char*>(d_malloc_nozero(src->length + 1));
    if (!block) return 0;
    memcpy(block, src->data, static_cast<size_t>(src->length));
    int64_t len = src->length;
    mem_file* r = create_record(target, len + 1, block);
    if (!r) return 0;
    r->length = len;
    set_place(&r->opener_file, &r->opener_line, "mem_file_copy", 0);
    set_place(&r->writer_file, &r->writer_line, "mem_file_copy", 0);
    return 1;
}

int64_t mem_file_size(const char* name) {
    mem_file* r = find_name(name);
    return r ? r->length : -1;
}

int64_t mem_read_data(MFILE* h, void* buf, int64_t n) {
    if (!h || !buf || n <= 0) return 0;
    mem_file* r = find_handle(h);
    if (!r) return static_cast<int64_t>(fread(buf, 1, static_cast<size_t>(n), stream_of(h)));
    int64_t k = r->length - r->pos;
    if (k > n) k = n;
    if (k <= 0) return 0;
    memcpy(buf, r->data + r->pos, static_cast<size_t>(k));
    r->pos += k;
    return k;
}

int64_t mem_pread(MFILE* h, void* buf, int64_t n, int64_t pos) {
    if (!h || !buf || n <= 0 || pos < 0) return 0;
    if (mem_file* r = find_handle(h)) {
        int64_t k = pos < r->length ? r->length - pos : 0;
        if (k > n) k = n;
        if (k > 0) memcpy(buf, r->data + pos, static_cast<size_t>(k));
        return k;
    }
    char* p = static_cast<char*>(buf);
    int64_t done = 0;
    while (done < n) {
        ssize_t got = pread(fileno(stream_of(h)), p + done, static_cast<size_t>(n - done), static_cast<off_t>(pos + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int64_t mem_sendfile(MFILE* h, int socket, int64_t n, int64_t pos) {
    if (!h || n <= 0 || pos < 0 || find_handle(h)) return -1;
    off_t at = static_cast<off_t>(pos);
    for (;;) {
        ssize_t sent = sendfile(socket, fileno(stream_of(h)), &at, static_cast<size_t>(n));
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void mfile_show() {
    for (int i = 0; i < S.count; i++) {
        const mem_file* r = S.list[i];
        if (r->open)
            emsg("Unclosed memory file (%s,%d bytes) opened in %s %d\n", r->name, static_cast<int>(r->length),
                 r->opener_file, r->opener_line);
        else
            emsg("Existing memory file (%s,%d bytes) created in %s %d\n", r->name,
                 static_cast<int>(r->length), r->writer_file, r->writer_line);
    }
    mfile_free_all();
}

void mfile_free_all() {
    for (int i = 0; i < S.count; i++) {
        release(S.list[i]);
        S.list[i] = nullptr;
    }
    S.count = 0;
}

FILE* mem_stream(MFILE* h) {
    if (!h || find_handle(h)) return nullptr;
    return stream_of(h);
}

// ---- Tracked tier ----

namespace {
// A read-only stream on the open file of f; null when f is.
FILE* dup_stream(FILE* f, const char* mode = "rb") {
    int fd = f ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) return nullptr;
    FILE* g = fdopen(fd, mode);
    if (!g) close(fd);
    return g;
}

void track_stream(FILE* f, const char* name, const char* mode, const char* file, int line) {
    S.open_counter++;
    if (S.open_counter > S.open_max) S.open_max = S.open_counter;
    for (int i = 0; i < S.tracked_count; i++)
        if (S.open[i].f == f)
            emsg("In {%s} line %d tried to open file {%s} -identical handle file opened at {%s} line %d\n", file,
                 line, name, S.open[i].file, S.open[i].line);
    if (S.tracked_count < MAX_TRACKED) {
        tracked& t = S.open[S.tracked_count++];
        t.name = d_strdup(name);
        if (t.name) S.tracked_names[t.name]++;
        t.mode = d_strdup(mode);
        t.file = d_strdup(file);
        t.line = line;
        t.f = f;
        t.beside = false;
    } else {
        emsg("To many open files (%d) for file-debugger\n", S.tracked_count);
    }
}
} // namespace

int mem_tracked_most() { return MAX_TRACKED; }

FILE* my_fopen_at(const char* name, const char* mode, const char* file, int line) {
    name = safe_name(name);
    mode = safe_name(mode);
    file = safe_name(file);
    dmsg("Opening file %s for %s in %s line %d\n", name, mode, file, line);
    char m[32];
    disk_mode(mode, m, sizeof m);
    if (refused_dot_dot("open", name, file, line)) return nullptr;
    if (!lib_is_main_thread()) return fopen(name, m);
    if (!name[0]) {
        emsg("In {%s} line %d tried to open file {%s} - can't open empty file name\n", file, line, name);
        errno = ENOENT;
        return nullptr;
    }
    if (!imsg_is_install() && !has_path(name))
        wmsg("In {%s} line %d tried to open file {%s} - should always have path specified in filename\n", file,
             line, name);
    S.open_calls++;
    // A stream held beside an open (a file waiting for its sync, or kept for
    // the next) is no open of the file: opening it again is no misuse.
    if (name_tracked(name))
        for (int i = 0; i < S.tracked_count; i++)
            if (!S.open[i].beside && strcmp(S.open[i].name, name) == 0)
                emsg("In {%s} line %d tried to open file {%s} already opened in {%s} line %d\n", file, line, name,
                     S.open[i].file, S.open[i].line);
    // An open of a file that is there: descriptors run out, or its folder
    // cannot be read.
    if (!fault_rules.empty() && any_rule_for(file_op::open, name) && access(name, F_OK) == 0)
        if (int err = file_fault(file_op::open, name)) {
            errno = err;
            return nullptr;
        }
    dmsg("before open\n");
    FILE* f = fopen(name, m);
    int err = errno;
    dmsg("after open\n");
    if (!f) {
        dmsg("File open (%s with mode %s) failed in {%s} line %d - %s\n", name, mode, file, line, strerror(err));
        errno = err;
        return nullptr;
    }
    track_stream(f, name, mode, file, line);
    return f;
}

FILE* my_fdup_at(FILE* f, const char* name, const char* file, int line) {
    return my_fdup_mode_at(f, name, "rb", file, line);
}

FILE* my_fdup_mode_at(FILE* f, const char* name, const char* mode, const char* file, int line) {
    FILE* g = dup_stream(f, mode);
    if (!g || !lib_is_main_thread()) return g;
    S.open_calls++;
    track_stream(g, safe_name(name), mode, safe_name(file), line);
    if (int i = find_tracked_stream(g); i >= 0) S.open[i].beside = true;
    return g;
}

int my_fclose_at(FILE** f, const char* file, int line) {
    if (!f || !*f) return 0;
    file = safe_name(file);
    if (!lib_is_main_thread()) {
        int r = fclose(*f);
        *f = nullptr;
        return r;
    }
    int i = find_tracked_stream(*f);
    if (i >= 0) {
        S.open_counter--;
        dmsg("Closing file %p (%s) in %s line %d\n", static_cast<void*>(*f), S.open[i].name, file, line);
    } else {
        dmsg("Closing file %p in %s line %d\n", static_cast<void*>(*f), file, line);
        emsg("In {%s} line %d tried to close file not in debug-list\n", file, line);
    }
    int err = i >= 0 ? file_fault(file_op::close, S.open[i].name) : 0;
    int r = fclose(*f);
    forget_stream(*f);
    *f = nullptr;
    S.close_calls++;
    if (i >= 0) free_tracked(i);
    if (err) {
        errno = err;
        return EOF;
    }
    return r;
}

int my_remove_at(const char* name, const char* file, int line) {
    if (!name) return -1;
    file = safe_name(file);
    dmsg("remove(%s) in %s line %d\n", name, file, line);
    if (lib_is_main_thread()) {
        if (refused_dot_dot("remove", name, file, line)) return -1;
        if (name_tracked(name))
            for (int i = 0; i < S.tracked_count; i++)
                if (strcmp(S.open[i].name, name) == 0)
                    emsg("In {%s} line %d tried to remove file {%s} currently opened in {%s} line %d\n", file,
                         line, name, S.open[i].file, S.open[i].line);
    }
    return remove(name) == 0 ? 0 : -1;
}

int my_rename_at(const char* from, const char* to, const char* file, int line) {
    if (!from || !to) return -1;
    file = safe_name(file);
    dmsg("rename(%s,%s) in %s line %d\n", from, to, file, line);
    if (lib_is_main_thread()) {
        if (refused_dot_dot("rename", from, file, line) || refused_dot_dot("rename", to, file, line)) return -1;
        const bool open_name = name_tracked(from) || name_tracked(to);
        for (int i = 0; open_name && i < S.tracked_count; i++) {
            const tracked& t = S.open[i];
            const char* hit = strcmp(t.name, from) == 0 ? from : (strcmp(t.name, to) == 0 ? to : nullptr);
            if (hit)
                emsg("In {%s} line %d tried to rename file {%s} to {%s} , but {%s} is currently open (opened in "
                     "{%s} line %d)\n",
                     file, line, from, to, hit, t.file, t.line);
        }
    }
    if (int err = lib_is_main_thread() ? file_fault(file_op::rename, any_rule_for(file_op::rename, to) ? to : from) : 0) {
        errno = err;
        return -1;
    }
    dmsg("before rename\n");
    int r = rename(from, to);
    int err = errno;
    dmsg("after rename\n");
    // A copy of the target held in memory would hide the file just put there.
    if (r == 0 && lib_is_main_thread()) drop_held_copy(to, file, line);
    errno = err;
    return r == 0 ? 0 : -1;
}

FILE* real_fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    char m[32];
    disk_mode(mode, m, sizeof m);
    return fopen(name, m);
}

int real_fclose(FILE* f) { return f ? fclose(f) : 0; }

FILE* real_fdup(MFILE* h) { return dup_stream(mem_stream(h)); }

void show_open_files_do(printf_fn summary, printf_fn problem, printf_fn all_clear) {
    if (!lib_is_main_thread()) return;
    summary("There are %d currently open file(s)\n", S.tracked_count);
    summary("Maximum number of open files %d\n", S.open_max);
    summary("Number of calls to fopen:%d fclose:%d (ignoring logging calls)\n", S.open_calls, S.close_calls);
    if (S.tracked_count > 0) {
        problem("%d Files are not closed\n", S.tracked_count);
        for (int i = 0; i < S.tracked_count; i++)
            problem("File {%s} mode %s opened in %s line %d\n", S.open[i].name, S.open[i].mode, S.open[i].file,
                    S.open[i].line);
    } else {
        all_clear("All files correctly closed\n");
    }
}

void show_open_files() { show_open_files_do(imsg2, emsg2, pmsg2); }

void show_open_files_do_brief(printf_fn pr) { pr("There are %d currently open file(s)\n", S.tracked_count); }

int mem_open_count() { return S.open_counter; }

int has_path(const char* name) {
    if (!name || !(strchr(name, '/') || strchr(name, '\\'))) return 0;
    return name[0] == '.' || name[0] == '/';
}

void dfile_allow_dot_dot(int flag) { S.allow_dot_dot = flag ? 1 : 0; }

int dfile_has_dot_dot(const char* name) {
    if (!name) return 0;
    // Most names have no two dots in a row: found without walking the parts.
    const char* d = name;
    while ((d = strchr(d, '.')) != nullptr && d[1] != '.') d++;
    if (!d) return 0;
    const char* p = name;
    while (*p) {
        const char* e = p;
        while (*e && *e != '/' && *e != '\\') e++;
        if (e - p == 2 && p[0] == '.' && p[1] == '.') return 1;
        p = *e ? e + 1 : e;
    }
    return 0;
}

// ---- Writes and syncs ----

size_t my_fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (int err = stream_fault(file_op::write, f)) return failed_write(data, size, count, f, err);
    return fwrite(data, size, count, f);
}

int64_t my_pwrite(FILE* f, const void* data, size_t n, int64_t pos) {
    const char* p = static_cast<const char*>(data);
    size_t want = n;
    int err = stream_fault(file_op::write, f);
    if (err) want = n / 2;
    size_t done = 0;
    while (done < want) {
        ssize_t w = pwrite(fileno(f), p + done, want - done, static_cast<off_t>(pos + static_cast<int64_t>(done)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    if (err) errno = err;
    return static_cast<int64_t>(done);
}

namespace {
int sync_stream(FILE* f, bool data_only) {
    if (!f || fflush(f) != 0 || ferror(f)) return -1;
    if (int err = stream_fault(file_op::fsync, f)) {
        errno = err;
        return -1;
    }
    return (data_only ? fdatasync(fileno(f)) : fsync(fileno(f))) == 0 ? 0 : -1;
}
} // namespace

int my_fsync(FILE* f) { return sync_stream(f, false); }

int my_fdatasync(FILE* f) { return sync_stream(f, true); }

namespace {

// Helper threads that sync descriptors, started on first use and kept (never
// destroyed: a process may end with them waiting). A pool runs one batch at
// a time; the blocking one is told through its condition, the other through
// its eventfd.
struct sync_pool {
    std::mutex m;
    std::condition_variable work, done;
    std::vector<int> fds, results, errs;
    std::vector<char> whole; // per descriptor: fsync (a folder) in place of fdatasync
    int n = 0, next = 0, left = 0;
    int threads = 0;
    int wake_fd = -1; // written once a batch is done, when the pool has one
};
sync_pool* pool = nullptr;       // for my_fdatasync_all
sync_pool* async_pools[MY_FDATASYNC_SLOTS] = {}; // for my_fdatasync_start_in, one wake descriptor
// A sync mostly waits for the device's cache flush, and flushes asked for
// while one is under way are issued as one: the more syncs in flight at
// once, the more each flush covers. Measured on a virtio disk, 32 carried
// a quarter more messages a second than 8. A batch's files past the count
// wait for a second round of syncs, and the batches behind it for its
// landing: at 200 senders a batch held 34 to 41 files, so 64.
constexpr int SYNC_THREADS = 64;

void sync_worker(sync_pool* p) {
    std::unique_lock<std::mutex> lock(p->m);
    for (;;) {
        p->work.wait(lock, [p] { return p->next < p->n; });
        int i = p->next++;
        int fd = p->fds[static_cast<size_t>(i)];
        const bool whole = p->whole[static_cast<size_t>(i)] != 0;
        const bool more = p->next < p->n;
        lock.unlock();
        // The caller woke one thread: each woken one wakes the next while
        // descriptors are left, so that the wake-ups cost the threads' own
        // core, not the loop's, and every sync is still under way at once.
        if (more) p->work.notify_one();
        int r = (whole ? fsync(fd) : fdatasync(fd)) == 0 ? 0 : -1;
        int e = r ? errno : 0;
        lock.lock();
        p->results[static_cast<size_t>(i)] = r;
        p->errs[static_cast<size_t>(i)] = e;
        if (--p->left == 0) {
            if (p->wake_fd >= 0) {
                uint64_t one = 1;
                while (write(p->wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
                }
            } else {
                p->done.notify_one();
            }
        }
    }
}

// Flushes each stream and asks the failure hook on the calling thread:
// fds[i] is its descriptor to sync, or -1 with results[i], errs[i] set.
void prepare(FILE* const* files, int n, std::vector<int>& fds, int* results, int* errs) {
    fds.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
    for (int i = 0; i < n; i++) {
        FILE* f = files[i];
        results[i] = -1;
        errs[i] = EIO;
        if (!f || fflush(f) != 0 || ferror(f)) continue;
        if (int err = stream_fault(file_op::fsync, f)) {
            errs[i] = err;
            continue;
        }
        fds[static_cast<size_t>(i)] = fileno(f);
    }
}

// Hands the descriptors of fds that are not -1 to p (locked by the caller);
// those from whole_from on are folders, synced whole. Returns how many
// threads the caller wakes (wake_workers) once it has let go of the lock.
int hand_to(sync_pool* p, const std::vector<int>& fds, std::vector<int>& todo, size_t whole_from = SIZE_MAX) {
    todo.clear();
    p->fds.clear();
    p->whole.clear();
    for (size_t i = 0; i < fds.size(); i++)
        if (fds[i] >= 0) {
            todo.push_back(static_cast<int>(i));
            p->fds.push_back(fds[i]);
            p->whole.push_back(i >= whole_from ? 1 : 0);
        }
    while (p->threads < SYNC_THREADS && p->threads < static_cast<int>(todo.size())) {
        std::thread t(sync_worker, p);
        pthread_setname_np(t.native_handle(), "kestrum-sync"); // found by name in traces and tests
        keep_off_callers_core(t.native_handle());
        t.detach();
        p->threads++;
    }
    p->results.assign(todo.size(), -1);
    p->errs.assign(todo.size(), EIO);
    p->n = static_cast<int>(todo.size());
    p->next = 0;
    p->left = p->n;
    // One, which wakes the next (sync_worker): none when there is nothing to do.
    return p->n > 0 ? 1 : 0;
}

// Woken while the caller held the lock, a thread ran only to wait for it
// again: two more futex calls and a switch, on the loop's core.
void wake_workers(sync_pool* p, int n) {
    for (int i = 0; i < n; i++) p->work.notify_one();
}

// The asynchronous batch: what its streams gave before the threads took them.
struct async_batch {
    bool running = false;
    std::vector<int> results, errs, todo;
};
async_batch abs_[MY_FDATASYNC_SLOTS];

} // namespace

// A sync costs its thread a fair share of CPU in the kernel (writing back
// the pages and the inode, issuing the flush): when the process may run on
// more than one core, the threads keep off the core the caller (the loop)
// is on now, so that they do not take turns with it on one core while
// another stands idle. On one core they share it, as before.
// Every pool keeps off the same core: the one the loop was on when the first
// thread started.
int keep_off_callers_core(pthread_t t) {
    static const int here = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (here < 0 || sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2 || !CPU_ISSET(here, &set))
        return 0;
    CPU_CLR(here, &set);
    return pthread_setaffinity_np(t, sizeof set, &set) == 0 ? 1 : 0;
}

void my_fdatasync_all(FILE* const* files, int n, int* results, int* errs) {
    std::vector<int> fds;
    prepare(files, n, fds, results, errs);
    std::vector<int> todo;
    for (int i = 0; i < n; i++)
        if (fds[static_cast<size_t>(i)] >= 0) todo.push_back(i);
    if (todo.size() <= 1) {
        for (int i : todo) {
            results[i] = fdatasync(fds[static_cast<size_t>(i)]) == 0 ? 0 : -1;
            errs[i] = results[i] ? errno : 0;
        }
        return;
    }
    if (!pool) pool = new sync_pool;
    std::unique_lock<std::mutex> lock(pool->m);
    const int wake = hand_to(pool, fds, todo);
    lock.unlock();
    wake_workers(pool, wake);
    lock.lock();
    pool->done.wait(lock, [] { return pool->left == 0; });
    pool->n = pool->next = 0;
    for (size_t k = 0; k < todo.size(); k++) {
        results[todo[k]] = pool->results[k];
        errs[todo[k]] = pool->errs[k];
    }
}

int my_fdatasync_wake_fd() {
    if (!async_pools[0]) {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        for (sync_pool*& p : async_pools) {
            p = new sync_pool;
            p->wake_fd = fd;
        }
    }
    return async_pools[0]->wake_fd;
}

int my_fdatasync_start(FILE* const* files, int n) { return my_fdatasync_start_with(files, n, nullptr, 0); }

int my_fdatasync_start_with(FILE* const* files, int n, const int* folders, int n_folders) {
    return my_fdatasync_start_in(0, files, n, folders, n_folders);
}

int my_fdatasync_start_in(int slot, FILE* const* files, int n, const int* folders, int n_folders) {
    if (slot < 0 || slot >= MY_FDATASYNC_SLOTS || my_fdatasync_wake_fd() < 0 || abs_[slot].running) return -1;
    async_batch& ab = abs_[slot];
    sync_pool* pool = async_pools[slot];
    if (n < 0) n = 0;
    if (n_folders < 0 || !folders) n_folders = 0;
    ab.results.assign(static_cast<size_t>(n + n_folders), -1);
    ab.errs.assign(ab.results.size(), EIO);
    std::vector<int> fds;
    prepare(files, n, fds, ab.results.data(), ab.errs.data());
    for (int i = 0; i < n_folders; i++) fds.push_back(folders[i]);
    ab.running = true;
    int wake;
    {
        std::lock_guard<std::mutex> lock(pool->m);
        wake = hand_to(pool, fds, ab.todo, static_cast<size_t>(n));
    }
    wake_workers(pool, wake);
    if (ab.todo.empty()) {
        uint64_t one = 1; // nothing for the threads: done at once
        if (write(pool->wake_fd, &one, sizeof one) < 0) { /* a full counter is readable anyway */
        }
    }
    return 0;
}

void my_fdatasync_poke() {
    uint64_t one = 1;
    if (my_fdatasync_wake_fd() >= 0 && write(async_pools[0]->wake_fd, &one, sizeof one) < 0) { /* readable anyway */
    }
}

void my_fdatasync_unpoke() {
    uint64_t count;
    for (const async_batch& ab : abs_)
        if (ab.running) return;
    if (async_pools[0])
        while (read(async_pools[0]->wake_fd, &count, sizeof count) > 0) {
        }
}

int my_fdatasync_collect(int* results, int* errs, int block) { return my_fdatasync_collect_in(0, results, errs, block); }

int my_fdatasync_collect_in(int slot, int* results, int* errs, int block) {
    if (slot < 0 || slot >= MY_FDATASYNC_SLOTS || !abs_[slot].running) return -1;
    async_batch& ab = abs_[slot];
    sync_pool* p = async_pools[slot];
    uint64_t count;
    // The descriptor is shared by the slots: emptied before the look, so
    // that a batch done after it makes it readable again.
    auto done = [&] {
        while (read(p->wake_fd, &count, sizeof count) > 0) {
        }
        std::lock_guard<std::mutex> lock(p->m);
        return p->left == 0;
    };
    if (block) {
        pollfd pf{p->wake_fd, POLLIN, 0};
        while (!done()) poll(&pf, 1, 1000);
    } else if (!done()) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(p->m);
    for (size_t k = 0; k < ab.todo.size(); k++) {
        ab.results[static_cast<size_t>(ab.todo[k])] = p->results[k];
        ab.errs[static_cast<size_t>(ab.todo[k])] = p->errs[k];
    }
    p->n = p->next = 0;
    for (size_t i = 0; i < ab.results.size(); i++) {
        results[i] = ab.results[i];
        errs[i] = ab.errs[i];
    }
    ab.running = false;
    return 1;
}

int my_open_dir(const char* dir) { return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int my_sync_dir(const char* dir) {
    if (int err = file_fault(file_op::fsync, dir)) {
        errno = err;
        return -1;
    }
    int fd = my_open_dir(dir);
    if (fd < 0) return -1;
    int r = fsync(fd);
    close(fd);
    return r == 0 ? 0 : -1;
}

void my_stream_name(FILE* f, const char* name) {
    if (!f || !lib_is_main_thread()) return;
    forget_stream(f);
    if (name) named_streams.emplace_back(f, name);
}

// ---- Failure hook ----

void file_fault_add(file_op op, const char* name, int n, int err) {
    if (!name || !name[0] || n < 1 || err <= 0) return;
    fault_rules.push_back({op, name, n, err});
}

int file_fault_parse(const char* rules) {
    if (!rules) return 0;
    std::vector<fault_rule> found;
    std::string all = rules;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(',', at);
        if (end == std::string::npos) end = all.size();
        std::string one = all.substr(at, end - at);
        at = end + 1;
        if (one.empty()) continue;
        // op:name:n:error, the name itself free of ':'
        size_t a = one.find(':'), c = one.rfind(':');
        size_t b = c == std::string::npos || c == 0 ? std::string::npos : one.rfind(':', c - 1);
        if (a == std::string::npos || b == std::string::npos || b <= a) return 0;
        std::string op = one.substr(0, a), name = one.substr(a + 1, b - a - 1);
        const std::string count = one.substr(b + 1, c - b - 1);
        char* count_end = nullptr;
        const long n = strtol(count.c_str(), &count_end, 10);
        if (count.empty() || *count_end || n > 1000000) return 0;
        int err = errno_of(one.substr(c + 1).c_str());
        static const std::pair<const char*, file_op> ops[] = {
            {"write", file_op::write}, {"fsync", file_op::fsync}, {"rename", file_op::rename},
            {"close", file_op::close}, {"create", file_op::create}, {"open", file_op::open},
            {"ftruncate", file_op::ftruncate}};
        const auto* known = std::find_if(std::begin(ops), std::end(ops), [&](const auto& k) { return op == k.first; });
        if (known == std::end(ops)) return 0;
        const file_op o = known->second;
        if (name.empty() || n < 1 || err <= 0) return 0;
        found.push_back({o, name, static_cast<int>(n), err});
    }
    for (auto& r : found) fault_rules.push_back(r);
    return 1;
}

void file_fault_from_env() {
    const char* v = getenv("KESTRUM_FAIL");
    if (!v || !v[0] || file_fault_parse(v)) return;
    // A test must not run on without the fault it asked for.
    fprintf(stderr, "KESTRUM_FAIL {%s} is not understood\n", v);
    abort();
}

int my_ftruncate(FILE* f, int64_t len) {
    if (int err = stream_fault(file_op::ftruncate, f)) {
        errno = err;
        return -1;
    }
    return ftruncate(fileno(f), static_cast<off_t>(len));
}

void file_fault_clear() { fault_rules.clear(); }

int file_fault(file_op op, const char* name) {
    if (fault_rules.empty() || !name || !lib_is_main_thread()) return 0;
    int err = 0;
    for (size_t i = 0; i < fault_rules.size();) {
        fault_rule& r = fault_rules[i];
        if (r.op != op || !ends_at_part(name, r.name) || --r.left > 0) {
            i++;
            continue;
        }
        if (!err) err = r.err;
        fault_rules.erase(fault_rules.begin() + static_cast<long>(i));
    }
    if (err) wmsg("Injected %s failure (%s) on {%s}\n", op_name(op), strerror(err), name);
    return err;
}
