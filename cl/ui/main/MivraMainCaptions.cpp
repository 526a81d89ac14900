// The main window's texts in the user's language, the Messages tab's
// selectors and title, the selector and search rows, search, Show All / Top,
// the header's sorting clicks and the right-click options of the header and
// of the user selector.
#include "core/controller.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_captions.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "net/connection_state.h"
#include "DComponents/DHeader.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/menu_guard.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/linkview.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupsTab.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalBlocker>

namespace cl::ui {

namespace {

QString T(const char* text) { return QStr(alang_get(text)); }

// Sets the caption by the kind of control: buttons, check boxes among them, then labels, then
// group boxes. Null and other kinds are passed over without a word, so a new kind of control needs
// a branch of its own.
void SetText(QWidget* w, const char* text) {
    if (!w) return;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(T(text));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(T(text));
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(T(text));
}

void SetTabText(IPageControl* tabs, QWidget* page, const char* text) {
    // A page that is not among the tabs gives -1 and keeps no caption.
    const int i = tabs->indexOf(page);
    if (i >= 0) tabs->setTabText(i, T(text));
}

// Texts go to the sections by position. Texts beyond the last section are dropped, and sections
// beyond the last text keep what they had.
void SetColumns(IHeaderControl* header, std::initializer_list<const char*> texts) {
    size_t i = 0;
    for (const char* t : texts)
        if (i < header->Sections.size()) header->Sections[i++].text = alang_get(t);
    header->update();
}

}  // namespace

// ---- The folder selector and the window's title.

void TMain_MenuForm::DoChooseFolderCaptions() {
    // Read before the selector is emptied, since clearing a combo box loses its current index.
    const int remembered = MessageListType->currentIndex();
    const TMain_Menu::login_items_state& items = TMain_Menu::LoginItemsState();
    const std::vector<std::string> lines = TMain_Menu::FolderViewLines(items.folders);
    LogDebug("ind=%d", remembered);
    // The stored view is applied once, at the first run after the folders have arrived. Later
    // runs, such as a change of language, keep the line that the user has selected by then.
    const bool apply = !folder_index_applied && items.folders_received;
    if (apply) folder_index_applied = true;
    // A remembered line that a smaller list no longer has would select none.
    const int index = std::min(
        std::max(0, TMain_Menu::FolderViewIndex(remembered, LocalPrefs.message_list_type,
                                                static_cast<int>(lines.size()), apply)),
        static_cast<int>(lines.size()) - 1);
    // Filling the lines is not the user's choice of a view: no refill.
    const QSignalBlocker quiet(MessageListType);
    MessageListType->clear();
    for (const std::string& line : lines) MessageListType->addItem(QStr(line));
    // The index was limited to the lines there are: with 5 lines a wanted 7 selects 4, and a
    // wanted -1 selects 0. With no lines at all it is -1, which selects nothing.
    MessageListType->setCurrentIndex(index);
}

// Refreshes the texts that depend on the login and the language. It can run apart from DoLang, and
// message_captions tells it whether GetMessageCaptions runs as well.
void TMain_MenuForm::GetCaptions(bool message_captions) {
    CL_FN("TMain_Menu::GetCaptions");
    Connected = TMain_Menu::Connected();  // a login sets it without rebuilding the File menu
    LogDebug("GetCaptions(%d)", Connected ? 1 : 0);
    DoChooseFolderCaptions();
    if (MessageListFrom->count() > 0) {
        const QSignalBlocker quiet(MessageListFrom);
        // Entry 0 is the fixed line for all users, so it alone is translated here. The signals are
        // blocked so that a new text is not taken for a new choice.
        MessageListFrom->setItemText(0, T("All Users"));
    }
    LogDebug("ind2=%d", MessageListType->currentIndex());
    const user& own = OwnUser();
    // The display name comes first, with the user name standing in while it is empty.
    const std::string title = own.display.empty() ? own.user_name : own.display;
    // The quick-message window's caption never says "Not Connected".
    if (tool_window) tool_window->setWindowTitle(QStr(TitleWith(ProgramName(), title)));
    // Depends on Connected, which is why that is brought up to date at the top.
    const std::string suffix = TMain_Menu::MainCaptionSuffix(title, Connected);
    // The application title changes only while logged in, and only if the login form exists; the
    // window's own title is set in either case.
    if (TLogin::self().LoggedIn)
        if (TLoginForm* login = Login()) login->SetApplicationTitle(suffix);
    setWindowTitle(QStr(ProgramName() + suffix));
    if (message_captions) TMain_Menu::GetMessageCaptions();
    LogDebug("GetCaptions Done()");
}

// ---- The selector row and the search row.

void TMain_MenuForm::FixMessageComboSizes() {
    LogDebug("FixComboSizes()");
    ControlsAlign({MessageListType, MessageListFrom});
    // Follows ControlsAlign because it needs the selector's final place: a selector at x 200 and
    // 150 wide puts the button at 355. The quota label is checked last, once the button has moved.
    DownloadOld->move(MessageListFrom->x() + MessageListFrom->width() + 5, DownloadOld->y());
    TMain_Menu::CheckQuotaUsedPosition();
}

// ---- Search, Show All and Top.

void TMain_MenuForm::SearchButtonClick() {
    LogDebug("t1");
    MessageSearch();
    LogDebug("t2");
}

void TMain_MenuForm::search_forKeyPress(char& key) {
    // 13 is the carriage return that the Enter key sends; other keys go on to the box unchanged.
    if (key != 13) return;
    key = 0;  // neither a beep nor a line in the box
    MessageSearch();
}

void TMain_MenuForm::MessageSearch() {
    LogStep("sm.9");
    // Refilling the list is what runs the search; the button and the Enter key both end up here.
    TMain_Menu::SetMessages();
}

// Worked out afresh from the search state, the text in the box and both selectors, so there is no
// flag to keep in step. Whoever changes one of these calls AllButtonCheck afterwards to bring the
// caption up to date.
bool TMain_MenuForm::ShowingAll() {
    return TMain_Menu::ShowingAllFor(TMain_Menu::MessageListState().search_active, StdStr(search_for->text()),
                                     MessageListType->currentIndex(), MessageListFrom->currentIndex());
}

void TMain_MenuForm::AllButtonCheck() { AllButton->setText(T(ShowingAll() ? "Top" : "Show All")); }

void TMain_MenuForm::AllButtonClick() {
    // The button has two roles. With everything listed it goes to the top, shows that message and
    // clears both status texts; otherwise it first widens the list to everything.
    if (ShowingAll()) {
        TopButtonClick();
        SelectMessage();
        StatusText(status, "");
        StatusText2(status, "");
    } else {
        TMain_Menu::message_list_state& s = TMain_Menu::MessageListState();
        // Held while three controls change, so that their change signals do not each refill the
        // list.
        s.set_messages_held = true;
        search_for->clear();
        MessageListType->setCurrentIndex(TMain_Menu::kViewAll);
        MessageListFrom->setCurrentIndex(0);
        // Released before SetMessages, so that the one refill below is not held back as well.
        s.set_messages_held = false;
        LogStep("sm.10");
        TMain_Menu::SetMessages();
    }
    // Either branch may have changed what is listed, so the caption is settled last.
    AllButtonCheck();
}

void TMain_MenuForm::TopButtonClick() {
    // An empty list has no item 0 to select, and item(0) would be null.
    if (message_list->count() > 0) {
        // Cleared first, so that a selection of several messages shrinks to the top one.
        message_list->clearSelection();
        message_list->setCurrentRow(0);
        message_list->item(0)->setSelected(true);
    }
    message_list->scrollToTop();
}

// ---- The header: sorting clicks, resizing, its options.

void TMain_MenuForm::MessageHeaderWidthsSectionClick(int section) {
    TPreferences& p = Prefs();
    // With sorting switched off a click on the header does nothing, not even redraw it.
    if (!p.allow_im_sorting) return;
    bool flip = false;
    const int after = TMain_Menu::HeaderClickSort(section, TMain_Menu::message_sort_mode, &flip);
    // A negative mode means that the click changes nothing, so neither the direction nor the list
    // is touched.
    if (after < 0) return;
    // The direction is a preference and is saved through ServerSavePrefs, while the column sorted
    // by is kept in message_sort_mode and is not saved here.
    if (flip) {
        p.recent_first = !p.recent_first;
        p.ServerSavePrefs();
    }
    // Stored before SetMessages so that the refill finds the new mode; the arrow and the header
    // follow once the list is in its new order.
    TMain_Menu::message_sort_mode = after;
    LogStep("sm.13");
    TMain_Menu::SetMessages();
    CheckArrow();
    MessageHeaderWidths->update();
}

// The rows are repainted so that what they draw can follow the new column widths.
void TMain_MenuForm::MessageHeaderWidthsSectionResize(int) { message_list->viewport()->update(); }

void TMain_MenuForm::MessageHeaderWidthsMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::RightButton) return;
    // The pop-up menu is shared, so entries from its last use have to go before new ones are
    // added.
    PopupClear();
    // These two captions stand untranslated.
    PopupAddPrefCheckOption("Allow sorting on left click", &Prefs().allow_im_sorting, TLogin::TrayChangePref());
    // The preference is changed first and the repaints follow, so that the arrows are drawn with
    // the new value.
    PopupAddPrefCheckOption("Invert sorting arrow images", &Prefs().invert_sorting_arrows, [this](MMenuItem* item) {
        TLogin::TrayChangePref()(item);
        update();
        MessageHeaderWidths->update();
        message_list->viewport()->update();
    });
    PopupShow(MessageHeaderWidths, x, y);
}

void TMain_MenuForm::MessageListFromMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::RightButton) return;
    PopupClear();
    PopupAddPrefCheckOption(alang_get("Only show friends and subscribed groups if more than 20 users listed"),
                            &Prefs().friends_only_in_message_user_list,
                            [this](MMenuItem* item) { FriendsOnlyMessageListChanged(item); });
    PopupShow(MessageListFrom, x, y);
}

void TMain_MenuForm::FriendsOnlyMessageListChanged(MMenuItem* item) {
    // The preference has to change before the user selector is rebuilt, because the rebuild is
    // what puts it into effect.
    TLogin::TrayChangePref()(item);
    TMain_Menu::SetMessageUsers();
}

// ---- Active windows and the new-message commands.

bool TMain_MenuForm::IsWindowActive(QWidget* form) {
    if (!form || !TLogin::MyApplicationActive()) return false;
    if (Main_MenuExists()) {
        TMain_MenuForm* main = Main_Menu();
        // A docked form is a page inside the main window, and isActiveWindow would answer for that
        // whole window. It therefore counts only as the current page, which relies on DockedForms
        // having the same order as the pages.
        if (main->DockPages && main->DockPages->IsDocked(form))
            return main->DockPages->currentIndex() == main->DockPages->DockedForms.indexOf(form) &&
                   main->isActiveWindow();
    }
    return form->isActiveWindow();
}

void TMain_MenuForm::NewMessageButtonClick() {
    // Without a controller the click does nothing.
    if (TMainForm* main = Main()) main->OpenBlankUserWindow();
}

void TMain_MenuForm::SendNewMessageMenuClick() { NewMessageButtonClick(); }

// ---- The texts of the window.

void TMain_MenuForm::DoLang(bool captions_only) {
    CL_FN("TMain_Menu::DoLang");
    LogDebug("DoLang ws=%d", static_cast<int>(windowState()));
    // When this says no, nothing below runs, the layout part included.
    if (!lang_do_change()) return;
    LogDebug("DoLang2 ws=%d", static_cast<int>(windowState()));
    // The form's font is set before anything is measured, because the item heights and rows below
    // depend on it.
    lang_fix_font(this);
    status_fix_font(status);

    SetTabText(Tabs, FriendsTab, "Friends");
    SetText(OnlinePanel, "Online Friends");
    FixItemHeight(online);
    SetText(online_tellme, "Tell me when friends come online");
    SetText(OfflinePanel, "Offline Friends");
    FixItemHeight(offline);
    SetText(offline_tellme, "Tell me when friends go offline");
    ResizeFriends();  // the boxes' lines at the new font and captions
    SetText(FindUserButton, "Find &User");
    NewMessageButton->setToolTip(T("Right click to show a popup list of your friends. Hold down Ctrl to show online "
                                   "users only. Hold down shift to show recently contacted friends only"));
    SetText(NewMessageButton, "New Message");
    SetText(AddFriendButton, "Add Friend >>");
    SetText(HotKeysButton, "Hot Keys >>");
    SetText(FloatingWindowButton, "Quick Message Window");
    SetText(RecentCheckbox, "Recently contacted only");
    SetTabText(Tabs, GroupsTab, "Groups");
    FindGroupButton->setToolTip(T("Find a particular group name"));
    SetText(FindGroupButton, "Find Group");
    SetText(CreateDiscussionButton, "Create Discussion");
    // Null when the groups view does not exist. The later tests of group_header rely on that, and
    // a header that is not null also proves groups_view.
    IHeaderControl* group_header = groups_view ? groups_view->GroupHeaderControl : nullptr;
    if (group_header) {
        group_header->setToolTip(T("Click on the email/instant message checkbox next to any discussion groups to be "
                                   "automatically sent email/instant messages when new messages are posted to it"));
        // The positions in this list are used again further down, where titles of unused features
        // are emptied by number.
        SetColumns(group_header, {"Email", "Instant Message", "Description", "Items", "New", "Users",
                                  "Last Message Time", "Group Type"});
    }
    SetText(RefreshGroupLisIButton, "Refresh Group &List");
    SearchGroupsButton->setToolTip(T("Search all discussion groups for particular words"));
    SetText(SearchGroupsButton, "Search Discussion Groups");
    if (groups_view) FixItemHeight(groups_view->group_list);
    SetText(CreateChatRoomButton, "Create Chat Room");
    SetTabText(Tabs, MessagesTab, "&Messages");
    FixItemHeight(MessageHeaders);
    {
        // A changed copy has to be set back on the control, since palette() does not give access
        // to the control's own one. Only the base colour is replaced.
        QPalette pal = message_data->palette();
        pal.setColor(QPalette::Base, LookupQColor(clWindow));
        message_data->setPalette(pal);
    }
    FontsFixRichEdit(message_data);
    SetText(MessageListGroup, "List Messages ");
    FixItemHeight(message_list);
    SetText(QuotaUsed, "Quota Used:");
    FixItemHeight(MessageListType);
    FixItemHeight(MessageListFrom);
    SetText(DownloadOld, "Download Old Messages >>");
    SetText(SearchLabel, "Search:");
    SearchButton->setToolTip(T("Searches your old instant messages for those containing words listed in the box on "
                               "the left. You can press 'enter' after typing in the words instead of clicking on "
                               "this button"));
    SetText(SearchButton, "Search");
    search_for->setToolTip(T("Enter one or more words that must be in every message found. Enclose phrases in quotes "
                             "(e.g. \"test phrase\"). If you want to match messages containing at least of of the "
                             "listed words/phrases, start the word list with the word OR"));
    AllButton->setToolTip(T("Shows all your old messages by selecting the 'all' options in both of the above drop "
                            "down lists, and scrolls up to the top of the message list"));
    SetText(AllButton, "Show All");
    SetText(TopButton, "Top");
    SetText(DeleteButton, "Delete >>");
    SetColumns(MessageHeaderWidths, {"Date", "From/To", "Message"});
    SetTabText(Tabs, UserGroupsTab, "User Groups");
    SetText(FindUGroupButton, "Find A User Group");
    SetText(CreateUGroupButton, "Create A User Group");
    if (ugroups_view) {
        SetColumns(ugroups_view->UGroupHeaderControl, {"Receive", "Name", "Can Send", "Type"});
        FixItemHeight(ugroups_view->ugroup_list);
    }
    SetText(RefreshUGroupButton, "Refresh User Group &List");
    // The program name goes into the text, so this one is built here instead of with SetText.
    ReconnecIButton->setText(QStr(LangAnsiStringf("&Reconnect to %s Server", CProgramName())));
    // The label exists only once AdvertInit has made it.
    if (ImageText) ImageText->setText(T("Loading Image ..."));

    menu_fix_font(MainMenu1);
    // The first pair is spelled out to fix the element type, which the plain braces after it then
    // take on.
    for (auto [menu, text] : {std::pair{File1, "&File"}, {Edit1, "&Edit"}, {Search, "&Search"},
                              {CreateMenu, "&Create"}, {MessagesMenu, "Mess&age"}, {ViewMenu, "&View"},
                              {Windows1, "&Windows"}, {Help1, "&Help"}})
        menu->setTitle(T(text));
    // The left text is the action's name for the lookup below and must match it exactly; the right
    // one is the caption to translate.
    static const std::pair<const char*, const char*> kItems[] = {
        {"SearchInstantMessagesMenu", "Search Instant &Messages"},
        {"SearchGroupsMenu", "&Search Discussion Groups"},
        {"FindGroupMenu", "Find Group..."},
        {"FindUserMenu", "Find &User..."},
        {"CreateChatRoomMenu", "Create Chat Room..."},
        {"CreateDiscussionMenu", "Create Discussion..."},
        {"SendNewMessageMenu", "&Send New Message..."},
        {"RemindertoSelfMenu", "Reminder to Self"},
        {"DeleteMessageMenu", "Delete Message"},
        {"RespondtoMessage1", "&Respond to Message..."},
        {"BroadcastNewMessage1", "&Broadcast New Message..."},
        {"SaveAllMessages1", "Sa&ve Currently Listed Messages..."},
        {"Viewonlymessageswithattachments1", "View only messages with attachments"},
        {"EmptyTrash1", "&Empty Trash"},
        {"DownloadAgain", "&Clear messages and download from server again"},
        {"Deleteallmessageattachmentsfromserver1", "Delete all message attachments from server"},
        {"ToDoListMenu", "To Do List"},
        {"QuickMessageWindowMenu", "Quick Message Window"},
        {"FriendsListMenu", "Friends"},
        {"GroupListMenu", "Groups"},
        {"MessagesMenu2", "Messages"},
        {"UserGroupsMenu", "User Groups"},
        {"WhoisOnlineMenu", "Who is Online?"},
    };
    // A name without an action is skipped, so an entry for an absent menu item does no harm but
    // also gives no sign.
    for (auto [name, text] : kItems)
        if (QAction* a = Action(name)) a->setText(T(text));

    // Titles of features not in use are emptied after all were set, so a
    // feature that comes back regains its title at the next run.
    const TPreferences& p = Prefs();
    // Stays true only if both check box columns, email and instant message, are in use, since the
    // hint text speaks of both.
    bool hints = true;
    if (group_header) {
        // Numbers follow the column list above: 0 Email, 1 Instant Message, 3 Items, 4 New, 5
        // Users, 7 Group Type. A column put in between shifts them. The bounds test covers a
        // header with fewer sections.
        auto clear = [group_header](size_t section) {
            if (section < group_header->Sections.size()) group_header->Sections[section].text.clear();
        };
        // Email notices need both the permission and discussion groups in use.
        if (!TMain_Menu::DiscussionEmailAllowed() || !p.UseDisc()) {
            clear(0);
            hints = false;
        }
        if (!p.UseIM() || !p.UseDisc()) {
            clear(1);
            hints = false;
        }
        // Without hints the header shows none (the list has no text of its own).
        if (!hints) group_header->setToolTip(QString());
        groups_view->group_list->setProperty("ShowHint", hints);
        group_header->setProperty("ShowHint", hints);
        // With exactly one of chat rooms and discussions in use the sum is 1 and all groups are of
        // one type, so the column would tell nothing. With both the sum is 2 and the title stays.
        if (static_cast<int>(p.UseChat()) + static_cast<int>(p.UseDisc()) == 1) clear(7);
        // Items and New belong to discussions, as Users belongs to chat rooms below.
        if (!p.UseDisc()) {
            clear(3);
            clear(4);
        }
        if (!p.UseChat()) clear(5);
        group_header->update();
    }

    if (!captions_only) {
        // Runs ahead of the visibility and row steps below, which build on its result.
        CheckFeaturesVisible();
        GetCaptions(true);
        const bool hide_find = TMain_Menu::HideFindGroups();
        FindGroupButton->setVisible(!hide_find);
        // The menu entry needs a group feature in use as well as permission to find groups,
        // whereas the button follows the permission alone.
        FindGroupMenu->setVisible((p.UseDisc() || p.UseChat()) && !hide_find);
        RefreshGroupLisIButton->setVisible(!p.only_show_simple);
        // These controls are fixed for their new captions before ControlsAlign lines up their
        // rows; the other way round the rows would be placed by the old sizes.
        for (QWidget* b : {FindGroupButton, SearchGroupsButton, CreateDiscussionButton, CreateChatRoomButton,
                           RefreshGroupLisIButton, FindUGroupButton, CreateUGroupButton, RefreshUGroupButton,
                           AddFriendButton, HotKeysButton, FloatingWindowButton, AllButton, TopButton, SearchButton,
                           DeleteButton, DownloadOld})
            CheckControlFix(b);
        CheckControlFix(SearchLabel);
        ControlsAlign({FindGroupButton, SearchGroupsButton, CreateDiscussionButton, CreateChatRoomButton,
                       RefreshGroupLisIButton});
        FixMessageComboSizes();
        // The casts give the braced list a single element type.
        for (QWidget* b : {static_cast<QWidget*>(FindUserButton), static_cast<QWidget*>(NewMessageButton),
                           static_cast<QWidget*>(ReconnecIButton)})
            CheckControlFix(b);
        // Set before its row is aligned, so that the alignment sees whether the button is shown.
        RefreshUGroupButton->setVisible(!p.only_show_simple);
        ControlsAlign({FindUGroupButton, CreateUGroupButton, RefreshUGroupButton});
        FloatingWindowButton->setVisible(true);
        ControlsAlign({FindUserButton, NewMessageButton, AddFriendButton, HotKeysButton, FloatingWindowButton});
        ControlsAlign({AllButton, TopButton, SearchLabel, search_for, SearchButton, DeleteButton});
        // The rows' heights follow the font too; a row of buttons too wide
        // for its tab goes on below.
        LayoutMessagesTab();
        LayoutFriendsRows();
        if (groups_view) groups_view->Layout();
        if (ugroups_view) ugroups_view->Layout();
        // Column widths are touched only once the header has finished its own setup; before that
        // DoLang leaves them alone.
        if (groups_view && groups_view->GroupHeader && groups_view->GroupHeader->IsInitDone()) {
            // The column types follow the features in use and are set before the widths are worked
            // out from them.
            groups_view->SetGroupHeadersTypes();
            LogDebug("FixingWidth2 b");
            groups_view->GroupHeader->FixWidth2();
        }
        // The same order for the user groups: setup finished, then types, then widths.
        if (ugroups_view && ugroups_view->UGroupHeader && ugroups_view->UGroupHeader->IsInitDone()) {
            ugroups_view->SetUGroupHeadersTypes();
            ugroups_view->UGroupHeader->FixWidth2();
        }
        if (groups_view) groups_view->group_list->viewport()->update();
        if (ugroups_view) ugroups_view->ugroup_list->viewport()->update();
    }
    // Needed for captions_only too: the captions above put Show All on the button whatever is
    // listed, and this restores Top where it belongs.
    AllButtonCheck();
    LogDebug("DoLang2 ws=%d", static_cast<int>(windowState()));
}

}  // namespace cl::ui
