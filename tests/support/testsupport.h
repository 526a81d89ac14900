// Test support: temporary data folders, free loopback ports, and running
// programs with bounded waits. Every test that touches the disk or the
// network goes through these so nothing leaks outside its own folder.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ktest {

// A printf-style sink for code that reports through a print function: each
// call's text is appended to `printed` (at most 20,000 characters a call).
extern std::string printed;
int print_into(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A folder prefix-XXXXXX under $TMPDIR (or /tmp) removed with everything in
// it on destruction, or when the process that made it ends through exit().
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kestrum-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
private:
    std::string path_;
};

// Standard input read from a file (answers to the questions of the code
// under test) until this goes; then the input from before again.
class StdinFrom {
public:
    StdinFrom() = default;
    ~StdinFrom();
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;
    bool take(const std::string& path); // false when the file cannot be opened
private:
    int saved_ = -1;
};

// The folders of the TempDirs of this process that still stand, oldest first.
std::vector<std::string> live_temp_dirs();

// Removes a folder tree; refuses "/" and empty paths.
void remove_tree(const std::string& path);

// A TCP port, below the ephemeral range, that was free on every address a moment ago.
int free_port();
// The next free_port looks from another place in the range, after a port it gave was taken.
void free_port_elsewhere();

// A socket listening on port (every address), to keep the port busy; -1 when it cannot.
int hold_port(int port);

// A blocking TCP connection to 127.0.0.1:port (close-on-exec); -1 when refused.
int connect_local(int port);
// The same from a source address of the loopback range (such as "127.0.0.7"); -1 when refused.
int connect_local_from(int port, const char* source);

// A form POSTed to the server's request path on 127.0.0.1:port, on a
// connection of its own: the whole reply, empty when the connection failed.
// Bounded by 10 s send and receive time-outs.
std::string post_form(int port, const std::string& form);

// Sends from `threads` threads at once, each making its texts by text(t, i)
// and sending them by send(t, text) until a reply comes back empty (the
// server gone); kill() runs at a random moment after a few replies. The texts
// whose reply stored(reply) takes for a stored send; *replies, when given,
// counts every reply.
std::set<std::string> sends_until_killed(int threads, std::mt19937& rng,
                                         const std::function<std::string(int t, int i)>& text,
                                         const std::function<std::string(int t, const std::string& text)>& send,
                                         const std::function<bool(const std::string& reply)>& stored,
                                         const std::function<void()>& kill, int* replies = nullptr);

// Absolute path of one of the project's programs in the build's bin folder.
std::string bin_path(const std::string& program);

// Sets env up so that a program started with it has its write, fsync or
// rename calls fail at the libc level: faults is "op:part:ERR[,...]", every
// such call on a path holding part fails with that errno (see libc_fault.cpp).
void libc_faults(std::map<std::string, std::string>& env, const std::string& faults);
// The same shim holding every fsync and fdatasync of a path holding part,
// once the file gate + ".arm" exists, until the file gate exists, after
// making gate + ".held". Called again, it adds a path with a gate of its own.
void libc_hold_syncs(std::map<std::string, std::string>& env, const std::string& part, const std::string& gate);
// The same shim writing the path of every fsync and fdatasync, a line each,
// to the file log as the call begins.
void libc_log_syncs(std::map<std::string, std::string>& env, const std::string& log);

// Sets env up so that a program started with it records its file-system
// calls under root into log (see libc_record.cpp and crash_states.h).
void libc_record(std::map<std::string, std::string>& env, const std::string& log, const std::string& root);

// The checkout's root and the build's bin folder. Kept out of every other
// compile line, so that clones in other folders share the compiler cache.
const std::string& source_dir();
const std::string& bin_dir();

std::string read_file(const std::string& path);

// Standard base64 with padding, for building test mail and requests.
std::string base64(const std::string& in);
bool write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

struct RunResult {
    int status = -1;        // exit status, or 128 + signal number
    bool timed_out = false; // killed after the time limit
    std::string out, err;
};

struct RunOptions {
    std::string cwd;                          // working folder, empty: inherit
    std::string input;                        // written to standard input, then closed
    std::map<std::string, std::string> env;   // added to (or replacing in) the environment
    std::chrono::milliseconds timeout{20000};
};

// The sanitizers' reports (an error, a leak, undefined behaviour) in the
// output of programs the tests ran since the last call, each under the
// program's name; taken, so the next call has only newer ones. A program
// killed before its end says nothing of its leaks.
std::string take_sanitizer_reports();

// Runs argv[0] (a path) with the arguments and waits at most the time limit.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& opt = {});

// A program left running in the background; killed on destruction.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool start(const std::vector<std::string>& argv, const RunOptions& opt = {});
    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the exit; false on time-out. status() then holds the status.
    bool wait(std::chrono::milliseconds limit);
    int status() const { return status_; }
    void kill_now();
    // Output so far (standard output and error go to files in a temp folder).
    std::string out() const;
    std::string err() const;
    // The folder of those two files, for a wait on what the program writes.
    std::string folder() const;
    // What the sanitizers said in the output not looked at yet, kept for
    // take_sanitizer_reports(); done at every end and restart as well.
    void note_sanitizer_reports();
private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string out_path_, err_path_;
    size_t noted_out_ = 0, noted_err_ = 0;
    std::string program_;
    std::unique_ptr<TempDir> dir_;
};

// Files may grow only to a small size while it lives: writes beyond fail
// with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
private:
    unsigned long old_cur_ = 0, old_max_ = 0;
    void (*old_handler_)(int) = nullptr;
};

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz);
    ~ZoneGuard();
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;
private:
    bool had_ = false;
    std::string old_;
};

// Runs body in a child process as an ordinary user: as root, the child first
// gives the folders in `give` (and all below) to nobody and becomes nobody, so
// that a check of what root could do anyway runs in CI too. Gives back the
// body's answer, or what ended the child.
std::string run_unprivileged(const std::function<std::string()>& body, const std::vector<std::string>& give = {});

// Polls the predicate every 20 ms until it holds or the limit passes.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit);

// As wait_until, but the predicate is asked again when something changes in
// one of these folders (a folder made later counts from its making) or when
// process pid ends, not every 20 ms: for waits on files and on a program's
// output, which then go on the moment their event comes.
bool wait_on(const std::function<bool()>& pred, std::chrono::milliseconds limit,
             const std::vector<std::string>& folders, pid_t pid = -1);

// Copies the shipped page templates (tpl/, tplhx/) of the source tree into a data folder.
void copy_templates(const std::string& data_dir);
// One line of scripts/data-files: what a data folder holds.
struct DataFile {
    std::string kind; // folder, file, keep, built, program, empty, installed or unpacked
    std::string from; // the source tree's path, the bin folder's name (program, built) or the data folder's path
    std::string to;   // the data folder's path (folder, file, keep, built)
};
std::vector<DataFile> data_files();
// The shipped files scripts/data-files names (pages, stylesheet, images, mail
// templates, languages, adverts, field definitions, the build's pictures from
// bin_dir()) copied into a data folder; the programs are left to the tests.
// without: targets of scripts/data-files (e.g. "sounds") left out.
void copy_shipped_files(const std::string& data_dir, const std::vector<std::string>& without = {});

// "" when every program is there; else why the first is not: missing, naming
// the package scripts/setup installs it from, or not named in
// scripts/packages at all. A name with a slash is that file.
std::string missing_tools(std::initializer_list<std::string> tools);

// One of the two RSA keys (n 0 or 1, PEM, unencrypted) the build made for tests.
std::string test_key_path(int n);

// Puts the build's test key n (the first by default) into a data folder as the
// server's key for domain (0600), unless one is there; false when it could not.
bool seed_server_key(const std::string& data_dir, const std::string& domain, int n = 0);

// A real kestrumsvr on a temporary data folder with the shipped templates: settings file with the
// domain (localhost unless set before start), free loopback ports and no extra listeners, an
// information log written through, an empty user_fields.dat and the build's test key. Files
// the run needs go into dir before start.
class ServerRun {
public:
    TempDir dir;
    Process proc;
    int port = 0;
    std::string domain = "localhost"; // the server's own host name
    bool seed_key = true;             // start with the build's test key instead of making one
    int fixed_port = 0;               // the plain port to take (others must know it before start), 0: any free one
    std::map<std::string, std::string> env; // added to the server's environment at each start
    std::vector<std::string> without;       // shipped files left out (targets of scripts/data-files)
    ServerRun() = default;
    ~ServerRun() { stop(); }
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;
    // extra: further settings lines. True once the pid file is there.
    bool start(const std::string& extra = "");
    void stop(); // asks for the stop through kestrum.exit, kills after 20 s
    std::string url(const std::string& path) const;
    std::string logs() const; // every file of log/, one after another
private:
    bool started_ = false;
};

} // namespace ktest
