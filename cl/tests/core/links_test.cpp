// Link detection in text, and the probe's links command.
#include "core/links.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

TEST(Links, ProbeSplitsAMessageIntoItsLinks) {
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "links",
                                 "Visit (http://x.org/a) and www.example.com. Files: C:\\My Docs\\a b\\file.txt now"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1\thttp://x.org/a\thttp://x.org/a\n"
              "1\twww.example.com\thttp://www.example.com\n"
              "2\tC:\\My Docs\\a b\\file.txt\tC:\\My Docs\\a b\\file.txt\n");
}

TEST(Links, TypeAndExtent) {
    struct Row {
        const char* text;
        int type;
        const char* link;
    };
    const Row rows[] = {
        {"MAILTO:a@b.c x", 1, "MAILTO:a@b.c"},
        {"https://a.b/c?d=1, more", 1, "https://a.b/c?d=1"},
        {"http://a.b/.", 1, "http://a.b/"},
        {"ftp://host/f x", 3, "ftp://host/f"},
        {"www.a.org!", 1, "www.a.org"},
        {"www.1a.org", 0, ""},
        {"www.", 0, ""},
        {"ftp.host.org/pub x", 3, "ftp.host.org/pub"},
        {"\\\\server\\share\\f.txt", 2, "\\\\server\\share\\f.txt"},
        {"C:\\", 2, ""},  // at most 3 characters: no link
        {"C:\\Docs\\f.txt", 2, "C:\\Docs\\f.txt"},
        // Spaces stay inside a path while a later word within five holds a separator.
        {"C:\\My Docs\\a b\\file.txt now", 2, "C:\\My Docs\\a b\\file.txt"},
        {"C:\\My one two three four five six\\x", 2, "C:\\My"},
        {"C:\\Docs\\a http://x.org/b\\c", 2, "C:\\Docs\\a"},  // a link after the space ends the path
        {"http://a.b/x y/z", 1, "http://a.b/x"},            // web addresses end at the first space
        {"1:\\x", 0, ""},
        {"", 0, ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LinkTypeAt(r.text), r.type) << r.text;
        EXPECT_EQ(LinkAt(r.text), r.link) << r.text;
    }
    EXPECT_EQ(LinkAddScheme("WWW.a.org"), "http://WWW.a.org");
    EXPECT_EQ(LinkAddScheme("Ftp.a.org"), "ftp://Ftp.a.org");
    EXPECT_EQ(LinkAddScheme("C:\\x"), "C:\\x");
}

TEST(Links, FirstLinkAndSplit) {
    EXPECT_EQ(FindFirstLink("see (www.a.org) or http://b.org"), "www.a.org");
    EXPECT_EQ(FindFirstLink("nohttp://a.b only"), "");  // no word start
    std::string text = "no links here", link = "x", after = "y";
    EXPECT_FALSE(SplitAtFirstLink(text, link, after));
    EXPECT_EQ(text, "no links here");
    EXPECT_EQ(link, "x");
    text = "a www.b.org c www.b.org";
    ASSERT_TRUE(SplitAtFirstLink(text, link, after));
    EXPECT_EQ(text, "a ");
    EXPECT_EQ(link, "www.b.org");
    EXPECT_EQ(after, " c www.b.org");
}

TEST(Links, LinkAround) {
    const std::string path = "Files: C:\\My Docs\\a b\\file.txt now";
    const std::string web = "Go to http://x.org/a now, plain words.";
    struct Row {
        const std::string* text;
        int pos;
        const char* link;
    };
    const Row rows[] = {
        {&path, 0, ""},
        {&path, static_cast<int>(path.size()), ""},
        {&path, static_cast<int>(path.size()) + 5, ""},
        {&path, -1, ""},
        {&path, 8, "C:\\My Docs\\a b\\file.txt"},   // inside the first word
        {&path, 13, "C:\\My Docs\\a b\\file.txt"},  // inside "Docs\a"
        {&path, 12, "C:\\My Docs\\a b\\file.txt"},  // on the space within the path
        {&path, 20, "C:\\My Docs\\a b\\file.txt"},  // "b\file.txt"
        {&path, 33, ""},                            // "now"
        {&path, 2, ""},                             // "Files:"
        {&web, 10, "http://x.org/a"},
        {&web, 6, "http://x.org/a"},  // its first character
        {&path, 7, "C:\\My Docs\\a b\\file.txt"},
        {&web, 20, ""},  // the space after the address
        {&web, 28, ""},  // between two plain words
        {&web, static_cast<int>(web.size()) - 1, ""},  // trailing full stop
    };
    for (const Row& r : rows) EXPECT_EQ(LinkAround(*r.text, r.pos), r.link) << *r.text << " at " << r.pos;
}

TEST(Links, TextNormalisations) {
    std::string wide("\xFF\xFE" "A\0b\0\xE9\0", 8);
    EXPECT_EQ(WideTextToAnsi(wide), "Abé");
    // Beyond Latin-1 and beyond the first plane: a surrogate pair is one character.
    std::string scripts("\xFF\xFE" "A\0" "\x1F\x04" "\x60\x4F" "\x3D\xD8\x42\xDE", 12);
    EXPECT_EQ(WideTextToAnsi(scripts), "AП你🙂");
    EXPECT_EQ(WideTextToAnsi(std::string("\xFF\xFE" "a\0\x3D\xD8", 6)), "a\uFFFD");  // a lone surrogate
    EXPECT_EQ(WideTextToAnsi("\xFF\xFE" "AB"), "\xFF\xFE" "AB");  // fourth byte not 0
    EXPECT_EQ(WideTextToAnsi("plain"), "plain");
    EXPECT_EQ(RemoveCR("a\r\nb\rc"), "a\nbc");
    EXPECT_EQ(AddCR("a\nb\r\nc"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(AddCR("a\n"), "a\r\n");
    EXPECT_EQ(AddCR(""), "");
}

TEST(Links, OnlyWebFtpAndMailAddressesMayOpen) {
    for (const char* ok : {"http://a", "HTTPS://a", "ftp://a", "mailto:a@b", "http://www.a.org"})
        EXPECT_TRUE(LinkMayOpen(ok)) << ok;
    for (const char* no : {"C:\\x\\y.txt", "\\\\server\\share", "file:///etc/passwd", "javascript:x", "www.a.org", ""})
        EXPECT_FALSE(LinkMayOpen(no)) << no;
}

TEST(Links, TheOpenerGetsBlanksAndQuotesEncoded) {
    struct Row {
        const char* link;
        const char* expected;
    } rows[] = {
        {"http://127.0.0.1:9/a b", "http://127.0.0.1:9/a%20b"},
        {"http://h/\"x\" 'y'", "http://h/%22x%22%20%27y%27"},
        {"http://h/a\tb\nc\x7f", "http://h/a%09b%0Ac%7F"},
        // What is already encoded and the rest of an address stay as they are.
        {"mailto:a@b?subject=x%20y&body=z", "mailto:a@b?subject=x%20y&body=z"},
        {"https://h/p?q=1#f", "https://h/p?q=1#f"},
    };
    for (const Row& r : rows) EXPECT_EQ(LinkForShell(r.link), r.expected) << r.link;
}
