// The reply-line chain: a login reply recorded from kestrumsvr, with the
// message, group and language lines its cases need appended.
#include "../recorded.h"
#include "core/user_fields.h"
#include "core/ignore_list.h"
#include "core/log.h"
#include "core/sizes.h"
#include "core/main_calls.h"
#include "net/cons_reply.h"
#include "net/capabilities.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Feeds reply text to ListenReplyLines and collects what its callbacks hand out. The state inside
// lines lasts from one Lines() call to the next, and several tests depend on that.
struct Chain : testing::Test {
    int last_mid = 0;
    std::vector<cl::message> handed;
    std::vector<std::string> hosts;
    std::vector<std::pair<cl::user, int>> talks;
    cl::ListenReplyLines lines;

    void SetUp() override {
        // These records and the two main menu values are shared by the whole program; without
        // this, a test would see what an earlier one left.
        cltest::MainCalls().clear();
        cl::TMain_Menu::OpenGroups().clear();
        cl::TMain_Menu::open_main_window = true;
        // The chain writes the highest message id through this pointer, so the fixture's field
        // shows it directly.
        lines.last_mid = &last_mid;
        lines.main_hid = 1;
        lines.message_callback = [this](const cl::message& m) { handed.push_back(m); };
        lines.add_host_string = [this](const std::string& h) { hosts.push_back(h); };
        lines.talk_callback = [this](const cl::user& u, int tid) { talks.emplace_back(u, tid); };
    }
    bool called(const std::string& call) const {
        // The whole recorded text must match, arguments included; "AddGroup(1:4:)" doesn't match a
        // call with a name.
        const auto& c = cltest::MainCalls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
};

std::string recorded() { return ktest::read_file(ktest::source_dir() + "/cl/tests/net/fixtures/login_reply.txt"); }

TEST_F(Chain, RecordedLoginReplyWithMessagesGroupsAndLanguage) {
    std::string body = recorded();
    // Stops here if the recorded reply can't be read or isn't a successful login, before the
    // appended lines blur the cause.
    ASSERT_NE(body.find("result success"), std::string::npos);
    body +=
        "message 7\r\nfrom_hid 1\r\nfrom_uid 2\r\nfrom_display Ann\\cLee\r\nsend_date 1/2/26\r\ndata first\\nline\r\n"
        // The second message sets no sender: it keeps the first one's.
        "message 5\r\ndata second\r\n"
        "group_data 1:1:3:0:1:0:0:0:1:0:4:1:2:Chess \\c club\r\n"
        "group_data 0:1:4:1\r\n"
        "xlt a\\cb ab\r\nxlt_name Fr\\cx\r\n"
        "open_group 4\r\n"
        "request_hid 1\r\nrequest_uid 9\r\nrequest_tid 12\r\nrequest_display Bo\r\n"
        "host_data 2:other.example:8132:/kestrum\r\n";
    lines.login_data_reply = true;
    lines.login_completing = true;
    lines.Lines(body);

    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].mid, 7);
    // The reply escapes the characters it uses for its own structure: \n stands for a line end and
    // \c for a colon, so "Ann\cLee" arrives as "Ann:Lee".
    EXPECT_EQ(handed[0].body, "first\nline");
    EXPECT_EQ(handed[0].from.display, "Ann:Lee");
    EXPECT_EQ(handed[1].mid, 5);
    EXPECT_EQ(handed[1].from.uid, 2);
    EXPECT_EQ(handed[1].from.display, "Ann:Lee");
    EXPECT_EQ(handed[1].send_date, "1/2/26");
    EXPECT_EQ(last_mid, 7) << "a lower id never lowers last_mid";

    EXPECT_TRUE(called("AddGroup(1:3:Chess : club)"));
    // Four fields only: the rest stay empty; gid 4 was asked to open at
    // login, but only by the later open_group line.
    EXPECT_TRUE(called("AddGroup(1:4:)"));
    // The last group line stays in grp. Its missing fields are empty or 0 although the group
    // before it had them filled, so nothing is carried over as it is for messages.
    EXPECT_EQ(lines.grp.gid, 4);
    EXPECT_TRUE(lines.grp.email_notify);
    EXPECT_EQ(lines.grp.total_items, "");
    EXPECT_EQ(lines.grp.last_post, 0);

    // The xlt line is passed on with its escape untouched, while the xlt_name line is already
    // decoded.
    EXPECT_EQ(lines.lang_text, "xlt a\\cb ab\r\nxlt_name Fr:x\r\n");
    EXPECT_EQ(cl::TMain_Menu::OpenGroups(), std::vector<int>{4});
    EXPECT_TRUE(cl::TMain_Menu::open_main_window) << "a gid alone leaves the flag on";

    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].first.uid, 9);
    EXPECT_EQ(talks[0].first.display, "Bo");
    EXPECT_EQ(talks[0].second, 12);
    EXPECT_EQ(hosts, std::vector<std::string>{"2:other.example:8132:/kestrum"});

    EXPECT_EQ(cl::TLogin::self().ServerInfo.rfind("Kestrum Linux", 0), 0u);
    EXPECT_EQ(cl::TMain::BrandText(), "Brought to you by Halvex Limited");
    // The capability lines reached the controller: vv (quota -1 left alone), create_tm, the user fields.
    EXPECT_TRUE(cl::TMain::Capabilities().create_discussions);
    EXPECT_TRUE(cl::TMain::Capabilities().is_root);
    EXPECT_NE(cl::TMain_Menu::OldMessagesState().quota_text, "-1");
    EXPECT_EQ(cl::TLogin::self().create_tm, 1798378400);
    EXPECT_TRUE(cl::AccountPermissions().delete_account_allowed);
    EXPECT_TRUE(cl::AccountPermissions().modify_account_allowed);
    // The user_data token stays out of the records.
    for (const auto& c : cltest::MainCalls()) EXPECT_EQ(c.find("1_1_"), std::string::npos) << c;
}

TEST_F(Chain, ReadFlagsOfALoginReply) {
    lines.login_data_reply = true;
    lines.Lines("message 3\nisread \ndata x\nmessage2 4:hello\n");
    // Only the message closed by its data line is handed out. The message2 line brings id and text
    // at once and stays in msg, with the read flag that the earlier isread line set.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0].is_read);
    EXPECT_EQ(handed[0].is_shown, false) << "the copy keeps what the server sent";
    EXPECT_EQ(lines.msg.mid, 4);
    EXPECT_TRUE(lines.msg.is_read);
    EXPECT_EQ(lines.msg.is_shown, false);

    // Outside a login reply an isread line has no effect, and the flag left by the previous reply
    // doesn't leak into the new message.
    lines.login_data_reply = false;
    lines.Lines("message 8\nisread \ndata y\n");
    EXPECT_FALSE(handed.back().is_read);
}

TEST_F(Chain, OpenGroupFlagAndIgnoreThenTalk) {
    lines.Lines("open_group 5:0\nopen_group 5:1\nignore 1:7:Cy\nrequest_display Dee\nf 1:8:2:0:Eve\n");
    // Two lines for the same group give one entry. The number after the colon sets the window flag
    // and the last line wins: 0 and then 1 leaves it on, and the later 6:0 turns it off.
    EXPECT_EQ(cl::TMain_Menu::OpenGroups(), std::vector<int>{5});
    EXPECT_TRUE(cl::TMain_Menu::open_main_window);
    ASSERT_EQ(talks.size(), 1u);
    // The talk request takes the ids the ignore line left.
    EXPECT_EQ(talks[0].first.uid, 7);
    // No request_tid line came, so the thread id is -1. The request_display line alone is enough
    // to start the talk.
    EXPECT_EQ(talks[0].second, -1);
    EXPECT_TRUE(called("QuickAddFriend(1:8)"));
    lines.small_update = true;
    lines.Lines("friend 1:9:2:0:Fay\nopen_group 6:0\n");
    EXPECT_TRUE(called("SmallUpdateAddFriend(1:9)"));
    EXPECT_FALSE(cl::TMain_Menu::open_main_window);
}

TEST_F(Chain, IgnoreLinesGiveEntriesOfThreeFieldsTheNameTakingTheRest) {
    // The list is shared by the program, so it's emptied before and after the test.
    cl::TMain_Menu::ClearIgnoreList();
    lines.Lines("ignore 1:7:Cy: the third\nignore 2:x:\"Dee\" <d@e.f>\nignore 1:7:Cy\n");
    // A reference to the live list, so the entry added by the later Lines() call shows up in it.
    const std::vector<cl::user>& list = cl::TMain_Menu::IgnoreList();
    ASSERT_EQ(list.size(), 2u) << "the same user again replaces its entry";
    EXPECT_EQ(list[0].display, "Cy");
    EXPECT_EQ(list[1].hid, 2);
    // "x" is no number and gives -1 instead of dropping the line. Only the first two colons split,
    // so a name may hold colons of its own.
    EXPECT_EQ(list[1].uid, -1);
    EXPECT_EQ(list[1].display, "\"Dee\" <d@e.f>");
    EXPECT_EQ(list[1].state, 0);
    EXPECT_TRUE(list[1].email.empty());
    lines.Lines("ignore 3:4:Cy: the third\n");
    EXPECT_EQ(list.back().display, "Cy: the third");
    cl::TMain_Menu::ClearIgnoreList();
}

TEST_F(Chain, SecretValuesStayOutOfTheLog) {
    // The name decides whether a value is hidden; the length that remains still tells an empty
    // value from a set one.
    EXPECT_EQ(cl::LogValue("tok", "abcdef"), "[6 characters]");
    EXPECT_EQ(cl::LogValue("pass", "pw1"), "[3 characters]");
    EXPECT_EQ(cl::LogValue("ctok", "12"), "[2 characters]");
    EXPECT_EQ(cl::LogValue("cert", "xyz"), "[3 characters]");
    EXPECT_EQ(cl::LogValue("user_data", "1:1:a:b:tok:"), "[12 characters]");
    EXPECT_EQ(cl::LogValue("server_info", "abc"), "abc");
    // A message's text is logged by its length (a chat room's transcript comes so).
    EXPECT_EQ(cl::LogValue("data", "Bob: hello room"), "[15 characters]");
    // What "Message listen with con settings" shows holds no proxy account.
    cl::connection_settings s;
    s.proxy_user = "puser";
    s.proxy_password = "ppass";
    s.proxy_credentials = "cHVdXSX8xEBqt0H=";
    std::string shown = cl::ConnectionString(s);
    // The encoded credentials are looked for separately, because they hold the password in a form
    // that a search for the plain text would miss.
    EXPECT_EQ(shown.find("ppass"), std::string::npos);
    EXPECT_EQ(shown.find("cHVdXSX8xEBqt0H="), std::string::npos);
}

}  // namespace
