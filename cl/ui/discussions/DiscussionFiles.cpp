// The discussion window's Files tab (the group's articles that carry files,
// their attachment popup) and the search box above both tabs: the
// subject/from search reloads the active tab with its words, "Full Text
// Search" opens the search window for the group.
#include "core/file_list.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "forms/appearance.h"
#include "forms/layout.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/discussions/ArticleView.h"
#include "ui/discussions/MivraArticleItem.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"

#include "DComponents/drawing.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTreeWidgetItem>

namespace cl {

// Fills the Files tab from items.files, draws its rows, opens the attachment popup and runs the
// search for whichever tab is active. TabsChange sets items.messages_tab, and CanSearch and Find
// go by it. A list row stores no article: its line is mapped to an entry through FileEntryOfLine,
// from the entry count and tree.recent_first, so the list and items.files must change together.
// FileListPopup leaves the chosen entry in popup_file, which the menu's handlers read when
// clicked.
void TDiscussionExample::ConnectFiles() {
    connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
    items.hooks.can_search = [this] { return CanSearch(); };
    items.hooks.add_file_item = [this](ArticleItem* a, item_node*) { AddFileItem(a); };
    items.hooks.add_file_items = [this] { AddFileItems(); };
    connect(FindButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
    // Return and Enter are consumed once they have started the search; other keys go on to the
    // edit box.
    search_for->installEventFilter(new ui::EventHook(search_for, [this](QEvent* e) {
        return e->type() == QEvent::KeyPress && search_forKeyPress(static_cast<QKeyEvent*>(e)->key());
    }));
    file_list->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected) {
        file_listDrawItem(canvas, index, r, selected);
    };
    connect(file_list, &QListWidget::itemClicked, this, [this] { file_listClick(); });
    connect(file_list, &QListWidget::itemDoubleClicked, this, [this] { file_listDblClick(); });
    file_list->installEventFilter(new ui::EventHook(file_list, [this](QEvent* e) {
        // On the release the list has already handled the press, so ShowItem sees the row a typed
        // letter moved to. Keys that yield no text are passed over.
        if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->text().isEmpty()) file_listKeyPress();
        return false;
    }));
    file_list->viewport()->installEventFilter(new ui::EventHook(file_list, [this](QEvent* e) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            file_listMouseDown(m->button(), m->position().toPoint());
        }
        return false;
    }));
    FileHeaderControl->OnSectionClick = [this](int section) { FileHeaderControlSectionClick(section); };
}

void TDiscussionExample::TabsChange() {
    log("Changing Tab");
    if (Tabs->currentWidget() == FilesTab) {
        // Set before anything is loaded, because CanSearch, which items also calls through its
        // hook, tells the tabs apart by this flag.
        items.messages_tab = false;
        // The header and the first load wait for the first visit to the tab; later visits only
        // update the status and the shown article.
        if (!files_loaded) {
            file_header->Init();
            file_header->OnWidthsChanged = [this] { OnHeaderChange(); };
            // The header follows the tab from now on: the tab's layout runs again.
            QResizeEvent again(FilesTab->size(), FilesTab->size());
            // Sent by hand because setting an unchanged size would raise no resize event.
            // sendEvent delivers at once, so the layout has run before GetItems, and the event may
            // live on the stack.
            QCoreApplication::sendEvent(FilesTab, &again);
            items.GetItems(0);
        }
        files_loaded = true;
    } else {
        items.messages_tab = true;
    }
    items.TabStatusUpdate();
    ShowItem();
}

// Only the active tab's request counts: while messages are still pending, a search on the Files
// tab may start.
bool TDiscussionExample::CanSearch() const {
    if ((items.messages_tab && items.items_pending) || (!items.messages_tab && items.files_pending)) {
        LogDebug("DISCUSSION EXAMPLE:Should not be able to get message when already doing so");
        return false;
    }
    return true;
}

void TDiscussionExample::Find() {
    if (!CanSearch()) return;
    items.search_string = StdStr(search_for->text());
    items.filling_list = true;
    if (items.messages_tab) {
        tree.DeleteItems();
    } else {
        // Rows, entries and first_file are reset together, as a row left without its entry would
        // map to nothing.
        file_list->clear();
        items.files.clear();
        items.first_file = -1;
    }
    items.filling_list = false;
    // Runs on the emptied list, before the new request, so the pane is brought up to date with the
    // old results gone.
    ShowItem();
    items.GetItems(0);
}

void TDiscussionExample::FindButtonClick() { Find(); }

bool TDiscussionExample::search_forKeyPress(int key) {
    // Key_Return is the main key, Key_Enter the one on the number pad.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Find();
    return true;
}

ArticleItem* TDiscussionExample::GetGroupData(QTreeWidgetItem* node) const {
    const item_node* record = NodeOfItem(node);
    return record ? record->item : nullptr;
}

void TDiscussionExample::AddFileItem(ArticleItem* a) { cl::AddFileItem(items.files, items.first_file, a); }

// Rebuilds all rows, since the line of an entry depends on the count and the order. The number
// stored as a row's text is not what shows: file_listDrawItem draws the article's columns.
void TDiscussionExample::AddFileItems() {
    file_list->clear();
    const int count = static_cast<int>(items.files.size());
    for (int line = 0; line < count; line++)
        file_list->addItem(QString::number(FileEntryOfLine(count, line, tree.recent_first != 0)));
    LogDebug("DISCUSSION EXAMPLE:Files listed %d", count);
}

// A line that maps to no entry gives null, which callers must check.
ArticleItem* TDiscussionExample::FileOfLine(int line) const {
    const int entry = FileEntryOfLine(static_cast<int>(items.files.size()), line, tree.recent_first != 0);
    return entry < 0 ? nullptr : items.files[static_cast<size_t>(entry)];
}

void TDiscussionExample::file_listDrawItem(QPainter& canvas, int index, const QRect& r, bool selected) {
    ListBoxColorFix(canvas, selected, file_list, r);
    const ArticleItem* a = FileOfLine(index);
    // Before the header's Init there are no column ends to draw by.
    if (!a || !file_header || !file_header->IsInitDone()) return;
    int x = r.left() + 2;
    const int top = r.top();
    const QColor pen = canvas.pen().color();
    for (int i = 0; i < static_cast<int>(FileHeaderControl->Sections.size()); i++) {
        const int right = file_header->GetColumnEnd(i);
        // Ten pixels stay free before the next column. In a row starting at 0 with a column ending
        // at 100, x is 2 and the text is shortened to 88 pixels; the next column then starts at
        // 100. A column without room is skipped, but x still moves on.
        const int room = right - x - 10;
        if (room > 0) {
            std::string text;
            // Sections in order: attachment names, title, sender, and the date for whatever
            // follows.
            switch (i) {
            case 0: text = a->AttachNames(); break;
            case 1: text = a->title; break;
            case 2: text = a->from.display; break;
            default: text = a->date; break;
            }
            QFont font = canvas.font();
            // Unread articles are bold. The other styles are cleared because the canvas keeps its
            // font from one drawing to the next.
            font.setBold(!a->is_read);
            font.setItalic(false);
            font.setStrikeOut(false);
            font.setUnderline(false);
            canvas.setFont(font);
            const QColor brush = QColorOf(ColorLookup(selected ? clHighlight : clWindow), file_list);
            canvas.setPen(selected ? QColorOf(ColorLookup(clHighlightText), file_list) : pen);
            const QFontMetrics fm(font);
            text = MakeTextWidth(fm, text, room);
            const QString shown = QStr(text);
            // Only the strip behind the text is filled, one pixel wider on each side: a text 50
            // pixels wide gets 52, starting at x - 1.
            canvas.fillRect(QRect(x - 1, top, fm.horizontalAdvance(shown) + 2, fm.height()), brush);
            canvas.drawText(QRect(x, top, room + 10, r.height()), Qt::AlignLeft | Qt::AlignTop, shown);
        }
        x = right;
    }
}

void TDiscussionExample::file_listClick() {
    log("File list click");
    ShowItem();
}

void TDiscussionExample::file_listKeyPress() { ShowItem(); }

void TDiscussionExample::file_listMouseDown(Qt::MouseButton button, const QPoint& at) {
    if (button != Qt::RightButton) return;
    log("file_list MouseDown");
    FileListPopup(at.x(), at.y());
}

void TDiscussionExample::file_listDblClick() {
    log("File List Double Click");
    int x = 0, y = 0;
    // The double-click signal carries no position, so the mouse is asked, relative to the viewport
    // as FileListPopup expects.
    GetRelativeMousePos(file_list->viewport(), x, y);
    FileListPopup(x, y);
}

void TDiscussionExample::FileListPopup(int x, int y) {
    const int line = file_list->ItemAtPos(QPoint(x, y), true);
    LogDebug("DISCUSSION EXAMPLE:over index=%d", line);
    if (line < 0) return;
    // Kept as an entry of items.files rather than a line, so a change of order while the menu is
    // open does not point it at another article.
    popup_file = FileEntryOfLine(static_cast<int>(items.files.size()), line, tree.recent_first != 0);
    const ArticleItem* a = FileOfLine(line);
    if (!a) return;
    PopupClear();
    const int n = static_cast<int>(a->attachments.size());
    // Each attachment's options carry its index i. An article without attachments gets just the
    // entry that opens it.
    for (int i = 0; i < n; i++)
        PopupAddAttachmentOptions2(a->attachments[static_cast<size_t>(i)].name,
                                   [this](MMenuItem* clicked) { DoAttachment(clicked); }, n > 1, false, i, n > 1);
    PopupAddOption(alang_get("Open Article in Separate Window"), [this](MMenuItem*) { OpenPopupMenuClick(); });
    PopupShow(file_list->viewport(), x, y);
}

void TDiscussionExample::DoAttachment(MMenuItem* clicked) {
    // Checked again at the click, because a search may have emptied items.files since the menu
    // opened.
    if (popup_file < 0 || popup_file >= static_cast<int>(items.files.size())) return;
    ArticleItem* a = items.files[static_cast<size_t>(popup_file)];
    if (!a || a->item_num == -1) return;
    ui::DoAttachment(*a, clicked, status);
}

void TDiscussionExample::OpenPopupMenuClick() {
    if (popup_file < 0 || popup_file >= static_cast<int>(items.files.size())) return;
    TMain::NewArticleWindow(items.files[static_cast<size_t>(popup_file)]);
}

void TDiscussionExample::FileHeaderControlSectionClick(int section) { DateSectionClick(FileHeaderControl, section); }

}  // namespace cl
