// The settings-file writer, round trip: kestrumsvr.ini made of the input and
// loaded, values changed, the file rewritten from the current values and
// loaded again. Every setting must read back as it was before the save or as
// it was changed to (so no line joined another), and a refused save must
// leave the file as it was.
//   input: the old file, then optionally "\n@@\n" and change lines
//   "NAME VALUE"; a value "*COUNT:C" stands for COUNT copies of C.
#include "support.h"

#include "cmd_ini_save.h"
#include "ini.h"
#include "lib_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every save makes two files and renames them: in memory (/dev/shm) when
// the machine has it, else in the run's data folder. Gone with the process.
struct Folder {
    std::string path;
    Folder() {
        char shm[] = "/dev/shm/kestrum-fuzz-ini-XXXXXX";
        path = std::filesystem::is_directory("/dev/shm") && mkdtemp(shm) ? std::string(shm) : fuzz::data_dir();
        std::filesystem::create_directories(path + "/work");
    }
    ~Folder() {
        std::error_code ec;
        if (path.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(path, ec);
    }
};

const std::string& folder() {
    static Folder f;
    return f.path;
}

// Settings the run lays over every load.
bool overridden(const char* name) { return !strcmp(name, "path") || !strcmp(name, "log_info"); }

// The run's own folder stays the data root whatever the file says.
void load(const std::string& file) {
    ini_reset_defaults();
    ini_setini(file.c_str());
    ini_set_override("path", folder().c_str());
    // The writer logs every line it writes: not into this run's logs.
    ini_set_override("log_info", "off 1MB 2 flush");
    ini_load();
}

struct snapshot {
    // By row: a copy of the value, unless it is the table's own default text
    // (which stays where it is); "" for section and multi-value rows.
    std::vector<std::string> single;
    std::vector<char> is_default;
    std::vector<int> truth;
    std::vector<std::vector<std::string>> multi;
    const char* value(int row) const { return is_default[row] ? ini_table[row].def : single[row].c_str(); }
    // Whether some value, with the changes, could not be written as a line
    // that reads back whole. A default that could not would make the save
    // refuse, which is a finding of its own.
    bool unwritable(const std::map<int, std::string>& changed) const {
        for (int i = 0; ini_table[i].name; i++) {
            auto c = changed.find(i);
            if ((c != changed.end() || !is_default[i]) &&
                !cmd_ini_line_fault(ini_table[i].name, c != changed.end() ? c->second.c_str() : value(i)).empty())
                return true;
            for (const std::string& v : multi[i])
                if (!cmd_ini_line_fault(ini_table[i].name, v.c_str()).empty()) return true;
        }
        return false;
    }
};

snapshot take() {
    snapshot s;
    int rows = 0;
    while (ini_table[rows].name) rows++;
    s.single.resize(rows);
    s.is_default.resize(rows);
    s.truth.resize(rows);
    s.multi.resize(rows);
    for (int i = 0; i < rows; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_MULTI)
            for (int k = 0; k < ini_multi_count(r.num); k++) s.multi[i].emplace_back(ini_get_multi(r.num, k));
        if (r.type != INI_T_MULTI && r.type != INI_T_SEPARATOR) {
            const char* v = ini_get_by_index(i);
            s.is_default[i] = v == r.def;
            if (v != r.def) s.single[i] = v;
        }
        s.truth[i] = ini_true_by_index(i);
    }
    return s;
}

// The value as the reader gives it back: blanks before it and line-end
// characters and blanks after it go.
std::string as_read(std::string v) {
    size_t b = v.find_first_not_of(" \t");
    v = b == std::string::npos ? "" : v.substr(b);
    while (!v.empty() && strchr(" \t\r\n", v.back())) v.pop_back();
    return v;
}

std::string expand(const std::string& v) {
    if (v.size() < 4 || v[0] != '*') return v;
    size_t colon = v.find(':');
    if (colon == std::string::npos || colon + 2 != v.size()) return v;
    long n = strtol(v.c_str() + 1, nullptr, 10);
    if (n < 0 || n > 7000) return v;
    return std::string(static_cast<size_t>(n), v.back());
}

[[noreturn]] void finding(const char* what, const char* name, const std::string& want, const std::string& got) {
    fprintf(stderr, "finding: %s\nsetting %s\nwanted [%.200s] (%zu)\ngot [%.200s] (%zu)\n", what, name, want.c_str(),
            want.size(), got.c_str(), got.size());
    std::error_code ec;
    if (folder().rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(folder(), ec); // abort runs no destructors
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        lib_file_new::set_sync(false); // the files go with the run
        return true;
    }();
    (void)quiet;
    fuzz::data_dir();
    const std::string file = folder() + "/kestrumsvr.ini";
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string old = input, changes;
    if (size_t at = input.rfind("\n@@\n"); at != std::string::npos) {
        old = input.substr(0, at + 1);
        changes = input.substr(at + 4);
    }
    fuzz::write_bytes(file, reinterpret_cast<const uint8_t*>(old.data()), old.size());
    load(file);
    snapshot before = take();

    // Changes to single-value settings whose text the reader takes as it is.
    std::map<int, std::string> changed; // row -> value as written
    std::istringstream lines(changes);
    for (std::string l; std::getline(lines, l);) {
        size_t blank = l.find(' ');
        if (blank == std::string::npos) continue;
        // As a form or the command file hands a value over: up to a NUL.
        const std::string name = l.substr(0, blank), value = expand(l.substr(blank + 1)).c_str();
        int row = -1;
        for (int i = 0; ini_table[i].name; i++)
            if (name == ini_table[i].name) row = i;
        if (row < 0) continue;
        const ini& r = ini_table[row];
        if (r.type != INI_T_TEXT && r.type != INI_T_PASSWORD) continue;
        if (overridden(r.name) || as_read(value) != value) continue;
        if (!ini_set_by_name(name.c_str(), value.c_str())) abort();
        changed[row] = value;
    }
    const bool refused_value = before.unwritable(changed);

    char msg[5000] = "";
    const int saved = cmd_ini_save(msg, 0);
    if (!saved) {
        if (!refused_value) finding("a save was refused without cause", msg, "", "");
        if (file_text(file) != old) finding("a refused save changed the file", msg, "", "");
    } else {
        if (refused_value) finding("a value that cannot be read back was saved", "", "", "");
        load(file);
        // Each value as read back, against the one it was saved from.
        for (int i = 0; ini_table[i].name; i++) {
            const ini& r = ini_table[i];
            if (r.type == INI_T_SEPARATOR || overridden(r.name)) continue;
            if (r.type == INI_T_MULTI) {
                const std::vector<std::string>& was = before.multi[i];
                bool same = ini_multi_count(r.num) == static_cast<int>(was.size());
                for (size_t k = 0; same && k < was.size(); k++) same = was[k] == ini_get_multi(r.num, static_cast<int>(k));
                if (!same) finding("a multi-value setting changed", r.name, "", "");
                continue;
            }
            const char* got = ini_get_by_index(i);
            // Booleans may be written as true or false: their reading counts.
            if (r.type == INI_T_BOOL) {
                if (ini_true_by_index(i) != before.truth[i])
                    finding("a Boolean read back otherwise", r.name, before.value(i), got);
                continue;
            }
            auto c = changed.find(i);
            const char* want = c != changed.end() ? c->second.c_str() : before.value(i);
            if (strcmp(want, got) != 0) finding("a setting read back otherwise", r.name, want, got);
        }
    }
    // The next input's load starts from the defaults again, and what this
    // one's values took is given back now, so that the run's own counts of
    // allocations meet and no leak search is started for nothing.
    ini_reset_defaults();
    return 0;
}
