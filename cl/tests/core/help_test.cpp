// The help pages without a widget: contexts to pages, their addresses on the
// connection in use, the local page with its values escaped, the build-age
// rule and the About box's text.
#include "core/files.h"
#include "core/help.h"
#include "core/paths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain;

namespace {

// The needle when the text holds it, else the whole text (for the failure message).
std::string Found(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos ? needle : text;
}

// The pieces appear in the text in this order.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> pieces) {
    // An ASSERT in here leaves this helper but not the test that called it.
    size_t at = 0;
    for (const char* piece : pieces) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "\"" << piece << "\" after position " << at << " of\n" << text;
        // The search goes on one character after the start of the piece, not after its end, so
        // pieces may overlap. The About test needs this: "Server Details: site one\r\n \r\n" ends
        // with the same space and line end that " \r\nCopyright" begins with.
        at = found + 1;
    }
}

// A context without its own page falls back to the page of its hundred: 1050 gives search.htm, and
// 2799 gives preferences.htm without an anchor. A hundred that is not known, such as 3100, and a
// negative number give the contents page.
TEST(Help, ContextsLeadToTheirPages) {
    const std::pair<int, const char*> rows[] = {
        {0, "contents.htm"},
        {100, "contents.htm"},
        {110, "contents.htm"},
        {1001, "search.htm"},
        {1002, "changes.htm"},
        {1003, "password.htm"},
        {1050, "search.htm"},
        {1700, "friends.htm"},
        {1900, "oldmessages.htm"},
        {2000, "subscribe.htm"},
        {2701, "preferences.htm#pref_win_check_email_1"},
        {2702, "preferences.htm#pref_win_check_email_2"},
        {2703, "icq.htm"},
        {2799, "preferences.htm"},
        {3000, "ugroups.htm"},
        {3100, "contents.htm"},
        {-1700, "contents.htm"},
    };
    for (const auto& [context, page] : rows) EXPECT_EQ(HelpIDLookup(context), page) << context;
}

TEST(Help, AddressesUseTheConnectionsOwnSchemeAndPort) {
    // The last one has no host, and the address is then empty whatever the language and page are.
    const help_server plain{"127.0.0.1", 8132, false}, secure{"kestrum.example", 8133, true}, none{};
    struct Row {
        help_server s;
        const char* language;
        const char* page;
        const char* address;
    } rows[] = {
        {plain, "", "faq.htm", "http://127.0.0.1:8132/help/faq.htm"},
        {plain, "English", "faq.htm", "http://127.0.0.1:8132/help/English/faq.htm"},
        {secure, "Deutsch", "contents.htm", "https://kestrum.example:8133/help/Deutsch/contents.htm"},
        {none, "English", "faq.htm", ""},
    };
    // An empty language leaves out its folder, so the page stands directly under /help/ without a
    // double slash.
    for (const Row& r : rows) EXPECT_EQ(HelpRefFor(r.s, r.language, r.page), r.address) << r.address;
}

// Builds pages with a fixed address function, so the expected links do not depend on a connection.
// Ref is static because it is handed over as a plain function.
class OfflinePage : public testing::Test {
protected:
    static std::string Ref(const std::string& page) { return "http://h:1/help/" + page; }
    std::string Page(const std::string& page, const std::string& program = "Kestrum",
                     const std::string& host = "h") {
        return OfflineHelpPage(page, program, host, Ref);
    }
};

TEST_F(OfflinePage, LinksTheRequestedPageUnlessItIsOneOfTheFixedThree) {
    const std::string faq = Page("faq.htm");
    // Takes the first line with its line feed. If there were no line feed, npos + 1 would wrap to
    // 0 and the empty result would fail the comparison.
    EXPECT_EQ(faq.substr(0, faq.find('\n') + 1), "<html><head><title>Kestrum Help</title></head>\n");
    ExpectInOrder(faq,
                  {"<body onload=\"window.focus()\">\n", "<h2>Kestrum Help</h2>\n",
                            "<a href=\"http://h:1/help/faq.htm\">View Online Help</a><br>\n",
                            "<a href=\"http://h:1/help/contents.htm\">View Online Help Contents</a><br>\n",
                            "<a href=\"http://h:1/help/search.htm\">Search Online Help</a><br>\n",
                            "<a href=\"http://h:1/help/password.htm\">Forgot your password?</a><br>\n",
                            "You have currently entered \"h\".", "</ol> </body></html>\n"});
    // The three fixed pages have their own links on each page, so asking for one of them must not
    // add a second link. An empty page name adds none either.
    for (const char* fixed : {"contents.htm", "search.htm", "password.htm", ""})
        EXPECT_EQ(Page(fixed).find(">View Online Help<"), std::string::npos) << fixed;
    // A failed whole address is linked as it stands, not as a page of the server.
    EXPECT_NE(Page("http://other:2/x.htm").find("<a href=\"http://other:2/x.htm\">View Online Help</a>"),
              std::string::npos);
}

TEST_F(OfflinePage, EveryValueIsEscaped) {
    const std::string page = OfflineHelpPage("a.htm?x=1&y=\"2\"", "K<b>", "h\"><script>", [](const std::string& p) {
        return "http://h:1/help/" + p;
    });
    // The host value tries to close the quotation and open a tag. It must reach the page as text
    // only, as checked again further down.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>K"), std::string::npos) << "the program name is text";
    EXPECT_NE(page.find("<title>K&lt;b&gt; Help</title>"), std::string::npos);
    // In a link the & and the quotation marks are escaped, while ? and = stay as they are, so the
    // address keeps its meaning.
    EXPECT_NE(page.find("href=\"http://h:1/help/a.htm?x=1&amp;y=&quot;2&quot;\""), std::string::npos);
    EXPECT_NE(page.find("entered \"h&quot;&gt;&lt;script&gt;\""), std::string::npos);
    // The apostrophe is escaped too, so a value can also stand inside an attribute in single
    // quotation marks.
    EXPECT_EQ(HtmlEscape("'&'"), "&#39;&amp;&#39;");
}

TEST_F(OfflinePage, IsWrittenWholeOrNotAtAll) {
    ktest::TempDir dir;
    const std::string path = dir.file("kestrum.htm");
    ASSERT_TRUE(WriteOfflineHelpPage(path, Page("faq.htm")));
    ASSERT_TRUE(WriteOfflineHelpPage(path, Page("talks.htm")));
    EXPECT_EQ(ktest::read_file(path), Page("talks.htm")) << "replaced, not appended";
    // A place that cannot hold it is told (a file stands where its folder should be).
    ASSERT_TRUE(ktest::write_file(dir.file("plain"), "x"));
    // "plain" is a file, so nothing can be created below it. The call has to return false and
    // leave that file as it was.
    EXPECT_FALSE(WriteOfflineHelpPage(dir.file("plain/kestrum.htm"), Page("faq.htm")));
    EXPECT_EQ(ktest::read_file(dir.file("plain")), "x");
}

TEST(Help, BugLinesOnlyForABuildUnderSixtyDays) {
    // Sixty days are 5184000 seconds. A build is recent from 1 to 5183999 seconds after its time;
    // 0 and negative ages are not recent, so a wrong clock shows no bug lines.
    const time_t built = 1700000000, day = 86400;
    EXPECT_TRUE(BuildIsRecent(built, built + 1));
    EXPECT_TRUE(BuildIsRecent(built, built + 59 * day));
    EXPECT_TRUE(BuildIsRecent(built, built + 60 * day - 1));
    EXPECT_FALSE(BuildIsRecent(built, built + 60 * day));
    EXPECT_FALSE(BuildIsRecent(built, built)) << "no time gone";
    EXPECT_FALSE(BuildIsRecent(built, built - day)) << "a clock before the build";
}

// Each test takes the same facts and changes the few it is about. AboutText works from these facts
// alone, so no login or server is needed.
class About : public testing::Test {
protected:
    about_facts Facts() {
        about_facts f;
        f.program = "Kestrum";
        f.build_date = "Feb  9 2004";
        f.server = {"127.0.0.1", 8132, false};
        f.ssl_version = "OpenSSL 3.0.0 7 sep 2021";
        f.build_time = 1700000000;
        // At 59 days the build is still recent, so the bug report lines appear unless a test moves
        // the time.
        f.now = f.build_time + 59 * 86400;
        f.support_email = "help@site";
        return f;
    }
    static bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }
};

TEST_F(About, TellsTheServerAsTheLoginStands) {
    // The login and the connection choose the opening words: both set give "Connected", a login
    // alone "Lost connection", neither "Selected", or "No Kestrum Server Selected" when the host
    // is empty. The hint for an unsecure connection begins with "logout" only for a user who is
    // logged in.
    struct Row {
        bool logged_in, connected, secure;
        const char* host;
        const char* proxy;
        const char* line;
        const char* security;
    } rows[] = {
        {true, true, false, "127.0.0.1", "", "Connected to Server at http://127.0.0.1:8132\r\n",
         "Using an unsecure connection. To connect using a secure connection, logout, click"},
        {true, true, true, "127.0.0.1", "proxy:3128",
         "Connected to Server at https://127.0.0.1:8132 via proxy server at http://proxy:3128\r\n",
         "Using a secure connection\r\n"},
        {true, false, false, "127.0.0.1", "", "Lost connection to Server at http://127.0.0.1:8132\r\n",
         "logout, click"},
        {false, false, false, "127.0.0.1", "", "Selected Server is at http://127.0.0.1:8132\r\n",
         "Using an unsecure connection. To connect using a secure connection, click configure"},
        {false, false, false, "", "", "No Kestrum Server Selected\r\n", "click configure"},
    };
    for (const Row& r : rows) {
        about_facts f = Facts();
        f.logged_in = r.logged_in;
        f.connected = r.connected;
        f.server.secure = r.secure;
        f.server.host = r.host;
        f.proxy = r.proxy;
        const std::string t = AboutText(f);
        EXPECT_EQ(t.rfind("Kestrum Version 2.6k (Feb  9 2004)\r\n \r\n", 0), 0u) << t;
        // Found gives back the piece itself on success and the whole text on failure, so a failed
        // comparison prints the text that was built.
        EXPECT_EQ(Found(t, r.line), r.line);
        EXPECT_EQ(Found(t, r.security), r.security);
        EXPECT_EQ(Has(t, "Lost connection"), r.logged_in && !r.connected) << r.line;
    }
}

TEST_F(About, OptionalPiecesAndTheBuildAge) {
    about_facts f = Facts();
    f.logged_in = f.connected = true;
    f.server_info = "site one";
    f.brand_text = "Brought to you by us";
    // The brackets show what passed through wrap: the hint is wrapped as one text, from "Using an
    // unsecure connection." to "secure checkbox", and the line ends stay outside.
    f.wrap = [](const std::string& text) { return "[" + text + "]"; };
    std::string t = AboutText(f);
    ExpectInOrder(t,
                  {"[Using an unsecure connection.", "secure checkbox]\r\n \r\n",
                            "Server Details: site one\r\n \r\n", " \r\nCopyright", "\r\n\r\nEncryption using OpenSSL 3.",
                            " \r\nPlease email any bug reports to ",
                            "\r\nFor any other problems or questions, email help@site\r\n \r\n",
                            " \r\nBrought to you by us"});
    f.support_email.clear();
    // An empty support address drops its own line and leaves the bug report line in place.
    EXPECT_FALSE(Has(AboutText(f), "other problems"));
    EXPECT_TRUE(Has(AboutText(f), "bug reports"));
    f.now = f.build_time + 60 * 86400;
    // The address is filled in again, so the missing "other problems" line below can only come
    // from the age of the build.
    f.support_email = "help@site";
    f.server_info.clear();
    f.brand_text.clear();
    t = AboutText(f);
    EXPECT_FALSE(Has(t, "bug reports")) << "sixty days old";
    EXPECT_FALSE(Has(t, "other problems"));
    EXPECT_FALSE(Has(t, "Server Details"));
    const std::string tail = "Encryption using OpenSSL 3.0.0 7 sep 2021\r\n";
    // With the optional pieces gone the encryption line has to be the very last one. A text
    // shorter than the tail would make the start position wrap, and substr would then throw.
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

}  // namespace
