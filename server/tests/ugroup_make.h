// User groups for tests, stored through the store itself: a group record
// with its member list, the member flag values by name, and a data folder
// with four users and the store's index built.
#pragma once

#include "dfile.h"
#include "dir.h"
#include "ini.h"
#include "vars.h"
#include "ugroup.h"
#include "user_fixture.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace ugtest {

constexpr int RECEIVE = 1 << UMEMBER_RECEIVE;
constexpr int SEE = 1 << UMEMBER_CAN_SEE;
constexpr int FIND = 1 << UMEMBER_CAN_FIND;
constexpr int SEND = 1 << UMEMBER_CAN_SEND_TO;
constexpr int NESTED = 1 << UMEMBER_NESTED_GROUP;
constexpr int PUBLIC = 1 << UGROUP_PUBLIC;
constexpr int FINDABLE = 1 << UGROUP_NON_MEMBERS_CAN_FIND;

struct member {
    int hid, uid, flags;
    std::string name;
};

// Stores local group ugid and, when members are given, its member list; true when both were written.
inline bool make_group(int ugid, const char* name, int flags, int creator, const std::vector<member>& members = {}) {
    ugroup g = *ugroup_create_temp(name, 0);
    g.ugid = ugid;
    g.flags = flags;
    g.creator = creator;
    if (!ugroup_add(&g)) return false;
    if (members.empty()) return true;
    umember* head = nullptr;
    umember** at = &head;
    for (const member& m : members) {
        *at = umember_create(m.hid, m.uid, m.name.c_str(), m.flags);
        at = &(*at)->next;
    }
    int ok = umembers_save(ugid, head);
    umember_list_free(head);
    return ok == 1;
}

// Stores group ugid with its members in data folder dir (the folder of a
// server about to start) and puts the settings back; true when both were written.
inline bool make_group_in(const std::string& dir, int ugid, const char* name, int flags, int creator,
                          const std::vector<member>& members) {
    mkdir((dir + "/work").c_str(), 0700);
    ini_set_by_name("path", dir.c_str());
    ini_apply();
    // The folder's persistent variables start from their defaults: a group's
    // save writes them all, and an earlier test's highest user id, written
    // there, made the server number its first users after it.
    vars_defaults();
    set_host_id(1);
    ugroup_init();
    const bool made = make_group(ugid, name, flags, creator, members);
    ugroup_free();
    ini_reset_defaults();
    ini_apply();
    vars_defaults();
    return made;
}

} // namespace ugtest

// admin (1, the administrator), alice (2), bob (3), carol (4) of host 1,
// each with a folder for his own list of user groups.
class UgroupUsersTest : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        save_test_user(1, "admin", "Admin");
        save_test_user(2, "alice", "Alice");
        save_test_user(3, "bob", "Bob");
        save_test_user(4, "carol", "Carol");
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid : {2, 3, 4}) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        char bf[5000];
        for (int uid : {1, 2, 3, 4}) lib_mkdir(file_user_dir_file(uid, "ugroups.dat", bf));
        ugroup_init();
    }
    void TearDown() override {
        ugroup_free();
        UserDataTest::TearDown();
    }
};
