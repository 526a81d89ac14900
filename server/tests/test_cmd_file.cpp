// The file sender and the static and download paths, read back from the
// channel's output queue; and the same on a running kestrumsvr.
#include "cmd.h"

#include "cgilib.h"
#include "chan.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
#include "timer.h"
#include "tpl.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "page_fixture.h"
#include "testsupport.h"

namespace {

using pagetest::contains;

// The alphabet over and over, so a part sent from a wrong place shows: byte 1000 is 'm' (1000 = 38
// * 26 + 12), and a shift goes unnoticed only if it is a multiple of 26.
std::string sample(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
    return s;
}

// The checksum as the X-CRC line has it, a number the tests print in decimal.
int crc_of(const std::string& s) { return lib_checksum2(s.data(), static_cast<int64_t>(s.size())); }

// Plays the store of group files: it knows file 7 of group 12 and nothing else. The type goes into
// the caller's buffer, of which it fills at most 199 characters.
int group_file(int gid, int fid, char* type) {
    if (gid != 12 || fid != 7) return 0;
    ncpy(type, "text/html", 199);
    return 1;
}
int anyone(int, int, int, int) { return 1; }

// A reply cut into header lines and body. The head keeps the line end of its last line, so has()
// finds that one too. Since has() wants the line end right behind the text, "Content-Disposition:
// attachment" does not match a line that goes on with a file name.
struct Reply {
    std::string head, body;
    bool has(const std::string& line) const { return contains(head, line + "\r\n"); }
};

class FileReplies : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The request asks to keep the connection, so the tests can see both the keep-alive line
        // and a refusal that takes it back.
        c->keepalive = 1;
    }
    // Takes a path relative to the data root and makes the folders on the way. An existing file is
    // rewritten in place; tests that need a new file under the same name write another one and
    // rename it.
    void put(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(rel)).parent_path());
        ASSERT_TRUE(ktest::write_file(dir.file(rel), text));
    }
    // The queued reply with the rest of a file read as the socket takes it, split at its blank line.
    Reply reply() const {
        // Plays the socket: takes what is queued, marks the queue empty and lets the channel load
        // the next window, until no file is left open. The test for the end comes after the
        // append, so the last window, whose loading closes the file, is still taken in.
        std::string all;
        for (;;) {
            if (c->out) all.append(c->out + c->outat, static_cast<size_t>(c->outlen - c->outat));
            if (!c->out_file) break;
            c->outat = c->outlen = 0;
            chan_file_fill(c.get(), 0);
        }
        // The head is cut two bytes into the blank line, which leaves it its last line end; the
        // body starts after all four. Without a blank line everything counts as head.
        size_t end = all.find("\r\n\r\n");
        if (end == std::string::npos) return {all, ""};
        return {all.substr(0, end + 2), all.substr(end + 4)};
    }
    // The file sender itself, as the static paths call it.
    Reply send(const std::string& rel, const std::string& query = "") {
        // The query is decoded after the reset, so that its from_byte values belong to this
        // request. Allowing the browser to keep the file is what brings the Cache-Control line.
        reset();
        query_decode(query.c_str());
        h_set_cache_expires(1);
        cmd_web_file(c.get(), dir.file(rel).c_str(), "application/octet-stream");
        return reply();
    }
    // Goes in by the path of the request, without a leading slash, so that cmd_web_tpl chooses the
    // folder, type and rules itself. send() passes a ready file name instead.
    Reply get(const std::string& path, const std::string& query = "") {
        reset();
        ncpy(chan_head_space(c.get())->path, path.c_str(), 199);
        query_decode(query.c_str());
        cmd_web_tpl(c.get());
        return reply();
    }
};

// The checksum covers the whole file, also when only the rest is sent: from byte 1000 the length
// is 4000, while X-CRC stays that of all 5000 bytes. A checksum that differs brings the whole file
// without an X-From-Byte line. A start behind the end, 6000, also brings all of it, but with the
// line saying 0.
TEST_F(FileReplies, StaticFileWithChecksumAndResume) {
    const std::string data = sample(5000);
    put("js/app.js", data);
    const std::string crc = std::to_string(crc_of(data));
    struct Case {
        std::string query;
        size_t sent_from; // first byte sent
        const char* from_byte_line;
    } cases[] = {
        {"", 0, nullptr},
        {"from_byte=1000&from_byte_crc=" + crc, 1000, "X-From-Byte: 1000"},
        {"from_byte=1000", 1000, "X-From-Byte: 1000"},
        {"from_byte=1000&from_byte_crc=12345", 0, nullptr}, // changed file: all again
        {"from_byte=6000", 0, "X-From-Byte: 0"},
    };
    for (const Case& k : cases) {
        Reply r = send("js/app.js", k.query);
        EXPECT_TRUE(contains(r.head, "HTTP/1.1 200 OK\r\n")) << r.head;
        EXPECT_TRUE(r.has("XMivraFile: true"));
        EXPECT_TRUE(r.has("X-CRC: " + crc)) << r.head;
        EXPECT_TRUE(r.has("Cache-Control: max-age=3600, must-revalidate")) << r.head;
        EXPECT_TRUE(r.has("Connection: keep-alive"));
        // Compared inside EXPECT_TRUE, so a failure prints the size and not thousands of bytes.
        EXPECT_TRUE(r.body == data.substr(k.sent_from)) << k.query << ": " << r.body.size() << " bytes";
        EXPECT_TRUE(r.has("Content-Length: " + std::to_string(data.size() - k.sent_from))) << k.query;
        if (k.from_byte_line) {
            EXPECT_TRUE(r.has(k.from_byte_line)) << r.head;
            EXPECT_TRUE(r.has("X-Original-Content-Length: 5000")) << r.head;
        } else {
            EXPECT_FALSE(contains(r.head, "X-From-Byte")) << k.query;
        }
        EXPECT_EQ(done_chan_send, 1);
    }
}

int64_t kept_clock;
// The clock for the tests of kept files. It moves when a test says so, which makes "within a
// second" exact and needs no waiting.
int64_t kept_now() { return kept_clock; }

TEST_F(FileReplies, KeptStaticFilesFollowTheDiskFileWithinASecond) {
    // The server clock runs ahead, so the files written here count as settled.
    kept_clock = time(nullptr) + 10;
    time_set_system_clock_hook(kept_now);
    put("js/k.js", "first version");
    EXPECT_EQ(send("js/k.js").body, "first version");
    // "first " is six bytes long, so "version" remains. The checksum is still that of the whole
    // text.
    Reply r = send("js/k.js", "from_byte=6");
    EXPECT_EQ(r.body, "version") << "resume from the kept copy";
    EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of("first version")))) << r.head;

    put("js/k.new", "other version");
    // Renaming puts a different file under the name in one step. The clock has not moved, so the
    // kept copy is still served; one second later the change is seen.
    ASSERT_EQ(rename(dir.file("js/k.new").c_str(), dir.file("js/k.js").c_str()), 0);
    EXPECT_EQ(send("js/k.js").body, "first version") << "the disk is looked at once a second";
    kept_clock++;
    r = send("js/k.js");
    EXPECT_EQ(r.body, "other version");
    EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of("other version")))) << r.head;

    ASSERT_EQ(remove(dir.file("js/k.js").c_str()), 0);
    kept_clock++;
    EXPECT_TRUE(contains(send("js/k.js").head, "404")) << "a removed file is not served from memory";

    // A page the browser is not told to keep is kept here all the same.
    put("blank.htm", "one");
    // Calls the sender directly from here on, because send() would allow the browser to keep the
    // file. The file must be kept in memory without that permission, and the reply must carry no
    // Cache-Control line.
    h_set_cache_expires(0);
    reset();
    cmd_web_file(c.get(), dir.file("blank.htm").c_str(), "text/html");
    EXPECT_EQ(reply().body, "one");
    put("blank.new", "two");
    ASSERT_EQ(rename(dir.file("blank.new").c_str(), dir.file("blank.htm").c_str()), 0);
    reset();
    cmd_web_file(c.get(), dir.file("blank.htm").c_str(), "text/html");
    EXPECT_EQ(reply().body, "one") << "kept for the rest of the second";
    kept_clock++;
    reset();
    cmd_web_file(c.get(), dir.file("blank.htm").c_str(), "text/html");
    r = reply();
    EXPECT_EQ(r.body, "two");
    EXPECT_FALSE(r.has("Cache-Control")) << r.head;

    // Uploads are read every time.
    put("js/u.js", "upload one");
    h_set_cache_expires(0);
    // The first reply is made only so that the file has been read once; nobody looks at it. The
    // clock stands still between the two calls, so a kept copy would bring "upload one" again.
    reset();
    cmd_web_file2(c.get(), dir.file("js/u.js").c_str(), "text/plain", 0);
    put("js/u.new", "upload two");
    ASSERT_EQ(rename(dir.file("js/u.new").c_str(), dir.file("js/u.js").c_str()), 0);
    reset();
    cmd_web_file2(c.get(), dir.file("js/u.js").c_str(), "text/plain", 0);
    EXPECT_EQ(reply().body, "upload two");

    // A file changed in the last seconds is not kept: rewritten in place
    // within the clock's resolution it could look unchanged.
    time_set_system_clock_hook(nullptr);
    // Both texts have four bytes and are written in place, so neither the size nor the name tells
    // them apart. With the real clock back the file counts as just changed and is read again.
    put("js/n.js", "aaaa");
    EXPECT_EQ(send("js/n.js").body, "aaaa");
    put("js/n.js", "bbbb");
    EXPECT_EQ(send("js/n.js").body, "bbbb");
    // The kept files outlive the test, and their times were judged by a moved clock, so they are
    // dropped.
    cmd_file_cache_clear();
}

// More files than the memory keeps: the oldest give way, and every reply,
// from memory or from the disk, is still its own file's.
TEST_F(FileReplies, MoreStaticFilesThanKeptEachGetTheirOwn) {
    kept_clock = time(nullptr) + 10;
    time_set_system_clock_hook(kept_now);
    const int files = 300; // above what is kept
    // Number and version are part of the text, so a reply that belongs to another file or to an
    // older state is recognised.
    auto name = [](int i) { return "js/many" + std::to_string(i) + ".js"; };
    auto text = [](int i, int version) { return "file " + std::to_string(i) + " v" + std::to_string(version); };
    for (int i = 0; i < files; i++) put(name(i), text(i, 1));
    // The first round reads files that are new to the memory, the second asks for them again in
    // the same order, when some have already given way to others.
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < files; i++) ASSERT_EQ(send(name(i)).body, text(i, 1)) << round;
    // Replaced, some of them: the next second serves the new ones.
    for (int i = 0; i < files; i += 7) {
        // The same temporary name serves for all of them, as the rename moves it away each time.
        // Files 0, 7, 14 and so on up to 294 get version 2.
        put("js/many.new", text(i, 2));
        ASSERT_EQ(rename(dir.file("js/many.new").c_str(), dir.file(name(i)).c_str()), 0);
    }
    kept_clock++;
    // Asked for backwards, so the order differs from the one in which the files came into memory.
    // A number divisible by 7 expects version 2, any other version 1.
    for (int i = files - 1; i >= 0; i--) EXPECT_EQ(send(name(i)).body, text(i, i % 7 ? 1 : 2));
    time_set_system_clock_hook(nullptr);
    cmd_file_cache_clear();
    // With the memory cleared these replies come from the disk, and must be the same.
    for (int i = 0; i < files; i += 50) EXPECT_EQ(send(name(i)).body, text(i, i % 7 ? 1 : 2));
}

// An empty file has no checksum line but does state its length of 0. The agent "contype" asks for
// the type alone: it gets text/plain and a length of 0, although the file has five bytes.
TEST_F(FileReplies, EmptyFileHasNoChecksumAndContypeGetsNoBody) {
    put("css/empty.css", "");
    Reply r = get("css/empty.css");
    EXPECT_FALSE(contains(r.head, "X-CRC")) << r.head;
    EXPECT_TRUE(r.has("Content-Length: 0"));

    put("include/a.txt", "hello");
    // The request is put together by hand, because get() resets it first and the User-Agent line
    // would be lost.
    reset();
    head_line(c->head, "User-Agent: contype");
    ncpy(chan_head_space(c.get())->path, "include/a.txt", 199);
    cmd_web_tpl(c.get());
    r = reply();
    EXPECT_TRUE(r.has("Content-Type: text/plain")) << r.head;
    EXPECT_TRUE(r.has("Content-Length: 0"));
    EXPECT_EQ(r.body, "");
}

TEST_F(FileReplies, MissingFileIsNotFound) {
    Reply r = get("js/none.js");
    EXPECT_TRUE(contains(r.head, " 404 ")) << r.head;
    EXPECT_TRUE(contains(r.body, "File not found (")) << r.body;
}

// The setting says 1MB, but files of the site may have 3,000,000 bytes all the same: 2,500,000 go
// out, and one byte above the raised limit is refused. The refusal also ends the connection,
// although the request wanted to keep it.
TEST_F(FileReplies, SizeLimitRaisedToThreeMillionAndRefusalClosesTheConnection) {
    ini_set_by_name("max_file_size", "1MB");
    ini_apply();
    put("js/big.js", std::string(2500000, 'x'));
    Reply r = get("js/big.js");
    EXPECT_TRUE(contains(r.head, " 200 OK")) << r.head;
    EXPECT_EQ(r.body.size(), 2500000u);

    put("js/huge.js", std::string(3000001, 'x'));
    r = get("js/huge.js");
    EXPECT_FALSE(contains(r.head, " 200 ")) << r.head;
    EXPECT_TRUE(r.has("Connection: close")) << r.head;
    EXPECT_EQ(c->keepalive, 0);
    EXPECT_TRUE(contains(r.body, "It is 3,000,001 bytes, but maximum allowed is 3,000,000 bytes")) << r.body;
}

// A file larger than a window stays open while it is sent, outside the list
// of open files: a package removed as soon as its reply is made (or any name
// replaced meanwhile) is still sent whole.
TEST_F(FileReplies, LargeFileIsHeldOpenOutsideTheOpenFilesList) {
    // Three full windows and 17 bytes, so the file cannot be queued at once and the sender has to
    // come back for more.
    const std::string data = sample(CHAN_FILE_WINDOW * 3 + 17);
    put("files/package.exe", data);
    const int open_before = mem_open_count();
    reset();
    cmd_web_file(c.get(), dir.file("files/package.exe").c_str(), "application/octet-stream");
    EXPECT_NE(c->out_file, nullptr);
    EXPECT_EQ(mem_open_count(), open_before);
    // Making the reply queues no more than one window; the rest stays in the file until the socket
    // has taken that.
    EXPECT_LE(chan_out_size(c.get()), CHAN_FILE_WINDOW);
    // Removed before the rest is read. An open descriptor keeps the content reachable after the
    // name is gone, so the reply still gets all of it.
    EXPECT_EQ(mem_remove(dir.file("files/package.exe").c_str()), 0);
    Reply r = reply();
    EXPECT_EQ(r.body.size(), data.size());
    EXPECT_TRUE(r.body == data);
    EXPECT_EQ(c->out_file, nullptr);
}

// A site file too large for memory is kept open with its checksum: served
// whole and from a byte from the kept descriptor, and, like a kept copy,
// followed to a new file or to none within a second.
TEST_F(FileReplies, LargeFilesAreKeptOpenAndFollowTheDiskFileWithinASecond) {
    kept_clock = time(nullptr) + 10; // the files written here count as settled
    time_set_system_clock_hook(kept_now);
    const std::string first = sample(CHAN_FILE_WINDOW * 2 + 5);
    std::string second = first;
    // Changes one byte in the second window. The size stays the same, so the new file is told from
    // the old by its bytes and its checksum alone.
    second[CHAN_FILE_WINDOW + 1] = '#'; // same size, other bytes
    put("js/big.js", first);
    const int open_before = mem_open_count();
    const struct {
        const char* query;
        size_t from;
    } asks[] = {{"", 0}, {"from_byte=1000", 1000}, {"", 0}};
    for (const auto& a : asks) {
        Reply r = send("js/big.js", a.query);
        EXPECT_TRUE(r.body == first.substr(a.from)) << a.query << ": " << r.body.size() << " bytes";
        EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of(first)))) << r.head;
        EXPECT_TRUE(r.has("Content-Length: " + std::to_string(first.size() - a.from))) << r.head;
        if (a.from) {
            EXPECT_TRUE(r.has("X-From-Byte: 1000")) << r.head;
        }
        EXPECT_EQ(c->out_file, nullptr);
        EXPECT_EQ(mem_open_count(), open_before) << "the kept file is outside the list of open files";
    }

    put("js/big.new", second);
    ASSERT_EQ(rename(dir.file("js/big.new").c_str(), dir.file("js/big.js").c_str()), 0);
    // The name already leads to the new file, but the kept descriptor still reads the old one
    // until the clock moves on.
    EXPECT_TRUE(send("js/big.js").body == first) << "the disk is looked at once a second";
    kept_clock++;
    // The first request after the change starts inside the file. The bytes and the checksum must
    // both be from the new file, not one from each.
    Reply r = send("js/big.js", "from_byte=7");
    EXPECT_TRUE(r.body == second.substr(7)) << r.body.size() << " bytes";
    EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of(second)))) << r.head;

    ASSERT_EQ(remove(dir.file("js/big.js").c_str()), 0);
    kept_clock++;
    EXPECT_TRUE(contains(send("js/big.js").head, "404")) << "a removed file is not served from its kept descriptor";
    time_set_system_clock_hook(nullptr);
    cmd_file_cache_clear();
}

// The request stays the same while the best match is removed each time, and the removals add up.
// For img/a/b/n.gif the order is img/a/b, then img/a, then img/b, then img itself.
TEST_F(FileReplies, ImagesAreLookedUpFromTheMostSpecificFolder) {
    put("img/n.gif", "top");
    put("img/b/n.gif", "b");
    put("img/a/n.gif", "a");
    put("img/a/b/n.gif", "ab");
    struct Case {
        const char* remove;
        const char* expected;
    } cases[] = {{nullptr, "ab"}, {"img/a/b/n.gif", "a"}, {"img/a/n.gif", "b"}, {"img/b/n.gif", "top"}};
    for (const Case& k : cases) {
        if (k.remove) std::filesystem::remove(dir.file(k.remove));
        Reply r = get("img/a/b/n.gif");
        EXPECT_EQ(r.body, k.expected);
        EXPECT_TRUE(r.has("Content-Type: image/GIF")) << r.head;
    }
    put("tpl/page.htm", "<p>source</p>");
    // The folders x and y do not exist: a template source is found by its last name, whatever
    // stands between.
    Reply r = get("tplsource/x/y/page.htm");
    EXPECT_EQ(r.body, "<p>source</p>");
}

// The name is sent in two forms. In the plain one each character outside ASCII, each quote,
// backslash and control character becomes an underscore, so "Grüße" turns into "Gr__e". The second
// carries the UTF-8 bytes in percent form, where the euro sign is %E2%82%AC. A line break in a
// name must not start a new header line, so neither form contains one.
TEST_F(FileReplies, AStoredFileIsSavedUnderItsName) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"notes.txt", "attachment; filename=\"notes.txt\"; filename*=UTF-8''notes.txt"},
        {"a b;c.pdf", "attachment; filename=\"a b;c.pdf\"; filename*=UTF-8''a%20b%3Bc.pdf"},
        {"Grüße €.txt", "attachment; filename=\"Gr__e _.txt\"; filename*=UTF-8''Gr%C3%BC%C3%9Fe%20%E2%82%AC.txt"},
        {"q\"x\\y.txt", "attachment; filename=\"q_x_y.txt\"; filename*=UTF-8''q%22x%5Cy.txt"},
        {"evil\r\nSet-Cookie: a=b", "attachment; filename=\"evil__Set-Cookie: a=b\"; filename*=UTF-8''evil%0D%0ASet-Cookie%3A%20a%3Db"},
    };
    for (const auto& k : cases) EXPECT_EQ(cmd_disposition("attachment", k.name), k.value) << k.name;

    put("up/page.dat", "<html></html>");
    reset();
    cmd_web_file2(c.get(), dir.file("up/page.dat").c_str(), "text/html", 0, "Grüße.htm");
    Reply r = reply();
    EXPECT_TRUE(r.has("Content-Disposition: attachment; filename=\"Gr__e.htm\"; filename*=UTF-8''Gr%C3%BC%C3%9Fe.htm"))
        << r.head;
    EXPECT_TRUE(r.has("X-Content-Type-Options: nosniff")) << r.head;
    // The stored type says text/html, but the content begins like a GIF image. The content
    // decides: the file is shown inline as image/gif, while the page above is saved as an
    // attachment.
    put("up/pic.dat", std::string("GIF89a") + std::string(10, '\0'));
    reset();
    cmd_web_file2(c.get(), dir.file("up/pic.dat").c_str(), "text/html", 0, "pic.gif");
    r = reply();
    EXPECT_TRUE(r.has("Content-Disposition: inline; filename=\"pic.gif\"; filename*=UTF-8''pic.gif")) << r.head;
    EXPECT_TRUE(r.has("Content-Type: image/gif")) << r.head;
}

// Stored user files go out as downloads that no browser runs as a page of
// this site; an image recognised by its content is shown as that image.
TEST_F(FileReplies, UploadsGoOutAsDownloads) {
    put("up/page.dat", "<html><script>alert(1)</script></html>");
    reset();
    cmd_web_file2(c.get(), dir.file("up/page.dat").c_str(), "text/html", 0);
    Reply r = reply();
    // Without a name the line ends right after "attachment", and an image gets no such line at
    // all.
    EXPECT_TRUE(r.has("Content-Disposition: attachment")) << r.head;
    EXPECT_TRUE(r.has("X-Content-Type-Options: nosniff")) << r.head;

    put("up/pic.dat", std::string("GIF89a") + std::string(10, '\0'));
    reset();
    cmd_web_file2(c.get(), dir.file("up/pic.dat").c_str(), "text/html", 0);
    r = reply();
    EXPECT_FALSE(contains(r.head, "Content-Disposition")) << r.head;
    EXPECT_TRUE(r.has("Content-Type: image/gif")) << r.head;
    EXPECT_TRUE(r.has("X-Content-Type-Options: nosniff")) << r.head;

    // A leading signature block is dropped on request, and the checksum covers what is sent.
    const std::string sig = "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n";
    put("up/signed.dat", sig + "body");
    reset();
    // The last argument asks for the signature block to be dropped. The length of the block then
    // counts neither in the body nor in the checksum.
    cmd_web_file2(c.get(), dir.file("up/signed.dat").c_str(), "application/octet-stream", 1);
    r = reply();
    EXPECT_EQ(r.body, "body");
    EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of("body")))) << r.head;

    // The same for files read as they are sent, whose end line may fall
    // across the pieces the file is looked through in.
    const std::string rest = sample(CHAN_FILE_WINDOW + 5000);
    // Builds a start in which the end line begins exactly at byte end_at. The first line takes 22
    // bytes and the letters fill up the rest, so end_at must be at least 22, or the subtraction
    // would wrap around.
    auto block = [](size_t end_at, const std::string& end_line) {
        std::string b = "-----BEGIN PKCS7-----\n";
        b += std::string(end_at - b.size(), 'A');
        return b + end_line;
    };
    struct Case {
        std::string start;
        bool dropped;
    } cases[] = {
        {sig, true},
        {block(65536 - 5, "-----END PKCS7-----\n"), true},  // across the first piece's end
        {block(65536 - 19, "-----END PKCS7-----\n"), true}, // ends with it
        {block(65536, "-----END PKCS7-----\n"), true},      // begins the second
        {block(70000, "-----END PKCS7-----x"), false},      // no line feed behind it
        {block(70000, std::string("\0", 1) + "-----END PKCS7-----\n"), false}, // the text ends before it
        {"GIF89a", false},
    };
    for (const Case& k : cases) {
        put("up/big.dat", k.start + rest);
        reset();
        cmd_web_file2(c.get(), dir.file("up/big.dat").c_str(), "application/octet-stream", 1);
        r = reply();
        // Where no proper end line is found nothing is cut, and the file goes out with its start,
        // block and all. The checksum has to follow that decision.
        const std::string sent = k.dropped ? rest : k.start + rest;
        EXPECT_EQ(r.body.size(), sent.size()) << k.start.size();
        EXPECT_TRUE(r.body == sent) << k.start.size();
        EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc_of(sent)))) << r.head;
        // The type is recognised by content for a file of this size too, and for the one row that
        // begins as a GIF.
        EXPECT_EQ(r.has("Content-Type: image/gif"), k.start == "GIF89a") << r.head;
    }
}

// Walks through the answers in the order the request meets them: the setting is off, the file
// number is missing, the group has no such file, and at last the file itself.
TEST_F(FileReplies, DiscussionGroupFilesWithoutLogin) {
    ini_set_by_name("direct_discussion_group_file_access", "false");
    ini_apply();
    Reply r = get("files/12/7");
    EXPECT_TRUE(contains(r.body, "direct_discussion_group_file_access setting")) << r.body;

    ini_set_by_name("direct_discussion_group_file_access", "true");
    ini_apply();
    r = get("files/12");
    EXPECT_TRUE(contains(r.body, "Invalid request (files/12)")) << r.body;
    r = get("files/12/7");
    EXPECT_TRUE(contains(r.body, "too old and has been deleted")) << r.body;

    cmd_page_sources src{};
    // Until these two functions are set no group file is known, which is why the same path was
    // answered as deleted just before.
    src.ifile_get = group_file;
    src.user_can_read_ifile = anyone;
    cmd_page_set_sources(&src);
    // file_ifile_n gives the full path while put() wants one below the data root, so the root and
    // the slash behind it are cut off.
    put(std::string(file_ifile_n(12, 7)).substr(dir.path().size() + 1), "<b>notes</b>");
    r = get("files/12/7");
    EXPECT_EQ(r.body, "<b>notes</b>");
    EXPECT_TRUE(r.has("Content-Disposition: attachment")) << r.head;

    r = get("files/setup.exe");
    EXPECT_TRUE(contains(r.body, "There is no such file (setup.exe)")) << r.body;
    // This program lies in the data root itself, not in a folder named files, and is still found
    // under files/.
    put("msgpost.exe", "MZ");
    r = get("files/msgpost.exe");
    EXPECT_EQ(r.body, "MZ");
    EXPECT_TRUE(r.has("Content-Type: application/octet-stream")) << r.head;
}

// Names with a folder in them are refused as a whole, even one below the right folder such as
// sub/a.htm, and the refusal repeats the name. The template goes out as source, with its ||x|| not
// filled in.
TEST_F(FileReplies, SourcesAndPagesStayInTheirFolders) {
    put("tpl/a.htm", "A ||x||");
    put("pages/p.htm", "custom page");
    struct Case {
        const char* query;
        const char* expected;
    } cases[] = {
        {"cmd_get_tpl=a.htm", "A ||x||"},
        {"cmd_get_tpl=../work/x", "Invalid name (../work/x)"},
        {"cmd_get_tpl=sub/a.htm", "Invalid name (sub/a.htm)"},
        {"cmd_get_tplhx=..", "Invalid name (..)"},
    };
    is_admin_cmd = 1;
    for (const Case& k : cases) {
        reset();
        // Set again after every reset, so that each command runs as an administrator's and its
        // answer depends on the name alone.
        is_admin_cmd = 1;
        query_decode(k.query);
        if (contains(k.query, "tplhx")) cmd_get_tplhx();
        else cmd_get_tpl();
        EXPECT_TRUE(contains(cmd_get_hbuf(), k.expected)) << k.query << ": " << cmd_get_hbuf();
    }
    struct Page {
        const char* name;
        const char* expected;
    } pages[] = {
        {"p.htm", "custom page"},
        {"../tpl/a.htm", "-ERROR Invalid page (../tpl/a.htm)"},
        {"/etc/passwd", "-ERROR Invalid page (/etc/passwd)"},
        {"none.htm", "-ERROR Page does not exist (none.htm)"},
    };
    for (const Page& k : pages) {
        reset();
        // The pages follow the same pattern: refused names and a name that does not exist get
        // different messages.
        is_admin_cmd = 1;
        cmd_web_pages(c.get(), k.name);
        EXPECT_TRUE(contains(cmd_get_hbuf(), k.expected)) << k.name << ": " << cmd_get_hbuf();
    }
    reset();
    is_admin_cmd = 1;
    query_decode("cmd_get_js=../x.js");
    cmd_get_js(c.get());
    EXPECT_EQ(std::string(cmd_get_hbuf()), "-ERROR Invalid file name (../x.js)\b\n");
    EXPECT_EQ(tpl_get("no_main_window"), std::string(""));
}

// The limit itself is still allowed: 10 bytes pass and 11 do not. Unlike the files of the site,
// attachments get no higher limit than the setting. An empty path means there is no attachment and
// passes.
TEST_F(FileReplies, AttachmentSizeCheck) {
    ini_set_by_name("max_file_size", "10");
    ini_apply();
    put("a.dat", "0123456789");
    put("b.dat", "0123456789X");
    const char* why = nullptr;
    EXPECT_EQ(cmd_file_size_ok("", &why), 1);
    EXPECT_EQ(cmd_file_size_ok(dir.file("a.dat").c_str(), &why), 1);
    EXPECT_EQ(cmd_file_size_ok(dir.file("b.dat").c_str(), &why), 0);
    EXPECT_EQ(std::string(why), "Attachment (11 bytes) is too large. Maximum allowed is 10 bytes\n");
    is_admin_cmd = 1;
    // Makes the same check but writes the refusal into the reply, with -ERROR in front and one
    // more line end behind the reason.
    EXPECT_EQ(cmd_attach_ok(dir.file("b.dat").c_str()), 0);
    EXPECT_EQ(std::string(cmd_get_hbuf()), "-ERROR Attachment (11 bytes) is too large. Maximum allowed is 10 bytes\n\n");
}

// The size is that of the file on disk: "one" with two end bytes and "two" with one make 9. In the
// output each line ends in CR LF, also the one stored with LF alone, so the text shown is longer
// than the size says.
TEST_F(FileReplies, ShowFileAsText) {
    put("logs/x.log", "one\r\ntwo\n");
    cmd_show_file(c.get(), dir.file("logs/x.log").c_str());
    std::string text = cmd_get_hbuf();
    EXPECT_TRUE(contains(text, "Size = 9 bytes.")) << text;
    EXPECT_TRUE(contains(text, "\r\none\r\ntwo\r\n[End of file (")) << text;
    // The name for the reply is the last part of the path, without the folder.
    EXPECT_EQ(std::string(h_filename), "x.log");
    EXPECT_EQ(std::string(h_content), "text/plain");
}

// ---- On a running server ----

class FileRepliesServer : public ::testing::Test {
protected:
    ktest::TempDir dir;
    ktest::Process server;
    int port = 0;

    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        // The server reads its templates from the data root, so they have to be there before it
        // starts.
        pagetest::copy_template_sets(dir);
        ASSERT_TRUE(ktest::write_file(dir.file("user_fields.dat"), ""));
        port = ktest::free_port();
        const std::string ini = "path " + dir.path() + "\ndomain localhost\nport " + std::to_string(port) +
                                "\nssl_port " + std::to_string(ktest::free_port()) + "\nextra_ports\nextra_ssl_ports\n";
        ASSERT_TRUE(ktest::write_file(dir.file("kestrumsvr.ini"), ini));
        ASSERT_TRUE(server.start({ktest::bin_path("kestrumsvr"), "-ini", dir.file("kestrumsvr.ini"), "-nodetach"}));
        // Waits up to 20 seconds for the pid file, since a request sent earlier could find no open
        // port. On failure the server's own output is shown.
        ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); },
                                      std::chrono::seconds(20)))
            << server.out();
    }
    void TearDown() override {
        // The server is asked to end by itself and then waited for, before the members, with the
        // temporary folder among them, are destroyed.
        ktest::write_file(dir.file("kestrum.exit"), "");
        server.wait(std::chrono::seconds(20));
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Puts the program and its common options in front of the given ones. A request ends after
    // five seconds at the latest, so a server that does not answer fails the test and does not
    // hang it.
    static ktest::RunResult curl(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/curl", "-s", "--max-time", "5"});
        return ktest::run_program(args);
    }
};

TEST_F(FileRepliesServer, ClientResultLinesAndStaticFileResume) {
    const std::string data = sample(5000);
    std::filesystem::create_directories(dir.file("js"));
    ASSERT_TRUE(ktest::write_file(dir.file("js/app.js"), data));
    ktest::RunResult r = curl({"-i", url("/js/app.js?from_byte=1000&from_byte_crc=" + std::to_string(crc_of(data)))});
    EXPECT_TRUE(contains(r.out, "XMivraFile: true\r\n")) << r.out.substr(0, 600);
    EXPECT_TRUE(contains(r.out, "X-CRC: " + std::to_string(crc_of(data)) + "\r\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "X-From-Byte: 1000\r\n")) << r.out;
    // The blank line and the data are looked for together, so the body must begin with byte 1000
    // right behind the head.
    EXPECT_TRUE(contains(r.out, "\r\n\r\n" + data.substr(1000))) << r.out.substr(0, 600);

    // The desktop client's header form (no Date line) and reply lines, for an
    // answered command and for a refused request alike.
    r = curl({"-i", "-d", "fake_client=true&cmd=ping", url("/")});
    EXPECT_TRUE(contains(r.out, "HTTP/1.1 200 OK\r\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "\r\nDate: ")) << r.out;
    EXPECT_TRUE(contains(r.out, "\r\n\r\nresult success\r\nmessage OK\r\n")) << r.out;
    r = curl({"-i", "-d", "fake_client=true&cmd=no_such_command", url("/")});
    EXPECT_TRUE(contains(r.out, "HTTP/1.1 200 OK\r\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "\r\nDate: ")) << r.out;
    EXPECT_TRUE(contains(r.out, "\r\n\r\nresult failure\r\nmessage ")) << r.out;
}

// A file larger than a window goes from the disk straight to the socket once
// its head is out: whole, from a byte, twice on one kept-alive connection,
// and closed behind it when the request did not ask to keep it.
TEST_F(FileRepliesServer, LargeFileGoesStraightFromTheDiskToTheSocket) {
    // Four windows and 321 bytes: too long to go out with the head, and not a multiple of the
    // window, so a rest remains at the end.
    const std::string data = sample(CHAN_FILE_WINDOW * 4 + 321);
    std::filesystem::create_directories(dir.file("js"));
    ASSERT_TRUE(ktest::write_file(dir.file("js/big.js"), data));
    const std::string got = dir.file("got"), again = dir.file("again"), from = dir.file("from");
    // Both addresses are given to one run of curl, which can then use its connection twice. It
    // prints the number of new connections for each transfer: 1 for the first and 0 for the
    // second. The bodies go to files and stay out of that output.
    ktest::RunResult r = curl({"-H", "Connection: keep-alive", "-w", "%{num_connects} ", url("/js/big.js"), "-o", got,
                               url("/js/big.js"), "-o", again});
    EXPECT_EQ(r.out, "1 0 ") << "the second on the same connection";
    EXPECT_TRUE(ktest::read_file(got) == data) << ktest::read_file(got).size() << " bytes";
    EXPECT_TRUE(ktest::read_file(again) == data) << ktest::read_file(again).size() << " bytes";
    // The start does not lie on a round border of the test data, so a wrong offset would show in
    // the comparison.
    r = curl({url("/js/big.js?from_byte=300000"), "-o", from});
    EXPECT_TRUE(ktest::read_file(from) == data.substr(300000)) << ktest::read_file(from).size() << " bytes";

    // Without keep-alive the server closes once all of it is out: read to the
    // end. The rest of the shorter one goes out in the turn its first window does.
    const std::string shorter = sample(CHAN_FILE_WINDOW + 1000);
    ASSERT_TRUE(ktest::write_file(dir.file("js/two.js"), shorter));
    // A bare socket is used because the end of the connection is what counts. The loop ends when
    // recv returns nothing, that is, when the server has closed. If it stays open, the timeout of
    // 10 seconds raises an error and no number is printed. The number is the length of the body
    // behind the first blank line.
    const char* const read_to_close =
        "import socket, sys\n"
        "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)\n"
        "s.sendall(b'GET /js/' + sys.argv[2].encode() + b' HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n')\n"
        "reply = b''\n"
        "while True:\n"
        "    piece = s.recv(65536)\n"
        "    if not piece: break\n"
        "    reply += piece\n"
        "sys.stdout.write(str(len(reply.split(b'\\r\\n\\r\\n', 1)[1])))\n";
    // The long file needs several windows, the shorter one just 1000 bytes after its first. A
    // connection closed too early would give a smaller number than the size of the file.
    for (const auto& [name, text] : {std::pair{"big.js", &data}, std::pair{"two.js", &shorter}}) {
        r = ktest::run_program({"/usr/bin/python3", "-c", read_to_close, std::to_string(port), name});
        EXPECT_EQ(r.out, std::to_string(text->size())) << name << ": " << r.err;
    }
}

} // namespace
