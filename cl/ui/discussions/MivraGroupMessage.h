// The article viewer: one discussion article in a window of its own, its
// header lines, text, rating panel and reply buttons, with menus to reply,
// moderate, delete, edit, step to the next article or thread of the group
// window, save, print and wrap. The controller opens one per article.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/article_item.h"
#include "ui/common/MivraBaseForm.h"
#include "ui/discussions/Ratings.h"

#include <QAction>
#include <QMenu>

namespace cl {

class TDiscussionExample;
class ZRichEdit;
class DiscussionItems;

class TGroupMessage : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TGroupMessage(QWidget* owner = nullptr);
    ~TGroupMessage() override;

    IStatusBar* status2;
    IPanel *TopPanel, *ReplyPanel, *RatingPanel;
    IListBox* Headers;
    IButton *ReplyToSenderButton, *ReplyToGroupButton;
    ILabel *AverageRatingLabel1, *AverageRatingLabel, *YourRatingLabel;
    ui::RatingPaintBox* RatingPaintBox;
    IComboBox* RatingCombo;
    ZRichEdit* m_data;
    QMenu *PostMenu, *ArticleMenu;
    QAction *ReplyMenu, *ReplyToSenderMenu, *AcceptMenu, *AcceptSeparator, *NextArticleMenu, *NextThreadMenu,
        *SelectSenderMenu, *EditItemMenu, *DeleteMenu, *WordWrapMenu;
    // The File menu's own items, "&Print Article" and "&Save Article".
    QAction *PrintArticleItem, *SaveArticleItem;

    ArticleItem* article = nullptr;
    ArticleItem* owned_article = nullptr;  // freed with the window
    bool content_shown = false;

    void SetItem(ArticleItem* a);
    void DisplayItem();
    static void GetArticleCallback(void* self, bool success, int number);
    static void SubmitRatingCallback(void* self, bool success, int number);
    TDiscussionExample* GetGroupWindow() const;
    void DoLang(bool flag);
    void DoCaptions();

    void FormActivate();
    void ArticleMenuClick();
    void NextArticleMenuClick();
    void NextThreadMenuClick();
    void ReplyMenuClick();
    void ReplyToSenderMenuClick();
    void SelectSenderMenuClick();
    bool ArticleReal() const;
    void EditItemMenuClick();
    void DeleteMenuClick();
    void AcceptMenuClick();
    void SaveArticle();
    void PrintArticle();
    void WordWrapMenuClick();
    void CheckWordWrap();
    void HeadersDblClick();
    void HeadersMouseDown(Qt::MouseButton button, const QPoint& at);
    void FillRatingPanel();
    // The width the window takes while it shows ratings.
    int RatingsWidth() const;
    void RatingComboChange(int index);
    void RatingComboDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled);
    // The author is known: a search hit's author is only a text until its
    // article reply names a user.
    bool AuthorKnown() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void MakeControls();
    void MakeMenus();
    void FileMenuItems();
    void NextGeneral(bool thread);
};

namespace TMain {
// The open viewer of an equal article, or none.
TGroupMessage* FindArticleWindow(const ArticleItem* article);
// Brings the viewer of an equal article forward (an owned article is then
// freed at once), else opens one; owned: the viewer frees the article.
void NewArticleWindow(ArticleItem* article, bool owned = false);
// A group window going: the viewers showing one of its articles take them over.
void ArticleWindowsTakeOver(DiscussionItems& items);
}  // namespace TMain

}  // namespace cl
