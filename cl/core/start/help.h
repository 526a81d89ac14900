// The help pages without a widget: a window's help context to its page name,
// the page's address on the server, the local page written when the server
// cannot be reached, and the About box's text.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace cl::TMain {

// The page of a help context: the hundreds pick the page, the rest a part of it.
std::string HelpIDLookup(int context);

// The connection the help pages are fetched over.
struct help_server {
    std::string host;  // without a scheme; empty when no server is set
    int port = 0;      // the port in use (the secure one on a secure connection)
    bool secure = false;
};
// The online address of the page on that server, in the language's folder
// when a language is in use; empty without a server.
std::string HelpRefFor(const help_server& s, const std::string& language, const std::string& page);

// Text set between tags or in a double-quoted attribute: & < > " ' as entities.
std::string HtmlEscape(const std::string& text);

// The explanatory texts, translated (HelpText's values HTML-escaped).
std::string HelpText(const std::string& program, const std::string& host);
std::string OfflineHelpText(const std::string& program);

// The local help page for the page, each address made by ref (a page given
// as a whole address is linked as it stands).
std::string OfflineHelpPage(const std::string& page, const std::string& program, const std::string& host,
                            const std::function<std::string(const std::string& page)>& ref);
// The page written to path through a temporary file; false when not written
// (an older file then stays).
bool WriteOfflineHelpPage(const std::string& path, const std::string& text);

// What the About box tells.
struct about_facts {
    std::string program, build_date;
    help_server server;
    bool logged_in = false, connected = false;
    std::string proxy;  // the proxy the main server is reached through, or empty
    std::string server_info, support_email, brand_text;
    std::string ssl_version;
    time_t build_time = 0, now = 0;
    std::function<std::string(const std::string&)> wrap;  // fits a text to the box; none: as it stands
};
// Whether the build is less than 60 whole days old (and not in the future).
bool BuildIsRecent(time_t build_time, time_t now);
std::string AboutText(const about_facts& f);
// The build's own values shown in the box.
const char* CopyrightNotice();
const char* BugReportAddress();

}  // namespace cl::TMain
