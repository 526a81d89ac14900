// The stream parsers fed one byte per call: the HTTP reader (requests on a
// connection) and the multipart form decoder must give exactly what they
// give for the same bytes in one piece.
#include "cgilib.h"
#include "chan.h"
#include "net_fixture.h"
#include "web.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

using nettest::Client;

class StreamBytes : public nettest::Net {
protected:
    // What the server made of a byte stream: its status lines in order, and
    // whether it closed the connection.
    std::string served(const std::string& stream, bool byte_at_a_time, int replies) {
        Client c(port);
        EXPECT_TRUE(c.connected());
        if (byte_at_a_time) {
            for (char ch : stream) {
                c.send_text(std::string(1, ch));
                pump(1);
            }
        } else {
            c.send_text(stream);
        }
        EXPECT_TRUE(await_replies(c, replies)) << stream;
        await_close(c);
        std::string lines;
        const std::string& got = c.got();
        for (size_t p = 0; (p = got.find("HTTP/1.", p)) != std::string::npos; p++)
            lines += got.substr(p, got.find("\r\n", p) - p) + "\n";
        return lines + (c.closed() ? "closed" : "open");
    }
};

TEST_F(StreamBytes, PipelinedRequestsOneByteAtATimeAreServedAsInOnePiece) {
    const struct {
        const char* stream;
        int replies;
    } cases[] = {
        {"GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n\r\n"
         "POST /b HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n\r\n\r\n\r"
         "POST /kestrum HTTP/1.0\r\nCL: 3\r\n\r\nxyz"
         "GET /c?x=%41 HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\n (compatible; MSIE 5.5)\r\n\r\n",
         4},
        {"POST /p HTTP/1.0\r\nContent-Length: 0\r\nProxy-Connection: keep-alive\r\n\r\nGET /q HTTP/1.0\r\n\r\n", 2},
    };
    for (const auto& c : cases) {
        std::string whole = served(c.stream, false, c.replies);
        EXPECT_EQ(served(c.stream, true, c.replies), whole) << c.stream;
        EXPECT_NE(whole.find("closed"), std::string::npos) << "the last request asks no keep-alive";
    }
}

TEST_F(StreamBytes, EmptyLinesBeforeARequestAreDroppedHoweverTheBytesArrive) {
    // In one piece, the second empty line once became the head of a request of its own.
    const char* stream = "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n\r\n\r\n\r\n"
                         "GET /b HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /c HTTP/1.0\r\n\r\n";
    std::string whole = served(stream, false, 3);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3) << whole; // three replies, no fourth
    EXPECT_EQ(whole.substr(whole.rfind('\n') + 1), "closed");
    EXPECT_EQ(served(stream, true, 3), whole);
}

// ---- The multipart decoder ----

class StreamMultipart : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("work").c_str(), 0700);
        form_and_query_clear();
    }
    void TearDown() override {
        form_and_query_clear();
        ini_reset_defaults();
    }
    // The form list, with each upload's bytes, client name and type.
    static std::map<std::string, std::string> values() {
        std::map<std::string, std::string> v;
        const char *n, *val;
        form_get_pair_init();
        while (form_get_next_pair_fast(&n, &val))
            v[n] = attachment_valid(val) ? "file:" + ktest::read_file(val) + "|" + attach_name(n) + "|" + attach_type(n)
                                         : std::string(val);
        return v;
    }
};

TEST_F(StreamMultipart, BodyOneByteAtATimeDecodesAsInOnePiece) {
    using namespace std::string_literals;
    const std::string type = "multipart/form-data; boundary=\"--b\"";
    const std::string cases[] = {
        // Text and file parts; the file holds CR LF, a near-boundary and zero bytes.
        "preamble\r\n----b\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\ntext\r\n"
        "----b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"C:\\dir\\p.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\r\n----x\r\n--\0\xff\r\n----b--\r\n"s,
        // A folded header line and an empty value.
        "----b\r\nContent-Disposition: form-data;\r\n\tname=\"fold\"\r\n\r\n\r\n----b--\r\n",
        // Never closed: refused, nothing of the open part kept.
        "----b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
        "----b\r\nContent-Disposition: form-data; name=\"open\"\r\n\r\nendless",
        // A delimiter cut in the middle by the end of the body.
        "----b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n----",
    };
    for (const std::string& body : cases) {
        form_clear();
        int whole = form_decode_mime(type.c_str(), body.data(), static_cast<int>(body.size()));
        auto expected = values();
        form_clear();
        cgi_mime* m = cgi_mime_begin(type.c_str(), static_cast<int>(body.size()));
        ASSERT_NE(m, nullptr);
        for (char ch : body) cgi_mime_feed(m, &ch, 1);
        EXPECT_EQ(cgi_mime_end(m), whole) << body;
        EXPECT_EQ(values(), expected) << body;
    }
    // The first case decoded as written.
    form_clear();
    ASSERT_EQ(form_decode_mime(type.c_str(), cases[0].data(), static_cast<int>(cases[0].size())), 1);
    auto v = values();
    EXPECT_EQ(v["t"], "text");
    EXPECT_EQ(v["f"].substr(0, 18), "file:\r\n----x\r\n--\0\xff"s);
}

} // namespace
