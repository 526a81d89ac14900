/*
 * Checks user preferences from the table of 305 rows through the info.dat files and the cache to
 * the text for clients and web pages. One user is loaded at a time: user_prefs_get picks him,
 * user_pref_get and user_pref_set act on him, and loading another user moves him to the cache with
 * his unsaved changes. The user_value_ calls take a uid instead, and user_value_set also writes
 * the file. Defaults come from the table, overlaid by the info.dat of uid -4 when
 * user_prefs_init_defaults runs, so a test that changes that file calls it again.
 */
#include "user_prefs.h"

#include "check_email.h"
#include "cmd.h"
#include "dir.h"
#include "dmalloc.h"
#include "lib.h"
#include "mivra.h"
#include "tpl.h"
#include "ini.h"
#include "uinfo.h"
#include "user.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The loaded user, the cache, the defaults and cur_hid and cur_uid are process-wide. SetUp and
// TearDown reset them so that a test does not read values left by the one before.
class UserPrefs : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        // Users 2 and 3 are the ones whose values get saved, so their directories are there from
        // the start. write_info makes the directory itself for the others, such as -4.
        for (int uid : {2, 3}) std::filesystem::create_directories(std::filesystem::path(info(uid)).parent_path());
        user_pref_cache_clear();
        user_prefs_init_defaults();
        // The client's lines end with the preferences: no mail-box lines after them.
        ASSERT_TRUE(ini_set_by_name("check_email_enabled", "false"));
        check_email_ini_loaded();
    }
    void TearDown() override {
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
        cur_hid = 0;
        cur_uid = 0;
        UserDataTest::TearDown();
        check_email_ini_loaded();
    }
    std::string info(int uid) const {
        return dir.path() + "/users/u0/" + std::to_string(uid) + "/info.dat";
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure here
    // ends the helper and not the test that called it.
    void write_info(int uid, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(info(uid)).parent_path());
        ASSERT_TRUE(ktest::write_file(info(uid), text));
    }
    // A fresh read of the user's file.
    void reload(int uid) {
        // Both steps are needed: the first drops the cached entries, the second the loaded values,
        // which outlive an emptied cache. Changes not yet saved are lost, and several tests rely
        // on that.
        user_pref_cache_clear();
        user_prefs_free();
        user_prefs_get(uid);
    }
    std::string lines(int uid, const char* version) {
        // The output buffer is emptied first, or the reply would follow that of an earlier call.
        // The version decides the form of the reply, and the text is copied into the returned
        // string.
        hclear();
        user_hprintf_prefs(uid, lib_version_to_int(version));
        return cmd_get_hbuf();
    }
    // Field n (from 0) of the "prefs " line.
    static std::string field(const std::string& reply, int n) {
        // Skips n colons and takes the text up to the next one: in "prefs a:b:c:" field 1 is "b".
        // Colons inside a value are sent as \c, so they do not shift the count. The 6 is the
        // length of "prefs ".
        size_t at = reply.find("prefs ");
        if (at == std::string::npos) return "<none>";
        at += 6;
        for (int i = 0; i < n; i++) at = reply.find(':', at) + 1;
        return reply.substr(at, reply.find(':', at) - at);
    }
};

TEST_F(UserPrefs, TableKeepsNumbersTypesAndPlaces) {
    EXPECT_EQ(user_prefs_count(), 305);
    // Saved files name a preference by its row number, so a row that moved would give users'
    // stored values to another preference. In the where column, 2 and 4 mark web-only rows such as
    // page_size and compose_height, which current clients receive empty.
    struct {
        int n;
        const char* name;
        int type, where;
        const char* def;
    } rows[] = {
        {0, "last_bid", PREF_INTERNAL, 5, ""},    {2, "num_ugroups", PREF_INTERNAL, 5, "0"},
        {3, "online_focus", PREF_ONOFF, 0, "false"}, {5, "page_size", PREF_NUMBER, 2, "30"},
        {7, "compose_height", PREF_NUMBER, 4, "10"}, {17, "message_signature", PREF_TEXT, 0, ""},
        {97, "check_email_1", PREF_TEXT, 0, ""},  {108, "not_used", PREF_NUMBER, 5, "1"},
        {111, "icq_password", PREF_TEXT, 0, ""},  {200, "min_rating", PREF_TEXT, 0, "2.0"},
        {261, "jabber_gateways", PREF_TEXT, 0, ""}, {286, "available_for_online_support", PREF_ONOFF, 1, "true"},
        {289, "online_support_all_hot_key", PREF_NUMBER, 3, "0"}, {304, "immediate_reconnect", PREF_ONOFF, 1, "false"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(user_pref_name(r.n), r.name) << r.n;
        EXPECT_EQ(user_pref_name_index(r.name), r.n);
        EXPECT_EQ(user_pref_type(r.n), r.type) << r.name;
        EXPECT_EQ(user_pref_where(r.n), r.where) << r.name;
        EXPECT_STREQ(user_prefs[r.n].def, r.def) << r.name;
    }
    // A number outside the table gives an empty string and not null, while an unknown or empty
    // name gives -1.
    EXPECT_STREQ(user_pref_name(305), "");
    EXPECT_STREQ(user_pref_name(-1), "");
    EXPECT_EQ(user_pref_name_index("nosuch"), -1);
    EXPECT_EQ(user_pref_name_index(""), -1);
    // Every name leads to its first row, a name used twice too.
    for (int n = 0; n < user_prefs_count(); n++) {
        // The search stops at n at the latest, since that row matches itself. If a name is used
        // twice, the lookup by name gives the first row, and the later one is reached by number.
        int first = 0;
        while (strcmp(user_pref_name(first), user_pref_name(n))) first++;
        EXPECT_EQ(user_pref_name_index(user_pref_name(n)), first) << user_pref_name(n);
    }
    // Static, because a lambda without captures can still use it and so can be passed as a plain
    // function. It is set to 0 on a separate line so that a repeated run counts afresh.
    static int with_help;
    with_help = 0;
    user_for_each_pref([](const char*, const char* help, int, const char*) { with_help += help[0] ? 1 : 0; });
    EXPECT_EQ(with_help, 302); // all but the three internal numbers
}

TEST_F(UserPrefs, ValuesAreCutToTheirCaps) {
    user_prefs_get(1);
    // Lengths are in bytes, and longer values are cut, not refused: 600 sevens for tray_menu_items
    // leave 500. The signature goes one byte over its cap, and page_size fits its 80 exactly.
    struct {
        const char* name;
        size_t given, kept;
    } caps[] = {
        {"tray_menu_items", 600, 500}, {"message_signature", 501, 500}, {"check_email_3", 50000, 42600},
        {"jabber_gateways", 1500, 1000}, {"online_msg", 100, 80},       {"page_size", 80, 80},
    };
    for (const auto& c : caps) {
        EXPECT_EQ(user_pref_set(c.name, std::string(c.given, '7').c_str()), 1) << c.name;
        EXPECT_EQ(strlen(user_pref_get(c.name)), c.kept) << c.name;
    }
    // The result tells whether the value changed, so setting the same 80 digits again gives 0. An
    // unknown name and number 305, one past the last row, give 0 too.
    EXPECT_EQ(user_pref_set("page_size", std::string(80, '7').c_str()), 0) << "unchanged";
    EXPECT_EQ(user_pref_set("nosuch", "1"), 0);
    EXPECT_EQ(user_pref_set_num(305, "1"), 0);
}

TEST_F(UserPrefs, InfoLinesByNumberOrName) {
    // An on/off value that is not understood, such as yes, leaves the default, while t is read as
    // true. In text, \c stands for a colon and \n for a line break. A number without a value
    // stores an empty string, and lines with an unknown number or name are ignored, which
    // page_size at its default of 30 shows.
    struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"5 50", "page_size", "50"},
        {"page_size 50", "page_size", "50"},
        {"3 yes", "online_focus", "false"},
        {"3 t", "online_focus", "true"},
        {"online_focus 1", "online_focus", "1"},
        {"17 Best\\cwishes\\nto all", "message_signature", "Best:wishes\nto all"},
        {"17", "message_signature", ""},
        {"999 lost", "page_size", "30"},
        {"nosuch 5", "page_size", "30"},
    };
    for (const auto& c : cases) {
        // The whole file is replaced, so nothing carries over from one case to the next. The \r of
        // the line end must not become part of the value.
        write_info(2, std::string(c.line) + "\r\n");
        reload(2);
        EXPECT_STREQ(user_pref_get(c.name), c.value) << c.line;
    }
    // The stored text stays "1", as the table above shows, and must still count as true.
    write_info(2, "online_focus 1\n");
    reload(2);
    EXPECT_TRUE(user_pref_true("online_focus"));
}

TEST_F(UserPrefs, NewUsersReadTheServersDefaults) {
    EXPECT_STREQ(user_value_get(7, "page_size"), "30");
    // The server's defaults are kept like a user's preferences, under uid -4. They take effect
    // when user_prefs_init_defaults reads them, which also writes the two listings checked below
    // with the new default of 40.
    write_info(-4, "5 40\n");
    user_pref_cache_clear();
    user_prefs_init_defaults();
    EXPECT_STREQ(user_value_get(8, "page_size"), "40");
    EXPECT_STREQ(user_value_get_default("page_size"), "40");
    EXPECT_TRUE(has(ktest::read_file(dir.file("prefs.txt")), "5=page_size\nDescription: Number of instant messages per page\nDefault: [40]\n"));
    EXPECT_TRUE(has(ktest::read_file(dir.file("work/pref_names.txt")), "5 page_size 40 Number of instant messages per page\r\n"));

    user_prefs_get(8);
    // num_ugroups is an internal number and no choice of the user, so restoring the defaults
    // leaves it at 3. page_size goes to the server's 40 and not to the 30 of the table.
    user_pref_set("num_ugroups", "3");
    user_pref_set("page_size", "12");
    user_prefs_restore_defaults();
    EXPECT_STREQ(user_pref_get("num_ugroups"), "3");
    EXPECT_STREQ(user_pref_get("page_size"), "40");
}

TEST_F(UserPrefs, EmptyForwardAddressReadsTheAccountsAddress) {
    ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
    // The fallback address comes from the account records, so these have to be loaded before user
    // 3 is read.
    ASSERT_EQ(uinfo_hash_load(), 1);
    save_test_user(3, "carol", "", "carol@example.org");
    ASSERT_NE(uinfo_find(1, 3, 0), nullptr);
    reload(3);
    EXPECT_STREQ(user_pref_get("forward_to_email_address"), "carol@example.org");
    // 56 is the row of forward_to_email_address. A value of the user's own goes before the
    // account's address.
    write_info(3, "56 other@example.org\n");
    reload(3);
    EXPECT_STREQ(user_pref_get("forward_to_email_address"), "other@example.org");
    reload(4); // no such account
    EXPECT_STREQ(user_pref_get("forward_to_email_address"), "");
}

TEST_F(UserPrefs, SavedFileEscapesEveryLineBreak) {
    user_prefs_get(2);
    user_pref_set("online_focus", "false");
    user_pref_set("message_signature", "Best:wishes\nBob");
    // The line break sits inside one field of the account. Written as it is, it would split the
    // line and the rest would be read as another preference.
    user_pref_set("check_email_1", "2|1|0|10|0|0|0|pop.example|bob|pw|0|From: a\nb|");
    ASSERT_EQ(user_prefs_save(2), 1);
    const std::string text = ktest::read_file(info(2));
    EXPECT_TRUE(has(text, "\n3 0\n")) << text;
    EXPECT_TRUE(has(text, "\n17 Best\\cwishes\\nBob\n")) << text;
    // The signature and the mail account hold a line break each, so without escaping the count
    // would be 307.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 305) << "one line per preference";
    reload(2);
    EXPECT_STREQ(user_pref_get("message_signature"), "Best:wishes\nBob");
    EXPECT_STREQ(user_pref_get("check_email_1"), "2|1|0|10|0|0|0|pop.example|bob|pw|0|From: a\nb|");
    // A save that cannot be written leaves the old file.
    std::filesystem::remove(info(2));
    // A directory in place of the file makes the write fail for root as well, which taking away
    // write permission would not.
    std::filesystem::create_directory(info(2));
    EXPECT_EQ(user_prefs_save(2), 0);
}

TEST_F(UserPrefs, PasswordsAreScrambledOnDiskAndNeverShown) {
    write_info(2, "111 secret9\n");
    reload(2);
    EXPECT_STREQ(user_pref_get("icq_password"), "secret9") << "a value written by hand reads as it stands";
    const int icq = user_pref_name_index("icq_password");
    // The placeholder is the same for whatever is stored, so it does not give away the length. An
    // empty password is shown empty, which tells the user that none is set.
    EXPECT_STREQ(user_pref_shown(icq, "secret9"), USER_PREF_SECRET_SHOWN);
    EXPECT_STREQ(user_pref_shown(icq, ""), "");
    // A page or client sends back what it was shown. Storing that would replace the real password
    // with asterisks, so the call changes nothing and returns 0.
    EXPECT_EQ(user_pref_set("icq_password", USER_PREF_SECRET_SHOWN), 0) << "the placeholder keeps it";

    // After the leading number, an account takes five fields and the fifth is its password: pw1
    // for @icq and pw2 for @msn. In the mail account below the password is the tenth field. The
    // rest of both values stays readable when shown.
    const char* jabber = "5||@icq||111|pw1|jab.example|@msn|MSN|bob@msn|pw2|";
    const char* mail = "2|1|0|10|0|0|0|pop.example|bob|mailpw|0||";
    user_pref_set("jabber_gateways", jabber);
    user_pref_set("check_email_2", mail);
    ASSERT_EQ(user_prefs_save(2), 1);
    const std::string text = ktest::read_file(info(2));
    for (const char* secret : {"secret9", "pw1", "pw2", "mailpw"}) EXPECT_FALSE(has(text, secret)) << secret << "\n" << text;
    reload(2);
    EXPECT_STREQ(user_pref_get("icq_password"), "secret9");
    EXPECT_STREQ(user_pref_get("jabber_gateways"), jabber);
    EXPECT_STREQ(user_pref_get("check_email_2"), mail);

    const int jab = user_pref_name_index("jabber_gateways");
    EXPECT_STREQ(user_pref_shown(jab, jabber), "5||@icq||111|********|jab.example|@msn|MSN|bob@msn|********|");
    EXPECT_STREQ(user_pref_shown(user_pref_name_index("check_email_2"), mail),
                 "2|1|0|10|0|0|0|pop.example|bob|********|0||");
    // Sent back: the placeholder keeps each account's password, a new one replaces it.
    user_pref_set("jabber_gateways", "5|jab.example|@msn|MSN|bob@msn|********||@icq||111|new1|");
    // The accounts were sent back in the other order. The @msn one still gets pw2 although it now
    // comes first, so passwords are matched by account and not by place. The @icq one takes new1.
    EXPECT_STREQ(user_pref_get("jabber_gateways"), "5|jab.example|@msn|MSN|bob@msn|pw2||@icq||111|new1|");
    user_pref_set("check_email_2", "2|1|0|10|0|0|0|pop.example|bob|********|0||");
    EXPECT_STREQ(user_pref_get("check_email_2"), mail);
}

TEST_F(UserPrefs, CacheHoldsAThousandUsers) {
    // The last user stays loaded and is not counted in the cache, so 1001 users leave 1000
    // entries.
    for (int uid = 1; uid <= 1001; uid++) user_prefs_get(uid);
    EXPECT_EQ(pref_cache_size(), 1000);
    user_prefs_get(1002); // parks 1001, drops the least recently used
    EXPECT_EQ(pref_cache_size(), 1000);
    // User 1 was the least recently used and had to go when 1001 was parked. User 2 is still
    // there.
    EXPECT_EQ(pref_cache_fetch(1), 0);
    EXPECT_EQ(pref_cache_fetch(2), 1);

    // An unsaved change stays with the user through the cache.
    user_prefs_get(5);
    // Changed but not saved: loading user 6 moves the value into the cache, and no info.dat is
    // written.
    user_pref_set("page_size", "77");
    user_prefs_get(6);
    EXPECT_STREQ(user_value_get(5, "page_size"), "77");
    EXPECT_FALSE(ktest::file_exists(info(5)));
    // Dropping the entry loses the unsaved 77, and with no file the next read gives the default.
    user_pref_cache_clear_one(5);
    EXPECT_STREQ(user_value_get(5, "page_size"), "30");
}

// Loaded from the cache, a user's values are the cached entry itself: a
// write goes to the file and to the entry, and the loaded values outlive
// the entry when the cache is emptied under them.
TEST_F(UserPrefs, CachedValuesFollowEveryWrite) {
    write_info(2, "page_size 31\nmessage_signature first\n");
    user_prefs_get(2);
    user_prefs_get(3); // 2 goes to the cache
    ASSERT_EQ(user_value_set(2, "page_size", "44"), 1);
    EXPECT_TRUE(has(ktest::read_file(info(2)), " 44\n"));
    // Switching between two users takes user 2 out of the cache and puts him back. The values must
    // survive several rounds and not just the first.
    for (int round = 0; round < 3; round++) {
        user_prefs_get(3);
        EXPECT_STREQ(user_value_get(2, "page_size"), "44");
        EXPECT_STREQ(user_value_get(2, "message_signature"), "first");
    }
    ASSERT_EQ(user_value_set(2, "message_signature", "second"), 1);
    user_prefs_get(3);
    EXPECT_STREQ(user_value_get(2, "message_signature"), "second");
    EXPECT_STREQ(user_value_get(2, "page_size"), "44");
    user_pref_cache_clear(); // 2 is loaded from its entry
    EXPECT_STREQ(user_pref_get("message_signature"), "second");
    // This changes the loaded values alone and, unlike user_value_set, not the file. The cache
    // therefore gives 45 while a fresh read gives 44.
    user_pref_set("page_size", "45");
    user_prefs_get(3);
    EXPECT_STREQ(user_value_get(2, "page_size"), "45"); // unsaved, kept by the cache
    reload(2);
    EXPECT_STREQ(user_pref_get("page_size"), "44");
    EXPECT_STREQ(user_pref_get("message_signature"), "second");
}

// A cached user keeps the values he was loaded with, after the server's
// defaults change too: those of his own with him, the rest from the defaults
// as they stood when he was cached. Entries hold no copy of the defaults.
TEST_F(UserPrefs, CachedUsersKeepTheirValuesAcrossADefaultsChange) {
    // An empty value in the file is the user's own choice and differs from having no line at all.
    // User 2 must keep it, while user 3, who has no file, follows the defaults he was loaded with.
    write_info(2, "5 \n17 sig2\n"); // page_size empty, unlike its default
    user_prefs_get(2);
    user_prefs_get(3);
    user_prefs_get(4); // 2 and 3 go to the cache
    write_info(-4, "5 40\n17 house\n");
    // The cache is left filled on purpose, so entries made under the old defaults meet the new
    // ones.
    user_prefs_init_defaults();
    struct {
        int uid;
        const char* page_size;
        const char* signature;
    } cases[] = {{2, "", "sig2"}, {3, "30", ""}, {9, "40", "house"}, {2, "", "sig2"}, {3, "30", ""}};
    for (const auto& c : cases) {
        EXPECT_STREQ(user_value_get(c.uid, "page_size"), c.page_size) << c.uid;
        EXPECT_STREQ(user_value_get(c.uid, "message_signature"), c.signature) << c.uid;
    }
    // Cached again on the new defaults, with an unsaved change.
    user_prefs_get(3);
    // One value of his own on top of the old defaults: it must survive the cache without the other
    // values turning into the new defaults.
    user_pref_set("friends_frame", "false");
    user_prefs_get(9);
    user_prefs_get(4);
    EXPECT_STREQ(user_value_get(3, "friends_frame"), "false");
    EXPECT_STREQ(user_value_get(3, "page_size"), "30");
    EXPECT_STREQ(user_value_get(3, "message_signature"), "");
    reload(3);
    EXPECT_STREQ(user_pref_get("page_size"), "40") << "read anew: the file holds nothing of his own";

    user_prefs_get(100); // 3 goes to the cache, on defaults kept from now on
    const int before = dmalloc_num_blocks();
    // Loading 101 to 200 parks 100 to 199, which is 100 new entries. At one block each, with two
    // to spare, there is no room for a copy of the default strings per user.
    for (int uid = 101; uid <= 200; uid++) user_prefs_get(uid);
    EXPECT_LE(dmalloc_num_blocks() - before, 100 + 2) << "a block per cached user on the defaults";
}

TEST_F(UserPrefs, ClientLinesByVersion) {
    write_info(2, "17 Best\\cwishes\n111 secret9\n3 false\n");
    reload(2);
    // Version 2.5a gets one line with a field per row, in row order. Web-only rows stay in it as
    // empty fields, because leaving them out would shift the numbers of those that follow.
    const std::string now = lines(2, "2.5a");
    ASSERT_EQ(now.rfind("prefs ", 0), 0u) << now;
    // A colon ends each field, the last one included, and the one in the signature is sent as \c.
    // That makes exactly 305.
    EXPECT_EQ(std::count(now.begin(), now.end(), ':'), 305);
    EXPECT_EQ(now.substr(now.size() - 3), ":\r\n");
    EXPECT_EQ(field(now, 3), "0");
    EXPECT_EQ(field(now, 4), "0");
    EXPECT_EQ(field(now, 5), "") << "web only";
    EXPECT_EQ(field(now, 7), "") << "web only, off the help pages";
    EXPECT_EQ(field(now, 9), "") << "web only";
    EXPECT_EQ(field(now, 11), "1");
    EXPECT_EQ(field(now, 17), "Best\\cwishes");
    EXPECT_EQ(field(now, 111), USER_PREF_SECRET_SHOWN);
    EXPECT_FALSE(has(now, "secret9"));

    // Version 1.6c gets a line per preference, named with p_ and with 0 or 1 for on/off. Version
    // 1.5a gets pref_ and the words true and false. Both leave web-only rows out altogether.
    const std::string mid = lines(2, "1.6c");
    EXPECT_TRUE(has(mid, "p_online_focus 0\r\n")) << mid;
    EXPECT_TRUE(has(mid, "p_icq_password ********\r\n"));
    EXPECT_FALSE(has(mid, "p_page_size"));
    const std::string old = lines(2, "1.5a");
    EXPECT_TRUE(has(old, "pref_online_focus false\r\n")) << old;
    EXPECT_FALSE(has(old, "pref_page_size"));
    EXPECT_FALSE(has(mid + old, "secret9"));
}

TEST_F(UserPrefs, PageValuesAndTypedReads) {
    // The size is held between 2 and 999, and text that is no number ends up at 2. The value 50
    // comes last because the checks further down still expect it.
    struct {
        const char* stored;
        int size;
    } sizes[] = {{"1", 2}, {"text", 2}, {"5000", 999}, {"50", 50}};
    for (const auto& c : sizes) {
        user_prefs_get(3);
        user_pref_set("page_size", c.stored);
        EXPECT_EQ(user_message_page_size(3), c.size) << c.stored;
    }
    // For an on/off preference this gives "checked" or an empty string, ready for a checkbox, and
    // for others the value itself.
    EXPECT_STREQ(user_get_default_pref_value("online_focus"), "");
    EXPECT_STREQ(user_get_default_pref_value("page_size"), "30");
    write_info(-4, "3 true\n");
    user_pref_cache_clear();
    user_prefs_init_defaults();
    EXPECT_STREQ(user_get_default_pref_value("online_focus"), "checked");

    // user_get_pref_value has no uid argument and answers for cur_uid, and only if cur_hid is this
    // host.
    cur_hid = host_id();
    cur_uid = 3;
    user_prefs_get(3);
    user_pref_set("icq_password", "secret9");
    EXPECT_STREQ(user_get_pref_value("page_size"), "50");
    EXPECT_STREQ(user_get_pref_value("friends_frame"), "true");
    EXPECT_STREQ(user_get_pref_value("icq_password"), USER_PREF_SECRET_SHOWN);
    // Here on/off values turn into "checked" or empty, while user_get_pref_value gives the word
    // "true". online_focus is empty although its default is now true, because user 3 was loaded
    // before that change.
    user_tpl_set_prefs2(3);
    EXPECT_STREQ(tpl_get("friends_frame"), "checked");
    EXPECT_STREQ(tpl_get("online_focus"), "");
    EXPECT_STREQ(tpl_get("page_size"), "50");
    EXPECT_STREQ(tpl_get("icq_password"), USER_PREF_SECRET_SHOWN);
    cur_hid = host_id() + 1;
    EXPECT_STREQ(user_get_pref_value("page_size"), "") << "a user of another host";

    // The help text holds a %s for the program's name, which has to be filled in before it is
    // shown.
    const std::string lost = user_pref_help("lost_connections", 0);
    EXPECT_TRUE(has(lost, std::string("Occasionally, ") + mivra_program_name() + " may loose")) << lost;
    EXPECT_FALSE(has(lost, "%s"));
    // With 1 as the second argument a different text comes back than the one listed in prefs.txt,
    // and an empty string when the row has none.
    EXPECT_STREQ(user_pref_help("page_size", 1), "Number of old messages listed on each page");
    EXPECT_STREQ(user_pref_help("compose_width", 1), "");

    ini_set_by_name("smtp_listen", "true");
    ini_apply();
    EXPECT_EQ(user_accepts_email_messages(3), 1) << "on by default";
    user_value_set(3, "accept_from_email", "false");
    EXPECT_EQ(user_accepts_email_messages(3), 0);

    // Both start at -1, so an output that is not filled in cannot pass for 0 or 1. The second
    // value is kept in row 4 and reaches the file without a separate save.
    int on = -1, off = -1;
    user_set_friend_prefs(3, 0, 1);
    user_get_friend_prefs(3, &on, &off);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(off, 1);
    EXPECT_TRUE(has(ktest::read_file(info(3)), "\n4 1\n"));
}

// Runs the server program itself as a child process, so it needs no user data and no fixture. The
// output path is relative to the working directory, which is why cl is created there first.
TEST(UserPrefsBuild, ClientFileListsEveryName) {
    ktest::TempDir dir;
    std::filesystem::create_directory(dir.file("cl"));
    ktest::RunOptions opts;
    opts.cwd = dir.path();
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-clientprefs"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Built client prefs file with 305 user preferences\n");
    const std::string c = ktest::read_file(dir.file("cl/pref_nums.c"));
    // The names are written in row order with the number beside them, so a client can find a name
    // by its number. The count at the end must agree with the 305 rows of the table.
    EXPECT_EQ(c.rfind("char *pref_names[]={\n\"last_bid\" //0 \n,\"last_msgid\" //1 \n", 0), 0u) << c;
    EXPECT_TRUE(has(c, ",\"immediate_reconnect\" //304 \n};\nint num_pref_names=305;\n")) << c;
}

} // namespace
