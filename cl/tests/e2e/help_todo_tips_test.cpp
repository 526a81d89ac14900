// A real MivraClient logged in as ann against a real kestrumsvr: the to-do
// window saves "buy milk" on the server, which then answers it to curl; the
// tray's Help > Tips opens the tips window, which counts the shipped tips
// and goes on to the second. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The shipped tips: the non-empty lines of TipsSource.txt.
int ShippedTips() {
    std::istringstream in(ktest::read_file(ktest::bin_dir() + "/TipsSource.txt"));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "\r") n++;
    return n;
}

TEST(E2E, HelpToDoTipsToDo) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"trayer"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    std::filesystem::create_directories(shots);
    auto r = ann.run("help_todo_tips.sh", shots);
    for (const char* shot : {"tips.png", "todo.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << "\n" << r.out << r.err;
    const int n = ShippedTips();
    ASSERT_GT(n, 2);
    const std::string out_of = " (out of " + std::to_string(n) + ")";
    EXPECT_NE(ktest::read_file(shots + "/tip1.txt").find("Tips: showing Tip #1" + out_of), std::string::npos);
    EXPECT_NE(ktest::read_file(shots + "/tip2.txt").find("Tips: showing Tip #2" + out_of), std::string::npos);
    EXPECT_NE(ktest::read_file(shots + "/caption.txt").find("ToDo caption: To Do - Last modified at "),
              std::string::npos);
    const std::string reply = ktest::read_file(shots + "/todo-reply.txt");
    EXPECT_NE(reply.find("\ntodo buy milk\n"), std::string::npos) << reply;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("Saved on server"), std::string::npos);
}

}  // namespace
