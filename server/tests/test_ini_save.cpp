// Rewriting the settings file: own lines kept in place, each setting once,
// missing ones appended behind their help, and the manager word that sets one.
#include "cmd_admin.h"
#include "cmd_ini_save.h"

#include "cgilib.h"
#include "ini.h"
#include "mfile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
}

class IniSave : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        ini_reset_defaults();
        ini_setini(file().c_str());
        form_decode("", "", 0);
    }
    void TearDown() override {
        form_decode("", "", 0);
        ini_reset_defaults();
        ini_apply();
    }
    std::string file() const { return dir.file("kestrumsvr.ini"); }
    std::string head() const { return "path " + dir.path() + "\nport 8132\n"; }
    void load(const std::string& text) {
        ktest::write_file(file(), text);
        testing::internal::CaptureStdout();
        ini_load();
        ini_apply();
        testing::internal::GetCapturedStdout();
    }
    std::string body_; // the form may point into it
    void form(const std::string& body) {
        body_ = body;
        form_decode("application/x-www-form-urlencoded", body_.data(), static_cast<int>(body_.size()));
    }
    // Saves and returns the new file's lines; the backup must equal it.
    std::vector<std::string> save(int from_form) {
        char msg[5000];
        EXPECT_EQ(cmd_ini_save(msg, from_form), 1) << msg;
        std::string text = ktest::read_file(file());
        EXPECT_EQ(ktest::read_file(dir.file("kestrumsvr.ini.backup")), text);
        return lines_of(text);
    }
};

TEST_F(IniSave, KeepsOwnLinesAndOrderAndAppendsMissingSettings) {
    load(head() + "# my own note\nport 9000\n#smtp_listen true\n max_chans 5\n# max_chans 6\nmax_chansx 7\n"
                  "english_replace_words \"a\"->\"b\"\nenglish_replace_words \"c\"->\"d\"\ntrailing words\n");
    ASSERT_EQ(ini_set_by_name("port", "8132"), 1);
    auto l = save(0);
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[0], "path " + dir.path());
    EXPECT_EQ(l[1], "port 8132");
    EXPECT_EQ(l[2], "# my own note");
    EXPECT_EQ(l[3], "#port 9000");          // the duplicate stays as a comment
    EXPECT_EQ(l[4], "smtp_listen false");   // a commented Boolean becomes active with the current value
    EXPECT_EQ(l[5], "max_chans 5");         // indented: the reader takes it, so it is the setting's line
    EXPECT_EQ(l[6], "# max_chans 6");
    EXPECT_EQ(l[7], "max_chansx 7");
    EXPECT_EQ(l[8], "trailing words");      // the multi-value lines left their place
    EXPECT_EQ(count(l, "max_chans 5"), 1);
    EXPECT_EQ(count(l, "smtp_listen false"), 1);
    EXPECT_EQ(count(l, "port 8132"), 1);
    // Multi-value settings at the end, behind their help text.
    size_t i = 0;
    while (i < l.size() && l[i] != "english_replace_words \"a\"->\"b\"") i++;
    ASSERT_LT(i, l.size());
    ASSERT_GE(i, 2u);
    EXPECT_EQ(l[i - 2], "");
    EXPECT_EQ(l[i - 1].rfind("#one line per replacement", 0), 0u);
    EXPECT_EQ(l[i + 1], "english_replace_words \"c\"->\"d\"");
    // A second save changes nothing more.
    std::string once = ktest::read_file(file());
    save(0);
    EXPECT_EQ(ktest::read_file(file()), once);
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.file("kestrumsvr.ini.backup").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniSave, FromTheForm) {
    const struct {
        const char* name;
        const char* file;  // after head()
        const char* form;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"unticked box", "#smtp_listen true\n", "smtp_listen=&max_chans=9", {"smtp_listen false", "max_chans 9"}, {}},
        // What the form does not hold keeps its value: a text, a box, a password and a list.
        {"left out", "smtp_host relay\nsmtp_listen true\nslave_pass secret\nenglish_replace_words \"x\"\n", "max_chans=9",
         {"smtp_host relay", "smtp_listen true", "slave_pass secret", "english_replace_words \"x\"", "max_chans 9"},
         {"smtp_host ", "smtp_listen false", "slave_pass "}},
        {"ticked box", "smtp_listen false\n", "smtp_listen=on", {"smtp_listen true"}, {"smtp_listen false"}},
        {"multi 1 and 3", "english_replace_words \"x\"->\"y\"\n",
         "english_replace_words_1=%22a%22-%3E%22b%22&english_replace_words_2=&english_replace_words_3=%22c%22",
         {"english_replace_words \"a\"->\"b\"", "english_replace_words \"c\""},
         {"english_replace_words \"x\"->\"y\"", "english_replace_words "}},
        {"multi absent from the file", "", "english_replace_words_1=z", {}, {"english_replace_words z"}},
        {"restricted, unmarked", "max_chans 5\n", "is_must_exist=1&max_chans=9&is_smtp_host=1&smtp_host=relay",
         {"max_chans 5", "smtp_listen false", "smtp_host relay"}, {"max_chans 9"}},
        {"restricted, marked", "max_chans 5\n", "is_must_exist=1&is_max_chans=1&max_chans=9", {"max_chans 9"},
         {"max_chans 5"}},
        {"restricted multi unmarked", "english_replace_words \"x\"\n",
         "is_must_exist=1&english_replace_words_1=q", {"english_replace_words \"x\""}, {"english_replace_words q"}},
        {"restricted multi stops at the first unmarked", "english_replace_words \"x\"\n",
         "is_must_exist=1&is_english_replace_words_1=1&english_replace_words_1=q&english_replace_words_2=r",
         {"english_replace_words q"}, {"english_replace_words r", "english_replace_words \"x\""}},
    };
    for (const auto& c : cases) {
        load(head() + c.file);
        form(c.form);
        auto l = save(1);
        for (const char* p : c.present) EXPECT_EQ(count(l, p), 1) << c.name << ": " << p;
        for (const char* a : c.absent) EXPECT_EQ(count(l, a), 0) << c.name << ": " << a;
    }
}

// Saves from a page that names only some settings leave the others' lines
// as they are: a default kept as a comment is not written again each time.
TEST_F(IniSave, SavesOfSomeSettingsAddNoLines) {
    load(head());
    const std::string kept = "#phone_remove  -()";
    auto l = save(0);
    ASSERT_EQ(count(l, kept), 1);
    const size_t lines = l.size();
    for (int round = 0; round < 3; round++) {
        load(ktest::read_file(file()));
        form("is_must_exist=1&is_max_chans=1&max_chans=" + std::to_string(10 + round));
        l = save(1);
        EXPECT_EQ(l.size(), lines) << round;
        EXPECT_EQ(count(l, kept), 1) << round;
        EXPECT_EQ(count(l, "max_chans " + std::to_string(10 + round)), 1) << round;
    }
    // What the file says is what was in force.
    load(ktest::read_file(file()));
    EXPECT_STREQ(ini_get_by_name("phone_remove"), " -()");
}

TEST_F(IniSave, RefusesLineBreaksAndKeepsTheOldFile) {
    load(head());
    std::string before = ktest::read_file(file());
    form("max_chans=1%0Aport+1");
    char msg[5000];
    EXPECT_EQ(cmd_ini_save(msg, 1), 0);
    EXPECT_NE(std::string(msg).find("line break"), std::string::npos) << msg;
    EXPECT_EQ(ktest::read_file(file()), before);
    EXPECT_FALSE(ktest::file_exists(dir.file("kestrumsvr.ini.backup")));
    // No temporary file stays behind.
    int others = 0;
    for (const char* n : {"kestrumsvr.ini", "kestrumsvr.initmp"}) others += ktest::file_exists(dir.file(n));
    EXPECT_EQ(others, 1);
    ini_setini(dir.file("missing.ini").c_str());
    EXPECT_EQ(cmd_ini_save(msg, 0), 0);
    EXPECT_EQ(std::string(msg).rfind("Could not open ini file ", 0), 0u) << msg;
}

// A value as long as a line the load reads whole is saved whole; a longer one
// is refused, from the form and from the current values, and the file keeps
// the setting after it.
TEST_F(IniSave, LongValuesAreWrittenWholeOrRefused) {
    const int most = ini_line_max() - static_cast<int>(strlen("smtp_host ")) - 1; // the line end counts
    const struct {
        int length;
        bool saved;
    } cases[] = {{4900, true}, {most, true}, {most + 1, false}, {6000, false}};
    for (int from_form : {1, 0})
        for (const auto& c : cases) {
            const std::string what = std::to_string(c.length) + (from_form ? " from the form" : " from the values");
            load(head() + "smtp_host old\nmax_chans 777\n");
            const std::string before = ktest::read_file(file());
            const std::string value(static_cast<size_t>(c.length), 'v');
            if (from_form) form("is_must_exist=1&is_smtp_host=1&smtp_host=" + value);
            else ASSERT_EQ(ini_set_by_name("smtp_host", value.c_str()), 1);
            char msg[5000] = "";
            EXPECT_EQ(cmd_ini_save(msg, from_form), c.saved ? 1 : 0) << what << ": " << msg;
            if (!c.saved) {
                EXPECT_NE(std::string(msg).find("the value of smtp_host is too long"), std::string::npos) << msg;
                EXPECT_TRUE(ktest::read_file(file()) == before) << what;
            }
            auto l = lines_of(ktest::read_file(file()));
            EXPECT_EQ(count(l, "smtp_host " + (c.saved ? value : std::string("old"))), 1) << what;
            EXPECT_EQ(count(l, "max_chans 777"), 1) << what;
            // Read back: both settings as saved.
            load(ktest::read_file(file()));
            EXPECT_EQ(std::string(ini_get(INI_smtp_host)), c.saved ? value : "old") << what;
            EXPECT_EQ(ini_get_int(INI_max_chans), 777) << what;
            form("");
        }
}

// Lines the reader takes differently from a plain copy: a changed value must
// be the one read back, and no line may join the next.
TEST_F(IniSave, WhatTheReaderReadsIsWhatIsSaved) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"indented", " \tmax_chans 5\n"},
        {"indented after its commented twin", "#max_chans 4\n  max_chans 5\n"},
        {"a NUL in a plain line", std::string("own\0text\n", 9) + "max_chans 5\n"},
        {"a NUL in the setting's line", std::string("max_chans 5\0x\n", 14)},
        {"a NUL in the rest of a long line", "#" + std::string(5100, 'c') + std::string("\0x\n", 3) + "max_chans 5\n"},
    };
    for (const auto& c : cases) {
        load(head() + c.file + "smtp_host old\n");
        ASSERT_EQ(ini_get_int(INI_max_chans), 5) << c.name;
        ASSERT_EQ(ini_set_by_name("max_chans", "900"), 1);
        save(0);
        load(ktest::read_file(file()));
        EXPECT_EQ(ini_get_int(INI_max_chans), 900) << c.name;
        EXPECT_STREQ(ini_get(INI_smtp_host), "old") << c.name;
    }
    // A default with a blank at its edge stays the default through saves.
    for (int round = 0; round < 2; round++) {
        load(round ? ktest::read_file(file()) : head());
        ASSERT_STREQ(ini_get(INI_phone_remove), " -()");
        auto l = save(0);
        EXPECT_EQ(count(l, "#phone_remove  -()"), 1) << round;
    }
    load(ktest::read_file(file()));
    EXPECT_STREQ(ini_get(INI_phone_remove), " -()");
    // A plain line keeps its bytes.
    load(head() + std::string("own\0text\n", 9));
    save(0);
    EXPECT_NE(ktest::read_file(file()).find(std::string("\nown\0text\n", 10)), std::string::npos);
}

TEST(IniWriteLine, WholeLinesOnly) {
    ktest::TempDir dir;
    const std::string path = dir.file("out.ini");
    const std::string fits(static_cast<size_t>(ini_line_max() - 3), 'x'); // "a " and the line end
    MFILE* f = mem_fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ini_write_line(f, "a", fits.c_str()), 1);
    EXPECT_EQ(ini_write_line(f, "a", (fits + "x").c_str()), 0);
    EXPECT_EQ(ini_write_line(f, "b", ""), 1);
    mem_fclose(&f);
    EXPECT_EQ(ktest::read_file(path), "a " + fits + "\nb \n");
}

TEST(IniStartsWith, WholeNamesOnly) {
    EXPECT_TRUE(cmd_ini_starts_with("port 1", "port"));
    EXPECT_TRUE(cmd_ini_starts_with("port", "port"));
    EXPECT_TRUE(cmd_ini_starts_with("port\t1", "port"));
    EXPECT_TRUE(cmd_ini_starts_with("port\r\n", "port"));
    EXPECT_FALSE(cmd_ini_starts_with("ports 1", "port"));
    EXPECT_FALSE(cmd_ini_starts_with("Port 1", "port"));
    EXPECT_FALSE(cmd_ini_starts_with(" port 1", "port"));
}

// The manager word through the command file's interpreter.
TEST_F(IniSave, SetIniWord) {
    load(head());
    EXPECT_EQ(cmd_do("cmd_set_ini_max_chans-900"), 1);
    EXPECT_EQ(ktest::read_file(dir.file("work/kestrum.reply")),
              "Assigning setting=\"max_chans\"=\"900\"\n+OK OK\n+OK Successfully did command "
              "[cmd_set_ini_max_chans-900]\n");
    auto l = lines_of(ktest::read_file(file()));
    EXPECT_EQ(l[0], "path " + dir.path());
    EXPECT_EQ(l[1], "port 8132");
    EXPECT_EQ(count(l, "max_chans 900"), 1);
    EXPECT_EQ(ini_get_int(INI_max_chans), 900);

    EXPECT_EQ(cmd_do("cmd_set_ini_nosuch-1"), 0);
    EXPECT_EQ(ktest::read_file(dir.file("work/kestrum.reply")),
              "Assigning setting=\"nosuch\"=\"1\"\n-ERROR Unknown setting (nosuch)\n");
    EXPECT_EQ(cmd_do("cmd_set_ini_max_chans"), 0);
    EXPECT_EQ(ktest::read_file(dir.file("work/kestrum.reply")),
              "-ERROR Expected \"-\" between ini name and value\n");

    // A value with blanks, commas and dashes is taken from the whole line.
    EXPECT_EQ(cmd_do("cmd_set_ini_smtp_host-a b,c-d"), 1);
    EXPECT_EQ(count(lines_of(ktest::read_file(file())), "smtp_host a b,c-d"), 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(cmd_do("cmd_set_ini_smtp_pass-s3cret"), 1);
    std::string console = testing::internal::GetCapturedStdout();
    std::string reply = ktest::read_file(dir.file("work/kestrum.reply"));
    EXPECT_EQ(reply.find("s3cret"), std::string::npos) << reply;
    EXPECT_EQ(console.find("s3cret"), std::string::npos) << console;
    EXPECT_NE(reply.find("Assigning setting=\"smtp_pass\"=\"******\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("+OK Successfully did command [cmd_set_ini_smtp_pass-******]"), std::string::npos);
    EXPECT_EQ(count(lines_of(ktest::read_file(file())), "smtp_pass s3cret"), 1);
}

} // namespace
