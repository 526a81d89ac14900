/*
 * Builds and runs the main window: the four tabs, the menu bar, the advert panel and the status
 * bar. The constructor makes the controls and then fills global hooks, through which the core and
 * net code reach the window; the destructor empties the hooks that capture it. Friends flow from
 * FriendsState through PutFriendsInListsPrepare into list boxes, each paired with a vector of
 * entries that the drawing reads by row. List events pass two filters: FriendListEvent turns them
 * into actions, eventFilter holds back rebuilds. Main_Menu creates the single instance on demand
 * and FreeMain_Menu ends it.
 */
#include "ui/main/MivraMainMenu.h"

#include "core/download_cache.h"
#include "core/encrypt_certs.h"
#include "core/message_display.h"
#include "ui/main/MivraMainOpen.h"
#include "core/asked_friends.h"
#include "core/encrypt_keys.h"
#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/ignore_list.h"
#include "core/idle.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_status.h"
#include "core/times.h"
#include "core/login_items.h"
#include "ui/main/GroupsTab.h"
#include "core/groups_tab.h"
#include "ui/main/UGroupsTab.h"
#include "core/ugroups_tab.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/edit_menu.h"
#include "forms/user_action.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/user_openers.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/ticks.h"
#include "ui/main/FriendActions.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainHotKeys.h"
#include "ui/main/MivraMainIgnore.h"
#include "ui/main/MivraMainNotices.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/MivraMainSendTo.h"
#include "ui/main/TabHeaderList.h"
#include "ui/tray/ToolWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <memory>

namespace cl::ui {

namespace {

QString T(const char* text) { return QStr(alang_get(text)); }

// Makes a child control under an object name and puts the translated caption where its class keeps
// it: the text of a button, the title of a group box, the window title of the rest. The choice is
// made at compile time because a plain if would not compile for a class that lacks one of these
// setters.
template <typename W>
W* made(QWidget* parent, const char* name, const char* caption = nullptr) {
    W* w = new W(parent);
    w->setObjectName(name);
    if constexpr (std::is_base_of_v<QAbstractButton, W>) {
        if (caption) w->setText(T(caption));
    } else if constexpr (std::is_base_of_v<QGroupBox, W>) {
        if (caption) w->setTitle(T(caption));
    } else {
        if (caption) w->setWindowTitle(T(caption));
    }
    return w;
}

// The object name is the key by which Action finds the entry again, so it must match the strings
// used there and in CheckFeaturesVisible. An empty key leaves the entry without a shortcut, and
// connecting it is left to the caller.
QAction* item(QMenu* menu, const char* name, const char* caption, QKeySequence key = {}) {
    QAction* a = menu->addAction(T(caption));
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

// The buttons at the top of a tab sized to their captions; the tab's layout
// places them (LayoutTabButtons).
void caption_widths(std::initializer_list<IButton*> buttons) {
    // 16 pixels are added for the space around the text: a caption 80 wide gives a button 96 wide.
    // The height is kept.
    for (IButton* b : buttons) b->resize(b->fontMetrics().horizontalAdvance(b->text()) + 16, b->height());
}

}  // namespace

// The order follows what each part needs: panels and tabs, then the friends, groups and menus,
// then the hooks whose lambdas use these controls, and at last ClearAll for the empty state. A
// hook set before its controls exist could be called with nothing to work on.
TMain_MenuForm::TMain_MenuForm() {
    CL_FN("TMain_Menu::Constructor");
    LogDebug("*** Main_Menu::Constructor()");
    LogDebug("Creating Main-Menu");
    setObjectName("Main_Menu");
    TMain_Menu::message_sort_mode = 0;
    setWindowTitle(T("Kestrum Main Menu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AdPanel = made<IPanel>(this, "AdPanel");
    layout->addWidget(AdPanel);
    AdvertInit();
    MainPanel = made<IPanel>(this, "MainPanel");
    layout->addWidget(MainPanel, 1);
    // MainPanel places its children by their alignment: the tabs fill it,
    // and a docked chat room's area takes its edge from them.
    MainPanel->installEventFilter(this);
    Tabs = made<IPageControl>(MainPanel, "Tabs");
    Tabs->setMinimumHeight(225);
    SetAlign(Tabs, alClient);
    connect(Tabs, &QTabWidget::currentChanged, this, [this] {
        // Adding the first page can already change the current tab, at a time when BuildFriendsTab
        // has not yet made FriendsPanel; hence the test.
        if (FriendsPanel) ResizeFriends();
        HelpContext = FindHelpContext();
    });
    // The docking page control behind the tabs, with its splitter and close button.
    DockPages = made<IPageControl>(MainPanel, "DockPages");
    DockPages->lower();
    DockSplitter = made<TSplitter>(MainPanel, "DockSplitter");
    DockPages->SetDockingControl(DockSplitter);
    DockPages->SetCloseButton(true);
    DockInit();
    ReconnecIButton = made<IButton>(MainPanel, "ReconnecIButton", "&Reconnect to Kestrum Server");
    ReconnecIButton->resize(161, 21);
    SetAnchors(ReconnecIButton, akRight | akTop);  // a wider caption grows to the left
    ReconnecIButton->hide();
    connect(ReconnecIButton, &QPushButton::clicked, this, [] { TMain_Menu::ReconnecIButtonClick(); });
    ReconnecIButton->installEventFilter(this);
    status = new StatusBar(this);
    status->setObjectName("status");
    status->setFixedHeight(20);
    layout->addWidget(status);
    BuildFriendsTab();
    BuildGroupTabs();
    BuildMenus();
    layout->setMenuBar(MainMenu1);
    OldMessagesInit();  // after the menus: it binds their entries
    TMain_Menu::LoginItemsChangedHook() = [this] {
        // A login's items start: its folder names decide the saved view anew.
        if (TMain_Menu::LoginItemsState().logging_in) {
            folder_index_applied = false;
            TMain_Menu::LoginItemsState().folders_received = false;
        }
        ShowLoginItems();
    };
    TMain_Menu::LoginCompleteHook() = [this] {
        TMain_Menu::UpgradeMessageCheck();
        GetCaptions(false);
        TMain_Menu::SetMessages();
        if (TDToolWindow* t = DToolWindow()) t->InitNow();
    };
    TMain_Menu::FriendListsHook() = [this](bool update_only) { PutFriendsInListsFinal(update_only); };
    // The lists are numbered 0 for offline and 2 for the quick message window's list; another
    // number means online. -1 is the answer when no quick message list is attached.
    TMain_Menu::FriendListTopRowHook() = [this](int list) {
        if (list == 2) return tool_list ? tool_list->TopIndex() : -1;
        return (list == 0 ? offline : online)->TopIndex();
    };
    tick_hooks().PutFriendsInListsCheck = [] { TMain_Menu::PutFriendsInListsCheck(); };
    tick_hooks().RemoveOldFriendMessages = [] { TMain_Menu::RemoveOldFriendMessages(); };
    tick_hooks().FriendRefresh = [this](int seconds) { FriendRefresh(seconds); };
    tick_hooks().DownloadCacheDeleteOld = [] { DownloadCacheDeleteOld(); };
    // Friend list actions.
    TMain_Menu::SetFriendListBoxes(online, offline);
    // Qt asks the filter installed last first, so on the lists this one comes before the window's
    // own, which BuildFriendsTab installed. An event that FriendListEvent consumes therefore does
    // not get to eventFilter and does not hold the rebuilds there.
    FriendListFilter =
        new TMain_Menu::FriendListFilter(this, [this](QObject* w, QEvent* e) { return FriendListEvent(w, e); });
    for (QWidget* w : {online, offline}) {
        w->installEventFilter(FriendListFilter);
        // Mouse events go to the viewport and keys to the list box itself, so both are watched.
        static_cast<IListBox*>(w)->viewport()->installEventFilter(FriendListFilter);
    }
    NewMessageButton->installEventFilter(FriendListFilter);
    TMain_Menu::InstallFriendActionHandlers();
    // Adding and removing friends: the lists behind the changes, "Add Friend >>", the Delete of the lists.
    TMain_Menu::InstallFriendChangeHandlers(this);
    // Any mouse button opens the menu, at the click.
    AddFriendButton->installEventFilter(new TMain_Menu::FriendListFilter(this, [this](QObject*, QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress) return false;
        QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        TMain_Menu::AddFriendButtonMouseDown(AddFriendButton, at.x(), at.y());
        return true;
    }));
    // Ignore list and friend state notices.
    TMain_Menu::InstallIgnoreHandlers();
    TMain_Menu::InstallNoticeHandlers();
    // The file manager's send-to entries.
    TMain_Menu::InstallSendTo();
    TMain_Menu::Closing() = false;
    TMain_Menu::NoticeHooks().open_user_window = [](const user& u) { TMain::OpenUserWindow(u, true); };
    TMain_Menu::NoticeHooks().display_new_message = [] { TMain_Menu::DisplayNewMessage(); };
    TMain_Menu::FriendListsRepaintHook() = [this] {
        offline->viewport()->update();
        online->viewport()->update();
        if (tool_list) tool_list->viewport()->update();
    };
    // The listen reply's hourglass and its refresh of the standard menus.
    TMain_Menu::BusyCursorHook() = [](bool on) { on ? SetBusy() : ClearBusy(); };
    TMain_Menu::DoMenuItemsHook() = [this] { DoMenuItems(); };
    IdleHooksSet();
    PrefsHooksSet();
    // The connection state's tray, status bar and File menu.
    TMain_Menu::ConnectionStateHooks().check_tray_state = [] { TMain_Menu::CheckTrayState(); };
    TMain_Menu::ConnectionStateHooks().clear_status_and_file_menu = [this] {
        StatusText(status, "");
        StatusText2(status, "");
        FileMenuItems();
    };
    TMain_Menu::ConnectionStateHooks().main_status = [this](const std::string& first, const std::string& second) {
        StatusText(status, first);
        StatusText2(status, second);
    };
    TMain_Menu::ConnectionStateHooks().file_menu_items = [this] { FileMenuItems(); };
    // The display of waiting items: the tick shows them, the windows they open.
    TMain_Menu::InstallDisplayHooks();
    tick_hooks().DisplayNewMessage = [] { TMain_Menu::DisplayNewMessage(); };
    // A height below 300 becomes 300 (CanResize); the width is free.
    setMinimumHeight(300);
    // 325 is the height without the menu bar, whose own height depends on the font and is added.
    resize(621, 325 + MainMenu1->sizeHint().height());
    Tabs->SetActivePage(FriendsTab);
    OnActivate = [this] {
        ResizeFriends();
        CheckArrow();
    };
    // The close that the controller's window registry lets through ends the program.
    OnClose = [] { TMain::Quit(); };
    // ClearAll empties the lists and the messages and refills the menus, so it can run no earlier
    // than the builders above.
    ClearAll();
    // System-wide hot keys: presses come here; the table ends with the window.
    TMain_Menu::InstallHotKeys(HotKeysButton);
    setAcceptDrops(true);  // files from the shell (MivraMainDrops.cpp)
    BuildMainIcon();
    ConnectCommands();
    // The quick message window may have been made before this one; its list is then taken over and
    // filled here.
    if (TDToolWindow* t = DToolWindow()) AttachToolList(t, t->friends);
    TMain_Menu::EnableCreateUGroupHook() = [this](bool on) { CreateUGroupButton->setEnabled(on); };
    CreateUGroupButton->setEnabled(TMain::Capabilities().create_ugroups);
    // A new account's placement is worked out from this window on the screen it is on.
    // Before the Messages tab was laid out there is no pane to measure: 0 leaves
    // it to the layout's share until the first save.
    SetDefaultsGeometryFrom(this, [this] {
        // The pane counts as laid out when at least 180 pixels remain below the top of the list.
        // With message_list_top at 60, a tab 500 high leaves 432 and is measured, while one 200
        // high leaves 132 and gives 0.
        return MessagesTab->height() - message_list_top - 8 >= 180 ? MessagesPaneHeight() : 0;
    });
    created_ = true;
}

// Takes over the quick message window's list, or lets it go when list is null. A different list
// held before loses its draw callback first, since that callback captures this window. With null
// the function stops after the bookkeeping, and the other methods skip the list by testing
// tool_list.
void TMain_MenuForm::AttachToolList(QWidget* window, IListBox* list) {
    if (tool_list && tool_list != list) tool_list->OnDrawItem = nullptr;  // it draws from this window
    tool_window = window;
    tool_list = list;
    rows_.tool_rows = &TMain_Menu::FriendsState().ToolListEntries;
    TMain_Menu::SetToolFriendList(list);
    TMain_Menu::FriendsState().ToolListEntries.clear();  // the rows of a list of before
    if (!list) return;
    list->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool sel) {
        FriendDrawItem(rows_, tool_list, c, i, r, sel, false, true);
    };
    // ToolListEntries was emptied above, so the box is emptied too and both start level. The fill
    // passes false because an update-only pass would put off the rebuild.
    list->clear();
    PutFriendsInListsFinal(false);
}

// Cuts the ties from global state to this window while its controls still exist, as Qt deletes the
// child widgets after this body has run. A hook that the constructor sets with this captured needs
// its counterpart here; otherwise a later tick or reply would call into a freed window.
TMain_MenuForm::~TMain_MenuForm() {
    LogDebug("TMain_Menu::Destroying");
    DockFree();
    AttachToolList(nullptr, nullptr);  // the quick message window may outlive this one
    AdvertFree();
    TMain_Menu::RemoveHotKeys();
    TMain_Menu::LoginItemsChangedHook() = nullptr;
    TMain_Menu::LoginCompleteHook() = nullptr;
    TMain_Menu::FriendListsHook() = nullptr;
    TMain_Menu::FriendListTopRowHook() = nullptr;
    tick_hooks().PutFriendsInListsCheck = nullptr;
    tick_hooks().RemoveOldFriendMessages = nullptr;
    tick_hooks().FriendRefresh = nullptr;
    tick_hooks().DownloadCacheDeleteOld = nullptr;
    tick_hooks().DisplayNewMessage = nullptr;
    tick_hooks().PaintMainIcon = nullptr;
    TMain_Menu::RemoveDisplayHooks();
    TMain_Menu::RemoveNoticeHandlers();
    TMain_Menu::RemoveSendTo();
    // Friend list actions.
    TMain_Menu::SetFriendListBoxes(nullptr, nullptr);
    TMain_Menu::RestorePopupRecorders();
    // Deleted by hand ahead of the child widgets, so that events sent while the lists are torn
    // down no longer lead to FriendListEvent on a half-destroyed window.
    delete FriendListFilter;
    TMain_Menu::RemoveFriendChangeHandlers();
    TMain_Menu::NoticeHooks() = TMain_Menu::notice_hooks{};
    TMain_Menu::FriendListsRepaintHook() = nullptr;
    TMain_Menu::BusyCursorHook() = nullptr;
    TMain_Menu::DoMenuItemsHook() = nullptr;
    OldMessagesFree();
    MessagesTabFree();
    delete groups_view;  // its hooks go with it
    groups_view = nullptr;
    delete ugroups_view;  // its hooks go with it
    ugroups_view = nullptr;
    TMain_Menu::IdleListenStop();
    TMain_Menu::IdleHooks() = TMain_Menu::idle_hooks{};
    // Cleared member by member, so whatever else the struct holds stays as it was.
    TMain_Menu::ConnectionStateHooks().check_tray_state = nullptr;
    TMain_Menu::ConnectionStateHooks().clear_status_and_file_menu = nullptr;
    TMain_Menu::ConnectionStateHooks().main_status = nullptr;
    TMain_Menu::ConnectionStateHooks().file_menu_items = nullptr;
    tick_hooks().SendStateCheck = nullptr;
    PrefsHooksClear();
    SetDefaultsGeometryFrom(nullptr, nullptr);
    TMain_Menu::EnableCreateUGroupHook() = nullptr;
    LogDebug("Main_Menu::Destroying done");
}

// Builds the button row, the check box below it and the panel with the online and offline halves.
// The two halves are set up in one loop and so stay alike; their sizes come later from
// ResizeFriends, because FriendsPanel has no layout of its own for them.
void TMain_MenuForm::BuildFriendsTab() {
    FriendsTab = made<ITabSheet>(Tabs, "FriendsTab", "Friends");
    Tabs->AddPage(FriendsTab);
    FindUserButton = made<IButton>(FriendsTab, "FindUserButton", "Find &User");
    NewMessageButton = made<IButton>(FriendsTab, "NewMessageButton", "New Message");
    NewMessageButton->setToolTip(T("Right click to show a popup list of your friends. Hold down Ctrl to show online "
                                   "users only. Hold down shift to show recently contacted friends only"));
    AddFriendButton = made<IButton>(FriendsTab, "AddFriendButton", "Add Friend >>");
    HotKeysButton = made<IButton>(FriendsTab, "HotKeysButton", "Hot Keys >>");
    FloatingWindowButton = made<IButton>(FriendsTab, "FloatingWindowButton", "Quick Message Window");
    caption_widths({FindUserButton, NewMessageButton, AddFriendButton, HotKeysButton, FloatingWindowButton});
    connect(NewMessageButton, &QPushButton::clicked, this, [this] { NewMessageButtonClick(); });
    RecentCheckbox = made<ICheckBox>(FriendsTab, "RecentCheckbox", "Recently contacted only");
    FriendsPanel = made<QWidget>(FriendsTab, "FriendsPanel");
    auto* tab_layout = new QVBoxLayout(FriendsTab);
    tab_layout->addWidget(FriendsPanel);
    LayoutFriendsRows();
    FriendsTab->installEventFilter(this);  // a narrower tab may fold the buttons' row
    // The panel gets its size while its tab may be hidden: the halves follow it.
    FriendsPanel->installEventFilter(this);
    OnlinePanel = made<IGroupBox>(FriendsPanel, "OnlinePanel", "Online Friends");
    OfflinePanel = made<IGroupBox>(FriendsPanel, "OfflinePanel", "Offline Friends");
    online_tellme = made<ICheckBox>(OnlinePanel, "online_tellme", "Tell me when friends come online");
    offline_tellme = made<ICheckBox>(OfflinePanel, "offline_tellme", "Tell me when friends go offline");
    online = made<IListBox>(OnlinePanel, "online");
    offline = made<IListBox>(OfflinePanel, "offline");
    for (auto [box, tell, list] : {std::tuple{OnlinePanel, online_tellme, online}, {OfflinePanel, offline_tellme, offline}}) {
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(4, 4, 4, 4);
        l->addWidget(tell);
        l->addWidget(list, 1);
        // A caption wider than its half breaks into lines (ResizeFriends).
        tell->WordWrap = true;
        // The small minimum lets the half become narrower than the caption on one line; otherwise
        // the check box would keep it wide and the wrapping would not come into play.
        tell->setMinimumWidth(1);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->ItemHeight = 13;
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    // The drawing reads these vectors by row number, not the texts in the list boxes. Box and
    // vector must therefore keep the same length and order, which PutFriendsInOneList sees to by
    // filling them together.
    rows_.online_rows = &TMain_Menu::FriendsState().OnlineListEntries;
    rows_.offline_rows = &TMain_Menu::FriendsState().OfflineListEntries;
    // FindFriend gives a pointer that is null for somebody who is not a friend; the drawing gets a
    // copy, or an empty user in that case.
    rows_.FindFriend = [](const user& u) {
        const user* f = TMain_Menu::FindFriend(u);
        return f ? *f : user{};
    };
    rows_.IsIgnoring = [](const user& u) { return TMain_Menu::IsIgnoring(u); };
    message_images = MessageImages();
    rows_.message_images = &message_images;
    // Both boxes share one handler, as it stores the state of the two together.
    connect(online_tellme, &QCheckBox::clicked, this, [this] { offline_tellmeClick(); });
    connect(offline_tellme, &QCheckBox::clicked, this, [this] { offline_tellmeClick(); });
    // The last two arguments tell FriendDrawItem which list it draws: true and false for online,
    // false and false for offline, false and true for the quick message list in AttachToolList.
    online->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool sel) {
        FriendDrawItem(rows_, online, c, i, r, sel, true, false);
    };
    offline->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool sel) {
        FriendDrawItem(rows_, offline, c, i, r, sel, false, false);
    };
}

// Places the check box below the buttons, whose rows may fold, and moves the panel down by setting
// the layout's top margin. If the buttons end at 50 and the box is 18 high, the box stands at 53
// and the panel starts at 50 + 3 + 18 + 2 = 73. It must run again whenever the tab's width changes
// the folding.
void TMain_MenuForm::LayoutFriendsRows() {
    const int buttons = LayoutTabButtons(
        FriendsTab, {FindUserButton, NewMessageButton, AddFriendButton, HotKeysButton, FloatingWindowButton});
    // The check box 18 high at the forms' own font, 200 wide or as its caption needs.
    const int box = FontRowHeight(RecentCheckbox, 18);
    RecentCheckbox->setGeometry(4, buttons + 3, std::max(200, ControlFitWidth(RecentCheckbox)), box);
    FriendsTab->layout()->setContentsMargins(0, buttons + 3 + box + 2, 0, 0);
}

// The pages are added in the order in which the tabs appear: Groups, Messages and User Groups
// after Friends. Each view object is made after its tab's buttons, and the destructor deletes both
// views by hand.
void TMain_MenuForm::BuildGroupTabs() {
    GroupsTab = made<ITabSheet>(Tabs, "GroupsTab", "Groups");
    Tabs->AddPage(GroupsTab);
    FindGroupButton = made<IButton>(GroupsTab, "FindGroupButton", "Find Group");
    SearchGroupsButton = made<IButton>(GroupsTab, "SearchGroupsButton", "Search Discussion Groups");
    RefreshGroupLisIButton = made<IButton>(GroupsTab, "RefreshGroupLisIButton", "Refresh Group &List");
    CreateDiscussionButton = made<IButton>(GroupsTab, "CreateDiscussionButton", "Create Discussion");
    CreateChatRoomButton = made<IButton>(GroupsTab, "CreateChatRoomButton", "Create Chat Room");
    caption_widths({FindGroupButton, SearchGroupsButton, RefreshGroupLisIButton, CreateDiscussionButton,
                    CreateChatRoomButton});
    groups_view = new GroupsTabView(this);
    MessagesTab = made<ITabSheet>(Tabs, "MessagesTab", "&Messages");
    Tabs->AddPage(MessagesTab);
    MessageHeaderWidths = made<IHeaderControl>(MessagesTab, "MessageHeaderWidths");
    // The last section is far wider than the control, so it runs to the right edge: of the initial
    // 600 pixels, Date and From/To take 260 and Message shows in the remaining 340.
    MessageHeaderWidths->Sections = {
        {"Date", 160, hsText, 30}, {"From/To", 100, hsText, 30}, {"Message", 9999, hsText, 30}};
    MessageHeaderWidths->setGeometry(4, 30, 600, 17);
    BuildMessagesTab();
    UserGroupsTab = made<ITabSheet>(Tabs, "UserGroupsTab", "User Groups");
    Tabs->AddPage(UserGroupsTab);
    FindUGroupButton = made<IButton>(UserGroupsTab, "FindUGroupButton", "Find A User Group");
    CreateUGroupButton = made<IButton>(UserGroupsTab, "CreateUGroupButton", "Create A User Group");
    RefreshUGroupButton = made<IButton>(UserGroupsTab, "RefreshUGroupButton", "Refresh User Group &List");
    caption_widths({FindUGroupButton, CreateUGroupButton, RefreshUGroupButton});
    ugroups_view = new UGroupsTabView(this);
}

// Creates the menu bar and its entries under fixed object names. Some entries are connected on the
// spot; the others are just created and named here, to be found through Action. The tabs must
// exist already, because the View entries keep pointers to them.
void TMain_MenuForm::BuildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    File1 = MainMenu1->addMenu(T("File"));
    File1->setObjectName("File1");
    // The File menu is the controller's; the window's own item is "Reconnect".
    ReconnectItem = new QAction(T("Reconnect"), this);
    // The action belongs to the window and not to File1, so clearing the menu does not delete it.
    // FileMenuItems hands it over whenever it should be listed.
    ReconnectItem->setObjectName("Reconnect");
    ReconnectItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(ReconnectItem, &QAction::triggered, this, [] { TMain_Menu::ReconnectExecute(); });
    Edit1 = MainMenu1->addMenu(T("&Edit"));
    Edit1->setObjectName("Edit1");
    Search = MainMenu1->addMenu(T("&Search"));
    Search->setObjectName("Search");
    item(Search, "SearchInstantMessagesMenu", "Search Instant &Messages", QKeySequence(Qt::CTRL | Qt::Key_S));
    SearchGroupsMenu = item(Search, "SearchGroupsMenu", "&Search Discussion Groups",
                            QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
    Search->addSeparator();
    FindGroupMenu = item(Search, "FindGroupMenu", "Find Group...", QKeySequence(Qt::CTRL | Qt::Key_G));
    FindUserMenu = item(Search, "FindUserMenu", "Find &User...", QKeySequence(Qt::CTRL | Qt::Key_U));
    CreateMenu = MainMenu1->addMenu(T("&Create"));
    CreateMenu->setObjectName("CreateMenu");
    item(CreateMenu, "CreateChatRoomMenu", "Create Chat Room...", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C));
    item(CreateMenu, "CreateDiscussionMenu", "Create Discussion...", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_D));
    MessagesMenu = MainMenu1->addMenu(T("Mess&age"));
    MessagesMenu->setObjectName("MessagesMenu");
    connect(item(MessagesMenu, "SendNewMessageMenu", "&Send New Message...", QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, [this] { SendNewMessageMenuClick(); });
    connect(item(MessagesMenu, "RemindertoSelfMenu", "Reminder to Self"), &QAction::triggered, this,
            [] { TMain_Menu::CreateReminderToSelf(); });
    MessagesMenu->addSeparator();
    connect(item(MessagesMenu, "DeleteMessageMenu", "Delete Message", QKeySequence(Qt::CTRL | Qt::Key_D)),
            &QAction::triggered, this, [] { TMain_Menu::DeleteMessageExecute(); });
    item(MessagesMenu, "RespondtoMessage1", "&Respond to Message...");
    BroadcastNewMessage1 = item(MessagesMenu, "BroadcastNewMessage1", "&Broadcast New Message...");
    connect(BroadcastNewMessage1, &QAction::triggered, this, [this] { BroadcastNewMessage1Click(); });
    item(MessagesMenu, "SaveAllMessages1", "Sa&ve Currently Listed Messages...");
    MessagesMenu->addSeparator();
    item(MessagesMenu, "Viewonlymessageswithattachments1", "View only messages with attachments");
    MessagesMenu->addSeparator();
    item(MessagesMenu, "EmptyTrash1", "&Empty Trash");
    item(MessagesMenu, "DownloadAgain", "&Clear messages and download from server again");
    MessagesMenu->addSeparator();
    item(MessagesMenu, "Deleteallmessageattachmentsfromserver1", "Delete all message attachments from server");
    ViewMenu = MainMenu1->addMenu(T("&View"));
    ViewMenu->setObjectName("ViewMenu");
    item(ViewMenu, "ToDoListMenu", "To Do List", QKeySequence(Qt::CTRL | Qt::Key_T));
    item(ViewMenu, "QuickMessageWindowMenu", "Quick Message Window");
    ViewMenu->addSeparator();
    // The View menu's tab entries bring their tab to the front.
    for (auto [name, caption, tab] : {std::tuple{"FriendsListMenu", "Friends", FriendsTab},
                                      {"GroupListMenu", "Groups", GroupsTab},
                                      {"MessagesMenu2", "Messages", MessagesTab},
                                      {"UserGroupsMenu", "User Groups", UserGroupsTab}}) {
        // A plain variable, because a structured binding cannot be captured by a lambda in every
        // C++ standard that has them.
        ITabSheet* page = tab;
        connect(item(ViewMenu, name, caption), &QAction::triggered, this, [this, page] { Tabs->SetActivePage(page); });
    }
    ViewMenu->addSeparator();
    item(ViewMenu, "WhoisOnlineMenu", "Who is Online?");
    Windows1 = MainMenu1->addMenu(T("Windows"));
    Windows1->setObjectName("Windows1");
    Help1 = MainMenu1->addMenu(T("Help"));
    Help1->setObjectName("Help1");
    // The contents are brought up to date when the menu is about to open, since the connection may
    // have changed since the last time. The direct call below fills it at the start.
    connect(File1, &QMenu::aboutToShow, this, [this] { FileMenuItems(); });
    FileMenuItems();
    // Saving the listed messages, responding to the focused one, and the
    // form's actions "Respond to Message" (the menu entry's) and "Select Group" (no control's).
    connect(Action("SaveAllMessages1"), &QAction::triggered, this, [this] { SaveMessagesAsText(); });
    ResondUser = new QAction(T("Respond to Message"), this);
    ResondUser->setObjectName("ResondUser");
    ResondUser->setStatusTip(T("Respond to the sender of the selected message"));
    connect(ResondUser, &QAction::triggered, this, [] { TMain_Menu::ResondUserExecute(); });
    // The menu entry triggers the ResondUser action instead of calling the command itself, so both
    // ways of responding share one path.
    connect(Action("RespondtoMessage1"), &QAction::triggered, ResondUser, &QAction::trigger);
    SelectGroup = new QAction(T("Select Group"), this);
    SelectGroup->setObjectName("SelectGroup");
    connect(SelectGroup, &QAction::triggered, this, [] { TMain_Menu::SelectGroupExecute(); });
}

// Decides on a new size and may correct the height in place. While preferences are being assigned,
// any size passes unchanged. The exact size 160 by 24 is refused, and this test has to come before
// the minimum, which would turn 24 into 300 and let it through. A size of 621 by 200 is accepted
// as 621 by 300.
bool TMain_MenuForm::CanResize(int prefs_assigning, int width, int& height) {
    if (prefs_assigning > 0) return true;
    if (width == 160 && height == 24) return false;
    if (height < 300) height = 300;
    return true;
}

// The right half takes what the division leaves over, so no gap shows at an odd width: 601 splits
// into 300 and 301.
void TMain_MenuForm::ResizeFriends() {
    int half = FriendsPanel->width() / 2;
    OnlinePanel->setGeometry(0, 0, half, FriendsPanel->height());
    OfflinePanel->setGeometry(half, 0, FriendsPanel->width() - half, FriendsPanel->height());
    // Each box as high as its caption's lines at its half's width, less the
    // half's margins: at a large font the captions ran past the halves.
    for (auto [box, tell] : {std::pair{OnlinePanel, online_tellme}, {OfflinePanel, offline_tellme}}) {
        const QMargins m = box->layout()->contentsMargins();
        // The layout's margins are 4 on each side, so a contents width of 290 leaves the caption
        // 282 to wrap in.
        tell->setFixedHeight(tell->HeightFor(box->contentsRect().width() - m.left() - m.right()));
        box->layout()->activate();  // the list below it placed at once, not at the loop's next turn
    }
}

// Brings all that depends on the connection up to date: the reconnect button, the File, Windows,
// Edit and Help menus, the help context and the captions. Connected is refreshed first because the
// lines after it go by it. It runs often, for instance at each activation of the window, so it
// must stay free of side effects beyond the display.
void TMain_MenuForm::FileMenuItems() {
    CL_FN("Main-Menu:FileMenuItems");
    Connected = TMain_Menu::Connected();
    ReconnecIButton->setVisible(!Connected);
    if (!Connected) {
        ReconnecIButton->setEnabled(!TMain_Menu::Reconnecting());
        // Placed anew each time, since the panel or the button may have changed width: in a panel
        // 621 wide, a button of 161 goes to 458. It is raised because the tabs fill the same panel
        // and would cover it.
        ReconnecIButton->move(MainPanel->width() - ReconnecIButton->width() - 2, 0);
        ReconnecIButton->raise();
    }
    ReconnectItem->setText(T("Reconnect"));
    // The entry is offered when the connection is down and no attempt is running; null leaves it
    // out. The button, in contrast, stays visible during an attempt but disabled.
    TMain::GetFileMenuItemsWith(File1, !Connected && !TMain_Menu::Reconnecting() ? ReconnectItem : nullptr);
    TMain::GetWinMenuItems(Windows1);
    TMain::GetEditMenuItems(Edit1);
    HelpContext = FindHelpContext();
    TMain::GetHelpMenuItems(Help1);
    GetCaptions(false);
}

void TMain_MenuForm::DoMenuItems() {
    CL_FN("Main-Menu:DoMenuItems");
    GetMenuItems(Edit1, Windows1, Help1);
    // Either the server's capability or being an administrator is enough to enable broadcasting.
    BroadcastNewMessage1->setEnabled(TMain::Capabilities().can_broadcast || TMain::IsAdmin());
    FileMenuItems();
}

// Gives the help page number for the tab in front, with 1700 for Friends and also for the time
// before there is a page. The test for a null page is needed because tabs that are not yet made
// are null too and would otherwise match it.
int TMain_MenuForm::FindHelpContext() const {
    const ITabSheet* page = Tabs ? Tabs->ActivePage() : nullptr;
    if (page && page == MessagesTab) return 1900;
    if (page && page == GroupsTab) return 2000;
    if (page && page == UserGroupsTab) return 3000;
    return 1700;
}

// setChecked emits toggled but not clicked, and the boxes are connected to clicked. Showing the
// values of a login therefore does not run offline_tellmeClick.
void TMain_MenuForm::ShowLoginItems() {
    const TMain_Menu::login_items_state& s = TMain_Menu::LoginItemsState();
    online_tellme->setChecked(s.online_tellme);
    offline_tellme->setChecked(s.offline_tellme);
    SearchGroupsButton->setEnabled(Controller().ser.group_search);
    SearchGroupsMenu->setEnabled(Controller().ser.group_search);
}

// The core function of the same name takes no arguments, so both values must be in LoginItemsState
// before it is called.
void TMain_MenuForm::offline_tellmeClick() {
    TMain_Menu::login_items_state& s = TMain_Menu::LoginItemsState();
    s.online_tellme = online_tellme->isChecked();
    s.offline_tellme = offline_tellme->isChecked();
    TMain_Menu::offline_tellmeClick();
}

// Puts the window and the shared state back to what they are without a user, so that nothing of
// one login shows up in the next. State that is kept per user and added elsewhere needs its reset
// here as well. The lists are emptied along with the vectors behind them, before the event loop
// can paint again.
void TMain_MenuForm::ClearAll() {
    CL_FN("TMain_Menu::ClearAll");
    TMain_Menu::LoginItemsState().ads_in_main_window = true;
    TMain_Menu::LoginItemsState().ads_in_chat_rooms = false;
    TMain_Menu::LoginItemsState().folders.clear();
    TMain_Menu::LoginItemsState().folders_received = false;
    folder_index_applied = false;
    TMain_Menu::ClearFriends();
    // The state is assigned in place, so the addresses of its entry vectors, which rows_ holds,
    // remain valid.
    TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
    ClearAskedAddFriend();  // the next user's list is read from that user's folder
    TMain_Menu::ClearIgnoreList();
    // The next login reads its own cache, and takes its ids anew.
    TMain_Menu::GotMIDClear();
    TMain_Menu::ArrivalState() = TMain_Menu::message_arrival_state{};
    TMain_Menu::focus_chats().clear();
    TMain_Menu::ClearDisplayState();
    online->clear();
    offline->clear();
    if (tool_list) tool_list->clear();
    // The subscriptions go with the user (the next login reads its own).
    TMain_Menu::ClearGroups();
    // -1 stands for no selected group; an old index would point into a list that has just been
    // emptied.
    TMain_Menu::GroupListSelection() = -1;
    TMain_Menu::ClearUGroups();
    ClearMessages();
    Connected = false;
    FileMenuItems();
    TMain_Menu::ScheduledNoticesClear();
    encrypt_cancel_downloads();  // nothing of this user's certificates waits on
    encrypt_free_private_key();
}

// One call of PutFriendsInListsPrepare sorts the friends for all three lists at one moment, so
// they agree with each other. The results are indexes into Friends, which must not change until
// the lists are done. The quick message list is left out while none is attached.
void TMain_MenuForm::PutFriendsInListsFinal(bool update_only) {
    LogDebug("PutFriendsInListsFinal(%d)", update_only ? 1 : 0);
    TMain_Menu::friends_state& st = TMain_Menu::FriendsState();
    TMain_Menu::friend_placement p = TMain_Menu::PutFriendsInListsPrepare(st.Friends, ClientNow());
    PutFriendsInListsFinalOne(p.online, st.OnlineListEntries, online, update_only);
    PutFriendsInListsFinalOne(p.offline, st.OfflineListEntries, offline, update_only);
    if (tool_list) PutFriendsInListsFinalOne(p.tool, st.ToolListEntries, tool_list, update_only);
}

// Tells two kinds of change apart. Rows named in repaint are redrawn where they stand, even in an
// update-only pass; a rebuild replaces the contents of the list and happens only when update_only
// is false. The test for a null item covers a row number that the list box does not have.
void TMain_MenuForm::PutFriendsInListsFinalOne(const std::vector<int>& indexes, std::vector<user>& entries,
                                               IListBox* list, bool update_only) {
    std::vector<int> repaint;
    bool rebuild = TMain_Menu::PutFriendsInListsTest(TMain_Menu::FriendsState().Friends, indexes, entries, repaint);
    for (int r : repaint)
        if (QListWidgetItem* it = list->item(r)) list->viewport()->update(list->visualItemRect(it));
    // While the user works in a list a needed rebuild waits for the next pass.
    if (rebuild && !update_only) PutFriendsInOneList(indexes, entries, list);
}

// Refills the box and its vector in step, so that row n shows entries[n]. The indexes must be
// valid in Friends, as they are not checked here.
void TMain_MenuForm::PutFriendsInOneList(const std::vector<int>& indexes, std::vector<user>& entries, IListBox* list) {
    // Read before the list is cleared, which would lose it. The row number is kept, not the
    // friend, so after a change another friend may stand on the selected row.
    int selected = list->currentRow();
    const std::vector<user>& friends = TMain_Menu::FriendsState().Friends;
    entries.clear();
    list->clear();
    LogDebug("putting %d friends in %s", static_cast<int>(indexes.size()), StdStr(list->objectName()).c_str());
    for (int i : indexes) {
        entries.push_back(friends[static_cast<size_t>(i)]);
        list->addItem(QStr(entries.back().display));
    }
    // If row 5 was selected and 4 friends remain, row 3 is selected; an empty list gives -1 and
    // selects nothing.
    if (selected >= list->count()) selected = list->count() - 1;
    if (selected >= 0) list->setCurrentRow(selected);
}

// Redraws the rows whose shown time has to move on, without rebuilding a list, so selection and
// scroll position stay. With the preference off nothing is done, not even in the message view.
void TMain_MenuForm::FriendRefresh(int seconds) {
    if (!Prefs().GetCheckByName("show_friends_online_ago")) return;
    std::int64_t limit = TMain_Menu::FriendRefreshLimit(seconds);
    const TMain_Menu::friends_state& st = TMain_Menu::FriendsState();
    // tool_list may be null in the third pair, which the loop tests before use.
    for (auto [list, entries] : {std::pair{online, &st.OnlineListEntries}, {offline, &st.OfflineListEntries},
                                 {tool_list, &st.ToolListEntries}})
        if (list)
            for (int r : TMain_Menu::FriendRefreshRows(*entries, limit, ClientNow()))
            if (QListWidgetItem* it = list->item(r)) list->viewport()->update(list->visualItemRect(it));
    UpdateMessageViewFiends(limit);
}

// Clears the arrows of the three columns and sets the one for the sort mode, so at most one shows.
// Mode 0 marks Date, 1 and 2 mark From/To, 3 and 4 mark Message; mode 3, for example, gives column
// 2 the arrow 2. For Date the direction comes from the recent_first preference instead of the
// mode.
void TMain_MenuForm::CheckArrow() {
    for (int i = 0; i < 3; i++) MessageHeaderWidths->SetArrow(i, 0);
    switch (TMain_Menu::message_sort_mode) {
        case 0: MessageHeaderWidths->SetArrow(0, Prefs().recent_first ? 1 : 2); break;
        case 1: MessageHeaderWidths->SetArrow(1, 2); break;
        case 2: MessageHeaderWidths->SetArrow(1, 1); break;
        case 3: MessageHeaderWidths->SetArrow(2, 2); break;
        case 4: MessageHeaderWidths->SetArrow(2, 1); break;
        default: break;
    }
    MessageHeaderWidths->update();
}

// Searches the menu bar and the menus below it by object name and gives null for an unknown one.
// Actions owned by the window, such as ReconnectItem or ResondUser, are not found this way.
QAction* TMain_MenuForm::Action(const char* name) const { return MainMenu1->findChild<QAction*>(name); }

// Fits tabs, buttons and menu entries to the features in the preferences and to what the server
// allows. Creating a chat room or a discussion needs both: the feature switched on and the
// capability granted.
void TMain_MenuForm::CheckFeaturesVisible() {
    const TPreferences& p = Prefs();
    const bool im = p.UseIM(), chat = p.UseChat(), disc = p.UseDisc(), ugroups = p.UseUGroups();
    const auto& caps = TMain::Capabilities();
    auto tab = [this](ITabSheet* page, bool on) { Tabs->setTabVisible(Tabs->indexOf(page), on); };
    tab(FriendsTab, im);
    tab(GroupsTab, chat || disc);
    tab(UserGroupsTab, ugroups);
    // Messages also stays when neither chat nor discussions are on, so one tab at least is always
    // left: with user groups alone, Messages and User Groups show.
    tab(MessagesTab, im || !(chat || disc));
    SearchGroupsButton->setVisible(disc);
    SearchGroupsMenu->setVisible(disc);
    for (const char* name : {"SearchInstantMessagesMenu", "FindUserMenu", "QuickMessageWindowMenu", "FriendsListMenu",
                             "MessagesMenu2", "WhoisOnlineMenu"})
        if (QAction* a = Action(name)) a->setVisible(im);
    MessagesMenu->menuAction()->setVisible(im);
    FindGroupMenu->setVisible((disc || chat) && !Controller().groups_locked);
    if (QAction* a = Action("ToDoListMenu")) a->setVisible(Controller().ser.features.todo);
    if (QAction* a = Action("GroupListMenu")) a->setVisible(im && (disc || chat));
    if (QAction* a = Action("UserGroupsMenu")) a->setVisible(ugroups);
    if (QAction* a = Action("CreateChatRoomMenu")) a->setVisible(caps.create_chats && chat);
    CreateChatRoomButton->setVisible(caps.create_chats && chat);
    if (QAction* a = Action("CreateDiscussionMenu")) a->setVisible(caps.create_discussions && disc);
    CreateDiscussionButton->setVisible(caps.create_discussions && disc);
    // These come last because they judge each menu by the visibility its entries were given above.
    MenuCheckVis(ViewMenu);
    MenuCheckVis(CreateMenu);
    MenuCheckVis(Search);
}

// Hides a whole menu when nothing but separators would show in it; an entry with the text "-"
// counts as a separator too. With both of its entries hidden, the Create menu disappears from the
// bar.
void TMain_MenuForm::MenuCheckVis(QMenu* menu) {
    bool any = false;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && a->text() != "-") any = true;
    menu->menuAction()->setVisible(any);
}

void TMain_MenuForm::log(const std::string& text) { LogDebug("MAIN_MENU:%s", text.c_str()); }

// Watches the window's parts for layout changes and user activity and hands each event on to
// TIForm, without consuming any itself. The branches for panels and tabs must return early: the
// filter is installed on FriendsTab and FriendsPanel before the lists are made, and the list test
// below would then call viewport on a list that does not exist.
bool TMain_MenuForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MainPanel) {  // also while the lists below are still to be made
        if (e->type() == QEvent::Resize) AlignChildren(MainPanel);
        return TIForm::eventFilter(watched, e);
    }
    if (watched == ReconnecIButton) {  // however it moves, grows or shows, the red icon stays beside it
        const QEvent::Type t = e->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) MainIconPlace();
        return TIForm::eventFilter(watched, e);
    }
    if (watched == FriendsPanel) {
        if (e->type() == QEvent::Resize) ResizeFriends();
        return TIForm::eventFilter(watched, e);
    }
    if (watched == FriendsTab) {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) LayoutFriendsRows();
        return TIForm::eventFilter(watched, e);
    }
    if (watched == MessagesTab) {
        if (e->type() == QEvent::Resize) LayoutMessagesTab();
        return TIForm::eventFilter(watched, e);
    }
    // Clicks, keys, mouse moves and scrolling in a friend list hold its rebuilds.
    bool in_list = watched == online || watched == offline || watched == online->viewport() ||
                   watched == offline->viewport();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (in_list) TMain_Menu::FriendDoing(true);
            break;
        case QEvent::MouseMove:
            if (in_list) {
                const bool on_online = watched == online || watched == online->viewport();
                LogDebug(on_online ? "onlineMouseMove" : "offlineMouseMove");
                const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
                TMain_Menu::FriendListMouseMove(at.x(), at.y());
            }
            break;
        default:
            break;
    }
    return TIForm::eventFilter(watched, e);
}

void TMain_MenuForm::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    ResizeFriends();
    // The advert image and the red icon are not placed by a layout, so they have to follow the new
    // size here.
    AdImagePlace();
    MainIconPlace();
}

void TMain_MenuForm::showEvent(QShowEvent* e) {
    TIForm::showEvent(e);
    AdSeenCheck();
    ResizeFriends();
}

void TMain_MenuForm::changeEvent(QEvent* e) {
    TIForm::changeEvent(e);
    // The event comes on losing activation as well as on gaining it; the second test keeps the
    // gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        AdSeenCheck();
        FileMenuItems();
    }
    // Minimised without its own task-bar button, the window goes to the tray.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && !Prefs().task_bar_main)
        hide();
}

void TMain_MenuForm::keyPressEvent(QKeyEvent* e) {
    // Escape cancels the window's pending requests; it does not close it.
    if (e->key() == Qt::Key_Escape) {
        TMain::EscPressed(this);
        e->accept();
        return;
    }
    TIForm::keyPressEvent(e);
}

// ---- Friend list actions.

void TMain_MenuForm::onlineKeyDown(QObject*, int& key, Qt::KeyboardModifiers) { TMain_Menu::FriendCheckKeyDown(key); }
// key goes by reference, so FriendCheckKeyDown can set it to 0; FriendListEvent takes that as
// handled and consumes the event.
void TMain_MenuForm::offlineKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
    TMain_Menu::FriendCheckKeyDown(key);
}
void TMain_MenuForm::onlineKeyPress(QObject*, char& key) { TMain_Menu::FriendCheckKey(key); }
void TMain_MenuForm::offlineKeyPress(QObject*, char& key) { TMain_Menu::FriendCheckKey(key); }
void TMain_MenuForm::onlineDblClick(QObject*) { TMain_Menu::FriendSelect(); }
void TMain_MenuForm::offlineDblClick(QObject*) { TMain_Menu::FriendSelect(); }
// The list box and its entry vector are handed over together, since the row under the mouse is
// turned into a user through the vector. Passing the other list's vector would act on the wrong
// friend.
void TMain_MenuForm::onlineMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    TMain_Menu::friendsMouseDown(online, TMain_Menu::FriendsState().OnlineListEntries, shift, button, x, y, status);
}
void TMain_MenuForm::offlineMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    TMain_Menu::friendsMouseDown(offline, TMain_Menu::FriendsState().OfflineListEntries, shift, button, x, y,
                                 status);
}

// Translates raw events of the friend lists and the New Message button into the handlers above.
// True consumes an event; false lets the control go on with it, so ordinary clicks and keys still
// move the selection. A list and its viewport count as the same list.
bool TMain_MenuForm::FriendListEvent(QObject* watched, QEvent* e) {
    // The New Message button's right or middle button: the friends as a menu.
    if (watched == NewMessageButton && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        // The left button is passed on, so that the button emits clicked and NewMessageButtonClick
        // runs.
        if (m->button() == Qt::LeftButton) return false;
        QPoint p = m->position().toPoint();
        TMain_Menu::FriendPopup(NewMessageButton, m->button(), m->modifiers(), p.x(), p.y(), true, false);
        return true;
    }
    bool is_online = watched == online || watched == online->viewport();
    bool is_offline = watched == offline || watched == offline->viewport();
    if (!is_online && !is_offline) return false;
    QObject* list = is_online ? static_cast<QObject*>(online) : offline;
    switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // The class library's key codes: Delete is 46.
            int key = k->key() == Qt::Key_Delete ? 46 : k->key();
            is_online ? onlineKeyDown(list, key, k->modifiers()) : offlineKeyDown(list, key, k->modifiers());
            if (key == 0) return true;
            char c = 0;
            // The character for the key-press handler: 13 for Enter, 8 for Backspace, else a
            // single ASCII character, so "a" gives 97. Keys without text and characters from 128
            // up leave 0, and the handler is not called.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) c = 13;
            else if (k->key() == Qt::Key_Backspace) c = 8;
            else if (k->text().size() == 1 && k->text()[0].unicode() < 128) c = static_cast<char>(k->text()[0].unicode());
            if (c) is_online ? onlineKeyPress(list, c) : offlineKeyPress(list, c);
            return false;
        }
        case QEvent::MouseButtonDblClick:
            // The list and its viewport are both filtered, so mouse events are taken from the
            // viewport alone. Otherwise one click could be handled twice, and with positions that
            // do not count from the viewport's corner.
            if (watched == list) return false;
            is_online ? onlineDblClick(list) : offlineDblClick(list);
            return false;
        case QEvent::MouseButtonPress: {
            if (watched == list) return false;
            auto* m = static_cast<QMouseEvent*>(e);
            QPoint p = m->position().toPoint();
            is_online ? onlineMouseDown(list, m->button(), m->modifiers(), p.x(), p.y())
                      : offlineMouseDown(list, m->button(), m->modifiers(), p.x(), p.y());
            // The right button's selection is the menu's own.
            return m->button() == Qt::RightButton;
        }
        default:
            return false;
    }
}

}  // namespace cl::ui

namespace cl {
namespace {
// A plain pointer: when the toolkit ends the program from inside its loop
// (a lost display), the window is left to the process's end instead of
// being torn down among static objects that are already gone.
ui::TMain_MenuForm* main_menu = nullptr;
}
// Creates the window at the first call. main_menu is still null while the constructor runs, so
// code reached from there must not call this function: it would start another window inside the
// first. The language callback looks the pointer up at each call and does nothing once the window
// is freed.
ui::TMain_MenuForm* Main_Menu() {
    // Registered once and never removed: a window destroyed at the program's
    // end must not reach the language registry, which may be gone by then.
    static const int lang_window = LangWindowAdd(LangWindowKind::kMainMenu, [] {
        if (main_menu) main_menu->DoLang(false);
    });
    (void)lang_window;
    if (!main_menu) main_menu = new ui::TMain_MenuForm();
    return main_menu;
}
// The pointer is reset after the delete, so a call of Main_Menu from within the destructor gets
// the old window instead of creating a new one. Without a window this does nothing, and a later
// Main_Menu starts afresh.
void FreeMain_Menu() {
    delete main_menu;
    main_menu = nullptr;
}
// Lets callers ask for the window without creating it, which Main_Menu would do.
bool Main_MenuExists() { return main_menu != nullptr; }

// Text logged while there is no window is dropped; logging does not bring the window into being.
void MainMenuLog(const std::string& text) {
    if (main_menu) main_menu->log(text);
}
}  // namespace cl
