// The group store opened in the test process: users, one group and posting.
#pragma once

#include "dfile.h"
#include "dir.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "lib_file.h"
#include "member.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_fixture.h"
#include "vars.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace itemtest {

constexpr int GID = 7;
constexpr int ADMIN = 1, ALICE = 2, BOB = 3;
inline int64_t fixed_now() { return 1700000000; }

// SetUp stores three users and stops the clock but adds no group, so a test calls make_group
// before it posts. The helpers then work on GID, unless post or rec is given another group.
class ItemPostTest : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "example.org");
        ini_apply();
        // Time stands at 1700000000 until TearDown takes the hook out, so posts of one test cannot
        // differ by age.
        time_set_system_clock_hook(fixed_now);
        expire_clearbytes(); // storage totals and limits of earlier tests
        expire_ini_reloaded();
        save_test_user(ADMIN, "admin", "Admin", "admin@example.org");
        save_test_user(ALICE, "alice", "Alice", "alice@example.org");
        save_test_user(BOB, "bob", "Bob", "bob@example.org");
        // The user index is emptied and loaded again only after the three saves, so that it is
        // read with them in place; the lookups below need it loaded.
        uinfo_hash_free();
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid : {ALICE, BOB}) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        vars[VAR_FIRST_ADMIN_UID] = ADMIN;
        item_ini_loaded();
    }
    // Undoes the item state first and leaves the base class for last, the reverse of SetUp.
    void TearDown() override {
        item_close();
        idx_close();
        idx_cache_free_all();
        member_cache_free();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // A failed ASSERT leaves only this helper: the calling test runs on without its group.
    static void make_group(int gid, bool moderated, bool discussion = true) {
        gdat g{};
        g.hid = 1;
        g.gid = gid;
        gdat_set_flag(&g, GF_GROUP, discussion);
        gdat_set_flag(&g, GF_MODERATED, moderated);
        nsprintf(g.title, sizeof g.title - 1, " group %d", gid);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    static void set_ini(const char* name, const char* value) {
        ini_set_by_name(name, value);
        ini_apply();
        item_ini_loaded();
    }
    // from_hid is 1 to match the hid that make_group gives its groups.
    static item_parameters params(int uid, int reply = 0) {
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = 1;
        p.from_uid = uid;
        p.reply = reply;
        p.add_footer = 1;
        p.is_discussion = 1;
        p.log_post = 1;
        p.moderate = 1;
        return p;
    }
    // Posts text as uid; the article number, or -1 with the refusal in err.
    static int post(const std::string& text, const item_parameters& p, std::string* err = nullptr, int gid = GID) {
        // The number is taken before the text is stored under it, and a refusal gives it back. The
        // reason is copied first, so group_unadditem cannot change it.
        int num = group_additem(gid);
        int retry = 0;
        if (item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry)) return num;
        if (err) *err = item_err();
        group_unadditem(gid);
        return -1;
    }
    // post_by(2) sends "From: u2", a subject, the empty line that ends the headers, then the body.
    // A refusal shows only as -1.
    static int post_by(int uid, const std::string& body = "body\n", int reply = 0) {
        return post("From: u" + std::to_string(uid) + "\nSubject: s\n\n" + body, params(uid, reply));
    }
    static idx rec(int num, int gid = GID) {
        idx bf{};
        // EXPECT, since ASSERT cannot stand in a function that returns a value; after a failure
        // the caller gets what bf holds, zeros at the start.
        EXPECT_NE(idx_read_item2(gid, num, &bf), nullptr) << num;
        return bf;
    }
    static std::string text_of(int num) {
        char bf[200000];
        int n = item_get(GID, num, bf, sizeof bf - 1);
        // A failed read and an empty article both give "".
        return n < 0 ? "" : std::string(bf);
    }
    static int first_waiting() { return group_first_not_accepted(1, GID); }
    static void make_moderator(int uid, const char* email) {
        ASSERT_EQ(member_local(GID, 1, uid, "mod", email, 1, 0, 0, 0, 1, 0, 1, 0, 1), 1);
    }
};

} // namespace itemtest
