/*
 * Turns rating levels, clicks and vote counts into picture indexes and translated texts. The order
 * of the picture list and the arithmetic in GetRatingImageIndex depend on each other, so neither
 * can change alone.
 */
#include "core/ratings.h"

#include "core/lang.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

const std::vector<std::string>& RatingImageFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f{"rating_none.gif"};
        for (int n = 1; n <= 5; n++) {
            f.push_back("rating" + std::to_string(n) + ".gif");
            if (n <= 4) f.push_back("rating" + std::to_string(n) + "b.gif");
        }
        return f;
    }();
    return files;
}

int GetRatingImageIndex(int level, int image_count) {
    if (image_count <= 0) return -1;
    // The list has no picture for half a star, hence the shift by one: level 2 draws entry 1
    // (rating1.gif), level 3 entry 2 (rating1b.gif), level 10 entry 9 (rating5.gif).
    const int index = level >= 2 ? level - 1 : 0;
    return index >= image_count ? 0 : index;
}

std::string TimesText(int count) {
    if (count < 0) count = 0;
    if (count == 1) return alang_get("(1 time)");
    return LangAnsiStringf("(%d times)", count);
}

std::string RatingName(int index) {
    static const char* const names[] = {"Very Bad", "Bad", "OK", "Good", "Excellent"};
    if (index < 1 || index > 5) return "";
    return alang_get(names[index - 1]);
}

// x = 0 to 11 gives level 2, x = 12 gives 3, and from x = 54 on it stays at 10.
int MinRatingClickLevel(int x) {
    // Integer division rounds toward zero, so a click left of the picture clamps too.
    return std::clamp(x / 6 + 1, 2, 10);
}

rating_panel_fill RatingPanelFill(bool show, const ArticleItem* article) {
    rating_panel_fill f;
    if (!article || !show) return f;
    f.visible = true;
    // An unknown, negative count still yields "(0 times)" here; count_visible tells the panel to
    // hide it.
    f.count_text = TimesText(article->rating_counts[0]);
    // The article keeps its own rating whether or not it may be rated now.
    f.combo_index = article->my_rating;
    f.enabled = article->can_rate;
    f.count_visible = article->rating_counts[0] >= 0;
    return f;
}

std::string RatingComboText(const ArticleItem* article, int index, const std::string& item_string) {
    if (index < 1) return alang_get("Please rate this article");
    std::string text = index <= 5 ? RatingName(index) : item_string;
    if (article && index <= 5 && article->rating_counts[index] >= 0) {
        text += ' ';
        text += TimesText(article->rating_counts[index]);
    }
    return text;
}

}  // namespace cl
