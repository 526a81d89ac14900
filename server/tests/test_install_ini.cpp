// The settings file a new installation writes and what an upgrade appends.
#include "install.h"

#include "ini.h"
#include "mivra.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so matches may overlap. Two equal adjacent
// lines searched as "\nport 8132\n" share a newline and still count as two.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
}

// Redirects the settings path, install folder and domain to a fresh temporary folder for each
// test. These are process-wide, so TearDown has to put them back or later tests in the same
// program would use a stale path.
class InstallIni : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string saved_ini;
    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    void SetUp() override {
        // Read before ini_setini() replaces it; afterwards the former path could not be recovered.
        saved_ini = ini_file();
        ini_setini(ini().c_str());
        install_set_dest(dir.path().c_str());
        install_ini_set_domain("chat.example.org");
    }
    void TearDown() override {
        ini_setini(saved_ini.c_str());
        install_set_dest("");
        install_ini_set_domain("");
    }
    std::string text() const { return ktest::read_file(ini()); }
};

TEST_F(InstallIni, NewFileIsCompletePrivateAndLoadsBack) {
    install_ini();
    std::string t = text();
    std::string head = "# " + std::string(mivra_program_name()) + " Configuration Settings\n\n# Common Settings :\n\n#";
    // rfind() with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(t.rfind(head, 0), 0u) << t.substr(0, 200);
    EXPECT_TRUE(contains(t, "\npath " + dir.path() + "\n\n")) << "path holds the install folder";
    EXPECT_TRUE(contains(t, "\ndomain chat.example.org\n\n"));
    EXPECT_TRUE(contains(t, "\nport 8132\n\n"));
    // The special multi-value settings carry their default lines right after their help line.
    EXPECT_TRUE(contains(t, "english_replace_words \"friend\"->\"contact\"\n"));
    // The leading newline and trailing quote restrict the count to lines that set a value; a
    // commented line has "#" after the newline. The same 16 must come back from ini_load() below.
    EXPECT_EQ(count(t, "\nenglish_replace_words \""), 16u);
    EXPECT_TRUE(contains(t, "auto_login 1 http://$(server)/cgi-bin/sorvel.cgi $(kestrum_path)/../sorvel show=passwd.tpl\n"));
    EXPECT_TRUE(contains(t, "auto_login 6 http://$(server)/cgi-bin/velquin.cgi $(kestrum_path)/../velquin\n\n"));
    EXPECT_EQ(count(t, "\njabber_gateway "), 4u);
    EXPECT_TRUE(contains(t, "@yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1\n"));
    // The file holds passwords of the server: nobody else may read it.
    struct stat sb;
    ASSERT_EQ(stat(ini().c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    // The server reads it back as written.
    ASSERT_EQ(ini_load(), 1);
    EXPECT_STREQ(ini_get(INI_domain), "chat.example.org");
    EXPECT_STREQ(ini_get(INI_path), dir.path().c_str());
    EXPECT_EQ(ini_multi_count(INI_english_replace_words), 16);
    EXPECT_EQ(ini_multi_count(INI_jabber_gateway), 4);
    ini_reset_defaults();
    ini_apply();
    // Every single-value setting appears once, so an upgrade has nothing to add.
    ASSERT_EQ(install_upgrade_ini2(), 1);
    std::string after = text();
    std::string heading = "\n# Settings appended for version " + std::string(mivra_program_version()) + ":\n\n";
    // Comparing the whole text proves both that the old content is untouched and that nothing
    // follows the heading.
    EXPECT_EQ(after, t + heading);
}

TEST_F(InstallIni, UpgradeAppendsOnlyWhatIsMissing) {
    // For these multi-value settings a commented line with a value counts as present, and so does
    // a name in capitals. A bare "#auto_login" without a value does not, so row four still gains
    // the defaults.
    const struct {
        const char* file;
        bool auto_login_added, gateways_added;
    } cases[] = {
        {"path /x\n", true, true},
        {"path /x\nauto_login 1 a b\n", false, true},
        {"path /x\n#auto_login 1 a b\n#jabber_gateway x y\n", false, false},
        {"path /x\n#auto_login\nJABBER_GATEWAY a b\n", true, false},
    };
    for (const auto& c : cases) {
        ktest::write_file(ini(), c.file);
        install_upgrade_ini();
        std::string t = text();
        EXPECT_EQ(t.rfind(c.file, 0), 0u) << "existing lines stay";
        // The default's URL is part of the search, so the case's own "auto_login 1 a b" cannot
        // match.
        EXPECT_EQ(contains(t, "\nauto_login 1 http://"), c.auto_login_added) << c.file;
        EXPECT_EQ(contains(t, "\njabber_gateway "), c.gateways_added) << c.file;
        // The original path line starts at offset 0 with no newline before it, so any hit would be
        // an appended duplicate.
        EXPECT_EQ(count(t, "\npath "), 0u) << "path is there already";
        // The domain stays empty although SetUp set one: the upgrade does not take it from there.
        EXPECT_TRUE(contains(t, "\ndomain \n\n")) << "missing settings get the table's default";
    }
}

TEST_F(InstallIni, UpgradeCountsCommentedAndMiscasedNamesAsAbsent) {
    ktest::write_file(ini(), "#port 9000\nSSL_PORT 9001\ndomain here\n");
    ASSERT_EQ(install_upgrade_ini2(), 1);
    // The second run finds the port lines the first one appended, so each stays at one while the
    // heading is written again.
    ASSERT_EQ(install_upgrade_ini2(), 1);
    std::string t = text();
    std::string heading = "\n# Settings appended for version " + std::string(mivra_program_version()) + ":\n\n";
    EXPECT_EQ(count(t, heading), 2u) << "every upgrade writes the heading";
    EXPECT_EQ(count(t, "\nport 8132\n"), 1u);
    EXPECT_EQ(count(t, "\nssl_port 8133\n"), 1u);
    EXPECT_EQ(count(t, "\ndomain \n"), 0u);
    ini_setini(dir.file("missing.ini").c_str());
    EXPECT_EQ(install_upgrade_ini2(), 0);
}

TEST_F(InstallIni, DefaultReplacementsReplaceTheLoadedOnes) {
    // A pair that must vanish: had the defaults been added to it, the count would be 17 and index
    // 0 would hold this one.
    ini_add_multi(INI_english_replace_words, "\"a\"->\"b\"");
    install_set_default_english_replace_words();
    ASSERT_EQ(ini_multi_count(INI_english_replace_words), 16);
    EXPECT_STREQ(ini_get_multi(INI_english_replace_words, 0), "\"friend\"->\"contact\"");
    EXPECT_STREQ(ini_get_multi(INI_english_replace_words, 14), "\"group\"->\"discussion\"");
    EXPECT_STREQ(ini_get_multi(INI_english_replace_words, 15), "\"groups\"->\"discussions\"");
    // TearDown does not touch this list, so it is emptied here for the tests that follow.
    ini_clear_multi(INI_english_replace_words);
}

} // namespace
