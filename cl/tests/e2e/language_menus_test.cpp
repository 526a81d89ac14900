// A real MivraClient logs in to a real server in German, then in Spanish,
// picked in its login window; the server sends the language's table and the
// main window's Help menu shows the table's accented phrases as the
// language file has them (the menu's drawn entries and a screenshot each).
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(E2E, LanguageMenusShowAccentedPhrases) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    struct Row {
        const char* language;
        const char* downs;  // its place in the login window's Language box
        std::vector<std::string> entries;  // as drawn, without the accelerators' '&'
    };
    const Row rows[] = {
        {"Deutsch(German)", "1", {"Für dieses Fenster", "Änderungen der letzten Versionen", "Über Kestrum..."}},
        {"Español(Spanish)", "2", {"Cambios de las últimas versiones"}},
    };
    const std::string all_shots = e2e::shots_folder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        e2e::AnnServer ann("languages English,Deutsch(German),Español(Spanish)\n");
        ASSERT_EQ(ann.failure, "");
        const std::string shots = all_shots + "/" + row.language;
        auto r = e2e::run_script("language_menus.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), row.language, row.downs});
        std::cout << r.out;
        EXPECT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
        EXPECT_NE(r.out.find("screenshot: " + shots + "/help-menu.png"), std::string::npos);
        const std::string drawn = "\n" + ktest::read_file(shots + "/menu.txt");
        for (const std::string& e : row.entries) EXPECT_NE(drawn.find("\n" + e + "\n"), std::string::npos) << e << "\n" << drawn;
        EXPECT_EQ(drawn.find("\xEF\xBF\xBD"), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("Ã"), std::string::npos) << drawn;
    }
}
