// Makes a fixed series of file-system calls in the folder argv[1] (and one
// file, argv[2], outside it), by stdio, plain descriptors, temporary-file
// templates and two threads at once, for the test of libc_record.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool ok = true;

void check(bool done, const char* what) {
    if (!done) {
        fprintf(stderr, "%s failed\n", what);
        ok = false;
    }
}

void sync_folder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    check(fd >= 0 && fsync(fd) == 0, "folder sync");
    if (fd >= 0) close(fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string d = argv[1];
    // A stream: written, flushed and synced, written again and closed.
    FILE* f = fopen((d + "/a.txt").c_str(), "w");
    check(f && fwrite("hello", 1, 5, f) == 5 && fflush(f) == 0 && fsync(fileno(f)) == 0, "stream");
    check(f && fputs("+more", f) >= 0 && fclose(f) == 0, "stream close");
    // A new version by a template's name, synced, renamed over, its folder synced.
    std::string tmp = d + "/b.dat.XXXXXX.tmp";
    int fd = mkostemps(tmp.data(), 4, O_CLOEXEC);
    check(fd >= 0 && write(fd, "tmp", 3) == 3 && fsync(fd) == 0 && close(fd) == 0, "template file");
    check(rename(tmp.c_str(), (d + "/b.dat").c_str()) == 0, "rename");
    sync_folder(d);
    // A folder, a write past the end, a cut, a second name and the first removed.
    check(mkdir((d + "/sub").c_str(), 0700) == 0, "mkdir");
    fd = open((d + "/sub/c").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    check(fd >= 0 && pwrite(fd, "xyz", 3, 10) == 3 && ftruncate(fd, 11) == 0 && close(fd) == 0, "descriptor");
    check(link((d + "/sub/c").c_str(), (d + "/sub/d").c_str()) == 0 && unlink((d + "/sub/c").c_str()) == 0,
          "link");
    // Two threads appending to one file.
    fd = open((d + "/log.dat").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    auto lines = [fd](char who) {
        for (int i = 0; i < 50; i++) {
            const std::string l = std::string(1, who) + std::to_string(i) + "\n";
            check(write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size()), "append");
        }
    };
    std::thread one(lines, 'p'), two(lines, 'q');
    one.join();
    two.join();
    check(fdatasync(fd) == 0 && close(fd) == 0, "appends");
    // A stream that empties a file it opens, under a name to escape.
    f = fopen((d + "/a.txt").c_str(), "w");
    check(f && fputs("again", f) >= 0 && fclose(f) == 0, "truncating stream");
    check(rename((d + "/a.txt").c_str(), (d + "/x y%.txt").c_str()) == 0, "rename to an odd name");
    f = fopen(argv[2], "w");
    check(f && fputs("outside", f) >= 0 && fclose(f) == 0, "outside");
    return ok ? 0 : 1;
}
