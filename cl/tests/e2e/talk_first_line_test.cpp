// A real MivraClient logged in as ann asks bob for a private talk from his
// row's menu and says her first line before bob has looked at the talk;
// bob's coming then shows as a notice in his list, and her line stays in
// hers. Shots and the hook's report in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace {
void first_line_stays(const std::string& settings) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n" + settings);
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("talk_first_line.sh", shots);
    std::cout << r.out;
    for (const char* shot : {"1-said.png", "2-joined.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string lines = ktest::read_file(shots + "/lines.txt");
    // Ann's list holds her line alone; bob's the notices and his line, in order.
    std::string mine, his;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        const std::string row = lines.substr(at, end - at);
        at = end + 1;
        const size_t tab = row.find('\t');
        if (tab == std::string::npos) continue;
        const std::string list = row.substr(0, tab), text = row.substr(tab + 1);
        if (list.find("you_said") != std::string::npos) mine += text + "|";
        else if (list.find("he_said") != std::string::npos) his += text + "|";
    }
    EXPECT_EQ(mine, "hello bob|") << lines;
    EXPECT_NE(his.find("[Bob is here now]|hi ann|"), std::string::npos) << lines;
    EXPECT_EQ(his.find("hello bob"), std::string::npos) << lines;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
}
} // namespace

// The client asks for the talk's lines in turn.
TEST(E2E, TalkFirstLineStaysWhenTheOtherSideComes) { first_line_stays(""); }

// The server pushes each line on the client's listening connection.
TEST(E2E, TalkFirstLineStaysWhenTheOtherSideComesListening) { first_line_stays("client_listen_threshold 0\n"); }
