// mivra-probe's gateway commands, run as the program.
#include "testsupport.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

ktest::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv, ktest::RunOptions{});
}

TEST(ProbeGateways, TableStatesAndImportPrintTheirLines) {
    auto r = Probe({"gateways", "5|gw.example|@gw|GatewayX|Number|Password|",
                    "5||@gw||12345|pw|own.example|@own|Own|x|pw2|"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "GatewayX @gw 12345\nOwn @own x\nvalue 5||@gw||12345|pw|own.example|@own|Own|x|pw2|\n");
    r = Probe({"transportstatus", "1 @gw ", "0 @gw Login failed"});
    EXPECT_EQ(r.out, "Connecting .\nNot Connected (Login failed)\n");
    ktest::TempDir dir;
    std::ofstream(dir.file("list")) << "x;123;Ann;\nx;0;Zero;\nx;abc;Bad;\nx;124;Bob;\n";
    r = Probe({"importcontacts", "semicolon", dir.file("list"), "@gw"});
    EXPECT_EQ(r.out, "add friend [Ann]=[123@gw]\nadd friend [Bob]=[124@gw]\nSuccessfully imported 2 friends\n");
    r = Probe({"importcontacts", "semicolon", dir.file("missing"), "@gw"});
    EXPECT_EQ(r.out.rfind("Failed to import friends.", 0), 0u) << r.out;
    EXPECT_NE(Probe({"importcontacts", "other", dir.file("list"), "@gw"}).status, 0);
}

}  // namespace
