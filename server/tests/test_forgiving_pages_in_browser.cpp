// Pages that forgive what people do, by clicks in headless Chromium against a
// real kestrumsvr: setting the state or saving an account page keeps the
// friends list beside it, and a form that stores something stores once
// however often the browser sends it again. Screenshots stay in build/test-shots/SUITE.TEST.
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "client_post.h"
#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

using browser::finding;
using clientpost::has;

// argv[3]: the screenshot folder.
const char* const opening_py = R"(
shots = sys.argv[3]
d.set_window_size(1366, 768)
d.implicitly_wait(0)
def shot(name):
    d.save_screenshot(shots + "/" + name + ".png")
def in_frame(*names):
    d.switch_to.default_content()
    for n in names:
        d.switch_to.frame(find(d, By.NAME, n, here=True))
)";

// Starts srv with admin, Alice and Bob (passwords the names and "pw").
testing::AssertionResult start_with_people(ktest::ServerRun& srv, const std::string& settings = "") {
    if (!srv.start(settings)) return testing::AssertionFailure() << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"), "admin pass=adminpw\nalice pass=alicepw display=\"Alice\"\n"
                                                 "bob pass=bobpw display=\"Bob\"\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    if (!has(made.out, "Added 3 users")) return testing::AssertionFailure() << made.out << made.err;
    return testing::AssertionSuccess();
}

// count(text): how often text is stored in the data folder (argv[4]); the
// logs and the search index (written later, by itself) are no store of a
// form's. user_page(b, name): the page of the user shown as name, found by
// clicks. in_german(): the person's pages in German from her account page.
// alice_befriends_bob(): alice, with bob added to her friends, logged in.
// client_sends(user, password, to, text): whether the server took the
// message as the desktop client sends it.
const char* const people_py = R"py(
import os, subprocess
data = sys.argv[4]
def in_german():
    link(d, "My account")
    language = Select(find(d, By.NAME, "language"))
    language.select_by_visible_text([o.text for o in language.options if o.text.startswith("Deutsch")][0])
    click(d, By.ID, "save")
    until("the German menu", lambda: each_doc(d, lambda b: b.find_elements(By.LINK_TEXT, "Mein Konto")), 15)
def client_sends(user, password, to, text):
    form = urllib.parse.urlencode({"v1": "2.5a", "auth_user": user, "auth_pass": password, "cmd": "u_send_message",
                                   "extra_display": to, "message": text})
    answer = subprocess.run(["/usr/bin/curl", "-sS", "--max-time", "15", "-H", "Pragma: no-cache", "-d", form,
                             base + "/kestrum"], capture_output=True, text=True, timeout=20).stdout
    return "result success" in answer
def count(text):
    n = 0
    for root, dirs, files in os.walk(data):
        if root == data:
            dirs[:] = [x for x in dirs if x not in ("log", "fts")]
        for f in files:
            try:
                with open(os.path.join(root, f), "rb") as h:
                    n += h.read().count(text.encode())
            except OSError:
                pass
    return n
def alice_befriends_bob():
    tok = login("alice", "alicepw")
    d.get(base + "/kestrum?tok=%s&cmd=user_list&hid=1&uid=3&display=Bob" % tok)
    add = find(d, By.ID, "add_ref", here=True)
    add.click()
    replaced(add)
    log_in(d, "alice", "alicepw")
def user_page(b, name):
    link(b, "Find users")
    type_into(b, "search_for", name.lower())
    button(b, "Search")
    click(b, By.XPATH, "//table[@id='results']//a[normalize-space(.)=%s]" % q(name))
)py";

// Runs body after opening_py and people_py against srv (argv[4] its data folder); its findings.
ktest::RunResult drive(ktest::ServerRun& srv, const std::string& body, const std::string& test) {
    return browser::run(std::string(browser::frames_py) + opening_py + people_py + body, srv.url(""),
                        {browser::shots_dir("ForgivingPagesInBrowser." + test), srv.dir.path()},
                        std::chrono::seconds(240));
}

// Runs body as drive does against a new server with the people; fails the
// test on a missing tool or a script that did not end well.
void run_with_people(const std::string& body, const std::string& test, ktest::RunResult* r) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    *r = drive(srv, body, test);
    ASSERT_FALSE(r->timed_out) << r->out << r->err;
    ASSERT_EQ(r->status, 0) << r->out << r->err;
}

const char* const state_py = R"(
try:
    alice_befriends_bob()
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

// alice, with bob her friend, stores each page that answers with or reloads
// the menu, by clicks: "row frames listed" per row, frames being how many
// friends frames the menu has once two polls have come after the save.
// Her pages turn German in the last row.
const char* const menu_after_saving_py = R"(
# The poll frame is hidden: it is reached by its id, not looked for as shown.
def polled_twice():
    for i in range(2):
        d.switch_to.default_content()
        d.switch_to.frame(d.find_element(By.ID, "poll"))
        replaced(d.find_element(By.TAG_NAME, "body"))
    d.switch_to.default_content()
# act() replaces the page of the main frame, whose new page is waited for
# there: an element is stale only to the frame it was in.
def main_page_after(act):
    def main_frame():
        d.switch_to.default_content()
        d.switch_to.frame(d.find_element(By.ID, "main_frame2"))
    main_frame()
    old = d.find_element(By.TAG_NAME, "body")
    act()
    main_frame()
    replaced(old)
def friends_now(name):
    in_frame("menu")
    frames = len(d.find_elements(By.ID, "friends_frame"))
    listed = "no"
    if frames:
        in_frame("menu", "friends_frame")
        try:
            until("bob in the friends list", lambda: "bob" in body_text(d).lower(), 15)
            listed = "yes"
        except Exception:
            pass
    d.switch_to.default_content()
    shot(name)
    print(name, frames, listed)
def account(change=None):
    main_page_after(lambda: link(d, "My account"))
    if change:
        change()
    main_page_after(lambda: click(d, By.ID, "save"))
def german():
    language = Select(find(d, By.NAME, "language"))
    language.select_by_visible_text([o.text for o in language.options if o.text.startswith("Deutsch")][0])
def state():
    in_frame("menu")
    Select(find(d, By.NAME, "cmd_set_state", here=True)).select_by_visible_text("Idle")
    set_button = find(d, By.XPATH, "//form[@id='state_form']//input[@value='Set']", here=True)
    set_button.click()
    replaced(set_button)
    d.switch_to.default_content()
def preferences():
    main_page_after(lambda: link(d, "Preferences"))
    main_page_after(lambda: button(d, "Save Changes"))
    see(d, "Preferences Saved")
try:
    alice_befriends_bob()
    friends_now("0-logged-in")
    account()
    see(d, "User Details Modified Successfully")
    polled_twice()
    friends_now("1-account")
    account(lambda: type_into(d, "display", "Alice Wonder"))
    see(d, "User Details Modified Successfully")
    polled_twice()
    friends_now("2-profile")
    preferences()
    polled_twice()
    friends_now("3-preferences")
    state()
    polled_twice()
    friends_now("4-state")
    account(german)
    in_frame("menu")
    until("the German menu", lambda: d.find_elements(By.LINK_TEXT, "Mein Konto"), 15)
    d.switch_to.default_content()
    polled_twice()
    friends_now("5-language")
finally:
    d.quit()
)";

// Every page that stores something and answers with the menu, or has the
// poll reload it, gives back the menu frame with its friends list.
TEST(ForgivingPagesInBrowser, FriendsListStaysAfterSavingMyAccount) {
    ktest::RunResult r;
    ASSERT_NO_FATAL_FAILURE(run_with_people(menu_after_saving_py, "FriendsListStaysAfterSavingMyAccount", &r));
    for (const char* row : {"0-logged-in", "1-account", "2-profile", "3-preferences", "4-state", "5-language"})
        EXPECT_EQ(finding(r.out, row), "1 yes") << row << ": " << r.out;
}

// Each storing form by clicks, then its answer reloaded, then Back to the
// form and the same form sent again: "name first-count last-count" per form,
// the counts being how often its text is in the data folder.
const char* const twice_py = R"py(
def in_doc_with(words):
    until("the page with %r" % words, lambda: each_doc(d, lambda b: words in body_text(b)), 15)
def in_doc_having(by, value):
    until("the page with %s %r" % (by, value), lambda: each_doc(d, lambda b: b.find_elements(by, value)), 15)
# send() fills the form shown and sends it, and where() finds the answer's
# document; the answer is reloaded, then Back leads to the form, which send()
# fills and sends again; each time where() finds the answer again.
def again(name, text, where, send):
    send()
    where()
    first = count(text)
    old = d.find_element(By.TAG_NAME, "body")
    d.execute_script("location.reload()")
    replaced(old)
    where()
    shot(name + "-1-reloaded")
    d.back()
    send()
    where()
    shot(name + "-2-sent-again")
    print(name, first, count(text))
def open_group(b, title):
    link(b, "Discussion groups")
    link(b, "Find groups")
    button(b, "Search")
    click(b, By.LINK_TEXT, title)
sent = lambda: in_doc_with("Sent to")
posted = lambda: in_doc_with("Article Successfully Posted")
# Each form is filled again after Back as a person would (a browser restores
# no password), and sent with the same value.
try:
    log_in(d, "alice", "alicepw")
    user_page(d, "Bob")
    def message():
        type_into(d, "message", "Only once, Bob")
        button(d, "Send")
    again("message", "Only once, Bob", sent, message)

    link(d, "Create a discussion group")
    def group():
        type_into(d, "title", "Orchard once")
        button(d, "Save")
    made = lambda: in_doc_with("Create new group succeeded")
    again("group", "Orchard once", made, group)

    open_group(d, "Orchard once")
    link(d, "Post new article")
    def article():
        type_into(d, "subject", "Pruning plums")
        type_into(d, "message", "When should we prune the plum trees?")
        button(d, "Post")
    again("article", "When should we prune the plum trees?", posted, article)

    open_group(d, "Orchard once")
    link(d, "Pruning plums")
    click(d, By.PARTIAL_LINK_TEXT, "Reply")
    def reply():
        e = find(d, By.XPATH, "//form[.//input[@type='submit' and @value='Post']]//*[@name='message']")
        e.clear()
        e.send_keys("In late winter, once.")
        button(d, "Post")
    again("reply", "In late winter, once.", posted, reply)

    link(d, "Create a chat room")
    type_into(d, "title", "Tea once")
    button(d, "Save")
    in_doc_with("Create new chat room succeeded")
    open_group(d, "Tea once")
    def chat():
        type_into(d, "message", "Hello, only once")
        button(d, "Say")
    def say_frame():
        see(d, "Hello, only once")
        in_doc_having(By.ID, "say_form")
    again("chat", "Hello, only once", say_frame, chat)

    link(d, "Log out")
    find(d, By.NAME, "user", 15)
    d.get(base + "/")
    link(d, "Create a new account")
    def signup():
        for name, value in [("user", "dave"), ("pass", "davepw12"), ("pass2", "davepw12"), ("display", "Dave Once"),
                            ("email", "dave@example.org")]:
            type_into(d, name, value)
        click(d, By.ID, "save")
    def app():
        d.switch_to.default_content()
        until("the app's frames", lambda: d.find_elements(By.ID, "poll"), 15)
    again("signup", "Dave Once", app, signup)
    print("signup_page", d.title)
finally:
    d.quit()
)py";

// Chromium as it blocks pop-ups by default (its driver turns that off): the
// poll frame's new message may not open a window of its own.
const char* const typing_py = R"py(
o.add_experimental_option("excludeSwitches", ["disable-popup-blocking"])
d.quit()
d = start_chrome(profile, o)
d.set_page_load_timeout(30)
d.set_window_size(1366, 768)
d.implicitly_wait(0)
try:
    log_in(d, "alice", "alicepw")
    link(d, "Find users")
    type_into(d, "search_for", "bob")
    button(d, "Search")
    click(d, By.XPATH, "//table[@id='results']//a[normalize-space(.)='Bob']")
    box = find(d, By.NAME, "message")
    box.send_keys("Half a sentence")
    page = d.execute_script("return location.href")
    print("sent", client_sends("bob", "bobpw", "alice", "hello alice"))
    notice = find(d, By.ID, "new_message_notice", 20)
    shot("1-announced")
    print("notice", notice.text)
    print("same_page", d.execute_script("return location.href") == page)
    print("typed", d.find_element(By.NAME, "message").get_attribute("value"))
    print("focus_in_box", d.execute_script("return document.activeElement.name"))
    print("windows", len(d.window_handles))
    notice.find_element(By.TAG_NAME, "a").click()
    see(d, "hello alice", 15)
    shot("2-message-read")
    print("read", "yes")
finally:
    d.quit()
)py";

// A new message while alice writes in the main frame, pop-ups blocked: her
// page, text and focus stay, and the message is announced above the page.
TEST(ForgivingPagesInBrowser, ANewMessageNeverTakesThePageBeingTyped) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, typing_py, "ANewMessageNeverTakesThePageBeingTyped");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "sent"), "True") << r.out;
    EXPECT_EQ(finding(r.out, "notice"), "New message") << r.out;
    EXPECT_EQ(finding(r.out, "same_page"), "True") << r.out;
    EXPECT_EQ(finding(r.out, "typed"), "Half a sentence") << r.out;
    EXPECT_EQ(finding(r.out, "focus_in_box"), "message") << r.out;
    EXPECT_EQ(finding(r.out, "windows"), "1") << r.out;
    EXPECT_EQ(finding(r.out, "read"), "yes") << r.out;
}

// A reload, and Back with the form sent again, store nothing more: the
// answer of the first arrival is shown again.
TEST(ForgivingPagesInBrowser, AFormSentTwiceStoresOnce) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv, "user_accounts true\n"));
    ktest::RunResult r = drive(srv, twice_py, "AFormSentTwiceStoresOnce");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* form : {"message", "group", "article", "reply", "chat", "signup"}) {
        const std::string counts = finding(r.out, form);
        const std::string first = counts.substr(0, counts.find(' '));
        EXPECT_NE(first, "0") << form << ": " << r.out;
        EXPECT_EQ(counts, first + " " + first) << form << ": " << r.out;
    }
    // The account made answers with the app each time, not with "that name exists".
    EXPECT_EQ(finding(r.out, "signup_page"), "Kestrum - Dave Once") << r.out;
}

// alice posts an article with a file by clicks, then clicks the file in the
// article and opens the file's command address, which names no file:
// Chromium saves it under its own name each time. argv[5] is the file.
const char* const group_file_py = R"py(
import urllib.parse
upload = sys.argv[5]
try:
    tok = login("alice", "alicepw")
    link(d, "Create a discussion group")
    type_into(d, "title", "Reports")
    button(d, "Save")
    see(d, "Create new group succeeded")
    link(d, "Discussion groups")
    link(d, "Find groups")
    button(d, "Search")
    click(d, By.LINK_TEXT, "Reports")
    link(d, "Post new article")
    type_into(d, "subject", "The report")
    type_into(d, "message", "Attached.")
    find(d, By.NAME, "attach").send_keys(upload)
    button(d, "Post")
    see(d, "Article Successfully Posted")
    link(d, "Discussion groups")
    link(d, "Find groups")
    button(d, "Search")
    click(d, By.LINK_TEXT, "Reports")
    link(d, "The report")
    path = saved_in(shots, "clicked")
    a = find(d, By.PARTIAL_LINK_TEXT, "Bericht")
    q = urllib.parse.parse_qs(urllib.parse.urlparse(a.get_attribute("href")).query)
    a.click()
    print("clicked", wait_saved(path))
    path = saved_in(shots, "plain")
    d.get(base + "/kestrum?tok=%s&cmd=cmd_read_file&gid=%s&fid=%s" % (tok, q["gid"][0], q["fid"][0]))
    print("plain", wait_saved(path))
finally:
    d.quit()
)py";

// A discussion attachment is saved under its own name, as a message's is.
TEST(ForgivingPagesInBrowser, ADiscussionFileKeepsItsName) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::TempDir files;
    const std::string name = "Bericht_Köln_你好.bin";
    ASSERT_TRUE(ktest::write_file(files.file(name), std::string("\x01\x02report\xff", 9)));
    const std::string shots = browser::shots_dir("ForgivingPagesInBrowser.ADiscussionFileKeepsItsName");
    ktest::RunResult r = browser::run(std::string(browser::frames_py) + browser::downloads_py + opening_py + group_file_py, srv.url(""),
                                      {shots, srv.dir.path(), files.file(name)}, std::chrono::seconds(180));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* how : {"clicked", "plain"}) {
        EXPECT_EQ(finding(r.out, how), name) << how << "\n" << r.out;
        EXPECT_EQ(ktest::read_file(shots + "/" + how + "/" + name), std::string("\x01\x02report\xff", 9)) << how;
    }
}

// alice, no administrator, opens an administrator's page from her session.
const char* const admin_page_py = R"py(
try:
    tok = login("alice", "alicepw")
    url = base + "/kestrum?tok=%s&cmd=cmd_main_config" % tok
    d.set_script_timeout(15)
    print("status", d.execute_async_script(
        "var done = arguments[arguments.length - 1]; fetch(arguments[0]).then(function (r) { done(r.status); },"
        " function (e) { done('failed ' + e); });", url))
    d.get(url)
    print("page", body_text(d).replace("\n", " "))
finally:
    d.quit()
)py";

// The refusal of an administrator's command is a refusal by its status too.
TEST(ForgivingPagesInBrowser, AnAdministratorsPageRefusesOthersWithForbidden) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, admin_page_py, "AnAdministratorsPageRefusesOthersWithForbidden");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "status"), "403") << r.out;
    EXPECT_TRUE(has(finding(r.out, "page"), "You must be an administrator to do that")) << r.out;
}

// named_fields(): "count unnamed-fields" of the document the driver is in:
// each field a person fills needs a name a screen reader reads (a label with
// text, or aria-label); "all-named" when none lacks it.
const char* const named_fields_py = R"py(
def named_fields():
    return d.execute_script("""
        var n = 0, bare = [];
        document.querySelectorAll('form input, form select, form textarea').forEach(function (e) {
            if (e.type === 'hidden' || e.type === 'submit' || e.type === 'button') return;
            n++;
            var said = e.getAttribute('aria-label') || '';
            if (e.labels) e.labels.forEach(function (l) { said += l.textContent; });
            if (!said.trim()) bare.push(e.name);
        });
        return n + ' ' + (bare.join(',') || 'all-named');""")
)py";

// alice opens her account page and her preferences by their links: each
// field a person fills there has a name a screen reader reads.
// "page count unnamed-fields" per page.
const char* const labels_py = R"py(
try:
    log_in(d, "alice", "alicepw")
    for page, words, mark in [("account", "My account", "pass2"), ("prefs", "Preferences", "page_size")]:
        link(d, words)
        find(d, By.NAME, mark)
        print(page, named_fields())
        shot(page)
finally:
    d.quit()
)py";

TEST(ForgivingPagesInBrowser, EveryAccountAndPreferenceFieldHasAName) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, std::string(named_fields_py) + labels_py, "EveryAccountAndPreferenceFieldHasAName");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* page : {"account", "prefs"}) {
        const std::string fields = finding(r.out, page);
        EXPECT_TRUE(has(fields, " all-named")) << page << ": " << r.out;
        EXPECT_GE(atoi(fields.c_str()), 10) << page << ": " << r.out;
    }
}


// alice adds Bob from his page, opens Friends from the menu and adds Carol
// there by the fields' labels: "friends count unnamed-fields", the name Bob's
// delete box reads as, and whether Carol is in alice's stored friends.
const char* const friends_labels_py = R"py(
def stored_friends():
    out = ""
    for root, dirs, files in os.walk(data):
        if "friends.dat" in files:
            with open(os.path.join(root, "friends.dat"), encoding="utf-8", errors="replace") as h:
                out += h.read()
    return out
def labelled(words):
    return find(d, By.XPATH, "//label[contains(normalize-space(.), %s)]//input" % q(words))
try:
    log_in(d, "alice", "alicepw")
    user_page(d, "Bob")
    click(d, By.ID, "add_ref")
    see(d, "has been added")
    click(d, By.ID, "friends")
    find(d, By.NAME, "write_to")
    print("friends", named_fields())
    print("delete_label", find(d, By.XPATH, "//input[@type='checkbox' and contains(@aria-label, 'Bob')]")
          .get_attribute("aria-label"))
    # Each row's links and buttons say whose they are.
    print("bob_controls", "|".join(e.get_attribute("aria-label") for e in d.find_elements(
        By.XPATH, "//tr[.//input[@value='Bob']]//*[self::a or self::button]")))
    shot("1-friends")
    labelled("Name").send_keys("Carol")
    labelled("User name or address").send_keys("carol")
    button(d, "Save")
    until("Carol in the list", lambda: each_doc(d, lambda b: b.find_elements(By.XPATH, "//input[@value='Carol']")), 15)
    shot("2-carol-added")
    print("carol_stored", "Carol" in stored_friends())
finally:
    d.quit()
)py";

TEST(ForgivingPagesInBrowser, EveryFriendsFieldHasAName) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob", "carol"}, "pw"));
    ktest::RunResult r = drive(srv, std::string(named_fields_py) + friends_labels_py, "EveryFriendsFieldHasAName");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string fields = finding(r.out, "friends");
    EXPECT_TRUE(has(fields, " all-named")) << r.out;
    EXPECT_GE(atoi(fields.c_str()), 8) << r.out;
    EXPECT_EQ(finding(r.out, "delete_label"), "Delete: Bob") << r.out;
    EXPECT_EQ(finding(r.out, "bob_controls"), "Send message: Bob|Talk: Bob|Remove: Bob") << r.out;
    EXPECT_EQ(finding(r.out, "carol_stored"), "True") << r.out;
}

// alice clicks "Send message" in the menu and types at once, as a person
// does: the keys go to To:; then the text, and Send. argv: as drive's.
const char* const compose_focus_py = R"py(
from selenium.webdriver.common.action_chains import ActionChains
try:
    log_in(d, "alice", "alicepw")
    click(d, By.ID, "send")
    to = find(d, By.NAME, "extra_display")
    ActionChains(d).send_keys("bob").perform()
    until("the typing", lambda: to.get_attribute("value"), 5)
    print("to_typed", to.get_attribute("value"))
    print("compose_fields", named_fields())
    shot("1-to-typed")
    type_into(d, "message", "Typed straight in")
    button(d, "Send")
    see(d, "Sent to")
    shot("2-sent")
    print("stored", count("Typed straight in"))
finally:
    d.quit()
)py";

// The keys typed after "Send message" land in To:, and the message goes.
TEST(ForgivingPagesInBrowser, SendMessagePutsTheTypingInTo) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, std::string(named_fields_py) + compose_focus_py, "SendMessagePutsTheTypingInTo");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "to_typed"), "bob") << r.out;
    EXPECT_TRUE(has(finding(r.out, "compose_fields"), " all-named")) << r.out;
    EXPECT_NE(finding(r.out, "stored"), "0") << r.out;
}

// alice has the friends Bob and Carol. From "Send message" she picks Bob in
// the friends list, then Carol: To: reads both. On Carol's own page, whose
// To: is no field, she picks Bob: the line To: names both. Each message is
// stored once for each of the two.
const char* const pick_friend_py = R"py(
def add_friend(name):
    user_page(d, name)
    click(d, By.ID, "add_ref")
    see(d, "has been added")
def sent():
    until("the sent answer", lambda: each_doc(d, lambda b: "sent to" in body_text(b).lower()), 15)
def pick(name):
    Select(find(d, By.CSS_SELECTOR, "select#friends")).select_by_visible_text(name)
try:
    log_in(d, "alice", "alicepw")
    add_friend("Bob")
    add_friend("Carol")
    click(d, By.ID, "send")
    to = find(d, By.NAME, "extra_display")
    pick("Bob")
    print("to_one", to.get_attribute("value"))
    pick("Carol")
    print("to_two", to.get_attribute("value"))
    print("list_after", Select(find(d, By.CSS_SELECTOR, "select#friends")).first_selected_option.text)
    shot("1-picked")
    type_into(d, "message", "Picked from the list")
    button(d, "Send")
    sent()
    shot("2-sent")
    print("stored_typed", count("Picked from the list"))
    user_page(d, "Carol")
    pick("Bob")
    print("to_line", find(d, By.ID, "to").text)
    shot("3-picked-on-a-page")
    type_into(d, "message", "Picked beside a page")
    button(d, "Send")
    sent()
    print("stored_page", count("Picked beside a page"))
finally:
    shot("last")
    d.quit()
)py";

// A friend picked in the compose page's list shows in To:.
TEST(ForgivingPagesInBrowser, AFriendPickedFromTheListFillsTo) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob", "carol"}, "pw"));
    ktest::RunResult r = drive(srv, pick_friend_py, "AFriendPickedFromTheListFillsTo");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "to_one"), "Bob") << r.out;
    EXPECT_EQ(finding(r.out, "to_two"), "Bob, Carol") << r.out;
    EXPECT_EQ(finding(r.out, "list_after"), "Friends") << r.out;
    EXPECT_EQ(finding(r.out, "to_line"), "To: Carol, Bob") << r.out;
    // A sent copy, and one in each recipient's store.
    EXPECT_EQ(finding(r.out, "stored_typed"), "3") << r.out;
    EXPECT_EQ(finding(r.out, "stored_page"), "3") << r.out;
}

// bob writes to alice from the desktop client; alice opens it from her
// Messages and clicks Reply: the text box is in view with the typing in it,
// bob's details folded above it until she opens them; her reply is stored.
const char* const reply_py = R"py(
from selenium.webdriver.common.action_chains import ActionChains
try:
    print("bob_sent", client_sends("bob", "bobpw", "alice", "Are you there"))
    log_in(d, "alice", "alicepw")
    click(d, By.ID, "messages")
    click(d, By.XPATH, "//a[@class='show' and contains(., 'Are you there')]")
    link(d, "Reply")
    box = find(d, By.NAME, "message")
    print("box_in_view", d.execute_script("return arguments[0].getBoundingClientRect().top < window.innerHeight", box))
    print("details_shown", d.find_element(By.ID, "details").is_displayed())
    shot("1-reply")
    ActionChains(d).send_keys("Yes, here").perform()
    until("the typing", lambda: box.get_attribute("value").startswith("Yes"), 5)
    print("typed_first", box.get_attribute("value").split("\n")[0].strip())
    d.find_element(By.CSS_SELECTOR, "#profile summary").click()
    until("the details", lambda: d.find_element(By.ID, "details").is_displayed(), 5)
    print("details_opened", d.find_element(By.ID, "details").is_displayed())
    shot("2-details-opened")
    button(d, "Send")
    until("the sent answer", lambda: each_doc(d, lambda b: "sent to" in body_text(b).lower()), 15)
    shot("3-sent")
    print("reply_stored", count("Yes, here"))
finally:
    d.quit()
)py";

// A reply's page shows the text box, not the sender's whole profile, first.
TEST(ForgivingPagesInBrowser, AReplyShowsItsTextBoxBeforeTheProfile) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, reply_py, "AReplyShowsItsTextBoxBeforeTheProfile");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "bob_sent"), "True") << r.out;
    EXPECT_EQ(finding(r.out, "box_in_view"), "True") << r.out;
    EXPECT_EQ(finding(r.out, "details_shown"), "False") << r.out;
    EXPECT_EQ(finding(r.out, "typed_first"), "Yes, here") << r.out;
    EXPECT_EQ(finding(r.out, "details_opened"), "True") << r.out;
    // The sent copy and bob's.
    EXPECT_EQ(finding(r.out, "reply_stored"), "2") << r.out;
}

// The administrator opens each page holding a placeholder by its link:
// "page count cut" per page, cut naming each field whose placeholder is wider
// than the box it stands in ("none" when every one reads whole).
const char* const placeholders_py = R"py(
def cut_placeholders():
    return d.execute_script("""
        var n = 0, cut = [], c = document.createElement('canvas').getContext('2d');
        document.querySelectorAll('input[placeholder]').forEach(function (e) {
            if (!e.placeholder) return;
            n++;
            var st = getComputedStyle(e);
            c.font = st.font;
            var room = e.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
            if (c.measureText(e.placeholder).width > room) cut.push(e.name);
        });
        return n + ' ' + (cut.join(',') || 'none');""")
try:
    log_in(d, "admin", "adminpw")
    for page, words in [("account", "My account"), ("settings", "Server settings"), ("slaves", "Slave servers"),
                        ("pgroups", "Permission groups")]:
        click(d, By.XPATH, "//a[normalize-space(.)=%s]" % q(words))
        find(d, By.CSS_SELECTOR, "input[placeholder]")
        print(page, cut_placeholders())
        shot(page)
    # Her account in German, the language with the longest of these texts.
    in_german()
    link(d, "Mein Konto")
    field = find(d, By.CSS_SELECTOR, "input[placeholder]")
    print("account_de", cut_placeholders(), field.get_attribute("placeholder"))
    shot("account-de")
finally:
    d.quit()
)py";

// Every placeholder a page shows can be read whole in its field.
TEST(ForgivingPagesInBrowser, EveryPlaceholderReadsWhole) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, placeholders_py, "EveryPlaceholderReadsWhole");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(finding(r.out, "account_de"), " none (gespeichert")) << r.out;
    for (const char* page : {"account", "settings", "slaves", "pgroups"}) {
        const std::string found = finding(r.out, page);
        EXPECT_GE(atoi(found.c_str()), 1) << page << ": " << r.out;
        EXPECT_TRUE(has(found, " none")) << page << ": " << r.out;
    }
}

// alice creates a discussion group by clicks with a title too short, then
// one with a semicolon, then a sound one; then, her pages in German, the
// short one again: "why-N text" for each refusal, and the titles stored.
const char* const group_title_py = R"py(
def refusal(title, create="Create a discussion group", save="Save"):
    link(d, create)
    type_into(d, "title", title)
    button(d, save)
    return find(d, By.ID, "error").text
def stored_title(title):
    with open(os.path.join(data, "groups.dat"), "rb") as h:
        return title.encode() in h.read()
try:
    log_in(d, "alice", "alicepw")
    print("why-short", refusal("T"))
    shot("1-short")
    print("why-mark", refusal("Tea; cakes"))
    shot("2-mark")
    link(d, "Create a discussion group")
    type_into(d, "title", "Tea and cakes")
    button(d, "Save")
    see(d, "Create new group succeeded")
    print("stored", stored_title("Tea and cakes"), stored_title("Tea; cakes"))
    in_german()
    print("why-de", refusal("T", "Diskussionsgruppe anlegen", "Speichern"))
    shot("3-short-de")
finally:
    d.quit()
)py";

// A refused group title says which rule it broke, in the person's language.
TEST(ForgivingPagesInBrowser, ARefusedGroupTitleSaysWhy) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_people(srv));
    ktest::RunResult r = drive(srv, group_title_py, "ARefusedGroupTitleSaysWhy");
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(finding(r.out, "why-short"), "Invalid group title: a title has 2 to 80 characters") << r.out;
    EXPECT_EQ(finding(r.out, "why-mark"), "Invalid group title: a title may not hold the characters \\ \" ' < > ;")
        << r.out;
    EXPECT_EQ(finding(r.out, "stored"), "True False") << r.out;
    EXPECT_EQ(finding(r.out, "why-de"), "Ungültiger Gruppentitel: Ein Titel hat 2 bis 80 Zeichen") << r.out;
}

// alice creates a group with a Chinese title of 30 characters (90 bytes) by
// the form and finds it listed: "listed N" links with the whole title.
const char* const chinese_title_py = R"py(
title = "\u4e2d\u6587\u8ba8\u8bba\u5c0f\u7ec4" * 5
try:
    log_in(d, "alice", "alicepw")
    link(d, "Create a discussion group")
    type_into(d, "title", title)
    button(d, "Save")
    see(d, "Create new group succeeded")
    shot("1-created")
    link(d, "Discussion groups")
    link(d, "Find groups")
    button(d, "Search")
    until("the group listed", lambda: each_doc(d, lambda b: b.find_elements(By.LINK_TEXT, title)), 15)
    print("listed", len(d.find_elements(By.LINK_TEXT, title)))
    shot("2-listed")
finally:
    d.quit()
)py";

// A title is measured in characters: 30 Chinese ones are a title, listed whole.
TEST(ForgivingPagesInBrowser, AChineseGroupTitleIsListedWhole) {
    ktest::RunResult r;
    ASSERT_NO_FATAL_FAILURE(run_with_people(chinese_title_py, "AChineseGroupTitleIsListedWhole", &r));
    EXPECT_EQ(finding(r.out, "listed"), "1") << r.out;
}

} // namespace
