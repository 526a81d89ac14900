// The poll frame of the main window in a real browser: headless Chromium,
// driven through its WebDriver, logs alice in; the poll answer with nothing
// new is the same page for her and for bob and names no session; after bob
// sends her a message, her poll frame comes to hold the link to it and the
// message is shown to her.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "user_fixture.h"

namespace {

// Python text that browser::run executes; login, d, base and By are not defined in it, so its
// surroundings must supply them. Each finding is printed as one line, a name and its value. Both
// quiet polls are fetched before the message is sent, as alice's would hold the link afterwards.
// Bob logs in with a cookie jar of his own, so the browser stays alice's. With the implicit wait
// at 0 a frame without the link is given up at once and the loop looks again until its deadline;
// exceptions there are swallowed because a frame may reload between two calls.
const char* const poll_py = R"py(
import re, subprocess, time, http.cookiejar, urllib.request
def fetch(url, data=None, cookie=None, opener=None):
    req = urllib.request.Request(url, data=data.encode() if data else None,
                                 headers={"Cookie": cookie} if cookie else {})
    return (opener or urllib.request.build_opener()).open(req, timeout=15).read().decode()
try:
    tok = login("alice", "alicepw")
    cookie = "; ".join("%s=%s" % (c["name"], c["value"]) for c in d.get_cookies())
    alice_poll = fetch(base + "/kestrum?cmd=r_popup_sub&tok=" + tok, cookie=cookie)
    bob = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    page = fetch(base + "/kestrum", "user=bob&pass=bobpw&r_login=1", opener=bob)
    bob_tok = re.search(r"cmd=r_popup_sub&amp;tok=([0-9_]+)", page).group(1)
    bob_poll = fetch(base + "/kestrum?cmd=r_popup_sub&tok=" + bob_tok, opener=bob)
    print("same_poll", alice_poll == bob_poll)
    print("poll_has_tok", "tok=" in alice_poll)
    sent = subprocess.run(["/usr/bin/curl", "-sS", "--max-time", "15", "-H", "Pragma: no-cache", "-d",
                           "v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=alice&message=hello+alice",
                           base + "/kestrum"], capture_output=True, text=True, timeout=20).stdout
    print("sent", "result success" in sent)
    d.implicitly_wait(0)
    found, end = "", time.time() + 15
    while not found and time.time() < end:
        try:
            d.switch_to.default_content()
            d.switch_to.frame(d.find_element(By.ID, "poll"))
            links = d.find_elements(By.ID, "messages_ref")
            if links:
                found = links[0].get_attribute("href")
        except Exception:
            pass
        if not found:
            time.sleep(0.3)
    print("poll_message", found)
    # The message itself: in its own window, or in the main frame where pop-ups are blocked.
    shown, end = "", time.time() + 10
    while "cmd=cmd_messages" not in shown and time.time() < end:
        try:
            d.switch_to.default_content()
            others = [h for h in d.window_handles if h != d.current_window_handle]
            if others:
                main = d.current_window_handle
                d.switch_to.window(others[0])
                shown = d.current_url + " " + d.find_element(By.TAG_NAME, "body").text.replace("\n", " ")
                d.switch_to.window(main)
            else:
                d.switch_to.frame(d.find_element(By.ID, "main_frame2"))
                shown = d.execute_script("return location.href") + " " + \
                        d.find_element(By.TAG_NAME, "body").text.replace("\n", " ")
        except Exception:
            pass
        if "cmd=cmd_messages" not in shown:
            time.sleep(0.3)
    print("message_shown", shown)
finally:
    d.quit()
)py";

using browser::finding;

// A wait that runs out does not stop the script: it prints what it has, perhaps an empty value,
// and the checks on link and shown then fail with the whole output beside them.
TEST(PopupInBrowser, PollFrameSharesItsQuietPageAndBringsAliceBobsMessage) {
    // What the browser run lacks on this machine fails the test instead of skipping it.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    ktest::RunResult r = browser::run(poll_py, srv.url(""));
    // Timeout and exit status are fatal, since the findings of a script that was cut short say
    // nothing about the server.
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Python prints its booleans as True and False, hence the spelling.
    EXPECT_EQ(finding(r.out, "same_poll"), "True") << r.out;
    EXPECT_EQ(finding(r.out, "poll_has_tok"), "False") << r.out;
    EXPECT_EQ(finding(r.out, "sent"), "True") << r.out;
    // The browser gives href with &amp; already turned into &, unlike the raw page in which the
    // script looks for bob's token.
    const std::string link = finding(r.out, "poll_message");
    EXPECT_NE(link.find("cmd=cmd_messages&no_set_read=true"), std::string::npos) << r.out;
    EXPECT_NE(link.find("tok=" + std::string("1_2_")), std::string::npos) << r.out;
    const std::string shown = finding(r.out, "message_shown");
    // Address and body text share this finding; the script turned the body's line breaks into
    // spaces to keep it on one line.
    EXPECT_NE(shown.find("cmd=cmd_messages"), std::string::npos) << r.out;
    EXPECT_NE(shown.find("hello alice"), std::string::npos) << r.out;
    // Stopped before its output is read, so that reports a sanitizer makes only at exit, such as
    // leaks, are in it.
    srv.stop();
    EXPECT_EQ(srv.proc.out().find("Sanitizer"), std::string::npos) << srv.proc.out();
}

} // namespace
