// Standard page values and date selectors, read back through the template
// value lookup.
#include "cmd.h"

#include "cmd_lib.h"
#include "cgilib.h"
#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "timer.h"
#include "tpl.h"
#include "web.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "page_fixture.h"
#include "testsupport.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

int local_users = 0;
int count_local_users() { return local_users; }
const char* far_prefix(int hid) { return hid == 7 ? "http://far.example:81/kestrum" : ""; }
int always(int, int) { return 1; }

std::string get(const char* name) { return tpl_get(name); }

class PageValues : public pagetest::PageTest {
protected:
    void settings() override { ini_set_by_name("tpl_cache", "off"); } // standard values are then looked up per page
    void TearDown() override {
        c->update_request = 0;
        time_set_system_clock_hook(nullptr);
        tpl_exit();
        PageTest::TearDown();
    }
};

TEST_F(PageValues, FixedValuesFollowThePorts) {
    ini_set_by_name("port", "0");
    ini_apply();
    tpl_define_reload();
    EXPECT_EQ(get("listen_port"), "");
    EXPECT_EQ(get("self_http_ref"), "");
    EXPECT_EQ(get("is_unix_server"), "true");
    EXPECT_EQ(get("program"), mivra_iprogram());
    EXPECT_EQ(get("js_ref2"), std::string(mivra_iprogram()) + "?cmd_get_js2=");

    ini_set_by_name("port", "8180");
    ini_apply();
    tpl_define_reload();
    EXPECT_EQ(get("listen_port"), "8180");
    EXPECT_EQ(get("self_http_ref"), "http://localhost:8180");
    EXPECT_EQ(get("local_only"), "true");
    EXPECT_EQ(get("internal_auth"), "true");
}

TEST_F(PageValues, LanguageValuesThroughTheSetter) {
    static std::string seen;
    seen.clear();
    set_language_vars([](const char* name, const char* value) { seen += std::string(name) + "=" + value + ";"; });
    EXPECT_NE(seen.find("current_language=English;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("max_file_size="), std::string::npos) << seen;
    EXPECT_NE(seen.find("user_quota=;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("to_do=To Do;"), std::string::npos) << seen;
}

// An Opera agent that also names MSIE gets neither MSIE flag and the
// Navigator-style script words.
TEST_F(PageValues, BrowserValues) {
    struct Case {
        const char* agent;
        const char* isopera;
        const char* ismsie;
        const char* show;
        const char* document;
    } cases[] = {
        {"opera/9.0 (compatible; msie 6.0; windows nt 5.1)", "true", "", "'show'", "document."},
        {"mozilla/4.0 (compatible; msie 6.0; windows nt 5.1)", "", "true", "'visible'", ""},
    };
    for (const Case& k : cases) {
        reset();
        head_clear(c->head);
        head_line(c->head, (std::string("User-Agent: ") + k.agent).c_str());
        cmd_tpl_caller_vars_set(c.get());
        cmd_tpl_browser_type_vars_set(c.get());
        EXPECT_EQ(get("isopera"), k.isopera) << k.agent;
        EXPECT_EQ(get("ismsie"), k.ismsie) << k.agent;
        EXPECT_EQ(get("ismsie4"), k.ismsie) << k.agent;
        EXPECT_EQ(get("show"), k.show) << k.agent;
        EXPECT_EQ(get("document"), k.document) << k.agent;
    }
    EXPECT_EQ(get("is_local_user"), ""); // nobody is known
    EXPECT_EQ(get("is_ssl"), "");
}

// The caller values are set twice a request (the driver, then the session
// values) and again for the next request on the same connection: each time
// one value per name, found where a page looks, and a handler's own value
// of the name in force until they are set again.
TEST_F(PageValues, CallerValuesEachRequestsOwn) {
    auto agent = [&](const char* a) {
        head_clear(c->head);
        head_line(c->head, (std::string("User-Agent: ") + a).c_str());
    };
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    };
    agent("mozilla/4.0 (compatible; msie 6.0; windows nt 5.1)");
    cmd_tpl_caller_vars_set(c.get());
    cmd_tpl_caller_vars_set(c.get());
    tpl_show_lines("[||ismsie||][||isopera||][||is_ssl||][||isns4+||]\n", 1, 0);
    EXPECT_EQ(body(), "[true][][][]\n");
    const std::string self = get("self_ref");
    EXPECT_EQ(self.rfind("http://localhost", 0), 0u) << self;
    hclear();
    tpl_show_vars();
    const std::string vars = body();
    for (const char* name : {"\nismsie=[", "\nself_ref=[", "\nis_local_user=["})
        EXPECT_EQ(count("\n" + vars, name), 1) << name << " in " << vars;

    tpl_set("ismsie", "mine"); // a handler's value of the name
    EXPECT_EQ(get("ismsie"), "mine");
    cmd_tpl_caller_vars_set(c.get());
    EXPECT_EQ(get("ismsie"), "true");

    reset(); // the next request on the connection
    agent("opera/9.0 (x11; linux i686)");
    cmd_tpl_caller_vars_set(c.get());
    EXPECT_EQ(get("ismsie"), "");
    EXPECT_EQ(get("isopera"), "true");
    EXPECT_EQ(get("islinux"), "true");
    EXPECT_EQ(get("self_ref"), self);
    tpl_set_raw("isopera", "");
    EXPECT_EQ(get("isopera"), "");

    // Found as the request stood when they were set, though put in only
    // when read; and none when the values are emptied first.
    reset();
    agent("mozilla/4.0 (compatible; msie 6.0; windows nt 5.1)");
    cmd_tpl_caller_vars_set(c.get());
    agent("opera/9.0 (x11; linux i686)");
    EXPECT_EQ(get("ismsie"), "true");
    EXPECT_EQ(get("isopera"), "");
    cmd_tpl_caller_vars_set(c.get());
    tpl_clear();
    EXPECT_EQ(get("isopera"), "");
    EXPECT_EQ(get("self_ref"), "");
}

TEST_F(PageValues, UpdateRequestGetsTokensOnly) {
    c->update_request = 1;
    cmd_make_toks(host_id(), 5, 3);
    cmd_tpl_standard_set();
    std::string tok = std::to_string(host_id()) + "_5_3";
    EXPECT_EQ(get("tok_short"), tok);
    EXPECT_EQ(get("js_ref"), std::string(mivra_iprogram()) + "?tok=" + tok + "&cmd_get_js=");
    EXPECT_EQ(get("mivra_ref"), "");
    EXPECT_EQ(get("date_now_long"), "");
    EXPECT_EQ(get("show"), "");

    reset();
    cmd_make_toks(host_id(), 5, 0); // no token number: no short token
    cmd_tpl_standard_set();
    EXPECT_EQ(get("js_ref"), std::string(mivra_iprogram()) + "?cmd_get_js2=");
}

TEST_F(PageValues, SessionLinksLocalAndHome) {
    cmd_page_sources src{};
    src.host_prefix = far_prefix;
    src.user_isroot = always;
    cmd_page_set_sources(&src);
    const std::string prog = mivra_iprogram();

    cur_hid = 7; // a user of another server
    cur_uid = 4;
    ncpy(cur_token, "7_4_2", 4999);
    isroot2 = 1;
    query_decode("after_login_page=cmd%3Dtodo");
    cmd_tpl_standard_set();
    EXPECT_EQ(get("after_login_ref"), "http://far.example:81/kestrum?tok=7_4_2&cmd=todo");
    EXPECT_EQ(get("main2_ref"), "http://far.example:81/kestrum?tok=7_4_2&cmd=cmd_main2&after_login_page=cmd%3Dtodo");
    EXPECT_EQ(get("mivra_ref"), prog + "?tok=7_4_2");
    EXPECT_EQ(get("send_message_ref"), prog + "?tok=7_4_2&cmd=send_message_to");
    EXPECT_EQ(get("vref"), prog + "?tok=7_4_2");
    EXPECT_EQ(get("admin_program"), prog);
    EXPECT_EQ(get("root2"), "true");
    EXPECT_EQ(get("admin"), "");
    EXPECT_EQ(get("create_ugroup_ref"), ""); // only for users of this host
    EXPECT_NE(get("date_now_long"), "");
    isroot2 = 0;

    reset();
    is_admin_cmd = 1;
    cmd_tpl_standard_set();
    EXPECT_EQ(get("vref"), "admin?");
    EXPECT_EQ(get("admin_program"), "admin");
    // Without an after-login page the main window follows.
    EXPECT_NE(get("after_login_ref").find("cmd=cmd_main_window"), std::string::npos) << get("after_login_ref");
}

// The links are made once and kept between pages; each page shows what
// they are made of then: the token, the after-login page, a setting, the
// user's host and his rights.
TEST_F(PageValues, SessionLinksFollowEveryChangeOnTheNextPage) {
    cmd_page_sources src{};
    src.host_prefix = far_prefix;
    src.user_can_create_ugroups = always;
    cmd_page_set_sources(&src);
    const std::string prog = mivra_iprogram();
    const std::string far = "http://far.example:81/kestrum";
    const int here = host_id();
    const struct {
        int hid;
        const char *tok, *query, *find_groups, *name;
        std::string want;
        int admin_cmd = 0; // through the administration path
    } pages[] = {
        {here, "1_4_2", "", "false", "search_group_ref", prog + "?tok=1_4_2&cmd=cmd_list_groups"},
        {here, "1_4_2", "", "false", "create_ugroup_ref", prog + "?tok=1_4_2&cmd=cmd_new_ugroup"},
        {here, "1_4_3", "", "false", "logout_ref", prog + "?tok=1_4_3&cmd_logout=Logout"},
        {here, "1_4_3", "", "false", "popup_ref", prog + "?cmd=r_popup&tok=1_4_3"},
        {here, "1_4_3", "", "true", "search_group_ref", prog + "?tok=1_4_3&cmd=r_search_group"},
        {here, "1_4_3", "after_login_page=cmd%3Dtodo", "true", "after_login_ref", prog + "?tok=1_4_3&cmd=todo"},
        {here, "1_4_3", "after_login_page=cmd%3Dtodo", "true", "main2_ref",
         prog + "?tok=1_4_3&cmd=cmd_main2&after_login_page=cmd%3Dtodo"},
        {here, "1_4_3", "", "true", "main2_ref", prog + "?tok=1_4_3&cmd=cmd_main2&after_login_page="},
        {7, "7_4_2", "", "true", "setup_ref", far + "?tok=7_4_2&cmd=cmd_setup"},
        {7, "7_4_2", "", "true", "create_ugroup_ref", ""},
        {7, "7_4_2", "", "true", "mivra_ref", prog + "?tok=7_4_2"},
        {here, "1_4_3", "", "true", "create_ugroup_ref", prog + "?tok=1_4_3&cmd=cmd_new_ugroup"},
        {here, "1_4_3", "", "true", "send_message_ref", prog + "?tok=1_4_3&cmd=send_message_to"},
        {here, "1_4_3", "", "true", "send_message_ref", "admin?cmd=send_message_to", 1},
        {here, "1_4_3", "", "true", "mivra_ref", prog + "?tok=1_4_3", 1},
        {here, "1_4_3", "", "true", "send_message_ref", prog + "?tok=1_4_3&cmd=send_message_to"},
        {here, "1_4_4", "", "true", "send_message_ref", prog + "?tok=1_4_4&cmd=send_message_to"},
        {7, "7_4_4", "", "true", "send_message_ref", prog + "?tok=7_4_4&cmd=send_message_to"},
    };
    for (const auto& p : pages) {
        reset();
        is_admin_cmd = p.admin_cmd;
        cur_hid = p.hid;
        cur_uid = 4;
        ncpy(cur_token, p.tok, 4999);
        ini_set_by_name("show_find_groups", p.find_groups);
        if (p.query[0]) query_decode(p.query);
        cmd_tpl_standard_set();
        EXPECT_EQ(get(p.name), p.want) << p.name << " on host " << p.hid << " with " << p.tok;
    }
    is_admin_cmd = 0;
    // Without the right the link is not set, and comes back with it.
    src.user_can_create_ugroups = nullptr;
    cmd_page_set_sources(&src);
    reset();
    cur_hid = here;
    cmd_tpl_standard_set();
    EXPECT_EQ(get("create_ugroup_ref"), "");
}

// The kept links and date selectors are placed in the page's values
// uncopied: when they are made again within one page, what the page read or
// set before stays as it was until the page is done.
TEST_F(PageValues, KeptTextsOutliveTheirReplacementWithinAPage) {
    cmd_page_sources src{};
    src.user_can_create_ugroups = always;
    cmd_page_set_sources(&src);
    const std::string prog = mivra_iprogram();
    cur_hid = host_id();
    cur_uid = 4;
    ncpy(cur_token, "1_4_2", 4999);
    cmd_tpl_standard_set();
    const char* logout = tpl_get("logout_ref");
    // A new token and no right to make groups: the links are made again,
    // and the one no longer set keeps the text it had.
    src.user_can_create_ugroups = nullptr;
    cmd_page_set_sources(&src);
    ncpy(cur_token, "1_4_3", 4999);
    cmd_tpl_standard_set();
    EXPECT_EQ(std::string(logout), prog + "?tok=1_4_2&cmd_logout=Logout");
    EXPECT_EQ(get("logout_ref"), prog + "?tok=1_4_3&cmd_logout=Logout");
    EXPECT_EQ(get("create_ugroup_ref"), prog + "?tok=1_4_2&cmd=cmd_new_ugroup");

    cmd_set_date_options("from", 5, 2, 2004, 2003);
    const char* days = tpl_get("from_day_options");
    cmd_set_date_options("from", 6, 2, 2004, 2003);
    EXPECT_NE(std::string(days).find("<option selected value=\"5\">5</option>"), std::string::npos) << days;
    EXPECT_NE(get("from_day_options").find("<option selected value=\"6\">6</option>"), std::string::npos);

    // The next page has the new ones only.
    reset();
    cmd_set_date_options("from", 7, 2, 2004, 2003);
    EXPECT_NE(get("from_day_options").find("<option selected value=\"7\">7</option>"), std::string::npos);
    cmd_tpl_standard_set();
    EXPECT_EQ(get("create_ugroup_ref"), "");
}

// Requests of many sessions in turn each show their own links, also past
// the number of sessions whose links are kept; one page that goes past it
// keeps what it read before.
TEST_F(PageValues, SessionLinksOfManySessionsInTurn) {
    const std::string prog = mivra_iprogram();
    auto token = [](int i) { return "1_" + std::to_string(i) + "_9"; };
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < 4200; i += round ? 7 : 1) {
            reset();
            cur_hid = host_id();
            cur_uid = i;
            ncpy(cur_token, token(i).c_str(), 4999);
            cmd_tpl_standard_set();
            ASSERT_EQ(get("logout_ref"), prog + "?tok=" + token(i) + "&cmd_logout=Logout") << round;
        }
    reset();
    cur_hid = host_id();
    ncpy(cur_token, token(1).c_str(), 4999);
    cmd_tpl_standard_set();
    const char* first = tpl_get("setup_ref");
    for (int i = 5000; i < 5000 + 4200; i++) {
        ncpy(cur_token, token(i).c_str(), 4999);
        cmd_tpl_standard_set();
    }
    EXPECT_EQ(std::string(first), prog + "?tok=" + token(1) + "&cmd=cmd_setup");
    EXPECT_EQ(get("setup_ref"), prog + "?tok=" + token(5000 + 4199) + "&cmd=cmd_setup");
}

TEST_F(PageValues, AddAllFriendsBelowTheLimit) {
    cmd_page_sources src{};
    src.user_num_local = count_local_users;
    cmd_page_set_sources(&src);
    for (int n : {49, 50}) {
        reset();
        local_users = n;
        cmd_tpl_standard_set();
        EXPECT_EQ(get("add_all_friends_enabled"), n < 50 ? "true" : "") << n;
    }
}

TEST_F(PageValues, DateSelectorsEndAtTomorrowsYear) {
    ktest::ZoneGuard zone("UTC");
    struct tm t = {};
    t.tm_year = 2004 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 30;
    fake_now = static_cast<int64_t>(timegm(&t));
    time_set_system_clock_hook(fake_clock);
    int y = 0, m = 0, d = 0;
    lib_get_today(&y, &m, &d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20041231);
    lib_get_tomorrow(&y, nullptr, nullptr);
    EXPECT_EQ(y, 2005);

    cmd_set_date_options("from", 5, 2, 2004, 2003);
    EXPECT_EQ(get("from_year_options"), "<option  value=\"2003\">2003</option><option selected value=\"2004\">2004</option>"
                                        "<option  value=\"2005\">2005</option>");
    std::string days = get("from_day_options");
    EXPECT_NE(days.find("<option selected value=\"5\">5</option>"), std::string::npos);
    EXPECT_NE(days.find("<option  value=\"31\">31</option>"), std::string::npos);
    EXPECT_NE(get("from_mon_options").find(std::string("<option selected value=\"2\">") + lang_month_name(2) + "</option>"),
              std::string::npos)
        << get("from_mon_options");
    // Placed as the server made it, not encoded.
    tpl_set_print_fn(hprintf, hprint);
    tpl_replace_vars("||from_mon_options||");
    tpl_reset_print_fn();
    EXPECT_NE(std::string(cmd_get_hbuf()).find("<option"), std::string::npos);

    cmd_set_date_options("to", 1, 1, 2006, 2006); // first year after the last: empty
    EXPECT_EQ(get("to_year_options"), "");

    // Made again when what they show changes: the choice, and tomorrow's year.
    cmd_set_date_options("from", 6, 2, 2004, 2003);
    days = get("from_day_options");
    EXPECT_NE(days.find("<option selected value=\"6\">6</option>"), std::string::npos) << days;
    EXPECT_NE(days.find("<option  value=\"5\">5</option>"), std::string::npos) << days;
    fake_now += 366 * 86400;
    cmd_set_date_options("from", 6, 2, 2004, 2003);
    EXPECT_NE(get("from_year_options").find("<option  value=\"2006\">2006</option>"), std::string::npos)
        << get("from_year_options");
    EXPECT_EQ(get("to_year_options"), ""); // the other prefix's as they were set
}

// The selectors are kept from page to page, but their month names are
// those of the language as it is on each page: after a reload with other
// names, and after a switch back to the built-in ones, the next page shows them.
TEST_F(PageValues, MonthSelectorsFollowTheLanguagesNames) {
    mkdir(dir.file("lang").c_str(), 0700);
    auto load = [&](const char* months) {
        ktest::write_file(dir.file("lang/Test.dat"), std::string("months ") + months + "\n");
        ktest::write_file(dir.file("lang/Test.txt"), "");
        testing::internal::CaptureStdout();
        lang_init_do("Test");
        testing::internal::GetCapturedStdout();
    };
    auto february = [&] {
        reset();
        cmd_set_date_options("from", 5, 2, 2004, 2003);
        return get("from_mon_options");
    };
    const std::string builtin = february();
    EXPECT_NE(builtin.find("<option selected value=\"2\">Feb</option>"), std::string::npos) << builtin;
    const uint64_t stamp = lang_month_names_stamp();
    EXPECT_EQ(lang_month_names_stamp(), stamp);
    for (const char* name : {"Februar", "Feber"}) {
        load((std::string("Jan ") + name).c_str());
        EXPECT_NE(lang_month_names_stamp(), stamp);
        const std::string shown = february();
        EXPECT_NE(shown.find(std::string("<option selected value=\"2\">") + name + "</option>"), std::string::npos)
            << shown;
    }
    lang_free();
    EXPECT_EQ(february(), builtin);
}

} // namespace
