// The friends pages by clicks in headless Chromium: alice adds bob and carol
// from their user pages, her friends page runs its script without a console
// error and its "Write to" list holds just the names (hers first), and the result
// pages of adding and removing a friend lead on to a page, not to a refused
// request. Screenshots stay in build/test-shots/friends.
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "browser_driver.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// argv[3]: the screenshot folder. Prints "name value" findings.
const char* const friends_py = R"(
import re, time
from selenium.common.exceptions import WebDriverException
shots = sys.argv[3]
# The console is read back, so the browser is started again keeping it.
o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
d.quit()
d = start_chrome(profile, o)
d.set_page_load_timeout(30)
d.implicitly_wait(0)
d.set_window_size(1280, 900)

def frame(name):
    d.switch_to.default_content()
    d.switch_to.frame(d.find_element(By.NAME, name))

def until(what, fn, seconds=10):
    end = time.time() + seconds
    while True:
        try:
            got = fn()
        except (WebDriverException, IndexError):  # a frame or element not there yet
            got = None
        if got:
            return got
        if time.time() > end:
            raise Exception("waited for " + what)
        time.sleep(0.2)

def body():
    return d.find_element(By.TAG_NAME, "body").text

def see(text):
    until(repr(text), lambda: text in body())

def shown(by, value):
    return until(value, lambda: [e for e in d.find_elements(by, value) if e.is_displayed()][0])

def errors():
    out = []
    for e in d.get_log("browser"):
        if e["level"] == "SEVERE" and "favicon.ico" not in e["message"]:
            out.append(e["message"].replace("\n", " "))
    return out

def shot(name):
    d.save_screenshot(shots + "/" + name + ".png")

# act() replaces the main frame's page: the new page is waited for, so no
# element is looked for in the page going away.
def main_page_after(act):
    frame("main_frame2")
    old = until("the main page", lambda: d.find_element(By.TAG_NAME, "body"))
    act()
    frame("main_frame2")
    replaced(old)

def click_away(element):
    element.click()
    replaced(element)

def user_page(name):
    def find_users():
        frame("menu")
        shown(By.PARTIAL_LINK_TEXT, "Find users").click()
    main_page_after(find_users)
    box = shown(By.NAME, "search_for")
    box.clear()
    box.send_keys(name.lower())
    click_away(shown(By.XPATH, "//input[@type='submit' and @value='Search'] | //button[normalize-space(.)='Search']"))
    click_away(shown(By.XPATH, "//table[@id='results']//a[normalize-space(.)='%s']" % name))

# Follows the result page's way on; the page it leads to is no refused request.
def carry_on(step):
    click_away(shown(By.LINK_TEXT, "Continue"))
    text = until("the page after " + step, lambda: d.execute_script("return document.readyState") == "complete"
                 and "Result" not in d.title and body())
    print(step + "_continue_bad", "Invalid Request" in text or "Unable to read" in text)
    print(step + "_continue_title", d.title)

status = 0
try:
    login("alice", "alicepw")
    for name in ["Bob", "Carol"]:
        user_page(name)
        click_away(shown(By.ID, "add_ref"))
        see("has been added")
        shot("added_" + name.lower())
        carry_on("add_" + name.lower())
    d.get_log("browser")  # what came before the friends page is not this test's
    def friends():
        frame("menu")
        shown(By.ID, "friends").click()
    main_page_after(friends)
    select = shown(By.NAME, "write_to")
    d.execute_script("return document.readyState")
    shot("friends")
    print("write_to", "|".join(x.text for x in select.find_elements(By.TAG_NAME, "option")))
    # What the list holds besides its options (a browser may drop stray text from the list's view).
    print("write_to_besides", repr(re.sub(r"<option[^>]*>.*?</option>", "", select.get_attribute("innerHTML"), flags=re.S).strip()))
    print("script_ran", d.execute_script("return typeof friend_states !== 'undefined' && friend_states.length"))
    print("console_errors", len(errors()), " ; ".join(errors()))
    user_page("Bob")
    click_away(shown(By.ID, "remove_ref"))
    see("has been deleted from your list of friends")
    shot("removed_bob")
    carry_on("remove")
    shot("after_remove")
except Exception as e:
    print("stopped", str(e).replace("\n", " ")[:400])
    status = 1
finally:
    d.quit()
sys.exit(status)
)";

// The browser work is done by the Python script above, which prints one "name value" line per
// finding; this test looks the findings up by name and judges them. A name printed there and one
// looked up here must therefore be changed together.
TEST(FriendsInBrowser, FriendsPageScriptAndListsAndTheWayOnFromResults) {
    // A machine without the needed browser setup fails here with the reason, so the test cannot
    // pass unnoticed without having run.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // The script logs in as "alice" with "alicepw", so the passwords are the user name followed by
    // this suffix. Changing either side alone breaks the login.
    ASSERT_TRUE(start_with_users(srv, {"alice", "bob", "carol"}, "pw"));
    // The screenshot folder reaches the script as sys.argv[3].
    const ktest::RunResult r = browser::run(friends_py, srv.url(""), {browser::shots_dir("friends")});
    // Printed before any check, so the findings are in the log whichever check ends the test.
    std::cout << r.out;
    // A run cut short would lack its later findings, so the checks below would only add noise.
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    // The script prints "stopped" with the exception's text only from its except branch, so
    // "(none)" means it ran to the end of its steps. Checked first because it names the cause of
    // findings missing below.
    EXPECT_EQ(browser::finding(r.out, "stopped"), "(none)") << r.out << r.err;
    // The script joins the option texts with "|", so a stray entry between two names would show as
    // an extra part.
    EXPECT_EQ(browser::finding(r.out, "write_to"), "Alice|Bob|Carol") << "no \",\" entry between the names";
    // The script prints the Python repr of what is left of the list's markup once the options are
    // cut out, so two quotes stand for nothing left.
    EXPECT_EQ(browser::finding(r.out, "write_to_besides"), "''");
    // Had the page's script failed before defining friend_states, the expression would give false
    // and the script would print False instead of a length.
    EXPECT_EQ(browser::finding(r.out, "script_ran"), "3");
    // The trailing space belongs to the value: Python's print puts one between the count and the
    // joined messages, which are empty when the count is 0.
    EXPECT_EQ(browser::finding(r.out, "console_errors"), "0 ");
    // The script prints False when the page after "Continue" shows neither refusal text. A step
    // that was not reached has no finding at all and so fails here too.
    for (const char* step : {"add_bob", "add_carol", "remove"})
        EXPECT_EQ(browser::finding(r.out, std::string(step) + "_continue_bad"), "False") << step << "\n" << r.out;
    // Also catches a failure before the script's try block, such as Chrome not starting again,
    // which ends the script without a "stopped" line.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
