// The server's folders as layers. Every folder is on the include path, so
// the build cannot refuse an include that runs back up; this test reads the
// include lines of every module and holds the order instead: core at the
// bottom knows no other folder, net stands on core, and the services above
// them call one another. An include that climbs is either in the table of
// kept crossings, with what it is for, or a failure naming the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

struct layer {
    std::vector<std::string> folders;
    bool open; // its folders may include one another
};

// From the bottom: a folder may include its own headers and those of every
// layer below its own.
const std::vector<layer> LAYERS = {
    {{"core"}, false},
    {{"net", "sfx"}, false},
    // The services and their commands: a discussion command tells presence,
    // a message goes out by mail or federation, the administration reaches
    // every store. They are one layer until an order among them is drawn.
    {{"admin", "groupcmd", "groups", "jabber", "lang", "links", "mail", "msg", "presence", "proc", "usercmd",
      "users", "web"},
     true},
};

struct crossing {
    const char* folder; // the folder whose files include
    const char* header; // folder/name of the header above it
    const char* reason;
};

const std::vector<crossing> KEPT = {
    {"core", "lang/lang.h",
     "the words core's texts show people (units of sizes and times, priorities, dates and month names) are "
     "translated; the lookup itself (lang.cpp, lang_date.cpp) stands on core alone, but lang's builders of "
     "the language files read the stores above"},
    {"core", "proc/mivra.h",
     "the product's name and version in the settings file's notes and the crash report, the build line and "
     "start time in the crash report, and the allocator's failure noted for the process"},
    {"core", "proc/svclib.h",
     "an allocation that cannot be met takes the process's crash path (dump, did.crash, children ended)"},
    {"net", "lang/lang.h",
     "texts a person reads from the channel layer: unknown addresses, browser names, no reply from a server"},
    {"net", "web/cmd.h",
     "a complete request goes to the command dispatch; the busy and refused pages; a parked command "
     "answered at its deadline"},
    {"net", "links/slave.h", "a complete federation record goes to the master's or the slave's reader"},
    {"net", "web/tpl.h", "the too-large page, sent as the request is cut off, names the limits it broke"},
};

struct include_line {
    std::string file; // folder/name of the including file
    int line;
    std::string folder;      // of the including file
    std::string header;      // folder/name of the header it names
    std::string header_root; // that header's folder
};

// The name of a line's #include "name", else empty.
std::string quoted_include(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// The quoted includes of every file in the folders under root, each resolved
// to the folder holding that name (the file's own folder first). Names no
// folder holds (system or generated headers) are left out; names two folders
// hold are listed in ambiguous.
std::vector<include_line> read_includes(const fs::path& root, const std::vector<std::string>& folders,
                                        std::vector<std::string>* ambiguous) {
    std::map<std::string, std::vector<std::string>> holders;
    for (const auto& f : folders)
        for (const auto& e : fs::directory_iterator(root / f))
            if (e.is_regular_file()) holders[e.path().filename().string()].push_back(f);
    for (const auto& [name, in] : holders)
        if (in.size() > 1 && (name.ends_with(".h") || name.ends_with(".hpp"))) ambiguous->push_back(name);
    std::vector<include_line> out;
    for (const auto& f : folders) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(root / f))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& p : files) {
            std::ifstream in(p);
            std::string text;
            for (int n = 1; std::getline(in, text); n++) {
                const std::string name = quoted_include(text);
                if (name.empty()) continue;
                std::string at;
                if (name.find('/') == std::string::npos && fs::exists(root / f / name)) at = f;
                else if (auto h = holders.find(fs::path(name).filename().string()); h != holders.end())
                    at = h->second.front();
                else continue;
                out.push_back({f + "/" + p.filename().string(), n, f, at + "/" + fs::path(name).filename().string(),
                               at});
            }
        }
    }
    return out;
}

int layer_of(const std::string& folder) {
    for (size_t i = 0; i < LAYERS.size(); i++)
        for (const auto& f : LAYERS[i].folders)
            if (f == folder) return static_cast<int>(i);
    return -1;
}

bool allowed(const std::string& from, const std::string& to) {
    if (from == to) return true;
    const int a = layer_of(from), b = layer_of(to);
    return b < a || (a == b && LAYERS[a].open);
}

// Every include that climbs and is not a kept crossing, as "file:line names header";
// used receives the kept crossings met.
std::vector<std::string> climbs(const std::vector<include_line>& lines, std::set<std::string>* used) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (allowed(l.folder, l.header_root)) continue;
        const auto k = std::find_if(KEPT.begin(), KEPT.end(),
                                    [&](const crossing& c) { return l.folder == c.folder && l.header == c.header; });
        if (k != KEPT.end()) {
            used->insert(std::string(k->folder) + " " + k->header);
            continue;
        }
        out.push_back(l.file + ":" + std::to_string(l.line) + " includes " + l.header);
    }
    return out;
}

std::vector<std::string> server_folders(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory() && e.path().filename() != "tests") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Layers, EveryIncludeGoesDownOrIsAKeptCrossing) {
    const fs::path root = fs::path(ktest::source_dir()) / "server";
    const auto folders = server_folders(root);
    for (const auto& f : folders) EXPECT_NE(layer_of(f), -1) << "server/" << f << " has no layer in LAYERS";
    std::vector<std::string> ambiguous;
    const auto lines = read_includes(root, folders, &ambiguous);
    EXPECT_GT(lines.size(), 1000u) << "the include lines were not read from " << root;
    EXPECT_TRUE(ambiguous.empty()) << "headers of one name in two folders: " << testing::PrintToString(ambiguous);
    std::set<std::string> used;
    const auto bad = climbs(lines, &used);
    EXPECT_TRUE(bad.empty()) << "includes that climb a layer: move the code down, or let the upper layer "
                                "set a hook; only a crossing with its reason goes in KEPT:\n"
                             << testing::PrintToString(bad);
    for (const auto& k : KEPT)
        EXPECT_TRUE(used.count(std::string(k.folder) + " " + k.header))
            << k.folder << " no longer includes " << k.header << ": remove its row from KEPT";
}

// The checker itself, on small trees: what it must refuse and what it lets pass.
TEST(Layers, ACheckerOfASmallTreeNamesEachClimb) {
    struct {
        const char* name;
        std::map<std::string, std::string> files; // folder/name -> text
        std::vector<std::string> climbs;
    } cases[] = {
        {"core including a header of web",
         {{"core/a.cpp", "#include \"a.h\"\n#include \"cmd.h\"\n"}, {"core/a.h", ""}, {"web/cmd.h", ""}},
         {"core/a.cpp:2 includes web/cmd.h"}},
        {"net including a header of users, spaced and by a path",
         {{"net/b.cpp", "// #include \"uinfo.h\" in a comment is no include\n  #  include \"../users/uinfo.h\"\n"},
          {"users/uinfo.h", ""}},
         {"net/b.cpp:2 includes users/uinfo.h"}},
        {"net and sfx share a layer that is not open", {{"sfx/s.cpp", "#include \"chan.h\"\n"}, {"net/chan.h", ""}},
         {"sfx/s.cpp:1 includes net/chan.h"}},
        {"a kept crossing, downward includes and an open layer",
         {{"core/t.cpp", "#include \"lang.h\"\n#include <string>\n#include \"generated.h\"\n"},
          {"lang/lang.h", "#include \"t.h\"\n"},
          {"core/t.h", ""},
          {"web/w.cpp", "#include \"user.h\"\n#include \"chan.h\"\n"},
          {"users/user.h", "#include \"cmd.h\"\n"},
          {"web/cmd.h", ""},
          {"net/chan.h", "#include \"t.h\"\n"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ktest::TempDir dir;
        for (const auto& [path, text] : c.files) {
            fs::create_directories(fs::path(dir.path()) / fs::path(path).parent_path());
            ASSERT_TRUE(ktest::write_file(dir.path() + "/" + path, text));
        }
        std::vector<std::string> ambiguous;
        std::set<std::string> used;
        const auto got = climbs(read_includes(dir.path(), server_folders(dir.path()), &ambiguous), &used);
        EXPECT_EQ(got, c.climbs);
        EXPECT_TRUE(ambiguous.empty());
    }
}
