// The discussion window's lower half: which article is shown (the tree's
// selection, the file list's line, else the group's introduction), its
// fetch and read marking, the header lines and text, the reply commands and
// "&Save Article", the next article and thread, and the tree's keys.
#include "core/colors.h"
#include "core/discussion_frame.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "forms/headerlist.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "ui/discussions/ArticleView.h"
#include "ui/discussions/MivraArticleItem.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/login/MivraLogin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidgetItem>
#include <functional>
#include <utility>

namespace cl {

namespace {

// Decides which article the lower pane shows and keeps the headers, text, rating panel and reply
// commands in step with it. A selection change in the tree reaches ShowItem, which picks the
// article, stores it in current_item, starts a fetch if its text is absent and passes it to
// DisplayItem. When the text arrives, GetItemCallback runs ShowItem again. Menu and key commands
// act on current_item, so it must be set before they are brought up to date. An item numbered -1
// is not a real article and leads to the group's introduction.
bool IsReal(const ArticleItem* a) { return a && a->item_num != -1; }
// True also means the pointer is not null, so callers may use the article without a further test.
bool HasText(const ArticleItem* a) { return IsReal(a) && a->Downloaded(); }

// The node after this one in the tree's full order (children first, then
// the next sibling, then the parents' next siblings); none at the end.
QTreeWidgetItem* NextInFullOrder(const QTreeWidget* tree, QTreeWidgetItem* node) {
    if (!node) return nullptr;
    if (node->childCount() > 0) return node->child(0);
    // With top nodes A (children a1, a2) and B, a1 leads to a2; a2 has no later sibling, so the
    // climb goes to A and gives B; B has no parent left and gives null.
    for (QTreeWidgetItem* at = node; at;) {
        QTreeWidgetItem* parent = at->parent();
        const int index = parent ? parent->indexOfChild(at) : tree->indexOfTopLevelItem(at);
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        if (index + 1 < count) return parent ? parent->child(index + 1) : tree->topLevelItem(index + 1);
        at = parent;
    }
    return nullptr;
}

}  // namespace

item_node* TDiscussionExample::NodeOfItem(QTreeWidgetItem* node) const { return message_list->NodeOf(node); }

bool TDiscussionExample::TreeItemCheckImage(item_node* record) { return tree.ItemCheckImage(record); }

// Both must agree: the flag held with the items and the user's preference. With either one off,
// the ratings stay hidden.
bool TDiscussionExample::ShowRatings() const { return items.show_ratings && Prefs().show_ratings; }

void TDiscussionExample::FillRatingPanel() {
    MinRatingPanel->setVisible(ShowRatings());
    ui::GenericFillRatingPanel(ShowRatings(), RatingPanel, AverageRatingLabel1, RatingPaintBox, AverageRatingLabel,
                               RatingCombo, YourRatingLabel, current_item);
    LogDebug("DISCUSSION EXAMPLE:Rating panel {%d} shown %d, average %d, yours %d",
             current_item ? current_item->item_num : -1, RatingPanel->isVisibleTo(RatingPanel->parentWidget()) ? 1 : 0,
             current_item ? current_item->rating : 0, RatingCombo->currentIndex());
}

QTreeWidgetItem* TDiscussionExample::SelectedNode() const { return message_list->currentItem(); }

ArticleItem* TDiscussionExample::GetArticleItem(int number) { return items.GetArticleItem(number); }

void TDiscussionExample::SetPaneText(const std::string& text) {
    if (ui::TLoginForm* login = ui::Login())
        login->ZRichEditSetText(m_data, text);
    else
        m_data->LinksSetText(text, true, true, false, ColorTextAreaText(), ColorUnimportantText(), ColorHyperlinks());
}

// Leaves the pane as it is while the list is being filled or the language is changing.
void TDiscussionExample::ShowItem() {
    if (items.filling_list || in_do_lang > 0) return;
    // The default when nothing is selected; a selected node's article or a file line replaces it
    // below.
    ArticleItem* a = GetArticleItem(-1);
    if (items.messages_tab) {
        if (QTreeWidgetItem* n = SelectedNode()) {
            item_node* record = NodeOfItem(n);
            // A node with real set to 0 stands for no article. The return leaves current_item and
            // the pane as they were.
            if (record && record->real == 0) {
                LogInfo("Should not try to showitem a false item");
                return;
            }
            if (record && record->item) {
                a = record->item;
                // An article without its text is not marked here. That happens on the second pass,
                // when GetItemCallback calls ShowItem after the download.
                if (a->Downloaded()) ItemSetRead(a, true);
            }
            // The two selection changes run this method again from inside, and the inner run does
            // the display, so this one returns. The check must answer false on that second pass,
            // or the calls would not end.
            if (record && TreeItemCheckImage(record)) {
                // Shown again by the two selection changes.
                message_list->setCurrentItem(nullptr);
                message_list->setCurrentItem(n);
                return;
            }
        }
    } else {
        if (ArticleItem* f = FileOfLine(file_list->ItemIndex())) {
            a = f;
            if (a->Downloaded()) ItemSetRead(a, true);
        }
    }
    // Set before DisplayItem, whose call to FillRatingPanel reads current_item and not the
    // argument.
    current_item = a;
    LogDebug("DISCUSSION EXAMPLE:Showing article %d {%s}", a ? a->item_num : -1, a ? a->title.c_str() : "");
    if (HasText(a)) {
        article_shown = true;
        FileMenuWithSave(true);
    }
    // The article keeps the bar as a plain pointer: it goes as the StatusBar the hooks take back.
    if (IsReal(a) && !a->Downloaded())
        a->GetArticle(static_cast<StatusBar*>(status), &TDiscussionExample::GetItemCallback, this);
    // For an article whose fetch has just been started this puts up the downloading text, which
    // the callback later replaces.
    DisplayItem(a);
}

// Static because the article keeps a plain function and a context; the context is the window. It
// shows whatever is selected now, so if the user has moved on, the article that arrived does not
// take over the pane.
void TDiscussionExample::GetItemCallback(void* self, bool success, int) {
    auto* w = static_cast<TDiscussionExample*>(self);
    if (!success) return;  // the article put the failure into the status bar
    w->ShowItem();
    if (!w->items.messages_tab) w->file_list->viewport()->update();
}

void TDiscussionExample::DisplayItem(ArticleItem* a) {
    if (in_do_lang != 0) return;
    ui::AddHeaderItems(ArticleHeaders, a);
    if (!IsReal(a)) {
        if (items.intro.empty()) {
            SetPaneText("");
        } else {
            // Replaces the lines AddHeaderItems has just added, since the introduction has a
            // single heading.
            ArticleHeaders->clear();
            ArticleHeaders->addItem(QStr(alang_get("Discussion Introduction:")));
            SetPaneText(items.intro);
        }
    } else if (!a->Downloaded()) {
        SetPaneText(alang_get("{Downloading message content}"));
    } else {
        SetPaneText(*a->content);
        items.UpdateCountStatus();
    }
    // The height is derived from the number of header lines, so this must follow the filling of
    // ArticleHeaders.
    MessageTopPanel->setFixedHeight(DiscussionHeaderAreaHeight(ArticleHeaders->ItemHeight, ArticleHeaders->count()));
    FillRatingPanel();
    // A reply to the group needs both the text and the right to post. A reply to the sender needs
    // only the text, so it stays available in a group where the user cannot post.
    ReplyMenu->setEnabled(HasText(a) && items.can_post);
    ReplyToSenderMenu->setEnabled(HasText(a));
    ReplyToGroupButton->setEnabled(ReplyMenu->isEnabled());
    ReplyToSenderButton->setEnabled(ReplyToSenderMenu->isEnabled());
}

// A null target is accepted so that the selection can be cleared; only a node whose record has
// real set to 0 is refused.
bool TDiscussionExample::message_listChanging(QTreeWidgetItem* to) const {
    if (!to) return true;
    const item_node* record = NodeOfItem(to);
    return !record || record->real != 0;
}

void TDiscussionExample::message_listCurrentChanged(QTreeWidgetItem* to, QTreeWidgetItem* from) {
    if (!message_listChanging(to)) {
        // Refused: the selection goes back without being handled again.
        const QSignalBlocker quiet(message_list);
        message_list->setCurrentItem(from);
        return;
    }
    message_listChange();
}

void TDiscussionExample::message_listChange() {
    // Rebuilds select the old node again under this flag, and AddItems calls ShowItem itself
    // afterwards.
    if (adding_items) return;
    // Cleared before ShowItem, which may start a fetch that writes its own message into the bar.
    StatusText(status, "");
    ShowItem();
}

void TDiscussionExample::ReselectMessage() {
    QTreeWidgetItem* n = SelectedNode();
    // Setting the current node to itself emits nothing. Going through null makes the tree report a
    // change, so the article is shown anew.
    message_list->setCurrentItem(nullptr);
    message_list->setCurrentItem(n);
}

void TDiscussionExample::RedrawSelectedMessage() {
    QTreeWidgetItem* n = SelectedNode();
    if (!n) return;
    QRect row = message_list->visualItemRect(n);
    // The item's rectangle is stretched across the viewport so that the indentation and the space
    // to the right are repainted as well.
    row.setLeft(0);
    row.setRight(message_list->viewport()->width());
    message_list->viewport()->update(row);
}

void TDiscussionExample::ClearCachedArticleContent(int number) {
    // Does not stop at the first match, so each entry with this number drops its content.
    for (ArticleItem* a : items.articles)
        if (a->item_num == number) a->content.reset();
}

// Starts with the node after the given one and skips records whose real is 0. It crosses from one
// thread into the next, and a node without a record ends the search.
QTreeWidgetItem* TDiscussionExample::GetNextArticle(QTreeWidgetItem* node) const {
    for (QTreeWidgetItem* at = NextInFullOrder(message_list, node); at; at = NextInFullOrder(message_list, at)) {
        const item_node* record = NodeOfItem(at);
        if (!record) return nullptr;
        if (record->real) return at;
    }
    return nullptr;
}

QTreeWidgetItem* TDiscussionExample::GetNextThread(QTreeWidgetItem* node) const {
    if (!node) return nullptr;
    QTreeWidgetItem* top = node;
    while (top->parent()) top = top->parent();
    const int index = message_list->indexOfTopLevelItem(top);
    // Past the last thread topLevelItem gives null, so the loop is skipped and the answer is null.
    QTreeWidgetItem* at = message_list->topLevelItem(index + 1);
    while (at) {
        const item_node* record = NodeOfItem(at);
        // If a thread's top node has real set to 0, the walk goes down to its first real article:
        // a top node with 0 above a real reply gives that reply.
        if (!record || record->real) return at;
        at = NextInFullOrder(message_list, at);
    }
    return nullptr;
}

void TDiscussionExample::NextArticle() {
    if (!items.messages_tab) return;
    // Changing the current node is enough to show the article, through the tree's change signal.
    // At the end of the list the selection stays where it is.
    if (QTreeWidgetItem* next = GetNextArticle(SelectedNode())) message_list->setCurrentItem(next);
}

void TDiscussionExample::NextThread() {
    if (!items.messages_tab) return;
    if (QTreeWidgetItem* next = GetNextThread(SelectedNode())) message_list->setCurrentItem(next);
}

ArticleItem* TDiscussionExample::NextArticle(ArticleItem* a, bool select) { return NextItemGeneral(a, false, select); }
ArticleItem* TDiscussionExample::NextThread(ArticleItem* a, bool select) { return NextItemGeneral(a, true, select); }

ArticleItem* TDiscussionExample::NextItemGeneral(ArticleItem* a, bool thread, bool select) {
    if (!items.messages_tab) return nullptr;
    QTreeWidgetItem* n = SelectedNode();
    const item_node* record = NodeOfItem(n);
    // Answers only for the article selected in the tree. If the selection has moved to another
    // one, the caller gets null and the tree is not touched.
    if (!record || record->item != a) return nullptr;
    QTreeWidgetItem* next = thread ? GetNextThread(n) : GetNextArticle(n);
    const item_node* next_record = NodeOfItem(next);
    if (!next_record || !next_record->item) return nullptr;
    // With select false the caller just looks ahead, for example to learn whether there is a next
    // article.
    if (select) message_list->setCurrentItem(next);
    return next_record->item;
}

void TDiscussionExample::SaveArticle() {
    if (!HasText(current_item)) return;
    log("Saving the shown article");
    SaveArticleText(current_item);
}

void TDiscussionExample::Article1Click() {
    // Turned off first, so that without a real article they stay off; the block below turns back
    // on what the article and the rights allow.
    for (QAction* a : {DeleteMenu, ReplyMenu, ReplyToSenderMenu, SelectSenderMenu}) a->setEnabled(false);
    ReplyToGroupButton->setEnabled(false);
    ReplyToSenderButton->setEnabled(false);
    if (AcceptArticle1->isVisible()) AcceptArticle1->setEnabled(false);
    PostMenu->setEnabled(items.can_post);
    ArticleItem* a = current_item;
    if (IsReal(a)) {
        DeleteMenu->setEnabled(a->can_del);
        EditArticleMenu->setEnabled(a->can_edit);
        ReplyMenu->setEnabled(HasText(a) && items.can_post);
        ReplyToSenderMenu->setEnabled(HasText(a));
        ReplyToGroupButton->setEnabled(ReplyMenu->isEnabled());
        ReplyToSenderButton->setEnabled(ReplyToSenderMenu->isEnabled());
        SelectSenderMenu->setEnabled(true);
        // An article can be accepted only by someone who may moderate it, and only while it is not
        // yet accepted.
        if (AcceptArticle1->isVisible()) AcceptArticle1->setEnabled(a->can_moderate && !a->accepted);
    }
    NextThreadMenu->setEnabled(false);
    NextArticleMenu->setEnabled(false);
    if (items.messages_tab)
        if (QTreeWidgetItem* n = SelectedNode()) {
            // Uses the same searches as the commands, so an item is enabled only when the search
            // finds a node to go to.
            NextThreadMenu->setEnabled(GetNextThread(n) != nullptr);
            NextArticleMenu->setEnabled(GetNextArticle(n) != nullptr);
        }
    for (QAction* item : {WatchThreadMenu, IgnoreThreadMenu, ReadMenu}) item->setEnabled(IsReal(a));
    // Each caption names what the click would do, so it is the opposite of the current state: a
    // read article offers to be marked unread.
    if (a) {
        ReadMenu->setText(QStr(alang_get(a->is_read ? "Mark as Unread" : "Mark as Read")));
        WatchThreadMenu->setText(QStr(alang_get(a->is_watching ? "Stop Watching Thread" : "Watch Thread")));
        IgnoreThreadMenu->setText(QStr(alang_get(a->is_ignoring ? "Stop Ignoring Thread" : "Ignore Thread")));
    }
}

void TDiscussionExample::SelectSenderMenuClick() {
    if (IsReal(current_item)) UserWindow(current_item->from);
}

void TDiscussionExample::message_listDblClick() {
    QTreeWidgetItem* n = SelectedNode();
    if (!n) return;
    // The tree's own double click does nothing here: with the preference on
    // the node opens or closes, else the article opens in its own window.
    if (Prefs().expand_threads_on_double_click) {
        n->setExpanded(!n->isExpanded());
        return;
    }
    OpenNewMessageWindow();
}

// Returning true tells the key filter that the key was used; false lets the tree handle it. Each
// key toggles, passing the opposite of the article's present state.
bool TDiscussionExample::message_listKeyPress(char key) {
    ArticleItem* a = current_item;
    // Only a real article takes them, as its menu items do.
    if (!IsReal(a)) return false;
    switch (key) {
    case 'w':
    case 'W': SetThreadWatching(a, a->thread_id, !a->is_watching); return true;
    case 'k':
    case 'K': SetThreadIgnoring(a, a->thread_id, !a->is_ignoring); return true;
    case 'r':
    case 'R': ItemSetRead(a, !a->is_read); return true;
    default: return false;
    }
}

void TDiscussionExample::ArticleHeadersDblClick() {
    ui::HeaderLineAction(ArticleHeaders, current_item, ArticleHeaders->currentRow(), false, {}, status);
}

void TDiscussionExample::ArticleHeadersMouseDown(Qt::MouseButton button, const QPoint& at) {
    if (button != Qt::RightButton || !IsReal(current_item)) return;
    const int i = ArticleHeaders->ItemAtPos(at, true);
    ArticleHeaders->setFocus();
    if (i < 0 || i >= ArticleHeaders->count()) return;
    // The line under the pointer becomes current before the action runs, so the highlight matches
    // the line acted on.
    ArticleHeaders->setCurrentRow(i);
    ui::HeaderLineAction(ArticleHeaders, current_item, i, true, at, status);
}

}  // namespace cl

namespace cl {

void TDiscussionExample::SaveArticleText(ArticleItem* a) { ui::SaveArticle(*a, this); }

void TDiscussionExample::ConnectPane() {
    connect(message_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* to, QTreeWidgetItem* from) { message_listCurrentChanged(to, from); });
    connect(message_list, &QTreeWidget::itemDoubleClicked, this, [this] { message_listDblClick(); });
    // With the tree's own expansion left on, a double click under the preference would toggle the
    // node twice and leave it as it was.
    message_list->setExpandsOnDoubleClick(false);
    message_list->installEventFilter(new ui::EventHook(message_list, [this](QEvent* e) {
        if (e->type() != QEvent::KeyPress) return false;
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // Arrow and function keys carry no text and fail the size test, so they pass on to the
        // tree. The limit of 128 makes the cast to char exact.
        return text.size() == 1 && text[0].unicode() < 128 &&
               message_listKeyPress(static_cast<char>(text[0].unicode()));
    }));
    // The filter sits on the viewport because that is where a Qt list receives its mouse presses.
    // Returning false lets the list handle the press too.
    ArticleHeaders->viewport()->installEventFilter(new ui::EventHook(ArticleHeaders, [this](QEvent* e) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            ArticleHeadersMouseDown(m->button(), m->position().toPoint());
        }
        return false;
    }));
    connect(ArticleHeaders, &QListWidget::itemDoubleClicked, this, [this] { ArticleHeadersDblClick(); });
    ArticleHeaders->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected) {
        HeadersListBoxDrawItem(ArticleHeaders, canvas, index, r, selected);
    };
}

}  // namespace cl
