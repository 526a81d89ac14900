// The user's preference values: one object holds every value from start-up
// to exit. The server sends them with the login reply (one "prefs" line in
// table order, or older one-per-value lines) and the client sends the whole
// set back with cmd_set_prefs after any change. A few values are also kept
// on this computer in the current account's block, and the computer's value
// wins when values arrive. The preferences window binds the controls the
// entries name; here they are names only.
#pragma once

#include "core/log.h"
#include "core/prefs_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cl {

// ---- The registry records; an entry refers to the member that holds its value.
struct CheckEntry {
    std::string name;
    std::string control;  // "" for none
    std::uint8_t* value = nullptr;
    int local = 0;  // 1: also kept on this computer
};
struct IntEntry {
    std::string name;
    std::string control;
    std::int32_t* value = nullptr;
    std::int32_t min_value = 0, max_value = 0;
    int local = 0;
};
struct TextEntry {
    std::string name;
    std::string* value = nullptr;
    std::string control;
};
struct MemoEntry {
    std::string name;
    std::string* value = nullptr;
    std::string control;
};
struct HotKeyEntry {
    std::string name;
    std::int32_t* value = nullptr;
    std::int32_t pending_value = 0;  // the key being edited, applied on reading the form
    std::string label;
    std::int32_t target = 0;
    std::int32_t action = 0;
    std::int32_t list_index = 0;
};

// One e-mail account the server checks on the user's behalf.
struct CEValue {
    int present = 0;
    std::string host, user, pass;
    bool enabled = false, notify_offline = false, send_full_message = false;
    bool fifth = false;  // received and kept, never sent
    int interval = 0;
    std::string match;
};

class TPreferences {
public:
    TPreferences() = default;  // the lists empty
    TPreferences(const TPreferences&) = delete;
    TPreferences& operator=(const TPreferences&) = delete;

    // ---- The registered values, each named after its key.
#define KESTRUM_PREF_MEMBER_CHECK(key, def, control, local) std::uint8_t key = 0;
#define KESTRUM_PREF_MEMBER_INT(key, def, min, max, control, local) std::int32_t key = 0;
#define KESTRUM_PREF_MEMBER_TEXT(key, control) std::string key;
#define KESTRUM_PREF_MEMBER_HOTKEY(key, action, label) std::int32_t key = 0;
    KESTRUM_PREF_FIELDS(KESTRUM_PREF_MEMBER_CHECK, KESTRUM_PREF_MEMBER_INT, KESTRUM_PREF_MEMBER_TEXT,
                        KESTRUM_PREF_MEMBER_TEXT, KESTRUM_PREF_MEMBER_HOTKEY)

    // ---- The values outside the registry sent by name (set by SetDefaults).
#define KESTRUM_PREF_NAMED_CHECK(key, def) std::uint8_t key = def;
#define KESTRUM_PREF_NAMED_INT(key, def) std::int32_t key = def;
#define KESTRUM_PREF_NAMED_ALERT(key)
    KESTRUM_PREF_NAMED(KESTRUM_PREF_NAMED_CHECK, KESTRUM_PREF_NAMED_INT, KESTRUM_PREF_NAMED_ALERT)
    std::uint8_t flashing_alert = 1;  // popup_windows travels as its inverse

    // ---- Client-side values, never sent.
    std::uint8_t auto_reconnect = 1;
    std::uint8_t save_messages_to_disk_default = 1;  // the server's default
    int save_messages_to_disk_choice = 0;            // this computer: 0 not chosen, 1 save, 2 do not save
    std::uint8_t save_messages_to_disk = 1;          // the flag in force
    bool prefs_received = false;
    int task_bar_other_applied = 1;  // the state last applied to the other windows
    // Ask before an advert's page is opened (the login's server data sets it).
    bool confirm_advert_click = false;

    // ---- E-mail check accounts.
    int ce_max = 0;  // 0: the server offers no e-mail checking
    std::vector<CEValue> ce_accounts;
    CEValue ce_default;

    // ---- The registry, in registration order.
    std::vector<CheckEntry> check_list;
    std::vector<IntEntry> int_list;
    std::vector<TextEntry> text_list;
    std::vector<MemoEntry> memo_list;
    std::vector<HotKeyEntry> hotkey_list;

    void AddCheckValue(const std::string& name, const std::string& control, std::uint8_t& value, int def);
    void AddLocalCheckValue(const std::string& name, const std::string& control, std::uint8_t& value, int def);
    void AddIntValue(const std::string& name, const std::string& control, std::int32_t& value, int def, int min,
                     int max);
    void AddLocalIntValue(const std::string& name, const std::string& control, std::int32_t& value, int def,
                          int min, int max);
    void AddTextValue(const std::string& name, const std::string& control, std::string& value,
                      const std::string& def);
    void AddMemoValue(const std::string& name, const std::string& control, std::string& value);
    void AddHotKeyValue(const std::string& name, const std::string& label, std::int32_t& value, int target,
                        int action);
    // Every registration of the table, once, after SetDefaults.
    void CreatePreferenceFields();
    // The named values, the alert, reconnect and save-to-disk flags and the
    // accounts to their defaults; registry values and this computer's
    // save-to-disk choice are left alone.
    void SetDefaults();

    // ---- Values from the server. CheckValue takes one reply line (the
    // "prefs" value still escaped, others already unescaped); true when it
    // was a preference line that was taken.
    bool CheckValue(const std::string& name, const std::string& value);
    // One value by name; false when no value has that name.
    bool CheckValue2(const std::string& name, const std::string& value);
    // After a whole list: local entries settled against this computer's copies.
    void FinishedReceivingPrefs();
    static CEValue ParseCEValue(const std::string& text);

    // ---- Values to the server.
    // Position in the numbered table (exact), -1 when absent.
    static int GetPrefNum(const std::string& name);
    void SaveOnePref(std::string& args, const std::string& name, const std::string& value);
    void SaveOnePrefCheck(std::string& args, const std::string& name, bool flag);
    // Every value in one cmd_set_prefs request, posted without waiting (or dumped).
    void ServerSavePrefs();
    // Every action hot key holding key becomes none; saved when one changed.
    void RemoveHotKey(int key);

    // ---- Feature tests: the server's capability with the user's choice where allowed.
    bool UseIM() const;
    bool UseChat() const;
    bool UseDisc() const;
    bool UseUGroups() const;

    // ---- A check value by key.
    bool GetCheckByName(const std::string& name) const;
    void SetCheckByName(const std::string& name, bool flag);

    // ---- Setters.
    void SetAlerts(bool flag);
    void SetConnectionMessages(bool flag);
    void SetTaskBarMain(bool flag);
    void SetTaskBarOther(bool flag);

    // 0 normal sending; 1 dump by name; 2 dump by number.
    int dump_mode = 0;

private:
    void SaveValues(std::string& args);
};

// The one object, made with the client's main forms on first use (defaults,
// then the registry).
TPreferences& Prefs();
// Whether the object exists (the crash dump asks before it touches it).
bool PrefsExist();
// A fresh object in place of the old (tests).
void PrefsReset();

// ---- The crash report's dump: one block of "[name]=[value]" lines and one
// of "number value" lines, in sending order, through output.
void DumpPreferenceValues(LogPrintFn output);
void DumpPreferenceValue(const std::string& name, const std::string& value);

// Whether a preference's value stays out of logs and dumps: a name holding
// "pass", or the gateway list (it holds the gateway passwords).
bool PrefValueIsSecret(const std::string& name);

}  // namespace cl
