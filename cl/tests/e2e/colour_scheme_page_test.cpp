// A real MivraClient logged in as alice: the colour scheme group of the
// preferences window reached through the menu, a colour changed there,
// applied, stored in ColorSchemes.txt and shown again when the window is
// opened anew. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ColourSchemePage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("colour_scheme_page.sh", shots, std::chrono::seconds(240));
    for (const char* shot : {"1-appearance.png", "2-chosen.png", "3-applied.png", "4-reopened.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("stored: *name Custom\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
