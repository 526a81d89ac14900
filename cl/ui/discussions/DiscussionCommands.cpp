// The discussion window's commands on articles: the tree's right-button
// menu, the Post menu and the reply buttons, the Article menu's commands on
// the shown article (each checks the article's rights again), read, watch
// and ignore for one article, its thread or the whole group, and the own
// rating chosen in the rating panel.
#include "core/discussion_commands.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/main/MivraMainMenu.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidgetItem>
#include <functional>
#include <utility>

namespace cl {

namespace {

// Turns clicks in the article tree, the menus and the reply buttons into calls on the article, on
// the window's items or on the main window. ConnectCommands ties signals to methods, and the
// right-button menu leaves its article in popup_item and its node in items.popup_node for the
// entry clicked later. Edit, delete and accept work on current_item instead, and posting and
// replying start from the tree's selected row. The read, watch and ignore methods wrap free
// functions of the same names, called as cl:: because the members hide them, and then redraw what
// changed.
bool IsReal(const ArticleItem* a) { return a && a->item_num != -1; }

// Passes mouse presses to a function without taking them from the watched widget. The parent owns
// the filter, so it goes when the parent goes.
class MouseFilter : public QObject {
public:
    MouseFilter(QObject* parent, std::function<void(QMouseEvent*)> on) : QObject(parent), on_(std::move(on)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Only plain presses: Qt reports the second press of a double click as
        // MouseButtonDblClick, which is not passed on.
        if (e->type() == QEvent::MouseButtonPress) on_(static_cast<QMouseEvent*>(e));
        // False lets the press go on to the tree; true would stop the selecting that
        // message_listMouseDown leaves to it.
        return false;
    }

private:
    std::function<void(QMouseEvent*)> on_;
};

}  // namespace

void TDiscussionExample::ConnectCommands() {
    // The filter sits on the viewport because a scroll area's mouse events arrive there, and
    // itemAt wants positions in viewport coordinates too.
    message_list->viewport()->installEventFilter(new MouseFilter(
        message_list, [this](QMouseEvent* m) { message_listMouseDown(m->button(), m->position().toPoint()); }));
    // With this as the context object, Qt drops the connection when the window is destroyed, so no
    // action runs on a dead window.
    auto on = [this](QAction* a, std::function<void()> run) { connect(a, &QAction::triggered, this, std::move(run)); };
    on(MarkAllReadMenu, [this] { SetAllRead(true); });
    on(MarkAllUnreadMenu, [this] { SetAllRead(false); });
    on(NewPostMenu, [this] { NewMessage(); });
    on(ReplyMenu, [this] { ReplyMessage(); });
    on(ReplyToSenderMenu, [this] { ReplyMessageSender(); });
    on(AcceptArticle1, [this] { AcceptItem(); });
    on(EditArticleMenu, [this] { EditItem(); });
    on(DeleteMenu, [this] { DeleteItem(); });
    // The flag is read at the click, not when the menu is built, so a thread already watched is
    // switched off and an unwatched one on. Ignore and read below toggle the same way.
    on(WatchThreadMenu, [this] {
        if (current_item) SetThreadWatching(current_item, current_item->thread_id, !current_item->is_watching);
    });
    on(IgnoreThreadMenu, [this] {
        if (current_item) SetThreadIgnoring(current_item, current_item->thread_id, !current_item->is_ignoring);
    });
    on(ReadMenu, [this] {
        if (current_item) ItemSetRead(current_item, !current_item->is_read);
    });
    connect(ReplyToGroupButton, &QPushButton::clicked, this, [this] { ReplyMessage(); });
    connect(ReplyToSenderButton, &QPushButton::clicked, this, [this] { ReplyMessageSender(); });
    connect(PostMenu, &QMenu::aboutToShow, this, [this] { PostMenuClick(); });
    // The activated signal comes from the user's choice alone; currentIndexChanged would also fire
    // when code sets the index, and that would submit a rating nobody chose.
    connect(RatingCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) { RatingComboChange(index); });
}

void TDiscussionExample::message_listMouseDown(Qt::MouseButton button, const QPoint& at) {
    // A left press selects through the tree itself.
    if (button == Qt::RightButton && message_list->itemAt(at)) MessageListPopup(at.x(), at.y());
}

// Takes viewport coordinates, as itemAt does. The row is looked up again here, and an empty spot
// gives no menu.
void TDiscussionExample::MessageListPopup(int x, int y) {
    QTreeWidgetItem* n = message_list->itemAt(QPoint(x, y));
    if (!n) return;
    // Selected first: the pane shows it (a placeholder is refused there).
    message_list->setCurrentItem(n);
    // A row without a real article behind it stays selected but gets no menu.
    item_node* record = NodeOfItem(n);
    if (!record || record->real == 0 || !record->item) return;
    ArticleItem* a = record->item;
    // Kept in members because the entries run after this method has returned; they read popup_item
    // and items.popup_node at the click.
    popup_item = a;
    items.popup_node = record;
    PopupClear();
    // ArticlePopupRows decides which commands appear, from the article, the IM preference and the
    // active tab; the loop only turns its rows into menu entries.
    for (const popup_row& row : ArticlePopupRows(*a, Prefs().UseIM(), items.messages_tab)) {
        if (row.command == popup_command::separator) {
            PopupAddSpace();
            continue;
        }
        // Copied out of the row, since the loop's reference is gone by the time the entry is
        // clicked.
        const popup_command command = row.command;
        // The shared menu outlives the window: a click after it closed does nothing.
        QPointer<TDiscussionExample> self(this);
        MMenuItem* entry = PopupAddOption(alang_get(row.caption), [this, self, command](MMenuItem*) {
            if (!self) return;
            ArticleItem* p = popup_item;
            switch (command) {
            case popup_command::accept: AcceptItem(); break;
            case popup_command::open: TMain::NewArticleWindow(p); break;
            case popup_command::reply: TMain::ComposeNewMessage(group_record, p); break;
            case popup_command::reply_sender:
                if (p) TMain::GroupMessageReplyToSender(*p);
                break;
            case popup_command::mark_unread: ItemSetRead(p, false); break;
            case popup_command::mark_read: ItemSetRead(p, true); break;
            // The pair shares one call: the comparison gives true for watch and false for
            // stop_watching. The ignore pair below works alike.
            case popup_command::stop_watching:
            case popup_command::watch:
                if (p) SetThreadWatching(p, p->thread_id, command == popup_command::watch);
                break;
            case popup_command::stop_ignoring:
            case popup_command::ignore:
                if (p) SetThreadIgnoring(p, p->thread_id, command == popup_command::ignore);
                break;
            case popup_command::edit: EditItem(); break;
            case popup_command::download_thread:
                // A rebuild since the menu opened forgets the node.
                if (items.popup_node) {
                    LogDebug("Downloading Thread");
                    items.DownloadThread(items.popup_node->number);
                }
                break;
            case popup_command::del:
                LogDebug("Deleting item");
                DeleteItem();
                break;
            case popup_command::del_thread:
                LogDebug("Deleting item");
                DeleteThreadItem();
                break;
            case popup_command::del_from_sender:
                LogDebug("Deleting item");
                DeleteFromSenderItem();
                break;
            case popup_command::separator: break;
            }
        });
        // A zero shortcut means the row has none. Otherwise the one letter is turned into a
        // ShortCut value, and Qt's key sequence is made from that value's text, so both name the
        // same key.
        if (row.shortcut) {
            entry->ShortCut = MyTextToShortCut(std::string(1, row.shortcut));
            entry->setShortcut(QKeySequence(QStr(ShortCutToText(entry->ShortCut))));
        }
    }
    PopupAddUserSubOptions(a->from, status);
    // PopupShow is given the list itself, not its viewport, so the point is shifted by the
    // viewport's place in the list. With a viewport 20 pixels down, a click at y 30 opens the menu
    // at y 50.
    const QPoint in_list = message_list->viewport()->mapTo(message_list, QPoint(x, y));
    PopupShow(message_list, in_list.x(), in_list.y());
}

// When the free function returns false, neither the counts nor the tree are touched.
void TDiscussionExample::ItemSetRead(ArticleItem* a, bool read) {
    if (!cl::ItemSetRead(items, tree, a, read)) return;
    items.UpdateCountStatus();
    // The node's icon and those of the nodes above it.
    message_list->RedrawTreeView();
}

// A result above 0 repaints the whole tree, as other rows may show the mark too; otherwise the
// selected message alone is redrawn.
void TDiscussionExample::SetThreadWatching(ArticleItem* a, int thread_id, bool on) {
    if (!a) return;
    if (cl::SetThreadWatching(items, a, thread_id, on) > 0) message_list->RedrawTreeView();
    else RedrawSelectedMessage();
}

void TDiscussionExample::SetThreadIgnoring(ArticleItem* a, int thread_id, bool on) {
    if (!a) return;
    if (cl::SetThreadIgnoring(items, a, thread_id, on) > 0) message_list->RedrawTreeView();
    else RedrawSelectedMessage();
}

void TDiscussionExample::SetAllRead(bool read) {
    cl::SetAllRead(items, read);
    AddItems();
}

void TDiscussionExample::NewMessage() {
    log("NewMessage()");
    // The null article makes this a new post; ReplyMessage passes the article being answered.
    TMain::ComposeNewMessage(group_record, nullptr);
}

// Answers the article of the selected tree row, not current_item; a row without an article does
// nothing.
void TDiscussionExample::ReplyMessage() {
    log("ReplyMessage()");
    const item_node* record = NodeOfItem(SelectedNode());
    if (record && record->item) TMain::ComposeNewMessage(group_record, record->item);
}

void TDiscussionExample::ReplyMessageSender() {
    log("ReplyMessage()");
    const item_node* record = NodeOfItem(SelectedNode());
    if (record && record->item) TMain::GroupMessageReplyToSender(*record->item);
}

void TDiscussionExample::OpenNewMessageWindow() {
    const item_node* record = NodeOfItem(SelectedNode());
    if (record && record->item) TMain::NewArticleWindow(record->item);
}

void TDiscussionExample::EditItem() {
    if (IsReal(current_item) && current_item->can_edit) current_item->Edit();
}

void TDiscussionExample::DeleteItem() {
    if (IsReal(current_item) && current_item->can_del) current_item->Delete(static_cast<StatusBar*>(status));
}

// Needs the right to delete the thread and the right to delete the article; either one alone does
// nothing. DeleteFromSenderItem pairs its rights the same way.
void TDiscussionExample::DeleteThreadItem() {
    if (IsReal(current_item) && current_item->can_del_thread && current_item->can_del)
        current_item->DeleteThread(static_cast<StatusBar*>(status));
}

void TDiscussionExample::DeleteFromSenderItem() {
    if (IsReal(current_item) && current_item->can_del_from_sender && current_item->can_del)
        current_item->DeleteFromSender(static_cast<StatusBar*>(status));
}

// The right to moderate comes from the group's items, not from the article, and an article already
// accepted is not sent again.
void TDiscussionExample::AcceptItem() {
    if (IsReal(current_item) && !current_item->accepted && items.can_moderate)
        current_item->Accept(static_cast<StatusBar*>(status));
}

// Runs each time the Post menu is about to open. A reply to the group needs the right to post as
// well as a downloaded article, a reply to the sender only the download: in a group where the user
// cannot post, a downloaded article leaves just the sender's entry enabled.
void TDiscussionExample::PostMenuClick() {
    ArticleItem* a = current_item;
    if (!IsReal(a)) return;
    ReplyMenu->setEnabled(a->Downloaded() && items.can_post);
    ReplyToSenderMenu->setEnabled(a->Downloaded());
    NewPostMenu->setEnabled(items.can_post);
}

void TDiscussionExample::SetDeletedList(const std::string& list) { items.SetDeletedList(list); }

// The index is the combo's own, counted from 0. The window is handed along as a plain pointer for
// the callback to get back.
void TDiscussionExample::RatingComboChange(int index) {
    if (current_item)
        current_item->SubmitRating(index, static_cast<StatusBar*>(status), &TDiscussionExample::SubmitRatingCallback,
                                   this);
}

void TDiscussionExample::RatingComboDrawItem(QPainter& canvas, int index, const QRect& r, bool selected,
                                             bool disabled) {
    ui::GenericRatingComboDrawItem(current_item, RatingCombo, index, selected, disabled, r, canvas);
}

// Static, so the window comes in as self, the pointer RatingComboChange gave to SubmitRating; the
// cast must name that same type.
void TDiscussionExample::SubmitRatingCallback(void* self, bool, int) {
    // After a refused rating too: the panel shows the rating the server kept.
    auto* w = static_cast<TDiscussionExample*>(self);
    w->FillRatingPanel();
    w->RedrawSelectedMessage();
}

}  // namespace cl
