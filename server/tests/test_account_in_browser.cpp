// Accounts in a real browser: headless Chromium makes dave's account from
// the login page's link, is logged in as dave, changes his display name on
// his account form; the administrator deletes him; a second "bob" is
// refused. Screenshots of each page are kept in build/test-shots.
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "browser_driver.h"
#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// argv[3]: the folder for the screenshots. Prints one "name value" line per finding.
const char* const account_py = R"(
shots = sys.argv[3]
def shot(name):
    path = shots + "/" + name + ".png"
    d.save_screenshot(path)
    print("shot_" + name, path)
def body():
    return d.find_element(By.TAG_NAME, "body").text.replace("\n", " ")
def fill(fields):
    for name, value in fields:
        e = d.find_element(By.NAME, name)
        e.clear()
        e.send_keys(value)
    d.find_element(By.ID, "save").click()
try:
    d.get(base + "/")
    d.find_element(By.LINK_TEXT, "Create a new account").click()
    print("form_title", d.title)
    shot("new_account")
    fill([("user", "dave"), ("pass", "davepw"), ("pass2", "davepw"), ("display", "Dave D"),
          ("email", "dave@example.org")])
    poll = d.find_element(By.ID, "poll")
    print("created_title", d.title)
    shot("logged_in")
    tok = urllib.parse.parse_qs(urllib.parse.urlparse(poll.get_attribute("src")).query)["tok"][0]
    d.get(base + "/kestrum?tok=%s&cmd=cmd_setup" % tok)
    fill([("display", "Dave")])
    print("saved", d.find_element(By.ID, "message").text)
    print("display_now", d.find_element(By.NAME, "display").get_attribute("value"))
    shot("details_saved")
    d.get(base + "/kestrum?tok=%s&cmd=cmd_logout" % tok)
    d.delete_all_cookies()
    admin = login("admin", "adminpw")
    # A typed link changes nothing: it asks to be sent again by the page's button.
    d.get(base + "/kestrum?tok=%s&cmd=r_delete_user&hid=1&uid=4" % admin)
    print("confirm_title", d.title)
    confirm = d.find_element(By.ID, "confirm")
    confirm.click()
    replaced(confirm)
    print("deleted", body())
    shot("deleted")
    d.get(base + "/kestrum?tok=%s&cmd=cmd_logout" % admin)
    d.delete_all_cookies()
    d.get(base + "/kestrum?cmd=cmd_newuser")
    fill([("user", "bob"), ("pass", "other1"), ("pass2", "other1"), ("display", "Robber")])
    print("again", d.find_element(By.ID, "error").text)
    shot("name_taken")
finally:
    d.quit()
)";

using browser::finding;

TEST(AccountInBrowser, VisitorCreatesDaveWhomTheAdministratorDeletes) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw", "user_accounts true\n"));

    ktest::RunResult r = browser::run(account_py, srv.url(""), {browser::shots_dir("account_road")});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* s : {"new_account", "logged_in", "details_saved", "deleted", "name_taken"})
        std::cout << "screenshot " << finding(r.out, std::string("shot_") + s) << "\n";

    EXPECT_EQ(finding(r.out, "form_title"), "Kestrum - New Account") << r.out;
    EXPECT_EQ(finding(r.out, "created_title"), "Kestrum - Dave D") << r.out;
    EXPECT_EQ(finding(r.out, "saved"), "User Details Modified Successfully") << r.out;
    EXPECT_EQ(finding(r.out, "display_now"), "Dave") << r.out;
    EXPECT_EQ(finding(r.out, "confirm_title"), "Confirm") << r.out;
    EXPECT_TRUE(has(finding(r.out, "deleted"), "User 1:4:Dave deleted")) << r.out;
    EXPECT_EQ(finding(r.out, "again"), "Sorry, that username already exists, please choose another one") << r.out;
}

} // namespace
