// The client settings: the file Kestrum.ini in the data folder, read into
// and written from the one TConfig object `Config`, whose members (one per
// key, named after it) every other part of the client reads. The command-line
// options of the settings and the debug log are read at every reading; the
// server address rules (history, port match, the one-time secure switch) and
// the proxy choice live here too.
//
// The connection settings dialog is a window of cl/ui: it keeps its widgets
// in step with `TConfig::controls` (a plain copy of the controls the settings
// code reads and sets) through a ConfigView, and forwards its events to the
// handlers below. Without a view (tests, the start-up run before the dialog
// exists) the controls are only this record.
#pragma once

#include "core/proxy.h"
#include "core/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cl {

// The background-image record of the colour schemes: the on flag, the image
// name, the groups "Adjust Image", "Button Image" and "Text Image" (each an
// on flag and red, green and blue), then the text-area and tile flags.
struct BackgroundImageType {
    int on = 0;
    std::string name;
    int adjust[12] = {};
    bool apply_to_text = false;
    bool tile = false;
};
// "flag name": sets the flag and the name; nothing when the text has no blank.
void ParseBackgroundImage(BackgroundImageType& b, const std::string& text);
// Up to 14 numbers, each after a single blank (the first one without): the
// twelve values, then the two flags; a missing number leaves its field.
void ParseBackgroundAdjust(BackgroundImageType& b, const std::string& text);

// The controls of the connection settings dialog that the settings code reads
// or sets, by their names in the dialog.
struct ConfigControls {
    // General page.
    std::string t_host;                    // the server field's text
    std::vector<std::string> t_host_items; // its drop-down list: the history
    bool UseSecureCheckbox = false;
    bool Startup = false;                  // "Start %s when computer starts"
    int startup_choice = 5;                // Startup1 .. Startup5: which radio button is checked
    bool DontAttemptConnections = false;
    // Proxy page.
    bool TryNoProxyCheck = false;
    bool UseExplorer = false, UseNetscape = false, UseCustom = false;
    bool UseExplorer_enabled = true, UseNetscape_enabled = true;
    bool UseProxy = false, UseProxy_enabled = true;
    std::string p_name, p_port;
    bool ProxyBypass = false;
    std::string ProxyExceptions;           // joined by ";", a line break after every second entry
    bool proxy_auth = false;
    std::string proxy_user, proxy_pass;
    std::string t_refresh = "10";
    // Enabled states that TConfig::ProxyEnableCheck sets: the custom proxy
    // details with proxy_auth, the user name and password, the refresh frequency.
    bool proxy_details_enabled = true, proxy_login_enabled = true, refresh_enabled = true;
    // Miscellaneous page.
    bool SetLoginName = false, SaveToUserProfileDirectory = false;
    std::string t_time_out;
    bool RunProcessDo = false;
    std::string RunProcess;
    bool AltLoginCheck = false;
    std::string AltLoginInterval = "30", AltLoginUser;
    bool alt_login_enabled = false;        // what TConfig::AltLoginCheckEnabled sets
    // Appearance page: the font lists' texts ("Windows Default" is the empty name).
    std::string FontName, FontSize;
};

// The dialog's side of the controls (cl/ui implements it).
class ConfigView {
public:
    virtual ~ConfigView() = default;
    // The settings code changed `controls`: show them.
    virtual void ShowControls(const ConfigControls& controls) = 0;
    // Before the settings code reads `controls`: put the user's edits in.
    virtual void TakeControls(ConfigControls& controls) = 0;
    // Whether the dialog shows now.
    virtual bool Visible() const = 0;
};

class TConfig {
public:
    TConfig();
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // ---- The settings, one member per key of Kestrum.ini.
    std::string program_version;  // as read; the writer writes the running version
    std::string log;              // the file's log base (kept between readings)
    bool visual_logging = false;
    bool no_log = false;
    std::int32_t log_level = 1;
    bool proxy_use_explorer = false;  // the proxy choice: exactly one of the three
    bool proxy_use_netscape = false;
    bool proxy_use_custom = true;
    std::string host;                 // with its scheme, without port
    std::int32_t port = 8132;
    std::vector<std::string> xhost;   // the server history; the first entry is the current server
    bool do_startup = true;
    bool dont_connect = true;
    proxy_settings custom_proxy;      // use_proxy, proxy_host, proxy_port, proxy_local_bypass, proxy_exceptions
    std::int32_t time_out = 120;
    std::int32_t refresh_frequency = 2;
    std::string program = "/kestrum";
    bool keep_alive = true;
    bool can_listen = true;
    bool stream_requests = true;
    bool try_no_proxy_first = true;
    bool proxy_authentication = false;
    std::string proxy_user;
    std::string proxy_password;       // in the clear; scrambled only in the file
    std::string language = "English";
    std::string default_font_name;    // empty: the system's default font (kept)
    std::int32_t default_font_size = 0;  // (kept)
    std::string run_process;
    bool run_process_checked = false;
    bool auto_try_reconnect = true;
    std::int32_t ping_server = 1;
    bool auto_login = true;
    bool show_login_window = false;
    bool auto_login_repeat = true;
    std::int32_t auto_login_repeat_interval = 10;
    bool alt_login_on = false;        // (kept)
    std::int32_t alt_login_interval = 30;
    std::string alt_login_user;       // (kept)
    std::int32_t http_port_match = 0;
    std::int32_t https_port_match = 8133;
    bool switch_to_ssl = true;        // the secure switch is still to do: no done_switch_to_ssl line
    // test_activate is process-wide: GetTestActivate().
    std::int32_t has_ever_connected = 0;
    // The offer to go from a secure server address to a plain one (off: never asked).
    bool allow_unsecure_switch = false;
    BackgroundImageType background_image;  // background_image and background_image_adjust (kept)
    bool set_windows_username = false;     // (kept)
    bool user_data_in_profile_directory = false;  // (kept)
    // The gateway services' account-registration web pages; empty: the
    // create-account button opens nothing.
    std::string icq_account_page, msn_account_page, aim_account_page, yahoo_account_page;

    // ---- Besides the keys.
    // The browsers' proxy settings, absent when they could not be read at the
    // last reading; the active record is one of the three.
    std::unique_ptr<proxy_settings> explorer_proxy, netscape_proxy;
    const proxy_settings& ActiveProxy() const;
    std::string proxy_credential;     // Base64 of "user:password" when authentication is on
    bool do_startup_at_reading = true;
    // The command line: -ini path, -log path, -log_level letters, -login.
    std::string ini_path, cmd_log_path, cmd_log_letter;
    int login_option_seen = 0, login_requested = 0;
    // The default server found at installation: empty and 8132 otherwise.
    std::string default_host;
    std::int32_t default_port = 8132;
    // Guard flags of the dialog's handlers.
    bool form_ready = false;
    // FormCreate has run: the settings are there (the exception report asks).
    bool created = false;
    bool host_sync = false;

    // ---- The dialog's controls and the view that shows them (none: no dialog).
    ConfigControls controls;
    void SetView(ConfigView* view);
    ConfigView* View() const { return view_; }

    // ---- Creation and the file.
    // The form-creation work: font, background and user-data defaults from the
    // start-up configuration, -ini path empty, then ReadIni.
    void FormCreate();
    // The load sequence; never fails (a missing or foreign file gives the defaults).
    void ReadIni();
    // Writes Kestrum.ini from the members (through a temporary file, 0600);
    // false when it could not be stored ("Could not write to %s" in the log,
    // the old file kept). A value that would make a line over 999 characters
    // is left out with an error line.
    bool WriteIni2();
    // Takes the dialog into the settings, applies and saves them; with refresh
    // the login window rebuilds its saved-user list.
    void WriteIni(bool refresh);
    // WriteIni with the refresh, then ReadIni.
    void SaveChanges();
    // The text WriteIni2 writes (tests compare it).
    std::string IniText();
    std::string GetIniName() const;
    // The settings of a reading of no file, without reading (mivra-probe).
    void Defaults();

    // The first-run installation steps (-install), run at most once per
    // process (core/install.cpp): the installer of the running version
    // deleted, "Send To", the default server, the uninstall entry, the menu
    // entry (first installation only), uninstall.sh, Icons.txt, the
    // package's language, and config1.ini deleted.
    void Install();
    void DeleteOldInstallationFile();
    // host_port of the start-up files as the default server, when it names both.
    void CheckDefaultServer();

    // ---- Command line.
    void ParseArguments(int argc, const char* const* argv);
    // The argument list ParseArguments reads at each reading (the program's own).
    void SetArguments(int argc, const char* const* argv);

    // ---- Server address.
    static std::string HttpStrip(const std::string& text);
    std::string GetHost() const;         // host:port
    std::string GetHostNoPort() const;   // host without its scheme
    // The host key: host without scheme, ':' and the port, the secure port
    // written as the plain one, so a server keeps one key over both.
    std::string GetHostMatch() const;
    // The languages' key: the same with ',' in place of ':'.
    std::string GetLangHostKey() const;
    void ParseHostPort(const std::string& text);
    // Re-reads the file, puts the address into the server field and saves
    // through the dialog path with the user-list refresh.
    void SetHost(const std::string& address);
    std::string HostCheckHttps(const std::string& text, bool secure) const;
    // The history as a dialog save changes it: text moved or put in front.
    void HistoryToFront(const std::string& text);
    void SetHasEverConnected();

    // ---- Dialog events and helpers that hold logic (the view calls them
    // after it put the new control state into `controls`).
    void t_hostChange();
    void UseSecureCheckboxClick();
    void UseExplorerClick();
    void UseNetscapeClick();
    void UseCustomClick();
    void SetProxy();
    void GetProxySettingsFromForm();
    void ProxyEnableCheck();
    void AltLoginCheckEnabled();
    // Start-up radio buttons from the settings, and the login-name and
    // profile check boxes.
    void FillForm();

    // ---- Applying: keep_alive rules, the controller's SetMivraHost, the
    // language host.
    void UseSettings();

private:
    void Reset();
    void ApplyLine(const std::string& key, const std::string& value);
    void AfterRead(bool& must_save);
    void FillControls();
    void SettleProxyChoice();
    void ShowControls();
    void TakeControls();
    void ResolveLogLevel();
    int argc_ = 0;
    std::vector<std::string> argv_;
    ConfigView* view_ = nullptr;
};

// The one settings object.
extern TConfig Config;

// The path of Kestrum.ini in the data folder (the uninstaller's too).
std::string RealGetIniName();
// The value of a key straight from the default file; empty when missing.
std::string ReadIniValue(const std::string& key);
// The setting dont_connect, for the transport.
bool ConfigDontConnect();
int GetTestActivate();
void SetTestActivate(int value);
// The proxy password's scrambler (at most 999 characters; the key cycles).
std::string EncryptPassword2(const std::string& key, const std::string& text, bool unscramble);
// "http://" (or "https://" when secure) in front unless the text has a scheme.
std::string AddHttp(const std::string& text, bool secure);
// A leading "http://", then a leading "http:" removed.
std::string RemoveHttp(const std::string& text);

// Called after a dialog save with the refresh: the login window rebuilds its
// saved-user list (the login window sets it).
void SetConfigUserListRefresh(void (*refresh)());

// The process-wide installation flags of the -install option: the count of
// TConfig::Install runs (tests).
int InstallRuns();

}  // namespace cl
