// The message record's line forms: server form (no body), cache form (body as
// value 22), the decrypted-copy line, and the probe that turns one into the
// other.
#include "core/address.h"
#include "core/message_record.h"
#include "core/reply.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace cl;

// A record text in cache numbering: every value "0" or empty, with the given
// values set; extra holds the pairs behind value 28; the server form leaves
// value 22 out and has no colon behind its last value.
std::string Line(const std::map<int, std::string>& set, bool cache, const std::vector<std::string>& extra = {},
                 int last = 36) {
    // These values stand empty when a test leaves them out; the other numbers default to "0". A
    // new text value has to be added here, or the lines built below would carry "0" as its text.
    static const std::vector<int> texts = {6, 7, 8, 9, 10, 13, 14, 15, 16, 22, 24, 25, 30, 31, 33};
    std::string out;
    for (int i = 1; i <= last; i++) {
        // The numbers in set stay in cache numbering for both forms, so in the server form value
        // 23 takes the 22nd place and each later value moves up by one.
        if (i == 22 && !cache) continue;
        auto v = set.find(i);
        bool text = std::find(texts.begin(), texts.end(), i) != texts.end();
        // A given value goes in as it stands, without escaping, so a caller writes a colon inside
        // a value as \c himself, as in "8\c03 am".
        out += v != set.end() ? v->second : text ? "" : "0";
        // The extra pairs come before the colon that closes value 28: a count of "2" with b.pdf
        // and 2 KB gives "2:b.pdf:2 KB:", and value 29 follows.
        if (i == 28)
            for (const std::string& e : extra) out += ":" + e;
        out += ":";
    }
    if (!cache) out.pop_back();
    return out;
}

// The buffer starts filled with zeros and is one byte larger than the size handed to the writer.
// The returned string ends at the first zero byte, so whatever the writer leaves untouched does
// not show.
std::string Encode(const message& m) {
    std::vector<char> buf(100000);
    EncodeMessage(m, buf.data(), 99999);
    return buf.data();
}

// The line is taken by value because reading in place writes into the text. The caller's string
// stays whole and can still be compared with the record written again.
message ReadCacheInPlace(std::string line) {
    message m;
    ParseMessage4(m, line.data(), true, false);
    return m;
}

// Carries one record through both forms: server text to message, message with a body to cache
// line, cache line back to message. Value 28 counts the file of values 8 and 16 as well, so a
// count of 2 needs just one pair behind it.
TEST(MessageRecord, ServerFormWithTwoAttachmentsGoesToTheCacheAndBack) {
    std::string server = Line({{1, "40"},
                               {2, "1"},
                               {3, "0"},
                               {4, "1"},
                               {5, "7"},
                               {6, "Bob"},
                               {7, "Ann,Cy"},
                               {8, "a.txt"},
                               {9, "Sun, Dec 27 2026"},
                               {10, "8\\c03 am"},
                               {11, "1798358609"},
                               {12, "1798358610"},
                               {13, "1,1"},
                               {14, "2,3"},
                               {15, "0,0"},
                               {16, "1 KB"},
                               {17, "-1"},
                               {20, "1"},
                               {28, "2"},
                               {29, "0"},
                               {30, "sig"},
                               {31, "bob"},
                               {32, "12"},
                               {33, "Plans"},
                               {34, "3"},
                               {35, "2"},
                               {36, "1"}},
                              false, {"b.pdf", "2 KB"});
    message m = ParseMessage2(server.c_str());
    EXPECT_EQ(m.mid, 40);
    EXPECT_TRUE(m.is_read && m.is_shown);
    EXPECT_EQ(m.from.hid, 1);
    EXPECT_EQ(m.from.uid, 7);
    EXPECT_EQ(m.from.display, "Bob");
    EXPECT_EQ(m.from.user_name, "bob");
    EXPECT_EQ(m.to_display, "Ann,Cy");
    // The escaped colon is decoded while the values are split; a plain colon in "8:03 am" would
    // have ended value 10 after the "8" and shifted everything behind it.
    EXPECT_EQ(m.send_time, "8:03 am");
    EXPECT_EQ(m.send_time2, 1798358609);
    EXPECT_EQ(m.read_time, 1798358610);
    EXPECT_EQ(m.real_to_uid, "2,3");
    EXPECT_EQ(m.priority, -1);
    EXPECT_TRUE(m.is_marked);
    EXPECT_FALSE(m.is_trash || m.is_replied || m.is_encrypted);
    // The server form has no place for a body, so the body stays empty until the caller puts one
    // in, as is done further down.
    EXPECT_EQ(m.body, "");
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0].name, "a.txt");
    EXPECT_EQ(m.attachments[0].size_text, "1 KB");
    EXPECT_EQ(m.attachments[1].name, "b.pdf");
    EXPECT_EQ(m.attachments[1].size_text, "2 KB");
    EXPECT_EQ(m.signature, "sig");
    EXPECT_EQ(m.original_id, 12);
    EXPECT_EQ(m.subject, "Plans");
    EXPECT_EQ(m.folder_id, 3);
    EXPECT_EQ(m.msg_mode, 2);
    EXPECT_EQ(m.sender_not_in_recipients, 1);

    // A colon and a bar are both escaped on writing, the colon as \c and the bar as \b, so this
    // body tests the two at once.
    m.body = "see: both | files";
    std::string cache = Encode(m);
    message back = ReadCacheInPlace(cache);
    EXPECT_EQ(back.body, "see: both | files");
    EXPECT_EQ(back.attachments.size(), 2u);
    EXPECT_EQ(Encode(back), cache) << "a cache line reads back to the same record";
    // The cache line is the server form with the body put in as value 22.
    std::string expected = server + ":";
    // Finds the start of value 22 by stepping past 21 colons, at being the position right behind
    // the last one found. This counts correctly because the colon in the time is escaped and the
    // extra attachment pair, with its own colons, comes later, behind value 28. The inserted text
    // brings the colon that ends the body.
    size_t at = 0;
    for (int i = 0; i < 21; i++) at = expected.find(':', at) + 1;
    expected.insert(at, "see\\c both \\b files:");
    EXPECT_EQ(cache, expected);
}

// Value 31 is the sender's name across hosts as the server writes it
// ("user-host"): a user's record then names the user by it, so the signer
// and the certificate file are "bob-north", not "7-1". An e-mail sender
// keeps its address as its name.
TEST(MessageRecord, TheSendersNameAcrossHostsNamesTheSender) {
    // Each row gives the sender's number, display text and value 31, then the two names expected
    // from them. The host is 1 throughout, so a user without value 31 is named by number and host,
    // "7-1". The sender with the negative number gets no global name, and his address is used
    // instead.
    struct Row {
        const char* uid;
        const char* display;
        const char* value31;
        const char* global;  // the record's global_user_name
        const char* name;    // GetGlobalUserName
    } rows[] = {
        {"7", "Bob", "bob-north", "bob-north", "bob-north"},
        {"7", "Bob", "", "", "7-1"},
        {"-3", "Cy <cy@example.com>", "cy@example.com", "", "cy@example.com"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value31);
        std::string server = Line({{1, "41"}, {4, "1"}, {5, r.uid}, {6, r.display}, {31, r.value31}}, false);
        message m = ParseMessage2(server.c_str());
        // The user name keeps value 31 just as it came in each row, also where the global name
        // stays empty.
        EXPECT_EQ(m.from.user_name, r.value31);
        EXPECT_EQ(m.from.global_user_name, r.global);
        EXPECT_EQ(GetGlobalUserName(m.from), r.name);
        // A cache line written before reads the same (the value is stored as sent).
        message cached = ReadCacheInPlace(Encode(m));
        EXPECT_EQ(cached.from.global_user_name, r.global);
        EXPECT_EQ(GetGlobalUserName(cached.from), r.name);
    }
}

// Each case sets a few values and is read in both forms, so the flags and the attachment list must
// come out alike whether or not value 22 stands in the text.
TEST(MessageRecord, FlagsAttachmentsAndIds) {
    struct Case {
        const char* what;
        std::map<int, std::string> set;
        std::vector<std::string> extra;
        int mid;
        // Expected for is_read and is_shown alike, since the reader sets both from value 2. Value
        // 3 stays "0" in these cases and has no say in it.
        bool read;
        int moderate;
        std::vector<std::pair<std::string, std::string>> attachments;
    };
    const Case cases[] = {
        {"only 1 reads as read; any non-zero asks moderation", {{1, "5"}, {2, "2"}, {18, "2"}}, {}, 5, false, 1, {}},
        {"read and not moderated", {{1, "5"}, {2, "1"}, {18, "0"}}, {}, 5, true, 0, {}},
        {"a negative id reads as 0", {{1, "-9"}}, {}, 0, false, 0, {}},
        {"id 0 stays 0", {{1, "0"}}, {}, 0, false, 0, {}},
        {"empty first name, two attachments", {{1, "3"}, {28, "2"}}, {"b.pdf", "2 KB"}, 3, false, 0,
         {{"", ""}, {"b.pdf", "2 KB"}}},
        {"named first file, count 0 keeps it", {{1, "3"}, {8, "a.txt"}, {16, "9"}, {28, "0"}}, {}, 3, false, 0,
         {{"a.txt", "9"}}},
        {"a size without a file is dropped", {{1, "3"}, {16, "9"}}, {}, 3, false, 0, {}},
        {"a negative count reads nothing", {{1, "3"}, {8, "a.txt"}, {28, "-2"}}, {}, 3, false, 0, {{"a.txt", ""}}},
    };
    for (const Case& c : cases) {
        for (bool cache : {false, true}) {
            // Value 34 shows that the values behind the attachments keep their place.
            std::map<int, std::string> set = c.set;
            set[34] = "5";
            std::string line = Line(set, cache, c.extra);
            message m = ParseMessage3(line.c_str(), cache);
            EXPECT_EQ(m.mid, c.mid) << c.what;
            EXPECT_EQ(m.is_read, c.read) << c.what;
            EXPECT_EQ(m.is_shown, c.read) << c.what;
            EXPECT_EQ(m.request_moderate, c.moderate) << c.what;
            ASSERT_EQ(m.attachments.size(), c.attachments.size()) << c.what;
            for (size_t i = 0; i < c.attachments.size(); i++) {
                EXPECT_EQ(m.attachments[i].name, c.attachments[i].first) << c.what;
                EXPECT_EQ(m.attachments[i].size_text, c.attachments[i].second) << c.what;
                // The record text has no place for the deleted mark, so an attachment read from it
                // starts out as not deleted.
                EXPECT_FALSE(m.attachments[i].deleted);
            }
            EXPECT_EQ(m.folder_id, 5) << c.what;
        }
    }
    // The moderation number is written as held, the flags as 0 or 1.
    message m;
    m.request_moderate = 2;
    m.is_read = true;
    m.is_shown = false;
    std::string cache = Encode(m);
    // Value 2 is written from is_read: although is_shown is false, the line starts with id 0 and
    // then 1.
    EXPECT_EQ(cache.substr(0, 4), "0:1:");
    // The number 2 was written, but the reader turns a value other than zero into 1, so writing
    // and reading do not preserve the number itself.
    EXPECT_EQ(ParseMessage3(cache.c_str(), true).request_moderate, 1);
}

// A record that ends before value 29 does not say whether it is encrypted, so the reader judges by
// the start of the body. The whole marker line is needed: with one closing dash less the body
// counts as plain text.
TEST(MessageRecord, OldRecordsWithoutTheEncryptedValue) {
    struct Case {
        const char* body;
        bool with_body;
        bool encrypted;
    };
    const Case cases[] = {
        {"-----BEGIN PKCS7-----\nMIIB", true, true},
        {"-----BEGIN PKCS7-----", true, true},
        {"-----BEGIN PKCS7----", true, false},
        {"hello", true, false},
        {"-----BEGIN PKCS7-----\nMIIB", false, false},
    };
    for (const Case& c : cases) {
        // A cache line that ends after value 28.
        std::string line = Line({{1, "4"}, {22, TplEncode(c.body)}, {28, "0"}}, true, {}, 28);
        // With with_body false the same line is read as the server form, which has no value 22.
        // The body stays empty, and the marker in the text does not make the record encrypted.
        message m = ParseMessage3(line.c_str(), c.with_body);
        EXPECT_EQ(m.is_encrypted, c.encrypted) << c.body << " " << c.with_body;
        EXPECT_EQ(m.body, c.with_body ? c.body : "");
        EXPECT_EQ(m.mid, 4);
        EXPECT_TRUE(m.subject.empty() && m.signature.empty() && m.folder_id == 0);
    }
    // A new record's 0 holds even for a body that looks encrypted.
    std::string line = Line({{22, "-----BEGIN PKCS7-----"}, {29, "0"}}, true);
    // The guess from the body is for records without value 29. Here the value is present as "0"
    // and wins over the marker in the body.
    EXPECT_FALSE(ParseMessage3(line.c_str(), true).is_encrypted);
    // The server form carries no body to judge by, so the mark has to come from value 29 alone.
    line = Line({{29, "1"}}, false);
    EXPECT_TRUE(ParseMessage2(line.c_str()).is_encrypted);
}

TEST(MessageRecord, EscapedTextsGoThroughUnchanged) {
    // Holds the separator, a bar, both kinds of line end and backslashes in awkward places. The
    // backslash followed by c must come back as these two characters and not as a colon, which
    // works only if backslashes are escaped too.
    const std::string awkward = "a:b|c\\d\ne\r\nf\\c\\\\:";
    message m;
    m.mid = 8;
    m.from.display = awkward;
    m.from.user_name = awkward;
    m.to_display = awkward;
    m.send_date = awkward;
    m.send_time = awkward;
    m.real_to_hid = awkward;
    m.real_to_uid = awkward;
    m.to_group = awkward;
    m.body = awkward;
    m.reminder_date = awkward;
    m.reminder_time = awkward;
    m.signature = awkward;
    m.subject = awkward;
    m.attachments = {{awkward, awkward, true, 4}, {awkward, awkward, false, 0}};
    std::string cache = Encode(m);
    // A record has to stay on one line and free of bars. Colons are left out of the search because
    // the line is built with them as separators.
    EXPECT_EQ(cache.find_first_of("|\r\n"), std::string::npos) << cache;

    message back = ReadCacheInPlace(cache);
    for (const std::string* t : {&back.from.display, &back.from.user_name, &back.to_display, &back.send_date,
                                 &back.send_time, &back.real_to_hid, &back.real_to_uid, &back.to_group, &back.body,
                                 &back.reminder_date, &back.reminder_time, &back.signature, &back.subject,
                                 &back.attachments[0].name, &back.attachments[0].size_text,
                                 &back.attachments[1].name, &back.attachments[1].size_text})
        EXPECT_EQ(*t, awkward);
    EXPECT_EQ(back.mid, 8);
    EXPECT_FALSE(back.attachments[0].deleted) << "the reader clears the deleted mark";
}

TEST(MessageRecord, ReadingInPlaceOrOnACopy) {
    std::string line = Line({{1, "6"}, {6, "B\\cob"}, {22, "hi"}}, true);
    std::string kept = line;
    message m;
    // The last argument chooses between a copy, which leaves the caller's text alone, and reading
    // in place, which cuts that text up at its colons. The copy has to come first here, since
    // after reading in place the line can no longer be read as a record.
    ParseMessage4(m, line.data(), true, true);
    EXPECT_EQ(line, kept);
    EXPECT_EQ(m.from.display, "B:ob");
    ParseMessage4(m, line.data(), true, false);
    EXPECT_EQ(m.from.display, "B:ob");
    EXPECT_EQ(m.body, "hi");
    EXPECT_STREQ(line.c_str(), "6") << "in place, the first colon became the end";
}

TEST(MessageRecord, ShortLongAndDamagedTexts) {
    message empty = ParseMessage3("", true);
    // Two records are compared by their written lines, which covers each stored value at once. An
    // empty text must give the same line as a record nobody has filled.
    EXPECT_EQ(Encode(empty), Encode(message{}));
    EXPECT_EQ(ParseMessage2(nullptr).mid, 0);

    // Values behind the last one are ignored; a short text leaves the rest empty.
    std::string longer = Line({{1, "2"}, {36, "1"}}, true) + "9:extra:";
    message m = ParseMessage3(longer.c_str(), true);
    EXPECT_EQ(m.sender_not_in_recipients, 1);
    // Writing brings the line back to its 36 values, so what stood behind the last one is gone.
    EXPECT_EQ(Encode(m), Line({{1, "2"}, {36, "1"}}, true));
    // Six values in the server form, the last without a colon behind it. The end of the text
    // closes "Bob" just as a colon would.
    m = ParseMessage2("2:1:0:1:7:Bob");
    EXPECT_EQ(m.from.display, "Bob");
    EXPECT_TRUE(m.to_display.empty() && m.send_time2 == 0 && m.attachments.empty());

    // Mode and recipient mark keep their low 8 bits, written signed.
    m = ParseMessage3(Line({{35, "258"}, {36, "-1"}}, true).c_str(), true);
    // 258 is 256 + 2, so its low 8 bits leave 2. The -1 has all 8 bits set and reads as -1 again
    // because the byte is signed.
    EXPECT_EQ(m.msg_mode, 2);
    EXPECT_EQ(m.sender_not_in_recipients, -1);
    std::string written = Encode(m);
    EXPECT_EQ(written.substr(written.size() - 6), ":2:-1:");

    // A damaged count cannot make more attachments than the text holds.
    m = ParseMessage2(Line({{8, "a"}, {28, "2000000000"}}, false, {"b", "1"}).c_str());
    // Behind the count stand "b", "1" and values 29 to 36, ten values or five pairs. With the
    // first file that makes six attachments at most, well below the limit of 8 checked here.
    EXPECT_LE(m.attachments.size(), 8u);
    EXPECT_EQ(m.attachments[1].name, "b");
}

// The name of 50 colons escapes to 100 characters, so even the largest size here ends inside it,
// and the smaller ones end in the id or shortly behind it.
TEST(MessageRecord, WritingStopsInsideTheBuffer) {
    message m;
    m.mid = 123456;
    m.from.display = std::string(50, ':');
    m.body = "text";
    for (int size : {1, 2, 3, 5, 8, 9, 10, 11, 12, 40, 77}) {
        // The X bytes show where the writer has been. The eight spare ones let the test look at
        // the byte right behind the given size without leaving the vector.
        std::vector<char> buf(static_cast<size_t>(size) + 8, 'X');
        EncodeMessage(m, buf.data(), size);
        EXPECT_LT(std::strlen(buf.data()), static_cast<size_t>(size)) << size;
        EXPECT_EQ(buf[static_cast<size_t>(size)], 'X') << "nothing written past the size " << size;
        // A cut text keeps whole escape pairs: it reads back as fewer colons.
        message back = ParseMessage3(buf.data(), true);
        // An escape pair cut in half would leave a lone backslash in the name. Comparing with as
        // many colons as were read proves that the name holds nothing else, whatever its length.
        EXPECT_EQ(back.from.display, std::string(back.from.display.size(), ':')) << buf.data();
        // "123456:" takes seven characters and the closing zero byte an eighth, so from size 8 on
        // the id is complete.
        if (size >= 8) {
            EXPECT_EQ(back.mid, 123456);
        }
    }
}

TEST(MessageRecord, DecryptedCopyLine) {
    message m;
    m.mid = 12;
    m.decrypted_body = "a:b\nc";
    char buf[64];
    EncodeDecryptedMessage(m, buf, sizeof buf);
    EXPECT_STREQ(buf, "12:a\\cb\\nc:");

    // The writer ends the line with a colon; the line break between two entries is added by the
    // caller, as is done here before reading.
    std::string line = std::string(buf) + "\n";
    char* cursor = line.data();
    // Starts at a value the line does not hold, so the 12 below must come from the reader.
    int id = -1;
    std::string text;
    ParseDecryptedMessage(&cursor, id, text);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(text, "a:b\nc");

    // The whole entry needs eleven characters and the closing zero byte, so six bytes force the
    // writer to cut it.
    char small[6];
    EncodeDecryptedMessage(m, small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}

TEST(MessageRecordProbe, CacheLineOfAServerRecord) {
    ktest::RunOptions opt;
    auto res = ktest::run_program(
        {ktest::bin_path("mivra-probe"), "cacheline",
         "1:0:0:1:2:Bob:ann::Sun, Dec 27 2026:8\\c03 am:1798358609:1798358609:1:1:0:0:0:0:0:0:0:0:0:0:0:0:0:0::bob-"
         "localhost:0::0:0:0",
         "hello:world|x"},
        opt);
    EXPECT_EQ(res.status, 0) << res.err;
    // The body appears escaped as value 22 and the line gains its last colon. Value 16 changes
    // from "0" to empty because value 8 names no file, and a size without a file is dropped.
    EXPECT_EQ(res.out,
              "1:0:0:1:2:Bob:ann::Sun, Dec 27 2026:8\\c03 am:1798358609:1798358609:1:1:0::0:0:0:0:0:hello\\cworld\\bx:"
              "0:0:0:0:0:0:0::bob-localhost:0::0:0:0:\n");
}

}  // namespace
