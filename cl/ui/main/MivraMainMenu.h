// The main window: the advert strip, the four tabs, the menu bar and the
// status bar of a logged-in user; one instance, hidden while nobody is
// logged in.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"
#include "forms/ImageAnimator.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/statusbar.h"
#include "ui/main/FriendRows.h"
#include "ui/main/MessageRows.h"

#include <QPoint>
#include <functional>
#include <memory>

#include <string>

class QAction;
class QMenu;
class QPoint;
class QMenuBar;
class QTimer;

namespace cl {
class ZRichEdit;
class ArticleItem;
namespace TMain_Menu {
struct message_list_box;
}
}  // namespace cl

namespace cl::ui {

class GroupsTabView;
class UGroupsTabView;  // the User Groups tab
struct advert_panel;   // the advert banner's panel (ui/main/AdvertPanel.h)

class TMain_MenuForm : public TIForm {
    Q_OBJECT
public:
    TMain_MenuForm();
    ~TMain_MenuForm() override;

    // A new size is accepted (true), refused, or its height raised to 300.
    static bool CanResize(int prefs_assigning, int width, int& height);

    void ResizeFriends();
    void FileMenuItems();
    // The standard Edit, Windows and Help menus, broadcasting for those who
    // may, then the File menu.
    void DoMenuItems();
    // The help context of the tab in front (the Friends tab's when none is).
    int FindHelpContext() const;
    void ClearAll();
    // The login items shown: the two tell-me boxes.
    void ShowLoginItems();
    void log(const std::string& text);
    // The message header's arrow for the list's sort order.
    void CheckArrow();
    // Tabs, buttons and menu entries of the features in use.
    void CheckFeaturesVisible();
    // Shows a menu only while it has a visible entry that is not a separator.
    static void MenuCheckVis(QMenu* menu);
    // Every text in the user's language, the fonts, the feature columns,
    // and (unless captions_only) the layout again.
    void DoLang(bool captions_only);
    // A rebuild of the friend lists whose rows changed (or, update-only,
    // a repaint of the rows whose friend changed).
    void PutFriendsInListsFinal(bool update_only);
    // Repaints the rows whose last-online text counts, below the limit in seconds.
    void FriendRefresh(int seconds);
    // The same for the parties' states in the header lines of the preview
    // and of the open readers, and the status of open message windows.
    void UpdateMessageViewFiends(std::int64_t limit);

    IPanel *AdPanel, *MainPanel;
    IPageControl* Tabs;
    ITabSheet *FriendsTab = nullptr, *GroupsTab = nullptr, *MessagesTab = nullptr, *UserGroupsTab = nullptr;
    IButton *FindUserButton, *NewMessageButton, *AddFriendButton, *HotKeysButton, *FloatingWindowButton;
    ICheckBox* RecentCheckbox;
    QWidget* FriendsPanel = nullptr;
    IGroupBox *OnlinePanel, *OfflinePanel;
    ICheckBox *online_tellme, *offline_tellme;
    IListBox *online, *offline;
    IButton *FindGroupButton, *SearchGroupsButton, *RefreshGroupLisIButton, *CreateDiscussionButton,
        *CreateChatRoomButton;
    IButton *FindUGroupButton, *CreateUGroupButton, *RefreshUGroupButton;
    IButton* ReconnecIButton;
    // The Messages tab: view and user selectors, search, the column header,
    // the message list and the preview pane (header lines and text).
    IHeaderControl* MessageHeaderWidths;
    IComboBox *MessageListType = nullptr, *MessageListFrom = nullptr;
    IEdit* search_for = nullptr;
    IButton *SearchButton = nullptr, *AllButton = nullptr;
    IListBox *message_list = nullptr, *MessageHeaders = nullptr;
    ZRichEdit* message_data = nullptr;
    // No messages, no rows and an empty preview pane (creation and logout).
    void ClearMessages();
    // Fills or empties the preview pane for the focused row.
    void SelectMessage();
    // Fills a header list for the message and sizes it to its lines.
    void AddIMHeaderItems(IListBox* box, const message& m);
    void message_listClick();
    void message_listKeyPress(char& key);
    void message_listDblClick(const QPoint& at);
    // A published handler no control is bound to: it only logs.
    void MessagesPopupPopup();
    // Rewrites the From and To lines of a header list whose party's state
    // text changed, and repaints those whose state age is below the limit
    // (seconds; -1 repaints none).
    void MessageHeadersDrawCheck(const message& m, IListBox* box, std::int64_t limit);
    StatusBar* status;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Search, *CreateMenu, *MessagesMenu, *ViewMenu, *Windows1, *Help1;
    QAction *SearchGroupsMenu, *FindGroupMenu, *FindUserMenu;
    QAction* BroadcastNewMessage1 = nullptr;
    // "Logout" (Ctrl+L) and "Exit": the controller's Logout and Quit.
    QAction* ReconnectItem = nullptr;  // the File menu's own item while the connection is down
    std::string body;  // the login reply, kept for the readers still to come
    int PrefsAssigning = 0;
    bool Connected = false;
    // The docking page control for chat rooms and its splitter.
    IPageControl* DockPages = nullptr;
    TSplitter* DockSplitter = nullptr;
    // A chat room docked or undocked: its users and texts again, and its own
    // menu bar hidden while docked (this window's menus serve it).
    void FormDock(QWidget* form);
    void FormUnDock(QWidget* form);
    // The docked room in front lends its "Chat Room Options" menu to this
    // window's menu bar (after File and Edit); the others have it back.
    void DockMenuMerge(QWidget* form);
    void DockMenuUnMerge(QWidget* form);
    // Idle detection's timer, and the local preferences block.
    QTimer* IdleTimer = nullptr;
    local_prefs LocalPrefs, StoredPrefs;

    // ---- Friend list actions: keys, double clicks and the right-click menu of the rows.
    void onlineKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void offlineKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void onlineKeyPress(QObject* sender, char& key);
    void offlineKeyPress(QObject* sender, char& key);
    void onlineDblClick(QObject* sender);
    void offlineDblClick(QObject* sender);
    void onlineMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void offlineMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Routes a list's events to the handlers above; true when the list must not see it.
    bool FriendListEvent(QObject* watched, QEvent* e);
    QObject* FriendListFilter = nullptr;  // gone before the lists it watches
    // Ignore list and friend state notices: the row pictures, and the tell-me
    // boxes' click (also the confirm window's, after it changed them).
    std::vector<QPixmap> message_images;
    void offline_tellmeClick();
    // Adding and removing friends: the form's actions "Add Friend" and "Delete Friend" (bound to no control).
    QAction *AddFriendAction = nullptr, *DeleteFriendAction = nullptr;

    // The Messages tab's drawing and what arrival asks of the window.
    void MessageDrawHooksSet();
    void MessageDrawHooksClear();

    // ---- The preview pane and the readers' header lines: rebuilt, repainted,
    // the message shown again; the header pop-ups' commands.
    void ReDoMessageHeaders();
    void RepaintMessageHeaders();
    void ReFillMessageBody(const message& m);
    // The right button or a double click on a header line opens its pop-up.
    void MessageHeadersMouseDown(Qt::MouseButton button, int x, int y);
    // The messages pop-up menu (MivraMainMessagePopup.cpp).
    void message_listMouseDown(Qt::MouseButton button, int x, int y);
    void MessagesPopup(int x, int y);
    void AddFileToFolderMenuOptions(const ClickHandler& handler, bool as_submenu);
    void FileToFolder(MMenuItem* item);
    // The modify code of a folder item, or -1 (asks for a new folder's name).
    int FileToFolderDo(MMenuItem* item);
    void MessageHeadersDblClick();
    // The pop-up of a line of the preview's header list, for the selected message.
    void HeadersCheckPopup(int line, int x, int y);
    // Switches the list to the folder of the message popup_mid names.
    void ViewFolderClick();
    void ShowFullUserNameClick(MMenuItem* item);
    void SingleAttachmentPopup(const message& m, int index, const ClickHandler& handler, QWidget* window,
                               QWidget* control, int x, int y);
    void MessagesCheckBoxKeyPress(char& key);
    void MessagesCheckBoxClick();
    int popup_mid = 0;  // the message a header pop-up was opened for
    // ---- Saving messages as text (MivraMainSave.cpp): the current message,
    // nothing without one. The broadcast command (MivraMainMessages.cpp).
    void SaveMessageExecute();
    void MessageViewAsText();
    void PrintMessageExecute();
    // "Sa&ve Currently Listed Messages...": the listed rows into one text file.
    void SaveMessagesAsText();
    QAction *ResondUser = nullptr, *SelectGroup = nullptr;
    // "&Broadcast New Message...": the message window in broadcast mode.
    void BroadcastNewMessage1Click();
    // An accelerator key (Alt and a character) while the focus is in a
    // window docked into this one: true when it is dropped.
    bool DialogChar(const QKeyEvent& key);
    // ---- The Groups tab's header and list of subscriptions (GroupsTab.cpp).
    GroupsTabView* groups_view = nullptr;
    // ---- The advert banner (MivraMainAdvert.cpp): the panel's label and
    // image control, its splitter, the animator and the timers' tick.
    QLabel *ImageText = nullptr, *ad_image = nullptr;
    QFrame* AdSplitter = nullptr;
    std::unique_ptr<ImageAnimator> AdAnimator;
    void AdvertInit();
    void AdvertFree();
    void DoOneImage();
    // Centred in the panel, again whenever the window's width changes.
    void AdImagePlace();
    // The panel's parts for the shared banner steps (ui/main/AdvertPanel.h).
    advert_panel AdvertPanel();
    void AdSeenCheck();  // shown or activated: the advert counts as seen
    // ---- The User Groups tab's header and list (UGroupsTab.cpp).
    UGroupsTabView* ugroups_view = nullptr;
    // ---- The buttons' and menu entries' commands, the "Recently contacted
    // only" box and the advert picture's click (MivraMainCommands.cpp).
    void ConnectCommands();
    // ---- List captions and selectors (MivraMainCaptions.cpp): the folder
    // selector, the window's title, the selector row, search, Show All /
    // Top, the header's sorting and right-click options.
    IGroupBox* MessageListGroup = nullptr;
    IButton* DownloadOld = nullptr;  // its download is the old-messages code's
    ILabel* QuotaUsed = nullptr;     // filled by the quota display
    IPanel* SearchPanel = nullptr;
    IButton *TopButton = nullptr, *DeleteButton = nullptr;
    ILabel* SearchLabel = nullptr;
    bool folder_index_applied = false;  // the saved folder index, once per login
    void DoChooseFolderCaptions();
    void GetCaptions(bool message_captions);
    void FixMessageComboSizes();
    void SearchButtonClick();
    void search_forKeyPress(char& key);  // Return searches and is swallowed (key 0)
    void MessageSearch();
    bool ShowingAll();
    void AllButtonCheck();
    void AllButtonClick();
    void TopButtonClick();
    void MessageHeaderWidthsSectionClick(int section);
    void MessageHeaderWidthsSectionResize(int section);
    void MessageHeaderWidthsMouseDown(Qt::MouseButton button, int x, int y);
    void MessageListFromMouseDown(Qt::MouseButton button, int x, int y);
    void FriendsOnlyMessageListChanged(MMenuItem* item);
    // Active: the client is, and a docked window's page is the current one
    // of an active main window; any other window by its own state.
    static bool IsWindowActive(QWidget* form);
    void NewMessageButtonClick();
    void SendNewMessageMenuClick();
    // ---- Old messages, the quota label, the trash and the bulk deletions
    // (MivraMainOldMessages.cpp).
    void OldMessagesInit();
    void OldMessagesFree();
    void DownloadOldMouseDown();
    void DownloadOldClick();
    void DownloadOldClick2();
    void DownloadOldDo(bool matching_search);
    void DownloadOldDraw();  // the button as the state says
    void QuotaUsedDraw();    // text, visibility and colours of the label
    void PlaceQuotaUsed();
    void QuotaUsedClick();
    void DeleteButtonClick();
    void EmptyTrash1Click();
    void EmptyTrash();
    void DeleteFolderExecute();
    void Deleteallmessageattachmentsfromserver1Click();
    void Viewonlymessageswithattachments1Click();
    void DownloadAgainClick();
    void DoDownloadAgain();
    int deleting_folder_num = 0;  // the folder the delete request names
    // The bar between the list and the preview pane; a drag sizes the pane
    // (-1: two fifths of the room), each side at least 90 high.
    QWidget* MessagesSplitter = nullptr;
    int messages_pane_height = -1;
    void MessagesSplitterDrag(int dy);
    // The preview pane (the headers and the text under the bar) as the layout
    // places it; a height set (a drag, the saved one) is held to leave 90 each side.
    int MessagesPaneHeight() const;
    void SetMessagesPaneHeight(int height);
    void MessagesSplitterMoved();
    // ---- Files dropped from the shell (MivraMainDrops.cpp): on a friend, a
    // discussion group or a user group they open a window to it with the
    // files attached, elsewhere an empty message window. The point is in the
    // receiving window's coordinates.
    void WMDropFiles(const std::vector<std::string>& files, QPoint client_point);
    void HandleDropFiles(QWidget* window, const std::vector<std::string>& files, QPoint client_point);
    bool HandleDropFilesOnList(IListBox* list, QPoint screen_point, const std::vector<std::string>& files);
    // The quick message window's friend list, filled and drawn here; the
    // window attaches itself when made (either of the two may come first)
    // and detaches (nullptr) when freed.
    QWidget* tool_window = nullptr;
    IListBox* tool_list = nullptr;
    bool tool_window_expanded = false;
    void AttachToolList(QWidget* window, IListBox* list);
    // ---- The red icon shown while an item waits (MivraMainIcon.cpp): its
    // 20 x 20 panel at the main panel's top right, hidden at first.
    QWidget *MainIconPanel = nullptr, *MainIcon = nullptr;
    void BuildMainIcon();
    void MainIconSetVisible(bool on);
    void MainIconPlace();  // again whenever the window's width changes

protected:
    bool event(QEvent* e) override;  // dialog characters (MivraMainMessages.cpp)
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;  // drops (MivraMainDrops.cpp)
    void dropEvent(QDropEvent* e) override;

private:
    // The idle detector's and the preferences' hooks.
    void IdleHooksSet();
    void PrefsHooksSet();
    void PrefsHooksClear();
    FriendRowSources rows_;
    MessageRowSources message_rows_;
    bool created_ = false;  // the constructor has finished
    QAction* Action(const char* name) const;
    void PutFriendsInListsFinalOne(const std::vector<int>& indexes, std::vector<user>& entries, IListBox* list,
                                   bool update_only);
    void PutFriendsInOneList(const std::vector<int>& indexes, std::vector<user>& entries, IListBox* list);
    void BuildFriendsTab();
    // The Friends tab's buttons, its check box and the lists' top below
    // them, at the heights their fonts need.
    void LayoutFriendsRows();
    void BuildGroupTabs();
    void BuildMessagesTab();
    void MessagesTabFree();  // the model lets go of the tab's controls
    void LayoutMessagesTab();
    // The selector, search and column-header rows at the heights their
    // fonts need; the list's top below them.
    int FitMessagesRows();
    int message_list_top = 90;
    void SetPreviewText(const std::string& text);
    std::unique_ptr<TMain_Menu::message_list_box> message_list_port_;
    bool message_list_quiet_ = false;  // the model, not the user, changes the list
    QObject* message_list_filter_ = nullptr;
    void BuildMenus();
    void DockInit();
    void DockFree();  // withdraws the queued save
    void QueueDockSave();
    void SaveDockPrefsNow(int);
};

}  // namespace cl::ui

namespace cl {
namespace TMain_Menu {
// Opens the preferences at the encryption page; the window's result.
int ShowEncryptionPrefs();
// The pop-up of one line of a message's header list (preview pane or
// reader): From, Attachment, To, Folder and Security lines have one.
void IMHeadersCheckPopup(StatusBar* bar, IListBox* headers, const message& m, int line, int x, int y,
                         const ClickHandler& attachment_handler, QWidget* window);
// The Security pop-up's commands, on the message of popup_mid (nothing when it is gone).
void ViewCertificate();
void SaveAsValidCertificate();
void DownloadCertificate();
void DontExpectCertificate();
void ExpectSignature();
void DecryptMessageNow();
}  // namespace TMain_Menu
// The one main window, made on first use; none after FreeMain_Menu.
ui::TMain_MenuForm* Main_Menu();
void FreeMain_Menu();
// Whether it is made (saves at the session's end make none).
bool Main_MenuExists();
// The answers of readers and request dialogs: a line of the main window's log, none when it is not made.
void MainMenuLog(const std::string& text);
}  // namespace cl

// ---- Saving messages as text and wrapped notices (MivraMainSave.cpp).
namespace cl::TMain_Menu {
// Asks for the file ("message.txt") and writes the message's text form; a
// file that cannot be written is told as "Can't save to %s".
void MessageSave(message m, QWidget* owner);
// The file writer MessageSave uses (the file layer's SaveFile); tests put in a failing one.
std::function<bool(const std::string& path, const std::string& text)>& MessageSaveWriter();
// The text wrapped to 400 pixels in the question box's font, queued as a notice with "&OK".
void AddOKMessageWrapped(const std::string& text);
}  // namespace cl::TMain_Menu

// ---- Replies and moderation started from the Messages tab (MivraMainReplies.cpp).
namespace cl::TMain {
// A reply window as the reply rules plan it; nothing opens when they refuse.
void ReplyMessage(const message& m, bool all);
void ReplyMessageUGroup(const message& m, bool all);
// A stored draft in a message window, or in the compose window when it is
// addressed to a discussion group.
void OpenDraftMessage(const message& draft);
// A message window to the article's author answering the article; nothing
// until its text is downloaded.
void GroupMessageReplyToSender(const ArticleItem& article);
}  // namespace cl::TMain
namespace cl::TMain_Menu {
// On the focused message; nothing without one.
void ReplyMessageExecute();
void ReplyMessageAllExecute();
void ReplyMessageUGroupExecute();
void ReplyMessageUGroupAllExecute();
void ReplyMessageGroupExecute();
void ReplyMessageGroupAcceptExecute();
void ReplyMessageGroupDeleteExecute();
void ReplyMessageGroup(const message& m);
void ReplyMessageGroupAccept(const message& m);
void ReplyMessageGroupDelete(const message& m);
void ReplyMessageGroupModerate(const message& m, bool accept);
void ReplyMessageGroupAcceptCallback(void* context, const std::string& header, const std::string& body);
void ReplyMessageGroupDeleteCallback(void* context, const std::string& header, const std::string& body);
}  // namespace cl::TMain_Menu

// ---- Files waiting for the next compose window, which attaches the first
// to its new article (MivraMainDrops.cpp).
namespace cl::TMain_Menu {
std::vector<std::string>& ComposeAttachments();
}  // namespace cl::TMain_Menu

// ---- Responding to the focused and selected message, and the action
// "Select Group" that only logs (MivraMainRespond.cpp).
namespace cl::TMain_Menu {
void ResondUserExecute();
void SelectGroupExecute();
}  // namespace cl::TMain_Menu

// ---- The main window's commands (MivraMainCommands.cpp).
namespace cl::TMain_Menu {
// Logged, a fresh connection for the next request, then the reconnect.
void ReconnecIButtonClick();
// The subscribed groups and user groups again from the main server.
void RefreshGroupLisIButtonClick();
// The user search window listing online users.
void WhoisOnlineMenuClick();
// The create windows for a new chat room or discussion group; the
// quick-message window's showing, noted as "TDToolWindow::FlipShow".
void CreateChatRoomActionExecute();
void CreateDiscussionActionExecute();
void ToolWindowFlipShow();
void ToolWindowMakeVisible();
}  // namespace cl::TMain_Menu

// ---- Reminders of a message from the Messages tab and the reader
// (MivraMainReminders.cpp).
namespace cl {
class MMenuItem;
class StatusBar;
}  // namespace cl
namespace cl::TMain_Menu {
using ReminderCallbackFn = void (*)(void* context, const std::string& header, const std::string& body);
// The reminder entries of the message at the index (none below 0) added to
// the pop-up being built; every entry that acts runs the handler.
void AddPopupReminderOptions(int index, bool as_submenu, const std::function<void(MMenuItem*)>& handler);
// The entry's delay (remind_in without an entry): -1 asks for a typed one.
void DoReminder(MMenuItem* sender, int mid, StatusBar* bar, ReminderCallbackFn callback, void* context);
// Sends cmd_remind_msg; 0 cancels.
void DoReminderNow(long long minutes, int mid, StatusBar* bar, ReminderCallbackFn callback, void* context);
// The reminder box's answer, and the one for a delay it cannot read.
void DoReminderCustomCallback(const std::string& text);
void ReminderBadCallback();
// The Messages tab's handler and its reply callback (the tab's status bar).
void ReminderDo(MMenuItem* sender);
void ReminderCallback(void* context, const std::string& header, const std::string& body);
// "Reminder to Self": a message window to the user with the hint selected.
void CreateReminderToSelf();
}  // namespace cl::TMain_Menu
