// Pages and replies of a real kestrumsvr as a browser gets them: request
// values echoed into pages stay text in headless Chromium, a style sheet
// styles a page, the shipped row and line pictures load at their size, no
// reply names the data folder, a failed reply is not cached, the desktop
// client's template folder never serves a browser, and a head with two
// different lengths is refused.
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "chromium.h"
#include "list_pictures.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const chromium_bin = ktest::chromium::bin;

// The middle pixel of a PNG as "r,g,b" (8-bit RGB or RGBA, not interlaced).
const char* const png_pixel_py = R"(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
i, idat = 8, b''
while i < len(d):
    n, = struct.unpack('>I', d[i:i+4]); t = d[i+4:i+8]; c = d[i+8:i+8+n]; i += 12 + n
    if t == b'IHDR': w, h, depth, kind, _, _, lace = struct.unpack('>IIBBBBB', c)
    elif t == b'IDAT': idat += c
bpp = {2: 3, 6: 4}[kind]
raw, stride, prev, rows, at = zlib.decompress(idat), w * bpp, bytearray(w * bpp), [], 0
for y in range(h):
    f = raw[at]; line = bytearray(raw[at+1:at+1+stride]); at += 1 + stride
    for x in range(stride):
        a = line[x-bpp] if x >= bpp else 0; b = prev[x]; c = prev[x-bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
px = rows[h // 2][(w // 2) * bpp:(w // 2) * bpp + 3]
print('%d,%d,%d' % tuple(px))
)";

class BrowserPages : public testing::Test {
protected:
    static inline ktest::ServerRun* srv = nullptr;
    static inline int port = 0;

    // One server for the suite; the pages the tests need are there before it starts.
    static void SetUpTestSuite() {
        srv = new ktest::ServerRun;
        namespace fs = std::filesystem;
        const ktest::TempDir& d = srv->dir;
        fs::create_directories(d.file("css"));
        fs::create_directories(d.file("js"));
        fs::create_directories(d.file("tpl"));
        ktest::write_file(d.file("css/s.css"), "body { background: #00ff00; margin: 0; }\n");
        ktest::write_file(d.file("js/a.js"), "var a = 1;\n");
        ktest::write_file(d.file("tpl/styled.htm"),
                          "<!DOCTYPE html>\n<html><head><link rel=\"stylesheet\" href=\"/css/s.css\"></head>\n"
                          "<body><p>styled</p></body></html>\n");
        // A script of the site's own runs: the browser in this test runs scripts at all.
        ktest::write_file(d.file("tpl/own_script.htm"),
                          "<!DOCTYPE html>\n<html><body><img src=x onerror=document.body.id=424242></body></html>\n");
        // Each shipped row and line picture on a page, and what the page's reader got of it.
        std::string marks = "<!DOCTYPE html>\n<html><body>\n";
        for (const auto& p : ktest::list_pictures) marks += std::string("<img src=\"/img/") + p.name + "\">\n";
        marks += "<pre id=\"found\"></pre>\n<script>\nwindow.addEventListener('load', function () {\n"
                 "  var lines = [];\n"
                 "  for (var i = 0; i < document.images.length; i++) {\n"
                 "    var img = document.images[i], got = performance.getEntriesByName(img.src)[0];\n"
                 "    lines.push('picture ' + img.src.split('/').pop() + ' ' + img.naturalWidth + 'x' +\n"
                 "               img.naturalHeight + ' ' + (got ? got.responseStatus : 'none'));\n"
                 "  }\n"
                 "  document.getElementById('found').textContent = lines.join('\\n');\n"
                 "});\n</script>\n</body></html>\n";
        ktest::write_file(d.file("tpl/marks.htm"), marks);
        ASSERT_TRUE(srv->start()) << srv->proc.out();
        port = srv->port;
    }
    static void TearDownTestSuite() {
        delete srv;
        srv = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ktest::file_exists(srv->dir.file("work/kestrum.pid"))); }

    static std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Head and body as curl got them.
    static std::string curl(const std::string& path) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "10", "-D", "-", url(path)}).out;
    }
    static std::string head_of(const std::string& r) { return r.substr(0, r.find("\r\n\r\n") + 2); }

    // Headless Chromium on its own profile folder, bounded in time; false when not installed.
    static bool chromium(const std::vector<std::string>& args, ktest::RunResult* r) {
        if (!ktest::file_exists(chromium_bin)) return false;
        *r = ktest::chromium::run(args);
        return true;
    }

    // A raw exchange on one connection: everything the server sends until it closes or goes quiet.
    static std::string raw(const std::string& request, bool* closed = nullptr) {
        int fd = ktest::connect_local(port);
        std::string got;
        bool end = false;
        if (fd >= 0 && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            for (;;) {
                pollfd p = {fd, POLLIN, 0};
                if (poll(&p, 1, 3000) <= 0) break;
                char bf[8192];
                ssize_t n = recv(fd, bf, sizeof bf, 0);
                if (n <= 0) {
                    end = true;
                    break;
                }
                got.append(bf, static_cast<size_t>(n));
            }
        }
        if (fd >= 0) close(fd);
        if (closed) *closed = end;
        return got;
    }
};

TEST_F(BrowserPages, EchoedRequestValuesRenderAsTextInChromium) {
    ktest::RunResult r;
    if (!chromium({"--dump-dom", url("/tpl/own_script.htm")}, &r)) GTEST_FAIL() << ktest::missing_tools({chromium_bin});
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(has(r.out, "id=\"424242\"")) << "the site's own script must run\n" << r.out << r.err;

    const std::string payload = "%3Cimg%20src%3Dx%20onerror%3Ddocument.body.id%3D777%3E";
    for (const std::string& path : {"/?cmd=ping&tpl_page=" + payload, "/?cmd_get_js2=" + payload,
                                    "/?cmd_get_js=" + payload, "/?cmd_get_tpl=.." + payload,
                                    "/?cmd_get_tpl_cache=" + payload}) {
        ASSERT_TRUE(chromium({"--dump-dom", url(path)}, &r));
        ASSERT_FALSE(r.timed_out) << path;
        EXPECT_FALSE(has(r.out, "777\"")) << path << ": the payload ran\n" << r.out;
        EXPECT_TRUE(has(r.out, "&lt;img src=x onerror=document.body.id=777&gt;")) << path << "\n" << r.out;
    }
}

TEST_F(BrowserPages, EchoedValuesAreEncodedExactlyOnce) {
    struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/?cmd_get_tpl=..%3Cb%3E", "Invalid name (..&lt;b&gt;)"},
        {"/?cmd_get_tpl=..%3Cscript%3E", "script not allowed"},
        {"/?cmd_get_tpl=a%26b%2Fc", "Invalid name (a&amp;b/c)"},
        {"/?cmd_get_js2=..%2F%3Cb%3E", "Invalid file name (../&lt;b&gt;)"},
        {"/?cmd=ping&tpl_page=%22x%3C", "Unable to read (&quot;x&lt;)"},
        {"/?cmd_get_js=%3Cb%3E", "<td>cmd_get_js</td><td>&lt;b&gt;</td>"}, // the request-error page
    };
    for (const auto& k : cases) {
        std::string r = curl(k.path);
        EXPECT_TRUE(has(r, k.shown)) << k.path << "\n" << r;
        EXPECT_FALSE(has(r, "&amp;lt;") || has(r, "&amp;gt;") || has(r, "&amp;quot;")) << k.path << "\n" << r;
    }
    // Plain-text replies are text already: the value stands as sent, and no browser may sniff a page in it.
    std::string r = curl("/?cmd_get_tpl_cache=%3Cb%3E");
    EXPECT_TRUE(has(r, "Contents of <b>:")) << r;
    EXPECT_TRUE(has(r, "\r\nContent-Type: text/plain\r\nX-Content-Type-Options: nosniff\r\n")) << r;
}

TEST_F(BrowserPages, NoReplyNamesTheDataFolder) {
    const std::string folder = srv->dir.path();
    struct {
        const char* path;
        const char* shown; // the path as the reply gives it instead
    } cases[] = {
        {"/js/x.js", "File not found (js/x.js)"},
        {"/css/none.css", "File not found (css/none.css)"},
        {"/img/none.gif", "File not found (img/none.gif)"},
        {"/tplsource/none.htm", "File not found (tpl/none.htm)"},
        {"/?cmd_get_tpl=blank.htm", "Contents of tpl/blank.htm:"},
        {"/?cmd_get_tplhx=ok.htm", "Contents of tplhx/ok.htm:"},
        {"/?cmd_get_tpl_cache=blank.htm", "(tpl/blank.htm)"},
        {"/?cmd_get_tpl_cache=none.htm", "Unable to read (none.htm) (tpl/none.htm)"},
        {"/?cmd=ping&tpl_page=none.htm", "Unable to read (none.htm) (tpl/none.htm)"},
        {"/?cmd_get_js2=none.js", "Unable to read (none.js) (tpl/none.js)"},
        {"/tpl/none.htm", "Page does not exist (none.htm)"},
    };
    for (const auto& k : cases) {
        std::string r = curl(k.path);
        EXPECT_TRUE(has(r, k.shown)) << k.path << "\n" << r;
        EXPECT_FALSE(has(r, folder)) << k.path << "\n" << r;
    }
    // The log keeps the whole path for the administrator (written out every ten seconds).
    const std::string log = srv->dir.file("log/info.log");
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(log), folder + "/js/x.js"); },
                                  std::chrono::seconds(15)));
}

TEST_F(BrowserPages, OnlyAFoundFileMayBeCached) {
    std::string found = curl("/js/a.js");
    EXPECT_TRUE(has(found, " 200 OK")) << found;
    EXPECT_TRUE(has(head_of(found), "max-age=")) << found;
    for (const char* path : {"/js/none.js", "/img/none.gif", "/?cmd_get_js2=none.js", "/?cmd_get_js=..%2Fx"}) {
        std::string h = head_of(curl(path));
        EXPECT_FALSE(has(h, "max-age")) << path << "\n" << h;
        EXPECT_FALSE(has(h, "must-revalidate")) << path << "\n" << h;
    }
    EXPECT_TRUE(has(head_of(curl("/js/none.js")), " 404 ")) << curl("/js/none.js");
}

TEST_F(BrowserPages, StaticFileTypesBrowsersAccept) {
    struct {
        const char* path;
        const char* type;
    } cases[] = {{"/css/s.css", "text/css"}, {"/js/a.js", "text/javascript"}};
    for (const auto& k : cases) {
        std::string h = head_of(curl(k.path));
        EXPECT_TRUE(has(h, std::string("\r\nContent-Type: ") + k.type + "\r\n")) << k.path << "\n" << h;
    }
}

TEST_F(BrowserPages, StyleSheetStylesThePageInChromium) {
    ktest::TempDir out;
    const std::string shot = out.file("styled.png");
    ktest::RunResult r;
    if (!chromium({"--window-size=200,200", "--hide-scrollbars", "--screenshot=" + shot, url("/tpl/styled.htm")}, &r))
        GTEST_FAIL() << ktest::missing_tools({chromium_bin});
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(ktest::file_exists(shot)) << r.out << r.err;
    ktest::write_file(out.file("pixel.py"), png_pixel_py);
    ktest::RunResult px = ktest::run_program({"/usr/bin/python3", out.file("pixel.py"), shot});
    EXPECT_EQ(px.out, "0,255,0\n") << px.err;
}

// The pictures come from the data folder the test server was given, as an
// installation's: each answers 200 and decodes at its drawn size.
TEST_F(BrowserPages, ShippedRowAndLinePicturesLoadAtTheirSizeInChromium) {
    ktest::RunResult r;
    if (!chromium({"--dump-dom", url("/tpl/marks.htm")}, &r)) GTEST_FAIL() << ktest::missing_tools({chromium_bin});
    ASSERT_FALSE(r.timed_out);
    for (const auto& p : ktest::list_pictures) {
        const std::string size = std::to_string(p.size) + "x" + std::to_string(p.size);
        EXPECT_TRUE(has(r.out, std::string("picture ") + p.name + " " + size + " 200\n") ||
                    has(r.out, std::string("picture ") + p.name + " " + size + " 200</pre>"))
            << p.name << "\n" << r.out << r.err;
    }
}

TEST_F(BrowserPages, BrowserAfterDesktopClientGetsTheBrowsersTooLargePage) {
    std::string client = raw("POST / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 25\r\n\r\nfake_client=true&cmd=ping");
    ASSERT_TRUE(has(client, "result ")) << client;
    std::string big = raw("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_TRUE(has(big, "<title>Request too large</title>")) << big;
    EXPECT_FALSE(has(big, "Unable to read")) << big;
    // The page names the limits the request outgrew (the defaults, 10MB and 5MB).
    EXPECT_TRUE(has(big, "<dd id=\"max_in_bytes\">10,485,760</dd>")) << big;
    EXPECT_TRUE(has(big, "<dd id=\"max_attach_size\">5,242,880</dd>")) << big;
}

TEST_F(BrowserPages, TwoDifferentLengthsAreRefusedAndTheConnectionCloses) {
    bool closed = false;
    // What a proxy reading the other length would take for a second request stays unread.
    std::string r = raw("POST /blank.htm HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nContent-Length: 40\r\n\r\n"
                        "GET /blank.htm HTTP/1.1\r\nHost: localhost\r\n\r\n",
                        &closed);
    EXPECT_EQ(r.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << r;
    EXPECT_TRUE(has(r, "\r\nConnection: close\r\n")) << r;
    EXPECT_FALSE(has(r, "<html></html>")) << r;
    EXPECT_TRUE(closed);

    // The same length twice is one length.
    r = raw("POST /blank.htm HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\na=b", &closed);
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
    EXPECT_TRUE(has(r, "<html></html>")) << r;
}

} // namespace
