#include "extract.h"

#include "dfile.h"
#include "dmalloc.h"
#include "ini.h"
#include "lib_encode.h"
#include "mfile.h"
#include "mime64.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

struct part {
    std::string path, type, name, data;
};

// Reads through the file layer, where the extraction leaves its files.
std::string layer_read(const std::string& path) {
    MFILE* f = mem_fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char bf[4096];
    int64_t n;
    while ((n = mem_read_data(f, bf, sizeof bf)) > 0) s.append(bf, static_cast<size_t>(n));
    mem_fclose(&f);
    return s;
}

std::string b64(const std::string& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 45) {
        std::string chunk = data.substr(at, 45);
        std::vector<char> line(chunk.size() * 2 + 8);
        encode_base64(reinterpret_cast<const unsigned char*>(chunk.data()), line.data(),
                      static_cast<int>(chunk.size()));
        out += line.data();
        out += "\r\n";
    }
    return out;
}

std::string uu(const std::string& data) {
    auto ch = [](int v) { return static_cast<char>(v ? v + 32 : '`'); };
    std::string out;
    for (size_t at = 0; at < data.size(); at += 45) {
        std::string chunk = data.substr(at, 45);
        out += ch(static_cast<int>(chunk.size()));
        while (chunk.size() % 3) chunk += '\0';
        for (size_t i = 0; i < chunk.size(); i += 3) {
            const auto a = static_cast<unsigned char>(chunk[i]), b = static_cast<unsigned char>(chunk[i + 1]),
                       c = static_cast<unsigned char>(chunk[i + 2]);
            out += ch(a >> 2);
            out += ch(((a & 3) << 4) | (b >> 4));
            out += ch(((b & 15) << 2) | (c >> 6));
            out += ch(c & 63);
        }
        out += "\r\n";
    }
    return out + "`\r\n";
}

class Extract : public testing::Test {
protected:
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("work").c_str(), 0700);
        message = dir.file("work/m_1.tmp");
    }
    void TearDown() override {
        mfile_free_all();
        boundary_init();
        ini_reset_defaults();
    }
    // Writes the article, extracts it with room for max parts and returns the parts.
    std::vector<part> run(const std::string& text, int max = 20) {
        mfile_free_all(); // the last run's copies held in memory
        EXPECT_TRUE(ktest::write_file(message, text));
        std::vector<char*> paths(static_cast<size_t>(max)), types(static_cast<size_t>(max)),
            names(static_cast<size_t>(max));
        const int n = lib_extract(message.c_str(), paths.data(), types.data(), names.data(), max);
        EXPECT_LE(n, max);
        std::vector<part> parts;
        for (int i = 0; i < n; i++) {
            parts.push_back({paths[i], types[i], names[i], layer_read(paths[i])});
            mem_remove(paths[i]);
            d_free(paths[i]);
            d_free(types[i]);
            d_free(names[i]);
        }
        return parts;
    }
    std::string text() { return layer_read(message); }

    ktest::TempDir dir;
    std::string message;
};

TEST_F(Extract, PlainTextIsLeftWithCrLfLineEnds) {
    EXPECT_TRUE(run("From: a@b\nSubject: hi\n\nline one\nline two\n").empty());
    EXPECT_EQ(text(), "From: a@b\r\nSubject: hi\r\n\r\nline one\r\nline two\r\n");
}

TEST_F(Extract, MixedWithBase64AndQuotedPrintableParts) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    const auto parts = run("From: a@b\r\nMime-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n"
                           " boundary=\"XYZ\"\r\nSubject: files\r\n\r\n"
                           "This is a multi-part message in MIME format.\r\n"
                           "--XYZ\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nHello there\r\n"
                           "--XYZ\r\nContent-Type:   image/png; name=\"pic.png\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n" +
                           b64(png) +
                           "--XYZ\r\nContent-Type:text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                           "Content-Disposition: attachment;\r\n filename=\"note.txt\"\r\n\r\n"
                           "caf=E9 soft=\r\nbreak\r\n"
                           "--XYZ--\r\n");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].path, dir.file("work/part_0.tmp"));
    EXPECT_EQ(parts[0].type, "image/png");
    EXPECT_EQ(parts[0].name, "pic.png");
    EXPECT_EQ(parts[0].data, png);
    EXPECT_EQ(parts[1].path, dir.file("work/part_1.tmp"));
    EXPECT_EQ(parts[1].type, "text/plain");
    EXPECT_EQ(parts[1].name, "note.txt");
    EXPECT_EQ(parts[1].data, "caf\xe9 softbreak\r\n");
    EXPECT_EQ(text(), "From: a@b\r\nSubject: files\r\n\r\nHello there\r\n");
    EXPECT_EQ(layer_read(dir.file("work/part.tmp")), "<missing>");
}

// The first text part becomes the article's text in UTF-8, from the set
// its headers declare; attached parts keep their bytes.
TEST_F(Extract, TheTextPartIsConvertedFromItsSet) {
    const struct {
        const char* part_headers;
        std::string part_body;
        const char* text;
    } cases[] = {
        {"Content-Type: text/plain;\r\n charset=\"koi8-r\"\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         "=F0=D2=C9=D7=C5=D4\r\n", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"},
        {"Content-Type: text/plain; charset=windows-1252\r\n", "caf\xe9 \x80\r\n", "caf\xc3\xa9 \xe2\x82\xac\r\n"},
        {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n", b64("\xe4\xbd\xa0\xe5\xa5\xbd\r\n"),
         "\xe4\xbd\xa0\xe5\xa5\xbd\r\n"},
        {"", "Gr\xfc\xdf" "e\r\n", "Gr\xc3\xbc\xc3\x9f" "e\r\n"}, // no set: UTF-8 when it is, else Windows-1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part_headers);
        const auto parts = run(std::string("Subject: s\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n") +
                               c.part_headers + "\r\n" + c.part_body +
                               "--B\r\nContent-Type: text/plain; charset=iso-8859-1; name=\"n.txt\"\r\n\r\ncaf\xe9\r\n--B--\r\n");
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].data, "caf\xe9\r\n");
        EXPECT_EQ(text(), std::string("Subject: s\r\n\r\n") + c.text);
    }
}

TEST_F(Extract, NestedAlternativeGivesTextAndHtmlPart) {
    const auto parts = run("Subject: nest\nContent-Type: multipart/mixed; boundary=OUT\n\n"
                           "--OUT\nContent-Type: multipart/alternative; boundary=\"IN\"\n\n"
                           "--IN\nContent-Type: text/plain\n\nplain words\n"
                           "--IN\nContent-Type: text/html\n\n<p>html words</p>\n--IN--\n"
                           "--OUT\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
                           b64("DATA") + "--OUT--\n");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "html1.htm");
    EXPECT_EQ(parts[0].type, "text/html");
    EXPECT_EQ(parts[0].data, "<p>html words</p>\r\n");
    EXPECT_EQ(parts[1].name, "part2"); // no name: counted with itself
    EXPECT_EQ(parts[1].data, "DATA");
    EXPECT_EQ(text(), "Subject: nest\r\n\r\nplain words\r\n");
}

TEST_F(Extract, UnendedLastPartIsKept) {
    auto parts = run("Subject: cut\nContent-Type: multipart/mixed; boundary=B\n\n"
                     "--B\nContent-Type: text/plain\n\nbody\n"
                     "--B\nContent-Type: text/plain; name=last.txt\n\nlast line\n");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "last.txt");
    EXPECT_EQ(parts[0].data, "last line\r\n");
    EXPECT_EQ(text(), "Subject: cut\r\n\r\nbody\r\n");

    // A first part that never ends is the text.
    parts = run("Subject: one\nContent-Type: multipart/mixed; boundary=B\n\nintro\n--B\n"
                "Content-Type: text/plain\n\nonly text\n");
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(text(), "Subject: one\r\n\r\nonly text\r\n");
}

TEST_F(Extract, HostileNamesAreCutToTheirBaseName) {
    const struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"Content-Type: text/plain; name=\"../../x.txt\"", "x.txt"},
        {"Content-Disposition: attachment; filename=\"..\\\\..\\\\win.ini\"", "win.ini"},
        {"Content-Disposition: attachment; filename=\"/etc/passwd\"", "passwd"},
        {"Content-Type: text/plain; name=\"a\x01\x1b[31mb\x7f.txt\"", "a[31mb.txt"},
        {"Content-Type: text/plain; name=\"../..\"", "part1"},
        {"Content-Type: text/plain; name=\"dir/\"", "part1"},
    };
    for (const auto& c : cases) {
        const auto parts = run(std::string("Subject: n\nContent-Type: multipart/mixed; boundary=Q\n\n"
                                           "--Q\nContent-Type: text/plain\n\ntext\n--Q\n") +
                               c.header + "\n\nfile\n--Q--\n");
        ASSERT_EQ(parts.size(), 1u) << c.header;
        EXPECT_EQ(parts[0].name, c.name) << c.header;
        EXPECT_EQ(parts[0].path, dir.file("work/part_0.tmp"));
    }
}

TEST_F(Extract, ContentTypeValueStartsAfterTheBlanks) {
    const struct {
        const char* header;
        const char* type;
    } cases[] = {
        {"Content-Type: image/gif", "image/gif"},
        {"Content-Type:image/gif; name=a.gif", "image/gif"},
        {"Content-type:\t  image/gif  ; name=a.gif", "image/gif"},
        {"Content-Type:", "unknown"},
    };
    for (const auto& c : cases) {
        const auto parts = run(std::string("Subject: t\nContent-Type: multipart/mixed; boundary=Q\n\n"
                                           "--Q\n\ntext\n--Q\n") +
                               c.header + "\n\nfile\n--Q--\n");
        ASSERT_EQ(parts.size(), 1u) << c.header;
        EXPECT_EQ(parts[0].type, c.type) << c.header;
    }
}

TEST_F(Extract, NoMorePartsThanRoom) {
    std::string m = "Subject: many\nContent-Type: multipart/mixed; boundary=Q\n\n--Q\n\ntext\n";
    for (int i = 0; i < 5; i++) m += "--Q\nContent-Type: text/plain; name=f" + std::to_string(i) + "\n\nx\n";
    m += "--Q--\n";
    const auto parts = run(m, 3);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2].name, "f2");
    EXPECT_EQ(text(), "Subject: many\r\n\r\ntext\r\n");
}

TEST_F(Extract, UuencodedBlock) {
    const std::string zip = std::string("PK\3\4", 4) + " zipped bytes that run over one uuencoded line of forty-five";
    const auto parts = run("Subject: uu\n\nsee the file\n\n\nbegin 644 file.zip\n" + uu(zip) + "end\n\n\nbye\n");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "file.zip");
    EXPECT_EQ(parts[0].type, lib_content_type("file.zip"));
    EXPECT_EQ(parts[0].data, zip);
    EXPECT_EQ(parts[0].path, dir.file("work/part_0.tmp"));
    // Blank lines become "\n"; those just before "begin" and just after "end" go.
    EXPECT_EQ(text(), "Subject: uu\r\n\nsee the file\r\nbye\r\n\n");
}

TEST_F(Extract, UuencodedBlockThatBreaksStaysText) {
    // Nothing detached: the text stays as it came, begin line and all.
    auto parts = run("Subject: uu\n\nbegin 644 a.bin\n" + uu("abc") + "\nmore\nend\n");
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(text(), "Subject: uu\r\n\r\nbegin 644 a.bin\r\n" + uu("abc") + "\r\nmore\r\nend\r\n");
    EXPECT_EQ(layer_read(dir.file("work/part_0.tmp")), "<missing>");

    parts = run("Subject: uu\n\nbegin 644 a.bin\n" + uu("abc"));
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(text(), "Subject: uu\r\n\r\nbegin 644 a.bin\r\n" + uu("abc"));

    // No room: the begin line stays.
    parts = run("Subject: uu\n\nbegin 644 a.bin\n" + uu("abc") + "end\n", 0);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(text(), "Subject: uu\r\n\r\nbegin 644 a.bin\r\n" + uu("abc") + "end\r\n");
}

TEST(ExtractBeginLine, ModesAndNames) {
    const struct {
        const char* line;
        int ok;
        const char* name;
    } cases[] = {
        {"begin 644 file.zip\r\n", 1, "file.zip"},
        {"BEGIN 6444 file.zip", 1, "file.zip"},
        {"begin 64 file.zip", 0, ""},
        {"begin 644 ", 0, ""},
        {"begin 644", 0, ""},
        {"begin 64444 a", 0, ""},
        {"begin 644 ../../etc/cron.d/x", 1, "x"},
        {"begin 644 ..", 0, ""},
        {"begin 644 a\tb\x01.txt", 1, "ab.txt"},
    };
    for (const auto& c : cases) {
        char name[5000] = "";
        EXPECT_EQ(is_begin_line(c.line, name), c.ok) << c.line;
        if (c.ok) {
            EXPECT_STREQ(name, c.name) << c.line;
        }
    }
}

TEST_F(Extract, RemoveMimeKeepsPlainTextParts) {
    mfile_free_all();
    ASSERT_TRUE(ktest::write_file(message, "Subject: r\nContent-Type: multipart/mixed; boundary=Q\n\nintro\n"
                                           "--Q\nContent-Type: text/plain\n\nkeep me\n"
                                           "--Q\nContent-Type: text/html\n\n<b>drop</b>\n--Q--\n"));
    EXPECT_EQ(lib_remove_mime(message.c_str()), 1);
    EXPECT_EQ(text(), "Subject: r\n\nkeep me\n");
}

// Header names are case-blind: the removers take "MIME-Version" and
// "content-type" as they take "Mime-Version" and "Content-Type".
TEST_F(Extract, MimeHeadersGoInAnyCase) {
    const std::string article = "Subject: r\nMIME-Version: 1.0\ncontent-type: multipart/mixed;\n boundary=Q\n"
                                "X-Note: kept\n\n--Q\nCONTENT-TYPE: text/plain\n\nkeep me\n--Q--\n";
    mfile_free_all();
    ASSERT_TRUE(ktest::write_file(message, article));
    EXPECT_EQ(lib_remove_content_type(message.c_str()), 1);
    EXPECT_EQ(text(), "Subject: r\r\nX-Note: kept\r\n\r\n--Q\nCONTENT-TYPE: text/plain\n\nkeep me\n--Q--\n");
    mfile_free_all();
    ASSERT_TRUE(ktest::write_file(message, article));
    EXPECT_EQ(lib_remove_mime(message.c_str()), 1);
    EXPECT_EQ(text(), "Subject: r\nX-Note: kept\n\nkeep me\n");
}

} // namespace
