// The hot-key table: which owner keeps a combination, which ids are grabbed
// and let go, what the friends and the preferences lose, and where a press goes.
#include "../recorded.h"
#include "collect.h"
#include "core/friend_lists.h"
#include "core/hotkeys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "platform/fake/hotkeys_fake.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The modifier bits sit above the byte with the virtual key code, so one int holds a whole
// combination, and that int is what the table and the preferences store. The grab calls number the
// same modifiers differently: 0x4000 turns into 2, 0x8000 into 1 and 0x2000 into 4.
constexpr int kCtrl = 0x4000, kAlt = 0x8000, kShift = 0x2000;
constexpr int kCtrlAltB = kCtrl | kAlt | 'B';  // 49218
constexpr int kCtrlAltM = kCtrl | kAlt | 'M';
constexpr int kShiftF5 = kShift | 0x74;

// One HotKeyEnabled call. An owner with hid 0 is an action and uid is its number; otherwise hid,
// uid and display together name a friend. Key 0 takes the owner's entry away.
struct Step {
    int hid, uid;
    const char* display;
    int key;
};

// Runs the process-wide table, preferences, friend list and hooks against a fake grabber. Since
// these outlive a test, SetUp and TearDown both clear them.
class HotKeyTable : public testing::Test {
protected:
    platform::FakeHotKeys fake;
    std::vector<user> opened;
    std::vector<int> actions;

    void SetUp() override {
        PrefsReset();
        cltest::Posts().clear();
        HotKeysTable().clear();
        FriendsState() = friends_state{};
        platform::set_hot_keys(&fake);
        // Presses end up in these two lists, so a test can tell a friend's window from an action,
        // and both from a press that did nothing.
        HotKeyHooks().open_user_window = [this](const user& u) { opened.push_back(u); };
        HotKeyHooks().action = [this](int a) { actions.push_back(a); };
        // The friend list actions' part, recorded in the same order as the grabs.
        HotKeyHooks().friend_remove_hot_key = [this](int hid, int uid, const std::string& display) {
            fake.calls.push_back("friend-remove " + std::to_string(hid) + ":" + std::to_string(uid) + ":" + display);
        };
    }
    void TearDown() override {
        HotKeysTable().clear();
        // The hooks hold this and the platform holds a pointer to the member fake, so both have to
        // be detached before the fixture is destroyed.
        HotKeyHooks() = hot_key_hooks{};
        platform::set_hot_keys(nullptr);
        FriendsState() = friends_state{};
        cltest::Posts().clear();
        PrefsReset();
    }
    // Writes the table as id=hid:uid:display:key in table order, so a comparison checks the order
    // of the entries as well as their content. An action has an empty display, hence the two
    // colons in 0=0:1::49218.
    static std::string Table() {
        std::string s;
        for (const KSHotKey& k : HotKeysTable())
            s += (s.empty() ? "" : " ") + std::to_string(k.id) + "=" + std::to_string(k.hid) + ":" +
                 std::to_string(k.uid) + ":" + k.display + ":" + std::to_string(k.key);
        return s;
    }
    static user Friend(int hid, int uid, const char* display) {
        user u;
        u.hid = hid;
        u.uid = uid;
        u.display = display;
        return u;
    }
};

// Owners: Ann 1:2 and Bob 1:3 friends; actions 0, 1 and 2 (im, friends, messages).
TEST_F(HotKeyTable, SequencesAgainstGrabsTableAndSavedValues) {
    const std::string M = std::to_string(2 | 1) + " " + std::to_string('M');  // Ctrl+Alt: MOD_CONTROL|MOD_ALT
    const std::string B = "3 66", F5 = "4 116";
    // An owner that takes a key ends up under the id of the one that lost it. In the case where id
    // 1 comes back, Ann, Bob and action 2 hold 0, 1 and 2; Bob's removal frees 1, and action 1
    // gets that id but is appended, which leaves the order 0, 2, 1.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> calls;  // after the first step
        std::string table;
        int im_hot_key, friends_hot_key;  // the action preferences afterwards
        bool saved;                       // the preferences went to the server
    } cases[] = {
        {"friend against friend",
         {{1, 2, "Ann", kCtrlAltB}, {1, 3, "Bob", kCtrlAltB}},
         {"friend-remove 1:2:Ann", "ungrab 0", "grab 0 " + B},
         "0=1:3:Bob:49218", kCtrlAltB, kCtrlAltB, false},
        {"friend against action",
         {{0, 0, "", kCtrlAltB}, {1, 2, "Ann", kCtrlAltB}},
         {"ungrab 0", "grab 0 " + B},
         "0=1:2:Ann:49218", 0, 0, true},
        {"action against friend",
         {{1, 2, "Ann", kCtrlAltB}, {0, 1, "", kCtrlAltB}},
         {"friend-remove 1:2:Ann", "ungrab 0", "grab 0 " + B},
         "0=0:1::49218", kCtrlAltB, kCtrlAltB, false},
        {"action against action",
         {{0, 0, "", kCtrlAltB}, {0, 1, "", kCtrlAltB}},
         {"ungrab 0", "grab 0 " + B},
         "0=0:1::49218", kCtrlAltB, kCtrlAltB, false},
        {"the same key again", {{1, 2, "Ann", kCtrlAltB}, {1, 2, "Ann", kCtrlAltB}}, {}, "0=1:2:Ann:49218",
         kCtrlAltB, kCtrlAltB, false},
        {"a new key for the owner keeps its id",
         {{1, 3, "Bob", kShiftF5}, {1, 2, "Ann", kCtrlAltB}, {1, 2, "Ann", kCtrlAltM}},
         {"grab 1 " + B, "ungrab 1", "grab 1 " + M},
         "0=1:3:Bob:" + std::to_string(kShiftF5) + " 1=1:2:Ann:" + std::to_string(kCtrlAltM), kCtrlAltB, kCtrlAltB,
         false},
        {"id 1 comes back after a removal, at the end",
         {{1, 2, "Ann", kCtrlAltB}, {1, 3, "Bob", kCtrlAltM}, {0, 2, "", kShiftF5}, {1, 3, "Bob", 0},
          {0, 1, "", kCtrlAltM}},
         {"grab 1 " + M, "grab 2 " + F5, "ungrab 1", "grab 1 " + M},
         "0=1:2:Ann:49218 2=0:2::" + std::to_string(kShiftF5) + " 1=0:1::" + std::to_string(kCtrlAltM), kCtrlAltB,
         kCtrlAltB, false},
        {"key 0 for an owner without an entry", {{1, 2, "Ann", kCtrlAltB}, {1, 3, "Bob", 0}}, {}, "0=1:2:Ann:49218",
         kCtrlAltB, kCtrlAltB, false},
        {"the same ids but another display is another owner",
         {{1, 2, "Ann", kCtrlAltB}, {1, 2, "Anne", kCtrlAltB}},
         {"friend-remove 1:2:Ann", "ungrab 0", "grab 0 " + B},
         "0=1:2:Anne:49218", kCtrlAltB, kCtrlAltB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotKeysTable().clear();
        // Both preferences start with the contested key. They drop to 0, and are saved, just where
        // a friend displaces an action's entry in the table; a friend that takes the key from
        // another friend leaves them alone, though they hold the same value.
        Prefs().im_hot_key = kCtrlAltB;
        Prefs().friends_hot_key = kCtrlAltB;
        fake.calls.clear();
        fake.grabbed.clear();
        const Step& first = c.steps[0];
        HotKeyEnabled(first.hid, first.uid, first.display, first.key);
        // Proves that the first step reached the fake before its record is thrown away, so an
        // empty list later means that the repeated key or the key 0 caused no call.
        ASSERT_FALSE(fake.calls.empty());
        fake.calls.clear();
        cltest::Posts().clear();
        for (size_t i = 1; i < c.steps.size(); i++)
            HotKeyEnabled(c.steps[i].hid, c.steps[i].uid, c.steps[i].display, c.steps[i].key);
        // The order counts too: the friend who loses the key is told first, then the id is let go,
        // and only then is it grabbed again.
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(Table(), c.table);
        EXPECT_EQ(Prefs().im_hot_key, c.im_hot_key);
        EXPECT_EQ(Prefs().friends_hot_key, c.friends_hot_key);
        EXPECT_EQ(!cltest::Posts().empty(), c.saved);
        // Every entry is grabbed under its id, and nothing else.
        EXPECT_EQ(fake.grabbed.size(), HotKeysTable().size());
        for (const KSHotKey& k : HotKeysTable()) EXPECT_TRUE(fake.grabbed.count(k.id)) << k.id;
    }
}

TEST_F(HotKeyTable, ModifiersAndKeyOfTheGrab) {
    struct {
        int key;
        std::string grab;
    } cases[] = {
        {kCtrlAltM, "grab 0 3 77"},                // MOD_CONTROL|MOD_ALT, 'M'
        {kShift | 0x08, "grab 0 4 8"},             // MOD_SHIFT, backspace
        {kCtrl | kShift | 0x70, "grab 0 6 112"},   // MOD_CONTROL|MOD_SHIFT, F1
        {0x7B, "grab 0 0 123"},                    // F12 alone
    };
    for (const auto& c : cases) {
        // Emptying the table directly lets go of nothing at the fake, but frees id 0 for the next
        // row, which is why the expected grabs all carry it. Shift with backspace, for example, is
        // 0x2008 and has to arrive as modifier 4 and key 8.
        HotKeysTable().clear();
        fake.calls.clear();
        HotKeyEnabled(0, 3, "", c.key);
        EXPECT_EQ(fake.calls, std::vector<std::string>{c.grab});
    }
}

TEST_F(HotKeyTable, ARefusedGrabIsLoggedAndKeptAndItsPressNeverArrives) {
    FriendsState().Friends.push_back(Friend(1, 2, "Ann"));
    // Makes the fake refuse this combination, as if another program had it. The refusal shows in
    // the record as the ending =0.
    fake.held_elsewhere.insert({3, 'B'});
    LogRingInit(100);
    HotKeyEnabled(1, 2, "Ann", kCtrlAltB);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"grab 0 3 66=0"});
    EXPECT_EQ(Table(), "0=1:2:Ann:49218");
    collected.clear();
    // The ring has to be dumped before LogReset; collect puts the lines into the shared list
    // emptied just above.
    LogRingDump(collect);
    LogReset();
    bool logged = false;
    for (const auto& line : collected) logged = logged || line.find("RegisterHotKey(0,49218)=0") != std::string::npos;
    EXPECT_TRUE(logged);
    fake.press(3, 'B');
    EXPECT_TRUE(opened.empty());
    // A later change of the owner lets go and grabs as usual.
    fake.held_elsewhere.clear();
    fake.calls.clear();
    HotKeyEnabled(1, 2, "Ann", kCtrlAltM);
    // The id is let go although its grab was refused: the table entry alone decides, not the
    // result of the earlier grab.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ungrab 0", "grab 0 3 77"}));
}

TEST_F(HotKeyTable, PressesOpenTheFriendOrRunTheAction) {
    user ann = Friend(1, 2, "Ann");
    ann.email = "ann@x";
    // Annie differs in the display alone and must be passed over; the third entry matches as well
    // but comes too late. The e-mail address tells the two Anns apart.
    FriendsState().Friends = {Friend(1, 2, "Annie"), ann, Friend(1, 2, "Ann")};
    HotKeyEnabled(1, 2, "Ann", kCtrlAltB);
    HotKeyEnabled(0, 7, "", kCtrlAltM);
    HotKeyEnabled(1, 9, "Gone", kShiftF5);
    // Pushed straight into the table, so it is not grabbed and can be reached just by calling
    // WMHotKey with its id, 5. It shows that a found entry with an unknown action number runs
    // nothing.
    HotKeysTable().push_back(KSHotKey{5, 0, 20, 0x75, ""});  // an action number past the table
    // Connects the fake's presses to the code under test, which gets nothing but the id and has to
    // find the owner in the table.
    platform::hot_keys().set_on_press([](int id) { WMHotKey(id); });
    fake.press(3, 'B');
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].email, "ann@x");  // the first friend with the whole triple
    fake.press(3, 'M');
    EXPECT_EQ(actions, std::vector<int>{7});
    fake.press(4, 0x74);  // a friend no longer on the list
    WMHotKey(5);
    WMHotKey(42);  // no such id
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(actions, std::vector<int>{7});
    platform::hot_keys().set_on_press(nullptr);
}

TEST_F(HotKeyTable, AFocusedFieldTurnsEveryGrabOffAndLeavingItBackOn) {
    FriendsState().Friends.push_back(Friend(1, 2, "Ann"));
    platform::hot_keys().set_on_press([](int id) { WMHotKey(id); });
    HotKeyEnabled(1, 2, "Ann", kCtrlAltB);
    HotKeyEnabled(0, 1, "", kCtrlAltM);
    // Turning the grabs off must not touch the table: its ids and keys are what the second call
    // grabs again.
    const std::string before = Table();
    fake.calls.clear();
    EnableAllHotKeys(false);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ungrab 0", "ungrab 1"}));
    fake.press(3, 'B');  // the field gets it, not the friend's window
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Table(), before);
    fake.calls.clear();
    EnableAllHotKeys(true);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"grab 0 3 66", "grab 1 3 77"}));
    fake.press(3, 'B');
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(Table(), before);
    platform::hot_keys().set_on_press(nullptr);
}

TEST_F(HotKeyTable, FreeHotKeysLetsEveryIdGoInTableOrder) {
    HotKeyEnabled(1, 2, "Ann", kCtrlAltB);
    HotKeyEnabled(1, 3, "Bob", kCtrlAltM);
    // Removing Ann frees id 0, which the action then takes at the end of the table. The table
    // order is therefore 1, 0, and the release follows it rather than the numbers.
    HotKeyEnabled(1, 2, "Ann", 0);
    HotKeyEnabled(0, 4, "", kShiftF5);
    fake.calls.clear();
    FreeHotKeys();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ungrab 1", "ungrab 0"}));
    EXPECT_TRUE(HotKeysTable().empty());
    EXPECT_TRUE(fake.grabbed.empty());
}

TEST_F(HotKeyTable, ActionPreferencesFromTheServerAndTheirRemoval) {
    TPreferences& p = Prefs();
    // The value arrives as decimal text: 16468 is 0x4000 plus 84, Ctrl+T. Taking it in also enters
    // the key for action 10, with no separate HotKeyEnabled call here.
    EXPECT_TRUE(p.CheckValue2("todo_hot_key", "16468"));
    EXPECT_EQ(Table(), "0=0:10::16468");
    // A friend taking it drops every action preference that holds it, and saves once.
    p.set_idle_hot_key = 16468;
    HotKeyEnabled(1, 2, "Ann", 16468);
    EXPECT_EQ(p.todo_hot_key, 0);
    EXPECT_EQ(p.set_idle_hot_key, 0);
    EXPECT_EQ(cltest::Posts().size(), 1u);
    EXPECT_EQ(Table(), "0=1:2:Ann:16468");
}

}  // namespace
