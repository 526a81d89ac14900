// The newcomer's walk: in headless Chromium, with clicks, typing and file
// choosers only (one address typed per browser, the root page), alice, bob
// and the administrator use every part of the web pages in turn: friends,
// messages with an attachment and a reminder, the poll frame's notice, a
// user group, a discussion group and a chat room made through their forms,
// articles with a reply, a rating, a watch and a full-text search, chat
// lines, a talk accepted from the other browser, deleting an article,
// preferences and logging out. Every page of every step is checked for
// unread templates, refused requests, unfilled values and broken images;
// each step's screenshot stays in build/browser-shots/walk.
#include <gtest/gtest.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "browser_driver.h"
#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// argv[3] the screenshot folder, argv[4] the last step to walk ("all" for
// every step), argv[5] the file to attach. Prints "step", "walked", "shot"
// and, where the walk cannot go on, "stopped" lines, and a "gone" line for
// each browser then gone.
const char* const walk_py = R"py(
import os, re
shots, last_step = sys.argv[3], sys.argv[4]
attach_file = sys.argv[5]
d.set_window_size(1280, 800)

def new_browser(tag):
    b = start_chrome(profile + "-" + tag)
    b.set_page_load_timeout(30)
    b.implicitly_wait(0)
    b.set_window_size(1280, 800)
    return b

d.implicitly_wait(0)
browsers = {"alice": d}

FAULT_JS = """
var c = document.documentElement.cloneNode(true);
c.querySelectorAll('script, style').forEach(function (s) { s.remove(); });
var broken = [];
document.querySelectorAll('img').forEach(function (i) {
  if (!i.complete || i.naturalWidth === 0) broken.push(i.getAttribute('src'));
});
return [c.outerHTML, broken, location.href];
"""

# Looks at every document of every window and leaves the driver in the
# window it was in: a message that popped up in a window of its own, last of
# the handles, was otherwise where the step's next click "here" went.
def faults(b):
    out = []
    was = b.current_window_handle
    def look(b):
        try:
            html, broken, url = b.execute_script(FAULT_JS)
        except WebDriverException:
            return False
        for bad in ["Unable to read", "Invalid Request", "||", "$$"]:
            if bad in html:
                at = html.find(bad)
                out.append("%s holds %r: %s" % (url, bad, html[max(0, at - 80):at + 80].replace("\n", " ")))
        for src in broken:
            out.append("%s: broken image %s" % (url, src))
        return False
    each_doc(b, look)
    b.switch_to.window(was)
    return out

count = [0]
def shot(who, name):
    b = browsers[who]
    count[0] += 1
    path = "%s/%02d_%s_%s.png" % (shots, count[0], who, name)
    b.switch_to.default_content()
    b.save_screenshot(path)
    print("shot", path)
    bad = faults(b)
    if bad:
        raise Stop("; ".join(bad))

def login(who, password):
    b = browsers[who]
    type_into(b, "user", who)
    type_into(b, "pass", password)
    button(b, "Log in")
    find(b, By.PARTIAL_LINK_TEXT, "Log out", 15)
def settle(who):
    b = browsers[who]
    def loading(b):
        return b.execute_script("return document.readyState") != "complete"
    until("the pages to load", lambda: not each_doc(b, loading), 15)

# Shoots the window the step last found something in.
def snap(who, name):
    b = browsers[who]
    try:
        h = b.current_window_handle
    except WebDriverException:
        h = b.window_handles[-1]
    settle(who)
    b.switch_to.window(h)
    shot(who, name)

def start(who):
    b = new_browser(who)
    browsers[who] = b
    b.get(base + "/")
    login(who, who + "pw")
    see(b, who.capitalize())
    snap(who, "logged_in")
    return b

def s_alice_logs_in():
    d.get(base + "/")
    snap("alice", "login_page")
    login("alice", "alicepw")
    see(d, "Alice")
    snap("alice", "logged_in")

def s_alice_adds_bob():
    link(d, "Find users")
    type_into(d, "search_for", "bob")
    button(d, "Search")
    see(d, "matching your search")
    snap("alice", "user_search")
    click(d, By.XPATH, "//table[@id='results']//a[normalize-space(.)='Bob']")
    button(d, "Add as friend")
    see(d, "has been added")
    snap("alice", "bob_added")

def user_page(b, name):
    link(b, "Find users")
    type_into(b, "search_for", name.lower())
    button(b, "Search")
    click(b, By.XPATH, "//table[@id='results']//a[normalize-space(.)=%s]" % q(name))

def compose_to_bob(text):
    user_page(d, "Bob")
    type_into(d, "message", text)

def s_alice_sends_attachment():
    compose_to_bob("Here is the plan, Bob")
    find(d, By.NAME, "attach").send_keys(attach_file)
    button(d, "Send")
    see(d, "Sent to")
    snap("alice", "attachment_sent")

def s_alice_sends_reminder():
    compose_to_bob("Water the plums, Bob")
    click(d, By.ID, "send_later")
    type_into(d, "remind_in", "1")
    Select(find(d, By.NAME, "remind_in_units")).select_by_value("60")
    button(d, "Send")
    see(d, "queued for delivery later")
    snap("alice", "reminder_sent")

# Waits until the poll frame has loaded n times more: each load is marked,
# and a load without the mark is a new one.
def poll_loads(b, n):
    MARK = ("if (location.href.indexOf('r_popup_sub') < 0 || window.walk_seen) return false;"
            "window.walk_seen = true; return true;")
    def fresh(b):
        try:
            return b.execute_script(MARK)
        except WebDriverException:
            return False
    each_doc(b, fresh)
    for i in range(n):
        until("the poll frame to load again", lambda: each_doc(b, fresh), 20)

def s_bob_reads_and_answers():
    b = start("bob")
    # The first page lists what waited for the login; only what arrives
    # during it pops up by itself.
    see(b, "Here is the plan, Bob", 20)
    snap("bob", "waiting_messages")
    poll_loads(b, 2)
    if len(b.window_handles) != 1:
        raise Stop("a message of before the login popped up: %d windows" % len(b.window_handles))
    link(b, "Here is the plan, Bob")
    link(b, "plan.txt")
    link(b, "Reply")
    type_into(b, "message", "Thanks, Alice")
    button(b, "Send")
    see(b, "Sent to")
    snap("bob", "answered")
    # Alice is logged in: her poll frame opens the answer by itself.
    see(d, "Thanks, Alice", 20)
    snap("alice", "poll_notice")
    # Alice's friends list, loaded before bob came, learns of him from her poll frame.
    find(d, By.XPATH, "//tr[td/a[normalize-space(.)='Bob'] and td[normalize-space(.)='Online']]", 15)
    snap("alice", "sees_bob_online")

def s_alice_makes_team():
    link(d, "User groups")
    link(d, "New user group")
    type_into(d, "ugroup_name", "team")
    button(d, "Save")
    button(d, "Add Members")
    type_into(d, "search_for", "carol")
    button(d, "Search")
    click(d, By.XPATH, "//tr[contains(., 'Carol')]//input[@type='checkbox']")
    click(d, By.ID, "add_ugroup")
    see(d, "Carol")
    snap("alice", "team_made")
    link(d, "Send a Message to the Group")
    type_into(d, "message", "Meeting at noon, team")
    button(d, "Send")
    see(d, "Sent to")
    snap("alice", "team_message")

def s_admin_makes_rooms():
    b = start("admin")
    link(b, "Create a discussion group")
    type_into(b, "title", "Orchard")
    click(b, By.NAME, "isratings")
    button(b, "Save")
    see(b, "Create new group succeeded")
    snap("admin", "group_made")
    link(b, "Discussion groups")
    link(b, "Create a chat room")
    type_into(b, "title", "Tea Room")
    click(b, By.NAME, "defaultpost")
    button(b, "Save")
    see(b, "Create new chat room succeeded")
    snap("admin", "chat_made")

def open_group(b, title):
    link(b, "Discussion groups")
    link(b, "Find groups")
    button(b, "Search")
    click(b, By.LINK_TEXT, title)

def s_alice_posts():
    open_group(d, "Orchard")
    link(d, "Post new article")
    type_into(d, "subject", "Pruning plums")
    type_into(d, "message", "When should we prune the plum trees?")
    button(d, "Post")
    see(d, "Article Successfully Posted")
    snap("alice", "posted")

def s_bob_replies_rates_watches():
    b = browsers["bob"]
    open_group(b, "Orchard")
    link(b, "Pruning plums")
    see(b, "When should we prune")
    snap("bob", "article")
    # The article's own Reply, in its window: a message of alice's that
    # popped up in another window of bob's has a Reply too, found there
    # first on a slow run.
    click(b, By.PARTIAL_LINK_TEXT, "Reply", here=True)
    # The reply form's own message box: alice's user page, still open in
    # another of bob's windows, has one too, found first while this loads.
    e = find(b, By.XPATH, "//form[.//input[@type='submit' and @value='Post'] or .//button[normalize-space(.)='Post']]"
             "//*[@name='message']")
    e.clear()
    e.send_keys("In late winter.")
    button(b, "Post", here=True)
    see(b, "Article Successfully Posted")
    snap("bob", "replied")
    open_group(b, "Orchard")
    link(b, "Pruning plums")
    Select(find(b, By.NAME, "rating")).select_by_value("4")
    button(b, "Rate")
    open_group(b, "Orchard")
    link(b, "Pruning plums")
    button(b, "Watch thread")
    see(b, "Stop watching thread")
    snap("bob", "rated_and_watching")

def s_bob_finds_thread():
    b = browsers["bob"]
    link(b, "Search articles")
    def found():
        type_into(b, "search_string", "plums")
        button(b, "Search")
        settle("bob")
        return each_doc(b, lambda b: "Pruning plums" in body_text(b) and "search_string" in b.page_source)
    # The index writer hands new articles to the server's index within about 15 seconds.
    until("the article among the search results", found, 40)
    snap("bob", "search_found")

def enter_chat(who, line):
    b = browsers[who]
    link(b, "Discussion groups")
    link(b, "Find groups")
    button(b, "Search")
    click(b, By.LINK_TEXT, "Tea Room")
    type_into(b, "message", line)
    button(b, "Say")
    see(b, line)

def s_chat():
    enter_chat("alice", "Hello from Alice")
    enter_chat("bob", "Hello from Bob")
    see(d, "Hello from Bob", 15)
    type_into(d, "message", "Nice to see you")
    button(d, "Say")
    find(d, By.XPATH, "//ul[@id='users']//a[normalize-space(.)='Bob']")
    find(browsers["bob"], By.XPATH, "//ul[@id='users']//a[normalize-space(.)='Alice']")
    snap("alice", "chat")
    snap("bob", "chat")

def s_talk():
    b = browsers["bob"]
    user_page(b, "Alice")
    button(b, "Talk")
    see(b, "Waiting for Alice")
    snap("bob", "talk_asked")
    see(d, "Bob", 20)
    link(d, "Accept", 20)
    # The talk opens in the request's window; the main window still holds the chat room.
    type_into(d, "message", "Hi Bob, talking now", here=True)
    button(d, "Say", here=True)
    see(b, "Hi Bob, talking now", 15)
    snap("alice", "talk_accepted")
    snap("bob", "talk_answered")

def s_alice_deletes_article():
    open_group(d, "Orchard")
    link(d, "Pruning plums")
    button(d, "Delete article")
    see(d, "Article deleted")
    snap("alice", "article_deleted")

def prefs_and_out(who):
    b = browsers[who]
    link(b, "Preferences")
    was = find(b, By.NAME, "play_sound").is_selected()
    click(b, By.NAME, "play_sound")
    button(b, "Save Changes")
    see(b, "Preferences Saved")
    # The page after saving shows the stored value.
    if find(b, By.NAME, "play_sound").is_selected() == was:
        raise Stop("the sound preference of %s did not change" % who)
    snap(who, "preference_saved")
    link(b, "Log out")
    find(b, By.NAME, "r_login")
    snap(who, "logged_out")

def s_both_prefs_and_out():
    prefs_and_out("alice")
    prefs_and_out("bob")

steps = [("alice_logs_in", s_alice_logs_in), ("alice_adds_bob", s_alice_adds_bob),
         ("alice_sends_attachment", s_alice_sends_attachment), ("alice_sends_reminder", s_alice_sends_reminder),
         ("bob_reads_and_answers", s_bob_reads_and_answers), ("alice_makes_team", s_alice_makes_team),
         ("admin_makes_rooms", s_admin_makes_rooms), ("alice_posts", s_alice_posts),
         ("bob_replies_rates_watches", s_bob_replies_rates_watches), ("bob_finds_thread", s_bob_finds_thread),
         ("chat", s_chat), ("talk", s_talk), ("alice_deletes_article", s_alice_deletes_article),
         ("both_prefs_and_out", s_both_prefs_and_out)]

status = 0
try:
    for name, fn in steps:
        print("step", name, flush=True)
        t0 = time.time()
        try:
            fn()
        except (Stop, WebDriverException) as e:
            print("stopped %s: %s" % (name, str(e).splitlines()[0] if str(e) else type(e).__name__))
            for who, b in browsers.items():
                # A browser that is gone has no windows to shoot: the others' still are.
                try:
                    handles = b.window_handles
                except WebDriverException as gone:
                    print("gone %s: %s" % (who, str(gone).splitlines()[0]))
                    continue
                for i, h in enumerate(handles):
                    try:
                        p = "%s/stopped_%s_%s_%d.png" % (shots, name, who, i)
                        b.switch_to.window(h)
                        b.save_screenshot(p)
                        print("shot", p)
                        # Whether a click went anywhere: the address each window is at.
                        print("at", b.current_url)
                    except WebDriverException:
                        pass
            status = 1
            break
        print("walked %s %.1fs" % (name, time.time() - t0), flush=True)
        if name == last_step:
            break
finally:
    for b in browsers.values():
        try:
            b.quit()
        except WebDriverException:
            pass
sys.exit(status)
)py";


// Holds what one walk needs: the server, a folder for the file to attach, and the outcome of the
// browser script. The members live as long as the object, so the caller can still read the
// script's output, stop the server and look at the server's own output after run has returned. A
// Walk is good for one run, because making the symbolic link a second time in the same data folder
// would throw.
struct Walk {
    ktest::ServerRun srv;
    // Kept apart from the server's data folder, so the attachment reaches the server only by being
    // uploaded through the message form.
    ktest::TempDir files;
    // Filled only when the preparation succeeded; after a failed run it says nothing about the
    // walk.
    ktest::RunResult r;
    // Prepares in a fixed order: index writer, server with its accounts, rights, attachment, then
    // the script. The link has to exist before the server starts, or the search step would wait
    // its 40 seconds for an article that is not indexed. Success means only that the script was
    // run; whether the walk got through is in r, for the caller to judge. last is a step name from
    // the script's table, or "all".
    testing::AssertionResult run(const std::string& last) {
        // The server starts the index writer it finds beside its data.
        std::filesystem::create_symlink(ktest::bin_path("kestrumfts"), srv.dir.file("kestrumfts"));
        // The script logs in with the name followed by "pw", such as "alicepw", so the ending
        // given here must agree with it. It also expects the shown names to be capitalized, since
        // it clicks on links such as "Bob". carol never logs in; she is there to be found and
        // added to the user group.
        testing::AssertionResult made = start_with_users(srv, {"admin", "alice", "bob", "carol"}, "pw");
        if (!made) return made;
        // Must come before the walk: the admin step clicks "Create a discussion group" and "Create
        // a chat room", and later steps post and chat in what it made. The exit status decides
        // here, and the command's output goes into the failure message.
        ktest::RunResult admin = servercli::kestrum(srv, {"-admin", "admin"});
        if (admin.status != 0) return testing::AssertionFailure() << "-admin admin: " << admin.out << admin.err;
        // Making user groups is a right the site grants; alice has it, as a batch update gives it.
        ktest::write_file(srv.dir.file("rights.txt"), "alice f_create_ugroups=1\n");
        // Runs against the data folder of the server already started, and before alice logs in, so
        // the right is there when her step opens "New user group".
        ktest::RunResult granted = servercli::kestrum(srv, {"-setusers", srv.dir.file("rights.txt")});
        // Judged by the printed count, not by the exit status: the file holds one line for one
        // account, so a run that changed no one, or more than one, stops the test here with the
        // command's output instead of later at a link that does not appear.
        if (granted.out.find("Modified 1 users") == std::string::npos)
            return testing::AssertionFailure() << "-setusers: " << granted.out << granted.err;
        // The name matters as well as the content, because bob opens the attachment by clicking a
        // link with the text "plan.txt".
        ktest::write_file(files.file("plan.txt"), "Plant in rows of five.\n");
        // The helper text goes in front, since Python runs from the top and the walk uses names it
        // does not define itself, such as link, see and each_doc. The three arguments arrive as
        // argv[3] to argv[5], so their order here must match the script: screenshot folder, last
        // step, file to attach. The 360 seconds cover the whole walk with its three browsers,
        // while single waits inside it take 40 seconds at most.
        r = browser::run(std::string(browser::frames_py) + walk_py, srv.url(""), {browser::shots_dir("walk", "browser-shots"), last, files.file("plan.txt")},
                         std::chrono::seconds(360));
        return testing::AssertionSuccess();
    }
};

// Passes on only the lines that tell how far the walk came and where its pictures are. The "step"
// and "at" lines are left out here, but stay in the full output that the checks print when they
// fail.
void report(const std::string& out) {
    std::istringstream in(out);
    // rfind with position 0 can match only at the start of the line, so it is a prefix test; a
    // line that merely contains "shot " further on is not printed.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("shot ", 0) == 0 || l.rfind("walked ", 0) == 0 || l.rfind("stopped ", 0) == 0 ||
            l.rfind("gone ", 0) == 0)
            std::cout << l << "\n";
}

// Returns void because the fatal checks of the test library leave the function with a plain
// return. The checks go from the general to the particular: first that the walk could be run, then
// that it ended in time, stopped nowhere and reached its last step, and at the end that the server
// itself reported nothing.
void walk_to(const std::string& last) {
    // An empty text means that the tools for the browser are there. Otherwise the test fails with
    // the text and does not skip, and no server is started.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    Walk w;
    // Fatal, since without a prepared server there is no script output, and the checks below would
    // only report that again.
    ASSERT_TRUE(w.run(last));
    // Comes before the checks so that the screenshot paths and step times are printed for a failed
    // walk too, even one that ran out of time.
    report(w.r.out);
    // Fatal as well: the output of a script cut off by the time limit ends at some arbitrary step,
    // so the findings below would add nothing.
    ASSERT_FALSE(w.r.timed_out) << w.r.out << w.r.err;
    // "(none)" stands for no such line. The script prints "stopped" with the step's name and the
    // first line of the error, for example a fault found on a page, so a failure shows the cause
    // directly.
    EXPECT_EQ(browser::finding(w.r.out, "stopped"), "(none)") << w.r.out << w.r.err;
    // Catches what leaves no "stopped" line: the script handles its own Stop and the browser
    // driver's errors, but another Python exception, such as a KeyError, ends it with a nonzero
    // status and only a traceback.
    EXPECT_EQ(w.r.status, 0) << w.r.out << w.r.err;
    // "all" is not the name of a step, so the script's comparison with it does not match and the
    // loop runs to the end of the table. The name here must therefore stay that of the table's
    // last entry. With last as "chat", the script ends after that step and "chat" is looked for.
    const std::string final_step = last == "all" ? "both_prefs_and_out" : last;
    // The script prints a line such as "walked chat 3.2s" only after a step has returned. The
    // space after the name keeps a longer name with the same beginning from matching. A misspelt
    // step name fails here: the script would walk through the whole table without meeting it.
    EXPECT_NE(w.r.out.find("walked " + final_step + " "), std::string::npos) << w.r.out;
    // Stopped before its output is read, because some reports, such as those of leaked memory, are
    // written only when the process ends.
    w.srv.stop();
    // Reports of AddressSanitizer and LeakSanitizer carry the tool's name, so this one word finds
    // both. In a server built without them the check simply passes.
    EXPECT_EQ(w.srv.proc.out().find("Sanitizer"), std::string::npos) << w.srv.proc.out();
}

// For work on a single step, walk_to also takes its name, but the steps before it are still
// walked: they build on each other, as bob's browser is opened in his first step and the later
// ones use it.
TEST(BrowserWalk, NewcomerDoesEverythingByClicking) { walk_to("all"); }

} // namespace
