// The debug log: levels, rotation, per-process cleanup, the ring, times,
// masking, the window route and the testing log.
#include "collect.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/folders.h"
#include "core/version.h"
#include "testsupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace cl;

namespace {

// The ring's texts, oldest first (the part of each dump line between the brackets).
std::vector<std::string> ring_texts() {
    collected.clear();
    LogRingDump(collect);
    std::vector<std::string> out;
    for (const auto& line : collected) {
        size_t open = line.find(" [");
        out.push_back(line.substr(open + 2, line.size() - open - 3));
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The text of a file line after "[pid]time:".
std::string body(const std::string& line) {
    size_t close = line.find(']');
    return line.substr(close + 1 + 28 + 1);
}

long long size_of(const std::string& path) { return lib_file_size(path.c_str()); }

class Log : public testing::Test {
protected:
    void SetUp() override {
        LogReset();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        path = PathFile("t.log");
    }
    void TearDown() override { LogReset(); }
    std::string path;
};

}  // namespace

TEST_F(Log, LevelsChooseWhatReachesTheFileAndTagTheRing) {
    struct Row {
        int level;
        std::vector<std::string> file;  // the texts after the banner
        std::vector<std::string> ring;  // every text after the banner
    };
    const Row rows[] = {
        {0, {"LOG_ERROR:u"}, {"e", "s", "i", "d", "n", "LOG_ERROR:u"}},
        {1, {"ERROR:e", "S:s", "LOG_ERROR:u"}, {"ERROR:e", "S:s", "i", "d", "n", "LOG_ERROR:u"}},
        {2, {"ERROR:e", "S:s", "INFO:i", "LOG_ERROR:u"}, {"ERROR:e", "S:s", "INFO:i", "d", "n", "LOG_ERROR:u"}},
        {3,
         {"ERROR:e", "S:s", "INFO:i", "DEBUG:d", "NMSG(7):n", "LOG_ERROR:u"},
         {"ERROR:e", "S:s", "INFO:i", "DEBUG:d", "NMSG(7):n", "LOG_ERROR:u"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        LogReset();
        LogRingInit(100);
        LogSetPath(path);
        LogSetLevel(row.level);
        LogBegin(true);
        LogError("%s", "e");
        LogStep("s");
        LogInfo("i");
        LogDebug("d");
        LogNmsg(7, "n");
        LogErrorLine("u");
        auto file = lines_of(path);
        ASSERT_EQ(file.size(), 3 + row.file.size());
        EXPECT_EQ(body(file[0]), std::string(50, '*'));
        EXPECT_EQ(body(file[1]), "Kestrum Version 2.6k (" + MivraBuildDate() + " " + MivraBuildTime() + ") Logging beginning");
        for (size_t i = 0; i < row.file.size(); i++) EXPECT_EQ(body(file[3 + i]), row.file[i]);
        auto ring = ring_texts();
        ASSERT_EQ(ring.size(), 3 + row.ring.size());
        for (size_t i = 0; i < row.ring.size(); i++) EXPECT_EQ(ring[3 + i], row.ring[i]);
    }
}

TEST_F(Log, TextFormsAndCutAt999) {
    LogRingInit(10);
    LogSetLevel(3);
    LogErrorText("a");
    LogInfoText("b");
    LogDebugText("c");
    LogError("%s", std::string(1500, 'y').c_str());
    auto ring = ring_texts();
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[0], "ERROR:a");
    EXPECT_EQ(ring[1], "INFO:b");
    EXPECT_EQ(ring[2], "DEBUG:c");
    // The format buffer cuts the text to 999, the tag comes on top, the ring cuts again.
    EXPECT_EQ(ring[3].size(), 999u);
}

TEST_F(Log, FileLineFormatAndWholeTextsInTheFile) {
    LogRingInit(10);
    LogSetPath(path);
    LogBegin(true);
    LogLine(std::string(3000, 'z'));
    auto file = lines_of(path);
    ASSERT_EQ(file.size(), 4u);
    std::string head = "[" + std::to_string(getpid()) + "]";
    EXPECT_EQ(file[3].substr(0, head.size()), head);
    // "Mon Dec 14 21:52:48.123 2026:"
    std::string stamp = file[3].substr(head.size(), 29);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[19], '.');
    EXPECT_EQ(stamp[23], ' ');
    EXPECT_EQ(stamp[28], ':');
    EXPECT_EQ(body(file[3]), std::string(3000, 'z'));
    EXPECT_EQ(ring_texts().back().size(), 999u);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

namespace {
// Writes one line that makes the log exactly target bytes long.
void fill_to(const std::string& path, long long target) {
    long long now = lib_file_size(path.c_str());
    long long prefix = static_cast<long long>(std::to_string(getpid()).size()) + 2 + 28 + 1;
    LogLine(std::string(static_cast<size_t>(target - now - prefix - 1), 'f'));
}
}  // namespace

TEST_F(Log, RotationAtOneMillionTwentyFourThousandBytes) {
    LogSetPath(path);
    LogBegin(true);
    for (int i = 0; i <= 5; i++) ktest::write_file(path + std::to_string(i), "old" + std::to_string(i));

    fill_to(path, 1023999);
    EXPECT_EQ(size_of(path), 1023999);
    EXPECT_EQ(ktest::read_file(path + "0"), "old0");

    LogLine("over");
    EXPECT_EQ(ktest::read_file(path + "5"), "old4");
    EXPECT_EQ(ktest::read_file(path + "1"), "old0");
    EXPECT_GE(size_of(path + "0"), 1024000);
    auto file = lines_of(path);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_NE(file[0].find(":Starting new log(old log saved as " + path + "0)"), std::string::npos);
    EXPECT_EQ(file[0].find('['), std::string::npos);
}

TEST_F(Log, ALineThatReachesTheLimitRotatesAtOnce) {
    LogSetPath(path);
    LogBegin(true);
    fill_to(path, 1024000);
    EXPECT_EQ(size_of(path + "0"), 1024000);
    auto file = lines_of(path);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_NE(file[0].find("Starting new log"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Log, NoFlushKeepsTheFileOpenAndStillRotates) {
    LogSetPath(path);
    LogSetFlush(false);
    LogBegin(true);
    // The buffered lines count: the file is rotated at the line that passes the limit.
    std::string line(1000, 'n');
    for (int i = 0; i < 1100 && !lib_exists((path + "0").c_str()); i++) LogLine(line);
    LogClose();
    EXPECT_GE(size_of(path + "0"), 1024000);
    EXPECT_LT(size_of(path + "0"), 1024000 + 1100);
    EXPECT_EQ(lines_of(path).size(), 1u);
}

TEST_F(Log, FirstLineOfARunMovesThePreviousLog) {
    ktest::write_file(path, "previous run\n");
    LogSetPath(path);
    LogBegin(true);
    EXPECT_EQ(ktest::read_file(path + "0"), "previous run\n");
    EXPECT_EQ(lines_of(path).size(), 3u);
}

TEST_F(Log, NothingReachesTheFileWithoutLogBegin) {
    LogRingInit(10);
    LogSetPath(path);
    LogError("x");
    EXPECT_FALSE(lib_exists(path.c_str()));
    EXPECT_EQ(ring_texts(), std::vector<std::string>{"ERROR:x"});
}

namespace {
void age(const std::string& file, int seconds) {
    ktest::write_file(file, "x");
    utimbuf t{};
    t.actime = t.modtime = time(nullptr) - seconds;
    utime(file.c_str(), &t);
}
}  // namespace

TEST_F(Log, PerProcessLogsOlderThanAnHourAreRemoved) {
    std::string base = PathFile("log");
    age(base + "111.log", 3601);
    age(base + "111.log0", 3700);
    age(base + "222.log", 3590);
    age(base + "333.log5", 100);
    age(PathFile("other.log"), 9999);
    LogSetPathPid(base);
    EXPECT_EQ(LogPath(), base + std::to_string(getpid()) + ".log");
    EXPECT_FALSE(lib_exists((base + "111.log").c_str()));
    EXPECT_FALSE(lib_exists((base + "111.log0").c_str()));
    EXPECT_TRUE(lib_exists((base + "222.log").c_str()));
    EXPECT_TRUE(lib_exists((base + "333.log5").c_str()));
    EXPECT_TRUE(lib_exists(PathFile("other.log").c_str()));
}

TEST_F(Log, CleanupLooksAtFiftyFilesAtMost) {
    std::string base = PathFile("log");
    for (int i = 0; i < 60; i++) age(base + std::to_string(1000 + i) + ".log", 7200);
    LogRemoveOld(base);
    std::vector<std::string> left;
    long long total = 0;
    EXPECT_EQ(ScanFiles(base + "*.log?", left, 100, total), 10);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(left.front(), base + "1050.log");
}

TEST_F(Log, ScanFilesListsFullPathsAndTheirSizes) {
    ktest::write_file(PathFile("a.log"), "12345");
    ktest::write_file(PathFile("a.log3"), "123");
    ktest::write_file(PathFile("a.log33"), "1");
    ktest::write_file(PathFile("b.txt"), "1");
    std::vector<std::string> names;
    long long total = -1;
    EXPECT_EQ(ScanFiles(PathFile("*.log?"), names, 50, total), 2);
    EXPECT_EQ(names, (std::vector<std::string>{PathFile("a.log"), PathFile("a.log3")}));
    EXPECT_EQ(total, 8);
    names.clear();
    EXPECT_EQ(ScanFiles(PathFile("*"), names, 2, total), 2);
    EXPECT_EQ(FileTime(PathFile("missing")), 0);
    EXPECT_GT(FileTime(PathFile("a.log")), 0);
}

TEST_F(Log, WindowRouteKeepsTheLineFeed) {
    struct Window : LogWindow {
        int shown = -1;
        void show(bool on) override { shown = on; }
    } window;
    LogSetPath(path);
    LogBegin(true);
    LogSetWindow(&window);
    LogShowWindow(true);
    EXPECT_EQ(window.shown, 1);
    LogLine("routed\n");
    LogShowWindow(false);
    LogLine("direct\n");
    auto file = lines_of(path);
    ASSERT_EQ(file.size(), 6u);
    EXPECT_EQ(body(file[3]), "routed");
    EXPECT_EQ(file[4], "");
    EXPECT_EQ(body(file[5]), "direct");
}

TEST_F(Log, RingKeepsTheLastEntriesOldestFirst) {
    LogRingInit(100);
    for (int i = 1; i <= 30; i++) LogLine("n" + std::to_string(i));
    auto ring = ring_texts();
    ASSERT_EQ(ring.size(), 30u);
    EXPECT_EQ(ring.front(), "n1");
    for (int i = 31; i <= 250; i++) LogLine("n" + std::to_string(i));
    ring = ring_texts();
    ASSERT_EQ(ring.size(), 100u);
    EXPECT_EQ(ring.front(), "n151");
    EXPECT_EQ(ring.back(), "n250");
}

TEST_F(Log, RingDumpLineShowsFreshFlagTimeSiteAndText) {
    LogRingInit(5);
    LogError("x%d", 1);
    int line = __LINE__ - 1;
    LogCallSite("C:\\src\\Loop.cpp", 77, 0);
    (LogStep)("y");
    collected.clear();
    LogRingDump(collect);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0].substr(0, 2), "1 ");
    EXPECT_NE(collected[0].find(" log_test.cpp:" + std::to_string(line) + " [ERROR:x1]"), std::string::npos);
    EXPECT_EQ(collected[1].substr(0, 2), "0 ");
    EXPECT_NE(collected[1].find(" Loop.cpp:77 [S:y]"), std::string::npos);
    // The second entry took the cached time of the first.
    EXPECT_EQ(collected[0].substr(2, 28), collected[1].substr(2, 28));
}

namespace {
void logging_printer(const char* fmt, ...) {
    char buf[2000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    collected.emplace_back(buf);
    LogError("printed %s", buf);
}
}  // namespace

TEST_F(Log, DumpWithAPrinterThatLogsLeavesTheRingAlone) {
    LogRingInit(10);
    LogLine("a");
    LogLine("b");
    collected.clear();
    LogRingDump(logging_printer);
    EXPECT_EQ(collected.size(), 2u);
    EXPECT_EQ(ring_texts(), (std::vector<std::string>{"a", "b"}));
    LogRingHold(false);
    LogLine("held");
    LogRingHold(true);
    LogLine("c");
    EXPECT_EQ(ring_texts(), (std::vector<std::string>{"a", "b", "c"}));
    LogRingFree();
    LogLine("d");
    EXPECT_TRUE(ring_texts().empty());
}

TEST_F(Log, TimeStringPutsMillisecondsBeforeTheYear) {
    ktest::ZoneGuard utc("UTC");
    EXPECT_STREQ(LogTimeString(0, 5000000), "Thu Jan  1 00:00:00.005 1970");
    EXPECT_STREQ(LogTimeString(1797281568, 123000000), "Mon Dec 14 20:52:48.123 2026");
    EXPECT_STREQ(LogTimeString(1797281568, 999000000), "Mon Dec 14 20:52:48.999 2026");
    EXPECT_EQ(std::strlen(LogTimeNow()), 28u);
}

TEST_F(Log, SecretsAreMaskedInTheRingAndTheFile) {
    LogRingInit(20);
    LogSetPath(path);
    LogSetLevel(3);
    LogBegin(true);
    LogDebug("%s", "cmd=login&pass=hunter2&user=jo");
    LogInfo("posting tok=abc123 ctok=XYZ pwd=p1;password=p2 bypass=open");
    LogLine("Proxy-Authorization: Basic dXNlcjpwdw==\r\nHost: h");
    LogLine("Content-Disposition: form-data; name=\"password\"\r\n\r\ns3cret\r\n--sep");
    LogSetLevel(0);
    LogDebug("filtered pass=abc");
    std::string file = ktest::read_file(path);
    for (const char* secret : {"hunter2", "abc123", "XYZ", "p1", "p2", "dXNlcjpwdw", "s3cret", "=abc"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_NE(file.find("pass=*******&user=jo"), std::string::npos);
    EXPECT_NE(file.find("bypass=open"), std::string::npos);
    EXPECT_NE(file.find("Proxy-Authorization: **"), std::string::npos);
    EXPECT_NE(file.find("Host: h"), std::string::npos);
    auto ring = ring_texts();
    for (const auto& text : ring)
        for (const char* secret : {"hunter2", "abc123", "dXNlcjpwdw", "s3cret", "pass=abc"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(ring.back(), "filtered pass=***");
}

// Every masked name at the very start of the text, through every level call:
// the tag goes in front of the masked text, in the file and in the ring; a
// call filtered out by the level puts the masked text alone in the ring.
TEST_F(Log, SecretsAtTheStartOfTheTextAreMaskedAtEveryLevel) {
    struct Secret {
        std::string before, secret, after;
    };
    const Secret secrets[] = {
        {"pass=", "hunter2", ""},
        {"pwd=", "p1wd", "&user=jo"},
        {"password=", "s3cr3tpw", " next"},
        {"tok=", "abc123", ""},
        {"ctok=", "XYZ789", "&x=1"},
        {"PASS=", "UPPER7", ""},
        {"Proxy-Authorization: ", "Basic dXNlcjpwdw==", ""},
        {"user_data ", "1:2:jo:Jo:98765_4321:1", ""},
    };
    struct Call {
        const char* tag;
        int min_level;  // 0: unconditional
        void (*log)(const std::string& text);
    };
    const Call calls[] = {
        {"ERROR:", 1, [](const std::string& t) { LogError("%s", t.c_str()); }},
        {"S:", 1, [](const std::string& t) { LogStep("%s", t.c_str()); }},
        {"INFO:", 2, [](const std::string& t) { LogInfo("%s", t.c_str()); }},
        {"DEBUG:", 3, [](const std::string& t) { LogDebug("%s", t.c_str()); }},
        {"NMSG(7):", 3, [](const std::string& t) { LogNmsg(7, "%s", t.c_str()); }},
        {"ERROR:", 1, [](const std::string& t) { LogErrorText(t); }},
        {"INFO:", 2, [](const std::string& t) { LogInfoText(t); }},
        {"DEBUG:", 3, [](const std::string& t) { LogDebugText(t); }},
        {"LOG_ERROR:", 0, [](const std::string& t) { LogErrorLine(t); }},
        {"", 0, [](const std::string& t) { LogLine(t); }},
    };
    for (const Secret& s : secrets) {
        std::string text = s.before + s.secret + s.after;
        std::string masked = s.before + std::string(s.secret.size(), '*') + s.after;
        // The user_data line keeps its other fields; only the token goes.
        if (s.before == "user_data ") masked = "user_data 1:2:jo:Jo:**********:1";
        // The part of the secret that must never show.
        std::string shown = s.before == "user_data " ? "98765_4321" : s.secret;
        for (const Call& c : calls)
            for (int level : {3, 0}) {
                SCOPED_TRACE(std::string(c.tag) + text + " at level " + std::to_string(level));
                LogReset();
                LogRingInit(10);
                LogSetPath(path);
                LogSetLevel(level);
                LogBegin(true);
                c.log(text);
                bool to_file = level >= c.min_level;
                std::string want = to_file ? c.tag + masked : masked;
                auto ring = ring_texts();
                ASSERT_FALSE(ring.empty());
                EXPECT_EQ(ring.back(), want);
                std::string file = ktest::read_file(path);
                EXPECT_EQ(file.find(shown), std::string::npos) << file;
                auto lines = lines_of(path);
                ASSERT_EQ(lines.size(), to_file ? 4u : 3u);
                if (to_file) {
                    EXPECT_EQ(body(lines.back()), want);
                }
                ::unlink(path.c_str());
            }
    }
    // The case as it was found: the secret in the arguments, the name in the format.
    LogReset();
    LogRingInit(10);
    LogSetPath(path);
    LogSetLevel(3);
    LogBegin(true);
    LogError("pass=%s", "hunter2");
    EXPECT_EQ(body(lines_of(path).back()), "ERROR:pass=*******");
    EXPECT_EQ(ring_texts().back(), "ERROR:pass=*******");
}

TEST(LogMasking, UserDataTokenIsTheFifthField) {
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"user_data 1:2:alice:Alice:123_456:more", "user_data 1:2:alice:Alice:*******:more"},
        {"user_data 1:2:alice:Alice:123_456", "user_data 1:2:alice:Alice:*******"},
        {"reply user_data 3:4:b:B:99\r\nname x", "reply user_data 3:4:b:B:**\r\nname x"},
        {"a&user_data=1:2:c:C:77&b=2", "a&user_data=1:2:c:C:**&b=2"},
        {"USER_DATA 1:2:d:D:5", "USER_DATA 1:2:d:D:*"},
        // Fewer than five fields: no token to mask.
        {"user_data 1:2:e", "user_data 1:2:e"},
        // Another name that ends in user_data is not the field.
        {"my_user_data 1:2:f:F:66", "my_user_data 1:2:f:F:66"},
    };
    for (const Row& r : rows) {
        std::string t = r.in;
        LogMaskSecrets(t);
        EXPECT_EQ(t, r.out) << r.in;
    }
}

TEST_F(Log, TestingLogNeedsTestingDatAtItsFirstCall) {
    TestingLog("first %d", 1);
    ktest::write_file(PathFile("testing.dat"), "");
    TestingLog("second");
    EXPECT_FALSE(lib_exists(PathFile("ks.log").c_str()));
    EXPECT_FALSE(lib_exists("c:\\ks.log"));

    LogReset();
    TestingLog("on %s", "now");
    TestingLog("again");
    EXPECT_EQ(ktest::read_file(PathFile("ks.log")), "on now\nagain\n");
    struct stat st{};
    ASSERT_EQ(stat(PathFile("ks.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Log, TestingLogFollowsNoSymbolicLink) {
    ktest::write_file(PathFile("testing.dat"), "");
    std::string target = PathFile("elsewhere");
    ASSERT_EQ(symlink(target.c_str(), PathFile("ks.log").c_str()), 0);
    TestingLog("x");
    EXPECT_FALSE(lib_exists(target.c_str()));
}

TEST_F(Log, MemoryTrackingLinesOnlyWhenSwitchedOn) {
    LogRingInit(20);
    LogMemoryNew("user");
    EXPECT_TRUE(ring_texts().empty());
    LogMemorySetTracking(true);
    LogMemoryNew("user");
    LogMemoryNew("user");
    LogMemoryNew("group");
    LogMemoryDelete("user");
    LogMemoryDelete("nobody");
    LogMemoryDelete("group");
    LogMemoryStatus();
    EXPECT_EQ(ring_texts(), (std::vector<std::string>{
                                "MEMORY:NEW:user:1", "MEMORY:NEW:user:2", "MEMORY:NEW:group:1",
                                "MEMORY:DELETE:user:1", "MEMORY:DELETE:ERROR:Could not find [nobody]",
                                "MEMORY:DELETE:group:0", "Current Dynamic Memory Status:", "user=1",
                                "End of Dynamic Memory Status"}));
}

TEST_F(Log, StopwatchLogsSecondsWithThreeDecimals) {
    LogRingInit(5);
    LibTimerEnd(LibTimerStart() - 1500, "load");
    auto ring = ring_texts();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].substr(0, 21), "DEBUG:*** \"load\" took");
    EXPECT_NE(ring[0].find(" 1.5"), std::string::npos);
    EXPECT_EQ(ring[0].substr(ring[0].size() - 8), " seconds");
}
