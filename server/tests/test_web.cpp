// The HTTP request reader: the head reader fed in pieces and whole, the
// head fields, browser and system codes, and requests over real loopback
// sockets (pieces, pipelining, keep-alive, the compact client form, a too
// large body), plus the server's own outgoing requests.
#include "chan.h"
#include "dmalloc.h"
#include "net_fixture.h"
#include "tcplib.h"
#include "web.h"

#include <cstring>
#include <iterator>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using nettest::Client;

// The fields of a head worth comparing, as one text.
std::string fields(const head& h) {
    // Query and authorization may be null and are shown as "(none)", so a missing query differs
    // from an empty one. The blanks between the fields let a case pin a whole value: " cl=0 " does
    // not match cl=07. The no_cache flag comes last and has no blank behind it.
    return std::string("path=") + h.path + " query=" + (h.query ? h.query : "(none)") + " cookie=" + h.cookie +
           " auth=" + (h.authorization ? h.authorization : "(none)") + " type=" + h.content_type +
           " cl=" + std::to_string(h.content_length) + " keep=" + std::to_string(h.keepalive) +
           " post=" + std::to_string(h.is_post) + " browser=" + std::to_string(h.browser) + "/" +
           std::to_string(h.browser_version) + " os=" + std::to_string(h.os) +
           " msie=" + std::to_string(h.is_msie) + std::to_string(h.is_msie4) + " lines=" +
           std::to_string(h.line_count) + " nocache=" + std::to_string(h.no_cache);
}

// The result of one parse, which outlives the head it was read from. The end is the number of
// bytes up to and including the blank line, or 0 while the head is incomplete.
struct Parsed {
    int end = 0;
    std::string f;
};

// Reads the text in one call with a new record and state. The fields are copied into a string
// before head_clear, because a long query sits on the heap and is gone after it. The last
// argument, 0, means a connection without SSL.
Parsed parse_whole(const std::string& text) {
    head h{};
    web_head_state st{};
    Parsed p;
    p.end = web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0);
    p.f = fields(h);
    head_clear(&h);
    return p;
}

// Between them the samples cover a plain GET, the compact CL form, and a folded line with a login
// and a browser name. Two of them carry a body behind the head, so the end must be found before
// the end of the text.
const char* const sample_heads[] = {
    "GET /index.htm?a=1&b=2 HTTP/1.1\r\nHost: x\r\nConnection: Keep-Alive\r\nCookie: sid=42\r\n\r\n",
    "POST /kestrum HTTP/1.0\r\nCL: 7\r\n\r\npayload",
    "POST /x HTTP/1.0\r\nContent-Type: text/plain;\r\n  charset=utf-8\r\nContent-Length: 3\r\n"
    "Authorization: Basic YWRtaW46c2VjcmV0\r\nPragma: no-cache\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n\r\nabc",
};

// The text is offered again from its first byte with one byte more per call, and the same head and
// state carry the progress. The record must end up the same as after a single read.
TEST(WebHead, FedByteByByteMatchesOnePiece) {
    for (const char* sample : sample_heads) {
        std::string text = sample;
        Parsed whole = parse_whole(text);
        ASSERT_GT(whole.end, 0) << text;
        head h{};
        web_head_state st{};
        int end = 0, calls = 0;
        // The counter rises after the call that finds the end but before the condition stops the
        // loop. If the head ends at byte 40, the call with n = 40 returns 40 and calls is 40 as
        // well. A later find would make calls larger than the end.
        for (size_t n = 1; n <= text.size() && !end; n++, calls++)
            end = web_head_read(&h, &st, text.data(), static_cast<int>(n), 0);
        EXPECT_EQ(end, whole.end) << text;
        EXPECT_EQ(calls, whole.end) << "the end is seen with its last byte";
        EXPECT_EQ(fields(h), whole.f);
        head_clear(&h);
    }
}

// The end of the head is the first CR LF CR LF at or after from, wherever
// the pieces cut it.
TEST(WebHead, EndIsTheFirstBlankLineFromWhereTheSearchStands) {
    // The fixed seed gives the same 20000 texts on each run, so the index printed on a failure can
    // be reproduced. With up to 15 characters out of CR, LF and 'a', blank lines and near misses
    // come up often.
    unsigned seed = 7;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        int len = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 16;
        for (int k = 0; k < len; k++) text += "\r\na"[((seed = seed * 1103515245 + 12345) >> 16) % 3];
        int from = len ? static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % (len + 1) : 0;
        // Up to three bytes of the four-byte mark may have come with the piece before, so the
        // search steps back by three. With from = 5 it starts at 2, where a match covers bytes 2
        // to 5 and ends with the first new byte. A match starting earlier would lie wholly before
        // from.
        int start = from < 3 ? 0 : from - 3;
        size_t at = text.find("\r\n\r\n", static_cast<size_t>(start));
        // The expected value is the offset just behind the mark: found at 2 it gives 6. As a found
        // mark gives at least 4, 0 is free to mean that there is none.
        int expect = at == std::string::npos ? 0 : static_cast<int>(at) + 4;
        EXPECT_EQ(web_head_end(text.data(), len, from), expect) << i;
    }
}

// The text is a std::string and not a C string, so that a case can hold a NUL byte inside the
// head.
struct FieldCase {
    std::string text;
    const char* expect; // substring of fields()
};

// Parses the cases one by one and looks for the expected part in the fields text. The checks do
// not stop the test, so one run reports all failing cases.
void expect_fields(const std::vector<FieldCase>& cases) {
    for (const auto& c : cases) {
        Parsed p = parse_whole(c.text);
        EXPECT_GT(p.end, 0) << c.text;
        EXPECT_NE(p.f.find(c.expect), std::string::npos) << c.text << " -> " << p.f;
    }
}

TEST(WebHead, FieldsOfRequests) {
    using namespace std::string_literals;
    expect_fields({
        {"GET /a?q=1 HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n", "path=a query=q=1 "},
        {"GET /a HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n", " keep=1 "},
        {"GET /a HTTP/1.1\r\nProxy-Connection: keep-alive\r\n\r\n", " keep=1 "},
        {"GET /a HTTP/1.1\r\nHost: h\r\n\r\n", " keep=0 "},
        {"POST /k HTTP/1.0\r\nCL: 120\r\n\r\n", " cl=120 keep=1 post=1 "},
        {"POST /k HTTP/1.0\r\nHost: h\r\nCL: 120\r\n\r\n", " cl=0 keep=0 "},
        {"POST /k HTTP/1.0\r\nContent-Length: -5\r\n\r\n", " cl=0 "},
        {"POST /k HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n", " cl=2147483647 "},
        {"GET /a/../b HTTP/1.0\r\n\r\n", "path= query=(none)"},
        {"GET /x.exe/y?z=1 HTTP/1.0\r\n\r\n", "path=x.exe query=z=1 "},
        {"DELETE /gone HTTP/1.0\r\n\r\n", "path= "},
        {"GET / HTTP/1.0\r\nPragma: no-cache\r\nNoBlankLine\r\n\r\n", " lines=2 nocache=1"},
        // Folded lines are joined with their leading white space.
        {"GET / HTTP/1.0\r\nContent-Type: a;\r\n\tb=c\r\n\r\n", " type=a;\tb=c "},
        // A NUL cuts the value at that byte.
        {"GET / HTTP/1.0\r\nCookie: ab\0cd\r\n\r\n"s, " cookie=ab "},
        // Lines may end in a bare LF or CR CR LF.
        {"GET /lf HTTP/1.0\nCookie: z\r\r\nHost: h\r\n\r\n", " cookie=z "},
        // A bare CR ends a line too.
        {"GET / HTTP/1.0\r\nCookie: a\rPragma: no-cache\nHost: h\r\n\r\n", " cookie=a "},
        {"GET / HTTP/1.0\r\nCookie: a\rPragma: no-cache\nHost: h\r\n\r\n", " nocache=1"},
        // A browser with a saved login and the session cookies of several users keeps its last cookie.
        {"GET / HTTP/1.0\r\nCookie: LANG=English; " + std::string(700, 'k') + "; TOKEN_9=5\r\n\r\n", "; TOKEN_9=5 "},
    });
}

// Names are matched by their length and letters in any case, values of
// Connection and Pragma within their first 199 characters.
TEST(WebHead, NamesInAnyCaseAndLookAlikeNames) {
    expect_fields({
        {"get /a HTTP/1.1\r\ncOnNeCtIoN: KEEP-Alive\r\n\r\n", "path=a query=(none) "},
        {"GET /a HTTP/1.1\r\ncOnNeCtIoN: KEEP-Alive\r\n\r\n", " keep=1 "},
        {"GET /a HTTP/1.1\r\nConnection: close, Keep-Alive\r\n\r\n", " keep=1 "},
        {"GET /a HTTP/1.1\r\nConnection: keep-aliv\r\n\r\n", " keep=0 "},
        {"GET /a HTTP/1.1\r\nXonnection: keep-alive\r\n\r\n", " keep=0 "},
        {"GET /a HTTP/1.1\r\nConnection keep-alive\r\n\r\n", " keep=0 "},
        {"GET /a HTTP/1.1\r\nConnection: " + std::string(189, 'x') + "keep-alive\r\n\r\n", " keep=1 "},
        {"GET /a HTTP/1.1\r\nConnection: " + std::string(190, 'x') + "keep-alive\r\n\r\n", " keep=0 "},
        {"GET /a HTTP/1.1\r\nPRAGMA: No-Cache\r\n\r\n", " nocache=1"},
        {"GET /a HTTP/1.1\r\nPragma: no-cache, x\r\n\r\n", " nocache=0"},
        {"GET /a HTTP/1.1\r\nPragma: no-cach\r\n\r\n", " nocache=0"},
        {"GET /a HTTP/1.1\r\nCOOKIE: s=1\r\nCookies: t=2\r\n\r\n", " cookie=s=1 "},
        {"GET /a HTTP/1.1\r\nCONTENT-TYPE: a/b\r\n\r\n", " type=a/b "},
        {"Post /p HTTP/1.0\r\nCONTENT-LENGTH: 12\r\n\r\n", " cl=12 keep=0 post=1 "},
        {"POST /p HTTP/1.0\r\ncl: 4\r\n\r\n", " cl=4 keep=1 "},
        {"POST /p HTTP/1.0\r\nCL:: 4\r\n\r\n", " cl=0 keep=0 "},
        {"GETS /a HTTP/1.0\r\n\r\n", "path= "},
        // The '@' before 'A' and the '[' after 'Z' are no letters.
        {"GET /a HTTP/1.1\r\n@onnection: keep-alive\r\n\r\n", " keep=0 "},
        {"GET /a HTTP/1.1\r\nConnection: [eep-alive\r\n\r\n", " keep=0 "},
    });
}

// The request target: the query behind its first '?', the path before it
// cut behind ".exe", refused with "..", without its leading '/', at most 199
// characters; a query of up to 199 characters in the record, a longer one
// on the heap.
TEST(WebHead, TargetPathAndQuery) {
    // The cases fix the order of the steps. The query is split off first, so ".." in it does no
    // harm to the path; then the path is cut behind ".exe", so "/p.exe/../q" gives p.exe; only
    // then does a remaining ".." empty the path. One leading '/' is dropped, which leaves "/a" of
    // "//a".
    struct Case {
        std::string target;
        std::string path, query; // "(none)": no query
    } cases[] = {
        {"/a/b.htm", "a/b.htm", "(none)"},
        {"a/b.htm", "a/b.htm", "(none)"},
        {"//a", "/a", "(none)"},
        {"/", "", "(none)"},
        {"/?", "", ""},
        {"/p?a=1?b=2", "p", "a=1?b=2"},
        {"/p?x=/../y", "p", "x=/../y"},
        {"/p/../q?z=1", "", "z=1"},
        {"/p.exe/../q", "p.exe", "(none)"},
        {"/p.exe/q?r=.exe/", "p.exe", "r=.exe/"},
        {"/p.ex/q", "p.ex/q", "(none)"},
        {"/" + std::string(250, 'p'), std::string(199, 'p'), "(none)"},
        {"/p?" + std::string(199, 'q'), "p", std::string(199, 'q')},
        {"/p?" + std::string(200, 'q'), "p", std::string(200, 'q')},
    };
    for (const auto& c : cases) {
        head h{};
        web_head_state st{};
        std::string text = "GET " + c.target + " HTTP/1.0\r\n\r\n";
        ASSERT_GT(web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0), 0) << c.target;
        EXPECT_EQ(h.path, c.path) << c.target;
        // "/?" must give an empty query and not a null one, which this comparison tells apart.
        EXPECT_EQ(h.query ? h.query : "(none)", c.query) << c.target;
        if (h.query) {
            // Comparing the pointers shows where the query is stored: 199 characters still fit the
            // record's own buffer with their closing NUL, and 200 go to the heap.
            EXPECT_EQ(h.query == h.query_small, c.query.size() <= 199) << c.target;
        }
        head_clear(&h);
    }
}

// One record serves every request of a connection: what one request set is
// gone in the next, which gets what a new record would.
TEST(WebHead, NothingOfTheRequestBeforeStaysInTheRecord) {
    // Sets as many fields as one request can, with a query of 300 characters, so that there is
    // heap memory to release and a value in many places that could be left behind.
    const std::string full =
        "POST /first/page.htm?" + std::string(300, 'q') + " HTTP/1.1\r\nHost: first.example\r\n"
        "Cookie: sid=1\r\nAuthorization: Basic eA==\r\nOrigin: http://first.example\r\n"
        "Content-Type: text/plain\r\nContent-Length: 3\r\nConnection: keep-alive\r\nPragma: no-cache\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0; Linux; Mac)\r\n\r\n";
    const std::string small_query = "GET /x?a=1 HTTP/1.1\r\nReferer: http://r.example/p\r\n\r\n";
    const std::string bare = "GET / HTTP/1.1\r\n\r\n";
    // Adds the fields that fields() leaves out, since a value left over in one of them would
    // otherwise go unnoticed. A field added to head belongs in here too.
    auto all = [](const head& h) {
        return fields(h) + " host=" + h.host + " origin=" + h.origin + " head=" + std::to_string(h.is_head) +
               " ns=" + std::to_string(h.is_ns4) + std::to_string(h.is_ns6) + " linux=" + std::to_string(h.is_linux) +
               " mac=" + std::to_string(h.is_mac) + " unix=" + std::to_string(h.is_unix) +
               " opera=" + std::to_string(h.is_opera) + " major=" + std::to_string(h.browser_major) +
               " contype=" + std::to_string(h.contype) + " lengths=" + std::to_string(h.length_lines) +
               std::to_string(h.length_conflict);
    };
    head kept{};
    // The order puts the short requests behind the full one, where leftovers would show, and also
    // goes from a small query to none and from bare back to full. The kept record lives through
    // all seven rounds.
    for (const std::string* next : {&full, &bare, &full, &small_query, &full, &small_query, &bare}) {
        // The new record is the yardstick: it is parsed from the same text and cannot hold
        // anything of an earlier request.
        head fresh{};
        web_head_state st{};
        ASSERT_GT(web_head_read(&fresh, &st, next->data(), static_cast<int>(next->size()), 0), 0);
        // The state remembers how far the reader got in the text, so it has to start again at zero
        // before the same text is read a second time.
        st = {};
        // As the channel gives it back and takes it again between requests.
        head_clear(&kept);
        ASSERT_GT(web_head_read(&kept, &st, next->data(), static_cast<int>(next->size()), 0), 0);
        EXPECT_EQ(all(kept), all(fresh)) << *next;
        head_clear(&fresh);
    }
    // The kept record still belongs to the test after the last round and is released here.
    head_clear(&kept);
}

// Repeated lines: the last Host, Cookie, Origin and type win; a keep-alive
// or no-cache line anywhere counts; the first Origin or Referer gives the origin.
TEST(WebHead, RepeatedLines) {
    head h{};
    web_head_state st{};
    std::string text =
        "GET /a HTTP/1.1\r\nHost: one\r\nHost: two\r\nCookie: c=1\r\nCookie: c=2\r\n"
        "Connection: keep-alive\r\nConnection: close\r\nReferer: http://r.example/x\r\n"
        "Referer: http://s.example/y\r\nContent-Type: a\r\nContent-Type: b\r\nPragma: no-cache\r\nPragma: x\r\n\r\n";
    ASSERT_GT(web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0), 0);
    EXPECT_STREQ(h.host, "two");
    EXPECT_STREQ(h.cookie, "c=2");
    EXPECT_STREQ(h.content_type, "b");
    EXPECT_STREQ(h.origin, "http://r.example");
    EXPECT_EQ(h.keepalive, 1);
    EXPECT_EQ(h.no_cache, 1);
    // Twelve header lines and the request line make 13.
    EXPECT_EQ(h.line_count, 13);
    head_clear(&h);
}

// 300 characters exceed the record's own buffer, so the query must be on the heap, uncut, and
// head_clear must release it.
TEST(WebHead, LongQueryIsKeptWhole) {
    std::string q(300, 'x');
    head h{};
    web_head_state st{};
    std::string text = "GET /p?" + q + " HTTP/1.0\r\n\r\n";
    ASSERT_GT(web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0), 0);
    ASSERT_NE(h.query, nullptr);
    EXPECT_NE(h.query, h.query_small);
    EXPECT_EQ(std::string(h.query), q);
    head_clear(&h);
}

// The same text is read twice, and only the last argument differs: 1 for a connection over SSL, 0
// for a plain one. Keep-alive was asked for in both, so the first result comes from the browser
// and SSL together.
TEST(WebHead, InternetExplorerOverSslNeverKeepsTheConnection) {
    std::string text = "GET / HTTP/1.1\r\nConnection: keep-alive\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n\r\n";
    head h{};
    web_head_state st{};
    web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 1);
    EXPECT_EQ(h.keepalive, 0);
    head_clear(&h);
    // Record and state are both reset between the two reads; with the old state the second read
    // would not start at the front of the text.
    st = {};
    web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0);
    EXPECT_EQ(h.keepalive, 1);
    head_clear(&h);
}

// Versions are held as the number times 10000, so 5.5 is 55000. An agent that names both MSIE and
// Opera counts as Opera, with the MSIE flags off. The shown text goes through web_type_encode and
// web_type_decode, so it also checks that the code keeps browser, version and system.
TEST(WebCodes, BrowserAndSystemFromUserAgent) {
    struct Case {
        const char* agent;
        int browser, version, os, msie, msie4;
        const char* shown;
        int mac = 0;
    } cases[] = {
        {"mozilla/4.0 (compatible; msie 5.5; windows nt 5.0)", 3, 55000, 5, 1, 1, "Internet Explorer 5.5 on Windows 2000"},
        {"mozilla/4.0 (compatible; msie 6.0; windows nt 5.1)", 3, 60000, 9, 1, 1, "Internet Explorer 6.0 on Windows XP"},
        {"mozilla/5.0 (x11; linux i686)", 2, 50000, 7, 0, 0, "Netscape 5.0 on Unix"},
        {"opera 7.0 (windows 98)", 4, 70000, 3, 0, 0, "Opera 7.0 on Windows 98"},
        {"mozilla/4.0 (compatible; msie 6.0; windows nt 5.1) opera 7.5", 4, 75000, 9, 0, 0, "Opera 7.5 on Windows XP"},
        {"wget (win16)", 0, 0, 6, 0, 0, "Unknown Web Browser on Windows"},
        {"mozilla/5.0 (macintosh; ppc mac os x)", 2, 50000, 8, 0, 0, "Netscape 5.0 on Mac", 1},
        {"wget", 0, 0, 0, 0, 0, "Unknown Web Browser on Unknown System"},
    };
    // Each agent twice in a row and the list twice: a repeated agent gives
    // what it gave the first time, and nothing of the agent before it.
    for (int n = 0; n < 4 * static_cast<int>(std::size(cases)); n++) {
        // n / 2 gives the same case for two rounds in a row, and the remainder starts the list
        // over. With eight cases, rounds 0 and 1 take case 0, rounds 14 and 15 case 7, and round
        // 16 case 0 again.
        const Case& c = cases[n / 2 % std::size(cases)];
        std::string text = std::string("GET / HTTP/1.0\r\nUser-Agent: ") + c.agent + "\r\n\r\n";
        head h{};
        web_head_state st{};
        web_head_read(&h, &st, text.data(), static_cast<int>(text.size()), 0);
        EXPECT_EQ(h.is_mac, c.mac) << c.agent;
        EXPECT_EQ(h.browser, c.browser) << c.agent;
        EXPECT_EQ(h.browser_version, c.version) << c.agent;
        EXPECT_EQ(h.os, c.os) << c.agent;
        EXPECT_EQ(h.is_msie, c.msie) << c.agent;
        EXPECT_EQ(h.is_msie4, c.msie4) << c.agent;
        EXPECT_STREQ(web_type_decode(web_type_encode(h.browser, h.browser_version, h.os)), c.shown) << c.agent;
        head_clear(&h);
    }
}

TEST(WebCodes, PlatformVersionsAndCodes) {
    // The text is the system's name and its version, split by a semicolon. For Windows the version
    // picks the code, and "Windows NT" without one gives 0, the unknown system.
    struct {
        const char* text;
        int code;
    } platforms[] = {{"Windows 95;4.10", 3}, {"Windows 95;4.90", 4}, {"Windows 95;4.0", 2}, {"Windows NT;5.0", 5},
                     {"Windows NT;5.1", 9},  {"Windows NT;4.0", 1},  {"Linux;6.1", 10},      {"Windows NT", 0},
                     {"SunOS;5.10", 6}};
    for (const auto& p : platforms) EXPECT_EQ(web_parse_client_platform(p.text), p.code) << p.text;

    // The code is version * 10000 + browser * 100 + system. A version of 0 is raised to 1, so an
    // unknown client gives 10000 and not 0.
    EXPECT_EQ(web_type_encode(0, 0, 0), 10000);
    EXPECT_STREQ(web_type_decode(10000), "Unknown Web Browser on Unknown System");
    // The desktop client on Linux is shown as such, not as one on Windows.
    const std::string linux_client = web_type_decode(web_type_encode(1, 26000, web_parse_client_platform("Linux;6.1;x86_64")));
    // The version's scale depends on the browser code: for the desktop client, code 1, 26000 reads
    // as 26.0, while for code 3 the value 60000 reads as 6.0.
    EXPECT_EQ(linux_client, "Desktop Client 26.0a on Linux");
    // Worked out: 55000 * 10000 + 3 * 100 + 5 = 550000305.
    EXPECT_EQ(web_type_encode(3, 55000, 5), 550000305);
    // Browser and system have two digits each and are held at 99, so 200 cannot spill into the
    // digits beside it: 1 * 10000 + 99 * 100 + 99 = 19999.
    EXPECT_EQ(web_type_encode(200, 1, 200), 10000 + 9999);
    EXPECT_EQ(to_int_version("5.5"), 55000);
    // Four decimals are kept, so .01 is worth 100, and the letter behind the digits is ignored.
    EXPECT_EQ(to_int_version("4.01b"), 40100);
    EXPECT_STREQ(to_txt_version(55000), "5.5");
    // Zeros at the end are dropped, but one decimal stays: 40000 gives "4.0" and 42500 gives
    // "4.25".
    EXPECT_STREQ(to_txt_version(40000), "4.0");
    EXPECT_STREQ(to_txt_version(42500), "4.25");
}

// ---- Over loopback ----

class WebNet : public nettest::Net {};

// The first piece stops before the blank line and the second brings it with half of the body. The
// server must therefore go on waiting twice, once for the head and once for the body.
TEST_F(WebNet, HeadAndBodyInPiecesGetOneReplyAfterTheLastByte) {
    Client c(port);
    ASSERT_TRUE(c.connected());
    c.send_text("POST /kestrum HTTP/1.0\r\nContent-Length: 10\r\n");
    pump(5);
    c.send_text("\r\n01234");
    pump(10);
    // Replies are counted from what the client has read, so it has to drain its socket before the
    // count means anything.
    c.drain();
    EXPECT_EQ(c.replies(), 0) << "the body is not complete yet";
    c.send_text("56789");
    ASSERT_TRUE(await_replies(c, 1));
    EXPECT_TRUE(await_close(c)) << "no keep-alive: closed after the reply";
    EXPECT_EQ(c.replies(), 1);
}

// Pumping after each byte lets the server read it before the next one is sent. The further pump
// behind the first reply would bring out a second one, and keep-alive must leave the connection
// open.
TEST_F(WebNet, ByteAtATimeGetsOneReply) {
    Client c(port);
    std::string req = "GET /slow HTTP/1.0\r\nUser-Agent: test\r\nConnection: keep-alive\r\n\r\n";
    for (char ch : req) {
        c.send_text(std::string(1, ch));
        pump(1);
    }
    ASSERT_TRUE(await_replies(c, 1));
    pump(10);
    c.drain();
    EXPECT_EQ(c.replies(), 1);
    EXPECT_FALSE(c.closed());
}

TEST_F(WebNet, PipelinedRequestsAreAnsweredInOneGoAndKeepAliveHolds) {
    Client c(port);
    // Both requests go out in one send. The extra CR LF between them must be skipped and not taken
    // for an empty request, and the three body bytes must be used up by the second one.
    c.send_text("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n\r\n"
                "POST /b HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nxyz");
    ASSERT_TRUE(await_replies(c, 2));
    pump(10);
    c.drain();
    EXPECT_FALSE(c.closed());
    // A third request without keep-alive closes the connection after its reply.
    c.send_text("GET /c HTTP/1.1\r\nHost: h\r\n\r\n");
    // Even HTTP/1.1 keeps the connection only when the request asks for it, so this one is closed
    // after its reply.
    ASSERT_TRUE(await_replies(c, 3));
    EXPECT_TRUE(await_close(c));
}

// A header name cut between two reads still counts, and the keep-alive of
// one request is not the next one's.
TEST_F(WebNet, NameCutBetweenReadsAndKeepAliveOfTheRequestBefore) {
    // The cut falls inside "Connection", so the name is found only if the reader takes it up again
    // from the start of the line or keeps its place. The open connection after the first reply
    // proves that it did.
    Client c(port);
    c.send_text("GET /a HTTP/1.1\r\nHost: h\r\nConn");
    pump(5);
    c.send_text("ection: Keep-Alive\r\n\r\n");
    ASSERT_TRUE(await_replies(c, 1));
    pump(10);
    c.drain();
    EXPECT_FALSE(c.closed());
    c.send_text("GET /b HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(await_replies(c, 2));
    EXPECT_TRUE(await_close(c)) << "the second request did not ask to keep the connection";
}

// No Connection line is sent, so it is the CL form alone that keeps the connection open. The
// second request is understood only if exactly the five bytes of "hello" were taken as the first
// body.
TEST_F(WebNet, CompactClientFormReadsItsBodyAndKeepsTheConnection) {
    Client c(port);
    c.send_text("POST /kestrum HTTP/1.0\r\nCL: 5\r\n\r\nhello");
    ASSERT_TRUE(await_replies(c, 1));
    c.send_text("POST /kestrum HTTP/1.0\r\nCL: 2\r\n\r\nhi");
    ASSERT_TRUE(await_replies(c, 2));
    pump(5);
    c.drain();
    EXPECT_FALSE(c.closed());
}

// Only 3 of the 20000000 announced bytes are ever sent, so the reply and the close must come from
// the length alone, without waiting for the body.
TEST_F(WebNet, TooLargeContentLengthGetsThePageAndTheConnectionEnds) {
    Client c(port);
    c.send_text("POST /kestrum HTTP/1.0\r\nContent-Length: 20000000\r\n\r\nabc");
    ASSERT_TRUE(await_close(c));
    EXPECT_EQ(c.replies(), 1) << "the too-large page, and nothing of the request handled";
}

// With a length of 0 no byte follows the head, so the reply must not depend on another read.
TEST_F(WebNet, CrLfAtTheFrontIsDroppedAndEmptyBodyEndsAtOnce) {
    Client c(port);
    c.send_text("\r\nPOST /k HTTP/1.0\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(await_replies(c, 1));
}

// ---- Outgoing requests ----

struct Outcome {
    // Before the first callback ok and show are -1, which neither a success (1) nor a failure (0)
    // would leave there.
    int calls = 0, ok = -1, show = -1;
    std::string text;
};
// The callback is a plain function and cannot capture anything, so its result goes into this
// shared object. It must be reset before a new request, or the calls of the one before are counted
// too.
Outcome outcome;

// The ids 7 and 8 are the ones the tests hand to web_request2, so a request with other ids fails
// here. The text is copied so that it can be compared after the callback has returned.
void record(int id, int ctx, int ok, int show, const char* text, chan*) {
    EXPECT_EQ(id, 7);
    EXPECT_EQ(ctx, 8);
    outcome.calls++;
    outcome.ok = ok;
    outcome.show = show;
    outcome.text = text;
}

class WebRequest : public nettest::Net {
protected:
    int peer = -1; // a listener of the test's own
    int peer_port = 0;
    void SetUp() override {
        Net::SetUp();
        outcome = {};
        peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which makes the kernel choose a free one; getsockname reads it back
        // after the bind.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(peer, 5), 0);
        socklen_t l = sizeof a;
        getsockname(peer, reinterpret_cast<sockaddr*>(&a), &l);
        peer_port = ntohs(a.sin_port);
        // The test also turns the server's loop, so a blocking accept would keep the server from
        // ever connecting. Without blocking, accept gives -1 and pump_until can try again.
        fcntl(peer, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        close(peer);
        Net::TearDown();
    }
    // Accepts the server's connection and reads the whole request text.
    int accept_request(std::string* text, size_t want) {
        // Gives -1 if no connection came in time. Otherwise the caller owns the socket and must
        // close it. The text is appended to, and want is a minimum: more bytes may have arrived.
        int s = -1;
        pump_until([&] { return (s = accept(peer, nullptr, nullptr)) >= 0; });
        if (s < 0) return -1;
        fcntl(s, F_SETFL, O_NONBLOCK);
        pump_until([&] {
            char bf[4096];
            ssize_t n;
            while ((n = recv(s, bf, sizeof bf, 0)) > 0) text->append(bf, static_cast<size_t>(n));
            return text->size() >= want;
        });
        return s;
    }
};

TEST_F(WebRequest, DeadPortCallsBackOnceWithFailure) {
    // Nothing listens on this port, so the connection is refused. The failure may show up at
    // either of two steps, hence the two accepted texts.
    int dead = ktest::free_port();
    web_request2(7, 8, "127.0.0.1", dead, 0, "a=1", 3, record, 0, nullptr);
    pump_until([] { return outcome.calls > 0; });
    pump(20);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.ok, 0);
    EXPECT_TRUE(outcome.text == "Could not connect to remote server" || outcome.text == "Could not create a socket")
        << outcome.text;
    // Goes well past the ten-second limit, to show that a request already reported as failed does
    // not time out as well.
    advance(60);
    pump(3);
    EXPECT_EQ(outcome.calls, 1);
}

// The peer accepts and reads the request but does not answer. After 9 seconds nothing may be
// reported, after 11 the failure must be, and 30 more must not bring a second call.
TEST_F(WebRequest, SlowPeerTimesOutOnceAfterTenSeconds) {
    web_request2(7, 8, "127.0.0.1", peer_port, 0, "a=1", 3, record, 1, nullptr);
    std::string got;
    int s = accept_request(&got, 3);
    ASSERT_GE(s, 0);
    advance(9);
    pump(3);
    EXPECT_EQ(outcome.calls, 0);
    advance(2);
    pump(3);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.ok, 0);
    EXPECT_EQ(outcome.show, 1);
    EXPECT_EQ(outcome.text, "No reply received from remote server");
    advance(30);
    pump(5);
    EXPECT_EQ(outcome.calls, 1);
    close(s);
}

TEST_F(WebRequest, RequestTextAndAnswers) {
    // The short form is the bare request with its length, which is why its whole text can be
    // expected; the long one is checked by its start and its type line. An answer without
    // Content-Length and body still counts as a success, with an empty text.
    struct Case {
        int short_form;
        const char* boundary;
        const char* answer;
        const char* head;  // expected start of the request
        const char* body;  // expected callback text
    } cases[] = {
        {0, nullptr, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "POST /kestrum HTTP/1.0 200\r\nServer: Kestrum ", "hello"},
        {1, nullptr, "HTTP/1.0 200 OK\r\n\r\n", "POST /kestrum HTTP/1.0 200\r\nContent-Length: 4\r\n\r\nab=c\r\n", ""},
        {0, "XyZ", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", "POST /kestrum HTTP/1.0 200\r\nServer: ", "ok"},
    };
    for (const auto& c : cases) {
        outcome = {};
        web_request2(7, 8, "127.0.0.1", peer_port, 0, "ab=c", 4, record, c.short_form, c.boundary);
        std::string got;
        int s = accept_request(&got, 1);
        ASSERT_GE(s, 0);
        pump_until([&] { return got.size() >= 6 && got.compare(got.size() - 6, 6, "ab=c\r\n") == 0; });
        // rfind with position 0 can match only at the very start, so this asks whether the request
        // begins with the expected head.
        EXPECT_EQ(got.rfind(c.head, 0), 0u) << got;
        if (c.boundary) {
            EXPECT_NE(got.find("Content-Type: multipart/form-data; boundary=XyZ\r\n"), std::string::npos) << got;
        } else if (!c.short_form) {
            EXPECT_NE(got.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
        }
        ASSERT_EQ(send(s, c.answer, strlen(c.answer), MSG_NOSIGNAL), (ssize_t)strlen(c.answer));
        pump_until([] { return outcome.calls > 0; });
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.ok, 1);
        EXPECT_EQ(outcome.text, c.body);
        close(s);
        // The peer's close after a complete answer must not be reported as a failure on top of the
        // success.
        pump(3);
        EXPECT_EQ(outcome.calls, 1);
    }
}

// A request to the loopback is on the wire when web_request2 returns, with
// no turn of the loop: whole and once. While other writes wait for their
// sync it waits too, unless it reports none of them.
TEST_F(WebRequest, ALoopbackRequestIsWrittenAsItStartsUnlessASyncHoldsIt) {
    // Content-Length counts the three bytes of "a=1" and not the CR LF that follows them.
    const std::string want = "POST /kestrum HTTP/1.0 200\r\nContent-Length: 3\r\n\r\na=1\r\n";
    struct Case {
        const char* name;
        long batch;  // a batch gathering meanwhile, 0 none
        int unheld;  // the request reports nothing unsynced
        bool at_once;
    } cases[] = {{"no sync under way", 0, 0, true},
                 {"a sync under way", 5, 0, false},
                 {"a sync under way, reporting nothing of it", 5, 1, true}};
    for (const Case& k : cases) {
        outcome = {};
        chan_hold_for(k.batch);
        web_request_unheld(k.unheld);
        web_request2(7, 8, "127.0.0.1", peer_port, 0, "a=1", 3, record, 1, nullptr);
        // Set back at once, so that the exemption covers this one request and does not leak into
        // the next case.
        web_request_unheld(0);
        // The newest channel is the request's. A loaded machine may finish the
        // handshake after connect returned: the request then goes in the next
        // turn, as on any connection still being made.
        const chan* c = chan_getlist();
        ASSERT_TRUE(c && c->type == CHAN_WEB_REQUEST) << k.name;
        // Asked right after the start, since the handshake may finish at any moment and a later
        // answer would not tell whether the request could have been written at once.
        const bool made_at_once = tcp_established(c->socket) == 1;
        // Waited for without a turn of the loop, which would write the request.
        pollfd waiting{peer, POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, 10000), 1) << k.name;
        int s = accept(peer, nullptr, nullptr);
        ASSERT_GE(s, 0) << k.name;
        fcntl(s, F_SETFL, O_NONBLOCK);
        // Takes what has already arrived without turning the loop, so that a request written only
        // by a later turn is not mistaken for one written at the start.
        auto take = [&] {
            std::string got;
            char bf[4096];
            for (ssize_t n; (n = recv(s, bf, sizeof bf, 0)) > 0;) got.append(bf, static_cast<size_t>(n));
            return got;
        };
        std::string got = take();
        // The text is expected now only if nothing holds it and the connection was already made;
        // otherwise not a single byte may have come.
        EXPECT_EQ(got, k.at_once && made_at_once ? want : "") << k.name;
        // Ends the gathering first and then releases what waited for the batch, so that the held
        // request can go out in the turns below.
        chan_hold_for(0);
        chan_release_to(k.batch);
        // New bytes are added to those taken before. A request sent at once already has its full
        // length here, and a second copy read now would make the text differ.
        pump_until([&] { return (got += take()).size() >= want.size(); });
        EXPECT_EQ(got, want) << k.name << ": written again or cut";
        const char* answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        ASSERT_EQ(send(s, answer, strlen(answer), MSG_NOSIGNAL), (ssize_t)strlen(answer));
        pump_until([] { return outcome.calls > 0; });
        EXPECT_EQ(outcome.ok, 1) << k.name;
        EXPECT_EQ(outcome.text, "ok") << k.name;
        close(s);
    }
}

// The request was sent, but a peer that closes without an answer is reported with the same text as
// a failed connect, and not with the one for a timeout.
TEST_F(WebRequest, PeerClosingBeforeTheAnswerReportsNoConnection) {
    web_request2(7, 8, "127.0.0.1", peer_port, 0, "a=1", 3, record, 1, nullptr);
    std::string got;
    int s = accept_request(&got, 3);
    ASSERT_GE(s, 0);
    close(s);
    pump_until([] { return outcome.calls > 0; });
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.text, "Could not connect to remote server");
}

// The boundary becomes part of the Content-Type line, where a line break would start a header line
// of its own. The refusal comes before web_request2 returns: the callback has run without a pump,
// and the number of channels is unchanged.
TEST_F(WebRequest, BoundaryWithALineBreakIsRefused) {
    int before = chan_get_num_chans();
    web_request2(7, 8, "127.0.0.1", peer_port, 0, "a", 1, record, 0, "x\r\nX-Evil: 1");
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.ok, 0);
    EXPECT_EQ(chan_get_num_chans(), before);
}

} // namespace
