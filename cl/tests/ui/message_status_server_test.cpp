// Status requests against a real server: one request names the messages,
// the server's answer changes the local copies and shows the result text,
// and the server's own list agrees.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_status.h"
#include "core/reply.h"
#include "core/text.h"
#include "forms/status.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class StatusServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        MessagesClear();
        TMain_Menu::MessageStatusState() = TMain_Menu::message_status_state{};
        Main_Menu();
    }
    void TearDown() override {
        FreeMain_Menu();
        MessagesClear();
        TMain_Menu::MessageStatusState() = TMain_Menu::message_status_state{};
        ControllerOnServer::TearDown();
    }
    // user1's messages as the server lists them in this session.
    std::vector<message> server_messages() {
        std::vector<message> out;
        std::string rest = PostAndWait("&cmd=cmd_all_messages&mid_from=1"), name, value;
        while (UtilNextLine(rest, name, value, false))
            if (name == "message2") out.push_back(ParseMessage2(value.c_str()));
        return out;
    }
};

TEST_F(StatusServer, TrashingThreeMessagesReachesTheServerAndShowsItsCount) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ktest::RunOptions patient;
    patient.timeout = std::chrono::seconds(40);
    for (const char* text : {"m1", "m2", "m3"}) {
        auto sent = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "--retry", "20", "--retry-delay", "1",
                                        "--retry-connrefused", "-d",
                                        std::string("v1=2.5a&auth_user=user2&auth_pass=pw2&cmd=u_send_message"
                                                    "&extra_display=user1&message=") + text,
                                        server.url("/kestrum")},
                                       patient);
        ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
    }
    ASSERT_TRUE(LogInUser1());
    MessagesClear();  // the list is this test's own
    for (const message& m : server_messages())
        if (m.msg_type == 0) MessagesAdd(m);
    ASSERT_EQ(messages_len, 3);

    StatusBar* bar = Main_Menu()->status;
    TMain_Menu::ModifyMessages(3, {0, 1, 2}, bar);
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::MessageStatusState().modify_pending_code == 0; }, 10000));
    EXPECT_EQ(GetStatus2Text(bar), "3 messages moved to trash");
    for (int i = 0; i < messages_len; i++) {
        EXPECT_TRUE(messages[i]->is_trash);
        EXPECT_GT(messages[i]->read_time, 0) << "the server's time";
        EXPECT_FALSE(messages[i]->modify_pending);
    }
    int trashed = 0;
    for (const message& m : server_messages()) trashed += m.msg_type == 0 && m.is_trash ? 1 : 0;
    EXPECT_EQ(trashed, 3);

    // Into a new folder: the server's number becomes the folder's and the messages'.
    TMain_Menu::MessageStatusState().new_folder_name = "Later";
    TMain_Menu::ModifyMessages(TMain_Menu::kModifyNewFolder, {0}, bar);
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::MessageStatusState().modify_pending_code == 0; }, 10000));
    const std::vector<FolderType>& folders = TMain_Menu::LoginItemsState().folders;
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "Later");
    EXPECT_GT(folders[0].number, 0);
    EXPECT_EQ(messages[0]->folder_id, folders[0].number);
    EXPECT_EQ(GetStatus2Text(bar), "Message moved");
}

}  // namespace
