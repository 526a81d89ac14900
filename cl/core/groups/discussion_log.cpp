// The debug lines of one article (apart from the frame: they need the article itself).
#include "core/article_item.h"
#include "core/discussion_frame.h"
#include "core/text.h"

namespace cl {

std::vector<std::string> ArticleLogLines(const ArticleItem* a) {
    if (!a) return {"  Article NULL"};
    // Someone's article text: its length only.
    const std::string content = a->content ? std::to_string(a->content->size()) + " bytes" : "none";
    return {AnsiStringf("  Article %d:", a->item_num),
            AnsiStringf("    From {%s} Title {%s}", a->from.display.c_str(), a->title.c_str()),
            AnsiStringf("    Content {%s}", content.c_str())};
}

}  // namespace cl
