// The gateway table from the server's list and the user's value, the value
// an Apply stores, the reported states, and the three contact-list readers.
#include "core/transports.h"
#include "testsupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

std::string Table(const std::string& server, const std::string& user, bool* whole = nullptr) {
    std::vector<TransportType> t;
    bool w = TransportTableBuild(server, user, "No Name", t);
    if (whole) *whole = w;
    std::string out;
    for (const TransportType& g : t)
        out += (g.from_server ? "S:" : "U:") + g.name + "," + g.suffix + "," + g.domain + "," + g.user_name + "," +
               g.password + "," + g.user_label + "," + g.password_label + ";";
    return out;
}

TEST(TransportTable, ServerListAndUserValueMerge) {
    struct Case {
        const char *server, *user, *table;
        bool whole;
    };
    const Case cases[] = {
        {"5|icq.gw|@icq|ICQ|ICQ Number|ICQ Password|", "", "S:ICQ,@icq,icq.gw,,,ICQ Number,ICQ Password;", true},
        // A record of a listed suffix gives only its login and password.
        {"5|icq.gw|@icq|ICQ|N|P|", "5|x.gw|@icq|Other|123|pw|", "S:ICQ,@icq,icq.gw,123,pw,N,P;", true},
        // An unlisted suffix is the user's own; an empty name reads "No Name"; an empty suffix is dropped.
        {"", "5|a.gw|@a|A|u|p|b.gw|@b||v|q|c.gw||C|w|r|",
         "U:A,@a,a.gw,u,p,,;U:No Name,@b,b.gw,v,q,,;", true},
        // A count below five holds nothing; seven skips two fields a record.
        {"4|a|@a|A|u|", "", "", true},
        {"", "4|a|@a|A|u|", "", false},
        {"7|a.gw|@a|A|N|P|x|y|b.gw|@b|B|N|P|x|y|", "", "S:A,@a,a.gw,,,N,P;S:B,@b,b.gw,,,N,P;", true},
        // A record cut off ends the reading: what came before stays, the value is not whole.
        {"", "5|a.gw|@a|A|u|p|b.gw|@b|", "U:A,@a,a.gw,u,p,,;", false},
        {"", "5|a.gw|@a|A|u|p", "U:A,@a,a.gw,u,p,,;", false},
        {"", "x|a.gw|@a|A|u|p|", "", false},
        // Fields are line-decoded: an escaped bar belongs to the field.
        {"", "5|d|@a|A\\bB|u|p\\bq|", "U:A|B,@a,d,u,p|q,,;", true},
    };
    for (const Case& c : cases) {
        bool whole = false;
        EXPECT_EQ(Table(c.server, c.user, &whole), c.table) << c.server << " / " << c.user;
        EXPECT_EQ(whole, c.whole) << c.user;
    }
}

TEST(TransportTable, ALongValueIsReadWholeAndWrittenBackUnchanged) {
    // Far beyond a thousand characters: every gateway survives the round trip.
    std::string value = "5|";
    for (int i = 0; i < 60; i++)
        value += "gw" + std::to_string(i) + ".example|@g" + std::to_string(i) + "|Gateway " + std::to_string(i) +
                 "|user" + std::to_string(i) + "|placeholder-" + std::to_string(i) + "|";
    ASSERT_GT(value.size(), 2000u);
    std::vector<TransportType> t;
    ASSERT_TRUE(TransportTableBuild("", value, "No Name", t));
    EXPECT_EQ(t.size(), 60u);
    EXPECT_EQ(TransportValueOnApply(t, true, value), value);
}

TEST(TransportTable, TheValueAnApplyStores) {
    std::vector<TransportType> t;
    const std::string stored = "5||@gw||12345|pw|own.example|@own|Own|x|pw2|";
    ASSERT_TRUE(TransportTableBuild("5|gw.example|@gw|GatewayX|Number|Password|", stored, "No Name", t));
    // The password placeholders go back as they came.
    EXPECT_EQ(TransportValue(t), stored);
    // A gateway whose login name is emptied leaves the value; none left gives "".
    t[1].user_name.clear();
    EXPECT_EQ(TransportValue(t), "5||@gw||12345|pw|");
    t[0].user_name.clear();
    EXPECT_EQ(TransportValue(t), "");
    // A bar in a field is escaped.
    t[1].user_name = "a|b";
    EXPECT_EQ(TransportValue(t), "5|own.example|@own|Own|a\\bb|pw2|");
    // A value read only in part is kept as stored.
    EXPECT_EQ(TransportValueOnApply(t, false, "5|a|@a|A|u|p|b|"), "5|a|@a|A|u|p|b|");
}

TEST(TransportStatuses, LinesRecordOneStatePerSuffix) {
    TransportStatusClearAll();
    TransportStatusSet("1 @icq ");
    EXPECT_EQ(TransportStatusText("@icq", 1), "Connecting .");
    EXPECT_EQ(TransportStatusText("@icq", 3), "Connecting ...");
    EXPECT_EQ(TransportStatusText("@icq", 0), "Connecting ");
    TransportStatusSet("0 @icq Login failed: bad password");
    EXPECT_EQ(TransportStatusText("@icq", 1), "Not Connected (Login failed: bad password)");
    EXPECT_EQ(transport_statuses().size(), 1u) << "the later state replaces the earlier";
    TransportStatusSet("2 @msn x");
    EXPECT_EQ(TransportStatusText("@msn", 1), "Connected");
    TransportStatusSet("0 @aim ");
    EXPECT_EQ(TransportStatusText("@aim", 1), "Not Connected");
    TransportStatusSet("7 @yahoo why");
    EXPECT_EQ(TransportStatusText("@yahoo", 1), "Not Connected");
    TransportStatusSet("x @odd why");
    EXPECT_EQ(TransportStatusText("@odd", 1), "Not Connected (why)") << "no number reads as 0";
    TransportStatusSet("1 @one");
    EXPECT_EQ(TransportStatusText("@one", 1), "") << "a line with one blank is ignored";
    EXPECT_EQ(TransportStatusText("@none", 1), "");
    TransportStatusClearAll();
    EXPECT_TRUE(transport_statuses().empty());
}

class Imports : public testing::Test {
protected:
    ktest::TempDir dir;
    std::vector<std::string> added;
    int Run(ImportFormat f, const std::string& text, const std::string& suffix) {
        std::ofstream(dir.file("list")) << text;
        added.clear();
        return ImportContactsFile(f, dir.file("list"), suffix, [this](const std::string& d, const std::string& a) {
            added.push_back(d + "=" + a);
        });
    }
    using V = std::vector<std::string>;
};

TEST_F(Imports, SemicolonLines) {
    EXPECT_EQ(Run(ImportFormat::Semicolon,
                  "x;123;Ann;\nx;0;Zero;\nx;abc;Bad;\nx;124;Bob;\nx;125;;\nx;126\nx;127;Cy\r\n;128;Di;more;\n",
                  "@icq"),
              4);
    EXPECT_EQ(added, (V{"Ann=123@icq", "Bob=124@icq", "Cy=127@icq", "Di=128@icq"}));
}

TEST_F(Imports, ContactLines) {
    EXPECT_EQ(Run(ImportFormat::Contact,
                  "<messenger>\n<contact>ann@mail.example</contact>\n"
                  "  <contact>bob@x</contact><contact>second@x</contact>\n<contact>open@x\n"
                  "<contact>cy<b></contact>\n<contact></contact>\n",
                  "@msn"),
              3);
    EXPECT_EQ(added, (V{"ann@mail.example=ann%mail.example@msn", "bob@x=bob%x@msn", "cy=cy@msn"}));
}

TEST_F(Imports, BuddyBlocks) {
    const char* list =
        "Config {\n   notinbuddy\n}\n"
        "Buddy {\r\n"
        " list {\r\n"
        "  Friends {\n"
        "   alice\n"
        "    fourblanks\n"
        "   \"quoted name\n"
        "  }\n"
        "  Work bob carol  dave\n"
        "  \"Old Pals\" eve frank\n"
        "  Lonely\n"
        " }\n"
        "   afterlist\n"
        "}\n";
    EXPECT_EQ(Run(ImportFormat::Buddy, list, "@aim"), 7);
    EXPECT_EQ(added, (V{"alice=alice@aim", "\"quoted=\"quoted@aim", "bob=bob@aim", "carol=carol@aim",
                        "dave=dave@aim", "eve=eve@aim", "frank=frank@aim"}));
}

TEST_F(Imports, AtMost501OfALongListAndNoneFromAMissingFile) {
    std::string text;
    for (int i = 1; i <= 600; i++) text += "x;" + std::to_string(i) + ";N" + std::to_string(i) + ";\n";
    EXPECT_EQ(Run(ImportFormat::Semicolon, text, "@icq"), 501);
    EXPECT_EQ(added.back(), "N501=501@icq");
    EXPECT_EQ(ImportResultText(501), "Successfully imported 501 friends");
    EXPECT_EQ(ImportContactsFile(ImportFormat::Semicolon, dir.file("none"), "@icq",
                                 [](const std::string&, const std::string&) { FAIL(); }),
              0);
    EXPECT_EQ(ImportResultText(0).rfind("Failed to import friends. No friends were found", 0), 0u);
}

TEST_F(Imports, ALongLineIsReadInChunks) {
    // 998 characters a read: the contact behind them is read as a line of its own.
    EXPECT_EQ(Run(ImportFormat::Semicolon, std::string(998, 'z') + "x;5;Eve;\n", "@icq"), 1);
    EXPECT_EQ(added, (V{"Eve=5@icq"}));
}

}  // namespace
