// The phrase collector run as its command-line modes on a small source tree.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LangBuild : public testing::Test {
protected:
    ktest::TempDir d;
    void put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(d.file(name)).parent_path());
        ktest::write_file(d.file(name), text);
    }
    ktest::RunResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {ktest::bin_path("kestrumsvr")};
        argv.insert(argv.end(), args.begin(), args.end());
        ktest::RunOptions o;
        o.cwd = d.path();
        return ktest::run_program(argv, o);
    }
    void SetUp() override {
        put("kestrumsvr.ini", "path .\nlanguages English\n");
        put("lang/EnglishPrevious.txt", "S:Old phrase\n:Old phrase\n");
        put("client_license.txt", "Our licence text\n");
    }
};

TEST_F(LangBuild, SourcesGiveTheirPhrasesOnce) {
    put("server/a/one.cpp",
        "x = lang_get(\"Plain\");\n"
        "// lang_get(\"Commented line\")\n"
        "/* lang_get(\"Commented block\")\n"
        "   still lang_get(\"In block\") */ y = lang_get(\"After block\");\n"
        "z = xlang_get(\"Not a lookup\", 0);\n"
        "w = lang_oget(\"Not gathered\");\n"
        "lang_get(\"time_sep\");\n"
        "lang_getf(\"No percent\");\n"
        "lang_get(f(\"x\"), \"Second argument\");\n"
        "lang_get(\"Escaped \\\" quote\");\n"
        "lang_get(\"Joined \"\n"
        "         \"literals\");\n"
        "lang_get(\"Shared\");\n"
        "lang_get(\"Unclosed\n");
    put("server/a/lang.cpp", "lang_get(\"Language module\");\n");
    put("server/tests/t.cpp", "lang_get(\"Test only\");\n");
    put("tpl/page.htm", "<p>$$Shared$$ $$Two\nlines$$</p>\n# $$Hash line$$\n");
    put("help/h.htm", "$$Help text$$\n");
    put("changes.txt", "d 2.6k 1 May 2004\n2.6k b n Kestrum got better\n");
    put("sounds/Ding.wav", "RIFF");
    put("cl/core/c.cpp", "alang_get(\"Client text\");\n");
    put("cl/TipsSource.txt", "A tip\n\n");

    ktest::RunResult r = run({"-langbuild"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string out = ktest::read_file(d.file("lang_out/English.txt"));
    struct row {
        const char* text;
        bool present;
    } rows[] = {
        {"\nS:Plain\n:Plain\n\n", true},
        {"Commented line", false},
        {"Commented block", false},
        {"In block", false},
        {"\nS:After block\n", true},
        {"Not a lookup", false},
        {"Not gathered", false},
        {"time_sep", false},
        {"\nS:No percent\n", true},        // reported, still collected
        {"\nS:Second argument\n", true},
        {"\nS:Escaped \\\" quote\n", true}, // kept as written
        {"\nS:Joined literals\n", true},
        {"\nSW:Shared\n:Shared\n", true},   // one record, two letters
        {"\nW:Two\\nlines\n", true},
        {"Hash line", false},
        {"\nH:Help text\n", true},
        {"\nH:||program_name|| got better\n", true},
        {"\nS:Ding.wav\n", true},
        {"\nC:Client text\n", true},
        {"\nC:A tip\n", true},
        {"\nS:Unclosed\n", true},
        {"Language module", false},
        {"Test only", false},
        {"\nS:Kestrum\n", true},
        {"\nC:Rainy Day\n", true},
        {"# Modify this file for translating any English phrases\n", true},
    };
    for (const row& x : rows) EXPECT_EQ(has(out, x.text), x.present) << x.text;
    EXPECT_TRUE(has(r.out, "Error parsing ./server/a/one.cpp line 8: Wrong format type phrase")) << r.out;
    EXPECT_TRUE(has(r.out, "No matching phrase terminator")) << r.out;
    EXPECT_FALSE(has(r.out, "Error parsing ./server/a/one.cpp line 2")) << r.out;
}

TEST_F(LangBuild, EnglishRunWritesThreeFilesAndFiveLicences) {
    put("server/a/one.cpp", "lang_get(\"Plain\");\n");
    ktest::RunResult r = run({"-langbuild"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Found ")) << r.out;
    EXPECT_TRUE(has(r.out, " unique phrase(s).\n"));
    for (const char* f : {"lang_out/English.txt", "lang_out/original/English.txt", "lang_out/Blank.txt"})
        EXPECT_TRUE(ktest::file_exists(d.file(f))) << f;
    EXPECT_TRUE(has(ktest::read_file(d.file("lang_out/Blank.txt")),
                    "# Copy this file to the name of the language you want to create\n"));
    EXPECT_TRUE(has(ktest::read_file(d.file("lang_out/Blank.txt")), "\nS:Plain\n:\n\n"));
    EXPECT_FALSE(ktest::file_exists(d.file("lang_out/Rot13.txt")));
    for (const char* l : {"English", "UPPERCASE", "Rot13", "Double", "Blank"})
        EXPECT_EQ(ktest::read_file(d.file(std::string("lang/") + l + ".license")), "Our licence text\n") << l;
    EXPECT_FALSE(ktest::file_exists(d.file("lang/Japanese.license")));
}

TEST_F(LangBuild, SourceTreeFromSrcAndMissingClientFolder) {
    put("elsewhere/server/x/s.cpp", "lang_get(\"From elsewhere\");\n");
    put("server/x/s.cpp", "lang_get(\"From here\");\n");
    ktest::RunResult r = run({"-langbuild", "0", "-src", d.file("elsewhere")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string out = ktest::read_file(d.file("lang_out/English.txt"));
    EXPECT_TRUE(has(out, "\nS:From elsewhere\n"));
    EXPECT_FALSE(has(out, "From here"));
}

// The client's controls are client sources too: their phrases, which the
// shipped language files translate, are gathered with the rest of the client's.
TEST_F(LangBuild, OwnTreeGathersTheClientControlsPhrases) {
    ktest::RunResult r = run({"-langbuild", "0", "-src", ktest::source_dir()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string out = ktest::read_file(d.file("lang_out/English.txt"));
    const std::string shipped = ktest::read_file(ktest::source_dir() + "/lang/English.txt");
    for (const char* phrase : {"Attach &File", "No matching file names", "Remove attachment"}) {
        const std::string entry = std::string("\nC:") + phrase + "\n:" + phrase + "\n";
        EXPECT_TRUE(has(out, entry)) << phrase;
        EXPECT_TRUE(has(shipped, entry)) << phrase;
    }
}

TEST_F(LangBuild, MissingMachineTranslationsCountAsErrors) {
    put("server/x/s.cpp", "lang_get(\"Brand new phrase\");\n");
    ktest::RunResult r = run({"-langbuild_one", "0", "6"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "ERROR: Failed to find complete machine translation for [Japanese]")) << r.out;
    EXPECT_TRUE(ktest::file_exists(d.file("lang_out/Japanese.txt")));
    EXPECT_FALSE(ktest::file_exists(d.file("lang_out/English.txt")));
}

} // namespace
