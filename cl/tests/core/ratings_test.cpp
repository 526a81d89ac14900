// Ratings without widgets: the picture a level draws (also with pictures
// missing), the vote counts, the rating names of the combo, the level a
// click on the minimum-rating picture picks, and the rating panel of an
// article that may not be rated.
#include "core/ratings.h"

#include "lang_table.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// A drawn level L uses index L - 1: level 2 gives index 1, rating1.gif, and level 10 gives index
// 9, rating5.gif. Levels 0 and 1, negative levels and levels beyond the list fall back to index 0,
// the "none" picture.
TEST(Ratings, PictureFilesAndTheIndexALevelDraws) {
    const std::vector<std::string>& files = RatingImageFiles();
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files[0], "rating_none.gif");
    EXPECT_EQ(files[1], "rating1.gif");
    EXPECT_EQ(files[4], "rating2b.gif");
    EXPECT_EQ(files[9], "rating5.gif");
    struct draw {
        int level, count;
        std::string file;  // "" nothing
    };
    // With rating2b.gif missing the later files move one index up.
    std::vector<std::string> without_2b = files;
    // Erasing index 4 leaves nine files, so level 5 still asks for index 4 but now finds
    // rating3.gif there. Level 10 asks for index 9, which no longer exists, and gets the "none"
    // picture.
    without_2b.erase(without_2b.begin() + 4);
    const std::vector<draw> table = {
        {0, 10, "rating_none.gif"}, {1, 10, "rating_none.gif"}, {2, 10, "rating1.gif"}, {7, 10, "rating3b.gif"},
        {10, 10, "rating5.gif"},    {12, 10, "rating_none.gif"}, {-4, 10, "rating_none.gif"},
        {5, 9, "rating3.gif"},      {10, 9, "rating_none.gif"},  {0, 0, ""}, {6, 0, ""},
    };
    for (const draw& d : table) {
        const int index = GetRatingImageIndex(d.level, d.count);
        const std::vector<std::string>& list = d.count == 10 ? files : without_2b;
        // A count of 0 gives a negative index, which has to be tested before the cast, since as a
        // size_t it would become a huge subscript.
        EXPECT_EQ(index < 0 ? "" : list[static_cast<size_t>(index)], d.file) << "level " << d.level << " of " << d.count;
    }
}

TEST(Ratings, CountsNamesAndTheComboText) {
    for (auto [count, text] : std::vector<std::pair<int, std::string>>{
             {-3, "(0 times)"}, {0, "(0 times)"}, {1, "(1 time)"}, {2, "(2 times)"}})
        EXPECT_EQ(TimesText(count), text) << count;
    EXPECT_EQ(RatingName(1), "Very Bad");
    EXPECT_EQ(RatingName(5), "Excellent");
    EXPECT_EQ(RatingName(6), "");

    ArticleItem article{group{}};
    article.rating_counts[4] = 3;
    article.rating_counts[5] = 2;
    // Index 0 of the combo is the prompt, so it shows no count even when an article is given.
    EXPECT_EQ(RatingComboText(&article, 0, "1"), "Please rate this article");
    EXPECT_EQ(RatingComboText(&article, 5, "6"), "Excellent (2 times)");
    EXPECT_EQ(RatingComboText(&article, 4, "5"), "Good (3 times)");
    article.rating_counts[5] = -1;
    // A negative count drops the bracketed part altogether, although TimesText alone would turn it
    // into "(0 times)".
    EXPECT_EQ(RatingComboText(&article, 5, "6"), "Excellent");
    EXPECT_EQ(RatingComboText(nullptr, 4, "5"), "Good");
    // Index 6 has no rating name, so the text handed in as the third argument comes back
    // unchanged.
    EXPECT_EQ(RatingComboText(&article, 6, "7"), "7");

    // The plural is looked up by its format, before the number goes in, while "(1 time)" is an
    // entry of its own.
    LoadTranslations({{"(%d times)", "(%d mal)"}, {"Excellent", "Ausgezeichnet"}, {"(1 time)", "(1 mal)"}});
    EXPECT_EQ(TimesText(4), "(4 mal)");
    article.rating_counts[5] = 1;
    EXPECT_EQ(RatingComboText(&article, 5, "6"), "Ausgezeichnet (1 mal)");
    // The translations are shared state that outlives this test, so they are emptied again for the
    // tests that expect English.
    LoadTranslations({});
}

TEST(Ratings, MinimumRatingClickTakesHalfStarSlices) {
    struct click {
        int from, to, level;
    };
    // Each level covers six pixels: level = x / 6 + 1, held between 2 and 10. So x = 12 gives 3
    // and x = 53 gives 9, while x = 0 would give 1 and is raised to 2.
    for (const click& c : std::vector<click>{{-20, 11, 2}, {12, 17, 3}, {18, 23, 4}, {48, 53, 9}, {54, 57, 10}, {58, 200, 10}})
        for (int x = c.from; x <= c.to; x++) EXPECT_EQ(MinRatingClickLevel(x), c.level) << x;
}

TEST(Ratings, PanelOfAnArticleThatMayNotBeRatedKeepsItsOwnRating) {
    EXPECT_FALSE(RatingPanelFill(true, nullptr).visible);
    ArticleItem article{group{}};
    article.my_rating = 4;
    article.can_rate = false;
    EXPECT_FALSE(RatingPanelFill(false, &article).visible);
    rating_panel_fill f = RatingPanelFill(true, &article);
    EXPECT_TRUE(f.visible);
    EXPECT_EQ(f.combo_index, 4);
    EXPECT_FALSE(f.enabled);
    EXPECT_FALSE(f.count_visible);  // no votes received yet
    EXPECT_EQ(f.count_text, "(0 times)");
    // Filling the panel must leave the article's own rating as it was, even though rating is
    // disabled.
    EXPECT_EQ(article.my_rating, 4);
    article.can_rate = true;
    // The panel's count comes from slot 0, not from the slot of the user's own rating: slot 4
    // stays untouched here, yet the text becomes "(1 time)".
    article.rating_counts[0] = 1;
    f = RatingPanelFill(true, &article);
    EXPECT_TRUE(f.enabled);
    EXPECT_TRUE(f.count_visible);
    EXPECT_EQ(f.count_text, "(1 time)");
}

}  // namespace
