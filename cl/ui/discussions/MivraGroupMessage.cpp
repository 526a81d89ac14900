// Stand-in until the article viewer window lands (it replaces this file whole).
#include "ui/discussions/MivraGroupMessage.h"

#include "core/log.h"

namespace cl::TMain {

void NewArticleWindow(ArticleItem* article, bool owned) {
    LogInfo("NewArticleWindow(%d,%d,%d) not built yet", article ? article->hid : -1, article ? article->gid : -1,
            article ? article->item_num : -1);
    if (owned) delete article;
}

TGroupMessage* FindArticleWindow(const ArticleItem*) { return nullptr; }

}  // namespace cl::TMain
