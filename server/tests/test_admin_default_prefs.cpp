// The desktop client's default-preferences page on a real server: each
// preference as its type, scope, name, value and help lines, and a save of
// the whole set read back; a save that cannot be stored is answered as
// failed and changes nothing, also after a restart.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "group_fixture.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The preference named key as its five lines, or "" when absent.
std::string pref_lines(const std::string& page, const std::string& key) {
    std::smatch m;
    const std::regex one("ptype ([^\r\n]*)\r?\nztype ([^\r\n]*)\r?\npname " + key +
                         "\r?\npvalue ([^\r\n]*)\r?\nphelp ([^\r\n]*)\r?\n");
    if (!std::regex_search(page, m, one)) return "";
    return m[1].str() + "|" + m[2].str() + "|" + m[3].str() + "|" + (m[4].str().empty() ? "" : "help");
}

class AdminDefaultPrefs : public GroupServerTest {
protected:
    std::string admin;
    void SetUp() override {
        start();
        admin = "v1=2.6b&tok=" + token("admin");
    }
};

TEST_F(AdminDefaultPrefs, EveryPreferenceComesAsFiveLinesClosedByItsHelp) {
    const std::string page = post(admin + "&cmd=cmd_default_prefs_new");
    ASSERT_TRUE(std::regex_search(page, std::regex("^result success\r?\ntop_help This page is for changing"))) << page.substr(0, 500);
    EXPECT_FALSE(has(page, "\npref ")) << page.substr(0, 500);
    EXPECT_FALSE(has(page, "<")) << "no markup";
    // As many of each line as there are preferences, each help line non-empty.
    const std::regex ptype("\nptype "), phelp("\nphelp [^\r\n]+"), pname("\npname [^\r\n]+");
    const auto count = [&](const std::regex& r) {
        return std::distance(std::sregex_iterator(page.begin(), page.end(), r), std::sregex_iterator());
    };
    EXPECT_GT(count(ptype), 5);
    EXPECT_EQ(count(ptype), count(phelp));
    EXPECT_EQ(count(ptype), count(pname));
    // An on/off preference: type 0, its value "checked" or empty.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, std::regex("ptype 0\r?\nztype [123]\r?\npname ([a-z_0-9]+)\r?\npvalue (checked)?\r?\n")))
        << page.substr(0, 2000);
}

TEST_F(AdminDefaultPrefs, ASaveOfTheWholeSetIsReadBack) {
    const std::string page = post(admin + "&cmd=cmd_default_prefs_new");
    // A text preference and an on/off one, as the page lists them.
    std::smatch text, flag;
    ASSERT_TRUE(std::regex_search(page, text, std::regex("ptype [12]\r?\nztype [123]\r?\npname ([a-z_0-9]+)\r?\n")));
    ASSERT_TRUE(std::regex_search(page, flag, std::regex("ptype 0\r?\nztype [123]\r?\npname ([a-z_0-9]+)\r?\npvalue checked\r?\n")))
        << page.substr(0, 2000);
    const std::string t = text[1].str(), f = flag[1].str();
    // The flag sent without a value is switched off; the text takes its new value.
    const std::string saved = post(admin + "&cmd=cmd_save_default_prefs&is_for_all=true&is_" + f + "=true&is_" + t +
                                   "=true&" + t + "=7");
    EXPECT_TRUE(has(saved, "result success")) << saved.substr(0, 300);
    EXPECT_EQ(pref_lines(saved, f).substr(0, 2), "0|") << pref_lines(saved, f);
    EXPECT_TRUE(std::regex_search(saved, std::regex("pname " + f + "\r?\npvalue \r?\n"))) << f;
    EXPECT_TRUE(std::regex_search(saved, std::regex("pname " + t + "\r?\npvalue 7\r?\n"))) << t;
    const std::string again = post(admin + "&cmd=cmd_default_prefs_new");
    EXPECT_EQ(pref_lines(again, t), pref_lines(saved, t));
    EXPECT_EQ(pref_lines(again, f), pref_lines(saved, f));
}

TEST_F(AdminDefaultPrefs, ASaveThatCannotBeStoredIsAnsweredAsFailedAndChangesNothing) {
    const std::string page = post(admin + "&cmd=cmd_default_prefs_new");
    std::smatch text;
    ASSERT_TRUE(std::regex_search(page, text, std::regex("ptype [12]\r?\nztype [123]\r?\npname ([a-z_0-9]+)\r?\n")));
    const std::string t = text[1].str();
    const auto save = [&](const std::string& value) {
        return post(admin + "&cmd=cmd_save_default_prefs&is_for_all=true&is_" + t + "=true&" + t + "=" + value);
    };
    const auto stored = [&] { return pref_lines(post(admin + "&cmd=cmd_default_prefs_new"), t); };
    const auto restart = [&](const std::string& faults) {
        s.stop();
        s.env.clear();
        if (!faults.empty()) ktest::libc_faults(s.env, faults);
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        ASSERT_TRUE(s.start()) << s.proc.out();
        admin = "v1=2.6b&tok=" + token("admin");
    };
    ASSERT_TRUE(has(save("7"), "result success"));
    const std::string kept = stored();
    ASSERT_NE(kept.find("|7|"), std::string::npos) << kept;
    for (const char* fault : {"write:/-4/info.dat:ENOSPC", "rename:/-4/info.dat:EIO"}) {
        SCOPED_TRACE(fault);
        restart(fault);
        const std::string answer = save("8");
        EXPECT_TRUE(std::regex_search(answer, std::regex("^result failure\r?\nmessage Preferences were not saved"))) << answer;
        EXPECT_EQ(stored(), kept) << "the defaults new users get";
        restart("");
        EXPECT_EQ(stored(), kept);
    }
}

}  // namespace
