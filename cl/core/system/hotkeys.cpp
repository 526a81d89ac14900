// The main window's hot-key table and its registrations (core/hotkeys.h).
#include "core/hotkeys.h"

#include "core/friend_lists.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/trace.h"

namespace cl::TMain_Menu {

namespace {

constexpr int kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;

std::vector<KSHotKey> table;

bool SameOwner(const KSHotKey& k, int hid, int uid, const std::string& display) {
    return k.hid == hid && k.uid == uid && k.display == display;
}

// The smallest id no entry uses, so ids freed by removals come back first.
int FreeId() {
    for (int id = 0;; id++) {
        bool used = false;
        for (const KSHotKey& k : table) used = used || k.id == id;
        if (!used) return id;
    }
}

}  // namespace

void ClearKSHotKey(KSHotKey& k) { k = KSHotKey{}; }

std::vector<KSHotKey>& HotKeysTable() { return table; }

hot_key_hooks& HotKeyHooks() {
    static hot_key_hooks hooks;
    return hooks;
}

void MyRegisterHotKey(int id, int shortcut) {
    CL_FN("TMain_Menu::MyRegisterHotKey");
    int vk = shortcut & 0xFF;
    unsigned mods = 0;
    if (shortcut & kCtrl) mods |= platform::kModControl;
    if (shortcut & kAlt) mods |= platform::kModAlt;
    if (shortcut & kShift) mods |= platform::kModShift;
    bool ok = platform::hot_keys().grab(id, mods, vk);
    LogInfo("RegisterHotKey(%d,%d)=%d", id, shortcut, ok ? 1 : 0);
}

void MyUnregisterHotKey(int id) {
    CL_FN("TMain_Menu::MyUnregisterHotKey");
    LogInfo("UnRegisterHotKey(%d)", id);
    platform::hot_keys().ungrab(id);
}

void HotKeyEnabled(int hid, int uid, const std::string& display, int key) {
    CL_FN("TMain_Menu::HotKeyEnabled");
    LogDebug("HotKeyEnabled(%d,%d,%d)", hid, uid, key);
    if (key != 0) {
        // One owner per combination: the first other holder gives it up.
        for (size_t i = 0; i < table.size(); i++) {
            const KSHotKey other = table[i];
            if (other.key != key || SameOwner(other, hid, uid, display)) continue;
            if (hid != 0 && other.hid == 0) Prefs().RemoveHotKey(key);
            if (other.hid != 0 && HotKeyHooks().friend_remove_hot_key)
                HotKeyHooks().friend_remove_hot_key(other.hid, other.uid, other.display);
            MyUnregisterHotKey(other.id);
            // The friend's removal may have come back through here and taken it already.
            for (size_t j = 0; j < table.size(); j++)
                if (table[j] == other) {
                    table.erase(table.begin() + static_cast<std::ptrdiff_t>(j));
                    break;
                }
            break;
        }
    }
    int ind = -1;
    for (size_t i = 0; i < table.size(); i++)
        if (SameOwner(table[i], hid, uid, display)) ind = static_cast<int>(i);
    LogDebug("id=%d ind=%d", ind < 0 ? -1 : table[static_cast<size_t>(ind)].id, ind);
    if (ind < 0) {
        if (key == 0) return;
        KSHotKey k;
        ClearKSHotKey(k);
        k.hid = hid;
        k.uid = uid;
        k.display = display;
        k.key = key;
        k.id = FreeId();
        table.push_back(k);
        MyRegisterHotKey(k.id, k.key);
        return;
    }
    KSHotKey& k = table[static_cast<size_t>(ind)];
    if (k.key == key) return;
    MyUnregisterHotKey(k.id);
    if (key != 0) {
        k.key = key;
        MyRegisterHotKey(k.id, k.key);
    } else {
        table.erase(table.begin() + ind);
    }
}

void FreeHotKeys() {
    CL_FN("TMain_Menu::FreeHotKeys");
    for (const KSHotKey& k : table) MyUnregisterHotKey(k.id);
    table.clear();
}

void EnableAllHotKeys(bool enable) {
    CL_FN("TMain_Menu::EnableAllHotKeys");
    for (const KSHotKey& k : table) {
        if (enable) MyRegisterHotKey(k.id, k.key);
        else MyUnregisterHotKey(k.id);
    }
}

void WMHotKey(int id) {
    CL_FN("TMain_Menu::WMHotKey");
    LogInfo("*** WM_HOT_KEY (%d)", id);
    const KSHotKey* hit = nullptr;
    for (const KSHotKey& k : table)
        if (k.id == id) {
            hit = &k;
            break;
        }
    if (!hit) return;
    LogDebug("hk=%d:%d", hit->hid, hit->uid);
    const KSHotKey k = *hit;  // the window opened below may change the table
    if (k.hid != 0) {
        for (const user& f : FriendsState().Friends) {
            if (f.hid != k.hid || f.uid != k.uid || f.display != k.display) continue;
            const user copy = f;
            if (HotKeyHooks().open_user_window) HotKeyHooks().open_user_window(copy);
            return;
        }
        return;
    }
    if (k.uid < 0 || k.uid > 19) return;
    if (HotKeyHooks().action) HotKeyHooks().action(k.uid);
}

}  // namespace cl::TMain_Menu
