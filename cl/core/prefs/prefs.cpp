#include "core/prefs.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/download_cache.h"
#include "core/local_prefs.h"
#include "core/local_values.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace cl {

namespace {

// The text read as a decimal number (leading digits, as atoi reads them), 0
// when it is none; saturated to the 32-bit range rather than wrapped.
std::int32_t DecimalValue(const std::string& text) {
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(n);
}

std::string CharactersText(const std::string& value) { return std::to_string(value.size()) + " characters"; }

// The same in brackets (built by appending: g++ 12 warns falsely on "[" + text).
std::string BracketedCharacters(const std::string& value) {
    std::string out(1, '[');
    out += CharactersText(value);
    out += ']';
    return out;
}

LogPrintFn dump_output = nullptr;

std::unique_ptr<TPreferences>& Holder() {
    static std::unique_ptr<TPreferences> holder;
    return holder;
}

}  // namespace

bool PrefValueIsSecret(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("pass") != std::string::npos || name == "jabber_gateways";
}

// ---- Registration.

void TPreferences::AddCheckValue(const std::string& name, const std::string& control, std::uint8_t& value,
                                 int def) {
    value = static_cast<std::uint8_t>(def);
    check_list.push_back(CheckEntry{name, control, &value, 0});
}

void TPreferences::AddLocalCheckValue(const std::string& name, const std::string& control, std::uint8_t& value,
                                      int def) {
    value = static_cast<std::uint8_t>(def);
    check_list.push_back(CheckEntry{name, control, &value, 1});
}

void TPreferences::AddIntValue(const std::string& name, const std::string& control, std::int32_t& value, int def,
                               int min, int max) {
    value = def;
    int_list.push_back(IntEntry{name, control, &value, min, max, 0});
}

void TPreferences::AddLocalIntValue(const std::string& name, const std::string& control, std::int32_t& value,
                                    int def, int min, int max) {
    value = def;
    int_list.push_back(IntEntry{name, control, &value, min, max, 1});
}

void TPreferences::AddTextValue(const std::string& name, const std::string& control, std::string& value,
                                const std::string& def) {
    value = def;
    text_list.push_back(TextEntry{name, &value, control});
}

void TPreferences::AddMemoValue(const std::string& name, const std::string& control, std::string& value) {
    value.clear();
    memo_list.push_back(MemoEntry{name, &value, control});
}

void TPreferences::AddHotKeyValue(const std::string& name, const std::string& label, std::int32_t& value,
                                  int target, int action) {
    hotkey_list.push_back(HotKeyEntry{name, &value, value, label, target, action, 0});
    value = 0;
}

void TPreferences::CreatePreferenceFields() {
    CL_FN("TPreferences::CreatePreferenceFields");
#define KESTRUM_PREF_REG_CHECK(key, def, control, local)           \
    if (local) AddLocalCheckValue(#key, control, this->key, def); \
    else AddCheckValue(#key, control, this->key, def);
#define KESTRUM_PREF_REG_INT(key, def, min, max, control, local)           \
    if (local) AddLocalIntValue(#key, control, this->key, def, min, max); \
    else AddIntValue(#key, control, this->key, def, min, max);
#define KESTRUM_PREF_REG_TEXT(key, control) AddTextValue(#key, control, this->key, "");
#define KESTRUM_PREF_REG_MEMO(key, control) AddMemoValue(#key, control, this->key);
#define KESTRUM_PREF_REG_HOTKEY(key, action, label) AddHotKeyValue(#key, label, this->key, 0, action);
    KESTRUM_PREF_FIELDS(KESTRUM_PREF_REG_CHECK, KESTRUM_PREF_REG_INT, KESTRUM_PREF_REG_TEXT, KESTRUM_PREF_REG_MEMO,
                        KESTRUM_PREF_REG_HOTKEY)
}

void TPreferences::SetDefaults() {
    CL_FN("TPreferences::SetDefaults");
#define KESTRUM_PREF_DEF_CHECK(key, def) key = def;
#define KESTRUM_PREF_DEF_INT(key, def) key = def;
#define KESTRUM_PREF_DEF_ALERT(key) flashing_alert = 1;
    KESTRUM_PREF_NAMED(KESTRUM_PREF_DEF_CHECK, KESTRUM_PREF_DEF_INT, KESTRUM_PREF_DEF_ALERT)
    auto_reconnect = 1;
    save_messages_to_disk_default = 1;
    save_messages_to_disk = 1;
    ce_max = 0;
    ce_accounts.clear();
    ce_default = CEValue{};
}

// ---- Values from the server.

bool TPreferences::CheckValue(const std::string& name, const std::string& value) {
    CL_FN("TPreferences::CheckValue");
    if (name.size() > 5 && name.compare(0, 5, "pref_") == 0) return CheckValue2(name.substr(5), value);
    if (name.size() > 2 && name.compare(0, 2, "p_") == 0) return CheckValue2(name.substr(2), value);
    if (name != "prefs") return false;
    // Split before unescaping, so an escaped colon stays inside its item;
    // text after the last ':' is no item.
    std::vector<std::string> items;
    std::string shown;  // the list as logged, secrets by their length
    size_t start = 0;
    for (size_t colon; (colon = value.find(':', start)) != std::string::npos; start = colon + 1) {
        items.push_back(value.substr(start, colon - start));
        size_t i = items.size() - 1;
        if (i < kServerPrefCount && PrefValueIsSecret(kServerPrefNames[i]))
            shown += BracketedCharacters(TplUnencode(items.back())) + ":";
        else
            shown += items.back() + ":";
    }
    shown += value.substr(start);
    LogDebug("txt=[%s]", shown.c_str());
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(kServerPrefCount); i++) {
        std::string item = TplUnencode(items[i]);
        const char* key = kServerPrefNames[i];
        LogDebug("Got [%s]=[%s]", key, PrefValueIsSecret(key) ? CharactersText(item).c_str() : item.c_str());
        CheckValue2(key, item);
    }
    FinishedReceivingPrefs();
    return true;
}

bool TPreferences::CheckValue2(const std::string& name, const std::string& value) {
    CL_FN("TPreferences::CheckValue2");
    const std::uint8_t flag = (value == "true" || value == "1") ? 1 : 0;
    std::int32_t number = DecimalValue(value);
    LogDebug("name=[%s] int_val=%d", name.c_str(), number);

#define KESTRUM_PREF_GET_CHECK(key, def)  \
    if (name == #key) {                   \
        if (name == "task_bar_main")      \
            SetTaskBarMain(flag);         \
        else if (name == "task_bar_other") \
            SetTaskBarOther(flag);        \
        else                              \
            key = flag;                   \
        return true;                      \
    }
#define KESTRUM_PREF_GET_INT(key, def) \
    if (name == #key) {                \
        key = number;                  \
        return true;                   \
    }
#define KESTRUM_PREF_GET_ALERT(key) \
    if (name == #key) {             \
        flashing_alert = !flag;     \
        return true;                \
    }
    KESTRUM_PREF_NAMED(KESTRUM_PREF_GET_CHECK, KESTRUM_PREF_GET_INT, KESTRUM_PREF_GET_ALERT)

    if (name == "ce_enabled") {
        ce_max = number;
        return true;
    }
    if (name == "save_messages_to_disk_default") {
        save_messages_to_disk_default = flag;
        if (save_messages_to_disk_choice != 0) {
            save_messages_to_disk = save_messages_to_disk_choice == 1;
        } else {
            save_messages_to_disk_choice = flag ? 1 : 2;
            save_messages_to_disk = flag;
        }
        return true;
    }
    if (name == "ce_default") {
        ce_default = ParseCEValue(value);
        return true;
    }
    if (name == "ce_value") {
        if (static_cast<long long>(ce_accounts.size()) < ce_max) ce_accounts.push_back(ParseCEValue(value));
        return true;
    }

    for (auto& e : check_list) {
        if (e.name != name) continue;
        std::uint8_t v = flag;
        if (e.local) {
            if (std::uint8_t* copy = TMain_Menu::GetPrefPointer(name)) {
                if (*copy == 2) *copy = v;
                else v = *copy != 0;  // a stray byte in the block still gives 0 or 1
                LogDebug("Got local value %s=%p=%d (%d)", name.c_str(), static_cast<void*>(copy), *copy, v);
            }
        }
        *e.value = v;
        return true;
    }
    for (auto& e : int_list) {
        if (e.name != name) continue;
        std::int32_t v = number < e.min_value ? e.min_value : number;
        if (v > e.max_value) v = e.max_value;
        if (e.local) {
            if (std::int32_t* copy = TMain_Menu::GetIntPrefPointer(name)) {
                if (*copy == -1) *copy = v;
                else v = *copy;
            }
        }
        *e.value = v;
        return true;
    }
    for (auto& e : text_list) {
        if (e.name != name) continue;
        *e.value = value;
        return true;
    }
    for (auto& e : memo_list) {
        if (e.name != name) continue;
        *e.value = value;
        return true;
    }
    for (auto& e : hotkey_list) {
        if (e.name != name) continue;
        *e.value = number;
        e.pending_value = number;
        TMain_Menu::HotKeyEnabled(e.target, e.action, "", number);
        return true;
    }
    return false;
}

void TPreferences::FinishedReceivingPrefs() {
    CL_FN("TPreferences::FinishedReceivingPrefs");
    prefs_received = true;
    for (auto& e : check_list) {
        if (!e.local) continue;
        std::uint8_t* copy = TMain_Menu::GetPrefPointer(e.name);
        LogDebug("Got local value %s=%p=%d ", e.name.c_str(), static_cast<void*>(copy), copy ? *copy : 0);
        if (!copy) continue;
        if (*copy == 2) *copy = *e.value;
        *e.value = *copy != 0;
    }
    for (auto& e : int_list) {
        if (!e.local) continue;
        std::int32_t* copy = TMain_Menu::GetIntPrefPointer(e.name);
        LogDebug("Got local int value %s=%p=%d ", e.name.c_str(), static_cast<void*>(copy), copy ? *copy : 0);
        if (!copy) continue;
        if (*copy == -1) *copy = *e.value;
        *e.value = *copy;
    }
    TMain_Menu::PrefsLoaded();
    // Stands in for the preferences form taking its values, which sets it
    // the same way: copies only while both settings allow them.
    DownloadCacheSetEnabled(save_messages_to_disk && cache_attachments);
    LogDebug("Finished receiving prefs");
}

CEValue TPreferences::ParseCEValue(const std::string& text) {
    CL_FN("TPreferences::ParseCEValue");
    std::string rest = text;
    CEValue v;
    v.host = NextValueFrom(rest);
    v.user = NextValueFrom(rest);
    v.pass = NextValueFrom(rest);
    v.enabled = DecimalValue(NextValueFrom(rest)) != 0;
    v.notify_offline = DecimalValue(NextValueFrom(rest)) != 0;
    v.send_full_message = DecimalValue(NextValueFrom(rest)) != 0;
    v.interval = DecimalValue(NextValueFrom(rest));
    v.fifth = DecimalValue(NextValueFrom(rest)) != 0;
    v.match = NextValueFrom(rest);
    v.present = 1;
    return v;
}

// ---- Values to the server.

int TPreferences::GetPrefNum(const std::string& name) {
    for (int i = 0; i < kServerPrefCount; i++)
        if (name == kServerPrefNames[i]) return i;
    return -1;
}

void TPreferences::SaveOnePref(std::string& args, const std::string& name, const std::string& value) {
    int number = GetPrefNum(name);
    if (number == -1) {
        LogError("pref_num(%s)=%d", name.c_str(), number);
        return;
    }
    if (dump_mode == 0) {
        AddArgs(args, "p_" + std::to_string(number), value);
    } else {
        // A crash report is sent to others: a secret shows not even its length.
        const std::string shown = PrefValueIsSecret(name) ? "****" : value;
        DumpPreferenceValue(dump_mode == 1 ? name : std::to_string(number), shown);
    }
}

void TPreferences::SaveOnePrefCheck(std::string& args, const std::string& name, bool flag) {
    SaveOnePref(args, name, flag ? "1" : "0");
}

void TPreferences::SaveValues(std::string& args) {
#define KESTRUM_PREF_PUT_CHECK(key, def) SaveOnePrefCheck(args, #key, key);
#define KESTRUM_PREF_PUT_INT(key, def) SaveOnePref(args, #key, std::to_string(key));
#define KESTRUM_PREF_PUT_ALERT(key) SaveOnePrefCheck(args, #key, !flashing_alert);
    KESTRUM_PREF_NAMED(KESTRUM_PREF_PUT_CHECK, KESTRUM_PREF_PUT_INT, KESTRUM_PREF_PUT_ALERT)
    for (auto& e : check_list) {
        if (e.local) {
            if (std::uint8_t* copy = TMain_Menu::GetPrefPointer(e.name)) {
                *copy = *e.value;
                LogDebug("Save Pref %s=%p=%d (%d)", e.name.c_str(), static_cast<void*>(copy), *copy, *e.value);
            }
        }
        LogDebug("Save Pref %s=(%d)", e.name.c_str(), *e.value);
        SaveOnePrefCheck(args, e.name, *e.value != 0);
    }
    for (auto& e : int_list) {
        if (e.local) {
            if (std::int32_t* copy = TMain_Menu::GetIntPrefPointer(e.name)) *copy = *e.value;
        }
        SaveOnePref(args, e.name, std::to_string(*e.value));
    }
    for (auto& e : text_list) SaveOnePref(args, e.name, *e.value);
    for (auto& e : memo_list) SaveOnePref(args, e.name, *e.value);
    for (auto& e : hotkey_list) SaveOnePref(args, e.name, std::to_string(*e.value));
    AddArgs(args, "is_check_email", "1");
    int n = 0;
    for (const auto& a : ce_accounts) {
        n++;
        if (dump_mode == 1 && a.enabled) DumpPreferenceValue("ce_on", a.host);
        auto arg = [n](const char* word) { return "ce_" + std::string(word) + "_" + std::to_string(n); };
        AddArgs(args, arg("host"), a.host);
        AddArgs(args, arg("user"), a.user);
        AddArgs(args, arg("pass"), a.pass);
        AddArgs(args, arg("match"), a.match);
        AddArgs(args, arg("interval"), a.interval);
        if (a.enabled) AddArgs(args, arg("enabled"), "true");
        if (a.notify_offline) AddArgs(args, arg("notify_offline"), "true");
        if (a.send_full_message) AddArgs(args, arg("send_full_message"), "true");
    }
    AddArgs(args, "cmd", "cmd_set_prefs");
}

void TPreferences::RemoveHotKey(int key) {
    CL_FN("TPreferences::RemoveHotKey");
    bool changed = false;
    for (auto& e : hotkey_list) {
        if (*e.value != key) continue;
        // An open page keeps showing its own copy until it is filled again.
        *e.value = 0;
        changed = true;
    }
    if (changed) ServerSavePrefs();
}

void TPreferences::ServerSavePrefs() {
    CL_FN("TPreferences::ServerSavePrefs");
    std::string args;
    LogDebug("SERVER SAVE PREFS");
    SaveValues(args);
    if (dump_mode == 0) TMain::Post(args);
}

// ---- Feature tests.

bool TPreferences::UseIM() const {
    const auto& f = TMain::Features();
    return f.choice ? (use_instant_messages && f.im) : f.im;
}

bool TPreferences::UseChat() const {
    const auto& f = TMain::Features();
    return f.choice ? (use_chat_rooms && f.chat) : f.chat;
}

bool TPreferences::UseDisc() const {
    const auto& f = TMain::Features();
    return f.choice ? (use_discussions && f.disc) : f.disc;
}

bool TPreferences::UseUGroups() const {
    if (!UseIM()) return false;
    const auto& f = TMain::Features();
    return f.choice ? (use_user_groups && f.ugroups) : f.ugroups;
}

// ---- By name.

bool TPreferences::GetCheckByName(const std::string& name) const {
    // The account's own choice, kept in its preference block (2, undecided, counts as set).
    if (name == "tool_dock_desktop") {
        const local_prefs* block = TMain_Menu::LocalPrefsBlock();
        return block && block->tool_dock_desktop != 0;
    }
    for (const auto& e : check_list)
        if (e.name == name) return *e.value != 0;
    return false;
}

void TPreferences::SetCheckByName(const std::string& name, bool flag) {
    if (name == "tool_dock_desktop")
        if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) block->tool_dock_desktop = flag ? 1 : 0;
    for (auto& e : check_list)
        if (e.name == name) *e.value = flag;
    if (name == "show_friends_online_ago" || name == "show_status_messages") TMain_Menu::RepaintFriendLists();
}

// ---- Setters.

void TPreferences::SetAlerts(bool flag) {
    if ((flashing_alert != 0) == flag) return;
    flashing_alert = flag;
    ServerSavePrefs();
}

void TPreferences::SetConnectionMessages(bool flag) {
    if ((lost_connections != 0) == flag) return;
    lost_connections = flag;
    ServerSavePrefs();
}

void TPreferences::SetTaskBarMain(bool flag) {
    task_bar_main = flag;
    // The task-bar buttons themselves come with the windows.
    TMain::TaskBarPrefChanged(flag);
}

void TPreferences::SetTaskBarOther(bool flag) {
    task_bar_other = flag;
    if (task_bar_other_applied == static_cast<int>(flag)) return;
    task_bar_other_applied = flag;
    // The windows that take it (user search, preferences) are not built yet.
}

// ---- The one object.

TPreferences& Prefs() {
    auto& holder = Holder();
    if (!holder) {
        holder = std::make_unique<TPreferences>();
        holder->SetDefaults();
        holder->CreatePreferenceFields();
    }
    return *holder;
}

bool PrefsExist() { return Holder() != nullptr; }

void PrefsReset() {
    Holder().reset();
    Prefs();
}

// ---- The crash dump.

void DumpPreferenceValue(const std::string& name, const std::string& value) {
    if (!dump_output || !Holder()) return;
    if (Holder()->dump_mode == 1) dump_output("[%s]=[%s]", name.c_str(), value.c_str());
    else dump_output("%s %s", name.c_str(), value.c_str());
}

// Both writers end every line themselves.
void DumpPreferenceValues(LogPrintFn output) {
    dump_output = output;
    if (!TLogin::self().LoggedIn) {
        output("%s", "Not logged in");
        return;
    }
    auto& holder = Holder();
    if (!holder) {
        output("%s", "No Preferences");
        return;
    }
    if (holder->check_list.empty()) {
        output("%s", "Not valid prefs");
        return;
    }
    holder->dump_mode = 1;
    holder->ServerSavePrefs();
    holder->dump_mode = 2;
    holder->ServerSavePrefs();
    holder->dump_mode = 0;
}

}  // namespace cl
