// The states a power cut can leave behind a program's file-system calls, as
// libc_record.cpp records them: at a point of the record, every call made
// durable before it is there (a write by a later sync of its file, a new
// name, rename, link or removal by a later sync of its folder); the others
// may each be there or not, and a write past the synced end of its file may
// be cut. Names of one folder stay in their order (a folder's later change
// is there only with its earlier ones), as a journal keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ktest::crash {

struct Op {
    char kind = 0; // C W T R L U M D S Y (see libc_record.cpp)
    std::string path, to;
    uint64_t at = 0; // W: the offset; T: the length
    std::string bytes;
};

struct Record {
    std::vector<Op> ops;
    // A mark the test made: how many calls were recorded before it, and its text.
    std::vector<std::pair<size_t, std::string>> marks;
};

// The record of a log; a line it cannot read goes into *error (and is left out).
Record read_record(const std::string& text, std::string* error = nullptr);
// The record without the calls skip() names (such as those of log files),
// its marks kept in their places.
Record without(const Record& r, const std::function<bool(const Op&)>& skip);
// Appends a mark to the log in one write: every call recorded before it was
// made before the test went on.
bool mark(const std::string& log, const std::string& text);

// The files and folders a record touches, as they were before it.
struct Before {
    std::function<bool(const std::string& path, std::string& bytes)> file;
    std::function<bool(const std::string& path)> folder;
};
// A data folder's copy read as that.
Before folder_before(const std::string& dir);

struct Choice {
    enum What { keep, drop, cut } what = keep;
    size_t kept = 0; // cut: the bytes of the write that are there
};

// One state: the names the record touches and what each holds there, and
// the folders among them that are there.
struct State {
    size_t point = 0;                       // calls made before the power cut
    std::string kind;                       // how states() came to it
    std::map<size_t, Choice> choices;       // each call not durable at point
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    // The calls not durable at the point that this state lost or cut (a run
    // of one kind on one file told once), and how many it kept.
    std::string describe(const Record& r) const;
    // Equal trees are one state to try.
    std::string key() const;
};

class Builder {
public:
    Builder(Record r, Before before);
    const Record& record() const { return r_; }
    // The calls before point that no later sync before point made durable.
    std::vector<size_t> pending(size_t point) const;
    // The state at point; choose() is asked for each call pending there, a
    // folder's names in their order (a dropped name drops that folder's later ones).
    State at(size_t point, const std::function<Choice(size_t call)>& choose) const;
    // At every mark (and the end): everything pending lost, and everything
    // kept; then, in an order from seed, everything lost before syncs, up to
    // half of the rest, and states at random points with random choices; at
    // most limit in all, equal trees once (at the latest point among them).
    std::vector<State> states(uint64_t seed, size_t limit) const;
    // What a call belongs to, for narrowing a state down: "folder F" for a
    // name's change (lost with the folder's later ones), "file F" for a write.
    std::string unit_of(size_t call) const;
    // Every name and folder the record touches.
    const std::set<std::string>& touched_files() const { return files_; }
    const std::set<std::string>& touched_folders() const { return folders_; }

private:
    Record r_;
    Before before_;
    std::vector<int> inode_;               // per call: the file it writes or syncs, -1 for others
    std::vector<std::vector<std::string>> dirs_; // per call: the folders whose sync makes it durable
    std::map<std::string, int> first_;     // the names there before the record -> their files
    std::map<int, std::string> start_;     // those files' bytes before the record
    std::map<int, std::vector<size_t>> file_syncs_;
    std::map<std::string, std::vector<size_t>> folder_syncs_;
    bool durable(size_t call, size_t point) const;
    std::set<std::string> files_, folders_;
};

// The folder name holds: parent folders first.
std::string parent_of(const std::string& path);

// Writes a state into into: a copy of the data folder before the record
// (before), with every touched name as the state has it.
bool write_state(const Builder& b, const State& s, const std::string& before, const std::string& into,
                 std::string* error = nullptr);

// KESTRUM_CRASH_SEED, or a seed from the clock; printed either way.
uint64_t seed_for_run();

} // namespace ktest::crash
