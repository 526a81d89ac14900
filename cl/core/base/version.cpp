// Version texts of this client and the machine's connection state.
#include "core/version.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/online.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace cl {

namespace {
// The compiler's own day and time of this file's build: the About box and
// the log's first line tell how old the program is from them.
constexpr const char* kBuildDate = __DATE__;
constexpr const char* kBuildTime = __TIME__;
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

// Reads month, day and year in turn from the text. For "Feb  9 2004" the first blank is at index
// 3, so the month is "Feb" (tm_mon 1), the day is read from index 5 and the year 2004 is stored as
// 104.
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
    // The compiler pads a one-digit day with a second blank.
    if (p < date.size() && date[p] == ' ') p++;
    const char* s = date.c_str() + p;
    char* end = nullptr;
    t.tm_mday = static_cast<int>(std::strtol(s, &end, 10));
    // The day must be followed by a blank, so "Feb 9" ends here with 0 and end + 1 below stays
    // inside the text.
    if (*end != ' ') return 0;
    t.tm_year = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    // A text without a year reads as 0 and is refused here too.
    if (t.tm_year < 2000) return 0;
    t.tm_year -= 1900;
    return mktime(&t);
}

time_t MivraBuildTM() { return MivraBuildTMOf(kBuildDate); }

namespace {
bool using_modem = false;
}

// The service's own answer survives in just one case: modem flag set and LAN flag clear. Without
// the modem flag, or with the LAN flag, result is overwritten with true.
bool IsConnectedToInternet() {
    platform::Online& svc = platform::online();
    // A failed load is just logged here; the test below then returns true.
    if (!svc.loaded() && !svc.load()) LogStep("IsConnectedToInternet - failed to load library");
    if (!svc.loaded() || !svc.has_state_call()) {
        LogStep("IsConnectedToInternet - failed to get InternetGetConnectedState");
        return true;
    }
    LogDebug("Pre Call()");
    std::uint32_t flags = 0;
    bool result;
    try {
        result = svc.connected_state(flags);
    } catch (...) {
        LogDebug("Failed to call InternetGetConnectedState()");
        return true;
    }
    LogDebug("Flags=%d,%d,%d,%d,%d,%d,%d", flags & 0x40, flags & 0x02, flags & 0x01, flags & 0x08, flags & 0x20,
             flags & 0x04, flags & 0x10);
    if (flags & platform::kOnlineModem) {
        LogDebug("Configured to use a modem");
        using_modem = true;
    } else {
        LogDebug("System does not use a modem to connect so returning HaveConnection=true");
        result = true;
    }
    if (flags & platform::kOnlineLan) {
        LogDebug("Using a LAN so returning HaveConnection=true");
        result = true;
    } else {
        // No LAN counts as modem use even when the modem flag is clear; result is already true in
        // that case.
        using_modem = true;
    }
    LogDebug("IsConnectedToInternet=%d", result ? 1 : 0);
    return result;
}

bool IsUsingModem() { return using_modem; }

// using_modem is kept, so IsUsingModem still answers from earlier checks.
void IsConnectedToInternetFree() {
    if (platform::online().loaded()) platform::online().unload();
}

void ForceNextConnection() { ConsForceNextConnection(); }

void ConnectionStateReset() {
    IsConnectedToInternetFree();
    using_modem = false;
}

}  // namespace cl
