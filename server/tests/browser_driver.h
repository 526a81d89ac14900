// Headless Chromium driven through its WebDriver from a python3-selenium
// script: the script's opening (imports, options, the driver d, a login on
// the root page), the run with its own profile folder, and the "name value"
// lines the script prints as findings. A browser that does not start fails
// the script, naming the packages.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chromium.h"
#include "testsupport.h"

namespace browser {

constexpr const char* python_bin = "/usr/bin/python3";

// The beginning of every script, after ktest::chromium::python_setup():
// argv[1] the server's base address, argv[2] the profile folder (another
// browser is start_chrome(folder), on a folder beside it, its options
// chrome_options(folder)); login(user, password) logs in on the root page and
// gives the session token; count_now(by, value) counts the matches on the
// loaded page without the implicit wait; replaced(element, seconds) waits
// until the page holding the element has been replaced.
constexpr const char* script_head = R"(
import sys, urllib.parse
try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
except ImportError:
    print("python3-selenium is missing: scripts/setup installs the package python3-selenium"); sys.exit(1)
base, profile = sys.argv[1], sys.argv[2]
o = chrome_options(profile)
try:
    d = start_chrome(profile, o)
except Exception as e:
    print("chromium does not start (scripts/setup installs the packages chromium and chromium-driver): %s"
          % str(e).splitlines()[0]); sys.exit(1)
d.set_page_load_timeout(30)
d.implicitly_wait(5)
def login(user, password):
    d.get(base + "/")
    d.find_element(By.NAME, "user").send_keys(user)
    d.find_element(By.NAME, "pass").send_keys(password)
    d.find_element(By.NAME, "r_login").click()
    # Waited for here, whatever implicit wait a test has set (some set none):
    # the page after the login can come some time after the click.
    from selenium.webdriver.support.ui import WebDriverWait
    poll = WebDriverWait(d, 30).until(lambda _: d.find_elements(By.ID, "poll"))[0]
    return urllib.parse.parse_qs(urllib.parse.urlparse(poll.get_attribute("src")).query)["tok"][0]
def count_now(by, value):
    # How many elements of the page match, the page loaded already (as once
    # get() or replaced() returns): looked at once, where an implicit wait
    # held each count of none for its whole length.
    kept = d.timeouts.implicit_wait
    d.implicitly_wait(0)
    try:
        return len(d.find_elements(by, value))
    finally:
        d.implicitly_wait(kept)
def replaced(element, seconds=30):
    # Waits until a new page has replaced the one the element is in. While the
    # old document goes, Chromium may answer a look at the element with an
    # inspector error instead of a stale reference: that is gone too.
    from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
    from selenium.webdriver.support.ui import WebDriverWait
    def gone(_):
        try:
            element.is_enabled()
            return False
        except StaleElementReferenceException:
            return True
        except WebDriverException as e:
            if "does not belong to the document" in str(e) or "No node with given id" in str(e):
                return True
            raise
    WebDriverWait(d, seconds).until(gone)
)";

// Clicking through the framed pages, to follow script_head: each_doc(b, fn)
// visits every document of every window (or, with here, of the window the
// driver is in), frames depth first, and leaves the driver in the first one
// for which fn is true; find, click, link, button, see and type_into wait (at
// most the seconds given) for what they name in any of those documents;
// Stop is what they raise when it does not come; body_text(b) is the visible
// text of the document the driver is in; log_in(b, user, password) logs in
// on the root page in a single window.
constexpr const char* frames_py = R"(
import time
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.support.ui import Select
class Stop(Exception):
    pass
def each_doc(b, fn, here=False):
    # Each look answers at once, whatever implicit wait the script set: the
    # callers' until() does the waiting, and an implicit wait held every
    # document without what was looked for for its whole length.
    kept = b.timeouts.implicit_wait
    if kept:
        b.implicitly_wait(0)
    try:
        for h in [b.current_window_handle] if here else b.window_handles:
            b.switch_to.window(h)
            b.switch_to.default_content()
            if in_frames(b, fn):
                return True
        return False
    finally:
        if kept:
            b.implicitly_wait(kept)
def in_frames(b, fn):
    try:
        if fn(b):
            return True
        n = len(b.find_elements(By.CSS_SELECTOR, "iframe, frame"))
    except WebDriverException:
        return False
    for i in range(n):
        try:
            b.switch_to.frame(b.find_elements(By.CSS_SELECTOR, "iframe, frame")[i])
        except (WebDriverException, IndexError):
            continue
        if in_frames(b, fn):
            return True
        b.switch_to.parent_frame()
    return False
def until(what, fn, seconds=10):
    end = time.time() + seconds
    while True:
        got = fn()
        if got:
            return got
        if time.time() > end:
            raise Stop("waited %d s for %s" % (seconds, what))
        time.sleep(0.2)
def find(b, by, value, seconds=10, here=False):
    found = []
    def look(b):
        for e in b.find_elements(by, value):
            try:
                if e.is_displayed():
                    found.append(e)
                    return True
            except WebDriverException:
                pass
        return False
    return until("%s %r" % (by, value), lambda: each_doc(b, look, here) and found[0], seconds)
def click(b, by, value, seconds=10, here=False):
    find(b, by, value, seconds, here).click()
def link(b, words, seconds=10):
    click(b, By.PARTIAL_LINK_TEXT, words, seconds)
def q(s):
    return "'" + s + "'" if "'" not in s else '"' + s + '"'
def button(b, words, seconds=10, here=False):
    click(b, By.XPATH, "//input[@type='submit' and @value=%s] | //button[normalize-space(.)=%s]" % (q(words), q(words)),
          seconds, here)
def body_text(b):
    try:
        return b.find_element(By.TAG_NAME, "body").text
    except WebDriverException:
        return ""
def see(b, words, seconds=10):
    return until("the text %r" % words, lambda: each_doc(b, lambda b: words in body_text(b)), seconds)
def type_into(b, name, words, here=False):
    e = find(b, By.NAME, name, here=here)
    e.clear()
    e.send_keys(words)
def log_in(b, user, password):
    # One window, as a new visit has: windows an earlier session opened go.
    for h in b.window_handles[1:]:
        b.switch_to.window(h)
        b.close()
    b.switch_to.window(b.window_handles[0])
    b.get(base + "/")
    type_into(b, "user", user)
    type_into(b, "pass", password)
    button(b, "Log in")
    find(b, By.PARTIAL_LINK_TEXT, "Log out", 15)
)";

// Downloads, to follow script_head: saved_in(folder, sub) makes the folder
// sub of folder and has Chromium save its downloads there; wait_saved(path)
// waits (at most 30 s) until a download there is complete and gives the
// names there, joined by "|".
constexpr const char* downloads_py = R"(
import os, time
def saved_in(folder, sub):
    path = os.path.join(folder, sub)
    os.mkdir(path)
    d.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": path})
    return path
def wait_saved(path):
    end = time.time() + 30
    while time.time() < end:
        names = os.listdir(path)
        if names and not any(n.endswith(".crdownload") for n in names):
            break
        time.sleep(0.2)
    return "|".join(sorted(os.listdir(path)))
)";

// A folder that outlives the test for its screenshots: build/<folder>/<name>,
// emptied first so that it shows the last run only. A failed test's browser
// logs are kept there too.
inline std::string shots_dir(const std::string& name, const std::string& folder = "test-shots") {
    std::string bin = ktest::bin_path("kestrumsvr");
    std::string build = bin.substr(0, bin.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    std::string dir = build + "/" + folder + "/" + name;
    ktest::remove_tree(dir);
    std::filesystem::create_directories(dir);
    ktest::chromium::keep_logs_beside(dir);
    return dir;
}

// "" when chromium, its driver and python3 are installed; else which is not,
// naming its package.
inline std::string missing() { return ktest::missing_tools({ktest::chromium::bin, "/usr/bin/chromedriver", python_bin}); }

// Runs script_head followed by body against the server at base (by default at
// most two minutes); args follow the profile folder as argv[3] on; wrapper
// is a program line the script runs under (a tracer). The NetLog of every
// browser the script started must show the loopback alone; the browsers' logs
// are kept if the test fails.
inline ktest::RunResult run(const std::string& body, const std::string& base,
                            const std::vector<std::string>& args = {},
                            std::chrono::seconds limit = std::chrono::seconds(120),
                            const std::vector<std::string>& wrapper = {}) {
    auto dir = std::make_unique<ktest::TempDir>();
    ktest::write_file(dir->file("drive.py"), ktest::chromium::python_setup() + script_head + body);
    ktest::RunOptions o;
    o.timeout = limit;
    o.env["HOME"] = dir->path();
    // What a browser leaves in its temporary folder when a signal ends it
    // (its singleton socket's folder) goes with the run's.
    o.env["TMPDIR"] = dir->path();
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {python_bin, dir->file("drive.py"), base, dir->file("chrome")});
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunResult r = ktest::run_program(argv, o);
    ktest::chromium::expect_loopback_only(dir->path());
    ktest::chromium::keep_logs_until_test_ends(std::move(dir));
    return r;
}

// The value of the line "name value" of the script's output.
inline std::string finding(const std::string& out, const std::string& name) {
    size_t at = out.find(name + " ");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return "(none)";
    size_t end = out.find('\n', at);
    return out.substr(at + name.size() + 1, end - at - name.size() - 1);
}

} // namespace browser
