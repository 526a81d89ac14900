// The tray icon's right-click menu as the user arranges it: the table of
// items it may show, which of them are offered, the stored order and the
// building of the menu, and the editor that rearranges the order. The order
// is the preference tray_menu_items; each item with sub-items has its own
// merge preference (merged into the tray menu or shown as a sub-menu).
#pragma once

#include "core/prefs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

inline constexpr int kRCItemCount = 28;
inline constexpr int kRCPlaceholder = -1;

struct RCItem {
    std::string title;                            // English, shown translated
    std::uint8_t TPreferences::*merge = nullptr;  // none: no sub-items to merge
    bool advanced = false;                        // hidden in simple mode
};

// Filled on first use; RCItemsInit fills it again.
const std::vector<RCItem>& RCItemTable();
void RCItemsInit();

// The item's merge preference in p, nullptr when it has none (or is no item).
std::uint8_t* RCMergeFlag(TPreferences& p, int item);

// What decides whether an item is offered besides the simple flag.
struct tray_menu_env {
    bool admin = false;  // an administrator or the second root flag
    bool todo = false;   // the server enables the to-do list
    bool use_im = true, use_disc = true, use_chat = true;
};
bool ShowThisMenu(int item, bool simple, const tray_menu_env& env);

// The numbers 0..27 of an order text in order; the empty text and "0" give
// the default order, setting *is_default when filling.
std::vector<int> RCGet(const std::string& text, bool filling, bool* is_default = nullptr);
// The default order's text.
std::string RCDefaultOrder();

// A row of the current list: "  ..." for a placeholder, hyphens for a
// separator, else the translated title with " >>" while not merged.
std::string RCText(TPreferences& p, int item);

// The tray menu as the builders lay it out, before it becomes a QMenu.
struct tray_menu_entry {
    int item = 0;  // 0: a separator
    std::string title;
    bool sub_menu = false;  // the entries sit in a sub-menu titled with the item
};
struct tray_menu_model {
    std::vector<tray_menu_entry> entries;
};

namespace TLogin {
void AddTraySeparator(tray_menu_model& menu);
// The editor's and the preferences' view of an item (the tray popup itself
// is built by the section builders): one entry titled as in the item table,
// in a sub-menu while the item is not merged.
void AddTrayItemEntry(tray_menu_model& menu, TPreferences& p, int item);
// The friends filter of the send-message menus: 0 all friends, 1 recently
// contacted, 2 online, 3 online or idle, 4 none, from and to its four flags.
// Setting does not save; callers do.
int FilterPrefsIndex();
void SetFilterPref(int choice);
}  // namespace TLogin

// The items of p.tray_menu_items that pass the simple-mode and availability
// tests, in order; a separator asked for before an item that passes, only
// after one passed earlier (a builder that adds nothing can still leave one
// first or last; the tray popup takes those out).
void ForEachTrayMenuItem(const TPreferences& p, const tray_menu_env& env, const std::function<void(int)>& add,
                         const std::function<void()>& separator);
// The editor's view of it: one entry per item, separators never two in a row.
void AddTrayRightClickMenuItems(tray_menu_model& menu, TPreferences& p, const tray_menu_env& env);

// The states of the editor's buttons.
struct rc_buttons {
    bool right = true, left = true, up = false, down = false, merge = false, default_items = true,
         clear_all = false;
    std::string merge_caption;
};

// The editor of the tray menu page: the available list (rc1) and the
// current list (rc2) with their rows' texts and selections. Merging changes
// the merge preferences in p at once.
class TrayMenuEditor {
public:
    TrayMenuEditor(TPreferences& p, tray_menu_env env) : prefs_(p), env_(env) {}
    void SetEnv(const tray_menu_env& env) { env_ = env; }

    std::vector<int> RCAvailable;       // rows of rc1
    std::vector<std::string> rc1_rows;
    std::vector<int> RCItems;           // rows of rc2; kRCPlaceholder after a merged item
    std::vector<std::string> rc2_rows;
    bool RCIsDefault = false;
    int rc1_index = -1, rc2_index = -1;  // the selected rows, -1 none
    rc_buttons buttons;

    void RCFill(const std::string& order);
    // The order for tray_menu_items: empty while the default is untouched or the list is empty.
    std::string RCParse() const;
    // The row the item went to, -1 when it was not added.
    int RCAddRight(int item, int row);
    void RCRemove(int row);
    int R1Index() const;
    // The rows' texts again, in the current language.
    void RCRetext();
    void RCButtonsCheck();

    void RCRightClick();
    void RCLeftClick() { RCRemove(rc2_index); }
    void RCUpClick();
    void RCDownClick();
    void RCMergeClick();
    void RCRight2Click() { RCFill(""); }
    void RCLeft2Click();

private:
    bool Has(int item) const;
    TPreferences& prefs_;
    tray_menu_env env_;
};

}  // namespace cl
