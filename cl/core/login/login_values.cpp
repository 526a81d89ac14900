// The login window's rules that need no widget (see login_values.h).
#include "core/login_values.h"

#include "core/args.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>
#include <ctime>

namespace cl::TLogin {

void AddTimeArgs(std::string& args) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    AddArgs(args, "u_day", static_cast<long long>(t.tm_mday));
    AddArgs(args, "u_hour", static_cast<long long>(t.tm_hour));
    AddArgs(args, "u_min", static_cast<long long>(t.tm_min));
    AddArgs(args, "u_sec", static_cast<long long>(t.tm_sec));
}

int RejectTime(bool alt_login_on, const std::string& alt_login_user, int alt_login_interval,
               bool no_alternate_fallback) {
    if (!alt_login_on || alt_login_user.empty() || no_alternate_fallback) return 0;
    int seconds = alt_login_interval * 60;
    return seconds <= 0 ? -1 : seconds;
}

int LoginRetrySeconds(int auto_login_repeat_interval) { return std::max(auto_login_repeat_interval, 5); }

ServerOffer ReadServerOffer(const std::string& body) {
    ServerOffer o;
    o.can_create = !GetItem(body, "can_create").empty();
    o.guest_logins = !GetItem(body, "guest_logins").empty();
    o.new_version_file_name = GetItem(body, "new_version_file_name");
    if (!o.new_version_file_name.empty()) {
        o.new_version_ver = GetItem(body, "new_version_ver");
        o.new_version_ref = GetItem(body, "new_version_ref");
        o.new_version_sha256 = GetItem(body, "new_version_sha256");
    }
    StringArray names;
    Tokenize(GetItem(body, "languages"), ",", names);
    for (const auto& n : names)
        if (!n.empty()) o.languages.push_back(n);
    if (o.languages.empty()) o.languages.push_back("English");
    o.server_info = GetItem(body, "server_info");
    std::string brand = GetItem2(body, "brand", false);
    if (!brand.empty()) {
        o.brand_version = NextIntValueFrom(brand);
        o.brand_width = NextIntValueFrom(brand);
        o.brand_height = NextIntValueFrom(brand);
        o.brand_path = NextValueFrom(brand);
    }
    return o;
}

LoginUserData ReadLoginUserData(const std::string& body) {
    LoginUserData d;
    std::string data = GetItem2(body, "user_data", false);
    d.hid = NextIntValueFrom(data);
    d.uid = NextIntValueFrom(data);
    d.user_name = NextValueFrom(data);
    d.display = NextValueFrom(data);
    d.token = NextValueFrom(data);
    d.full_name = NextValueFrom(data);
    if (d.display.empty()) d.display = d.user_name;
    return d;
}

bool LanguageListChanged(const std::vector<std::string>& items, const std::vector<std::string>& languages) {
    if (items.size() != languages.size()) {
        LogDebug("ch=false");
        return true;
    }
    for (size_t i = 0; i < items.size(); i++)
        if (items[i] != languages[i]) {
            LogDebug("Set has changed because [%s]!=[%s]", items[i].c_str(), languages[i].c_str());
            return true;
        }
    return false;
}

std::string LangComboValue(const std::vector<std::string>& items, int selected) {
    if (items.empty()) return "";
    int i = std::clamp(selected, 0, static_cast<int>(items.size()) - 1);
    return items[static_cast<size_t>(i)];
}

int LanguageIndex(const std::vector<std::string>& items, const std::string& language) {
    int found = 0;
    for (size_t i = 0; i < items.size(); i++)
        if (items[i] == language) found = static_cast<int>(i);
    return found;
}

std::vector<std::string> LanguagesRead() {
    std::vector<std::string> out;
    std::string text;
    if (!LoadFile(PathFile("languages.list"), text)) return out;
    // Read in pieces of at most 997 characters, each ended by its line feed.
    constexpr size_t kPiece = 997;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (next - start > kPiece) next = start + kPiece;
        std::string line = text.substr(start, next - start);
        line = line.substr(0, line.find('\r'));
        line = line.substr(0, line.find('\n'));
        out.push_back(line);
        start = next;
    }
    return out;
}

void LanguagesSave(const std::vector<std::string>& languages) {
    std::string text;
    for (const auto& l : languages) text += l + "\n";
    if (!SaveFile(PathFile("languages.list"), text)) LogError("languages.list not written");
}

}  // namespace cl::TLogin
