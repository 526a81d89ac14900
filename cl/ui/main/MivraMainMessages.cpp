// The Messages tab's controls: the view selectors, the search box, the
// message list and the preview pane, and what the list model asks of them.
#include "core/colors.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_status.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/main_calls.h"
#include "core/unread_notice.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/form.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/deferred.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainEncrypt.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace cl::ui {

namespace {

// Looks the text up in the current language and converts it for Qt.
QString T(const char* text) { return QStr(alang_get(text)); }

// Below the selector row, the search row and the column header at the
// designed sizes; a larger font moves the list down (FitMessagesRows).
constexpr int kMessageListTop = 90;

// Controls of one row centred on its middle line, each at its own height;
// an odd pixel left over goes above (lower) or below (upper) a control.
void PlaceInRow(int top, int row, bool lower, std::initializer_list<std::pair<QWidget*, int>> controls) {
    // With a row of 23 and a label of 16 there are 7 pixels to share: lower puts (7 + 1) / 2 = 4
    // above the label, otherwise 7 / 2 = 3. Only the vertical place and the height change; x and
    // width stay as ControlsAlign or the caller set them.
    for (auto [c, h] : controls) c->setGeometry(c->x(), top + (row - h + (lower ? 1 : 0)) / 2, c->width(), h);
}

// The model's view of message_list. Changes it makes are not the user's
// clicks, so the selection handler skips them.
class MessageListPort : public TMain_Menu::message_list_box {
public:
    // Both pointers are borrowed from the window, so the port must be dropped before the list or
    // the flag is.
    MessageListPort(IListBox* list, bool* quiet) : list_(list), quiet_(quiet) {}
    int Count() override { return list_->count(); }
    void Clear() override {
        Quiet q(quiet_);
        list_->clear();
    }
    void Insert(int position, const std::string& text) override {
        Quiet q(quiet_);
        // A negative position means append.
        if (position < 0)
            list_->addItem(QStr(text));
        else
            list_->insertItem(position, QStr(text));
    }
    void Delete(int row) override {
        Quiet q(quiet_);
        // takeItem hands the item over to the caller, so it has to be deleted here; for a row out
        // of range it returns null, which delete accepts.
        delete list_->takeItem(row);
    }
    int ItemIndex() override { return list_->ItemIndex(); }
    void SetItemIndex(int row) override {
        Quiet q(quiet_);
        // The focus moves alone: the selection is the caller's.
        list_->setCurrentRow(row, QItemSelectionModel::NoUpdate);
    }
    bool Selected(int row) override { return list_->Selected(row); }
    void SetSelected(int row, bool on) override {
        Quiet q(quiet_);
        // item() is null for a row out of range, and the call then does nothing.
        if (QListWidgetItem* it = list_->item(row)) it->setSelected(on);
    }
    int TopIndex() override { return list_->TopIndex(); }
    // Counts whole rows only: a viewport 200 high with rows of 13 holds 15. The max keeps a zero
    // ItemHeight from dividing by zero.
    int VisibleRows() override { return list_->viewport()->height() / std::max(1, list_->ItemHeight); }
    void InvalidateRow(int row) override {
        if (QListWidgetItem* it = list_->item(row)) list_->viewport()->update(list_->visualItemRect(it));
    }
    // Painting stays off until EndUpdate, so the two calls must be paired or the list stops
    // repainting.
    void BeginUpdate() override { list_->setUpdatesEnabled(false); }
    void EndUpdate() override {
        list_->setUpdatesEnabled(true);
        list_->viewport()->update();
    }

private:
    // Raises the flag for the length of one change and then puts back the earlier value rather
    // than false, so a guard inside another does not end the outer one early.
    struct Quiet {
        explicit Quiet(bool* f) : f_(f), was_(*f) { *f = true; }
        ~Quiet() { *f_ = was_; }
        bool* f_;
        bool was_;
    };
    IListBox* list_;
    bool* quiet_;
};

// Watches the tab's controls and turns their raw events into calls on the form. Returning true
// stops an event there, and returning false lets the control handle it as usual. The form is its
// QObject parent, but MessagesTabFree deletes it earlier.
class MessageListFilter : public QObject {
public:
    explicit MessageListFilter(TMain_MenuForm* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        IListBox* list = form_->message_list;
        if (watched == form_->MessagesSplitter &&
            (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove)) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Screen coordinates are used because the splitter moves under the mouse during a
            // drag, which would distort positions measured from the splitter itself.
            const int y = static_cast<int>(m->globalPosition().y());
            if (e->type() == QEvent::MouseButtonPress) {
                if (m->button() == Qt::LeftButton) drag_y_ = y;
            } else if ((m->buttons() & Qt::LeftButton) && drag_y_ != kNoDrag) {
                // The form gets the distance since the last event, not since the press, so drag_y_
                // is moved on after each step. Going from 500 to 510 and then 525 sends 10 and 15.
                form_->MessagesSplitterDrag(y - drag_y_);
                drag_y_ = y;
            }
            return true;
        }
        if (e->type() == QEvent::KeyPress && watched == form_->search_for) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
            char c = 13;
            form_->search_forKeyPress(c);
            // The handler sets the character to 0 when it has used the key; otherwise Enter goes
            // on to the edit box.
            return c == 0;
        }
        if (e->type() == QEvent::MouseButtonPress &&
            (watched == form_->MessageHeaderWidths || watched == form_->MessageListFrom)) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Only the right button is taken over. The left one still has to open the selector's
            // drop-down and to click or resize the header's columns.
            if (m->button() != Qt::RightButton) return false;
            const QPoint at = m->position().toPoint();
            if (watched == form_->MessageListFrom)
                form_->MessageListFromMouseDown(m->button(), at.x(), at.y());
            else
                form_->MessageHeaderWidthsMouseDown(m->button(), at.x(), at.y());
            return true;
        }
        if (e->type() == QEvent::KeyPress && watched == list) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Reduces the key to one ASCII character, with Enter on either part of the keyboard as
            // 13 and Backspace as 8. Keys without such a character, such as the arrows, leave it 0
            // and reach the list unchanged.
            char c = 0;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                c = 13;
            else if (k->key() == Qt::Key_Backspace)
                c = 8;
            else if (k->text().size() == 1 && k->text()[0].unicode() < 128)
                c = static_cast<char>(k->text()[0].unicode());
            if (!c) return false;
            form_->message_listKeyPress(c);
            // message_listKeyPress zeroes the character if it ran a command. Other keys go on to
            // the list, so its own keyboard handling still works.
            return c == 0;
        }
        if (e->type() == QEvent::MouseButtonPress && watched == list->viewport()) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::RightButton) {
                const QPoint at = m->position().toPoint();
                form_->message_listMouseDown(m->button(), at.x(), at.y());
                // The list must not see this press: its own handling could change the selection
                // that message_listMouseDown has just arranged.
                return true;
            }
        }
        if (e->type() == QEvent::MouseButtonDblClick && watched == list->viewport()) {
            auto* m = static_cast<QMouseEvent*>(e);
            form_->message_listDblClick(m->position().toPoint());
            return true;
        }
        if (watched == form_->MessageHeaders->viewport()) {
            if (e->type() == QEvent::MouseButtonPress) {
                auto* m = static_cast<QMouseEvent*>(e);
                const QPoint at = m->position().toPoint();
                // There is no return here, so the press also goes on to the header list, while the
                // double click below is stopped.
                form_->MessageHeadersMouseDown(m->button(), at.x(), at.y());
            } else if (e->type() == QEvent::MouseButtonDblClick) {
                form_->MessageHeadersDblClick();
                return true;
            }
        }
        return false;
    }

private:
    // Marks that no press has been seen yet, so a move that arrives with the button already down
    // is ignored. Zero would not do, as it is a valid screen position.
    static constexpr int kNoDrag = -100000;
    TMain_MenuForm* form_;
    int drag_y_ = kNoDrag;  // the splitter's last drag point, on the screen
};

}  // namespace

// Creates the tab's controls, hands the core its way to reach them, then connects the signals,
// installs the event filters and lays everything out. The order matters: signals come after the
// first values are set, so building does not load messages, and the layout needs every control.
// MessagesTabFree takes the links down again.
void TMain_MenuForm::BuildMessagesTab() {
    auto make = [](auto* w, QWidget* parent, const char* name) {
        w->setParent(parent);
        w->setObjectName(name);
        return w;
    };
    // The selector row: views, users, old messages and the quota.
    MessageListGroup = make(new IGroupBox, MessagesTab, "MessageListGroup");
    MessageListGroup->setTitle(T("List Messages "));
    MessageListType = make(new IComboBox, MessageListGroup, "MessageListType");
    MessageListType->setMaxVisibleItems(11);
    MessageListType->setGeometry(8, 16, 130, 22);
    // Fills the selector with its captions; the index set next needs an entry to point at.
    DoChooseFolderCaptions();
    MessageListType->setCurrentIndex(3);  // "Received & Marked", the saved index's default
    MessageListFrom = make(new IComboBox, MessageListGroup, "MessageListFrom");
    MessageListFrom->addItem(T("All Users"));
    MessageListFrom->setMaxVisibleItems(10);
    MessageListFrom->setGeometry(143, 16, 130, 22);
    DownloadOld = make(new IButton, MessageListGroup, "DownloadOld");
    DownloadOld->setText(T("Download Old Messages >>"));
    DownloadOld->setGeometry(278, 15, ButtonWidth(DownloadOld), 23);
    QuotaUsed = make(new ILabel, MessageListGroup, "QuotaUsed");
    QuotaUsed->setText(T("Quota Used:"));
    QuotaUsed->setGeometry(DownloadOld->x() + DownloadOld->width() + 5, 19, LabelWidth(QuotaUsed), 16);
    // The search row.
    SearchPanel = make(new IPanel, MessagesTab, "SearchPanel");
    SetAnchors(SearchPanel, akLeft | akTop | akRight);
    AllButton = make(new IButton, SearchPanel, "AllButton");
    AllButton->setText(T("Show All"));
    TopButton = make(new IButton, SearchPanel, "TopButton");
    TopButton->setText(T("Top"));
    TopButton->hide();  // nothing shows it
    SearchLabel = make(new ILabel, SearchPanel, "SearchLabel");
    SearchLabel->setText(T("Search:"));
    search_for = make(new IEdit, SearchPanel, "search_for");
    SearchButton = make(new IButton, SearchPanel, "SearchButton");
    SearchButton->setText(T("Search"));
    DeleteButton = make(new IButton, SearchPanel, "DeleteButton");
    DeleteButton->setText(T("Delete >>"));
    for (IButton* b : {AllButton, TopButton, SearchButton, DeleteButton}) b->setGeometry(0, 2, ButtonWidth(b), 23);
    SearchLabel->setGeometry(0, 6, LabelWidth(SearchLabel), 16);
    search_for->setGeometry(0, 3, 150, 21);
    // Only the widths, heights and vertical places were set above; the controls are then put side
    // by side in this order.
    ControlsAlign({AllButton, TopButton, SearchLabel, search_for, SearchButton, DeleteButton});
    message_list = make(new IListBox, MessagesTab, "message_list");
    message_list->ItemHeight = 13;
    message_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    message_list->setUniformItemSizes(true);
    MessageHeaders = make(new IListBox, MessagesTab, "MessageHeaders");
    MessageHeaders->ItemHeight = 16;
    MessageHeaders->setFixedHeight(41);
    MessagesSplitter = make(new QWidget, MessagesTab, "MessagesSplitter");
    MessagesSplitter->setCursor(Qt::SizeVerCursor);
    message_data = make(new ZRichEdit, MessagesTab, "message_data");
    message_data->setReadOnly(true);
    message_data->setUndoRedoEnabled(false);
    message_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The port gets the address of the quiet flag, which the selection handler connected below
    // reads.
    message_list_port_ = std::make_unique<MessageListPort>(message_list, &message_list_quiet_);
    TMain_Menu::message_list_state& s = TMain_Menu::MessageListState();
    // Resets the list state kept in the core, dropping rows of an earlier window. It has to come
    // before the list pointer is set, or the reset would wipe that too.
    s = TMain_Menu::message_list_state{};
    s.list = message_list_port_.get();
    TMain_Menu::message_view_hooks& h = TMain_Menu::MessageViewHooks();
    // The core reads the selectors and the search text through this when it needs them, so it
    // holds no copy that could go stale.
    h.view_controls = [this] {
        TMain_Menu::message_view_controls c;
        c.list_type = MessageListType->currentIndex();
        c.list_from = MessageListFrom->currentIndex();
        c.search_for = StdStr(search_for->text());
        return c;
    };
    h.busy = [this](bool busy) {
        SearchButton->setEnabled(!busy);
        busy ? SetBusy() : ClearBusy();
    };
    h.select_message = [this] { SelectMessage(); };
    // The final repaint runs from the pending-calls timer, after the event.
    h.end_update_soon = [] {
        TLogin::MakeCallbackSoonDo([](void*, const std::string&, const std::string&) {
            TMain_Menu::MessageListEndUpdate();
        }, nullptr, "", "", __FILE__, __LINE__);
    };
    h.send_read = [](const std::string& args) {
        TMain::Get(args, nullptr, &TMain_Menu::MessageSetReadCallback, nullptr);
    };
    h.status_text = [this](const std::string& text) { StatusTextAndRepaint(status, text); };
    h.cancel_ok_message = [](int kind) { TMain_Menu::CancelOKMessage(kind); };
    TMain_Menu::message_status_hooks& st = TMain_Menu::MessageStatusHooks();
    // The core carries the status bar as an untyped pointer, so it needs no window types. It must
    // always be made from a StatusBar pointer, because the cast here turns it back into exactly
    // that.
    st.post = [](const std::string& args, void* bar) {
        TMain::Post(args, static_cast<StatusBar*>(bar), &TMain_Menu::ModifyMessageCallback, nullptr);
    };
    st.status_text_on = [](void* bar, const std::string& text) { StatusText(static_cast<StatusBar*>(bar), text); };
    // Converted to StatusBar before it becomes void, so that the cast back in the handlers above
    // gives the same address even if the class has several bases.
    st.main_status_bar = [this]() -> void* { return static_cast<StatusBar*>(status); };
    st.redo_message_headers = [this] { ReDoMessageHeaders(); };
    st.refresh_quota = [] { TMain_Menu::RefreshQuotaUsed(); };
    TMain_Menu::ReplyUGroupsHook() = []() -> const std::vector<ugroup>& { return TMain_Menu::UGroups(); };

    // The users selector's drop-down; the candidates start anew with the window.
    TMain_Menu::MessageUserCandidates().clear();
    TMain_Menu::message_users_hooks& u = TMain_Menu::MessageUsersHooks();
    u.sub_groups = []() -> const std::vector<group>& { return TMain_Menu::Groups(); };
    u.ugroups = []() -> const std::vector<ugroup>& { return TMain_Menu::UGroups(); };
    u.current_item = [this] { return MessageListFrom->currentIndex(); };
    u.set_items = [this](const std::vector<std::string>& items, int current) {
        // Clearing, filling and setting the index would each fire currentIndexChanged, and so
        // SetMessages, while the drop-down is half built.
        const QSignalBlocker quiet(MessageListFrom);
        MessageListFrom->clear();
        for (const std::string& item : items) MessageListFrom->addItem(QStr(item));
        MessageListFrom->setCurrentIndex(current);
    };

    // Brings the Messages tab to the front from any state: the application is unminimised first,
    // then this window is shown and raised, and the tab is chosen last.
    TMain_Menu::ShowMessagesHook() = [this] {
        TMain::RestoreApplication();
        show();
        raise();
        activateWindow();
        Tabs->setCurrentWidget(MessagesTab);
    };

    connect(MessageListType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [] { TMain_Menu::SetMessages(); });
    connect(MessageListFrom, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [] { TMain_Menu::SetMessages(); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    connect(AllButton, &QPushButton::clicked, this, [this] { AllButtonClick(); });
    connect(TopButton, &QPushButton::clicked, this, [this] { TopButtonClick(); });
    h.all_button_check = [this] { AllButtonCheck(); };
    st.folder_captions = [this] { DoChooseFolderCaptions(); };
    MessageHeaderWidths->OnSectionClick = [this](int section) { MessageHeaderWidthsSectionClick(section); };
    MessageHeaderWidths->OnSectionResize = [this](int section) { MessageHeaderWidthsSectionResize(section); };
    // Changes made through the port raise the same signal as the user's clicks; the flag tells
    // them apart, so the core can rebuild the rows without a preview being loaded at each step.
    connect(message_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!message_list_quiet_) message_listClick();
    });
    message_list_filter_ = new MessageListFilter(this);
    for (QObject* w : {static_cast<QObject*>(search_for), static_cast<QObject*>(MessageHeaderWidths),
                       static_cast<QObject*>(MessageListFrom), static_cast<QObject*>(MessagesSplitter)})
        w->installEventFilter(message_list_filter_);
    // The list needs the filter twice: key presses arrive at the list itself, but mouse events
    // arrive at its viewport.
    message_list->installEventFilter(message_list_filter_);
    message_list->viewport()->installEventFilter(message_list_filter_);
    MessageHeaders->viewport()->installEventFilter(message_list_filter_);
    MessagesTab->installEventFilter(this);
    LayoutMessagesTab();
    MessageDrawHooksSet();
    EncryptHooksSet(this);
}

// Empties the store first, then the rows that point into it and their counters. The port clears
// the list quietly, so the selection handler does not run and SelectMessage is called here to
// empty the preview.
void TMain_MenuForm::ClearMessages() {
    MessagesClear();
    TMain_Menu::message_list_state& s = TMain_Menu::MessageListState();
    s.message_rows.clear();
    s.message_row_count = 0;
    s.unread_count = 0;  // every message it counted is gone
    // The list pointer is null before the tab is built and after it is freed.
    if (s.list) s.list->Clear();
    SelectMessage();
}

// Takes apart the links made by BuildMessagesTab while the controls still exist. The core's
// pointer to the list is cleared before the port behind it is released at the end.
void TMain_MenuForm::MessagesTabFree() {
    // The controls outlive this part of the window: nothing they do may
    // reach it any more.
    for (QObject* w : {static_cast<QObject*>(MessageListType), static_cast<QObject*>(MessageListFrom),
                       static_cast<QObject*>(SearchButton), static_cast<QObject*>(search_for),
                       static_cast<QObject*>(message_list), static_cast<QObject*>(AllButton),
                       static_cast<QObject*>(TopButton)})
        w->disconnect(this);
    MessageHeaderWidths->OnSectionClick = nullptr;
    MessageHeaderWidths->OnSectionResize = nullptr;
    // Deleting a QObject also removes it as an event filter, so the controls need no separate
    // call.
    delete message_list_filter_;
    message_list_filter_ = nullptr;
    TMain_Menu::MessageListState().list = nullptr;
    // Empties the handlers that capture this window. Those that capture nothing, such as
    // send_read, can stay.
    TMain_Menu::message_view_hooks& h = TMain_Menu::MessageViewHooks();
    h.view_controls = nullptr;
    h.busy = nullptr;
    h.select_message = nullptr;
    h.status_text = nullptr;
    h.all_button_check = nullptr;
    h.cancel_ok_message = nullptr;
    // Must be told by address, since the core may have kept this bar as an untyped pointer for a
    // reply still to come.
    TMain_Menu::ForgetStatusBar(static_cast<StatusBar*>(status));
    TMain_Menu::MessageStatusHooks() = TMain_Menu::message_status_hooks{};
    TMain_Menu::ReplyUGroupsHook() = nullptr;
    TMain_Menu::MessageUsersHooks() = TMain_Menu::message_users_hooks{};
    TMain_Menu::ShowMessagesHook() = nullptr;
    MessageDrawHooksClear();
    EncryptHooksClear();
    message_list_port_.reset();
}

// Sizes the rows above the message list to the current font and returns where the list starts. At
// the designed size the frame is 15 + 24 + 5 = 44 high, the search panel 27 and the header 17,
// with gaps of 2 in all, which gives 90, equal to kMessageListTop.
int TMain_MenuForm::FitMessagesRows() {
    // The selector row below the frame's title: at the designed size the
    // combos 22 high at 16, the button 23 at 15, 5 above the frame's bottom.
    const int title = std::max(15, MessageListGroup->fontMetrics().height() + 1);
    const int combo = std::max(FontRowHeight(MessageListType, 22), FontRowHeight(MessageListFrom, 22));
    const int button = FontRowHeight(DownloadOld, 23);
    // The combos sit 1 pixel inside the row at both ends and the button has 1 to spare: max(22 +
    // 2, 23 + 1) = 24. PlaceInRow then gives the combos 15 + 1 = 16 and the button 15.
    const int selector = std::max(combo + 2, button + 1);
    PlaceInRow(title, selector, false,
               {{MessageListType, combo}, {MessageListFrom, combo}, {DownloadOld, button},
                {QuotaUsed, FontRowHeight(QuotaUsed, 16)}});
    const int group = title + selector + 5;
    // The search row: buttons 23, the box 21 and the label 16 high, 2 from the top and bottom.
    int buttons = 23;
    for (QWidget* b : {AllButton, TopButton, SearchButton, DeleteButton})
        buttons = std::max(buttons, FontRowHeight(b, 23));
    const int row = std::max(buttons, FontRowHeight(search_for, 21));
    PlaceInRow(2, row, true,
               {{AllButton, buttons}, {TopButton, buttons}, {SearchButton, buttons}, {DeleteButton, buttons},
                {search_for, FontRowHeight(search_for, 21)}, {SearchLabel, FontRowHeight(SearchLabel, 16)}});
    // The width inside margins of 4 on both sides, never negative while the tab is still tiny.
    const int w = std::max(0, MessagesTab->width() - 8);
    // A search row wider than the tab at a large font: the box gives up
    // what the buttons need to show whole, down to a third of its width.
    const int box = FormScaleX(search_for, 150);
    // An earlier layout may have narrowed the box, so it starts again from its full width;
    // otherwise it would stay small after the window is widened.
    if (search_for->width() != box) {
        search_for->resize(box, search_for->height());
        ControlsAlign({AllButton, TopButton, SearchLabel, search_for, SearchButton, DeleteButton});
    }
    // QRect::right() is x + width - 1, hence the + 1. With a box of 150, an excess of 40 leaves
    // 110, while an excess of 120 stops at the third, 50.
    if (const int over = DeleteButton->geometry().right() + 1 - w; over > 0 && MessagesTab->width() > 0) {
        search_for->resize(std::max(box / 3, box - over), search_for->height());
        ControlsAlign({AllButton, TopButton, SearchLabel, search_for, SearchButton, DeleteButton});
    }
    // Still wider (a large font on a narrow screen): the delete button goes
    // on a line of its own below, and the box takes back what it gave up.
    // Only once the tab has been given its place: before, it has a widget's
    // first size, which is no width of the window's.
    int lines = 1;
    if (DeleteButton->geometry().right() + 1 > w && MessagesTab->testAttribute(Qt::WA_Resized)) {
        lines = 2;
        const int over = SearchButton->geometry().right() + 1 - w;
        // The excess is now measured to the search button and can be negative, which widens the
        // box: at width 50 with 60 to spare it grows to 110. The clamp keeps it between a third
        // and its full width.
        search_for->resize(std::clamp(search_for->width() - over, box / 3, box), search_for->height());
        ControlsAlign({AllButton, TopButton, SearchLabel, search_for, SearchButton});
        // Moves down by one row and its gap of 2. With a row of 23 the button goes from 2 to 27,
        // and the panel below becomes 2 * 25 + 2 = 52 high.
        DeleteButton->move(AllButton->x(), DeleteButton->y() + row + 2);
    }
    const int panel = lines * (row + 2) + 2;
    MessageListGroup->setGeometry(4, 0, w, group);
    SearchPanel->setGeometry(4, group + 1, w, panel);
    // The column headers 17 high at the forms' own font, as tall as their captions at a larger one.
    const int header = FontRowHeight(MessageHeaderWidths, 17);
    MessageHeaderWidths->setGeometry(4, group + panel + 2, w, header);
    // The list never starts above its designed place, even if the rows turn out smaller.
    return std::max(kMessageListTop, group + panel + 2 + header);
}

// Stacks the list, the splitter, the header lines and the preview text from top to bottom. The
// rows above are fitted first because their height decides where the list starts, and
// message_list_top must be stored before MessagesPaneHeight reads it.
void TMain_MenuForm::LayoutMessagesTab() {
    const int w = MessagesTab->width(), h = MessagesTab->height();
    const int list_top = FitMessagesRows();
    message_list_top = list_top;
    // With a tab 498 high and the list at 90, room is 400. A pane of 160 leaves the list 240, the
    // splitter goes to 330 and the header lines to 334.
    const int room = h - list_top - 8;  // the bar and the bottom margin
    const int pane = MessagesPaneHeight();
    const int list_h = std::max(0, room - pane);
    message_list->setGeometry(4, list_top, std::max(0, w - 8), list_h);
    MessagesSplitter->setGeometry(4, list_top + list_h, std::max(0, w - 8), 4);
    const int headers_top = list_top + list_h + 4;
    MessageHeaders->setGeometry(4, headers_top, std::max(0, w - 8), MessageHeaders->height());
    const int data_top = headers_top + MessageHeaders->height();
    // The text gets what the header lines leave of the pane: at 41 high they end at 375, so 498 -
    // 375 - 4 = 119 remains.
    message_data->setGeometry(4, data_top, std::max(0, w - 8), std::max(0, h - data_top - 4));
}

// Gives the height shared by the header lines and the preview text. A negative
// messages_pane_height means the user has chosen none, and the pane takes two fifths of the room,
// 160 of 400.
int TMain_MenuForm::MessagesPaneHeight() const {
    const int room = MessagesTab->height() - message_list_top - 8;
    const int wanted = messages_pane_height < 0 ? room * 2 / 5 : messages_pane_height;
    // Keeps 90 for the list and at least 90 for the pane. When the room is under 180 both cannot
    // hold, and the pane's minimum wins.
    return std::max(90, std::min(wanted, room - 90));
}

// Stores the height as given; MessagesPaneHeight limits it at layout time, so a large value takes
// full effect again once the window has grown.
void TMain_MenuForm::SetMessagesPaneHeight(int height) {
    messages_pane_height = height;
    LayoutMessagesTab();
}

// Moves the border by dy pixels, where down is positive and makes the pane smaller: 160 with dy 30
// becomes 130. The limits are those of MessagesPaneHeight, but here the limited value is what gets
// stored.
void TMain_MenuForm::MessagesSplitterDrag(int dy) {
    const int room = MessagesTab->height() - message_list_top - 8;
    // Worked out from the list's real height, so the first drag starts from what is on screen even
    // if no height has been stored.
    const int pane = room - message_list->height();
    messages_pane_height = std::max(90, std::min(pane - dy, room - 90));
    LayoutMessagesTab();
    MessagesSplitterMoved();
}

void TMain_MenuForm::MessagesSplitterMoved() { MessageHeaders->viewport()->update(); }

// Fills a header list for one message; the box is a parameter, so it need not be this window's
// own.
void TMain_MenuForm::AddIMHeaderItems(IListBox* box, const message& m) {
    box->clear();
    int lines = 0;
    for (const TMain_Menu::header_item& item : TMain_Menu::IMHeaderItems(m, &lines)) {
        auto* it = new QListWidgetItem(QStr(item.text));
        // The item carries the core's object number for the painting and click code to find again.
        it->setData(Qt::UserRole, item.object);
        box->addItem(it);
    }
    // The height follows the line count reported by the core, not the number of items: 3 lines of
    // 16 give 53.
    box->setFixedHeight(box->ItemHeight * lines + 5);
    // The preview text starts below the header lines, so the tab is laid out again once their
    // height has changed. Other boxes do not belong to this layout.
    if (box == MessageHeaders) LayoutMessagesTab();
    MessageHeadersDrawCheck(m, box, -1);
}

void TMain_MenuForm::SetPreviewText(const std::string& text) {
    // Links found, quoted lines and links in the scheme's colours.
    message_data->LinksSetText(text, true, true, false, ColorTextAreaText(), ColorUnimportantText(),
                               ColorHyperlinks());
    // The shared text menu, as on every other text view.
    if (TLoginForm* login = Login()) login->RichEditSetup(message_data);
}

// Shows the message the core names for the preview and marks it read, or empties the pane when
// there is none. It runs on the user's selection, from the core's select_message hook and from
// ClearMessages.
void TMain_MenuForm::SelectMessage() {
    CL_FN("TMain_Menu::SelectMessage");
    const int i = TMain_Menu::PreviewIndex();
    if (i >= 0) {
        // Works on a copy, so that MessageFixFrom changes the sender for display only and leaves
        // the stored message alone.
        message shown = messagesi(i);
        TMain_Menu::MessageFixFrom(shown);
        TMain_Menu::MessageListState().preview_mid = shown.mid;
        TMain_Menu::MessageSetRead(i, true);
        // The copy was taken before the message was marked read, so the new state is fetched to
        // make the headers agree with the store.
        shown.is_read = messagesi(i).is_read;
        SetPreviewText(TMain_Menu::GetMessageDataP(shown, false));
        AddIMHeaderItems(MessageHeaders, shown);
        return;
    }
    LogDebug("md en=%d", message_data->isEnabled() ? 1 : 0);
    LogDebug("name=[%s]\n", StdStr(message_data->objectName()).c_str());
    LogDebug("fname=[%s]\n", StdStr(message_data->font().family()).c_str());
    if (isVisible()) SetPreviewText("");
    MessageHeaders->clear();
}

void TMain_MenuForm::message_listClick() {
    SelectMessage();
    StatusClear(status);
}

// Runs the command the core assigns to a key. A command sets key to 0, which tells
// MessageListFilter to swallow the event; without one the key is left as it came.
void TMain_MenuForm::message_listKeyPress(char& key) {
    LogDebug("message list key press %d", key);
    // Enter is looked up with empty counts, so the selection is not counted for it.
    const TMain_Menu::selection_counts counts =
        key == 13 ? TMain_Menu::selection_counts{} : TMain_Menu::RecordNumSelected();
    const std::string command = TMain_Menu::MessageListKeyCommand(key, counts);
    if (command.empty()) return;
    key = 0;
    TMain_Menu::MessageCommand(command);
}

void TMain_MenuForm::MessagesPopupPopup() { log("Popup commencing"); }

void TMain_MenuForm::BroadcastNewMessage1Click() {
    if (TMainForm* main = Main()) main->NewBroadcast();
}

// Tells whether an Alt accelerator should be kept from this window because the focus is inside a
// form docked in it.
bool TMain_MenuForm::DialogChar(const QKeyEvent& key) {
    // Shift and the keypad flag are ignored, so Alt+Shift+F counts as Alt, but Ctrl+Alt does not.
    // The key must also give a printable character.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::AltModifier || key.text().isEmpty() || !key.text().at(0).isPrint()) return false;
    // The active control is the docked window holding the focus, not the
    // focused control itself: this window's accelerators must not fire.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (qobject_cast<TForm*>(w)) return true;
    return false;
}

bool TMain_MenuForm::event(QEvent* e) {
    // Taking the override keeps the key from every shortcut: it reaches the
    // focused control as a plain key instead.
    if (e->type() == QEvent::ShortcutOverride && DialogChar(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    // Other events, and accelerators with the focus directly in this window, take the usual path.
    return TIForm::event(e);
}

void TMain_MenuForm::message_listDblClick(const QPoint& at) {
    const int row = message_list->ItemAtPos(at, true);
    if (row < 0) return;
    // The current row is set before CurIndex() is asked for the message to open.
    message_list->SetItemIndex(row);
    if (!Prefs().double_click_open) {
        // With opening by double click turned off, the double click asks for the messages menu
        // instead.
        TMain_Menu::MessageCommand("MessagesPopup");
        return;
    }
    const int i = TMain_Menu::CurIndex();
    // CurIndex() is negative when the current row has no message, and then nothing is opened.
    if (i >= 0) TMain_Menu::ViewMessageWindow(i, true, true);
}

}  // namespace cl::ui
