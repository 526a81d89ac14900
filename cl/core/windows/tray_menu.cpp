/*
 * Turns a saved string of item numbers into the tray's right-click menu and lets an editor change
 * that string. RCGet parses the order, ShowThisMenu filters it by mode and available features, and
 * ForEachTrayMenuItem emits the items with tidy separators. The editor holds the order as rows,
 * where a merged item is followed by a placeholder row; RCFill loads it, the click methods
 * rearrange it and RCParse writes it back. Merge flags are not part of the string: they live in
 * the preferences and are changed directly by the editor.
 */
#include "core/tray_menu.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>

namespace cl {

namespace {

// The numbers are positions in the table of RCItemsInit, with 0 as a separator. Item 18 is not in
// this order, but the editor still offers it.
const char kDefaultOrder[] = "1 2 0 3 4 5 6 7 0 8 9 0 10 11 0 12 13 14 15 0 23 24 25 26 0 16 17 27 19 21 20 22";

std::vector<RCItem>& Table() {
    static std::vector<RCItem> table;
    return table;
}

// A whole piece in decimal, -1 otherwise.
int PieceNumber(const std::string& piece) {
    int n = -1;
    const char* end = piece.data() + piece.size();
    auto [at, ec] = std::from_chars(piece.data(), end, n);
    return ec == std::errc() && at == end ? n : -1;
}

bool InRange(int item) { return item >= 0 && item < kRCItemCount; }

}  // namespace

void RCItemsInit() {
    using P = TPreferences;
    // A row's position is its item number, used by saved orders, the default order and the tests
    // in ShowThisMenu, so inserting or moving a row changes what those numbers mean. The fields
    // are the title, which is also the language key, the preference that merges its sub-items
    // (null when it has none) and whether simple mode hides it.
    Table() = {
        {"Separator (----)", nullptr, false},
        {"Help", nullptr, true},
        {"Talk Privately", &P::menu_merge_talk, true},
        {"Most Recent Message", nullptr, true},
        {"Most Recent Message From", &P::menu_merge_recent_from, true},
        {"Go To Group", &P::menu_merge_go_to_group, false},
        {"Search", &P::menu_merge_search, true},
        {"View", &P::menu_merge_view, true},
        {"State", &P::menu_merge_state, false},
        {"Notify", &P::menu_merge_notify, true},
        {"Send Message", nullptr, true},
        {"Send Message To", &P::menu_merge_messages, false},
        {"To Do", nullptr, true},
        {"Preferences", nullptr, true},
        {"Who is Online?", nullptr, true},
        {"Server Administration", nullptr, false},
        {"Main Window", nullptr, false},
        {"Quick Message Window", nullptr, true},
        {"Restore/Minimize", nullptr, true},
        {"Logout", nullptr, true},
        {"Simple Mode / Advanced Mode", nullptr, false},
        {"Customize this menu", nullptr, true},
        {"Shut Down", nullptr, false},
        {"Reconnect to Server", nullptr, false},
        {"Upgrade", nullptr, false},
        {"Dismiss message alert", nullptr, true},
        {"Display incoming message", nullptr, true},
        {"Switch Account", &P::menu_merge_switch_account, true},
    };
}

const std::vector<RCItem>& RCItemTable() {
    if (Table().empty()) RCItemsInit();
    return Table();
}

std::uint8_t* RCMergeFlag(TPreferences& p, int item) {
    if (!InRange(item)) return nullptr;
    // The table stores a pointer to member, so one shared table serves whichever preferences the
    // caller passes. Null means an item without a merge choice or a number out of range, which
    // covers the placeholder.
    auto member = RCItemTable()[static_cast<size_t>(item)].merge;
    return member ? &(p.*member) : nullptr;
}

bool ShowThisMenu(int item, bool simple, const tray_menu_env& env) {
    if (!InRange(item)) return false;
    // Simple mode is tested first, so it can hide an item whose feature is available. The editor
    // passes false here and therefore lists advanced items as well.
    if (simple && RCItemTable()[static_cast<size_t>(item)].advanced) return false;
    if (item == 15) return env.admin;
    static const int kIMItems[] = {2, 3, 4, 7, 8, 9, 10, 14, 17, 25, 26};
    // Items 5 and 11 are not in this list because another feature can keep them: 11 stays with
    // discussions alone, and 5 depends on discussions or chat.
    if (!env.use_im && std::find(std::begin(kIMItems), std::end(kIMItems), item) != std::end(kIMItems)) return false;
    if (item == 12) return env.todo;
    if (item == 11) return env.use_im || env.use_disc;
    if (item == 5) return env.use_disc || env.use_chat;
    return true;
}

std::string RCDefaultOrder() { return kDefaultOrder; }

std::vector<int> RCGet(const std::string& text, bool filling, bool* is_default) {
    if (filling && is_default) *is_default = false;
    std::string order = text;
    // A lone "0" counts as no order, so a menu of just one separator cannot be stored.
    if (order.empty() || order == "0") {
        order = kDefaultOrder;
        if (filling && is_default) *is_default = true;
    }
    StringArray pieces;
    Tokenize(order, " ", pieces);
    std::vector<int> out;
    for (const std::string& piece : pieces) {
        const int n = PieceNumber(piece);
        // Unknown pieces are dropped without failing the rest: "3 x 5" gives 3 and 5. A "-1" is
        // dropped too, so a stored text cannot bring in a placeholder.
        if (InRange(n)) out.push_back(n);
    }
    return out;
}

std::string RCText(TPreferences& p, int item) {
    if (item == kRCPlaceholder) return "  ...";
    if (item == 0) return std::string(20, '-');
    if (!InRange(item)) return "";
    std::string text = alang_get(RCItemTable()[static_cast<size_t>(item)].title);
    // The mark shows that the sub-items open in a submenu; a merged item has the placeholder row
    // below it instead.
    if (const std::uint8_t* merged = RCMergeFlag(p, item); merged && !*merged) text += " >>";
    return text;
}

namespace TLogin {

void AddTraySeparator(tray_menu_model& menu) { menu.entries.push_back({0, "-", false}); }

void AddTrayItemEntry(tray_menu_model& menu, TPreferences& p, int item) {
    if (!InRange(item) || item == 0) return;
    const std::uint8_t* merged = RCMergeFlag(p, item);
    menu.entries.push_back({item, alang_get(RCItemTable()[static_cast<size_t>(item)].title), merged && !*merged});
}

int FilterPrefsIndex() {
    const TPreferences& p = Prefs();
    LogDebug("FilterPrefsIndex(%d,%d,%d,%d)", p.menu_show_recent_only, p.menu_show_online_only,
             p.menu_show_online_or_idle_only, p.menu_show_no_friends);
    // The first set flag wins if several are set. SetFilterPref leaves at most one set, so a
    // choice from 1 to 4 comes back unchanged, and any other choice clears them all and reads as
    // 0.
    if (p.menu_show_recent_only) return 1;
    if (p.menu_show_online_only) return 2;
    if (p.menu_show_online_or_idle_only) return 3;
    if (p.menu_show_no_friends) return 4;
    return 0;
}

void SetFilterPref(int choice) {
    TPreferences& p = Prefs();
    LogDebug("SetFilterPref(%d,%d,%d,%d)", p.menu_show_recent_only, p.menu_show_online_only,
             p.menu_show_online_or_idle_only, p.menu_show_no_friends);
    LogDebug("SetFilterPref(%d) Preferences->menu_show_recent_only=%d", choice, p.menu_show_recent_only);
    p.menu_show_recent_only = choice == 1;
    p.menu_show_online_only = choice == 2;
    p.menu_show_online_or_idle_only = choice == 3;
    p.menu_show_no_friends = choice == 4;
}

}  // namespace TLogin

void ForEachTrayMenuItem(const TPreferences& p, const tray_menu_env& env, const std::function<void(int)>& add,
                         const std::function<void()>& separator) {
    // A separator is held back until a visible item follows, and dropped when none came before it.
    // With all items visible, "0 3 0 0 5 0" gives 3, one separator and 5. Hidden items leave
    // pending as it is, so they cause no double line either.
    bool added = false, pending = false;
    for (int item : RCGet(p.tray_menu_items, false)) {
        if (item == 0) {
            pending = true;
            continue;
        }
        if (!ShowThisMenu(item, p.only_show_simple != 0, env)) continue;
        if (pending && added) separator();
        add(item);
        added = true;
        pending = false;
    }
}

void AddTrayRightClickMenuItems(tray_menu_model& menu, TPreferences& p, const tray_menu_env& env) {
    ForEachTrayMenuItem(
        p, env, [&](int item) { TLogin::AddTrayItemEntry(menu, p, item); },
        [&] { TLogin::AddTraySeparator(menu); });
}

// ---- The editor.

bool TrayMenuEditor::Has(int item) const { return std::find(RCItems.begin(), RCItems.end(), item) != RCItems.end(); }

void TrayMenuEditor::RCFill(const std::string& order) {
    rc1_rows.clear();
    rc2_rows.clear();
    RCAvailable.clear();
    rc1_index = rc2_index = -1;
    for (int item = 0; item < kRCItemCount; item++) {
        if (!ShowThisMenu(item, false, env_)) continue;
        RCAvailable.push_back(item);
        rc1_rows.push_back(alang_get(RCItemTable()[static_cast<size_t>(item)].title));
    }
    // RCGet sets RCIsDefault here, and RCAddRight does not touch it, so filling alone does not
    // turn the default order into a custom one.
    const std::vector<int> numbers = RCGet(order, true, &RCIsDefault);
    RCItems.clear();
    // Items not shown in this environment and second copies are refused by RCAddRight, so they are
    // missing from what RCParse later writes; separators may repeat.
    for (int item : numbers) RCAddRight(item, -1);
    RCButtonsCheck();
}

std::string TrayMenuEditor::RCParse() const {
    if (RCIsDefault) return "";
    std::string out;
    for (int item : RCItems) {
        // Placeholders need no storing, since RCAddRight creates them again from the merge flag.
        if (item == kRCPlaceholder) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(item);
    }
    return out;
}

// Inserts an item above the given row, or at the end for a row out of range, and returns where it
// landed or -1 when refused. The result can differ from the row asked for: with rows 2,
// placeholder, 5, asking for row 1 gives 0.
int TrayMenuEditor::RCAddRight(int item, int row) {
    LogDebug("RCMoveRight(%d)", item);
    if (item < 0 || (item != 0 && Has(item)) || !ShowThisMenu(item, false, env_)) return -1;
    const int n = static_cast<int>(RCItems.size());
    if (row < 0 || row >= n) row = n;
    // Never between an item and its placeholder.
    if (row < n && RCItems[static_cast<size_t>(row)] == kRCPlaceholder) row--;
    // RCItems and rc2_rows run in parallel, so an insertion or removal in one has to be made in
    // the other at the same row.
    RCItems.insert(RCItems.begin() + row, item);
    rc2_rows.insert(rc2_rows.begin() + row, RCText(prefs_, item));
    if (const std::uint8_t* merged = RCMergeFlag(prefs_, item); merged && *merged) {
        RCItems.insert(RCItems.begin() + row + 1, kRCPlaceholder);
        rc2_rows.insert(rc2_rows.begin() + row + 1, RCText(prefs_, kRCPlaceholder));
    }
    return row;
}

void TrayMenuEditor::RCRemove(int row) {
    if (row < 0 || row >= static_cast<int>(RCItems.size())) return;
    RCIsDefault = false;
    const auto at = static_cast<size_t>(row);
    if (RCItems[at] == kRCPlaceholder) {
        if (row == 0) return;
        // Removing a placeholder un-merges the item above it instead of deleting that item. The
        // preference changes at once, and the item's text is rebuilt because it now carries the
        // submenu mark.
        const int owner = RCItems[at - 1];
        std::uint8_t* merged = RCMergeFlag(prefs_, owner);
        if (!merged) return;
        *merged = 0;
        RCItems.erase(RCItems.begin() + row);
        rc2_rows.erase(rc2_rows.begin() + row);
        rc2_rows[at - 1] = RCText(prefs_, owner);
    } else {
        const std::uint8_t* merged = RCMergeFlag(prefs_, RCItems[at]);
        // The flag tells whether a placeholder follows, so it must still have the value it had
        // when the item was added. The placeholder goes first, while the item's own row is still
        // valid.
        if (merged && *merged && at + 1 < RCItems.size()) {
            RCItems.erase(RCItems.begin() + row + 1);
            rc2_rows.erase(rc2_rows.begin() + row + 1);
        }
        RCItems.erase(RCItems.begin() + row);
        rc2_rows.erase(rc2_rows.begin() + row);
    }
    // The selection moves to the row that took this place, to the new last row, or to -1 when the
    // list is empty.
    rc2_index = std::min(row, static_cast<int>(RCItems.size()) - 1);
    RCButtonsCheck();
}

int TrayMenuEditor::R1Index() const {
    if (rc1_index < 0 || rc1_index >= static_cast<int>(RCAvailable.size())) return -1;
    return RCAvailable[static_cast<size_t>(rc1_index)];
}

void TrayMenuEditor::RCRetext() {
    // Only the texts are fetched again, for instance after a language change; order and selection
    // stay.
    for (size_t i = 0; i < RCAvailable.size() && i < rc1_rows.size(); i++)
        rc1_rows[i] = alang_get(RCItemTable()[static_cast<size_t>(RCAvailable[i])].title);
    for (size_t i = 0; i < RCItems.size() && i < rc2_rows.size(); i++) rc2_rows[i] = RCText(prefs_, RCItems[i]);
}

void TrayMenuEditor::RCButtonsCheck() {
    const int n = static_cast<int>(RCItems.size());
    const int s = rc2_index >= 0 && rc2_index < n ? rc2_index : -1;
    const int a = R1Index();
    const bool last_placeholder = n > 0 && RCItems.back() == kRCPlaceholder;
    buttons.left = buttons.default_items = true;
    buttons.up = s > 0;
    // A merged last item fills two rows: with 5, 2, placeholder, row 1 cannot move down any more,
    // although a row follows it.
    buttons.down = s >= 0 && s < n - 1 && !(s == n - 2 && last_placeholder);
    buttons.clear_all = n > 0;
    buttons.right = !(a != 0 && Has(a));  // with none chosen, a placeholder row holds -1 too
    buttons.merge = false;
    buttons.merge_caption = alang_get("Merge Sub-Items");
    if (s < 0) return;
    const int item = RCItems[static_cast<size_t>(s)];
    const std::uint8_t* merged = item == kRCPlaceholder ? nullptr : RCMergeFlag(prefs_, item);
    buttons.merge = item == kRCPlaceholder || merged;
    if (item == kRCPlaceholder || (merged && *merged)) buttons.merge_caption = alang_get("Un-Merge");
}

void TrayMenuEditor::RCRightClick() {
    const int a = R1Index();
    // The button can be enabled with nothing chosen, so the click tests for -1 itself.
    if (a < 0 || (a != 0 && Has(a))) return;
    RCIsDefault = false;
    RCAddRight(a, rc2_index);
    RCButtonsCheck();
}

void TrayMenuEditor::RCUpClick() {
    int s = rc2_index;
    if (s <= 0 || s >= static_cast<int>(RCItems.size())) return;
    if (RCItems[static_cast<size_t>(s)] == kRCPlaceholder) s--;
    if (s == 0) return;
    const int item = RCItems[static_cast<size_t>(s)];
    // The item has to leave first, because RCAddRight refuses a second copy. From 2, placeholder,
    // 5 with 5 selected, removal leaves 2 and its placeholder, row 1 is moved to 0, and the result
    // is 5, 2, placeholder.
    RCRemove(s);
    RCIsDefault = false;
    const int at = RCAddRight(item, s - 1);
    rc2_index = at >= 0 ? at : s - 1;
    RCButtonsCheck();
}

void TrayMenuEditor::RCDownClick() {
    int s = rc2_index;
    const int n = static_cast<int>(RCItems.size());
    if (s < 0 || s >= n) return;
    if (s == n - 1 && RCItems.back() == kRCPlaceholder) return;
    if (RCItems[static_cast<size_t>(s)] == kRCPlaceholder) s--;
    const int item = RCItems[static_cast<size_t>(s)];
    RCRemove(s);
    RCIsDefault = false;
    // Past the whole next item: the insertion rule would put it back above
    // a merged item and its placeholder.
    int row = s + 1;
    // From 5, 2, placeholder, 7 with 5 selected, removal leaves 2, placeholder, 7. Row 1 is the
    // placeholder, so row 2 is used and the result is 2, placeholder, 5, 7.
    if (row < static_cast<int>(RCItems.size()) && RCItems[static_cast<size_t>(row)] == kRCPlaceholder) row++;
    const int at = RCAddRight(item, row);
    rc2_index = at >= 0 ? at : s + 1;
    RCButtonsCheck();
}

void TrayMenuEditor::RCMergeClick() {
    int s = rc2_index;
    if (s >= 0 && s < static_cast<int>(RCItems.size())) {
        if (RCItems[static_cast<size_t>(s)] == kRCPlaceholder) s--;
        const int item = s >= 0 ? RCItems[static_cast<size_t>(s)] : -1;
        if (std::uint8_t* merged = RCMergeFlag(prefs_, item)) {
            // The flag is flipped between the two calls: RCRemove needs the old value to take the
            // placeholder along, and RCAddRight needs the new one to decide whether to add it.
            RCRemove(s);
            *merged = *merged ? 0 : 1;
            RCAddRight(item, s);
            rc2_index = s;
        }
    }
    RCButtonsCheck();
}

// Empties the chosen list only; merge flags in the preferences stay, so a merged item added again
// brings its placeholder back.
void TrayMenuEditor::RCLeft2Click() {
    RCItems.clear();
    rc2_rows.clear();
    rc2_index = -1;
    RCIsDefault = false;
    RCButtonsCheck();
}

}  // namespace cl
