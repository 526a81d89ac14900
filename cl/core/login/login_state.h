// The login window's state: the members of TLogin that the account list, the
// reply reader and the connection manager read and write without a widget,
// and the values of the controls they fill. The window (ui/login/MivraLogin)
// is this record while it exists: it shows the control values and takes the
// user's edits back before the core reads them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cl::TLogin {

// What the core reads of the window's controls and puts into them.
struct ControlValues {
    std::vector<std::string> c_username_items;  // the user-name box's drop-down
    std::string c_username;                     // its text
    std::string t_password;
    bool SavePassword = false;
    std::string LangCombo;       // the chosen language (LangComboValue)
    std::string Caption;         // the window title (CreateCaptions)
    std::string UpgradeCaption;  // UpgradeButton's caption (CreateCaptions)
};

// The last event that reached the application's hook, for the exception
// report: the event type, an id taken from the receiver's address (0 for
// none) and 0.
struct AppMessage {
    int message = 0, wparam = 0, lparam = 0;
};

struct Members {
    bool AutoLoginActive = false;
    bool UseAlternateLogin = false;
    bool LoggedInAsAlternate = false;
    bool UpgradeRunning = false;
    bool PasswordOptionsBusy = false;
    bool FillingLanguages = false;
    bool FullScreenInFront = false;
    bool ActiveAtLogin = false;
    bool PlacedAtLogin = false;
    bool GuestLogin = false;
    long long LoginTime = 0;
    bool LogAllAppMessages = false;  // -dlog3, -dlog4
    AppMessage LastAppMessage;
    bool ApplyLanguageOnShow = true;
    int last_mid = 0, last_all_mid = 0, first_mid = 0, login_id = 0;
    long long create_tm = 0, valid_at_time = 0;
    int last_local_draft_mid = 100000000;
    std::string LoginOnlineMessage;
    int LoginState = 0;
    int AvailableForOnlineSupport = -1;
    std::string SavedUserName, SavedPassword;
    bool ReloginPending = false;
    bool LanguageChosen = false;
    std::vector<std::string> Languages;
    bool OwnsInstanceMutex = false;
    bool AskNewInstance = true;
    int BrandVersion = 0;
    std::string BrandImagePath;
    int BrandWidth = 0, BrandHeight = 0;
    int SoundRepeatsLeft = 0;
    // The pending-call queue keeps its busy flag itself (net/deferred.h):
    // never waited on, a call made meanwhile joins the queue after.
    bool TrayClickBusy = false;
    bool TrayCommandsEnabled = false;
    bool ShellReady = false;
    bool TellUnreadPending = false;
    std::string TrayTip;
    std::string ServerInfo;
    std::string NewVersionFileName, NewVersionVer, NewVersionRef;
    std::string NewVersionSha256;  // hex digest of the offered package
    bool UpgradeOffered = false;
    // The offer came in the login's reply from the main server over verified
    // TLS: only such an offer is put to the user or acted on.
    bool UpgradeOfferVerified = false;
    bool UpgradeRequested = false;
    bool UpgradeQuestionPending = false;
    std::string UpgradeMessage;
    bool AppMinimized = false;
    bool LoggedIn = false;
    // Set when the login reply has been applied while no modal window shows.
    bool LoginFinished = false;
    ControlValues Controls;
};

// The record in use: the window's while it exists, else one of its own.
Members& self();
// The window makes itself the record (taking over the values so far), and
// gives it back (nullptr) when it goes.
void Attach(Members* window);

// What the connection manager's login reply does to the window, set by the
// window while it exists.
struct WindowHooks {
    std::function<void(bool)> EnableAll;
    std::function<void()> HideAfterLogin;  // disabled, controls enabled, hidden
    std::function<void()> OpenMainWindow;
    // The login reply's capabilities have arrived: the main window's search buttons work.
    std::function<void()> EnableMainButtons;
    // The plain-HTTP check of a secure server succeeded a while ago.
    std::function<void()> NonSSLConnectionOK;
    // A new brand image path has arrived: the window fetches the picture.
    std::function<void()> BrandImageLoad;
    // The captions have changed: the window shows its title and lays out its buttons.
    std::function<void()> CreateCaptions;
    // An upgrade notice arrived: the window shows and comes to the front.
    std::function<void()> ShowForUpgrade;
};
// The window title "<program> Login" and the upgrade caption with the offered
// version, then the window's hook; nothing while the language module only
// collects phrases.
void CreateCaptions();
WindowHooks& window_hooks();

}  // namespace cl::TLogin
