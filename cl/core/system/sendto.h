// The file manager's "send using" entries: one that sends a file with the
// client and one that sends it to a friend or user group chosen from a
// list. The core keeps that list and the link of this instance to the
// entries (only one instance is linked at a time); the platform layer
// implements the entries (platform/x11/sendto_x11.cpp, platform/fake/
// sendto_fake.h). A pick comes back to the linked instance as the record
// "KestrumSendFile2" on the instance socket (core/instance.h).
#pragma once

#include "core/records.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cl::platform {

inline constexpr const char* kSendFile2Record = "KestrumSendFile2";

// The four captions ("Send using %s", "Send using %s to", "Send %s using %s"
// and "Send %s using %s to %s", a "%s" left for the file name in the last
// two) and the entries: names, "-" a separator line, "--" a new column.
struct SendToList {
    std::array<std::string, 4> captions;
    std::vector<std::string> entries;
};

class SendTo {
public:
    virtual ~SendTo() = default;
    // Links this instance to the entries: false when another one is linked.
    virtual bool link() = 0;
    virtual void unlink() = 0;
    // Replaces the list as a whole (linked only).
    virtual void set_list(const SendToList& list) = 0;
    // The list the linked instance keeps, for the chooser; false when no
    // instance is linked.
    virtual bool read_list(SendToList& list) = 0;
};

SendTo& sendto();
void set_sendto(SendTo* s);  // the caller keeps it alive; nullptr: the system's
void set_system_sendto(SendTo* s);

}  // namespace cl::platform

namespace cl::TMain_Menu {

// The list holds at most this many entries before the last is begun.
inline constexpr std::size_t kSendToEntriesBegun = 498;
// User groups join only while fewer entries than this stand.
inline constexpr std::size_t kSendToGroupsBefore = 496;

// The visible friends (at most max_friends + 1), then a separator and the
// user groups when there is room, with a column break in front of the entry
// at index per_column, then every per_column + 1 entries.
std::vector<std::string> SendToEntries(int per_column, const std::vector<std::string>& friends,
                                       const std::vector<std::string>& ugroups, int max_friends);
// The four captions in the user's language, with the program name.
std::array<std::string, 4> SendToCaptions();

// Whether this instance is linked (the library of the desktop it stands for is loaded).
bool SendLibraryLoaded();
// Links when "add_shell_menus" and instant messages are on and it is not linked.
void SendDllInit();
// Unlinks when linked.
void SendDllFree();
// Links or unlinks as "add_shell_menus" and instant messages now say (login, preferences applied).
void SendDllCheck();
// The entries and captions to the linked entries.
void CheckDllFriendList();
// The friends list changed (added, removed, cleared).
void FriendsChanged();
// A replacement of the send-to library is never taken from a file beside
// it: nothing is moved, and the library in place stays (true).
bool DllUpgradeCheck(const std::string& temporary, const std::string& library);

// What the windows give the send-to entries; each may be empty.
struct send_to_hooks {
    // The number of pop-up menu entries that fit in a screen column.
    std::function<int()> per_column;
    // A message window to the friend or user group with the file attached.
    std::function<void(const user& to, const std::string& file)> send_file;
};
send_to_hooks& SendToHooks();

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

// The record's data: the file's path and the picked name, one line each.
std::string SendFile2Data(const std::string& file, const std::string& name);
// A pick of the entries: while linked and logged in, the friend (or else
// the user group) of that name gets a message window with the file; 1 when
// one opened, else 0.
int SendFile2(const std::string& data);

}  // namespace cl::TLogin
