// A real MivraClient logged in as alice against a real kestrumsvr: the
// preferences window's search finds the gateway page. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, GatewayPage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("gateway_page.sh", shots, std::chrono::seconds(180));
    EXPECT_NE(r.out.find("screenshot: " + shots + "/gateway-page.png"), std::string::npos) << r.out << r.err;
    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    EXPECT_NE(log.find("FillTransports()"), std::string::npos);
}
