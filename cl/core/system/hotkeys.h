// System-wide hot keys: the platform service that grabs a key combination
// for the whole desktop (platform/x11/hotkeys_x11.cpp through xcb_grab_key,
// platform/fake/hotkeys_fake.h), and the main window's table of registered
// hot keys that friends and the client's twenty actions share.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl::platform {

// Modifiers of a grab, as the system's hot-key registration names them.
inline constexpr unsigned kModAlt = 1, kModControl = 2, kModShift = 4;

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Grabs the virtual key with the modifiers (kMod*) under id for the whole
    // desktop; false when refused (held by another program, no such key, no
    // display). A press then comes to the press handler with the id.
    virtual bool grab(int id, unsigned modifiers, int vk) = 0;
    // Lets the id's grab go; an id not grabbed is harmless.
    virtual void ungrab(int id) = 0;
    // on_press runs on the loop thread with the id of each press.
    virtual void set_on_press(std::function<void(int id)> on_press) = 0;
};

HotKeys& hot_keys();
void set_hot_keys(HotKeys* h);  // the caller keeps it alive; nullptr: the system's
void set_system_hot_keys(HotKeys* h);

}  // namespace cl::platform

namespace cl::TMain_Menu {

// One registered hot key. Its owner is (hid, uid, display): a friend, or with
// hid 0 the client action numbered uid. key is a shortcut value (virtual key
// in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt).
struct KSHotKey {
    std::int32_t id = 0, hid = 0, uid = 0, key = 0;
    std::string display;
    bool operator==(const KSHotKey&) const = default;
};
void ClearKSHotKey(KSHotKey& k);

// The table in the order the entries were made.
std::vector<KSHotKey>& HotKeysTable();

// Makes the table agree that the owner has key (0: none): a combination held
// by another owner is taken from it first (a friend's is cleared and saved,
// an action's preference dropped when a friend takes it).
void HotKeyEnabled(int hid, int uid, const std::string& display, int key);
// Lets every grab go and empties the table.
void FreeHotKeys();
// Grabs (true) or lets go (false) every entry, the table unchanged: a hot-key
// field that has the focus must receive the combinations itself.
void EnableAllHotKeys(bool enable);
void MyRegisterHotKey(int id, int shortcut);
void MyUnregisterHotKey(int id);
// A press of the id: a friend's opens a message window to the friend, an
// action's runs the action.
void WMHotKey(int id);

// What the table reaches in the windows; empty ones are skipped.
struct hot_key_hooks {
    std::function<void(const user& u)> open_user_window;  // a friend's press
    std::function<void(int action)> action;               // an action's press, 0-19
    // The friend loses the hot key another owner takes, saved on the server.
    std::function<void(int hid, int uid, const std::string& display)> friend_remove_hot_key;
};
hot_key_hooks& HotKeyHooks();

}  // namespace cl::TMain_Menu
