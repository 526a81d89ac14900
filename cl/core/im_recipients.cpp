/*
 * Converts the text of a message's recipient line into user records and extends the two together.
 * CreateMessageRecipients splits the text at commas and resolves each piece through
 * DisplayNameToUser, while AddRecipient and SetAdditionalRecipients append display names to the
 * text and users to the list. Because names are resolved by display text, the text has to carry
 * the same display name as the list.
 */
#include "core/im_recipients.h"

#include "core/address.h"
#include "core/log.h"

#include <algorithm>

namespace cl {

namespace {

constexpr std::size_t kMaxToText = 9999;
constexpr std::size_t kMaxRecipients = 999;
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

// The first source that knows the name wins, so a current recipient hides a friend with the same
// display name. A name found nowhere becomes a user with kEmailUid, so a lookup always yields a
// record.
user DisplayNameToUser(const std::string& name, const recipient_book& book) {
    if (book.recipient && book.recipient->display == name) return *book.recipient;
    if (const user* u = FindByDisplay(book.recipients, name)) return *u;
    if (const user* u = FindByDisplay(book.friends, name)) return *u;
    if (book.ugroups)
        for (const ugroup& g : *book.ugroups)
            if (g.name == name) return UserFromUgroup(g);
    if (book.own && (book.own->display == name || book.own->user_name == name)) return *book.own;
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
    while (at < text.size() && names.size() < kMaxRecipients) {
        std::size_t comma = text.find(',', at);
        std::size_t quote = text.find('"', at);
        // A comma inside quotes does not split: "A, B", C gives two names, the first with its
        // quotes kept. Without a closing quote the first comma splits after all.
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
        // Skips the one blank that AppendName writes after a comma; further blanks stay part of
        // the name.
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
    // Counts every comma in the text, including those inside quoted names.
    if (std::count(to_text.begin(), to_text.end(), ',') >= kMaxCommas) return false;
    std::string name;
    bool known = false;
    for (const user& r : recipients)
        if (SameUser(r, u)) {
            // The name already in the list is used rather than the one passed in, so the text
            // matches the stored record.
            name = r.display;
            known = true;
        }
    if (!known) {
        recipients.insert(recipients.begin(), u);
        name = u.display;
    }
    if (name.empty()) return false;
    AppendName(to_text, name);
    return true;
}

// Users go to the end of the list, and only main is filtered out; repeats within more, or users
// already listed, are appended again.
void SetAdditionalRecipients(std::string& to_text, std::vector<user>& recipients, const user& main,
                             const std::vector<user>& more) {
    for (const user& u : more) {
        if (SameUser(u, main)) continue;
        recipients.push_back(u);
        AppendName(to_text, u.display);
    }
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
