/*
 * Checks the decoders of stored lines and mail text, mostly by tables of an input and the exact
 * output expected, including what broken input gives. Many of the functions write into a buffer of
 * the caller or change their text in place, so three small helpers turn such calls into
 * std::string values that can be compared. The splitters remember their position between calls:
 * within a test the order of those calls is part of what is checked, and a new scan starts by
 * passing a text instead of null. The other cases do not depend on each other.
 */
#include "decode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Encodes into a buffer of the given size and returns a copy up to the terminator. The buffer is
// gone after the return, so the pointer must not be kept in place of the copy. The small sizes
// used further down test the bound.
std::string encoded(const std::string& text, int size = 5000) {
    std::vector<char> bf(static_cast<size_t>(size));
    lib_line_encode(text.data(), static_cast<int>(text.size()), bf.data(), size);
    return bf.data();
}

// Takes its text by value because decoding happens in place and would otherwise change the case
// being tested.
std::string decoded(std::string text) {
    // Gives the text a terminator of its own inside the string. The length passed on leaves it
    // out, but a backslash in the last place makes the decoder read it.
    text.push_back(0);
    lib_line_decode(text.data(), static_cast<int>(text.size()) - 1);
    // Decoding shortens the text and the string does not know: "a\cb" has four bytes and becomes
    // "a:b", three. Going through c_str() ends the result at the terminator the decoder wrote.
    return text.c_str();
}

// Collects what strtok_alt2 gives until it returns null. The scan writes terminators into the text
// and keeps a pointer into it, so it works on a copy that lives as long as the loop.
std::vector<std::string> fields(const char* text, char sep) {
    std::string copy = text;
    std::vector<std::string> out;
    for (char* f = strtok_alt2(copy.data(), sep); f; f = strtok_alt2(nullptr, sep)) out.push_back(f);
    return out;
}

} // namespace

// Colon, bar, backslash, CR and LF each become a backslash and one more character, so a value can
// stand as one field of a line split at ':' or '|'. Bytes above 127 pass unchanged.
TEST(LineEscapes, EncodeAndRoundTrip) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"a:b|c\\d\ne\rf", "a\\cb\\bc\\\\d\\ne\\rf"},
        {"plain text", "plain text"},
        {"", ""},
        {"::", "\\c\\c"},
        {"\xe9\xff", "\xe9\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.text), c.escaped) << c.text;
        // The property the splitters rely on, asked of each case apart from its exact text: no
        // separator or line end is left in an encoded value.
        EXPECT_EQ(encoded(c.text).find_first_of("\r\n:|"), std::string::npos);
        EXPECT_EQ(decoded(encoded(c.text)), std::string(c.text.c_str())) << c.text;
    }
    // A length of -1 means up to the terminator, and a null text then gives an empty result. A
    // length of 1 stops after the "a" of "a|b", before the bar is seen.
    char bf[16];
    EXPECT_STREQ(lib_line_encode(nullptr, -1, bf, sizeof bf), "");
    EXPECT_STREQ(lib_line_encode("a|b", -1, bf, sizeof bf), "a\\bb");
    EXPECT_STREQ(lib_line_encode("a|b", 1, bf, sizeof bf), "a");
}

// With size 10 a further character is taken while fewer than 10 - 3 = 7 are written, whether it
// needs one place or two. Colons fill 2, 4, 6, then 8 places and stop. Plain letters stop at 7,
// although an eighth would have fitted.
TEST(LineEscapes, BoundedOutputNeverSplitsAPair) {
    char bf[10];
    // The filling makes an untouched byte recognisable, so a write beyond the terminator would
    // show.
    memset(bf, 'Z', sizeof bf);
    lib_line_encode("::::::::::", -1, bf, sizeof bf);
    EXPECT_STREQ(bf, "\\c\\c\\c\\c");
    EXPECT_EQ(bf[9], 'Z'); // nothing written past the terminator at 8
    EXPECT_EQ(encoded("abcdefghijkl", 10), "abcdefg");
    EXPECT_EQ(encoded("abcdef:", 10), "abcdef\\c");
    EXPECT_EQ(encoded("abcdefg:", 10), "abcdefg"); // 7 written: no room for a pair
    // Size 1 has room for the terminator alone.
    EXPECT_EQ(encoded("abc", 1), "");
}

TEST(LineEscapes, Decode) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"\\x", "\\"},          // unknown escape: one backslash, letter lost
        {"a\\\\b", "a\\b"},     // doubled backslash: one backslash
        {"\\n\\r\\c\\b", "\n\r:|"},
        {"end\\", "end\\"},     // a backslash last reads the terminator
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.plain) << c.text;
    char part[] = "a\\cb\\cc";
    // The four bytes are a, backslash, c and b. They decode to three, the terminator goes behind
    // them, and the second escape is neither decoded nor part of the result.
    lib_line_decode(part, 4); // only the first four bytes
    EXPECT_STREQ(part, "a:b");
}

// Two separators side by side enclose an empty field, which is returned, so later fields keep
// their number. Nothing is returned for the end of the text right after a separator: "a|||" gives
// three fields, not four, and an empty text gives none.
TEST(Splitters, EmptyFieldsKeptLastOneNot) {
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"a||b", {"a", "", "b"}},
        {"a|", {"a"}},
        {"|a", {"", "a"}},
        {"", {}},
        {"abc", {"abc"}},
        {"a|||", {"a", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(fields(c.text, '|'), c.parts) << c.text;
    // This goes on from the last call of fields, whose copy no longer exists. The answer must come
    // from the remembered end, not from a look into that text.
    EXPECT_EQ(strtok_alt2(nullptr, '|'), nullptr); // the finished scan stays finished
}

// strtok_alt takes a set of separators and strtok_alt2 a single one, each with a position of its
// own. The texts are arrays because the scans write into them.
TEST(Splitters, SetsPositionsAndDecoding) {
    char a[] = "x:y|z";
    char b[] = "1|2";
    EXPECT_STREQ(strtok_alt(a, ":|"), "x");
    // Started in the middle of the scan of a. With a shared position the next strtok_alt would go
    // on in b and give "2" instead of "y".
    EXPECT_STREQ(strtok_alt2(b, '|'), "1"); // its own position
    EXPECT_STREQ(strtok_alt(nullptr, ":|"), "y");
    EXPECT_STREQ(strtok_alt(nullptr, ":|"), "z");
    EXPECT_EQ(strtok_alt(nullptr, ":|"), nullptr);
    EXPECT_STREQ(strtok_alt2(nullptr, '|'), "2");

    // The record is cut at the bare bars first and each field is decoded afterwards. The other way
    // round, the \b in the last field would become a bar and split "x|y" in two.
    char rec[] = "name\\cwith colon|two\\nlines||x\\by";
    EXPECT_STREQ(strtok_alt_and_decode(rec, '|'), "name:with colon");
    EXPECT_STREQ(strtok_alt_and_decode(nullptr, '|'), "two\nlines");
    EXPECT_STREQ(strtok_alt_and_decode(nullptr, '|'), "");
    EXPECT_STREQ(strtok_alt_and_decode(nullptr, '|'), "x|y");
    EXPECT_EQ(strtok_alt_and_decode(nullptr, '|'), nullptr);
}

// Narrower than the C library's isspace, which also takes \v and \f. Where char is signed, '\xa0'
// arrives as a negative number and still has to be answered with no.
TEST(Splitters, BlankCharacters) {
    for (int c : {' ', '\t', '\r', '\n'}) EXPECT_TRUE(lib_isspace(c)) << c;
    for (int c : {'\v', '\f', 'a', '\0', '\xa0'}) EXPECT_FALSE(lib_isspace(c)) << c;
}

// The address is taken from the angle brackets outside the quotes, so "<boss>" in a quoted name is
// not mistaken for it. Without a closed pair the text up to a blank is the address. Blanks between
// name and bracket are dropped.
TEST(MailAddress, Extraction) {
    const struct {
        const char* text;
        const char* address;
        const char* name;
        // Whether the whole text, not the extracted part, passes as an address: there must be an
        // '@' with a dot somewhere after it.
        int valid;
    } cases[] = {
        {"\"Smith <boss>\" <js@example.com>", "js@example.com", "Smith <boss>", 1},
        {"js@example.com (John Smith)", "js@example.com", "js@example.com (John Smith)", 1},
        {"John Smith  <js@example.com>", "js@example.com", "John Smith", 1},
        {"nobody@localhost", "nobody@localhost", "nobody@localhost", 0},
        {"a.b@host", "a.b@host", "a.b@host", 0}, // the dot must follow the '@'
        {"<broken", "<broken", "", 0},
    };
    for (const auto& c : cases) {
        char bf[200];
        EXPECT_STREQ(lib_extract_email_bf(c.text, bf, sizeof bf), c.address) << c.text;
        EXPECT_STREQ(lib_extract_email_name_bf(c.text, bf, sizeof bf), c.name) << c.text;
        EXPECT_EQ(lib_is_email_address(c.text), c.valid) << c.text;
    }
    EXPECT_EQ(lib_is_email_address(nullptr), 0);
}

// The result is the number of bytes, or -1 for a line that is not base64. Whole groups of four
// give three bytes; a rest of two or three characters gives one or two, so "QUJDREU" is 3 + 2 = 5.
// A rest of one character is dropped whatever it is, which lets a single line end pass.
TEST(MailDecoders, Base64Lines) {
    const struct {
        const char* text;
        int count;
        std::string bytes;
    } cases[] = {
        {"QQ==", 1, "A"},
        {"QUI=", 2, "AB"},
        {"QUJD", 3, "ABC"},
        {"Q2Fm6SBhdSBsYWl0", 12, "Caf\xe9 au lait"},
        {"QUJD\r", 3, "ABC"},    // one stray last character is ignored
        {"QUJD\n", 3, "ABC"},
        {"QUJDRA", 4, "ABCD"},   // a short last group reads as if padded
        {"QUJDREU", 5, "ABCDE"},
        {"", 0, ""},
        {"Q", 0, ""},
        {"QU JD", -1, ""},       // a blank is no base64 character
        {"QUJD\r\n", -1, ""},    // two line-end characters are not one stray one
        {"QU*D", -1, ""},
        {"====", -1, ""},
    };
    for (const auto& c : cases) {
        char out[64];
        int n = decode_base64(c.text, out);
        EXPECT_EQ(n, c.count) << c.text;
        // For -1 the cast to size_t would ask for a string of enormous length, so the bytes are
        // compared just when there are some.
        if (n > 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << c.text;
        }
    }
}

// The first character is the number of bytes plus 32: '#' is 35 and means 3, 'M' is 77 and means
// 45. Every four characters after it carry three bytes, six bits each. A line too short for its
// count gives -1 instead of the part that is there.
TEST(MailDecoders, UuencodedLines) {
    // The bytes 0 to 44, a full line of 45. The zero in front shows that the decoder goes by the
    // count and not by a terminator.
    std::string all(45, 0);
    for (int i = 0; i < 45; i++) all[static_cast<size_t>(i)] = static_cast<char>(i);
    const struct {
        const char* line;
        int count;
        std::string bytes;
    } cases[] = {
        {"#0V%T", 3, "Cat"},
        {"-2&5L;&\\L('=O<FQD(0  ", 13, "Hello, world!"},
        {"# /\\0", 3, std::string("\x00\xff\x10", 3)},
        {"M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL", 45, all},
        {"`", 0, ""},      // a backquote counts 0
        {" ", 0, ""},
        {"#0V", -1, ""},   // the line ends before the third byte
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        char out[64];
        int n = decode_uu(c.line, out);
        EXPECT_EQ(n, c.count) << c.line;
        if (n > 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << c.line;
        }
    }
}

// A character that is no hex digit counts as 0 and is not reported, so "zz" cannot be told from
// "00". hex_char puts two digits together, 3 * 16 + 13 = 61 for "3D", and "e9" comes back as 233,
// not as a negative number.
TEST(MailDecoders, HexDigits) {
    EXPECT_EQ(hex_digit('0'), 0);
    EXPECT_EQ(hex_digit('9'), 9);
    EXPECT_EQ(hex_digit('a'), 10);
    EXPECT_EQ(hex_digit('F'), 15);
    EXPECT_EQ(hex_digit('g'), 0);
    EXPECT_EQ(hex_char("3D"), 0x3d);
    EXPECT_EQ(hex_char("e9"), 0xe9);
    EXPECT_EQ(hex_char("zz"), 0);
}

// Decodes one line given without its line end and adds CR LF, unless a last '=' joins it to the
// next line. An underscore becomes a blank, as in encoded words. The count returned is needed
// because "=ZZ" leaves a zero byte within the text.
TEST(MailDecoders, QuotedPrintable) {
    const struct {
        const char* text;
        std::string out;
    } cases[] = {
        {"caf=E9 cr=E8me", "caf\xe9 cr\xe8me\r\n"},
        {"soft break=", "soft break"},          // a final '=' adds no line end
        {"a=3D1_b", "a=1 b\r\n"},
        {"short=4", "short4"},                  // '=' with one character: soft break, the rest copied
        {"bad=ZZend", std::string("bad\0end\r\n", 9)}, // non-hex counts as 0
        {"", "\r\n"},
    };
    for (const auto& c : cases) {
        char out[100];
        int n = decode_quoted_printable(c.text, out, sizeof out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.text;
    }
    // Output stops at size - 5 bytes and still has room for the CR LF.
    char out[10];
    memset(out, 'Z', sizeof out);
    // Here 10 - 5 = 5 characters are kept, and with CR LF n is 7.
    int n = decode_quoted_printable("abcdefghij", out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "abcde\r\n");
}

// One encoded word, whatever its character set, comes out as UTF-8.
TEST(MailDecoders, EncodedWords) {
    // The input has to be one encoded word from start to end. If its ending, its encoding letter
    // or its character set is not usable, or if text follows it, the input comes back unchanged.
    // Text around words is the business of mail_header_decode, tested below.
    const struct {
        const char* word;
        const char* out;
    } cases[] = {
        {"=?iso-8859-1?Q?caf=E9_cr=E8me?=", "caf\xc3\xa9 cr\xc3\xa8me"},
        {"=?ISO-8859-1?q?Hello?=", "Hello"},
        {"=?iso-8859-15?B?Q2Fm6SBhdSBsYWl0?=", "Caf\xc3\xa9 au lait"},
        {"=?iso-8859-15?Q?=A4?=", "\xe2\x82\xac"},              // the euro sign has its own place there
        {"=?windows-1252?Q?=80_=96?=", "\xe2\x82\xac \xe2\x80\x93"},
        {"=?iso-8859-1?Q?=80?=", "\xe2\x82\xac"},               // read as Windows-1252, as mail programs mean it
        {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"=?gb2312?B?xOO6ww==?=", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"=?shift_jis?B?k/qWe4zq?=", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"=?utf-8*en?Q?caf=C3=A9?=", "caf\xc3\xa9"},             // a language suffix
        {"=?iso-8859-1?b?QUJD?=", "ABC"},
        {"=?iso-8859-1?B?***?=", ""},                             // nothing of base64 in it
        {"=?iso-8859-1?Q?" "?=", ""},                             // empty text
        {"=?x-no-such-set?Q?abc?=", "=?x-no-such-set?Q?abc?="},   // an unknown set stays as it is
        {"=?iso-8859-1?Q?one=0D=0AX-Kestrum-Count:_0?=", "one"},  // no header line of its own
        {"=?iso-8859-1?X?abc?=", "=?iso-8859-1?X?abc?="},
        {"=?iso-8859-1?Q?unterminated", "=?iso-8859-1?Q?unterminated"},
        {"=?iso-8859-1?Q?abc?= trailing", "=?iso-8859-1?Q?abc?= trailing"},
        {"=?iso-8859-1?Q", "=?iso-8859-1?Q"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[200];
        EXPECT_STREQ(decode_iso(c.word, out), c.out) << c.word;
    }
}

// UTF-8 words stay UTF-8; a byte that begins no character is read as
// Windows-1252, never replaced.
TEST(MailDecoders, Utf8EncodedWords) {
    // Bytes that form no valid UTF-8 are converted one at a time. The surrogate ED A0 80 comes out
    // as three characters: U+00ED, U+00A0 and, for 80, the euro sign.
    const struct {
        const char* word;
        const char* out;
    } cases[] = {
        {"=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"=?UTF-8?B?R3LDvMOfZQ==?=", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"=?UTF-8?B?MTAg4oKsIGFuZCDwn5iA?=", "10 \xe2\x82\xac and \xf0\x9f\x98\x80"},
        {"=?UTF8?Q?abc?=", "abc"},
        {"=?UTF-8?Q?a=C3?=", "a\xc3\x83"},                                 // a sequence cut short
        {"=?UTF-8?Q?=C3=28x?=", "\xc3\x83(x"},                              // a lead byte without its follower
        {"=?UTF-8?Q?=C0=AF?=", "\xc3\x80\xc2\xaf"},                         // an overlong form
        {"=?UTF-8?Q?=ED=A0=80?=", "\xc3\xad\xc2\xa0\xe2\x82\xac"},          // a surrogate
        {"=?UTF-8?B?bGluZQpYLUtlc3RydW0tQ291bnQ6IDA=?=", "line"},           // a line break cuts it
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
    };
    for (const auto& c : cases) {
        char out[200];
        EXPECT_STREQ(decode_iso(c.word, out), c.out) << c.word;
    }
    // A long word: at most 199 bytes, cut between characters.
    std::string word = "=?UTF-8?Q?";
    // 120 characters of two bytes are 240, more than the buffer takes. Of the 199 places before
    // the terminator 99 characters use 198, and the last place stays free because half a character
    // would be broken UTF-8.
    for (int i = 0; i < 120; i++) word += "=C3=A9";
    word += "?=";
    char out[200];
    std::string want;
    for (int i = 0; i < 99; i++) want += "\xc3\xa9";
    EXPECT_EQ(std::string(decode_iso(word.c_str(), out)), want);
}

// Whole header values: words with text around them, words split inside a
// character, names that need quoting as addresses.
TEST(MailDecoders, HeaderValues) {
    // Blanks between two encoded words disappear, blanks next to plain text stay. The split emoji
    // has F0 9F 99 in one word and 82 in the next, so the bytes must be joined before they are
    // checked as UTF-8. A decoded line break becomes a blank here, where decode_iso cuts the text
    // at it.
    const struct {
        const char* value;
        // With 1 the value is an address: a decoded name with a comma or a quote is put in quotes,
        // and quotes inside it get a backslash. Otherwise "Müller, Jürgen" would read as two
        // addresses.
        int address;
        const char* out;
    } cases[] = {
        {"Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus K=?x?", 0, "Re: Gr\xc3\xbc\xc3\x9f" "e aus K=?x?"},
        {"=?UTF-8?Q?caf=C3=A9?= au =?ISO-8859-1?Q?cr=E8me?=!", 0, "caf\xc3\xa9 au cr\xc3\xa8me!"},
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=\t =?UTF-8?Q?c?=", 0, "abc"},         // blanks between words go
        {"=?UTF-8?B?8J+Z?= =?UTF-8?B?giBlbW9qaQ==?=", 0, "\xf0\x9f\x99\x82 emoji"}, // a character split
        {"=?UTF-8?Q?a?= plain =?UTF-8?Q?b?=", 0, "a plain b"},
        {"Re:=?UTF-8?Q?x?=", 0, "Re:x"},
        {"Gr\xfc\xdf" "e", 0, "Gr\xc3\xbc\xc3\x9f" "e"},                      // 8-bit text of no set
        {"Gr\xc3\xbc\xc3\x9f" "e", 0, "Gr\xc3\xbc\xc3\x9f" "e"},
        {"=?UTF-8?Q?a=0Ab?=", 0, "a b"},
        {"=?x-none?Q?abc?= d", 0, "=?x-none?Q?abc?= d"},
        {"=?ISO-8859-1?Q?J=FCrgen_M=FCller?= <jm@example.test>", 1, "J\xc3\xbcrgen M\xc3\xbcller <jm@example.test>"},
        {"=?utf-8?b?0JDQu9C40YHQsA==?= <a@example.test>", 1, "\xd0\x90\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0 <a@example.test>"},
        {"=?ISO-8859-1?Q?M=FCller=2C_J=FCrgen?= <jm@example.test>", 1,
         "\"M\xc3\xbcller, J\xc3\xbcrgen\" <jm@example.test>"},
        {"=?UTF-8?Q?say_=22hi=22?= <x@example.test>", 1, "\"say \\\"hi\\\"\" <x@example.test>"},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mail_header_decode(c.value, c.address), c.out) << c.value;
}

TEST(MailDecoders, Charsets) {
    std::string out;
    const struct {
        const char* charset;
        std::string in;
        // Null means that the input is expected back as it is. It serves the case with a zero byte
        // inside, which a plain C string could not hold.
        const char* out;
    } cases[] = {
        {"utf-8", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c"},
        {"\"ISO-8859-1\"", "caf\xe9", "caf\xc3\xa9"},
        {"windows-1252", "\x93q\x94 \x85", "\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6"},
        {"windows-1252", "\x81\x8d", "\xc2\x81\xc2\x8d"},                  // its empty places stay C1 controls
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"windows-1251", "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {"gbk", "\xc4\xe3\xba\xc3", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"shift_jis", "\x93\xfa", "\xe6\x97\xa5"},
        {"shift_jis", "a\x93", "a\xe2\x80\x9c"},                            // a character cut short at the end
        {"us-ascii", "caf\xc3\xa9", "caf\xc3\xa9"},                         // mislabelled UTF-8 is kept
        {"", "caf\xe9", "caf\xc3\xa9"},
        {"utf-8", std::string("a\0b", 3), nullptr},
    };
    for (const auto& c : cases) {
        // An ASSERT, because out is shared by the cases and after a failed conversion its content
        // would say nothing about this one.
        ASSERT_EQ(charset_to_utf8(c.charset, c.in.data(), c.in.size(), &out), 1) << c.charset;
        if (c.out) EXPECT_EQ(out, c.out) << c.charset << " " << c.in;
        else EXPECT_EQ(out, c.in);
    }
    // Whatever a set iconv takes gives, what comes out is UTF-8.
    for (const char* set : {"UTF%8", "ucs-4", "utf-16", "utf-7"}) {
        // Fifteen bytes that are awkward in several sets: a UTF-8 form past U+10FFFF, FF FE, a
        // lone surrogate as two bytes, and "+2D3-", which is the lone surrogate D83D in UTF-7. The
        // length is given because of the zeros.
        const std::string bytes("\xf4\x90\x80\x80\xff\xfe\x00\x00\xd8\x00+2D3-", 15);
        // Which of these names are known is left to iconv, so a refusal is fine. If there is a
        // result, it must be valid.
        if (charset_to_utf8(set, bytes.data(), bytes.size(), &out)) {
            EXPECT_TRUE(utf8_valid(out.data(), out.size())) << set;
        }
    }
    // An unknown set gives 0 and an empty out, so text from an earlier call cannot be taken for
    // the result.
    EXPECT_EQ(charset_to_utf8("x-no-such-set", "abc", 3, &out), 0);
    EXPECT_EQ(out, "");
}

// Valid text comes back byte for byte. In other text each byte that belongs to no character is
// read as Windows-1252: F4 90 80 80 becomes U+00F4, U+0090 and two euro signs.
TEST(MailDecoders, Utf8Repair) {
    const struct {
        std::string in;
        bool valid;
        const char* out;
    } cases[] = {
        {"plain", true, "plain"},
        {"\xf0\x9f\x99\x82 \xd0\x9f", true, "\xf0\x9f\x99\x82 \xd0\x9f"},
        {"Gr\xfc\xdf" "e", false, "Gr\xc3\xbc\xc3\x9f" "e"},
        {"caf\xc3", false, "caf\xc3\x83"},
        {"\xf4\x90\x80\x80", false, "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"}, // past U+10FFFF
        {"\xef\xbf\xbd", true, "\xef\xbf\xbd"},                                 // a stored U+FFFD stays what it is
        {"", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_valid(c.in.data(), c.in.size()) != 0, c.valid) << c.in;
        EXPECT_EQ(utf8_repair(c.in.data(), c.in.size()), c.out) << c.in;
    }
}

// Characters counted and cuts made whole: "é" is two bytes, "中" three, "🙂" four.
TEST(MailDecoders, Utf8CharactersAndWholeCuts) {
    // The limit counts bytes without the terminator, so out needs one more. At 5 the six bytes of
    // two Chinese characters are cut to 3, because the second would end at 6; at 2 nothing fits.
    // The number of characters is that of the whole input, not of the cut.
    const struct {
        const char* in;
        int bytes;
        size_t chars;
        const char* cut;
    } cases[] = {
        {"abc", 2, 3, "ab"},
        {"a\xc3\xa9", 2, 2, "a"},
        {"a\xc3\xa9", 3, 2, "a\xc3\xa9"},
        {"\xe4\xb8\xad\xe6\x96\x87", 5, 2, "\xe4\xb8\xad"},
        {"\xe4\xb8\xad\xe6\x96\x87", 4, 2, "\xe4\xb8\xad"},
        {"\xe4\xb8\xad\xe6\x96\x87", 2, 2, ""},
        {"x\xf0\x9f\x99\x82", 4, 2, "x"},
        {"x\xf0\x9f\x99\x82", 5, 2, "x\xf0\x9f\x99\x82"},
        {"\xc3\xa9", 0, 1, ""},
        {"", 5, 0, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        // Filled so that a missing terminator would show as extra letters in the comparison.
        memset(out, 'z', sizeof out);
        EXPECT_EQ(utf8_chars(c.in), c.chars) << c.in;
        EXPECT_STREQ(ncpy_utf8(out, c.in, c.bytes), c.cut) << c.in << " at " << c.bytes;
    }
    EXPECT_EQ(utf8_chars(nullptr), 0u);
}

// The name is found in any case and with blanks or a folded line around it, but just as a whole:
// xcharset must not answer for charset. Quotes and the backslashes within them are removed. A
// missing parameter and an empty one both give "", so a caller cannot tell them apart.
TEST(MailDecoders, MimeParameters) {
    EXPECT_EQ(mime_param("text/plain; charset=\"ISO-8859-1\"; format=flowed", "charset"), "ISO-8859-1");
    EXPECT_EQ(mime_param("text/plain;\r\n\tCHARSET=koi8-r", "charset"), "koi8-r");
    EXPECT_EQ(mime_param("text/plain; xcharset=a; charset = b", "charset"), "b");
    EXPECT_EQ(mime_param("text/plain; name=\"a \\\"b\\\"\"", "name"), "a \"b\"");
    EXPECT_EQ(mime_param("text/plain", "charset"), "");
    EXPECT_EQ(mime_param("text/plain; charset=", "charset"), "");
}

// These two get what follows the encoding letter of a word and stop at the next '?'. In "a=4?=42"
// the escape would need the '?' as its second digit, so "=4" is kept as plain text.
TEST(MailDecoders, EncodedWordParts) {
    char out[200];
    std::string many(300, 'x');
    EXPECT_EQ(strlen(decode_iso_q(many.c_str(), out)), 100u); // at most 100 bytes
    EXPECT_STREQ(decode_iso_q("a=4?=42", out), "a=4");          // no escape across the '?'
    EXPECT_STREQ(decode_iso_q("ab?cd", out), "ab");
    std::string b64;
    for (int i = 0; i < 60; i++) b64 += "QUJD";                  // 240 characters, 199 read
    // 199 characters are 49 groups of four, 147 bytes, and three characters more, which give 2
    // bytes: 149.
    EXPECT_EQ(strlen(decode_iso_b(b64.c_str(), out)), 149u); // 49 groups and a short one
    EXPECT_STREQ(decode_iso_b("", out), "");
    EXPECT_STREQ(decode_iso_b("QUJD?rest", out), "ABC");
}
