// Article ratings without widgets: the rating pictures' files and the index
// a level draws, the rating names, the vote count texts, the level a click
// on the minimum-rating picture picks, and what the rating panel and its
// combo show for an article. Levels are half stars: 2 one star .. 10 five
// stars, 0 and 1 no rating; a user's own rating is 1 to 5 stars.
#pragma once

#include "core/article_item.h"

#include <string>
#include <vector>

namespace cl {

// The rating picture files in list order (rating_none.gif, rating1.gif, rating1b.gif, ... rating5.gif).
const std::vector<std::string>& RatingImageFiles();
constexpr int kRatingImageWidth = 58, kRatingImageHeight = 10;
// The list index a level draws with image_count pictures loaded; -1 only for an empty list.
int GetRatingImageIndex(int level, int image_count);
// "(1 time)" or "(%d times)" (a negative count counts as 0), translated.
std::string TimesText(int count);
// 1 "Very Bad" .. 5 "Excellent", translated; "" for another index.
std::string RatingName(int index);
// The level of a click x pixels into the minimum-rating picture: 6 pixels a half star, 2..10.
int MinRatingClickLevel(int x);

// What the rating panel shows for an article.
struct rating_panel_fill {
    bool visible = false;  // false: hidden, nothing else applies
    std::string count_text;
    int combo_index = 0;   // the article's own rating, 0 none
    bool enabled = false;  // combo and own-rating label
    bool count_visible = false;
};
rating_panel_fill RatingPanelFill(bool show, const ArticleItem* article);
// A rating combo item's text: "Please rate this article" below 1, else the
// rating name (another index keeps item_string) and, with the article's
// vote count known, the count text after a blank.
std::string RatingComboText(const ArticleItem* article, int index, const std::string& item_string);

}  // namespace cl
