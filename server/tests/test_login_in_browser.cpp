// A login in a real browser: headless Chromium, driven through its
// WebDriver, logs alice in on the root page of a real kestrumsvr, finds her
// name in the window title and no session cookie in reach of page scripts,
// and logs out back to the login page.
#include <gtest/gtest.h>
#include <string>

#include "server_cli.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const python_bin = "/usr/bin/python3";

// Prints one "name value" line per finding; exit 77 when the browser cannot be driven here.
const char* const login_py = R"(
import sys, urllib.parse
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    print("skip python3-selenium is not installed"); sys.exit(77)
base, profile = sys.argv[1], sys.argv[2]
o = webdriver.ChromeOptions()
for a in ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile]:
    o.add_argument(a)
o.binary_location = "/usr/bin/chromium"
try:
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
except Exception as e:
    print("skip chromium does not start: %s" % str(e).splitlines()[0]); sys.exit(77)
try:
    d.set_page_load_timeout(30)
    d.implicitly_wait(5)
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

// The value of the line "name value" of the script's output.
std::string finding(const std::string& out, const std::string& name) {
    size_t at = out.find(name + " ");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return "(none)";
    size_t end = out.find('\n', at);
    return out.substr(at + name.size() + 1, end - at - name.size() - 1);
}

TEST(LoginInBrowser, AliceLogsInAndOut) {
    if (!ktest::file_exists("/usr/bin/chromium") || !ktest::file_exists("/usr/bin/chromedriver") ||
        !ktest::file_exists(python_bin))
        GTEST_SKIP() << "chromium, chromium-driver or python3 is not installed (scripts/setup)";
    ktest::ServerRun srv;
    ASSERT_TRUE(srv.start()) << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"),
                      "admin pass=adminpw\nalice pass=alicepw display=\"Alice\"\nbob pass=bobpw\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    ASSERT_TRUE(has(made.out, "Added 3 users")) << made.out << made.err;

    ktest::TempDir profile;
    ktest::write_file(profile.file("login.py"), login_py);
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(120);
    o.env["HOME"] = profile.path();
    ktest::RunResult r =
        ktest::run_program({python_bin, profile.file("login.py"), srv.url(""), profile.file("chrome")}, o);
    if (r.status == 77) GTEST_SKIP() << finding(r.out, "skip");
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
