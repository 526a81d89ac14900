// A chat room on a real kestrumsvr: lines another user said reach the open
// window through the room's items reply and show once each, in order; a
// fetch that starts the room over brings the kept lines again and only the
// new one is added.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/args.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/reply.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "net/MivraListeningGroup.h"
#include "net/deferred.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

// Two users meet in one room: user1 is logged in through the client under test, while bob talks to
// the same server through curl, so his lines can reach the window only by way of the server.
class ChatRoomServer : public cltest::ControllerOnServer {
protected:
    // The window processes its items from the call-soon queue.
    void SetUp() override {
        ControllerOnServer::SetUp();
        TLogin::PendingCallsInit();
    }
    void TearDown() override {
        // The controller is taken down while the call queue still exists, and the queue goes last.
        // Turned round, a call made or withdrawn during the controller's end would find no queue.
        ControllerOnServer::TearDown();
        TLogin::PendingCallsDestroy();
    }
    std::string curl = nettest::which("curl");
    // bob's request to the room.
    void Bob(const std::string& args) {
        // Every request carries bob's name and password, so he needs no login before it. The
        // arguments are joined straight to the password and must therefore begin with an
        // ampersand.
        auto r = nettest::curl_post(curl, server, "v1=2.6b&auth_user=bob&auth_pass=bob" + args);
        ASSERT_TRUE(IsSuccess(r.out)) << r.out << r.err;
    }
    // Gives each row as the sender's part and the body together, such as "Bob : hello room". The
    // count of shown rows is the limit, not the size of display_lines. An item wrapped over two
    // rows would give two entries, so the tests keep their lines short.
    static std::vector<std::string> Rows(TChatExample& chat) {
        std::vector<std::string> out;
        const ChatMessages& s = chat.messages_state();
        for (int i = 0; i < s.display_count; i++)
            out.push_back(s.display_lines[static_cast<size_t>(i)].from_text + s.display_lines[static_cast<size_t>(i)].body);
        return out;
    }
};

TEST_F(ChatRoomServer, LinesInEveryScriptShowAndGoOutAsTyped) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // The server program is run a second time with the same ini file just to add bob, and this has
    // to be done before his first request.
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "bob", "bob"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    // An empty gid asks for a new room; the reply carries the number it was given, and zero or
    // less here means that no room was made.
    const int gid = GetInt(PostAndWait("&cmd=r_newchat&gid=&title=Tea+Room"), "gid");
    ASSERT_GT(gid, 0);
    const std::string g = "&gid=" + std::to_string(gid);
    const std::vector<std::string> texts{"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};
    // Bob fetches the room's data before he says anything in it.
    Bob("&cmd=cmd_chat_data" + g + "&first_time=1");
    // Encode makes the spaces and the non-ASCII letters fit for a request. All five lines are said
    // before the window opens, so they have to come with the items it fetches.
    for (const std::string& t : texts) Bob("&cmd=cmd_chat_say" + g + "&message=" + Encode(t) + "&sendto=0_0&is_chat_listening=1");

    group tea;
    tea.hid = main->cons->GetMainHid();
    tea.gid = gid;
    tea.is_chat = true;
    tea.title = "Tea Room";
    // The window is opened by the client's own path, from a group record with just the fields set
    // above, and is then looked up by host and room number.
    TMain::ShowGroupWindow(tea, false);
    TChatExample* chat = ui::FindChat(tea.hid, gid);
    ASSERT_NE(chat, nullptr);
    // The wait ends at five rows or more, and the comparison below is with the full list, so a
    // line shown twice or out of order fails there.
    ASSERT_TRUE(nettest::pump_until([&] { return chat->messages_state().display_count >= 5; }, 10000));
    std::vector<std::string> said;
    for (const std::string& t : texts) said.push_back("Bob : " + t);
    EXPECT_EQ(Rows(*chat), said);

    // What ann types goes out as she typed it: bob's fetch of the room holds each line.
    for (const std::string& t : texts) {
        chat->send_text->setText(QStr(t));
        chat->sendButtonClick();
        const auto arrived = [&] {
            auto r = nettest::curl_post(curl, server, "v1=2.6b&auth_user=bob&auth_pass=bob&cmd=cmd_chat_data" + g +
                                                          "&first_time=1");
            return r.out.find("\nmessage " + t + "\r\n") != std::string::npos;
        };
        EXPECT_TRUE(nettest::pump_until(arrived, 10000)) << t;
    }
    // The guarded pointer turns null when the window is deleted, which need not have happened when
    // CloseWindow returns; the wait lets the events run until it has. The server is stopped only
    // after that.
    QPointer<TChatExample> closing(chat);
    main->CloseWindow(chat);
    EXPECT_TRUE(nettest::pump_until([&] { return closing.isNull(); }, 5000));
    server.stop();
}

TEST_F(ChatRoomServer, SaidLinesShowOnceEachInOrderWhenTheRoomIsFetchedAgain) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "bob", "bob"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // The log is set before the login so that it covers the whole session: the test later counts
    // the repeats noted in it and checks that no said text was written there.
    LogTo(server.dir.file("client.log"));
    ASSERT_TRUE(LogInUser1());
    const std::string room = PostAndWait("&cmd=r_newchat&gid=&title=Tea+Room");
    const int gid = GetInt(room, "gid");
    ASSERT_GT(gid, 0) << room;
    const std::string g = "&gid=" + std::to_string(gid);
    Bob("&cmd=cmd_chat_data" + g + "&first_time=1");
    // The plus signs stand for spaces in the request, so the row reads "hello room".
    Bob("&cmd=cmd_chat_say" + g + "&message=hello+room&sendto=0_0&is_chat_listening=1");
    Bob("&cmd=cmd_chat_say" + g + "&message=second+line&sendto=0_0&is_chat_listening=1");

    group tea;
    tea.hid = main->cons->GetMainHid();
    tea.gid = gid;
    tea.is_chat = true;
    tea.title = "Tea Room";
    TMain::ShowGroupWindow(tea, false);
    TChatExample* chat = ui::FindChat(tea.hid, gid);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return chat->messages_state().display_count >= 2; }, 10000))
        << ktest::read_file(server.dir.file("client.log"));
    EXPECT_EQ(Rows(*chat), (std::vector<std::string>{"Bob : hello room", "Bob : second line"}));

    // The room fetched from its start again (as a listen that starts over),
    // with one line more: the reply brings the kept ids again.
    Bob("&cmd=cmd_chat_say" + g + "&message=third&sendto=0_0&is_chat_listening=1");
    int index = main->cons->GroupNum(tea.hid, gid, true);
    // A negative index would mean that the client is not listening to the room, and it is used as
    // a position in listening_groups just below.
    ASSERT_GE(index, 0);
    // With -1 the client forgets the last item it has taken, so the next fetch asks for the room
    // from its start and not just for what is new.
    main->cons->listening_groups[static_cast<size_t>(index)]->last_group_mid = -1;
    // The items are asked for at once, without waiting for the listening to bring them.
    main->cons->GroupItemsNow(index, true);
    ASSERT_TRUE(nettest::pump_until([&] { return chat->messages_state().display_count >= 3; }, 10000));
    // The reply brings three items and two are known already, so one row is added: 2 + 1 = 3.
    // Starting over neither clears the window nor doubles its lines.
    EXPECT_EQ(Rows(*chat), (std::vector<std::string>{"Bob : hello room", "Bob : second line", "Bob : third"}));
    EXPECT_EQ(chat->messages_state().message_count, 3);
    // Each kept line that comes again is noted once, which makes 2. A count of 0 would mean that
    // the fetch did not start over, and the rows alone would not show that.
    EXPECT_EQ(nettest::count_of(ktest::read_file(server.dir.file("client.log")), "Already have that message"), 2u)
        << "the second reply brought both kept lines again";
    const std::string log = ktest::read_file(server.dir.file("client.log"));
    // What people say must not appear in the log, whether as plain text or in the encoded form of
    // a request.
    for (const char* said : {"hello room", "hello+room", "second line"})
        EXPECT_EQ(log.find(said), std::string::npos) << said;
    // The list's model has to agree with the state the rows were read from.
    EXPECT_EQ(chat->message_list->model()->rowCount(), 3);
    // Closed and gone before the controller goes.
    QPointer<TChatExample> closing(chat);
    main->CloseWindow(chat);
    EXPECT_TRUE(nettest::pump_until([&] { return closing.isNull(); }, 5000));
    server.stop();
}

}  // namespace
