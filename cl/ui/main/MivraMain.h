// The controller TMain: the hidden form that every window reaches the main
// server through, that opens, registers and places the windows, acts on all
// of them at once, and receives the server's pushed events for them. One
// lives from the form-creation sequence (right after the login window) to
// the end of the program; Main() finds it. Its values that need no widget
// are the core's (core/controller.h).
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/controller.h"
#include "core/proxy.h"
#include "core/records.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "net/MivraConsManager.h"
#include "net/controller_events.h"
#include "net/loop.h"
#include "ui/common/ClientContext.h"
#include "ui/common/MivraConfirm.h"
#include "ui/common/StatusForm.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The chat-room window (ui/groups/MivraChatExample.h).
namespace cl {
class TChatExample;
}

class QMenu;

namespace cl::ui {

// The kinds of registered windows (the opener sets one right after opening).
enum : int {
    kWindowOther = 0,
    kWindowChat = 1,
    kWindowDiscussion = 2,
    kWindowTalk = 3,
    kWindowDataView = 4,
    kWindowArticle = 5,
    kWindowCompose = 6,
    kWindowGroupEditor = 7,
    kWindowGroupMembers = 8,
    kWindowMessage = 10,
    kWindowProgress = 11,
    kWindowUGroupEditor = 12,
    kWindowFriendEditor = 13,
    kWindowFullTextSearch = 14,
};

// One registered window. The registry does not own the form.
struct window {
    TForm* form = nullptr;
    int wind_type = kWindowOther;
    bool was_active = true;
    int activation = 1;                       // order of last activation
    std::function<void()> previous_activate;  // the form's own, given back at closing
    std::function<void(bool&)> previous_close_query;  // the form's own close query, asked at closing
    std::function<void(char&)> previous_key;          // the form's own key handler
    bool own_close = false;                           // the registry left its close query alone
};

struct OpenWindowParameters {
    bool show_while_modal = false;  // shown at once but disabled while a modal dialog is up
    bool spare = true;              // only logged
    bool focus = true;              // brought to the front, else top-most without activation
    bool own_close = false;         // the form keeps its own close handling
    bool register_only = false;
    int width = 0, height = 0, left = 0, top = 0;
    int state = 0;  // 0 normal, 1 minimised, 2 maximised
};
OpenWindowParameters DefaultOpenWindowParameters();
// The parameters with a saved placement's size, place and state (the main
// window opens at its own by default, the others where their opener says).
OpenWindowParameters Placed(OpenWindowParameters p, const window_placement& w);

// What the application's message hook sees: the message, its window and parameters.
struct AppMessageRecord {
    int message = 0;
    std::uint64_t window = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
};
constexpr int kWmTimer = 0x113, kWmSysCommand = 0x112, kWmDropFiles = 0x233, kDialogCharMessage = 0xB006;
constexpr int kScMinimize = 0xF020;

class TMainForm : public TIForm, public ControllerEvents {
    Q_OBJECT
public:
    explicit TMainForm(ClientContext& context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Controls: the form doubles as a plain message box.
    IMemo* Memo1;
    IPanel* Panel1;
    IButton* button;

    // ---- Fields.
    std::unique_ptr<MivraConsManager> cons;  // from SetMivraHost to the end of a logout
    std::vector<ui::window> windows;             // the registry
    std::vector<TForm*> waiting_to_be_showed;
    QPointer<QWidget> current_page;  // the login window until the first registration
    int next_activation = 1;
    bool application_active = false;
    bool refocus = false;
    QTimer* close_timer = nullptr;  // 1 ms, stopped
    QTimer* focus_timer = nullptr;  // 3000 ms, stopped
    // The main window (made by the login's success) and its saved placement.
    QPointer<TForm> main_menu;
    window_placement main_placement;
    // The talk-request status boxes waiting for their reply; each is owned here.
    std::vector<std::unique_ptr<TKSStatus>> status_boxes;

    void FormCreate();
    void log(const std::string& text);

    // ---- Requests, always to the main server.
    void Get(const std::string& args, StatusBar* bar, RequestCallback callback);
    void Get2(const std::string& args, StatusBar* bar, StatusCallback callback);
    void Post(const std::string& args, StatusBar* bar, RequestCallback callback);
    void GetData(const std::string& args, StatusBar* bar, RequestCallback callback);
    int GetMainHid() const;  // -1 without a connection manager
    // Every window's status bar: two owner-drawn halves, tag -1, no grip.
    void RegisterStatus(IStatusBar* bar);
    void StatusResize(IStatusBar* bar);

    // ---- The window registry.
    int OpenWindow(TForm* form);
    int OpenWindow(TForm* form, int width, int height, int left, int top, int state);
    int OpenWindow(TForm* form, bool show_while_modal, bool spare);
    int OpenWindow(TForm* form, bool show_while_modal, bool spare, int width, int height, int left, int top,
                   int state);
    int OpenWindow(TForm* form, bool show_while_modal, bool spare, bool focus, bool own_close);
    int OpenWindow(TForm* form, const OpenWindowParameters& p);
    void WindowSizeAndStateInit(QWidget* form, int width, int height, int left, int top, int state);
    QWidget* GetCurrentPage();
    void SetCurrentPage(QWidget* form);
    void SetActivePage(TForm* form, bool show_disabled = false, bool use_show = true);
    void ShowPage(QWidget* form);
    void FocusCurrentPage();
    void TopMostCurrentPage();
    void SetCurrentCentre();
    void GetCurrentCentre();
    int WindowIndex(int type, int hid, int id) const;
    QWidget* FormFromHandle(std::uint64_t handle);
    // The record of the form, -1 when it is not registered (the last one counts).
    int RegistryIndex(const QWidget* form) const;

    // ---- Application-wide window state.
    void OnCloseWindow(QObject* sender, bool& can_close);
    void MinimizeAllWindows();
    void EnableAll(bool enable);
    bool CloseAllWindows(int rules);
    void ClearAll();
    void TaskBarPrefChanged(QWidget* main, bool on);
    void StayOnTopPrefChanged(QWidget* form, bool on);
    void UpdateStayOnTopPref(QWidget* form, bool on);
    void ProcessTaskBarIconMessage(const AppMessageRecord& m);
    void ProcessStayOnTopMessage(const AppMessageRecord& m);
    void AppMessage(const AppMessageRecord& m, bool& handled);
    void SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                      const connection_settings& settings);
    std::string GetMainHostPort() const;
    void GetRealLocation(QWidget* control, int& x, int& y);
    bool IsAdmin() const;
    void SetupCheck();
    bool DoGetMenuItems(QMenu* item) const;
    // The last application message, for the exception report.
    AppMessageRecord last_app_message;

    // ---- Server events.
    void LoginAndListen(const std::string& user_name, const std::string& password, int state, int reject,
                        StatusBar* bar);
    void Listen(StatusBar* bar);
    void GroupListen(int hid, int gid, StatusBar* bar);
    void RefreshGroupNow(int hid, int gid);
    void RefreshTalkNow(int hid, int tid);
    int NewChatItem(int hid, int gid, const std::string& msg_info, const std::string& msg_from,
                    const std::string& text) override;
    void ChatUserIdle(int hid, int gid, const std::string& user_text, int idle) override;
    void ChatUserPresent(int hid, int gid, const std::string& user_text, bool entered) override;
    void GroupChangeCallback(int hid, int gid, int code, const std::string& text) override;
    void TalkDataCallback(int hid, int tid, int line, int type, const std::string& text);
    void TalkCallback(const user& from, int tid);
    int MessageCallback(message m);
    void FriendCallback(const user& u, int online);
    void ListenFailureCallback(bool special, const std::string& text);
    // The deferred-call entry: the host id in its one-integer block, freed here.
    static void ReconnectOnP(void* self, std::int32_t* hid);
    void ReconnectOn(int hid);
    // A private talk with the user: the request, its reply, a cancelled box.
    void NewTalk(const user& u);
    void NewTalkCallback(StatusBar* bar, const std::string& header, const std::string& body);
    static void NewTalkCallbackFn(void* self, StatusBar* bar, const std::string& header, const std::string& body);
    void DeleteStatusWindow(TForm* box);
    // The deferred freeing of a status box by its serial: one already gone is not looked for.
    void DeleteStatusBox(int serial);

    // The connection manager's callbacks, bound to a controller.
    static void TalkCallbackFn(void* self, user from, int tid);
    static int MessageCallbackFn(void* self, message m);
    static void FriendCallbackFn(void* self, user u, int online);
    static void ListenFailureCallbackFn(void* self, bool special, const std::string& text);
    static void TalkDataCallbackFn(void* self, int hid, int tid, int line, int type, const std::string& text);

    // ---- Activation, focus and the modal state.
    QPointer<QWidget> modal_dialog;  // the dialog while the modal state lasts
    QPointer<QWidget> modal_owner;   // the current page when it began
    void OnWindowActivate(TForm* form);
    void CallOldActivateForForm(QWidget* form);
    void OnWindowKeyDown(QWidget* sender, int& key);
    void EscPressed(QWidget* form);
    bool ModalCheck();
    void FocusModalWindow();
    void ApplicationActivate();
    void ApplicationDeActivate();
    void ApplicationShortCut(int key, bool& handled);
    void ApplicationIdle();
    void ApplicationMinimize();
    void ApplicationRestore();
    void FocusTimerCall();
    void SetReFocus(bool on);
    void PreHideCheck(QWidget* form);
    void FocusNoWindowAfterNextHide();
    void HidingMainMenu();
    void ShowingModal4(bool on, bool show_next, bool delay, QWidget* dialog, QWidget* owner);
    void ShowingModal3(bool on, bool show_next, bool delay, QWidget* dialog);
    void ShowingModal(bool on, bool show_next, QWidget* dialog);
    void ShowingModal(bool on, QWidget* dialog);
    void DoneShowingModalButDontShowMore();
    void ShowWaiting();

    // ---- Closing windows. CloseWindow2 is false when the window refused,
    // was not registered or vanished; a forced close asks nothing.
    bool CloseWindow(QWidget* form);
    bool CloseWindow2(QWidget* form, bool forced);
    void CloseWindowSoon(TForm* form);
    void WindowCloseTimerCall();
    void DeleteSoon(QObject* object);
    static void DeleteMethod(QObject* object);
    bool CloseArticleWindows(int hid, int gid);
    bool CloseArticleCompositions(int hid, int gid);
    bool CloseDataViews(int hid, int gid);
    void ShowTranscriptSaveMessage(QWidget* form, bool chat_room);
    std::vector<QPointer<TForm>> close_soon;

    // ---- Must-do requests: sent one at a time, in order, until the server takes each.
    std::vector<std::string> must_do;  // argument strings, oldest first
    bool must_do_busy = false;
    void MustDoCommand(const std::string& args);
    void MustDoIn(int seconds);
    static void MustDoCommandTime(void* self);
    void MustDoCommandCallback(const std::string& header, const std::string& body);
    // Logout, quit and shutdown: sends what is queued and calls then once,
    // when the queue is empty, at a transport failure or after limit_ms.
    void MustDoFlush(std::function<void()> then, int limit_ms = 3000);
    void LangFixWindows();
    // The fixed-width choice of the text kind re-applied to its views in
    // every registered window and the main window (tag 0: nothing, -1: every kind).
    void FixedWidthFontChangeCheck(int tag);
    void TagComponentCheck(QWidget* form, int tag);

    // ---- Message and talk window openers.
    TUser_Action* OpenUserWindowWithMessage(const user& u, const message& m, bool delete_original, bool forward,
                                            int to_filter, const std::vector<user>& recipients, bool show_details,
                                            bool chat_mode = false);
    TUser_Action* OpenUserWindow(const user& u, bool check_chat_mode);
    TUser_Action* OpenUserChatWindow(const user& u);
    TUser_Action* OpenUserDetailsWindow(const user& u);
    TUser_Action* OpenMultiUserMessageWindow(const user& u, const std::vector<user>& recipients);
    TUser_Action* OpenUserWindowWithText(const user& u, const std::string& text);
    TUser_Action* OpenBlankUserWindow();
    void UserWindowSendFiles(const std::vector<std::string>& files);
    TUser_Action* OpenUGroupWindow(int hid, int ugid, const std::string& name);
    void NewBroadcast();
    bool ChatModeForUser(const user& u) const;
    int GetDefaultFilterIndex() const;
    void NewTalkWindow(int hid, int tid, const user& u);
    void TalkListen(int hid, int tid, int n);

    // ---- Quit and logout.
    void Quit();
    bool CanShutdown();
    void Logout();
    void LogoutAsk();
    void LogoutNow();
    // True when the logout has started, false when a window refused to close.
    bool Logout2(bool forced);
    void FinishLogout();
    void FinishLogout2();
    void FinishQuit();
    void FinishQuit2();
    void QuitSoon(int);
    // The longest wait for the must-do requests and for the desktop's logout answer.
    int must_do_limit_ms = 3000;
    int shutdown_answer_ms = 1000;

    // ---- The File and Windows menus' commands (MivraMainMenus.cpp),
    // installed as the menus' hooks while the controller lives.
    void InstallWindowMenus();
    void CloseWindowClick();
    void RestoreNow(int);
    void WinItemClickDo(int index);
    void ReActivateCurrentWindow();

    // A window an opener made without a parent, freed with the controller
    // (before the controller's own members go).
    // Freed with the controller unless gone before; the gone ones are dropped.
    void AdoptWindow(QWidget* w) {
        std::erase_if(owned_windows_, [](const QPointer<QWidget>& p) { return p.isNull(); });
        owned_windows_.push_back(w);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    void MustDoFlushStep();
    std::function<void()> flush_then_;
    std::vector<QPointer<QWidget>> owned_windows_;  // made by the openers, freed with the controller
    std::unique_ptr<net::LoopTimer> flush_timer_;
    ui::window* RecordOf(const QWidget* form);
    // A registered form freed without closing leaves no record behind.
    void Forget(QObject* form);
    ClientContext& context_;
    int lang_window_ = -1;  // LangFixWindows in the language change
    QPoint centre_;  // SetCurrentCentre's point
};

// The controller of this run, null before it is made and after it is freed.
TMainForm* Main();
// The controller's plain message box on a form: a read-only memo with a
// vertical scroll bar above a panel with one button whose result is OK.
void BuildMessageBox(TIForm* form, IMemo*& memo, IPanel*& panel, IButton*& button);
// A request that no manager can send: its callback gets an empty header on the next loop turn.
void FailSoon(RequestCallback callback);
void FailSoon(StatusCallback callback, StatusBar* bar);
// The chat-room window of the group, or none.
TChatExample* FindChat(int hid, int gid);
// Every open chat-room window, in registry order (the advert banner's).
std::vector<TChatExample*> ChatWindows();
// A chat item of the room's items reply or live event: its info fields, its
// sender and its text (the first field of the text).
message ChatItemFromEvent(const std::string& msg_info, const std::string& msg_from, const std::string& text);

}  // namespace cl::ui

// ---- The controller's entry points by their names, for code that does not
// hold the controller: each goes to Main() (and does nothing without one;
// a request then fails as one does, with an empty header).
// ---- Controller services: the discussion window of a group refreshed or
// told that an edited article's text is stale, live listening, cancelling
// requests, the to-do list and the tips.
namespace cl::TMain {
// The Edit menu's hooks, set while the controller lives; an administrator's
// new account (the account-setup request and its reply); the server
// administration window.
void InstallEditMenu();
void CreateNewUser();
void MivraMainConfig();
// The full-text search window for the group text (empty: all groups), new or
// the one already open for it; the words, when given, go into its search box.
void FTSWindow(const std::string& group, const std::string& words);
// A search window's preferences saved at its closing (false for other forms),
// and its language applied again (nothing for other forms).
bool FTSSavePrefs(QWidget* form);
void FTSDoLang(QWidget* form);
// When the group's window is open: its new articles are fetched.
void GroupRefresh(int hid, int gid);
// When the group's window is open: the article's text is fetched anew when next shown.
void GroupClearCachedArticleContent(int hid, int gid, int article);
// Whether the connection manager can listen on the host (the main host without one); false without a manager.
bool CanListen(int hid);
bool CanListen();
// The requests whose status the window shows are withdrawn (nothing without a manager).
void CancelStatusWithParent(const void* window, bool notify);
// The own to-do window and the tips window, made when first shown; another
// user's to-do list (the own one opens the window) fetched into a data viewer.
void ShowToDo();
void ShowTips();
void ViewToDo(StatusBar* bar, int hid, int uid);
// The registry's close of a to-do or tips window (true when the form is one):
// the to-do window's placement is saved and, unless forced, it may refuse
// (may_close false); the tips window stores its position.
bool ToDoTipsClosing(QWidget* form, bool forced, bool& may_close);
// The discussion window's opener (one per group and host), and the two
// calls the registry makes of such a window: its group, its layout saved at
// closing, and the language applied again (nothing for other windows).
void ShowDiscussionWindow(const group& g);
bool DiscussionWindowIs(const QWidget* form, int hid, int gid);
void DiscussionSavePrefs(QWidget* form);
void DiscussionDoLang(QWidget* form);
}  // namespace cl::TMain

namespace cl::TMain {
// The minimised windows restored and the current window activated again.
void RestoreApplication();
void Get(const std::string& args, StatusBar* bar, RequestFn callback, void* context);
void Get2(const std::string& args, StatusBar* bar, StatusFn callback, void* context);
void Post(const std::string& args, StatusBar* bar, RequestFn callback, void* context);
void GetData(const std::string& path, StatusBar* bar, RequestFn callback, void* context);
// Raw data from the main server with progress reports.
void GetDataWithUpdate(const std::string& path, StatusBar* bar, RequestFn callback, ProgressFn progress, void* context);
// The main server is reached over TLS (its certificate verified or pinned by the user).
bool MainServerSecure();
void LoginAndListen(const std::string& user_name, const std::string& password, int state, int reject,
                    StatusBar* bar);
void Listen(StatusBar* bar);
// Only the client's own status bars (IStatusBar) are taken.
void RegisterStatus(StatusBar* bar);
// Forms of the client (TForm) only; -1 for any other widget.
int OpenWindow(QWidget* form);
void WindowSizeAndStateInit(QWidget* form, const window_placement& placement);
void SetActivePage(QWidget* form);
QWidget* GetCurrentPage();
int GetMainHid();
// The main server's host and port; "" without a manager.
std::string GetMainHostPort();
// The main window (the login's success makes it) and its saved placement.
void SetMainWindow(QWidget* form, const window_placement& placement);
QWidget* MainWindow();
// Quit, logout and the desktop's shutdown check (true without a controller).
void Quit();
void Logout();
bool CanShutdown();
// Closing and the must-do queue (nothing without a controller; the flush then calls then at once).
bool CloseWindow(QWidget* form);
bool CloseWindow2(QWidget* form, bool forced);
void CloseWindowSoon(QWidget* form);
void MustDoCommand(const std::string& args);
void MustDoFlush(std::function<void()> then);
void PreHideCheck(QWidget* form);
void FocusModalWindow();
void EscPressed(QWidget* form);
void ShowingModal(bool on, QWidget* dialog);
void ApplicationIdle();
// ---- Sounds (the user's local sound choices). The file plays without
// waiting; an empty name, or a file that cannot be played, beeps.
void MyPlaySound(const std::string& file);
// The chosen sound file, or the beep when the user asked for the beep instead.
void MyBeep();
// MyBeep when sounds are on; not for an idle user unless forced or sounds
// repeat when idle.
void TryPlaySound(bool forced);
void FixedWidthFontChangeCheck(int tag);

// ---- The shared question box. Answers: 1 OK, 2 Cancel. While a modal
// dialog shows, a question is answered 2 without being shown (ShowOKCancel 0).
// Tests answer through the modal hook: kind "question", the title and the
// text; result 1 gives the answer 1, anything else 2; text "ticked" ticks
// the check box, and for a prompt the text is what was typed.
int ShowConfirm(QWidget* owner, const std::string& text, const std::string& first, const std::string& second);
int ShowConfirm(QWidget* owner, const std::string& text, const std::string& first, const std::string& second,
                const std::string& check_text, bool* check, bool invert);
int ShowConfirm(QWidget* owner);  // "Changes have not been saved": 1 close without saving
// ShowConfirm with the caller's title (the second start's question).
int ConfirmTitled(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                  const std::string& second, const std::string& check_text, bool* check, bool invert);
int ShowConfirmRadio(QWidget* owner, const std::string& text, const std::string& first, const std::string& second,
                     const std::string& radio1, const std::string& radio2, const std::string& radio3, int* radio);
int ShowOKCancel(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                 const std::string& second);
void ModalOKDialog(QWidget* owner, const std::string& title, const std::string& text);
int ModalDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                const std::string& second, bool picture);
int ModalDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                const std::string& second, bool second_check, int kind, bool picture);
// A notice asked at once (before login): ModalDialog with the question's
// own results, 2 for the first button, the close box and a session end, 1
// for the second, whatever the box's last question set.
int NoticeDialog(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                 const std::string& second, bool second_check, int kind, bool focus_first,
                 bool trust_question = false);
bool ModalTextPrompt(bool password, std::string& value, QWidget* owner, const std::string& title,
                     const std::string& text, const std::string& first, const std::string& second,
                     const std::string& check_text, bool* check, bool check_invert, const std::string& check2_text,
                     bool* check2, bool check2_invert);
void OkWindow(const std::string& title, const std::string& text);
void OkWindow2(QWidget* owner, const std::string& title, const std::string& text);
void ComboWindow(QWidget* owner, const std::string& title, const std::string& text,
                 const std::vector<std::string>& values, std::function<void(int, const std::string&)> callback,
                 int value);
void OkWindowCallback(int result);
void ComboCallback(int result);
void FormatConfirmWindow(QWidget* owner, const std::string& title, const std::string& text, const std::string& first,
                         const std::string& second, bool second_check, int kind, bool picture);
void FormatConfirmWindow2(TConfirm* box, QWidget* owner, const std::string& title,
                          const std::vector<std::string>& lines, const std::string& first, const std::string& second,
                          bool second_check, int kind, bool picture, const std::vector<std::string>& values);
int ShowModalDialog(QWidget* owner);
std::string ConfirmWrapMessageToWidth(const std::string& text, int width);
void DoneShowingModalButDontShowMore();
void ShowWaiting();
// ---- The display of waiting notices: the head of queue 1 or 2 in the
// question box without a modal loop; its answer goes to the queue.
void ConfirmSetCheckboxValues(ok_message_type notice);
void ShowNotice(const ok_message_type& notice, int queue, bool focus_it);
void HideNotice();
}  // namespace cl::TMain

namespace cl {
// A box with one "&OK" button and no title.
void TellUser(QWidget* owner, const std::string& text);
}  // namespace cl
