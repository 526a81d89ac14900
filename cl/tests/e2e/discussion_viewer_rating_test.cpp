// A real MivraClient logged in as ann on a real kestrumsvr with ratings: the
// pane of "Garden Club" shows its rating panel and minimum rating
// (ratings-on.png); "Zucchini harvest" opened in its own window is rated
// "Excellent" there (viewer-rated.png), and the group window's combo then
// shows that rating (group-after-viewer.png); "Show Ratings" switched off
// hides the pane's rating panel and minimum rating (ratings-off.png).
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DiscussionViewerRating) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled false\nuse_group_ratings 1\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("discussion_viewer_rating.sh", shots, std::chrono::seconds(240));
    for (const char* png : {"ratings-on.png", "viewer.png", "viewer-rated.png", "group-after-viewer.png", "ratings-off.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    // ann's own five stars, one vote in all, one for five stars.
    const std::string item = ktest::read_file(shots + "/item2.txt");
    EXPECT_NE(item.find("\\c5\\c1\\c0\\c0\\c0\\c0\\c1\\c"), std::string::npos) << item;

    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing article 2 {Zucchini harvest}", "Rating panel {2} shown 1, average 0, yours 0",
                          "TGroupMessage:Display Item", "cmd=add_rating&gid=1&item=2&rating=5",
                          "Status Text 0 {Rating submitted}", "Rating panel {2} shown 1, average 0, yours 5",
                          "Rating panel {2} shown 0"});
}
