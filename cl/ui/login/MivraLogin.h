// The login window TLogin: the first form made and the application's hidden
// shell for the whole run. It is the core's login record (TLogin::Members,
// core/login_state.h) while it exists, where the account list, the reply
// reader and the connection manager read and write; the window shows the
// record's control values and takes the user's edits back into it.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "forms/linkview.h"
#include "forms/window_kit.h"
#include "core/login_state.h"
#include "core/login_switch.h"
#include "net/MivraConsManager.h"
#include "ui/common/ClientContext.h"

#include <QMenuBar>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cl::ui {

class TLoginForm : public TIForm, public TLogin::Members {
    Q_OBJECT
public:
    explicit TLoginForm(ClientContext& context, QWidget* parent = nullptr);
    ~TLoginForm() override;

    // ---- Controls, by their names in the form.
    IStatusBar* status;
    IPanel *Panel1, *LoginButtonPanel, *ButtonsPanel;
    IGroupBox *UserBox, *PassBox, *LangBox;
    IComboBox* c_username;
    IEdit* t_password;
    IComboBox* LangCombo;
    IButton *LoginButton, *ConfigureButton, *UpgradeButton, *CreateButton, *GuesIButton;
    ICheckBox* SavePassword = nullptr;
    ILabel* FixedWidthFont;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Help1;
    QAction *ConfigureMenu, *Exit1;
    // The text pop-up menu of every text field and rich text view.
    QMenu* RichPop;
    QAction *PopupCopyLink, *PopupLinkNewWindow, *PopupLinkExistingWindow, *PopupUndo, *PopupCut, *PopupCopy,
        *PopupPaste, *PopupDelete, *PopupSelectAll, *PopupFindText, *ChangeFontMenu, *FixedWidthFontMenu,
        *BackgroundImageMenu, *TextBackgroundImageMenu;

    // Enables or disables the login controls and the Configure menu item together.
    void EnableAll(bool enable);
    // Form events.
    void FormCreate();
    void FormActivate();
    bool DoFocus();
    void FormKeyPress(char& key);
    void ConfigureButtonClick();
    void ClearAll();
    void log(const std::string& text);
    // The single-instance lock; true when this process holds it now.
    bool TryGetMutex();
    // The desktop asks to end the session: true when the client may end.
    bool WMQueryEndSession();
    // The desktop's end of the session (SIGTERM): EndSessionNow runs when
    // WMQueryEndSession allows it. One refused while a question shows is
    // held (session_end_held) and asked again once the question has gone.
    void SessionEnd();
    std::function<void()> EndSessionNow;
    bool session_end_held = false;
    // The name of the marker that lets a second instance start without asking.
    static std::string InstanceFileName();
    // ---- Server check.
    void ServerCheck();
    void ServerCheckSoon();
    static void ServerCheckSoon2(void* login);
    static void ServerCheckCallback(void* login, const std::string& header, const std::string& body);
    void CancelServerCheck();
    void BrandImageLoad();
    static void GotBrandImage(void* login, const std::string& header, const std::string& body);
    void CreateButtonClick();
    static void DoNewCallback(void* login, const std::string& header, const std::string& body);
    // ---- Self-upgrade (MivraLoginUpgrade.cpp).
    // A pending question is queued, a pending request started.
    void NewVersionCheck();
    // "Upgrade Now?" with the server's message; Yes starts the upgrade.
    void AskUpgradeNow(int = 0);
    void TrayLoggedOutUpgrade();
    // The package's download from the main server; one at a time.
    void UpgradeNow();
    static void UpgradeUpdate(void* login, int kind, int done, int total, const char* data, int length);
    static void UpgradeCallback(void* login, const std::string& header, const std::string& body);
    // The notice's showing of the window.
    void ShowForUpgrade();

    // ---- Login sequence.
    void StartupStuff();
    bool login(int guest = 0);
    void LoginButtonClick();
    void GuesIButtonClick();
    void Exit1Click();
    static void LoginFailure(void* login, const std::string& text);
    static void LoginRetry(void* login, std::int32_t* key);
    void CancelBackgroundOrInProgressLogin();
    std::string NonSecureHostPort();
    void NonSSLConnectionOK();
    static void NonSSLConnectionOK2(void* login, std::int32_t* key);
    void RecordThisUserAndPassword();
    // ---- End of a logout (MivraLoginLogout.cpp).
    // The user name and password as they were before the login.
    void RestoreLastUserAndPassword();
    // The window takes the logged-out state: the password goes unless kept,
    // controls enabled, titles reset.
    void LogoutDone();
    // A pending account switch puts the chosen account in; a pending relogin starts.
    void FinishedLogout();
    // The window's close: the shown user's choices recorded, the tray icon
    // removed, the shared forms destroyed.
    void FormClose();
    // ---- Account switching from the tray.
    // The "Switch Account" group (no items: not offered) for the tray menu's layout option.
    TLogin::SwitchMenu AddTraySwitchAccountItems(int layout);
    // An item of the group, by its tag: that account becomes the switch
    // target and the current user is logged out; a tag out of range does nothing.
    void TraySwitchAccount(int tag);
    // The switch target and whether a switch waits for the logout's end.
    static saved_user switch_target;
    static bool switch_pending;
    // Set while Login is pressed with Shift held: no reject time is asked.
    static bool NoAlternateFallback;

    // ---- Login success and restoring.
    static void LoginSuccess(void* login, const std::string& header, const std::string& body);
    void SetApplicationUser(const std::string& display);
    void SetApplicationTitle(const std::string& text);
    void SetApplicationTitle2(const std::string& text);
    void RestoreWindow(QWidget* form);
    void RestoreAndShowSoon();
    bool RestoreAndShow();
    bool RestoreAndShow2();
    bool RestoreAndShow3(bool open_new_message);
    bool ShowWaitingMessage(bool open_new_message);
    // The queued form of the tray's open command (ui/tray/TrayCommands.h).
    void TrayOpen(int);

    // ---- Languages.
    // Brings the language box in line with Languages.
    void CheckLanguageList();
    std::string LangComboValue();
    void LangComboChange();
    void SetLanguage(const std::string& language);
    void DownloadLanguage(const std::string& language, int version);
    static void DownloadLanguageCallback(void* login, StatusBar* bar, const std::string& header,
                                         const std::string& body);
    // The record into the controls, the controls into the record.
    void ShowFields();
    void TakeFields();
    // The texts, fonts and captions in the chosen language.
    void DoLang();
    // The title and upgrade caption (nothing while phrases are collected),
    // the buttons laid out left to right.
    void CreateCaptions();
    void ShowCaptions();

    // ---- The tray sound's repeats (MivraLoginStatus.cpp): the timer is
    // made stopped at 2000 ms; the tray state starts and stops it.
    std::unique_ptr<net::LoopTimer> TraySoundTimer;
    // One repeat: once the short repeats have run out, the timer moves to
    // the long interval.
    void TraySoundTimerCall();
    // ---- RichPop's actions, Upgrade and Save Password (MivraLoginPopup.cpp).
    void RichPopCaptions();
    // A rich text view's menu: RichPop, with this window's actions as the view's callbacks.
    void RichEditSetup(ZRichEdit* view);
    // An edit's or memo's menu: RichPop at the pointer, bound to that field.
    void MemoPopupSetup(QWidget* field);
    void MemoPopup(QWidget* field, const QPoint& at);
    // The field of the menu's latest opening; the edit commands act on it.
    QPointer<QWidget> PopupEdit;
    void MemoUndo();
    void MemoCut();
    void MemoCopy();
    void MemoPaste();
    void MemoDelete();
    void MemoSelectAll();
    void MemoFind();
    // By the field's tag (1 messages, 2 discussions, 3 attachments) the
    // fixed-width choice flips; any tag sends the choices and applies them.
    void MemoFixedWidthFont();
    // ---- Filling text views (MivraLoginText.cpp); none changes a view
    // while phrases are collected. Links found and coloured with use_color.
    // The whole text, with RichPop and this window's ten callbacks.
    void ZRichEditSetText(ZRichEdit* view, const std::string& text);
    void ZRichEditAppendText(ZRichEdit* view, const std::string& text);
    void ZRichEditReplaceTextFrom(ZRichEdit* view, int position, const std::string& text);
    // A read-only view as a label: in the scheme's window-text colour, or the
    // one given; a disabled one all in Unimportant Text. Only the link callbacks.
    void ZRichEditSetLabelText(ZRichEdit* view, const std::string& text);
    void ZRichEditSetLabelText(ZRichEdit* view, const std::string& text, TColor colour);
    // Neither acts while a modal dialog shows.
    void RichEditFindText(ZRichEdit* view);
    void RichEditFindTextRepeat(ZRichEdit* view);
    // The views' link commands (forms/linkopen.h): asked, then queued with
    // their own link; copy puts the link on the clipboard.
    void LinkClicked(const std::string& link);
    void LinkExistingWindow(const std::string& link);
    void LinkNewWindow(const std::string& link);
    void LinkCopy(const std::string& link);
    void MyFindDialog(QWidget* field);
    void ChangeFontMenuClick();
    static void ChangeFontMenuClickDo();
    // By the view's tag (1 messages, 2 discussions, 3 attachments) the
    // fixed-width choice flips, is sent and reaches every view of that kind.
    void FixedWidthFontMenuClick(QWidget* view);
    void BackgroundImageMenuClick();
    void TextBackgroundImageMenuClick();
    void BackgroundImageMenuClickRich();
    void TextBackgroundImageMenuClickRich();
    void UpgradeButtonClick();
    // The shown name, password and choice become the saved account's entry.
    void SavePasswordClick();

    // The connection settings dialog, shown modally.
    std::function<void()> OnConfigure;

    // ==== The application shell (MivraLoginShell.cpp).
    bool LoggedOutByUser = false;    // no automatic login after a logout
    bool MyApplicationActive();
    bool IsApplicationMinimized();
    void CheckTaskBarIcon();
    void CompleteLoginCheck();
    void StopBackgroundLogin();
    void ApplicationMinimize();
    void ApplicationRestore();
    void ApplicationHint() {}
    void FormShow();
    void FormHide();
    void FormClick();
    bool FormCloseQuery();
    bool TWMSettingChange();
    // The window's own menu command; true when it was not passed on.
    bool WMSysCommand(int command);
    // ==== end

    // ==== The tray icon's clicks (MivraLoginTray.cpp). Each action runs
    // from the pending-call queue; a single click's busy flag drops a second
    // single click until the first one's action has run.
    void TrayDoInit(int);
    void TrayLefIButton(int);
    void TrayRighIButton(int);
    void TrayLeftDouble(int);
    void TrayDoLeftButton();
    void RedrawTaskBarSoon();
    void RedrawTaskBar(int);
    void AlerterClick(int);
    void DoMinimize(int);
    // The tray menu from this window's state: the right-click one (from the
    // quick-message window's "Main" button or not) or the left-click send menu.
    void ShowTrayPopup(bool from_tool_window, bool left_click);
    // The tray popup now shown or last shown, null when none.
    QMenu* TrayPopup() const;
    // The queued double right click: the tray's message command with no sender.
    void TrayMessage(int);
    // The quick-message window's visibility and its showing, set at start-up
    // (both empty: there is none, so clicks restore the client).
    std::function<bool()> ToolWindowShowing;
    std::function<void()> ToolWindowMakeVisible;
    // ==== end

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Build();
    void BuildRichPop();
    // RichPop on a view; full: the fixed-width choice and all ten callbacks, else the four link ones.
    void WireRichPop(ZRichEdit* view, bool full);
    void LayoutButtons();
    void KeepBelowMenu();
    void LayoutLoginRow();
    // The downloaded package saved, checked against the offer's digest and started.
    void StartPackage(const std::string& body);
    // The failure box of an upgrade: the download ends inside a socket
    // callback, where no modal box may open, so it comes from the call queue.
    void UpgradeFailed(const std::string& text);
    void ShowUpgradeFailed(int = 0);
    std::string upgrade_failed_text;
    // What a rich view's menu shows as its state items (the items are the login window's).
    bool pop_fixed_ = false, pop_background_ = false, pop_text_background_ = false;
    bool rich_pop_painted_ = false;
    ClientContext& context_;
    bool showing_fields_ = false;
    int lang_window_ = 0;
};

// Sets the terminating flag and destroys the shared forms (the main window).
void DeleteAllForms();
// The login window of this run, null before it is made and after it is freed.
TLoginForm* Login();

// The task-bar button of the application (the login window's): shown or
// kept off the task bar; a repeated state does nothing.
void SetTaskBar(bool show);
// The tray icon's click callback (1 left, 2 right, 3 left double, 4 right double).
void process_tray_icon_event(int type);
bool TaskBarState();
constexpr int kScMinimizeCommand = 0xF020, kScCloseCommand = 0xF060;

}  // namespace cl::ui

namespace cl::TLogin {
// Whether the client is the active application (false without a login window).
bool MyApplicationActive();
// ---- The registered status bars' panels (MivraLoginStatus.cpp).
// Draws a panel: the scheme's picture or button face, the text without line
// breaks (an important one, "*" first, in the Important Text colour without
// its star) and, in panel 1 while the bar's requests run, the lamp.
void DrawStatusPanel(StatusBar* bar, QPainter& canvas, int panel, const QRect& rect);
// The lamp at (x, y) in the phase of the bar's Tag; nothing when x is 0 or
// the phase is negative.
void DrawStatusLamp(QPainter& canvas, StatusBar* bar, int x, int y);
// A click on the lamp's square (edges included) cancels the requests of the
// bar's window; anywhere else it does nothing.
void StatusClick(StatusBar* bar, const QPoint& at);
}  // namespace cl::TLogin
