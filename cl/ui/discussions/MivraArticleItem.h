// A discussion article's widget side: the save and print of its text, the
// header list box, the attachment popup and its actions, and the wiring
// of every article's requests and status texts to the connection manager.
#pragma once

#include "core/article_item.h"

class QListWidget;
class QWidget;

namespace cl {

class MMenuItem;

namespace ui {

// Sets ArticleHooks(): GETs to the article's host through the connection
// manager, their cancellation, and status texts (panel 0 and 1).
void InstallArticleHooks();

// Nothing before the content is there (a debug line only).
void SaveArticle(const ArticleItem& article, QWidget* owner);
void PrintArticle(const ArticleItem& article, QWidget* owner, int font_size);
// The header lines; an attachment's line carries its index (Qt::UserRole).
void AddHeaderItems(QListWidget* list, const ArticleItem* article);
// The attachment popup of attachment index at (x, y) over list.
void ViewSavePopup(QWidget* list, ArticleItem* article, int index, int x, int y);
// The click on an entry of that popup; bar takes the downloads' texts.
void DoAttachment(ArticleItem& article, MMenuItem* clicked, QWidget* bar);

}  // namespace ui
}  // namespace cl
