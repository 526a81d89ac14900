// Version texts of this client and the machine's connection state.
#include "core/version.h"

#include "core/standins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace cl {

namespace {
constexpr const char* kBuildDate = "Feb  9 2004";
constexpr const char* kBuildTime = "09:57:28";
}  // namespace

const char* MivraVersion() { return "2.6k"; }
const char* MivraServerVersionRequired() { return "2.6b"; }
const char* MivraRemoteServerVersionRequired() { return "2.4c"; }

const char* MivraProgramVersion() {
    static char buf[200];
    std::snprintf(buf, sizeof buf, "%s %s", lang_get("Version"), MivraVersion());
    return buf;
}

std::string MivraBuildDate() { return kBuildDate; }
std::string MivraBuildTime() { return kBuildTime; }

time_t MivraBuildTMOf(const std::string& date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t{};
    t.tm_isdst = 0;
    size_t blank = date.find(' ');
    if (blank == std::string::npos) return 0;
    std::string mon = date.substr(0, blank);
    for (int i = 0; i < 12; i++)
        if (strcasecmp(mon.c_str(), months[i]) == 0) t.tm_mon = i;
    size_t p = blank + 1;
    if (p < date.size() && date[p] == ' ') p++;
    const char* s = date.c_str() + p;
    char* end = nullptr;
    t.tm_mday = static_cast<int>(std::strtol(s, &end, 10));
    if (*end != ' ') return 0;
    t.tm_year = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    if (t.tm_year < 2000) return 0;
    t.tm_year -= 1900;
    return mktime(&t);
}

time_t MivraBuildTM() { return MivraBuildTMOf(kBuildDate); }

}  // namespace cl
