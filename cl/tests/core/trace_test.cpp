// The function trace ring, the window-procedure ring, their dump and Crash.log.
#include "collect.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/folders.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

std::vector<std::string> dump() {
    collected.clear();
    fn_trace_dump(collect);
    return collected;
}

// Constant names for many distinct entries.
const char* name_of(int i) {
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int k = 0; k < 400; k++) v.push_back("F" + std::to_string(k));
        return v;
    }();
    return names[static_cast<size_t>(i)].c_str();
}

class Trace : public testing::Test {
protected:
    void SetUp() override {
        TraceReset();
        LogReset();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
    }
    void TearDown() override {
        TraceReset();
        LogReset();
    }
};

}  // namespace

TEST_F(Trace, SizeZeroTracesNothingAndStaysOff) {
    fn_trace_init(0);
    EXPECT_FALSE(fn_trace_on());
    TraceAt("/src/cl/ui/Main.cpp", 12);
    fn_trace("/src/a.cpp", 5, "A::B");
    auto d = dump();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], "\nFinished at: Main.cpp:12\n");
    EXPECT_EQ(d[1], d[0]);
    fn_trace_enable(false);
    fn_trace_enable(true);
    EXPECT_FALSE(fn_trace_on());
}

TEST_F(Trace, RingKeepsTheLastEntriesOldestFirst) {
    struct Row {
        int size, calls, first;
    };
    for (const Row& r : {Row{250, 10, 0}, Row{250, 300, 50}, Row{250, 250, 0}}) {
        SCOPED_TRACE(r.calls);
        TraceReset();
        fn_trace_init(r.size);
        for (int i = 0; i < r.calls; i++) {
            TraceAt("/src/cl/core/caller.cpp", 1000 + i);
            fn_trace("/src/cl/core/callee.cpp", i, name_of(i));
        }
        auto d = dump();
        ASSERT_EQ(d.size(), static_cast<size_t>(std::min(r.calls, r.size) + 2));
        EXPECT_EQ(d[1], "callee.cpp:" + std::to_string(r.first) + " - " + name_of(r.first) + " (via caller.cpp:" +
                            std::to_string(1000 + r.first) + ")");
        EXPECT_EQ(d[d.size() - 2].substr(0, 11 + std::to_string(r.calls - 1).size()),
                  "callee.cpp:" + std::to_string(r.calls - 1));
        // The entry sets the current line to the entry line.
        EXPECT_EQ(d.back(), "\nFinished at: caller.cpp:" + std::to_string(r.calls - 1) + "\n");
    }
}

TEST_F(Trace, WindowProcedureRingSkipsNestedMessages) {
    fn_trace_init(50);
    fn_trace_use_end_line(200);
    const char* login = "/src/cl/ui/MivraLogin.cpp";
    TraceAt("/src/cl/ui/MivraMain.cpp", 40);
    fn_trace(login, 100, "TLogin::WndProc");  // from another file: kept
    TraceAt(login, 150);
    fn_trace(login, 100, "TLogin::WndProc");  // nested in its own body: not kept
    TraceAt(login, 250);
    fn_trace(login, 100, "TLogin::WndProc");  // same file, past the end: kept
    TraceAt(login, 100);
    fn_trace(login, 100, "TLogin::WndProc");  // at the entry line itself: kept
    fn_trace(login, 100, "TLogin::WndProcOther");
    auto d = dump();
    std::vector<std::string> alternatives;
    for (const auto& p : d)
        if (p.rfind("Possible alternative crash at ", 0) == 0) alternatives.push_back(p.substr(30));
    EXPECT_EQ(alternatives, (std::vector<std::string>{"MivraMain.cpp:40", "MivraLogin.cpp:250", "MivraLogin.cpp:100"}));

    for (int i = 0; i < 15; i++) {
        TraceAt("/src/other.cpp", i);
        fn_trace(login, 100, "TLogin::WndProc");
    }
    alternatives.clear();
    for (const auto& p : dump())
        if (p.rfind("Possible alternative crash at ", 0) == 0) alternatives.push_back(p.substr(30));
    ASSERT_EQ(alternatives.size(), 10u);
    EXPECT_EQ(alternatives.front(), "other.cpp:5");
    EXPECT_EQ(alternatives.back(), "other.cpp:14");
}

TEST_F(Trace, WhereNamesThePositionSavedWhenTracingStopped) {
    fn_trace_init(10);
    TraceAt("C:\\src\\cl\\Utilities.cpp", 321);
    fn_trace_enable(false);
    EXPECT_FALSE(fn_trace_on());
    TraceAt("/src/elsewhere.cpp", 9);
    EXPECT_EQ(fn_trace_where(), "Utilities.cpp:321");
    fn_trace("/src/x.cpp", 1, "X");  // off: not recorded
    EXPECT_EQ(dump().size(), 2u);
    fn_trace_enable(true);
    EXPECT_TRUE(fn_trace_on());
    EXPECT_STREQ(fn_trace_base_name("plain"), "plain");
    EXPECT_STREQ(fn_trace_base_name("a\\b/c"), "c");
}

TEST_F(Trace, CrashLogRotatesAboveOneHundredThousandBytes) {
    std::string path = CrashLogPath();
    EXPECT_EQ(path, PathFile("Crash.log"));
    ktest::write_file(path + ".old", "older");
    ktest::write_file(path, std::string(100000, 'a'));
    CrashLogRotate();
    EXPECT_EQ(lib_file_size(path.c_str()), 100000);
    EXPECT_EQ(ktest::read_file(path + ".old"), "older");

    ktest::write_file(path, std::string(100001, 'b'));
    CrashLogRotate();
    EXPECT_FALSE(lib_exists(path.c_str()));
    EXPECT_EQ(lib_file_size((path + ".old").c_str()), 100001);
    CrashLogRotate();  // nothing to move
    EXPECT_EQ(lib_file_size((path + ".old").c_str()), 100001);
}

TEST_F(Trace, CrashLogLinesAppendUntilDisabled) {
    std::string path = CrashLogPath();
    ktest::write_file(path, "before\n");
    CrashLogPrintf("one %d", 1);
    CrashLogPrintf("%s", std::string(1500, 'w').c_str());
    CrashLogFlush();
    CrashLogClose();
    CrashLogDisable();
    CrashLogPrintf("lost");
    CrashLogClose();
    EXPECT_EQ(ktest::read_file(path), "before\none 1\n" + std::string(999, 'w') + "\n");
}

TEST_F(Trace, DumpGoesToCrashLogWithTwoFinishedLines) {
    fn_trace_init(250);
    LogRingInit(100);
    for (int i = 0; i < 30; i++) {
        TraceAt("/src/a.cpp", i);
        fn_trace("/src/b.cpp", 2 * i, name_of(i));
        LogStep("step %d", i);
    }
    fn_trace_dump(CrashLogPrintf);
    LogRingDump(CrashLogPrintf);
    CrashLogClose();
    std::string text = ktest::read_file(CrashLogPath());
    size_t finished = 0;
    for (size_t p = text.find("Finished at: "); p != std::string::npos; p = text.find("Finished at: ", p + 1))
        finished++;
    EXPECT_EQ(finished, 2u);
    EXPECT_NE(text.find("b.cpp:58 - F29 (via a.cpp:29)"), std::string::npos);
    EXPECT_NE(text.find("trace_test.cpp:"), std::string::npos);
    EXPECT_NE(text.find(" [S:step 29]"), std::string::npos);
}

TEST_F(Trace, HeartbeatRecordsTheTime) {
    lib_active_record();
    EXPECT_GE(lib_heartbeat(), static_cast<std::int64_t>(time(nullptr)) - 1);
    SetVisualDebug(true);
    EXPECT_TRUE(VisualDebug());
}
