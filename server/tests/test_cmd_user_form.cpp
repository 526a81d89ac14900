// Reading the account form back into a user record: who may set which
// field, the login name, passwords, absent flags and birthdays.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cmd_user_form.h"
#include "lib_time.h"
#include "timer.h"
#include "user_fixture.h"

namespace {

// Changes field definitions for one test and puts them back.
class FormRead : public UserDataTest {
protected:
    // A pointer to the live definition and a copy of its contents from before the change.
    struct kept {
        uinfo_field* row;
        uinfo_field was;
    };
    std::vector<kept> rows;
    uinfo* u = nullptr;

    // The tables are 0 for text fields, 1 for numbers and 2 for flags, as the getters in the tests
    // show. The copy is taken before the row is written, so TearDown can restore it.
    void define(int table, int n, int usage, int change) {
        uinfo_field* r = user_field_row(table, n);
        rows.push_back({r, *r});
        r->usage = usage;
        r->change = change;
    }
    // A stored-looking record of uid 2 with the login name alice.
    void fresh() {
        // The old record is freed first, so a test can call this once per case; pointers into the
        // earlier record are dead afterwards.
        if (u) uinfo_free(u);
        u = uinfo_new();
        u->hid = 1;
        u->uid = 2;
        uinfo_sets(u, field_user, "alice");
        uinfo_sets(u, field_hello, "old");
    }
    void SetUp() override {
        UserDataTest::SetUp();
        reset_request();
        fresh();
    }
    void TearDown() override {
        // Restored in reverse, so a row defined twice ends with its first saved contents and not
        // with those of the first define().
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) *it->row = it->was;
        uinfo_free(u);
        reset_request();
        // The admin flag and the clock hook are global and would carry over into later tests.
        isroot = 0;
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
};

// Runs 5 change values by 2 by 2, 20 combinations, on one text field, one number and one flag. A
// refused field is skipped quietly: the call still returns 1 and the record keeps its value.
TEST_F(FormRead, WhoMaySetAFieldByItsChangeValue) {
    for (int change = 0; change <= 4; change++) {
        for (int admin = 0; admin <= 1; admin++) {
            for (int is_new = 0; is_new <= 1; is_new++) {
                rows.clear();
                define(0, field_hello, 1, change);
                define(1, field_messages_from, 1, change);
                define(2, f_local_visible, 1, change);
                fresh();
                reset_request();
                form_add("user", "alice");
                form_add("hello", "new");
                form_add("messages_from", "2");
                form_add("f_local_visible", "1");
                isroot = admin;
                EXPECT_EQ(cmd_user_parse_form_values(u, is_new), 1);
                // 0 lets anyone set the field, 1 only an administrator, 3 an administrator or
                // whoever fills in a new account; 2 and 4 let nobody. With change 3, no admin and
                // an existing account, "old" stays; the same form for a new account gives "new".
                const bool may = change == 0 || (change == 1 && admin) || (change == 3 && (admin || is_new));
                const std::string at = "change " + std::to_string(change) + " admin " + std::to_string(admin) +
                                       " new " + std::to_string(is_new);
                EXPECT_STREQ(uinfo_gets(u, field_hello), may ? "new" : "old") << at;
                EXPECT_EQ(uinfo_geti(u, field_messages_from), may ? 2 : 0) << at;
                EXPECT_EQ(uinfo_getf(u, f_local_visible), may ? 1 : 0) << at;
                // Put back on every pass, so that the next define() saves the true original and
                // not this pass's change.
                for (auto it = rows.rbegin(); it != rows.rend(); ++it) *it->row = it->was;
            }
        }
    }
    // The rows are already restored, so TearDown has nothing left to do for them.
    rows.clear();
}

TEST_F(FormRead, LoginNameAndPassword) {
    // An existing account keeps its name whatever the form says, and an empty password box keeps the password.
    form_add("user", "Mallory");
    form_add("pass", "");
    uinfo_sets(u, field_pass, "kept");
    cmd_user_parse_form_values(u, 0);
    EXPECT_STREQ(uinfo_gets(u, field_user), "alice");
    EXPECT_STREQ(uinfo_gets(u, field_pass), "kept");
    EXPECT_EQ(u->pass_changed, 0);
    // A new account takes the login name, lower case; a typed password is marked for hashing.
    form_add("pass", "tinfrog");
    // Same request as before: "Mallory" is still in the form, and the later pass entry counts
    // instead of the empty one.
    cmd_user_parse_form_values(u, 1);
    EXPECT_STREQ(uinfo_gets(u, field_user), "mallory");
    // Reading the form stores the password as typed; pass_changed is what marks it as not hashed
    // yet.
    EXPECT_STREQ(uinfo_gets(u, field_pass), "tinfrog");
    EXPECT_EQ(u->pass_changed, 1);
}

// With is_must_exist in the form, a field is read only if its is_ partner is there too. Both
// fields may be set by anyone here, so hello stays "old" purely because is_hello is missing, while
// is_city lets Leeds through.
TEST_F(FormRead, MustExistModeReadsOnlyGuardedFields) {
    define(0, field_hello, 1, 0);
    define(0, field_city, 1, 0);
    form_add("is_must_exist", "1");
    form_add("hello", "new");
    form_add("city", "Leeds");
    form_add("is_city", "1");
    cmd_user_parse_form_values(u, 0);
    EXPECT_STREQ(uinfo_gets(u, field_hello), "old");
    EXPECT_STREQ(uinfo_gets(u, field_city), "Leeds");
}

TEST_F(FormRead, AbsentFlagsByClient) {
    define(2, f_can_modify_account, 1, 0); // 15: older clients cleared it when absent
    define(2, f_local_visible, 1, 0);      // 16: older clients left it
    struct row {
        int client;
        const char* version;
        // What the two flags should hold after the read. Both start at 1, so a 0 means the missing
        // form value cleared the flag.
        int modify, visible;
    } cases[] = {
        {0, "", 0, 0},     // a browser sends nothing for an unticked box
        {1, "2.5a", 1, 1}, // a newer client leaves what it did not send
        {1, "0.5c", 0, 1},
    };
    for (const row& t : cases) {
        fresh();
        uinfo_setf(u, f_can_modify_account, 1);
        uinfo_setf(u, f_local_visible, 1);
        reset_request();
        is_halvex_client = t.client;
        // The version matters only for the desktop client; for a browser it stays 0.
        halvex_client_version = t.client ? lib_version_to_int(t.version) : 0;
        cmd_user_parse_form_values(u, 0);
        EXPECT_EQ(uinfo_getf(u, f_can_modify_account), t.modify) << t.version;
        EXPECT_EQ(uinfo_getf(u, f_local_visible), t.visible) << t.version;
    }
}

int64_t june_2003() { return 1054468800; } // 2003-06-01 12:00 UTC

TEST_F(FormRead, Birthdays) {
    // Two-digit years are read against today's date, so the clock is fixed to keep the results the
    // same on any day.
    time_set_system_clock_hook(june_2003);
    define(1, field_birthday, 1, 0);
    // With the clock in 2003, "03" is 2003 but "04" would lie ahead and becomes 1904. In b_year,
    // 2010 comes out as 2003 and 1500 as 1800, while the single text field turns 2/21/2010 into
    // 2002. A month may be a number or a name such as Mar.
    struct row {
        const char* b_year;
        const char* b_month;
        const char* birthday;
        int year, month, day; // 0 0 0: cleared
    } cases[] = {
        {"76", "2", "", 1976, 2, 21},   {"03", "2", "", 2003, 2, 21},  {"04", "2", "", 1904, 2, 21},
        {"150", "2", "", 2003, 2, 21},  {"1500", "2", "", 1800, 2, 21}, {"2010", "2", "", 2003, 2, 21},
        {"1976", "Mar", "", 1976, 3, 21}, {"", "", "2/21/2010", 2002, 2, 21}, {"", "", "", 0, 0, 0},
    };
    for (const row& t : cases) {
        fresh();
        // A value other than 0 to start with, so that the cleared case shows a real write.
        uinfo_seti(u, field_birthday, 12345);
        reset_request();
        form_add("b_year", t.b_year);
        form_add("b_month", t.b_month);
        // The day is sent in every case, also the last one, where a day without month and year
        // still clears the birthday.
        form_add("b_day", "21");
        form_add("birthday", t.birthday);
        cmd_user_parse_form_values(u, 0);
        const int v = uinfo_geti(u, field_birthday);
        if (!t.year) {
            EXPECT_EQ(v, 0) << t.birthday;
            continue;
        }
        mydate d{};
        lib_int_to_mydate(&d, v);
        EXPECT_EQ(d.year, t.year) << t.b_year << " " << t.birthday;
        EXPECT_EQ(d.month, t.month) << t.b_month;
        EXPECT_EQ(d.day, t.day);
    }
}

} // namespace
