// Talk requests, private talks and their transcripts, in process: host 1
// with alice (2), bob (3), the guest gus (4) and carol (5, never logged in),
// on a clock the tests move. The last tests send a transcript to a user of a
// real second server.
#include "bare_chan.h"
#include "talk.h"

#include "chan.h"

#include "friends.h"
#include "ini.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_prefs.h"
#include "user_request.h"
#include "user_state.h"
#include "vars.h"

#include "common.h"
#include "dmalloc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Seconds, moved by hand: a test adds to this and calls the timed function itself, so half an hour
// of idling takes no real waiting. It is shared by the whole process, so SetUp gives it a new
// value for each test.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// The federation stays out of these tests.
const user_state_link quiet_link = {
    [] { return 0; },
    [] { return 0; },
    [](chan*, const char*, const char*) { return 1; },
    [](int, int, int) {},
    [](int, int, int, int, int, const char*) {},
    [](int, int, int, int, const char*) {},
};

// Holds its own strings, so a test can examine a message after the walk over the store has ended
// and after the talk it came from is gone.
struct stored_msg {
    int from_hid, from_uid, is_read, num_attachments, att_size;
    std::string message, from_display, att_name, att_type;
};

std::vector<stored_msg> messages_of(int uid) {
    std::vector<stored_msg> out;
    // The callback captures nothing, so the result vector travels through the void pointer and is
    // cast back inside. Null text fields become empty strings, because building a std::string from
    // a null pointer is undefined.
    umsg_for_each(
        uid,
        [](umsg* m, void* arg) {
            stored_msg s{m->from_hid, m->from_uid, m->is_read, m->num_attachments, 0, m->message ? m->message : "",
                         m->from_display ? m->from_display : "", "", ""};
            // The attachment arrays are read only when there is at least one attachment, and then
            // only the first entry. Without one, the name and type stay empty and the size stays
            // 0.
            if (m->num_attachments > 0) {
                s.att_name = m->att_name[0] ? m->att_name[0] : "";
                s.att_type = m->att_type[0] ? m->att_type[0] : "";
                s.att_size = m->att_size[0];
            }
            static_cast<std::vector<stored_msg>*>(arg)->push_back(s);
        },
        &out);
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts a small user base on disk and drives the talk functions directly, on the hand-moved clock
// and with the link to other hosts stubbed out. Clock hook, link and talks are process-wide, so
// TearDown has to undo what SetUp installs or the next test inherits it.
class Talk : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        // The real clock is read before the hook replaces it, so the fake time starts 1000 seconds
        // ahead of real time and not at some value near zero.
        fake_now = time_now_system() + 1000;
        time_set_system_clock_hook(fake_clock);
        user_state_set_link(&quiet_link);
        // The file has to exist before uinfo_hash_load reads it, and the users are saved only once
        // the load has succeeded.
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        save_test_user(3, "bob", "Bob");
        save_test_user(4, "gus", "Gus");
        save_test_user(5, "carol", "Carol");
        change(4, [](uinfo* u) {
            uinfo_setf(u, f_is_guest, 1);
            uinfo_sets(u, field_last_ip, "10.1.2.3");
        });
        // Uid 5 is left out on purpose: carol has a user record but no login, which gives the
        // tests a recipient who is known and offline. Only 2, 3 and 4 can hold queued requests.
        for (int uid : {2, 3, 4}) ASSERT_NE(user_login_complete(uinfo_find(1, uid, 0), "", 0, ""), nullptr);
    }
    void TearDown() override {
        // Goes first because ending a talk can still store transcripts as messages, as the
        // shutdown tests show. The users and the message files must therefore still be usable
        // here; they are closed further down.
        talk_free_all();
        user_exit();
        user_state_free();
        user_prefs_free();
        user_pref_cache_clear();
        umsg_write_fclose();
        user_state_set_link(nullptr);
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // Edits a duplicate of the record and saves it back, then frees the duplicate, which belongs
    // to this function. A failed ASSERT returns from this helper only; the calling test carries
    // on, marked as failed.
    static void change(int uid, const std::function<void(uinfo*)>& fn) {
        uinfo* c = uinfo_find_dup(1, uid, 0);
        ASSERT_NE(c, nullptr);
        fn(c);
        ASSERT_EQ(uinfo_save(c, 1), 1);
        uinfo_free(c);
    }
    static void setting(const char* name, const char* value) {
        ASSERT_TRUE(ini_set_by_name(name, value)) << name;
        ini_apply();
    }
    static loggedin* login(int uid) { return loggedin_user_find(1, uid); }
    // alice (side 0) asks bob (side 1).
    static int alice_bob(int deferred = 0) { return talk_create(1, 2, "Alice", deferred, 1, 3, "Bob", nullptr, 0); }
    // Last line in one side's window. A window holds what that side said, plus notices about that
    // side: "[Waiting for Bob to respond...]" is in side 1, although alice is the one who reads
    // it. An unknown talk and an empty window both give "", so a test that cares which must also
    // look at talk_find.
    static std::string newest(int id, int side) {
        const talk* t = talk_find(id);
        if (!t || t->nlines[side] == 0) return "";
        return t->lines[side][t->nlines[side] - 1];
    }
    // Text at the head of the user's queue, the request that would be shown next. The result is ""
    // both for an empty queue and for a user who is not logged in.
    static std::string first_request(int uid) {
        const loggedin* r = login(uid);
        return r && r->requests ? r->requests->text : "";
    }
};

// ---- Requests ----

TEST_F(Talk, RequestTextsParse) {
    // In a talk text the host comes before the talk id, yet the parser hands the id back first:
    // "talk 1:7:2" gives a=7, b=1, c=2. A chat text is already in output order and needs all six
    // parts, though the fourth and sixth may be empty; its display is the fifth part. The two
    // characters \n in a chat text come out as a real line break.
    const struct {
        const char* text;
        int ok, a, b, c, chat;
        const char *display, *second, *third;
    } cases[] = {
        {"talk 1:7:2:Al:ice", 1, 7, 1, 2, 0, "Al:ice", "", ""}, // the display runs to the end
        {"talk 1:7:-4", 1, 7, 1, -4, 0, "", "", ""},
        {"talk 1:7", 0, 0, 0, 0, 0, "", "", ""},
        {"talk 1:x:2:A", 0, 0, 0, 0, 0, "", "", ""},
        {"chat 9:1:4:Room\\n1:Inv:Bob", 1, 9, 1, 4, 1, "Inv", "Room\n1", "Bob"},
        {"chat 9:1:4::Inv:", 1, 9, 1, 4, 1, "Inv", "", ""},
        {"chat 9:1:4:Room:Inv", 0, 0, 0, 0, 0, "", "", ""}, // five parts
        {"ping 1:7:2:A", 0, 0, 0, 0, 0, "", "", ""},
    };
    for (const auto& k : cases) {
        // The chat flag starts at -1, a value neither kind of request produces, so the 0 expected
        // for a talk proves that the parser wrote it.
        int a = 0, b = 0, c = 0, chat = -1;
        char display[5000] = "", second[5000] = "", third[5000] = "";
        ASSERT_EQ(user_parse_request(k.text, &a, &b, &c, &chat, display, second, third), k.ok) << k.text;
        if (!k.ok) continue;
        EXPECT_EQ(std::vector<int>({a, b, c, chat}), std::vector<int>({k.a, k.b, k.c, k.chat})) << k.text;
        EXPECT_STREQ(display, k.display) << k.text;
        EXPECT_STREQ(second, k.second) << k.text;
        EXPECT_STREQ(third, k.third) << k.text;
    }
    // Each output pointer may be null, for callers that only want to know whether the text parses.
    // The display may be missing too, but not the uid.
    EXPECT_EQ(user_parse_request("talk 1:7:2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(Talk, QueueHoldsFiveAndFreesOnlyTheFirstMatch) {
    char err[5000];
    EXPECT_EQ(user_add_request(5, "talk 1:1:2:A", err), 0);
    EXPECT_STREQ(err, "Recipient is not online");
    // Queueing does not parse the text, so "junk" is accepted and takes up one of the five places.
    // The next request is then refused whatever it says.
    for (const char* text : {"talk 1:7:2:A", "talk 1:8:2:B", "talk 1:7:2:C", "talk 2:7:2:D", "junk"})
        ASSERT_EQ(user_add_request(3, text, err), 1) << text;
    EXPECT_EQ(user_add_request(3, "talk 1:9:2:E", err), 0);
    EXPECT_STREQ(err, "Recipient already has a request waiting\n");
    int a = 0, b = 0, c = 0, chat = 0;
    char display[5000];
    ASSERT_EQ(user_getrequest(login(3), &a, &b, &c, &chat, display, nullptr, nullptr), 1);
    EXPECT_STREQ(display, "A");
    // A and C both match host 1 and talk 7, but one call removes one entry, the earliest. B moves
    // to the head and four remain.
    EXPECT_EQ(user_request_free(1, 3, 1, 7), 1);
    EXPECT_EQ(first_request(3), "talk 1:8:2:B");
    EXPECT_EQ(user_requests_count(login(3)), 4);
    EXPECT_EQ(user_request_free(1, 3, 1, 7), 1); // now C; D (host 2) and the malformed one stay
    EXPECT_EQ(user_requests_count(login(3)), 3);
    EXPECT_EQ(user_request_free(1, 5, 1, 7), 1); // nobody logged in
    EXPECT_EQ(user_getrequest(login(2), &a, &b, &c, &chat, display, nullptr, nullptr), 0);
    EXPECT_EQ(user_getrequest(nullptr, &a, &b, &c, &chat, display, nullptr, nullptr), 0);
}

TEST_F(Talk, RequestChecks) {
    // The rows run in order on the same users and what a prepare step changes stays changed. "a
    // guest, late" and "a user still" depend on the availability setting made two or three rows
    // earlier, so moving or removing a row can alter the result of later ones.
    const struct {
        const char* what;
        std::function<void()> prepare;
        int from_uid, to_hid, to_uid, deferred;
        const char* want; // "" accepted
    } cases[] = {
        {"another host", [] {}, 2, 2, 3, 0, "Wrong host 2 (we are 1)"},
        {"unknown", [] {}, 2, 1, 77, 0, "No such user (1:77)"},
        {"offline", [] {}, 2, 1, 5, 0, "Carol is not online"},
        {"offline, late", [] {}, 2, 1, 5, 1, "Carol is no longer online"},
        {"a user", [] {}, 2, 1, 3, 0, ""},
        {"a guest, available", [] {}, 4, 1, 3, 0, ""},
        {"a negative id", [] {}, -5, 1, 3, 0, ""},
        {"a guest, not available", [] { user_value_set(3, "available_for_online_support2", "false"); }, 4, 1, 3, 0,
         "Bob is not currently available"},
        {"a guest, late", [] {}, 4, 1, 3, 1, "Bob is no longer available"},
        {"a user still", [] {}, 2, 1, 3, 0, ""},
        {"ignored", [] { user_ignore_add(3, 1, 2, "Alice"); }, 2, 1, 3, 0, "Bob is ignoring you"},
        {"no talks", [] { user_value_set(2, "use_instant_messages", "false"); }, 3, 1, 2, 0,
         "Alice does not use the talk feature"},
        {"idle", [] { user_state_set(1, 2, USER_STATE_IDLE); }, 3, 1, 2, 0, "Alice does not use the talk feature"},
    };
    for (const auto& k : cases) {
        k.prepare();
        // Starts as "x" so that an accepted request is seen to clear the text; a buffer left
        // untouched would fail the comparison with "".
        char err[5000] = "x";
        const char* display = k.from_uid == 4 ? "Gus" : "Alice";
        const int ok = user_can_accept_request_talk(1, k.from_uid, display, k.to_hid, k.to_uid, k.deferred, err);
        EXPECT_EQ(ok, *k.want ? 0 : 1) << k.what;
        EXPECT_STREQ(err, k.want) << k.what;
    }
}

TEST_F(Talk, SixthTalkRequestIsRefusedByNameAndGuestsShowTheirAddress) {
    char err[5000];
    // Five requests from the same guest with different talk ids fill bob's queue; the limit counts
    // entries, not senders.
    for (int i = 1; i <= 5; i++) ASSERT_EQ(user_request_talk(1, 4, "Gus", i, 1, 3, err), 1) << err;
    EXPECT_EQ(first_request(3), "talk 1:1:4:Gus @ 10.1.2.3");
    EXPECT_EQ(user_request_talk(1, 2, "Alice", 6, 1, 3, err), 0);
    EXPECT_STREQ(err, "Bob already has a talk request waiting");
    setting("show_online_support_ip_addresses", "false");
    // Sent to alice because bob's queue is full by now. The setting takes the "@ address" part off
    // the name when a request is made.
    ASSERT_EQ(user_request_talk(1, 4, "Gus", 7, 1, 2, err), 1) << err;
    EXPECT_EQ(first_request(2), "talk 1:7:4:Gus");
    // Logging out frees the list with the record.
    user_logout(login(3));
    EXPECT_EQ(login(3), nullptr);
}

// ---- Talks ----

TEST_F(Talk, WindowsKeepFiveLinesAndTalkLinesChoosesHowMany) {
    setting("talk_lines", "3");
    const int id = alice_bob();
    EXPECT_EQ(newest(id, 1), "[Waiting for Bob to respond...]");
    // Exactly five lines, so the window is full but nothing has been pushed out yet. With
    // talk_lines at 3, a read returns just the last three of them.
    for (const char* line : {"l0", "l1", "l2", "l3", "l4"}) ASSERT_EQ(talk_add(id, 1, 2, 0, line), 1);
    char* text = nullptr;
    const char* saying = "x";
    ASSERT_EQ(talk_get(id, 1, 3, 0, &text, &saying), 1); // bob reads alice's side
    EXPECT_STREQ(text, "l2\nl3\nl4\n");
    EXPECT_EQ(saying, nullptr);
    d_free(text);
    // The sixth line pushes out l0. Line numbers count from the start of the talk, not from the
    // start of the window: asking for 0 moves on to l1 and sets the number to 1. The newest line,
    // l5, is number 5, so asking for 6 finds nothing.
    ASSERT_EQ(talk_add(id, 1, 2, 0, "l5"), 1);
    EXPECT_EQ(talk_find(id)->dropped[0], 1);
    int number = 0;
    EXPECT_STREQ(talk_get_line(id, 1, 3, 0, &number), "l1");
    EXPECT_EQ(number, 1);
    number = 6;
    EXPECT_EQ(talk_get_line(id, 1, 3, 0, &number), nullptr);
    EXPECT_EQ(talk_get(id, 1, 5, 0, &text, &saying), 0); // carol is no member
    EXPECT_EQ(talk_add(id, 1, 2, 0, ""), 0);
    EXPECT_EQ(talk_add(id + 1, 1, 2, 0, "x"), 0);
}

TEST_F(Talk, LateSequenceNumbersAreDroppedAndTypingIsKept) {
    const int id = alice_bob();
    // A number below the highest one seen is dropped: 3 after 5, and 4 after 6. Zero means
    // unnumbered here and is accepted even after 5.
    const struct {
        int seq;
        int want;
    } steps[] = {{5, 1}, {3, 0}, {0, 1}, {5, 1}, {6, 1}, {4, 0}};
    for (const auto& s : steps) EXPECT_EQ(talk_add(id, 1, 2, s.seq, "x"), s.want) << s.seq;
    // Typing text is checked against the same sequence as finished lines: 2 is refused because
    // lines have already reached 6, although no typing text came before it.
    EXPECT_EQ(talk_saying(id, 1, 2, 2, "typ"), 0);
    EXPECT_EQ(talk_saying(id, 1, 2, 7, "typ"), 1);
    EXPECT_STREQ(talk_get_saying(id, 1, 3, 0), "typ");
    ASSERT_EQ(talk_add(id, 1, 2, 8, "done"), 1);
    EXPECT_EQ(talk_get_saying(id, 1, 3, 0), nullptr); // a line clears the typing text
}

TEST_F(Talk, DeferredRequestGoesAtTheFirstTextAndARefusalStopsStateNotices) {
    const int id = alice_bob(1);
    EXPECT_EQ(first_request(3), "");
    // Empty typing text is accepted but does not count as a first text, so the request stays
    // unsent until "h" arrives.
    EXPECT_EQ(talk_saying(id, 1, 2, 0, ""), 1);
    EXPECT_EQ(first_request(3), "");
    EXPECT_EQ(talk_saying(id, 1, 2, 0, "h"), 1);
    EXPECT_EQ(first_request(3), "talk 1:" + std::to_string(id) + ":2:Alice");
    EXPECT_EQ(talk_find(id)->nlines[1], 0); // no waiting notice for a deferred talk

    // Carol is offline when the first text triggers the deferred request. The line itself is still
    // accepted, the refusal shows as a notice in her window, and the refused flag then keeps her
    // later state change from adding another.
    const int late = talk_create(1, 2, "Alice", 1, 1, 5, "Carol", nullptr, 0);
    ASSERT_EQ(talk_add(late, 1, 2, 0, "hello?"), 1);
    EXPECT_EQ(newest(late, 1), "[Carol is no longer online]");
    EXPECT_EQ(talk_find(late)->refused, 1);
    talk_tell_state(1, 5, USER_STATE_ONLINE);
    EXPECT_EQ(newest(late, 1), "[Carol is no longer online]");
}

TEST_F(Talk, SilentSideIsProbablyGoneAndComesBack) {
    const int id = alice_bob();
    talk_accessed(id, 1, 3);
    EXPECT_EQ(newest(id, 1), "[Bob is here now]");
    talk_accessed(id, 1, 2); // the starter's first access is quiet
    // At exactly 20 seconds of silence bob still counts as present; one second more and he is
    // given up. Alice is marked as seen here, so her own window stays without a notice.
    fake_now += 20;
    talk_accessed(id, 1, 2);
    talk_check_present();
    EXPECT_EQ(newest(id, 1), "[Bob is here now]");
    fake_now += 1;
    talk_check_present();
    EXPECT_EQ(newest(id, 1), "[Bob is probably no longer here (they haven't requested an update for 21 seconds)]");
    EXPECT_EQ(newest(id, 0), "");
    talk_accessed(id, 1, 3);
    EXPECT_EQ(newest(id, 1), "[Bob is here now]");
    // A side whose window waits on a channel is never given up.
    // A channel record without a socket: lines pushed to it stay queued.
    auto waiting = make_bare_chan();
    waiting->socket = CHAN_NO_SOCKET;
    talk_set_listening(id, 1, 3, waiting.get());
    fake_now += 100;
    talk_check_present();
    EXPECT_EQ(newest(id, 1), "[Bob is here now]");
    // The channel record is released when the test body ends, before TearDown walks the talks. The
    // talk has to drop its pointer first or it would be left pointing at freed memory.
    talk_forget_chan(waiting.get());
    EXPECT_EQ(talk_find(id)->listen_chan[1], nullptr);
}

TEST_F(Talk, IdsWrapAndSurviveInTheVariables) {
    vars[VAR_LAST_TALK_ID] = 999999999;
    EXPECT_EQ(talk_next_id(), 1000000000);
    EXPECT_EQ(talk_next_id(), 1);
    // The value in memory is wiped before loading, so the 1 that comes back can only have come
    // from what talk_next_id had already saved.
    vars[VAR_LAST_TALK_ID] = 0;
    ASSERT_EQ(vars_load(1), 1);
    EXPECT_EQ(vars[VAR_LAST_TALK_ID], 1);
}

TEST_F(Talk, SelfTalkLinesAppearInTheOtherColumn) {
    const int id = talk_create(1, 2, "Alice", 0, 1, 2, "Alice", nullptr, 0);
    EXPECT_EQ(talk_find(id)->self, 1);
    ASSERT_EQ(talk_add(id, 1, 2, 0, "me"), 1);
    // Starts as null because the own column may yield no text at all; the check below allows for
    // that before searching it.
    char* other = nullptr;
    char* own = nullptr;
    ASSERT_EQ(talk_get(id, 1, 2, 0, &other, nullptr), 1);
    ASSERT_EQ(talk_get(id, 1, 2, 1, &own, nullptr), 1);
    // The notices said in the name of the asked side land there too.
    EXPECT_STREQ(other, "[Waiting for Alice to respond...]\nme\n[Alice is here now]\n");
    EXPECT_FALSE(own && has(own, "me")) << own;
    d_free(other);
    d_free(own);
    EXPECT_EQ(talk_leave(id, 1, 2), 0);
    EXPECT_EQ(talk_find(id), nullptr); // one side of a self-talk ends it
    const auto got = messages_of(2);
    ASSERT_EQ(got.size(), 1u); // one transcript, not two
    EXPECT_TRUE(has(got[0].message, "Alice: me\n")) << got[0].message;
}

TEST_F(Talk, StateNoticesFollowTheGender) {
    change(3, [](uinfo* u) { uinfo_seti(u, field_gender, 2); });
    const int id = alice_bob();
    const struct {
        int state;
        const char* want;
    } steps[] = {
        {USER_STATE_IDLE, "[Bob has become idle - probably no longer at her computer]"},
        {USER_STATE_IDLE, "[Bob has become idle - probably no longer at her computer]"}, // unchanged: nothing new
        {USER_STATE_OFFLINE, "[Bob has gone offline]"},
        {USER_STATE_ONLINE, "[Bob has come online]"},
        {USER_STATE_UNKNOWN, "[Bob has come online]"},
    };
    // Five reports make three notices: the repeated idle and the unknown state add nothing. With
    // the waiting notice that makes the four lines counted below.
    for (const auto& s : steps) {
        talk_tell_state(1, 3, s.state);
        EXPECT_EQ(newest(id, 1), s.want) << s.state;
    }
    EXPECT_EQ(talk_find(id)->nlines[1], 4); // the waiting notice and three changes
    // The state is set before the talk exists. The last argument of talk_create asks for it to be
    // reported at once, so the idle notice follows the waiting one. Gus has no gender set, hence
    // "his/her".
    user_state_set(1, 4, USER_STATE_IDLE);
    const int checked = talk_create(1, 2, "Alice", 0, 1, 4, "Gus", nullptr, 1);
    EXPECT_EQ(newest(checked, 1), "[Gus has become idle - probably no longer at his/her computer]");
}

TEST_F(Talk, LeavingDecliningAndLosingTheConnection) {
    const int id = alice_bob();
    // Declining takes bob out of the talk but keeps it alive for alice, who still has to read the
    // notice. Her own leave then ends it.
    talk_decline(id, 1, 3);
    EXPECT_EQ(newest(id, 1), "[Bob has declined your talk request]");
    talk_lost_connection(id, 1, 2);
    EXPECT_EQ(newest(id, 0), "[lost connection with Alice]");
    EXPECT_EQ(talk_leave(id, 1, 2), 0); // nothing said by a client: no transcript
    EXPECT_EQ(talk_find(id), nullptr);  // bob had declined: both gone
    EXPECT_TRUE(messages_of(2).empty());
    EXPECT_TRUE(messages_of(3).empty());
}

// ---- Transcripts ----

TEST_F(Talk, EachSideGetsItsTranscriptWhenItLeaves) {
    const int id = alice_bob();
    talk_accessed(id, 1, 3);
    ASSERT_EQ(talk_add(id, 1, 2, 0, "hi bob"), 1);
    ASSERT_EQ(talk_add(id, 1, 3, 0, "hi: alice"), 1);
    // A positive result is the id of the message stored for the side that left. Where no
    // transcript is stored on this host, the other tests expect 0.
    const int mid = talk_leave(id, 1, 2);
    EXPECT_GT(mid, 0);
    auto got = messages_of(2);
    ASSERT_EQ(got.size(), 1u);
    const std::string& m = got[0].message;
    // The comparison stops before the date, which depends on the clock.
    EXPECT_EQ(m.rfind("Transcript of private conversation between Alice and Bob\nInitiated by Alice on ", 0), 0u) << m;
    EXPECT_TRUE(has(m, "\n\nBob: [Waiting for Bob to respond...]\nBob: [Bob is here now]\nAlice: hi bob\nBob: hi: alice\n"))
        << m;
    // Stored as already read, with the other member as sender. Bob has no message yet, since his
    // copy is written when he leaves; by then the history also holds the notice that alice has
    // left, which her copy lacks.
    EXPECT_EQ(got[0].is_read, 1);
    EXPECT_EQ(got[0].from_uid, 3);
    EXPECT_EQ(got[0].num_attachments, 0);
    EXPECT_TRUE(messages_of(3).empty());
    ASSERT_NE(talk_find(id), nullptr);
    talk_leave(id, 1, 3);
    EXPECT_EQ(talk_find(id), nullptr);
    got = messages_of(3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0].message, "Alice: [Alice has left]\n")) << got[0].message;
    EXPECT_EQ(got[0].from_display, "Alice");
    EXPECT_EQ(messages_of(2).size(), 1u);
}

TEST_F(Talk, LongTranscriptGoesAsAnAttachment) {
    const int id = alice_bob();
    // Marks alice as having looked at the talk, which is what earns her a transcript at shutdown.
    // The same call is left out for bob.
    talk_accessed(id, 1, 2);
    const std::string line(990, 'w');
    while (talk_find(id)->history_len < 25000) ASSERT_EQ(talk_add(id, 1, 2, 0, line.c_str()), 1);
    // A copy, taken before talk_free_all frees the talk and its history with it.
    const std::string history(talk_find(id)->history);
    talk_free_all();
    const auto got = messages_of(2);
    ASSERT_EQ(got.size(), 1u); // bob never looked at the talk
    EXPECT_TRUE(messages_of(3).empty());
    EXPECT_EQ(got[0].num_attachments, 1);
    EXPECT_EQ(got[0].att_name, "Transcript.txt");
    EXPECT_EQ(got[0].att_type, "text/plain");
    const std::string head = got[0].message;
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 2) << head;
    // The attachment repeats the two heading lines of the message, then a line break, then the
    // history; the 1 is that line break.
    EXPECT_EQ(got[0].att_size, static_cast<int>(head.size() + 1 + history.size()));
    // Joins each file found in a folder whose name begins with "att". Comparing the whole result
    // proves the content on disk and also that no second attachment was written.
    std::string files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("users")))
        if (e.is_regular_file() && e.path().parent_path().filename().string().rfind("att", 0) == 0)
            files += ktest::read_file(e.path().string());
    EXPECT_EQ(files, head + "\n" + history);
}

TEST_F(Talk, IdleTalksEndAfterHalfAnHourUnlessAWindowWaits) {
    const int idle = alice_bob();
    const int watched = alice_bob();
    for (int id : {idle, watched}) {
        talk_accessed(id, 1, 3);
        ASSERT_EQ(talk_add(id, 1, 2, 0, "anyone?"), 1);
    }
    int token = 0;
    // The address of a local int takes the place of a channel, so nothing reached from here may
    // read through it. It serves to mark the window as waiting.
    talk_set_listening(watched, 1, 2, reinterpret_cast<chan*>(&token));
    // 1799 seconds of silence keep the talk; two more make 1801, past the half hour.
    fake_now += 1799;
    talk_idle();
    EXPECT_NE(talk_find(idle), nullptr);
    fake_now += 2;
    talk_idle();
    EXPECT_EQ(talk_find(idle), nullptr);
    EXPECT_NE(talk_find(watched), nullptr);
    EXPECT_EQ(messages_of(2).size(), 1u);
    EXPECT_EQ(messages_of(3).size(), 1u);
    talk_free_all(); // shutdown: the watched one too, with its transcripts
    EXPECT_EQ(talk_first(), nullptr);
    EXPECT_EQ(messages_of(2).size(), 2u);
    EXPECT_EQ(messages_of(3).size(), 2u);
}

TEST_F(Talk, HistoryStopsShortOfTheLimit) {
    const int id = alice_bob();
    talk* t = talk_find(id);
    // The limit itself is out of reach. With room-10 characters added, ten remain: a message of 10
    // would land on the limit and is refused, while one of 9 ends at limit minus 1. The full flag
    // set by the refusal does not block a shorter message that still fits.
    const int room = talk_max_history() - t->history_len;
    const std::string big(static_cast<size_t>(room - 10), 'h');
    ASSERT_EQ(talk_add_history_msg(t, big.c_str()), 1);
    EXPECT_EQ(talk_add_history_msg(t, std::string(10, 'x').c_str()), 0); // would reach 999000
    EXPECT_EQ(t->history_full, 1);
    EXPECT_EQ(talk_add_history_msg(t, std::string(9, 'y').c_str()), 1);
    EXPECT_EQ(t->history_len, talk_max_history() - 1);
    EXPECT_EQ(static_cast<int>(strlen(t->history)), t->history_len);
}

// ---- A transcript for a user of another server ----

class RemoteTalk : public hosttest::HostNet {
protected:
    // The second host is a real process with its own data folder, while host 1 lives in the test
    // process. Carol is uid 2 there, the same number alice has here, so only the host id tells the
    // two apart.
    ktest::ServerRun b;
    void SetUp() override {
        hosttest::HostNet::SetUp();
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n")) << b.proc.out();
        ASSERT_TRUE(make_users(b, {"dora", "carol"}));
        // Comes last because the port is taken from the server once it has been started.
        host_at(2, b.port);
    }
    void TearDown() override {
        talk_free_all();
        umsg_write_fclose();
        users_file_close();
        uinfo_hash_free();
        // The server is stopped before its output is searched, so reports a sanitizer prints at
        // exit are included.
        b.stop();
        EXPECT_FALSE(hosttest::has(b.proc.out(), "Sanitizer")) << b.proc.out();
        hosttest::HostNet::TearDown();
        vars_defaults();
    }
};

TEST_F(RemoteTalk, CarolOnTheOtherServerGetsHerTranscript) {
    const int id = talk_create(1, 2, "Alice", 0, 2, 2, "carol", nullptr, 0);
    talk_accessed(id, 1, 2);
    talk_accessed(id, 2, 2);
    ASSERT_EQ(talk_add(id, 1, 2, 0, "hello carol"), 1);
    ASSERT_EQ(talk_add(id, 2, 2, 0, "hello alice"), 1);
    // Returns at once with 0, as no message is stored on this host. The transcript still has to
    // travel, so the test pumps until the text turns up in the other server's message file.
    EXPECT_EQ(talk_leave(id, 2, 2), 0); // stored there, not here
    const std::string bucket = b.dir.file("users/u0/2/m0/m0.dat");
    ASSERT_TRUE(pump_until([&] { return has(ktest::read_file(bucket), "hello alice"); }, 1000));
    // Reads the message back as carol would, logged in on the second server, which shows that it
    // is filed under her account and not merely present on disk. The --http0.9 option lets curl
    // accept a reply without a status line.
    const std::string out = ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-d",
                                                "v1=2.5a&auth_user=carol&auth_pass=carol&cmd=cmd_all_messages&mid_from=1",
                                                b.url("/kestrum")})
                                .out;
    EXPECT_TRUE(has(out, "Transcript of private conversation between Alice and carol")) << out;
    EXPECT_TRUE(has(out, ":1:2:Alice:")) << out; // from alice of host 1
}

} // namespace
