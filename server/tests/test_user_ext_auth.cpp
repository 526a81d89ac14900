// Account writes to the external authentication processes, against a
// scripted process that notes every line it is given, and the translation
// of user names between the server and the processes.
#include "auth_fixture.h"
#include "cmd.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "pair.h"
#include "popauth.h"
#include "uinfo.h"
#include "user.h"
#include "user_ext_auth.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// ASSERT_TRUE leaves just this helper, not the test that called it, so after a refused setting the
// test is marked failed but runs on.
void set(const char* name, const std::string& value) { ASSERT_TRUE(ini_set_by_name(name, value.c_str())) << name; }

TEST(ExtAuthNames, TranslationBothWays) {
    struct {
        const char* values; // authent_translate_values
        const char* append; // auth_append
        const char* name;
        int to_process;
        const char* out;
    } cases[] = {
        {"/ + 1 0", "", "user7/example+co", 1, "user7@example-co"},
        {"/ + 1 0", "", "user7@example-co", 0, "user7/example+co"},
        {"", "", "a@b-c", 1, "a@b-c"},
        {"", "@corp", "bob", 1, "bob@corp"},
        {"", "@corp", "bob@corp", 1, "bob@corp@corp"}, // appended even when it ends with it
        {"", "@corp", "bob@corp", 0, "bob"},
        {"", "@corp", "bob@corpx", 0, "bob@corpx"},
        {"% _", ".dom", "jo%x_y.dom", 0, "jo%x_y"}, // the cut comes first, then the characters
        {"% _", ".dom", "jo@x-y.dom", 0, "jo%x_y"},
    };
    // The two characters at the front of the first setting stand for '@' and '-' on the process
    // side. For jo@x-y.dom with "% _" and .dom, coming back, the suffix goes first and leaves
    // jo@x-y, then '@' becomes '%' and '-' becomes '_': jo%x_y.
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.values) + " | " + k.append + " | " + k.name);
        set("authent_translate_values", k.values);
        set("auth_append", k.append);
        uinfo_ext_auth_fields_init();
        char out[5000];
        EXPECT_STREQ(ext_auth_translate_name(k.name, out, k.to_process), k.out);
    }
    uinfo_ext_auth_fields_free();
    ini_reset_defaults();
}

TEST(ExtAuthNames, FieldNameMapSkipsWordsWithoutEquals) {
    set("authent_translate_fields", "email=mail junk display=cn");
    // The word without '=' is passed over and does not stop the reading: display, after it, is
    // still mapped. A name with no mapping comes back unchanged in either direction, as junk and
    // city do.
    uinfo_ext_auth_fields_init();
    EXPECT_STREQ(uinfo_ext_auth_translate_kestrum_name("email"), "mail");
    EXPECT_STREQ(uinfo_ext_auth_translate_kestrum_name("display"), "cn");
    EXPECT_STREQ(uinfo_ext_auth_translate_kestrum_name("junk"), "junk");
    EXPECT_STREQ(uinfo_ext_auth_translate_ext_name("mail"), "email");
    EXPECT_STREQ(uinfo_ext_auth_translate_ext_name("city"), "city");
    EXPECT_STREQ(uinfo_ext_auth_true_text(), "true");
    EXPECT_STREQ(uinfo_ext_auth_false_text(), "false");
    uinfo_ext_auth_fields_free();
    ini_reset_defaults();
}

// Each test talks to one shell script that appends the line it reads to lines_file and answers
// +OK. A test saves an account and then reads the file through lines(), so it checks what reached
// the process and not only the return value.
class ExtAuthWrite : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string lines_file;

    // The process settings come before auth_ini_loaded, which sets up the pool from them, and the
    // field settings before the init of the maps. Settings that a test turns on later, such as
    // external_authent_create_accounts, take effect without another init.
    void SetUp() override {
        set("path", dir.path());
        lines_file = dir.file("lines.txt");
        set("authent_process", authtest::script(dir, "note.sh",
                                                "while read -r l; do printf '%s\\n' \"$l\" >> " + lines_file +
                                                    "; echo '+OK'; done\n"));
        set("authent_process_num", "1");
        set("authent_write_fields", std::string("email display ") + user_infof(f_root));
        set("authent_translate_fields", "email=mail");
        set("authent_translate_values", "/ + 1 0");
        auth_ini_loaded();
        ASSERT_TRUE(auth_pool_active());
        uinfo_ext_auth_fields_init();
    }
    // Takes the processes down first, then the translation maps and the log, and puts back the
    // default settings, which the tests of this program share. The folder object is a member and
    // so outlives these steps.
    void TearDown() override {
        auth_free();
        uinfo_ext_auth_fields_free();
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    // The record belongs to the caller, who must release it with uinfo_free. Host and user ids are
    // not set here; a test that saves to the users file fills them in.
    static uinfo* user(const char* name, const char* email, const char* display) {
        uinfo* u = uinfo_new();
        uinfo_set_num(u, field_user, name);
        uinfo_set_num(u, field_email, email);
        uinfo_set_num(u, field_display, display);
        return u;
    }
    // The lines the process has been given, once there are n.
    std::string lines(size_t n) {
        std::string text;
        // auth_run moves the exchange with the process on, so it is called on each poll. Counting
        // line ends waits for whole lines. After ten seconds the text is returned as it is, and
        // the caller's comparison then fails.
        ktest::wait_until(
            [&] {
                auth_run();
                text = ktest::read_file(lines_file);
                return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= n;
            },
            std::chrono::seconds(10));
        return text;
    }
};

TEST_F(ExtAuthWrite, SetLinesForChangesAndNewAccounts) {
    uinfo* before = user("user7/example+co", "a@x.org", "Alice");
    uinfo* after = uinfo_dup(before);
    uinfo_set_num(after, field_city, "Bern");
    // A result of 1 means that a line went to the process, 0 that none did. City is not among the
    // write fields email, display and f_root, so its change alone sends nothing.
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 0) << "a field that is not written back";

    uinfo_set_num(after, field_display, "Al \"the\" Ce");
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 1);
    // One changed field sends all the write fields. (NULL) fills the place of a password that is
    // not sent, email goes under its mapped name mail, and double quotes inside a value become
    // single ones, because a double quote would end the value.
    EXPECT_EQ(lines(1), "set user7@example-co (NULL) mail=\"a@x.org\" display=\"Al 'the' Ce\" " +
                            std::string(user_infof(f_root)) + "=\"0\"\n");

    uinfo_setf_num(after, f_root, 1);
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 1) << "a flag is a write field too";

    // A new account: only with external_authent_create_accounts, with its password when one was typed.
    uinfo* fresh = user("bob", "b@x.org", "Bob");
    EXPECT_EQ(uinfo_save_to_external_process(nullptr, fresh), 0);
    set("external_authent_create_accounts", "true");
    EXPECT_EQ(uinfo_save_to_external_process(nullptr, fresh), 1);
    uinfo_set_num(fresh, field_pass, "bobpw");
    // The flag tells a newly typed password from one merely held in the record. A send that
    // carried the password clears it, so the next save does not send it again.
    fresh->pass_changed = 1;
    EXPECT_EQ(uinfo_save_to_external_process(nullptr, fresh), 1);
    EXPECT_EQ(fresh->pass_changed, 0);
    // The file is not emptied in between, so this counts from the start of the test: two lines for
    // user7/example+co and two for bob.
    const std::string got = lines(4);
    const std::string root = user_infof(f_root);
    EXPECT_NE(got.find("set user7@example-co (NULL) mail=\"a@x.org\" display=\"Al 'the' Ce\" " + root + "=\"1\"\n"),
              std::string::npos) << got;
    EXPECT_NE(got.find("set bob (NULL) mail=\"b@x.org\" display=\"Bob\" " + root + "=\"0\"\n"), std::string::npos)
        << got;
    EXPECT_NE(got.find("set bob bobpw mail="), std::string::npos) << got;
    uinfo_free(before);
    uinfo_free(after);
    uinfo_free(fresh);
}

TEST_F(ExtAuthWrite, PasswordGoesOnlyWhenChangedAndNeverToTheLog) {
    ini_set_by_name("log_debug", "on 1MB 2 flush");
    imsg_set_enabled(0);
    ini_apply();
    imsg_set_enabled(1);
    uinfo* before = user("carol", "c@x.org", "Carol");
    uinfo* after = uinfo_dup(before);
    // Three conditions are met one at a time: the changed flag, the setting, and a value that is a
    // real password. A refusal leaves pass_changed at 1, which is why the last attempt sends
    // without setting it again.
    uinfo_set_num(after, field_pass, "Wq9newPass");
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 0) << "pass_changed not set";
    after->pass_changed = 1;
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 0) << "external_authent_write_password off";
    set("external_authent_write_password", "true");
    uinfo_set_num(after, field_pass, UINFO_OUTSIDE_PASS);
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 0) << "the stand-in is no password";
    uinfo_set_num(after, field_pass, "Wq9newPass");
    EXPECT_EQ(uinfo_save_to_external_process(before, after), 1);
    EXPECT_EQ(after->pass_changed, 0);
    EXPECT_NE(lines(1).find("set carol Wq9newPass mail="), std::string::npos);
    imsg_flush();
    const std::string log = ktest::read_file(dir.file("log/debug.log"));
    // Finding the masked line first proves that the send was logged at all; without it the search
    // for the password would also pass on an empty log.
    EXPECT_NE(log.find("sent [set carol ********** mail="), std::string::npos) << log;
    EXPECT_EQ(log.find("Wq9newPass"), std::string::npos) << log;
    uinfo_free(before);
    uinfo_free(after);
}

TEST_F(ExtAuthWrite, LineBreaksAndSplittingBlanksAreRefusedBeforeAnyLine) {
    set("external_authent_create_accounts", "true");
    struct {
        const char* name;
        const char* pass;
        const char* display;
    } cases[] = {
        {"bad name", "", "Dan"},
        {"dan\n", "", "Dan"},
        {"dan", "two words", "Dan"},
        {"dan", "pw\r", "Dan"},
        {"dan", "", "Dan\r\nlookup root"},
        {"dan", "", "Dan\nset root x"},
    };
    // Blanks part the words of a line, so one in a name or password would shift what follows. A
    // line break would start a second line: "Dan\nset root x" would give the process the command
    // set root x. The whole account is turned down, and its pass_changed stays as it was.
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + "|" + k.pass + "|" + k.display);
        uinfo* u = user(k.name, "d@x.org", k.display);
        uinfo_set_num(u, field_pass, k.pass);
        u->pass_changed = *k.pass ? 1 : 0;
        EXPECT_EQ(uinfo_save_to_external_process(nullptr, u), 0);
        EXPECT_EQ(u->pass_changed, *k.pass ? 1 : 0);
        uinfo_free(u);
    }
    // A good one after them is the first and only line the process saw.
    uinfo* u = user("dan", "d@x.org", "Dan Blank ok");
    EXPECT_EQ(uinfo_save_to_external_process(nullptr, u), 1);
    // Comparing the whole file shows that none of the six refused accounts left even part of a
    // line. Blanks in the display pass, since the value stands in quotes.
    EXPECT_EQ(lines(1), "set dan (NULL) mail=\"d@x.org\" display=\"Dan Blank ok\" " + std::string(user_infof(f_root)) +
                            "=\"0\"\n");
    uinfo_free(u);
}

TEST_F(ExtAuthWrite, QueueSendsNamesInTheProcessesForm) {
    EXPECT_EQ(auth_ex_lookup("eve/example+co", 0), 1);
    // A lookup does not go through the save used above, yet its name gets the same translation:
    // '/' to '@' and '+' to '-'.
    EXPECT_EQ(lines(1), "lookup eve@example-co\n");
}

TEST_F(ExtAuthWrite, SaveSendsATypedPasswordAndStoresOnlyItsHash) {
    mkdir(dir.file("work").c_str(), 0700);
    ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
    set_host_id(1);
    cur_chan = nullptr; // no request: the save comes from the console
    ASSERT_EQ(uinfo_hash_load(), 1);
    set("external_authent_write_password", "true");
    uinfo* u = user("erin", "e@x.org", "Erin");
    u->hid = 1;
    u->uid = 2;
    // This save makes a new account and, with external_authent_create_accounts not set, sends no
    // line. The password save below is therefore line one and the display save line two, as the
    // counts given to lines() expect.
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_set_num(u, field_pass, "Wq9erinPw");
    u->pass_changed = 1;
    ASSERT_EQ(uinfo_save(u, 1), 1);
    EXPECT_EQ(u->pass_changed, 0);
    EXPECT_NE(lines(1).find("set erin Wq9erinPw mail="), std::string::npos);
    const uinfo* held = uinfo_find(1, 2, 0);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(uinfo_password_is_hash(held));
    EXPECT_TRUE(uinfo_password_matches(held, "Wq9erinPw"));
    const std::string hash = uinfo_get_num(held, field_pass);
    // A later save without a typed password leaves the hash as it is and sends no password.
    uinfo_set_num(u, field_display, "Erin B");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    EXPECT_EQ(uinfo_get_num(uinfo_find(1, 2, 0), field_pass), hash);
    EXPECT_NE(lines(2).find("set erin (NULL) mail=\"e@x.org\" display=\"Erin B\""), std::string::npos);
    users_file_close();
    EXPECT_EQ(ktest::read_file(dir.file("users.dat")).find("Wq9erinPw"), std::string::npos);
    uinfo_free(u);
    uinfo_hash_free();
}

TEST(AuthGroups, TranslationsFromTheFile) {
    ktest::TempDir dir;
    ASSERT_TRUE(ini_set_by_name("path", dir.path().c_str()));
    ini_apply();
    user_auth_translate_init(); // no file: nothing
    int caught = 1;
    EXPECT_EQ(user_auth_translate_find("group", "staff", &caught), nullptr);
    EXPECT_EQ(caught, 0);
    // An entry is two lines: the pair to match, then the pairs it stands for. The line that begins
    // with a blank leaves lonely=1 without a translation, so unix=wheel begins a new entry.
    // noequals takes x=1 as its second line and both are lost.
    ASSERT_TRUE(ktest::write_file(dir.file("auth_groups.txt"),
                                  "# Unix groups\n"
                                  "group=staff\r\n"
                                  "groups=1,2 quota=500\r\n"
                                  "team=a\n"
                                  "a=1 b=\"two words\" c=3\n"
                                  "\n"
                                  "group=staff\n"
                                  "quota=900 display=\"Staff\n"
                                  "lonely=1\n"
                                  " starts with a blank\n"
                                  "unix=wheel\n"
                                  "f_root=1\n"
                                  "noequals\n"
                                  "x=1\n"
                                  "empty==\n"
                                  "flag=\n"
                                  "last=1\n"));
    user_auth_translate_init();
    // got starts at -1, which no caller expects, so a call that left it alone would fail the test.
    // The pairs are joined in list order, which makes the order part of the check.
    auto pairs_of = [](const char* name, const char* value, int want_caught) {
        int got = -1;
        std::string text;
        for (const pair* p = user_auth_translate_find(name, value, &got); p; p = p->next)
            text += std::string(p->name) + "=" + p->value + ";";
        EXPECT_EQ(got, want_caught) << name << "=" << value;
        return text;
    };
    EXPECT_EQ(pairs_of("group", "staff", 1), "quota=900;") << "the later entry wins; an open quote drops its pair";
    EXPECT_EQ(pairs_of("team", "a", 1), "c=3;b=two words;a=1;") << "in the reverse of the line";
    EXPECT_EQ(pairs_of("Team", "a", 0), "");
    EXPECT_EQ(pairs_of("lonely", "1", 0), "") << "followed by a line that begins with a blank";
    EXPECT_EQ(pairs_of("unix", "wheel", 1), "f_root=1;") << "read as a new match line";
    EXPECT_EQ(pairs_of("x", "1", 0), "") << "used up by the line without '='";
    EXPECT_EQ(pairs_of("empty", "=", 1), "flag=;");
    EXPECT_EQ(pairs_of("last", "1", 0), "") << "no translation line at the end";
    user_auth_translate_free();
    EXPECT_EQ(user_auth_translate_find("unix", "wheel", &caught), nullptr);
    ini_reset_defaults();
    ini_apply();
}

TEST_F(UserDataTest, ReturnedValuesSetFieldsThroughTheTranslations) {
    ASSERT_TRUE(ktest::write_file(dir.file("auth_groups.txt"), "group=staff\nquota=\"900\" city=Oslo\n"));
    user_auth_translate_init();
    ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
    ASSERT_EQ(uinfo_hash_load(), 1);
    ASSERT_EQ(user_create("vera"), 1);
    uinfo* held = uinfo_find_name(host_id(), "vera", 0);
    ASSERT_NE(held, nullptr);
    const int uid = held->uid;
    struct {
        const char* text;
        const char* display;
        const char* quota;
        const char* city;
    } cases[] = {
        {"display=\"Vera V\" group=\"staff\"", "Vera V", "900", "Oslo"}, // the group pair stands for two others
        {"display=\"Vera W\" pass=\"clear\" city=Bergen", "Vera W", "900", "Oslo"}, // unquoted: the rest is dropped
        {"", "Vera W", "900", "Oslo"},
    };
    // The rows build on one another, since they change the same account: 900 and Oslo come from
    // the first row and must outlast the second, where the unquoted city is dropped, and the
    // third, which is empty.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(user_parse_authent_values(held, k.text), held);
        const uinfo* now = uinfo_find(host_id(), uid, 0);
        EXPECT_STREQ(uinfo_get_num(now, field_display), k.display);
        EXPECT_STREQ(uinfo_get_num(now, field_quota), k.quota);
        EXPECT_STREQ(uinfo_get_num(now, field_city), k.city);
        EXPECT_STRNE(uinfo_get_num(now, field_pass), "clear");
    }
    user_auth_translate_free();
}

} // namespace
