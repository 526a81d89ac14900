// A real MivraClient logged in as ann for the first time on this computer:
// the preview pane's height is saved at the logout and the next login
// applies it (at least 90: the list and the pane keep 90 each).
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

TEST(E2E, PreviewPaneHeightOfANewAccountIsKept) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("preview_pane.sh", shots);
    for (const char* shot : {"1-first-login.png", "2-next-login.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << r.out << r.err;
    std::smatch first, next;
    ASSERT_TRUE(std::regex_search(r.out, first, std::regex("pane at the first login: (-?[0-9]+)\n"))) << r.out;
    ASSERT_TRUE(std::regex_search(r.out, next, std::regex("pane at the next login: (-?[0-9]+)\n"))) << r.out;
    const int first_pane = std::stoi(first[1]), next_pane = std::stoi(next[1]);
    EXPECT_TRUE(first_pane == 0 || first_pane >= 90) << first_pane << ": none yet (the layout's share) or a pane's";
    EXPECT_GE(next_pane, 90) << "the height saved at the logout";
    if (first_pane >= 90) {
        EXPECT_EQ(next_pane, first_pane);
    }
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
}
