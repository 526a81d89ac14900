// A real MivraClient logged in as ann searches the discussion articles of a
// real kestrumsvr with its index writer: the Full Text Search button of the
// group's window opens the search window, which lists bob's article; a double
// click on it opens the article's window with its text; the Edit menu opens
// over the search window's words box. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, FullTextSearch) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled 1\n", true);
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("fts_search.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port()},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    if (r.status != 0) {
        ktest::write_file(shots + "/server.log", ann.server.logs());
        std::system(("cd " + ann.server.dir.path() + " && (cat kestrumsvr.ini; ls -la fts log; for f in log/fts.log log/error.log log/warning.log log/discussion.log; do echo == $f; tail -n 40 $f; done) > " + shots + "/fts.ls 2>&1").c_str());
    }
    for (const char* png : {"fts.png", "hit.png", "edit.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    // The results list as the window showed it: the one hit, its group, subject and poster.
    EXPECT_NE(r.out.find("row clicked: Full Text Search: 1 2 Garden Club - Zucchini harvest -Bob - "), std::string::npos)
        << r.out;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"DISCUSSION EXAMPLE:Count {2 Items (2 unread)}", "FTS:results 1 total 1",
                          "Results 1 to 1 of approximately 1 in total", "Opening Window Garden Club - Zucchini harvest",
                          "cmd=group_item&hid=1&gid=1&item=2 ",
                          "Edit Menu Click"});
}
