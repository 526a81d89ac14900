#include "core/login_switch.h"

#include "core/config.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/saved_users.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace cl::TLogin {

namespace {
constexpr size_t kMaxAddress = 199;

bool Begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// a before b: address, then name, without regard to letter case.
bool SortsBefore(const saved_user& a, const saved_user& b) {
    int c = ::strcasecmp(a.prefs.host_key.c_str(), b.prefs.host_key.c_str());
    if (c != 0) return c < 0;
    return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
}
}  // namespace

std::vector<saved_user> SortedSwitchList(const std::vector<saved_user>& users,
                                         const std::vector<std::string>& servers, int http_port_match,
                                         int https_port_match) {
    std::vector<saved_user> result;
    for (const saved_user& u : users) {
        const std::string& a = u.prefs.host_key;
        std::string b;
        size_t colon = a.find(':');
        if (colon != std::string::npos && std::atoi(a.c_str() + colon + 1) == http_port_match)
            b = a.substr(0, colon) + ":" + std::to_string(https_port_match);
        for (const std::string& server : servers) {
            LogDebug("checking [%s] for [%s](%s)[%s]", server.c_str(), a.c_str(), b.c_str(), u.name.c_str());
            bool secure = false;
            std::string rest = server;
            if (Begins(rest, "http://")) {
                rest.erase(0, 7);
            } else if (Begins(rest, "https://")) {
                rest.erase(0, 8);
                secure = true;
            }
            if (rest != a && (b.empty() || rest != b)) continue;
            saved_user copy = u;
            copy.prefs.host_key = (secure ? "https://" : "http://") + rest;
            if (copy.prefs.host_key.size() > kMaxAddress) copy.prefs.host_key.resize(kMaxAddress);
            result.push_back(std::move(copy));
        }
    }
    // The first smallest entry of the rest goes into each place in turn.
    for (size_t i = 0; i < result.size(); i++) {
        size_t least = i;
        for (size_t j = i + 1; j < result.size(); j++)
            if (SortsBefore(result[j], result[least])) least = j;
        if (least != i) std::swap(result[i], result[least]);
    }
    return result;
}

std::vector<saved_user> GetSortedSavedUserList() {
    LoadUsers(false);
    return SortedSwitchList(SavedUsers(), Config.xhost, Config.http_port_match, Config.https_port_match);
}

SwitchMenu SwitchAccountItems(const std::vector<saved_user>& sorted, const std::string& current_host,
                              const std::string& session_name, int layout) {
    SwitchMenu menu;
    menu.caption = alang_get("Switch Account");
    menu.layout = layout;
    if (sorted.size() < 2) return menu;
    bool several_servers = sorted.front().prefs.host_key != sorted.back().prefs.host_key;
    const std::string indent = layout != 0 ? "  -  " : "";
    for (size_t i = 0; i < sorted.size(); i++) {
        const saved_user& u = sorted[i];
        SwitchMenuItem item;
        item.text = indent + (several_servers ? u.prefs.host_key + " - " + u.name : u.name);
        item.tag = static_cast<int>(i);
        item.checked = u.prefs.host_key == current_host && u.name == session_name;
        menu.items.push_back(std::move(item));
    }
    return menu;
}

}  // namespace cl::TLogin
