// Every page a new user and the administrator can reach by links from their
// start pages on a site with a discussion group, a chat room and a waiting
// message, in headless Chromium: each link of each document (frames
// included) is followed once, and each page is checked for answers of 400 or
// more (the administration path's Basic login, 401, aside), failure and
// error texts, unread templates, script errors in Chromium's console and the
// raw names of user fields and flags. Links that end the session are not
// followed; downloads are asked for and not shown. The first forty pages are
// kept as screenshots in build/browser-shots/crawl_<user>, with the list of
// the pages visited (visited.txt).
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>

#include "browser_driver.h"
#include "server_cli.h"
#include "server_store.h"
#include "testsupport.h"
#include "uinfo.h"
#include "user_fixture.h"

namespace {

// argv[3] the screenshot folder, argv[4] user, argv[5] password, argv[6] the
// file of field names (one a line) that must not show, argv[7] the most pages.
const char* const crawl_py = R"py(
import json, re, time, urllib.request, urllib.error
from urllib.parse import urlsplit, urlunsplit, parse_qsl
from selenium.common.exceptions import WebDriverException, UnexpectedAlertPresentException
shots, user, password, names_file, most = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7])
d.quit()
o = chrome_options(profile + "-crawl")
o.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
d = start_chrome(profile + "-crawl", o)
d.set_page_load_timeout(30)
d.implicitly_wait(0)
d.set_window_size(1280, 900)

field_names = [n for n in open(names_file).read().split() if "_" in n]
raw = re.compile(r"\b(f_[a-z0-9_]+|%s)\b" % "|".join(re.escape(n) for n in field_names))
own = urlsplit(base)

PAGE_JS = """
var out = {url: location.href, title: document.title, links: [], failures: [], h1: ''};
document.querySelectorAll('a[href], area[href]').forEach(function (e) { out.links.push(e.href); });
document.querySelectorAll('frame[src], iframe[src]').forEach(function (e) { out.links.push(e.src); });
document.querySelectorAll('#error').forEach(function (e) {
  if (e.innerText && e.innerText.trim()) out.failures.push(e.innerText.trim());
});
if (document.body && document.body.classList.contains('failure')) out.failures.push(document.body.innerText.trim());
var h = document.querySelector('h1');
if (h) out.h1 = h.innerText.trim();
var c = document.documentElement.cloneNode(true);
c.querySelectorAll('script, style').forEach(function (s) { s.remove(); });
out.html = c.outerHTML;
out.text = document.body ? document.body.innerText : '';
out.complete = document.readyState == 'complete';
return out;
"""

findings = []
def report(kind, where, what):
    line = "%s %s %s" % (kind, where, what)
    if line not in findings:
        findings.append(line)
        print("finding", line, flush=True)

def mark(url):
    # The same page whatever its fragment; a session token's last part is the time the page was made.
    s = urlsplit(url)
    q = [(k, "_".join(v.split("_")[:3]) if k == "tok" else v) for k, v in parse_qsl(s.query, keep_blank_values=True)]
    return (s.path, tuple(sorted(q)))

def ours(url):
    s = urlsplit(url)
    return s.scheme in ("http", "https") and s.netloc == own.netloc

def ends_session(url):
    return "logout" in url.lower()

def fetch_only(url):
    # Downloads, and the administration path whose Basic login a browser would ask for.
    p = urlsplit(url).path
    return p.startswith("/admin") or p.startswith("/files/") or "attachment" in url or "cmd_read_file" in url

def status_of(url):
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers={"Cookie": cookies()}), timeout=20) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code

def cookies():
    try:
        return "; ".join("%s=%s" % (c["name"], c["value"]) for c in d.get_cookies())
    except WebDriverException:
        return ""

def allowed(status, url):
    return status == 401 and urlsplit(url).path.startswith("/admin")

def drain(page, report=report):
    # Answers of 400 and more, and the console's errors, since the last look.
    try:
        perf = d.get_log("performance")
        console = d.get_log("browser")
    except WebDriverException:
        return
    for e in perf:
        try:
            m = json.loads(e["message"])["message"]
        except (ValueError, KeyError):
            continue
        if m.get("method") != "Network.responseReceived":
            continue
        r = m["params"]["response"]
        if r.get("status", 0) >= 400 and not allowed(r["status"], r["url"]):
            report("http", page, "%d %s" % (r["status"], r["url"]))
    for e in console:
        if e.get("level") == "SEVERE":
            report("console", page, e.get("message", ""))

def settle():
    end = time.time() + 15
    while time.time() < end:
        states = []
        each_doc(d, lambda b: states.append(b.execute_script("return document.readyState")) and False)
        if all(s == "complete" for s in states):
            return
        time.sleep(0.2)

def close_others(keep):
    for h in d.window_handles:
        if h != keep:
            d.switch_to.window(h)
            d.close()
    d.switch_to.window(keep)

def look_at(url, main, load=True):
    try:
        if load:
            d.get(url)
        settle()
    except UnexpectedAlertPresentException:
        pass
    except WebDriverException as e:
        report("load", url, str(e).splitlines()[0])
        return []
    try:
        d.switch_to.alert.accept()
        report("alert", url, "the page asked a question of its own")
    except WebDriverException:
        pass
    time.sleep(0.3)
    docs = []
    each_doc(d, lambda b: docs.append(b.execute_script(PAGE_JS)) and False)
    close_others(main)
    drain(url)
    links = []
    for doc in docs:
        where = doc["url"]
        for f in doc["failures"]:
            report("error_text", where, f)
        if doc["h1"] in ("Error", "Failed"):
            report("error_text", where, doc["h1"] + ": " + doc["text"][:200].replace("\n", " "))
        for bad in ["Unable to read", "Invalid Request"]:
            if bad in doc["html"]:
                at = doc["html"].find(bad)
                report("unread" if bad.startswith("Unable") else "error_text", where,
                       doc["html"][max(0, at - 60):at + 60].replace("\n", " "))
        # The user-field definitions page names each field by its key: that is its subject.
        if "cmd_admin_user_fields" not in where and "cmd_admin_save_user_fields" not in where:
            names = sorted(set(raw.findall(doc["text"])))
            if names:
                report("raw", where, " ".join(names))
        links += doc["links"]
    return links

# The crawl's own probe: a missing file and a script error are what it catches.
probed = []
d.get(base + "/img/no_such_picture_of_the_crawl.gif")
d.execute_script("console.error('the crawl probes the console')")
drain("probe", lambda kind, where, what: probed.append(kind + " " + what))
print("probe_http", "yes" if any(p.startswith("http 404") for p in probed) else "no")
print("probe_console", "yes" if any(p.startswith("console") and "probes the console" in p for p in probed) else "no")
log_in(d, user, password)
settle()
main = d.current_window_handle
start = d.current_url
seen = {mark(start)}
queue = [start]
pages = fetched = 0
d.save_screenshot("%s/start.png" % shots)
print("shot %s/start.png" % shots)
visits = open("%s/visited.txt" % shots, "w")
# The start page is the answer to the login form: it is looked at as it came, not asked for again.
while queue and pages < most:
    url = queue.pop(0)
    pages += 1
    visits.write(url + "\n")
    visits.flush()
    for link in look_at(url, main, pages > 1):
        link = urlunsplit(urlsplit(link)._replace(fragment=""))
        if not ours(link) or ends_session(link) or mark(link) in seen:
            continue
        seen.add(mark(link))
        if fetch_only(link):
            fetched += 1
            st = status_of(link)
            if st >= 400 and not allowed(st, link):
                report("http", url, "%d %s" % (st, link))
            continue
        queue.append(link)
    if pages <= 40:
        path = "%s/%03d.png" % (shots, pages)
        d.switch_to.window(main)
        d.switch_to.default_content()
        d.save_screenshot(path)
        print("shot", path, url)
for url in queue:
    visits.write("left " + url + "\n")
visits.close()
print("pages", pages)
print("fetched", fetched)
print("left", len(queue))
print("findings", len(findings))
d.quit()
)py";

// What one crawl needs while its checks run: the server it is pointed at, and the exit status and
// printed lines of the browser script. A new one is made for each crawl, so the ids 1 and 2 used
// in the seeds below count from a server of its own.
struct Crawl {
    ktest::ServerRun srv;
    ktest::RunResult r;
};

// Runs one whole crawl: server and accounts, the seeds, the file of field names, the Python
// script, then the checks on the lines it printed. It returns nothing because the ASSERT and skip
// macros leave the function with a plain return. The administrator flag changes no right of the
// account; it picks the least number of pages expected at the end.
void crawl_as(const char* user, bool administrator) {
    // Asked before the server is started. A browser tool that is not there fails the test with its
    // name, while a script that ends with status 77 further down is a skip.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    Crawl c;
    // The first account is the administrator's: the new user comes after it.
    ASSERT_TRUE(start_with_users(c.srv, {"admin", "newbie", "alice"}, "pw", "user_accounts true\n"));
    ktest::RunResult made = servercli::kestrum(c.srv, {"-admin", "admin"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // What a site holds when a newcomer arrives: a rated discussion group with
    // an article, a chat room, and a message waiting for him.
    const struct {
        // The account that sends the form. Its password is the name with "pw" after it, as
        // start_with_users was told: alice logs in with alicepw.
        const char* who;
        // A form body already URL-encoded, without the login fields, which the loop below adds.
        const char* form;
        // A piece of the reply that shows the command was carried out. It differs from command to
        // command, so each seed carries its own.
        const char* answer;
    } seeds[] = {
        {"admin", "cmd=r_newgroup&gid=&title=Orchard&days=30&defaultpost=on&isratings=on", "succeeded"},
        {"admin", "cmd=r_newchat&gid=&title=Tea+Room&defaultpost=on", "succeeded"},
        {"alice", "cmd=r_post&gid=1&item=0&subject=Pruning+plums&message=When+should+we+prune+the+plums%3F",
         "Successfully"},
        {"alice", "cmd=u_send_message&hid=1&uid=2&to_display=Newbie&message=Welcome+to+the+orchard", "result success"},
    };
    // The order of the seeds matters: alice's article goes to gid=1, which has to be the group
    // made by the first seed, and her message goes to uid=2, the second account in the list given
    // to start_with_users, newbie.
    for (const auto& k : seeds) {
        const std::string out = serverstore::client_ask(
            c.srv, std::string(k.form) + "&v1=2.6b&auth_user=" + k.who + "&auth_pass=" + k.who + "pw");
        // A seed that did not take ends the test here. The crawl would otherwise run on a site
        // with fewer links and could pass without having seen the pages in question.
        ASSERT_NE(out.find(k.answer), std::string::npos) << k.form << "\n" << out;
    }
    // The names of every user field and flag: none may show as it stands.
    std::string names;
    // Tables 0 to 3 are read row by row from 0 until user_field_row gives null, one name a line.
    // The script keeps just the names with an underscore, since a field name that is also an
    // ordinary word would be found in the normal text of a page.
    for (int table = 0; table <= 3; table++)
        for (int n = 0; const uinfo_field* f = user_field_row(table, n); n++) names += std::string(f->name) + "\n";
    // The script opens names.txt by its path, so this folder has to last until browser::run has
    // returned.
    ktest::TempDir work;
    ktest::write_file(work.file("names.txt"), names);
    // crawl_py uses d, base, profile, each_doc and log_in without defining them, so it cannot run
    // by itself and follows frames_py. The list becomes argv[3] onwards: for newbie the folder
    // crawl_newbie, then newbie, newbiepw, the names file and 400, the most pages. A change of
    // order here needs the same change in the script's first lines.
    c.r = browser::run(std::string(browser::frames_py) + crawl_py, c.srv.url(""),
                       {browser::shots_dir(std::string("crawl_") + user, "browser-shots"), user,
                        std::string(user) + "pw", work.file("names.txt"), "400"},
                       std::chrono::seconds(570));
    // This has to come before the check for status 0, which would turn a skip into a failure.
    if (c.r.status == 77) GTEST_SKIP() << browser::finding(c.r.out, "skip");
    std::istringstream in(c.r.out);
    // Shown for a passing run too, and ahead of the checks, so that a crawl which timed out still
    // tells what it found. The blank in "finding " keeps out the closing count: "findings 0" has
    // an s in that place.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("shot ", 0) == 0 || l.rfind("finding ", 0) == 0 || l.rfind("pages ", 0) == 0) std::cout << l << "\n";
    // A crawl stopped by the time limit has not printed its closing counts, so the checks below
    // would have nothing to read. Asking for this before the status names the real cause.
    ASSERT_FALSE(c.r.timed_out) << c.r.out << c.r.err;
    ASSERT_EQ(c.r.status, 0) << c.r.out << c.r.err;
    // Before logging in, the script opens a picture that does not exist and expects to see its own
    // 404. Without this, "findings 0" could also mean that the browser's log of answers was not
    // being read. What the probe catches goes to a list apart and does not count as a finding.
    EXPECT_EQ(browser::finding(c.r.out, "probe_http"), "yes") << "the crawl would miss a missing file\n" << c.r.out;
    // The same proof for the console: the script writes an error there itself and must read it
    // back.
    EXPECT_EQ(browser::finding(c.r.out, "probe_console"), "yes") << "the crawl would miss a script error\n" << c.r.out;
    // The same kind, place and text is counted once, so the number is that of different findings,
    // not of how often they were met.
    EXPECT_EQ(browser::finding(c.r.out, "findings"), "0") << c.r.out;
    // Addresses still waiting when the 400th page was done. More than 0 means that part of the
    // site was not looked at, so the absence of findings would say too little.
    EXPECT_EQ(browser::finding(c.r.out, "left"), "0") << "more pages than the crawl visits";
    // Guards against a crawl that ends early without a finding, as when the start page offers
    // hardly any links. Addresses fetched for their status alone are not counted as pages. A
    // missing "pages" line reads as 0 through atoi and fails as well.
    EXPECT_GE(atoi(browser::finding(c.r.out, "pages").c_str()), administrator ? 60 : 25) << c.r.out;
    // The server is stopped before its output is read, because a leak report is written when a
    // process ends and would be missed while it still runs.
    c.srv.stop();
    // Sanitizers put their own name in a report, as in AddressSanitizer, so this one word covers
    // the different kinds. A build without them has nothing to find here.
    EXPECT_FALSE(c.srv.proc.out().find("Sanitizer") != std::string::npos) << c.srv.proc.out();
}

// The view of the second account, which has made nothing itself: what it finds comes from admin's
// group and chat room and from alice's article and message.
TEST(CrawlInBrowser, EveryPageANewUserReaches) { crawl_as("newbie", false); }

// The same site seen by the first account. Links under /admin are not opened in the browser but
// asked for their status alone, and a 401 is accepted there.
TEST(CrawlInBrowser, EveryPageTheAdministratorReaches) { crawl_as("admin", true); }

} // namespace
