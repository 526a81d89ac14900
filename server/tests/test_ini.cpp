// Settings: the table, typed readings, the settings file with overrides and
// reloads, the value listing and the documentation pages.
#include <gtest/gtest.h>

#include "ini.h"
#include "mfile.h"
#include "testsupport.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts matches that do not overlap: each search starts past the end of the last hit, so "aa" is
// found twice in "aaaa". The part must hold text; an empty one would be found at the same place
// for ever.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) n++;
    return n;
}

// Finds a setting's place in the table, which is not its number: port stands in row 3 but has
// number 4. The name must match exactly, case included. Section rows are skipped so that a heading
// is not taken for a setting. Callers index the table with the result directly, so they must pass
// a name that exists.
int row_of(const char* name) {
    for (int i = 0; ini_table[i].name; i++)
        if (ini_table[i].type != INI_T_SEPARATOR && std::string(ini_table[i].name) == name) return i;
    return -1;
}

// The same walk as row_of, from a setting's number to its row; a number without a row gives -1.
int row_of_num(int n) {
    for (int i = 0; ini_table[i].name; i++)
        if (ini_table[i].type != INI_T_SEPARATOR && ini_table[i].num == n) return i;
    return -1;
}

// Runs in a folder of its own; the working folder comes back afterwards.
class InFolder {
public:
    // Checks here are of the kind that does not return, since a constructor cannot use ASSERT
    // macros. If the current folder cannot be read, old_ is left empty and the destructor stays
    // where it is.
    explicit InFolder(const std::string& dir) {
        if (getcwd(old_, sizeof old_) == nullptr) old_[0] = 0;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Declare an InFolder after the TempDir it enters: locals are destroyed in reverse order, so
    // the process leaves the folder before the TempDir goes.
    ~InFolder() {
        if (old_[0] && chdir(old_) != 0) ADD_FAILURE() << "cannot return to " << old_;
    }
private:
    // The folder to return to; an empty string means there is none.
    char old_[4096];
};

// Gives each test default settings and a temporary folder of its own. gtest builds a new fixture
// object for each test, but the settings belong to the whole process, so they are reset both
// before and after.
class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        ini_reset_defaults();
        // Names the file without creating it. Tests that reset the settings midway and then read a
        // file name it again after the reset, in this same order.
        ini_setini(dir.file("kestrumsvr.ini").c_str());
    }
    void TearDown() override {
        ini_reset_defaults();
        ini_apply();
    }
    // Loads text as the settings file; returns what the load printed.
    std::string load(const std::string& text) {
        // The file is written in full before the load. gtest allows one stdout capture at a time,
        // so a test must end its own capture before it calls this. The load and the error log
        // share one capture, and a test need not know which of them printed a line.
        ktest::write_file(dir.file("kestrumsvr.ini"), text);
        testing::internal::CaptureStdout();
        ini_load();
        ini_log_errors();
        return testing::internal::GetCapturedStdout();
    }
    // The path line that most files here start with. It names a folder that exists, and because it
    // is the same on each reload, path gives no cause for a restart.
    std::string root_line() { return "path " + dir.path() + "\n"; }
    // Built before SetUp and destroyed after TearDown, so both can rely on it.
    ktest::TempDir dir;
};

TEST(IniTable, NumberingRuleHoldsAndBreaksAreFound) {
    EXPECT_EQ(ini_check_table(ini_table), 0);
    int settings = 0, sections = 0;
    // Rows are either sections or settings: 15 + 327 = 342 rows before the nameless end row, so
    // the last index is 341.
    for (int i = 0; ini_table[i].name; i++) (ini_table[i].type == INI_T_SEPARATOR ? sections : settings)++;
    EXPECT_EQ(settings, 327);
    EXPECT_EQ(sections, 15);
    EXPECT_EQ(ini_table[0].type, INI_T_SEPARATOR);
    EXPECT_EQ(ini_last_index(), settings + sections - 1);

    std::vector<ini> rows;
    for (int i = 0; ini_table[i].name; i++) rows.push_back(ini_table[i]);
    // The end row is copied too. Walks over the table stop at a null name, and without it a check
    // of the copy would run past the vector.
    rows.push_back(ini_table[settings + sections]);
    struct {
        const char* what;
        int faults;
        const char* text;
    } cases[] = {
        {"reused", 2, "Ini name [domain] is re-using symbol 2"},
        {"missing", 1, "Ini index 3 is not used"},
        {"unnumbered", 2, "Ini name [domain] has no valid symbol (0)"},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so faults do not add up from one case to the next.
        std::vector<ini> t = rows;
        int r = row_of("domain");
        // Path has number 2 and domain number 3. Giving domain the 2 is one fault, and 3 left
        // without a row is the second. Erasing the row leaves just the unused 3, one fault; number
        // 0 is again two, the invalid number and the unused 3.
        if (std::string(c.what) == "reused") t[r].num = INI_path;
        if (std::string(c.what) == "missing") t.erase(t.begin() + r);
        if (std::string(c.what) == "unnumbered") t[r].num = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ini_check_table(t.data()), c.faults) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.text), std::string::npos) << c.what << ": " << out;
    }
}

TEST_F(Ini, TypedReadings) {
    struct {
        int n;
        const char* value; // nullptr: the default
        int truth;
        int64_t num;
    } cases[] = {
        {INI_use_todo, "True", 1, 0},
        {INI_use_todo, "t", 1, 0},
        {INI_use_todo, "1", 1, 0},
        {INI_use_todo, "yes", 0, 0},
        {INI_use_todo, "on", 0, 0},
        {INI_use_todo, "", 0, 0},
        {INI_fts_word_max, nullptr, 1, 10},
        {INI_port, nullptr, 0, 8132},
        {INI_max_memory_allocation, nullptr, 0, 524288000},
        {INI_smtp_include_attachments, nullptr, 1, 102400},
        {INI_nntp_include_attachments, nullptr, 1, 1048576},
        {INI_pull_time, nullptr, 0, 300},
        {INI_chat_timeout, nullptr, 0, 20},
        {INI_items_read_expire, nullptr, 0, 90 * 86400},
        {INI_min_expire, nullptr, 1, 86400},
        {INI_ad_click_recent_interval, nullptr, 0, 86400},
        {INI_ssl_private_key_bits, nullptr, 0, 2048},
    };
    for (const auto& c : cases) {
        // Without a value the setting keeps its default. The values set here stay for the later
        // cases, which does no harm because use_todo is the one setting changed and each of its
        // cases sets it anew.
        if (c.value) {
            ASSERT_EQ(ini_set_by_name(ini_name(c.n), c.value), 1);
        }
        std::string what = std::string(ini_name(c.n)) + "=" + ini_get(c.n);
        // On a setting that is not Boolean, ini_true does not test for a number other than zero:
        // ad_click_recent_interval and min_expire both read as 86400 seconds, yet the first is
        // false and the second true.
        EXPECT_EQ(ini_true(c.n), c.truth) << what;
        // The reader is chosen by the type in the table, because a reader of the wrong type logs a
        // complaint. A Boolean matches none of the three, got stays 0, and so those cases carry 0
        // as their number.
        int t = ini_table[row_of(ini_name(c.n))].type;
        int64_t got = 0;
        if (t == INI_T_INT) got = ini_get_int(c.n);
        if (t == INI_T_BYTES) got = ini_get_bytes(c.n);
        if (t == INI_T_TIME) got = ini_get_time(c.n);
        EXPECT_EQ(got, c.num) << what;
    }
    EXPECT_TRUE(ini_is_time(INI_pull_time));
    EXPECT_FALSE(ini_is_time(INI_port));
    EXPECT_FALSE(ini_def(INI_domain));
    // Nothing has set port_tell, so the fallback passed as second argument comes back.
    EXPECT_EQ(ini_getd(INI_port_tell, 77), 77);
    EXPECT_STREQ(ini_get_default(INI_port), "8132");
    // Numbers that name no setting still give an empty string from ini_get, so the result can be
    // used as text. ini_name gives null for them and must be checked first.
    EXPECT_STREQ(ini_get(1), "");
    EXPECT_STREQ(ini_get(INI_MAX_NUM + 1), "");
    EXPECT_EQ(ini_name(INI_MAX_NUM + 1), nullptr);
}

TEST(IniTime, IntervalTexts) {
    struct {
        const char* text;
        int64_t secs;
    } cases[] = {
        {"5mins", 300},       {"20 secs", 20},          {"3 months", 7776000}, {"1 day", 86400},
        {"2h", 7200},         {"1mo", 2592000},         {"1.5d", 129600},      {"1Y", 31536000},
        {"2 weeks", 1209600}, {"  90", 90},             {"-5m", -5},           {"", 0},
        {"abc", 0},           {"99999 years", 2147483646},
    };
    // A month counts as 30 days and a year as 365: 3 months is 90 * 86400 = 7776000. Fractions
    // count, so 1.5d is 129600. No unit means seconds, text without a number gives 0, and a huge
    // interval stops at 2147483646. The parser reports nothing; ini_value_fault is what refuses a
    // text such as "abc".
    for (const auto& c : cases) EXPECT_EQ(ini_time_parse(c.text), c.secs) << c.text;
}

TEST_F(Ini, WrongTypeReadingIsLoggedAndParsed) {
    // Domain is a text setting, so reading it as a number or a time is the wrong type. The leading
    // 42 is still parsed and returned, and the complaint names the setting by number: 3 for
    // domain, 4 for port.
    ini_set_by_name("domain", "42 things");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ini_get_int(INI_domain), 42);
    EXPECT_EQ(ini_get_time(INI_domain), 42);
    EXPECT_EQ(ini_get_bytes(INI_port), 8132);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Tried ini_get_int(3) on non-int value"), std::string::npos) << out;
    EXPECT_NE(out.find("Tried ini_get_time(3) on non-time value"), std::string::npos) << out;
    EXPECT_NE(out.find("Tried ini_get_bytes(4) on non-byte value"), std::string::npos) << out;
}

TEST_F(Ini, MultiValueLists) {
    EXPECT_EQ(ini_max_multi_values(), 100);
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 0);
    ini_add_multi(INI_jabber_gateway, "a");
    // An empty string is a value like another and takes a place in the list, so the count becomes
    // 2.
    ini_add_multi(INI_jabber_gateway, "");
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 2);
    EXPECT_STREQ(ini_get_multi(INI_jabber_gateway, 0), "a");
    // An index at or past the count, or below zero, gives an empty string and does not end the
    // program, unlike a call on a setting that is no list.
    EXPECT_STREQ(ini_get_multi(INI_jabber_gateway, 2), "");
    EXPECT_STREQ(ini_get_multi(INI_jabber_gateway, -1), "");
    // Two values are in already, so 98 more fill the list to its limit of 100. The next one is
    // dropped with a message that holds the setting's number, 151, and the limit.
    for (int i = 2; i < 100; i++) ini_add_multi(INI_jabber_gateway, "x");
    testing::internal::CaptureStdout();
    ini_add_multi(INI_jabber_gateway, "one too many");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("too many ini multi values for 151=100"), std::string::npos) << out;
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 100);
    ini_clear_multi(INI_jabber_gateway);
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 0);
}

TEST_F(Ini, MultiValueMisuseEndsWithFailure) {
    // In this style gtest runs the test program afresh for each death test, so the child does not
    // inherit threads from a fork in mid-run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever the child writes to stderr, so the exit code 1 is all
    // that is checked.
    EXPECT_EXIT(ini_multi_count(INI_port), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ini_clear_multi(INI_port), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ini_add_multi(INI_port, "x"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ini_get_multi(INI_port, 0), testing::ExitedWithCode(1), "");
}

TEST_F(Ini, AccessByNameAndRow) {
    EXPECT_STREQ(ini_get_by_name("USE_TODO"), "checked");
    // Names given to these calls match in any case, which names in the settings file do not. A
    // Boolean set to "false" this way reads back as an empty string, not as the word.
    ini_set_by_name("use_todo", "false");
    EXPECT_STREQ(ini_get_by_name("use_todo"), "");
    EXPECT_STREQ(ini_get_by_name("Program_Name"), "Kestrum");
    EXPECT_STREQ(ini_get_by_name("no_such_setting"), "");
    EXPECT_STREQ(ini_get_help_by_name("PORT"), "main web port");
    EXPECT_STREQ(ini_get_help_by_name("nope"), "");
    EXPECT_EQ(ini_get_int_by_name("Max_Chans"), 800);
    // An unknown name gives 0 here and an empty string above, the same as a setting that holds
    // those values. The 0 returned by ini_set_by_name is what tells that the name is unknown.
    EXPECT_EQ(ini_get_int_by_name("nope"), 0);
    EXPECT_EQ(ini_set_by_name("nope", "1"), 0);
    // Row 0 is the first section.
    EXPECT_EQ(ini_index_to_iname(0), -1);
    EXPECT_FALSE(ini_true_by_index(0));
    EXPECT_STREQ(ini_get_by_index(0), "");
    // Row 1 holds path, whose number is 2. A section row and a row past the end both give -1.
    EXPECT_EQ(ini_index_to_iname(1), INI_path);
    EXPECT_EQ(ini_index_to_iname(10000), -1);
    EXPECT_TRUE(ini_true_by_index(row_of("user_accounts")));
    // Here the argument is a position in a list of its own, neither a row nor a setting's number.
    // Booleans come back as the words true and false, and position 11 gives an empty string.
    EXPECT_STREQ(ini_fts_lookup(0), "Subject: Keywords: From: Summary: Newsgroups: X-Attachment:");
    EXPECT_STREQ(ini_fts_lookup(2), "10%");
    EXPECT_STREQ(ini_fts_lookup(4), "true");
    EXPECT_STREQ(ini_fts_lookup(8), "false");
    EXPECT_STREQ(ini_fts_lookup(10), "4");
    EXPECT_STREQ(ini_fts_lookup(11), "");
}

TEST_F(Ini, FileLinesAsRead) {
    std::string long_name(150, 'q');
    // Each line tries one rule of the reader: a repeated name, a name without a value, a comment
    // after spaces, tabs and a carriage return around a value, a name in the wrong case, two
    // obsolete names, a repeated password, an empty line and a name of 150 letters.
    std::string out = load(root_line() +
                           "port 9000\n"
                           "port 9001\n"
                           "extra_ports\n"
                           "   # domain commented.example\n"
                           "\t domain   example.org \t\r\n"
                           "Smtp_host relay.example\n"
                           "log_level 3\n"
                           "num_logs 2\n"
                           "slave_pass secret1\n"
                           "slave_pass secret2\n"
                           "\n" +
                           long_name + " 1\n");
    // The first of two lines for the same setting wins, so 9001 is reported and dropped.
    EXPECT_EQ(ini_get_int(INI_port), 9000);
    EXPECT_NE(out.find("Ini Symbol [port] defined twice - ignoring and using value [9000]"), std::string::npos)
        << out;
    EXPECT_STREQ(ini_get(INI_extra_ports), "");
    EXPECT_STREQ(ini_get(INI_domain), "example.org");
    EXPECT_STREQ(ini_get(INI_smtp_host), "");
    EXPECT_STREQ(ini_get(INI_slave_pass), "secret1");
    // The mask has one star for each character: seven for secret1. Neither password may show up
    // anywhere in the output.
    EXPECT_NE(out.find("Ini Symbol [slave_pass] defined twice - ignoring and using value [*******]"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    // Unknown names are reported (names cut to 100, then 99), obsolete ones not.
    std::string file = dir.file("kestrumsvr.ini");
    EXPECT_NE(out.find("Unknown setting in " + file + " (Smtp_host) "), std::string::npos) << out;
    EXPECT_NE(out.find("Unknown setting in " + file + " (" + std::string(99, 'q') + ") "), std::string::npos);
    EXPECT_EQ(out.find(std::string(100, 'q')), std::string::npos);
    // The two are Smtp_host and the long name; log_level and num_logs, being obsolete, add none.
    EXPECT_EQ(count_of(out, "Unknown setting"), 2) << out;
    EXPECT_EQ(out.find("commented"), std::string::npos);
}

// Each name in the file reaches its own setting, whatever its place in the
// table; names that only come near one are unknown.
TEST_F(Ini, EveryNameReachesItsSetting) {
    std::string text = root_line();
    std::vector<int> texts;
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        // Other types would refuse a value such as "v12" and keep their default, so just text and
        // password settings are tried. With its own number in the value, a setting that received
        // another's line would show it.
        if (r.type != INI_T_TEXT && r.type != INI_T_PASSWORD) continue;
        texts.push_back(r.num);
        text += std::string(r.name) + " v" + std::to_string(r.num) + "\n";
    }
    // Guards against a pass without work: with an empty list, the loop below would check nothing.
    ASSERT_GT(texts.size(), 50u);
    // The near misses of port differ from it by case, by a character added at either end or by one
    // left out. None may reach it, so it still reads 8132 at the end.
    std::string out = load(text + "Port 1\nport_ 2\npor 3\n_port 4\naaa 5\nzzz 6\n");
    for (int n : texts) EXPECT_EQ(std::string(ini_get(n)), "v" + std::to_string(n)) << ini_table[row_of_num(n)].name;
    EXPECT_EQ(count_of(out, "Unknown setting"), 6) << out;
    for (const char* name : {"(Port)", "(port_)", "(por)", "(_port)", "(aaa)", "(zzz)"})
        EXPECT_NE(out.find(name), std::string::npos) << name;
    EXPECT_EQ(ini_get_int(INI_port), 8132);
}

TEST_F(Ini, ListAndUnknownLimits) {
    std::string text = root_line();
    for (int i = 0; i < 105; i++) text += "jabber_gateway gw" + std::to_string(i) + "\n";
    for (int i = 0; i < 12; i++) text += "unknown_" + std::to_string(i) + " x\n";
    std::string out = load(text);
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 100);
    EXPECT_STREQ(ini_get_multi(INI_jabber_gateway, 99), "gw99");
    // 105 lines fill the list to 100 and leave five over. Each of the five is reported, and with
    // the same count of 101, because a refused value is not added.
    EXPECT_EQ(count_of(out, "Too many occurrences (101) of multiple ini setting (jabber_gateway)"), 5) << out;
    // Of twelve unknown names ten are reported, numbers 0 to 9.
    EXPECT_EQ(count_of(out, "Unknown setting in"), 10) << out;
    EXPECT_NE(out.find("(unknown_9)"), std::string::npos);
    testing::internal::CaptureStdout();
    // The reports are given once: load has already called this, so a second call has none left.
    ini_log_errors();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Unknown setting"), std::string::npos);
    // A reload starts the list afresh.
    out = load(root_line() + "jabber_gateway only\n");
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 1);
}

TEST_F(Ini, MissingFileGivesDefaults) {
    ini_setini(dir.file("none.ini").c_str());
    testing::internal::CaptureStdout();
    // Called directly because the load helper would write a settings file first. The missing file
    // makes ini_load return 0 and leaves the settings readable at their defaults.
    EXPECT_EQ(ini_load(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Couldn't find " + dir.file("none.ini") + " No such file or directory"), std::string::npos)
        << out;
    EXPECT_STREQ(ini_get(INI_domain), "");
    EXPECT_STREQ(ini_get(INI_log_error), "on 1MB 3 flush");
    EXPECT_EQ(ini_get_int(INI_port), 8132);
}

// Values a setting's type cannot read, or out of its range: reported with the
// setting's name, and the default (or, for a command-line value, the value in
// force) kept; never read as 0 or wrapped.
TEST_F(Ini, BadValuesAreReportedAndTheDefaultKept) {
    // The cases lie on both sides of each limit: 65535 reads and 65536 does not, 2147483647 reads
    // and 2147483648 does not. Bytes count in steps of 1024, so 10k is 10240 and 2 GB is
    // 2147483648, and commas between digits are passed over. Where a fault is named, num is not
    // looked at.
    struct {
        int n;
        const char* value;
        const char* fault; // nullptr: the value reads
        int64_t num;       // the reading when it reads (Boolean: 0 or 1)
    } cases[] = {
        {INI_use_todo, "maybe", "not true or false", 0},
        {INI_use_todo, "yes", "not true or false", 0},
        {INI_use_todo, "on", "not true or false", 0},
        {INI_use_todo, "TRUE", nullptr, 1},
        {INI_use_todo, "1", nullptr, 1},
        {INI_use_todo, "false", nullptr, 0},
        {INI_use_todo, "0", nullptr, 0},
        {INI_use_todo, "off", nullptr, 0},
        {INI_use_todo, "No", nullptr, 0},
        {INI_port, "abc", "not a whole number", 0},
        {INI_port, "99999", "out of range 0 to 65535", 0},
        {INI_port, "65536", "out of range 0 to 65535", 0},
        {INI_port, "-1", "out of range 0 to 65535", 0},
        {INI_port, "65535", nullptr, 65535},
        {INI_port, "0", nullptr, 0},
        {INI_ssl_port, "70000", "out of range 0 to 65535", 0},
        {INI_jabber_server_port, "5269", nullptr, 5269},
        {INI_min_password_length, "2147483647", nullptr, 2147483647},
        {INI_min_password_length, "-2147483648", nullptr, -2147483648LL},
        {INI_min_password_length, "2147483648", "out of range -2147483648 to 2147483647", 0},
        {INI_min_password_length, "99999999999999999999", "out of range", 0},
        {INI_min_password_length, "10%", nullptr, 10},
        {INI_min_password_length, "+7", nullptr, 7},
        {INI_min_password_length, "x10", "not a whole number", 0},
        {INI_min_password_length, "-", "not a whole number", 0},
        {INI_max_memory_allocation, "10k", nullptr, 10240},
        {INI_max_memory_allocation, "2 GB", nullptr, 2147483648LL},
        {INI_max_memory_allocation, "1,000", nullptr, 1000},
        {INI_max_memory_allocation, "lots", "not a number of bytes", 0},
        {INI_max_memory_allocation, "-5", "not a number of bytes", 0},
        {INI_max_memory_allocation, "5 bananas", "not a number of bytes", 0},
        {INI_max_memory_allocation, "99999999999999999999999", "too large", 0},
        {INI_pull_time, "5mins", nullptr, 300},
        {INI_pull_time, "20 secs", nullptr, 20},
        {INI_pull_time, "1.5d", nullptr, 129600},
        {INI_pull_time, "3 months", nullptr, 3 * 30 * 86400},
        {INI_pull_time, "soon", "not a time interval", 0},
        {INI_pull_time, "5 parsecs", "not a time interval", 0},
        {INI_pull_time, "1 day 2 hours", "not a time interval", 0},
        {INI_pull_time, "-5m", "not a time interval", 0},
    };
    for (const auto& c : cases) {
        const char* name = ini_name(c.n);
        std::string what = std::string(name) + " " + c.value;
        const char* found = ini_value_fault(c.n, c.value);
        if (!c.fault) {
            EXPECT_EQ(found, nullptr) << what << ": " << found;
        } else {
            ASSERT_NE(found, nullptr) << what;
            EXPECT_NE(std::string(found).find(c.fault), std::string::npos) << what << ": " << found;
        }
        const std::string fault = found ? found : ""; // the text lives in a ring the load reuses
        // Through the settings file: a bad value leaves the default.
        std::string out = load(root_line() + name + " " + c.value + "\n");
        // Taken while the file's value is in force, since the reset below would lose it.
        // ini_get_int_by_name serves integers, bytes and times alike; ini_true serves the
        // Booleans.
        const int64_t reading = ini_table[row_of(name)].type == INI_T_BOOL ? ini_true(c.n) : ini_get_int_by_name(name);
        std::string kept = ini_get(c.n);
        if (c.fault) {
            EXPECT_EQ(kept, ini_get_default(c.n)) << what;
            std::string report = "Setting " + std::string(name) + " in " + dir.file("kestrumsvr.ini") +
                                 " has a bad value [" + c.value + "] (" + fault + ") - using the default [" +
                                 ini_get_default(c.n) + "]";
            EXPECT_NE(out.find("ERROR: " + report), std::string::npos) << what << ": " << out;
        } else {
            EXPECT_EQ(kept, c.value) << what;
            EXPECT_EQ(reading, c.num) << what;
            EXPECT_EQ(out.find("bad value"), std::string::npos) << what << ": " << out;
        }
        // Through -set: a bad value leaves the file's value in force.
        ini_reset_defaults();
        // The reset before this line clears what the file round left behind, so the command-line
        // round starts from the defaults.
        ini_setini(dir.file("kestrumsvr.ini").c_str());
        testing::internal::CaptureStdout();
        // The override is given before the load, because a bad one is reported when the file is
        // loaded. Its own output is not checked, but the capture must end here so that load can
        // start another.
        ini_set_override(name, c.value);
        testing::internal::GetCapturedStdout();
        // A value that is valid for the setting's type and differs from the default, so that it
        // can be told apart: 1234 is within the port range and also reads as an integer or as
        // bytes.
        const char* good = c.n == INI_use_todo ? "false" : c.n == INI_pull_time ? "7 secs" : "1234";
        out = load(root_line() + name + " " + good + "\n");
        if (c.fault) {
            EXPECT_STREQ(ini_get(c.n), good) << what;
            EXPECT_NE(out.find("ERROR: Setting " + std::string(name) + " on the command line has a bad value [" +
                               c.value + "] (" + fault + ") - using [" + good + "]"),
                      std::string::npos)
                << what << ": " << out;
        } else {
            EXPECT_STREQ(ini_get(c.n), c.value) << what;
        }
        // This reset also drops the override. Left in place, it would win over the file in the
        // next case, which is often about the same setting.
        ini_reset_defaults();
        ini_setini(dir.file("kestrumsvr.ini").c_str());
    }
    // A password setting is plain text: any value reads, and a report would mask it.
    EXPECT_EQ(ini_value_fault(INI_smtp_pass, "maybe"), nullptr);
}

// Every default of the table reads as its own type.
TEST(IniTable, EveryDefaultReads) {
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_SEPARATOR) continue;
        // A bad value falls back on the default, so the default must itself be readable. Sections
        // are passed over because they hold no value.
        const char* fault = ini_value_fault(r.num, r.def);
        EXPECT_EQ(fault, nullptr) << r.name << " [" << r.def << "]: " << fault;
    }
}

TEST_F(Ini, CommandLineOverridesEveryLoad) {
    testing::internal::CaptureStdout();
    // The name matches in any case, and the message shows it as the table spells it. An unknown
    // name returns 0 and sets nothing.
    EXPECT_EQ(ini_set_override("PORT", "7000"), 1);
    EXPECT_EQ(ini_set_override("nosuch", "1"), 0);
    EXPECT_EQ(ini_set_override("smtp_pass", "hidden"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Overriding setting [port]=[7000]"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid setting [nosuch]"), std::string::npos) << out;
    EXPECT_NE(out.find("Overriding setting [smtp_pass]=[******]"), std::string::npos) << out;
    ini_set_debug(1);
    ini_set_test_value(5);
    // The second round shows that the overrides last: one that was used up by the first load would
    // let the file's 9000 and debug false through on the reload.
    for (int round = 0; round < 2; round++) {
        out = load(root_line() + "port 9000\ndebug false\n");
        EXPECT_EQ(ini_get_int(INI_port), 7000);
        EXPECT_STREQ(ini_get(INI_smtp_pass), "hidden");
        EXPECT_TRUE(ini_true(INI_debug));
        EXPECT_EQ(ini_test_value(), 5);
        EXPECT_NE(out.find("overriding setting [port] = [7000]"), std::string::npos) << out;
        EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    }
}

TEST_F(Ini, GeneratedValues) {
    ktest::TempDir work;
    // Entered after work is made and left before it is removed. Generated values take the path
    // from the working folder.
    InFolder in(work.path());
    char cwd[4096];
    // The expected path is asked of the system and not taken from work.path(), since the two can
    // be spelled differently when a link is on the way.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char host[256] = {};
    // gethostname need not end a name that it had to cut. The buffer is zeroed and its last byte
    // kept out of reach, so host is a complete string either way.
    gethostname(host, sizeof host - 1);
    // Asked by the marker line; the rest of the file still counts.
    std::string out = load("#halvex_auto_ini_values\nport 9100\n");
    EXPECT_NE(out.find("Auto Generating Ini Values"), std::string::npos) << out;
    EXPECT_STREQ(ini_get(INI_path), cwd);
    EXPECT_STREQ(ini_get(INI_domain), host);
    EXPECT_STREQ(ini_get(INI_languages), "English,UPPERCASE");
    EXPECT_EQ(ini_get_int(INI_port), 9100);
    // Asked on the command line: the file is not read.
    ini_reset_defaults();
    // Set after the reset, so the request is in force for the load. The 9200 in the file is not
    // read, and port stays at 8132.
    ini_set_generate(1);
    out = load("port 9200\n");
    EXPECT_STREQ(ini_get(INI_path), cwd);
    EXPECT_EQ(ini_get_int(INI_port), 8132);
}

TEST_F(Ini, ReloadKeepsRestartOnlySettings) {
    ktest::TempDir other;
    // This first load fixes the running path. In the second, path and port differ while hid is the
    // same: port changes at once, and path keeps its old value and asks for a restart.
    load(root_line() + "port 9000\nhid 7\n");
    EXPECT_FALSE(ini_should_restart());
    std::string out = load("path " + other.path() + "\nport 9001\nhid 7\n");
    EXPECT_EQ(ini_get_int(INI_port), 9001);
    EXPECT_EQ(ini_get(INI_path), dir.path());
    EXPECT_TRUE(ini_should_restart());
    EXPECT_NE(out.find("ini value [path] changed from [" + dir.path() + "] to [" + other.path() +
                       "] - Must restart server for changes to take effect"),
              std::string::npos)
        << out;
    // The settings file's writers see the value that waits for the restart.
    EXPECT_EQ(ini_get_by_index(row_of("path")), other.path());
    // Back to the running value: nothing waits any more.
    load(root_line() + "port 9001\nhid 7\n");
    EXPECT_FALSE(ini_should_restart());
    EXPECT_EQ(ini_get_by_index(row_of("path")), dir.path());
}

TEST_F(Ini, RunningChangeOfRestartOnlySettingWaits) {
    ktest::TempDir other;
    // Before the first load a change is simply made.
    ini_set_by_name("path", other.path().c_str());
    EXPECT_EQ(ini_get(INI_path), other.path());
    // The first load may still change path freely, here from other back to dir. From then on a
    // change has to wait.
    load(root_line());
    testing::internal::CaptureStdout();
    // Returns 1 although the new path is not yet in force: ini_get still gives the running value,
    // and ini_get_by_index the one that waits.
    EXPECT_EQ(ini_set_by_name("PATH", other.path().c_str()), 1);
    EXPECT_EQ(ini_set_by_name("port", "9300"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ini_get(INI_path), dir.path());
    EXPECT_EQ(ini_get_by_index(row_of("path")), other.path());
    EXPECT_TRUE(ini_should_restart());
    EXPECT_NE(out.find("Must restart server"), std::string::npos) << out;
    EXPECT_EQ(ini_get_int(INI_port), 9300);
}

TEST_F(Ini, OverriddenRestartOnlySettingIgnoresTheFile) {
    ktest::TempDir other;
    ini_set_override("path", dir.path().c_str());
    load("path " + other.path() + "\n");
    // The second load is the one that matters, since a change of path counts from the first reload
    // on. With the override applied, path is the same both times, so nothing waits for a restart
    // although the file names another folder.
    std::string out = load("path " + other.path() + "\n");
    EXPECT_EQ(ini_get(INI_path), dir.path());
    EXPECT_FALSE(ini_should_restart());
    EXPECT_EQ(out.find("Must restart"), std::string::npos) << out;
}

TEST_F(Ini, ValueListing) {
    load(root_line() + "slave_pass abc\nuser_hash_num 100000\njabber_gateway one\njabber_gateway two\n");
    // The text collected by print_into is shared between tests, so what an earlier one left must
    // go first.
    ktest::printed.clear();
    ini_log_values(ktest::print_into);
    const char* expected[] = {
        "Ini values:[index][index2][name]=[value]=[value_interpretation]\n",
        "Common Settings:\n",
        "[3][4][port]=[8132]=[8,132]\n",
        "[10][240][use_discussions]=[true]=[true]\n",
        "[19][slave_pass]=[***]\n",
        "[92][user_hash_num]=[100000]=[100,000]\n",
        "[68][max_memory_allocation]=[500 MB]=[524,288,000 bytes]\n",
        "[102][pull_time]=[5mins]=[300 seconds]\n",
        "[151][jabber_gateway]=[one]\n",
        "[151][jabber_gateway]=[two]\n",
        "[3][domain]=[]\n",
    };
    // The entries are searched as parts of lines. Those with one index start at the second, the
    // setting's number, and the row before it is not checked. In [3][4][port], 3 is the row and 4
    // the number.
    for (const char* e : expected) EXPECT_NE(ktest::printed.find(e), std::string::npos) << e;
    EXPECT_EQ(ktest::printed.find("abc"), std::string::npos);
    // One header and 15 sections, then 327 settings less the five that are lists, and two lines
    // for the two jabber_gateway values: 1 + 15 + 322 + 2 = 340.
    EXPECT_EQ(count_of(ktest::printed, "\n"), 1 + 15 + 327 - 5 + 2); // lists without values give no line
}

TEST_F(Ini, DocumentationPage) {
    ktest::TempDir work;
    // The page is written under a bare file name, so the working folder decides where it lands.
    InFolder in(work.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(ini_make_docs(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Creating ini doc file [inidocs.htm] ...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Create file [inidocs.htm]\n"), std::string::npos) << out;
    std::string page = ktest::read_file(work.file("inidocs.htm"));
    // A whole HTML5 document: doctype, character set and title, body closed at the end.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<title>Kestrum settings</title>\n</head>\n<body>\n"
                         "Settings are separated into the following sections:<br>\n"
                         "<a href=\"#section_Com\">Common Settings</a> (8 settings)<br>\n",
                         0),
              0u);
    // One anchor for each setting and one for each section, the same 327 and 15 that the table
    // holds.
    EXPECT_EQ(count_of(page, "<a name=\"i_"), 327);
    EXPECT_EQ(count_of(page, "<a name=\"section_"), 15);
    EXPECT_EQ(count_of(page, " settings)<br>\n"), 15);
    EXPECT_EQ(page.find("section_Uncom"), std::string::npos); // anchors take three letters
    EXPECT_NE(page.find("<a href=\"#section_Unc\">Uncommon Settings</a> (74 settings)<br>\n"), std::string::npos);
    EXPECT_NE(page.find("width=\"100%\" style=\"font-size:13px\">\n"), std::string::npos);
    EXPECT_NE(page.find("    <th WIDTH=\"100%\">Description</th>\n"), std::string::npos);
    EXPECT_NE(page.find("  <tr>\n    <td>port</td>\n    <td>Integer</td>\n    <td>8132</td>\n"
                        "    <td>&nbsp;</td>\n    <td><a name=\"i_port\">main web port</a></td>\n"
                        "    <td>&nbsp;</td>\n  </tr>\n"),
              std::string::npos);
    EXPECT_NE(page.find("    <td><a name=\"section_Log\">Logging Settings</a></td>\n    <td>&nbsp;</td>\n"),
              std::string::npos);
    EXPECT_NE(page.find("<td>ssl_private_key_bits</td>\n    <td>Integer</td>\n    <td>2048</td>"),
              std::string::npos);
    // The three closing lines are 9 + 8 + 8 = 25 characters with their line ends, so nothing may
    // follow them.
    EXPECT_EQ(page.substr(page.size() - 25), "</table>\n</body>\n</html>\n");
}

TEST_F(Ini, ChangesBetweenVersions) {
    // The settings added after 2.6g, in the settings table's order, with the
    // version that added each: a listing names those added after from, up to to.
    const struct {
        const char* name;
        const char* since;
    } added[] = {
        {"auth_pop_ssl", "2.6k"},
        {"check_email_ports", "2.6k"},
        {"check_email_clear_auth", "2.6k"},
        {"pull_clear_auth", "2.6k"},
        {"socket_head_expire", "2.6k"},
        {"max_chans_per_ip", "2.6k"},
        {"max_held_per_user", "2.6k"},
        {"client_background_image_off_low_color", "2.6i"},
        {"master_ssl", "2.6k"},
        {"ssl_verify_address_peers", "2.6k"},
        {"hash_threads", "2.6k"},
        {"service_user", "2.6k"},
        {"jabber_resend_status_interval", "2.6k"},
        {"icq_server", "2.6k"},
        {"icq_direct_connections", "2.6k"},
        {"admin_user", "2.6k"},
    };
    // Builds the expected text for a span from the list above, in its order. Without a match the
    // whole text is the word None.
    auto listing = [&](const std::string& from, const std::string& to) {
        std::string out;
        for (const auto& a : added) {
            // From is left out and to is included. Versions are compared as text, which works
            // because they differ in the last letter alone: 2.6h to 2.6j picks just the setting of
            // 2.6i, and 2.6k to 2.6k picks none.
            if (a.since <= from || a.since > to) continue;
            // The comma goes before each entry but the first, while the line end belongs to the
            // entry, so a comma stands at the start of the next line.
            out += std::string(out.empty() ? "" : ", ") + "<a href=\"configs.htm#i_" + a.name + "\">" + a.name +
                   "</a>\n";
        }
        return out.empty() ? std::string("None\n") : out;
    };
    const std::pair<const char*, const char*> spans[] = {
        {"2.6i", "2.6k"}, {"2.6h", "2.6j"}, {"2.6g", "2.6k"}, {"2.6k", "2.6k"}};
    for (const auto& [from, to] : spans) {
        std::string path = dir.file("changes.htm");
        MFILE* f = mem_fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ini_make_changes2(f, from, to);
        // Closed before it is read back, so the comparison sees the finished listing. Each span
        // writes the same file again.
        mem_fclose(&f);
        EXPECT_EQ(ktest::read_file(path), listing(from, to)) << from << ".." << to;
    }
    // The tool mode lists up to this server's own version.
    InFolder here(dir.path());
    // Writes inichanges.htm to the working folder. The upper end is not passed; the expected
    // listing puts it at 2.6k.
    ASSERT_EQ(ini_make_changes("2.6j"), 1);
    EXPECT_EQ(ktest::read_file("inichanges.htm"), listing("2.6j", "2.6k"));
}

TEST_F(Ini, ProgramFolderAndSettingsFile) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here(cwd);
    struct {
        const char* arg0;
        std::string folder;
    } cases[] = {
        {"/opt/k/bin/kestrumsvr", "/opt/k/bin/"},
        {"kestrumsvr", here + "/"},
        {"./bin/kestrumsvr", here + "/./bin/"},
        {"C:\\k\\kestrumsvr.exe", "C:\\k\\"},
    };
    for (const auto& c : cases) {
        set_arg0(c.arg0);
        EXPECT_STREQ(get_arg0(), c.arg0);
        // The folder keeps its closing separator. A bare program name takes the working folder, a
        // relative one is joined to it without tidying the "./", and a Windows path is cut at its
        // last backslash.
        EXPECT_EQ(get_exe_path(), c.folder) << c.arg0;
    }
    // The program's folder wins when the file is there, else /etc.
    set_arg0((dir.path() + "/kestrumsvr").c_str());
    // An empty name clears the choice made in SetUp. This is needed before each try, because
    // ini_set_ini_default leaves a chosen file alone.
    ini_setini("");
    ini_set_ini_default("kestrum-none.ini");
    EXPECT_STREQ(ini_file(), "/etc/kestrum-none.ini");
    ini_setini("");
    ini_set_ini_default("kestrumsvr.ini");
    // The fixture has named this file but nobody has written it yet, so /etc is the answer. Once
    // the next line creates it beside the program, the same calls find it there.
    EXPECT_STREQ(ini_file(), "/etc/kestrumsvr.ini");
    ktest::write_file(dir.file("kestrumsvr.ini"), "port 1\n");
    ini_setini("");
    ini_set_ini_default("kestrumsvr.ini");
    EXPECT_EQ(ini_file(), dir.file("kestrumsvr.ini"));
    // A file already chosen stays.
    ini_setini("/somewhere/else.ini");
    ini_set_ini_default("kestrumsvr.ini");
    EXPECT_STREQ(ini_file(), "/somewhere/else.ini");
}

TEST_F(Ini, SettingsFileReplacedOwnerOnly) {
    std::string path = dir.file("kestrumsvr.ini");
    ktest::write_file(path, "port 1\n");
    // The file starts out readable by others, so the check below shows that replacing it narrows
    // the mode and does not carry the old one over.
    chmod(path.c_str(), 0644);
    std::string text = "slave_pass x\nport 2\n";
    EXPECT_EQ(ini_file_replace(path.c_str(), text.c_str(), static_cast<int64_t>(text.size())), 1);
    EXPECT_EQ(ktest::read_file(path), text);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // st_mode also holds the kind of file; the mask leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string fresh = dir.file("new.ini");
    EXPECT_EQ(ini_file_replace(fresh.c_str(), text.c_str(), static_cast<int64_t>(text.size())), 1);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A folder that does not exist: nothing is made and the failure is returned.
    std::string bad = dir.file("no/such/kestrumsvr.ini");
    // Captured to keep the failure's message out of the test log; its wording is not checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ini_file_replace(bad.c_str(), text.c_str(), static_cast<int64_t>(text.size())), 0);
    testing::internal::GetCapturedStdout();
}

} // namespace
