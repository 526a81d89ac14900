#include "ui/discussions/ArticleView.h"

#include "DComponents/IListBox.h"
#include "core/article_item.h"
#include "core/lang.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/statusbar.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/discussions/MivraArticleItem.h"

#include <QTextEdit>

namespace cl::ui {

void SetArticleWordWrap(QTextEdit* view, bool wrap) {
    view->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void HeaderLineAction(IListBox* list, ArticleItem* article, int row, bool right_click, const QPoint& at,
                      StatusBar* bar) {
    if (!article || article->item_num == -1 || row < 0 || row >= list->count()) return;
    const std::string text = StdStr(list->item(row)->text());
    const std::string name = text.substr(0, text.find(':'));
    if (name == alang_get("From")) {
        if (!right_click) return UserWindow(article->from);
        const QPoint global = list->viewport()->mapToGlobal(at);
        UserPopup(article->from, bar, list, global.x(), global.y());
    } else if (name == alang_get("Attachment") || name == alang_get("Encrypted Attachment")) {
        int x = at.x(), y = at.y();
        if (!right_click) GetRelativeMousePos(list, x, y);
        ViewSavePopup(list, article, list->item(row)->data(Qt::UserRole).toInt(), x, y);
    }
}

}  // namespace cl::ui
