// A real MivraClient logged in as ann reading a discussion group of a real
// kestrumsvr: the group opens from the Groups tab, its tree lists bob's two
// articles, Download All fetches both, the newer one shows in the pane and
// is saved. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, Discussion) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("discussion.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port()},
                             std::chrono::seconds(180));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"tree.png", "pane.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;

    const std::string saved = ktest::read_file(shots + "/a.txt");
    const std::string head = "Subject: Zucchini harvest\r\nFrom: Bob\r\nDate: ";
    const std::string tail = "\r\n\r\nzucchini everywhere";
    EXPECT_EQ(saved.substr(0, head.size()), head) << saved;
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << saved;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing group 1:", "DISCUSSION EXAMPLE:Count {2 Items (2 unread)}",
                          "Status Text 0 {Downloaded 2 Articles}", "Showing article 2 {Zucchini harvest}"});
    // Article texts stay out of the log: their lengths only.
    EXPECT_EQ(log.find("zucchini everywhere"), std::string::npos);
    EXPECT_EQ(log.find("First post"), std::string::npos);
}
