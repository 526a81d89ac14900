// The records other programs send the running client: the user and server
// checks, the send record's layout and the records that are refused.
#include "core/controller.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/tray_window.h"
#include "../reset.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

std::string z(const std::string& text) { return text + std::string(1, '\0'); }

class TrayRecords : public testing::Test {
protected:
    void SetUp() override {
        TLogin::self() = TLogin::Members{};
        cltest::ResetClient();
        PrefsReset();
        OwnUser().user_name = "ann";
        TLogin::CurrentServerAddress() = [] { return std::string("https://chat.example:8133"); };
    }
    void TearDown() override {
        TLogin::CurrentServerAddress() = nullptr;
        TLogin::self() = TLogin::Members{};
        cltest::ResetClient();
        PrefsReset();
    }
};

}  // namespace

TEST_F(TrayRecords, UserAndServerChecksAnswerOnlyALoggedInExactMatch) {
    struct {
        const char* type;
        std::string data;
        int before_login, after_login;
    } cases[] = {
        {kCheckUserRecord, z("ann"), 0, 1},
        {kCheckUserRecord, z("Ann"), 0, 0},
        {kCheckUserRecord, z("ann") + "junk", 0, 1},  // the name ends at its zero
        {kCheckUserRecord, "ann", 0, 0},              // no zero: refused
        {kCheckUserRecord, "", 0, 0},                 // no data
        {kCheckHostRecord, z("https://chat.example:8133"), 0, 1},
        {kCheckHostRecord, z("http://chat.example:8133"), 0, 0},
        {kCheckHostRecord, z("https://chat.example:8132"), 0, 0},
        {"KestrumUnknown", z("ann"), 0, 0},
    };
    for (auto& c : cases) EXPECT_EQ(TrayWindowRecord(c.type, c.data), c.before_login) << c.type << " " << c.data;
    TLogin::self().LoggedIn = true;
    for (auto& c : cases) EXPECT_EQ(TrayWindowRecord(c.type, c.data), c.after_login) << c.type << " " << c.data;
}

TEST_F(TrayRecords, SendRecordRoundTripsItsFields) {
    send_record r;
    r.recipient = "bob";
    r.text = "hello from a script";
    r.attachments = {"/tmp/a.txt", "/tmp/b.txt"};
    r.send_now = true;
    r.reply_window = 77;
    r.encrypt = 0;
    r.sign = -1;
    std::string data = MakeSendRecord(r);
    ASSERT_EQ(data.size(), kSendRecordSize);
    EXPECT_EQ(data.substr(30000, 5), "hello");
    EXPECT_EQ(data.substr(60000, 4), std::string("\x02\0\0\0", 4)) << "little-endian count";
    EXPECT_EQ(data.substr(60264, 10), "/tmp/b.txt") << "the second 260-byte slot";
    send_record back;
    ASSERT_TRUE(ParseSendRecord(data, back));
    EXPECT_EQ(back.recipient, "bob");
    EXPECT_EQ(back.text, r.text);
    EXPECT_EQ(back.attachments, r.attachments);
    EXPECT_TRUE(back.send_now);
    EXPECT_FALSE(back.show_window);
    EXPECT_EQ(back.reply_window, 77);
    EXPECT_EQ(back.encrypt, 0);
    EXPECT_EQ(back.sign, -1);
}

TEST_F(TrayRecords, SendRecordsOfTheWrongLengthCountOrTextsAreRefused) {
    send_record r;
    r.recipient = "bob";
    r.text = "hi";
    r.attachments = {"/tmp/a.txt"};
    const std::string good = MakeSendRecord(r);
    auto with = [&](size_t at, const std::string& bytes) {
        std::string d = good;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    struct {
        const char* name;
        std::string data;
        bool taken;
    } cases[] = {
        {"the record as made", good, true},
        {"one byte short", good.substr(0, kSendRecordSize - 1), false},
        {"one byte long", good + "x", false},
        {"a negative count", with(60000, std::string("\xff\xff\xff\xff", 4)), false},
        {"21 attachments", with(60000, std::string("\x15\0\0\0", 4)), false},
        {"20 empty attachments", with(60000, std::string("\x14\0\0\0", 4)), true},
        {"a recipient filling its slot", with(0, std::string(30000, 'r')), false},
        {"a text filling its slot", with(30000, std::string(30000, 't')), false},
        {"a used path filling its slot", with(60004, std::string(260, 'p')), false},
        {"an unused path filling its slot", with(60264, std::string(260, 'p')), true},
    };
    for (auto& c : cases) {
        send_record out;
        EXPECT_EQ(ParseSendRecord(c.data, out), c.taken) << c.name;
    }
    TLogin::self().LoggedIn = true;
    EXPECT_EQ(TrayWindowRecord(kSendMessageRecord, good.substr(0, 100)), 0) << "refused, nothing opened";
}

TEST_F(TrayRecords, SendMessageAnswersByLoginAndPreference) {
    const std::string data = MakeSendRecord(send_record{});
    EXPECT_EQ(TrayWindowRecord(kSendMessageRecord, data), 4) << "nobody logged in";
    TLogin::self().LoggedIn = true;
    Prefs().command_line_sending_on = 0;
    EXPECT_EQ(TrayWindowRecord(kSendMessageRecord, data), 5);
    Prefs().command_line_sending_on = 1;
    EXPECT_EQ(TrayWindowRecord(kSendMessageRecord, data), 3) << "no window opener is set";
}

TEST(SendFileHandOver, TheFirstLineWithoutItsLineEndsIsThePath) {
    struct {
        std::string content, path;
    } cases[] = {
        {"/home/ann/report.pdf", "/home/ann/report.pdf"},
        {"/home/ann/report.pdf\r\n", "/home/ann/report.pdf"},
        {"/home/ann/a b.txt\r\r\n/second/line\n", "/home/ann/a b.txt"},
        {"", ""},
        {"\r\n", ""},
        {std::string(1200, 'p'), std::string(998, 'p')},
    };
    for (auto& c : cases) EXPECT_EQ(TLogin::SendFileLine(c.content), c.path) << c.content.substr(0, 40);
}
