// The message pages in a real browser: headless Chromium, driven through its
// WebDriver, logs bob in after alice's "hello bob" and a message with a file,
// opens his message list, finds one row per message, opens them, and sees
// the file's name as text, not as markup.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "browser_driver.h"
#include "msg_fixture.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// bob's list; "hello bob" opened from its row, then back to the list and
// the message with the file.
const char* const read_py = R"(
try:
    tok = login("bob", "bobpw")
    d.get(base + "/kestrum?tok=%s&cmd=read_old_messages" % tok)
    def row(text):
        return [r for r in d.find_elements(By.CSS_SELECTOR, "#messages tr.msg")
                if r.find_element(By.CSS_SELECTOR, "a.show").text == text][0]
    rows = d.find_elements(By.CSS_SELECTOR, "#messages tr.msg")
    print("rows", len(rows))
    print("texts", "|".join(sorted(r.find_element(By.CSS_SELECTOR, "a.show").text for r in rows)))
    listed = row("the file").find_element(By.CSS_SELECTOR, "a.att")
    print("list_file", listed.text)
    print("list_bold", len(listed.find_elements(By.TAG_NAME, "b")))
    row("hello bob").find_element(By.CSS_SELECTOR, "a.show").click()
    print("text", d.find_element(By.ID, "text").text)
    print("from", d.find_element(By.ID, "from").text)
    d.find_element(By.ID, "messages").click()
    row("the file").find_element(By.CSS_SELECTOR, "a.show").click()
    att = d.find_element(By.ID, "attachment")
    print("page_file", att.text)
    print("page_bold", len(att.find_elements(By.TAG_NAME, "b")))
finally:
    d.quit()
)";

// The two messages reach bob by different roads: the first is posted over HTTP as a client would
// send it, the second is written straight into the store. The script then prints one finding per
// line, a name followed by its value, and the expectations look each one up by name, so a name
// changed in the script has to change here too.
TEST(MsgPagesInBrowser, BobListsHisMessagesAndOpensOneWithItsAttachmentAsText) {
    // A non-empty text names what the browser run lacks. The test then fails, not skips, and does
    // so before a server is started.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // The order of the names fixes the user numbers: admin is 1, alice 2, bob 3. Each password is
    // the name followed by the suffix, so alice logs in with "alicepw". The numbers and passwords
    // written out below depend on both.
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    // The body is form-encoded, so "hello+bob" arrives as "hello bob". The 20 second limit turns a
    // server that hangs into a failed check instead of a test that never ends.
    std::string out = ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                          "v1=2.5a&auth_user=alice&auth_pass=alicepw&cmd=u_send_message&"
                                          "extra_display=bob&message=hello+bob",
                                          srv.url("/kestrum")})
                          .out;
    // Only curl's output is kept, not its exit status, so this text is the sign that the message
    // was accepted. A refused connection leaves the output empty and stops the test here.
    ASSERT_TRUE(has(out, "result success")) << out;
    // An upload's name is cut at its last "/", so this one is put into the store
    // as it stands, from alice.
    serverstore::in_store(srv, [] {
        // The numbers and the names run in opposite order: 3 is bob and 2 is alice, while the
        // names give alice first and bob second.
        EXPECT_TRUE(serverstore::store_message(3, 2, "alice", "bob", "the file", [](umsg& m) {
            m.num_attachments = 1;
            // The fields are plain char pointers, hence the casts. The literals live as long as
            // the program, so the pointers stay valid after the lambda returns, but nothing may
            // write through them or free them.
            m.att_name[0] = const_cast<char*>("<b>x</b>.txt");
            m.att_type[0] = const_cast<char*>("text/plain");
            // The lambda gives a size but no file bytes. That is enough here because the script
            // reads the file's name and never clicks the file itself.
            m.att_size[0] = 3;
        }));
    });

    // The empty path yields the bare server address, to which the script appends "/kestrum?..."
    // for each page.
    ktest::RunResult r = browser::run(read_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    // The script has a finally but no except, so a missing element or a failed login still quits
    // the browser and then ends Python with a non-zero status, which is caught here before the
    // findings are read.
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(browser::finding(r.out, "rows"), "2") << r.out;
    // The script sorts the texts before joining them, so this holds whichever way round the page
    // lists the rows.
    EXPECT_EQ(browser::finding(r.out, "texts"), "hello bob|the file") << r.out;
    // Selenium returns the text as displayed. Had the name been put into the page as markup, this
    // would read "x.txt" and the count of b elements below would be 1.
    EXPECT_EQ(browser::finding(r.out, "list_file"), "<b>x</b>.txt") << r.out;
    EXPECT_EQ(browser::finding(r.out, "list_bold"), "0") << r.out;
    EXPECT_EQ(browser::finding(r.out, "text"), "hello bob") << r.out;
    // The page shows the display name, with a capital, not the login name "alice".
    EXPECT_EQ(browser::finding(r.out, "from"), "Alice") << r.out;
    EXPECT_EQ(browser::finding(r.out, "page_file"), "<b>x</b>.txt") << r.out;
    EXPECT_EQ(browser::finding(r.out, "page_bold"), "0") << r.out;
    // The server is stopped before its output is searched, because some sanitizer reports, such as
    // leaks, are written only when the process exits.
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// alice opens bob's page, writes on it and sends; bob reads it on his
// message page; each logs out. argv[3]: the folder for the screenshots.
const char* const compose_py = R"(
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.support import expected_conditions as EC
shots = sys.argv[3]
def shot(name):
    path = "%s/%s.png" % (shots, name)
    d.save_screenshot(path)
    print("shot", path)
try:
    tok = login("alice", "alicepw")
    d.get(base + "/kestrum?tok=%s&cmd=user_list&hid=1&uid=3" % tok)
    print("page_title", d.title)
    d.find_element(By.ID, "message").send_keys("written in the page")
    shot("1-alice-compose")
    form = d.find_element(By.ID, "compose")
    form.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    replaced(form, 20)
    print("sent", d.find_element(By.TAG_NAME, "body").text.replace("\n", " "))
    shot("2-alice-sent")
    def logout(who):
        d.get(base + "/kestrum?tok=%s&cmd=cmd_logout" % tok)
        print(who + "_fields", len(d.find_elements(By.NAME, "user")))
        d.get(base + "/kestrum?tok=%s&cmd=read_old_messages" % tok)
        print(who + "_out", d.find_element(By.TAG_NAME, "body").text.replace("\n", " "))
    logout("alice")
    tok = login("bob", "bobpw")
    d.get(base + "/kestrum?tok=%s&cmd=read_old_messages" % tok)
    rows = d.find_elements(By.CSS_SELECTOR, "#messages tr.msg a.show")
    print("rows", len(rows))
    rows[0].click()
    print("text", d.find_element(By.ID, "text").text)
    print("from", d.find_element(By.ID, "from").text)
    shot("3-bob-reads")
    logout("bob")
finally:
    d.quit()
)";

// No recipient is typed anywhere: the address with uid=3 alone decides who gets the message. The
// proof is on bob's side, where the text alice typed has to turn up under her name.
TEST(MsgPagesInBrowser, AliceWritesOnBobsPageAndBobReadsIt) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    const std::string shots = browser::shots_dir("compose_road");

    ktest::RunResult r = browser::run(compose_py, srv.url(""), {shots});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // Shows that uid=3 led to bob's page, as he is third in the list of users above.
    EXPECT_EQ(browser::finding(r.out, "page_title"), "Bob") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "sent"), "Sent to")) << r.out;
    // The script builds its finding names from the user, such as "alice_fields" and "alice_out".
    // The second comes from opening the message list again with the token just logged out, so it
    // checks that the old token is refused, not merely that the login page appeared.
    for (const char* who : {"alice", "bob"}) {
        EXPECT_EQ(browser::finding(r.out, std::string(who) + "_fields"), "1") << r.out; // the login page
        EXPECT_TRUE(has(browser::finding(r.out, std::string(who) + "_out"), "Your session has ended")) << r.out;
    }
    // The server is new, so alice's message is the only one, and the script can open the first row
    // without searching for it.
    EXPECT_EQ(browser::finding(r.out, "rows"), "1") << r.out;
    EXPECT_EQ(browser::finding(r.out, "text"), "written in the page") << r.out;
    EXPECT_EQ(browser::finding(r.out, "from"), "Alice") << r.out;
    // Searching for the newline as well matches "shot" only at the start of a line; the script
    // prints the page title first, so no screenshot line is the very first. Stepping on by one
    // leaves the newline that ends this path to be found as the start of the next match.
    for (size_t at = 0; (at = r.out.find("\nshot ", at)) != std::string::npos; at++) {
        // The marker is 6 characters long. With a match at 10 and the next newline at 22, the path
        // starts at 16 and has 22 - 10 - 6 = 6 characters, as in "/a.png". Without a closing
        // newline the count becomes huge and substr stops at the end of the text.
        const std::string path = r.out.substr(at + 6, r.out.find('\n', at + 1) - at - 6);
        EXPECT_GT(ktest::read_file(path).size(), 0u) << path;
        std::printf("screenshot %s\n", path.c_str());
    }
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// alice opens "Send message" from her menu, picks bob in the list of her
// friends and sends; then sends to carol by name with the list left as it
// came. argv[3]: the folder for the screenshots.
const char* const pick_friend_py = R"(
shots = sys.argv[3]
def shot(name):
    path = "%s/%s.png" % (shots, name)
    d.save_screenshot(path)
    print("shot", path)
try:
    login("alice", "alicepw")
    d.implicitly_wait(0) # the frames are searched in turn: a frame without the element answers at once
    def compose():
        until("the menu", lambda: each_doc(d, lambda b: len(b.find_elements(By.ID, "send")) > 0))
        d.find_element(By.ID, "send").click()
        until("the compose form", lambda: each_doc(d, lambda b: len(b.find_elements(By.ID, "compose")) > 0))
        return d.find_element(By.ID, "compose")
    form = compose()
    picker = Select(form.find_element(By.ID, "friends"))
    print("picked_first", picker.first_selected_option.text)
    picker.select_by_visible_text("Bob")
    form.find_element(By.ID, "message").send_keys("picked from the list")
    shot("1-picked")
    form.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    replaced(form, 20)
    print("sent_picked", body_text(d).replace("\n", " "))
    shot("2-sent")
    form = compose()
    form.find_element(By.NAME, "extra_display").send_keys("carol")
    form.find_element(By.ID, "message").send_keys("typed name only")
    form.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    replaced(form, 20)
    print("sent_typed", body_text(d).replace("\n", " "))
finally:
    d.quit()
)";

// The friends have to exist before the browser opens the compose form, since its list is filled
// from them. Afterwards the mailboxes are read over the client interface, so the check of who got
// what does not rest on the pages being tested.
TEST(MsgPagesInBrowser, TheFriendPickedFromTheComposeListGetsTheMessage) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob", "carol"}, "pw"));
    // The numbers follow from the order of the users above: bob is 3 and carol is 4. Inserting a
    // user before them would befriend the wrong people.
    for (const char* friend_ : {"hid=1&uid=3&display=Bob", "hid=1&uid=4&display=Carol"}) {
        const std::string out =
            ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                std::string("v1=2.5a&auth_user=alice&auth_pass=alicepw&cmd=u_friends_add&") + friend_,
                                srv.url("/kestrum")})
                .out;
        ASSERT_TRUE(has(out, "result success")) << out;
    }
    const std::string shots = browser::shots_dir("pick_friend");
    // The shared Python text goes in front so that its helpers are defined by the time this script
    // calls them.
    ktest::RunResult r = browser::run(std::string(browser::frames_py) + pick_friend_py, srv.url(""), {shots});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The untouched list rests on a heading, not on a friend. The second message is sent in that
    // state, so the typed name has to be enough on its own.
    EXPECT_EQ(browser::finding(r.out, "picked_first"), "Friends") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "sent_picked"), "Sent to")) << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "sent_typed"), "Sent to")) << r.out;
    // What each one holds: bob the picked message only, carol the typed one only.
    auto texts = [&](const char* user) {
        // For "bob" this posts auth_user=bob and auth_pass=bobpw, asking for his messages from
        // number 1 on. The server has to be running still, so both calls come before the stop.
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   std::string("v1=2.5a&auth_user=") + user + "&auth_pass=" + user +
                                       "pw&cmd=cmd_all_messages&mid_from=1",
                                   srv.url("/kestrum")})
            .out;
    };
    const std::string bob = texts("bob"), carol = texts("carol");
    // Each absence is paired with a presence. An empty or failed reply would satisfy the "not
    // there" checks by itself, but it fails the "there" checks.
    EXPECT_TRUE(has(bob, "picked from the list")) << bob;
    EXPECT_FALSE(has(bob, "typed name only")) << bob;
    EXPECT_TRUE(has(carol, "typed name only")) << carol;
    EXPECT_FALSE(has(carol, "picked from the list")) << carol;
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// bob opens alice's message and clicks its file, then opens the file's
// command address, which names no file; Chromium saves each in a folder of
// argv[3]. Each step ends once its download is there.
const char* const download_py = R"py(
import re
folder = sys.argv[3]
try:
    tok = login("bob", "bobpw")
    d.get(base + "/kestrum?tok=%s&cmd=read_old_messages" % tok)
    d.find_element(By.CSS_SELECTOR, "#messages tr.msg a.show").click()
    att = d.find_element(By.ID, "attachment")
    print("link", att.text)
    mid = re.search(r"mid=(\d+)", att.get_attribute("href")).group(1)
    path = saved_in(folder, "clicked")
    att.click()
    print("clicked", wait_saved(path))
    path = saved_in(folder, "plain")
    d.get(base + "/kestrum?tok=%s&cmd=msg_attachment&mid=%s&aid=0" % (tok, mid))
    print("plain", wait_saved(path))
finally:
    d.quit()
)py";

TEST(MsgPagesInBrowser, ChromiumSavesAnAttachmentUnderItsOwnName) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    ktest::TempDir files;
    // The content is HTML and is sent as text/html, a type a browser would normally display, so a
    // saved file shows that the server's reply made Chromium download it.
    ASSERT_TRUE(ktest::write_file(files.file("upload"), "<html><p>kept as a file</p></html>\n"));
    // The -F options send a multipart form, which carries the file along with the fields; spaces
    // are written as they are, not as "+". The filename part replaces the real name "upload" with
    // one holding a space and non-ASCII letters.
    const std::string out =
        ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-F", "v1=2.5a",
                            "-F", "auth_user=alice", "-F", "auth_pass=alicepw", "-F", "cmd=u_send_message", "-F",
                            "extra_display=bob", "-F", "message=with a file", "-F",
                            "attach=@" + files.file("upload") + ";filename=Grüße notes.html;type=text/html",
                            srv.url("/kestrum")})
            .out;
    ASSERT_TRUE(has(out, "result success")) << out;
    // The downloads get a folder of their own beside the uploaded file, and both go when the
    // temporary folder does, so it has to outlive the comparisons below.
    const std::string saved = files.file("saved");
    std::filesystem::create_directory(saved);
    ktest::RunResult r = browser::run(std::string(browser::downloads_py) + download_py, srv.url(""), {saved});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(browser::finding(r.out, "link"), "Grüße notes.html") << r.out;
    // Both routes must give the same name. The second address holds only the message number and
    // aid=0, so there the name can come only from the server's reply. Each route saves into its
    // own subfolder, "clicked" or "plain", so the second file does not meet the first under the
    // same name.
    for (const char* how : {"clicked", "plain"}) {
        EXPECT_EQ(browser::finding(r.out, how), "Grüße notes.html") << how << "\n" << r.out;
        // Compares the whole content, final newline included, so a cut or altered download fails
        // even when its name is right.
        EXPECT_EQ(ktest::read_file(saved + "/" + how + "/Grüße notes.html"), "<html><p>kept as a file</p></html>\n")
            << how;
    }
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

} // namespace
