// Pages that forgive what people do, by clicks in headless Chromium against a
// real kestrumsvr: setting the state in the menu keeps the friends list
// beside it. Screenshots stay in build/test-shots/SUITE.TEST.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "client_post.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

using browser::finding;
using clientpost::has;

// argv[3]: the screenshot folder.
const char* const opening_py = R"(
shots = sys.argv[3]
d.set_window_size(1366, 768)
def shot(name):
    d.save_screenshot(shots + "/" + name + ".png")
def in_frame(*names):
    d.switch_to.default_content()
    for n in names:
        d.switch_to.frame(find(d, By.NAME, n, here=True))
)";

// Runs body after opening_py against srv; its findings.
ktest::RunResult drive(ktest::ServerRun& srv, const std::string& body, const std::string& test) {
    return browser::run(std::string(browser::frames_py) + opening_py + body, srv.url(""),
                        {browser::shots_dir("ForgivingPagesInBrowser." + test)});
}

const char* const state_py = R"(
try:
    tok = login("alice", "alicepw")
    d.get(base + "/kestrum?tok=%s&cmd=user_list&hid=1&uid=3&display=Bob" % tok)
    add = find(d, By.ID, "add_ref", here=True)
    add.click()
    replaced(add)
    log_in(d, "alice", "alicepw")
    in_frame("menu", "friends_frame")
    until("bob in the friends list", lambda: "bob" in body_text(d).lower())
    in_frame("menu")
    Select(find(d, By.NAME, "cmd_set_state", here=True)).select_by_visible_text("Idle")
    set_button = find(d, By.XPATH, "//form[@id='state_form']//input[@value='Set']", here=True)
    set_button.click()
    replaced(set_button)
    in_frame("menu")
    print("state_after", Select(find(d, By.NAME, "cmd_set_state", here=True)).first_selected_option.text)
    print("friends_frames", len(d.find_elements(By.ID, "friends_frame")))
    in_frame("menu", "friends_frame")
    print("friend_listed", "bob" in body_text(d).lower() and "yes" or "no")
    d.switch_to.default_content()
    shot("1-state-set")
finally:
    d.quit()
)";

// Setting the state answers the menu frame again, friends list and all.
TEST(ForgivingPagesInBrowser, FriendsListStaysAfterSettingTheState) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    ktest::RunResult r = drive(srv, state_py, "FriendsListStaysAfterSettingTheState");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "state_after"), "Idle") << r.out;
    EXPECT_EQ(finding(r.out, "friends_frames"), "1") << r.out;
    EXPECT_EQ(finding(r.out, "friend_listed"), "yes") << r.out;
}

} // namespace
