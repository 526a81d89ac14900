// A real MivraClient logged in as ann: a link after words of any script is
// followed by a click on its first character. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, LinksInAnyScriptAreUnderlinedWhereTheyStand) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"xdg-open", "xdg-mime"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server("user_add_self_friend false\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("links_in_any_script.sh", shots, std::chrono::seconds(180));
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
