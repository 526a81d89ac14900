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
    e2e::RatingRun r;
    ASSERT_NO_FATAL_FAILURE(e2e::run_rating(
        "discussion_viewer_rating.sh",
        {"ratings-on.png", "viewer.png", "viewer-rated.png", "group-after-viewer.png", "ratings-off.png"},
        std::chrono::seconds(240), r));
    // ann's own five stars, one vote in all, one for five stars.
    EXPECT_NE(r.item.find("\\c5\\c1\\c0\\c0\\c0\\c0\\c1\\c"), std::string::npos) << r.item;
    e2e::expect_in_order(r.log, 0,
                         {"Showing article 2 {Zucchini harvest}", "Rating panel {2} shown 1, average 0, yours 0",
                          "TGroupMessage:Display Item", "cmd=add_rating&gid=1&item=2&rating=5",
                          "Status Text 0 {Rating submitted}", "Rating panel {2} shown 1, average 0, yours 5",
                          "Rating panel {2} shown 0"});
}
