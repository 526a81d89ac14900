// ---- Stand-in until the article viewer window lands (it defines the real
// opener): the article a search result asks for is logged and, when owned,
// freed.
#include "core/log.h"
#include "ui/discussions/MivraGroupMessage.h"

namespace cl::TMain {
void NewArticleWindow(ArticleItem* article, bool owned) {
    if (!article) return;
    LogInfo("NewArticleWindow(%d,%d,%d) (no article viewer yet)", article->hid, article->gid, article->item_num);
    if (owned) delete article;
}
}  // namespace cl::TMain
