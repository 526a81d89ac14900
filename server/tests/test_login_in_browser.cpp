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

using browser::finding;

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
    EXPECT_EQ(finding(r.out, "main_title"), "Kestrum - Alice") << r.out;
    // The session cookies and the saved-login token reach the server only: page scripts never see them.
    std::string script_cookies = finding(r.out, "script_cookies");
    EXPECT_FALSE(has(script_cookies, "TOKEN")) << script_cookies;
    EXPECT_FALSE(has(script_cookies, "ks_pass")) << script_cookies;
    EXPECT_EQ(finding(r.out, "http_only"), "TOKEN TOKEN_2 ks_pass") << r.out;
    EXPECT_EQ(finding(r.out, "logout_title"), "Kestrum - Log in") << r.out;
    EXPECT_EQ(finding(r.out, "logout_user_fields"), "1") << r.out;
    // The token of the ended session opens nothing.
    EXPECT_TRUE(has(finding(r.out, "after_logout"), "Your session has ended")) << r.out;
}

} // namespace
