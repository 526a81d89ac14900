#include "core/ugroup_recipients.h"

#include "core/address.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

std::vector<user> ExpandUGroupRecipients(const std::vector<user>& recipients, const std::vector<UMembers>& fetched) {
    std::vector<user> out;
    for (const user& u : recipients) {
        const UMembers* found = nullptr;
        if (u.is_user_group)
            for (const UMembers& g : fetched)
                if (SameUser(g.group, u)) {
                    found = &g;
                    break;
                }
        if (found) out.insert(out.end(), found->members.begin(), found->members.end());
        else out.push_back(u);
    }
    return out;
}

std::string UGroupCacheFile(int hid, int ugid) {
    return MessageCacheFile(AnsiStringf("user_groups/%d-%d-members.txt", hid, ugid));
}

bool ReadUGroupCache(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty() || !lib_exists(path.c_str())) return false;
    std::string data;
    LoadFile(path, data);  // an empty file is a group that had no members
    constexpr std::size_t kPiece = 9997;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        std::size_t next = end == std::string::npos ? data.size() : end + 1;
        std::string line = data.substr(at, (end == std::string::npos ? data.size() : end) - at);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        for (std::size_t p = 0; p < line.size() || p == 0; p += kPiece) {
            names.push_back(line.substr(p, kPiece));
            if (line.size() <= kPiece) break;
        }
        at = next;
    }
    return true;
}

namespace {

std::string MemberLine(const user& u) { return u.display + " (" + GetGlobalUserName(u) + ")\n"; }

}  // namespace

ugroup_warning UGroupMembersWarning(bool cached, const std::vector<std::string>& cached_names,
                                    const std::string& title, const std::vector<user>& members,
                                    const std::function<std::string(const std::string&)>& wrap) {
    auto wrapped = [&wrap](const std::string& t) { return wrap ? wrap(t) : t; };
    ugroup_warning w;
    if (!cached) {
        w.ask = true;
        w.text = wrapped(LangAnsiStringf("You have not sent an encrypted message to the user group called '%s' "
                                         "before. The user group contains these members. Do you want to encrypt "
                                         "this message so that any of these members can decrypt it?",
                                         title.c_str())) +
                 "\n \n";
        for (const user& u : members) w.text += MemberLine(u);
        w.check_text = alang_get("Show this message when sending messages to new user groups");
        return w;
    }
    std::vector<const user*> fresh, others;
    for (const user& u : members) {
        const std::string global = GetGlobalUserName(u);
        bool known = std::find(cached_names.begin(), cached_names.end(), global) != cached_names.end();
        (known ? others : fresh).push_back(&u);
    }
    if (fresh.empty()) return w;
    w.ask = true;
    w.text = wrapped(LangAnsiStringf("The user group called '%s' contains members who were not present last time "
                                     "you sent an encrypted message to it. The user group contains these members. "
                                     "Do you want to encrypt this message so that any of these members can decrypt it?",
                                     title.c_str())) +
             "\n \n" + alang_get("New Members") + "\n";
    for (const user* u : fresh) w.text += MemberLine(*u);
    w.text += " \n" + alang_get("Other Members") + "\n";
    for (const user* u : others) w.text += MemberLine(*u);
    w.check_text = alang_get("Show this message when user group members change");
    return w;
}

bool CacheUGroupMembers(int hid, int ugid, const std::string& title, const std::vector<user>& members, bool warn,
                        const std::function<int(const std::string& text, const std::string& check_text)>& ask,
                        const std::function<std::string(const std::string&)>& wrap) {
    const std::string path = UGroupCacheFile(hid, ugid);
    if (warn) {
        std::vector<std::string> names;
        bool cached = ReadUGroupCache(path, names);
        ugroup_warning w = UGroupMembersWarning(cached, names, title, members, wrap);
        if (w.ask && (!ask || ask(w.text, w.check_text) != 2)) return false;
    }
    if (path.empty()) return true;
    std::string data;
    for (const user& u : members) data += GetGlobalUserName(u) + "\n";
    // A cache that cannot be written costs only a later warning.
    if (!SaveFile(path, data)) LogError("Can't write the user group cache %s", path.c_str());
    return true;
}

}  // namespace cl
