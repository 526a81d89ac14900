// A real MivraClient logged in as ann rating an article of a real
// kestrumsvr: the pane's rating combo opens its list by a click, each
// rating drawn with its picture and bob's vote counted; a click on "Good"
// rates the article and the server keeps it. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DiscussionRating) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled false\nuse_group_ratings 1\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("discussion_rating.sh", shots, std::chrono::seconds(180));
    for (const char* png : {"pane.png", "list.png", "rated.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    // show, can, votes, ann's own "Good", total 2, then one vote each for 4 and 5 stars.
    const std::string item = ktest::read_file(shots + "/item2.txt");
    EXPECT_NE(item.find("\\c4\\c2\\c0\\c0\\c0\\c1\\c1\\c"), std::string::npos) << item;

    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing article 2 {Zucchini harvest}", "Status Text 0 {Submitting rating}",
                          "cmd=add_rating&gid=1&item=2&rating=4", "Status Text 0 {Rating submitted}"});
}
