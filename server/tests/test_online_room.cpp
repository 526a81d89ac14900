// Chat-room participants on a data root of their own: entering, a full
// room, idle time and ignore marks, trimming of silent users on a moved
// clock, and the transcript each leaver gets from a room made through the
// groups store.
#include "bare_chan.h"
#include "chan.h"
#include "common.h"
#include "dmalloc.h"
#include "group.h"
#include "item.h"
#include "lib_time.h"
#include "msg_fixture.h"
#include "online.h"
#include "timer.h"
#include "user_login.h"
#include "user_prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int ROOM = 12;
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// Gives each test a room titled lobby and a clock that moves only by hand, so times can be
// compared exactly.
class Room : public MsgUsersTest {
protected:
    void SetUp() override {
        MsgUsersTest::SetUp();
        // The start time is taken before the hook goes in, since from then on the clock answers
        // with fake_now itself.
        fake_now = time_now_system();
        time_set_system_clock_hook(fake_clock);
        gdat g{};
        g.hid = host_id();
        g.gid = ROOM;
        ncpy(g.title, "lobby", sizeof g.title - 1);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    // Everyone leaves first, while the room record and the message files are still there, because
    // leaving writes transcripts and user counts. The caches go next, so that the following test
    // does not see this one's data, and the base class finishes last.
    void TearDown() override {
        online_leaveall();
        for (int uid : {1, 2, 3}) user_pref_cache_clear_one(uid); // preferences set here belong to this data root
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        MsgUsersTest::TearDown();
    }
    // One line said in the room by user from.
    static void say(int from, const std::string& text) {
        idx r{};
        r.version = IDX_REC_VERSION;
        r.item = group_additem(ROOM);
        ASSERT_GT(r.item, 0);
        r.size = static_cast<int>(text.size()) + 10;
        r.from_hid = 1;
        r.from_uid = from;
        nsprintf(r.fromsubj, sizeof r.fromsubj - 1, "u%d\t%s\t", from, text.c_str());
        ASSERT_EQ(idx_write_item(ROOM, &r), 1) << item_err();
    }
    // Returns the number of users now in the room, or -1 if it is full. The names are made from
    // the id, so user 2 shows as d2.
    static int enter(int uid, chan* c = nullptr) {
        return online_enter(ROOM, 1, uid, stringf("d%d", uid), stringf("full%d", uid), c);
    }
    static int users_in_record() { return group_getrec(host_id(), ROOM)->users; }
    // The caller frees the result with umsg_free.
    static umsg* last_message(int uid) { return umsg_read(uid, umsg_get_summary(uid)->last_mid); }
};

TEST_F(Room, EnteringTwiceKeepsOneParticipantAndRefreshes) {
    EXPECT_EQ(enter(2), 1);
    EXPECT_EQ(enter(3), 2);
    EXPECT_EQ(users_in_record(), 2);
    EXPECT_EQ(online_start(ROOM)->uid, 3); // newest first
    fake_now += 15;
    auto c = make_bare_chan();
    // Entering again keeps the entry and its entered time but renews last_seen and takes the
    // channel.
    EXPECT_EQ(enter(2, c.get()), 2);
    const online* o = online_find(ROOM, 1, 2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->last_seen, fake_now);
    EXPECT_EQ(o->entered, fake_now - 15);
    EXPECT_EQ(o->push_chan, c.get());
    EXPECT_EQ(enter(2), 2); // no channel given: the one held stays
    EXPECT_EQ(online_find(ROOM, 1, 2)->push_chan, c.get());
    EXPECT_STREQ(online_display(ROOM, 1, 2), "d2");
    EXPECT_STREQ(online_display(ROOM, 1, 9), "");
    EXPECT_EQ(online_start(ROOM + 1), nullptr);
}

TEST_F(Room, FullRoomRefusesTheNextUser) {
    ini_set_by_name("max_users_per_chat_room", "2");
    EXPECT_EQ(enter(1), 1);
    EXPECT_EQ(enter(2), 2);
    EXPECT_EQ(enter(3), -1);
    EXPECT_EQ(online_find(ROOM, 1, 3), nullptr);
    EXPECT_EQ(users_in_record(), 2);
    EXPECT_EQ(enter(2), 2); // one already present still refreshes
}

TEST_F(Room, IdleTimeAndIgnoreMarks) {
    enter(2);
    // The 30 row comes first, so the rows after it show that a negative or zero time clears an
    // idle_since already set.
    const struct {
        int seconds;
        int64_t since_ago; // -1: not idle
    } idle[] = {{30, 30}, {-5, -1}, {0, -1}};
    for (const auto& row : idle) {
        EXPECT_EQ(online_set_idle_time(ROOM, 1, 2, row.seconds), 1);
        int64_t since = online_find(ROOM, 1, 2)->idle_since;
        EXPECT_EQ(since, row.since_ago < 0 ? 0 : fake_now - row.since_ago) << row.seconds;
    }
    EXPECT_EQ(online_set_idle_time(ROOM, 1, 3, 10), 0);

    // The first host and user are the one who ignores, the second the one ignored. The answer has
    // three values: 0 never marked, 1 ignoring, 2 stopped, so nonzero alone does not mean
    // ignoring.
    EXPECT_EQ(online_is_ignoring(ROOM, 1, 2, 1, 3), 0);
    EXPECT_EQ(online_ignore(ROOM, 1, 2, 1, 3, 1), 1);
    EXPECT_EQ(online_is_ignoring(ROOM, 1, 2, 1, 3), 1);
    EXPECT_EQ(online_ignore(ROOM, 1, 2, 1, 3, 0), 1);
    EXPECT_EQ(online_is_ignoring(ROOM, 1, 2, 1, 3), 2); // stopped, not forgotten
    EXPECT_EQ(online_is_ignoring(ROOM, 1, 2, 1, 4), 0);
    EXPECT_EQ(online_ignore(ROOM, 1, 3, 1, 2, 1), 0); // not present
    EXPECT_EQ(online_is_ignoring(ROOM, 1, 3, 1, 2), 0);
}

TEST_F(Room, SilentPollersAreTrimmedListenersStay) {
    say(2, "before anybody");
    auto c = make_bare_chan();
    enter(2);
    enter(3, c.get());
    say(3, "hello");
    // Both users have been silent for 20 s, which is still allowed; at 21 s user 2 goes, while
    // user 3 stays because of the channel. Trimming sends the transcript just as leaving does.
    fake_now += 20;
    online_trim();
    EXPECT_NE(online_find(ROOM, 1, 2), nullptr); // 20 s is not past the timeout
    fake_now += 1;
    online_trim();
    EXPECT_EQ(online_find(ROOM, 1, 2), nullptr);
    EXPECT_NE(online_find(ROOM, 1, 3), nullptr);
    EXPECT_EQ(users_in_record(), 1);
    umsg* m = last_message(2);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(strstr(m->message, "\n\nu3: hello\n"), nullptr) << m->message;
    EXPECT_EQ(strstr(m->message, "before anybody"), nullptr);
    umsg_free(m);
}

TEST_F(Room, TranscriptHeadingSaysAtOrBetween) {
    const struct {
        int stay;
        bool between;
    } rows[] = {{0, false}, {7200, true}};
    // The clock does not move between the first leave and the second entry, yet the exact
    // comparison allows only one line, so a transcript's start cannot be settled by whole seconds
    // alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stay);
        int64_t entered = fake_now;
        enter(2);
        say(3, "one line");
        fake_now += row.stay;
        std::string start = lib_datetime_string(entered), end = lib_datetime_string(fake_now);
        int mid = online_leave(ROOM, 1, 2);
        ASSERT_GT(mid, 0);
        umsg* m = umsg_read(2, mid);
        ASSERT_NE(m, nullptr);
        std::string want = row.between ? "Transcript of chat room session for lobby between\n" + start + " and " + end
                                       : "Transcript of chat room session for lobby at " + start;
        EXPECT_EQ(std::string(m->message), want + "\n\nu3: one line\n");
        EXPECT_STREQ(m->from_display, "lobby");
        EXPECT_EQ(m->from_uid, 0);
        // The recipient's name is not the d2 or full2 given on entry.
        EXPECT_STREQ(m->to_display, "Alice");
        EXPECT_EQ(m->is_read, 1);
        EXPECT_EQ(m->num_attachments, 0);
        umsg_free(m);
        EXPECT_EQ(users_in_record(), 0);
    }
}

TEST_F(Room, LongTranscriptGoesAsAnAttachment) {
    enter(2);
    const std::string line(190, 'x');
    // Each transcript line is 195 bytes: "u3: ", the 190 characters and a newline. 110 of them
    // make 21,450, well past the 19,000 checked below.
    for (int i = 0; i < 110; i++) say(3, line); // about 21,000 bytes
    int mid = online_leave(ROOM, 1, 2);
    ASSERT_GT(mid, 0);
    umsg* m = umsg_read(2, mid);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(strchr(m->message, '\n'), m->message + strlen(m->message) - 1); // the heading alone
    ASSERT_EQ(m->num_attachments, 1);
    EXPECT_STREQ(m->att_name[0], "Transcript.txt");
    EXPECT_STREQ(m->att_type[0], "text/plain");
    std::string body = ktest::read_file(file_user_attachment_name(2, mid, 0));
    EXPECT_EQ(static_cast<int>(body.size()), m->att_size[0]);
    EXPECT_GT(body.size(), 19000u);
    EXPECT_EQ(body.rfind(std::string(m->message) + "\n", 0), 0u); // heading, empty line, lines
    umsg_free(m);
}

TEST_F(Room, NoTranscriptWhenNothingWasSaidOrItIsNotWanted) {
    say(3, "said before");
    // Each row has one cause for sending nothing: the two later rows do say a line, so silence
    // cannot be the reason, and every row sets both the flag and the preference anew.
    const struct {
        const char* what;
        bool say_line, encrypted, unwanted;
    } rows[] = {
        {"nothing said", false, false, false},
        {"encrypted room", true, true, false},
        {"chat transcripts off", true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gdat* g = group_getrec(host_id(), ROOM);
        gdat_set_flag(g, GF_ENCRYPTED, row.encrypted);
        ASSERT_EQ(group_setrec(g), 1);
        user_value_set(2, "chat_transcripts", row.unwanted ? "false" : "true");
        int before = umsg_get_summary(2)->last_mid;
        enter(2);
        if (row.say_line) say(3, "not kept");
        EXPECT_EQ(online_leave(ROOM, 1, 2), 0);
        EXPECT_EQ(online_find(ROOM, 1, 2), nullptr);
        EXPECT_EQ(umsg_get_summary(2)->last_mid, before);
    }
    EXPECT_EQ(online_leave(ROOM, 1, 2), 0); // not present
}

TEST_F(Room, ClosingTheListeningChannelLeavesTheRoom) {
    auto c = make_bare_chan();
    // user_clear_chan is given only the channel, so the user has to be found through uinfo and the
    // room through presence. The test does not free p itself after handing it over.
    c->uinfo = uinfo_find(1, 2, 0);
    auto* p = static_cast<chan_presence*>(d_malloc(sizeof(chan_presence)));
    p->hid = 1;
    p->gid = ROOM;
    c->presence = p;
    enter(2, c.get());
    say(3, "are you there");
    user_clear_chan(c.get());
    EXPECT_EQ(online_find(ROOM, 1, 2), nullptr);
    EXPECT_EQ(users_in_record(), 0);
    umsg* m = last_message(2);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(strstr(m->message, "u3: are you there"), nullptr);
    umsg_free(m);
}

TEST_F(Room, ShutdownSendsEveryTranscriptAndEmptiesTheRooms) {
    enter(2);
    enter(3);
    say(1, "closing soon");
    // TearDown calls this again on the emptied rooms, so a second call has to be harmless.
    online_leaveall();
    for (int uid : {2, 3}) {
        umsg* m = last_message(uid);
        ASSERT_NE(m, nullptr) << uid;
        EXPECT_NE(strstr(m->message, "u1: closing soon"), nullptr);
        umsg_free(m);
    }
    EXPECT_EQ(online_start(ROOM), nullptr);
    EXPECT_EQ(users_in_record(), 0);
}

} // namespace
