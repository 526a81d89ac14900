// Changes of alice's session in headless Chromium: her own page's "Add as
// friend" button adds Bob; the same request typed as a link only asks to be
// sent again, and a form on a foreign site (a page served by the script on
// another port) is refused. A foreign page cannot frame hers, and leaving her
// page for another site sends no Referer with the token in it.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "client_post.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Prints its findings as lines of a key and a value, which the test picks out by key with
// finding(); body() turns line breaks into spaces so that a page's text stays on one line. The
// foreign site takes a free port (bind to 0) and keeps the Referer it got for a path in seen. The
// step order matters: the refused attempts run while Bob is not yet a friend, and the confirmed
// removal at the end needs the friend added just before it.
const char* const guard_py = R"py(
import http.server, threading
seen = {}
pages = {}
class Foreign(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        seen[self.path] = self.headers.get("Referer") or "(none)"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(pages.get(self.path, "<html><body>elsewhere</body></html>").encode())
    def log_message(self, *a):
        pass
site = http.server.HTTPServer(("127.0.0.1", 0), Foreign)
threading.Thread(target=site.serve_forever, daemon=True).start()
foreign = "http://127.0.0.1:%d" % site.server_port
# A click that sends a form: the next look is at the page that answers.
def press(element):
    element.click()
    replaced(element)
def body():
    return d.find_element(By.TAG_NAME, "body").text.replace("\n", " ")
try:
    tok = login("alice", "alicepw")
    bob_page = base + "/kestrum?tok=%s&cmd=user_list&hid=1&uid=3&display=Bob" % tok
    def bob_state():
        d.get(bob_page)
        return "friend" if count_now(By.ID, "remove_ref") else "not_friend"
    d.get(bob_page)
    add = d.find_element(By.ID, "add_ref")
    print("add_tag", add.tag_name)
    action = add.find_element(By.XPATH, "./ancestor::form").get_attribute("action")

    d.get(action)
    print("typed_title", d.title)
    print("after_typed", bob_state())

    pages["/form"] = ('<html><body><form method="post" action="%s"><button id="go" type="submit">Go</button>'
                      '</form></body></html>' % action)
    d.get(foreign + "/form")
    press(d.find_element(By.ID, "go"))
    print("foreign_answer", body())
    print("after_foreign", bob_state())

    pages["/frame"] = '<html><body><iframe id="f" src="%s"></iframe></body></html>' % bob_page
    d.get(foreign + "/frame")
    d.switch_to.frame(d.find_element(By.ID, "f"))
    print("framed_buttons", count_now(By.ID, "add_ref"))
    d.switch_to.default_content()

    d.get(bob_page)
    d.execute_script("window.location.href = arguments[0];", foreign + "/away")
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(d, 10).until(lambda _: "/away" in seen)
    print("away_referer", seen["/away"])

    d.get(bob_page)
    press(d.find_element(By.ID, "add_ref"))
    print("own_answer", body())
    print("after_own", bob_state())

    # The page that asks again sends the typed link's request by its button.
    d.get(bob_page)
    action = d.find_element(By.ID, "remove_ref").find_element(By.XPATH, "./ancestor::form").get_attribute("action")
    d.get(action)
    press(d.find_element(By.ID, "confirm"))
    print("confirmed_answer", body())
    print("after_confirmed", bob_state())
finally:
    d.quit()
    site.shutdown()
)py";

using browser::finding;
using clientpost::has;

TEST(SessionGuardInBrowser, OwnButtonsChangeTypedLinksAskAgainForeignFormsAreRefused) {
    // A missing browser fails the test instead of skipping it, and returns before a server is
    // started.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // The script logs in with "alicepw" and addresses Bob as uid 3, so the "pw" argument and the
    // order of the names must match it.
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));

    ktest::RunResult r = browser::run(guard_py, srv.url(""));
    // Stops here on a time-out or a Python error, since findings not yet printed would fail below
    // without showing the cause.
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(finding(r.out, "add_tag"), "button") << r.out;
    EXPECT_EQ(finding(r.out, "typed_title"), "Confirm") << r.out;
    // bob_state() loads Bob's page afresh and looks for remove_ref, so this tells what the server
    // holds, not what the last answer claimed.
    EXPECT_EQ(finding(r.out, "after_typed"), "not_friend") << r.out;
    EXPECT_TRUE(has(finding(r.out, "foreign_answer"), "Changes are made with a form of this server's pages")) << r.out;
    EXPECT_EQ(finding(r.out, "after_foreign"), "not_friend") << r.out;
    // Counted inside the frame. The same page opened directly did have add_ref, so 0 means the
    // framed page was not shown.
    EXPECT_EQ(finding(r.out, "framed_buttons"), "0") << r.out;
    // "(none)" is what the foreign site's handler notes when the request has no Referer header.
    EXPECT_EQ(finding(r.out, "away_referer"), "(none)") << r.out;
    EXPECT_TRUE(has(finding(r.out, "own_answer"), "Bob has been added to your list of friends")) << r.out;
    EXPECT_EQ(finding(r.out, "after_own"), "friend") << r.out;
    EXPECT_TRUE(has(finding(r.out, "confirmed_answer"), "Bob has been deleted from your list of friends")) << r.out;
    // Bob was a friend just before, so not_friend here proves that the confirm button's request
    // took effect.
    EXPECT_EQ(finding(r.out, "after_confirmed"), "not_friend") << r.out;
}

} // namespace
