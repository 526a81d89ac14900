// The login window TLogin: the first form made and the application's hidden
// shell for the whole run. Its values live in the core's record
// (TLogin::fields(), TLogin::login_values()), where the account list, the
// reply reader and the connection manager read and write them; the window
// shows that record and takes the user's edits into it.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "forms/standins.h"
#include "ui/common/ClientContext.h"

#include <QMenuBar>
#include <functional>
#include <string>
#include <vector>

namespace cl::ui {

class TLoginForm : public TIForm {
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
    ICheckBox* SavePassword;
    ILabel* FixedWidthFont;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Help1;
    QAction *ConfigureMenu, *Exit1;

    // ---- Members the shell keeps (the rest are in the core's record).
    bool AutoLoginActive = false;
    bool UseAlternateLogin = false;
    bool LoggedInAsAlternate = false;
    bool ApplyLanguageOnShow = true;
    bool ReloginPending = false;
    bool LanguageChosen = false;
    bool TellUnreadPending = false;
    bool OwnsInstanceMutex = false;
    bool AskNewInstance = true;
    bool TrayCommandsEnabled = false;
    bool ShellReady = false;
    bool PendingCallsBusy = false;
    bool LoggedIn = false;
    bool FillingLanguages = false;
    std::vector<std::string> Languages;
    std::string TrayTip;
    std::string ServerInfo;
    int last_mid = 0, last_all_mid = 0, first_mid = 0, login_id = 0;
    long long create_tm = 0, valid_at_time = 0;
    int last_local_draft_mid = 100000000;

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
    // The name of the marker that lets a second instance start without asking.
    static std::string InstanceFileName();
    // Shows or hides the language box from Languages.
    void CheckLanguageList();
    // The record into the controls, the controls into the record.
    void ShowFields();
    void TakeFields();
    void CreateCaptions();

    // A login with the window's values (its sequence comes with the login steps).
    std::function<void()> OnLogin;
    // The connection settings dialog, shown modally.
    std::function<void()> OnConfigure;

    // ==== The application shell (MivraLoginShell.cpp; h-73b block).
    bool FullScreenInFront = false;  // a full-screen program was in front at the last check
    bool LoggedOutByUser = false;    // no automatic login after a logout
    bool UpgradePending = false;     // an upgrade waits for the window to show
    // The server check (set by the login steps).
    std::function<void()> OnServerCheck;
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
    // ==== end h-73b block

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Build();
    void LayoutButtons();
    ClientContext& context_;
    bool showing_fields_ = false;
};

// The login window of this run, null before it is made and after it is freed.
TLoginForm* Login();

// The task-bar button of the application (the login window's): shown or
// kept off the task bar; a repeated state does nothing.
void SetTaskBar(bool show);
bool TaskBarState();
constexpr int kScMinimizeCommand = 0xF020, kScCloseCommand = 0xF060;

}  // namespace cl::ui
