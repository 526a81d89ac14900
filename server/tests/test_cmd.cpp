// Request context: session tokens, the language and template set chosen
// from form and cookies (and the cookies that carry them), the reply's
// cookie list, and the client identification of a request.
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "pair.h"
#include "safe.h"
#include "timer.h"

#include "left_behind.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "testsupport.h"

namespace {

// Fixture for the tests that need a request context. Each test gets a fresh temporary directory
// with the templates, three languages with the sets Standard and Blue, and one channel installed
// as cur_chan. Much of the tested code reads or writes globals rather than the channel passed to
// it, so TearDown has to undo that shared state for the next test.
class Context : public testing::Test {
protected:
    ktest::TempDir dir;
    chan* c = nullptr;

    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        ktest::copy_templates(dir.path());
        mkdir(dir.file("lang").c_str(), 0700);
        // The capture swallows whatever lang_init_do prints, so it stays out of the test output.
        testing::internal::CaptureStdout();
        lang_init_do("English,French,German");
        testing::internal::GetCapturedStdout();
        for (int n = 0; n < lang_num_languages(); n++) lang_init_tpl_sets(n, "Standard,Blue");
        c = chan_new(2);
        ASSERT_NE(c, nullptr);
        // The head must be in place before request() is called, which writes the cookie straight
        // into c->head.
        c->head = chan_head_space(c);
        cur_chan = c;
        hclear();
    }
    void TearDown() override {
        hclear();
        form_and_query_clear();
        guard::reset_request();
        // Frees whatever c points to at the end, so a test that gives its channel away has to
        // leave a new one here.
        chan_free(c);
        lang_free();
        ini_reset_defaults();
    }
    // The request's values and its Cookie header.
    void request(const char* query, const char* cookie) {
        // The form is decoded as empty, so a case's values come from its query string alone. Table
        // tests call this repeatedly and count on the previous case's values being gone: an empty
        // query after "template=nosuch" must fall through to the cookie.
        form_decode("", "", 0);
        query_decode(query);
        ncpy(c->head->cookie, cookie, 199);
    }
    // A cookie that was not set reads "(none)", so the tables can compare it as plain text and
    // still tell it from a cookie set to an empty value.
    static std::string cookie(const char* name) {
        const char* v = pair_find2(cmd_cookies(), name);
        return v ? v : "(none)";
    }
};

TEST_F(Context, Tokens) {
    is_halvex_client = 1;
    cmd_make_toks(1, 2, 3);
    EXPECT_STREQ(cur_token, "1_2_3");
    EXPECT_STREQ(cur_short_token, "1_2_3");
    // A browser's token gets the clock as a fourth number; token number 0 has no short form.
    is_halvex_client = 0;
    cmd_make_toks(1, 2, 0);
    EXPECT_STREQ(cur_short_token, "");
    EXPECT_EQ(std::string(cur_token).rfind("1_2_0_", 0), 0u) << cur_token;
    // "1_2_0_" is six characters long, so a longer token proves that something follows the last
    // underscore.
    EXPECT_GT(std::string(cur_token).size(), 6u);
    // The widest numbers fit whole; the clock is the time of the request.
    const int64_t before = time_now();
    // The lowest int, the highest int and the highest 64-bit unsigned value. The lowest is written
    // as a subtraction because 2147483648 does not fit an int. Together they make 43 characters
    // before the clock.
    cmd_make_toks(-2147483647 - 1, 2147483647, 18446744073709551615ull);
    const int64_t after = time_now();
    const std::string wide = "-2147483648_2147483647_18446744073709551615";
    EXPECT_EQ(cur_short_token, wide);
    ASSERT_EQ(std::string(cur_token).rfind(wide + "_", 0), 0u) << cur_token;
    // Skips the three numbers and the underscore after them. Times taken before and after the call
    // bracket the clock, so a tick in between does not fail the test.
    const long long clock = atoll(cur_token + wide.size() + 1);
    EXPECT_TRUE(clock >= before && clock <= after) << cur_token;
    cmd_free();
    EXPECT_STREQ(cur_token, "");
    EXPECT_EQ(cur_uid, 0);
}

// The reply sets LANG only when the form's value matched a language and the request is not the
// client's. "lang=fre" matches French on three letters and the cookie gets the full name, while
// "lang=fr" matches nothing, so the LANG=English cookie decides and is not sent again. In the last
// case %0D%0A decodes to a line break, yet only "German" reaches the cookie.
TEST_F(Context, LanguageFromFormAndCookie) {
    struct {
        const char* name;
        const char* query;
        const char* cookie;
        int client;
        int update;
        const char* chosen;
        const char* lang_cookie; // set on the reply, "(none)" when not
    } cases[] = {
        {"form beats cookie", "lang=French", "LANG=English", 0, 0, "French", "French"},
        {"client sets no cookie", "lang=French", "LANG=English", 1, 0, "French", "(none)"},
        {"first three letters", "lang=fre", "", 0, 0, "French", "French"},
        {"too short to match", "lang=fr", "LANG=English", 0, 0, "English", "(none)"},
        {"cookie alone", "", "LANG=German", 0, 0, "German", "(none)"},
        {"nothing", "", "", 0, 0, "English", "(none)"},
        {"update request", "lang=German", "", 0, 1, "English", "(none)"},
        // The cookie carries the language chosen, never the form's text.
        {"header text", "lang=German%0D%0AX:1", "", 0, 0, "German", "German"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Both resets matter, as the cases share one channel: hclear drops the cookies of the
        // previous reply, and the default language keeps an earlier choice from passing as this
        // case's result.
        hclear();
        lang_set_default();
        c->is_halvex_client = k.client;
        c->update_request = k.update;
        request(k.query, k.cookie);
        cmd_lang_check();
        EXPECT_STREQ(lang_current(), k.chosen);
        EXPECT_EQ(cookie("LANG"), k.lang_cookie);
    }
}

// Unlike a language, an unknown set name in the form falls back to Standard and is still written
// to the cookie. Names match in either case, so "blue" is stored as "Blue", and no cookie is sent
// when the request's cookie already holds the chosen set.
TEST_F(Context, TemplateSetFromFormAndCookie) {
    struct {
        const char* query;
        const char* cookie;
        int client;
        const char* chosen;
        const char* tpl_cookie;
    } cases[] = {
        {"template=blue", "TEMPLATE=Standard", 0, "Blue", "Blue"},
        {"template=Blue", "TEMPLATE=Blue", 0, "Blue", "(none)"},
        {"template=nosuch", "", 0, "Standard", "Standard"},
        {"", "TEMPLATE=Blue", 0, "Blue", "(none)"},
        {"", "", 0, "Standard", "(none)"},
        {"template=Blue", "", 1, "Standard", "(none)"}, // the client's set is its own
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.query) + " / " + k.cookie);
        hclear();
        lang_set_tpl_name("");
        c->is_halvex_client = k.client;
        request(k.query, k.cookie);
        cmd_template_check();
        EXPECT_STREQ(lang_get_tpl_name(), k.chosen);
        EXPECT_EQ(cookie("TEMPLATE"), k.tpl_cookie);
    }
}

TEST_F(Context, ReplyCookies) {
    cmd_set_cookie("A", "1");
    cmd_set_cookie("B", "2");
    cmd_set_cookie("A", "3");
    // Setting A again replaces its value instead of adding a pair, so three calls leave two.
    EXPECT_EQ(pair_list_length(cmd_cookies()), 2);
    EXPECT_EQ(cookie("A"), "3");
    hclear(); // a new reply starts without cookies
    EXPECT_EQ(cmd_cookies(), nullptr);
}

// A version is held as one number: major times 1000, plus minor times 100, plus the letter's place
// in the alphabet. So 2.5a is 2501 and 2.1b is 2102.
TEST_F(Context, ClientIdentification) {
    struct {
        const char* query;
        int client;
        const char* version;
        int server_required;
        int listens;
    } cases[] = {
        {"", 0, nullptr, 0, 0},
        {"fake_client=true", 1, "0.4c", 0, 0},
        {"v1=101", 1, "0.1b", 0, 0},
        {"v1=2.0a&v2=2.5a", 1, "2.0a", 2501, 0},
        {"halvex_client_version=1.9c&server_version_required=2.1b&halvex_listen=true", 1, "1.9c", 2102, 1},
        {"v1=abc", 1, nullptr, 0, 0}, // no dot: -1, fails every requirement
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        // Cases that name no version or listen flag expect 0, so values from the case before must
        // not remain.
        c->client_version = c->server_version_required = c->client_listens = 0;
        request(k.query, "");
        cmd_client_identify(c);
        // The client flag is kept in three places, the channel, a global and the file code, and
        // they must agree after identification.
        EXPECT_EQ(c->is_halvex_client, k.client);
        EXPECT_EQ(is_halvex_client, k.client);
        EXPECT_EQ(file_is_halvex_client(), k.client);
        if (k.version) {
            EXPECT_STREQ(lib_int_to_version(c->client_version), k.version);
        } else if (k.client) {
            EXPECT_EQ(c->client_version, -1);
        }
        EXPECT_EQ(c->server_version_required, k.server_required);
        EXPECT_EQ(c->client_listens, k.listens);
    }
    // The last case is a client request, so the file code's flag is still on here.
    file_set_halvex_client(0);
    lang_set_english(0);
}

void resumed_cb(chan*, int ok, const char* text) { hprintf("resumed %d %s", ok, text); }

TEST_F(Context, ParkedRequestIsAnsweredOnceOnResumption) {
    ncpy(c->head->query_small, "cmd=x", 199);
    c->head->query = c->head->query_small;
    // wait_command_results is given only an id, so the channel has to be registered before it can
    // be answered.
    chan_add(c);
    struct {
        chan_wait_cb cb;
        int show;
        const char* body; // null: nothing sent
    } cases[] = {
        {resumed_cb, 1, "resumed 1 done"},
        {resumed_cb, 0, nullptr},
        {nullptr, 1, "done"}, // without a continuation the answer is the outcome
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.show);
        c->outlen = c->outat = 0;
        c->waiting = 1;
        c->web_request_id = 7; // the wait number the answer carries
        c->wait_cb = k.cb;
        wait_command_results(c->id, 7, 1, k.show, "done");
        EXPECT_EQ(c->waiting, 0);
        // The bytes still to be sent lie between outat and outlen; out may be null when nothing
        // was written.
        std::string out = c->out ? std::string(c->out + c->outat, c->outlen - c->outat) : "";
        if (k.body) {
            EXPECT_NE(out.find(k.body), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        // A second answer for the same request is dropped.
        size_t was = out.size();
        // The id and wait number are the same as before, but waiting is already 0, so the output
        // must not grow.
        wait_command_results(c->id, 7, 0, 1, "late");
        EXPECT_EQ(static_cast<size_t>(c->outlen - c->outat), was);
        c->head = chan_head_space(c);
        ncpy(c->head->query_small, "cmd=x", 199);
        c->head->query = c->head->query_small;
    }
    // The added channel goes with the list, so the old pointer must not reach chan_free in
    // TearDown.
    chan_exit();
    c = chan_new(2); // for TearDown
}

// The status lines through the server's capture printer.
std::string status_lines() {
    lib_print_fn_bf_create();
    cmd_status_log(lib_printf_fn);
    // The text is copied out before the buffer behind it is freed.
    std::string out = lib_print_fn_bf();
    lib_print_fn_bf_free();
    return out;
}

TEST(RequestStatus, CountsByKindAndVersionThenStartsAgain) {
    // The counters outlive a single test, so they are cleared before the first exact comparison.
    cmd_status_clear();
    EXPECT_EQ(status_lines(), "Handled 0 requests. Average handling time is 0 micro-seconds\n");

    cmd_begin_request(0);
    cmd_end_request("NNTP");
    cmd_begin_request(1);
    cmd_end_request("SMTP POST");
    // These counters are separate from the handled total, which comes from the begin and end
    // pairs: two handled, though six more are counted by kind.
    cmd_count_win_request(lib_version_to_int("2.0a"));
    cmd_count_win_request(lib_version_to_int("2.0a"));
    cmd_count_win_request(lib_version_to_int("1.5c"));
    cmd_count_win_request(10001); // 10.0a: counted, but in no version slot
    cmd_count_web_cgi_request();
    cmd_count_other_request();
    std::string status_out = status_lines();
    // Only the count is compared, since the average depends on how long the calls took.
    EXPECT_NE(status_out.find("Handled 2 requests."), std::string::npos) << status_out;
    EXPECT_NE(status_out.find("Of these were 1 NNTP, 1 SMTP, 4 desktop-client, 1 web and 1 other reqeusts\n"),
              std::string::npos)
        << status_out;
    // Versions are listed in ascending order, not in the order counted. They add up to 3 of the 4
    // client requests, as 10.0a has no slot.
    EXPECT_NE(status_out.find("Desktop-Client requests by version: 1.5c : 1, 2.0a : 2\n"), std::string::npos)
        << status_out;

    // Reading the status resets it, so the second report is empty without another
    // cmd_status_clear.
    EXPECT_EQ(status_lines(), "Handled 0 requests. Average handling time is 0 micro-seconds\n");
}

} // namespace
