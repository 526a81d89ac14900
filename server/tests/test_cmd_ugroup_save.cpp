// Saving the user-group edit form and adding picked users, through a real
// kestrumsvr: a new group and its members' own lists, restricted groups,
// refused names and forged saves that store nothing, the creator's
// protection, the private recompute, deletion, add_friends, fields the
// desktop client leaves out, and the count of groups a user owns.
#include "server_cli.h"
#include "testsupport.h"
#include "ugroup.h"
#include "user_fixture.h"
#include "user_pgroups.h"
#include "user_prefs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A plain substring test: "message 1" is also found in "message 12", so the tests that look for a
// new group's id rely on each server starting without groups and counting up from 1.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The UMEMBER_ names are bit numbers; as masks they can be combined with | and compared with the
// whole flags value of a list line, so an extra bit fails a test just as a missing one does.
constexpr int RECEIVE = 1 << UMEMBER_RECEIVE, SEE = 1 << UMEMBER_CAN_SEE, FIND = 1 << UMEMBER_CAN_FIND,
              SEND = 1 << UMEMBER_CAN_SEND_TO, VIEW = 1 << UMEMBER_CAN_VIEW_MEMBERS,
              CHANGE_RECEIVE = 1 << UMEMBER_CAN_CHANGE_RECEIVE, REMOVE_SELF = 1 << UMEMBER_CAN_REMOVE_SELF,
              CHANGE = 1 << UMEMBER_CAN_CHANGE_UGROUP, PERSONAL = 1 << UMEMBER_PERSONAL;

// admin (1, the administrator), alice (2, may create user groups), bob (3)
// and carol (4) on a server of its own for each test.
class UgroupSave : public ::testing::Test {
protected:
    // The server and its data folder belong to one test. The folder is there before start(), so a
    // derived fixture can put its path into the environment first.
    ktest::ServerRun s;

    // The order of the user commands gives the uids the tests count on: admin is made first and
    // gets 1, then the lines of more.txt give 2, 3 and 4. Each password is the name followed by
    // "pw", because post() builds its login that way. A failed ASSERT here makes gtest skip the
    // test's body, while TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(s.start()) << s.proc.out();
        auto made = servercli::kestrum(s, {"-set_user", "admin", "adminpw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(ktest::write_file(s.dir.file("more.txt"),
                                      "alice pass=alicepw f_create_ugroups=1 f_ugroups_others_see=1 "
                                      "f_ugroups_others_find=1\n"
                                      "bob pass=bobpw\n"
                                      "carol pass=carolpw\n"));
        made = servercli::kestrum(s, {"-addusers", s.dir.file("more.txt")});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    void TearDown() override {
        // The server is stopped before its output is searched, so that reports a sanitizer prints
        // while the process ends, such as leaks, are found too.
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }

    // A request of user from the desktop client (or a browser), the form given as one -d text.
    std::string post(const std::string& user, const std::string& form, bool client = true) {
        // The form goes out as it is written, with no encoding added, so callers encode special
        // characters themselves: "New+Members" for a space, "%0A" for a line feed. The v1 field is
        // what makes the server answer in the client's "result ..." lines; without it the reply is
        // an HTML page.
        const std::string login = "auth_user=" + user + "&auth_pass=" + user + "pw&";
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   (client ? "v1=2.5a&" : "") + login + form, s.url("/kestrum")})
            .out;
    }
    // cmd picks the handler. The page's buttons arrive in a separate field, cmd_ugroup_save, which
    // tests add to the form when they mean delete or one of the member-adding buttons.
    std::string save(const std::string& user, const std::string& form, bool client = true) {
        return post(user, "cmd=cmd_ugroup_save&" + form, client);
    }

    // Integer division groups the folders: ugid 1 gives ugroups/u0xxxx/u0xx/1/members.txt, and
    // 12345 would give ugroups/u1xxxx/u123xx/12345/members.txt.
    std::string members_file(int ugid) {
        return s.dir.file("ugroups/u" + std::to_string(ugid / 10000) + "xxxx/u" + std::to_string(ugid / 100) +
                          "xx/" + std::to_string(ugid) + "/members.txt");
    }
    // uid -> flags of the group's member list (local members).
    std::map<int, int> members(int ugid) {
        std::map<int, int> out;
        for (const std::string& l : servercli::lines_of(ktest::read_file(members_file(ugid)))) {
            int hid = 0, uid = 0, flags = 0;
            // A line without three numbers, such as the leading "5", is passed over, and so are
            // members of other hosts. The default entry has uid 0 and is kept under key 0.
            // Indexing the result with an absent uid yields 0, the same as a member without flags,
            // so tests use count() where absence matters.
            if (sscanf(l.c_str(), "%d:%d:%d:", &hid, &uid, &flags) == 3 && hid == 1) out[uid] = flags;
        }
        return out;
    }
    std::string member_name(int ugid, int uid) {
        // With "1:3:30:Bob" the start "1:3:" is 4 long, the next colon is at 6 and the name begins
        // at 7. Later colons would stay in the name.
        const std::string start = "1:" + std::to_string(uid) + ":";
        for (const std::string& l : servercli::lines_of(ktest::read_file(members_file(ugid))))
            if (l.rfind(start, 0) == 0) return l.substr(l.find(':', start.size()) + 1);
        return "(none)";
    }
    // Flags of group ugid in the user's own list, -1 when it is not there.
    int own_list(int uid, int ugid) {
        const std::string path = s.dir.file("users/u0/" + std::to_string(uid) + "/ugroups.dat");
        for (const std::string& l : servercli::lines_of(ktest::read_file(path))) {
            int hid = 0, id = 0, flags = 0;
            if (sscanf(l.c_str(), "%d|%d|%d|", &hid, &id, &flags) == 3 && hid == 1 && id == ugid) return flags;
        }
        return -1;
    }
    // The stored record of group ugid (records in file order), or an empty name.
    ugroup record(int ugid) {
        ugroup g{};
        const std::string f = ktest::read_file(s.dir.file("ugroups.dat"));
        // Records of one size follow the first 8 bytes, and a torn record at the end is ignored.
        // Copying with memcpy avoids reading a struct from an unaligned place in the text. When no
        // ugid matches, a zeroed record comes back, so its ugid is 0 and its name is empty.
        for (size_t at = 8; at + sizeof g <= f.size(); at += sizeof g) {
            memcpy(&g, f.data() + at, sizeof g);
            if (g.ugid == ugid) return g;
        }
        return ugroup{};
    }
    // Field n of the user's live users.dat line ("" when absent); replaced lines begin with '#'.
    std::string user_field(int uid, int n) {
        const std::string key = "|u:" + std::to_string(uid) + "|", f = "|" + std::to_string(n) + ":";
        std::string value = "(no user)";
        for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("users.dat")))) {
            if (l.rfind("v:", 0) != 0 || !has(l, key)) continue;
            size_t at = l.find(f);
            value = at == std::string::npos ? "" : l.substr(at + f.size(), l.find('|', at + f.size()) - at - f.size());
        }
        return value;
    }
    // Friendship is stored per user, so this tells one direction only; a mutual friendship needs
    // two calls with the arguments swapped.
    bool is_friend(int uid, int other) {
        const std::string path = s.dir.file("users/u0/" + std::to_string(uid) + "/friends.dat");
        for (const std::string& l : servercli::lines_of(ktest::read_file(path)))
            if (l.rfind("1|" + std::to_string(other) + "|", 0) == 0) return true;
        return false;
    }
    // Reads the counter from the file rather than from a reply, so a test can see whether a
    // refused save used up an id.
    int last_ugid() { return servercli::vars_slot(s.dir.file("work/vars.dat"), 79); }
};

TEST_F(UgroupSave, AdministratorMakesAGroupWithBob) {
    // An mv_ row is host, uid, nine digits and name. The first digit asks for removal, the second
    // is receive and the third see; the fourth and fifth cover find and send. 011110000 therefore
    // keeps Bob and gives him exactly those four rights.
    std::string out = save("admin", "ugid=0&ugroup_name=team&mv_1=1:3:011110000:Bob");
    EXPECT_TRUE(has(out, "result success") && has(out, "message 1")) << out;
    // One record behind the 8 bytes that record() skips: 8 + 224 = 232. A change in the size of
    // ugroup shows up here, as files already stored would no longer line up.
    EXPECT_EQ(ktest::read_file(s.dir.file("ugroups.dat")).size(), 232U);
    const std::string list = ktest::read_file(members_file(1));
    EXPECT_EQ(list.rfind("5\n", 0), 0U) << list;
    EXPECT_EQ(members(1)[3], RECEIVE | SEE | SEND | FIND) << list;
    EXPECT_EQ(member_name(1, 3), "Bob");
    EXPECT_EQ(own_list(3, 1), RECEIVE | SEE | SEND | FIND);
    const ugroup g = record(1);
    EXPECT_STREQ(g.name, "team");
    EXPECT_EQ(g.creator, 1);
    EXPECT_EQ(ugroup_flag(g.flags, UGROUP_PUBLIC), 1) << "bob sees it";
    EXPECT_EQ(ugroup_flag(members(1)[1], UMEMBER_CAN_CHANGE_UGROUP), 1) << "the creator's rights";
    EXPECT_EQ(last_ugid(), 1);
}

// The restriction is stored with the people it binds: field 31 of a user's record lists the
// restricted groups he receives in. The unrestricted group made first takes id 1, which shows that
// only group 2 enters Bob's field.
TEST_F(UgroupSave, RestrictedGroupKeepsItsReceiversToItsMembers) {
    ASSERT_TRUE(has(save("admin", "ugid=0&ugroup_name=team&mv_1=1:3:011110000:Bob"), "message 1"));
    // A ticked box needs no marker field to switch the restriction on.
    const std::string restricted = "restricted_communication=1&";
    std::string out = save("admin", "ugid=0&ugroup_name=desk&" + restricted + "mv_1=1:3:011110000:Bob");
    ASSERT_TRUE(has(out, "message 2")) << out;
    EXPECT_EQ(user_field(3, 31), "2,");
    EXPECT_EQ(user_field(2, 31), "") << "alice is no member";
    auto send = [&](const std::string& from, const std::string& to) {
        return post(from, "cmd=u_send_message&extra_display=" + to + "&message=hi");
    };
    const char* refused = "You do not have permission to communicate with";
    // The ban works both ways: a receiver cannot write to an outsider, nor an outsider to him.
    // admin, who made the group, still reaches Bob.
    EXPECT_TRUE(has(send("bob", "alice"), refused));
    EXPECT_TRUE(has(send("alice", "bob"), refused));
    EXPECT_TRUE(has(send("admin", "bob"), "result success"));

    // Only the receive digit differs from the row before, 001110000 against 011110000. Bob stays a
    // member but is no longer bound, so alice can write to him.
    out = save("admin", "ugid=2&ugroup_name=desk&" + restricted + "mv_1=1:3:001110000:Bob");
    ASSERT_TRUE(has(out, "result success")) << out;
    EXPECT_EQ(user_field(3, 31), "") << "no longer receiving";
    EXPECT_TRUE(has(send("alice", "bob"), "result success"));

    // Receiving again, then the restriction switched off for everybody.
    ASSERT_TRUE(has(save("admin", "ugid=2&ugroup_name=desk&" + restricted + "mv_1=1:3:011110000:Bob"), "success"));
    EXPECT_EQ(user_field(3, 31), "2,");
    // An unticked box sends nothing, so the is_ field says that the box was on the form and its
    // absence means off. No member row is sent, yet Bob's field is cleared as well.
    ASSERT_TRUE(has(save("admin", "ugid=2&ugroup_name=desk&is_restricted_communication=1"), "success"));
    EXPECT_EQ(user_field(3, 31), "");
    EXPECT_EQ(ugroup_flag(record(2).flags, UGROUP_RESTRICTED_COMMUNICATION), 0);
}

TEST_F(UgroupSave, RefusedSavesStoreNothing) {
    const struct {
        const char* form;
        const char* text;
    } cases[] = {
        // The reply line doubles the backslash.
        {"ugroup_name=a<b", "Invalid name. It must not contain any of \"<>\";\\\\,\""},
        {"ugroup_name=a;b", "Invalid name. It must not contain any of "},
        {"ugroup_name=a|b", "Invalid name. It must not contain any of "},
        {"ugroup_name=a%0Ab", "Invalid name. It must not contain any of "},
        {"ugroup_name=a%0Db", "Invalid name. It must not contain any of "},
        {"ugroup_name=", "Must specify a name"},
        {"ugroup_name=team&change_creator=9", "New owner must be an existing member"},
    };
    // Bob's row is valid in each case, so the refusal can only come from the field added last. The
    // cases share one server because a refusal leaves nothing behind, and the checks after the
    // loop cover them together.
    for (const auto& c : cases) {
        const std::string out = save("admin", std::string("ugid=0&mv_1=1:3:011110000:Bob&") + c.form);
        EXPECT_TRUE(has(out, "result failure")) << c.form << "\n" << out;
        EXPECT_TRUE(has(out, c.text)) << c.form << "\n" << out;
    }
    EXPECT_FALSE(ktest::file_exists(s.dir.file("ugroups.dat")));
    EXPECT_FALSE(ktest::file_exists(members_file(1)));
    EXPECT_EQ(own_list(3, 1), -1);
    EXPECT_LE(last_ugid(), 0) << "the id counter did not move";
}

// Both halves send a forged row that asks for each right. What decides is the group: a private one
// refuses the save and leaves the member file byte for byte as it was, while one that can be found
// treats the save as a join.
TEST_F(UgroupSave, SomeoneWhoIsNoMemberGetsAtMostWhatJoiningGives) {
    // alice's private group: she alone.
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=secret"), "message 1"));
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_PUBLIC), 0);
    const std::string before = ktest::read_file(members_file(1));
    std::string out = save("bob", "ugid=1&ugroup_name=secret&mv_1=1:3:011111111:Bob");
    EXPECT_TRUE(has(out, "result failure") && has(out, "You aren't allowed to view that user group")) << out;
    EXPECT_EQ(ktest::read_file(members_file(1)), before);
    EXPECT_EQ(own_list(3, 1), -1);

    // A group non-members may find and join: bob joins, with no more than joining gives.
    ASSERT_TRUE(has(save("admin", "ugid=0&ugroup_name=open&non_members_can_find=1"), "message 2"));
    out = save("bob", "ugid=2&ugroup_name=mine&mv_1=1:3:011111111:Bob&mv_2=1:4:011111111:Carol");
    EXPECT_TRUE(has(out, "result success")) << out;
    auto m = members(2);
    // Of the eight rights asked for, Bob gets four; send, find, view and change are left out.
    // Carol's row and the new name are dropped without an error, so the reply alone would not show
    // it.
    EXPECT_EQ(m[3], RECEIVE | SEE | CHANGE_RECEIVE | REMOVE_SELF);
    EXPECT_EQ(m.count(4), 0U) << "nobody else";
    EXPECT_STREQ(record(2).name, "open");
}

// The same row has a different effect depending on who sends it: Bob's removal of alice is
// ignored, her own is too, and the administrator's is carried out.
TEST_F(UgroupSave, TheCreatorKeepsHisRightsAgainstAMemberAdministrator) {
    // alice's group with bob as a member administrator (bit 8).
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=crew&mv_1=1:3:011111111:Bob"), "message 1"));
    const int alice = members(1)[2];
    EXPECT_EQ(alice & (FIND | VIEW | CHANGE_RECEIVE | CHANGE), FIND | VIEW | CHANGE_RECEIVE | CHANGE);
    EXPECT_EQ(alice & REMOVE_SELF, 0);
    // bob tries to delete alice and to take her rights: only send_to and receive may change.
    ASSERT_TRUE(has(save("bob", "ugid=1&ugroup_name=crew&mv_1=1:2:100000000:Alice"), "result success"));
    EXPECT_EQ(members(1).count(2), 1U);
    EXPECT_EQ(members(1)[2], (alice & ~(RECEIVE | SEND))) << "bits 1, 2, 4, 5, 6 and 8 stay";
    // alice may not delete herself without bit 6.
    ASSERT_TRUE(has(save("alice", "ugid=1&ugroup_name=crew&mv_1=1:2:111111110:Alice"), "result success"));
    EXPECT_EQ(members(1).count(2), 1U);
    // The administrator may.
    ASSERT_TRUE(has(save("admin", "ugid=1&ugroup_name=crew&mv_1=1:2:100000000:Alice"), "result success"));
    EXPECT_EQ(members(1).count(2), 0U);
    EXPECT_EQ(own_list(2, 1), -1);
}

// Whether a group is public follows from its members' rights at each save. With 010000000 Bob
// keeps only receive, so alice is the only one who sees the group: it loses UGROUP_PUBLIC and her
// entry gains PERSONAL in both lists. Bob remains in members.txt but the group leaves his own
// list.
TEST_F(UgroupSave, AGroupNobodyElseSeesBecomesPrivateAndPersonal) {
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=crew&mv_1=1:3:011110000:Bob"), "message 1"));
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_PUBLIC), 1);
    EXPECT_EQ(own_list(2, 1) & PERSONAL, 0);
    ASSERT_TRUE(has(save("alice", "ugid=1&ugroup_name=crew&mv_1=1:3:010000000:Bob"), "result success"));
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_PUBLIC), 0);
    EXPECT_EQ(members(1)[2] & PERSONAL, PERSONAL);
    EXPECT_EQ(own_list(2, 1) & PERSONAL, PERSONAL);
    EXPECT_EQ(own_list(3, 1), -1) << "bob neither sees nor finds it";
    EXPECT_EQ(members(1)[3], RECEIVE);
}

// Seeing and receiving are not enough to delete; Bob's row lacks the change right. A deletion must
// reach the group's record, its member file and the members' own lists, and a later save must not
// bring the group back.
TEST_F(UgroupSave, DeletingNeedsTheRightToChangeTheGroup) {
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=crew&mv_1=1:3:011110000:Bob"), "message 1"));
    std::string out = save("bob", "ugid=1&ugroup_name=crew&cmd_ugroup_save=cmd_ugroup_delete");
    EXPECT_TRUE(has(out, "result failure") && has(out, "You are not allowed to delete that user group")) << out;
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_DELETED), 0);
    out = save("alice", "ugid=1&ugroup_name=crew&cmd_ugroup_save=cmd_ugroup_delete");
    EXPECT_TRUE(has(out, "result success") && has(out, "User Group crew has been deleted")) << out;
    // Marked deleted, or already dropped by the compaction that runs every minute.
    const ugroup gone = record(1);
    EXPECT_TRUE(gone.ugid == 0 || ugroup_flag(gone.flags, UGROUP_DELETED)) << gone.flags;
    // The member file is gone at once, whereas the record may linger with its deleted flag until
    // the compaction.
    EXPECT_FALSE(ktest::file_exists(members_file(1)));
    EXPECT_EQ(own_list(3, 1), -1);
    out = save("alice", "ugid=1&ugroup_name=crew");
    EXPECT_TRUE(has(out, "result failure")) << "no such group now\n" << out;
}

// The later saves send no member rows, so the friendships come from the members already stored.
// The flag has to be on: an empty add_friends beside its is_ marker counts as unticked and makes
// no friends.
TEST_F(UgroupSave, AddFriendsMakesTheReceiversFriendsOfEachOther) {
    const std::string people = "mv_1=1:2:011000000:Alice&mv_2=1:3:011000000:Bob&mv_3=1:4:011000000:Carol";
    ASSERT_TRUE(has(save("admin", "ugid=0&ugroup_name=pals&" + people), "message 1"));
    EXPECT_FALSE(is_friend(2, 3));
    // An empty value is no tick.
    ASSERT_TRUE(has(save("admin", "ugid=1&ugroup_name=pals&is_add_friends=1&add_friends="), "result success"));
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_ADD_FRIENDS), 0);
    EXPECT_FALSE(is_friend(2, 3));
    ASSERT_TRUE(has(save("admin", "ugid=1&ugroup_name=pals&is_add_friends=1&add_friends=on"), "result success"));
    EXPECT_EQ(ugroup_flag(record(1).flags, UGROUP_ADD_FRIENDS), 1);
    // Three receivers give six ordered pairs, and each is checked because either side has a
    // friends file of its own.
    for (int a : {2, 3, 4})
        for (int b : {2, 3, 4})
            if (a != b) {
                EXPECT_TRUE(is_friend(a, b)) << a << " " << b;
            }
}

// The c_ fields are the form's other way to send a row, one field per right. A missing field is
// ambiguous: from the client it means unchanged, from a browser it means an unticked box. Hence
// the client must send an explicit 0 to take a right away.
TEST_F(UgroupSave, TheClientKeepsABitItLeavesOutABrowserClearsIt) {
    ASSERT_TRUE(has(save("admin", "ugid=0&ugroup_name=team&mv_1=1:3:011110000:Bob"), "message 1"));
    const std::string row = "ugid=1&ugroup_name=team&c_i_1=1&c_hid_1=1&c_uid_1=3&c_display_1=Bob&c_receive_1=1";
    ASSERT_TRUE(has(save("admin", row), "result success"));
    EXPECT_EQ(members(1)[3], RECEIVE | SEE | SEND | FIND);
    ASSERT_TRUE(has(save("admin", row + "&c_can_find_1=0"), "result success"));
    EXPECT_EQ(members(1)[3], RECEIVE | SEE | SEND) << "a value beginning with 0 clears";
    // Receive and send are the only rights in this browser request. Find was already cleared by
    // the step before, so the bit that now disappears is see.
    save("admin", row + "&showing_advanced_options=1&c_can_send_to_1=on", false);
    EXPECT_EQ(members(1)[3], RECEIVE | SEND) << "the browser's unticked can_see";
}

// Both users get the same text, which shows that the group is looked up before any right is
// judged. The member file is checked too, as a save to an unknown id must not create a folder for
// it.
TEST_F(UgroupSave, AGroupThatIsNotThereIsRefusedWhateverTheRights) {
    for (const char* user : {"admin", "bob"}) {
        const std::string out = save(user, "ugid=99&ugroup_name=x&mv_1=1:3:011110000:Bob");
        EXPECT_TRUE(has(out, "result failure") && has(out, "That user group no longer exists (99)")) << user << "\n"
                                                                                                       << out;
    }
    EXPECT_FALSE(ktest::file_exists(members_file(99)));
}

// Leaving the edit page for a member picker must not lose what was typed. The first button also
// has to store the new group, since members can only be added to one with an id; the second shows
// that a changed name is stored as well.
TEST_F(UgroupSave, MemberAddingButtonsSaveFirst) {
    std::string out = save("admin", "ugid=0&ugroup_name=team&cmd_ugroup_save=cmd_ugroup_add_others", false);
    EXPECT_TRUE(has(out, "name=\"search_for\"")) << out;
    EXPECT_STREQ(record(1).name, "team");
    out = save("admin", "ugid=1&ugroup_name=team2&cmd_ugroup_save=cmd_ugroup_add_friends", false);
    EXPECT_TRUE(has(out, "id=\"no_friends\"")) << out;
    EXPECT_STREQ(record(1).name, "team2");
}

// The entry with uid 0 is the template for newcomers. Carol is new and takes its flags, receive
// and see; Bob is already a member, so he keeps his four rights and only his display name changes
// to Bobby.
TEST_F(UgroupSave, PickedUsersJoinWithTheDefaultsAndMembersKeepTheirFlags) {
    // New members are to see the group.
    ASSERT_TRUE(has(save("admin", "ugid=0&ugroup_name=team&mv_1=1:3:011110000:Bob&mv_2=1:0:011000000:New+Members"),
                    "message 1"));
    const std::string picked = "ugid=1&c_i_1=1&c_hid_1=1&c_uid_1=3&c_display_1=Bobby&c_i_2=1&c_hid_2=1&c_uid_2=4&"
                               "c_display_2=Carol";
    EXPECT_TRUE(has(post("bob", "cmd=r_ugroup_adding&" + picked, false),
                    "You are not allowed to add members to that user group"));
    EXPECT_EQ(members(1).count(4), 0U) << "bob may not change the group";
    post("admin", "cmd=r_ugroup_adding&" + picked, false);
    auto m = members(1);
    EXPECT_EQ(m[3], RECEIVE | SEE | SEND | FIND);
    EXPECT_EQ(member_name(1, 3), "Bobby");
    EXPECT_EQ(m[4], RECEIVE | SEE) << "the default entry's flags";
    EXPECT_EQ(own_list(4, 1), RECEIVE | SEE) << "the group is public";
    EXPECT_TRUE(has(post("admin", "cmd=r_ugroup_adding&ugid=7&c_i_1=1&c_hid_1=1&c_uid_1=4&c_display_1=Carol", false),
                    "find user group 7"));
    EXPECT_FALSE(ktest::file_exists(members_file(7)));
}

// A browser shows what the server returns, so a refusal has to carry the posted rows back or the
// user would have to pick his members again. The group has no id yet, so those rows can come only
// from the request.
TEST_F(UgroupSave, ABrowserGetsTheFormBackWithItsMembersAfterARefusal) {
    const std::string bob = "c_i_1=1&c_hid_1=1&c_uid_1=3&c_display_1=Bob&c_receive_1=1";
    const std::string out = save("admin", "ugid=0&ugroup_name=&" + bob, false);
    EXPECT_TRUE(has(out, "Must specify a name")) << out;
    EXPECT_TRUE(has(out, "name=\"c_uid_1\" value=\"3\"")) << "bob's row is still on the page\n" << out;
    EXPECT_FALSE(ktest::file_exists(s.dir.file("ugroups.dat")));
}

// The administrator's command is refused for Bob before anything is stored. For admin it gives the
// same result as the ordinary save.
TEST_F(UgroupSave, TheAdministratorsSaveNeedsAnAdministrator) {
    std::string out = post("bob", "cmd=cmd_ugroup_save_admin&ugid=0&ugroup_name=desk");
    EXPECT_TRUE(has(out, "You must be an administrator to do that")) << out;
    EXPECT_FALSE(ktest::file_exists(s.dir.file("ugroups.dat")));
    out = post("admin", "cmd=cmd_ugroup_save_admin&ugid=0&ugroup_name=desk&mv_1=1:3:011110000:Bob");
    EXPECT_TRUE(has(out, "result success") && has(out, "message 1")) << out;
    EXPECT_EQ(members(1)[3], RECEIVE | SEE | SEND | FIND);
}

TEST_F(UgroupSave, OwnedGroupsAreCountedUpToTheLimit) {
    // The two 2s differ: the folder is alice's uid, while the "2 " at the start of the line is the
    // key under which the count is kept.
    auto count = [&] {
        for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("users/u0/2/info.dat"))))
            if (l.rfind("2 ", 0) == 0) return l.substr(2);
        return std::string("(none)");
    };
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=one"), "message 1"));
    EXPECT_EQ(count(), "1");
    ASSERT_TRUE(has(save("alice", "ugid=1&ugroup_name=one&cmd_ugroup_save=cmd_ugroup_delete"), "result success"));
    EXPECT_EQ(count(), "0");
    // A request cannot set the count back.
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=two"), "message 2"));
    ASSERT_TRUE(has(save("alice", "set_user_pref_num_ugroups=0&ugid=0&ugroup_name=three"), "message 3"));
    EXPECT_EQ(count(), "2");
    // At the limit she is refused; no administrator is held to it.
    s.stop();
    std::string info = ktest::read_file(s.dir.file("users/u0/2/info.dat"));
    const size_t at = info.find("\n2 ");
    ASSERT_NE(at, std::string::npos);
    info.replace(at, info.find('\n', at + 1) - at, "\n2 100");
    ASSERT_TRUE(ktest::write_file(s.dir.file("users/u0/2/info.dat"), info));
    ASSERT_TRUE(s.start()) << s.proc.out();
    std::string out = save("alice", "ugid=0&ugroup_name=four");
    EXPECT_TRUE(has(out, "result failure") && has(out, "You have too many existing user groups")) << out;
    EXPECT_EQ(count(), "100");
    // A refusal at the limit uses up no id, which is why admin's group then gets 4.
    EXPECT_EQ(last_ugid(), 3);
    EXPECT_TRUE(has(save("admin", "ugid=0&ugroup_name=four"), "message 4"));
}

// Zeros fill a stored name to its end, also after a longer one.
TEST_F(UgroupSave, StoredNamesEndInZeros) {
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=a+rather+long+group+name"), "message 1"));
    ASSERT_TRUE(has(save("alice", "ugid=1&ugroup_name=ab"), "result success"));
    const ugroup g = record(1);
    EXPECT_STREQ(g.name, "ab");
    // The remainder is compared by length, not as a C string, which would stop at the first zero
    // and miss letters left over from the 24 character name.
    const std::string rest(g.name + 2, g.name + sizeof g.name);
    EXPECT_EQ(rest, std::string(sizeof g.name - 2, '\0'));
}

// One failure of the store of a new group, injected at start: the save
// answers as it was stored, and what it answered is what stays, before and
// after a restart; the creator's count follows only a stored group.
struct StoreFault {
    const char* rule; // '@' stands for the data folder
    // The expected answer of the save; it also decides each later check on the record, the member
    // file, the lists and the count.
    bool stored;
};

class UgroupStoreFault : public UgroupSave, public ::testing::WithParamInterface<StoreFault> {
protected:
    // The rule must be in the environment before the base SetUp starts the server, because a
    // running process would not see it. The users are then made with the rule already set.
    void SetUp() override {
        std::string rule = GetParam().rule;
        if (rule.find('@') != std::string::npos) rule.replace(rule.find('@'), 1, s.dir.path());
        s.env["KESTRUM_FAIL"] = rule;
        UgroupSave::SetUp();
    }
    // Unlike the count in the test above, a missing line reads as "0": when the first group is
    // refused, the count may never have been written.
    std::string owned() {
        for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("users/u0/2/info.dat"))))
            if (l.rfind("2 ", 0) == 0) return l.substr(2);
        return "0";
    }
};

TEST_P(UgroupStoreFault, WhatTheSaveAnsweredStays) {
    const bool stored = GetParam().stored;
    const std::string out = save("alice", "ugid=0&ugroup_name=crew&mv_1=1:3:011110000:Bob");
    EXPECT_EQ(has(out, "result success") && has(out, "message 1"), stored) << out;
    if (!stored) {
        EXPECT_TRUE(has(out, "result failure") && has(out, "The user group could not be saved")) << out;
    }
    // The first pass looks at the running server, the second at one that has read the files
    // afresh, so a state that lived only in memory or only on disk fails one of them. The files
    // are checked beside the replies for the same reason.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run ? "after a restart" : "before");
        EXPECT_EQ(record(1).name[0] != 0, stored);
        EXPECT_EQ(ktest::file_exists(members_file(1)), stored);
        EXPECT_EQ(owned(), stored ? "1" : "0");
        const std::string page = post("alice", "cmd=cmd_get_ugroup&ugid=1");
        EXPECT_EQ(has(page, "crew"), stored) << page;
        // The creator's and the member's own lists hold the group just when it is stored.
        for (const char* user : {"alice", "bob"}) {
            const std::string list = post(user, "cmd=cmd_ugroup_list");
            EXPECT_EQ(has(list, "crew"), stored) << user << ": " << list;
        }
        s.stop();
        if (run == 0) {
            // Without this check, a rule that never matched would go unnoticed in the case that
            // expects the group to be stored.
            const std::string log = ktest::read_file(s.dir.file("log/warning.log"));
            EXPECT_TRUE(has(log, "Injected ")) << log;
        }
        // Cleared before the restart, so the second pass and the last save run without faults.
        // Each pass ends with a start, which leaves a server running after the loop.
        s.env.clear();
        ASSERT_TRUE(s.start()) << s.proc.out();
    }
    // With the disk well again the next save stores its group.
    ASSERT_TRUE(has(save("alice", "ugid=0&ugroup_name=next"), "result success"));
    // The count goes on from what the first save left: 1 + 1 = 2 when it was stored, 0 + 1 = 1
    // when it was refused. A refused group must not use up part of alice's limit.
    EXPECT_EQ(owned(), stored ? "2" : "1");
}

INSTANTIATE_TEST_SUITE_P(Faults, UgroupStoreFault,
                         ::testing::Values(StoreFault{"write:@/ugroups.dat:2:ENOSPC", false},
                                           StoreFault{"fsync:@/ugroups.dat:1:EIO", false},
                                           StoreFault{"write:1/members.txt:1:ENOSPC", false},
                                           StoreFault{"fsync:1/members.txt:1:EIO", false},
                                           StoreFault{"rename:1/members.txt:1:EIO", false},
                                           StoreFault{"close:@/ugroups.dat:1:EIO", true},
                                           // The creator's and a member's own lists of groups.
                                           StoreFault{"write:2/ugroups.dat:1:ENOSPC", false},
                                           StoreFault{"fsync:2/ugroups.dat:1:EIO", false},
                                           StoreFault{"rename:2/ugroups.dat:1:EIO", false},
                                           StoreFault{"write:3/ugroups.dat:1:ENOSPC", false},
                                           StoreFault{"rename:3/ugroups.dat:1:EIO", false}),
                         [](const ::testing::TestParamInfo<StoreFault>& info) {
                             // gtest accepts only letters, digits and underscores in these names
                             // and wants them unique, so the rule itself cannot serve.
                             // "write:@/ugroups.dat:2:ENOSPC" becomes write_store and
                             // "rename:3/ugroups.dat:1:EIO" rename_list3. Two rules that differ
                             // only in their number or error would get the same name.
                             const std::string rule = info.param.rule;
                             const std::string name = rule.substr(rule.find(':') + 1);
                             const std::string kind = name[0] == '@'                          ? "store"
                                                      : name.find("members") != std::string::npos ? "members"
                                                                                                  : "list" + name.substr(0, 1);
                             return rule.substr(0, rule.find(':')) + "_" + kind;
                         });

// The count of groups a user owns, kept in his preference num_ugroups.
class OwnedGroups : public UserDataTest {};

// The return value says whether the user may own more groups after the change, not whether the
// change was made: going from 99 to 100 is stored and still returns 0. A change of 0 therefore
// just asks, giving 1 at 99 and 0 at 100. Taking 5 from 2 stops at 0.
TEST_F(OwnedGroups, CountStaysAtZeroOrMoreAndEndsAtTheLimit) {
    save_test_user(4, "anne", "Anne");
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(user_change_num_ugroups(4, 1), 1);
    EXPECT_EQ(user_change_num_ugroups(4, 1), 1);
    EXPECT_STREQ(user_value_get(4, "num_ugroups"), "2");
    EXPECT_EQ(user_change_num_ugroups(4, -5), 1);
    EXPECT_STREQ(user_value_get(4, "num_ugroups"), "0") << "never below 0";
    user_value_set(4, "num_ugroups", "99");
    EXPECT_EQ(user_change_num_ugroups(4, 0), 1);
    EXPECT_EQ(user_change_num_ugroups(4, 1), 0) << "100 is the limit";
    EXPECT_STREQ(user_value_get(4, "num_ugroups"), "100");
    EXPECT_EQ(user_change_num_ugroups(4, 0), 0);
    EXPECT_EQ(user_change_num_ugroups(5, 1), 0) << "no such user";
    user_prefs_free();
}

} // namespace
