// The README and the guides against the program: every shell block marked
// runnable runs against a real kestrumsvr on a scratch data folder, and every
// setting they name is in the settings table with the default they give.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

// The marker line a runnable block follows, and the fence it opens with.
const char* const runnable_marker = "<!-- doctest -->";

struct Block {
    std::string file;
    int line = 0; // of the opening fence
    std::string text;
};

struct Doc {
    std::string name; // relative to the checkout
    std::vector<std::string> lines;
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// README.md and docs/*.md, in name order.
std::vector<Doc> docs() {
    std::vector<std::string> names{"README.md"};
    const std::string folder = ktest::source_dir() + "/docs";
    std::vector<std::string> guides;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".md") == 0) guides.push_back("docs/" + n);
        }
        closedir(d);
    }
    std::sort(guides.begin(), guides.end());
    names.insert(names.end(), guides.begin(), guides.end());
    std::vector<Doc> out;
    for (const auto& n : names) out.push_back({n, split_lines(ktest::read_file(ktest::source_dir() + "/" + n))});
    return out;
}

std::vector<Block> runnable_blocks(const Doc& doc) {
    std::vector<Block> out;
    const auto& l = doc.lines;
    for (size_t i = 0; i + 1 < l.size(); i++) {
        if (l[i] != runnable_marker) continue;
        Block b{doc.name, static_cast<int>(i + 2), ""};
        EXPECT_EQ(l[i + 1], "```sh") << doc.name << ":" << i + 1 << ": the marker must precede a ```sh block";
        size_t k = i + 2;
        for (; k < l.size() && l[k] != "```"; k++) b.text += l[k] + "\n";
        EXPECT_LT(k, l.size()) << doc.name << ":" << b.line << ": the block is not closed";
        out.push_back(b);
        i = k;
    }
    return out;
}

std::string unescape(std::string s) {
    const std::pair<const char*, const char*> map[] = {{"&nbsp;", ""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                       {"&amp;", "&"}};
    for (const auto& [from, to] : map)
        for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, strlen(from), to);
    return s;
}

// Name to default, from the settings documentation the server writes.
std::map<std::string, std::string> settings_table() {
    ktest::TempDir d;
    ktest::RunOptions o;
    o.cwd = d.path();
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-inidocs"}, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = split_lines(ktest::read_file(d.file("inidocs.htm")));
    std::map<std::string, std::string> table;
    const std::regex cell(R"(^ *<td>(.*)</td>$)");
    for (size_t i = 0; i + 3 < lines.size(); i++) {
        if (lines[i] != "  <tr>") continue;
        std::smatch name, def;
        if (std::regex_match(lines[i + 1], name, cell) && std::regex_match(lines[i + 3], def, cell))
            table[unescape(name[1])] = unescape(def[1]);
    }
    return table;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The cells of a table row "| a | b |".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string inner = trim(row);
    if (inner.size() < 2 || inner.front() != '|' || inner.back() != '|') return out;
    inner = inner.substr(1, inner.size() - 2);
    std::istringstream in(inner);
    for (std::string c; std::getline(in, c, '|');) out.push_back(trim(c));
    return out;
}

// A cell's value: `text` as it stands, "(empty)" as empty.
std::string cell_value(const std::string& c) {
    if (c == "(empty)") return "";
    if (c.size() >= 2 && c.front() == '`' && c.back() == '`') return c.substr(1, c.size() - 2);
    return c;
}

// A block's place, for failure messages.
std::string where(const Block& b) { return b.file + ":" + std::to_string(b.line); }

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

int ssl_port_of(const std::string& ini) {
    std::smatch m;
    const std::string text = ktest::read_file(ini);
    static const std::regex line(R"((^|\n)ssl_port ([0-9]+))");
    return std::regex_search(text, m, line) ? std::stoi(m[2]) : 0;
}

} // namespace

// The commands CI and newcomers look for are shown as they stand.
TEST(Guides, ReadmeShowsTheTwoCommands) {
    const std::string readme = ktest::read_file(ktest::source_dir() + "/README.md");
    for (const char* c : {"scripts/run", "scripts/test", "scripts/client", "kestrumsvr -stop"})
        EXPECT_NE(readme.find(c), std::string::npos) << c;
}

// Every shell block of the README and the guides says whether the doc test
// runs it: "<!-- doctest -->" (here, against a scratch server), "<!-- doctest
// root -->" (install.md, as root on a machine of its own, by the install
// test) or "<!-- no doctest: WHY -->"; and no code is left as an indented
// block, which would escape both. Other fences name their language (ini).
TEST(Guides, EveryShellBlockSaysWhetherItRuns) {
    const std::regex why(R"(^<!-- no doctest: \S.* -->$)");
    int blocks = 0;
    for (const auto& doc : docs()) {
        bool fenced = false;
        for (size_t i = 0; i < doc.lines.size(); i++) {
            const std::string& l = doc.lines[i];
            const std::string place = doc.name + ":" + std::to_string(i + 1);
            const std::string t = trim(l);
            if (t.rfind("```", 0) == 0) {
                if (!fenced) {
                    EXPECT_NE(t, "```") << place << ": a fence names its language (sh, ini)";
                    if (t == "```sh") {
                        const std::string before = i > 0 ? trim(doc.lines[i - 1]) : "";
                        EXPECT_TRUE(before == runnable_marker || before == "<!-- doctest root -->" ||
                                    std::regex_match(before, why))
                            << place << ": a shell block follows \"" << runnable_marker
                            << "\" or \"<!-- no doctest: WHY -->\"";
                        blocks++;
                    }
                }
                fenced = !fenced;
                continue;
            }
            if (!fenced && l.rfind("    ", 0) == 0 && i > 0 && trim(doc.lines[i - 1]).empty())
                ADD_FAILURE() << place << ": an indented code block; fence it as ```sh or ```ini";
        }
        EXPECT_FALSE(fenced) << doc.name << ": a fence is not closed";
    }
    EXPECT_GT(blocks, 10);
}

// Every setting a table "| Setting | Default |" lists exists with that default,
// and every name written as "setting `name`" exists.
TEST(Guides, SettingsAreTheServersOwn) {
    const auto table = settings_table();
    ASSERT_GT(table.size(), 300u) << "the settings documentation was not read";
    ASSERT_EQ(table.count("max_chans_per_ip"), 1u);
    const std::regex named(R"([Ss]ettings? `([a-z][a-z0-9_]*)`)");
    int checked = 0;
    for (const auto& doc : docs()) {
        bool in_table = false;
        for (size_t i = 0; i < doc.lines.size(); i++) {
            const std::string& l = doc.lines[i];
            const std::string place = doc.name + ":" + std::to_string(i + 1);
            auto c = cells(l);
            if (c.size() >= 2 && c[0] == "Setting" && c[1] == "Default") {
                in_table = true;
                continue;
            }
            if (c.empty()) in_table = false;
            if (in_table && c.size() >= 2 && c[0].rfind("---", 0) != 0) {
                const std::string name = cell_value(c[0]);
                auto it = table.find(name);
                if (it == table.end()) {
                    ADD_FAILURE() << place << ": no setting " << name;
                    continue;
                }
                EXPECT_EQ(cell_value(c[1]), it->second) << place << ": the default of " << name;
                checked++;
            }
            for (std::sregex_iterator m(l.begin(), l.end(), named), end; m != end; ++m) {
                EXPECT_EQ(table.count((*m)[1]), 1u) << place << ": no setting " << (*m)[1];
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 20) << "the guides name too few settings for the check to mean much";
}

// Each document's runnable blocks, in order, against one server of its own:
// the checkout's build/bin and data are the build's programs and the
// scratch data folder, and the default ports 8132 and 8133 the server's.
TEST(Guides, RunnableBlocksRun) {
    int ran = 0;
    for (const auto& doc : docs()) {
        const auto blocks = runnable_blocks(doc);
        if (blocks.empty()) continue;
        ktest::ServerRun server;
        ASSERT_TRUE(server.start("languages English\n")) << server.proc.out();
        const int ssl_port = ssl_port_of(server.dir.file("kestrumsvr.ini"));
        ASSERT_GT(ssl_port, 0);
        ktest::TempDir checkout;
        ASSERT_EQ(mkdir(checkout.file("build").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(checkout.file("home").c_str(), 0700), 0);
        ASSERT_EQ(symlink(ktest::bin_dir().c_str(), checkout.file("build/bin").c_str()), 0);
        ASSERT_EQ(symlink(server.dir.path().c_str(), checkout.file("data").c_str()), 0);
        ktest::RunOptions o;
        o.cwd = checkout.path();
        o.env = {{"HOME", checkout.file("home")},
                 {"XDG_DATA_HOME", checkout.file("home")},
                 {"XDG_CONFIG_HOME", checkout.file("home")}};
        o.timeout = std::chrono::seconds(30);
        for (const auto& b : blocks) {
            std::string text = b.text;
            replace_all(text, "8132", std::to_string(server.port));
            replace_all(text, "8133", std::to_string(ssl_port));
            auto r = ktest::run_program({"/bin/bash", "-euo", "pipefail", "-c", text}, o);
            EXPECT_FALSE(r.timed_out) << where(b) << " did not end within 30 s";
            EXPECT_EQ(r.status, 0) << where(b) << ":\n" << text << "--- output:\n" << r.out << r.err;
            ran++;
        }
    }
    EXPECT_GE(ran, 2);
}

// The README's bench table is what scripts/bench-table writes from bench/figures.
TEST(BenchTable, TheReadmeTableIsTheFiguresFiles) {
    auto r = ktest::run_program({ktest::source_dir() + "/scripts/bench-table", "--check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A bench's saved output recorded into a copy of the figures and the README:
// the row takes the figures of its line with the commit and the date; a
// refused recording changes neither file.
TEST(BenchTable, ARunIsRecordedWithItsCommitAndDate) {
    ASSERT_EQ(ktest::missing_tools({"git", "python3"}), "");
    ktest::TempDir d;
    const std::string figures = d.file("figures"), readme = d.file("README.md");
    // Figures of its own, so that the rows measured for the README change nothing here.
    ASSERT_TRUE(ktest::write_file(
        figures, "# a comment line stays\n"
                 "http-static | bench/http | keep-alive: static file | static 2.7 KB page, keep-alive, requests/s | "
                 "110k | lighttpd 164k | 0.65 | 2ffd50c7 | 2026-12-29\n"
                 "http-template | bench/http | keep-alive: template page | template page, keep-alive, requests/s | "
                 "62k | lighttpd 162k (same bytes, static) | 0.38 | 2ffd50c7 | 2026-12-29\n"
                 "im-200 | bench/im | | 200 pairs | 3,000 msgs/s | prosody 700 msgs/s | 4.3x the rate | 2ffd50c7 | "
                 "2026-12-29\n"
                 "fresh | bench/hosts | | a row never run | | the same at home | | | \n"));
    ASSERT_TRUE(ktest::write_file(readme, "# Kestrum\n\n<!-- bench table: scripts/bench-table writes it from "
                                          "bench/figures -->\n<!-- end of bench table -->\n\nAfter the table.\n"));
    ASSERT_TRUE(ktest::write_file(d.file("http.txt"),
                                  "requests/s (wrk -c 64 -t 2 -d 3s, 5 rounds)   kestrumsvr     lighttpd    ratio\n"
                                  "keep-alive: static file                          171234.5     180000.2     0.95\n"
                                  "keep-alive: template page                        150000.0     175000.0     0.86\n"));
    ktest::RunOptions o;
    o.env = {{"BENCH_FIGURES", figures}, {"BENCH_README", readme}};
    const std::string tool = ktest::source_dir() + "/scripts/bench-table";
    auto r = ktest::run_program({tool, "take", "http-template", d.file("http.txt")}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = ktest::run_program({tool, "set", "im-200", "4,100 msgs/s", "prosody 800 msgs/s", "5.1x the rate"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string table = ktest::read_file(readme);
    const std::string day = [] {
        char bf[20];
        const time_t now = time(nullptr);
        tm t{};
        gmtime_r(&now, &t);
        strftime(bf, sizeof bf, "%Y-%m-%d", &t);
        return std::string(bf);
    }();
    const std::string commit = R"( \| [0-9a-f]{8}\+? \| )" + day + R"( \|)";
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\| `bench/http` \| template page, keep-alive, requests/s \| 150000\.0 \| )"
                                                    R"(lighttpd 175000\.0 \(same bytes, static\) \| 0\.86)" + commit)))
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\| `bench/im` \| 200 pairs \| 4,100 msgs/s \| prosody 800 msgs/s \| )"
                                                    R"(5\.1x the rate)" + commit)))
        << table;
    EXPECT_NE(table.find("| `bench/http` | static 2.7 KB page, keep-alive, requests/s | 110k | lighttpd 164k | 0.65 | 2ffd50c7 | 2026-12-29 |"),
              std::string::npos)
        << "the other rows stay";
    EXPECT_NE(table.find("| `bench/hosts` | a row never run | not yet measured | the same at home | | | |"), std::string::npos)
        << table;
    // Refused: a row without its output line, a row that is not there, an output without the line.
    const std::string before_figures = ktest::read_file(figures);
    ASSERT_TRUE(ktest::write_file(d.file("none.txt"), "keep-alive: static file 12 3\n"));
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"take", "im-200", d.file("http.txt")}, "row im-200 names no output line"},
        {{"take", "nosuch", d.file("http.txt")}, "no row nosuch"},
        {{"take", "http-static", d.file("none.txt")}, "has no line \"keep-alive: static file\""},
    };
    for (const auto& c : refused) {
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        r = ktest::run_program(argv, o);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(ktest::read_file(figures), before_figures);
    EXPECT_EQ(ktest::read_file(readme), table);
}
