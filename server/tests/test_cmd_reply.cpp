// Reply buffer, the three reply header forms, header values from request
// data, the stand-alone response text, push blocks and the command reply file.
#include "chan.h"
#include "cmd.h"
#include "dfile.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The added 4 keeps the blank line in the head, so the rest of the reply after h.size() is exactly
// the body. If the reply has no blank line, npos + 4 wraps round to 3 and only the first three
// characters come back, which makes the checks on the head fail.
std::string head_of(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n") + 4); }

// Drives the reply functions on a bare channel, with no socket and no server. The reply buffer,
// the header values and the settings are global, so SetUp and TearDown clear them around each
// test. Table tests call TearDown and SetUp by hand to start a row afresh; the two must stay a
// pair that can run repeatedly, and the framework's own TearDown frees the last channel.
class Reply : public testing::Test {
protected:
    // Replaced by every SetUp, so a pointer taken from it does not outlive a restart by hand.
    chan* c = nullptr;

    void SetUp() override {
        // A test that ended early may have left output redirected to an array on its stack. The
        // result is ignored, because -1 only says that the standard buffer was already in use.
        set_hprint_buffer_standard();
        hclear();
        c = chan_new(2);
        ASSERT_NE(c, nullptr);
        // Tests write c->head->no_cache and c->head->is_post directly, so the head has to exist
        // before they start.
        c->head = chan_head_space(c);
    }
    void TearDown() override {
        hclear();
        // Undoes settings such as domain or path that a test changed, since they would otherwise
        // reach the next test.
        ini_reset_defaults();
        chan_free(c);
    }
    // Everything queued on the channel so far.
    std::string sent() const { return c->out ? std::string(c->out + c->outat, c->outlen - c->outat) : ""; }
    // Returns everything queued on the channel, so the result is a single reply only if nothing
    // was sent on it before.
    std::string send_now(const char* type = "text/html") {
        hsend(c, type);
        return sent();
    }
};

TEST_F(Reply, AppendsWholePiecesOnly) {
    // An empty piece counts as success and adds nothing; only a refused piece gives -1.
    EXPECT_EQ(hprint(""), 0);
    EXPECT_EQ(hprintf_len, 0);
    EXPECT_EQ(hprint("abc"), 0);
    EXPECT_EQ(hprintf("%d-%s", 7, "x"), 0);
    EXPECT_STREQ(cmd_get_hbuf(), "abc7-x");

    std::string big(2000000, 'b');
    EXPECT_EQ(hprint(big.c_str()), 0); // grows past its start size
    // The 6 is the length of "abc7-x", three characters from each of the two earlier calls.
    EXPECT_EQ(hprintf_len, 6 + 2000000);

    // Together with the 2,000,006 characters already held this would be 11,500,006, more than the
    // buffer grows to.
    std::string too_big(9500000, 'z');
    EXPECT_EQ(hprint(too_big.c_str()), -1);
    EXPECT_EQ(hprintf_len, 6 + 2000000); // earlier content stays and nothing of the piece is cut in
    EXPECT_EQ(std::string(cmd_get_hbuf()).substr(0, 6), "abc7-x");
}

TEST_F(Reply, RedirectedOutputNeverGrows) {
    hprint("standard");
    char own[20];
    // Switching returns the length of the text left behind: 8 for "standard".
    EXPECT_EQ(set_hprint_buffer(own, 20), 8);
    EXPECT_EQ(hprint("item"), 0);
    // Four characters are in use and 30 more do not fit in 20. The caller's array cannot be
    // enlarged, so the piece is refused whole and "item" stays as it was.
    EXPECT_EQ(hprint(std::string(30, 'x').c_str()), -1);
    EXPECT_STREQ(own, "item");
    // Going back gives the length of the redirected text, 4 for "item", and the standard buffer
    // still has its earlier content. A second call has nothing to go back from and gives -1.
    EXPECT_EQ(set_hprint_buffer_standard(), 4);
    EXPECT_STREQ(cmd_get_hbuf(), "standard");
    EXPECT_EQ(set_hprint_buffer_standard(), -1);
    EXPECT_EQ(hprint(std::string(50000, 'y').c_str()), 0); // the standard buffer grows again
}

// One request as the channel describes it, with the pieces its reply head must and must not
// contain. The body is "hello" in every row, hence the length 5 in both header forms.
struct form_case {
    const char* name;
    int client;
    int version;    // client version text's integer
    int no_cache;   // the request carried Pragma: no-cache
    int post;
    int update;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

TEST_F(Reply, HeaderForms) {
    // These two versions lie on either side of the change of form: 1.4z still gets an HTTP header,
    // 1.5a gets the compact one that starts with CL.
    const int v14z = lib_version_to_int("1.4z");
    const int v15a = lib_version_to_int("1.5a");
    const std::vector<form_case> cases = {
        {"browser GET", 0, 0, 0, 0, 0,
         {"HTTP/1.1 200 OK\r\n", "Server: Kestrum ", "Content-Length: 5\r\n", "MIME-version: 1.0\r\n", "Date: ",
          "Pragma: no-cache\r\n", "Cache-control: no-cache\r\n", "Content-Type: text/html\r\n",
          "X-Frame-Options: SAMEORIGIN\r\n", "Content-Security-Policy: frame-ancestors 'self'\r\n",
          "Referrer-Policy: same-origin\r\n"},
         {"CL: "}},
        {"browser POST", 0, 0, 0, 1, 0, {"HTTP/1.1 200 OK\r\n", "Date: "}, {"Pragma", "no-cache"}},
        {"browser update", 0, 0, 0, 0, 1, {"Content-Type: text/html\r\n"}, {}},
        {"client 1.4z", 1, v14z, 0, 0, 0,
         {"HTTP/1.1 200 OK\r\n", "Server: Kestrum ", "Content-Length: 5\r\n", "Content-Type: text/html\r\n"},
         {"MIME-version", "Date:", "no-cache", "CL: ", "X-Frame-Options", "Referrer-Policy"}},
        {"client 1.5a", 1, v15a, 0, 0, 0, {"CL: 5\r\n", "Content-Type: text/html\r\n"},
         {"HTTP/", "Server:", "Content-Length", "Date:", "no-cache"}},
        {"client 1.5a update", 1, v15a, 0, 0, 1, {"CL: 5\r\n"}, {"Content-Type"}},
        {"client 1.5a no-cache", 1, v15a, 1, 0, 0,
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "MIME-version: 1.0\r\n", "Pragma: no-cache\r\n"},
         {"CL: "}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row needs a new channel: a second hsend for the same request sends nothing, and
        // sent() would still show the previous reply.
        TearDown();
        SetUp();
        c->is_halvex_client = k.client;
        c->client_version = k.version;
        c->head->no_cache = k.no_cache;
        c->head->is_post = k.post;
        c->update_request = k.update;
        hprint("hello");
        std::string r = send_now();
        std::string h = head_of(r);
        EXPECT_EQ(r.substr(h.size()), "hello");
        EXPECT_EQ(r.find("CL: ") == 0, k.client && k.version >= v15a && !k.no_cache);
        for (const char* p : k.present) EXPECT_TRUE(has(h, p)) << p << "\n" << h;
        for (const char* p : k.absent) EXPECT_FALSE(has(h, p)) << p << "\n" << h;
    }
}

// The servers of the host table may frame the pages; a name a header could misread may not.
TEST_F(Reply, PeersOfTheHostTableMayFrameThePages) {
    ASSERT_EQ(hosts_set(2, "peer.example", "127.0.0.2", 8080, "/kestrum", "", 0), 1);
    ASSERT_EQ(hosts_set(3, "old.example", "127.0.0.3", 80, "/kestrum", "", 0), 1);
    // A semicolon ends a directive in this header, so the name would start a script-src directive
    // of its own. The result is not checked, as only the header matters here.
    hosts_set(4, "bad;script-src", "127.0.0.4", 80, "/kestrum", "", 0);
    hprint("hello");
    const std::string h = head_of(send_now());
    // The table is global and TearDown does not empty it, so it is freed before the first ASSERT
    // that could leave the test.
    hosts_free();
    // The match keeps iterators into h, so h has to be a named string that lives as long as m.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(h, m, std::regex("Content-Security-Policy: frame-ancestors ([^\r\n]*)\r\n"))) << h;
    EXPECT_TRUE(has(m[1], "'self'")) << m[1];
    EXPECT_TRUE(has(m[1], " http://peer.example:8080")) << m[1];
    EXPECT_TRUE(has(m[1], " http://old.example")) << m[1];
    // Port 80 is the default for http and is left out of the address, while 8080 is written.
    EXPECT_FALSE(has(m[1], "old.example:")) << m[1];
    EXPECT_FALSE(has(m[1], "bad")) << m[1];

    // Once the table is emptied no page names a former peer.
    TearDown();
    SetUp();
    hprint("hello");
    const std::string after = head_of(send_now());
    EXPECT_TRUE(has(after, "\r\nX-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors 'self'\r\n"
                           "Referrer-Policy: same-origin\r\n"))
        << after;
    EXPECT_FALSE(has(after, "example")) << after;
}

TEST_F(Reply, KeepAliveLinesAndOneReplyPerRequest) {
    c->keepalive = 1;
    c->listening = 1;
    c->is_halvex_client = 1;
    c->client_version = lib_version_to_int("1.5a");
    std::string r = send_now();
    // The compact form announces a kept connection as KA: 1 in place of a Connection line.
    EXPECT_TRUE(has(r, "KA: 1\r\n"));
    hsend(c, "text/html");
    EXPECT_EQ(sent(), r); // the second hsend of a request sends nothing

    // A connection that neither listens nor follows a room closes when the setting says so.
    TearDown();
    SetUp();
    ASSERT_TRUE(ini_set_by_name("keep_client_message_connections_open", "false"));
    c->keepalive = 1;
    r = send_now();
    EXPECT_TRUE(has(r, "Connection: close\r\n"));
    // hsend also clears the flag on the channel, so the connection does what the header announced.
    EXPECT_EQ(c->keepalive, 0);
}

TEST_F(Reply, StatusLines) {
    struct {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the rows can set global
        // state but not the channel.
        void (*set)();
        int compact;
        const char* status;
    } cases[] = {
        {"redirect", [] { ncpy(h_location, "/x?a=1", 4999); }, 0, "HTTP/1.1 302 Object moved\r\nLocation: /x?a=1\r\n"},
        {"not found", [] { hsend_failed = 1; }, 0, "HTTP/1.1 404 Error\r\n"},
        {"authenticate", [] { cmd_set_admin_authenticate(); }, 0, "HTTP/1.1 401 Unauthorized\r\n"},
        {"compact redirect", [] { ncpy(h_location, "/x", 4999); }, 1, "CL: 0\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        if (k.compact) {
            c->is_halvex_client = 1;
            c->client_version = lib_version_to_int("2.0a");
        }
        // Runs after the restart, so that hclear does not come between the setting and the reply.
        k.set();
        std::string r = send_now();
        EXPECT_EQ(r.find(k.status), 0u) << r;
        // The compact form has no status line and no Location; the client sees an empty reply of
        // length 0.
        if (k.compact) {
            EXPECT_FALSE(has(r, "Location"));
        }
        // The not-found row sets this to 1 and hsend puts it back, so one failure does not turn
        // the next reply into a 404.
        EXPECT_EQ(hsend_failed, 0);
    }
    TearDown();
    SetUp();
    cmd_set_admin_authenticate();
    ASSERT_TRUE(ini_set_by_name("domain", "example.org"));
    EXPECT_TRUE(has(send_now(), "WWW-Authenticate: Basic realm=\"Kestrum.example.org\"\r\n"));
}

TEST_F(Reply, CookiesAndHeaderValuesFromRequestData) {
    cmd_set_cookie("LANG", "French");
    // Setting a cookie again replaces its value, so one reply does not carry two values for LANG.
    cmd_set_cookie("LANG", "German");
    c->keepalive = 1;
    std::string r = send_now();
    EXPECT_TRUE(has(r, "Set-Cookie: LANG=German; path=/; expires=")) << r;
    EXPECT_FALSE(has(r, "French"));
    EXPECT_TRUE(has(r, "Connection: keep-alive\r\n"));

    // Each row puts a line break into a value that goes into a header line, where it would start a
    // header of its own.
    struct {
        const char* name;
        void (*set)();
        const char* never;
    } bad[] = {
        {"location", [] { ncpy(h_location, "/a\r\nSet-Cookie: x=1", 4999); }, "Set-Cookie"},
        {"file name", [] { ncpy(h_filename, "a.txt\nX-Evil: 1", 4999); }, "X-Evil"},
        {"cookie value", [] { cmd_set_cookie("TEMPLATE", "a\r\nX-Evil: 1"); }, "X-Evil"},
        {"cookie name", [] { cmd_set_cookie("A\rX-Evil: 1", "v"); }, "X-Evil"},
    };
    for (const auto& k : bad) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        // Asked for here so that the close seen below is the work of hsend.
        c->keepalive = 1;
        k.set();
        hprint("body");
        std::string r = send_now();
        EXPECT_FALSE(has(r, k.never)) << r;
        // The value is dropped whole, not cut at the line break: even the row with a location
        // answers 200 and not 302.
        EXPECT_EQ(r.find("HTTP/1.1 200 OK\r\n"), 0u) << r;
        // The client is told the connection ends, and it does end.
        EXPECT_TRUE(has(r, "Connection: close\r\n"));
        EXPECT_EQ(c->keepalive, 0);
    }
}

TEST_F(Reply, HtmlResponseAnnouncesWhatItSends) {
    std::string r = cmd_html_response("<p>hi</p>", "text/html");
    EXPECT_EQ(r.find("HTTP/1.1 200 OK\r\nServer: Kestrum "), 0u);
    EXPECT_TRUE(has(r, "Content-Type: text/html\r\n")) << r;
    EXPECT_TRUE(has(r, "\r\nX-Frame-Options: SAMEORIGIN\r\n")) << r;
    EXPECT_TRUE(has(r, "\r\nContent-Length: 9\r\n\r\n<p>hi</p>")) << r;

    std::string body(6000, 'x');
    r = cmd_html_response(body.c_str(), "text/html");
    // The head and body together are held to 4999 characters, so this body of 6000 is cut.
    EXPECT_LE(r.size(), 4999u);
    std::string h = head_of(r);
    size_t sent_body = r.size() - h.size();
    // The announced length has to be that of the cut body; with 6000 the receiver would wait for
    // bytes that never come.
    EXPECT_TRUE(has(h, "Content-Length: " + std::to_string(sent_body) + "\r\n")) << h;
}

TEST_F(Reply, PushBlocks) {
    c->keepalive = 1;
    ASSERT_EQ(uprintf("TYPE xmsg %s %s\r\n", "a", "b"), 0);
    EXPECT_EQ(uprintf_send(c), 1);
    std::string r = sent();
    std::string h = head_of(r);
    EXPECT_EQ(h.find("HTTP/1.1 200 OK\r\nServer: Kestrum "), 0u);
    // The 15 counts "TYPE xmsg a b" with 13 characters and the two of the line end.
    EXPECT_TRUE(has(h, "\r\nMivraMessage: true\r\nConnection: keep-alive\r\nContent-Length: 15\r\n\r\n")) << h;
    EXPECT_EQ(r.substr(h.size()), "TYPE xmsg a b\r\n");
    EXPECT_FALSE(has(h, "Content-Type") || has(h, "Date"));

    TearDown();
    SetUp();
    uprintf("TYPE xmsg a b\r\n");
    uprintf_send(c);
    EXPECT_FALSE(has(sent(), "Connection"));
}

TEST_F(Reply, IncompletePushBlockIsDropped) {
    // The first piece fits alone, but the two together make 50,000 characters and the second is
    // refused.
    std::string part(20000, 'a'), more(30000, 'b');
    ASSERT_EQ(uprintf("%s", part.c_str()), 0);
    EXPECT_EQ(uprintf("%s", more.c_str()), -1);
    // A block that lost a piece is not sent in part: 0 is returned and nothing is queued.
    EXPECT_EQ(uprintf_send(c), 0);
    EXPECT_EQ(sent(), "");
    // The next block starts from an empty buffer and goes out whole.
    uprintf("TYPE friend x\r\n");
    EXPECT_EQ(uprintf_send(c), 1);
    EXPECT_TRUE(has(sent(), "Content-Length: 15\r\n\r\nTYPE friend x\r\n"));
}

TEST_F(Reply, CommandReplyFile) {
    ktest::TempDir dir;
    ASSERT_TRUE(ini_set_by_name("path", dir.path().c_str()));
    mkdir(dir.file("work").c_str(), 0700);
    hprint("+OK done\n");
    cmd_do_send();
    std::string path = dir.file("work/kestrum.reply");
    EXPECT_EQ(ktest::read_file(path), "+OK done\n");
    struct stat sb;
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    // The mask leaves only the permission bits, which must let the owner alone read and write the
    // file.
    EXPECT_EQ(sb.st_mode & 0777, 0600u);

    // A link left in its place is not followed.
    ktest::write_file(dir.file("other"), "keep");
    // symlink fails when the name exists, so the file from the first call has to go first.
    unlink(path.c_str());
    ASSERT_EQ(symlink(dir.file("other").c_str(), path.c_str()), 0);
    // Nothing is printed in between, so this also relies on the first cmd_do_send leaving the
    // reply buffer filled.
    cmd_do_send();
    EXPECT_EQ(ktest::read_file(dir.file("other")), "keep");
    // Reading follows links, and the other file still says "keep", so the path must now be a file
    // of its own.
    EXPECT_EQ(ktest::read_file(path), "+OK done\n");
}

} // namespace
