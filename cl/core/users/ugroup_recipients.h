// User-group recipients of an encrypted message: the member lists fetched for
// a send, the expansion of the recipient list by them, and the member cache
// file that tells a group new to encrypted sending, or one that gained
// members, from one sent to before.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl {

// A user group (user-group flag set, group id as user id, title as display)
// and its members in the server's order.
struct UMembers {
    user group;
    std::vector<user> members;
};

// Each group with a fetched member list (the first entry that denotes it)
// becomes its members in order; everything else is copied. No duplicates are removed.
std::vector<user> ExpandUGroupRecipients(const std::vector<user>& recipients, const std::vector<UMembers>& fetched);

// "user_groups/%d-%d-members.txt" in the user's own data folder.
std::string UGroupCacheFile(int hid, int ugid);
// The global names a cache file holds, a line each (CR and LF removed, an
// over-long line taken in pieces of 9997 characters). False when the file
// does not exist.
bool ReadUGroupCache(const std::string& path, std::vector<std::string>& names);

// The question to ask before encrypting for the members, or none: a group
// without a cache file, or one whose members include names the cache lacks.
struct ugroup_warning {
    bool ask = false;
    std::string text;        // translated, with the member lines
    std::string check_text;  // the check box bound to encrypt_warn_user_groups_changing
};
ugroup_warning UGroupMembersWarning(bool cached, const std::vector<std::string>& cached_names,
                                    const std::string& title, const std::vector<user>& members,
                                    const std::function<std::string(const std::string&)>& wrap);

// Asks (when warn is on and a warning applies) and, unless the answer is not
// Yes, rewrites the cache with the members. ask gets the text and the check
// box text and answers the button: 2 is Yes. True to go on sending.
bool CacheUGroupMembers(int hid, int ugid, const std::string& title, const std::vector<user>& members, bool warn,
                        const std::function<int(const std::string& text, const std::string& check_text)>& ask,
                        const std::function<std::string(const std::string&)>& wrap);

}  // namespace cl
