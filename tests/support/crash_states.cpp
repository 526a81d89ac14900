/*
 * Replays a recorded list of file system calls and builds the folder trees a power cut could leave
 * part way through it. read_record turns the log's text into calls and marks, and Builder's
 * constructor walks the calls once, giving each file an id that follows it through renames and
 * links and noting where each file and folder was synced. From that, durable and pending tell
 * which calls before a point no sync covers yet, at replays up to the point with a choice made for
 * those, states picks points and choices, and write_state puts one tree on disk. Calls are known
 * by their index in the record throughout, so a State can only be described with the record it was
 * built from.
 */
#include "crash_states.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ktest::crash {

namespace {

// Turns each %XX back into its byte, so "a%20b" gives "a b" and a path with blanks stays one word
// of the log. A % with fewer than two characters after it is kept as it is.
std::string unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Takes lower-case digits only, two to a byte, the high half first: "3a" goes 3, then 3 * 16 + 10
// = 58. On false, out may hold the bytes read so far.
bool unhex(const std::string& h, std::string& out) {
    if (h.size() % 2) return false;
    out.clear();
    out.reserve(h.size() / 2);
    for (size_t i = 0; i < h.size(); i += 2) {
        int v = 0;
        for (size_t k = 0; k < 2; k++) {
            const char c = h[i + k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else return false;
        }
        out += static_cast<char>(v);
    }
    return true;
}

// The syncs, S and Y, are neither name nor data calls, so they are never pending and no choice is
// made for them.
bool is_name_op(char k) { return k == 'C' || k == 'R' || k == 'L' || k == 'U' || k == 'M' || k == 'D'; }
bool is_data_op(char k) { return k == 'W' || k == 'T'; }

std::string op_text(const Op& o) {
    std::string t(1, o.kind);
    t += " " + o.path;
    if (o.kind == 'R' || o.kind == 'L') t += " -> " + o.to;
    if (o.kind == 'W') t += " at " + std::to_string(o.at) + ", " + std::to_string(o.bytes.size()) + " bytes";
    if (o.kind == 'T') t += " to " + std::to_string(o.at) + " bytes";
    return t;
}

} // namespace

// A path without a slash lies in ".", so a sync of the top folder has to be recorded under that
// name to cover it.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Reads one call or mark a line. A line that cannot be read is left out and added to error with
// its number, so a call's index counts the calls that were read, not the lines.
Record read_record(const std::string& text, std::string* error) {
    Record r;
    std::istringstream in(text);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        n++;
        if (line.empty()) continue;
        if (line.rfind("A ", 0) == 0) {
            // A mark holds the number of calls before it: one with 3 comes after calls 0 to 2, and
            // a cut at point 3 or later is after the mark.
            r.marks.emplace_back(r.ops.size(), line.substr(2));
            continue;
        }
        std::istringstream words(line);
        std::string kind, a, b, c;
        words >> kind >> a;
        Op o;
        o.kind = kind.size() == 1 ? kind[0] : 0;
        o.path = unescaped(a);
        bool ok = !a.empty() && std::string("CWTRLUMDSY").find(o.kind) != std::string::npos && o.kind;
        if (ok && (o.kind == 'R' || o.kind == 'L')) {
            ok = static_cast<bool>(words >> b);
            o.to = unescaped(b);
            // "-" on either side of a rename or link makes the line unread, since the replay needs
            // both names.
            ok = ok && o.path != "-" && o.to != "-";
        } else if (ok && o.kind == 'W') {
            ok = static_cast<bool>(words >> b >> c) && unhex(c, o.bytes);
            if (ok) o.at = std::stoull(b);
        } else if (ok && o.kind == 'T') {
            ok = static_cast<bool>(words >> b);
            if (ok) o.at = std::stoull(b);
        }
        if (ok) {
            r.ops.push_back(std::move(o));
        } else if (error) {
            *error += "line " + std::to_string(n) + " not read: " + line.substr(0, 200) + "\n";
        }
    }
    return r;
}

// The record without the calls that skip picks, each mark moved to its place among those left:
// with call 0 of three skipped, a mark at 2 comes to be at 1. The marks must be in rising order,
// as read_record gives them.
Record without(const Record& r, const std::function<bool(const Op&)>& skip) {
    Record out;
    size_t m = 0;
    for (size_t i = 0; i < r.ops.size(); i++) {
        // Marks go out before call i is judged, so a mark keeps its place even when the call after
        // it is skipped.
        for (; m < r.marks.size() && r.marks[m].first <= i; m++)
            out.marks.emplace_back(out.ops.size(), r.marks[m].second);
        if (!skip(r.ops[i])) out.ops.push_back(r.ops[i]);
    }
    for (; m < r.marks.size(); m++) out.marks.emplace_back(out.ops.size(), r.marks[m].second);
    return out;
}

// Adds the line that read_record takes for a mark. It is one write on a descriptor opened for
// appending, so it lands at the log's end at that moment, whoever else adds to the log. The text
// must hold no newline, or its rest would be read as a call.
bool mark(const std::string& log, const std::string& text) {
    const std::string line = "A " + text + "\n";
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}

// Both functions look in dir when they are called, not here: the file one while a Builder is made,
// the folder one at each replay. So dir must stay as it was before the recorded run for as long as
// the Builder is used.
Before folder_before(const std::string& dir) {
    Before b;
    b.file = [dir](const std::string& path, std::string& bytes) {
        const fs::path p = fs::path(dir) / path;
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) return false;
        std::ifstream f(p, std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        bytes = ss.str();
        return true;
    };
    b.folder = [dir](const std::string& path) {
        std::error_code ec;
        return fs::is_directory(fs::path(dir) / path, ec);
    };
    return b;
}

Builder::Builder(Record r, Before before) : r_(std::move(r)), before_(std::move(before)) {
    std::map<std::string, int> names;
    std::set<std::string> looked;
    int next = 0;
    // The id of the file now at path, or -1. A path is looked for in the earlier tree only once:
    // after an unlink or a rename away, a second look would bring the old file back under a name
    // that is gone.
    auto lookup = [&](const std::string& path) {
        auto it = names.find(path);
        if (it != names.end()) return it->second;
        if (looked.insert(path).second) {
            std::string bytes;
            if (before_.file && before_.file(path, bytes)) {
                const int id = next++;
                names[path] = id;
                first_[path] = id;
                start_[id] = std::move(bytes);
                return id;
            }
        }
        return -1;
    };
    inode_.assign(r_.ops.size(), -1);
    dirs_.resize(r_.ops.size());
    for (size_t i = 0; i < r_.ops.size(); i++) {
        const Op& o = r_.ops[i];
        switch (o.kind) {
        case 'C':
            // Marks the path as looked for, so that later calls on it mean the new file and never
            // one from the earlier tree.
            looked.insert(o.path);
            inode_[i] = next++;
            names[o.path] = inode_[i];
            files_.insert(o.path);
            dirs_[i] = {parent_of(o.path)};
            break;
        case 'W':
        case 'T':
        case 'S':
            inode_[i] = lookup(o.path);
            files_.insert(o.path);
            // The sync is kept under the file's id, so syncing a file after its rename also covers
            // the writes made under its old name.
            if (o.kind == 'S' && inode_[i] >= 0) file_syncs_[inode_[i]].push_back(i);
            break;
        case 'R':
        case 'L': {
            const int from = lookup(o.path);
            // Only loads the target's earlier file, its id unused here. Should the replay drop the
            // rename, that file must still be there with its old bytes.
            lookup(o.to);
            files_.insert(o.path);
            files_.insert(o.to);
            if (from >= 0) names[o.to] = from;
            else names.erase(o.to);
            if (o.kind == 'R') names.erase(o.path);
            // The new name is the target folder's: a name a power cut leaves
            // behind in the source folder too is found by nothing.
            dirs_[i] = {parent_of(o.to)};
            break;
        }
        case 'U':
            // Loads the file even though it is about to go, because an unlink that is lost leaves
            // it in the tree.
            lookup(o.path);
            files_.insert(o.path);
            names.erase(o.path);
            dirs_[i] = {parent_of(o.path)};
            break;
        case 'M':
        case 'D':
            folders_.insert(o.path);
            dirs_[i] = {parent_of(o.path)};
            break;
        case 'Y': folder_syncs_[o.path].push_back(i); break;
        default: break;
        }
    }
}

// Whether a cut at point is sure to find the call on disk: a sync of its file, or of its folder
// for a name, must come after the call and before point. For a write at 3 and a sync at 5, point 6
// gives true and point 5 false, as only calls 0 to 4 have run there.
bool Builder::durable(size_t call, size_t point) const {
    auto synced_between = [&](const std::vector<size_t>& syncs) {
        // The binary search relies on the syncs being in rising order, which the constructor's
        // single pass gives.
        auto it = std::upper_bound(syncs.begin(), syncs.end(), call);
        return it != syncs.end() && *it < point;
    };
    const Op& o = r_.ops[call];
    if (is_data_op(o.kind)) {
        auto it = file_syncs_.find(inode_[call]);
        return it != file_syncs_.end() && synced_between(it->second);
    }
    if (is_name_op(o.kind)) {
        for (const std::string& d : dirs_[call]) {
            auto it = folder_syncs_.find(d);
            if (it == folder_syncs_.end() || !synced_between(it->second)) return false;
        }
        return true;
    }
    return true;
}

std::string Builder::unit_of(size_t call) const {
    const Op& o = r_.ops[call];
    return is_name_op(o.kind) ? "folder " + dirs_[call].back() : "file " + o.path;
}

std::vector<size_t> Builder::pending(size_t point) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < point && i < r_.ops.size(); i++) {
        const Op& o = r_.ops[i];
        if (is_data_op(o.kind) && inode_[i] < 0) continue; // a file the record never knew
        if ((is_data_op(o.kind) || is_name_op(o.kind)) && !durable(i, point)) out.push_back(i);
    }
    return out;
}

// Replays calls 0 to point - 1 from the earlier tree. A durable call is always applied; choose is
// asked about the others in rising order, so choices drawn from a seeded generator come out the
// same each time.
State Builder::at(size_t point, const std::function<Choice(size_t call)>& choose) const {
    State s;
    s.point = std::min(point, r_.ops.size());
    std::set<size_t> open;
    for (size_t i : pending(s.point)) open.insert(i);
    std::map<std::string, int> names = first_;
    std::map<int, std::string> bytes = start_;
    std::set<std::string> folders;
    // Only folders the record makes or removes are followed; write_state leaves the rest as the
    // copied tree has them.
    for (const std::string& f : folders_)
        if (before_.folder && before_.folder(f)) folders.insert(f);
    std::set<std::string> broken; // folders whose earlier name was dropped
    for (size_t i = 0; i < s.point; i++) {
        const Op& o = r_.ops[i];
        Choice c;
        if (open.count(i)) {
            // Names in one folder are lost from the end backwards: once one is dropped, each later
            // pending one there goes too, without asking choose. No later one can be durable,
            // since the folder sync that covered it would have covered the earlier one as well.
            const bool chained = is_name_op(o.kind) && broken.count(dirs_[i].back());
            c = chained ? Choice{Choice::drop, 0} : choose(i);
            // A cut means something only for a write that loses at least one byte; any other is
            // taken as kept whole.
            if (c.what == Choice::cut && (o.kind != 'W' || c.kept >= o.bytes.size())) c.what = Choice::keep;
            if (c.what == Choice::drop && is_name_op(o.kind)) broken.insert(dirs_[i].back());
            s.choices[i] = c;
            if (c.what == Choice::drop) continue;
        }
        switch (o.kind) {
        case 'C':
            names[o.path] = inode_[i];
            bytes[inode_[i]].clear();
            break;
        case 'W': {
            if (inode_[i] < 0) break;
            std::string& b = bytes[inode_[i]];
            const size_t n = c.what == Choice::cut ? c.kept : o.bytes.size();
            // A write past the end fills the gap with zeros. With a lost write of bytes 0 to 4095
            // and a kept one of 100 bytes at 4096, the file is 4196 bytes long and its first 4096
            // are zero.
            if (b.size() < o.at + n) b.resize(o.at + n, '\0');
            b.replace(o.at, n, o.bytes, 0, n);
            break;
        }
        case 'T':
            if (inode_[i] >= 0) bytes[inode_[i]].resize(o.at, '\0');
            break;
        case 'R':
        case 'L': {
            auto it = names.find(o.path);
            // The source has no name when its creation was dropped, so the rename does nothing and
            // the target keeps its old file.
            if (it == names.end()) break;
            names[o.to] = it->second;
            if (o.kind == 'R') names.erase(o.path);
            break;
        }
        case 'U': names.erase(o.path); break;
        case 'M': folders.insert(o.path); break;
        case 'D': folders.erase(o.path); break;
        default: break;
        }
    }
    // Content goes out by name, so a file whose creation was lost leaves nothing, even if its
    // writes were kept. Two linked names each get the same bytes.
    for (const auto& [path, id] : names)
        if (files_.count(path)) s.files[path] = bytes[id];
    s.folders = folders;
    return s;
}

// Tells trees apart by names, sizes and hashes of the content. Point and choices are left out on
// purpose: different cuts that leave the same tree get the same key, and states keeps one of them.
std::string State::key() const {
    std::string k;
    for (const auto& [p, b] : files) k += p + '\0' + std::to_string(std::hash<std::string>{}(b)) + '\0' +
                                          std::to_string(b.size()) + '\n';
    k += '\1';
    for (const std::string& f : folders) k += f + '\n';
    return k;
}

std::string State::describe(const Record& r) const {
    std::ostringstream out;
    out << "power cut after call " << point << " of " << r.ops.size();
    if (!kind.empty()) out << " (" << kind << ")";
    // Walks backwards to find the last mark the cut comes after, the latest thing the program had
    // reported by then.
    for (auto it = r.marks.rbegin(); it != r.marks.rend(); ++it)
        if (it->first <= point) {
            out << ", after the mark \"" << it->second << "\"";
            break;
        }
    size_t kept = 0;
    std::string lines;
    for (auto it = choices.begin(); it != choices.end();) {
        const size_t first = it->first;
        const Choice c = it->second;
        if (c.what == Choice::keep) {
            kept++;
            ++it;
            continue;
        }
        const Op& o = r.ops[first];
        size_t last = first, n = 1;
        auto run = std::next(it);
        // Lost writes of one file in a row read as one line.
        while (c.what == Choice::drop && run != choices.end() && run->second.what == Choice::drop &&
               r.ops[run->first].kind == o.kind && r.ops[run->first].path == o.path && o.kind == 'W') {
            // The run goes over pending calls only, so the span can be wider than the count: lost
            // writes 3, 4 and 7 with a sync of another file at 5 read as "#3..#7 3 writes".
            last = run->first;
            n++;
            ++run;
        }
        lines += "\n  #" + std::to_string(first);
        if (n > 1) lines += "..#" + std::to_string(last) + " " + std::to_string(n) + " writes of " + o.path + ": lost";
        else lines += " " + op_text(o) +
                      (c.what == Choice::drop ? ": lost" : ": cut to " + std::to_string(c.kept) + " bytes");
        it = run;
    }
    out << "; of " << choices.size() << " calls not durable there, " << kept << " kept"
        << (lines.empty() ? "" : ", these not:") << lines;
    return out.str();
}

// Gives at most limit different trees, the ones at the marks and at the record's end first, so a
// small limit still covers those. The same record, earlier tree, seed and limit give the same
// list.
std::vector<State> Builder::states(uint64_t seed, size_t limit) const {
    std::vector<State> out;
    std::map<std::string, size_t> seen;
    auto marks_before = [&](size_t point) {
        size_t n = 0;
        for (const auto& m : r_.marks) n += m.first <= point;
        return n;
    };
    // A tree met again counts once, at its latest point: that one asks the most of it.
    auto add = [&](State s) {
        // A full list still takes a tree it already holds, as that adds nothing but may move the
        // entry to a point after more marks.
        if (out.size() >= limit && !seen.count(s.key())) return;
        auto it = seen.find(s.key());
        if (it == seen.end()) {
            seen[s.key()] = out.size();
            out.push_back(std::move(s));
        } else if (marks_before(s.point) > marks_before(out[it->second].point)) {
            out[it->second] = std::move(s);
        }
    };
    const auto drop_all = [](size_t) { return Choice{Choice::drop, 0}; };
    const auto keep_all = [](size_t) { return Choice{Choice::keep, 0}; };
    auto add_as = [&](State st, const char* kind) {
        st.kind = kind;
        add(std::move(st));
    };
    std::vector<size_t> marks;
    for (const auto& m : r_.marks) marks.push_back(m.first);
    marks.push_back(r_.ops.size());
    // The harshest cut at each mark: only what was synced by then is left.
    for (size_t p : marks) add_as(at(p, drop_all), "all not durable lost");
    for (size_t p : marks) add_as(at(p, keep_all), "all kept");
    // Then syncs in an order of the seed, up to half of what is left, and
    // random points with random choices.
    std::mt19937_64 rng(seed);
    std::vector<size_t> syncs;
    for (size_t i = 0; i < r_.ops.size(); i++)
        if (r_.ops[i].kind == 'S' || r_.ops[i].kind == 'Y') syncs.push_back(i);
    std::shuffle(syncs.begin(), syncs.end(), rng);
    // With 21 states and a limit of 100, this stops at 21 + 80 / 2 = 61, which leaves the rest for
    // the random points.
    const size_t sync_end = out.size() + (limit > out.size() ? (limit - out.size() + 1) / 2 : 0);
    for (size_t p : syncs) {
        if (out.size() >= sync_end) break;
        // The replay stops before call p, so the sync itself has not run and what it would have
        // covered is still lost.
        add_as(at(p, drop_all), "all not durable lost, before a sync");
    }
    // The bound on tries ends the loop when the record has fewer different trees than limit, since
    // a tree met again does not lengthen the list.
    for (size_t tries = 0; out.size() < limit && tries < limit * 20 && !r_.ops.empty(); tries++) {
        const size_t p = std::uniform_int_distribution<size_t>(1, r_.ops.size())(rng);
        add_as(at(p,
                  [&](size_t call) {
                      // For a write of two bytes or more, one roll in ten cuts it, four keep it
                      // and five drop it; other calls are kept or dropped evenly.
                      const unsigned roll = std::uniform_int_distribution<unsigned>(0, 9)(rng);
                      const Op& o = r_.ops[call];
                      if (roll == 0 && o.kind == 'W' && o.bytes.size() > 1)
                          return Choice{Choice::cut,
                                        std::uniform_int_distribution<size_t>(1, o.bytes.size() - 1)(rng)};
                      return Choice{roll < 5 ? Choice::keep : Choice::drop, 0};
                  }),
               "sampled");
    }
    return out;
}

// Lays the state s of b out in into, which is emptied first. before must be the same earlier tree
// that b was made from: what the record never touched comes from that copy, the rest from s.
bool write_state(const Builder& b, const State& s, const std::string& before, const std::string& into,
                 std::string* error) {
    std::error_code ec;
    fs::remove_all(into, ec);
    fs::create_directories(into, ec);
    fs::copy(before, into, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        if (error) *error = "copy of " + before + " failed: " + ec.message();
        return false;
    }
    const fs::path root(into);
    // Takes away every file the record touched, so one that the state lacks does not stay behind
    // from the copy; those it has are written again below.
    for (const std::string& f : b.touched_files()) fs::remove(root / f, ec);
    for (auto it = b.touched_folders().rbegin(); it != b.touched_folders().rend(); ++it)
        if (!s.folders.count(*it)) fs::remove_all(root / *it, ec);
    // The set is sorted, so "a" is made before "a/b". A folder whose parent was lost is passed
    // over.
    for (const std::string& f : s.folders)
        if (fs::is_directory(root / parent_of(f), ec)) fs::create_directory(root / f, ec);
    for (const auto& [path, bytes] : s.files) {
        // A name in a folder that is not there went with the folder.
        if (!fs::is_directory(root / parent_of(path), ec)) continue;
        std::ofstream out(root / path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            if (error) *error = "cannot write " + (root / path).string();
            return false;
        }
    }
    return true;
}

// The seed comes from the clock unless the variable gives one; an empty value counts as none.
uint64_t seed_for_run() {
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* given = getenv("KESTRUM_CRASH_SEED"); given && *given) seed = std::strtoull(given, nullptr, 10);
    printf("crash states seed %llu (KESTRUM_CRASH_SEED=%llu replays it)\n", static_cast<unsigned long long>(seed),
           static_cast<unsigned long long>(seed));
    // Flushed at once, so the seed is already out if the test is later killed or crashes.
    fflush(stdout);
    return seed;
}

} // namespace ktest::crash
