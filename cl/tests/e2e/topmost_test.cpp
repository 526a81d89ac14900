// Top-most windows on a real X server with openbox: a form kept above has
// _NET_WM_STATE_ABOVE; a modal question over it takes the state for its run
// and keeps its modal loop; the owner has it again after the answer. The shot
// of the question box with its picture stays in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, TopMostWindowsAndTheQuestionOverThem) {
    const std::string missing =
        e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("topmost.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    std::string out = ktest::read_file(shots + "/probe.out");
    ASSERT_EQ(r.status, 0) << r.err << "\nprobe: " << out << ktest::read_file(shots + "/probe.err");
    EXPECT_NE(out.find("\nanswer 1\n"), std::string::npos) << "Return answers with the focused first button: " << out;
    std::string states = ktest::read_file(shots + "/states.txt");
    auto line = [&](const std::string& who) {
        size_t at = states.find(who + ":");
        return at == std::string::npos ? std::string() : states.substr(at, states.find('\n', at) - at);
    };
    EXPECT_NE(line("box").find("_NET_WM_STATE_ABOVE"), std::string::npos) << states;
    EXPECT_EQ(line("owner asking").find("_NET_WM_STATE_ABOVE"), std::string::npos)
        << "the owner gives up the state while its question runs: " << states;
    EXPECT_NE(line("owner after").find("_NET_WM_STATE_ABOVE"), std::string::npos) << states;
    EXPECT_NE(r.out.find("screenshot: " + shots + "/question.png"), std::string::npos);
}
