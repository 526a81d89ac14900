// The user's pages by clicks in headless Chromium: the ticked users of a
// search become friends and the page says how many; a link to what the
// user's rights forbid is not offered; the account, user and permission
// pages show the captions of the shipped field file, never a raw flag name;
// an article rated once says so beside the sender's rating; and the
// preferences page stores the forwarding address and the ICQ account it
// shows. Screenshots stay in build/test-shots/<test>.
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "browser_driver.h"
#include "listen_peer.h"
#include "server_cli.h"
#include "server_store.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// argv[3] is the screenshot folder; shot(name) keeps the window as it is.
const char* const shots_py = R"(
shots = sys.argv[3]
d.set_window_size(1280, 900)
d.implicitly_wait(0)
def shot(name):
    d.switch_to.default_content()
    path = "%s/%s.png" % (shots, name)
    d.save_screenshot(path)
    print("shot", path)
# Every document's text, one after another.
def all_text(b):
    out = []
    each_doc(b, lambda b: out.append(body_text(b)) and False)
    return "\n".join(out)
# The words of the visible text that are a flag's own name.
import re
raw = re.compile(r"\bf_[a-z0-9_]+\b")
def raw_names(b):
    return sorted(set(raw.findall(all_text(b))))
)";

// Runs body after the driver's opening, the frame helpers and shots_py; prints the shots.
ktest::RunResult drive(ktest::ServerRun& srv, const std::string& name, const std::string& body) {
    // The script is built around body: its lines must be indented by four spaces because they
    // become the inside of the try block. A Stop or WebDriverException is caught, so the script
    // can still end with status 0; the "stopped" line with the first line of the message is what
    // reports it. Another Python exception passes through, and its non-zero status reports it. In
    // both cases finally closes the browser.
    ktest::RunResult r = browser::run(std::string(browser::frames_py) + shots_py + "try:\n" + body +
                                          "\nexcept (Stop, WebDriverException) as e:\n"
                                          "    print('stopped', str(e).splitlines()[0] if str(e) else type(e).__name__)\n"
                                          "    shot('stopped')\n"
                                          "finally:\n    d.quit()\n",
                                      srv.url(""), {browser::shots_dir(name)}, std::chrono::seconds(180));
    // The shots are listed before the caller judges the result, so a failed run names its pictures
    // too, the one called "stopped" included.
    std::istringstream in(r.out);
    // A line "shot x/ticked.png" is printed as "screenshot x/ticked.png": the first five
    // characters are the tag and its blank.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("shot ", 0) == 0) std::cout << "screenshot " << l.substr(5) << "\n";
    return r;
}

// This has to be a macro: GTEST_SKIP and the ASSERT macros return from the function they stand in,
// and in a helper they would leave only the helper while the test went on. Status 77 is looked at
// first because it means skip, not failure. "stopped" comes before the status, since a caught stop
// can end with status 0; "(none)" is what finding gives when no such line was printed.
#define DRIVE_OK(r)                                                                                                    \
    do {                                                                                                               \
        if ((r).status == 77) GTEST_SKIP() << browser::finding((r).out, "skip");                                       \
        ASSERT_FALSE((r).timed_out) << (r).out << (r).err;                                                             \
        ASSERT_EQ(browser::finding((r).out, "stopped"), "(none)") << (r).out << (r).err;                              \
        ASSERT_EQ((r).status, 0) << (r).out << (r).err;                                                                \
    } while (0)

// Three users are searched for and only two are ticked. Dave is the counter-check: had the page
// added each user it found, the message would say 3 and his name would be in the friend list.
TEST(UserPagesInBrowser, TheTickedUsersOfASearchBecomeFriends) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob", "carol", "dave"}, "pw"));
    // The XPath takes the row whose link text is exactly the name and ticks the box in that row,
    // so the order of the results does not matter. The friend list is printed by asking for Bob,
    // Carol and Dave in that fixed order, which makes the expected "Bob Carol" independent of the
    // order on the page. A raw string ends at the first closing bracket followed by a double
    // quote, so the Python must not contain that pair.
    ktest::RunResult r = drive(srv, "search_adds_friends", R"(
    log_in(d, "alice", "alicepw")
    link(d, "Find users")
    type_into(d, "search_for", "bob carol dave")
    button(d, "Search")
    see(d, "matching users")
    for who in ["Bob", "Carol"]:
        click(d, By.XPATH, "//table[@id='results']//tr[td/a[normalize-space(.)=%s]]//input[@type='checkbox']" % q(who))
    shot("ticked")
    button(d, "Add as friends")
    print("said", find(d, By.ID, "friend_message").text)
    shot("added")
    link(d, "Friends")
    see(d, "Carol")
    friends = all_text(d)
    print("friend_list", " ".join(w for w in ["Bob", "Carol", "Dave"] if w in friends))
    shot("friends")
)");
    DRIVE_OK(r);
    EXPECT_EQ(browser::finding(r.out, "said"), "Added 2 new friends to friends list") << r.out;
    EXPECT_EQ(browser::finding(r.out, "friend_list"), "Bob Carol") << r.out;
    // The server is stopped before its output is read, so reports a sanitizer prints at exit are
    // part of the text that is searched.
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// Bob has no right to create user groups and alice is granted it, so the same page is seen from
// both sides. Alice's half also guards bob's: if the link had another text, "no" would be true for
// bob for the wrong reason, but the click as alice would stop the script.
TEST(UserPagesInBrowser, ALinkToWhatTheRightsForbidIsNotOffered) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    // One line per user: the name, then flag=value. "Modified 1 users" confirms that the line
    // reached an account; without that check a failed grant would only show up later as a link
    // that alice can't find.
    ktest::write_file(srv.dir.file("rights.txt"), "alice f_create_ugroups=1\n");
    ktest::RunResult granted = servercli::kestrum(srv, {"-setusers", srv.dir.file("rights.txt")});
    ASSERT_TRUE(has(granted.out, "Modified 1 users")) << granted.out << granted.err;
    // Seeing "Find user groups" first shows that bob's page has loaded, so the absent link is not
    // just an empty frame. Deleting the cookies ends bob's session in the browser before alice
    // logs in.
    ktest::RunResult r = drive(srv, "forbidden_links", R"(
    log_in(d, "bob", "bobpw")
    link(d, "User groups")
    see(d, "Find user groups")
    shot("bob_ugroups")
    print("bob_offered", "yes" if each_doc(d, lambda b: len(b.find_elements(By.PARTIAL_LINK_TEXT, "New user group")) > 0) else "no")
    d.delete_all_cookies()
    log_in(d, "alice", "alicepw")
    link(d, "User groups")
    link(d, "New user group")
    find(d, By.NAME, "ugroup_name")
    shot("alice_new_ugroup")
    print("alice_form", "yes")
)");
    DRIVE_OK(r);
    EXPECT_EQ(browser::finding(r.out, "bob_offered"), "no") << r.out;
    EXPECT_EQ(browser::finding(r.out, "alice_form"), "yes") << r.out;
}

// Raw flag names are looked for in three places: bob's own account page, the administrator's page
// for bob, and the permission groups. The second half asks the same of the list sent to the
// desktop client, without a browser.
TEST(UserPagesInBrowser, AccountAndPermissionPagesShowCaptions) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    ktest::RunResult admin = servercli::kestrum(srv, {"-admin", "admin"});
    ASSERT_EQ(admin.status, 0) << admin.out << admin.err;
    // An empty list of raw names prints as "none", so the finding has a value in either case.
    // "None" alone would also come from a page with no captions at all; the texts "No chat rooms"
    // and "May create chat rooms" show that captions were really there.
    ktest::RunResult r = drive(srv, "field_captions", R"(
    log_in(d, "bob", "bobpw")
    link(d, "My account")
    find(d, By.ID, "save")
    shot("bob_account")
    print("bob_raw", " ".join(raw_names(d)) or "none")
    d.delete_all_cookies()
    log_in(d, "admin", "adminpw")
    link(d, "Users")
    button(d, "Search")
    click(d, By.XPATH, "//a[normalize-space(.)='Bob']")
    find(d, By.ID, "save")
    shot("admin_edits_bob")
    page = all_text(d)
    print("admin_raw", " ".join(raw_names(d)) or "none")
    print("caption", "yes" if "No chat rooms" in page else "no")
    link(d, "Permission groups")
    see(d, "May create chat rooms")
    shot("permission_groups")
    print("pgroups_raw", " ".join(raw_names(d)) or "none")
)");
    DRIVE_OK(r);
    EXPECT_EQ(browser::finding(r.out, "bob_raw"), "none") << r.out;
    EXPECT_EQ(browser::finding(r.out, "admin_raw"), "none") << r.out;
    EXPECT_EQ(browser::finding(r.out, "caption"), "yes") << r.out;
    EXPECT_EQ(browser::finding(r.out, "pgroups_raw"), "none") << r.out;

    // The desktop client's list of permissions: every key with its caption.
    const std::string login = serverstore::client_ask(srv, "v1=2.5a&r_login=1&user=admin&pass=adminpw");
    // The token ties the next request to the admin login. It is checked here so that a refused
    // login fails with its own reply in the message.
    const std::string tok = session_token(login);
    ASSERT_FALSE(tok.empty()) << login;
    const std::string list = serverstore::client_ask(srv, "v1=2.5a&tok=" + tok + "&cmd=cmd_get_permissions");
    ASSERT_TRUE(has(list, "result success")) << list;
    int keys = 0;
    std::istringstream in(list);
    // Only lines that begin with "cb " are permissions; the result line and others are passed over
    // and not counted.
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("cb ", 0) != 0) continue;
        keys++;
        // getline cuts at the line feed and leaves the carriage return of a CRLF ending. It has to
        // go, since the dot in the pattern below does not match it and the whole line must match.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::smatch m;
        // The line splits at the first blank after the flag: "cb f_disable_jabber No
        // instant-messaging gateways" gives f_disable_jabber and "No instant-messaging gateways".
        ASSERT_TRUE(std::regex_match(l, m, std::regex("cb (f_[a-z0-9_]+) (.+)"))) << l;
        // A caption equal to its key means that the key itself was sent in place of a text.
        EXPECT_NE(m[1].str(), m[2].str()) << "no caption: " << l;
        EXPECT_FALSE(std::regex_search(m[2].str(), std::regex("\\bf_"))) << l;
    }
    // The checks in the loop say nothing when no line matches, so at least 11 permissions must
    // have been seen.
    EXPECT_GT(keys, 10) << list;
    EXPECT_TRUE(has(list, "cb f_disable_jabber No instant-messaging gateways")) << list;
}

// Three accounts share the work: admin creates a group with ratings turned on, alice posts, and
// bob rates, so the rating comes from someone other than the sender.
TEST(UserPagesInBrowser, AnArticleRatedOnceSaysSo) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice", "bob"}, "pw"));
    ktest::RunResult admin = servercli::kestrum(srv, {"-admin", "admin"});
    ASSERT_EQ(admin.status, 0) << admin.out << admin.err;
    // open_article walks from the group search to the article each time, so the texts are read
    // from a newly opened page and not from the one the rating was sent from. Reading the unrated
    // state first shows that the later text comes from bob's rating. Line breaks inside an element
    // become blanks, which keeps each finding on one line.
    ktest::RunResult r = drive(srv, "rated_once", R"(
    def open_article(b):
        link(b, "Discussion groups")
        link(b, "Find groups")
        button(b, "Search")
        click(b, By.LINK_TEXT, "Orchard")
        link(b, "Pruning plums")
        return see(b, "When should we prune")
    log_in(d, "admin", "adminpw")
    link(d, "Create a discussion group")
    type_into(d, "title", "Orchard")
    click(d, By.NAME, "isratings")
    button(d, "Save")
    see(d, "Create new group succeeded")
    d.delete_all_cookies()
    log_in(d, "alice", "alicepw")
    link(d, "Discussion groups")
    link(d, "Find groups")
    button(d, "Search")
    click(d, By.LINK_TEXT, "Orchard")
    link(d, "Post new article")
    type_into(d, "subject", "Pruning plums")
    type_into(d, "message", "When should we prune the plum trees?")
    button(d, "Post")
    see(d, "Article Successfully Posted")
    open_article(d)
    print("unrated", find(d, By.ID, "article_rating").text)
    shot("unrated")
    d.delete_all_cookies()
    log_in(d, "bob", "bobpw")
    open_article(d)
    Select(find(d, By.NAME, "rating")).select_by_value("5")
    button(d, "Rate")
    open_article(d)
    print("article", find(d, By.ID, "article_rating").text.replace("\n", " "))
    print("sender", find(d, By.ID, "sender_rating").text.replace("\n", " "))
    shot("rated_once")
)");
    DRIVE_OK(r);
    EXPECT_EQ(browser::finding(r.out, "unrated"), "Rating of this article: Not rated yet") << r.out;
    // One rating of 5 is too few for an average of the article, so the page gives the count
    // instead. The sender's figure has no such minimum and shows 5.0 at once.
    EXPECT_EQ(browser::finding(r.out, "article"),
              "Rating of this article: Not enough ratings for an average yet (rated 1 time)")
        << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "sender"), "5.0 over 1 submitted rating(s) for 1 post(s)")) << r.out;
}

TEST(UserPagesInBrowser, PreferencesStoreTheForwardingAddressAndTheIcqAccount) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // Mail goes out through a relay (none answers: nothing is sent here); the ICQ gateway of its own.
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice"}, "pw",
                                 "smtp_host 127.0.0.1:9\nusers_can_send_email true\nicq_enabled true\n"
                                 "jabber_gateways_enabled false\n"));
    // The values are printed from the page that follows the first save. The second save sends the
    // form back with the masked password in it, which is the case the stored password is checked
    // for at the end.
    ktest::RunResult r = drive(srv, "prefs_forward_icq", R"(
    log_in(d, "alice", "alicepw")
    link(d, "Preferences")
    click(d, By.NAME, "forward_to_email")
    type_into(d, "forward_to_email_address", "alice@example.org")
    type_into(d, "icq_number", "123456")
    type_into(d, "icq_password", "sesame")
    shot("filled")
    button(d, "Save Changes")
    see(d, "Preferences Saved")
    print("address", find(d, By.NAME, "forward_to_email_address").get_attribute("value"))
    print("forward", "on" if find(d, By.NAME, "forward_to_email").is_selected() else "off")
    print("number", find(d, By.NAME, "icq_number").get_attribute("value"))
    print("password", find(d, By.NAME, "icq_password").get_attribute("value"))
    shot("saved")
    # Saving again with the password field as the page showed it keeps the password.
    button(d, "Save Changes")
    see(d, "Preferences Saved")
)");
    DRIVE_OK(r);
    EXPECT_EQ(browser::finding(r.out, "address"), "alice@example.org") << r.out;
    EXPECT_EQ(browser::finding(r.out, "forward"), "on") << r.out;
    EXPECT_EQ(browser::finding(r.out, "number"), "123456") << r.out;
    // "sesame" has six letters and the mask has eight stars, so the page doesn't give away the
    // length either.
    EXPECT_EQ(browser::finding(r.out, "password"), "********") << r.out;
    srv.stop();
    // User 2 is alice, the second name given to start_with_users. These values come from the store
    // after the server has stopped, so they show what was kept and not only what the page
    // displayed.
    EXPECT_EQ(serverstore::pref_of(srv, 2, "forward_to_email_address"), "alice@example.org");
    EXPECT_EQ(serverstore::pref_of(srv, 2, "forward_to_email"), "true");
    EXPECT_EQ(serverstore::pref_of(srv, 2, "icq_number"), "123456");
    // Had the second save taken the field literally, eight stars would be stored here.
    EXPECT_EQ(serverstore::pref_of(srv, 2, "icq_password"), "sesame");
}

} // namespace
