// The user's own state as the tray's State section sets it: the state
// names, the short lists of recent status messages with their defaults,
// applying a chosen online or offline message, and the availability for
// online support on every computer or on this one. The manual state itself
// and its sending are the idle detector's (core/idle.h).
#pragma once

#include <string>
#include <vector>

namespace cl {

// 1 "Online", 2 "Idle", 3 "Offline", any other "Online" (translated).
std::string StateTypeName(int state);
// The remembered messages (newest first, only those set), the defaults
// topped up to three; with extras "Custom message..." after them and "(No
// Message)" before all.
std::vector<std::string> OnlineStatusMessageOptions(bool extras);
// The same for offline messages; with custom, "Custom message..." last.
std::vector<std::string> OfflineStatusMessageOptions(bool custom);
// A chosen online message: remembered, in force, sent; the state becomes online.
void SetOnlineMessage(const std::string& text);
// A chosen offline message: remembered, in force, sent; the state becomes offline.
void SetOfflineMessage(const std::string& text);
// "State (Online)", with the message in force after it where it shows.
std::string TrayStateCaption();

// This computer's copy of the online message (at most 199 characters) and
// its availability for online support (-1 follows the any-computer flag, 0
// not available, 1 available) go to the main window's local settings,
// saved there; empty: nothing is kept (no main window).
struct tray_status_hooks {
    void (*keep_online_message)(const std::string& text) = nullptr;
    void (*keep_support_available)(int value) = nullptr;
};
tray_status_hooks& TrayStatusHooks();

// Whether the server offers online support: the login reply's last server
// value (guests may log in, to ask for support).
bool OnlineSupportOffered();

namespace TLogin {
// This computer's availability: -1 follows the any-computer flag.
int SupportAvailableThisComputer();
// The tick of "I am available when using this computer".
bool SupportThisComputerTicked();
void TraySupportAvailableThisComputer();
void TraySupportAvailableAllComputers();
// The online-support setup page of the server at base ("scheme://host:port")
// for the user: "" when base names no plain web server address.
std::string OnlineSupportSetupAddress(const std::string& base, int uid);
}  // namespace TLogin

}  // namespace cl
