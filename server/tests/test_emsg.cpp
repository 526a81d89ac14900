/*
 * Logs messages through the short calls such as emsg, imsg and dmsg, then reads back the files,
 * the captured console or the crash dump and compares them with the expected text. The Logs
 * fixture points the log path at a temporary root, and tests that need other log settings set them
 * by name and load again. Logs without the flush setting hold lines in memory, so their tests call
 * imsg_flush or close the logs before reading. The trace ring is read by crash_log_open,
 * trace_log_all and crash_log_close in that order, followed by a look into crash.log. The
 * PasswordChop tests run the masking on plain buffers without the fixture, and the later log tests
 * expect the same masking in written lines. Logging state belongs to the whole process, so a test
 * that changes something TearDown does not reset has to put it back itself.
 */
#include "emsg.h"

#include "backtrace.h"

#include "ini.h"
#include "lib.h"
#include "timer.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

// Every test gets its own data root with the logs written there, and leaves
// the logs closed and disabled with the default settings.
class Logs : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so no test sees files left by another.
    // The member outlives TearDown, which means the logs are closed while the folder object still
    // exists.
    ktest::TempDir dir;
    void SetUp() override { start(); }
    // Files are closed first, while the settings they were opened with still hold; the defaults
    // are applied afterwards with logging already off, so applying them writes nothing into a log.
    void TearDown() override {
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    // The path has to be set before load(), because the settings load is what makes the logs use
    // this test's root.
    void start() {
        ini_set_by_name("path", dir.path().c_str());
        load();
    }
    // A settings load as at start-up: before logging is enabled.
    void load() {
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
    }
    // A new run: files closed, settings loaded again.
    void restart() {
        imsg_close();
        load();
    }
    // Reads what has reached the disk and flushes nothing itself. error.log and warning.log can be
    // read at once under their default settings; for info, users, stats and the like, call
    // imsg_flush() first or the last lines may be absent.
    std::string log(const std::string& name) {
        return ktest::read_file(dir.path() + "/log/" + name);
    }
    // An empty name asks about the log folder itself, which the removed-folder test relies on.
    bool has(const std::string& name) { return ktest::file_exists(dir.path() + "/log/" + name); }
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

} // namespace

TEST_F(Logs, SettingValuesOfOneType) {
    // A value reads as: on or off, size, copies, flush. Sizes and copies are held within limits:
    // 600MB becomes 524288000, which is 500 times 1048576, and 20000 copies become 10000, while 0
    // for either becomes 1. Words match in any case, "2k" is 2048, and tabs or line feeds separate
    // as well as blanks. An unknown first word such as "yes" means off, with the other fields at
    // their defaults.
    struct {
        const char* value;
        int on, copies, flush;
        int64_t size;
    } cases[] = {
        {"on", 1, 5, 1, 1048576},
        {"on 0 0 nope", 1, 1, 0, 1},
        {"on 600MB 20000 flush", 1, 10000, 1, 524288000},
        {"TRUE 2k 3 1", 1, 3, 1, 2048},
        {"1\t10k\n7 True", 1, 7, 1, 10240},
        {"off 1MB 2 no-flush", 0, 2, 0, 1048576},
        {"yes", 0, 5, 1, 1048576},
        {"", 1, 5, 1, 1048576},
    };
    for (const auto& c : cases) {
        // The same type is set anew for each row, so a field the value leaves out must come from
        // the defaults and not from the row before: "yes" gives 5 copies with flush although the
        // previous row set 2 without.
        gen_log_init2(LOG_USERS, "users", c.value);
        log_settings s = gmsg_log_get(LOG_USERS);
        EXPECT_EQ(s.on, c.on) << c.value;
        EXPECT_EQ(s.copies, c.copies) << c.value;
        EXPECT_EQ(s.flush, c.flush) << c.value;
        EXPECT_EQ(s.size_limit, c.size) << c.value;
    }
    // With debug set, a type is switched on and flushed whatever its own value says; here "off"
    // and "no-flush" are both overruled.
    ini_set_by_name("debug", "true");
    gen_log_init2(LOG_TALK, "talk", "off 1MB 2 no-flush");
    EXPECT_EQ(gmsg_log_get(LOG_TALK).on, 1);
    EXPECT_EQ(gmsg_log_get(LOG_TALK).flush, 1);
    // Numbers outside the known types are answered with 0 and need no check by the caller.
    EXPECT_EQ(gmsg_log_enabled(16), 0);
    EXPECT_EQ(gmsg_log_enabled(-1), 0);
}

TEST_F(Logs, ErrorAndWarningCannotBeSwitchedOff) {
    // The three settings differ only in how they are treated: error and warning ignore "off", info
    // obeys it.
    ini_set_by_name("log_error", "off");
    ini_set_by_name("log_warning", "off 1MB 2");
    ini_set_by_name("log_info", "off");
    load();
    EXPECT_EQ(gmsg_log_enabled(LOG_ERROR), 1);
    EXPECT_EQ(gmsg_log_enabled(LOG_WARNING), 1);
    EXPECT_EQ(gmsg_log_enabled(LOG_INFO), 0);
    emsg("still logged\n");
    EXPECT_TRUE(contains(log("error.log"), "ERROR: still logged\n"));
    // An error line normally goes to info.log as well. With info off the file must not even be
    // created, so its absence shows more than an empty file would.
    EXPECT_FALSE(has("info.log"));
}

TEST_F(Logs, FanOutWritesTheRightFiles) {
    // The rows below look into debug.log and tcp_data.log, so both types are switched on here and
    // loaded before the first line is logged.
    ini_set_by_name("log_debug", "on");
    ini_set_by_name("log_tcp_data", "on");
    load();
    testing::internal::CaptureStdout();
    // Neither this line nor the next ends in a line feed. emsg adds one, wmsg does not, and the
    // checks further down hold both to that.
    emsg("e-line");
    wmsg("w-line");
    imsg("i-line\n");
    smsg("s-line\n");
    cmsg("c-line\n");
    cdmsg("cd-line\n");
    // qmsg reports 1 and still leaves info.log without its line, which is checked after the table.
    EXPECT_EQ(qmsg("q-line\n"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    imsg_flush();
    // Each row names a line the file must hold and one it must not. The pair cmsg and cdmsg shows
    // the split: c-line reaches debug.log and tcp_info.log, while cd-line reaches tcp_data.log and
    // stays out of debug.log.
    struct {
        const char* file;
        const char* present;
        const char* absent;
    } cases[] = {
        {"error.log", "ERROR: e-line\n", "w-line"}, {"warning.log", "WARNING: w-line", "i-line"},
        {"info.log", "i-line", "c-line"},           {"debug.log", "c-line", "cd-line"},
        {"stats.log", "s-line", "i-line"},          {"tcp_info.log", "c-line", "i-line"},
        {"tcp_data.log", "cd-line", "i-line"},
    };
    for (const auto& c : cases) {
        std::string text = log(c.file);
        EXPECT_TRUE(contains(text, c.present)) << c.file << ": " << text;
        EXPECT_FALSE(contains(text, c.absent)) << c.file << ": " << text;
    }
    EXPECT_FALSE(contains(log("info.log"), "q-line"));
    // A warning without a line feed gets none.
    std::string w = log("warning.log");
    // "WARNING: w-line" is 15 characters long, so the end of the file is compared exactly and an
    // added line feed would fail.
    EXPECT_EQ(w.substr(w.size() - 15), "WARNING: w-line");
    // Error and warning stamps carry the year; the others do not.
    EXPECT_TRUE(contains(log("error.log"), " 20")) << log("error.log");
    // Console lines carry a prefix that ends in a colon, hence the leading ":" in the expected
    // text. Info lines do not reach the console at all.
    EXPECT_TRUE(contains(out, ":ERROR: e-line\n"));
    EXPECT_TRUE(contains(out, ":s-line\n"));
    EXPECT_FALSE(contains(out, "i-line"));
}

// A server whose standard output is /dev/null writes no console lines, but
// every file still gets them; pointed elsewhere again, the console does too.
TEST_F(Logs, ConsoleOnDevNullLeavesTheFilesWhole) {
    // Text still in the stdio buffer belongs to the old output; without this flush it would go to
    // /dev/null after the switch.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    dup2(null, STDOUT_FILENO);
    // dup2 made descriptor 1 a second handle on /dev/null, so the first one can be closed without
    // affecting standard output.
    close(null);
    // The logger is told to look at standard output again after each switch; the result of that
    // look decides whether console lines are written.
    imsg_console_check();
    pmsg("p-to-null\n");
    smsg("s-to-null\n");
    emsg("e-to-null\n");
    // Flushed while descriptor 1 is still /dev/null, so that nothing buffered can turn up on the
    // restored output.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Capturing points descriptor 1 at a temporary file, so the next check finds something other
    // than /dev/null and console lines come back.
    testing::internal::CaptureStdout();
    imsg_console_check(); // a file now
    pmsg("p-to-console\n");
    std::string out = testing::internal::GetCapturedStdout();
    imsg_flush();
    std::string info = log("info.log");
    // The info log takes the lines of pmsg, smsg and emsg alike, so one file shows that none was
    // lost while the console was silent.
    for (const char* line : {"p-to-null", "s-to-null", "ERROR: e-to-null", "p-to-console"})
        EXPECT_TRUE(contains(info, line)) << line << ": " << info;
    EXPECT_TRUE(contains(log("stats.log"), "s-to-null"));
    EXPECT_TRUE(contains(log("error.log"), "ERROR: e-to-null"));
    EXPECT_TRUE(contains(out, ":p-to-console\n")) << out;
    EXPECT_FALSE(contains(out, "to-null")) << out;
}

TEST_F(Logs, NothingWrittenUntilEnabledOrInChild) {
    // load() in the fixture has already enabled logging, so it is switched off again to see that
    // an error line then creates no file.
    imsg_set_enabled(0);
    emsg("before enabling\n");
    EXPECT_FALSE(has("error.log"));
    imsg_set_enabled(1);
    lib_set_main_thread();
    // fork copies the stdio buffer too. Pending text would exist in both processes and could be
    // printed twice.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        emsg("from the child\n");
        imsg_flush();
        // _exit ends the child without exit handlers or static destructors. A plain return would
        // let the child carry on as a second test runner.
        _exit(0);
    }
    int status = 0;
    // The child has finished before the log is read, so the missing child line is a result and not
    // a matter of timing.
    waitpid(pid, &status, 0);
    emsg("from the parent\n");
    std::string text = log("error.log");
    EXPECT_TRUE(contains(text, "from the parent"));
    EXPECT_FALSE(contains(text, "from the child"));
    EXPECT_FALSE(contains(text, "before enabling"));
}

TEST_F(Logs, SelectorPicksTypesTwoDigitsAtATime) {
    // The selector is split into pairs of decimal digits, each pair a log type. 100 is 00 and 01,
    // error and info; 706 is 06 and 07, users and actions. 1600 holds 16, which matches no type,
    // and 00, and it shows that error chosen this way does not also write info. A bare 0 picks
    // nothing.
    struct {
        int selector;
        const char* text;
        bool error, info, users, actions;
    } cases[] = {
        {100, "sel-100", true, true, false, false}, {1600, "sel-1600", true, false, false, false},
        {0, "sel-0", false, false, false, false},   {6, "sel-6", false, false, true, false},
        {706, "sel-706", false, true, true, true}, // actions also reach info
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases) gmsg(c.selector, "%s\n", c.text);
    std::string out = testing::internal::GetCapturedStdout();
    imsg_flush();
    for (const auto& c : cases) {
        EXPECT_EQ(contains(log("error.log"), c.text), c.error) << c.selector;
        EXPECT_EQ(contains(log("info.log"), c.text), c.info) << c.selector;
        EXPECT_EQ(contains(log("users.log"), c.text), c.users) << c.selector;
        EXPECT_EQ(contains(log("actions.log"), c.text), c.actions) << c.selector;
        // Of the types tried here only actions prints to the console, so the expected console
        // result is the same column as for actions.log.
        EXPECT_EQ(contains(out, c.text), c.actions) << c.selector;
    }
}

TEST_F(Logs, MessageContentWithDotStuffing) {
    // gmsg_data doubles a dot at the start of a line and ends the last line: ".b" becomes "..b"
    // and "c" gets a line feed. gmsg_data2 writes its text unchanged. Neither adds a time stamp,
    // which is why the whole file can be compared.
    gmsg_data(6, "a\n.b\nc");
    gmsg_data2(6, "x\n.y\n");
    imsg_flush();
    EXPECT_EQ(log("users.log"), "a\n..b\nc\nx\n.y\n");
}

TEST_F(Logs, CyclingKeepsThreeCopies) {
    std::string f = dir.path() + "/log/error.log";
    // The current file and its copies 0, 1 and 2 each hold their own suffix as text, so the checks
    // can tell which file moved where. With three copies every file moves up one place, the old
    // copy 2 is dropped, and no copy 3 appears.
    for (const char* s : {"", "0", "1", "2"}) ktest::write_file(f + s, std::string("was ") + s);
    general_cycle_logs(f.c_str(), 3);
    EXPECT_FALSE(ktest::file_exists(f));
    EXPECT_EQ(ktest::read_file(f + "0"), "was ");
    EXPECT_EQ(ktest::read_file(f + "1"), "was 0");
    EXPECT_EQ(ktest::read_file(f + "2"), "was 1");
    EXPECT_FALSE(ktest::file_exists(f + "3"));
    general_cycle_logs("", 3); // nothing
}

TEST_F(Logs, FullFileIsCycledAndNextLineStartsNewOne) {
    // The limit is 100 bytes with three copies, and flush makes the written size known after each
    // line.
    ini_set_by_name("log_error", "on 100 3 flush");
    load();
    emsg("%s\n", std::string(120, 'a').c_str());
    // The 120 characters pass the limit, yet the line is written whole and the file is cycled
    // straight after it. Until the next error line there is therefore no error.log, just
    // error.log0.
    EXPECT_FALSE(has("error.log"));
    EXPECT_TRUE(contains(log("error.log0"), "aaaa"));
    emsg("next\n");
    EXPECT_TRUE(contains(log("error.log"), "ERROR: next\n"));
    EXPECT_FALSE(contains(log("error.log"), "aaaa"));
}

TEST_F(Logs, UnflushedLinesReachTheFileWholeAndInOrder) {
    // info is on without flush: its lines go to the file in blocks. Enough
    // lines for a few blocks, however large a block is.
    std::string want;
    // The padding runs from 0 to 49 characters, so line lengths vary and block ends fall at
    // different places among the lines.
    for (int i = 1; i <= 3000; i++) {
        imsg("line %d %s\n", i, std::string(static_cast<size_t>(i % 50), 'x').c_str());
        want += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 50), 'x') + "\n";
    }
    // Removes the stamp, month, day and a twelve-character time, from the start of each line. "$1"
    // puts back the line feed that the pattern consumed, or the lines would run together.
    auto lines_of = [](const std::string& text) {
        return std::regex_replace(text, std::regex("(^|\n)[A-Z][a-z]{2} [ 0-9]{2} [0-9:.]{12} "), "$1");
    };
    std::string before = lines_of(log("info.log"));
    // The file may hold other lines before the test's own, so the comparison starts at the first
    // logged line.
    size_t from = before.find("line 1 ");
    ASSERT_NE(from, std::string::npos) << "blocks are written while lines come";
    // Some of the text must still be waiting in memory; otherwise lines were written one by one
    // and the test would not be looking at blocks.
    EXPECT_LT(before.size() - from, want.size());
    EXPECT_EQ(before.substr(from), want.substr(0, before.size() - from)) << "in order";
    EXPECT_EQ(before.back(), '\n') << "only whole lines are written";
    wmsg("at once\n"); // warning flushes each line
    EXPECT_TRUE(contains(log("warning.log"), "WARNING: at once\n"));
    imsg_flush();
    std::string after = lines_of(log("info.log"));
    EXPECT_EQ(after.substr(after.find("line 1 ")), want + "WARNING: at once\n");
}

TEST_F(Logs, InfoStartsFreshEachRunUsersContinue) {
    imsg("first run\n");
    gmsg(6, "user one\n");
    // Closing writes out what is pending: "first run" was never flushed by the test and is still
    // expected in info.log0.
    restart();
    imsg("second run\n");
    gmsg(6, "user two\n");
    imsg_flush();
    // At the new run info.log is moved to info.log0 and started empty, while users.log is opened
    // for appending and keeps the lines of both runs.
    EXPECT_FALSE(contains(log("info.log"), "first run"));
    EXPECT_TRUE(contains(log("info.log"), "second run"));
    EXPECT_TRUE(contains(log("info.log0"), "first run"));
    EXPECT_TRUE(contains(log("users.log"), "user one"));
    EXPECT_TRUE(contains(log("users.log"), "user two"));
}

TEST_F(Logs, OpenFailureReportedOncePerType) {
    // The files of the first root are closed before the path changes, so the next line has to open
    // its files anew under the other root.
    imsg_close();
    ktest::TempDir other;
    // A plain file named "log" stands where the folder should be, so neither the folder can be
    // made nor a file opened in it.
    ktest::write_file(other.file("log"), "not a folder");
    ini_set_by_name("path", other.path().c_str());
    load();
    testing::internal::CaptureStdout();
    emsg("one\n");
    emsg("two\n");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = "can not log - fopen(\"" + other.path() + "/log/error.log\",\"a\") failed\n";
    size_t at = out.find(err);
    ASSERT_NE(at, std::string::npos) << out;
    // The search goes on just past the first hit. Two error lines were logged, so a second hit
    // would mean the failure is reported per line and not per type.
    EXPECT_EQ(out.find(err, at + 1), std::string::npos);
    EXPECT_TRUE(contains(out, "info.log\",\"w\") failed")); // info opens fresh
}

TEST(PasswordChop, MasksFieldsAndCommands) {
    // A value is replaced by one star per character, so the text keeps its length and can be
    // changed in place: "secret" becomes six stars. Where a value ends depends on its place: in
    // "q?tok=abc123;x=1" the semicolon belongs to the value, giving ten stars. AUTH hides the rest
    // of its line, so "PLAIN dXNlcg==" becomes fourteen. A marker inside a longer word, as in
    // COMPASS or mypf_, does not count, and a short pf_ name is left alone.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"GET /x?user=bob&pass=secret&n=1", "GET /x?user=bob&pass=******&n=1"},
        {"user=bob&pwd=abc", "user=bob&pwd=***"},
        {"pass2=a&pass_alt=bb&auth_pass=ccc", "pass2=*&pass_alt=**&auth_pass=***"},
        {"password=hunter2 next", "password=******* next"},
        {"q?tok=abc123;x=1", "q?tok=**********"},
        {"a=1;password=x\r\nb", "a=1;password=*\r\nb"},
        {"form\tPassword=Up", "form\tPassword=**"},
        {"pass=", "pass="},
        {"PASS mysecret\r\nQUIT", "PASS ********\r\nQUIT"},
        {"S: AUTH PLAIN dXNlcg==", "S: AUTH **************"},
        {"AUTHINFO PASS s3\r\n", "AUTHINFO PASS **\r\n"},
        {"a&pass=1&pass=2", "a&pass=*&pass=*"},
        // Names as sent: escapes are read before the name is judged.
        {"a=1&p%61ss=secret&b=2", "a=1&p%61ss=******&b=2"},
        {"new%5Fpass=xy %zz=1 %7=2", "new%5Fpass=** %zz=1 %7=2"},
        // Any name holding a secret word counts; tok only as a whole name.
        {"bypass=1&passage=2&tokens=3", "bypass=*&passage=*&tokens=*"},
        {"password_hint=x mypwd=3 xtok=4", "password_hint=* mypwd=* xtok=4"},
        {"COMPASS north SURPASS x", "COMPASS north SURPASS x"},
        {"AUTHINFO USER bob", "AUTHINFO USER bob"},
        {"you shall pass here", "you shall pass here"},
        // The desktop client's login line carries a live session; hand-off names are one-time keys.
        {"user_data 1:3:bob:Bob:1_3_1234567890:bob-localhost\r\n", "user_data 1:3:bob:Bob:1_3_**********:bob-localhost\r\n"},
        {"x user_data 1:3:a\\cb:B:1_3_98765432", "x user_data 1:3:a\\cb:B:1_3_********"},
        {"user_data 1:3:bob\r\n", "user_data 1:3:bob\r\n"},
        {"auto_login(alice,pf_0123456789abcdef)", "auto_login(alice,pf_****************)"},
        {"open work/PF_ABCDEF0123.tmp", "open work/PF_**********.tmp"},
        {"pf_caps mypf_0123456789 pf_short1", "pf_caps mypf_0123456789 pf_short1"},
        {"cmd_cookie_login=c0ffee&x=1", "cmd_cookie_login=******&x=1"},
        // One kind of marker only after another's value, and each kind alone.
        {"PASS a1\r\nx pass=b2 pf_0123456789", "PASS **\r\nx pass=** pf_**********"},
        {"pf_abcdefgh12 then PASS zz", "pf_********** then PASS **"},
        {"only_underscores_here and_there", "only_underscores_here and_there"},
        {"Plain Account text", "Plain Account text"},
        {"x=1 y=2 z=3", "x=1 y=2 z=3"},
        // Names with '_' in front of the marker, as most logged lines have.
        {"tpl_show_cache(ok.htm) (/a/tpl/ok.htm)", "tpl_show_cache(ok.htm) (/a/tpl/ok.htm)"},
        {"web_request_process(3,0) PASS x1", "web_request_process(3,0) PASS **"},
        {"cmd_x_y a_b pF_0123456789", "cmd_x_y a_b pF_**********"},
        {"cmd_x_y a_b user_data 1:3:b:B:1_3_1234", "cmd_x_y a_b user_data 1:3:b:B:1_3_****"},
        {"pf_ at the start, user_data at the end", "pf_ at the start, user_data at the end"},
    };
    for (const auto& c : cases) {
        // password_chop writes into its argument, so each row is copied from its literal into this
        // buffer. A new row has to fit 200 characters including the terminator.
        char bf[200];
        strcpy(bf, c.in);
        password_chop(bf);
        EXPECT_STREQ(bf, c.out) << c.in;
    }
}

// Every name that holds pass, pwd, secret or token, in any case, is masked
// wherever the line shows it as name=value: a query, a form body, a listing.
TEST(PasswordChop, SecretNamesInQueryFormAndListings) {
    const char* secret[] = {"pass", "password", "new_pass", "pass2", "Old_Password", "PWD", "x_pwd", "secret",
                            "client_secret", "token", "api_token", "tok", "ctok", "auth_pass", "pass_alt"};
    // These names come close without being secret: "xtok", "stock" and "tokyo" contain tok, which
    // counts as a complete name but not as a part of one. "ctok" in the list above is accepted as
    // a whole name too.
    const char* plain[] = {"user", "xtok", "stock", "tokyo", "to_k", "id"};
    struct Form {
        const char* what;
        // Builds a line around a field name. The lambdas below capture nothing, so they convert to
        // this plain function pointer.
        std::string (*line)(const std::string& name);
    } forms[] = {
        {"query", [](const std::string& n) { return "GET /?cmd=x&" + n + "=V4lue HTTP/1.1"; }},
        {"first in query", [](const std::string& n) { return "GET /?" + n + "=V4lue&cmd=x HTTP/1.1"; }},
        {"form body", [](const std::string& n) { return "a=1&" + n + "=V4lue"; }},
        {"decoded call", [](const std::string& n) { return "query_decode(" + n + "=V4lue&z=1)"; }},
        {"header field", [](const std::string& n) { return "Cookie: a=1; " + n + "=V4lue"; }},
    };
    for (const auto& f : forms) {
        for (const char* n : secret) {
            std::string line = f.line(n);
            // A writable copy with its own terminator, since the masking changes the text in place
            // and the vector does not add the zero by itself.
            std::vector<char> bf(line.begin(), line.end());
            bf.push_back(0);
            password_chop(bf.data());
            EXPECT_EQ(std::string(bf.data()).find("V4lue"), std::string::npos) << f.what << ": " << bf.data();
            // "V4lue" has five characters, so exactly that many stars must follow the name, which
            // itself stays readable.
            EXPECT_NE(std::string(bf.data()).find(std::string(n) + "=*****"), std::string::npos)
                << f.what << ": " << bf.data();
            // The name judge is asked directly as well, so a failure tells whether the judgement
            // or the search through the line went wrong.
            EXPECT_EQ(secret_field_name(n, strlen(n)), 1) << n;
        }
        for (const char* n : plain) {
            std::string line = f.line(n);
            std::vector<char> bf(line.begin(), line.end());
            bf.push_back(0);
            password_chop(bf.data());
            EXPECT_NE(std::string(bf.data()).find("V4lue"), std::string::npos) << f.what << ": " << bf.data();
            EXPECT_EQ(secret_field_name(n, strlen(n)), 0) << n;
        }
    }
    EXPECT_EQ(secret_field_name("password", 4), 1); // only the given length is looked at
    // With length 3 the name is "tok", a complete secret name; with length 2 it is "to", which is
    // not. The characters beyond the length must have no influence.
    EXPECT_EQ(secret_field_name("tokens", 3), 1);
    EXPECT_EQ(secret_field_name("tokens", 2), 0);
    EXPECT_EQ(secret_field_name(nullptr, 0), 0);
}

TEST(PasswordChop, GeneralChopBetweenMarkers) {
    // Each start marker is handled, not just the first. "Basic abc" gives nine stars up to the
    // line end, and the last value has no end marker, so it is masked to the end of the text. The
    // cookie line between them stays as it is.
    char bf[200] = "Authorization: Basic abc\r\nCookie: s=1\r\nAuthorization: x";
    general_chop(bf, "Authorization: ", "\r\n");
    EXPECT_STREQ(bf, "Authorization: *********\r\nCookie: s=1\r\nAuthorization: *");
}

TEST_F(Logs, LoggedLinesAreMasked) {
    // With the debug log on, one error line reaches error.log, info.log and debug.log, so masking
    // can be checked in three files from a single call.
    ini_set_by_name("log_debug", "on");
    load();
    testing::internal::CaptureStdout();
    emsg("request a=1&pass=topsecret&b=2\n");
    std::string out = testing::internal::GetCapturedStdout();
    // gmsg_log writes to a named type directly; its lines have to be masked like those of the
    // short calls.
    gmsg_log(LOG_USERS, "login pwd=hidden\n");
    imsg_flush();
    for (const char* f : {"error.log", "info.log", "debug.log"}) {
        EXPECT_TRUE(contains(log(f), "a=1&pass=*********&b=2")) << f;
        EXPECT_FALSE(contains(log(f), "topsecret")) << f;
    }
    EXPECT_FALSE(contains(out, "topsecret"));
    EXPECT_TRUE(contains(log("users.log"), "login pwd=******\n"));
    // Masking leaves a note of its own in the debug log, which tells a reader why a line shows
    // stars.
    EXPECT_TRUE(contains(log("debug.log"), "Chopping password\n"));
}

// Lines of the program's own formats are written piece by piece, and a
// secret is found in them without reading the whole line where it cannot
// be in it: wherever a marker falls, between the format's text and its
// value or inside either, the line is masked as a full look masks it.
TEST_F(Logs, WrittenLinesAreMaskedWhereverTheirMarkersFall) {
    // Each format takes exactly one string and ends in a line feed, because the rows share one
    // call and are compared as one text. In the first row the marker is split: "pf" comes from the
    // format and "_0123456789" from the value, and the written line must read "pf_**********".
    // Other rows have no secret and must come out unchanged.
    static const struct {
        const char* fmt;
        const char* value;
    } cases[] = {
        {"pf%s\n", "_0123456789"},
        {"x pf%s\n", "_0123456789"},
        {"%s_0123456789\n", "pf"},
        {"open p%s_0123456789\n", "f"},
        {"%s_data 1:3:b:B:1_3_1234\n", "user"},
        {"x user_data %s\n", "1:3:b:B:1_3_1234"},
        {"x user_da%s\n", "ta 1:3:b:B:1_3_1234"},
        {"PAS%s\n", "S hidden"},
        {"%sASS hidden\n", "P"},
        {"x AUTH %s\n", "PLAIN abc"},
        {"%s=1 b\n", "pwd"},
        {"a %s\n", "pass=x"},
        {"web_request_process(%s)\n", "PASS x1"},
        {"request of file (%s)\n", "x?tok=abc"},
        {"request of file (%s)\n", "/srv/AUTH/a_b/PAth"},
        {"cmd_web_file(%s,text/plain)\n", "/srv/data_1/user_data/x.htm"},
        {"Command (%s) (3) took 0 milli-seconds\n", "/a/x.AUTH yes"},
        {"%s and more\n", "mypf_0123456789"},
        {"%s\n", "abc_pf_0123456789"},
        {"nothing here %s\n", "at all"},
        // Long texts and runs are looked through sixteen bytes at a time:
        // markers on either side of and across those steps.
        {"request of file (%s)\n", "/0123456789abcdAUTH x"},
        {"request of file (%s)\n", "/0123456789abcdePASS hidden"},
        {"request of file (%s)\n", "/0123456789abcdepf_0123456789"},
        {"request of file (%s)\n", "/0123456789abcdefghijklmnopqrstu=v"},
        {"request of file (%s)\n", "/0123456789abcdefghijklmnopqrstuvwxyz/user_data 1:3:b:B:1_3_1234"},
        {"a plain run of the format longer than sixteen bytes pf%s\n", "_0123456789"},
        {"a plain run of the format longer than sixteen bytes PASS %s\n", "word"},
        {"%s is a long text without any marker at all in it\n", "this"},
    };
    std::string expect;
    for (const auto& c : cases) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        imsg(c.fmt, c.value);
        char bf[200];
        // The reference is made the plain way: the finished line is put together first and then
        // masked in full, so the piecewise result is held against password_chop and not against
        // text typed by hand.
        snprintf(bf, sizeof bf, c.fmt, c.value);
#pragma GCC diagnostic pop
        password_chop(bf);
        expect += bf;
    }
    imsg_flush();
    std::string info = std::regex_replace(log("info.log"), std::regex("(^|\n)[A-Z][a-z]{2} [0-9]{2} [0-9:.]{12} "),
                                          "$1");
    // The search uses the first expected line as the anchor, since info.log may already hold other
    // lines. From there to the end of the file the text must match exactly, so a lost, extra or
    // reordered line fails too.
    size_t from = info.find(expect.substr(0, expect.find('\n') + 1));
    ASSERT_NE(from, std::string::npos) << info << "\n----\n" << expect;
    EXPECT_EQ(info.substr(from), expect);
}

TEST_F(Logs, TraceRingKeepsLastHundredLines) {
    int line = 0;
    for (int i = 1; i <= 150; i++) {
        // Keeps the line number of the imsg call on the following line; the two must stay next to
        // each other, because the ring entries are looked up by it.
        line = __LINE__ + 1;
        imsg("trace line %d\n", i);
    }
    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string text = log("crash.log");
    // The search starts at the header of the dump, so the crash log's earlier text cannot supply a
    // match.
    size_t start = text.find("valid times=0\n");
    ASSERT_NE(start, std::string::npos) << text;
    std::string dump = text.substr(start);
    std::string where = "test_emsg.cpp:" + std::to_string(line) + " ";
    size_t first = dump.find(where);
    ASSERT_NE(first, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(first + where.size() + 25, 14), "trace line 51\n") << dump;
    EXPECT_FALSE(contains(dump, "trace line 50\n"));
    EXPECT_EQ(dump.substr(dump.size() - 15), "trace line 150\n");
    // The crash path's own error lines stay out of the ring.
    EXPECT_FALSE(contains(dump, "Fatal Error in"));
}

TEST_F(Logs, TraceRingShowsLinesAsTheyWereWhenLogged) {
    // The debug log is off, so these lines go to the ring alone.
    char text[] = "before";
    dmsg("value [%s] %d %5.2x|%c|%p\n", text, -42, 255, 'q', static_cast<void*>(nullptr));
    // The text is changed before the dump. The entry must still show "before", so the ring cannot
    // rely on the caller's buffer after the call.
    strcpy(text, "after!");
    dmsg("GET /x?a=1&pwd=%s&b=2 HTTP\n", "hidden");
    char built[32];
    // The format itself is built at run time and overwritten after use. "%%d" leaves "%d" in it,
    // which dmsg fills with 7; the entry must not read "changed".
    snprintf(built, sizeof built, "built %s %%d\n", "at run time");
    dmsg(built, 7);
    strcpy(built, "changed %d\n");
    const std::string a300(300, 'a'), b199(199, 'b');
    // An entry keeps at most 199 characters of text. The 300 a's are cut to 199, and in the next
    // call the first b text alone fills the entry, so not even the "|" after it remains.
    dmsg("%s\n", a300.c_str());
    dmsg("%s|%s|%s\n", b199.c_str(), b199.c_str(), b199.c_str()); // more text than is kept
    dmsg("ratio %.1f\n", 0.5);                                    // written by the C library
    dmsg("no line end");
    const char unended[4] = {'a', 'b', 'c', 'd'}; // no terminator: the precision bounds it
    dmsg("[%.*s]\n", 3, unended);

    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string dump = log("crash.log");
    // Finds the first message, then goes backwards to the file name that begins its entry, so that
    // the whole entry including its prefix can be stripped.
    size_t from = dump.rfind("test_emsg.cpp:", dump.find("value [before]"));
    ASSERT_NE(from, std::string::npos) << dump;
    // Each entry is "file:line <24-character date> text"; a text cut at 199
    // characters has no line end, so the next entry follows on its line.
    std::string texts = std::regex_replace(dump.substr(from), std::regex("(test_)?emsg\\.cpp:[0-9]+ .{24} "), "");
    // The note about masking follows the line that caused it and comes from emsg.cpp, which is why
    // the pattern above takes "test_" as optional. The text logged without a line feed gets one in
    // the dump, unlike those that were cut.
    EXPECT_EQ(texts, "value [before] -42    ff|q|(nil)\n"
                     "GET /x?a=1&pwd=******&b=2 HTTP\n"
                     "Chopping password\n"
                     "built at run time 7\n" +
                         std::string(199, 'a') + b199 + "ratio 0.5\n" + "no line end\n[abc]\n") << dump;
}

TEST_F(Logs, TraceRingShowsValuesAtTheSizesTheFormatReads) {
    // Lines that only the ring takes keep their numbers as passed; each is
    // written as printf reads it from the line's values.
    unsigned big = 4000000000u;
    // The values are picked to show a wrong size or sign: 4000000000 turns negative if read as
    // signed, 123456789012 does not fit 32 bits, 70000 read as a short is 4464, and 300 read as an
    // unsigned char is 44.
    long neg = -5;
    size_t size = 123456789012;
    unsigned char uc = 250;
    bool yes = true;
    enum { SEVEN = 7 };
    const char* volatile no_text = nullptr; // not known to be null where the line is written
    const char* none = no_text;
    char word[] = "word";
    const std::string site = "test_emsg.cpp:" + std::to_string(__LINE__ + 1) + " ";
    dmsg("%u %d %ld %zu %hd %hhu %hhu %d %d %x %c [%s] %s %p %%\n", big, -1, neg, size, 70000, uc, 300, yes, SEVEN,
         -1, 'z', none, word, static_cast<void*>(&big));
    char expect[300];
    // The C library supplies the reference text. The null string is passed here as the literal
    // "(null)", since handing printf a null for %s is undefined.
    snprintf(expect, sizeof expect, "%u %d %ld %zu %hd %hhu %hhu %d %d %x %c [%s] %s %p %%\n", big, -1, neg, size, 70000,
             uc, 300, yes, SEVEN, -1, 'z', "(null)", word, static_cast<void*>(&big));
    // Overwritten between logging and dump, so the entry shows "word" only if the text was copied.
    strcpy(word, "gone");
    // A site logged again takes the quick way, which its first line prepared.
    time_now();
    const std::string again = "test_emsg.cpp:" + std::to_string(__LINE__ + 2) + " ";
    // The products need 64 bits: round 1 gives 2 times -4000000000. The last argument runs 255,
    // 256, 257, which %hhd reads as -1, 0 and 1.
    for (int i = 1; i <= 3; i++)
        dmsg("round %d of %u, %ld left, %hhd\n", i, 3u, static_cast<long>(3 - i) * -4000000000L, 254 + i);

    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string dump = log("crash.log");
    size_t at = dump.find(site);
    ASSERT_NE(at, std::string::npos) << dump;
    size_t from = at + site.size() + 25, end = dump.find('\n', from);
    EXPECT_EQ(dump.substr(from, end + 1 - from), expect);
    std::string rounds;
    // Walks through the entries of this one call in order. The 25 skips the date and its blank,
    // and each piece ends with its own line feed.
    for (size_t p = dump.find(again); p != std::string::npos; p = dump.find(again, p + 1))
        rounds += dump.substr(p + again.size() + 25, dump.find('\n', p) + 1 - (p + again.size() + 25));
    EXPECT_EQ(rounds, "round 1 of 3, -8000000000 left, -1\nround 2 of 3, -4000000000 left, 0\n"
                      "round 3 of 3, 0 left, 1\n");
}

// A number of a line that only the ring takes is kept as it is and gets
// its commas when the ring is shown; with the debug log on, the line is
// written at once, the same text.
TEST_F(Logs, TraceRingWritesAKeptNumberWithItsCommas) {
    time_now();
    const std::string site = "test_emsg.cpp:" + std::to_string(__LINE__ + 2) + " ";
    // One number below a thousand, one needing a single comma and one needing two; all come from
    // the same call, so the first and the repeated use of the site are both covered.
    for (long long us : {7LL, 1234LL, 98765432LL})
        dmsg("Request took %'lld micro-seconds\n", us);
    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string dump = log("crash.log"), lines;
    for (size_t p = dump.find(site); p != std::string::npos; p = dump.find(site, p + 1))
        lines += dump.substr(p + site.size() + 25, dump.find('\n', p) + 1 - (p + site.size() + 25));
    EXPECT_EQ(lines, "Request took 7 micro-seconds\nRequest took 1,234 micro-seconds\n"
                     "Request took 98,765,432 micro-seconds\n") << dump;

    // Now the debug log takes the line as well, so it is written when logged and not at dump time;
    // the grouping has to come out the same.
    ini_set_by_name("log_debug", "on");
    load();
    dmsg("Request took %'lld micro-seconds\n", 1234567LL);
    imsg_flush();
    EXPECT_TRUE(contains(log("debug.log"), " Request took 1,234,567 micro-seconds\n")) << log("debug.log");
}

// Lines taken the quick way keep copies of their texts, or the address of
// a text that lives for the whole run: what was freed before the dump, and
// what was changed, still shows as it was. A site whose format changes shows
// each line with its own.
TEST_F(Logs, TraceRingShowsQuickLinesWithTheirTextsAsLogged) {
    time_now();
    const char* formats[] = {"first %d\n", "second %d\n"};
    // Three rounds, so each call is met once for the first time and twice as a known site.
    for (int i = 0; i < 3; i++) {
        auto* heap = new std::string("heap text " + std::to_string(i));
        dmsg("from the heap [%s] %d\n", heap->c_str(), i);
        dmsg("alone [%s]\n", heap->c_str());
        // An empty text and a null pointer have to stay distinct in the dump: the first shows
        // nothing between the brackets, the second "(null)".
        dmsg("empty [%s] null [%s]\n", "", static_cast<const char*>(nullptr));
        (*heap)[0] = 'H';
        // The string is altered and freed long before the dump, so an entry holding just its
        // address would read memory that is gone.
        delete heap;
        // The literal differs between the first round and the later ones, so an address remembered
        // from the first use of the site would show the wrong text.
        dmsg("literal [%s]\n", i ? "fixed one" : "fixed zero");
        // The format alternates at one call, giving "first 0", "second 1", "first 2"; what was
        // prepared for a site must not be reused for another format.
        dmsg(formats[i % 2], i);
    }
    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string dump = log("crash.log");
    size_t from = dump.rfind("test_emsg.cpp:", dump.find("from the heap [heap text 0]"));
    ASSERT_NE(from, std::string::npos) << dump;
    // The dump is cut at the end marker of the trace log, and the +1 keeps the line feed of the
    // last entry.
    std::string texts = std::regex_replace(dump.substr(from, dump.find("\nEnd of Trace log") - from + 1),
                                           std::regex("test_emsg\\.cpp:[0-9]+ .{24} "), "");
    std::string expect;
    for (int i = 0; i < 3; i++)
        expect += "from the heap [heap text " + std::to_string(i) + "] " + std::to_string(i) + "\nalone [heap text " +
                  std::to_string(i) + "]\nempty [] null [(null)]\nliteral [" + (i ? "fixed one" : "fixed zero") +
                  "]\n" + (i % 2 ? "second " : "first ") + std::to_string(i) + "\n";
    EXPECT_EQ(texts, expect) << dump;
}

// Texts of every length about the quick copy's sixteen bytes, alone and with
// another value, some ending just before an unreadable page: each shown as it
// was when logged, none read past the page it ends in.
TEST_F(Logs, TraceRingKeepsTextsOfEveryLengthUpToAnUnreadablePage) {
    time_now();
    const long page = sysconf(_SC_PAGESIZE);
    char* room = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(room, MAP_FAILED);
    // The second page may not be touched, so a single byte read beyond the first one stops the
    // test with a fault.
    ASSERT_EQ(mprotect(room + page, page, PROT_NONE), 0);
    std::string expect;
    // Eight lengths in two places with two lines each make 32 entries, which fit the ring's
    // hundred, so none is pushed out before the dump.
    for (size_t len : {0, 1, 14, 15, 16, 17, 31, 40}) {
        for (bool at_end : {false, true}) {
            // At the end of the page the terminator takes the last readable byte: length 0 starts
            // at page - 1, length 15 at page - 16. Anything shorter than 15 leaves fewer than
            // sixteen readable bytes from its start.
            char* t = at_end ? room + page - len - 1 : room + 100;
            // The page is refilled with z before each text, so a copy that runs past the
            // terminator would show z's in the dump.
            memset(room, 'z', page); // what lies past a text's end
            for (size_t i = 0; i < len; i++) t[i] = static_cast<char>('a' + i % 26);
            t[len] = 0;
            dmsg("alone [%s]\n", t);
            dmsg("with [%s] %d\n", t, static_cast<int>(len));
            const std::string text(t, len);
            // Overwrites the characters but not the terminator; an entry that kept the address
            // would show X's.
            memset(t, 'X', len); // changed after it was logged
            expect += "alone [" + text + "]\nwith [" + text + "] " + std::to_string(len) + "\n";
        }
    }
    crash_log_open();
    trace_log_all();
    crash_log_close();
    munmap(room, 2 * page);
    std::string dump = log("crash.log");
    size_t from = dump.rfind("test_emsg.cpp:", dump.find("alone []"));
    ASSERT_NE(from, std::string::npos) << dump;
    std::string texts = std::regex_replace(dump.substr(from, dump.find("\nEnd of Trace log") - from + 1),
                                           std::regex("test_emsg\\.cpp:[0-9]+ .{24} "), "");
    EXPECT_EQ(texts, expect) << dump;
}

TEST_F(Logs, TestLinesGoToTheRingAndWhileTestingToTheConsoleToo) {
    time_now();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 2; i++) tmsg("quiet %d\n", i); // the second one the quick way
    // The setting takes effect with ini_apply, so the same kind of line is seen before and after
    // the change.
    ini_set_by_name("testing", "true");
    ini_apply();
    for (int i = 0; i < 2; i++) tmsg("loud %d\n", i);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(contains(out, "quiet")) << out;
    EXPECT_TRUE(contains(out, "loud 0\n") && contains(out, "loud 1\n")) << out;

    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string dump = log("crash.log");
    for (const char* line : {"quiet 0\n", "quiet 1\n", "loud 0\n", "loud 1\n"})
        EXPECT_TRUE(contains(dump, line)) << line << dump;
}

TEST_F(Logs, CrashLogHoldsSettingsAndTrace) {
    int line = __LINE__ + 1;
    imsg("before the crash\n");
    // A report from an earlier crash is already there; it has to be kept as crash.log.old and not
    // overwritten.
    ktest::write_file(dir.path() + "/log/crash.log", "previous report");
    ktest::write_file(dir.path() + "/log/crash.log.valid", "");
    crash_log_generate();
    // crash_log_generate leaves the report open, so further lines can be added until
    // crash_log_close.
    crash_log("own line %d\n", 7);
    crash_log_close();
    std::string text = log("crash.log");
    for (const char* part :
         {"Fatal error running ", "Error occured at ", "Server started at ", "Server Crashed\n",
          "Please send this file (", "and we will fix this problem and give you a fixed\n",
          "\nIni file values follow:\n\n",
          "Ini values:[index][index2][name]=[value]=[value_interpretation]\n", "[path]=[",
          "[log_error]=[on 1MB 3 flush]\n", "\nTrace log follows:\n\n", "\nEnd of Trace log\n",
          "currently open file(s)\n", "own line 7\n"})
        EXPECT_TRUE(contains(text, part)) << part;
    EXPECT_TRUE(contains(text, "test_emsg.cpp:" + std::to_string(line) + " ")) << text;
    EXPECT_TRUE(contains(text, " before the crash\n"));
    EXPECT_EQ(log("crash.log.old"), "previous report");
    // The file was created empty above, so the "x" must have been written while the report was
    // made.
    EXPECT_EQ(log("crash.log.valid"), "x");
    EXPECT_TRUE(contains(log("error.log"), "ERROR: Fatal Error in "));
    EXPECT_TRUE(
        contains(log("error.log"), "Please send the file " + dir.path() + "/log/crash.log to "));
    // The name is built in the caller's buffer with the given suffix appended to the crash log's
    // path.
    char name[5000];
    EXPECT_EQ(std::string(crash_log_name(name, ".old")), dir.path() + "/log/crash.log.old");
}

TEST_F(Logs, CrashLogSaysWhenServerHung) {
    // The fixture's root has no work folder, and the marker file needs one. Its presence is what
    // makes the report say that the server hung.
    mkdir((dir.path() + "/work").c_str(), 0700);
    ktest::write_file(dir.path() + "/work/did.hang", "x");
    crash_log_open();
    crash_log_close();
    EXPECT_TRUE(contains(log("crash.log"), "Server Hung\n"));
}

TEST_F(Logs, BackupAfterUncleanStop) {
    emsg("old run\n");
    // The line of the old run is on disk and the file closed before the copying starts, as after a
    // stopped server.
    imsg_close();
    ktest::write_file(dir.path() + "/log/crash.log", "report");
    ktest::write_file(dir.path() + "/log/watch.log", "");
    testing::internal::CaptureStdout();
    imsg_copy_logs("crash");
    std::string out = testing::internal::GetCapturedStdout();
    std::string dest = dir.path() + "/log/crash/";
    EXPECT_TRUE(contains(out, "Server not shutdown last time. Backing up log files to " + dest));
    EXPECT_TRUE(contains(ktest::read_file(dest + "error.log"), "old run"));
    EXPECT_EQ(ktest::read_file(dest + "crash.log"), "report");
    // watch.log lies in the same folder but is left out of the backup.
    EXPECT_FALSE(ktest::file_exists(dest + "watch.log"));
    EXPECT_TRUE(
        contains(out, "Copying [" + dir.path() + "/log/crash.log] to [" + dest + "crash.log]\n"));
}

TEST_F(Logs, InstallModeWritesOnlyTheNamedFile) {
    imsg_close();
    // The fixture has logging set up for a server, so the logs are closed and set up again before
    // the install file is named.
    imsg_init();
    std::string f = dir.file("install.log");
    imsg_setfile(f.c_str());
    imsg_set_install(1);
    testing::internal::CaptureStdout();
    pmsg("Installing\n");
    emsg("trouble\n");
    std::string out = testing::internal::GetCapturedStdout();
    // Install mode lasts beyond the test and TearDown does not end it, so it is switched off here
    // before the checks.
    imsg_set_install(0);
    EXPECT_EQ(std::string(imsg_getfile()), f);
    EXPECT_TRUE(contains(ktest::read_file(f), "Installing\n"));
    EXPECT_TRUE(contains(ktest::read_file(f), "ERROR: trouble\n"));
    // The output starts with the bare text, eleven characters with its line feed; the prefix that
    // console lines otherwise carry is absent in this mode.
    EXPECT_EQ(out.substr(0, 11), "Installing\n");
    EXPECT_FALSE(has("error.log"));
}

TEST(Backtrace, WalksTheStack) {
    char bf[8000];
    EXPECT_GT(make_backtrace(bf, sizeof bf), 0);
    EXPECT_NE(strchr(bf, '\n'), nullptr);
    // Far too small for any real stack line, so the result must be cut; strlen below relies on the
    // terminator being inside the ten bytes.
    char small[10];
    make_backtrace(small, sizeof small); // cut to fit, terminated
    EXPECT_LT(strlen(small), sizeof small);
}

namespace {
// The clock hook is a plain function without an argument, so the time it returns has to live
// outside the test.
int64_t log_clock = 0;
int64_t log_clock_now() { return log_clock; }
} // namespace

// A log folder removed while the server runs is made again at the next
// look (once a second), and every log goes on there, unflushed lines kept.
TEST_F(Logs, RemovedLogFolderIsMadeAgainAndLoggingGoesOn) {
    // The clock starts at a fixed value and moves when the test says so, which makes the look at
    // the folder happen at a known point.
    log_clock = 1700000000;
    time_set_system_clock_hook(log_clock_now);
    time_now();
    emsg("error one\n");
    imsg("info one\n");
    gmsg(6, "user one\n"); // waits in memory: the users log is not flushed
    // The log files are open at this moment; what was already written goes with the folder, and
    // what waits in memory does not.
    ktest::remove_tree(dir.path() + "/log");
    ASSERT_FALSE(has(""));
    // One second further on, time_now() brings the next look at the folder, which has to be made
    // again before the following lines are logged.
    log_clock++;
    time_now();
    emsg("error two\n");
    imsg("info two\n");
    gmsg(6, "user two\n");
    imsg_flush();
    // The hook is taken out before the checks, because TearDown leaves it alone and later tests
    // need the real clock.
    time_set_system_clock_hook(nullptr);
    EXPECT_TRUE(contains(log("error.log"), "ERROR: error two\n"));
    EXPECT_TRUE(contains(log("info.log"), "info two\n"));
    EXPECT_FALSE(has("info.log0")); // made again, not cycled
    EXPECT_TRUE(contains(log("users.log"), "user one\n"));
    EXPECT_TRUE(contains(log("users.log"), "user two\n"));
}

// The fatal path's dump of the ring, written with write() alone, reads as
// the crash log's: the same lines, the same times, secrets masked.
TEST_F(Logs, TraceDumpOntoADescriptorMatchesTheCrashLogs) {
    for (int i = 1; i <= 120; i++) imsg("trace line %d\n", i);
    const char* secret = "pass=V4lue";
    // The secret arrives inside the value and not in the format, so both dumps have to mask the
    // finished text.
    dmsg("kept with %s&b=%d\n", secret, 7);
    imsg("last line without a line feed");
    crash_log_open();
    trace_log_all();
    crash_log_close();
    std::string text = log("crash.log");
    // Everything from the dump's header to the end of the file is kept for comparison, since the
    // descriptor dump holds the ring without the crash report's opening.
    std::string expected = text.substr(text.find("valid times="));

    const std::string path = dir.file("dump");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The preparation has to come before the dump itself. No line is logged between the two dumps,
    // so both show the same entries and the texts can be compared as a whole, times included.
    trace_log_fd_prepare();
    trace_log_fd(fd);
    close(fd);
    std::string dump = ktest::read_file(path);
    EXPECT_EQ(dump, expected);
    EXPECT_TRUE(contains(dump, "kept with pass=*****&b=7\n")) << dump;
    EXPECT_FALSE(contains(dump, "V4lue"));
    EXPECT_FALSE(contains(dump, "trace line 20\n"));
}
