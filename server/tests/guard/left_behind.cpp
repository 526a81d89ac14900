// Linked into every program of the server's tests: what a test leaves
// behind fails that test, named, instead of the later test of a shuffled
// order that meets it. A request context still set (its user, channel,
// group, client flags), another working folder, channels or file-layer
// streams still open, descriptors, child processes and temporary folders
// the test made and never closed, ended or removed, and a namespace the
// thread was left in. What can be put back is put back afterwards
// (guard::reset_request, the working folder, the first namespaces, the
// children ended), so one test's leftover is reported once.
#include "left_behind.h"

#include "chan.h"
#include "cmd.h"
#include "cmd_group_list.h"
#include "expire.h"
#include "member.h"
#include "mfile.h"
#include "testsupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace guard {

void reset_request() {
    cmd_free();
    cur_chan = nullptr;
    group_gid = 0;
    is_admin_cmd = 0;
    is_halvex_client = 0;
    halvex_client_version = 0;
}

void close_group_stores() {
    member_cache_free();
    expire_log_close();
}

} // namespace guard

namespace {

// The request context as one text: "" when it is as between requests.
std::string request_context() {
    std::ostringstream out;
    // Never read through: the channel it names may be freed already.
    if (cur_chan) out << " cur_chan";
    if (cur_uid) out << " cur_uid " << cur_uid;
    if (cur_hid) out << " cur_hid " << cur_hid;
    if (cur_inf) out << " cur_inf";
    if (isroot || isroot2) out << " isroot";
    if (group_gid) out << " group_gid " << group_gid;
    if (is_admin_cmd) out << " is_admin_cmd";
    if (is_halvex_client || halvex_client_version) out << " is_halvex_client";
    return out.str();
}

std::string link_of(const std::string& path) {
    char bf[4096];
    const ssize_t n = readlink(path.c_str(), bf, sizeof bf - 1);
    return n < 0 ? std::string("?") : std::string(bf, static_cast<size_t>(n));
}

// An open descriptor: the file it holds, and the name that file has now.
struct open_fd {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
};

// Open descriptors. A file is told by its device and inode, not its name:
// one held from the start (ctest's log, which another ctest beside renames)
// is no new descriptor when its name changes.
std::map<int, open_fd> descriptors() {
    std::map<int, open_fd> out;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return out;
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = atoi(e->d_name);
        if (fd == own) continue;
        open_fd o;
        struct stat st;
        if (fstat(fd, &st) == 0) o.dev = st.st_dev, o.ino = st.st_ino;
        o.name = link_of(std::string("/proc/self/fd/") + e->d_name);
        out[fd] = o;
    }
    closedir(d);
    return out;
}

// This process's children (ended but not waited for ones too) and their command lines.
std::map<pid_t, std::string> children() {
    std::map<pid_t, std::string> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    const pid_t me = getpid();
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid: the name may hold blanks and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != me) continue;
        std::ifstream cmd(std::string("/proc/") + e->d_name + "/cmdline");
        std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', ' ');
        out[atoi(e->d_name)] = (state == 'Z' ? "(ended, not waited for) " : "") + text;
    }
    closedir(d);
    return out;
}

int ignore(const char*, ...) { return 0; }

// Descriptors made once and held for the rest of the process, on purpose.
bool kept_for_the_process(const std::string& what) {
    static const struct {
        const char* part;
        const char* reason;
    } kept[] = {
        {"/tmp/kestrum-ports/", "ktest::free_port's claim of a port"},
        {"anon_inode:[eventfd]", "the file layer's sync threads wake the loop through it (my_fdatasync_wake_fd)"},
    };
    // Anywhere in the name: a claim made in a mount namespace of a test's
    // own, left since, is named from the mount it was made on (the whole
    // path of a chroot's /tmp).
    for (const auto& k : kept)
        if (what.find(k.part) != std::string::npos) return true;
    return false;
}

const char* const NAMESPACES[] = {"mnt", "net", "user", "uts", "ipc"};

// What is counted at a test's start (and a suite's) to compare at its end.
struct snapshot {
    std::map<int, open_fd> fds;
    std::map<pid_t, std::string> kids;
    std::vector<std::string> temps;
    int chans = 0;
    int streams = 0;
    std::string cwd;
};

std::string working_folder() {
    char bf[4096];
    return getcwd(bf, sizeof bf) ? std::string(bf) : std::string("(gone)");
}

snapshot take() {
    return {descriptors(), children(), ktest::live_temp_dirs(), chan_get_num_chans(), mem_open_count(),
            working_folder()};
}

class LeftBehind : public testing::EmptyTestEventListener {
public:
    LeftBehind() {
        for (const char* ns : NAMESPACES) {
            const std::string path = std::string("/proc/thread-self/ns/") + ns;
            first_ns_[ns] = {link_of(path), open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        }
    }

private:
    void OnTestSuiteStart(const testing::TestSuite&) override { suite_ = take(); }
    void OnTestStart(const testing::TestInfo&) override { test_ = take(); }
    // Listeners hear of an end in reverse order, this one before the
    // printer: a failure added here is the ended test's.
    void OnTestEnd(const testing::TestInfo&) override { check(test_, "the test"); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { check(suite_, "the suite"); }

    void check(const snapshot& start, const char* who) {
        std::vector<std::string> left;
        const std::string context = request_context();
        if (!context.empty()) {
            left.push_back("the request context set:" + context + " (guard::reset_request)");
            guard::reset_request();
        }
        for (auto& [ns, first] : first_ns_) {
            const std::string now = link_of(std::string("/proc/thread-self/ns/") + ns);
            if (now == first.first) continue;
            left.push_back("the thread in another " + ns + " namespace (" + now + ")");
            if (first.second >= 0 && setns(first.second, 0) != 0) perror("setns back to the first namespace");
        }
        if (const std::string cwd = working_folder(); cwd != start.cwd) {
            left.push_back("the working folder changed to " + cwd + " from " + start.cwd);
            if (chdir(start.cwd.c_str()) != 0) perror("chdir back to the working folder");
        }
        const int chans = chan_get_num_chans();
        if (chans > start.chans) {
            std::string which;
            for (chan* c = chan_getlist(); c; c = c->next)
                which += std::string(" ") +
                         (c->type >= 0 && c->type < CHAN_NUM_KINDS ? chan_type_name[c->type] : "?") + " " +
                         std::to_string(c->id);
            left.push_back(std::to_string(chans - start.chans) + " channel(s) open (of" + which + ")");
        }
        const int streams = mem_open_count();
        if (streams > start.streams) {
            const std::string before = ktest::printed;
            ktest::printed.clear();
            show_open_files_do(ignore, ktest::print_into, ignore);
            left.push_back(std::to_string(streams - start.streams) + " file-layer stream(s) open: " + ktest::printed);
            ktest::printed = before;
        }
        for (const auto& [fd, what] : descriptors()) {
            if (kept_for_the_process(what.name)) continue;
            auto was = start.fds.find(fd);
            if (was == start.fds.end() || was->second.dev != what.dev || was->second.ino != what.ino)
                left.push_back("descriptor " + std::to_string(fd) + " open on " + what.name);
        }
        for (const auto& [pid, what] : children()) {
            if (start.kids.count(pid)) continue;
            left.push_back("child process " + std::to_string(pid) + " " + what);
            // Ended here so that the next test meets none.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const auto& dir : ktest::live_temp_dirs())
            if (std::find(start.temps.begin(), start.temps.end(), dir) == start.temps.end())
                left.push_back("the temporary folder " + dir);
        // A server's leak shows only at its end, after the test read its answers.
        if (const std::string said = ktest::take_sanitizer_reports(); !said.empty())
            ADD_FAILURE() << who << "'s programs were faulted by the sanitizers:\n" << said;
        if (left.empty()) return;
        std::string text;
        for (const auto& l : left) text += "\n  " + l;
        ADD_FAILURE() << who << " left behind for the next one:" << text;
    }

    std::map<std::string, std::pair<std::string, int>> first_ns_; // name: (link, descriptor)
    snapshot suite_, test_;
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LeftBehind);
    return true;
}();

} // namespace
