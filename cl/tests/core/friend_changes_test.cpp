/*
 * Checks how the program-wide friend list is filled, updated, removed from, cleared and marked,
 * and what each change sets off elsewhere. Loading calls such as OrderedAddFriend and
 * QuickAddFriend only put entries in their place, while AddFriend, RemoveFriend and
 * ChangeRecentlyContacted also rebuild the shown lists, once per call however many entries they
 * touch. The fixture hangs counters on the hooks and puts in a fake key service and a clock the
 * tests can move; the tests then read the list, the hot key table, the counters and the recorded
 * posts. As all of this is shared by the whole process, it is reset both before and after each
 * test.
 */
#include "../recorded.h"
#include "core/friend_changes.h"

#include "core/friend_lists.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/notices.h"
#include "core/times.h"
#include "platform/fake/hotkeys_fake.h"

#include "friend_records.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using cltest::friend_names;
using cltest::friend_record;

class FriendChanges : public testing::Test {
protected:
    int rebuilds = 0, displays = 0, cleared = 0, changed = 0;
    std::vector<bool> updating;
    // Far above the small marks 0, 2 and 3 that contacted can also hold, so a time is not mistaken
    // for one. The clock reads this field at each call, and a test moves time by changing it.
    std::int64_t now = 50000;
    platform::FakeHotKeys hot_keys;
    void SetUp() override {
        platform::set_hot_keys(&hot_keys);
        FriendsState() = friends_state{};
        FriendListsHook() = [this](bool) { rebuilds++; };
        friend_change_hooks& h = FriendChangeHooks();
        h.ClearLists = [this] { cleared++; };
        h.DisplayNewMessage = [this] { displays++; };
        h.FriendsChanged = [this] { changed++; };
        h.ListsUpdating = [this](bool on) { updating.push_back(on); };
        SetClientClock([this] { return now; });
        HotKeysTable().clear();
        cltest::Posts().clear();
    }
    // The hooks and the clock capture this, and the platform was given the address of hot_keys.
    // Left in place, they would point into a destroyed fixture.
    void TearDown() override {
        HotKeysTable().clear();
        platform::set_hot_keys(nullptr);
        FriendListsHook() = nullptr;
        FriendChangeHooks() = friend_change_hooks{};
        SetClientClock(nullptr);
        FriendsState() = friends_state{};
        cltest::Posts().clear();
    }
};

TEST(SplitEmail, NameAndAddressOrTheWholeTextTwice) {
    const std::string long_name = std::string(550, 'n') + " <a@b.c>";
    // A split needs a name, a '<', an address and a '>' after it; if one is missing, both results
    // are the whole text. Blanks are trimmed only between the name and the '<'. The return value
    // is 1 either way, so it does not tell whether a split took place.
    struct Case {
        std::string text, display, address;
    } cases[] = {
        {"\"Ann\" <a@b.c>", "\"Ann\"", "a@b.c"},  // leading quotes stay
        {"Ann  <a@b.c>", "Ann", "a@b.c"},
        {"Ann \t<a@b.c> tail", "Ann", "a@b.c"},    // after '>' is ignored
        {" Ann <a b >", " Ann", "a b "},           // neither end of the address trimmed
        {"a > b <c>", "a > b", "c"},                // the '>' must follow the '<'
        {"<a@b.c>", "<a@b.c>", "<a@b.c>"},          // no name
        {"Ann <>", "Ann <>", "Ann <>"},             // no address
        {"Ann a@b.c", "Ann a@b.c", "Ann a@b.c"},
        {"Ann <a@b.c", "Ann <a@b.c", "Ann <a@b.c"},
        {"Ann >a@b.c<", "Ann >a@b.c<", "Ann >a@b.c<"},
        {long_name, long_name, long_name},  // the '<' lies past the 499 looked at; kept uncut
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Old content shows that both results are overwritten, even for an empty text.
        std::string display = "old", address = "old";
        EXPECT_EQ(SplitEmail(c.text, display, address), 1);
        EXPECT_EQ(display, c.display) << c.text;
        EXPECT_EQ(address, c.address) << c.text;
    }
}

TEST(SplitEmail, UserFixIfEmailOnlyForAnEmailFriendWithoutAddress) {
    user e = friend_record(kEmailUid, "Ann  <ann@b.c>");
    UserFixIfEmail(e);
    EXPECT_EQ(e.display, "Ann");
    EXPECT_EQ(e.email, "ann@b.c");
    user plain = friend_record(kEmailUid, "ann@b.c");
    UserFixIfEmail(plain);
    EXPECT_EQ(plain.display, "ann@b.c");
    EXPECT_EQ(plain.email, "ann@b.c");
    // An address already there stops the split altogether: the display keeps its brackets too.
    user has = friend_record(kEmailUid, "Ann <x@y.z>");
    has.email = "kept@b.c";
    UserFixIfEmail(has);
    EXPECT_EQ(has.display, "Ann <x@y.z>");
    EXPECT_EQ(has.email, "kept@b.c");
    // Any other uid is an account, whose name may hold brackets that mean nothing.
    user account = friend_record(7, "Ann <x@y.z>");
    UserFixIfEmail(account);
    EXPECT_EQ(account.display, "Ann <x@y.z>");
    EXPECT_TRUE(account.email.empty());
}

TEST_F(FriendChanges, OrderByNameCaseIgnoredEqualNamesInArrivalOrder) {
    user mail = friend_record(kEmailUid, "\"Ann\" <a@b.c>");
    UserFixIfEmail(mail);
    user carl = friend_record(3, "Carl");
    carl.hot_key = 0x4043;
    for (const user& u : {friend_record(2, "bob"), carl, friend_record(4, "BOB"), mail, friend_record(5, "alice"),
                          friend_record(6, "Bob"), friend_record(7, "Alice"), friend_record(8, "bobby")})
        OrderedAddFriend(u);
    // A new entry goes behind those with an equal name, so bob, BOB and Bob stay in the order they
    // came, uids 2, 4 and 6. The quote of "Ann" counts in the comparison and sorts before every
    // letter.
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"\"Ann\"", "alice", "Alice", "bob", "BOB", "Bob", "bobby", "Carl"}));
    EXPECT_EQ(FriendsState().Friends[0].email, "a@b.c");
    EXPECT_EQ(rebuilds, 0) << "inserting alone redraws nothing";
    ASSERT_EQ(HotKeysTable().size(), 1u) << "the friend with a hot key is registered";
    EXPECT_EQ(HotKeysTable()[0].display, "Carl");
    // A full list loads the same way.
    ClearFriends();
    // QuickAddFriend sorts as well: Ann arrives after zed and ends up before it.
    QuickAddFriend(friend_record(9, "zed"));
    QuickAddFriend(friend_record(10, "Ann"));
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"Ann", "zed"}));
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(displays, 0) << "no notice may be shown while a list loads";
}

TEST_F(FriendChanges, AddFriendUpdatesEveryEntryOfTheFriendInPlace) {
    user bob = friend_record(2, "Bob", 1);
    bob.hot_key = 0x4041;
    bob.tell_online = true;
    bob.contacted = 3;
    bob.email = "bob-site";
    OrderedAddFriend(bob);
    OrderedAddFriend(friend_record(3, "Cy"));
    // OrderedAddFriend does not look for an entry already there. The pair shows that an update
    // goes on past the first match.
    OrderedAddFriend(bob);  // the same friend twice
    // Matched by its ids, so the new name does not hide the friend. The fields left unset here,
    // such as the hot key and the e-mail, must not wipe the stored ones.
    user news = friend_record(2, "Bobby", 2);
    news.online_ago = 0;
    news.state_message = "here";
    news.global_user_name = "bob-north";
    AddFriend(news);
    ASSERT_EQ(FriendsState().Friends.size(), 3u) << "never a duplicate";
    for (const user& f : FriendsState().Friends) {
        if (f.uid != 2) continue;
        EXPECT_EQ(f.display, "Bobby");
        EXPECT_EQ(f.state, 2);
        EXPECT_EQ(f.state_message, "here");
        EXPECT_EQ(f.global_user_name, "bob-north");
        EXPECT_EQ(f.state_time, now);
        // What only the user sets stays.
        EXPECT_EQ(f.hot_key, 0x4041);
        EXPECT_TRUE(f.tell_online);
        EXPECT_EQ(f.contacted, 3);
        EXPECT_EQ(f.email, "bob-site");
    }
    // Two entries changed, but the lists are rebuilt and the notices shown once for the whole
    // call.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(displays, 1);
    ASSERT_EQ(HotKeysTable().size(), 1u) << "Bob's key is registered once; the update's empty key adds none";
    EXPECT_EQ(HotKeysTable()[0].key, 0x4041);
    // Bob asked to be told: coming online is a notice, once.
    const auto& told = !TMain_Menu::ok_messages1().empty() ? TMain_Menu::ok_messages1() : TMain_Menu::ok_messages2();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().text, "Friend \"Bobby\" has come online");
    // The fixture does not reset the notices, so they are cleared here.
    TMain_Menu::ClearNotices();

    // A new friend goes to its place and the lists show it at once.
    AddFriend(friend_record(4, "Ann"));
    EXPECT_EQ(FriendsState().Friends.front().display, "Ann");
    EXPECT_EQ(rebuilds, 2);
    // Two e-mail friends are one when one's display is the other's address.
    user mail = friend_record(kEmailUid, "Dee <dee@b.c>");
    UserFixIfEmail(mail);
    AddFriend(mail);
    size_t count = FriendsState().Friends.size();
    user again = friend_record(kEmailUid, "dee@b.c");
    again.email = "other@b.c";
    AddFriend(again);
    EXPECT_EQ(FriendsState().Friends.size(), count);
}

TEST_F(FriendChanges, RemoveFriendTakesEveryEntryAndGivesUpTheHotKey) {
    user ann = friend_record(2, "Ann");
    ann.hot_key = 0x4041;
    for (const user& u : {ann, friend_record(3, "Bob"), ann, friend_record(4, "Zoe")}) OrderedAddFriend(u);
    ASSERT_EQ(HotKeysTable().size(), 1u);
    // This record has no name, so the key has to be looked up by the stored entry's display. With
    // the argument's empty one, Ann's key would stay taken.
    RemoveFriend(friend_record(2, ""));  // by ids alone, as the server's del_friend names it
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"Bob", "Zoe"}));
    EXPECT_TRUE(HotKeysTable().empty()) << "given up under the name it is held by";
    EXPECT_EQ(hot_keys.calls.back(), "ungrab 0");
    RemoveFriend(friend_record(4, "Zoe"));  // the last entry
    RemoveFriend(friend_record(9, "nobody"));
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"Bob"}));
    // One for each call, the one for nobody included: a removal rebuilds the lists even when no
    // entry matched.
    EXPECT_EQ(rebuilds, 3);
}

TEST_F(FriendChanges, ClearAndSmallUpdate) {
    friends_state& s = FriendsState();
    OrderedAddFriend(friend_record(2, "Ann", 2));
    OrderedAddFriend(friend_record(3, "Bob", 5));
    OrderedAddFriend(friend_record(4, "Cy", 3));
    // Filled by hand, because adding entries in order does not build the shown lists; ClearFriends
    // below then has something to empty.
    s.OnlineListEntries = {s.Friends[0]};
    s.OfflineListEntries = {s.Friends[1]};

    // Starts a small update: the list is copied to PreviousFriends, then every known state falls
    // back to 1 until the update names the friend again. Cy goes from 3 to 1 and back to 3, while
    // Bob's 5, unknown, is left alone.
    SmallUpdateClearFriends();
    EXPECT_EQ(s.PreviousFriends[0].state, 2) << "the copy is taken before the states change";
    EXPECT_EQ(s.Friends[0].state, 1);
    EXPECT_EQ(s.Friends[1].state, 5) << "an unknown friend stays unknown";
    EXPECT_EQ(s.Friends[2].state, 1);
    user cy = friend_record(4, "Cy", 3);
    cy.online_ago = -1;
    SmallUpdateAddFriend(cy);
    SmallUpdateAddFriend(friend_record(9, "New", 2));
    EXPECT_EQ(s.Friends.size(), 3u) << "a small update adds nobody";
    EXPECT_EQ(s.Friends[2].state, 3);
    EXPECT_EQ(cleared, 0);

    // A full clear empties the list and both shown lists and calls the ClearLists hook, which the
    // small update did not. PreviousFriends keeps its three entries.
    ClearFriends();
    EXPECT_TRUE(s.Friends.empty());
    EXPECT_EQ(s.PreviousFriends.size(), 3u);
    EXPECT_TRUE(s.OnlineListEntries.empty() && s.OfflineListEntries.empty());
    EXPECT_EQ(cleared, 1);

    FriendsBeginUpdate();
    FriendsEndUpdate();
    EXPECT_EQ(updating, (std::vector<bool>{true, false}));
}

TEST_F(FriendChanges, ContactMarksAndTheClockAreSentAndListedAtOnce) {
    TPreferences& p = Prefs();
    // The preferences outlive the fixture, so the old value is put back at the end. With the
    // setting on, the online list takes only recently contacted friends, and its size shows
    // whether a mark counts as recent.
    auto saved = p.recent_friends_only;
    p.recent_friends_only = 1;
    user bob = friend_record(2, "Bob", 2);
    bob.email = "site";
    OrderedAddFriend(bob);
    OrderedAddFriend(bob);
    struct Case {
        std::int64_t value;
        bool listed;
    } cases[] = {{now, true}, {0, false}, {3, true}, {2, false}};
    for (const Case& c : cases) {
        cltest::Posts().clear();
        int before = rebuilds;
        // The record passed in has no e-mail, but the post carries "site": the command is built
        // from the stored entry. Both entries are posted, before a single rebuild.
        ChangeRecentlyContacted(friend_record(2, "Bob"), c.value);
        ASSERT_EQ(cltest::Posts().size(), 2u) << "every entry of the friend is sent";
        EXPECT_EQ(cltest::Posts()[0], "&cmd=set_contacted&hid=1&uid=2&display=Bob&email=site&time=" +
                                         std::to_string(c.value));
        for (const user& f : FriendsState().Friends) {
            EXPECT_EQ(f.contacted, c.value);
            EXPECT_EQ(f.contacted_ago, 0);
        }
        EXPECT_EQ(rebuilds, before + 1) << "rebuilt once";
        EXPECT_EQ(PutFriendsInListsPrepare(FriendsState().Friends, now).online.size(), c.listed ? 2u : 0u)
            << c.value;
    }
    // Always stays recent for ever; the clock value ages out.
    now += 60LL * p.recent_friends_time + 1;
    EXPECT_EQ(PutFriendsInListsPrepare(FriendsState().Friends, now).online.size(), 0u);
    // The mark 3 is not compared with the clock, so both entries are listed at the later time as
    // well.
    ChangeRecentlyContacted(friend_record(2, "Bob"), 3);
    EXPECT_EQ(PutFriendsInListsPrepare(FriendsState().Friends, now).online.size(), 2u);
    cltest::Posts().clear();
    // Posts come from matching entries, so someone outside the list causes none.
    ChangeRecentlyContacted(friend_record(7, "Not a friend"), 3);
    EXPECT_TRUE(cltest::Posts().empty());
    p.recent_friends_only = saved;
}

}  // namespace
