/*
 * Turns help contexts into page names and page names into addresses on the server, and builds the
 * texts shown when those addresses may not work. The pieces chain: a name from HelpIDLookup is
 * what HelpRefFor and OfflineHelpPage take as their page, and the string OfflineHelpPage returns
 * is what WriteOfflineHelpPage can store. ServerAddress serves both the help addresses and the
 * About text, so a server reads the same in both. No state is kept here; the results come from the
 * arguments, the translations and the build's own values.
 */
#include "core/help.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/version.h"

namespace cl::TMain {

// Integer division splits the context: 1003 gives 10 and rest 3, so "password.htm", while 2702
// gives the second e-mail anchor of the preferences page. Most groups ignore the rest. A context
// below 1000, negative or past the last group falls to the contents page, so the result is never
// empty.
std::string HelpIDLookup(int context) {
    const int rest = context % 100;
    switch (context / 100) {
    case 10: return rest == 2 ? "changes.htm" : rest == 3 ? "password.htm" : "search.htm";
    case 11: return "custom.htm";
    case 12: return "faq.htm";
    case 13: return "windows.htm";
    case 14: return "account.htm";
    case 15: return "find_users.htm";
    case 16: return "find_groups.htm";
    case 17: return "friends.htm";
    case 18: return "messages.htm";
    case 19: return "oldmessages.htm";
    case 20: return "subscribe.htm";
    case 21: return "about.htm";
    case 22: return "contents.htm";
    case 23: return "talks.htm";
    case 24: return "chatrooms.htm";
    case 25: return "discussions.htm";
    case 26: return "members.htm";
    case 27:
        switch (rest) {
        case 1: return "preferences.htm#pref_win_check_email_1";
        case 2: return "preferences.htm#pref_win_check_email_2";
        case 3: return "icq.htm";
        default: return "preferences.htm";
        }
    case 28: return "broadcasts.htm";
    case 29: return "admin.htm";
    case 30: return "ugroups.htm";
    default: return "contents.htm";
    }
}

namespace {
// The port is written even when it is the scheme's usual one. The host is joined as it stands, so
// it must come without a scheme.
std::string ServerAddress(const help_server& s) {
    return std::string(s.secure ? "https://" : "http://") + s.host + ":" + std::to_string(s.port);
}
}  // namespace

std::string HelpRefFor(const help_server& s, const std::string& language, const std::string& page) {
    if (s.host.empty()) return "";
    return ServerAddress(s) + "/help/" + (language.empty() ? "" : language + "/") + page;
}

// Each input character is looked at once, so the ampersand of an entity just written is not
// escaped again. Escaping a text twice would show the entities to the reader.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Only the two values are escaped; the translated sentence carries its own tags and goes into the
// page as markup. A translation must keep the five placeholders in this order: program, host, then
// the program three times.
std::string HelpText(const std::string& program, const std::string& host) {
    const std::string p = HtmlEscape(program), h = HtmlEscape(host);
    return LangAnsiStringf(
        "<p> <b>Specifying the Server Name</b><br> %s Help is stored online, and in order to access it you must "
        "specify a valid server name. You have currently entered \"%s\". If this is correct, the above links should "
        "take you to online help. If not, then possible reasons for it not working include <ol> <li> You have "
        "entered an incorrect address. To change it, go back to %s, and from the Login Screen click "
        "<b>Configure</b>. Enter the address in the space provided. The address you should enter should have been "
        "listed on the web page where you downloaded %s from. </li> <li> Your internet connection is down or not "
        "set up correctly. If you are indeed connected to the internet, you should check that your Web Browser "
        "proxy server settings are correctly set up. </li> <li> The %s server you are trying to connect to may not "
        "be functioning currently. If this is the case, there is nothing you can do except to try again later. "
        "</li> </ol> ",
        p.c_str(), h.c_str(), p.c_str(), p.c_str(), p.c_str());
}

// Plain text with line breaks, so the program name goes in unescaped, unlike in HelpText.
std::string OfflineHelpText(const std::string& program) {
    return LangAnsiStringf(
        "Specifying the Server Name.\n\n%s Help is stored online, and in order to access it you must specify\na "
        "valid server name. You have currently not entered an address. From the\nLogin Screen click \"Configure\". "
        "Enter the address in the space provided.\nThe address you should enter should have been listed on the web "
        "page where\nyou downloaded %s from.\n",
        program.c_str(), program.c_str());
}

std::string OfflineHelpPage(const std::string& page, const std::string& program, const std::string& host,
                            const std::function<std::string(const std::string&)>& ref) {
    const std::string title = HtmlEscape(program) + " " + HtmlEscape(alang_get("Help"));
    // The address is escaped because it lands in a double-quoted attribute, where a quote mark in
    // it would end the attribute early. The label is a translation key, looked up here.
    auto link = [](const std::string& address, const char* label) {
        return "<a href=\"" + HtmlEscape(address) + "\">" + HtmlEscape(alang_get(label)) + "</a><br>\n";
    };
    std::string out = "<html><head><title>" + title + "</title></head>\n";
    out += "<body onload=\"window.focus()\">\n";
    out += "<h2>" + title + "</h2>\n";
    // Contents, search and password have their own links just below, so a link for them here would
    // appear twice. A page holding "://" is already a whole address and bypasses ref.
    if (!page.empty() && page != "contents.htm" && page != "search.htm" && page != "password.htm")
        out += link(page.find("://") != std::string::npos ? page : ref(page), "View Online Help");
    out += link(ref("contents.htm"), "View Online Help Contents");
    out += link(ref("search.htm"), "Search Online Help");
    out += link(ref("password.htm"), "Forgot your password?");
    out += HelpText(program, host);
    out += "</body></html>\n";
    return out;
}

// A failure is only logged and returned; the caller decides what to show instead.
bool WriteOfflineHelpPage(const std::string& path, const std::string& text) {
    CL_FN("TMain::CreateOffLineHelpFile");
    if (SaveFile(path, text)) return true;
    LogInfo("Could not write [%s]", path.c_str());
    return false;
}

// Whole days are counted by dropping the remainder: 5183999 seconds is 59 days and recent, 5184000
// is 60 and not. A build time equal to now, or later, is not recent.
bool BuildIsRecent(time_t build_time, time_t now) {
    const long long seconds = static_cast<long long>(now) - static_cast<long long>(build_time);
    if (seconds <= 0) return false;
    const long long days = seconds / 86400;
    LogDebug("diff=%lld (%lld)", seconds, days);
    return days < 60;
}

const char* CopyrightNotice() { return " (c) 2004-2026 Kestrum, http://www.kestrum.com"; }
const char* BugReportAddress() { return "bugs@kestrum.com"; }

// Builds the text from top to bottom, with CR LF line ends. The separator between blocks is a line
// holding one space, not an empty line.
std::string AboutText(const about_facts& f) {
    const std::string blank_line = "\r\n \r\n";
    const std::string address = ServerAddress(f.server);
    std::string t = f.program + " " + MivraProgramVersion() + " (" + f.build_date + ")";
    t += blank_line;
    if (f.logged_in) {
        // The proxy is named only while connected. A lost connection is told apart from never
        // having logged in, where the server is merely the selected one.
        if (f.connected) {
            t += LangAnsiStringf("Connected to Server at %s", address.c_str());
            if (!f.proxy.empty()) t += LangAnsiStringf(" via proxy server at %s", ("http://" + f.proxy).c_str());
        } else {
            t += LangAnsiStringf("Lost connection to Server at %s", address.c_str());
        }
    } else if (f.server.host.empty()) {
        t += LangAnsiStringf("No %s Server Selected", f.program.c_str());
    } else {
        t += LangAnsiStringf("Selected Server is at %s", address.c_str());
    }
    t += blank_line;
    std::string security;
    if (f.server.secure) {
        security = alang_get("Using a secure connection");
    } else {
        security = alang_get("Using an unsecure connection.") + " " +
                   alang_get(f.logged_in ? "To connect using a secure connection, logout, click configure and check "
                                           "the secure checkbox"
                                         : "To connect using a secure connection, click configure and check the "
                                           "secure checkbox");
    }
    // An empty std::function throws when called, so wrap is tested first. Only the security
    // sentence is passed through it.
    t += f.wrap ? f.wrap(security) : security;
    t += blank_line;
    if (!f.server_info.empty()) t += alang_get("Server Details: ") + f.server_info + blank_line;
    t += " \r\n";
    t += alang_get("Copyright") + CopyrightNotice() + "\r\n";
    t += "\r\n" + alang_get("Encryption using") + " " + f.ssl_version + "\r\n";
    // Both mail lines depend on the build's age: an older build shows neither the bug report
    // address nor the support address, even when one is set.
    if (BuildIsRecent(f.build_time, f.now)) {
        t += " \r\n" + LangAnsiStringf("Please email any bug reports to %s", BugReportAddress());
        if (!f.support_email.empty())
            t += "\r\n" + LangAnsiStringf("For any other problems or questions, email %s", f.support_email.c_str());
        t += blank_line;
    }
    if (!f.brand_text.empty()) t += " \r\n" + f.brand_text;
    return t;
}

}  // namespace cl::TMain
