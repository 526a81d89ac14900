#include "support.h"

#include "emsg.h"
#include "ini.h"
#include "mfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

namespace {

std::string make_data_dir(const char* base) {
    std::string pattern = std::string(base) + "/kestrum-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    std::filesystem::create_directory(pattern + "/work");
    if (!ini_set_by_name("path", pattern.c_str())) abort();
    ini_apply();
    imsg_set_enabled(0);
    return pattern;
}

// The folder goes with the process, also when libFuzzer ends it by exit().
struct Cleanup {
    std::string path;
    ~Cleanup() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
Cleanup cleanup;

} // namespace

const std::string& data_dir() {
    static const std::string dir = [] {
        const char* tmp = getenv("TMPDIR");
        std::string d = make_data_dir(tmp && *tmp ? tmp : "/tmp");
        cleanup.path = d;
        return d;
    }();
    return dir;
}

const std::string& memory_data_dir() {
    static const std::string dir = [] {
        if (access("/dev/shm", W_OK) != 0) return data_dir();
        std::string d = make_data_dir("/dev/shm");
        cleanup.path = d;
        return d;
    }();
    return dir;
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void hold_bytes(const std::string& path, const uint8_t* data, size_t size) {
    MFILE* h = mem_fopen(path.c_str(), "wbm");
    if (!h || mem_file_is_real(h)) abort();
    if (size && mem_fwrite(data, 1, size, h) != size) abort();
    mem_fclose(&h);
}

void empty_folder(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
}

bool holds(const uint8_t* data, size_t size, const char* text) { return count(data, size, text) > 0; }

size_t count(const uint8_t* data, size_t size, const char* text) {
    size_t n = strlen(text), found = 0;
    for (size_t at = 0; n && at + n <= size;) {
        const void* p = memmem(data + at, size - at, text, n);
        if (!p) break;
        found++;
        at = static_cast<size_t>(static_cast<const uint8_t*>(p) - data) + n;
    }
    return found;
}

} // namespace fuzz
