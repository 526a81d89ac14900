// Request arguments: URL encoding, the argument string in text and buffer
// form, and the multipart parts.
#include "core/args.h"

#include <gtest/gtest.h>

namespace {

using cl::Encode;

// Letters, digits, dot and underscore pass unchanged and a space becomes a plus. Other bytes
// become a percent sign and two capital hex digits, including the dash and the tilde, which many
// encoders leave alone. The row with a zero byte gives its length, as the literal would otherwise
// end after the a.
TEST(Encode, Table) {
    struct Row {
        std::string in, out;
    } rows[] = {
        {"u_send_message", "u_send_message"},
        {"a b&c=d", "a+b%26c%3Dd"},
        {"-", "%2D"},
        {"~", "%7E"},
        {"+", "%2B"},
        {"%", "%25"},
        {"*/:", "%2A%2F%3A"},
        {"\xE9", "%E9"},
        {"\xFF\x80", "%FF%80"},
        {"\n", "%0A"},
        {std::string("a\0b", 3), "a%00b"},
        {"AZaz09._", "AZaz09._"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Encode(r.in), r.out) << r.in;
}

// Each byte grows to three characters, so 40000 bytes give 120000; the tail is checked to show
// that the last escapes are whole.
TEST(Encode, LongValuesAreNeverCut) {
    std::string value(40000, '\xE9');
    std::string out = Encode(value);
    ASSERT_EQ(out.size(), 120000u);
    EXPECT_EQ(out.substr(out.size() - 6), "%E9%E9");
}

// Each call appends a pair with its own leading ampersand and leaves the earlier text alone.
TEST(AddArgs, Forms) {
    std::string args;
    cl::AddArgs(args, "cmd", "u_send_message");
    EXPECT_EQ(args, "&cmd=u_send_message");
    cl::AddArgs(args, "text", "a b&c=d");
    EXPECT_EQ(args, "&cmd=u_send_message&text=a+b%26c%3Dd");

    // Lambdas without captures convert to plain function pointers, so each row can pick another
    // overload. With one argument the name serves as its own value, the minus of -1 is encoded
    // like any dash, and 5000000000 checks a number too big for 32 bits.
    struct Row {
        void (*add)(std::string&);
        std::string out;
    } rows[] = {
        {[](std::string& a) { cl::AddArgs(a, "", ""); }, "&="},
        {[](std::string& a) { cl::AddArgs(a, "ok"); }, "&ok=ok"},
        {[](std::string& a) { cl::AddArgs(a, "n", -1); }, "&n=%2D1"},
        {[](std::string& a) { cl::AddArgs(a, "n", 42); }, "&n=42"},
        {[](std::string& a) { cl::AddArgs(a, "big", 5000000000LL); }, "&big=5000000000"},
        {[](std::string& a) { cl::AddArgs(a, "a=b", "c&d"); }, "&a%3Db=c%26d"},
    };
    for (const Row& r : rows) {
        std::string a;
        r.add(a);
        EXPECT_EQ(a, r.out);
    }
}

// The buffer starts at size 4, so 300 pairs force it to grow many times, and the result must still
// equal the text form.
TEST(AddArgs, BufferFormMatchesTextForm) {
    cl::DBuf* b = cl::dbuf_new_size(4);
    std::string text;
    for (int i = 0; i < 300; i++) {
        std::string name = "member" + std::to_string(i);
        std::string value = "1:" + std::to_string(i) + ":J\xF6rg M";
        cl::AddArgs(b, name, value);
        cl::AddArgs(text, name, value);
    }
    EXPECT_EQ(std::string(cl::dbuf_bf(b)), text);
    // Also compares the stored length, since reading the buffer as a C string would stop at the
    // first zero byte.
    EXPECT_EQ(b->len, static_cast<int>(text.size()));
    cl::dbuf_free(b);
}

// The value follows a blank line and is not URL encoded.
TEST(AddMimeArg, OnePartOfFourPieces) {
    cl::PartList parts;
    cl::AddMimeArg(parts, "text", "hi");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], "Content-Disposition: form-data; name=\"text\"\r\n\r\nhi\r\n");
}

TEST(AddMimeArg, FilePartNamesTheBaseNameAndKeepsTheBytes) {
    cl::PartList parts;
    // The length 7 is given because the content starts with a zero byte, which would otherwise
    // make the string empty.
    std::string content("\x00\xFF\r\n--x", 7);
    cl::AddMimeFileArg(parts, "file1", "/home/ann/My Photos/Photo.JPG", content);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], "Content-Disposition: form-data; name=\"file1\"; filename=\"Photo.JPG\"\r\n"
                        "Content-Type: image/JPEG\r\n\r\n" +
                            content + "\r\n");
}

TEST(AddMimeArg, QuotesAndLineEndsInNamesAreEscaped) {
    // A name must not end its quoted parameter or start a header line.
    cl::PartList parts;
    // Only the quote, the carriage return and the line feed are escaped; the colon and the space
    // stay as they are.
    cl::AddMimeArg(parts, "a\"b\r\nX-Evil: 1", "v");
    cl::AddMimeFileArg(parts, "f", "say \"hi\"\r\n.txt", "x");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "Content-Disposition: form-data; name=\"a%22b%0D%0AX-Evil: 1\"\r\n\r\nv\r\n");
    EXPECT_EQ(parts[1], "Content-Disposition: form-data; name=\"f\"; filename=\"say %22hi%22%0D%0A.txt\"\r\n"
                        "Content-Type: text/plain\r\n\r\nx\r\n");
}

// The same value is encoded in the pair but stays plain in the part, and what both already held is
// kept.
TEST(AddBothArgs, OneMorePartAndOneMorePair) {
    std::string args = "&cmd=u_send_message";
    cl::PartList parts{"earlier\r\n"};
    cl::AddBothArgs(args, parts, "to", "ann bob");
    EXPECT_EQ(args, "&cmd=u_send_message&to=ann+bob");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "Content-Disposition: form-data; name=\"to\"\r\n\r\nann bob\r\n");
}

TEST(ContentType, ByExtension) {
    EXPECT_STREQ(cl::ContentType("Photo.JPG").c_str(), "image/JPEG");
    EXPECT_EQ(cl::ContentType("notes"), "application/octet-stream");
    EXPECT_EQ(cl::ContentType("page.html"), "text/html");
    // Only the first 999 characters count.
    EXPECT_EQ(cl::ContentType(std::string(996, 'a') + ".gif"), "application/octet-stream");
    // With 995 letters the extension ends exactly at character 999; one letter more cuts it to
    // .gi, which is unknown.
    EXPECT_EQ(cl::ContentType(std::string(995, 'a') + ".gif"), "image/GIF");
}

} // namespace
