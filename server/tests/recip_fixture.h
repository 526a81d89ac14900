// Local users alice (1), bob (2), carol (3) and dash-user (4) of host 1 on
// domain example.org; alice is the sender of the current request.
#pragma once

#include "cgilib.h"
#include "cmd.h"
#include "user_fixture.h"
#include "zmalloc.h"

#include <string>
#include <utility>
#include <vector>

class RecipTest : public UserDataTest {
protected:
    qmalloc_pool* pool = nullptr;
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "example.org");
        ini_apply();
        save_test_user(1, "alice", "Alice");
        save_test_user(2, "bob", "Bob B");
        save_test_user(3, "carol", "Carol");
        save_test_user(4, "dash-user", "Dash");
        ASSERT_EQ(uinfo_hash_load(), 1);
        pool = qmalloc_new(4096);
        cur_hid = 1;
        cur_uid = 1;
    }
    void TearDown() override {
        form_clear();
        qfreeall(pool);
        cur_hid = cur_uid = 0;
        UserDataTest::TearDown();
    }
    static void fill(const std::vector<std::pair<std::string, std::string>>& form) {
        form_clear();
        for (const auto& [n, v] : form) form_add(n.c_str(), v.c_str());
    }
};
