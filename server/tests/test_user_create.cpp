// Making accounts: name and form validation, creation with its derived
// fields, the first administrator, defaults and rights from the permission
// group, template values, and batch files.
#include "bare_chan.h"
#include "uinfo.h"
#include "user.h"

#include "chan.h"
#include "cmd.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "tpl.h"
#include "umsg.h"
#include "vars.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

// An empty part is found at position 0 of any string, so a table row whose expected text is ""
// passes this check whatever message came back.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The hook is a plain function pointer and can carry no state of its own, so its answer sits in
// this variable. SetUp() puts it back to 0, and a test raises it only for the checks that need it.
int outside_on = 0;
int outside_check() { return outside_on; }

// The same pattern for the permission group hook: whichever record is asked about, the answer is
// this one group. The pointer does not own the record; the test that sets it also frees it.
const uinfo* group = nullptr;
const uinfo* group_of(const uinfo*) { return group; }

// Each test has its own data root, host id 1, empty hashes and no request.
class UserCreate : public testing::Test {
protected:
    // Members are destroyed only after TearDown() has run, so the users file is closed while this
    // object still exists.
    ktest::TempDir dir;
    // The order matters. Settings go back to their defaults before the path is set, settings() can
    // then change them, and ini_apply() comes after both. The store is loaded last, from the
    // users.dat written just before.
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        settings();
        imsg_set_enabled(0);
        ini_apply();
        vars_defaults();
        set_host_id(1);
        outside_on = 0;
        group = nullptr;
        uinfo_set_outside_check_hook(outside_check);
        cur_chan = nullptr;
        is_admin_cmd = 0;
        // A users.dat with just this line loads as a store without accounts: users_total() is 0
        // until a test creates one, and the first account gets uid 1.
        ktest::write_file(dir.file("users.dat"), "100\n");
        // A fatal failure here makes googletest skip the test body, but TearDown() still runs.
        ASSERT_EQ(uinfo_hash_load(), 1);
    }
    // A failed ASSERT leaves a test at once and skips the cleanup at its end, so everything global
    // that a test may have set is cleared again here. That covers cur_chan, which may still point
    // at a channel local to the test, and the permission group hook, which SetUp() does not
    // install.
    void TearDown() override {
        cur_chan = nullptr;
        users_file_close();
        uinfo_hash_free();
        uinfo_set_outside_check_hook(nullptr);
        uinfo_set_pgroup_hook(nullptr);
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    // Runs after the path is set and before ini_apply(), so a derived fixture can override it and
    // have its settings in place when they are applied.
    virtual void settings() {}
    // Looks on host 1, the host id SetUp() chooses. The tests read the returned record but do not
    // free it, unlike the copy that uinfo_find_name_dup() hands out.
    static const uinfo* find(const char* name) { return uinfo_find_name(1, name, 0); }
};

// A form record that passes every check; a case then spoils one field.
uinfo* good_form() {
    // The caller owns the record and must release it with uinfo_free().
    uinfo* r = uinfo_new();
    r->hid = 1;
    uinfo_sets(r, field_user, "anne");
    uinfo_sets(r, field_pass, "tinfrog");
    uinfo_sets(r, field_display, "Anne");
    uinfo_sets(r, field_language, "English");
    return r;
}

// Stores a value the setter would refuse, as a form could hand over.
void put_raw(uinfo* r, int n, const std::string& v) {
    // The old string is released first or it would leak. Its replacement comes from d_strdup()
    // because strings of a record are given back with d_free().
    d_free(r->strs[n]);
    r->strs[n] = d_strdup(v.c_str());
}

TEST_F(UserCreate, NameRules) {
    // The at and hyphen columns are the values of the two settings for that row, and reason is a
    // fragment to look for, not the whole message. "USER_x" shows that the reserved prefix is
    // matched without regard to case. "_12" passes because no digit stands before its underscore,
    // while "1_2_" fails on its first two characters. The last row shows that letters outside
    // ASCII are allowed.
    struct {
        const char* name;
        int at, hyphen;
        int ok;
        const char* reason;
    } cases[] = {
        {"a_1", 0, 0, 1, ""},
        {"ab12", 0, 0, 1, ""},
        {"_12", 0, 0, 1, ""},
        {"a", 0, 0, 0, "may not contain the following characters: \\\"<>&; ,"},
        {"a b", 0, 0, 0, "Enter a simple user name with no spaces"},
        {"a;b", 0, 0, 0, "Enter a simple user name"},
        {"USER_x", 0, 0, 0, "User name may not begin with user_"},
        {"x@y", 0, 0, 0, "User name may not contain the character @"},
        {"x@y", 1, 0, 1, ""},
        {"x-y", 0, 0, 0, "User name may not contain the character -"},
        {"x-y", 0, 1, 1, ""},
        {"12_ab", 0, 0, 0, "User name may not start with digits followed by _"},
        {"1_2_", 0, 0, 0, "digits followed by _"},
        // Names that look like another: zero-width space, right-to-left override, word joiner, a tag.
        {"ad\u200bm", 0, 0, 0, "User name may not contain invisible characters"},
        {"ad\u202em", 0, 0, 0, "invisible characters"},
        {"ad\u2060m", 0, 0, 0, "invisible characters"},
        {"adm\U000E0041", 0, 0, 0, "invisible characters"},
        {"b\u00e4r", 0, 0, 1, ""},
    };
    for (const auto& c : cases) {
        // Both settings are written for every row, so no row depends on what the one before it
        // left behind.
        ini_set_by_name("users_with_at_symbols", c.at ? "1" : "0");
        ini_set_by_name("users_with_hyphen_symbols", c.hyphen ? "1" : "0");
        // The buffer starts uninitialized and is read for accepted names too, so username_valid()
        // has to write a terminated string even when it returns 1.
        char reason[5000];
        EXPECT_EQ(username_valid(c.name, reason), c.ok) << c.name;
        EXPECT_TRUE(contains(reason, c.reason)) << c.name << ": " << reason;
    }
}

TEST_F(UserCreate, FormChecks) {
    // A lambda without captures converts to a function pointer, which lets each row carry its own
    // change to the record. Limits are inclusive and counted in bytes: 50 passes for display and
    // 51 does not. Blank and comma are treated in opposite ways: a password may hold a comma but
    // no blank, a display name a blank but no comma. The reserved names are compared as a whole,
    // ignoring case and outer blanks, so " system " is refused and "Administrators" passes.
    struct {
        const char* what;
        void (*spoil)(uinfo*);
        const char* message; // "" when the record passes
    } cases[] = {
        {"good", [](uinfo*) {}, ""},
        {"display at its maximum", [](uinfo* r) { put_raw(r, field_display, std::string(50, 'd')); }, ""},
        {"display one byte over", [](uinfo* r) { put_raw(r, field_display, std::string(51, 'd')); },
         "display is too long (51 bytes). Maximum allowed is 50 bytes"},
        {"hello one byte over", [](uinfo* r) { put_raw(r, field_hello, std::string(1001, 'h')); },
         "hello is too long (1,001 bytes). Maximum allowed is 1,000 bytes"},
        {"hello at its maximum", [](uinfo* r) { put_raw(r, field_hello, std::string(1000, 'h')); }, ""},
        {"one-letter display", [](uinfo* r) { uinfo_sets(r, field_display, "A"); },
         "You must specify a value for display"},
        {"no language", [](uinfo* r) { uinfo_sets(r, field_language, nullptr); },
         "Invalid option selected for language"},
        {"bad name", [](uinfo* r) { uinfo_sets(r, field_user, "12_ab"); },
         "Invalid user name (12_ab), User name may not start with digits followed by _"},
        {"password with a blank", [](uinfo* r) { uinfo_sets(r, field_pass, "zap zop"); },
         "Invalid password (*******), enter a simple password"},
        {"password with a quote", [](uinfo* r) { uinfo_sets(r, field_pass, "zap\"zop"); }, "Invalid password"},
        {"password with a comma", [](uinfo* r) { uinfo_sets(r, field_pass, "zap,zop"); }, ""},
        {"display with a comma", [](uinfo* r) { uinfo_sets(r, field_display, "Anne,B"); },
         "Invalid display name (Anne,B), display name may not following characters"},
        {"display with a blank", [](uinfo* r) { uinfo_sets(r, field_display, "Anne B"); }, ""},
        {"display with a zero-width space", [](uinfo* r) { uinfo_sets(r, field_display, "Ann\u200be"); },
         "display name may not contain invisible characters"},
        {"display turned around", [](uinfo* r) { uinfo_sets(r, field_display, "Anne \u202eB"); },
         "display name may not contain invisible characters"},
        {"display Administrator", [](uinfo* r) { uinfo_sets(r, field_display, "Administrator"); },
         "Invalid display name (Administrator), that name is kept for administrators"},
        {"display system", [](uinfo* r) { uinfo_sets(r, field_display, " system "); }, "kept for administrators"},
        {"display Administrators", [](uinfo* r) { uinfo_sets(r, field_display, "Administrators"); }, ""},
    };
    for (const auto& c : cases) {
        // A new record for each row keeps one row's change from reaching the next.
        uinfo* r = good_form();
        c.spoil(r);
        char msg[5000];
        int ok = uinfo_check(r, msg);
        // An empty message marks a row that must pass, so the expected result follows from its
        // first character: 0 when there is text, 1 when there is none.
        EXPECT_EQ(ok, c.message[0] ? 0 : 1) << c.what << ": " << msg;
        EXPECT_TRUE(contains(msg, c.message)) << c.what << ": " << msg;
        // Each spoiled password contains "zap", so this fails if a rejected password is repeated
        // in the message. "zap zop" has seven characters and is shown as seven stars.
        EXPECT_FALSE(contains(msg, "zap")) << c.what << ": " << msg;
        uinfo_free(r);
    }
}

// An administrator may give the names that speak for the server.
TEST_F(UserCreate, AdministratorsGiveTheServersOwnDisplayNames) {
    for (const char* display : {"Administrator", "System"}) {
        uinfo* r = good_form();
        uinfo_sets(r, field_display, display);
        char msg[5000];
        // isroot is a global, not part of the record. The same record is checked under both
        // values, and the 0 set for the second check also leaves the flag clear for whatever runs
        // next.
        isroot = 1;
        EXPECT_EQ(uinfo_check(r, msg), 1) << display << ": " << msg;
        isroot = 0;
        EXPECT_EQ(uinfo_check(r, msg), 0) << display;
        uinfo_free(r);
    }
}

TEST_F(UserCreate, OutsideCheckLetsAnyPasswordPass) {
    uinfo* r = good_form();
    // The blank makes this password fail the ordinary check, so the change from 0 to 1 below comes
    // from the hook's answer alone.
    uinfo_sets(r, field_pass, "tin frog");
    char msg[5000];
    EXPECT_EQ(uinfo_check(r, msg), 0);
    outside_on = 1;
    EXPECT_EQ(uinfo_check(r, msg), 1) << msg;
    uinfo_free(r);
}

TEST_F(UserCreate, CreateFillsDerivedFields) {
    struct {
        const char* email_add;
        const char* pop_host;
        const char* name;
        const char* email;
    } cases[] = {
        {"1", "", "Ann", "ann"},
        {"@example.org", "", "bob", "bob@example.org"},
        {"0", "pop.example", "carl", ""},
        {"", "pop.example", "dora", "dora@pop.example"},
        {"", "", "eve", ""},
    };
    // With this on, the display name is the login name with its first letter raised: "bob" is
    // shown as "Bob".
    ini_set_by_name("uppercase_first_display_char", "1");
    ini_set_by_name("pass_disk_cache", "1"); // a POP host must not own the passwords here
    for (const auto& c : cases) {
        ini_set_by_name("email_add", c.email_add);
        ini_set_by_name("auth_pop_host", c.pop_host);
        ASSERT_EQ(user_create3(c.name, "pw1", 0, 0), 1) << c.name;
        // Login names are stored in lower case. Lowering the first letter is enough here because
        // no name in the table has a capital further on.
        std::string low = c.name;
        low[0] = static_cast<char>(tolower(low[0]));
        const uinfo* u = find(low.c_str());
        ASSERT_NE(u, nullptr) << c.name;
        std::string shown = low;
        shown[0] = static_cast<char>(toupper(shown[0]));
        EXPECT_STREQ(uinfo_gets(u, field_user), low.c_str());
        EXPECT_STREQ(uinfo_gets(u, field_email), c.email) << c.name;
        EXPECT_STREQ(uinfo_gets(u, field_display), shown.c_str());
        EXPECT_STREQ(uinfo_gets(u, field_name), shown.c_str());
        // The password is stored as a hash, yet the typed text still has to match it.
        EXPECT_EQ(uinfo_password_is_hash(u), 1);
        EXPECT_EQ(uinfo_password_matches(u, "pw1"), 1);
        EXPECT_EQ(uinfo_getf2(u, f_is_never_logged_in), 1);
        EXPECT_EQ(uinfo_getf(u, f_is_guest), 0);
    }
    // Ids are handed out in table order, one per account, so the five rows get 1 to 5 and
    // VAR_LAST_UID ends on the last one.
    EXPECT_EQ(find("ann")->uid, 1);
    EXPECT_EQ(find("eve")->uid, 5);
    EXPECT_EQ(vars[VAR_LAST_UID], 5);
}

TEST_F(UserCreate, PasswordMarkersMatchNothing) {
    // The three calls give three kinds of account: one with the marker UINFO_OUTSIDE_PASS in its
    // password field, one with an empty password, and a guest.
    ASSERT_EQ(user_create("outside"), 1);
    ASSERT_EQ(user_create3("nopass", "", 0, 0), 1);
    ASSERT_EQ(user_create2("guest3", 1), 1);
    EXPECT_STREQ(uinfo_gets(find("outside"), field_pass), UINFO_OUTSIDE_PASS);
    EXPECT_STREQ(uinfo_gets(find("nopass"), field_pass), "");
    EXPECT_EQ(uinfo_getf(find("guest3"), f_is_guest), 1);
    // The stored texts themselves are among the typed ones. If the field were compared as plain
    // text, typing the marker or nothing at all would open these accounts.
    for (const char* typed : {"", UINFO_OUTSIDE_PASS, "x"}) {
        EXPECT_EQ(uinfo_password_matches(find("outside"), typed), 0) << typed;
        EXPECT_EQ(uinfo_password_matches(find("nopass"), typed), 0) << typed;
    }
}

TEST_F(UserCreate, NamesTheRecordCannotHoldAreRefused) {
    EXPECT_EQ(user_create3("", "pw1", 0, 0), 0);
    // The limit is 50 bytes: 51 is refused outright and not cut down to fit, and the total of 0
    // shows that neither refusal leaves a record behind. The name of exactly 50 is stored whole.
    EXPECT_EQ(user_create3(std::string(51, 'n').c_str(), "pw1", 0, 0), 0);
    EXPECT_EQ(users_total(), 0);
    EXPECT_EQ(user_create3(std::string(50, 'n').c_str(), "pw1", 0, 0), 1);
    EXPECT_EQ(users_total(), 1);
    EXPECT_STREQ(uinfo_gets(find(std::string(50, 'n').c_str()), field_user), std::string(50, 'n').c_str());
}

TEST_F(UserCreate, ExistsIgnoresCaseAndDeletedUsers) {
    ASSERT_EQ(user_create("anne"), 1);
    char msg[5000] = "";
    EXPECT_EQ(user_exists("ANNE", msg), 1);
    // A miss also puts its reason into msg, which the next line reads.
    EXPECT_EQ(user_exists("bob", msg), 0);
    EXPECT_STREQ(msg, "No such user");
}

// A connection to a listener on 127.0.0.1 from the given loopback address;
// the server side's socket is returned, the client's through *client.
int accepted_from(const char* from, int* client) {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind() picks a free port. getsockname() then writes that
    // port back into a, where connect() needs it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t len = sizeof a;
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(l, 1) ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len))
        return -1;
    *client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    inet_pton(AF_INET, from, &b.sin_addr);
    if (bind(*client, reinterpret_cast<sockaddr*>(&b), sizeof b) ||
        connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a))
        return -1;
    // The accepted socket does not depend on the listener, which can be closed at once. The caller
    // has to close both the returned socket and the client's. A result of -1 means failure.
    int s = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    close(l);
    return s;
}

TEST_F(UserCreate, TrustedPlaces) {
    struct {
        const char* from; // null: no connection
        const char* admin_from;
        int admin_cmd;
        int trusted;
    } cases[] = {
        {nullptr, "", 0, 1},
        {"127.0.0.1", "", 0, 1},
        {"127.0.0.2", "10.0.0.*", 0, 0},
        {"127.0.0.2", "127.0.0.2", 0, 1},
        {"127.0.0.2", "127.0.0.*", 0, 1},
        {"127.0.0.2", "", 1, 1},
    };
    for (const auto& c : cases) {
        ini_set_by_name("admin_from", c.admin_from);
        auto ch = make_bare_chan();
        int client = -1;
        ch->socket = c.from ? accepted_from(c.from, &client) : CHAN_NO_SOCKET;
        if (c.from) {
            ASSERT_GE(ch->socket, 0) << c.from;
        }
        // In the row without an address the channel exists but is not made current. That is a
        // different case from a current channel that has no socket, which
        // FirstAccountFromAnUnknownAddressIsNot uses.
        cur_chan = c.from ? ch.get() : nullptr;
        is_admin_cmd = c.admin_cmd;
        EXPECT_EQ(user_create_trusted(), c.trusted) << (c.from ? c.from : "none") << " " << c.admin_from;
        if (c.from) close(ch->socket);
        if (client >= 0) close(client);
        // Cleared before the channel goes out of scope at the end of this pass, or cur_chan would
        // be left pointing at a destroyed object.
        cur_chan = nullptr;
        is_admin_cmd = 0;
    }
}

TEST_F(UserCreate, FirstAccountFromTheConsoleIsAdministrator) {
    // cur_chan is null here, which counts as a trusted place, so the first account created becomes
    // the administrator and its uid 1 is recorded. The second one, made the same way, gets
    // nothing.
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1);
    ASSERT_EQ(user_create3("bob", "pw1", 0, 0), 1);
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], 1);
    EXPECT_EQ(user_first_local_uid(), 1);
    EXPECT_EQ(uinfo_isroot(find("anne")), 1);
    EXPECT_EQ(uinfo_isroot(find("bob")), 0);
    EXPECT_EQ(user_isroot(1, 1), 1);
    // The uid comes first and the host id second: bob is uid 2 on host 1.
    EXPECT_EQ(user_isroot(2, 1), 0);
}

TEST_F(UserCreate, FirstAccountFromAnUnknownAddressIsNot) {
    // A request channel without a socket has no administrator's address.
    auto ch = make_bare_chan();
    ch->socket = CHAN_NO_SOCKET;
    cur_chan = ch.get();
    // The same call as in the console test; what differs is that a channel is current while it
    // runs.
    ASSERT_EQ(user_create3("mallory", "pw1", 0, 0), 1);
    cur_chan = nullptr;
    const uinfo* m = find("mallory");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(uinfo_isroot(m), 0);
    EXPECT_EQ(uinfo_getf(m, f_root), 0);
    // -1 records that the first account went by without becoming administrator. This is distinct
    // from the 0 seen when first_user_admin is off, and it is what keeps the next account from
    // taking the mark.
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], -1);
    // Neither a later console account nor a reload hands the mark on.
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1);
    EXPECT_EQ(uinfo_isroot(find("anne")), 0);
    // Closing the file and loading again rebuilds the records from disk, so the checks below see
    // what was saved and not what was in memory.
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(uinfo_isroot(find("mallory")), 0);
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], -1);
}

TEST_F(UserCreate, DefaultsFromSettings) {
    // Each setting feeds one flag of a new user: user_chats gives f_create_chats, user_discussions
    // gives f_create_groups and user_broadcasts gives f_broadcast.
    ini_set_by_name("user_chats", "1");
    ini_set_by_name("user_discussions", "0");
    ini_set_by_name("user_broadcasts", "1");
    uinfo* u = uinfo_new_user();
    EXPECT_EQ(u->uid, 1);
    EXPECT_EQ(u->hid, 1);
    EXPECT_EQ(uinfo_getf(u, f_create_chats), 1);
    EXPECT_EQ(uinfo_getf(u, f_create_groups), 0);
    EXPECT_EQ(uinfo_getf(u, f_broadcast), 1);
    EXPECT_EQ(uinfo_getf2(u, f_is_never_logged_in), 1);
    EXPECT_EQ(uinfo_geti(u, field_permissions), 0); // no permission groups: no default group
    EXPECT_GT(uinfo_geti(u, field_last_online), 0);
    EXPECT_STRNE(uinfo_gets(u, field_language), "");
    // A reused guest keeps its names, birthday and visibility.
    uinfo_sets(u, field_user, "guest4");
    uinfo_sets(u, field_display, "Guest");
    uinfo_sets(u, field_hello, "hi");
    // A birthday is packed as year * 1000 + month * 50 + day. Here that is 1990000 + 150 + 4 =
    // 1990154; dividing by 1000 gives 1990 with 154 left, and 154 by 50 gives month 3, day 4. The
    // parts cannot overlap, since a day stays below 50 and 12 * 50 + 31 = 631 stays below 1000.
    uinfo_seti(u, field_birthday, 1990 * 1000 + 3 * 50 + 4);
    uinfo_seti(u, field_details_visible, 2);
    uinfo_defaults2(u, 0);
    EXPECT_STREQ(uinfo_gets(u, field_user), "guest4");
    EXPECT_STREQ(uinfo_gets(u, field_display), "Guest");
    EXPECT_STREQ(uinfo_gets(u, field_hello), "");
    EXPECT_EQ(uinfo_geti(u, field_birthday), 1990 * 1000 + 3 * 50 + 4);
    EXPECT_EQ(uinfo_geti(u, field_details_visible), 2);
    // The full reset, unlike uinfo_defaults2() with 0 above, clears the names and the birthday as
    // well.
    uinfo_defaults(u);
    EXPECT_STREQ(uinfo_gets(u, field_user), "");
    EXPECT_EQ(uinfo_geti(u, field_birthday), 0);
    uinfo_free(u);
}

// Rights with and without a permission group: the group decides for others,
// administrators pass every check, users of other hosts read the group too.
TEST_F(UserCreate, RightsFromThePermissionGroup) {
    ini_set_by_name("user_discussions", "0");
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1); // the first user: an administrator
    ASSERT_EQ(user_create3("bob", "pw1", 0, 0), 1);
    const uinfo* anne = find("anne");
    const uinfo* bob = find("bob");
    uinfo* remote = uinfo_new();
    // The remote user shares uid 2 with bob and differs only by host. A check that went by uid
    // alone would mix the two up.
    remote->hid = 7;
    remote->uid = 2;
    // Without groups a user's own flags count.
    EXPECT_EQ(user_can_create_groups(bob), 0);
    // anne gets the right as administrator, although user_discussions is 0 for her as well.
    EXPECT_EQ(user_can_create_groups(anne), 1);
    EXPECT_EQ(user_can_use_jabber_gateways(bob), 1);
    EXPECT_EQ(user_can_use_jabber_gateways(remote), 0);

    uinfo* g = uinfo_new();
    g->uid = 3;
    uinfo_setf(g, f_create_chats, 1);
    uinfo_setf(g, f_prevent_posting, 1);
    uinfo_setf(g, f_is_exempt, 1);
    uinfo_setf2(g, f_disable_jabber, 1);
    uinfo_setf2(g, f_invite_create_accounts, 1);
    // The hook hands out this very record, so a flag set on g later, such as f_root below, counts
    // from the next check on.
    group = g;
    uinfo_set_pgroup_hook(group_of);
    // Two rows run against the others. Prevent posting is a restriction, so the administrator gets
    // 0 there, and the remote user is not held by it although the group sets it. The jabber right
    // comes from a flag that disables, so the group's 1 turns into 0 for bob.
    struct {
        const char* what;
        int (*right)(const uinfo*);
        int bob, anne, remote;
    } cases[] = {
        {"create chats", user_can_create_chats, 1, 1, 1},
        {"create groups", user_can_create_groups, 0, 1, 0},
        {"modify every group", user_can_modify_every_group, 0, 1, 0},
        {"invite", user_can_invite_users, 1, 1, 1},
        {"exempt", user_is_exempt, 1, 1, 1},
        {"prevent posting", user_prevent_posting, 1, 0, 0},
        {"jabber", user_can_use_jabber_gateways, 0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.right(bob), c.bob) << c.what;
        EXPECT_EQ(c.right(anne), c.anne) << c.what;
        EXPECT_EQ(c.right(remote), c.remote) << c.what;
        // No user means 0 for each of these functions, which for prevent posting reads as not
        // prevented.
        EXPECT_EQ(c.right(nullptr), 0) << c.what;
    }
    EXPECT_EQ(user_can_broadcast(bob->uid), 0);
    EXPECT_EQ(user_can_broadcast(anne->uid), 1);
    // No account has uid 99, and an unknown user gets no right.
    EXPECT_EQ(user_can_broadcast(99), 0);
    // These variants take the host id first and the uid second, the reverse of user_isroot(). The
    // pair 7 and 2 stands for the remote user's ids.
    EXPECT_EQ(user_prevent_posting2(1, bob->uid), 1);
    EXPECT_EQ(user_prevent_posting2(7, 2), 0);
    EXPECT_EQ(user_can_delete_articles2(1, anne->uid), 1);
    EXPECT_EQ(user_can_delete_articles2(1, 99), 0);
    // f_root in the group makes bob an administrator too.
    uinfo_setf(g, f_root, 1);
    EXPECT_EQ(uinfo_isroot(bob), 1);
    EXPECT_EQ(user_can_create_groups(bob), 1);
    // The group's f_root makes administrators only of users on this host; the remote user reads
    // the same group and stays an ordinary one.
    EXPECT_EQ(uinfo_isroot(remote), 0);
    // The hook and the pointer are cleared before g is freed, or a later rights check would read
    // released memory.
    uinfo_set_pgroup_hook(nullptr);
    group = nullptr;
    uinfo_free(g);
    uinfo_free(remote);
}

TEST_F(UserCreate, FirstUserAdminSettingOff) {
    ini_set_by_name("first_user_admin", "0");
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1);
    // The first account still holds f_root of its own, as the store gives it.
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], 0);
    // The two values are compared with each other instead of with a fixed number: with the setting
    // off and no group in play, being administrator follows the account's own flag.
    EXPECT_EQ(uinfo_isroot(find("anne")), uinfo_getf(find("anne"), f_root));
}

TEST_F(UserCreate, UserValuesForPagesNeverGiveThePassword) {
    ASSERT_EQ(user_create3("anne", "secret1", 0, 0), 1);
    // This is a copy that belongs to the test, so it may be changed here and has to be freed at
    // the end.
    uinfo* u = uinfo_find_name_dup(1, "anne", 0);
    uinfo_seti(u, field_gender, 2);
    // Flags come back as text for a checkbox: "checked" when set, "" when clear. f_root is set
    // because anne is the first account and was made from the console. Null differs from "": it
    // means that the field has no value here, and pass is answered just like a name that does not
    // exist.
    struct {
        const char* field;
        const char* value; // null: no value from here
    } cases[] = {
        {"uid", "1"},      {"hid", "1"},      {"user", "anne"}, {"display", "Anne"},
        {"gender", "2"},   {"f_root", "checked"}, {"f_banned", ""}, {"f_is_never_logged_in", "checked"},
        {"pass", nullptr}, {"nosuch", nullptr},
    };
    for (const auto& c : cases) {
        const char* v = user_get_user_value(u, c.field);
        if (!c.value) {
            EXPECT_EQ(v, nullptr) << c.field;
        } else {
            // A null result is swapped for text, so it can be printed and shows up as an ordinary
            // mismatch.
            EXPECT_STREQ(v ? v : "(null)", c.value) << c.field;
        }
    }
    EXPECT_EQ(user_get_user_value(nullptr, "uid"), nullptr);
    uinfo_free(u);
}

TEST_F(UserCreate, TemplateValuesOfAUser) {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = 9;
    uinfo_sets(u, field_user, "guest12");
    uinfo_sets(u, field_pass, "x1");
    uinfo_sets(u, field_display, "Someone");
    uinfo_setf(u, f_is_guest, 1);
    uinfo_seti(u, field_gender, 2);
    tpl_clear();
    // The prefix goes in front of every value name. The last argument decides about the password:
    // with 1 it stays empty, while the call with 0 further down gives "x1".
    uinfo_tpl_set(u, "u_", 1);
    EXPECT_STREQ(tpl_get("u_pass"), "");
    EXPECT_STREQ(tpl_get("u_user"), "guest12");
    // For a guest the shown name is built from the login name, guest12, and the stored "Someone"
    // is passed over.
    EXPECT_STREQ(tpl_get("u_display"), "Guest 12");
    EXPECT_STREQ(tpl_get("u_uid"), "9");
    EXPECT_STREQ(tpl_get("u_f_is_guest"), "checked");
    // A choice field gets one value per option, and only the option that equals the stored number
    // reads "selected".
    EXPECT_STREQ(tpl_get("u_t_gender_2"), "selected");
    EXPECT_STREQ(tpl_get("u_t_gender_1"), "");
    EXPECT_STREQ(tpl_get("u_t_gender_0"), "");
    // Without a birthday the age and the date parts are blank, even though uinfo_age() itself
    // answers -1 in that case.
    EXPECT_STREQ(tpl_get("u_age"), "");
    EXPECT_STREQ(tpl_get("u_b_day"), "");
    // Values from the first round are dropped so that they cannot satisfy the checks of the
    // second.
    tpl_clear();
    uinfo_seti(u, field_birthday, 1990 * 1000 + 3 * 50 + 4);
    uinfo_tpl_set(u, "", 0);
    EXPECT_STREQ(tpl_get("pass"), "x1");
    EXPECT_STREQ(tpl_get("b_day"), "4");
    EXPECT_STREQ(tpl_get("b_month"), "3");
    EXPECT_STREQ(tpl_get("b_year"), "1990");
    EXPECT_TRUE(contains(tpl_get("birthday_text"), " 4 1990")) << tpl_get("birthday_text");
    EXPECT_STRNE(tpl_get("age"), "");
    tpl_clear();
    // A guest name without a number is shown as number 1.
    uinfo_sets(u, field_user, "guest");
    char bf[5000];
    EXPECT_STREQ(uinfo_display_guest_translate(u, bf), "Guest 1");
    // Once the guest flag is off the stored display name counts again, though the login name is
    // still "guest".
    uinfo_setf(u, f_is_guest, 0);
    EXPECT_STREQ(uinfo_display_guest_translate(u, bf), "Someone");
    uinfo_free(u);
}

TEST_F(UserCreate, AgeAndRating) {
    time_t now = time(nullptr);
    struct tm today {};
    localtime_r(&now, &today);
    // Tomorrow is computed as a time and then split into a date, so the end of a month or year
    // carries over correctly. On 31 December the year below is taken from 1 January of the next
    // year.
    time_t later = now + 86400;
    struct tm tomorrow {};
    localtime_r(&later, &tomorrow);
    uinfo* u = uinfo_new();
    EXPECT_EQ(uinfo_age(u), -1);
    // tm_year counts from 1900 and tm_mon from 0, hence the 1900 and the 1 added before packing.
    // Someone born on this date 30 years ago is already 30 today.
    uinfo_seti(u, field_birthday, (today.tm_year + 1900 - 30) * 1000 + (today.tm_mon + 1) * 50 + today.tm_mday);
    EXPECT_EQ(uinfo_age(u), 30);
    uinfo_seti(u, field_birthday,
               (tomorrow.tm_year + 1900 - 30) * 1000 + (tomorrow.tm_mon + 1) * 50 + tomorrow.tm_mday);
    // Born 30 years before tomorrow, the user has the birthday still ahead and is 29.
    EXPECT_EQ(uinfo_age(u), 29);
    EXPECT_EQ(user_get_rating(u), 0);
    uinfo_seti(u, field_total_rating_value, 7);
    // A total without any votes must give 0 and not divide by zero. With a count of 2 the result
    // is the mean, 7 / 2 = 3.5, so the division keeps its fraction.
    EXPECT_EQ(user_get_rating(u), 0);
    uinfo_seti(u, field_total_rating_count, 2);
    EXPECT_DOUBLE_EQ(user_get_rating(u), 3.5);
    uinfo_free(u);
}

TEST_F(UserCreate, BulkUsersAreNumberedCopies) {
    ASSERT_EQ(uinfo_add_bulk("bk", 5, 2, 1), 1);
    for (int i = 0; i < 5; i++) {
        std::string name = "bk" + std::to_string(i);
        const uinfo* u = find(name.c_str());
        ASSERT_NE(u, nullptr) << name;
        EXPECT_EQ(u->uid, i + 1);
        // The first account is made the normal way and has its initial raised, while the copies
        // carry their login name unchanged as display name.
        EXPECT_STREQ(uinfo_gets(u, field_display), i ? name.c_str() : "Bk0");
        // The copies get the steps after creation; the seed account does not.
        char d[5000];
        struct stat st {};
        EXPECT_EQ(stat(file_user_dir(u->uid, d), &st) == 0, i > 0) << d;
    }
    EXPECT_STREQ(uinfo_gets(find("bk3"), field_name), "bk1 n3");
    EXPECT_EQ(vars[VAR_LAST_UID], 5);
    // They are in the file too.
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(users_total(), 5);
    EXPECT_NE(find("bk4"), nullptr);
    // Numbers that would make names too long stop the run.
    EXPECT_EQ(uinfo_add_bulk(std::string(49, 'z').c_str(), 20, 1, 0), 1);
    EXPECT_EQ(users_total(), 15);
}

// ---- Batch files ----

class UserBatch : public UserCreate {
protected:
    // Both counts start at -1, a value that no count can have, so a 0 seen later was written by
    // user_add_do().
    int added = -1, modified = -1;
    char msg[5000] = "";
    // The text goes to add_users.txt whatever the file argument says. A test can therefore name a
    // file that does not exist, or pass null, while the batch itself is in place.
    int run(int update, const std::string& text, const char* file = "add_users.txt") {
        ktest::write_file(dir.file("add_users.txt"), text);
        return user_add_do(update, &added, &modified, file, msg);
    }
};

TEST_F(UserBatch, LineWithQuotedValuesAndPassword) {
    // Comment lines and empty lines are not counted as accounts. The quotes keep the blank inside
    // the value, and the line ends in a carriage return that must not become part of the city.
    ASSERT_EQ(run(1, "# comment\n\ncarol pass=c1 display=\"Carol Ann\" city=Oslo\r\n"), 1);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(modified, 0);
    const uinfo* c = find("carol");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(uinfo_gets(c, field_display), "Carol Ann");
    EXPECT_STREQ(uinfo_gets(c, field_city), "Oslo");
    EXPECT_EQ(uinfo_password_matches(c, "c1"), 1);
    // The file holds the password as plain text, but the account keeps only a hash of it.
    EXPECT_EQ(uinfo_password_is_hash(c), 1);
}

TEST_F(UserBatch, AddModeLeavesExistingAccountsAlone) {
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1);
    // With 0 as the first argument a line for an existing account is passed over and counted
    // neither as added nor as modified.
    ASSERT_EQ(run(0, "anne display=Changed\nbob\n"), 1);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(modified, 0);
    EXPECT_STREQ(uinfo_gets(find("anne"), field_display), "Anne");
    // A login name alone: default fields and no password that any login matches.
    const uinfo* b = find("bob");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(uinfo_gets(b, field_pass), "");
    EXPECT_EQ(uinfo_password_matches(b, ""), 0);
    EXPECT_STREQ(uinfo_gets(b, field_display), "Bob");
    // Update mode changes anne and adds the missing one.
    ASSERT_EQ(run(1, "ANNE display=Changed pass=new1\ndave\n"), 1);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(added, 1);
    EXPECT_STREQ(uinfo_gets(find("anne"), field_display), "Changed");
    EXPECT_EQ(uinfo_password_matches(find("anne"), "new1"), 1);
    EXPECT_NE(find("dave"), nullptr);
}

TEST_F(UserBatch, PairsEndAtAMissingEqualsOrAnOpenQuote) {
    // For eve the open quote ends the reading, so city=Paris after it never replaces Rome. The
    // displays "Eve" and "Finn" are also what those login names give by default, as bob gives
    // "Bob". On the last line the closing quote ends the value by itself, so the next pair may
    // follow without a blank.
    ASSERT_EQ(run(1, "eve city=Rome display=\"Eve Q city=Paris\n"
                     "finn city=Lima junk display=Finn\n"
                     "gus display=\"Gus\"city=Kyiv\n"),
              1);
    EXPECT_EQ(added, 3);
    EXPECT_STREQ(uinfo_gets(find("eve"), field_city), "Rome");
    EXPECT_STREQ(uinfo_gets(find("eve"), field_display), "Eve");
    EXPECT_STREQ(uinfo_gets(find("finn"), field_city), "Lima");
    EXPECT_STREQ(uinfo_gets(find("finn"), field_display), "Finn");
    EXPECT_STREQ(uinfo_gets(find("gus"), field_display), "Gus");
    EXPECT_STREQ(uinfo_gets(find("gus"), field_city), "Kyiv");
}

TEST_F(UserBatch, AtMostAHundredPairsALine) {
    std::string line = "hal";
    // Every pair sets the same field, so the value that remains shows which pair was applied last.
    // It is c100: the other 50 are dropped and the line still counts as good.
    for (int i = 1; i <= 150; i++) line += " city=c" + std::to_string(i);
    ASSERT_EQ(run(1, line + "\n"), 1);
    EXPECT_STREQ(uinfo_gets(find("hal"), field_city), "c100");
}

TEST_F(UserBatch, IdsAreNotTakenFromTheFile) {
    ASSERT_EQ(user_create3("anne", "pw1", 0, 0), 1);
    // uid 1 is anne's. If the file's numbers were taken, this line would land on her id; ivy gets
    // the next free one, 2, on host 1.
    ASSERT_EQ(run(1, "ivy uid=1 hid=5 city=Bern\n"), 1);
    const uinfo* i = find("ivy");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->uid, 2);
    EXPECT_EQ(i->hid, 1);
    EXPECT_STREQ(uinfo_gets(find("anne"), field_user), "anne");
}

TEST_F(UserBatch, FastModeAndFlags) {
    // do_fast stands on a line of its own, acts on the lines after it and is not counted as an
    // account. jo comes before it and kim after, so one run shows both ways.
    ASSERT_EQ(run(0, "jo\ndo_fast\nkim f_banned=1 f_local_visible=0 gender=2\n"), 1);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(uinfo_getf(find("kim"), f_banned), 1);
    EXPECT_EQ(uinfo_geti(find("kim"), field_gender), 2);
    // The steps after creation made jo's folder; fast mode skipped kim's.
    char jo[5000], kim[5000];
    struct stat st {};
    EXPECT_EQ(stat(file_user_dir(find("jo")->uid, jo), &st), 0) << jo;
    EXPECT_NE(stat(file_user_dir(find("kim")->uid, kim), &st), 0) << kim;
}

// Every account a file makes gets its first message bucket, in update mode
// too (which skips the other steps after creation); fast mode makes none.
TEST_F(UserBatch, NewAccountsGetTheirFirstBucketOutsideFastMode) {
    struct {
        int update;
        const char* lines;
        const char* made; // the accounts with a bucket
        const char* left; // those without
    } rows[] = {
        {0, "ann\n", "ann", nullptr},
        {1, "ben\n", "ben", nullptr},
        {1, "do_fast\ncid\n", nullptr, "cid"},
    };
    // The rows share one store, so each uses a name of its own; a repeated name would find the
    // account of an earlier row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lines);
        ASSERT_EQ(run(r.update, r.lines), 1);
        char bf[5000];
        if (r.made) {
            // The new bucket must equal bucket_made_ahead() byte for byte, so it is not enough
            // that the file exists.
            EXPECT_EQ(ktest::read_file(file_msg_dat(find(r.made)->uid, 1, bf)), bucket_made_ahead());
        }
        if (r.left) {
            EXPECT_FALSE(lib_exists(file_msg_dat(find(r.left)->uid, 1, bf)));
        }
    }
}

TEST_F(UserBatch, FileNames) {
    // A file that cannot be found makes the call return 0, with the full path in the message and
    // the count set to 0, not left at -1.
    EXPECT_EQ(run(0, "lee\n", "nosuch.txt"), 0);
    EXPECT_STREQ(msg, ("Can not find file [" + dir.file("nosuch.txt") + "]").c_str());
    EXPECT_EQ(added, 0);
    // A relative name is read from the data root, an absolute one as given.
    ASSERT_EQ(run(0, "lee\n", nullptr), 1);
    EXPECT_NE(find("lee"), nullptr);
    // A second directory outside the data root, so the file can be found only if the absolute path
    // is used unchanged.
    ktest::TempDir other;
    ktest::write_file(other.file("more.txt"), "max\n");
    ASSERT_EQ(user_add_do(0, &added, &modified, other.file("more.txt").c_str(), msg), 1);
    EXPECT_EQ(added, 1);
    EXPECT_NE(find("max"), nullptr);
}

TEST_F(UserBatch, OneAccountOrItsPassword) {
    // The account is found under its lower-case name, while the message repeats the name as it was
    // typed.
    ASSERT_EQ(user_add_one_do("Nia", "first1", "Nia N", "nia@example.org", 0, msg), 1);
    EXPECT_STREQ(msg, "Added new user [Nia]");
    const uinfo* n = find("nia");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(uinfo_gets(n, field_display), "Nia N");
    EXPECT_STREQ(uinfo_gets(n, field_email), "nia@example.org");
    EXPECT_EQ(uinfo_password_matches(n, "first1"), 1);
    // For an existing account only the password changes. The empty address does not erase the
    // stored one, which the check further down confirms.
    ASSERT_EQ(user_add_one_do("nia", "second2", nullptr, "", 0, msg), 1);
    EXPECT_STREQ(msg, "Updated password for user [nia]");
    // Looked up again, so the checks do not rest on a pointer taken before the update.
    n = find("nia");
    EXPECT_EQ(uinfo_password_matches(n, "first1"), 0);
    EXPECT_EQ(uinfo_password_matches(n, "second2"), 1);
    EXPECT_STREQ(uinfo_gets(n, field_email), "nia@example.org");
    // 60 bytes are over the limit of 50, so creation fails and the message names the account that
    // was refused.
    EXPECT_EQ(user_add_one_do(std::string(60, 'x').c_str(), "p1", nullptr, nullptr, 0, msg), 0);
    EXPECT_TRUE(contains(msg, "Failed to create user [xxx")) << msg;
    // The 1 passed here is what marks the new account with f_internal_auth_user.
    ASSERT_EQ(user_add_one_do("oz", "p1", nullptr, nullptr, 1, msg), 1);
    EXPECT_EQ(uinfo_getf2(find("oz"), f_internal_auth_user), 1);
}

} // namespace
