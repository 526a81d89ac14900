/*
 * Checks the friend, ignore and group lists of users 2, 3 and 4 (alice, bob and carol) by calling
 * the list functions directly and comparing return values, lists in memory and the exact text of
 * the data files. The central split is whether the owner is logged in: without a login a change
 * goes to the file, while a login also holds its lists in memory and watches its friends. A test
 * that needs held lists must therefore log in first, and several write the file before doing so.
 * The last test instead starts a server and fills a friends file through the command line.
 */
#include "friends.h"

#include "dfile.h"
#include "ini.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"

#include <gtest/gtest.h>
#include <string>

#include "friends_fixture.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

using namespace friendstest;
using Friends = FriendsData;

// An add returns 1 for a new row and 0 when a row with the same hid and id was there, so the
// second add of 1:3 gives 0 and only changes the name.
TEST_F(Friends, OwnerNotLoggedInChangesTheFileOnly) {
    EXPECT_EQ(user_friends_add(2, 1, 3, "Bob", "bob-kestrum.test"), 1);
    EXPECT_EQ(user_friends_add(2, 1, 4, "Carol", nullptr), 1);
    EXPECT_EQ(user_friends_add(2, 1, 3, "Bobby", "bob-kestrum.test"), 0);
    // A missing address is stored as 0. The order fits new rows going in at the front and a
    // replacement keeping its place: Carol goes ahead of Bob, then Bobby takes over Bob's row.
    EXPECT_EQ(file(2), "100\n1|4|Carol|0|0|0|0|0|0|0\n1|3|Bobby|bob-kestrum.test|0|0|0|0|0|0\n");
    EXPECT_EQ(user_is_friend(2, 1, 3, nullptr), 1);
    // The read2 call hands out the list held by a login, so without one there is nothing to
    // return, although the file has two rows.
    EXPECT_EQ(user_friends_read2(2), nullptr);
    EXPECT_FALSE(watches(2, 1, 3));
    user_friends_del(2, 1, 4, nullptr);
    EXPECT_EQ(user_is_friend(2, 1, 4, nullptr), 0);
    EXPECT_EQ(file(2), "100\n1|3|Bobby|bob-kestrum.test|0|0|0|0|0|0\n");
}

TEST_F(Friends, LoggedInOwnerKeepsListsFileAndInterestInStep) {
    login(2);
    EXPECT_EQ(user_friends_add(2, 1, 4, "carol", nullptr), 1);
    EXPECT_EQ(user_friends_add(2, 1, 3, "Bob", nullptr), 1);
    EXPECT_EQ(user_friends_add(2, 0, -3, "x@mail.test", "x@mail.test"), 1);
    EXPECT_TRUE(watches(2, 1, 3));
    // Newest first, as the rows were added: carol, Bob, then the mail contact. The sorted list is
    // a separate order and must not change this one or the file.
    EXPECT_EQ(shown(user_friends_read2(2)), "0:-3:x@mail.test:x@mail.test,1:3:Bob:-,1:4:carol:-,");
    // Sorted by display, case-blind.
    EXPECT_EQ(shown(user_get_sorted_friends(2)), "1:3:Bob:-,1:4:carol:-,0:-3:x@mail.test:x@mail.test,");
    EXPECT_EQ(file(2), "100\n0|-3|x@mail.test|x@mail.test|0|0|0|0|0|0\n1|3|Bob|0|0|0|0|0|0|0\n1|4|carol|0|0|0|0|0|0|0\n");
    // A contact with hid 0 is matched by the address inside the angle brackets; the name in front
    // of it does not matter.
    EXPECT_EQ(user_is_friend(2, 0, -3, "X <x@mail.test>"), 1);
    int hid = 0, id = 0;
    // The buffer starts as "old" to prove that a lookup clears it when the friend has no address,
    // instead of leaving the caller with the previous one.
    char address[5000] = "old";
    EXPECT_EQ(user_friend_lookup(2, "CAROL", &hid, &id, address), 1);
    // Folds both results into one check: hid 1 and id 4 give 1 * 100 + 4 = 104.
    EXPECT_EQ(hid * 100 + id, 104);
    EXPECT_STREQ(address, "");
    EXPECT_EQ(user_friend_lookup(2, "x@mail.test", &hid, &id, address), 1);
    EXPECT_STREQ(address, "x@mail.test");
    EXPECT_EQ(user_friend_lookup(3, "Bob", &hid, &id, address), 0); // bob is not logged in
    // A delete has to reach four places: the watch, the held list, the sorted list and the file.
    user_friends_del(2, 1, 3, nullptr);
    EXPECT_FALSE(watches(2, 1, 3));
    EXPECT_EQ(shown(user_get_sorted_friends(2)), "1:4:carol:-,0:-3:x@mail.test:x@mail.test,");
    EXPECT_EQ(file(2), "100\n0|-3|x@mail.test|x@mail.test|0|0|0|0|0|0\n1|4|carol|0|0|0|0|0|0|0\n");
}

// A login watches the friend a row names whatever key the change came
// with: a new friend sent with key 0:0, and a row turned to another user.
TEST_F(Friends, LoggedInOwnerWatchesTheFriendARowNames) {
    login(2);
    user_list key, entry;
    // The key says which row to replace and the entry says what to store. Key 0:0 matches no row
    // here, so the set counts as an addition and returns 1.
    friend_temp_create(&key, 0, 0, "");
    friend_temp_create2(&entry, 1, 3, "Bob", nullptr);
    EXPECT_EQ(user_friends_set(2, &key, &entry), 1);
    EXPECT_TRUE(watches(2, 1, 3));
    EXPECT_FALSE(watches(2, 0, 0));
    user_list bob, carol;
    friend_temp_create(&bob, 1, 3, "Bob");
    friend_temp_create2(&carol, 1, 4, "Carol", nullptr);
    // The key finds bob's row and the entry turns it into carol's, hence 0 for a replacement. The
    // watch has to move along: 1:4 starts and 1:3 ends.
    EXPECT_EQ(user_friends_set(2, &bob, &carol), 0);
    EXPECT_EQ(shown(user_friends_read2(2)), "1:4:Carol:-,");
    EXPECT_TRUE(watches(2, 1, 4));
    EXPECT_FALSE(watches(2, 1, 3));
    user_friends_del(2, 1, 4, nullptr);
    EXPECT_FALSE(watches(2, 1, 4));
}

// "hid:id:display," per entry: what a read adds to addresses aside.
std::string keys(const user_list* l) {
    std::string s;
    for (; l; l = l->next) s += std::to_string(l->hid) + ":" + std::to_string(l->id) + ":" + l->display + ",";
    return s;
}

// The lists a login holds answer as the files do, through logins, changes,
// logouts and re-logins of owners and friends, and only while logged in.
TEST_F(Friends, HeldListsAnswerAsTheFilesThroughEveryLoginChange) {
    struct step {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing and name users by
        // literal id.
        void (*act)();
    };
    // Each step builds on the state left by those before it, for example bob's logout needs his
    // earlier login, so the order matters.
    const step steps[] = {
        {"alice logs in", [] { login(2); }},
        {"alice adds bob", [] { user_friends_add(2, 1, 3, "Bob", nullptr); }},
        {"bob logs in", [] { login(3); }},
        {"alice ignores carol", [] { user_ignore_add(2, 1, 4, "Carol"); }},
        {"bob adds alice and carol", [] {
             user_friends_add(3, 1, 2, "Alice", nullptr);
             user_friends_add(3, 1, 4, "Carol", nullptr);
         }},
        {"alice logs in again", [] { login(2); }},
        {"alice logs out", [] { user_logout(user_find_online(2)); }},
        {"carol, offline, adds alice", [] { user_friends_add(4, 1, 2, "Alice", nullptr); }},
        {"carol logs in", [] { login(4); }},
        {"alice comes back", [] { login(2); }},
        {"bob drops alice, carol ignores bob", [] {
             user_friends_del(3, 1, 2, nullptr);
             user_ignore_add(4, 1, 3, "Bob");
         }},
        {"bob logs out", [] { user_logout(user_find_online(3)); }},
        {"alice drops bob, unignores carol", [] {
             user_friends_del(2, 1, 3, nullptr);
             user_ignore_del(2, 1, 4, nullptr);
         }},
    };
    for (const step& s : steps) {
        s.act();
        // All three users are checked after each step, so a change by one owner that disturbs
        // another's held lists shows up at the step that caused it.
        for (int uid = 2; uid <= 4; uid++) {
            loggedin* r = user_find_online(uid);
            // These two lists are the reference the held ones are measured against. They belong to
            // the caller and are freed at the end of the round; the held lists are not freed here.
            user_list* friends = user_friends_read(uid);
            user_list* ignore = user_ignore_read(uid);
            const login_lists* held = user_login_lists(uid);
            EXPECT_EQ(held != nullptr, r != nullptr) << s.what << " uid " << uid;
            if (held) {
                // The held lists must point at the current login record and carry its token, which
                // matters when alice logs in a second time without logging out.
                EXPECT_EQ(held->rec, r) << s.what;
                EXPECT_EQ(held->token, r->token) << s.what;
                // Compared without addresses, because reading the file fills in missing ones while
                // a row added with a null address can still lack it in memory.
                EXPECT_EQ(keys(user_friends_read2(uid)), keys(friends)) << s.what << " uid " << uid;
                EXPECT_EQ(keys(user_ignore_read2(uid)), keys(ignore)) << s.what << " uid " << uid;
            }
            for (int other = 2; other <= 4; other++) {
                const bool is_friend = list_find_friend(friends, 1, other, nullptr) != nullptr;
                const bool ignored = list_find_friend(ignore, 1, other, nullptr) != nullptr;
                EXPECT_EQ(user_is_friend(uid, 1, other, nullptr), is_friend) << s.what << " " << uid << "/" << other;
                EXPECT_EQ(user_is_ignoring(uid, 1, other, nullptr), ignored) << s.what << " " << uid << "/" << other;
                // A watch needs both a login and a friend row. Being ignored gives none: after
                // alice ignores carol, 2 does not watch 4.
                EXPECT_EQ(watches(uid, 1, other), r && is_friend) << s.what << " " << uid << "/" << other;
            }
            user_friends_free(friends);
            user_friends_free(ignore);
        }
    }
}

TEST_F(Friends, LoadingDropsDeletedFriendsAndCompletesNames) {
    // One row per loading rule: a local user without an address, a local id with no user, two
    // users of host 5 and a mail contact. Only 1:9 is dropped; the others stay, though host 5's
    // users are not known here as local ones.
    ktest::write_file(dir.file("users/u0/2/friends.dat"), "100\n"
                                                         "1|3|Old Bob|0|0|0|0|0|0|0\n"
                                                         "1|9|Gone|0|0|0|0|0|0|0\n"
                                                         "5|7|Remote|zed-elsewhere|0|0|0|0|0|0\n"
                                                         "5|8|Remote2|8-elsewhere|0|0|0|0|0|0\n"
                                                         "0|-3|a@b.test|a@b.test|0|0|0|0|0|0\n");
    user_list* l = user_friends_read(2);
    EXPECT_EQ(shown(l), "1:3:Old Bob:bob-kestrum.test,5:7:Remote:zed-,5:8:Remote2:8-,0:-3:a@b.test:a@b.test,");
    user_friends_free(l);
    // Reading also writes the corrected list back, so the dropped row and the completed addresses
    // are settled in the file.
    EXPECT_EQ(file(2), "100\n1|3|Old Bob|bob-kestrum.test|0|0|0|0|0|0\n5|7|Remote|zed-|0|0|0|0|0|0\n"
                       "5|8|Remote2|8-|0|0|0|0|0|0\n0|-3|a@b.test|a@b.test|0|0|0|0|0|0\n");
    prefs["update_friend_names"] = "true";
    l = user_friends_read(2);
    // The first 25 characters are exactly bob's entry with its comma. The stored "Old Bob" gives
    // way to his current name only with this preference on.
    EXPECT_EQ(shown(l).substr(0, 25), "1:3:Bob:bob-kestrum.test,");
    user_friends_free(l);
    // With removal off the row of the unknown user 9 survives, and its address is built from the
    // number since there is no name to use.
    ini_set_by_name("remove_deleted_friends", "false");
    ini_apply();
    ktest::write_file(dir.file("users/u0/3/friends.dat"), "100\n1|9|Gone|0|0|0|0|0|0|0\n");
    l = user_friends_read(3);
    EXPECT_EQ(shown(l), "1:9:Gone:9-kestrum.test,");
    user_friends_free(l);
}

// The limit is 5184000 seconds, which is 60 days: exactly that age is still shown, one second more
// is hidden.
TEST_F(Friends, AgedFriendsAreHidden) {
    struct {
        int hid, id;
        int64_t last_online; // 0: never online
        int hidden;
    } cases[] = {
        {1, 3, fake_now - 5184000, 0},
        {1, 3, fake_now - 5184001, 1},
        {1, 3, 0, 1},
        {1, -3, 0, 0}, // address contact
        {6, 3, 0, 0},  // another host's user
    };
    for (const auto& c : cases) {
        // User 1:3 gets the case's time even when the entry is -3 or on host 6. Those two stay
        // visible with a stored time of 0, which shows that age is not applied to them.
        uinfo* u = uinfo_find_dup(1, 3, 0);
        uinfo_seti(u, field_last_online, static_cast<int>(c.last_online));
        uinfo_seti(u, field_last_online_real, static_cast<int>(c.last_online));
        ASSERT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
        user_list e;
        friend_temp_create(&e, c.hid, c.id, "Bob");
        EXPECT_EQ(user_hide_friend(2, &e), c.hidden) << c.hid << ":" << c.id << " at " << c.last_online;
    }
    prefs["hide_aged_friends"] = "false";
    user_list e;
    friend_temp_create(&e, 1, 3, "Bob");
    EXPECT_EQ(user_hide_friend(2, &e), 0);
    // The stored preferences: hidden by default, shown once alice turns hiding off.
    user_friends_set_pref_reader(nullptr);
    // User 3 still has last online 0 from the final case above, so the result depends on the
    // preference alone.
    EXPECT_EQ(user_hide_friend(2, &e), 1);
    ASSERT_EQ(user_value_set(2, "hide_aged_friends", "0"), 1);
    EXPECT_EQ(user_hide_friend(2, &e), 0);
}

// Stored marks 2 and 3 withstand a contact time such as 1700000000 but give way to the small
// values 5 and 0. A stored 0 or an earlier time is replaced by the new time.
TEST_F(Friends, ContactedMarks) {
    struct {
        int mark, value, stored;
    } cases[] = {
        {2, 1700000000, 2}, {3, 1700000000, 3}, {2, 5, 5}, {3, 0, 0}, {0, 1700000000, 1700000000}, {1699999999, 1700000000, 1700000000},
    };
    for (const auto& c : cases) {
        // The mark is the seventh field. The file is rewritten for each case so no result carries
        // over, and with alice logged out the call changes the file at once.
        ktest::write_file(dir.file("users/u0/2/friends.dat"),
                          "100\n1|3|Bob|bob-kestrum.test|0|0|" + std::to_string(c.mark) + "|0|0|0\n");
        user_friend_contacted(2, 1, 3, nullptr, c.value);
        user_list* l = user_list_read(file_user_file(2, "friends.dat"));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->contacted, c.stored) << c.mark << " <- " << c.value;
        user_friends_free(l);
    }
}

// Logged in, the contact times of a turn's sends stay in memory and are
// written once at the turn's end; an unchanged time writes nothing, and a
// logout writes what waits.
TEST_F(Friends, ContactTimesOfALoggedInUserAreWrittenOncePerTurn) {
    const std::string before = "100\n1|3|Bob|bob-kestrum.test|0|0|1700000000|0|0|0\n";
    const std::string after = "100\n1|3|Bob|bob-kestrum.test|0|0|1700000005|0|0|0\n";
    ktest::write_file(dir.file("users/u0/2/friends.dat"), before);
    login(2);
    user_friend_contacted(2, 1, 3, nullptr, 1700000000); // unchanged
    user_friends_write_contacted();
    EXPECT_EQ(file(2), before);
    // The added blank line is a tripwire: writing the list would drop it, so its presence proves
    // that the two calls below only touched memory.
    ktest::write_file(dir.file("users/u0/2/friends.dat"), before + "\n"); // any write would show
    user_friend_contacted(2, 1, 3, nullptr, 1700000005);
    user_friend_contacted(2, 1, 3, nullptr, 1700000005);
    EXPECT_EQ(file(2), before + "\n");
    user_friends_write_contacted();
    EXPECT_EQ(file(2), after);
    user_friends_write_contacted(); // nothing left
    // An earlier time replaces a later one, so this is a real change, and the logout has to write
    // it without an end-of-turn call.
    user_friend_contacted(2, 1, 3, nullptr, 1700000000);
    user_logout(user_find_online(2));
    EXPECT_EQ(file(2), before);
}

TEST_F(Friends, IgnoreList) {
    user_ignore_add(2, 1, 3, "Bob");
    user_ignore_add(2, 0, -3, "spam@x.test");
    EXPECT_EQ(user_is_ignoring(2, 1, 3, nullptr), 1);
    // Ignore rows have no address, as the "-" below shows, so a mail contact is recognised by its
    // display text.
    EXPECT_EQ(user_is_ignoring(2, 0, -3, "Spammer <spam@x.test>"), 1);
    EXPECT_EQ(user_is_ignoring(2, 1, 4, nullptr), 0);
    login(2);
    EXPECT_EQ(user_is_ignoring(2, 0, -3, "spam@x.test"), 1);
    user_ignore_add(2, 1, 3, "Bobby"); // a replacement stays in memory
    EXPECT_EQ(shown(user_ignore_read2(2)), "0:-3:spam@x.test:-,1:3:Bobby:-,");
    EXPECT_EQ(file(2, "ignore.dat"), "100\n0|-3|spam@x.test|0|0|0|0|0|0|0\n1|3|Bob|0|0|0|0|0|0|0\n");
    user_ignore_del(2, 1, 3, nullptr);
    EXPECT_EQ(file(2, "ignore.dat"), "100\n0|-3|spam@x.test|0|0|0|0|0|0|0\n");
    // The switch overrides the list: the spam row has not been removed, yet it no longer counts.
    ini_set_by_name("ignore_users_enabled", "false");
    ini_apply();
    EXPECT_EQ(user_is_ignoring(2, 0, -3, "spam@x.test"), 0);
}

TEST_F(Friends, BatchAddSkipsEmptyAndUnknownNames) {
    user_friends_add(2, 1, 4, "Carol", nullptr);
    // Last argument 0 adds to the list. The empty and unknown names are passed over without
    // stopping the rest, and carol, already present, gets her address filled in instead of a
    // second row.
    user_add_friends_do(2, "bob,,nobody,carol", 0);
    EXPECT_EQ(file(2), "100\n1|3|Bob|bob-kestrum.test|0|0|0|0|0|0\n1|4|Carol|carol-kestrum.test|0|0|0|0|0|0\n");
    login(2);
    // Last argument 1 replaces the whole list, so carol goes although she is not mentioned.
    user_add_friends_do(2, "bob", 1);
    EXPECT_EQ(file(2), "100\n1|3|Bob|bob-kestrum.test|0|0|0|0|0|0\n");
    EXPECT_EQ(shown(user_get_sorted_friends(2)), "1:3:Bob:bob-kestrum.test,");
}

TEST_F(Friends, OwnUserGroups) {
    EXPECT_EQ(user_ugroup_set(2, 1, 7, 3, "Team"), 1);
    EXPECT_EQ(user_ugroup_set(2, 1, 8, 0, "Other"), 1);
    // Returns 1 for an update too, unlike a friend add. Flags are overwritten, not combined: 3
    // then 1 must read back as 1, where merging would leave 3.
    EXPECT_EQ(user_ugroup_set(2, 1, 7, 1, "Team A"), 1);
    user_list* g = user_ugroup_find(2, 1, 7);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(shown(g), "1:7:Team A:-,");
    EXPECT_EQ(g->flags, 1);
    user_friends_free(g);
    EXPECT_EQ(user_ugroup_del(2, 1, 7), 1);
    EXPECT_EQ(user_ugroup_find(2, 1, 7), nullptr);
    // Group rows have their own layout, with the name in the last field.
    EXPECT_EQ(file(2, "ugroups.dat"), "100\n1|8|0|0|0|Other\n");
}

TEST(FriendsServer, SetUsersFillsTheFriendsFile) {
    ktest::ServerRun s;
    // Bob comes first and becomes user 1, alice user 2, which decides both the row 1|1 and the
    // folder read below. The unknown friend "nobody" is left out without failing the command.
    ktest::write_file(s.dir.file("f.txt"), "bob pass=Bq7wz1\nalice friends=bob,nobody\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = servercli::kestrum(s, {"-setusers", "f.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Stopped before the file is read, so the check sees what the server left behind and cannot
    // meet a write in progress.
    s.stop();
    EXPECT_EQ(ktest::read_file(s.dir.file("users/u0/2/friends.dat")), "100\n1|1|Bob|bob-localhost|0|0|0|0|0|0\n");
}

} // namespace
