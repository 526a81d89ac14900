// The sender's text rules without a socket: attachment types and names,
// form encoding, server references, reply reading and the body limit.
#include "common.h"
#include "kestrum_msgpost.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace msgpost;

TEST(MsgpostText, ContentTypeLaterRowWinsAndOnlyExactCOrH) {
    struct {
        const char* path;
        const char* type;
    } rows[] = {
        {"data.txt.zip", "text/plain"},  // .txt comes after .zip in the table
        {"page.html", "text/html"},
        {"x.c", "text/plain"},
        {"./x.c", "application/octet-stream"}, // the first '.' starts the exact test
        {"inc/x.h", "text/plain"},
        {"x.cc", "application/octet-stream"},
        {"PHOTO.JPG", "image/JPEG"},
        {"song.wav", "audio/x-wav"},
        {"app.js", "application/octet-stream"},
        {"notes.log.gif", "image/GIF"},
        {"/home/a b/my-file+1.txt", "text/plain"},
        {"README", "application/octet-stream"},
    };
    for (const auto& r : rows) EXPECT_STREQ(lib_content_type(r.path), r.type) << r.path;
}

TEST(MsgpostText, FileNameKeepsOnlySafeCharactersOfTheLastPart) {
    struct {
        const char* path;
        const char* name;
    } rows[] = {
        {"/home/a b/my-file+1.txt", "my_file_1.txt"},
        {"C:\\docs\\a&b$c.doc", "a_b_c.doc"},
        {"/tmp/d\\e/f.txt", "f.txt"},
        {"/tmp/say \"hi\".txt", "say__hi_.txt"},
        {"/tmp/two\nlines\r.txt", "two_lines_.txt"},
        {"plain.bin", "plain.bin"},
        {"/tmp/dir/", ""},
    };
    for (const auto& r : rows) EXPECT_STREQ(lib_file_name_only(r.path), r.name) << r.path;
}

TEST(MsgpostText, EncodeKeepsLettersDigitsDotAndUnderscore) {
    struct {
        std::string in, out;
    } rows[] = {
        {"Hi there", "Hi+there"},
        {"a.b_c-d~e", "a.b_c%2Dd%7Ee"},
        {"100% & =", "100%25+%26+%3D"},
        {"caf\xc3\xa9\n", "caf%C3%A9%0A"},
        {"", ""},
    };
    for (const auto& r : rows) {
        dbuf* b = dbuf_new();
        encode(b, r.in.c_str());
        EXPECT_EQ(std::string(dbuf_bf(b)), r.out) << r.in;
        dbuf_free(b);
    }
    // One value stops once it has reached its limit.
    dbuf* b = dbuf_new();
    encode(b, std::string(40000, '&').c_str());
    EXPECT_EQ(b->used, 99996);
    dbuf_free(b);
}

TEST(MsgpostText, ServerReferenceGivesHostPortAndTls) {
    struct {
        const char* ref;
        const char* host;
        int port, ssl, ok;
    } rows[] = {
        {"http://127.0.0.1:9001", "127.0.0.1", 9001, 0, 1},
        {"h:9000/x", "h", 9000, 0, 1}, // a path is not removed, the digits end the port
        {"https://h", "h", 8133, 1, 1},
        {"https://h:443", "h", 443, 1, 1},
        {"1host", "1host", 8132, 0, 1},
        {"kestrum.example.com/x", "kestrum.example.com/x", 8132, 0, 1},
        {"HTTPS://h", "HTTPS", 0, 0, 1}, // the scheme is matched in exact case
        {"http://", "", 8132, 0, 0},
    };
    for (const auto& r : rows) {
        char host[REF_CHARS + 1];
        int port = -1, ssl = -1;
        EXPECT_EQ(parse_server_ref(r.ref, host, &port, &ssl), r.ok) << r.ref;
        EXPECT_STREQ(host, r.host) << r.ref;
        EXPECT_EQ(port, r.port) << r.ref;
        EXPECT_EQ(ssl, r.ssl) << r.ref;
    }
}

TEST(MsgpostText, ReplyNeedsHeaderEndResultAndMessage) {
    struct {
        const char* reply;
        int outcome;
        const char* text;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\n\r\nresult success\r\nmessage Sent to bob\r\n", 1, "Sent to bob"},
        {"HTTP/1.1 200 OK\r\n\r\nresult failure\r\nmessage Invalid user or password\r\n", 0,
         "Invalid user or password"},
        {"H\r\n\r\nresult successful\nmessage 100% %s done\nmore", 1, "100% %s done"},
        {"H\r\n\r\nmessage first\r\nresult odd\r\n", 0, "first"},
        {"H\r\n\r\nresult success\r\n", -1, ""},
        {"H\r\n\r\nmessage no result\r\n", -1, ""},
        {"result success\r\nmessage no head\r\n", -1, ""},
    };
    for (const auto& r : rows) {
        char text[RESULT_KEEP + 1] = "";
        EXPECT_EQ(parse_result(r.reply, text, RESULT_KEEP), r.outcome) << r.reply;
        if (r.outcome >= 0) {
            EXPECT_STREQ(text, r.text) << r.reply;
        }
    }
}

namespace {
// The body that read_body makes of these words and this file text: "" when it is refused.
std::string body_of(const std::vector<std::string>& words, const std::string& file, int* fits) {
    char msg[MSG_SIZE] = {};
    int len = 0;
    for (const auto& w : words) add_word(msg, &len, w.c_str());
    FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "r");
    *fits = file.empty() ? 1 : read_body(f, msg, &len);
    if (f) fclose(f);
    EXPECT_EQ(static_cast<size_t>(len), strlen(msg));
    return std::string(msg, static_cast<size_t>(len));
}
} // namespace

TEST(MsgpostText, BodyLimits) {
    const std::string line(999, 'x');
    std::string whole; // never lets the room fall to 5 or less
    for (int i = 0; i < 20; i++) whole += line + "\n";
    struct {
        std::vector<std::string> words;
        std::string file;
        int fits;
        size_t len;
    } rows[] = {
        {{"Hi", "there"}, "", 1, 8},
        {{"Hi"}, "there\n", 1, 8},              // the file follows the words without a blank
        {{}, whole, 1, whole.size()},
        {{}, std::string(MSG_ROOM - 5, 'y'), 1, static_cast<size_t>(MSG_ROOM - 5)}, // within five, then ends
        {{}, std::string(MSG_ROOM - 5, 'y') + "\nz", 0, 0},
        {{}, std::string(40000, 'y'), 0, 0},
        {{std::string(29997, 'a'), "b", "c"}, "", 1, 29997}, // a word that does not fit is dropped
        {{std::string(29990, 'a'), "toolongword", "ok"}, "", 1, 29993},
    };
    for (const auto& r : rows) {
        int fits = -1;
        std::string body = body_of(r.words, r.file, &fits);
        EXPECT_EQ(fits, r.fits) << r.file.size();
        if (r.fits) {
            EXPECT_EQ(body.size(), r.len) << r.file.size();
        }
    }
    int fits = 0;
    EXPECT_EQ(body_of({"Hi"}, "there\n", &fits), "Hithere\n");
}
