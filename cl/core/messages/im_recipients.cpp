/*
 * Turns the "To:" text into user records and grows that text together with its record list.
 * CreateMessageRecipients cuts the text with SplitRecipientNames and resolves each name with
 * DisplayNameToUser, so the display name is what ties the text to the records. The filter
 * functions turn the server's list into pop-up entries whose tags ToFilterPopupClick reads back,
 * so both must keep the same tag form. Nothing is kept between calls; the caller owns the text and
 * the lists.
 */
#include "core/im_recipients.h"

#include "core/address.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/log.h"

#include <algorithm>

namespace cl {

namespace {

constexpr std::size_t kMaxToText = 9999;
constexpr std::size_t kMaxRecipients = 999;
// Commas are counted, not names, so one inside a quoted name uses up the allowance too.
constexpr long kMaxCommas = 50;

const user* FindByDisplay(const std::vector<user>* list, const std::string& name) {
    if (!list) return nullptr;
    for (const user& u : *list)
        if (u.display == name) return &u;
    return nullptr;
}

void AppendName(std::string& text, const std::string& name) {
    if (!text.empty()) text += ", ";
    text += name;
}

}  // namespace

user DisplayNameToUser(const std::string& name, const recipient_book& book) {
    if (book.recipient && book.recipient->display == name) return *book.recipient;
    if (const user* u = FindByDisplay(book.recipients, name)) return *u;
    if (const user* u = FindByDisplay(book.friends, name)) return *u;
    if (book.ugroups)
        for (const ugroup& g : *book.ugroups)
            if (g.name == name) return UserFromUgroup(g);
    if (book.own && (book.own->display == name || book.own->user_name == name)) return *book.own;
    // Resolving never fails: a misspelt friend ends here as an e-mail recipient instead of being
    // refused.
    user u;
    u.hid = book.main_hid;
    u.uid = kEmailUid;
    u.display = name;
    u.global_user_name = name;
    return u;
}

std::vector<std::string> SplitRecipientNames(const std::string& to_text) {
    std::vector<std::string> names;
    const std::string text = to_text.substr(0, kMaxToText);
    std::size_t at = 0;
    // A comma at the very end leaves nothing to read and adds no name, but two commas in a row
    // give an empty name between them.
    while (at < text.size() && names.size() < kMaxRecipients) {
        std::size_t comma = text.find(',', at);
        std::size_t quote = text.find('"', at);
        // A quote before the next comma moves the cut behind the closing quote. In the text "A,
        // B", C the first comma is at 2 and the quotes are at 0 and 5, so the cut falls at 6 and
        // the name keeps its quotes. Without a closing quote the first comma stands.
        if (quote != std::string::npos && comma != std::string::npos && quote < comma) {
            std::size_t closing = text.find('"', quote + 1);
            if (closing != std::string::npos) comma = text.find(',', closing + 1);
        }
        if (comma == std::string::npos) {
            names.push_back(text.substr(at));
            break;
        }
        names.push_back(text.substr(at, comma - at));
        at = comma + 1;
        if (at < text.size() && text[at] == ' ') at++;
    }
    return names;
}

std::vector<user> CreateMessageRecipients(const std::string& to_text, const recipient_book& book) {
    std::vector<user> result;
    for (const std::string& name : SplitRecipientNames(to_text)) result.push_back(DisplayNameToUser(name, book));
    return result;
}

bool AddRecipient(std::string& to_text, std::vector<user>& recipients, const user& u) {
    if (std::count(to_text.begin(), to_text.end(), ',') >= kMaxCommas) return false;
    std::string name;
    bool known = false;
    for (const user& r : recipients)
        if (SameUser(r, u)) {
            name = r.display;
            known = true;
        }
    if (!known) {
        // FindByDisplay takes the first match, so a record put in front wins over an older one
        // with the same display name.
        recipients.insert(recipients.begin(), u);
        name = u.display;
    }
    if (name.empty()) return false;
    AppendName(to_text, name);
    return true;
}

void SetAdditionalRecipients(std::string& to_text, std::vector<user>& recipients, const user& main,
                             const std::vector<user>& more) {
    for (const user& u : more) {
        if (SameUser(u, main)) continue;
        recipients.push_back(u);
        AppendName(to_text, u.display);
    }
}

// A name's position is the index later sent as to_filter, so empty entries must stay: a,,b gives
// three names and b keeps index 2.
std::vector<std::string> FilterNames(const std::string& to_filter_list) {
    std::vector<std::string> names;
    if (to_filter_list.empty()) return names;
    std::size_t at = 0;
    for (;;) {
        std::size_t comma = to_filter_list.find(',', at);
        names.push_back(to_filter_list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) return names;
        at = comma + 1;
    }
}

int ClampFilterIndex(int index, int count) {
    // std::clamp needs a lower bound no higher than the upper one, which an empty list would
    // break.
    if (count <= 0) return -1;
    return std::clamp(index, 0, count - 1);
}

bool FilterPopupApplies(bool filter_visible, bool popup_preference, int mouse_button) {
    return filter_visible && (mouse_button == 1 || popup_preference);
}

std::vector<filter_popup_item> FilterPopupItems(const std::vector<std::string>& names, int selected,
                                                bool low_priority) {
    // Adding 1 keeps index 0 apart from tag 0, which means no choice, and leaves the sign free for
    // the priority: index 2 on the low-priority button becomes -3, and ToFilterPopupClick gets 2
    // back from it.
    const int sign = low_priority ? -1 : 1;
    std::vector<filter_popup_item> items;
    if (selected > 0 && selected < static_cast<int>(names.size())) {
        items.push_back({filter_popup_item::kItem,
                         alang_get("Selected Option") + " - " + DoubleAnds(names[static_cast<std::size_t>(selected)]),
                         (selected + 1) * sign});
        items.push_back({filter_popup_item::kSeparator, "", 0});
    }
    for (std::size_t i = 0; i < names.size(); i++)
        items.push_back({filter_popup_item::kItem, DoubleAnds(names[i]), (static_cast<int>(i) + 1) * sign});
    items.push_back({filter_popup_item::kSeparator, "", 0});
    items.push_back({filter_popup_item::kPreference, alang_get("Show this menu in future"), 0});
    return items;
}

filter_click ToFilterPopupClick(int tag, int count) {
    filter_click c;
    if (tag == 0) return c;
    c.send = true;
    c.low_priority = tag < 0;
    int index = (tag < 0 ? -tag : tag) - 1;
    c.filter_index = index < count ? index : -1;
    return c;
}

void LogUserList(const std::string& title, const std::vector<user>& list) {
    LogDebug("List at %s. Length=%d", title.c_str(), static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); i++) {
        const user& u = list[i];
        LogDebug("%d:=%d:%d:%d:%s", static_cast<int>(i + 1), u.is_user_group ? 1 : 0, u.hid, u.uid,
                 u.display.c_str());
    }
}

bool UserEqualGlobalName(const user& a, const user& b) { return GetGlobalUserName(a) == GetGlobalUserName(b); }

}  // namespace cl
