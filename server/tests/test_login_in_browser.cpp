// A login in a real browser: headless Chromium, driven through its
// WebDriver, logs alice in on the root page of a real kestrumsvr, finds her
// name in the window title and no session cookie in reach of page scripts,
// and logs out back to the login page.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Prints one "name value" line per finding.
const char* const login_py = R"(
try:
    d.get(base + "/")
    print("login_title", d.title)
    print("login_focus", d.execute_script("return document.activeElement.name"))
    d.find_element(By.NAME, "user").send_keys("alice")
    d.find_element(By.NAME, "pass").send_keys("alicepw")
    d.find_element(By.NAME, "r_login").click()
    poll = d.find_element(By.ID, "poll")
    print("main_title", d.title)
    print("script_cookies", d.execute_script("return document.cookie"))
    print("http_only", " ".join(sorted(c["name"] for c in d.get_cookies() if c.get("httpOnly"))))
    tok = urllib.parse.parse_qs(urllib.parse.urlparse(poll.get_attribute("src")).query)["tok"][0]
    d.get(base + "/kestrum?tok=%s&cmd=cmd_logout" % tok)
    print("logout_title", d.title)
    print("logout_user_fields", len(d.find_elements(By.NAME, "user")))
    d.get(base + "/kestrum?tok=%s&cmd=cmd_main_frame" % tok)
    print("after_logout", d.find_element(By.TAG_NAME, "body").text.replace("\n", " "))
finally:
    d.quit()
)";

// A login by clicks with one of the login page's saved-login choices; the
// script then goes on as its test needs.
const char* const choose_py = R"(
def log_in_choosing(choice):
    d.get(base + "/")
    type_into(d, "user", "alice")
    type_into(d, "pass", "alicepw")
    click(d, By.XPATH, "//label[normalize-space(.)=%s]" % q(choice))
    button(d, "Log in")
    find(d, By.PARTIAL_LINK_TEXT, "Log out", 15)
def cookies():
    return sorted(d.get_cookies(), key=lambda c: c["name"])
)";

const char* const remembered_py = R"(
try:
    log_in_choosing("Remember my name and password")
    print("values_with_password", sum("alicepw" in c["value"] for c in cookies()))
    print("saved_token", "".join(len(c["value"]) == 32 and c.get("httpOnly") and "yes" or "no"
                                 for c in cookies() if c["name"] == "ks_pass"))
    # A bare visit logs straight in while the login is saved.
    d.get(base + "/")
    find(d, By.PARTIAL_LINK_TEXT, "Log out", 15)
    print("bare_visit_before", "main")
    d.save_screenshot(shots + "/1-remembered.png")
    link(d, "Log out")
    find(d, By.NAME, "user", 15)
    print("after_log_out", " ".join(c["name"] for c in cookies()))
    d.switch_to.default_content()
    d.get(base + "/")
    find(d, By.NAME, "pass", 15)
    print("bare_visit_after", d.title)
    print("focus_after", d.execute_script("return document.activeElement.name"))
    print("name_kept", find(d, By.NAME, "user").get_attribute("value"))
    d.save_screenshot(shots + "/2-after-log-out.png")
finally:
    d.quit()
)";

const char* const nothing_py = R"(
try:
    log_in_choosing("Remember nothing")
    d.switch_to.default_content()
    poll = d.find_element(By.ID, "poll")
    tok = urllib.parse.parse_qs(urllib.parse.urlparse(poll.get_attribute("src")).query)["tok"][0]
    main = base + "/kestrum?tok=%s&cmd=cmd_main_frame" % tok
    d.get(main)
    find(d, By.PARTIAL_LINK_TEXT, "Log out", 15)
    print("session_cookies", " ".join("%s:%s" % (c["name"], "expiry" in c and "expires" or "ends") for c in cookies()
                                      if c["name"].startswith("TOKEN")))
    print("saved_login", " ".join(c["name"] for c in cookies() if c["name"] in ("ks_user", "ks_pass")) or "none")
    d.quit()
    # The same profile after the browser ended: the session's page is no longer open.
    d = start_chrome(profile, chrome_options(profile))
    d.set_page_load_timeout(30)
    d.get(main)
    d.save_screenshot(shots + "/1-after-restart.png")
    print("after_restart", body_text(d).replace("\n", " "))
    print("log_out_links", len(d.find_elements(By.PARTIAL_LINK_TEXT, "Log out")))
finally:
    d.quit()
)";

using browser::finding;

// Alice of a server of her own, and the script's findings.
ktest::RunResult run_alice(ktest::ServerRun& srv, const std::string& body, const std::string& shots) {
    EXPECT_TRUE(srv.start()) << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"), "admin pass=adminpw\nalice pass=alicepw display=\"Alice\"\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    EXPECT_TRUE(has(made.out, "Added 2 users")) << made.out << made.err;
    return browser::run(std::string(browser::frames_py) + "shots = sys.argv[3]\n" + choose_py + body, srv.url(""),
                        {shots});
}

TEST(LoginInBrowser, AliceLogsInAndOut) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(srv.start()) << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"),
                      "admin pass=adminpw\nalice pass=alicepw display=\"Alice\"\nbob pass=bobpw\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    ASSERT_TRUE(has(made.out, "Added 3 users")) << made.out << made.err;

    ktest::RunResult r = browser::run(login_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(finding(r.out, "login_title"), "Kestrum - Log in") << r.out;
    EXPECT_EQ(finding(r.out, "login_focus"), "user") << r.out; // the first field takes the typing
    EXPECT_EQ(finding(r.out, "main_title"), "Kestrum - Alice") << r.out;
    // The session cookies reach the server only: page scripts never see them.
    // The login page's default saves nothing, and an emptied saved-login
    // cookie is taken from the browser, not kept empty.
    std::string script_cookies = finding(r.out, "script_cookies");
    EXPECT_FALSE(has(script_cookies, "TOKEN")) << script_cookies;
    EXPECT_FALSE(has(script_cookies, "ks_pass")) << script_cookies;
    EXPECT_EQ(finding(r.out, "http_only"), "TOKEN TOKEN_2") << r.out;
    EXPECT_EQ(finding(r.out, "logout_title"), "Kestrum - Log in") << r.out;
    EXPECT_EQ(finding(r.out, "logout_user_fields"), "1") << r.out;
    // The token of the ended session opens nothing.
    EXPECT_TRUE(has(finding(r.out, "after_logout"), "Your session has ended")) << r.out;
}

// A saved login keeps a random token, never the password, and Log out ends
// it on the server and in the browser: the next bare visit asks again.
TEST(LoginInBrowser, RememberedLoginEndsAtLogOut) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ktest::RunResult r = run_alice(srv, remembered_py, browser::shots_dir("LoginInBrowser.RememberedLoginEndsAtLogOut"));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "values_with_password"), "0") << r.out;
    EXPECT_EQ(finding(r.out, "saved_token"), "yes") << r.out;
    EXPECT_EQ(finding(r.out, "bare_visit_before"), "main") << r.out;
    EXPECT_FALSE(has(finding(r.out, "after_log_out"), "ks_pass")) << r.out;
    EXPECT_EQ(finding(r.out, "bare_visit_after"), "Kestrum - Log in") << r.out;
    EXPECT_EQ(finding(r.out, "name_kept"), "alice") << r.out;
    EXPECT_EQ(finding(r.out, "focus_after"), "pass") << r.out; // the name is there: the password is asked
    // The server holds no saved login of hers any more.
    std::string stored = ktest::read_file(srv.dir.file("users/u0/2/u_remember.dat"));
    EXPECT_EQ(stored, "") << stored;
}

// With nothing remembered the session's cookies end with the browser: a
// restarted browser on the same profile finds the session's page closed.
TEST(LoginInBrowser, RememberNothingEndsWithTheBrowser) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ktest::RunResult r = run_alice(srv, nothing_py, browser::shots_dir("LoginInBrowser.RememberNothingEndsWithTheBrowser"));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "session_cookies"), "TOKEN:ends TOKEN_2:ends") << r.out;
    EXPECT_EQ(finding(r.out, "saved_login"), "none") << r.out;
    EXPECT_TRUE(has(finding(r.out, "after_restart"), "Please log in again")) << r.out;
    EXPECT_EQ(finding(r.out, "log_out_links"), "0") << r.out;
}

} // namespace
