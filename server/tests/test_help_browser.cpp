// The help search as a person uses it: from the contents page, a search typed and sent.
#include "browser_driver.h"
#include "testsupport.h"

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
    fs::copy(fs::path(ktest::source_dir()) / "help", s.dir.file("help"), fs::copy_options::recursive);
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
print("scripts %d" % len(d.find_elements(By.CSS_SELECTOR, "#searched script")))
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
