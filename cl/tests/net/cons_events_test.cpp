// The connection manager's server events, listening groups, group and talk
// items and periodic reloads, on the test loop: nothing reaches the wire;
// what the events did is read from the recorded calls and the queues.
#include "../recorded.h"
#include "core/config.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/log.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/transports.h"
#include "net/MivraConsManager.h"
#include "net/MivraListeningGroup.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "core/message_arrival.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/ticks.h"
#include "net_support.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cl;
using Calls = std::vector<std::string>;

// A bool argument widens to 0 or 1 here, so flags read as digits in the expected strings, as in
// friend(1:8,1).
std::string n(long long v) { return std::to_string(v); }

// The manager's callbacks to the controller and a talk window, recorded
// among the stand-ins' calls.
int on_message(void*, message m) {
    // The sender's name and the body are recorded as the manager hands them over, so an expected
    // string shows whether escapes were decoded before the callback.
    TMain_Menu::Record("message(" + n(m.mid) + "," + m.from.display + "," + m.body + ")");
    return 0;
}
void on_talk(void*, user u, int tid) {
    TMain_Menu::Record("talk(" + n(u.hid) + ":" + n(u.uid) + ":" + u.display + "," + n(tid) + ")");
}
void on_friend(void*, user u, int flag) {
    TMain_Menu::Record("friend(" + n(u.hid) + ":" + n(u.uid) + "," + n(flag) + ")");
}
void on_line(void*, int hid, int tid, int mid, int kind, const std::string& text) {
    TMain_Menu::Record("line(" + n(hid) + "," + n(tid) + "," + n(mid) + "," + n(kind) + "," + text + ")");
}
void on_listen_failure(void*, bool special, const std::string& text) {
    TMain_Menu::Record("ListenFailure(" + n(special) + "," + text + ")");
}
// The context is the recorder's name, which tells several pending requests apart. The header
// shrinks to "h" or nothing, so a request that failed without a reply reads as ping(,Lost).
void on_request(void* ctx, const std::string& header, const std::string& body) {
    TMain_Menu::Record(std::string(static_cast<const char*>(ctx)) + "(" + (header.empty() ? "" : "h") + "," + body +
                       ")");
}

// The controller's chat-room calls, recorded among the stand-ins' calls; a
// room in open_rooms has a window, so its items get their ids.
struct RecordedChatEvents : ControllerEvents {
    // Pairs of host id and room id. Leave it empty to act as a controller with no window open.
    std::vector<std::pair<int, int>> open_rooms;
    void ChatUserPresent(int hid, int gid, const std::string& u, bool present) override {
        TMain_Menu::Record("ChatUserPresent(" + n(hid) + "," + n(gid) + "," + u + "," + n(present) + ")");
    }
    void ChatUserIdle(int hid, int gid, const std::string& u, int idle) override {
        TMain_Menu::Record("ChatUserIdle(" + n(hid) + "," + n(gid) + "," + u + "," + n(idle) + ")");
    }
    int NewChatItem(int hid, int gid, const std::string& info, const std::string& from,
                    const std::string& text) override {
        TMain_Menu::Record("NewChatItem(" + n(hid) + "," + n(gid) + "," + info + "," + from + "," + text + ")");
        // The returned id is what the manager may keep as the newest item seen. Without a window
        // the answer is -1 and last_group_mid must not move; with one, info "40" gives 40.
        if (std::find(open_rooms.begin(), open_rooms.end(), std::make_pair(hid, gid)) == open_rooms.end())
            return -1;
        // info is const and the parser wants a string it can modify, so it gets a copy.
        std::string rest = info;
        return NextIntValueFrom(rest);
    }
    void GroupChangeCallback(int hid, int gid, int code, const std::string& text) override {
        TMain_Menu::Record("GroupChangeCallback(" + n(hid) + "," + n(gid) + "," + n(code) + "," + text + ")");
    }
};

// A test calls make() first, then feeds the manager event blocks or replies directly, as the
// network layer would, and compares the recorded calls and the request queues. The recorder,
// preferences, friends and message list are global, so what a test leaves there can reach the next
// one unless it is reset.
class ConsEvents : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        // The loop goes in before the timed calls and before a manager exists, so that their
        // timers are made on the fake loop, where tick() and the casts to FakeTimer expect them.
        net::set_loop(&loop);
        Config.has_ever_connected = 1;
        ResetTickHooks();
        TLogin::CallMeInit();
        SetControllerEvents(&chat);
        TMain_Menu::SetConnected(false);
        // Cleared after the connection state is set, so calls recorded during the set-up do not
        // show up in a test's first comparison.
        cltest::MainCalls().clear();
        PrefsReset();
    }
    void TearDown() override {
        // The manager goes first, while the timed calls, the controller and the loop it may use
        // are still in place. The loop is withdrawn last, because it is a member of this fixture
        // and dies with it.
        m.reset();
        TLogin::CallMeDestroy();
        TMain_Menu::SetConnected(false);
        SetControllerEvents(nullptr);
        PrefsReset();
        net::set_loop(nullptr);
    }
    // A manager on main host 1, logged in as user 2, with the controller's callbacks.
    MivraConsManager& make(bool can_listen, bool with_proxy = false) {
        proxy_settings p;
        if (with_proxy) {
            p.enabled = true;
            p.host = "proxy.test";
            p.port = 3128;
        }
        // A second make() in the same test builds the new manager and then destroys the old one
        // with its hosts and groups, so pointers and references taken from the earlier one are
        // dead afterwards.
        m = std::make_unique<MivraConsManager>(&p, "127.0.0.1", 9, nettest::manager_settings(can_listen));
        m->SetMainHid(1);
        m->my_hid = 1;
        // The user id decides who "me" is in talk events: a line from 1:2 is mine, one from 1:7 is
        // the other user's.
        m->my_uid = 2;
        m->message_callback = {on_message, nullptr};
        m->talk_callback = {on_talk, nullptr};
        m->friend_callback = {on_friend, nullptr};
        m->listen_failure_callback = {on_listen_failure, nullptr};
        return *m;
    }
    // The index is the position in host_servers, not a host id: the main host, id 1, is at 0, and
    // a host 2 added next is at 1.
    HostServer& host(size_t i = 0) { return *m->host_servers[i]; }
    // The argument part of a queued GET request.
    std::string args_of(const QueueItem& q) const {
        // Takes the text between "?" and " HTTP/" and drops the main host's common arguments if it
        // starts with them, leaving for example "&cmd=s_info". Arguments that start differently
        // come back whole.
        size_t a = q.request.find("?"), e = q.request.find(" HTTP/");
        std::string args = q.request.substr(a + 1, e - a - 1);
        return args.rfind(m->base_args, 0) == 0 ? args.substr(m->base_args.size()) : args;
    }
    MivraListeningGroup* group(int hid, int id, bool is_group) {
        // The kind is part of the key, since a room and a talk may share an id. The pointer is
        // good only until the manager drops the group, so look it up again after a failure or a
        // stop.
        int i = m->GroupNum(hid, id, is_group);
        return i < 0 ? nullptr : m->listening_groups[static_cast<size_t>(i)];
    }
    // The message list holds received messages of these ids.
    static void list_of(std::initializer_list<int> mids) {
        MessagesClear();
        for (int mid : mids) {
            message msg;
            msg.mid = mid;
            MessagesAdd(msg);
        }
    }
    // "mid@changed" of each listed message, "t" after a trashed one.
    static std::string listed() {
        std::string out;
        for (int i = 0; i < messages_len; i++)
            out += (out.empty() ? "" : " ") + std::to_string(messages[i]->mid) + "@" +
                   std::to_string(messages[i]->read_time) + (messages[i]->is_trash ? "t" : "");
        return out;
    }
    // One count stands for one 500 ms beat, so 20 counts make 10 seconds. The search starts afresh
    // each time and stops after firing, because the callback may change the loop's timer list
    // while it is being walked.
    void tick(int count) {
        for (int i = 0; i < count; i++)
            for (auto* t : loop.timers)
                if (t && t->ms == 500 && t->on) {
                    t->fire();
                    break;
                }
    }
    Calls take() {
        // Copies, then empties the record, so the next comparison sees just the calls made since
        // this one.
        Calls c = cltest::MainCalls();
        cltest::MainCalls().clear();
        return c;
    }
    net::LoopFake loop;
    RecordedChatEvents chat;
    std::unique_ptr<MivraConsManager> m;
};

TEST_F(ConsEvents, EventTable) {
    make(true);
    // Follows talk 12, so lines for it reach on_line, while the same event for talk 99 has nowhere
    // to go.
    m->TalkListen(1, 12, nullptr, on_line, nullptr);
    struct Case {
        const char* block;
        Calls calls;
    };
    // A talk event has two layouts. Without text, 1:7:12:Bo is host, user, talk and name, and
    // announces a new talk; an empty DATA counts as no text. With text, 1:12:40:1:7 is host, talk,
    // line id and the speaker's host and user, and becomes a line. A typing event becomes a line
    // even without text, and ids that are absent come out as -1.
    const Case cases[] = {
        // Item names and kind words in any case; DATA unescaped, MSG2 handed
        // over still escaped (unescaped once, value by value).
        {"type MSG2\r\nmsg2 40:0:0:1:7:a\\cb\\\\c\r\nData hello\\npush\r\n", {"message(40,a:b\\c,hello\npush)"}},
        {"TYPE msg 40:1:7:Ann\r\nDATA hi\r\n", {}},
        {"TYPE talk 1:7:12:Front desk\r\n", {"talk(1:7:Front desk,12)"}},
        {"TYPE talk 1:7:12:Bo\r\nDATA \r\n", {"talk(1:7:Bo,12)"}},
        {"TYPE TALK 1:12:40:1:7\r\nDATA hi: there\r\n", {"line(1,12,40,0,hi: there)"}},
        {"TYPE talk 1:12:41:1:2\r\nDATA mine\r\n", {"line(1,12,41,1,mine)"}},
        {"TYPE talk 1:99:40:1:7\r\nDATA nobody follows\r\n", {}},
        {"TYPE Stalk 1:12:-1:1:7\r\n", {"line(1,12,-1,4,)"}},
        {"TYPE stalk 1:12:-1:1:2\r\nDATA typ\r\n", {"line(1,12,-1,5,typ)"}},
        {"TYPE talkative\r\n", {"talk(-1:-1:,-1)"}},
        {"TYPE Enters 1:5\r\ndata 1:7:Bo\r\n", {"ChatUserPresent(1,5,1:7:Bo,1)"}},
        {"TYPE Exits 1:5:9\r\ndata 1:7:Bo\r\n", {"ChatUserPresent(1,5,1:7:Bo,0)"}},
        {"TYPE CHAT_IDLE 1:5:300\r\ndata 1:7:Bo\r\n", {"ChatUserIdle(1,5,1:7:Bo,300)"}},
        {"TYPE AddLine 1:5\r\nmsg_info 33:x\r\nmsg_from 1:7:Bo\r\nmessage a\\nb\r\n",
         {"NewChatItem(1,5,33:x,1:7:Bo,a\\nb)"}},
        {"TYPE Friend 2:1:8:0:bo:Bo:away\r\n", {"friend(1:8,1)"}},
        {"TYPE GoneFriend 1:8:Bo\r\n", {"friend(1:8,0)"}},
        {"TYPE XMsg del_msg 17\r\nTYPE xmsg del_msg 18\r\n", {}},  // 17 leaves the list (below)
        {"TYPE nothing known\r\n", {}},
        {"DATA no type\r\n", {}},
    };
    // Two messages are needed for the row that carries two TYPE lines: the first deletes 17, and
    // 18 must survive.
    list_of({17, 18});
    for (const Case& c : cases) {
        cltest::MainCalls().clear();
        m->IncomingMessage("HTTP/1.0 200 OK\r\n", c.block);
        EXPECT_EQ(cltest::MainCalls(), c.calls) << c.block;
    }
    EXPECT_EQ(listed(), "18@0") << "only the block's first kind acts";
    MessagesClear();
}

TEST_F(ConsEvents, MessagesRaiseLastMidAndTypingRaisesTalkIds) {
    make(true);
    m->TalkListen(1, 12, nullptr, on_line, nullptr);
    MivraListeningGroup* g = group(1, 12, false);
    ASSERT_NE(g, nullptr);
    // The newest id only rises: a message 40 leaves 50 alone, a message 60 replaces it. Both
    // blocks are still complete events with a body.
    m->last_mid = 50;
    m->IncomingMessage("", "TYPE msg2\r\nMSG2 40:x\r\nDATA old\r\n");
    EXPECT_EQ(m->last_mid, 50);
    m->IncomingMessage("", "TYPE msg2\r\nMSG2 60:x\r\nDATA new\r\n");
    EXPECT_EQ(m->last_mid, 60);

    // Said lines leave the talk's ids alone; what is being typed offers its id.
    m->IncomingMessage("", "TYPE talk 1:12:40:1:7\r\nDATA said\r\n");
    EXPECT_EQ(g->last_him_mid, -1);
    // User 2 is this manager's own user, so 9 goes to last_me_mid. The two events from user 7
    // offer 4 and then 3, and last_him_mid stays at the higher one.
    m->IncomingMessage("", "TYPE stalk 1:12:9:1:2\r\n");
    m->IncomingMessage("", "TYPE stalk 1:12:4:1:7\r\n");
    m->IncomingMessage("", "TYPE stalk 1:12:3:1:7\r\n");
    EXPECT_EQ(g->last_me_mid, 9);
    EXPECT_EQ(g->last_him_mid, 4);
}

TEST_F(ConsEvents, HostDataIsCheckedAndGetsNoToken) {
    make(true);
    // The token belongs to the main host's arguments. A host learnt from an event must get
    // requests without it, which is checked both in BaseArgsFor and in the text of a queued
    // request.
    m->SetTokBaseArgs("1_2_secret");
    // Acted on even when the kind is unknown.
    m->IncomingMessage("", "TYPE unknown\r\nHOST_DATA 5:other.example:8132:/kestrum\r\n");
    ASSERT_GE(m->FindHostServerIndex(5), 0);
    EXPECT_EQ(m->BaseArgsFor(5).find("tok="), std::string::npos);
    EXPECT_NE(m->BaseArgsFor(1).find("tok="), std::string::npos);
    m->Get(5, "&cmd=ping", nullptr, {});
    const auto& queued = host(static_cast<size_t>(m->FindHostServerIndex(5))).queue_b;
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].request.find("secret"), std::string::npos);

    // A malformed host string is refused and the event still goes on.
    for (const char* bad : {"6:bad host:1:/x", "7:h.example:80:/a/../b", "8:h.example;rm:80:/x", "9:h.example:80"}) {
        // The list is refilled for each bad string, so an empty list afterwards shows that del_msg
        // 3 in that same block still ran.
        list_of({3});
        m->IncomingMessage("", std::string("TYPE xmsg del_msg 3\r\nHOST_DATA ") + bad + "\r\n");
        EXPECT_EQ(listed(), "") << bad;
    }
    MessagesClear();
    // The strings break the format in different places: a space in the host name, ".." in the
    // path, ";" in the host name, and no path at all. None may add a host.
    for (int hid : {6, 7, 8, 9}) EXPECT_LT(m->FindHostServerIndex(hid), 0) << hid;
}

TEST_F(ConsEvents, LogsShowNoBodies) {
    // Declared before the log is opened, so the directory outlives the log file written into it.
    ktest::TempDir dir;
    LogReset();
    LogSetPath(dir.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    make(true);
    m->TalkListen(1, 12, nullptr, on_line, nullptr);
    m->IncomingMessage("", "TYPE msg2\r\nMSG2 40:x\r\nDATA hello push\r\n");
    m->IncomingMessage("", "TYPE talk 1:12:40:1:7\r\nDATA secret talk\r\n");
    m->IncomingMessage("", "TYPE addline 1:5\r\nmsg_info 1\r\nmsg_from 1:7:Bo\r\nmessage chat words\r\n");
    m->MessageXMsg("chat_msg_say 1:2:chat say");
    // The log is closed before it is read, so that lines still buffered are in the file.
    LogClose();
    // The manager's lines, less the recorder's own ("main window: ...").
    std::string logged;
    std::istringstream in(ktest::read_file(dir.file("log.txt")));
    // The recorder's own log lines repeat the callbacks' arguments, bodies included, and would
    // make the search below fail whatever the manager wrote, so they are left out.
    for (std::string line; std::getline(in, line);)
        if (line.find("main window: ") == std::string::npos) logged += line + "\n";
    LogReset();
    // The count covers the whole block with its line ends: 11 characters for the TYPE line, 11 for
    // MSG2 and 17 for DATA make 39. For the talk, the 11 is the length of its text alone.
    EXPECT_NE(logged.find("Incoming Message:[msg2 [39 characters]](end incoming message)"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Message Talk Data with [1:12:40:1:7] [11 characters]\n"), std::string::npos);
    for (const char* body : {"hello push", "secret talk", "chat words", "chat say"})
        EXPECT_EQ(logged.find(body), std::string::npos) << body;
}

TEST_F(ConsEvents, XMsgTable) {
    make(true);
    struct Case {
        const char* text;
        Calls calls;
    };
    // Unlike the TYPE words of an event, these commands are matched in their exact case, and the
    // blank after the word is part of the match: "reload_prefs " acts, "reload_prefs" and
    // "RELOAD_PREFS x" do not.
    const Case cases[] = {
        // The clean-ups act on the message list (checked below).
        {"del_read 100", {}},
        {"del_sent x", {}},
        {"del_trash 5", {}},
        {"new_friend 2:1:8:0:Bo:away:bo-north", {}},
        {"reload_prefs ", {"ReloadPrefs"}},
        {"reload_user_data x", {"ReloadUserData"}},
        {"chat_invite 1:2:3:a:b:c", {}},  // queued as a request (below)
        {"del_msg 17", {}},
        {"transport_status 1 icq online", {}},  // a gateway state (checked below)
        {"Del_Msg 17", {}},
        {"RELOAD_PREFS x", {}},
        {"reload_prefs", {}},
        {"unknown 1", {}},
    };
    // Read and changed at 50; sent at -5; trashed at 4; any.
    list_of({1, 2, 3, 17});
    // Message 1 was read at 50, before 100, so del_read trashes it and stamps it 100. Message 2
    // was sent at -5, before the 0 that "x" becomes, so del_sent trashes it with time 0. Message 3
    // was trashed at 4, before 5, so del_trash removes it. Message 17 goes by its id.
    messages[0]->is_read = true;
    messages[0]->read_time = 50;
    messages[1]->msg_type = 1;
    messages[1]->send_time2 = -5;
    messages[2]->is_trash = true;
    messages[2]->read_time = 4;
    for (const Case& c : cases) {
        cltest::MainCalls().clear();
        m->MessageXMsg(c.text);
        EXPECT_EQ(cltest::MainCalls(), c.calls) << c.text;
    }
    // The rows run in order on one list, so the result depends on that order: message 1 already
    // carries 100 when del_trash 5 runs and so stays. Message 2 also stays, with its time at 0.
    EXPECT_EQ(listed(), "1@100t 2@0t") << "a time that is not a number is 0";
    ASSERT_EQ(transport_statuses().size(), 1u);
    EXPECT_EQ(transport_statuses()[0].suffix, "icq");
    EXPECT_EQ(transport_statuses()[0].detail, "online");
    // The gateway states are global, as are the pending requests and friends below, so they are
    // emptied once checked.
    TransportStatusClearAll();
    MessagesClear();
    ASSERT_EQ(TMain_Menu::pending_requests().size(), 1u);
    EXPECT_TRUE(TMain_Menu::pending_requests()[0].is_chat_request);
    EXPECT_EQ(TMain_Menu::pending_requests()[0].body, "a");
    TMain_Menu::ClearDisplayState();
    // What another user types goes to the chat windows' search, decoded.
    std::vector<std::string> sayings;
    // The hook only notes what it is asked and answers that no window matches. It refers to a
    // local vector, so the hooks must be put back before this test ends.
    TMain_Menu::ArrivalHooks().find_matching_window = [&](const message& say, bool any_tab) -> TUser_Action* {
        sayings.push_back(say.from.display + "/" + say.body + "/" + std::to_string(any_tab));
        return nullptr;
    };
    m->MessageXMsg("chat_msg_say 1:2:Bo:bo-north:0:1:7:Cy:3:0:0:a\\cb:");
    TMain_Menu::ArrivalHooks() = TMain_Menu::arrival_hooks{};
    EXPECT_EQ(sayings, (std::vector<std::string>{"Bo/a:b/1"}));
    // Friends come and go by their ids; a bad id removes nobody.
    struct FriendCase {
        const char* text;
        std::vector<int> uids;  // of the friends afterwards, by name
    };
    const FriendCase friend_cases[] = {
        {"new_friend 2:1:8:0:Bo:away:bo-north", {8, 7}},
        {"del_friend 0:7", {8, 7}},
        {"del_friend 1:0", {8, 7}},
        {"del_friend 1:x", {8, 7}},
        {"del_friend 3", {8, 7}},
        {"del_friend 1:7", {8}},
    };
    // The table above has already run new_friend once, so the list is emptied before Cy, user 7,
    // is added as the one known friend.
    TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
    user cy;
    cy.hid = 1;
    cy.uid = 7;
    cy.display = "Cy";
    TMain_Menu::QuickAddFriend(cy);
    // These cases build on each other: Bo, user 8, arrives first and sorts before Cy, the bad ids
    // leave both in place, and the last line removes Cy.
    for (const FriendCase& c : friend_cases) {
        m->MessageXMsg(c.text);
        std::vector<int> uids;
        for (const user& f : TMain_Menu::FriendsState().Friends) uids.push_back(f.uid);
        EXPECT_EQ(uids, c.uids) << c.text;
    }
    EXPECT_EQ(TMain_Menu::FriendsState().Friends[0].display, "Bo");
    TMain_Menu::FriendsState() = TMain_Menu::friends_state{};

    // reload_groups is the manager's own manual reload.
    m->MessageXMsg("reload_groups 1");
    ASSERT_EQ(host().queue_b.size(), 1u);
    EXPECT_EQ(args_of(host().queue_b[0]), "&cmd=cmd_sub_data");
}

TEST_F(ConsEvents, ItemsRequestsOfRoomsAndTalks) {
    make(false);
    m->GroupListen(1, 5, nullptr);
    // Listening again to the same room adds neither a group nor a request, so the counts below are
    // two and not three.
    m->GroupListen(1, 5, nullptr);
    m->TalkListen(1, 5, nullptr, on_line, nullptr);
    ASSERT_EQ(m->listening_groups.size(), 2u) << "the kind is part of the match";
    ASSERT_EQ(host().queue_a.size(), 2u);
    // The next id wanted is the newest seen plus one. Nothing has been seen yet, so the stored -1
    // gives chat_from=0.
    EXPECT_EQ(args_of(host().queue_a[0]), "&hid=1&first_time=true&gid=5&cmd=cmd_chat_data&chat_from=0");
    EXPECT_EQ(args_of(host().queue_a[1]), "&hid=1&first_time=true&tid=5&cmd=cmd_talk_data&talk_from_him=0&talk_from_me=0");

    // The next poll asks from the newest ids seen.
    group(1, 5, true)->GroupGotMid(5);
    group(1, 5, true)->GroupGotMid(3);
    group(1, 5, false)->MeGotMid(7);
    m->GroupItemsNow2(1, 5, true);
    m->GroupItemsNow2(1, 5, false);
    // There is no room 6, so this adds nothing and the queue ends at four requests.
    m->GroupItemsNow2(1, 6, true);
    ASSERT_EQ(host().queue_a.size(), 4u);
    EXPECT_EQ(args_of(host().queue_a[2]), "&hid=1&gid=5&cmd=cmd_chat_data&chat_from=6");
    EXPECT_EQ(args_of(host().queue_a[3]), "&hid=1&tid=5&cmd=cmd_talk_data&talk_from_him=0&talk_from_me=8");

    // In listen mode: cmd_changes, no ids, and no GroupItemsNow2 at all.
    make(true);
    m->GroupListen(1, 5, nullptr);
    m->TalkListen(1, 6, nullptr, on_line, nullptr);
    m->GroupItemsNow2(1, 5, true);
    ASSERT_EQ(host().queue_a.size(), 2u);
    EXPECT_EQ(args_of(host().queue_a[0]), "&hid=1&first_time=true&gid=5&cmd=cmd_changes");
    EXPECT_EQ(args_of(host().queue_a[1]), "&hid=1&first_time=true&tid=6&cmd=cmd_changes");

    // Stopping tells the server and drops the group with its queued request.
    host().queue_a.clear();
    m->GroupListen(1, 7, nullptr);
    ASSERT_EQ(host().queue_a.size(), 1u);
    m->GroupStopListen(1, 7);
    ASSERT_EQ(host().queue_a.size(), 1u) << "the items request went";
    EXPECT_EQ(args_of(host().queue_a[0]), "&hid=1&gid=7&cmd=cmd_nochanges");
    EXPECT_EQ(group(1, 7, true), nullptr);
    m->TalkStopListen(1, 99);
    EXPECT_EQ(host().queue_a.size(), 1u) << "a talk not followed sends nothing";
}

TEST_F(ConsEvents, ChatItemsReply) {
    make(false);
    m->GroupListen(1, 5, nullptr);
    MivraListeningGroup* g = group(1, 5, true);
    ASSERT_NE(g, nullptr);
    // The host is set to look unreached, so the flags checked below can only come from the
    // handling of this reply.
    host().never_connected = true;
    host().connected = false;
    cltest::MainCalls().clear();
    // One msg_from and msg_info serve both message lines that follow. An idle time that is not a
    // number becomes -1. The intro is decoded to "Hi:there", while the message text Y\cz stays
    // escaped for the window to decode.
    const std::string body =
        "result success\r\nmsg_from 1:7:Ann\r\nmsg_info 33:t\r\nmessage X\r\nmessage Y\\cz\r\n"
        "useri 300:1:8:Bo\r\nuseri x:1:9:Cy\r\nchat_info 1:0\\c1:1\r\nintro Hi\\cthere\r\nMessage skipped\r\n";
    MivraListeningGroup::package(g, "HTTP/1.0 200 OK\r\n", body);
    // Codes 14 and 6 open the reply and 7 closes it. Between them the chat_info fields go out one
    // by one: "1" as 9, "0\c1" decoded to 0:1 as 16, "1" as 11; the fields the line does not have
    // go out empty as 12, 10 and 18.
    EXPECT_EQ(take(), (Calls{"GroupChangeCallback(1,5,14,)", "GroupChangeCallback(1,5,6,)",
                             "NewChatItem(1,5,33:t,1:7:Ann,X)", "NewChatItem(1,5,33:t,1:7:Ann,Y\\cz)",
                             "ChatUserPresent(1,5,1:8:Bo,1)", "ChatUserIdle(1,5,1:8:Bo,300)",
                             "ChatUserPresent(1,5,1:9:Cy,1)", "ChatUserIdle(1,5,1:9:Cy,-1)",
                             "GroupChangeCallback(1,5,9,1)", "GroupChangeCallback(1,5,16,0:1)",
                             "GroupChangeCallback(1,5,11,1)", "GroupChangeCallback(1,5,12,)",
                             "GroupChangeCallback(1,5,10,)", "GroupChangeCallback(1,5,18,)",
                             "GroupChangeCallback(1,5,13,Hi:there)", "GroupChangeCallback(1,5,7,)"}));
    EXPECT_TRUE(g->joined);
    EXPECT_TRUE(host().connected);
    EXPECT_FALSE(host().never_connected);
    EXPECT_EQ(g->last_group_mid, -1) << "no window open: no item id";
    // The host cannot push: the next items request is a poll in update_time seconds.
    EXPECT_TRUE(g->timer->running());
    EXPECT_EQ(g->timer->interval(), 45000);

    chat.open_rooms.push_back({1, 5});
    // With a window open the ids count. 40 is taken and the later 38 does not lower it, so the
    // timer's poll asks from 41.
    MivraListeningGroup::package(g, "h", "result success\r\nmsg_info 40\r\nmessage a\r\nmsg_info 38\r\nmessage b\r\n");
    EXPECT_EQ(g->last_group_mid, 40);
    // The timer's poll asks from there.
    host().queue_a.clear();
    static_cast<net::LoopFake::FakeTimer*>(g->timer.get())->fire();
    EXPECT_FALSE(g->timer->running());
    ASSERT_EQ(host().queue_a.size(), 1u);
    EXPECT_EQ(args_of(host().queue_a[0]), "&hid=1&gid=5&cmd=cmd_chat_data&chat_from=41");

    // A failed items request tells the window and drops the group.
    cltest::MainCalls().clear();
    // This call drops the group, so g must not be used after it; the checks that follow look the
    // room up again.
    MivraListeningGroup::package(g, "h", "result failure\r\nmessage Not allowed\r\n");
    EXPECT_EQ(take(), Calls{"GroupChangeCallback(1,5,8,Not allowed)"});
    EXPECT_EQ(group(1, 5, true), nullptr);
    EXPECT_TRUE(host().queue_a.empty()) << "its queued request went with it";
}

TEST_F(ConsEvents, TalkItemsReplyAndFailure) {
    make(true);
    m->TalkListen(1, 12, nullptr, on_line, nullptr);
    MivraListeningGroup* g = group(1, 12, false);
    // My newest id starts above the 17 in the reply, which shows that an items reply does not move
    // it back.
    g->MeGotMid(20);
    cltest::MainCalls().clear();
    m->GroupItemsSuccess(1, 12, false, "h",
                         "result success\r\nme_said 17:hi\r\nhim_said 3:a\\cb:c\r\nme_saying typ\r\nhim_saying \r\n"
                         "him_said x\r\n");
    EXPECT_EQ(take(), (Calls{"line(1,12,-1,6,)", "line(1,12,17,1,hi)", "line(1,12,3,0,a:b:c)", "line(1,12,-1,5,typ)",
                             "line(1,12,-1,4,)", "line(1,12,-1,0,)"}));
    EXPECT_EQ(g->last_me_mid, 20);
    EXPECT_EQ(g->last_him_mid, 3);
    EXPECT_FALSE(g->timer->running()) << "a host that can push gets no poll";
    // The server's own talk pages name the lines "me" and "him".
    m->GroupItemsSuccess(1, 12, false, "h", "result success\r\nme 21:yo\r\nhim 4:ok\r\nhim_display Bo\r\n");
    EXPECT_EQ(take(), (Calls{"line(1,12,-1,6,)", "line(1,12,21,1,yo)", "line(1,12,4,0,ok)"}));

    // No reply at all: the body text goes to the window unchanged.
    MivraListeningGroup::package(g, "", "Connection lost to x");
    EXPECT_EQ(take(), Calls{"line(1,12,-1,3,Connection lost to x)"});
    EXPECT_TRUE(m->listening_groups.empty());
    m->GroupItemsSuccess(1, 12, false, "h", "result success\r\n");
    EXPECT_TRUE(cltest::MainCalls().empty()) << "a reply for no group is dropped";
}

TEST_F(ConsEvents, ListeningFailureTwice) {
    make(true);
    m->AddHost(2, "127.0.0.1", 9, "/kestrum");
    m->GroupListen(1, 5, nullptr);
    m->TalkListen(1, 12, nullptr, on_line, nullptr);
    m->GroupListen(1, 6, nullptr);
    m->GroupListen(2, 5, nullptr);
    for (auto& hs : m->host_servers) hs->queue_a.clear();  // as if answered
    // Room 6 on host 1 alone is left waiting. With its request cleared above, nothing can fail it
    // through the queue either.
    for (auto* g : m->listening_groups) g->joined = !(g->hid == 1 && g->id == 6);
    m->Get(1, "&cmd=ping", nullptr, {on_request, const_cast<char*>("ping")});
    m->listening = 1;
    m->message_timer->start();
    // Puts a status poll in waiting, so the test can see that losing the main connection cancels
    // it.
    CallMeIn(MivraConsManager::GroupSubReload2, m.get(), 60, nullptr);
    cltest::MainCalls().clear();

    m->FailureForListeningOnConnection(1, "Lost", "unused");
    // The queued request fails first, then the joined groups in the order they were added, and the
    // lost connection is reported last. The callbacks get the second argument's text; the third is
    // not passed on.
    EXPECT_EQ(take(), (Calls{"ping(,Lost)", "GroupChangeCallback(1,5,8,Lost)", "line(1,12,-1,3,Lost)",
                             "ListenFailure(0,Lost)"}));
    ASSERT_EQ(m->listening_groups.size(), 2u);
    EXPECT_NE(group(1, 6, true), nullptr) << "a group that has not joined stays";
    EXPECT_NE(group(2, 5, true), nullptr) << "another host's group stays";
    EXPECT_EQ(m->listening, 0);
    EXPECT_FALSE(m->message_timer->running());
    EXPECT_FALSE(CallMeCancel(MivraConsManager::GroupSubReload2, m.get(), nullptr));

    // The joined groups of host 1 and the queued request are gone and listening is 0, so a
    // repeated report has nobody left to tell.
    m->FailureForListeningOnConnection(1, "Lost", "");
    EXPECT_TRUE(cltest::MainCalls().empty());
    EXPECT_EQ(m->listening_groups.size(), 2u);

    // Another host fails only its own joined groups.
    m->FailureForListeningOnConnection(2, "Gone", "");
    // No ListenFailure here: that report belongs to the main host's connection.
    EXPECT_EQ(take(), Calls{"GroupChangeCallback(2,5,8,Gone)"});
    EXPECT_EQ(m->listening_groups.size(), 1u);

    // A group still waiting for its first items on the main host is failed
    // through its cancelled request, once.
    m->listening = 1;
    // Room 8 has not joined, but its first items request is still queued. Cancelling that request
    // fails the room with code 8, while room 6, which has no request left, stays.
    m->GroupListen(1, 8, nullptr);
    cltest::MainCalls().clear();
    m->FailureForListeningOnConnection(1, "Lost", "");
    EXPECT_EQ(take(), (Calls{"GroupChangeCallback(1,8,8,Lost)", "ListenFailure(0,Lost)"}));
    ASSERT_EQ(m->listening_groups.size(), 1u);
    EXPECT_NE(group(1, 6, true), nullptr);

    // A host behind a plain proxy cannot listen: nothing happens.
    make(true, true);
    m->GroupListen(1, 5, nullptr);
    group(1, 5, true)->joined = true;
    m->listening = 1;
    cltest::MainCalls().clear();
    m->FailureForListeningOnConnection(1, "Lost", "");
    EXPECT_TRUE(cltest::MainCalls().empty());
    EXPECT_EQ(m->listening, 1);
}

void on_timer(void* ctx, int hid, int id, int is_group) {
    TMain_Menu::Record(std::string(static_cast<const char*>(ctx)) + "(" + n(hid) + "," + n(id) + "," + n(is_group) +
                       ")");
}

TEST_F(ConsEvents, GroupTimerRunsOnceWithTheLastCall) {
    MivraListeningGroup g;
    g.hid = 1;
    g.id = 5;
    g.is_group = 1;
    // The second call takes over the same timer with its own delay and context. The first one's
    // callback must never run.
    g.CallMeInX(1000, on_timer, const_cast<char*>("first"));
    g.CallMeInX(3000, on_timer, const_cast<char*>("second"));
    EXPECT_EQ(g.timer->interval(), 3000);
    auto* t = static_cast<net::LoopFake::FakeTimer*>(g.timer.get());
    t->fire();
    // A timer that is still on would run a second time here, so the single recorded call shows
    // that it stops itself.
    if (t->on) t->fire();
    EXPECT_EQ(cltest::MainCalls(), Calls{"second(1,5,1)"});
    EXPECT_FALSE(g.timer->running());
}

// A listen asked again while the connection is up sends nothing, and so
// nothing gives the status polls the listener's arguments back: they keep
// them, where the server would refuse polls without them.
TEST_F(ConsEvents, AListenWhileListeningKeepsTheStatusPollsListenFlag) {
    make(true);
    TMain_Menu::SetConnected(true);
    m->listening = 1;
    // Both starting values are tried, so a listen that set the flag would be noticed as well as
    // one that cleared it.
    for (bool before : {true, false}) {
        m->status_poll_listen = before;
        m->MessageListen(nullptr, {}, {}, {}, {});
        EXPECT_EQ(m->status_poll_listen, before);
        EXPECT_TRUE(host().queue_a.empty()) << "nothing is sent";
    }
}

TEST_F(ConsEvents, StatusPollReschedulesAndClearsItsListenFlag) {
    make(true);
    m->SetCheckInterval(10);
    // The interval is in seconds and a tick is half of one, so the poll falls due on the 20th.
    tick(20);
    EXPECT_TRUE(host().queue_a.empty()) << "not connected: nothing is sent";
    // It went on: the next one comes a full interval later.
    TMain_Menu::SetConnected(true);
    // 19 ticks are 9.5 seconds, just short of the interval, so the request must wait for one more.
    // That shows the poll without a connection had rescheduled itself.
    tick(19);
    EXPECT_TRUE(host().queue_a.empty());
    tick(1);
    ASSERT_EQ(host().queue_a.size(), 1u);
    EXPECT_EQ(args_of(host().queue_a[0]), "&cmd=s_info");
    EXPECT_FALSE(host().queue_a[0].callback.fn == nullptr);

    // A failed poll clears status_poll_listen and reports the lost main connection.
    host().queue_a.clear();  // as if this were its reply
    m->listening = 1;
    m->status_poll_listen = true;
    cltest::MainCalls().clear();
    MivraConsManager::GroupSubReloadCallback2(m.get(), "h", "result failure\r\nmessage x\r\n");
    EXPECT_FALSE(m->status_poll_listen);
    EXPECT_EQ(m->listening, 0);
    // The failure text is the manager's own, not the "x" of the reply.
    EXPECT_EQ(take(), (Calls{"ListenFailure(0,Lost Connection)", "UpgradeMessageCheck"}));
    // CallMeCancel answers whether the call was pending and also removes it, so this check leaves
    // no poll waiting for the steps below.
    EXPECT_TRUE(CallMeCancel(MivraConsManager::GroupSubReload2, m.get(), nullptr)) << "rescheduled";

    // Success without refresh_group_list: every line to the general values.
    MivraConsManager::GroupSubReloadCallback2(m.get(), "h", "result success\r\ngroup_data 1:1:3:0:0:0:0:0:0:0:1:0:0:Chess\r\n");
    // (The controller declines both lines; clearing its values disables Create User Group.)
    EXPECT_EQ(take(), (Calls{"EnableCreateUGroup(0)", "UpgradeMessageCheck"}));
    // With it: the group lines to the list, no ClearGroups, and cmd_sub_data.
    Prefs().refresh_group_list = 1;
    MivraConsManager::GroupSubReloadCallback2(m.get(), "h", "result success\r\ngroup_data 1:1:3:0:0:0:0:0:0:0:1:0:0:Chess\r\n");
    EXPECT_EQ(take(), (Calls{"EnableCreateUGroup(0)", "StartSubReload", "ClearUGroups", "AddGroup(1:3:Chess)",
                             "EndSubReload", "UpgradeMessageCheck"}));
    host().queue_a.clear();
    // With refresh_group_list set, the timed poll asks for the whole list with cmd_sub_data in
    // place of s_info.
    MivraConsManager::GroupSubReload2(m.get(), nullptr);
    ASSERT_EQ(host().queue_a.size(), 1u);
    EXPECT_EQ(args_of(host().queue_a[0]), "&cmd=cmd_sub_data");

    // The manual reload cancels the timed poll; its reply clears the groups first
    // and schedules the next poll.
    m->GroupSubReloadSoon();
    m->GroupSubReload();
    EXPECT_FALSE(CallMeCancel(MivraConsManager::GroupSubReload2, m.get(), nullptr));
    ASSERT_EQ(host().queue_b.size(), 1u);
    EXPECT_EQ(args_of(host().queue_b[0]), "&cmd=cmd_sub_data");
    cltest::MainCalls().clear();
    MivraConsManager::GroupSubReloadCallback(m.get(), "h", "result success\r\ncheck_interval 30\r\n");
    EXPECT_EQ(take(), (Calls{"ClearGroups", "StartSubReload", "ClearUGroups", "EnableCreateUGroup(0)", "EndSubReload",
                             "UpgradeMessageCheck"}));
    EXPECT_EQ(m->check_interval, 30);
    // A reload that fails clears no groups and still schedules the next poll, so one bad reply
    // does not end the polling.
    MivraConsManager::GroupSubReloadCallback(m.get(), "", "failed");
    EXPECT_EQ(take(), Calls{"UpgradeMessageCheck"});
    EXPECT_TRUE(CallMeCancel(MivraConsManager::GroupSubReload2, m.get(), nullptr));
    // The same interval again does not reschedule.
    m->SetCheckInterval(30);
    EXPECT_FALSE(CallMeCancel(MivraConsManager::GroupSubReload2, m.get(), nullptr));
}

TEST_F(ConsEvents, ListenChecksOncePerOtherListeningHost) {
    make(true);
    m->AddHost(2, "127.0.0.1", 9, "/kestrum");
    m->AddHost(3, "127.0.0.1", 9, "/kestrum");
    // Host 2 gets a room and a talk, so it would show two checks if they were sent per group and
    // not per host.
    m->GroupListen(2, 5, nullptr);
    m->TalkListen(2, 6, nullptr, on_line, nullptr);
    m->GroupListen(1, 5, nullptr);
    m->GroupListen(3, 5, nullptr);
    for (auto& hs : m->host_servers) hs->queue_a.clear();
    m->listening = 1;
    // Removes a check that may already be waiting, so the one found at the end was scheduled by
    // CheckListenConnections itself.
    CallMeCancel(MivraConsManager::CheckListenConnectionsCall, m.get(), nullptr);
    m->CheckListenConnections();
    EXPECT_TRUE(host(0).queue_a.empty()) << "the main host's listen connection is up";
    for (size_t i : {1u, 2u}) {
        ASSERT_EQ(host(i).queue_a.size(), 1u) << i;
        EXPECT_EQ(args_of(host(i).queue_a[0]), "&cmd=listen_check");
        // The request carries no callback: it is sent without anyone waiting for its answer.
        EXPECT_FALSE(host(i).queue_a[0].callback);
    }
    EXPECT_TRUE(CallMeCancel(MivraConsManager::CheckListenConnectionsCall, m.get(), nullptr)) << "again later";
    m->listening = 0;
    m->CheckListenConnections();
    EXPECT_EQ(host(0).queue_a.size(), 1u) << "not listening: the main host is checked too";
}

}  // namespace
