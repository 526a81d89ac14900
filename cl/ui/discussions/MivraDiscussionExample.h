// The discussion-group window: one per group and host, made and closed by
// the controller. The upper half lists the group's articles as a threaded
// tree (Messages tab) or its files (Files tab), the lower half shows the
// selected article: its header lines, reply buttons, rating panel and text.
// This file holds the frame (controls, state, menus, options, language) and
// the selection and viewer pane; the article road (requests and paging),
// the tree and its drawing are further operations of the same class,
// declared in their own blocks below.
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/ITreeView.h"
#include "core/article_item.h"
#include "core/discussion_items.h"
#include "core/records.h"
#include "core/thread_tree.h"
#include "ui/common/MivraBaseForm.h"
#include "ui/discussions/ArticleTree.h"
#include "ui/discussions/Ratings.h"

#include <QAction>
#include <QMenu>
#include <memory>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace cl {

class MMenuItem;
class ZRichEdit;

class TDiscussionExample : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TDiscussionExample(QWidget* owner = nullptr);
    ~TDiscussionExample() override;

    // ==== The frame.
    // ---- Controls, by their names in the form.
    IPanel *TopRow, *ButtonPanel, *SearchButtonPanel, *FTSPanel, *MinRatingPanel, *MessageTopPanel, *ReplyPanel,
        *RatingPanel, *ArticleHeaderPanel, *FileHeaderPanel;
    IButton *NewItemsButton, *MoreButton, *FindButton, *FTSButton, *ReplyToSenderButton, *ReplyToGroupButton;
    IGroupBox *GroupBox3, *GroupBox2;
    IEdit* search_for;
    IPageControl* Tabs;
    ITabSheet *MessagesTab, *FilesTab;
    IHeaderControl *ArticleHeaderControl, *FileHeaderControl;
    TUpDown *ArticleHeaderArrows, *FileHeaderArrows;
    ui::ArticleTreeView* message_list;
    IListBox* file_list;
    ILabel *ItemCount, *MinRatingLabel, *AverageRatingLabel1, *AverageRatingLabel, *YourRatingLabel;
    ui::RatingPaintBox *MinRatingPaintBox, *RatingPaintBox;
    IComboBox* RatingCombo;
    TSplitter* Splitter1;
    IListBox* ArticleHeaders;
    ZRichEdit* m_data;
    IStatusBar* status;
    // The menus and their items (the File, Edit, Windows and Help menus are the base form's).
    QMenu *Group1, *OptionsMenu, *PostMenu, *Article1;
    QAction *IntroductionMenu, *CheckForNewItemsMenu, *GetMoreItemsMenu, *DownloadAllMenu, *ModifyGroup1,
        *GroupMembers1, *MarkAllReadMenu, *MarkAllUnreadMenu, *ExpandAllMenu, *ContractAllMenu;
    QAction *EmailCopiesMenu, *InstantMessageCopiesMenu, *AutoOpenMenu, *ShowUnreadOnlyMenu, *ShowUnmoderatedMenu,
        *UnreadThreadsOnlyMenu, *WatchedThreadsOnlyMenu, *ShowIgnoredMenu, *ShowRatingsMenu, *StartExpandedMenu,
        *ExpandOnDoubleClickMenu;
    QAction *NewPostMenu, *ReplyMenu, *ReplyToSenderMenu;
    QAction *AcceptArticle1, *AcceptSeparator, *NextArticleMenu, *NextThreadMenu, *WatchThreadMenu, *ReadMenu,
        *IgnoreThreadMenu, *SelectSenderMenu, *EditArticleMenu, *DeleteMenu, *WordWrapMenu;
    // "&Save Article" of the File menu, owned here and handed to the menu's builder.
    QAction* SaveArticleItem;

    // ---- State. The article road's state (group, rights, counts, paging,
    // the articles themselves, Download All) is the core's; the window keeps
    // the frame's and the pane's.
    DiscussionItems items;
    ThreadTree tree{items};  // the rows of message_list, over items' list
    int& hid;
    int& gid;
    group& group_record;
    bool adding_items = false;
    int in_do_lang = 0;
    bool first_activate = true, article_shown = false, files_loaded = false;
    ArticleItem* current_item = nullptr;
    ArticleItem* popup_item = nullptr;
    int popup_file = -1;
    std::unique_ptr<DHeader> article_header, file_header;

    // ---- Lifecycle, layout and language.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void FormResize();
    void FormKeyPress(char& key);
    void FirstTimeShow();
    // The tree's part of the frame: no records, the lists empty, the Messages tab in front.
    void ClearAll();
    void SavePrefs();
    void DoLang(bool flag);
    void DoCaptions();
    void log(const std::string& text);
    void LogItem(const ArticleItem* a);
    // The File menu with "&Save Article", enabled as given.
    void FileMenuWithSave(bool enabled);

    // ---- Menus, options and group commands.
    void Group1Click();
    void IntroductionMenuClick();
    void ModifyGroup1Click();
    void ModifyGroup();
    void GroupMembers1Click();
    void OptionsMenuClick();
    void EmailCopiesMenuClick();
    void InstantMessageCopiesMenuClick();
    void AutoOpenMenuClick();
    void WordWrapMenuClick();
    void CheckWordWrap();

    // ==== Selection and the viewer pane.
    ArticleItem* GetArticleItem(int number);
    void ShowItem();
    void DisplayItem(ArticleItem* a);
    static void GetItemCallback(void* self, bool success, int number);
    void ReselectMessage();
    void RedrawSelectedMessage();
    // The rating panel and the minimum rating for the shown article; also
    // after a viewer of the group rated one.
    void FillRatingPanel();
    void ClearCachedArticleContent(int number);
    QTreeWidgetItem* GetNextArticle(QTreeWidgetItem* node) const;
    QTreeWidgetItem* GetNextThread(QTreeWidgetItem* node) const;
    void NextArticle();
    void NextThread();
    ArticleItem* NextArticle(ArticleItem* a, bool select);
    ArticleItem* NextThread(ArticleItem* a, bool select);
    ArticleItem* NextItemGeneral(ArticleItem* a, bool thread, bool select);
    void SaveArticle();
    void Article1Click();
    void SelectSenderMenuClick();
    void message_listChange();
    bool message_listChanging(QTreeWidgetItem* to) const;
    void message_listDblClick();
    // True when the key was consumed.
    bool message_listKeyPress(char key);
    void ArticleHeadersDblClick();
    void ArticleHeadersMouseDown(Qt::MouseButton button, const QPoint& at);
    // ==== end of the selection block

    // ==== Article commands: the tree's popup, the Post menu, the reply
    // buttons, the Article menu's commands and marking the whole group.
    void message_listMouseDown(Qt::MouseButton button, const QPoint& at);
    // (x, y) in message_list's viewport; no menu for a placeholder or empty space.
    void MessageListPopup(int x, int y);
    void ItemSetRead(ArticleItem* a, bool read);
    void SetThreadWatching(ArticleItem* a, int thread_id, bool on);
    void SetThreadIgnoring(ArticleItem* a, int thread_id, bool on);
    void SetAllRead(bool read);
    void NewMessage();
    void ReplyMessage();
    void ReplyMessageSender();
    void OpenNewMessageWindow();
    void EditItem();
    void DeleteItem();
    void DeleteThreadItem();
    void DeleteFromSenderItem();
    void AcceptItem();
    void PostMenuClick();
    void SetDeletedList(const std::string& list);
    void RatingComboChange(int index);
    void RatingComboDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled);
    static void SubmitRatingCallback(void* self, bool success, int number);
    // ==== end of the commands block

    // ==== The Files tab and the search box.
    void TabsChange();
    bool CanSearch() const;
    void Find();
    void FindButtonClick();
    // True when the key was consumed (Enter).
    bool search_forKeyPress(int key);
    ArticleItem* GetGroupData(QTreeWidgetItem* node) const;
    void AddFileItem(ArticleItem* a);
    void AddFileItems();
    // The entry a line of file_list shows, or none.
    ArticleItem* FileOfLine(int line) const;
    void file_listDrawItem(QPainter& canvas, int index, const QRect& r, bool selected);
    void file_listClick();
    void file_listKeyPress();
    void file_listMouseDown(Qt::MouseButton button, const QPoint& at);
    void file_listDblClick();
    void FileListPopup(int x, int y);
    void DoAttachment(MMenuItem* clicked);
    void OpenPopupMenuClick();
    void FileHeaderControlSectionClick(int section);
    void ConnectFiles();
    // ==== end of the Files tab block

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Glue to the tree's view: the record a node shows, whether its picture changed.
    item_node* NodeOfItem(QTreeWidgetItem* node) const;
    bool TreeItemCheckImage(item_node* record);
    // Ratings are shown for the group's articles: the group shows them and the user wants them.
    bool ShowRatings() const;
    void SetPaneText(const std::string& text);
    void SaveArticleText(ArticleItem* a);
    void message_listCurrentChanged(QTreeWidgetItem* to, QTreeWidgetItem* from);
    void ConnectPane();
    void ConnectCommands();
    void SetItemsHooks();
    // The tree built anew from the list (filters, links, rows); the shown
    // article's row is selected again without being shown again.
    void FullAddItems();
    // The rows only (the language changed, a view option that keeps the list).
    void AddItems();
    void CheckDateArrow();
    void OnHeaderChange();
    void ArticleHeaderControlSectionClick(int section);
    // A click on a section of either list's header: the Date section turns both lists round.
    void DateSectionClick(IHeaderControl* header, int section);
    // A list filter changed: the list is emptied and its newest page asked for.
    void ReloadList();
    void MinRatingPaintBoxClick(int x);
    void ShowRatingsMenuClick();
    void ConnectViewOptions();
    void MakeMenus();
    void MenuCaptions();
    void MakeControls();
    void LayoutTop();
    QTreeWidgetItem* SelectedNode() const;
    QTreeWidgetItem* last_selected_ = nullptr;  // where a refused move goes back to
};

namespace TMain {
// The first open discussion window of the group, or none.
TDiscussionExample* GetGroupWindow(int hid, int gid);
TDiscussionExample* FindDiscussionWindow(int hid, int gid);
// The opener of the controller for a discussion group.
void ShowDiscussionWindow(const group& g);
}  // namespace TMain

}  // namespace cl
