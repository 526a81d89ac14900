/*
 * Checks the contact lists of users, linked lists of user_list entries stored one per line with
 * bars between the fields, and the simpler group files that the user_list2 functions read and
 * write. Most tests build a list or write a file by hand, make a few calls and compare the result
 * as text made by shown(). Lists are freed by the test that got them, while temporary entries on
 * the stack serve as keys and new values. The clock is fixed because some ways of making an entry
 * stamp it with the current time.
 */
#include "user_list.h"

#include "lib_file.h"
#include "timer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Entries stamped by the code under test carry this value, which is why 1700000000 turns up in the
// expected texts.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// One line per entry: hid,id,[display],[address or -],hot_key,flags,contacted,spare,gateway_flag,gateway_subscribed
std::string shown(const user_list* l) {
    // A missing address shows as [-] and an empty one as [], a difference the file format does not
    // keep. A null list gives an empty string.
    std::string s;
    for (; l; l = l->next)
        s += std::to_string(l->hid) + "," + std::to_string(l->id) + ",[" + l->display + "],[" +
             (l->address ? l->address : "-") + "]," + std::to_string(l->hot_key) + "," + std::to_string(l->flags) + "," +
             std::to_string(l->contacted) + "," + std::to_string(l->spare) + "," + std::to_string(l->gateway_flag) +
             "," + std::to_string(l->gateway_subscribed) + "\n";
    return s;
}

class UserList : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        fake_now = 1700000000;
        time_set_system_clock_hook(fake_clock);
    }
    void TearDown() override {
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    std::string path = dir.file("friends.dat");
    // Frees the list after turning it into text. A missing file and a file without entries both
    // come out as "".
    std::string read_shown() {
        user_list* l = user_list_read(path.c_str());
        std::string s = shown(l);
        user_friends_free(l);
        return s;
    }
};

TEST_F(UserList, LineFormat) {
    // The arguments are not in the order of the line: flags 3 comes before the display name here,
    // but after hot_key 7 in the file.
    user_list* l = user_list3_create_entry(1, 5, 3, "Bob", "bob-host", 7, 1699999999, 4, 5, 1);
    // New entries go to the front, so this one is written first. Its missing address is stored as
    // 0.
    friends_list_add(&l, 2, -3, "x@y", nullptr);
    ASSERT_EQ(user_list_write(path.c_str(), l), 1);
    EXPECT_EQ(ktest::read_file(path), "100\n2|-3|x@y|0|0|0|0|0|0|0\n1|5|Bob|bob-host|7|3|1699999999|4|5|1\n");
    user_friends_free(l);
}

TEST_F(UserList, RoundTripKeepsEveryText) {
    struct {
        // The texts hold what would break a line apart if written plainly: the field bar, the
        // colon, the escape character itself and line ends. The last row has an address that
        // begins like the stored mark for none.
        const char *display, *address;
    } rows[] = {
        {"Ann|Lee", "ann|x-host"},
        {"a:b", "c:d"},
        {"back\\slash", "two\nlines\r"},
        {"", "empty-display"}, // the address stays the address
        {"no address", nullptr},
        {"empty address", ""},
        {"0", "0|"},
    };
    user_list* l = nullptr;
    for (auto& r : rows) friends_list_add(&l, 1, 9, r.display, r.address);
    ASSERT_EQ(user_list_write(path.c_str(), l), 1);
    // The text is taken before the list is freed and later compared with what reading gives.
    std::string expected = shown(l);
    user_friends_free(l);
    // An empty address is stored as "0", which reads back as none.
    size_t at = expected.find("[empty address],[]");
    ASSERT_NE(at, std::string::npos);
    // The replaced part is 18 characters long: 15 for the bracketed name, the comma and the two
    // empty brackets.
    expected.replace(at, 18, "[empty address],[-]");
    EXPECT_EQ(read_shown(), expected);
}

TEST_F(UserList, HandWrittenLines) {
    struct {
        const char* line;
        // Missing or empty number fields read as 0. A line needs three fields and an id other than
        // 0 to become an entry. In texts \b stands for a bar, \c for a colon and \n for a line
        // feed, and a carriage return at the end is dropped.
        const char* entry; // "" when the line is skipped
    } rows[] = {
        {"1|5|Bob|bob-host|7|3|11|4|5|1", "1,5,[Bob],[bob-host],7,3,11,4,5,1\n"},
        {"1|5|Bob", "1,5,[Bob],[-],0,0,0,0,0,0\n"},
        {"1|5|Bob|0|2", "1,5,[Bob],[-],2,0,0,0,0,0\n"},
        {"1|5||bob-host|7", "1,5,[],[bob-host],7,0,0,0,0,0\n"},
        {"1|5|||7||9", "1,5,[],[-],7,0,9,0,0,0\n"},
        {"1|5|A\\bB\\cC|a\\nb|1", "1,5,[A|B:C],[a\nb],1,0,0,0,0,0\n"},
        {"1|5|Bob\r", "1,5,[Bob],[-],0,0,0,0,0,0\n"},
        {"1|0|Nobody|x", ""},
        {"1|5", ""},
        {"", ""},
        {"garbage", ""},
    };
    for (auto& r : rows) {
        // The first line is passed over whatever its number: here it is 7, where writing puts 100.
        ASSERT_TRUE(ktest::write_file(path, std::string("7\n") + r.line + "\n"));
        EXPECT_EQ(read_shown(), r.entry) << r.line;
    }
}

TEST_F(UserList, MissingOrEmptyFiles) {
    EXPECT_EQ(read_shown(), "");
    // Searching a missing file finds nothing and is no error.
    EXPECT_EQ(user_list_contains(path.c_str(), 1, 5, nullptr), 0);
    for (const char* text : {"", "100\n", "100"}) {
        ASSERT_TRUE(ktest::write_file(path, text));
        EXPECT_EQ(read_shown(), "") << text;
    }
}

TEST_F(UserList, OrderAndLimit) {
    std::string f = "100\n";
    // Five entries more than the limit, with ids that equal their place in the file, so the text
    // shows which ones were dropped.
    for (int i = 1; i <= 1005; i++) f += "1|" + std::to_string(i) + "|u" + std::to_string(i) + "|0|0|0|0|0|0|0\n";
    ASSERT_TRUE(ktest::write_file(path, f));
    user_list* l = user_list_read(path.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->id, 1); // the order of the file
    ASSERT_EQ(user_list_write(path.c_str(), l), 1);
    user_friends_free(l);
    std::string kept = ktest::read_file(path);
    // One line feed for the header and one for each of the 1000 entries kept. The entries past the
    // limit are the ones lost, so 1000 is there and 1001 is not.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1001);
    EXPECT_NE(kept.find("|1000|u1000|"), std::string::npos);
    EXPECT_EQ(kept.find("|1001|"), std::string::npos);
    EXPECT_EQ(user_list_max_size(), 1000);
    EXPECT_EQ(user_list2_max_size(), 1000);
}

TEST_F(UserList, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(ktest::write_file(path, "100\n1|5|Bob|0|0|0|0|0|0|0\n"));
    user_list* l = nullptr;
    // Fifty entries with these texts need far more than the 64 bytes allowed below, so the write
    // has to fail part way.
    for (int i = 0; i < 50; i++) friends_list_add(&l, 1, 6 + i, "a rather long display name", "and an address");
    {
        ktest::FileSizeLimit limit(64);
        testing::internal::CaptureStdout();
        EXPECT_EQ(user_list_write(path.c_str(), l), 0);
        testing::internal::GetCapturedStdout();
    }
    user_friends_free(l);
    // The old contents are still complete, so the new text did not go straight over them.
    EXPECT_EQ(ktest::read_file(path), "100\n1|5|Bob|0|0|0|0|0|0|0\n");
}

TEST_F(UserList, Contains) {
    ASSERT_TRUE(ktest::write_file(path, "100\n1|5|Bob|bob-a|0\n9|-3|Mail|\"Ann\" <ann@x.org>|0\n"
                                        "1|0|x|<zed@x.org>\n"));
    // An ordinary id needs both host and id to match. With id -3 the address in the text is
    // compared instead, with or without angle brackets, and without a text nothing is found.
    struct {
        int hid, id;
        const char* text;
        int found;
    } rows[] = {
        {1, 5, nullptr, 1},
        {2, 5, nullptr, 0},
        {1, -3, "ann@x.org", 1},   // any host id: the address decides
        {1, -3, "<ann@x.org>", 1},
        {1, -3, "bob@x.org", 0},
        {1, -3, "zed@x.org", 1},   // also a line that reading would skip
        {1, -3, nullptr, 0},
    };
    for (auto& r : rows)
        EXPECT_EQ(user_list_contains(path.c_str(), r.hid, r.id, r.text), r.found) << r.hid << ":" << r.id << " "
                                                                                    << (r.text ? r.text : "");
}

TEST_F(UserList, SetAddsOrReplaces) {
    user_list* l = nullptr;
    friends_list_add(&l, 1, 5, "Bob", "bob-h");
    l->flags = 3;
    l->hot_key = 8;
    user_list t;
    friend_temp_create2(&t, 1, 7, "Carl", "carl-h");
    // The result tells the two cases apart: 1 for a new entry, 0 when an existing one was changed.
    EXPECT_EQ(user_list_set2(&l, &t), 1); // a new contact goes first
    EXPECT_EQ(shown(l), "1,7,[Carl],[carl-h],0,0,0,0,0,0\n1,5,[Bob],[bob-h],8,3,0,0,0,0\n");
    friend_temp_create(&t, 1, 5, "Robert");
    t.hot_key = 2;
    // Hot key 2 is given and replaces 8, while the flags in t are 0 and leave the 3 in place. The
    // address is not kept that way: t has none, so the entry loses "bob-h".
    EXPECT_EQ(user_list_set2(&l, &t), 0); // given values only; the address goes with the entry's
    EXPECT_EQ(shown(l), "1,7,[Carl],[carl-h],0,0,0,0,0,0\n1,5,[Robert],[-],2,3,0,0,0,0\n");
    user_list key;
    friend_temp_create(&key, 1, 5, "Robert");
    friend_temp_create(&t, 1, 7, "Carl again"); // Robert becomes 1:7, which Carl already is
    // The entry found by the key takes the new id and name and keeps its hot key 2 and flags 3.
    // The older entry for 1:7 is removed, so that a contact is not listed twice.
    EXPECT_EQ(user_list_set3(&l, &key, &t), 0);
    EXPECT_EQ(shown(l), "1,7,[Carl again],[-],2,3,0,0,0,0\n");
    user_friends_free(l);
}

TEST_F(UserList, AddressContacts) {
    user_list* l = nullptr;
    friends_list_add(&l, 1, -3, "ann@x.org", "ann@x.org");
    // Address contacts share the id -3, so the address text is what tells these two apart.
    friends_list_add(&l, 1, -3, "bob@x.org", "bob@x.org");
    user_list key, t;
    friend_temp_create(&key, 1, -3, "bob@x.org");
    friend_temp_create2(&t, 1, -3, "ann@x.org", "ann@x.org");
    // Bob renamed to Ann's address: one entry of that address is left.
    EXPECT_EQ(user_list_set3(&l, &key, &t), 0);
    EXPECT_EQ(shown(l), "1,-3,[ann@x.org],[ann@x.org],0,0,0,0,0,0\n");
    EXPECT_EQ(user_friend_match(l, 1, -3, "ann@x.org"), 1);
    // user_friend_match wants the bare address, whereas user_friend_equal below takes it out of
    // the angle brackets and does not care that the host is 5.
    EXPECT_EQ(user_friend_match(l, 1, -3, "Ann <ann@x.org>"), 0);
    EXPECT_EQ(user_friend_match(l, 1, -3, nullptr), 0);
    EXPECT_EQ(user_friend_equal(5, -3, "Ann <ann@x.org>", l), 1);
    EXPECT_EQ(user_friend_equal(1, -3, nullptr, l), 0);
    // Without a text there is no address to compare, so nothing is deleted although the id fits.
    EXPECT_EQ(user_list_del3(&l, 1, -3, nullptr), 0);
    EXPECT_EQ(user_list_del3(&l, 1, -3, "bob@x.org"), 0);
    EXPECT_EQ(user_list_del3(&l, 1, -3, "<ann@x.org>"), 1);
    // Deleting the last entry sets the caller's pointer to null, so there is nothing left to free.
    EXPECT_EQ(l, nullptr);
}

TEST_F(UserList, FileOperations) {
    user_list t;
    friend_temp_create2(&t, 1, 5, "Bob|B", "bob:h");
    // The file does not exist yet and is made by this call. The same entry serves as key and as
    // new value, which makes it a plain add or replace.
    EXPECT_EQ(user_list_set4(path.c_str(), &t, &t), 1);
    friend_temp_create(&t, 1, 6, "Carl");
    EXPECT_EQ(user_list_set4(path.c_str(), &t, &t), 1);
    EXPECT_EQ(ktest::read_file(path), "100\n1|6|Carl|0|0|0|0|0|0|0\n1|5|Bob\\bB|bob\\ch|0|0|0|0|0|0\n");
    lib_file_version before{}, after{};
    ASSERT_EQ(lib_file_version_of(path.c_str(), &before), 1);
    // The return value tells whether an entry was deleted, not whether the file was written.
    EXPECT_EQ(user_list_del2(path.c_str(), 1, 99, nullptr), 0); // rewritten all the same
    ASSERT_EQ(lib_file_version_of(path.c_str(), &after), 1);
    EXPECT_NE(before, after);
    EXPECT_EQ(user_list_del2(path.c_str(), 1, 6, nullptr), 1);
    // Moves the remaining entry from host 1 to host 4 in the file, and its escaped texts survive
    // the rewrite.
    EXPECT_EQ(user_list_change_hid(path.c_str(), 1, 4), 1);
    EXPECT_EQ(read_shown(), "4,5,[Bob|B],[bob:h],0,0,0,0,0,0\n");
}

TEST_F(UserList, UserGroupFiles) {
    std::string g = dir.file("ugroups.dat");
    // A group line is host, id, flags, two zeros and the name. The name comes last and takes the
    // rest of the line, so its bars and colons are stored as they are.
    EXPECT_EQ(user_list2_set(g.c_str(), 1, 10, 2, "Team"), 1);
    EXPECT_EQ(user_list2_set(g.c_str(), 1, 11, 0, "a|b:c"), 1);
    // Replacing changes flags and name but not the place: group 10 stays behind the newer groups.
    EXPECT_EQ(user_list2_set(g.c_str(), 1, 10, 5, "Team 2"), 0);
    // The name ends at the first line feed, so the text after it does not become an entry 13.
    EXPECT_EQ(user_list2_set(g.c_str(), 1, 12, 0, "cut\n1|13|0|0|0|forged"), 1);
    EXPECT_EQ(ktest::read_file(g), "100\n1|12|0|0|0|cut\n1|11|0|0|0|a|b:c\n1|10|5|0|0|Team 2\n");
    // The file has no field for the contact time, so each entry read gets the current clock value.
    user_list* l = user_list2_read(g.c_str());
    EXPECT_EQ(shown(l), "1,12,[cut],[-],0,0,1700000000,0,0,0\n1,11,[a|b:c],[-],0,0,1700000000,0,0,0\n"
                        "1,10,[Team 2],[-],0,5,1700000000,0,0,0\n");
    user_friends_free(l);
    EXPECT_EQ(user_list2_del(g.c_str(), 1, 11), 1);
    EXPECT_EQ(user_list2_del(g.c_str(), 1, 11), 0);
    // An empty name still makes an entry if the bar before it is there; the line for 21 lacks that
    // bar and is skipped. The empty flags of 22 read as 0, and the two fields after them are
    // ignored.
    ASSERT_TRUE(ktest::write_file(g, "100\n1|20|3|0|0|\n1|21|3|0|0\n1|22||9|9|x\n"));
    l = user_list2_read(g.c_str());
    EXPECT_EQ(shown(l), "1,20,[],[-],0,3,1700000000,0,0,0\n1,22,[x],[-],0,0,1700000000,0,0,0\n");
    user_friends_free(l);
}

TEST_F(UserList, ParseId) {
    struct {
        const char* text;
        int ok, hid, id;
    } rows[] = {
        {"1:5", 1, 1, 5}, {"12:345", 1, 12, 345}, {"0:5", 0, 0, 5}, {"1:0", 0, 1, 0},
        {"1:5:6", 0, -1, -1}, {"15", 0, -1, -1}, {"a@b:1", 0, -1, -1}, {"x:y", 0, 0, 0},
    };
    for (auto& r : rows) {
        // Starting from -1 shows whether the outputs were written. Texts of the wrong shape such
        // as "1:5:6" or "15" leave them alone, while "0:5" and "x:y" fill them in and still return
        // 0, so the result has to be checked first.
        int hid = -1, id = -1;
        EXPECT_EQ(user_friend_parse_id(r.text, &hid, &id), r.ok) << r.text;
        EXPECT_EQ(hid, r.hid) << r.text;
        EXPECT_EQ(id, r.id) << r.text;
    }
}

TEST_F(UserList, SortAndDup) {
    user_list* l = nullptr;
    // Each name goes to the front, which turns the order round. The sort then ignores case, since
    // "anna" ends up before "Bob" and "carl" before "Dave".
    for (const char* n : {"carl", "Bob", "anna", "bob", "Dave"}) friends_list_add(&l, 1, 1, n, "a");
    // The list is now Dave, bob, anna, Bob, carl: of bob and Bob the later (Bob) comes first.
    l = user_friends_sort(l);
    std::string names;
    for (user_list* e = l; e; e = e->next) names += std::string(e->display) + " ";
    EXPECT_EQ(names, "anna Bob bob carl Dave ");
    // Copies the first entry alone, not the list behind it, and leaves out its address "a".
    user_list* d = friend_dup(l);
    EXPECT_EQ(shown(d), "1,1,[anna],[-],0,0,0,0,0,0\n");
    // Frees a single entry; user_friends_free below takes the whole list and accepts null.
    user_friend_free_one(d);
    user_friends_free(l);
    user_friends_free(nullptr);
}

TEST_F(UserList, EntriesAndFlags) {
    // An entry made this way is stamped with the current time, while one from friend_temp_create
    // has 0 there, as the list below shows.
    user_list* e = user_list_create_entry(1, 4, "Ann");
    EXPECT_EQ(shown(e), "1,4,[Ann],[-],0,0,1700000000,0,0,0\n");
    EXPECT_EQ(friend_tell_online(e) + friend_tell_offline(e), 0);
    friend_set_tell_offline(e);
    EXPECT_EQ(friend_tell_offline(e), 1);
    EXPECT_EQ(friend_tell_online(e), 0);
    friend_set_tell_online(e);
    // The two settings are separate bits, so turning the second one on keeps the first.
    EXPECT_EQ(e->flags, 3);
    user_friend_free_one(e);
    user_list t;
    friend_temp_create(&t, 2, 3, "T");
    user_list* l = nullptr;
    friends_list_add2(&l, &t);
    // The flags come before the name in the arguments. Group entries get the clock value too, and
    // the newest one is at the front.
    friends_list2_add(&l, 2, 9, 4, "G");
    EXPECT_EQ(shown(l), "2,9,[G],[-],0,4,1700000000,0,0,0\n2,3,[T],[-],0,0,0,0,0,0\n");
    EXPECT_EQ(user_list_find(l, 2, 3), l->next);
    EXPECT_EQ(user_list_find(l, 2, 4), nullptr);
    // Host 2 with id 9 is already listed, so the entry is changed in place and the result is 0.
    // The line below joins its new name "G2" and flags 1 into "G21".
    EXPECT_EQ(user_list2_set2(&l, 2, 9, 1, "G2"), 0);
    EXPECT_EQ(std::string(l->display) + std::to_string(l->flags), "G21");
    user_friends_free(l);
}

} // namespace
