// Stand-in until the article viewer window lands (it replaces this file
// whole): the opener logs and opens nothing, and no viewer is ever found.
#pragma once

#include "core/article_item.h"

namespace cl {

class TGroupMessage {
public:
    void DisplayItem() {}
};

namespace TMain {
// An owned article is freed, as when a viewer for it is open already.
void NewArticleWindow(ArticleItem* article, bool owned = false);
TGroupMessage* FindArticleWindow(const ArticleItem* article);
}  // namespace TMain

}  // namespace cl
