// Permission groups: loading and saving permission_groups.dat, defaults, the
// choice-list mapping and the fallback by which users read group-held fields.
#include "uinfo.h"
#include "user.h"

#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "vars.h"

#include <crypt.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Bits of the f: column, which a record holds as one decimal number. F_DEFAULT is 524288 and
// F_ROOT is 512, so a group with both is written as f:524800. They have to match the bits behind
// f_default and f_root.
constexpr int F_DEFAULT = 1 << 19;
constexpr int F_ROOT = 1 << 9;

// The group list belongs to the process, not to this object, so a test sees whatever was loaded
// last. Tests begin with load() for that reason, and TearDown empties the list.
class PermissionGroups : public UserDataTest {
protected:
    // Built from dir, a member of the base class, which C++ constructs before this member.
    std::string file = dir.file("permission_groups.dat");
    void TearDown() override {
        user_pgroups_free();
        UserDataTest::TearDown();
    }
    // Replaces the whole file and returns what the loader returned: 1 for a file that was read, 0
    // when there is none.
    int load(const std::string& text) {
        ktest::write_file(file, text);
        return user_pgroups_load();
    }
    // The loop ends at the null pointer and not at the empty string that closes the choices, so
    // that "" shows up as the last element of the result.
    static std::vector<std::string> choices() {
        std::vector<std::string> out;
        for (const char* const* c = user_permission_options(); *c; c++) out.push_back(*c);
        return out;
    }
    // A group is a uinfo like a user, with the group id in uid. The list ends with a null pointer.
    static std::vector<int> ids() {
        std::vector<int> out;
        for (uinfo* const* g = user_permissions_get_list(); *g; g++) out.push_back((*g)->uid);
        return out;
    }
    // Builds a user record by hand. The test that asks for it owns it and has to call uinfo_free.
    // The group argument may name a group that does not exist, which the fallback tests use.
    static uinfo* user(int hid, int uid, int group, const char* quota) {
        uinfo* u = uinfo_new();
        u->hid = hid;
        u->uid = uid;
        uinfo_seti(u, field_permissions, group);
        uinfo_sets(u, field_quota, quota);
        return u;
    }
};

TEST_F(PermissionGroups, LoadKeepsFileOrderAndMapsChoicePositions) {
    // Just two of these lines become groups. The one starting with ~ is struck out, the garbage
    // and the blank line are passed over, and spaces after the last bar do no harm. None of them
    // makes the load fail.
    ASSERT_EQ(load("100\n"
                   "v:4|h:1|u:3|4:Staff|s:1|\n"
                   "~v:4|h:1|u:4|4:Struck out|s:1|\n"
                   "garbage\n"
                   "\n"
                   "v:4|h:1|u:7|4:Guests|s:1|   \n"),
              1);
    EXPECT_EQ(ids(), (std::vector<int>{3, 7}));
    EXPECT_EQ(choices(), (std::vector<std::string>{"None", "Staff", "Guests", ""}));
    // Positions count from 1 in file order because 0 is "None". Position 3 is the closing empty
    // choice and -1 is out of range, so both give group 0.
    struct {
        int pos, gid;
    } finds[] = {{0, 0}, {1, 3}, {2, 7}, {3, 0}, {-1, 0}};
    for (auto f : finds) EXPECT_EQ(user_permissions_find(f.pos), f.gid) << f.pos;
    // The way back from id to position. Struck-out group 4 is unknown and gives 0, the same as no
    // group.
    struct {
        int gid, pos;
    } lookups[] = {{3, 1}, {7, 2}, {4, 0}, {0, 0}};
    for (auto l : lookups) EXPECT_EQ(user_permissions_lookup(l.gid), l.pos) << l.gid;
    EXPECT_STREQ(uinfo_gets(user_pgroup_find(7), field_display), "Guests");
    EXPECT_EQ(user_pgroup_find(4), nullptr);
}

TEST_F(PermissionGroups, MissingFileLeavesNoGroups) {
    // Groups are loaded first so that the second load has something to drop. A list merely left
    // alone would still hold group 3.
    load("100\nv:4|h:1|u:3|4:Staff|s:1|\n");
    std::filesystem::remove(file);
    EXPECT_EQ(user_pgroups_load(), 0);
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(choices(), (std::vector<std::string>{"None", ""}));
    // The user still names group 3, which is gone, so the lookup hands back the user's own record
    // and not null.
    uinfo* u = user(1, 5, 3, "5K");
    EXPECT_EQ(user_get_pgroup(u), u);
    EXPECT_EQ(default_pgroup(), 0);
    uinfo_free(u);
}

TEST_F(PermissionGroups, DefaultsAreTheFirstMarkedAndSetOneAtATime) {
    load("100\n"
         "v:4|h:1|u:3|4:A|s:1|\n"
         "v:4|h:1|u:5|4:B|f:" + std::to_string(F_DEFAULT) + "|s:1|\n"
         "v:4|h:1|u:7|4:C|f:" + std::to_string(F_DEFAULT) + "|s:1|\n");
    EXPECT_EQ(default_pgroup(), 5);
    EXPECT_EQ(default_create_invite_pgroup(), 5) << "no invitation group: the default one";
    // Two groups carry the mark at this point. Setting one has to clear both old marks, or the
    // first in file order, 5, would stay the default.
    user_pgroup_set_default(7);
    int marked = 0;
    for (uinfo* const* g = user_permissions_get_list(); *g; g++) marked += uinfo_getf(*g, f_default);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(default_pgroup(), 7);
    user_pgroup_set_default2(3);
    EXPECT_EQ(default_create_invite_pgroup(), 3);
    // There is no group 99. The invitation group set just before, 3, is not kept, and the answer
    // falls back to the default, 7.
    user_pgroup_set_default2(99);
    EXPECT_EQ(default_create_invite_pgroup(), 7);
}

TEST_F(PermissionGroups, UsersReadGroupHeldFieldsFromTheirGroup) {
    load("100\n"
         "v:4|h:1|u:3|4:Admins|8:10M|f:" + std::to_string(F_DEFAULT | F_ROOT) + "|s:1|\n"
         "v:4|h:1|u:7|4:Members|8:1G|s:1|\n");
    uinfo* member = user(1, 20, 7, "5K");
    uinfo_sets(member, field_email, "m@example.org");
    uinfo* lost = user(1, 21, 9, "5K");   // names a group that does not exist
    uinfo* remote = user(2, 22, 7, "5K"); // another host's user
    // Groups are compared by address, so a copy would not pass. The remote user names group 7,
    // which exists here, yet gets default group 3 with its 10M and root flag. The lost user is
    // local and gets his own record, not the default group.
    struct {
        const uinfo* u;
        const uinfo* group;
        const char* quota;
        int root;
    } cases[] = {
        {member, user_pgroup_find(7), "1G", 0},
        {lost, lost, "5K", 0},
        {remote, user_pgroup_find(3), "10M", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_get_pgroup(c.u), c.group) << c.u->uid;
        EXPECT_STREQ(uinfo_get_num_pgroup(c.u, field_quota), c.quota) << c.u->uid;
        EXPECT_EQ(uinfo_getf_num_pgroup(c.u, f_root), c.root) << c.u->uid;
    }
    EXPECT_STREQ(uinfo_get_num_pgroup(member, field_email), "m@example.org") << "not a group field";
    // Without a user the default group answers, and once the default is set to 0 the result is
    // null.
    EXPECT_EQ(user_get_pgroup(nullptr), user_pgroup_find(3));

    // With no default group a remote user reads its own record.
    user_pgroup_set_default(0);
    EXPECT_EQ(user_get_pgroup(remote), remote);
    EXPECT_STREQ(uinfo_get_num_pgroup(remote, field_quota), "5K");
    EXPECT_EQ(user_get_pgroup(nullptr), nullptr);
    uinfo_free(member);
    uinfo_free(lost);
    uinfo_free(remote);
}

TEST_F(PermissionGroups, SaveReplacesTheFileAndLoadsAgain) {
    load("100\nv:4|h:1|u:3|4:Staff|s:1|\n");
    uinfo* g = user_pgroup_find_or_create(8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(user_pgroup_find_or_create(8), g);
    // The bar also separates the fields of a record, so this name comes back whole only if the
    // save escapes it.
    uinfo_sets(g, field_display, "Sales | Marketing");
    uinfo_sets(g, field_quota, "20M");
    uinfo_setf(g, f_create_chats, 1);
    g->private_flags2 = 2;
    // An older clear value must not reach the file.
    uinfo_sets(g, field_pass, "hunter2");
    user_pgroup_set_default(8);
    ASSERT_EQ(user_pgroups_save(), 1);

    std::string text = ktest::read_file(file);
    // rfind with position 0 is a test for a prefix: the untouched group keeps its line byte for
    // byte, and the new group follows it.
    EXPECT_EQ(text.rfind("100\nv:4|h:1|u:3|4:Staff|s:1|\nv:4|h:1|u:8|", 0), 0u) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(ids(), (std::vector<int>{3, 8})) << "loaded again";
    EXPECT_EQ(choices(), (std::vector<std::string>{"None", "Staff", "Sales | Marketing", ""}));
    // The save has loaded the list again, so the group is looked up afresh and g is not used any
    // more.
    const uinfo* back = user_pgroup_find(8);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(uinfo_gets(back, field_quota), "20M");
    EXPECT_EQ(uinfo_getf(back, f_create_chats), 1);
    EXPECT_EQ(back->private_flags2, 2u);
    EXPECT_EQ(default_pgroup(), 8);
    const std::string hash = uinfo_gets(back, field_pass);
    EXPECT_EQ(hash.rfind("$", 0), 0u) << hash;
    EXPECT_EQ(uinfo_password_matches(back, "hunter2"), 1);
    // Hashing the password with the stored hash as the setting must give the same hash. This
    // checks the format apart from the server's own comparison.
    struct crypt_data cd {};
    EXPECT_EQ(std::string(crypt_r("hunter2", hash.c_str(), &cd)), hash) << "libcrypt checks it";

    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST_F(PermissionGroups, FailedSaveKeepsFileAndGroups) {
    std::string old = "100\nv:4|h:1|u:3|4:Staff|s:1|\n";
    load(old);
    uinfo* g = user_pgroup_find_or_create(4);
    uinfo_sets(g, field_display, std::string(40, 'n').c_str());
    // Ids 5 to 39 make 35 groups, and with 3 and 4 there are 37. Their names alone take 770 bytes,
    // far over the limit of 200 set below, while the old file has 29.
    for (int i = 5; i < 40; i++) uinfo_sets(user_pgroup_find_or_create(i), field_display, "Group with a long name");
    uinfo_sets(g, field_pass, "clear");
    {
        // The limit lasts for this block, so the checks after it run without it.
        ktest::FileSizeLimit full(200);
        EXPECT_EQ(user_pgroups_save(), 0);
    }
    EXPECT_EQ(ktest::read_file(file), old);
    // The password is hashed for the file. After a failed save the record must still hold the
    // clear value, so that a later save can hash it.
    EXPECT_STREQ(uinfo_gets(g, field_pass), "clear") << "the group in memory is untouched";
    EXPECT_EQ(ids().size(), 37u) << "the groups in memory stay";
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(PermissionGroups, AtMostHundredGroups) {
    std::string text = "100\n";
    for (int i = 1; i <= 105; i++) text += "v:4|h:1|u:" + std::to_string(i) + "|4:G" + std::to_string(i) + "|s:1|\n";
    load(text);
    EXPECT_EQ(ids().size(), 100u);
    EXPECT_EQ(user_pgroup_find(101), nullptr) << "lines past the 100th are not read";
    EXPECT_EQ(user_pgroup_find_or_create(200), nullptr);
    EXPECT_EQ(user_permissions_lookup(100), 100);
    // A delete moves the last group into the gap, so file order is not kept: 100 now stands first,
    // at position 1. It also makes room for the new group 200, which was refused while the list
    // was full.
    ASSERT_EQ(user_pgroup_delete(1), 1);
    EXPECT_EQ(ids().front(), 100) << "the last group takes the place";
    EXPECT_EQ(user_pgroup_delete(1), 0);
    EXPECT_NE(user_pgroup_find_or_create(200), nullptr);
}

TEST_F(PermissionGroups, CopyTakesGroupFieldsAndThePermissionsField) {
    uinfo* from = uinfo_new();
    uinfo_sets(from, field_quota, "3G");
    uinfo_sets(from, field_email, "from@example.org");
    uinfo_setf(from, f_root, 1);
    uinfo_setf(from, f_banned, 1);
    uinfo_setf2(from, 4, 1); // f_disable_jabber
    uinfo_seti(from, field_permissions, 6);
    uinfo* to = uinfo_new();
    // Set here and clear in the source, to show that a copy takes over cleared flags as well as
    // set ones.
    uinfo_setf(to, f_create_chats, 1);
    EXPECT_EQ(uinfo_copy_permissions(from, to), 1);
    EXPECT_STREQ(uinfo_gets(to, field_quota), "3G");
    EXPECT_STREQ(uinfo_gets(to, field_email), "");
    EXPECT_EQ(uinfo_getf(to, f_root), 1);
    EXPECT_EQ(uinfo_getf(to, f_create_chats), 0) << "cleared as in the source";
    EXPECT_EQ(uinfo_getf(to, f_banned), 0) << "not held by groups";
    EXPECT_EQ(uinfo_getf2(to, 4), 1);
    EXPECT_EQ(uinfo_geti(to, field_permissions), 6);
    uinfo_free(from);
    uinfo_free(to);
}

TEST_F(PermissionGroups, MailAddressForInstantMessages) {
    ktest::write_file(dir.file("users.dat"), "100\n"
                                             "v:4|h:1|u:4|0:anne|4:Anne|s:1|\n"
                                             "v:4|h:1|u:5|0:b@example.net|4:B|s:1|\n");
    ASSERT_TRUE(uinfo_hash_load());
    // Setting a value by name is followed by ini_apply, here and after the later changes, before
    // the result is checked.
    ini_set_by_name("domain", "example.org");
    ini_set_by_name("smtp_user_base", "im-");
    ini_apply();
    EXPECT_STREQ(user_accepts_email_address(4), "") << "the server takes no mail";
    EXPECT_EQ(user_accepts_email_messages(4), 0);
    ini_set_by_name("smtp_listen", "true");
    ini_apply();
    EXPECT_STREQ(user_accepts_email_address(4), "im-anne@example.org");
    // This login holds an @ and cannot stand before the one of the address, so user_ and the uid
    // take its place: im- and user_5 give im-user_5.
    EXPECT_STREQ(user_accepts_email_address(5), "im-user_5@example.org");
    EXPECT_STREQ(user_accepts_email_address(6), "") << "no such user";
    ini_set_by_name("smtp_accepts_instant_messages", "false");
    ini_apply();
    EXPECT_STREQ(user_accepts_email_address(4), "");

    EXPECT_EQ(user_max_ugroups(), 100);
    EXPECT_EQ(user_change_num_ugroups(4, 0), 1);
    EXPECT_EQ(user_change_num_ugroups(0, 0), 0);
    EXPECT_EQ(user_change_num_ugroups(6, 1), 0) << "no such user";
}

} // namespace
