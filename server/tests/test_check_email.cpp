// The mail-check accounts: their match rules, their preference value, the
// defaults taken from the settings and at login, the preferences page and
// form, and how a mailbox listing decides which messages are new.
#include "check_email.h"
#include "check_email_int.h"

#include "cgilib.h"
#include "cmd.h"
#include "dfile.h"
#include "ini.h"
#include "popauth.h"
#include "tpl.h"
#include "user_prefs.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "lang_fixture.h"
#include "page_fixture.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lets unique_ptr release an account through check_email_free, the counterpart of check_email_new,
// instead of a plain delete.
struct AccountFree {
    void operator()(check_email_account* a) const { check_email_free(a); }
};
using Account = std::unique_ptr<check_email_account, AccountFree>;

// Hands the lines over one by one, as the answer to a TOP command would bring them. The closing
// "." is left out, so the rules are not judged yet and a test can set them afterwards.
Account with_headers(std::initializer_list<const char*> lines) {
    Account a(check_email_new());
    for (const char* l : lines) check_email_top_data(a.get(), l);
    return a;
}

// A rule looks for its text anywhere in the header's value, ignoring case. Operators work between
// parentheses only: in "From: boss or Subject: urgent" everything after "From:" is the text to
// find, so it fails. An empty text matches any value, "*" wants a value that isn't empty, and an
// empty rule matches every message. Four levels of parentheses are followed, five give 0. An
// unclosed one also gives 0, which a "not" in front turns into 1. Header names must agree in full,
// so "Sub" doesn't find "Subject".
TEST(CheckEmailRules, GrammarTable) {
    check_email_ini_loaded();
    struct {
        const char* rule;
        std::initializer_list<const char*> headers;
        int result;
    } cases[] = {
        {"Subject: invoice", {"Subject: Your INVOICE 42"}, 1},
        {"Subject: invoice", {"From: a@b"}, 0},
        {"not Subject: spam", {"From: a@b"}, 1},
        {"NOT Subject: spam", {"Subject: more spam"}, 0},
        {"(From: boss) or (Subject: urgent)", {"From: the boss", "Subject: later"}, 1},
        {"(From: boss) and (Subject: urgent)", {"From: the boss", "Subject: later"}, 0},
        {"(From: boss) AND (Subject: urgent)", {"From: the boss", "Subject: URGENT now"}, 1},
        {"From: boss or Subject: urgent", {"From: the boss"}, 0},
        {"(From: a) xor (From: b)", {"From: a"}, 1},
        {"(From: b) xor (From: a)", {"From: a"}, 0},
        {"Subject:", {"Subject: hello"}, 1},
        {"Subject: *", {"Subject: hello"}, 1},
        {"Subject: *", {"Subject: "}, 0},
        {"*", {}, 1},
        {"", {}, 1},
        {"(((((From: a)))))", {"From: a"}, 0},
        {"((((From: a))))", {"From: a"}, 1},
        {"(From: a)(From: b)(From: c)(From: d)(From: e)(From: f)(From: g)(From: h)(From: i)(From: j)"
         "(From: k)(From: l)(From: m)(From: n)(From: o)(From: p)(From: q)(From: r)(From: s)(From: t)",
         {"From: a"}, 0},
        {"(From: a", {"From: a"}, 0},
        {"not (From: a", {"From: a"}, 1},
        {"(From: x) or (not (From: y))", {"From: a"}, 1},
        {"(From: a) and", {"From: a"}, 1},
        {"Subject", {"Subject: x"}, 0},
        {"Subject: x", {"Subject:x"}, 1},
        {"Subject: ", {"Subjects: x"}, 0},
        {"Sub: x", {"Subject: x"}, 0},
    };
    for (const auto& c : cases) {
        Account a = with_headers(c.headers);
        ncpy(a->match, c.rule, sizeof a->match - 1);
        EXPECT_EQ(check_email_match_msg(a.get()), c.result) << "[" << c.rule << "]";
    }
}

// In the server's language the operator words and the names of Subject, From and To may be translated.
class CheckEmailLangRules : public LangDataTest {};

TEST_F(CheckEmailLangRules, TranslatedWordsAndHeaderNames) {
    // Each pair of lines gives an English word and its translation. There is no entry for "to:",
    // so "An: x" below names no header of the message and gives 0.
    put("Deutsch(German).txt", "S:not\n:nicht\nS:and\n:und\nS:or\n:oder\nS:subject:\n:betreff:\nS:from:\n:von:\n");
    // The output of loading the languages is captured and thrown away to keep it out of the test's
    // own.
    testing::internal::CaptureStdout();
    lang_init_do("English,Deutsch(German)");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    // English words still work beside the translated ones, even mixed within one rule, as in the
    // row with Von, oder and Subject.
    struct {
        const char* rule;
        int result;
    } cases[] = {
        {"Betreff: rechnung", 1},
        {"nicht Betreff: rechnung", 0},
        {"(Von: chef) und (Betreff: rechnung)", 1},
        {"(Von: niemand) oder (Subject: rechnung)", 1},
        {"(Von: niemand) und (Subject: rechnung)", 0},
        {"not Von: chef", 0},
        {"An: x", 0},
    };
    for (const auto& c : cases) {
        Account a = with_headers({"Subject: Ihre Rechnung", "From: Der Chef"});
        ncpy(a->match, c.rule, sizeof a->match - 1);
        EXPECT_EQ(check_email_match_msg(a.get()), c.result) << c.rule;
    }
}

TEST(CheckEmailRules, HeaderValuesAndTheTopOutput) {
    // Four lines with one empty make three headers. Subject occurs twice in different case, and
    // the lookup below gives the first one.
    Account a = with_headers({"Subject:no blank", "X-Spam:  two", "", "subject: second"});
    EXPECT_EQ(a->num_headers, 3) << "empty lines are not held";
    EXPECT_STREQ(check_email_get_header(a.get(), "subject"), "no blank");
    EXPECT_STREQ(check_email_get_header(a.get(), "X-Spam"), " two") << "one blank is removed";
    // A name that is only the beginning of a held one finds nothing, and the answer is an empty
    // string, not null.
    EXPECT_STREQ(check_email_get_header(a.get(), "X"), "");
    // With the three headers above, 253 lines are offered; those beyond CE_HEADERS are dropped
    // without disturbing the ones held.
    for (int i = 0; i < 250; i++) check_email_top_data(a.get(), "X-Many: 1");
    EXPECT_EQ(a->num_headers, CE_HEADERS);
    // The whole message is asked for only when the rules match and the account wants it.
    a->send_full_message = 1;
    ncpy(a->match, "X-Spam: two", sizeof a->match - 1);
    // The "." that ends the answer to TOP is what sets off the decision.
    check_email_top_data(a.get(), ".");
    EXPECT_EQ(a->fetch_full_msg, 1);
    ncpy(a->match, "X-Spam: three", sizeof a->match - 1);
    // A second end line judges again from the start, so the flag set by the matching rule must
    // fall back to 0.
    check_email_top_data(a.get(), ".");
    EXPECT_EQ(a->fetch_full_msg, 0);
}

TEST(CheckEmailRules, BodyLinesOfAWholeMessage) {
    Account a(check_email_new());
    // The account starts inside the header. The first empty line ends it and is itself kept, which
    // is why the body below begins with a line break; Subject and From don't reach the body.
    a->in_msg_header = 1;
    for (const char* l : {"Subject: s", "From: f", "", "..dotted", "plain", ".."}) check_email_msg_data(a.get(), l);
    ASSERT_NE(a->msg, nullptr);
    // POP3 doubles a dot at the start of a line, so one is taken off: "..dotted" becomes ".dotted"
    // and ".." becomes ".". The string is built with msg_len, so the test doesn't depend on a
    // closing zero.
    EXPECT_EQ(std::string(a->msg, a->msg_len), "\r\n.dotted\r\nplain\r\n.\r\n");
    // A line that would take the body past its limit is left out; a shorter one still fits.
    std::string big(CE_BODY_MAX, 'x');
    // The line alone is as long as the limit and the body already holds text, so it can't fit. It
    // is dropped whole, not cut.
    check_email_msg_data(a.get(), big.c_str());
    check_email_msg_data(a.get(), "short");
    EXPECT_EQ(std::string(a->msg, a->msg_len), "\r\n.dotted\r\nplain\r\n.\r\nshort\r\n");
}

// ---- The preference value ----

class CheckEmailPrefs : public UserDataTest {
protected:
    // The base class comes first because it prepares the folder. Users 2 and 3 need their own
    // folders there for their preferences to be stored.
    void SetUp() override {
        UserDataTest::SetUp();
        for (int uid : {2, 3}) std::filesystem::create_directories(dir.file("users/u0/" + std::to_string(uid)));
        user_pref_cache_clear();
        user_prefs_init_defaults();
        check_email_ini_loaded();
    }
    // Accounts, form, templates, output and preference caches are shared by the whole process, so
    // they are emptied here. The checker reads its settings once more after the base class is
    // done, so that it doesn't keep values of the finished test.
    void TearDown() override {
        check_email_free_all();
        form_and_query_clear();
        tpl_clear();
        hclear();
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
        auth_free();
        UserDataTest::TearDown();
        check_email_ini_loaded();
    }
    // A failed ASSERT leaves this helper, not the test that called it. A changed default reaches
    // the checker with the next check_email_ini_loaded, which the tests therefore call after
    // setting it.
    static void set(const char* name, const std::string& value) { ASSERT_TRUE(ini_set_by_name(name, value.c_str())); }
    // The accounts of a user are the preferences check_email_1, check_email_2 and so on; n is the
    // slot number.
    static std::string pref(int uid, int n) {
        return user_value_get(uid, ("check_email_" + std::to_string(n)).c_str());
    }
    static void set_pref(int uid, int n, const std::string& v) {
        user_value_set(uid, ("check_email_" + std::to_string(n)).c_str(), v.c_str());
    }
};

TEST_F(CheckEmailPrefs, ValueRoundTripAndDamagedValues) {
    Account a(check_email_new());
    a->enabled = 1;
    a->interval = 300;
    a->notify_offline = 1;
    ncpy(a->host, "pop.example:110", 99);
    ncpy(a->user, "bob|x", 49);
    ncpy(a->pass, "p:w", 49);
    ncpy(a->match, "From: a\r\nand", 999);
    ncpy(a->seen[0], "id|1", 199);
    ncpy(a->seen[1], "id2", 199);
    a->num_seen = 2;
    const std::string v = check_email_to_pref(a.get());
    // The value starts with its format number 2, and the 2 after the password is the number of
    // seen ids. "|" separates the fields, so within a field it is written \b, and a colon is
    // written \c. The two characters of the line break in the rules become two blanks.
    EXPECT_EQ(v, "2|1|0|300|0|1|0|pop.example\\c110|bob\\bx|p\\cw|2|From\\c a  and|id\\b1|id2|");
    Account b(check_email_from_pref(v.c_str()));
    EXPECT_STREQ(b->user, "bob|x");
    EXPECT_STREQ(b->pass, "p:w");
    // The escapes are undone on reading, but the line break is not: it was replaced by blanks when
    // the value was made.
    EXPECT_STREQ(b->match, "From: a  and");
    EXPECT_EQ(b->num_seen, 2);
    EXPECT_STREQ(b->seen[0], "id|1");
    EXPECT_EQ(b->interval, 300);
    const std::string long_user(80, 'u');
    // Format 1 holds one seen id, placed before the rules. An interval of 5 is raised to 10. An
    // unknown format 3 gives an empty account, while a value that breaks off keeps the fields it
    // had. The count of 500 is not believed: two ids that aren't empty follow, so two are held.
    // The long user name is cut to 49 characters.
    struct {
        std::string value;
        const char* host;
        const char* user;
        int interval, num_seen;
        const char* match;
    } cases[] = {
        {"1|1|0|60|0|0|0|h|u|p|old1|rules|", "h", "u", 60, 1, "rules"},
        {"2|1|0|5|0|0|0|h|u|p|0||", "h", "u", 10, 0, ""},
        {"3|1|0|60|0|0|0|h|u|p|0||", "", "", 0, 0, ""},
        {"2|1|0|60|0|0|0|h|u", "h", "", 60, 0, ""},
        {"2|1|0|60|0|0|0|h|" + long_user + "|p|500|m|||a|b|", "h", "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu",
         60, 2, "m"},
        {"", "", "", 0, 0, ""},
        {"x", "", "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Even an empty or unknown value gives an account, never null, so the fields can be read
        // without a check.
        Account r(check_email_from_pref(c.value.c_str()));
        EXPECT_STREQ(r->host, c.host) << c.value;
        EXPECT_STREQ(r->user, c.user) << c.value;
        EXPECT_EQ(r->interval, c.interval) << c.value;
        EXPECT_EQ(r->num_seen, c.num_seen) << c.value << " empty ids are skipped";
        EXPECT_STREQ(r->match, c.match) << c.value;
    }
}

TEST_F(CheckEmailPrefs, DefaultsFromTheSettings) {
    // A lone "30" is not taken and the interval stays at 60, while "45 1 " counts. Text after the
    // four numbers is the default rule. The login password is asked for when the third number of
    // the default server is 1, or when email_add names a server.
    struct {
        const char* default_server;
        const char* email_add;
        const char* defaults;
        int interval, notify;
        const char* rules;
        int takes_password; // the login form offers to hand the password over
    } cases[] = {
        {"1 1 1 pop.example", "", "60 0 0 0", 60, 0, "", 1},
        {"1 1 0 pop.example", "", "60 0 0 0", 60, 0, "", 0},
        {"", "", "30", 60, 0, "", 0},
        {"", "", "30 1 0 0 Subject: x", 30, 1, "Subject: x", 0},
        {"", "pop.example", "45 1 ", 45, 1, "", 1},
    };
    for (const auto& c : cases) {
        set("check_email_default_server", c.default_server);
        set("email_add", c.email_add);
        set("check_email_defaults", c.defaults);
        // The settings are turned into the default account here; without this call the row would
        // still see the values of the one before.
        check_email_ini_loaded();
        const check_email_account* d = default_ce();
        EXPECT_EQ(d->interval, c.interval) << c.defaults;
        EXPECT_EQ(d->notify_offline, c.notify) << c.defaults;
        EXPECT_STREQ(d->match, c.rules) << c.defaults;
        EXPECT_EQ(d->enabled, 1);
        EXPECT_EQ(check_email_takes_login_password(), c.takes_password) << c.default_server << c.email_add;
    }
}

TEST_F(CheckEmailPrefs, AccountMadeAtLogin) {
    save_test_user(2, "alice", "Alice", "alice@mail.example");
    save_test_user(3, "bob", "Bob");
    // The host comes from the default server, from email_add, from auth_pop_host or from the part
    // of the address behind the "@". In that last case the password is not stored, although the
    // login gave one. With "1 1 1" an empty password makes no account, with "1 1 0" the account is
    // made without one. Accounts from email_add or auth_pop_host start switched off: the field
    // after the format number is 0.
    struct {
        const char* default_server;
        const char* email_add;
        const char* pop_host;
        int uid;
        const char* pass;
        // What slot 1 holds before the login. An "x" marks an account the user removed, and the
        // login must not bring it back.
        const char* before;
        int made;
        const char* value;
    } cases[] = {
        {"1 1 1 pop.example", "", "", 2, "alicepw", "", 1, "2|1|1|60|0|0|0|pop.example|alice|alicepw|0||"},
        {"1 1 1 pop.example", "", "", 2, "", "", 0, ""},
        {"1 1 0 pop.example", "", "", 2, "", "", 1, "2|1|1|60|0|0|0|pop.example|alice||0||"},
        {"1 1 1 pop.example", "", "", 2, "alicepw", "x", 0, "x"},
        {"", "", "", 2, "alicepw", "", 1, "2|1|1|60|0|0|0|mail.example|alice||0||"},
        {"", "", "", 3, "bobpw", "", 0, ""},
        {"", "pop.mail.example", "", 3, "bobpw", "", 1, "2|0|1|60|0|0|0|pop.mail.example|bob|bobpw|0||"},
        {"", "1", "", 3, "bobpw", "", 0, ""},
        {"", "", "127.0.0.1:1", 3, "bobpw", "", 1, "2|0|1|60|0|0|0|127.0.0.1\\c1|bob|bobpw|0||"},
    };
    for (const auto& c : cases) {
        set("check_email_default_server", c.default_server);
        set("email_add", c.email_add);
        set("auth_pop_host", c.pop_host);
        // auth_pop_host belongs to the login module, so that module has to reload too, not just
        // the checker.
        auth_ini_loaded();
        check_email_ini_loaded();
        // Slot 1 is set anew for each row, because an account made by an earlier row would stop
        // the next one from being made.
        set_pref(c.uid, 1, c.before);
        const char* name = c.uid == 2 ? "alice" : "bob";
        EXPECT_EQ(check_email_apply_default(c.uid, name, c.pass, c.uid == 2 ? "alice@mail.example" : ""), c.made)
            << c.default_server << c.email_add << c.pop_host;
        EXPECT_EQ(pref(c.uid, 1), c.value) << c.default_server << c.email_add << c.pop_host;
    }
    set("check_email_enabled", "false");
    check_email_ini_loaded();
    // The slot is emptied and an address is given, so an account would be made here if the checker
    // were on.
    set_pref(2, 1, "");
    EXPECT_EQ(check_email_apply_default(2, "alice", "pw", "alice@mail.example"), 0) << "the checker is off";
}

// The page shows the accounts in use, numbered from 1, and never their passwords.
TEST_F(CheckEmailPrefs, PageAndClientLinesHideThePassword) {
    // Slots 2 and 4 are in use and slot 5 holds the removal mark. The form therefore numbers them
    // 1 and 2 and adds entry 3 for a new account.
    set_pref(2, 2, "2|1|0|60|0|0|0|pop.a|ann|secret1|1|From: <x>|id-a|");
    set_pref(2, 4, "2|0|0|90|0|1|1|pop.\"b\"|bob|secret2|0||");
    set_pref(2, 5, "x");
    hclear();
    check_email_tpl_set(2, 0);
    const std::string values = tpl_get("ce_values"), options = tpl_get("ce_options");
    // Host names are typed by users, so quotes and angle brackets must come out encoded.
    EXPECT_EQ(options, "<option value=\"ce_1\" selected>pop.a - ann</option>\r\n"
                       "<option value=\"ce_2\">pop.&quot;b&quot; - bob</option>\r\n"
                       "<option value=\"ce_3\">&lt;Add Email Account&gt;</option>\r\n");
    EXPECT_TRUE(has(values, "<input type=hidden name=\"ce_pass_1\" id=\"ce_pass_1\" value=\"********\">")) << values;
    EXPECT_TRUE(has(values, "name=\"ce_match_1\" id=\"ce_match_1\" value=\"From: &lt;x&gt;\">")) << values;
    EXPECT_TRUE(has(values, "name=\"ce_host_2\" id=\"ce_host_2\" value=\"pop.&quot;b&quot;\">")) << values;
    // The hidden slot field ties a form number to its stored account: entry 2 is slot 4. Entry 3
    // has slot 0, as it isn't stored yet, and takes its interval of 60 from the defaults.
    EXPECT_TRUE(has(values, "name=\"ce_slot_2\" id=\"ce_slot_2\" value=\"4\">")) << values;
    EXPECT_TRUE(has(values, "name=\"ce_slot_3\" id=\"ce_slot_3\" value=\"0\">")) << values;
    EXPECT_TRUE(has(values, "name=\"ce_enabled_2\" id=\"ce_enabled_2\" value=\"\">")) << values;
    EXPECT_TRUE(has(values, "name=\"ce_interval_3\" id=\"ce_interval_3\" value=\"60\">")) << values;
    EXPECT_STREQ(tpl_get("ce_host"), "pop.a");
    // These names count from 0, unlike the form fields: ce_user_1 is the second account, whose
    // field is called ce_user_2.
    EXPECT_STREQ(tpl_get("ce_user_1"), "bob");
    EXPECT_STREQ(tpl_get("ce_pass_0"), "********");
    // The flag is global, so it is raised just for this one call and lowered again before anything
    // is compared.
    is_halvex_client = 1;
    tpl_clear();
    check_email_tpl_set(2, 0);
    is_halvex_client = 0;
    EXPECT_EQ(std::string(tpl_get("ce_options")), options) << "the desktop client's page is HTML too";
    hclear();
    // With 1 as the second argument the accounts are written to the output as protocol lines
    // instead of template values.
    check_email_tpl_set(2, 1);
    const std::string lines = cmd_get_hbuf();
    // The fields of a line are joined by \c, so a colon inside the rules is escaped twice and
    // shows as \\c. Nothing is encoded for HTML here. The defaults carry an empty password, not
    // the placeholder, because there is none to hide.
    EXPECT_EQ(lines, "pref_ce_enabled 5\r\n"
                     "pref_ce_default \\c\\c\\c1\\c0\\c0\\c60\\c0\\c\\c\r\n"
                     "pref_ce_value pop.a\\cann\\c********\\c1\\c0\\c0\\c60\\c0\\cFrom\\\\c <x>\\c\r\n"
                     "pref_ce_value pop.\"b\"\\cbob\\c********\\c0\\c1\\c1\\c90\\c0\\c\\c\r\n");
    for (const char* secret : {"secret1", "secret2"}) {
        EXPECT_FALSE(has(values, secret));
        EXPECT_FALSE(has(lines, secret));
    }
}

// The web page puts each entry into fields named by its form number, the password as the placeholder.
TEST_F(CheckEmailPrefs, WebPageShowsEachEntry) {
    // This test goes through the real prefs.htm, so it also notices when a field name in the
    // template and in the code part ways.
    pagetest::copy_template_sets(dir);
    set_pref(2, 2, "2|1|0|60|0|0|0|pop.a|ann|secret1|1|From: <x>|id-a|");
    set_pref(2, 4, "2|0|0|90|1|1|1|pop.b|bob|secret2|0||");
    hclear();
    check_email_tpl_set(2, 0);
    tpl_show("prefs.htm");
    const std::string page = cmd_get_hbuf();
    for (const char* part :
         {"name=\"is_check_email\" value=\"1\"", "name=\"ce_slot_1\" value=\"2\"", "name=\"ce_slot_2\" value=\"4\"",
          "name=\"ce_slot_3\" value=\"0\"", "name=\"ce_host_1\" value=\"pop.a\"", "name=\"ce_pass_2\" value=\"********\"",
          "name=\"ce_match_1\" value=\"From: &lt;x&gt;\"", "name=\"ce_interval_2\" value=\"90\"",
          "name=\"ce_notify_offline_2\" value=\"on\" checked>", "name=\"ce_enabled_2\" value=\"on\" >"})
        EXPECT_TRUE(has(page, part)) << part;
    EXPECT_FALSE(has(page, "ce_host_4")) << "three entries: two in use and a new one";
    EXPECT_FALSE(has(page, "secret"));
    // A remaining "||" would be a template name that nothing has filled in.
    EXPECT_FALSE(has(page, "||"));
}

TEST_F(CheckEmailPrefs, SavedFormKeepsPasswordsAndSeenListsWithTheirAccounts) {
    // The accounts start in slots 2 and 4 and are saved from form entries 1 and 2, so every one of
    // them has to move, along with its password and seen ids.
    set_pref(2, 2, "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|");
    set_pref(2, 4, "2|1|1|60|0|0|0|pop.b|bob|secret2|1||id-b|");
    set_pref(2, 5, "x");
    // Both cases must end alike: without slot fields, the stored account has to be recognised from
    // the other fields of the entry.
    struct Case {
        const char* what;
        bool slots; // the page's hidden slot fields come back (the client sends none)
    } cases[] = {{"page", true}, {"client", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes user 2's preferences the current ones, which user_pref_get and user_pref_set work
        // on.
        user_prefs_get(2);
        form_clear();
        form_add("ce_host_1", "pop.a");
        form_add("ce_user_1", "ann");
        // The placeholder comes back unchanged and means that the stored password stays. A new
        // text, as in entry 2, replaces it.
        form_add("ce_pass_1", "********");
        form_add("ce_interval_1", "5");
        form_add("ce_enabled_1", "checked");
        form_add("ce_host_2", "pop.b");
        form_add("ce_user_2", "bob");
        form_add("ce_pass_2", "newpw");
        form_add("ce_interval_2", "120");
        if (c.slots) {
            form_add("ce_slot_1", "2");
            form_add("ce_slot_2", "4");
            form_add("ce_slot_3", "0");
        }
        check_email_tpl_get();
        // Entry 1 moved from slot 2 to slot 1 with secret1 and id-a; its interval of 5 was raised
        // to 10.
        EXPECT_EQ(std::string(user_pref_get("check_email_1")), "2|1|0|10|0|0|0|pop.a|ann|secret1|1||id-a|");
        // Entry 2 sent no ce_enabled, as an unticked box does, so the account is switched off. The
        // 1 behind it isn't on the form and is carried over from the stored value.
        EXPECT_EQ(std::string(user_pref_get("check_email_2")), "2|0|1|120|0|0|0|pop.b|bob|newpw|1||id-b|");
        EXPECT_EQ(std::string(user_pref_get("check_email_3")), "");
        // Slot 4 was in use and its account has moved, so it gets the removal mark. Slot 3 never
        // held one and stays empty.
        EXPECT_EQ(std::string(user_pref_get("check_email_4")), "x");
        EXPECT_EQ(std::string(user_pref_get("check_email_5")), "x");
        // Back to the starting point for the next case.
        for (int n = 1; n <= 5; n++) user_pref_set(("check_email_" + std::to_string(n)).c_str(), "");
        user_pref_set("check_email_2", "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|");
        user_pref_set("check_email_4", "2|1|1|60|0|0|0|pop.b|bob|secret2|1||id-b|");
        user_pref_set("check_email_5", "x");
    }
    // A cleared host leaves the removal mark; a field that would break the protocol line is refused.
    struct {
        const char* host;
        const char* user;
        const char* pass;
        const char* stored;
    } fields[] = {
        {"", "ann", "pw", "x"},
        {"pop.a\r\nX", "ann", "pw", "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|"},
        {"pop.a", "ann b", "pw", "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|"},
        {"pop.a", "ann", "p\nw", "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|"},
        {"pop.a", "ann", "p w", "2|0|0|10|0|0|0|pop.a|ann|p w|1||id-a|"},
    };
    for (const auto& f : fields) {
        user_pref_set("check_email_1", "2|1|0|60|0|0|0|pop.a|ann|secret1|1||id-a|");
        form_clear();
        form_add("ce_host_1", f.host);
        form_add("ce_user_1", f.user);
        form_add("ce_pass_1", f.pass);
        form_add("ce_slot_1", "1");
        check_email_tpl_get();
        EXPECT_EQ(std::string(user_pref_get("check_email_1")), f.stored) << f.host << "/" << f.user << "/" << f.pass;
    }
}

// ---- The listing ----

class CheckEmailListing : public CheckEmailPrefs {
protected:
    // A listing with these ids (numbered from 1) against a seen list; the account afterwards.
    Account list(const std::vector<std::string>& seen, const std::vector<std::string>& lines, int quiet = 0) {
        Account a(check_email_new());
        // User and slot say where a changed seen list is stored: check_email_1 of user 2, which
        // the tests read back.
        a->uid = 2;
        a->num = 1;
        a->quiet = quiet;
        for (const auto& s : seen) ncpy(a->seen[a->num_seen++], s.c_str(), CE_ID_SIZE - 1);
        // Starts at -1, a value no finished listing has: the first new message is 1 or higher.
        a->do_from = -1;
        for (const auto& l : lines) check_email_uidl_line(a.get(), l.c_str());
        // The end line sets off the comparison with the seen list; until then the ids are only
        // gathered.
        check_email_uidl_line(a.get(), ".");
        return a;
    }
    static std::vector<std::string> seen_of(const check_email_account* a) {
        return std::vector<std::string>(a->seen, a->seen + a->num_seen);
    }
    static std::vector<std::string> numbered(int from, int to, const char* prefix = "id") {
        std::vector<std::string> out;
        for (int n = from; n <= to; n++) out.push_back(std::to_string(n) + " " + prefix + std::to_string(n));
        return out;
    }
};

TEST_F(CheckEmailListing, WhichMessagesAreNew) {
    using V = std::vector<std::string>;
    // do_from is the first new message, or one past the last when nothing is new: three seen
    // messages give 4. Ids that fit no message are dropped when the mailbox is empty or when
    // others are found again, but "none seen" leaves the list alone. Message 4 after 2 breaks the
    // numbering, so the listing ends at 2. A quiet check marks everything as seen and therefore
    // starts behind the end.
    struct {
        const char* what;
        V seen;
        V lines;
        int quiet;
        int do_from, num_msg;
        V seen_after;
        bool stored;
    } cases[] = {
        {"empty mailbox", {"a", "b"}, {}, 0, 1, 0, {}, true},
        {"all seen, same order", {"a", "b", "c"}, {"1 a", "2 b", "3 c"}, 0, 4, 3, {"a", "b", "c"}, false},
        {"all seen, other order", {"b", "a", "c"}, {"1 a", "2 b", "3 c"}, 0, 4, 3, {"a", "b", "c"}, true},
        {"one new behind two seen", {"a", "b"}, {"1 a", "2 b", "3 c"}, 0, 3, 3, {"a", "b"}, true},
        {"none seen", {"old"}, {"1 a", "2 b"}, 0, 1, 2, {"old"}, false},
        {"gap in the numbering", {}, {"1 a", "2 b", "4 d", "5 e"}, 0, 1, 2, {}, false},
        {"no blank", {}, {"1a", "1 a"}, 0, 1, 1, {}, false},
        {"quiet check", {}, {"1 a", "2 b"}, 1, 3, 2, {"a", "b"}, true},
        {"ids end at a line break", {"a"}, {"1 a\r", "2 b"}, 0, 2, 2, {"a"}, true},
    };
    for (const auto& c : cases) {
        // Emptied first, so that any value found afterwards was written by this listing.
        set_pref(2, 1, "");
        Account a = list(c.seen, c.lines, c.quiet);
        EXPECT_EQ(a->do_from, c.do_from) << c.what;
        EXPECT_EQ(a->cur_msg, c.do_from) << c.what;
        EXPECT_EQ(a->num_msg, c.num_msg) << c.what;
        EXPECT_EQ(seen_of(a.get()), c.seen_after) << c.what;
        EXPECT_EQ(!pref(2, 1).empty(), c.stored) << c.what;
    }
}

TEST_F(CheckEmailListing, HandledMessagesJoinTheSeenListUpToAHundred) {
    // Two of three messages are seen, so the third is the new one.
    Account a = list({"id1", "id2"}, numbered(1, 3));
    ASSERT_EQ(a->do_from, 3);
    ncpy(a->cur_uidl, "id3", CE_ID_SIZE - 1);
    // Finishing a message adds its id and writes the account at once, so a restart doesn't handle
    // it again.
    ce_save_done_cur_uidl(a.get());
    EXPECT_EQ(seen_of(a.get()), (std::vector<std::string>{"id1", "id2", "id3"}));
    Account stored(check_email_from_pref(pref(2, 1).c_str()));
    EXPECT_EQ(seen_of(stored.get()), seen_of(a.get()));
    // 150 messages, the last 20 new: the ring keeps the newest 100 ids.
    std::vector<std::string> seen;
    for (int n = 1; n <= 130; n++) seen.push_back("id" + std::to_string(n));
    // The seen list holds id31 to id130. The newest 100 of 150 messages are 51 to 150, and 51 to
    // 130 of them are seen, which leaves 80 ids and room for the 20 new ones.
    Account b = list(std::vector<std::string>(seen.end() - 100, seen.end()), numbered(1, 150));
    EXPECT_EQ(b->do_from, 131);
    ASSERT_EQ(b->num_seen, 80);
    EXPECT_STREQ(b->seen[0], "id51");
    EXPECT_STREQ(b->seen[79], "id130");
    for (int n = 131; n <= 150; n++) {
        ncpy(b->cur_uidl, ("id" + std::to_string(n)).c_str(), CE_ID_SIZE - 1);
        ce_save_done_cur_uidl(b.get());
    }
    ASSERT_EQ(b->num_seen, 100);
    EXPECT_STREQ(b->seen[0], "id51");
    EXPECT_STREQ(b->seen[99], "id150");
    // The list is full with 100 ids, so one more pushes out id51.
    ncpy(b->cur_uidl, "id151", CE_ID_SIZE - 1);
    ce_save_done_cur_uidl(b.get());
    EXPECT_STREQ(b->seen[0], "id52") << "the oldest goes";
    // Nothing new, the ring wrapped, the seen list in another order: it becomes the listing's order.
    std::vector<std::string> reversed(seen.rbegin(), seen.rbegin() + 100);
    Account c = list(reversed, numbered(1, 130));
    EXPECT_EQ(c->do_from, 131);
    ASSERT_EQ(c->num_seen, 100);
    EXPECT_STREQ(c->seen[0], "id31");
    EXPECT_STREQ(c->seen[99], "id130");
}

TEST_F(CheckEmailListing, PortsAreLimitedByTheSetting) {
    // A host without a port counts as port 110, so it is refused when just 995 is allowed. Ports
    // are compared as a whole: 1100 doesn't pass for 110. An empty setting allows nothing, and a
    // colon without a number is refused instead of falling back to 110.
    struct {
        const char* ports;
        const char* host;
        int ok;
    } cases[] = {
        {"110 995", "pop.example", 1},    {"110 995", "pop.example:995", 1}, {"110 995", "pop.example:25", 0},
        {"110 995", "pop.example:1100", 0}, {"995", "pop.example", 0},       {"", "pop.example", 0},
        {"110 995", "pop.example:", 0},
    };
    for (const auto& c : cases) {
        set("check_email_ports", c.ports);
        // No reload comes before this call, so a change of check_email_ports must take effect at
        // once.
        EXPECT_EQ(check_email_port_allowed(c.host), c.ok) << c.ports << " " << c.host;
    }
}

} // namespace
