/*
 * Keeps the article list ascending and free of duplicates as entries arrive, and maps a displayed
 * line to an index in that list.
 */
#include "core/file_list.h"

#include <algorithm>

namespace cl {

void AddFileItem(std::vector<ArticleItem*>& files, int& first_file, ArticleItem* article) {
    if (!article) return;
    const int f = article->attachments.empty() ? -1 : article->attachments.front().value;
    // Runs before the duplicate check, so a repeated article can still lower first_file.
    if (first_file == -1 || f < first_file) first_file = f;
    const int number = article->item_num;
    if (std::any_of(files.begin(), files.end(), [number](const ArticleItem* a) { return a->item_num == number; }))
        return;
    const auto at =
        std::find_if(files.begin(), files.end(), [number](const ArticleItem* a) { return a->item_num > number; });
    files.insert(at, article);
}

int FileEntryOfLine(int count, int line, bool recent_first) {
    if (line < 0 || line >= count) return -1;
    return recent_first ? count - 1 - line : line;
}

}  // namespace cl
