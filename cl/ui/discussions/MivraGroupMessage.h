// The article viewer window's opener, as the search window calls it.
// Stand-in until the article viewer window lands (that window's header
// replaces this one): the call is logged and an owned article freed.
#pragma once

#include "core/article_item.h"

namespace cl::TMain {
// Shows the article in a viewer; owned: the viewer frees the article.
void NewArticleWindow(ArticleItem* article, bool owned = false);
}  // namespace cl::TMain
