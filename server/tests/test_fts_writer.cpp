// The index writer kestrumfts on its own and as the real server starts and
// stops it through the marker files of the index folder.
#include "ftslib.h"
#include "post_fixture.h"
#include "testsupport.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using posttest::has;
using namespace std::chrono_literals;

std::string fts_bin() { return ktest::bin_path("kestrumfts"); }

// The writer's command line as the server builds it, with a few settings.
std::vector<std::string> writer_args(const std::string& data, const std::vector<std::string>& pairs) {
    std::vector<std::string> v = {fts_bin(), "bstart", data};
    v.insert(v.end(), pairs.begin(), pairs.end());
    return v;
}

TEST(FtsWriterProgram, StartedWronglyItSaysSoAndTouchesNothing) {
    ktest::TempDir dir;
    const std::vector<std::vector<std::string>> lines = {
        {fts_bin()}, {fts_bin(), "bstart"}, {fts_bin(), "start", dir.path()}, {fts_bin(), "", dir.path()}};
    for (const auto& argv : lines) {
        ktest::RunResult r = ktest::run_program(argv);
        EXPECT_NE(r.status, 0) << argv.size();
        EXPECT_EQ(r.out, "ERROR: kestrumfts should only be started by kestrum server\n");
    }
    EXPECT_FALSE(ktest::file_exists(dir.file("fts")));
    EXPECT_FALSE(ktest::file_exists(dir.file("log")));
}

// An exit file there at the start: the index is opened and closed again at
// once, both marker files are gone, and the log tells the level it used.
TEST(FtsWriterProgram, AnExitFileAtTheStartEndsItAtOnceWithTheLevelOfSettingNine) {
    const struct {
        std::vector<std::string> pairs;
        const char* level_line;
        bool debug_lines;
    } cases[] = {
        {{"9", "2", "150", "9"}, "WARNING: log_level=2\n", true}, // 150 is no setting: 9 stays 2
        {{"9", ""}, "WARNING: log_level=0\n", false},
        {{"0", "Subject: From:"}, "WARNING: log_level=0\n", false},
        {{"9", "1", "9"}, "WARNING: log_level=1\n", false}, // a last word without a partner is dropped
    };
    for (const auto& c : cases) {
        ktest::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("fts").c_str(), 0700), 0);
        ASSERT_TRUE(ktest::write_file(dir.file("fts/fwriter.exit"), "x"));
        ktest::RunResult r = ktest::run_program(writer_args(dir.path(), c.pairs));
        const std::string log = ktest::read_file(dir.file("log/fts.log"));
        EXPECT_EQ(r.status, 0) << log;
        EXPECT_FALSE(ktest::file_exists(dir.file("fts/fwriter.exit")));
        EXPECT_FALSE(ktest::file_exists(dir.file("fts/fwriter.active")));
        EXPECT_TRUE(has(log, c.level_line)) << log;
        EXPECT_TRUE(has(log, " Init OK ***\n")) << log;
        EXPECT_TRUE(has(log, " Exiting ***\n")) << log;
        EXPECT_EQ(has(log, "Initializing FTS system"), c.debug_lines) << log;
        EXPECT_FALSE(has(log, "INFO")) << log;
    }
}

TEST(FtsWriterProgram, TheVersionNamesThePlatformItRunsOn) {
    ktest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("fts").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(dir.file("fts/fwriter.exit"), "x"));
    ASSERT_EQ(ktest::run_program(writer_args(dir.path(), {})).status, 0);
    EXPECT_TRUE(has(ktest::read_file(dir.file("log/fts.log")), "FTS Writer Linux (")) << dir.path();
}

// A log past its limit becomes fts.log0, the older copy fts.log1, and the
// oldest is deleted.
TEST(FtsWriterProgram, ALogPastItsLimitIsCycledIntoTwoCopies) {
    ktest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("fts").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("log").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(dir.file("fts/fwriter.exit"), "x"));
    const std::string big = "start of the big log\n" + std::string(999990 - 21, 'b');
    ASSERT_TRUE(ktest::write_file(dir.file("log/fts.log"), big));
    ASSERT_TRUE(ktest::write_file(dir.file("log/fts.log0"), "copy zero\n"));
    ASSERT_TRUE(ktest::write_file(dir.file("log/fts.log1"), "copy one\n"));
    ASSERT_EQ(ktest::run_program(writer_args(dir.path(), {"9", "2"})).status, 0);
    const std::string log0 = ktest::read_file(dir.file("log/fts.log0"));
    EXPECT_EQ(log0.rfind("start of the big log\n", 0), 0u);
    EXPECT_GT(log0.size(), 1000000u);
    EXPECT_EQ(ktest::read_file(dir.file("log/fts.log1")), "copy zero\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("log/fts.log2")));
    // The lines after the cycling start a new log.
    const std::string log = ktest::read_file(dir.file("log/fts.log"));
    EXPECT_TRUE(has(log, " Exiting ***\n")) << log.substr(0, 300);
    EXPECT_LT(log.size(), 100000u);
}

TEST(FtsWriterProgram, ASecondWriterOnTheSameFolderEndsAndLeavesTheFirstAlone) {
    ktest::TempDir dir;
    ktest::Process first;
    ASSERT_TRUE(first.start(writer_args(dir.path(), {"9", "0"})));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("fts/fwriter.active")); }, 5s));
    ktest::RunResult second = ktest::run_program(writer_args(dir.path(), {"9", "0"}));
    EXPECT_NE(second.status, 0);
    EXPECT_TRUE(has(ktest::read_file(dir.file("log/fts.log")), "ERROR: Another FTS process is already running\n"));
    EXPECT_TRUE(ktest::file_exists(dir.file("fts/fwriter.active")));
    EXPECT_TRUE(first.running());

    ASSERT_TRUE(ktest::write_file(dir.file("fts/fwriter.exit"), "x"));
    ASSERT_TRUE(first.wait(10s));
    EXPECT_EQ(first.status(), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/fwriter.active")));
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/fwriter.exit")));
}

// The process of the writer the server started for this data folder: its
// arguments and its environment, each as a list of texts.
struct proc_view {
    pid_t pid = 0;
    std::vector<std::string> args, env;
};

std::vector<std::string> nul_split(const std::string& s) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find('\0', at);
        if (end == std::string::npos) end = s.size();
        v.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return v;
}

proc_view find_writer(const std::string& data) {
    proc_view found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        const std::string base = std::string("/proc/") + e->d_name;
        std::vector<std::string> args = nul_split(ktest::read_file(base + "/cmdline"));
        if (args.size() < 3 || args[1] != "bstart" || args[2] != data) continue;
        found.pid = atoi(e->d_name);
        found.args = args;
        found.env = nul_split(ktest::read_file(base + "/environ"));
        break;
    }
    closedir(d);
    return found;
}

const char* group_name_of(int) { return "Garden Club"; }
void one_group(void (*fn)(int, const char*)) { fn(1, "Garden Club"); }

class FtsServerTest : public posttest::PostServer {
protected:
    void SetUp() override {
        ASSERT_EQ(symlink(fts_bin().c_str(), s.dir.file("kestrumfts").c_str()), 0);
        // Left by a writer that was killed: neither may stop or fool the new one.
        ASSERT_EQ(mkdir(s.dir.file("fts").c_str(), 0700), 0);
        ASSERT_TRUE(ktest::write_file(s.dir.file("fts/fwriter.exit"), "x"));
        ASSERT_TRUE(ktest::write_file(s.dir.file("fts/fwriter.active"), "x"));
        PostServer::SetUp();
    }
};

TEST(FtsServerOff, WithoutFullTextSearchNoWriterRunsAndNoIndexIsMade) {
    ktest::ServerRun s;
    ASSERT_EQ(symlink(fts_bin().c_str(), s.dir.file("kestrumfts").c_str()), 0);
    ASSERT_TRUE(s.start("fts_enabled false\n"));
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts")));
    EXPECT_EQ(find_writer(s.dir.path()).pid, 0);
}

TEST_F(FtsServerTest, TheServerRunsTheWriterAndAPostingGetsIntoTheIndex) {
    // The start waited for the writer, which the stale exit file did not stop.
    EXPECT_TRUE(ktest::file_exists(s.dir.file("fts/fwriter.active")));
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts/fwriter.exit")));
    proc_view w = find_writer(s.dir.path());
    ASSERT_GT(w.pid, 0);
    EXPECT_TRUE(has(file("log/fts.log"), " Init OK ***\n"));
    EXPECT_TRUE(w.env.empty()) << w.env.size();
    ASSERT_EQ(w.args.size(), 27u);
    EXPECT_EQ(w.args[0], s.dir.file("kestrumfts"));
    EXPECT_EQ(w.args[3], "0");
    EXPECT_EQ(w.args[4], "Subject: Keywords: From: Summary: Newsgroups: X-Attachment:"); // one argument
    EXPECT_EQ(w.args[9], "3");
    EXPECT_EQ(w.args[10], ""); // an empty value stays an argument
    EXPECT_EQ(w.args[26], "");
    // A second writer on the same data folder gives way.
    ktest::RunResult second = ktest::run_program({fts_bin(), "bstart", s.dir.path()});
    EXPECT_NE(second.status, 0);
    EXPECT_TRUE(has(file("log/fts.log"), "ERROR: Another FTS process is already running\n"));
    EXPECT_TRUE(ktest::file_exists(s.dir.file("fts/fwriter.active")));

    make_group("Garden+Club");
    std::string out = client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere");
    ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
    ASSERT_TRUE(ktest::wait_until([&] { return size("fts/hash1.fts") == 80000u; }, 30s));
    ASSERT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(s.dir.file("fts/switch.fts")); }, 30s));

    // The server's own index files, searched as the server searches them.
    fts_main_init(s.dir.path().c_str(), 1, group_name_of, nullptr, one_group, nullptr, ini_fts_lookup, nullptr);
    const char* terms[] = {"zucchini"};
    int counts[2] = {}, groups[2] = {}, nums[2] = {}, scores[2] = {}, days[2] = {};
    const char* names[2] = {};
    EXPECT_EQ(fts_search(terms, 1, 0, "", 0, 0, 0, 0, 0, counts, 0, 0, names, groups, nums, scores, days), 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(groups[0], 1);
    EXPECT_EQ(nums[0], 1);
    EXPECT_STREQ(names[0], "Garden Club");
    // Subject weight and body weight of the same word.
    EXPECT_EQ(scores[0], 15 + 5);
    fts_main_free();

    s.stop();
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts/fwriter.active")));
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts/fwriter.exit")));
    EXPECT_EQ(find_writer(s.dir.path()).pid, 0);
}

// A posting reaches the index as soon as it is stored: the server hands its
// queue over at once and the writer, woken by it, indexes it. The server's
// clock stands still here, so none of its periodic passes (which also hand
// queues over) runs meanwhile.
class FtsPrompt : public posttest::PostServer {
protected:
    void SetUp() override {
        ASSERT_EQ(symlink(fts_bin().c_str(), s.dir.file("kestrumfts").c_str()), 0);
        s.env["KESTRUM_TEST_CLOCK"] = "1";
        PostServer::SetUp();
        // From the first tick on the clock moves only when told.
        const std::string path = s.dir.file("work/kestrum.tick"), part = path + ".part";
        ASSERT_TRUE(ktest::write_file(part, "0\n") && rename(part.c_str(), path.c_str()) == 0);
        ASSERT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(path); }, 20s));
    }
};

TEST_F(FtsPrompt, EachPostingIsFoundWithoutWaitingForAPeriodicPass) {
    make_group("Garden+Club");
    for (const std::string word : {"zucchini", "pumpkin", "marrow"}) {
        std::string out = client("alice", "cmd=r_post&gid=1&item=0&subject=" + word + "&message=" + word + "+again");
        ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
        EXPECT_TRUE(ktest::wait_until(
            [&] { return has(client("alice", "cmd=ft_search&from=0&search_string=" + word), "total 1"); }, 20s))
            << word << "\n" << file("log/fts.log");
        // The first queue's words are written out before the writer lets go
        // of it: a posting handed over before then would wait for a
        // periodic pass, which never comes here.
        EXPECT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(s.dir.file("fts/add.fts")); }, 20s))
            << file("log/fts.log");
    }
    // Each went over on its own, and once: a queue the writer took before its
    // handing over was done is not left to be handed over again.
    EXPECT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(s.dir.file("fts/add.tmp")); }, 20s))
        << file("log/fts.log");
}

size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) n++;
    return n;
}

// Running, and not a zombie waiting for its reaper.
bool alive(pid_t pid) {
    std::string st = ktest::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = st.rfind(')');
    return close != std::string::npos && close + 2 < st.size() && st[close + 2] != 'Z' && st[close + 2] != 'X';
}

// The writer's life with its server's: it ends with a server that is killed
// or stopped, and the next server on the folder runs one of its own.
class FtsWriterLife : public posttest::PostServer {
protected:
    void SetUp() override {
        // The test starts the next server itself.
        settings = "error_auto_restart false\n";
        ASSERT_EQ(symlink(fts_bin().c_str(), s.dir.file("kestrumfts").c_str()), 0);
        PostServer::SetUp();
    }
    void restart() {
        unlink(s.dir.file("work/kestrum.pid").c_str());
        tokens.clear();
        ASSERT_TRUE(s.start(settings)) << s.proc.out();
    }
    void post_and_find(const std::string& word) {
        std::string out = client("alice", "cmd=r_post&gid=1&item=0&subject=" + word + "&message=" + word + "+again");
        ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
        EXPECT_TRUE(ktest::wait_until(
            [&] { return has(client("alice", "cmd=ft_search&from=0&search_string=" + word), "total 1"); }, 30s))
            << file("log/fts.log");
    }
};

TEST_F(FtsWriterLife, AKilledServersWriterEndsAndTheNextServerIndexesWithItsOwn) {
    make_group("Garden+Club");
    post_and_find("zucchini");
    const pid_t first = find_writer(s.dir.path()).pid;
    ASSERT_GT(first, 0);

    s.proc.kill_now(); // SIGKILL: nothing of the server's own runs
    EXPECT_TRUE(ktest::wait_until([&] { return !alive(first); }, 5s)) << file("log/fts.log");
    EXPECT_TRUE(has(file("log/fts.log"), "The server has ended: stopping\n")) << file("log/fts.log");

    restart();
    const pid_t second = find_writer(s.dir.path()).pid;
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    post_and_find("pumpkin");
    EXPECT_FALSE(has(s.logs(), "Failed to start fts writer")) << s.logs();

    // A clean stop from the command line.
    auto stop = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini"), "-stop"});
    EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
    ASSERT_TRUE(s.proc.wait(20s));
    EXPECT_TRUE(ktest::wait_until([&] { return !alive(second); }, 5s)) << file("log/fts.log");
}

TEST_F(FtsWriterLife, AServerEndsAWriterLeftOnItsFolderAndStartsItsOwn) {
    s.stop();
    const pid_t own = find_writer(s.dir.path()).pid;
    EXPECT_EQ(own, 0);
    // A writer of another parent (here the test) holds the folder's writer lock.
    ktest::Process stale;
    ASSERT_TRUE(stale.start(writer_args(s.dir.path(), {"9", "1"})));
    ASSERT_TRUE(ktest::wait_until([&] { return has(file("log/fts.log"), "Init OK ***\n") && stale.running(); }, 5s))
        << file("log/fts.log");
    const pid_t stale_pid = stale.pid();
    const size_t exits_before = count_of(file("log/fts.log"), " Exiting ***\n");

    restart();
    // Asked to end, it wrote out and ended on its own.
    ASSERT_TRUE(stale.wait(5s));
    EXPECT_EQ(stale.status(), 0);
    EXPECT_EQ(count_of(file("log/fts.log"), " Exiting ***\n"), exits_before + 1);
    EXPECT_TRUE(has(s.logs(), "is still running on this data folder: ending it\n")) << s.logs();
    const pid_t writer = find_writer(s.dir.path()).pid;
    ASSERT_GT(writer, 0);
    EXPECT_NE(writer, stale_pid);
    EXPECT_FALSE(has(s.logs(), "Failed to start fts writer")) << s.logs();
    make_group("Garden+Club");
    post_and_find("zucchini");
}

} // namespace
