// Feature rights (server switch, guest rule, permission-group switch,
// administrator), the restricted lists of communicate_with and who may reach
// whom, and the administrator mark in status messages.
#include "server_cli.h"
#include "testsupport.h"
#include "ugroup.h"
#include "ugroup_make.h"
#include "ugroup_rights.h"
#include "timer.h"
#include "user_login.h"
#include "user_restrict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests rely on the users of the base fixture, all on host 1: 1 is an administrator, 2 alice,
// 3 bob and 4 carol.
class Restrict : public UgroupUsersTest {
protected:
    // Gives the record in the user table itself, so a flag set through it counts at once and
    // without a save.
    static uinfo* held(int uid) { return uinfo_find(1, uid, 0); }
    static std::string list_of(int uid) { return uinfo_gets(held(uid), field_communicate_with); }
    static void set_list(int uid, const char* text) {
        // Changes a copy and saves it, so that the new list goes through the normal save and is
        // then seen by list_of().
        uinfo* c = uinfo_find_dup(1, uid, 0);
        uinfo_sets(c, field_communicate_with, text);
        ASSERT_EQ(uinfo_save(c, 1), 1);
        uinfo_free(c);
    }
    // A stored group whose members are the users given, each receiving.
    static int group_of(const char* name, std::vector<int> uids) {
        ugroup* g = ugroup_create(1, name, 0);
        if (!g) return 0;
        const int ugid = g->ugid;
        umember* list = ugroup_members_get(ugid);
        // The list head is passed by address because adding a member may change it. The list is
        // saved as a whole below and stays this function's to free.
        for (int uid : uids) umembers_set(ugid, &list, 1, uid, uinfo_display(held(uid)), 1, 0);
        umembers_save(ugid, list);
        umember_list_free(list);
        return ugid;
    }
};

using right_fn = int (*)(const uinfo*);

struct Feature {
    const char* name;
    right_fn fn;
    const char* setting;
    // Set with uinfo_setf2, unlike f_is_guest below, which goes through uinfo_setf.
    int disable_flag;
};

const Feature features[] = {
    {"instant messages", user_can_use_instant_messages, "use_instant_messages", f_disable_instant_messages},
    {"chat rooms", user_can_use_chat_rooms, "use_chat_rooms", f_disable_chat_rooms},
    {"discussions", user_can_use_discussions, "use_discussions", f_disable_discussions},
    {"user groups", user_can_use_user_groups, "use_user_groups", f_disable_user_groups},
    {"to-do list", user_can_use_todo_feature, "use_todo", f_disable_todo_feature},
};

TEST_F(Restrict, FeatureRightsFollowSwitchGroupAndAdministrator) {
    for (const Feature& f : features) {
        SCOPED_TRACE(f.name);
        uinfo_setf2(held(2), f.disable_flag, 1);
        uinfo_setf2(held(1), f.disable_flag, 1);
        EXPECT_EQ(f.fn(held(3)), 1);
        EXPECT_EQ(f.fn(held(2)), 0) << "the group switch";
        EXPECT_EQ(f.fn(held(1)), 1) << "an administrator passes the group switch";
        EXPECT_EQ(f.fn(nullptr), 1);
        ini_set_by_name(f.setting, "false");
        ini_apply();
        for (int uid : {1, 3}) EXPECT_EQ(f.fn(held(uid)), 0) << "the switch holds for everyone, uid " << uid;
        EXPECT_EQ(f.fn(nullptr), 0);
        // Everything is put back before the next feature. Instant messages come first in the table
        // and the right to user groups depends on them, so a switch left off here would spoil a
        // later round.
        ini_set_by_name(f.setting, "true");
        ini_apply();
        uinfo_setf2(held(2), f.disable_flag, 0);
        uinfo_setf2(held(1), f.disable_flag, 0);
    }
}

TEST_F(Restrict, UserGroupsNeedInstantMessages) {
    // A user without instant messages has no user groups either, though his own flag for groups is
    // not set. The server switch for messages works the same way and holds for the administrator
    // too.
    uinfo_setf2(held(3), f_disable_instant_messages, 1);
    EXPECT_EQ(user_can_use_user_groups(held(3)), 0);
    EXPECT_EQ(user_can_use_user_groups(held(2)), 1);
    ini_set_by_name("use_instant_messages", "false");
    ini_apply();
    EXPECT_EQ(user_can_use_user_groups(nullptr), 0);
    EXPECT_EQ(user_can_use_user_groups(held(1)), 0);
}

TEST_F(Restrict, GuestsLoseEverythingWhenKeptToSupportAndOtherwiseOnlyTheTodoList) {
    uinfo_setf(held(4), f_is_guest, 1);
    EXPECT_EQ(uinfo_is_guest(held(4)), 1);
    EXPECT_EQ(user_guest_restrict(held(4)), 0);
    // Even a guest who is not kept to support is refused the to-do list; the other four features
    // stay open to him.
    for (const Feature& f : features)
        EXPECT_EQ(f.fn(held(4)), f.fn == user_can_use_todo_feature ? 0 : 1) << f.name;
    ini_set_by_name("guest_logins_for_online_support_only", "true");
    ini_apply();
    EXPECT_EQ(user_guest_restrict(held(4)), 1);
    EXPECT_EQ(user_guest_restrict(held(3)), 0);
    for (const Feature& f : features) {
        EXPECT_EQ(f.fn(held(4)), 0) << f.name;
        EXPECT_EQ(f.fn(held(3)), 1) << f.name;
    }
}

TEST_F(Restrict, ListsParseAtMostFiftyPositiveNumbersAndWriteEachWithAComma) {
    int ids[USER_RESTRICTED_MAX];
    struct Case {
        const char* text;
        std::vector<int> want;
    } cases[] = {
        {"", {}}, {"2,", {2}}, {"3,7,9,", {3, 7, 9}}, {"0,-4,x,5,,6", {5, 6}}, {"12", {12}},
    };
    for (const Case& c : cases) {
        // Parsing skips what is not a number above 0: 0,-4,x,5,,6 leaves 5 and 6, and a last
        // number needs no comma. The return value says how many entries of ids are filled.
        const int n = user_restricted_groups_parse(c.text, ids);
        EXPECT_EQ(std::vector<int>(ids, ids + n), c.want) << c.text;
    }
    std::string many;
    for (int i = 1; i <= 60; i++) many += std::to_string(i) + ",";
    // ids must have room for USER_RESTRICTED_MAX entries, as the parser is given no size. Of the
    // sixty numbers the first fifty are kept.
    ASSERT_EQ(user_restricted_groups_parse(many.c_str(), ids), USER_RESTRICTED_MAX);
    EXPECT_EQ(ids[49], 50);
    char bf[1000];
    const int three[] = {3, 9, 1234567};
    EXPECT_STREQ(user_restricted_groups_to_text(bf, sizeof bf, three, 3), "3,9,1234567,");
    // Each item needs 21 bytes left.
    EXPECT_STREQ(user_restricted_groups_to_text(bf, 22, three, 3), "3,");
    // With 22 bytes the first item fits and leaves 20, too few for the next. With 23 it leaves 21,
    // so 9 goes in as well, and the 19 then left end the list.
    EXPECT_STREQ(user_restricted_groups_to_text(bf, 23, three, 3), "3,9,");
}

TEST_F(Restrict, AddingTwiceTheFiftyFirstAndRemovalOrder) {
    user_restricted_groups_set(3, 2, 1);
    EXPECT_EQ(list_of(3), "2,");
    // The list is field 31 of the stored record, closed by a bar, and it reaches the file with the
    // call itself.
    EXPECT_NE(ktest::read_file(dir.file("users.dat")).find("31:2,|"), std::string::npos)
        << ktest::read_file(dir.file("users.dat"));
    user_restricted_groups_set(3, 2, 1);
    EXPECT_EQ(list_of(3), "2,") << "added twice, listed once";
    user_restricted_groups_set(3, 2, 0);
    EXPECT_EQ(list_of(3), "");

    set_list(3, "3,7,9,");
    user_restricted_groups_set(3, 7, 0);
    // Moving 9 into the gap and closing up look the same here. The removal of 3 below tells them
    // apart, as 9 then stands before 7.
    EXPECT_EQ(list_of(3), "3,9,");
    set_list(3, "3,7,9,");
    user_restricted_groups_set(3, 3, 0);
    EXPECT_EQ(list_of(3), "9,7,") << "the last entry takes the gap";
    user_restricted_groups_set(3, 8, 0);
    EXPECT_EQ(list_of(3), "9,7,");

    std::string fifty;
    for (int i = 1; i <= 50; i++) fifty += std::to_string(i) + ",";
    set_list(2, fifty.c_str());
    user_restricted_groups_set(2, 51, 1);
    EXPECT_EQ(list_of(2), fifty) << "a full list stays as it is";

    // For the ids 0 and 99, which belong to no user, the file must stay the same to the byte.
    const std::string before = ktest::read_file(dir.file("users.dat"));
    user_restricted_groups_set(0, 2, 1);
    user_restricted_groups_set(99, 2, 1);
    EXPECT_EQ(ktest::read_file(dir.file("users.dat")), before);
}

TEST_F(Restrict, RestrictedUsersReachOnlyMembersOfTheirGroupsBothWays) {
    const int desk = group_of("desk", {3});
    ASSERT_GT(desk, 0);
    const int five = group_of("five", {2});
    ASSERT_GT(five, 0);
    set_list(3, (std::to_string(five) + ",").c_str()); // bob kept to group "five", alice's
    struct Case {
        int a, b, want;
    } cases[] = {
        {3, 2, 1}, {2, 3, 1}, // alice is a member of bob's group
        {3, 4, 0}, {4, 3, 0}, // carol is not
        {1, 4, 1}, {4, 1, 1}, // an administrator reaches anyone
        {2, 4, 1}, {4, 2, 1}, // two unrestricted users
        {0, 3, 1}, {3, -1, 1}, // ids below 1
        {99, 2, 0}, {2, 99, 0}, // unknown users
    };
    // A list on either side binds both directions, which is why pairs come twice. An id below 1 is
    // let through even for bob, while an unknown id above 0 is refused even for alice, who has no
    // list.
    for (const Case& c : cases) EXPECT_EQ(user_can_communicate_with(c.a, c.b), c.want) << c.a << " -> " << c.b;
}

TEST_F(Restrict, OnlyAdministratorsShowTheAdministratorMark) {
    // On a copy of the held record, as a reader of another user's status would see it.
    auto shown = [](int uid, const char* msg, int state, int hide, int mark) {
        uinfo* u = uinfo_dup(held(uid));
        uinfo_sets(u, field_status_message, msg);
        u->state = state;
        std::string got = uinf_status_message(u, hide, mark);
        uinfo_free(u);
        return got;
    };
    // The rows give hide, mark and state, but shown() takes state first, so the call below
    // reorders them.
    struct Case {
        int uid;
        const char* msg;
        int hide, mark, state;
        const char* want;
    } cases[] = {
        {2, "at lunch", 0, 1, 0, "at lunch"},
        {2, "the administrator is in", 0, 1, 0, ""}, // the mark text, whatever its case
        {2, "ADMINISTRATOR", 0, 0, 0, ""},
        {1, "", 0, 1, 0, "Administrator"},
        {1, "at lunch", 0, 1, 0, "Administrator, at lunch"},
        {1, "at lunch", 0, 0, 0, "at lunch"},
        {1, "at lunch", 1, 1, 2, "Administrator"},
        {2, "at lunch", 1, 0, 3, ""},
        {2, "at lunch", 1, 0, 1, "at lunch"},
    };
    // hide drops the user's own text in states 2 and 3 but not in state 1. An administrator then
    // keeps the bare mark, without the comma that joins it to a text.
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.uid, c.msg, c.state, c.hide, c.mark), c.want) << c.uid << " [" << c.msg << "]";
    ini_set_by_name("append_admin_status_text", "");
    ini_apply();
    // With the setting changed, alice may use the word and the administrator's text comes without
    // a mark, although mark is 1.
    EXPECT_EQ(shown(2, "administrator", 0, 0, 1), "administrator");
    EXPECT_EQ(shown(1, "here", 0, 0, 1), "here");
    EXPECT_STREQ(uinf_status_message(nullptr, 0, 1), "");
}

TEST_F(Restrict, RecordViews) {
    uinfo* bob = uinfo_dup(held(3));
    for (int ago : {90, 0, -5}) {
        uinfo_seti(bob, field_last_online, ago);
        const int64_t before = time_now();
        // The field comes in as seconds ago and is turned into a time, while the old value is
        // returned. Reading the clock before and after allows for a second passing: for 90 the
        // result lies between before - 90 and after - 90.
        EXPECT_EQ(uinfo_online_ago_restore(bob), ago);
        const int64_t after = time_now(), got = uinfo_geti(bob, field_last_online);
        if (ago < 0) {
            EXPECT_EQ(got, 0);
        } else {
            EXPECT_GE(got, before - ago);
            EXPECT_LE(got, after - ago);
        }
    }
    uinfo_free(bob);
    uinfo_seti(held(3), field_gender, 2);
    EXPECT_EQ(user_get_gender(1, 3), 2);
    EXPECT_EQ(user_get_gender(1, 99), 0);
    EXPECT_EQ(user_get_gender(2, 3), 0);
    loggedin r{};
    r.hid = 1;
    r.uid = 3;
    EXPECT_EQ(uinfo_inf(&r), held(3));
    EXPECT_EQ(uinfo_inf(nullptr), nullptr);
}

// A real server: bob kept to user group 2, which neither alice nor the
// administrator is in. The administrator still reaches him.
TEST(RestrictServer, RestrictedUserNeitherReachesNorIsReachedByOthers) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    for (const char* u : {"admin", "alice", "bob"}) {
        auto made = servercli::kestrum(s, {"-set_user", u, std::string(u) + "pw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    ktest::write_file(s.dir.file("bob.txt"), "bob communicate_with=2,\n");
    ASSERT_EQ(servercli::kestrum(s, {"-setusers", s.dir.file("bob.txt")}).status, 0);
    EXPECT_NE(ktest::read_file(s.dir.file("users.dat")).find("31:2,|"), std::string::npos);
    // The password is the user name followed by pw, as set above, so a refusal comes from bob's
    // list and not from the login.
    auto send = [&](const std::string& from, const std::string& to) {
        return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&auth_user=" + from + "&auth_pass=" + from +
                                       "pw&cmd=u_send_message&extra_display=" + to + "&message=hi",
                                   s.url("/kestrum")})
            .out;
    };
    struct Case {
        const char* from;
        const char* to;
        const char* answer;
    } cases[] = {
        {"bob", "alice", "You do not have permission to communicate with"},
        {"alice", "bob", "You do not have permission to communicate with"},
        {"admin", "bob", "result success"},
        {"alice", "admin", "result success"},
    };
    for (const Case& c : cases) {
        const std::string out = send(c.from, c.to);
        EXPECT_NE(out.find(c.answer), std::string::npos) << c.from << " -> " << c.to << "\n" << out;
    }
    // Leak reports are printed when the process ends, so its output is complete only after the
    // stop.
    s.stop();
    EXPECT_EQ(s.proc.out().find("Sanitizer"), std::string::npos) << s.proc.out();
}

} // namespace
