// A real MivraClient logged in as ann rating an article of a real
// kestrumsvr: the pane's rating combo opens its list by a click, each
// rating drawn with its picture and bob's vote counted; a click on "Good"
// rates the article and the server keeps it. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DiscussionRating) {
    e2e::RatingRun r;
    ASSERT_NO_FATAL_FAILURE(
        e2e::run_rating("discussion_rating.sh", {"pane.png", "list.png", "rated.png"}, std::chrono::seconds(180), r));
    // show, can, votes, ann's own "Good", total 2, then one vote each for 4 and 5 stars.
    EXPECT_NE(r.item.find("\\c4\\c2\\c0\\c0\\c0\\c1\\c1\\c"), std::string::npos) << r.item;
    e2e::expect_in_order(r.log, 0,
                         {"Showing article 2 {Zucchini harvest}", "Status Text 0 {Submitting rating}",
                          "cmd=add_rating&gid=1&item=2&rating=4", "Status Text 0 {Rating submitted}"});
}
