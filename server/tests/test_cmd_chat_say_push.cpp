// Pushes of a chat room to its listening clients, on a data root of its own:
// a new line in the forms of new and old clients with its private and
// waiting-for-acceptance targets, arrivals, departures (also of a silent
// poller trimmed on a moved clock) and idle reports.
#include "chan.h"
#include "cmd.h"
#include "cmd_chat.h"
#include "common.h"
#include "group.h"
#include "item.h"
#include "lib.h"
#include "msg_fixture.h"
#include "online.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

constexpr int ROOM = 12;
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

class ChatPush : public MsgUsersTest {
protected:
    chan* chans[4] = {};

    void SetUp() override {
        MsgUsersTest::SetUp();
        fake_now = time_now_system();
        time_set_system_clock_hook(fake_clock);
        gdat g{};
        g.hid = host_id();
        g.gid = ROOM;
        ncpy(g.title, "lobby", sizeof g.title - 1);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    void TearDown() override {
        for (chan*& c : chans) {
            if (c) chan_free(c);
            c = nullptr;
        }
        online_leaveall();
        for (int uid : {1, 2, 3}) user_pref_cache_clear_one(uid);
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        MsgUsersTest::TearDown();
    }
    // User uid listens with a client of that version (null: he polls).
    void listen(int uid, const char* version) {
        chan* c = nullptr;
        if (version) {
            c = chans[uid] = chan_new(2);
            ASSERT_NE(c, nullptr);
            c->head = chan_head_space(c);
            c->is_halvex_client = 1;
            c->client_version = lib_version_to_int(version);
            c->user = uinfo_find(1, uid, 0);
        }
        ASSERT_GT(online_enter(ROOM, 1, uid, stringf("d%d", uid), stringf("full%d", uid), c), 0);
    }
    // The push bodies queued for uid since the last call, joined.
    std::string pushed(int uid) {
        chan* c = chans[uid];
        if (!c || !c->out) return "";
        std::string all(c->out + c->outat, c->outlen - c->outat);
        c->outat = c->outlen;
        std::string bodies;
        for (size_t at = 0; (at = all.find("\r\n\r\n", at)) != std::string::npos;) {
            at += 4;
            size_t next = all.find("HTTP/1.1 200", at);
            bodies += all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        }
        return bodies;
    }
    // A line of the room from uid, to (to_hid, to_uid) when private; its number.
    static int say(int from, const std::string& text, int to_uid = 0, bool waiting = false) {
        idx r{};
        r.version = IDX_REC_VERSION;
        r.item = group_additem(ROOM);
        r.size = static_cast<int>(text.size()) + 10;
        r.date = static_cast<int32_t>(fake_now);
        r.from_hid = 1;
        r.from_uid = from;
        r.to_hid = to_uid ? 1 : 0;
        r.to_uid = to_uid;
        r.flags = waiting ? 1 : 0;
        nsprintf(r.fromsubj, sizeof r.fromsubj - 1, "u%d\t%s\t", from, text.c_str());
        ncpy(r.full_name, stringf("full%d", from), ITEM_FULL_NAME - 1);
        EXPECT_EQ(idx_write_item(ROOM, &r), 1) << item_err();
        cmd_push_gid(ROOM);
        return r.item;
    }
};

TEST_F(ChatPush, LineFormsAndTargetsByClientVersion) {
    listen(1, "2.0a"); // root: the administrator, who may moderate
    listen(2, "2.3a");
    listen(3, "2.6b");
    for (int uid : {1, 2, 3}) pushed(uid);

    int n = say(3, "hello all");
    EXPECT_TRUE(std::regex_match(pushed(1), std::regex("TYPE addline 1:12\r\nDATA [0-9]+:[^\r\n]+ - hello all\r\n"
                                                       "FROM 1:3:u3\r\n")))
        << "a 2.0 client";
    EXPECT_TRUE(std::regex_match(pushed(2), std::regex(stringf("TYPE addline 1:%d\r\nDATA %d:[^\r\n]+ - hello all\r\n"
                                                               "FROM 1:3:u3\r\n", ROOM, n))))
        << "a 2.3 client";
    std::string mine = pushed(3);
    EXPECT_EQ(mine.rfind(stringf("TYPE addline 1:%d\r\nmsg_info %d:0:0:0:0:0::", ROOM, n), 0), 0u) << mine;
    EXPECT_NE(mine.find("\r\nmsg_from 1:3:full3:u3\r\nmessage hello all\r\n"), std::string::npos) << mine;

    // A private line from bob to alice: the two of them, nobody else.
    n = say(3, "just you", 2);
    EXPECT_NE(pushed(2).find("FROM 1:3:u3\r\nPRIVATE d2\r\n"), std::string::npos) << "named from 2.1h";
    EXPECT_NE(pushed(3).find(stringf("msg_info %d:0:1:", n)), std::string::npos);
    EXPECT_EQ(pushed(1), "");
    n = say(2, "back to you", 3);
    EXPECT_NE(pushed(2).find("PRIVATE d3\r\n"), std::string::npos);
    say(1, "to alice", 2);
    EXPECT_NE(pushed(1).find("PRIVATE TRUE\r\n"), std::string::npos) << "before 2.1h";
    say(2, "to nobody here", 9);
    EXPECT_NE(pushed(2).find("PRIVATE 1\r\n"), std::string::npos) << "a recipient who is no participant";
    for (int uid : {1, 2, 3}) pushed(uid);

    // A line waiting for acceptance: its sender and those who may moderate.
    n = say(3, "please accept", 0, true);
    EXPECT_NE(pushed(3).find(stringf("msg_info %d:1:0:", n)), std::string::npos);
    EXPECT_EQ(pushed(2), "");
    EXPECT_NE(pushed(1).find("FROM 1:3:u3\r\nNOT-ACCEPTED TRUE\r\n"), std::string::npos);
}

// A pushed line is UTF-8 like every reply line: text stored in another set
// by an earlier version goes through Windows-1252, UTF-8 as it stands.
TEST_F(ChatPush, PushedLinesAreUtf8) {
    listen(3, "2.6b");
    pushed(3);
    say(3, "caf\xe9 \x80");
    std::string got = pushed(3);
    EXPECT_NE(got.find("\r\nmessage caf\xc3\xa9 \xe2\x82\xac\r\n"), std::string::npos) << got;
    say(3, "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x99\x82");
    got = pushed(3);
    EXPECT_NE(got.find("\r\nmessage \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x99\x82\r\n"), std::string::npos) << got;
}

TEST_F(ChatPush, ArrivalsIdleReportsAndDepartures) {
    listen(2, "2.3a");
    listen(3, "2.6b");
    EXPECT_EQ(pushed(2), "TYPE enters 1:12\r\nDATA 1:2:d2\r\nTYPE enters 1:12\r\nDATA 1:3:d3\r\n");
    EXPECT_EQ(pushed(3), "TYPE enters 1:12\r\nDATA 1:3:full3:d3\r\n") << "he himself too";

    const struct {
        int uid, seconds;
        const char *old_client, *new_client;
    } idle[] = {
        {3, 120, "TYPE chat_idle 1:12\r\nDATA 1:3:120:d3\r\n", "TYPE chat_idle 1:12:120\r\nDATA 1:3:full3:d3\r\n"},
        {2, 0, "TYPE chat_idle 1:12\r\nDATA 1:2:0:d2\r\n", "TYPE chat_idle 1:12:0\r\nDATA 1:2:full2:d2\r\n"},
    };
    for (const auto& row : idle) {
        ASSERT_EQ(online_set_idle_time(ROOM, 1, row.uid, row.seconds), 1);
        EXPECT_EQ(pushed(2), row.old_client) << row.seconds;
        EXPECT_EQ(pushed(3), row.new_client) << row.seconds;
    }

    // Bob polls instead: silent past chat_timeout (20 s) he is dropped and alice is told.
    online_leave(ROOM, 1, 3);
    EXPECT_EQ(pushed(2), "TYPE exits 1:12\r\nDATA 1:3:d3\r\n");
    listen(3, nullptr);
    pushed(2);
    fake_now += 20;
    online_trim();
    EXPECT_EQ(pushed(2), "");
    fake_now += 1;
    online_trim();
    EXPECT_EQ(online_find(ROOM, 1, 3), nullptr);
    EXPECT_EQ(pushed(2), "TYPE exits 1:12\r\nDATA 1:3:d3\r\n");
}

} // namespace
