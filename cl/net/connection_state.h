// The main window's view of its connections: whether the main server's
// listen is up, and what a lost connection of any host leads to: one
// scheduled reconnect of that host and, when the user asked to be told,
// one reconnect notice per host in the first notice queue.
#pragma once

#include "core/records.h"
#include "net/deferred.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace cl::TMain_Menu {

// The main connection is up (0 or 1); cleared directly by the lost-listen handler.
extern std::int32_t connected;
// When the last reconnect without delay was scheduled (seconds since 1970).
extern std::int32_t last_immediate_reconnect;

// Records the main connection's state: the tray follows; a change makes the
// online state go again and, when up, reloads the group subscriptions and
// empties the status bar and rebuilds the File menu (not while a login's
// full update is applied). Up always lifts the Ignore of reconnect notices.
void SetConnected(bool up);
bool Connected();

// Schedules one reconnect of the host, replacing one still pending: after 5
// to interval+4 seconds (5 on a modem line), or at once when
// immediate_reconnect is on and none was made at once within the last minute.
void ReconnectSoonOn(int hid);
// A lost connection of the host: marked down, a reconnect scheduled (when
// the automatic-reconnect option is on) and the notice queued (when
// lost_connections is on, Ignore was not chosen and none waits for the host).
void AddReconnectMessageOnHid(int hid, const std::string& reason);
void AddReconnectMessage(const server& s, const std::string& reason);

// The listening connection to the main server was lost: the manager, the
// connected and reconnecting flags, the tray, the status bar ("Lost
// Connection to %s", the reason) and the File menu follow; unless a reply
// check told the user already, the reconnect notice is queued.
void ListenFailure(bool already_told, const std::string& reason);
// A reconnect has been started and has not failed yet.
bool Reconnecting();
// Connected: only a check for new messages; otherwise a new listen
// ("Reconnecting..."), the reconnecting flag set.
void ReconnectToMessages();
// The controller's reconnect of the main server: only while neither
// connected nor reconnecting (true when it started one).
bool ReconnectMainIfDown();

// What the windows give this module; each may be empty.
struct connection_state_hooks {
    std::function<void()> check_tray_state;
    // The main window's two status texts, its File menu, a new listen.
    std::function<void(const std::string& first, const std::string& second)> main_status;
    std::function<void()> file_menu_items;
    std::function<void()> listen;
    // Both status texts of the main window emptied, its File menu rebuilt.
    std::function<void()> clear_status_and_file_menu;
    // The controller's reconnect: called with its data and the heap context
    // (an int32 host id) that it frees.
    CallMeKeyed reconnect = nullptr;
    void* reconnect_data = nullptr;
};
connection_state_hooks& ConnectionStateHooks();
// The reconnect delays' random numbers (tests seed it).
std::mt19937& ReconnectRandom();
// Reconnects still scheduled (tests and logs).
int ReconnectsPending();
// Back to the state of a main window just made: not connected, no immediate
// reconnect made, pending reconnects cancelled (tests).
void ReconnectStateReset();

}  // namespace cl::TMain_Menu
