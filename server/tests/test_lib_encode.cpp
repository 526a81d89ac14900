/*
 * Pins down what the lib_encode.h helpers return, mostly through tables of input and expected
 * output. Three styles of result are handled differently: pointers that are compared without being
 * freed, buffers rewritten in place, for which a writable std::string is passed, and heap results
 * that go back through d_free or lib_list_free. The smiley list, the smiley switch, the user check
 * and the "path" setting outlive a single call, so a test that changes them puts them back or
 * clears them before it ends. Several tests push input past an internal limit to show whether the
 * output is cut, and that a cut falls between whole units.
 */
#include "lib_encode.h"

#include "dmalloc.h"
#include "ini.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

// The smiley switch defaults to on; each test that turns it puts it back.
class SmileySwitch {
public:
    // Needs a named local: the setting lasts until the object's scope ends, and a temporary would
    // undo it within the same statement. The destructor writes "true", not the value found on
    // entry, so a nested use would switch smileys back on for the outer scope.
    explicit SmileySwitch(const char* value) { ini_set_by_name("smileys_enabled", value); }
    ~SmileySwitch() { ini_set_by_name("smileys_enabled", "true"); }
};

// Stands in as the user check in SmileysFromTheDataFolder, where an answer of 0 leaves the faces
// as plain text.
int no_smileys_for_user() { return 0; }

// Copies the pieces before freeing them, so the returned vector stays valid while the caller's
// array can be filled again. The calls pass the splitter itself as n, which works because the
// argument is evaluated, and the list filled, before this body runs. With n of 0 the result is
// empty.
std::vector<std::string> take(char** list, int n) {
    std::vector<std::string> out(list, list + n);
    lib_list_free(list, n);
    return out;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". The parts searched for here cannot overlap themselves.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
}

} // namespace

TEST(LibEncode, UrlEncoding) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a b&\xe9", "a+b%26%E9"},  {"-_.~", "%2D%5F%2E%7E"}, {"AZaz09", "AZaz09"},
        {"\x01\xff", "%01%FF"},     {"", ""},                 {"a=1&b=2", "a%3D1%26b%3D2"},
    };
    // Letters and digits pass through, a space becomes a plus, and other bytes become a percent
    // sign with two upper-case hex digits, even the - _ . ~ that many URL encoders leave alone.
    for (const auto& c : cases) EXPECT_STREQ(lib_encode(c.text), c.encoded) << c.text;
    EXPECT_STREQ(lib_encode(nullptr), "");
    EXPECT_EQ(lib_should_ref_encode('a'), 0);
    EXPECT_EQ(lib_should_ref_encode('Z'), 0);
    EXPECT_EQ(lib_should_ref_encode('5'), 0);
    EXPECT_EQ(lib_should_ref_encode(' '), 1);
    EXPECT_EQ(lib_should_ref_encode(0xe9), 1);
    // Output stops in whole escapes once it passes 59994 characters.
    std::string many(30000, '&');
    // Each & takes three characters. After 19998 of them the length is exactly 59994, which is not
    // yet past the limit, so one more escape goes in and the result ends at 59997.
    EXPECT_EQ(strlen(lib_encode(many.c_str())), 59997u);
}

// The bar, the colon, the backslash and the line breaks each become a backslash pair (bar to \b,
// colon to \c), so a field can sit on one line between separators. Both encoders and both decoders
// must agree on the same table.
TEST(LibEncode, LineEscapesRoundTrip) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a|b:c\\d\r\n", "a\\bb\\cc\\\\d\\r\\n"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(lib_string_encode(c.text), c.escaped);
        char bf[5000];
        EXPECT_STREQ(lib_string_encode2(c.text, bf), c.escaped);
        // The decoders rewrite their argument, so each one gets a fresh writable copy; the second
        // would otherwise be handed text that is already decoded.
        std::string copy = c.escaped;
        EXPECT_STREQ(lib_string_decode(copy.data()), c.text);
        copy = c.escaped;
        EXPECT_STREQ(lib_string_decode_old(copy.data()), c.text);
    }
    EXPECT_STREQ(lib_string_encode(nullptr), "");
    const struct {
        const char* escaped;
        const char* text;
    } odd[] = {{"a\\xb", "a\\b"}, {"end\\", "end\\"}, {"\\", "\\"}};
    // Broken escapes have a fixed outcome in both decoders: an unknown letter is swallowed and its
    // backslash kept, so a\xb gives a\b, and a lone backslash at the end stays.
    for (const auto& c : odd) {
        std::string copy = c.escaped;
        EXPECT_STREQ(lib_string_decode(copy.data()), c.text) << c.escaped;
        copy = c.escaped;
        EXPECT_STREQ(lib_string_decode_old(copy.data()), c.text) << c.escaped;
    }
    // The caller's buffer is never overrun and no escape pair is split.
    std::string colons(6000, ':');
    char bf[5000];
    lib_string_encode2(colons.c_str(), bf);
    size_t n = strlen(bf);
    // 6000 colons would need 12000 characters. With the terminator the buffer holds at most 4999,
    // and as each colon is a pair the length must be even, so 4998 is the most that can fit.
    // lib_string_encode has no such cap and returns all 12000.
    EXPECT_LE(n, 4999u);
    EXPECT_EQ(n % 2, 0u);
    EXPECT_EQ(strlen(lib_string_encode(colons.c_str())), 12000u);
}

TEST(LibEncode, ScriptStrings) {
    EXPECT_STREQ(make_c_string("a\"b'c\\d\r\n\f\b\tz"), "a\\\"b\\'c\\\\d\\r\\n\\f\\b\\tz");
    EXPECT_EQ(make_c_string(nullptr), nullptr);
    // The two limits differ by one because an escape is written whole: single characters stop at
    // 9999, while backslash pairs step from 9998 to 10000.
    EXPECT_EQ(strlen(make_c_string(std::string(20000, 'x').c_str())), 9999u);
    EXPECT_EQ(strlen(make_c_string(std::string(20000, '\\').c_str())), 10000u);

    // Beyond the usual escapes, control bytes, bytes above 0x7e, the single quote and the angle
    // brackets become \x and two hex digits, so the text cannot close its string or the
    // surrounding script element. The literal "9\xe9" "9" is split because a C hex escape would
    // take the following 9 as a further digit; a JavaScript one stops after two.
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"tab\there", "tab\\x09here"},
        {"caf\xe9", "caf\\xE9"},
        {"\x7f\x01", "\\x7F\\x01"},
        {"say \"hi\"\\", "say \\\"hi\\\"\\\\"},
        {"a\r\nb", "a\\r\\nb"},
        {"it's", "it\\x27s"},
        {"</script><!--", "\\x3C/script\\x3E\\x3C!--"},
        {"9\xe9" "9", "9\\xE99"},
        {"ok: A-z 0-9 {}", "ok: A-z 0-9 {}"},
    };
    for (const auto& c : cases) EXPECT_STREQ(make_c_string2(c.text), c.quoted) << c.text;
    EXPECT_EQ(make_c_string2(nullptr), nullptr);
    // The input string is gone after this statement, yet the result is read below, so it must not
    // point into the input. 5000 tabs would need 20000 characters; the cut must land on a multiple
    // of four, at most 9996.
    const char* cut = make_c_string2(std::string(5000, '\t').c_str());
    EXPECT_LE(strlen(cut), 9999u);
    EXPECT_EQ(strlen(cut) % 4, 0u); // never half an escape
}

// A script engine reads the quoted text back as the same bytes (a decimal
// \233 would have been read as octal).
TEST(LibEncode, ScriptStringsReadBackInJavaScript) {
    // An absent node fails the test instead of skipping it, so the round trip cannot go unchecked
    // unnoticed.
    if (const std::string missing = ktest::missing_tools({"/usr/bin/node"}); !missing.empty()) GTEST_FAIL() << missing;
    std::string text = "x\t\xe9\x01\"\\'</script>\r\n9";
    // The script prints the character codes joined by commas, which keeps control bytes and quotes
    // out of the comparison: x, tab and 0xe9 come back as 120,9,233.
    std::string program = "const s=\"" + std::string(make_c_string2(text.c_str())) +
                          "\";process.stdout.write(Array.from(s).map(c=>c.charCodeAt(0)).join(','));";
    ktest::RunResult r = ktest::run_program({"/usr/bin/node", "-e", program});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    // Reading through unsigned char matters: 0xe9 has to count as 233, where a signed char would
    // give -23.
    for (unsigned char c : text) want += (want.empty() ? "" : ",") + std::to_string(c);
    EXPECT_EQ(r.out, want);
}

TEST(LibEncode, BarsAndBase64) {
    std::string text = "a|b\r\nc";
    // Works in place, one byte for one byte: the bar becomes 0xca, CR 0xc8 and LF 0xc9. The length
    // does not change, so the std::string keeps a correct size.
    bar_encode(text.data());
    EXPECT_EQ(text, "a\xca" "b\xc8\xc9" "c");
    bar_decode(text.data());
    EXPECT_EQ(text, "a|b\r\nc");

    const struct {
        const char* data;
        const char* b64;
    } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        char out[64];
        EXPECT_EQ(encode_base64(reinterpret_cast<const unsigned char*>(v.data), out, static_cast<int>(strlen(v.data))),
                  1);
        EXPECT_STREQ(out, v.b64) << v.data;
    }
    // The length argument decides how much is read, not a terminator: the zero byte in the middle
    // is encoded too. The first three bytes give //4A, and the single 0xfb left over gives +w and
    // two padding signs.
    const unsigned char bytes[] = {0xff, 0xfe, 0x00, 0xfb};
    char out[16];
    encode_base64(bytes, out, 4);
    EXPECT_STREQ(out, "//4A+w==");
}

TEST(LibEncode, HtmlTables) {
    const char* text = "a \"b\" & <c>\r\n\\";
    // The same text through four tables. The HTML ones turn CR LF into a single <br> and the
    // backslash into &#92;, the second also turns spaces into &nbsp;, the textarea one keeps
    // breaks and backslashes, and the last touches double quotes alone.
    EXPECT_STREQ(lib_html_encode(text), "a &quot;b&quot; &amp; &lt;c&gt;<br>&#92;");
    EXPECT_STREQ(lib_html_encode2(text), "a&nbsp;&quot;b&quot;&nbsp;&amp;&nbsp;&lt;c&gt;<br>&#92;");
    EXPECT_STREQ(lib_textarea_encode(text), "a &quot;b&quot; &amp; &lt;c&gt;\r\n\\");
    EXPECT_STREQ(lib_quote_replace(text), "a &quot;b&quot; & <c>\r\n\\");
    EXPECT_STREQ(lib_html_encode(nullptr), "");
    EXPECT_STREQ(lib_script_fix("<SCRIPT>alert('x')</SCRIPT>"), "&lt;SCRIPT&gt;alert('x')&lt;/SCRIPT&gt;");
    EXPECT_STREQ(lib_script_fix("<img src=x onerror=\"a()\">"), "&lt;img src=x onerror=&quot;a()&quot;&gt;");
    EXPECT_STREQ(lib_script_fix("report.txt"), "report.txt");
    // A result fed back in is escaped again, not rebuilt over itself.
    EXPECT_STREQ(lib_html_encode(lib_html_encode("<")), "&amp;lt;");
    // Runs between the replaced characters, short and past the short buffer.
    for (int n : {1, 3, 400, 3000}) {
        std::string in, want;
        for (int i = 0; i < n; i++) {
            in += "ab c\r\n\\|$<&\">";
            want += "ab c\r\n\\|$&lt;&amp;&quot;&gt;";
        }
        EXPECT_EQ(lib_textarea_encode(in.c_str()), want) << n;
        // The extra first byte shifts all the runs by one position, and the two last bytes leave a
        // tail with nothing to replace after it.
        EXPECT_EQ(lib_textarea_encode(("x" + in + "yz").c_str()), "x" + want + "yz") << n;
    }
    // Text that the textarea encoding leaves as it is.
    for (const char* t : {"", "plain \r\n\\ | $ ' text"}) EXPECT_TRUE(lib_textarea_plain(t)) << t;
    // One character that needs an entity is enough, wherever it stands in the text.
    for (const char* t : {"\"", "a&", "<b", "c>d"}) EXPECT_FALSE(lib_textarea_plain(t)) << t;
}

TEST(LibEncode, LongTextsGoToTheHeap) {
    std::string lt(100000, '<');
    std::string once = lib_html_encode(lt.c_str());
    EXPECT_EQ(once.size(), 400000u);
    EXPECT_EQ(count_of(once, "&lt;"), 100000);
    // The inner result is the outer call's input, so it has to stay readable while the outer one
    // is built. Each < grows to 4 characters and then, with its & escaped again, to 8.
    const char* twice = lib_html_encode(lib_html_encode(lt.c_str()));
    EXPECT_EQ(strlen(twice), 800000u);
    EXPECT_EQ(strncmp(twice, "&amp;lt;", 8), 0);
    // Short input whose links outgrow the short buffer still comes back whole.
    std::string links;
    // 99 times five characters is 495, just under the 500 asserted below. With the link form seen
    // in LinksInHtml each piece grows to 52 characters, 5148 in all, so the size of the input says
    // little about the size of the output.
    for (int i = 0; i < 99; i++) links += "www.<";
    ASSERT_LT(links.size(), 500u);
    std::string out = lib_html_replace(links.c_str());
    EXPECT_EQ(count_of(out, "</a>"), 99);
    EXPECT_EQ(count_of(out, "&lt;"), 99);
    EXPECT_GT(out.size(), 5000u);
    // After the release the encoder must still work, setting up again whatever it needs. The
    // earlier results in once and out are std::string copies and are not affected.
    lib_free();
    EXPECT_STREQ(lib_html_encode("<"), "&lt;");
}

TEST(LibEncode, LinksInHtml) {
    // Faces would change the expected HTML if a smiley list were loaded, so these cases look at
    // links alone.
    SmileySwitch off("false");
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"see www.example.com<b>", "see <a target='notmivra' href='http://www.example.com'>www.example.com</a>&lt;b&gt;"},
        {"http://a.b/?q=1;x", "<a target='notmivra' href='http://a.b/?q=1'>http://a.b/?q=1</a>;x"},
        {"go https://www.x.org now", "go https://<a target='notmivra' href='http://www.x.org'>www.x.org</a> now"},
        {"mailto:bob@x.org", "<a href='mailto:bob@x.org'>bob@x.org</a>"},
        {"mailto:bob only", "mailto:bob only"},
        {"'http://q\"", "'<a target='notmivra' href='http://q'>http://q</a>&quot;"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lib_html_replace(c.text), c.html) << c.text;
    EXPECT_STREQ(lib_html_encode("www.example.com"), "www.example.com");
    EXPECT_STREQ(lib_html_replace2("a www.b"), "a&nbsp;<a target='notmivra' href='http://www.b'>www.b</a>");
    EXPECT_EQ(lib_get_link("ftp://x"), nullptr);
    const char* t = "http://x y";
    EXPECT_EQ(lib_get_link(t), t + 8);
    EXPECT_EQ(lib_get_mail_link("mailto:a b@c"), nullptr);
}

TEST(LibEncode, SmileysFromTheDataFolder) {
    ktest::TempDir dir;
    ini_set_by_name("path", dir.path().c_str());
    // In each group the first line is the replacement and the following ones are its faces, up to
    // a blank line. Lines starting with # are skipped without ending the group, a line holding
    // just a space counts as blank, and both CR LF and LF are accepted. The last group has no face
    // and adds nothing, which leaves three entries.
    ktest::write_file(dir.file("smileys.txt"),
                      "# faces\r\n<img src=\"smile.gif\">\r\n:-)\r\n# still the same group\r\n:)\r\n\r\n"
                      "<img src=\"wink.gif\">\n;-)\n \n<b>orphan</b>\n");
    lib_smiley_init();
    ASSERT_EQ(lib_smiley_count(), 3);
    EXPECT_STREQ(lib_smiley_from(0), ":-)");
    EXPECT_STREQ(lib_smiley_to(1), "<img src=\"smile.gif\">");
    EXPECT_STREQ(lib_smiley_from(2), ";-)");
    EXPECT_STREQ(lib_smiley_to(2), "<img src=\"wink.gif\">");

    // The replacement markup goes in as it stands, while the < of the text around it is escaped.
    EXPECT_STREQ(lib_html_replace(":-) a<b ;-)"), "<img src=\"smile.gif\"> a&lt;b <img src=\"wink.gif\">");
    EXPECT_STREQ(lib_html_encode(":-)"), ":-)");
    EXPECT_STREQ(lib_smiley_replace("x :) y"), "x <img src=\"smile.gif\"> y");
    // The user check turns off faces but not links; passing null removes the check again.
    lib_set_smiley_user_check(no_smileys_for_user);
    EXPECT_STREQ(lib_html_replace(":-) www.a"), ":-) <a target='notmivra' href='http://www.a'>www.a</a>");
    lib_set_smiley_user_check(nullptr);
    {
        SmileySwitch off("false");
        EXPECT_STREQ(lib_html_replace(":-) www.a"), ":-) <a target='notmivra' href='http://www.a'>www.a</a>");
        const char* text = ":)";
        // Compares pointers, not text: with the switch off the input itself comes back.
        EXPECT_EQ(lib_smiley_replace(text), text);
    }

    // Long text through the smiley list.
    std::string many;
    for (int i = 0; i < 2000; i++) many += ":)";
    std::string out = lib_smiley_replace(many.c_str());
    EXPECT_EQ(count_of(out, "smile.gif"), 2000);

    lib_smiley_free();
    // The list is full at 100 entries, so s0 to s99 go in and the 101st, s100, is dropped.
    for (int i = 0; i < 101; i++) lib_smiley_add(("s" + std::to_string(i)).c_str(), "r");
    EXPECT_EQ(lib_smiley_count(), 100);
    EXPECT_STREQ(lib_smiley_from(99), "s99");

    ktest::TempDir empty;
    ini_set_by_name("path", empty.path().c_str());
    // A folder without smileys.txt leaves an empty list: loading drops the 100 entries added
    // above.
    lib_smiley_init();
    EXPECT_EQ(lib_smiley_count(), 0);
    ini_set_by_name("path", "");
}

TEST(LibEncode, LengthsCutWholeCharacters) {
    const char* text = "abcdefghijklmnopqrst"; // 20 bytes
    // The limit includes the three dots, which leaves 7 bytes of text. In the next case the
    // two-byte character would cover bytes 7 and 8, so it goes as a whole and the result is 9
    // bytes long; one position earlier it just fits.
    EXPECT_STREQ(lib_to_len(text, 10), "abcdefg...");
    EXPECT_STREQ(lib_to_len("abcdef\xc3\xa9zzzzzzzzzzzz", 10), "abcdef...");
    EXPECT_STREQ(lib_to_len("abcde\xc3\xa9zzzzzzzzzzzz", 10), "abcde\xc3\xa9...");
    // Pointer comparisons: text that fits comes back as it is. So does text with a limit of 3,
    // where the dots would leave no room, which means the result can be longer than the limit.
    EXPECT_EQ(lib_to_len(text, 20), text);
    EXPECT_EQ(lib_to_len(text, 3), text);
    EXPECT_EQ(lib_truncate("hello", 10), std::string("hello"));
    EXPECT_STREQ(lib_truncate("hello world", 5), "hello");
    EXPECT_STREQ(lib_truncate("ab\xc3\xa9", 3), "ab");

    // n counts bytes without the terminator, so bf must have n + 1. A character that does not fit
    // whole is left out along with all that follows it.
    const struct {
        const char* src;
        int n;
        const char* out;
    } wide[] = {
        {"abc", 10, "abc"},          {"ab\xc3\xa9", 4, "ab\xc3\xa9"}, {"ab\xc3\xa9", 3, "ab"},
        {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"}, {"a\x7f\x7f" "b", 2, "a\x7f"},  {"abc", 0, ""},
        // three- and four-byte characters are never split
        {"\xe4\xb8\xad\xe4\xb8\xad", 2, ""}, {"\xe4\xb8\xad\xe4\xb8\xad", 5, "\xe4\xb8\xad"},
        {"a\xf0\x9f\x98\x80", 4, "a"},      {"a\xf0\x9f\x98\x80", 5, "a\xf0\x9f\x98\x80"},
    };
    for (const auto& c : wide) {
        char bf[32];
        EXPECT_STREQ(ncpy_wide(bf, c.src, c.n), c.out) << c.src << " " << c.n;
    }
    std::string s = "abcdefghij";
    // Shortens in place by writing the dots and a terminator into the buffer; the std::string
    // still reports its old size, hence the comparison through c_str.
    lib_make_length(s.data(), 6);
    EXPECT_STREQ(s.c_str(), "abc...");
    s = "abcdefghij";
    lib_make_length(s.data(), 2);
    EXPECT_STREQ(s.c_str(), "abcdefghij");
    s = "ab\xe4\xb8\xad\xe4\xb8\xad"; // the cut would split the first character
    lib_make_length(s.data(), 7);
    EXPECT_STREQ(s.c_str(), "ab...");
    char br[32];
    EXPECT_STREQ(lib_lf_to_br("a\r\nb\n", br, sizeof br), "a<br>b<br>");
    // The size includes the terminator: "a<br>" needs 6 bytes and has 4. Output stops there, so
    // the b behind the break is not written either.
    EXPECT_STREQ(lib_lf_to_br("a\nb", br, 4), "a"); // "<br>" does not fit whole
}

TEST(LibEncode, SplittingIntoLines) {
    char* lines[20];
    // Without a space to break at, a line is cut hard at the width: 25 characters give 10, 10 and
    // 5.
    EXPECT_EQ(take(lines, lib_split_to_lines(std::string(25, 'x').c_str(), lines, 20, 10)),
              (std::vector<std::string>{std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}));
    // A break replaces the space it falls on: "the quick" has 9 characters, and adding brown would
    // make 15. Empty lines vanish in the case after this, while double spaces within a line stay.
    EXPECT_EQ(take(lines, lib_split_to_lines("the quick brown fox jumps", lines, 20, 10)),
              (std::vector<std::string>{"the quick", "brown fox", "jumps"}));
    EXPECT_EQ(take(lines, lib_split_to_lines("a\r\n\r\nb  c", lines, 20, 10)),
              (std::vector<std::string>{"a", "b  c"}));
    EXPECT_EQ(lib_list_free(lines, lib_split_to_lines("1\n2\n3\n4\n5\n6\n7", lines, 5, 10)), 1);
    // Seven lines into five slots: the count returned is the number of entries filled, and so also
    // the number to free.
    EXPECT_EQ(lib_split_to_lines("1\n2\n3\n4\n5\n6\n7", lines, 5, 10), 5);
    lib_list_free(lines, 5);

    // With keep set, separators stay attached to the word before them, and leading ones form their
    // own piece. Without it they become pieces of their own, so joining the pieces gives back the
    // text either way.
    const struct {
        const char* text;
        int longest, keep;
        std::vector<std::string> words;
    } splits[] = {
        {"  ab cd  e", 100, 1, {"  ", "ab ", "cd  ", "e"}},
        {"  ab cd  e", 100, 0, {"  ", "ab", " ", "cd", "  ", "e"}},
        {"abcde", 2, 1, {"ab", "cd", "e"}},
        {"", 10, 1, {}},
    };
    for (const auto& c : splits) {
        char* words[20];
        EXPECT_EQ(take(words, lib_word_split(c.text, " ", words, 20, c.longest, c.keep)), c.words) << c.text;
    }
    // Counts the line up to its break, minus leading characters from the given set. The last
    // argument limits how many of those are skipped: all 4 of 9 characters leave 5, but a limit of
    // 2 leaves 7.
    EXPECT_EQ(lib_line_len("> > hello\r\n", "> ", 10), 5);
    EXPECT_EQ(lib_line_len("> > hello", "> ", 2), 7);
    // A lone CR ends a line too; otherwise "cdef" and "g" would count as one line of 6.
    EXPECT_EQ(lib_max_line_len("ab\r\ncdef\rg"), 4);

    const struct {
        const char* text;
        int lines;
    } counts[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}};
    // A final newline closes its line without opening another, so "a" and "a\n" both count 1.
    for (const auto& c : counts) EXPECT_EQ(lib_count_lines(c.text), c.lines) << c.text;
}

TEST(LibEncode, MailWrapping) {
    // A line of 85 characters passes unchanged, although lines that do get wrapped end up with at
    // most 80.
    std::string short_lines = std::string(85, 'a') + "\r\n> quoted\r\n";
    char* same = lib_wrap_message(short_lines.c_str());
    EXPECT_EQ(same, short_lines);
    d_free(same);

    std::string words;
    while (words.size() < 200) words += "word" + std::to_string(words.size() % 7) + " ";
    std::string text = "Hello\r\n" + words + "\r\nBye\r\n";
    char* wrapped = lib_wrap_message(text.c_str());
    std::string out = wrapped;
    d_free(wrapped);
    EXPECT_EQ(out.substr(0, 7), "Hello\r\n");
    std::string joined;
    size_t start = 0;
    int long_lines = 0;
    // Walks from one CR LF to the next. At the end start lies just behind the last one found, so
    // it equals the size only if nothing follows the final break.
    for (size_t e; (e = out.find("\r\n", start)) != std::string::npos; start = e + 2) {
        std::string line = out.substr(start, e - start);
        EXPECT_LE(line.size(), 80u) << line;
        if (line.size() > 60) long_lines++;
        joined += line;
    }
    EXPECT_EQ(start, out.size()); // every line ends with CR LF
    EXPECT_GE(long_lines, 2);
    // The breaks are added after the spaces, not in their place: gluing the lines together gives
    // back the words with each space intact.
    EXPECT_EQ(joined, "Hello" + words + "Bye");

    // The final newline does not produce a further line with a bare prefix.
    char* quoted = lib_quote_message("> ", "a\nb\n");
    EXPECT_STREQ(quoted, "> a\n> b\n");
    d_free(quoted);
}

TEST(LibEncode, NamesAndContentTypes) {
    EXPECT_STREQ(lib_tidy_attach_name("../a?b\\c/d.txt"), ".._a_b_c_d.txt");
    // The last extension decides, in any letter case, so photo.jpg.exe is no image. It has to
    // match whole (json is not js), a dot before a slash does not count, and an unknown, empty or
    // missing extension gives the octet-stream type.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"photo.jpg.exe", "application/octet-stream"},
        {"notes.gif.txt", "text/plain"},
        {"x.htm.txt", "text/plain"},
        {"x.txt.htm", "text/html"},
        {"page.HTML", "text/html"},
        {"pic.JPEG", "image/JPEG"},
        {"pic.gif", "image/GIF"},
        {"pic.bmp", "image/x-xbitmap"},
        {"main.c", "text/plain"},
        {"main.h", "text/plain"},
        {"main.cpp", "text/plain"},
        {"unit.pas", "text/plain"},
        {"kestrum.ini", "text/plain"},
        {"app.conf", "text/plain"},
        {"error.log", "text/plain"},
        {"a.js", "text/javascript"},
        {"menu.JS", "text/javascript"},
        {"s.css", "text/css"},
        {"theme.min.css", "text/css"},
        {"logo.png", "image/png"},
        {"logo.PNG", "image/png"},
        {"icon.svg", "image/svg+xml"},
        {"favicon.ico", "image/x-icon"},
        {"s.css.txt", "text/plain"},
        {"s.txt.css", "text/css"},
        {"a.json", "application/octet-stream"},
        {"archive.zip", "application/x-zip-compressed"},
        {"clip.mpg", "video/mpeg"},
        {"clip.mpeg", "video/mpeg"},
        {"ding.wav", "audio/x-wav"},
        {"sheet.xls", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"dir.txt/file", "application/octet-stream"},
        {"x.txt.", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lib_content_type(c.name), c.type) << c.name;
}
