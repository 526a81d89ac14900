// The exception report: Crash.log, the debug log, the box, and the reports
// that are dropped.
#include "core/config.h"
#include "core/controller.h"
#include "core/exception_report.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/trace.h"
#include "testsupport.h"
#include "../reset.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl;

namespace {

// Advances one character past each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// What show_box saw during one call. The defaults of the three booleans are the opposite of what
// the first test expects, so a value that was never filled in fails there.
struct Box {
    std::string text, title, button;
    bool in_report = false, flag = false, flag_again = true;
};

class ExceptionReport : public testing::Test {
protected:
    // Runs before each test, and loops also call it by hand to give every row a fresh state. It
    // leaves clock, boxes and during_box alone, so a loop that counts boxes clears them itself.
    void SetUp() override {
        TraceReset();
        LogReset();
        ExceptionReportReset();
        PrefsReset();
        TLogin::self() = TLogin::Members{};
        cltest::ResetClient();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        log_path = PathFile("debug.txt");
        fn_trace_init(50);
        LogRingInit(20);
        LogSetPath(log_path);
        LogSetLevel(3);
        LogBegin(true);
        ExceptionReportHooks& h = exception_report_hooks();
        // Reads the member on each call, so a test moves time by adding to clock and never has to
        // sleep.
        h.now = [this] { return clock; };
        h.show_box = [this](const std::string& text, const std::string& title, const std::string& button) {
            // The state is sampled here because it holds only while the box is up; by the time
            // Report returns it has changed.
            Box b{text, title, button, IsInExceptionReport()};
            // Two reads in a row show that taking the flag also clears it: the first should give
            // true, the second false.
            b.flag = TakeExceptionBoxFlag();
            b.flag_again = TakeExceptionBoxFlag();
            boxes.push_back(b);
            // Runs after the box is recorded but before show_box returns, so a report made from
            // here arrives while the outer one is still in progress.
            if (during_box) during_box();
        };
    }
    void TearDown() override {
        ExceptionReportReset();
        TraceReset();
        LogReset();
        Config.created = false;
        TLogin::self() = TLogin::Members{};
    }
    // Passes no sender, and false as the last argument, so that the call returns to the test
    // instead of ending the process.
    void Report(const std::string& what, const char* extra = "") {
        HandleException(nullptr, std::runtime_error(what), extra, false);
    }
    // Reads the file afresh on each call, so text saved before a report can be compared with the
    // text after it.
    std::string CrashLog() { return ktest::read_file(CrashLogPath()); }
    std::string DebugLog() { return ktest::read_file(log_path); }

    std::string log_path;
    // Counted in seconds. It is not rewound between rows of a loop, so only the steps a test adds
    // matter.
    std::int64_t clock = 1000000;
    std::vector<Box> boxes;
    std::function<void()> during_box;
};

TEST_F(ExceptionReport, FirstReportWritesTheFileTheDebugLogAndTheBox) {
    {
        CL_FN("Test::Handler");
        CL_AT();
        LogStep("before the fault");
        // Tracing goes off inside the block, before the report; the step and the function name
        // recorded up to here must still appear in Crash.log.
        fn_trace_enable(false);
    }
    Report("boom", "the extra text");
    std::string crash = CrashLog();
    // rfind with position 0 can only match at the very start, so this is a "starts with" test. The
    // same form is used on the box text.
    EXPECT_EQ(crash.rfind("*******************************\n**** APPLICATION EXCEPTION ****\n"
                          "*******************************\n\nError occured at ",
                          0),
              0u)
        << crash;
    EXPECT_TRUE(has(crash, "\nProgram started at "));
    EXPECT_FALSE(has(crash, "Login at"));
    // The number in brackets agrees with the untrapped exception count checked at the end of this
    // test.
    EXPECT_TRUE(has(crash, "An Untrapped Exception (1) occurred at address 0x"));
    EXPECT_TRUE(has(crash, "\nthe extra text\n"));
    EXPECT_TRUE(has(crash, "Admin email: \nSupport email: \n"));
    EXPECT_TRUE(has(crash, "\nTrace log follows:\n\n"));
    EXPECT_TRUE(has(crash, "[S:before the fault]"));
    EXPECT_TRUE(has(crash, " - Test::Handler (via "));
    EXPECT_TRUE(has(crash, "\nPreference values:\n\nNot logged in\n"));
    EXPECT_EQ(count_of(crash, "Finished at "), 1u);
    EXPECT_EQ(crash.substr(crash.size() - 2), "\n\n");
    // Both searches must land on the same last line, which proves that it starts after a newline
    // and names this source file. If neither text is found, npos is compared with npos + 1, which
    // is 0, and the check still fails.
    EXPECT_EQ(crash.rfind("Finished at exception_report_test.cpp:"), crash.rfind("\nFinished at ") + 1);

    // Must be an ASSERT, since boxes[0] is read straight after it.
    ASSERT_EQ(boxes.size(), 1u);
    const Box& b = boxes[0];
    EXPECT_EQ(b.title, "Kestrum Program Error");
    EXPECT_EQ(b.button, "OK");
    EXPECT_TRUE(b.in_report);
    EXPECT_TRUE(b.flag);
    EXPECT_FALSE(b.flag_again);
    const std::string start = "A Program Error has Occurred\n\nYou should probably restart this program.\n\n"
                              "Please send the file " + CrashLogPath() + " to bugs@kestrum.com so that we can fix";
    EXPECT_EQ(b.text.rfind(start, 0), 0u) << b.text;
    EXPECT_TRUE(has(b.text, "please just send us the log file.\n\nIf the log file contains"));
    // The two spaces after "and" are part of the expected text; joining them into one breaks the
    // match.
    EXPECT_TRUE(has(b.text, "we will fix the problem, and  provide a fixed version"));
    EXPECT_TRUE(has(b.text, "to make available to you.\n\nKestrum Version 2.6k ("));
    EXPECT_TRUE(has(b.text, "\nboom\n"));
    // The box text is in the file and the debug log too.
    EXPECT_TRUE(has(crash, b.text));
    std::string debug = DebugLog();
    EXPECT_TRUE(has(debug, "ERROR:**** APPLICATION EXCEPTION ****"));
    EXPECT_TRUE(has(debug, "ERROR:A Program Error has Occurred"));
    // Both were true inside the box, so this shows that the report puts them back when it is done.
    EXPECT_FALSE(IsInExceptionReport());
    EXPECT_FALSE(TakeExceptionBoxFlag());
    EXPECT_EQ(UntrappedExceptionCount(), 1);
}

// Seconds after the first box closed: dropped whole until ten have passed;
// a later report shows its box and logs, but Crash.log stays as it was.
TEST_F(ExceptionReport, ReportsSoonAfterABoxAreDropped) {
    const struct {
        int after;
        // The edge lies between 9 and 10: a gap of exactly ten seconds already lets the report
        // through.
        bool reported;
    } rows[] = {{0, false}, {5, false}, {9, false}, {10, true}, {11, true}};
    for (const auto& r : rows) {
        ExceptionReportReset();
        SetUp();
        ::unlink(CrashLogPath().c_str());
        boxes.clear();
        Report("first");
        // Both logs are saved between the two reports, so that what the second one adds can be
        // told apart.
        const std::string crash = CrashLog(), debug = DebugLog();
        clock += r.after;
        Report("second");
        EXPECT_EQ(boxes.size(), r.reported ? 2u : 1u) << r.after;
        EXPECT_EQ(CrashLog(), crash) << r.after;
        // Keeps only what was appended after the first report. When nothing was written this is an
        // empty string, and both searches below find nothing.
        std::string later = DebugLog().substr(debug.size());
        EXPECT_EQ(has(later, "**** APPLICATION EXCEPTION ****"), r.reported) << r.after;
        EXPECT_EQ(has(later, "second"), r.reported) << later;
        // boxes[1] exists only when the second report got through, and the size check above does
        // not stop the test.
        if (r.reported) {
            EXPECT_TRUE(has(boxes[1].text, "\nsecond\n"));
        }
        // A dropped report does not raise the count either.
        EXPECT_EQ(UntrappedExceptionCount(), r.reported ? 2 : 1);
    }
}

// The inner report comes from inside show_box with the clock unmoved. It must leave no second box,
// no text in either log and no count.
TEST_F(ExceptionReport, AReportWhileTheBoxShowsIsDropped) {
    during_box = [this] {
        during_box = nullptr;
        Report("inner");
    };
    Report("outer");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(has(CrashLog(), "inner"));
    EXPECT_FALSE(has(DebugLog(), "inner"));
    EXPECT_EQ(UntrappedExceptionCount(), 1);
}

TEST_F(ExceptionReport, LowResourcesSentenceOnlyForTheWin32Message) {
    const struct {
        const char* what;
        bool sentence;
    } rows[] = {{"A Win32 API function failed", true}, {"Error: A Win32 API function failed (5)", true},
                {"A Win32 API call failed", false}, {"boom", false}};
    for (const auto& r : rows) {
        ExceptionReportReset();
        SetUp();
        boxes.clear();
        Report(r.what);
        ASSERT_EQ(boxes.size(), 1u);
        // Compares the whole opening, so the sentence must stand between the heading and the
        // restart advice, and without it the two must follow each other directly.
        EXPECT_EQ(boxes[0].text.rfind(std::string("A Program Error has Occurred\n\n") +
                                          (r.sentence ? "This is probably due to Windows running low on system "
                                                        "resources.\n\n"
                                                      : "") +
                                          "You should probably restart this program.\n\n",
                                      0),
                  0u)
            << r.what;
    }
}

TEST_F(ExceptionReport, CrashReasonIsNamedOnceAfterTheFirstLine) {
    SetCrashReason("Show Modal during tcp callback");
    Report("forced");
    // Eleven seconds is past the ten-second limit, so the second report gets its own box and can
    // show that the reason was used up by the first.
    clock += 11;
    Report("again");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.rfind("A Program Error has Occurred\n\nShow Modal during tcp callback\n\n"
                                  "You should probably restart",
                                  0),
              0u);
    EXPECT_FALSE(has(boxes[1].text, "tcp callback"));
}

// "Login at" needs the login window and a login; "Server='" the settings
// object and the controller; "Last App Message" the login window.
TEST_F(ExceptionReport, StateLinesFollowWhatExists) {
    const struct {
        // The first four columns are the state to set up, the last three the lines expected from
        // it. For example, the fourth row has a login, settings and a controller but no window, so
        // only the server line appears.
        bool login_window, logged_in, settings, controller;
        bool login_at, server, last_message;
    } rows[] = {
        {false, false, false, false, false, false, false}, {true, false, true, false, false, false, true},
        {true, true, false, true, true, false, true},      {false, true, true, true, false, true, false},
        {true, true, true, true, true, true, true},
    };
    for (const auto& r : rows) {
        ExceptionReportReset();
        SetUp();
        ::unlink(CrashLogPath().c_str());
        ExceptionReportHooks& h = exception_report_hooks();
        // Set after SetUp, which resets the report state. The hooks hold the row by reference, so
        // Report has to run within the same pass of the loop.
        h.login_window_exists = [&] { return r.login_window; };
        h.controller_exists = [&] { return r.controller; };
        h.my_application_active = [] { return true; };
        Config.created = r.settings;
        Config.host = "chat.example";
        Config.port = 8132;
        TLogin::self().LoggedIn = r.logged_in;
        TLogin::self().LoginTime = 1700000000;
        TLogin::self().ServerInfo = "Kestrum 2.6k";
        TLogin::self().LastAppMessage = {12, 34, 0};
        OwnUser().user_name = "ann";
        OwnUser().uid = 3;
        OwnUser().hid = 1;
        Controller().admin_email = "admin@chat.example";
        Report("state");
        std::string crash = CrashLog();
        SCOPED_TRACE(crash);
        EXPECT_EQ(has(crash, "\nLogin at "), r.login_at);
        // Searched for as one piece, so the order of these lines and their being adjacent are
        // checked as well. logged_in follows the row, and my_active is 1 because of the hook
        // above.
        EXPECT_EQ(has(crash, "\nServer='" + Config.GetHost() + "' user='ann' uid='3' hid='1'\nServer: Kestrum 2.6k\n"
                             "logged_in=" + (r.logged_in ? "1" : "0") +
                             " Application->Active 0 Main->IsApplicationActive 0 my_active 1 modal=0\n"
                             "private_key_exists=0\n"),
                  r.server);
        // Expected in every row, even where the hook says there is no controller.
        EXPECT_TRUE(has(crash, "Admin email: admin@chat.example\n"));
        EXPECT_EQ(has(crash, "\nLast App Message=(12,34,0)\n"), r.last_message);
    }
}

TEST_F(ExceptionReport, SenderComponentIsNamedWithItsForm) {
    const struct {
        const char* owner;
        // The closing newline matters: with an empty owner the line must end right after [Timer1],
        // with no "in" part.
        const char* line;
    } rows[] = {{"Main", "From component name [Timer1] in [Main]\n"}, {"", "From component name [Timer1]\n"}};
    // Only its address is used, to check that the sender reaches the hook unchanged.
    int sender = 0;
    for (const auto& r : rows) {
        ExceptionReportReset();
        SetUp();
        ::unlink(CrashLogPath().c_str());
        exception_report_hooks().component = [&](const void* s, std::string& name, std::string& owner) {
            EXPECT_EQ(s, &sender);
            name = "Timer1";
            owner = r.owner;
            return true;
        };
        HandleException(&sender, std::runtime_error("x"), "", false);
        EXPECT_TRUE(has(CrashLog(), r.line)) << CrashLog();
    }
    // No sender: no line.
    ExceptionReportReset();
    SetUp();
    ::unlink(CrashLogPath().c_str());
    Report("x");
    EXPECT_FALSE(has(CrashLog(), "From component"));
}

TEST_F(ExceptionReport, PreferenceDumpMasksPasswordsAndGateways) {
    TPreferences& p = Prefs();
    p.CreatePreferenceFields();
    std::string icq_password;
    p.AddTextValue("icq_password", "ICQPassword", icq_password, "");
    icq_password = "hunter2";
    p.jabber_gateways = "jabber.example:ann:s3cret";
    // Without a login the preference section says only "Not logged in", and there would be nothing
    // to mask.
    TLogin::self().LoggedIn = true;
    Report("prefs");
    std::string crash = CrashLog();
    SCOPED_TRACE(crash);
    EXPECT_TRUE(has(crash, "[icq_password]=[****]\n"));
    // The whole gateway value is replaced, host and user included, not just the password at its
    // end.
    EXPECT_TRUE(has(crash, "[jabber_gateways]=[****]\n"));
    EXPECT_FALSE(has(crash, "hunter2"));
    EXPECT_FALSE(has(crash, "s3cret"));
    // The debug log receives report text too, so it is searched for the same secrets.
    EXPECT_FALSE(has(DebugLog(), "hunter2"));
    EXPECT_FALSE(has(DebugLog(), "s3cret"));
}

// In a child: the report ends the process with the error status right after
// its "Finished at" line, without a box.
TEST_F(ExceptionReport, EndProcessReportEndsAfterFinishedWithAnErrorStatus) {
    // A file is used because the child has its own copy of memory: a box it added to boxes would
    // never be seen by the parent.
    const std::string box_marker = PathFile("box-shown");
    // Two ways to the same ending: a direct call with the end-process argument set, and an
    // exception that reaches the terminate handler.
    for (bool terminate : {false, true}) {
        ::unlink(CrashLogPath().c_str());
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            exception_report_hooks().show_box = [&](const std::string&, const std::string&, const std::string&) {
                ktest::write_file(box_marker, "");
            };
            if (terminate) {
                InstallTerminateReport();
                void (*raise)() = [] { throw std::runtime_error("out of noexcept"); };
                // An exception leaving a noexcept function calls std::terminate, which runs the
                // handler installed above.
                [raise]() noexcept { raise(); }();
            }
            HandleException(nullptr, std::runtime_error("hang watchdog"), "", true);
            // Reached only if the report returned. Status 0 then fails the parent's check, and
            // _exit keeps the child from going on to run the rest of the test program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False when a signal ended the child, as abort would, so the terminate path has to end in
        // a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kCrashExitStatus);
        // Keeps the check above meaningful: if the constant were 0, a child that merely returned
        // from the report would pass.
        EXPECT_NE(kCrashExitStatus, 0);
        std::string crash = CrashLog();
        EXPECT_TRUE(has(crash, terminate ? "\nout of noexcept\n" : "\nhang watchdog\n")) << crash;
        size_t finished = crash.rfind("\nFinished at ");
        ASSERT_NE(finished, std::string::npos);
        // The search starts past the newline that opens the match, so it finds the end of the
        // "Finished at" line. That must be the second-to-last character: in "\nFinished at x\n\n",
        // 16 characters long, it is index 14. Anything written after the line would fail this.
        EXPECT_EQ(crash.find('\n', finished + 1), crash.size() - 2);
        EXPECT_FALSE(ktest::file_exists(box_marker));
    }
}

}  // namespace
