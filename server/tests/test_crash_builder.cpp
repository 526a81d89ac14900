// The states a power cut can leave, built from hand-made records of
// file-system calls: what a sync made durable is always there, what came
// after it may be lost, or cut when it grew the file.
#include "crash_states.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace {

using ktest::crash::Builder;
using ktest::crash::Choice;
using ktest::crash::State;
using Files = std::map<std::string, std::string>;

std::string hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) snprintf(b, sizeof b, "%02x", c), out += b;
    return out;
}

ktest::crash::Before before_of(const Files& files, const std::set<std::string>& folders = {}) {
    ktest::crash::Before b;
    b.file = [files](const std::string& p, std::string& bytes) {
        auto it = files.find(p);
        if (it == files.end()) return false;
        bytes = it->second;
        return true;
    };
    b.folder = [folders](const std::string& p) { return folders.count(p) > 0; };
    return b;
}

// A save by a new file made durable and renamed over the old one, the
// folder not synced after it; then an append after a synced first write.
const std::string SAVE = "C prefs.dat.tmp\n"                                  // 0
                         "W prefs.dat.tmp 0 " + hex("new") + "\n"             // 1
                         "S prefs.dat.tmp\n"                                  // 2
                         "R prefs.dat.tmp prefs.dat\n"                        // 3
                         "A saved\n"
                         "W log.dat 0 " + hex("A") + "\n"                     // 4
                         "S log.dat\n"                                        // 5
                         "W log.dat 1 " + hex("BBBB") + "\n";                 // 6

Builder save_builder(const std::string& more = "") {
    return Builder(ktest::crash::read_record(SAVE + more), before_of({{"prefs.dat", "old"}, {"log.dat", ""}}));
}

TEST(CrashBuilder, AnUnsyncedRenameAndAnUnsyncedAppendMayBeLost) {
    const Builder b = save_builder();
    ASSERT_EQ(b.record().ops.size(), 7u);
    ASSERT_EQ(b.record().marks.size(), 1u);
    EXPECT_EQ(b.record().marks[0].first, 4u);
    // The new file's name and the rename wait for a sync of their folder;
    // the first write of log.dat is durable, its append is not.
    EXPECT_EQ(b.pending(7), (std::vector<size_t>{0, 3, 6}));
    EXPECT_EQ(b.pending(3), (std::vector<size_t>{0}));

    struct Case {
        const char* what;
        std::map<size_t, Choice> choices; // the rest kept
        Files files;
    };
    const Choice drop{Choice::drop, 0}, keep{Choice::keep, 0};
    const std::vector<Case> cases = {
        {"all there", {}, {{"prefs.dat", "new"}, {"log.dat", "ABBBB"}}},
        {"all lost", {{0, drop}, {3, drop}, {6, drop}}, {{"prefs.dat", "old"}, {"log.dat", "A"}}},
        {"the rename lost", {{3, drop}}, {{"prefs.dat", "old"}, {"prefs.dat.tmp", "new"}, {"log.dat", "ABBBB"}}},
        // The rename of a name that was lost is lost with it.
        {"the new name lost", {{0, drop}, {3, keep}}, {{"prefs.dat", "old"}, {"log.dat", "ABBBB"}}},
        {"the append cut", {{6, Choice{Choice::cut, 2}}}, {{"prefs.dat", "new"}, {"log.dat", "ABB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const State s = b.at(7, [&](size_t call) {
            auto it = c.choices.find(call);
            return it == c.choices.end() ? Choice{Choice::keep, 0} : it->second;
        });
        EXPECT_EQ(s.files, c.files) << s.describe(b.record());
        EXPECT_EQ(s.choices.size(), 3u);
    }
}

// A failure names what was lost: one line per lost call, a run of lost
// writes to one file as one line.
TEST(CrashBuilder, AStateNamesItsLostCalls) {
    const Builder b = save_builder("W log.dat 5 " + hex("C") + "\nW log.dat 6 " + hex("D") + "\n");
    const State s = b.at(9, [](size_t call) { return Choice{call == 0 ? Choice::keep : Choice::drop, 0}; });
    const std::string told = s.describe(b.record());
    EXPECT_NE(told.find("power cut after call 9 of 9, after the mark \"saved\""), std::string::npos) << told;
    EXPECT_NE(told.find("of 5 calls not durable there, 1 kept, these not:"), std::string::npos) << told;
    EXPECT_NE(told.find("\n  #3 R prefs.dat.tmp -> prefs.dat: lost"), std::string::npos) << told;
    EXPECT_NE(told.find("\n  #6..#8 3 writes of log.dat: lost"), std::string::npos) << told;
    EXPECT_EQ(told.find("#0 "), std::string::npos) << told;
}

// Calls left out of a record (a log's) leave its marks where they stood
// among the others.
TEST(CrashBuilder, CallsLeftOutKeepTheMarksInPlace) {
    const auto r = ktest::crash::without(
        ktest::crash::read_record("W log/a 0 61\nA one\nC x\nW log/a 1 62\nA two\nS x\nA three\n"),
        [](const ktest::crash::Op& o) { return o.path.rfind("log/", 0) == 0; });
    ASSERT_EQ(r.ops.size(), 2u);
    const std::vector<std::pair<size_t, std::string>> marks = {{0, "one"}, {1, "two"}, {2, "three"}};
    EXPECT_EQ(r.marks, marks);
}

TEST(CrashBuilder, AFolderSyncMakesTheRenameDurable) {
    const Builder b = save_builder("Y .\n");
    EXPECT_EQ(b.pending(8), (std::vector<size_t>{6}));
    const State s = b.at(8, [](size_t) { return Choice{Choice::drop, 0}; });
    EXPECT_EQ(s.files, (Files{{"prefs.dat", "new"}, {"log.dat", "A"}})) << s.describe(b.record());
    // A sync of another folder does not.
    const Builder other = save_builder("Y users\n");
    EXPECT_EQ(other.pending(8), (std::vector<size_t>{0, 3, 6}));
    // A file taken from another folder is there once the folder it went to is synced.
    const Builder moved(ktest::crash::read_record("C spares/1\nW spares/1 0 " + hex("made") + "\nS spares/1\nY spares\n"
                                                  "R spares/1 users/prefs.dat\nY users\n"),
                        before_of({{"users/prefs.dat", "old"}}, {"spares", "users"}));
    EXPECT_EQ(moved.pending(6), (std::vector<size_t>{}));
    EXPECT_EQ(moved.at(6, [](size_t) { return Choice{Choice::drop, 0}; }).files,
              (Files{{"users/prefs.dat", "made"}}));
    EXPECT_EQ(moved.pending(5), (std::vector<size_t>{4}));
}

// Whether a power cut after call point of SAVE can leave these files, told
// from the calls by hand.
bool possible(size_t point, const Files& f) {
    const auto at = [&](const char* name) { return f.count(name) ? f.at(name) : std::string("(none)"); };
    const std::string prefs = at("prefs.dat"), tmp = at("prefs.dat.tmp"), log = at("log.dat");
    const bool renamed = prefs == "new";
    if (prefs != "old" && !(renamed && point > 3)) return false;
    // The new name is there only before the rename or with the rename lost;
    // its write is whole once synced by call 2, and may be cut before.
    if (tmp != "(none)" && (renamed || point == 0 || (point == 1 && !tmp.empty()) ||
                            (point == 2 && std::string("new").compare(0, tmp.size(), tmp) != 0) ||
                            (point > 2 && tmp != "new")))
        return false;
    if (renamed && tmp != "(none)") return false;
    if (point <= 4) return log.empty();
    if (point == 5) return log.empty() || log == "A";
    if (point == 6) return log == "A";
    return std::string("ABBBB").compare(0, log.size(), log) == 0 && !log.empty();
}

TEST(CrashBuilder, TheStatesToTryHoldTheWorstAndTheWholeAndOnlyPossibleOnes) {
    const Builder b = save_builder();
    const std::vector<State> states = b.states(7, 40);
    std::set<std::string> seen, kinds;
    std::set<std::pair<size_t, Files>> got;
    for (const State& s : states) {
        EXPECT_TRUE(seen.insert(s.key()).second) << "a tree twice: " << s.describe(b.record());
        EXPECT_TRUE(possible(s.point, s.files)) << s.describe(b.record());
        got.insert({s.point, s.files});
        kinds.insert(s.kind);
    }
    // At the mark and at the end: all not durable lost, and all kept.
    for (const auto& want : std::vector<std::pair<size_t, Files>>{{4, {{"prefs.dat", "old"}, {"log.dat", ""}}},
                                                                  {4, {{"prefs.dat", "new"}, {"log.dat", ""}}},
                                                                  {7, {{"prefs.dat", "old"}, {"log.dat", "A"}}},
                                                                  {7, {{"prefs.dat", "new"}, {"log.dat", "ABBBB"}}}})
        EXPECT_TRUE(got.count(want)) << want.first << " " << want.second.at("prefs.dat") << " "
                                     << want.second.at("log.dat");
    // (The syncs' states here are all trees met at the mark already.)
    EXPECT_EQ(kinds, (std::set<std::string>{"all not durable lost", "all kept", "sampled"}));
    // An append cut is among the sampled states.
    EXPECT_TRUE(got.count({7, {{"prefs.dat", "new"}, {"log.dat", "AB"}}}) ||
                got.count({7, {{"prefs.dat", "new"}, {"log.dat", "ABB"}}}) ||
                got.count({7, {{"prefs.dat", "old"}, {"log.dat", "ABBB"}}}) ||
                got.count({7, {{"prefs.dat", "old"}, {"log.dat", "AB"}}}));
    // The same seed gives the same states.
    const std::vector<State> again = b.states(7, 40);
    ASSERT_EQ(again.size(), states.size());
    for (size_t i = 0; i < states.size(); i++) EXPECT_EQ(again[i].key(), states[i].key());
}

TEST(CrashBuilder, ARecordReadsBackWithItsEscapesAndBrokenLines) {
    std::string error;
    const auto r = ktest::crash::read_record("M a%20b\nW a%20b/x%25 3 " + hex(std::string("\0\n", 2)) +
                                                 "\nA two words\nT a%20b/x%25 1\nL a%20b/x%25 y\nW y 0 zz\nQ q\n",
                                             &error);
    ASSERT_EQ(r.ops.size(), 4u) << error;
    EXPECT_EQ(r.ops[0].kind, 'M');
    EXPECT_EQ(r.ops[0].path, "a b");
    EXPECT_EQ(r.ops[1].path, "a b/x%");
    EXPECT_EQ(r.ops[1].at, 3u);
    EXPECT_EQ(r.ops[1].bytes, std::string("\0\n", 2));
    EXPECT_EQ(r.ops[2].at, 1u);
    EXPECT_EQ(r.ops[3].to, "y");
    ASSERT_EQ(r.marks.size(), 1u);
    EXPECT_EQ(r.marks[0], (std::pair<size_t, std::string>{2, "two words"}));
    EXPECT_NE(error.find("line 6"), std::string::npos) << error;
    EXPECT_NE(error.find("line 7"), std::string::npos) << error;
}

// A state written out: the folder before with the touched names as the
// state has them, a lost folder gone with what it held.
TEST(CrashBuilder, AStateIsWrittenOverACopyOfTheFolderBefore) {
    ktest::TempDir before("crash-before"), into("crash-into");
    ASSERT_TRUE(ktest::write_file(before.file("prefs.dat"), "old"));
    ASSERT_TRUE(ktest::write_file(before.file("kept.dat"), "kept"));
    ASSERT_TRUE(ktest::write_file(before.file("log.dat"), ""));
    const Builder b(ktest::crash::read_record(SAVE + "M items\nC items/1\nW items/1 0 " + hex("one") + "\nS items/1\n"),
                    ktest::crash::folder_before(before.path()));
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "all lost" : "all there");
        const State s =
            b.at(b.record().ops.size(), [&](size_t) { return Choice{lost ? Choice::drop : Choice::keep, 0}; });
        std::string error;
        ASSERT_TRUE(ktest::crash::write_state(b, s, before.path(), into.file("state"), &error)) << error;
        EXPECT_EQ(ktest::read_file(into.file("state/kept.dat")), "kept");
        EXPECT_EQ(ktest::read_file(into.file("state/prefs.dat")), lost ? "old" : "new");
        EXPECT_FALSE(ktest::file_exists(into.file("state/prefs.dat.tmp")));
        EXPECT_EQ(ktest::file_exists(into.file("state/items/1")), !lost);
        EXPECT_EQ(std::filesystem::exists(into.file("state/items")), !lost);
        if (!lost) {
            EXPECT_EQ(ktest::read_file(into.file("state/items/1")), "one");
        }
        EXPECT_EQ(ktest::read_file(into.file("state/log.dat")), lost ? "A" : "ABBBB");
    }
}

} // namespace
