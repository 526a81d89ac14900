// A chat room's arrival: one deferred run per burst, an item id kept once,
// arrival order, items before the first users refresh, entered notices and
// their switch, the signed header's 7200/7201 s skew, the redisplay and the
// attention rules.
#include "core/chat_arrival.h"

#include "chat_items.h"

#include "core/chat_lines.h"
#include "core/controller.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/ignore_list.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/times.h"
#include "../reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

using cltest::FixedMeasurer;
message Item(int mid, const std::string& text) { return cltest::chat_item(mid, text); }

// The hooks take the place of the chat window. Rows are laid out into the chat's own display list
// at width 400 with a fixed measurer, so wrapping does not depend on a font, while notify and
// verify just record the item ids they were called with.
class ChatArrival : public ::testing::Test {
protected:
    FixedMeasurer measure;
    ChatMessages chat;
    std::vector<int> notified;
    std::vector<std::string> verified;
    // The client clock is fixed at this second; the dates in the signed headers below are counted
    // from it.
    std::int64_t now = 1800000000;

    // Preferences, client state and the ignore list are shared by the process, so each test starts
    // by resetting them. Times are switched off afterwards, since the reset would undo it; with
    // them on, the expected rows would need a time in front.
    void SetUp() override {
        PrefsReset();
        cltest::ResetClient();
        Prefs().chat_show_times = false;
        TMain_Menu::ClearIgnoreList();
        SetClientClock([this] { return now; });
        chat.hooks.add_display = [this](const message& m) {
            AddChatDisplayMessage(m, true, chat.display_lines, chat.display_count, 400, measure);
        };
        chat.hooks.notify = [this](const message& m) { notified.push_back(m.mid); };
        chat.hooks.verify = [this](message& m) { verified.push_back(std::to_string(m.mid)); };
    }
    // The clock function holds a pointer to this fixture. It has to be taken out before the
    // fixture is destroyed, or a later clock read would call into a dead object.
    void TearDown() override {
        SetClientClock(nullptr);
        cltest::ResetClient();
        PrefsReset();
    }
    // Items said after the first users refresh, then the deferred run.
    void Arrive(const std::vector<message>& items) {
        // AddMessage only queues the items; AddMessageTime, which the window would call later,
        // does the keeping and displaying.
        for (const message& m : items) chat.AddMessage(m, true);
        chat.AddMessageTime("Tea Room");
    }
    // The count says how many records are in use, so it bounds the loop instead of the vector's
    // size.
    std::vector<int> Kept() const {
        std::vector<int> ids;
        for (int i = 0; i < chat.message_count; i++) ids.push_back(chat.messages[static_cast<size_t>(i)].mid);
        return ids;
    }
    // Joins the sender part and the body of each display row. An item that wraps gives several
    // entries.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < chat.display_count; i++) {
            const message& r = chat.display_lines[static_cast<size_t>(i)];
            out.push_back(r.from_text + r.body);
        }
        return out;
    }
};

// AddMessage returns true when the caller has to schedule a run and false when one is already due.
// In this burst only the first 9 gives true; a caller scheduling on each item would run four times
// for one queue.
TEST_F(ChatArrival, ABurstIsOneRunThatKeepsEachItemIdOnceInArrivalOrder) {
    EXPECT_TRUE(chat.AddMessage(Item(9, "nine"), true));
    EXPECT_FALSE(chat.AddMessage(Item(3, "three"), true)) << "the queued run takes the burst";
    EXPECT_FALSE(chat.AddMessage(Item(9, "nine again"), true));
    EXPECT_FALSE(chat.AddMessage(Item(7, "seven"), true));
    EXPECT_EQ(chat.message_count, 0) << "nothing is kept before the deferred run";
    chat.AddMessageTime("Tea Room");
    EXPECT_EQ(Kept(), (std::vector<int>{9, 3, 7})) << "no sorting by id; the second 9 is dropped";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob : nine", "Bob : three", "Bob : seven"}));
    EXPECT_EQ(notified, (std::vector<int>{9, 3, 7}));
    EXPECT_TRUE(chat.pending_messages.empty());

    // Item 3 is already kept, but AddMessage still asks for a run: duplicates are found during the
    // run, not when an item is queued.
    EXPECT_TRUE(chat.AddMessage(Item(3, "push of a listed item"), true)) << "after the run, a new one";
    chat.AddMessageTime("Tea Room");
    EXPECT_EQ(chat.message_count, 3) << "a push of an item the reply had is dropped";

    // Clearing also forgets the ids, so the room can be filled again with items it had before.
    chat.ClearMessages();
    EXPECT_EQ(chat.display_count, 0);
    chat.AddMessage(Item(3, "three"), true);
    chat.AddMessageTime("Tea Room");
    EXPECT_EQ(Kept(), std::vector<int>{3}) << "after clearing, an old id is taken again";
}

TEST_F(ChatArrival, ItemsArrivingDuringARunWaitForItsNextTurn) {
    // A prompt inside the run lets another item arrive.
    bool once = true;
    // This hook replaces the recording one from the setup and is called in the middle of the run,
    // as a modal prompt would be.
    chat.hooks.verify = [&](message&) {
        if (!once) return;
        // The flag drops before the nested call, so the hook adds item 2 once however often it is
        // called.
        once = false;
        EXPECT_FALSE(chat.AddMessage(Item(2, "during"), true)) << "no second run while one is in progress";
    };
    // The item has to be signed, since the run calls the verify hook for signed items, and the
    // nested arrival depends on that call.
    message signed_item = Item(1, "TDate: 1800000000\nTo: Tea Room\n\nfirst");
    signed_item.is_signed = true;
    chat.AddMessage(signed_item, true);
    chat.AddMessage(Item(3, "third"), true);
    chat.AddMessageTime("Tea Room");
    // Item 2 was queued while 1 was being handled, behind 3 that was already waiting, and the same
    // run still takes it. Nothing would be scheduled for it otherwise, as its AddMessage returned
    // false.
    EXPECT_EQ(Kept(), (std::vector<int>{1, 3, 2}));
    // The flag has to be down after the run, so that the next arrival is told to schedule one.
    EXPECT_FALSE(chat.adding_messages);
    EXPECT_TRUE(chat.AddMessage(Item(4, "after"), true));
}

TEST_F(ChatArrival, OnlyItemsAfterTheFirstUsersRefreshCountAsSaid) {
    chat.AddMessage(Item(1, "history"), false);
    chat.AddMessageTime("Tea Room");
    EXPECT_FALSE(chat.said_something);
    // The second argument tells whether the first users refresh is over. The mark is set as soon
    // as the item is queued; no run is needed before it can be read.
    chat.AddMessage(Item(2, "new"), true);
    EXPECT_TRUE(chat.said_something);
    chat.ClearMessages();
    EXPECT_FALSE(chat.said_something);
}

// A notice hidden by the switch is still kept as an item. That is what lets ReAddMessages show it
// once the switch is on, without asking the server again.
TEST_F(ChatArrival, EnteredNoticesFollowTheirSwitchesAndLeftNoticesNeverNotify) {
    message entered = Item(0, "");
    entered.enters = 1;
    Prefs().chat_show_present_messages = false;
    // AddMessageDo handles one item directly, past the queue and the deferred run.
    chat.AddMessageDo(entered);
    EXPECT_EQ(chat.message_count, 1) << "kept";
    EXPECT_EQ(chat.display_count, 0) << "not shown";
    EXPECT_TRUE(notified.empty()) << "not notified";
    Prefs().chat_show_present_messages = true;
    // With the full name list on, the notice would not read plain "Bob".
    Prefs().chat_show_full_user_name_list = false;
    chat.ReAddMessages("", false);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Bob has entered the chat room"}) << "shown in its place";

    struct Case {
        int enters;
        bool show, notify, wanted;
    };
    // An ordinary item (0) notifies whatever the switches say and a left notice (2) never does. An
    // entered notice needs both switches: being told about a notice that is not shown is not
    // wanted. The value 5 is treated like 1.
    const std::vector<Case> cases = {{0, false, false, true}, {2, true, true, false}, {1, true, true, true},
                                     {1, true, false, false}, {1, false, true, false}, {5, true, true, true}};
    for (const Case& c : cases) {
        Prefs().chat_show_present_messages = c.show;
        Prefs().chat_notify_present_messages = c.notify;
        message m = entered;
        m.enters = c.enters;
        EXPECT_EQ(ChatNotifyWanted(m), c.wanted) << c.enters << " " << c.show << c.notify;
    }
}

// The allowed distance is the same on both sides and includes the limit: 1800000000 - 7200 =
// 1799992800 passes and one second earlier is marked. A missing room counts as a wrong one. The
// two marks are independent, and neither stops the body from being taken out.
TEST_F(ChatArrival, ASignedHeaderMoreThan7200SecondsAwayIsMarked) {
    struct Case {
        const char* what;
        std::string header;
        bool skew, wrong_room;
    };
    const std::vector<Case> cases = {
        {"exactly 7200 s before", "TDate: 1799992800\nTo: Tea Room", false, false},
        {"7201 s before", "TDate: 1799992799\nTo: Tea Room", true, false},
        {"7201 s after", "TDate: 1800007201\nTo: Tea Room", true, false},
        {"exactly 7200 s after", "TDate: 1800007200\nTo: Tea Room", false, false},
        {"no date counts as time 0", "To: Tea Room", true, false},
        {"another room", "TDate: 1800000000\nTo: Coffee Room", false, true},
        {"no room", "TDate: 1800000000", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        message m = Item(5, c.header + "\n\nthe body");
        std::string seen;
        // The callback runs while signed_text still matters: it has to see header and body
        // together, because the signature covers both, although the message ends up with the body
        // alone.
        TakeSignedApart(m, "Tea Room", now, [&](message& v) { seen = v.signed_text; });
        EXPECT_EQ(m.sig_time_skew, c.skew);
        EXPECT_EQ(m.sig_wrong_room, c.wrong_room);
        EXPECT_EQ(seen, c.header + "\n\nthe body") << "verified on the header and body";
        EXPECT_EQ(m.body, "the body");
    }
    // A signature block in front is split off up to and including its line end. The rest keeps its
    // CRLF line ends unchanged, since a signature holds only for the exact bytes. The verify
    // callback may be null.
    message block = Item(6, "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\nTDate: 1800000000\r\nTo: Tea Room\r\n\r\nhi");
    TakeSignedApart(block, "Tea Room", now, nullptr);
    EXPECT_EQ(block.signature_text, "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n");
    EXPECT_EQ(block.signed_text, "TDate: 1800000000\r\nTo: Tea Room\r\n\r\nhi");
    EXPECT_EQ(block.body, "hi");
    EXPECT_FALSE(block.sig_wrong_room);

    // Through the run, with the window's clock.
    message late = Item(8, "TDate: 1799992799\nTo: Tea Room\n\nlate");
    late.is_signed = true;
    chat.AddMessage(late, true);
    chat.AddMessageTime("Tea Room");
    ASSERT_EQ(chat.message_count, 1);
    EXPECT_TRUE(chat.messages[0].sig_time_skew);
    EXPECT_EQ(chat.messages[0].body, "late");
}

// The empty line may be written with LF or CRLF, and the earliest one wins; later ones belong to
// the body. Text without an empty line gives an empty result, not the whole text.
TEST_F(ChatArrival, GetBodyTakesTheTextAfterTheFirstEmptyLine) {
    EXPECT_EQ(GetBody("a\n\nb\n\nc"), "b\n\nc");
    EXPECT_EQ(GetBody("a\r\n\r\nb"), "b");
    EXPECT_EQ(GetBody("a\n\r\nb\n\nc"), "b\n\nc") << "whichever break comes first";
    EXPECT_EQ(GetBody("a\nb"), "");
}

TEST_F(ChatArrival, ARedisplayShowsTheIntroductionTheNoticeThenTheItemsAndVerifiesOnlyUnverified) {
    message good = Item(1, "TDate: 1800000000\nTo: Tea Room\n\nverified");
    good.is_signed = true;
    message other = Item(2, "TDate: 1800000000\nTo: Tea Room\n\nnot yet");
    other.is_signed = true;
    Arrive({good, other});
    // The states are set by hand after the arrival: 4 counts as verified and is left alone on a
    // redisplay, while 2 is tried again.
    chat.messages[0].sig_state = 4;
    chat.messages[1].sig_state = 2;
    // The arrival itself already recorded both ids; without clearing, the check below would see
    // those too.
    verified.clear();
    chat.ReAddMessages("Welcome", true);
    EXPECT_EQ(verified, std::vector<std::string>{"2"});
    std::vector<std::string> rows = Rows();
    // One introduction row, at least two notice rows and two item rows make five. The exact number
    // depends on how the notice wraps, so the items are checked from the end.
    ASSERT_GE(rows.size(), 5u) << "the long notice takes several rows";
    EXPECT_EQ(rows.front(), "Introduction : Welcome");
    EXPECT_EQ(chat.display_lines[1].from_text, "Encryption : ");
    EXPECT_EQ(chat.display_lines[1].verify_mark, 1);
    EXPECT_TRUE(chat.display_lines[1].is_encrypted);
    EXPECT_EQ(rows[rows.size() - 2], "Bob : verified");
    EXPECT_EQ(rows.back(), "Bob : not yet");
    chat.ReAddMessages("", false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob : verified", "Bob : not yet"})) << "the rows start anew";
}

// The two time limits differ by a second. A beep is still held back at t + 2 and comes at t + 3,
// while a docked room with the main window hidden already gives its notice at t + 2 and holds it
// back at t + 1.
TEST_F(ChatArrival, ASoundAfterTwoSecondsAndANoticeOnlyWhenItIsWanted) {
    struct Case {
        const char* what;
        chat_notify_state s;
        bool beep, notice;
    };
    const std::int64_t t = 1000;
    // The states are filled by position and are mostly booleans, so changing the order of the
    // fields in chat_notify_state would still compile and quietly change what each row means.
    const std::vector<Case> cases = {
        {"quiet in the first two seconds", {true, true, true, false, false, true, t + 2, t}, false, true},
        {"a beep later, even when active", {true, true, true, true, false, true, t + 3, t}, true, false},
        {"no sound preference", {false, true, true, false, false, true, t + 3, t}, false, true},
        {"hidden window, no beep", {true, false, true, false, false, true, t + 3, t}, false, true},
        {"box unticked: sound only", {true, true, false, false, false, true, t + 3, t}, true, false},
        {"docked, new, main hidden", {false, true, true, false, true, false, t + 1, t}, false, false},
        {"docked, new, main shown", {false, true, true, false, true, true, t + 1, t}, false, true},
        {"docked, older, main hidden", {false, true, true, false, true, false, t + 2, t}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chat_notify_result r = ChatNotifyDecide(c.s);
        EXPECT_EQ(r.beep, c.beep);
        EXPECT_EQ(r.notice, c.notice);
    }
}

TEST_F(ChatArrival, AnEncryptedItemKeepsTheReasonItCouldNotBeDecrypted) {
    // The hook returns text in both cases and ok tells which it is. On failure the text is the
    // reason, and it is displayed like a body, so the reader sees why the words are missing.
    chat.hooks.decrypt = [](const std::string& data, bool& ok) {
        ok = data == "good";
        return ok ? std::string("plain words") : std::string("could not be decrypted");
    };
    message a = Item(1, "good");
    a.is_encrypted = true;
    message b = Item(2, "bad");
    b.is_encrypted = true;
    Arrive({a, b});
    ASSERT_EQ(chat.message_count, 2);
    EXPECT_TRUE(chat.messages[0].decrypt_ok);
    EXPECT_FALSE(chat.messages[1].decrypt_ok);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob : plain words", "Bob : could not be decrypted"}));
}

// Private text goes in by three ways: a signed body, a file name and the introduction of a
// redisplay.
TEST_F(ChatArrival, NoLogLineHoldsAChatText) {
    std::string path = GetPath() + "chat.log";
    // The folder has to exist before logging starts, as the log file is opened inside it.
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    LogReset();
    LogSetPath(path);
    LogSetLevel(3);
    LogBegin(true);
    message m = Item(31, "TDate: 1800000000\nTo: Tea Room\n\nthe secret words here");
    m.is_signed = true;
    m.file_id = 4;
    m.file_name = "hidden-name.txt";
    chat.AddMessage(m, true);
    chat.AddMessageTime("Tea Room");
    chat.ReAddMessages("secret introduction", false);
    LogReset();
    std::string log;
    ASSERT_TRUE(LoadFile(path, log));
    // Finding the two id entries proves that the run was logged at all; on an empty log the
    // searches for private words would pass without meaning anything.
    EXPECT_NE(log.find("AddMessage(31,"), std::string::npos) << log;
    EXPECT_NE(log.find("AddDisplayMessage(31,"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden-name"), std::string::npos);
}

}  // namespace
