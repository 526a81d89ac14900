// Reading the server's reply lines: items, truth, success and failure texts,
// line walks, fields, escapes and the two special replies.
#include "core/log.h"
#include "lang_table.h"
#include "core/cons_state.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "testsupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace cl;

namespace {

// Every log line of the block, the debug level on, in a file of the test's own.
class LogCapture {
public:
    LogCapture() {
        LogReset();
        LogSetPath(dir_.file("log.txt"));
        LogBegin(true);
        LogSetLevel(3);
    }
    ~LogCapture() { LogReset(); }
    std::string text() {
        LogClose();
        return ktest::read_file(dir_.file("log.txt"));
    }
private:
    ktest::TempDir dir_;
};

class SpecialReplies : public testing::Test {
protected:
    void SetUp() override {
        TMain_Menu::ClearNotices();
        ConsLoggingOut() = false;
        TLogin::self() = TLogin::Members{};
    }
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST(Reply, ItemsAndSuccess) {
    EXPECT_TRUE(IsSuccess("result success\r\nmessage done\r\n"));
    EXPECT_EQ(GetItem("result success\r\nmessage done\r\n", "MESSAGE"), "done");
    EXPECT_TRUE(IsSuccess("Result OK"));
    EXPECT_FALSE(IsSuccess("result Success"));
    EXPECT_TRUE(IsSuccess("+ OK"));
    EXPECT_FALSE(IsSuccess("result \n+ failure"));
    EXPECT_EQ(GetItem("message2 x\nmessage y\n", "message"), "y");
    EXPECT_EQ(GetItem("a 1\na 2\n", "a"), "1");
    EXPECT_EQ(GetItem("name  two blanks\n", "name"), " two blanks");
    EXPECT_EQ(GetItem("name\nother x", "name"), "");
    EXPECT_EQ(GetItem("\r\n\r\nx v\r\r\ny w", "y"), "w");
    EXPECT_EQ(GetItem("x a\\cb", "x"), "a:b");
    EXPECT_EQ(GetItemNoDecode("x a\\cb", "x"), "a\\cb");
    EXPECT_EQ(GetItem2("x a\\cb", "x", false), "a\\cb");
    EXPECT_EQ(GetInt("n 12\nm 1x\n", "n"), 12);
    EXPECT_EQ(GetInt("n 12\nm 1x\n", "m"), -1);
    EXPECT_EQ(GetInt("n -7", "n"), -7);
    EXPECT_EQ(GetInt("", "n"), -1);
    EXPECT_TRUE(GetTrue("on yes", "on"));
    EXPECT_FALSE(GetTrue("", "on"));
}

TEST(Reply, SuccessReplacesTheReplyByTheFailureText) {
    struct Row {
        std::string reply, text;
        bool ok;
    };
    const Row rows[] = {
        {"result failure\nmessage Not allowed\n", "Not allowed", false},
        {"result failure\n", "Failure - Unknown reason", false},
        {"result success\nmessage kept\n", "result success\nmessage kept\n", true},
    };
    for (const auto& r : rows) {
        std::string reply = r.reply;
        EXPECT_EQ(Success(reply), r.ok) << r.reply;
        EXPECT_EQ(reply, r.text);
    }
    LoadTranslations({{"Failure - Unknown reason", "Fehler"}});
    std::string reply = "result no";
    EXPECT_FALSE(SuccessNoSpecials(reply));
    EXPECT_EQ(reply, "Fehler");
    LoadTranslations({});
}

TEST(Reply, TruthOfValues) {
    for (const char* v : {"", "0", "false", "Unset", "00", "F", "u"}) EXPECT_FALSE(IsTrue(v)) << v;
    for (const char* v : {"no", "off", "yes", "2", "true", "1"}) EXPECT_TRUE(IsTrue(v)) << v;
}

TEST(Reply, Escapes) {
    EXPECT_EQ(TplUnencode("a\\cb\\bc\\\\d\\ne\\rf"), "a:b|c\\d\ne\rf");
    {
        LogCapture log;
        EXPECT_EQ(TplUnencode("x\\qy"), "xy");
        EXPECT_NE(log.text().find("Could not TplUnencode [x\\qy]"), std::string::npos);
    }
    EXPECT_EQ(TplUnencode("xyz\\"), "xyz\\");
    struct Row {
        const char* in;
        const char* out;
    };
    for (const Row& r : {Row{"x\\qy", "xy"}, Row{"xyz\\", "xyz"}, Row{"a\\cb\\bc", "a:b|c"}, Row{"", ""}}) {
        std::string s = r.in;
        TplUnencode2(s);
        EXPECT_EQ(s, r.out) << r.in;
    }
    // Encoding and decoding are inverse; the room bounds the output.
    std::string raw = "a:b|c\\d\ne\rf";
    EXPECT_EQ(TplEncode(raw), "a\\cb\\bc\\\\d\\ne\\rf");
    EXPECT_EQ(TplUnencode(TplEncode(raw)), raw);
    char small[6];
    std::memset(small, 'z', sizeof small);
    tpl_encode("abcdef", small, sizeof small);
    EXPECT_STREQ(small, "abc");  // stops while 3 or less room is left
    tpl_encode(":::", small, sizeof small);
    EXPECT_STREQ(small, "\\c\\c");
    EXPECT_EQ(*lib_first_pos_in("ab\rc", "\r\n"), '\r');
    EXPECT_EQ(*lib_first_pos_in("abc", "\r\n"), '\0');
}

TEST(Reply, ParseSplitsIntoFields) {
    std::string a, b, c, d, e;
    Parse("1:2:three:four", a, b, c);
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "2");
    EXPECT_EQ(c, "three:four");
    Parse("1:2:three:four", a, b, c, d, e);
    EXPECT_EQ(d, "four");
    EXPECT_EQ(e, "");
    Parse("alone", a, b);
    EXPECT_EQ(a, "alone");
    EXPECT_EQ(b, "");
    Parse("x\\cy:z", a, b);  // no decoding
    EXPECT_EQ(a, "x\\cy");
}

TEST(Reply, FieldReaders) {
    std::string t = "12x:5";
    EXPECT_EQ(NextIntValueFrom(t), -1);
    EXPECT_EQ(t, "5");
    EXPECT_EQ(NextIntValueFrom(t), 5);
    EXPECT_EQ(t, "");
    t = "a\\cb:c";
    EXPECT_EQ(NextValueFrom(t), "a:b");
    EXPECT_EQ(NextValueFrom(t), "c");
    EXPECT_EQ(NextValueFrom(t), "");

    char raw[] = "12x:a\\cb";
    char* cursor = raw;
    EXPECT_EQ(next_int_value_from(&cursor), 12);
    EXPECT_STREQ(next_value_from(&cursor), "a:b");
    EXPECT_STREQ(next_value_from(&cursor), "");
    EXPECT_STREQ(next_value_from(&cursor), "");
}

TEST(Reply, HeaderItems) {
    EXPECT_EQ(GetHeaderItem("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n", "content-type"), "image/gif");
    EXPECT_EQ(GetHeaderItem("Content-Type:image/gif\r\n", "content-type"), "");
    EXPECT_EQ(GetHeaderItem("Content-Length:  12  \r\n", "Content-Length"), "12");
}

TEST(Reply, LineWalks) {
    std::string text = "\r\n\r\na b\n";
    std::string name, value;
    EXPECT_TRUE(UtilNextLine(text, name, value, true));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value, "b");
    EXPECT_FALSE(UtilNextLine(text, name, value, true));

    text = "n   v\\cw  \r\nalone\rlast x y";
    ASSERT_TRUE(NextLine(text, name, value));
    EXPECT_EQ(name, "n");
    EXPECT_EQ(value, "v:w");
    ASSERT_TRUE(UtilNextLine(text, name, value, false));
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, "alone");
    ASSERT_TRUE(UtilNextLine(text, name, value, false));
    EXPECT_EQ(name, "last");
    EXPECT_EQ(value, "x y");
    EXPECT_FALSE(UtilNextLine(text, name, value, false));

    char raw[] = "\r\nresult success\r\nflag\nmsg a\\cb ";
    char* cursor = raw;
    std::string n, v;
    ASSERT_EQ(UtilNextLine2(&cursor, n, v), 1);
    EXPECT_EQ(n, "result");
    EXPECT_EQ(v, "success");
    ASSERT_EQ(UtilNextLine2(&cursor, n, v), 1);
    EXPECT_EQ(n, "flag");
    EXPECT_EQ(v, "");
    ASSERT_EQ(UtilNextLine2(&cursor, n, v), 1);
    EXPECT_EQ(v, "a\\cb ");  // raw: neither trimmed nor decoded
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(UtilNextLine2(&cursor, n, v), 0);
}

TEST(Reply, SecretValuesStayOutOfTheDebugLog) {
    LogCapture log;
    const std::string reply = "password hunter2\npass2 hunter3\ntok s3cr3t\nprivate_key KEYDATA\nuser_cert CERTDATA\n"
                              "user_data udtok\nname Ann\n";
    for (const char* n : {"password", "pass2", "tok", "private_key", "user_cert", "user_data", "name"})
        GetItem(reply, n);
    std::string text = log.text();
    for (const char* secret : {"hunter2", "hunter3", "s3cr3t", "KEYDATA", "CERTDATA", "udtok"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("GetItem [password] Returning [7 characters]"), std::string::npos) << text;
    EXPECT_NE(text.find("GetItem [name] Returning [Ann]"), std::string::npos);
}

TEST_F(SpecialReplies, ExpiredLoginQueuesTheReLoginNoticeOnce) {
    const std::string reply = "is_expired_login 1\r\nmessage Login ended\r\nnew_version_file_name k.zip\r\n";
    EXPECT_TRUE(IsSpecialMessage(reply));
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].text, "Login ended");
    EXPECT_EQ(TMain_Menu::Notices()[0].kind, 5);
    EXPECT_EQ(TMain_Menu::Notices()[0].button1_caption, "Login Again");
    // No upgrade test runs for it.
    EXPECT_FALSE(TLogin::self().UpgradeOffered);
    EXPECT_TRUE(IsSpecialMessage(reply));
    EXPECT_EQ(TMain_Menu::Notices().size(), 1u);
    // A failure text read with specials on acts on it too.
    std::string failed = "result failure\nis_expired_login yes\nmessage Gone\n";
    TMain_Menu::ClearNotices();
    EXPECT_FALSE(Success(failed));
    EXPECT_EQ(failed, "Gone");
    EXPECT_EQ(TMain_Menu::Notices().size(), 1u);
    failed = "result failure\nis_expired_login yes\nmessage Gone\n";
    TMain_Menu::ClearNotices();
    EXPECT_FALSE(SuccessNoSpecials(failed));
    EXPECT_TRUE(TMain_Menu::Notices().empty());
}

TEST_F(SpecialReplies, UpgradeOfferIsOnlyRecorded) {
    const std::string first = "new_version_file_name Kestrum27.zip\nmessage New version\n";
    EXPECT_TRUE(IsSpecialMessage(first));
    const auto& login = TLogin::self();
    // A reply of unknown origin: recorded, never put to the user.
    EXPECT_FALSE(login.UpgradeOfferVerified);
    EXPECT_FALSE(login.UpgradeQuestionPending);
    EXPECT_TRUE(IsSpecialMessage(first, true));
    EXPECT_TRUE(login.UpgradeOffered);
    EXPECT_TRUE(login.UpgradeOffered);
    EXPECT_EQ(login.NewVersionFileName, "Kestrum27.zip");
    EXPECT_EQ(login.NewVersionVer, "");
    EXPECT_EQ(login.NewVersionRef, "");
    EXPECT_EQ(login.Controls.UpgradeCaption, "&Upgrade to Kestrum Version ");
    // Not logged in: the login window shows it.
    EXPECT_TRUE(login.UpgradeQuestionPending);
    EXPECT_EQ(login.UpgradeMessage, "New version");
    EXPECT_TRUE(TMain_Menu::Notices().empty());

    TLogin::self().LoggedIn = true;
    const std::string offer = "new_version_file_name K.zip\nnew_version_ver 2.7\nnew_version_ref r1\nmessage Up\n";
    EXPECT_TRUE(IsSpecialMessage(offer));
    EXPECT_EQ(login.NewVersionVer, "2.7");
    EXPECT_EQ(login.NewVersionRef, "r1");
    EXPECT_EQ(login.Controls.UpgradeCaption, "&Upgrade to Kestrum Version 2.7");
    EXPECT_TRUE(TMain_Menu::Notices().empty()) << "the login took no offer over verified TLS";
    TLogin::self().UpgradeOfferVerified = true;
    EXPECT_TRUE(IsSpecialMessage(offer));
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].kind, 4);
    EXPECT_EQ(TMain_Menu::Notices()[0].button1_caption, "Upgrade Now");
    // One upgrade notice at a time.
    EXPECT_TRUE(IsSpecialMessage(offer));
    EXPECT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_TRUE(login.UpgradeOfferVerified);
    // Another offer from a reply of unknown origin takes the trust away.
    EXPECT_TRUE(IsSpecialMessage("new_version_file_name Evil.sh\nnew_version_ver 9\nnew_version_ref r2\n"));
    EXPECT_FALSE(login.UpgradeOfferVerified);
    EXPECT_FALSE(IsSpecialMessage("result success\nmessage ok\n"));
}

TEST_F(SpecialReplies, NoReLoginNoticeAfterLogout) {
    ConsLoggingOut() = true;
    EXPECT_TRUE(IsSpecialMessage("is_expired_login 1\nmessage x\n"));
    EXPECT_TRUE(TMain_Menu::Notices().empty());
}
