// Stand-in for kestrumsvr under the watchdog's tests.
//
//   kestrumwatch_fakesvr -ini CONTROL [more arguments]
//
// CONTROL holds "key value" lines:
//   pid PATH      pid file to write
//   active PATH   heartbeat, touched every 100 ms
//   record PATH   one line appended per start (below)
//   hang PATH     while this file exists the heartbeat stops
//   ignore_segv   SIGSEGV is ignored, as by a server stuck in its handler
//   life SECONDS  ends by itself after this long (default 60)
//
// Record line: "start pid=N pidfile=0|1 active=0|1 fds=0 1 2 args=[a][b]\n",
// where pidfile and active tell whether those files existed at the start,
// and fds lists the descriptors it was started with.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0;
}

void put(const std::string& path, const std::string& text, int flags) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0) return;
    if (write(fd, text.data(), text.size()) < 0) {
        // the test sees the missing line
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::string fds;
    for (int fd = 0; fd < 256; fd++)
        if (fcntl(fd, F_GETFD) >= 0) fds += (fds.empty() ? "" : " ") + std::to_string(fd);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (argc < 3 || strcmp(argv[1], "-ini") != 0) return 2;

    std::string pid_file, active, record, hang;
    int life = 60;
    if (FILE* f = fopen(argv[2], "re")) {
        char line[4096];
        while (fgets(line, sizeof line, f)) {
            line[strcspn(line, "\r\n")] = 0;
            std::string l = line;
            size_t sp = l.find(' ');
            std::string key = l.substr(0, sp), value = sp == std::string::npos ? "" : l.substr(sp + 1);
            if (key == "pid") pid_file = value;
            else if (key == "active") active = value;
            else if (key == "record") record = value;
            else if (key == "hang") hang = value;
            else if (key == "ignore_segv") signal(SIGSEGV, SIG_IGN);
            else if (key == "life") life = atoi(value.c_str());
        }
        fclose(f);
    }

    std::string rec = "start pid=" + std::to_string(getpid()) + " pidfile=" + (exists(pid_file) ? "1" : "0") +
                      " active=" + (exists(active) ? "1" : "0") + " fds=" + fds + " args=";
    for (int i = 1; i < argc; i++) rec += std::string("[") + argv[i] + "]";
    if (!record.empty()) put(record, rec + "\n", O_APPEND);

    if (!pid_file.empty()) {
        std::string tmp = pid_file + ".tmp";
        put(tmp, std::to_string(getpid()) + "\n", O_TRUNC);
        rename(tmp.c_str(), pid_file.c_str());
    }
    time_t end = time(nullptr) + life;
    while (time(nullptr) < end) {
        if (!active.empty() && !exists(hang)) put(active, "x", O_TRUNC);
        usleep(100 * 1000);
    }
    return 0;
}
