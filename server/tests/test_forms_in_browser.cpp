// The forms of the group, chat-room, user-group, friend and article pages in
// a real browser: headless Chromium fills and clicks them, and what they save
// is read back from the server's pages and files.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Drives one headless browser session through a Python script and then judges it from two sides.
// The script prints a labelled line for what each page showed, and the test picks these out with
// browser::finding, while group and member files are read straight from the server's directory.
// The steps share one server and build on each other: admin creates the group that alice later
// posts to as gid 1, and the article she deletes is the one she has just posted.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The script relies on d, By, base, login and replaced being defined before it runs. In press, the
// html element is fetched before the click, since afterwards it might already belong to the new
// page. In body, line breaks become "|" so that a whole page stays on one printed line. The number
// after c_display_ picks the matching checkbox: c_display_4 leads to c_i_4. Nothing catches an
// exception, so a missing element still ends the run as a failure after the browser is closed.
const char* const forms_py = R"(
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.support import expected_conditions as EC
def press(element):
    # Clicks and waits for the page the form answers with.
    page = d.find_element(By.TAG_NAME, "html")
    element.click()
    replaced(page, 30)
def body():
    return d.find_element(By.TAG_NAME, "body").text.replace("\n", "|")
def go(tok, query):
    d.get(base + "/kestrum?tok=" + tok + "&" + query)
try:
    tok = login("admin", "adminpw")
    go(tok, "cmd=cmd_newgroup")
    d.find_element(By.ID, "title").send_keys("Garden")
    press(d.find_element(By.ID, "newgroup_form").find_element(By.NAME, "r_newgroup"))
    print("newgroup", body())
    # The settings page the save answers with saves again.
    title = d.find_element(By.ID, "title")
    title.clear(); title.send_keys("Garden Club")
    press(d.find_element(By.ID, "newgroup_form").find_element(By.NAME, "r_newgroup"))
    print("settings", d.find_element(By.TAG_NAME, "h1").text)

    go(tok, "cmd=cmd_newchat")
    d.find_element(By.ID, "title").send_keys("Lounge")
    press(d.find_element(By.ID, "newchat_form").find_element(By.NAME, "r_newchat"))
    print("newchat", body())

    go(tok, "cmd=cmd_new_ugroup")
    d.find_element(By.ID, "ugroup_name").send_keys("team")
    press(d.find_element(By.ID, "add_others"))
    row = d.find_element(By.XPATH, "//input[starts-with(@name,'c_display_') and @value='Bob']").get_attribute("name")
    d.find_element(By.NAME, "c_i_" + row[len("c_display_"):]).click()
    press(d.find_element(By.ID, "add_ugroup"))
    print("ugmembers", ",".join(e.get_attribute("value") for e in d.find_elements(By.XPATH, "//input[starts-with(@name,'c_display_')]")))
    press(d.find_element(By.ID, "add_friends_members"))
    press(d.find_element(By.ID, "cancel_ugroup"))
    print("cancelled", d.find_element(By.TAG_NAME, "h1").text)

    tok = login("alice", "alicepw")
    go(tok, "cmd=user_list&hid=1&uid=3&display=Bob")
    press(d.find_element(By.ID, "add_ref"))
    print("friendpage", body())
    print("friend_links", ",".join(a.text for a in d.find_elements(By.TAG_NAME, "a")))

    go(tok, "cmd=cmd_post&gid=1")
    d.find_element(By.ID, "subject").send_keys("Tomatoes")
    d.find_element(By.ID, "message").send_keys("red ones")
    press(d.find_element(By.ID, "post_form").find_element(By.NAME, "post"))
    go(tok, "cmd=group_item&gid=1&item=1")
    print("article", d.find_element(By.ID, "h_subject").text)
    press(d.find_element(By.ID, "delete"))
    print("deleted", body())
    go(tok, "cmd=group_item&gid=1&item=1")
    print("after", body())
finally:
    d.quit()
)";

TEST(FormsInBrowser, GroupChatUserGroupFriendAndDeleteFormsSave) {
    // A machine without the browser fails here instead of passing with nothing tested.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // The script logs in with each name followed by this suffix, as in alicepw, and expects Bob to
    // be user 3.
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));

    ktest::RunResult r = browser::run(forms_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_TRUE(has(browser::finding(r.out, "newgroup"), "Create new group succeeded")) << r.out;
    // The whole heading is compared, so a second save that left the title at "Garden" would fail.
    EXPECT_EQ(browser::finding(r.out, "settings"), "Discussion Group Settings Garden Club") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "newchat"), "Create new chat room succeeded")) << r.out;
    EXPECT_TRUE(has(ktest::read_file(srv.dir.file("groups.dat")), "Lounge"));
    EXPECT_TRUE(has(browser::finding(r.out, "ugmembers"), "Bob")) << r.out;
    // The 3 is Bob's user id; the file is read after the script pressed cancel, so the membership
    // must outlast that.
    EXPECT_TRUE(has(ktest::read_file(srv.dir.file("ugroups/u0xxxx/u0xx/1/members.txt")), "1:3:"));
    EXPECT_TRUE(has(browser::finding(r.out, "cancelled"), "team")) << r.out;
    const std::string friend_page = browser::finding(r.out, "friendpage");
    EXPECT_TRUE(has(friend_page, "Bob has been added to your list of friends")) << r.out;
    // This is the text as displayed, so "<a" would appear only if the link's markup had been
    // encoded; the next check wants Bob as a real link.
    EXPECT_FALSE(has(friend_page, "<a")) << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "friend_links"), "Bob")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "article"), "Tomatoes") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "deleted"), "Article deleted")) << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "after"), "no longer exists")) << r.out;
    srv.stop();
    // Read only after the stop, so that reports printed while the server shuts down count too.
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

} // namespace
