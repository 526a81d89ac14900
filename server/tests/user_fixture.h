// A data root of its own for tests of the user store: settings pointing at
// it, logging off, fresh variables, host 1; afterwards the tables are freed
// and the settings and variables are as they were.
#pragma once

#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "user.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport.h"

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
