#include "mfile.h"

#include "dmalloc.h"
#include "lib.h"

#include <cstring>
#include <sys/stat.h>

// Disk tier only for now: a handle wraps one stdio stream.
struct MFILE {
    FILE* f;
};

namespace {
int open_count = 0;

// 'm' asks for memory; stdio must not see it.
void disk_mode(const char* mode, char* out, size_t n) {
    size_t j = 0;
    for (size_t i = 0; mode[i] && j + 2 < n; i++)
        if (mode[i] != 'm' && mode[i] != 'M') out[j++] = mode[i];
    // Every descriptor the server holds is close-on-exec.
    out[j++] = 'e';
    out[j] = 0;
}
} // namespace

MFILE* mem_fopen_at(const char* name, const char* mode, const char*, int) {
    if (!name || !mode) return nullptr;
    char m[16];
    disk_mode(mode, m, sizeof m);
    FILE* f = fopen(name, m);
    if (!f) return nullptr;
    auto* h = static_cast<MFILE*>(real_malloc(sizeof(MFILE)));
    if (!h) {
        fclose(f);
        return nullptr;
    }
    h->f = f;
    if (lib_is_main_thread()) open_count++;
    return h;
}

int mem_fclose_at(MFILE** h, const char*, int) {
    if (!h || !*h) return 0;
    int r = fclose((*h)->f);
    real_free(*h);
    *h = nullptr;
    if (lib_is_main_thread() && open_count > 0) open_count--;
    return r;
}

char* mem_fgets(char* buf, int size, MFILE* h) {
    if (size > 0) buf[0] = 0;
    if (!h || size <= 0) return nullptr;
    return fgets(buf, size, h->f);
}

int mem_vfprintf(MFILE* h, const char* fmt, va_list ap) {
    if (!h) return 0;
    return vfprintf(h->f, fmt, ap);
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
    return fwrite(data, size, count, h->f);
}

size_t mem_fread(void* buf, size_t size, size_t count, MFILE* h) {
    if (!h) return 0;
    return fread(buf, size, count, h->f);
}

int mem_feof(MFILE* h) { return h ? feof(h->f) : 0; }

int mem_fflush(MFILE* h) { return h ? fflush(h->f) : 0; }

long mem_fsize(MFILE* h) {
    if (!h) return 0;
    struct stat st;
    if (fstat(fileno(h->f), &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}

int mem_remove_at(const char* name, const char*, int) { return remove(name) == 0 ? 0 : -1; }

int mem_rename_at(const char* from, const char* to, int, const char*, int) {
    return rename(from, to) == 0 ? 0 : -1;
}

FILE* real_fopen(const char* name, const char* mode) {
    char m[16];
    disk_mode(mode, m, sizeof m);
    return fopen(name, m);
}

int real_fclose(FILE* f) { return f ? fclose(f) : 0; }

void show_open_files_do_brief(printf_fn pr) { pr("There are %d currently open file(s)\n", open_count); }

int mem_open_count() { return open_count; }
