// The administration window's default-preference listing and save request,
// without widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

// One default preference as the server describes it.
struct DPrefType {
    std::string name;        // the preference key, opaque here
    std::string title;       // scope text, " - ", key
    std::string text_value;  // value of a text or multi-line preference
    std::string help;
    std::uint8_t checked = 0;  // value of an on/off preference
    std::int32_t type = 0;     // 0 on/off, 4 multi-line text, else one line of text
    std::int32_t scope = 0;    // 1, 2, 3; any other has no scope text
    std::uint8_t update_all = 0;
};

void ClearDPrefStruct(DPrefType& p);
// "Windows Client Only", "Windows Client & Web Browser", "Web Browser Only"
// for scopes 1..3, else "".
std::string PrefScopeText(std::int32_t scope);

struct default_prefs_listing {
    std::string top_help;
    bool top_help_set = false;
    std::vector<DPrefType> prefs;  // in reply order
    int skipped = 0;               // begun by "ptype" but never closed by "phelp"
};
// A reply body's preferences: each begins at "ptype" and is kept at its
// "phelp"; other lines are ignored.
default_prefs_listing ParseDefaultPrefs(const std::string& body);
// "N) SCOPE - HELP" for the preference at 0-based position i.
std::string PrefItemText(std::size_t i, const DPrefType& p);

// "&cmd=cmd_save_default_prefs&is_for_all=true" then per preference
// is_KEY, select_KEY when pushed to all users, and KEY (an on/off preference
// only when checked, as "checked").
std::string DefaultPrefsSaveArgs(const std::vector<DPrefType>& prefs);

// Whether text occurs (case ignored) in the key, title, value or help.
bool MatchPref(const DPrefType& p, const std::string& text);

}  // namespace cl
