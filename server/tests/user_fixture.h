// A data root of its own for tests of the user store: settings pointing at
// it, logging off, fresh variables, host 1; afterwards the tables are freed
// and the settings and variables are as they were.
#pragma once

#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "uinfo.h"
#include "user.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport.h"

// Saves user uid of host 1 with these fields; an empty text leaves its field unset.
inline void save_test_user(int uid, const char* name, const char* display, const char* email = "") {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    if (*display) uinfo_sets(u, field_display, display);
    if (*email) uinfo_sets(u, field_email, email);
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
}

class UserDataTest : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        vars_defaults();
        set_host_id(1);
    }
    void TearDown() override {
        users_file_close();
        uinfo_hash_free();
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
};
