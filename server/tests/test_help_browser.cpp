// The help search as a person uses it: from the contents page, a search typed and sent.
#include "browser_driver.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(HelpBrowser, SearchTextIsShownAsTextAndResultsLinkBack) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun s;
    s.domain = "chat.test";
    namespace fs = std::filesystem;
    fs::create_directories(s.dir.file("tpl"));
    // The pages of the search itself; the shipped topics would be found too.
    fs::create_directories(s.dir.file("help"));
    for (const char* page : {"contents.htm", "search.htm", "notfound.htm", "head.htm", "top.htm"})
        fs::copy_file(fs::path(ktest::source_dir()) / "help" / page, s.dir.file(std::string("help/") + page));
    s.without.push_back("help");
    ktest::write_file(s.dir.file("help/faq.htm"),
                      "<html><head><title>Q&A <b></title></head><body>about &lt;script&gt;x here</body></html>\n");
    ktest::write_file(s.dir.file("tpl/std_define.txt"), "help_highlight_start=<mark>\nhelp_highlight_end=</mark>\n");
    ASSERT_TRUE(s.start("languages English\n"));
    ktest::RunResult r = browser::run(R"(
d.get(base + "/help/")
box = d.find_element(By.ID, "search")
box.send_keys("<script>x")
go = d.find_element(By.ID, "go")
go.click()
replaced(go)
print("searched " + d.find_element(By.ID, "searched").text)
print("scripts %d" % count_now(By.CSS_SELECTOR, "#searched script"))
d.get(base + "/help/")
d.find_element(By.ID, "search").send_keys("SCRIPT")
go = d.find_element(By.ID, "go")
go.click()
replaced(go)
links = d.find_elements(By.CSS_SELECTOR, "#results a")
print("results %d" % len(links))
if links:
    print("title " + links[0].text)
    links[0].click()
    print("page " + d.find_element(By.TAG_NAME, "body").text)
    print("marked " + ",".join(m.text for m in d.find_elements(By.TAG_NAME, "mark")))
d.quit()
)",
                                      s.url(""));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(browser::finding(r.out, "searched"), "<script>x") << r.out;
    EXPECT_EQ(browser::finding(r.out, "scripts"), "0");
    EXPECT_EQ(browser::finding(r.out, "results"), "1") << r.out;
    EXPECT_EQ(browser::finding(r.out, "title"), "Q&A <b>");
    EXPECT_EQ(browser::finding(r.out, "page"), "about <script>x here");
    EXPECT_EQ(browser::finding(r.out, "marked"), "script"); // the page's own case
}

} // namespace

namespace {

// The help and the client download as people reach them: from the login page
// and the menu by clicks, the topics of the contents page, a search for a
// word the pages hold, and the downloads page's link to the package.
TEST(HelpBrowser, ReachedFromTheLoginPageAndTheMenuByClicks) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun s;
    // A client archive, so that the server offers a package.
    std::filesystem::create_directories(s.dir.file("client"));
    ktest::write_file(s.dir.file("client/MivraClient"), "the desktop client");
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", s.dir.file("client/Kestrum26k.zip"),
                                  s.dir.file("client/MivraClient")})
                  .status,
              0);
    ASSERT_TRUE(start_with_users(s, {"ann"}, "pw", "languages English\n"));
    const std::string shots = browser::shots_dir("HelpBrowser.ReachedFromTheLoginPageAndTheMenuByClicks");
    ktest::RunResult r = browser::run(R"(
from selenium.webdriver.support.ui import WebDriverWait
shots = sys.argv[3]
def follow(element):
    # A help link opens the help window: the window it opened is looked at.
    before = set(d.window_handles)
    element.click()
    WebDriverWait(d, 30).until(lambda _: len(set(d.window_handles) - before) == 1)
    d.switch_to.window((set(d.window_handles) - before).pop())
    WebDriverWait(d, 30).until(lambda _: d.find_elements(By.TAG_NAME, "h3"))
def press(element):
    page = d.find_element(By.TAG_NAME, "html")
    element.click()
    replaced(page, 30)
try:
    d.get(base + "/")
    main = d.current_window_handle
    follow(d.find_element(By.ID, "help"))
    print("login_help", d.find_element(By.TAG_NAME, "h3").text)
    print("topics", len(d.find_elements(By.CSS_SELECTOR, "ul a")))
    d.save_screenshot(shots + "/contents.png")
    press(d.find_element(By.LINK_TEXT, "Instant messages"))
    print("topic", d.find_element(By.TAG_NAME, "h3").text)
    d.back()
    d.find_element(By.ID, "search").send_keys("message")
    press(d.find_element(By.ID, "go"))
    results = d.find_elements(By.CSS_SELECTOR, "#results a")
    print("results", len(results))
    d.save_screenshot(shots + "/search.png")
    press(results[0])
    print("marked", len(d.find_elements(By.TAG_NAME, "mark")))
    d.close()
    d.switch_to.window(main)
    follow(d.find_element(By.CSS_SELECTOR, "#winclient_note a"))
    print("downloads", d.find_element(By.TAG_NAME, "h3").text)
    link = d.find_element(By.ID, "winclient_download")
    print("package", link.get_attribute("href"))
    print("address", d.find_element(By.ID, "server_address").text)
    d.save_screenshot(shots + "/downloads.png")
    d.close()
    d.switch_to.window(main)
    login("ann", "annpw")
    d.switch_to.frame("menu")
    follow(d.find_element(By.ID, "help"))
    print("menu_help", d.find_element(By.TAG_NAME, "h3").text)
finally:
    d.quit()
)",
                                      s.url(""), {shots});
    if (r.status == 77) GTEST_SKIP() << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(browser::finding(r.out, "login_help"), "Help Contents") << r.out;
    EXPECT_GE(std::stoi("0" + browser::finding(r.out, "topics")), 25) << r.out;
    EXPECT_EQ(browser::finding(r.out, "topic"), "Instant messages");
    EXPECT_GE(std::stoi("0" + browser::finding(r.out, "results")), 5) << r.out;
    EXPECT_GE(std::stoi("0" + browser::finding(r.out, "marked")), 1) << r.out;
    EXPECT_EQ(browser::finding(r.out, "downloads"), "Desktop client downloads") << r.out;
    EXPECT_EQ(browser::finding(r.out, "package"), s.url("/files/Kestrum26k_English.exe")) << r.out;
    EXPECT_NE(browser::finding(r.out, "address").find("localhost"), std::string::npos) << r.out;
    EXPECT_EQ(browser::finding(r.out, "menu_help"), "Help Contents") << r.out;
}

} // namespace
