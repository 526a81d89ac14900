// What core and net code ask of the main window and the controller, which
// sit above them: each call goes to the handler the window puts in place
// while it exists (a debug line without one), and an observer a test sets
// sees it too.
#pragma once

#include "core/friend_lists.h"
#include "core/login_items.h"
#include "core/notices.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/client_start.h"
#include "core/command_line.h"
#include "core/cons_state.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "core/install.h"
#include "core/login_state.h"
#include "core/textconv.h"
#include "core/tray_state.h"
#include "core/message_text.h"
#include "core/process.h"
#include "core/upgrade.h"
#include "core/exception_report.h"
#include "core/hotkeys.h"
#include "core/local_prefs.h"
#include "core/records.h"
#include "core/old_messages.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// ---- The line just after the end of the login window's window procedure
// (the function trace leaves positions inside it out), 0 while there is none.
int WndProcTraceEndLine();
void SetWndProcTraceEndLine(int line);

// ---- An address taken out of the text (the first <...> outside quotes,
// else the whole text, cut at '(', blank, tab, CR or LF, 998 characters)
// that holds '@' and a '.' after it.
bool lib_is_email_address(const char* text);

namespace TMain {
// The controller's server for the next connection.
void SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                  const connection_settings& settings);
using MivraHostHandler = std::function<void(const std::string& host, int port, const proxy_settings& proxy,
                                            const connection_settings& settings)>;
void SetMivraHostHandler(MivraHostHandler handler);
// Told of every SetMivraHost (tests).
MivraHostHandler& MivraHostObserver();
// The last server set, for a controller made after it (start-up reads the
// settings first); none before the first.
struct MivraHostCall {
    std::string host;
    int port = 0;
    proxy_settings proxy;
    connection_settings settings;
};
const MivraHostCall* LastMivraHost();
void ForgetMivraHost();

// A post to the main server without a reply, through the controller.
void Post(const std::string& args);
void SetPostHandler(std::function<void(const std::string& args)> handler);
// Told of every post (tests).
std::function<void(const std::string& args)>& PostObserver();

// The login window's brand text.
std::string& BrandText();
}  // namespace TMain

namespace TMain_Menu {
// The current account's local block (none until a login names one); this
// computer's copies of the local preferences in it are core/local_values.h.
void SetLocalPrefsBlock(local_prefs* block);  // nullptr: no account, no copies
local_prefs* LocalPrefsBlock();
// The preferences-loaded step and the repaint of the friend lists: the
// main window's, through the hooks it sets while it exists.
void PrefsLoaded();
std::function<void()>& PrefsLoadedHook();
void RepaintFriendLists();
std::function<void()>& FriendListsRepaintHook();
// A login or reload reply's lines to the preferences, after their
// defaults; every value but that of "prefs" unescaped first.
void TakePrefLines(const std::string& reply);

// The busy cursor while a listen reply is applied (nested, as the window
// layer counts it) and the main window's standard menus refreshed at the
// end of a login, through the hooks the main window sets while it exists.
void BusyCursor(bool on);
std::function<void(bool on)>& BusyCursorHook();
void DoMenuItems();
std::function<void()>& DoMenuItemsHook();
// A step of the login and listen replies, logged as "Name(arguments)";
// the observer a test sets sees each one.
void Record(const std::string& call);
std::function<void(const std::string& call)>& CallObserver();
// The groups to open at login and the open-main-window flag.
std::vector<int>& OpenGroups();
extern bool open_main_window;
// The reply form of a friend line: the friend-list form.
user ParseFriendData(const std::string& value);
// The main window is signing off (quit or logout under way).
extern bool signing_off;
}  // namespace TMain_Menu

// Message security of a chat room's items (core/encrypt_keys.h).
void encrypt_allow_password_prompt();

}  // namespace cl
