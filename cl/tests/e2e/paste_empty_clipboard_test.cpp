// A real MivraClient's message window under X against a real kestrumsvr:
// Ctrl+V in the text while nothing holds the clipboard pastes nothing, and
// the client lives on (Qt's own paste of the box died there). Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, CtrlVWithAnEmptyClipboardKeepsTheClient) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("paste_empty_clipboard.sh", shots);
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    EXPECT_NE(r.out.find("alive after the paste"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-pasted.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent"), std::string::npos) << r.out;
}
