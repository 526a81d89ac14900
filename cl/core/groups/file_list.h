// The Files tab's list without widgets: one entry per article that carries
// files, ascending by article number, and which entry each line shows
// (newest first reverses the lines).
#pragma once

#include "core/article_item.h"

#include <vector>

namespace cl {

// One file entry's article: first_file follows its first file's number; an
// article already listed adds nothing, else it goes before the first entry
// with a larger number.
void AddFileItem(std::vector<ArticleItem*>& files, int& first_file, ArticleItem* article);
// The entry line shows; -1 for no such line.
int FileEntryOfLine(int count, int line, bool recent_first);

}  // namespace cl
