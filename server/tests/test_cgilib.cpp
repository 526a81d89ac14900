// Request values: query and form decoding, multipart uploads, finders,
// cookies, listings, and the text and link encoders.
#include "cgilib.h"

#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

using Values = std::map<std::string, std::string>;

// Gives each test an empty form list and query list and a temporary data root of its own with a
// work folder, which is where uploads land. The lists, the settings, the template hooks and the
// log are global to the process, so whatever a test changes in them has to be undone in TearDown,
// or the next test would start with it.
class Cgi : public ::testing::Test {
protected:
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("work").c_str(), 0700);
        form_and_query_clear();
    }
    void TearDown() override {
        // The lists are cleared while "path" still names this test's root, because clearing also
        // deletes the upload files and their names are built from that setting.
        form_and_query_clear();
        // Hooks must not outlive their test: the one in ListingsMaskSecretFields writes through a
        // static pointer to a vector local to that test.
        cgi_set_template_hooks(nullptr);
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    // The debug log of this test's data root, from here on.
    void debug_log_on() {
        // Changing the setting has no effect on the log by itself: it is applied with logging
        // switched off, and logging is then switched on again. Call this before the decoding whose
        // lines the test wants to read.
        ini_set_by_name("log_debug", "on 1MB 2 flush");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
    }
    std::string debug_log() {
        // Flushed first, so that lines still buffered are in the file when it is read.
        imsg_flush();
        return ktest::read_file(dir.path() + "/log/debug.log");
    }
    std::string work(const std::string& name) const { return dir.path() + "/work/" + name; }
    ktest::TempDir dir;
};

// Every form value; an upload file's value is replaced by "file:" and its bytes.
Values form_values() {
    // The "file:" mark keeps an upload apart from a text field that merely holds the same
    // characters. Since the result is a map, tests compare contents and not the order of the walk;
    // a name walked twice would show its last value.
    Values v;
    const char *n, *val;
    // Rewinds the walk. Without it a second call would go on from wherever the last walk stopped.
    form_get_pair_init();
    while (form_get_next_pair_fast(&n, &val))
        v[n] = attachment_valid(val) ? "file:" + ktest::read_file(val) : std::string(val);
    return v;
}

// The query list alone, without the fallback between body and query that the finders have.
Values query_values() {
    Values v;
    const char *n, *val;
    query_get_pair_init();
    while (query_get_next_pair_fast(&n, &val)) v[n] = val;
    return v;
}

// The body goes in with its own length and is not measured as a C string, so cases may hold zero
// bytes.
int decode_text(const std::string& body, const std::string& type = "application/x-www-form-urlencoded") {
    return form_decode(type.c_str(), body.data(), static_cast<int>(body.size()));
}

// The dashes here belong to the boundary itself; multipart() puts the two further ones of a
// delimiter in front of it.
const char* const BOUNDARY = "----b0undary";
const std::string MULTIPART = std::string("multipart/form-data; boundary=") + BOUNDARY;

// One part of a multipart body. file_name is used only when file is set. An empty type leaves out
// the Content-Type line, and the decoder then makes no "_type" value for the part.
struct Part {
    std::string name;
    std::string content;
    bool file = false;
    std::string file_name;
    std::string type;
};

// Each part ends in CR LF, which belongs to the delimiter that follows and not to the content.
// With closed false the last part has that line end but no delimiter after it, as in a body that
// was cut short.
std::string multipart(const std::vector<Part>& parts, bool closed = true) {
    std::string b;
    for (const Part& p : parts) {
        b += std::string("--") + BOUNDARY + "\r\n";
        b += "Content-Disposition: form-data; name=\"" + p.name + "\"";
        if (p.file) b += "; filename=\"" + p.file_name + "\"";
        b += "\r\n";
        if (!p.type.empty()) b += "Content-Type: " + p.type + "\r\n";
        b += "\r\n" + p.content + "\r\n";
    }
    if (closed) b += std::string("--") + BOUNDARY + "--\r\n";
    return b;
}

// Bytes that hold CR LF pairs, bare CRs and LFs, zero bytes and high bytes.
std::string binary(size_t n, unsigned seed) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        // A fixed generator rather than rand(), so the same n and seed give the same bytes in each
        // run. The unsigned arithmetic wraps by definition. Of the nine values of r, 0, 1 and 2
        // give CR, LF and zero; the other six take a byte from the state.
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 16) % 9;
        s += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '\0' : static_cast<char>(seed >> 8);
    }
    return s;
}

// Sends the body through the streaming calls in the order they need: begin with the total size,
// feed, end. step must be above zero or the loop would not advance; the last piece is whatever
// remains.
std::string fed_in_pieces(const std::string& body, size_t step) {
    // Values left by the previous step would otherwise hide a part that this one failed to
    // deliver.
    form_clear();
    cgi_mime* m = cgi_mime_begin(MULTIPART.c_str(), static_cast<int>(body.size()));
    EXPECT_NE(m, nullptr);
    for (size_t i = 0; i < body.size(); i += step)
        cgi_mime_feed(m, body.data() + i, static_cast<int>(std::min(step, body.size() - i)));
    return cgi_mime_end(m) ? "ok" : "refused";
}

// The permission bits alone, or -1 when the file can't be examined, which no expected mode can
// equal.
int file_mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

} // namespace

// Escapes are resolved before the pair is split at its first '=': "a%3Db=c" becomes "a=b=c" and so
// name "a", value "b=c". A '+' turns into a blank, but one written as %2b stays. A decoded zero
// byte ends the text, and an escape cut off at the end is kept as it stands. The value of
// xsubmitter is read as a query string of its own, and the pairs around it are lost.
TEST_F(Cgi, QueryStrings) {
    struct {
        const char* query;
        Values want;
    } cases[] = {
        {"a=1&a=2", {{"a", "2"}}},
        {"a+b=c+d%20e", {{"a b", "c d e"}}},
        {"flag", {{"flag", ""}}},
        {"a%3Db=c", {{"a", "b=c"}}},
        {"x=1&xsubmitter=c%3D2%26d%3D3&y=4", {{"c", "2"}, {"d", "3"}}},
        {"v=%41%62%2b", {{"v", "Ab+"}}},
        {"v=a%00b", {{"v", "a"}}},
        {"n%00x=1", {{"n", ""}}},
        {"v=ab%", {{"v", "ab%"}}},
        {"v=ab%4", {{"v", "ab%4"}}},
        {"v=%zz", {{"v", "S"}}}, // not hex: some byte, no error
        {"", {}},
    };
    for (const auto& c : cases) {
        // The cases share one list, so this also shows that each decode replaces the values of the
        // one before.
        EXPECT_EQ(query_decode(c.query), 1) << c.query;
        EXPECT_EQ(query_values(), c.want) << c.query;
    }
    // A null query is told apart by its result, 0, while an empty string gives 1; the list is
    // empty after either.
    EXPECT_EQ(query_decode(nullptr), 0);
    EXPECT_TRUE(query_values().empty());
}

TEST_F(Cgi, QueryStringIsCutAtTenThousandCharacters) {
    // "a=" and 9998 characters make exactly 10000, so the value survives whole and "&b=1" is the
    // first text beyond the limit.
    std::string q = "a=" + std::string(9998, 'x') + "&b=1";
    query_decode(q.c_str());
    EXPECT_EQ(strlen(query_find("a")), 9998u);
    // query_find2 gives null for a name that isn't there, so a missing name can be told from an
    // empty value.
    EXPECT_EQ(query_find2("b"), nullptr);
}

// Bodies follow stricter rules than query strings. An empty pair ends the decoding, so "a=1&&b=2"
// loses b and "&a=1" gives nothing. A name without '=' is dropped, where a query would keep it
// with an empty value. A raw line end drops the text up to the next '&', while an escaped one is
// kept, and a raw zero byte separates pairs as '&' does.
TEST_F(Cgi, UrlEncodedBodies) {
    struct {
        std::string body;
        Values want;
    } cases[] = {
        {"a=1&&b=2", {{"a", "1"}}},
        {"&a=1", {}},
        {"flag&b=2", {{"b", "2"}}},
        {"a=1\r\nb=2&c=3", {{"a", "1"}, {"c", "3"}}},
        {"a=x%0Dy%0A", {{"a", "x\ry\n"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=b%00c", {{"a", "b"}}},
        {std::string("a=1\0b=2", 7), {{"a", "1"}, {"b", "2"}}},
        {"x=%3D%26&y=a+b", {{"x", "=&"}, {"y", "a b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_text(c.body), 1) << c.body;
        EXPECT_EQ(form_values(), c.want) << c.body;
    }
    // Only the body's length counts, and no type at all is URL-encoded.
    EXPECT_EQ(form_decode(nullptr, "a=12345", 4), 1);
    EXPECT_STREQ(form_find("a"), "12");
}

// form_find takes the body's value, then the query's, then an empty string; form_find2 gives null
// in the last case. An empty value still counts as specified, whichever list holds it, though
// form_def answers 0 for the empty "flag".
TEST_F(Cgi, FindersReadBodyBeforeQuery) {
    query_decode("x=y&q=1&flag&n=12xy");
    decode_text("x=x&e=");
    EXPECT_STREQ(form_find("x"), "x");
    EXPECT_STREQ(query_find("x"), "y");
    EXPECT_STREQ(form_find("q"), "1");
    EXPECT_EQ(form_find2("missing"), nullptr);
    EXPECT_STREQ(form_find("missing"), "");
    EXPECT_EQ(form_value_specified("flag"), 1);
    EXPECT_EQ(form_def("flag"), 0);
    EXPECT_EQ(form_value_specified("e"), 1);
    EXPECT_EQ(form_value_specified("missing"), 0);
    EXPECT_EQ(form_n(), 2);
    // The four query pairs plus the two form pairs: x is in both lists and counts twice.
    EXPECT_EQ(query_num(), 6);

    struct {
        const char* value;
        int as_int, as_true;
    } cases[] = {
        {"", 0, 0},     {"xy", 0, 0},  {"12xy", 12, 0}, {"-5", -5, 0},  {"  7", 7, 0},
        {"on", 0, 1},   {"On", 0, 1},  {"none", 0, 1},  {"yes", 0, 0},  {"1", 1, 0},
        {"99999999999", 2147483647, 0}, {"-99999999999", -2147483647 - 1, 0},
    };
    // form_add replaces v on each round. Numbers are read from the front, ignoring what follows,
    // and stop at the limits of int instead of wrapping. form_true accepts "none" as well as "on"
    // and "On", but neither "yes" nor "1", so it is no general test for a true value.
    for (const auto& c : cases) {
        form_add("v", c.value);
        EXPECT_EQ(form_find_int("v"), c.as_int) << c.value;
        EXPECT_EQ(form_true("v"), c.as_true) << c.value;
    }
    form_add("m_3", "on");
    query_set("k7", "q");
    form_add("j7", "f");
    // The two numbered finders build different names: form_findi puts an underscore before the
    // number ("m_3"), form_find_i puts nothing ("j7").
    EXPECT_STREQ(form_findi("m", 3), "on");
    EXPECT_EQ(form_truei("m", 3), 1);
    EXPECT_EQ(form_truei("m", 4), 0);
    EXPECT_STREQ(form_find_i("j", 7), "f");
    EXPECT_STREQ(form_find_i("k", 7), ""); // the form list only
}

TEST_F(Cgi, Cookies) {
    struct {
        const char* header;
        const char* name;
        const char* want;
    } cases[] = {
        {"a=1; TOKEN=xyz", "token", "xyz"},
        {"a=1; TOKEN=xyz", "a", "1"},
        {"a=1; TOKEN=xyz", "b", ""},
        {"x=1,y=2", "y", "2"},
        {"k=a b", "k", "a"},
        {"k=v=w", "k", "v=w"},
        {"", "k", ""},
        {nullptr, "k", ""},
    };
    // Names match in any case, pairs may be separated by ';' or ',', and a value ends at a blank.
    // Only the first '=' splits, so "k=v=w" gives "v=w". A missing cookie and a null header both
    // give an empty string, not null.
    for (const auto& c : cases) EXPECT_STREQ(cookie_find(c.header, c.name), c.want) << c.name;
}

TEST_F(Cgi, TwoFilesAndATextFieldBecomeValuesAndFiles) {
    // The content ends in a CR LF of its own, directly before the one that belongs to the
    // delimiter; just the second may be removed.
    std::string bin = binary(3000, 7) + "\r\n";
    std::string body = multipart({
        {"note", "hello", false, "", ""},
        {"f", bin, true, "a.gif", "image/gif"},
        {"g", "x", true, "b.txt", ""},
        {"h", "", true, "", "application/octet-stream"},
        {"empty", "", false, "", ""},
    });
    ASSERT_EQ(decode_text(body, MULTIPART), 1);
    Values want = {
        {"note", "hello"},  {"f", "file:" + bin}, {"f_name", "a.gif"}, {"f_type", "image/gif"},
        {"g", "file:x"},    {"g_name", "b.txt"},  {"h", "file:"},      {"h_name", ""},
        {"h_type", "application/octet-stream"},   {"empty", ""},
    };
    EXPECT_EQ(form_values(), want);
    // The file fields take numbers 0, 1 and 2 in the order they arrive, and text parts use none. h
    // counts too, although it has neither a file name nor any content.
    EXPECT_EQ(form_num_attachments(), 3);
    char p[5000];
    EXPECT_STREQ(form_find("f"), attach_fname(p, 0));
    EXPECT_STREQ(form_find("g"), attach_fname(p, 1));
    EXPECT_STREQ(form_find_attachment("h"), attach_fname(p, 2));
    // p still holds the path written by the attach_fname call just above, so this line has to stay
    // before the loop that reuses the buffer.
    EXPECT_EQ(std::string(p), work("attach2.tmp"));
    for (int i = 0; i < 3; i++) EXPECT_EQ(file_mode(attach_fname(p, i)), 0600) << i;
    EXPECT_STREQ(attach_type("f"), "image/gif");
    EXPECT_STREQ(attach_name("g"), "b.txt");

    // Clearing the lists deletes the files too, so an attachment that is to outlast the request
    // must be copied or moved before this.
    form_and_query_clear();
    for (int i = 0; i < 3; i++) EXPECT_FALSE(ktest::file_exists(attach_fname(p, i))) << i;
    EXPECT_EQ(form_num_attachments(), 0);
    EXPECT_STREQ(form_find("note"), "");
}

TEST_F(Cgi, MultipartFedInPiecesGivesTheSameResult) {
    std::string body = multipart({
        {"t", "line one\r\nline two", false, "", ""},
        {"f", binary(1500, 3), true, "x.bin", "application/octet-stream"},
        {"g", std::string(399, 'z') + "\r", true, "cr.txt", ""},
    });
    // Text before the first delimiter belongs to no part and must be skipped, however it is cut.
    body.insert(0, "preamble\r\n");
    ASSERT_EQ(decode_text(body, MULTIPART), 1);
    Values whole = form_values();
    // t gives one value, f three (contents, name and type) and g two, as it has no type.
    ASSERT_EQ(whole.size(), 6u);
    // Single bytes cut every delimiter and header line apart, 399 to 401 lie around the decoder's
    // own piece size, and 4096 is more than the whole body, so it goes in at once.
    for (size_t step : {1, 2, 3, 7, 399, 400, 401, 4096}) {
        EXPECT_EQ(fed_in_pieces(body, step), "ok") << step;
        EXPECT_EQ(form_values(), whole) << step;
    }
}

// A piece ends after 400 bytes; a CR LF cut there must still be seen as the
// line end before the delimiter, so every file keeps exactly its bytes.
TEST_F(Cgi, UploadsKeepExactBytesAtEveryLength) {
    // With n = 399 and no tail, the 400th byte after the part's header is the CR of the line end
    // before the delimiter, and its LF is the 401st. The tails add content that looks like part of
    // that line end, at the same cuts and at the next ones near 800.
    for (size_t n : {0, 1, 2, 397, 398, 399, 400, 401, 798, 799, 800, 1201}) {
        for (const std::string& tail : {std::string(), std::string("\r"), std::string("\r\n"), std::string("\n")}) {
            std::string content = std::string(n, 'q') + tail;
            ASSERT_EQ(decode_text(multipart({{"f", content, true, "f.txt", ""}}), MULTIPART), 1);
            EXPECT_EQ(form_values()["f"], "file:" + content) << n << " " << tail.size();
        }
    }
}

TEST_F(Cgi, BodyWithoutClosingDelimiterIsRefused) {
    std::string body = multipart({{"t", "kept", false, "", ""}, {"f", "partial", true, "p.txt", ""}}, false);
    EXPECT_EQ(decode_text(body, MULTIPART), 0);
    // What was complete stays even though the result is 0: t was ended by f's delimiter, and
    // f_name comes from f's header. The unfinished contents of f are gone, with their file. A
    // caller therefore has to look at the result and not at whether values are there.
    EXPECT_EQ(form_values(), (Values{{"t", "kept"}, {"f_name", "p.txt"}}));
    EXPECT_EQ(form_num_attachments(), 0);
    EXPECT_FALSE(ktest::file_exists(work("attach0.tmp")));

    // A text part that no delimiter ended is dropped as well.
    EXPECT_EQ(decode_text(std::string("--") + BOUNDARY + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx",
                          MULTIPART),
              0);
    EXPECT_TRUE(form_values().empty());

    // Without a boundary in the type the parts can't be found, so the body is refused and nothing
    // is taken from it.
    EXPECT_EQ(decode_text(multipart({{"a", "1", false, "", ""}}), "multipart/form-data"), 0);
    EXPECT_TRUE(form_values().empty());
}

TEST_F(Cgi, MultipartHeaderRules) {
    std::string d = std::string("--") + BOUNDARY;
    struct {
        std::string parts;
        Values want;
    } cases[] = {
        // Header names in any case; the parameter only in lower case.
        {d + "\r\nCONTENT-DISPOSITION: form-data; name=\"x\"\r\n\r\n1\r\n", {{"x", "1"}}},
        {d + "\r\nContent-Disposition: form-data; NAME=\"x\"\r\n\r\n1\r\n", {}},
        // A folded header line continues on the next.
        {d + "\r\nContent-Disposition: form-data;\r\n\tname=\"x\"\r\n\r\n1\r\n", {{"x", "1"}}},
        // Unquoted names end at ';' or a blank.
        {d + "\r\nContent-Disposition: form-data; name=x; y\r\n\r\n1\r\n", {{"x", "1"}}},
        // A delimiter ended by a bare LF is content.
        {d + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n" + d +
             "\nContent-Disposition: form-data; name=\"y\"\r\n\r\n2\r\n",
         {{"x", "1\r\n" + d + "\nContent-Disposition: form-data; name=\"y\"\r\n\r\n2"}}},
    };
    for (const auto& c : cases) {
        // The closing delimiter is added here, so each case is a complete body and must give 1.
        // That holds for the part with NAME= too: having no usable name, it is left out without
        // the body being refused.
        EXPECT_EQ(decode_text(c.parts + d + "--\r\n", MULTIPART), 1) << c.parts;
        EXPECT_EQ(form_values(), c.want) << c.parts;
    }
}

TEST_F(Cgi, OnlyThisRequestsFilesAreAttachments) {
    debug_log_on();
    // A text field can hold any path a client cares to send. form_find_attachment must answer with
    // an empty string for it, or a caller would open that path as if it were the upload.
    ASSERT_EQ(decode_text(multipart({{"x", "/etc/passwd", false, "", ""}, {"f", "data", true, "a.txt", ""}}),
                          MULTIPART),
              1);
    EXPECT_STREQ(form_find_attachment("x"), "");
    EXPECT_STRNE(form_find_attachment("f"), "");
    EXPECT_STREQ(form_find_attachment("missing"), "");
    // The program itself can name a file that didn't come with this request; form_clear forgets
    // that name again like the others.
    attach_set_fname("stored", "/data/file/7.dat");
    EXPECT_STREQ(form_find_attachment("stored"), "/data/file/7.dat");
    std::string log = debug_log();
    EXPECT_NE(log.find("invalid attachment name (x=/etc/passwd)\n"), std::string::npos);
    EXPECT_NE(log.find("valid attachment (stored=/data/file/7.dat)\n"), std::string::npos);
    form_clear();
    EXPECT_STREQ(form_find_attachment("stored"), "");
}

TEST_F(Cgi, UploadNeverWritesThroughAFileLeftInTheWorkFolder) {
    std::string victim = dir.file("victim");
    ASSERT_TRUE(ktest::write_file(victim, "keep me"));
    // The first upload of a request gets the name attach0.tmp, so a link placed there lies exactly
    // in its way. The victim keeping its text while the upload reads back whole shows that the
    // link was replaced and not followed.
    ASSERT_EQ(symlink(victim.c_str(), work("attach0.tmp").c_str()), 0);
    ASSERT_EQ(decode_text(multipart({{"f", "upload", true, "a.txt", ""}}), MULTIPART), 1);
    EXPECT_EQ(ktest::read_file(victim), "keep me");
    EXPECT_EQ(form_values()["f"], "file:upload");
    EXPECT_EQ(file_mode(work("attach0.tmp")), 0600);
}

TEST_F(Cgi, UploadThatCannotBeStoredIsOnlyText) {
    // This works because the folder is still empty. With no file to write to, the contents become
    // an ordinary text value, so a caller that needs a file has to ask form_find_attachment and
    // not form_find.
    rmdir(dir.file("work").c_str());
    ASSERT_EQ(decode_text(multipart({{"f", "abc", true, "a.txt", ""}}), MULTIPART), 1);
    EXPECT_STREQ(form_find("f"), "abc");
    EXPECT_STREQ(form_find_attachment("f"), "");
    EXPECT_EQ(form_num_attachments(), 0);
}

// An upload cut short by a full disk is no attachment at all.
TEST_F(Cgi, UploadThatCannotBeWrittenWholeIsDropped) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error, as a full disk would.
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. 4096 bytes is
    // less than the 20000 of the upload, which therefore starts to be written and fails on the
    // way.
    lim.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = decode_text(multipart({{"f", std::string(20000, 'b'), true, "big.bin", ""}, {"t", "1", false, "", ""}}),
                        MULTIPART);
    // The limit holds for every file the process writes, so it is lifted before the checks, whose
    // output may go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    // The body itself is well formed, so the result is still 1 and the part after the failed file
    // is read as usual. The loss shows only in the missing value of f.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(form_find2("f"), nullptr);
    EXPECT_STREQ(form_find("t"), "1");
    EXPECT_EQ(form_num_attachments(), 0);
    EXPECT_FALSE(ktest::file_exists(work("attach0.tmp")));
}

TEST_F(Cgi, ListingsMaskSecretFields) {
    std::vector<std::string> rows;
    // The hook is a plain function pointer, so its lambda can't capture rows and reaches it
    // through this static pointer. It is set again on each run because rows is a new vector each
    // time.
    static std::vector<std::string>* out;
    out = &rows;
    cgi_template_hooks h{};
    h.show_row = [](const char* type, const char* name, const char* value) {
        out->push_back(std::string(type) + " " + name + "=" + value);
    };
    cgi_set_template_hooks(&h);
    debug_log_on();
    // Each secret value contains "s3cret", so a single search of the log further down covers them
    // all.
    query_decode("pass=s3cret1&tok=1_2_s3cret2&q=1");
    decode_text("PASSWORD=s3cret3&pwd=s3cret4&auth_pass=s3cret5&pass2=s3cret6&pass_alt=s3cret7&f=2");
    form_show();
    cgi_show();
    // The order of the listing is not part of the test. Sorting is by byte value, which is why
    // PASSWORD in capitals comes first in the expected rows and pass2 comes before pass_alt.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> want = {"Form PASSWORD=***", "Form auth_pass=***", "Form f=2",       "Form pass2=***",
                                     "Form pass_alt=***", "Form pwd=***",       "Query pass=***", "Query q=1",
                                     "Query tok=***"};
    EXPECT_EQ(rows, want);
    std::string log = debug_log();
    EXPECT_NE(log.find("f=[2]\n"), std::string::npos);
    EXPECT_NE(log.find("q=[1]\n"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_EQ(is_pass(nullptr), 0);
    // Any name holding a secret word, as the logs mask it; tok only as a whole name.
    EXPECT_EQ(is_pass("new_passx"), 1);
    EXPECT_EQ(is_pass("Client_Secret"), 1);
    EXPECT_EQ(is_pass("xtok"), 0);
    EXPECT_EQ(is_pass("user"), 0);
}

TEST_F(Cgi, TemplateInputFields) {
    static Values inputs;
    static int cleared;
    // Statics keep their contents when the tests are repeated in one process, so both are reset
    // here.
    inputs.clear();
    cleared = 0;
    cgi_template_hooks h{};
    h.set_input = [](const char* n, const char* v) { inputs[n] = v; };
    h.clear_input = [] { cleared++; };
    cgi_set_template_hooks(&h);
    // The hook is called during the decoding, so it has to be set before. The prefix is recognised
    // in any case and removed from the name; a name with nothing after the prefix is passed over,
    // and so is one without it.
    query_decode("tpl_set_a=1&TPL_SET_b=2&tpl_set_=3&tpl_x=4");
    EXPECT_EQ(inputs, (Values{{"a", "1"}, {"b", "2"}}));
    form_and_query_clear();
    EXPECT_EQ(cleared, 1);
}

TEST_F(Cgi, WalksVisitEveryPair) {
    decode_text("a=1&b=2&c=3&a=4");
    Values seen;
    // This form of the walk copies name and value into the caller's buffers, where the fast one
    // hands out pointers.
    char n[5000], v[5000];
    form_get_pair_init();
    while (form_get_next_pair(n, v)) seen[n] = v;
    // The second a replaces the value of the first instead of adding an entry, so three names
    // remain.
    EXPECT_EQ(seen, (Values{{"a", "4"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(form_n(), 3);
}

TEST_F(Cgi, EachPairWalkTakesTheQueryNamesTheBodyLacks) {
    query_decode("a=q&d=5&e=");
    decode_text("a=1&b=2");
    Values seen;
    // A name in both lists is visited once, with the body's value: a gives "1" and not "q".
    // form_names_each differs here, as it reports such a name for each list.
    form_for_each_pair([&](const char* n, const char* v) { seen[n] = v; });
    EXPECT_EQ(seen, (Values{{"a", "1"}, {"b", "2"}, {"d", "5"}, {"e", ""}}));
}

// The names the lists hold, and whether they may have changed, through
// every way values come and go.
TEST_F(Cgi, NamesHeldFollowEveryChange) {
    auto names = [] {
        std::vector<std::string> got;
        form_names_each([](const char* n, void* arg) { static_cast<std::vector<std::string>*>(arg)->push_back(n); },
                        &got);
        std::sort(got.begin(), got.end());
        return got;
    };
    // One counter for the form's names and one for the query's. A caller that keeps something
    // worked out from the names can compare them with the pair it saw earlier and redo the work
    // when they differ.
    auto epochs = [] {
        uint64_t f = 0, q = 0;
        form_names_epochs(&f, &q);
        return std::pair{f, q};
    };
    using list = std::vector<std::string>;
    query_decode("a=q&d=5&e=");
    decode_text("a=1&b=2&a=3");
    EXPECT_EQ(names(), (list{"a", "a", "b", "d", "e"})); // the form's, then the query's
    auto before = epochs();
    form_add("b", "");     // a value replaced: the same names
    query_set("d", "6");
    EXPECT_EQ(epochs(), before);
    form_add("c.x", "1");  // a name more
    EXPECT_NE(epochs(), before);
    EXPECT_EQ(names(), (list{"a", "a", "b", "c.x", "d", "e"}));
    before = epochs();
    decode_text("z=1");    // the form emptied and filled again
    EXPECT_NE(epochs(), before);
    EXPECT_EQ(names(), (list{"a", "d", "e", "z"}));
    query_clear();
    EXPECT_EQ(names(), (list{"z"}));
    form_clear();
    EXPECT_EQ(names(), list{});
    query_set("y", "");
    EXPECT_EQ(names(), list{"y"});
    // A query string that names xsubmitter replaces what came before it.
    query_decode("p=1&xsubmitter=r%3D2");
    EXPECT_EQ(names(), list{"r"});

    // Buttons held, pressed or not, and the names a form's fields begin with.
    decode_text("go.x=3&go.y=4&stop=&set_a=1");
    query_decode("q.x=1&pref_z=2");
    const struct {
        const char* name;
        int held;
    } buttons[] = {{"go", 1}, {"stop", 1}, {"q", 1}, {"r", 0}, {"g", 0}, {"go.", 0}, {"stop.x", 0}, {"set_", 0}, {"", 0}};
    // An image button is sent as name.x and name.y, so go counts as held though no field is called
    // exactly that. The question takes the button's bare name: "go." and "stop.x" are not held,
    // and the start of a longer name, as in "g" or "set_", is not enough. Both lists are searched.
    for (const auto& k : buttons) EXPECT_EQ(form_holds_button(k.name), k.held) << k.name;
    EXPECT_EQ(form_names_prefixed("set_"), 1);
    EXPECT_EQ(form_names_prefixed("pref_"), 0); // the query's names are not the form's
    form_clear();
    EXPECT_EQ(form_names_prefixed("set_"), 0);
    EXPECT_EQ(form_holds_button("go"), 0);
}

TEST_F(Cgi, DecoderTextRoutines) {
    struct {
        const char* in;
        const char* want;
    } quotes[] = {
        {"\"a b\"; x", "a b"}, {"abc; d", "abc"}, {"abc def", "abc"}, {"abc\r\n", "abc\r"},
        {"\"open", "open"},    {"", ""},
    };
    // A quoted text ends at the closing quote or, lacking one, at the end; an unquoted one ends at
    // ';', a blank or LF. CR does not end it, so "abc\r\n" keeps its CR.
    for (const auto& c : quotes) EXPECT_STREQ(get_quote(c.in), c.want) << c.in;

    char line[64] = "one&two";
    char word[4];
    // The word is taken off the front of the line together with its separator, so repeated calls
    // walk through the line, which must be writable. Without a separator the whole rest is the
    // word and the line becomes empty.
    getword(word, sizeof word, line, '&');
    EXPECT_STREQ(word, "one");
    EXPECT_STREQ(line, "two");
    getword(word, sizeof word, line, '&');
    EXPECT_STREQ(word, "two");
    EXPECT_STREQ(line, "");
    char longer[64] = "abcdef=1";
    // word has room for three characters and the terminator, so "abcdef" arrives as "abc". The
    // rest is not left for the next call.
    getword(word, sizeof word, longer, '='); // cut to fit, still removed
    EXPECT_STREQ(word, "abc");
    EXPECT_STREQ(longer, "1");
    char mk[16] = "k:v";
    char* w = makeword(mk, ':');
    EXPECT_STREQ(w, "k");
    EXPECT_STREQ(mk, "v");
    // makeword allocates the word it returns, and the caller releases it with d_free.
    d_free(w);

    char crlf[32] = "a\r\nb\rc\n";
    // Only CR LF pairs shrink to LF; the single CR and the final LF stay as they are.
    convert_crlf(crlf);
    EXPECT_STREQ(crlf, "a\nb\rc\n");
    EXPECT_STREQ(c2x(0xAB), "%AB");
    EXPECT_STREQ(c2x(' '), "%20");
    EXPECT_EQ(x2c("3d"), '=');

    char name[16] = "n", value[16] = "val\r\n";
    // The line end is removed from the value before it is stored, and both buffers are emptied
    // afterwards, so they must be writable and the caller can't go on using the name.
    cgi_addvar(name, value);
    EXPECT_STREQ(form_find("n"), "val");
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(value, "");
}

TEST_F(Cgi, Encoders) {
    struct {
        const char* (*fn)(const char*);
        const char* in;
        const char* want;
    } cases[] = {
        {ref_encode, "a b&c", "a+b%26c"},
        {ref_encode, "\xe4-", "%E4%2D"},
        {towww, "a b&c+d", "a+b%26c%2bd"},
        {towww, "\t\r\n\"", "+++\""},
        {value_encode, "\"<b>\"&", "&#34;&lt;b&gt;&#34;&amp;"},
        {value_encode, nullptr, ""},
        {text_encode, "\"<b>\"&", "\"&lt;b&gt;\"&amp;"},
        {text_encode, "\x82\x3C", "\x82&lt;"},
        {text_encode, "\x82&\x82>", "\x82&amp;\x82&gt;"},
        {text_encode, "\xe4\xb8\xad", "\xe4\xb8\xad"},
        {text_encode, "a\x82", "a\x82"},
        {decode_quote, "a=3Db", "a=b"},
        {decode_quote, "ab=", "ab\n"},
        {decode_quote, "x=4", "x\x04"},
        {decode_quote, "\x82=41", "\x82=41"},
        {email_name, "joe@example.org", "joe"},
        {email_name, "joe smith@example.org", "joe"},
        {email_name, "plain", "plain"},
    };
    // The encoders aren't interchangeable. ref_encode writes hex in capitals and escapes '-' too;
    // towww writes small letters, turns tabs and line ends into '+' and leaves quotes alone.
    // value_encode escapes quotes, text_encode doesn't. After the byte \x82 text_encode still
    // escapes '<', but decode_quote leaves the "=41" as it is.
    for (const auto& c : cases) EXPECT_STREQ(c.fn(c.in), c.want) << (c.in ? c.in : "(null)");

    char ws[] = "a b\tc\nd\re\v\f";
    EXPECT_STREQ(lib_encode_old(ws), "a+b+c+d+e++");
    // Reading stops at the first character that isn't a hex digit, so "1g" gives 1 and "zz" gives
    // 0.
    EXPECT_EQ(hexbyte("3D"), 0x3D);
    EXPECT_EQ(hexbyte("zz"), 0);
    EXPECT_EQ(hexbyte("1g"), 1);

    // Long texts stop at the buffer's bound and stay terminated.
    std::string many(20000, '<');
    // Fully encoded, each '<' would take four characters, 80000 in all, and each '+' three.
    EXPECT_LE(strlen(text_encode(many.c_str())), 4999u);
    EXPECT_LE(strlen(value_encode(many.c_str())), 4999u);
    EXPECT_LE(strlen(towww(std::string(20000, '+').c_str())), 4999u);
}

TEST_F(Cgi, MimeBoundaries) {
    const char data[] = "xx--ab--yy";
    // "--ab" covers bytes 2 to 5. With a length of 3 the search sees just "xx-" and must not read
    // on, although the array does.
    EXPECT_EQ(cgi_boundary_find(data, 10, "--ab"), data + 2);
    EXPECT_EQ(cgi_boundary_find(data, 3, "--ab"), nullptr);
    EXPECT_EQ(cgi_boundary_find(data, 0, ""), nullptr);
    EXPECT_EQ(cgi_boundary_find(data, 10, "ba"), nullptr);

    // The boundary's digits come from rand(), so the same seed gives the same first choice, here
    // 15 dashes and 10 digits. The second call can then be handed data that is known to contain
    // it.
    srand(42);
    std::string first = cgi_create_mime_boundary(nullptr, nullptr, 0);
    ASSERT_EQ(first.size(), 25u);
    EXPECT_EQ(first.substr(0, 15), std::string(15, '-'));
    EXPECT_EQ(first.find_first_not_of("0123456789", 15), std::string::npos);
    // The same random start, now inside the data: a longer one is chosen.
    srand(42);
    std::string block = "a" + first + "b";
    const char* blocks[] = {"other", block.c_str()};
    // The lengths run parallel to the blocks, which lets a block hold zero bytes.
    int lens[] = {5, static_cast<int>(block.size())};
    std::string second = cgi_create_mime_boundary(blocks, lens, 2);
    EXPECT_GT(second.size(), 25u);
    EXPECT_EQ(block.find(second), std::string::npos);
}

TEST_F(Cgi, MimePartsRoundTripAndEscapeNames) {
    EXPECT_STREQ(cgi_mime_parameter("a", "v", "B"), "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n");
    EXPECT_STREQ(cgi_mime_file_parameter("f", "x.gif", "image/gif", "B"),
                 "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.gif\"\r\n"
                 "Content-Type: image/gif\r\n\r\n");
    // A quote or line end in a name is escaped, so it can neither close the quoted name nor start
    // a header line: X: 1 stays part of the name. The content type is not escaped but cut off at
    // its line end.
    EXPECT_STREQ(cgi_mime_parameter("a\"\r\nX: 1", "v", "B"),
                 "--B\r\nContent-Disposition: form-data; name=\"a%22%0D%0AX: 1\"\r\n\r\nv\r\n");
    EXPECT_STREQ(cgi_mime_file_parameter("f", "e\"vil\n.gif", "text/plain\r\nX: 1", "B"),
                 "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"e%22vil%0A.gif\"\r\n"
                 "Content-Type: text/plain\r\n\r\n");

    // What the builders make, the decoder reads back.
    std::string payload = binary(900, 11);
    const char* blocks[] = {payload.c_str()};
    int lens[] = {static_cast<int>(payload.size())};
    // Made from the payload, so that the delimiter can't appear inside it and end the part early.
    std::string b = cgi_create_mime_boundary(blocks, lens, 1);
    std::string body = cgi_mime_parameter("t", "text value", b.c_str());
    // The file builder writes the part's header only. The caller adds the contents and the line
    // end before the next delimiter, whereas cgi_mime_parameter returns its part complete.
    body += cgi_mime_file_parameter("f", "p.bin", "application/octet-stream", b.c_str());
    body += payload + "\r\n--" + b + "--\r\n";
    std::string type = "multipart/form-data; boundary=" + b;
    ASSERT_EQ(decode_text(body, type), 1);
    EXPECT_EQ(form_values(), (Values{{"t", "text value"},
                                     {"f", "file:" + payload},
                                     {"f_name", "p.bin"},
                                     {"f_type", "application/octet-stream"}}));
}
