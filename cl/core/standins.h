// Services of client modules that have not landed yet: each gives the least
// the foundation needs, and its comment names the module that replaces it.
// All of them live in standins.cpp.
#pragma once

#include "core/friend_lists.h"
#include "core/login_items.h"
// The notice queue (AddOKMessage, AddModalMessage, Notices) that its callers reach through here.
#include "core/notices.h"

// The file helpers, the content types, the folder names, the start-up
// configuration and the settings that had stand-ins here.
#include "core/config.h"
#include "core/controller.h"
#include "core/client_start.h"
#include "core/command_line.h"
#include "core/cons_state.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/startconfig.h"
// The start-up link (AddStartup, DelStartup), which had stand-ins here.
#include "core/install.h"
#include "core/login_state.h"
#include "core/textconv.h"
// The tray icon and its states (SetTrayState, TrayDone), which had stand-ins here.
#include "core/tray_state.h"
// The message as text, which had a stand-in here.
#include "core/message_text.h"
// The companion program (ExternalProcessInit, ExternalProcessFree, companion_pid), which had stand-ins here.
#include "core/process.h"
// The login window's upgrade notice (TLogin::AddUpgradeMessage), which had a stand-in here.
#include "core/upgrade.h"
// The exception report (HandleException, kCrashExitStatus), which had a stand-in here.
#include "core/exception_report.h"

#include <atomic>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>

namespace cl {

// ---- The line just after the end of the login window's window procedure
// (SetWndProcTraceEndLine gives it), 0 while there is none.
int WndProcTraceEndLine();


}  // namespace cl

// ==== Stand-ins for the reply reader, the records and the address rules:
// each block names the module that replaces it.
#include "core/hotkeys.h"
#include "core/local_prefs.h"
#include "core/controller.h"
#include "core/records.h"

#include <cstdint>
#include <vector>

namespace cl {

// ---- Until the server-library rules reach the client: an address taken out
// of the text (the first <...> outside quotes, else the whole text, cut at
// '(', blank, tab, CR or LF, 998 characters) that holds '@' and a '.' after it.
bool lib_is_email_address(const char* text);

// ---- Until the main window and the desktop service land: the work area
// (1024 x 768) and the main window's present size (350 x 550, message_from
// panel 100) that the default local preferences are computed from.
prefs_geometry& DefaultsGeometry();
// ---- SetMivraHost goes to the controller once it has put its handler in
// place; before that (core tests) the arguments are only recorded.
namespace TMain {
struct MivraHostCall {
    std::string host;
    int port = 0;
    proxy_settings proxy;
    connection_settings settings;
};
void SetMivraHost(const std::string& host, int port, const proxy_settings& proxy,
                  const connection_settings& settings);
// The arguments of every call so far, the last one last.
std::vector<MivraHostCall>& MivraHostCalls();
using MivraHostHandler = std::function<void(const std::string& host, int port, const proxy_settings& proxy,
                                            const connection_settings& settings)>;
void SetMivraHostHandler(MivraHostHandler handler);  // empty: recorded only
}  // namespace TMain


// ---- Until the main window lands: the current account's local block
// (none until a login names one); this computer's copies of the local
// preferences in it are core/local_values.h.
namespace TMain_Menu {
void SetLocalPrefsBlock(local_prefs* block);  // nullptr: no account, no copies
local_prefs* LocalPrefsBlock();
// The preferences-loaded step is counted, then goes to the main window
// (its hook, set while it exists: the chat dock's size); until the main
// window's lists land, their repaint is counted.
void PrefsLoaded();
int PrefsLoadedCount();
std::function<void()>& PrefsLoadedHook();
void RepaintFriendLists();
int FriendListRepaints();
// The main window's repaint of its friend lists, run by RepaintFriendLists.
std::function<void()>& FriendListsRepaintHook();
// Until the main window's reply reader lands: a login or reload reply's lines
// to the preferences, after their defaults; every value but that of "prefs"
// unescaped first.
void TakePrefLines(const std::string& reply);
}  // namespace TMain_Menu

// ---- Posts to the main server without a reply go to the controller once
// it has put its handler in place; every one is also recorded (tests).
namespace TMain {
void Post(const std::string& args);
std::vector<std::string>& Posts();
void SetPostHandler(std::function<void(const std::string& args)> handler);
}  // namespace TMain

}  // namespace cl

// ==== Stand-ins for what the connection manager's listen and login replies
// call in the login window, the controller and the main window.
namespace cl {

// ---- Until the main window and the controller land: their calls from the
// listen and login replies are recorded as "Name(arguments)", in order.
namespace TMain_Menu {
void Record(const std::string& call);
std::vector<std::string>& Calls();
// The groups to open at login and the open-main-window flag.
std::vector<int>& OpenGroups();
extern bool open_main_window;
// The reply form of a friend line: the friend-list form.
user ParseFriendData(const std::string& value);
}  // namespace TMain_Menu

namespace TMain {
// Until the login window keeps it: the brand's text.
std::string& BrandText();
}  // namespace TMain

// ==== Stand-ins for the controller's callees.
// ---- The login window's procedure gives the line after its end (the
// function trace leaves positions inside it out).
void SetWndProcTraceEndLine(int line);
// ==== end

// ==== Stand-ins for the message security a chat room's items use, until
// it lands (ExtractSignature and DecryptAttachment: core/encrypt.h).
// encrypt_allow_password_prompt: core/encrypt_keys.h.
void encrypt_allow_password_prompt();
// ==== end of the chat security stand-ins

}  // namespace cl



// The quota display's refresh, which had a stand-in here.
#include "core/old_messages.h"


