// A real MivraClient's Help menu against a real kestrumsvr: the page of the
// window in front reaches the desktop's opener (a recording program), and
// the About box tells the version, the server as connected and the
// encryption library. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

TEST(E2E, HelpToDoTipsHelp) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"xdg-open", "xdg-mime"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("help_todo_tips_help.sh", shots);
    for (const char* shot : {"friends.png", "help-menu.png", "about.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);

    std::string record = ktest::read_file(shots + "/record.txt");
    while (!record.empty() && record.back() == '\n') record.pop_back();
    EXPECT_EQ(record.substr(record.rfind('\n') + 1), "http://127.0.0.1:" + ann.port() + "/help/English/friends.htm");

    // The box's text as the dialog was given it.
    const size_t about = log.find("Modal Dialog Start {Kestrum Version 2.6k (");
    ASSERT_NE(about, std::string::npos) << "no About box in the log";
    e2e::expect_in_order(log, about,
                         {"Connected to Server at http://127.0.0.1:" , "Using an unsecure connection.",
                          "Encryption using OpenSSL 3."});
    const std::string connected = "Connected to Server at http://127.0.0.1:" + ann.port();
    const size_t at = log.find(connected, about);
    ASSERT_NE(at, std::string::npos);
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(log[at + connected.size()]))) << "the port as it stands";
}
