/*
 * Parses the default preferences, labels them for display, matches them against a search text and
 * builds the save request. A record runs from "ptype" to "phelp"; the open flag tells a whole
 * record from a stray remainder, and both kinds of broken record are counted as skipped. The type
 * decides throughout whether a preference holds text or a tick.
 */
#include "core/admin_prefs.h"

#include "core/args.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/tree_tab.h"

namespace cl {

namespace {
// A decimal number, 0 when the text is not one.
std::int32_t NumberOr0(const std::string& text) {
    int n = WholeNumber(text);
    // "-1" stays -1, while "-7" or "abc" gives 0.
    return n < 0 && text != "-1" ? 0 : n;
}
}  // namespace

void ClearDPrefStruct(DPrefType& p) { p = DPrefType{}; }

std::string PrefScopeText(std::int32_t scope) {
    switch (scope) {
    case 1: return "Windows Client Only";
    case 2: return "Windows Client & Web Browser";
    case 3: return "Web Browser Only";
    default: return "";
    }
}

default_prefs_listing ParseDefaultPrefs(const std::string& body) {
    default_prefs_listing out;
    std::string text = body, name, value;
    DPrefType pending;
    bool open = false;
    while (UtilNextLine(text, name, value, true)) {
        if (name.empty()) {  // a bare word: that name with an empty value
            name.swap(value);
            value.clear();
        }
        if (name == "top_help") {
            out.top_help = value;
            out.top_help_set = true;
        } else if (name == "ptype") {
            // A new record began before the last one was closed, so the unfinished one is dropped
            // and counted.
            if (open) ++out.skipped;
            ClearDPrefStruct(pending);
            pending.type = NumberOr0(value);
            open = true;
        } else if (name == "ztype") {
            pending.scope = NumberOr0(value);
        } else if (name == "pname") {
            pending.name = value;
        } else if (name == "pvalue") {
            // The type must already be known here, which is why "ptype" comes first. For type 0 an
            // empty value or "0" means unticked and other text means ticked, even "false".
            if (pending.type != 0) pending.text_value = value;
            else pending.checked = !value.empty() && value != "0" ? 1 : 0;
        } else if (name == "phelp") {
            pending.help = value;
            if (!open) {
                // No "ptype" began it: a rest of a record, not a preference.
                ++out.skipped;
                LogInfo("A default preference without its type line was left out");
            } else {
                // Built from what has arrived so far, so scope and name must precede "phelp".
                // Scope 3 and name "x" give "Web Browser Only - x".
                pending.title = PrefScopeText(pending.scope) + " - " + pending.name;
                out.prefs.push_back(pending);
            }
            ClearDPrefStruct(pending);
            open = false;
        }
    }
    // The text ended inside a record.
    if (open) ++out.skipped;
    return out;
}

std::string PrefItemText(std::size_t i, const DPrefType& p) {
    // The index counts from 0 and the shown number from 1.
    return std::to_string(i + 1) + ") " + PrefScopeText(p.scope) + " - " + p.help;
}

std::string DefaultPrefsSaveArgs(const std::vector<DPrefType>& prefs) {
    std::string args;
    AddArgs(args, "cmd", "cmd_save_default_prefs");
    AddArgs(args, "is_for_all", "true");
    for (const DPrefType& p : prefs) {
        // Sent for each preference, whatever its value. An unticked "x" sends only is_x, plus
        // select_x if update_all is 1; a ticked one adds x=checked.
        AddArgs(args, "is_" + p.name, "true");
        if (p.update_all == 1) AddArgs(args, "select_" + p.name, "true");
        if (p.type != 0) AddArgs(args, p.name, p.text_value);
        else if (p.checked == 1) AddArgs(args, p.name, "checked");
    }
    return args;
}

// One matching field is enough, and the title takes part, so a search for a scope's wording finds
// preferences too.
bool MatchPref(const DPrefType& p, const std::string& text) {
    for (const std::string* field : {&p.name, &p.title, &p.text_value, &p.help})
        if (IsMatchText(*field, text)) return true;
    return false;
}

}  // namespace cl
