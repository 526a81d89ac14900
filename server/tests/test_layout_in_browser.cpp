// The main window in Chromium at 1280x800 and 400x800: the menu, the page
// and the poll frame fill the window as laid out (a menu column beside the
// page when wide, the menu above it when narrow, the poll frame never seen),
// and the menu frame holds its links. Screenshots go to
// build/browser-shots/main_window_layout.
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "browser_driver.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// argv[3]: the screenshot folder. Per size: the window's inner size, each
// frame's box (x y width height, or "hidden"), the links the menu frame has.
const char* const layout_py = R"(
shots = sys.argv[3]
boxes = """
var out = {w: window.innerWidth, h: window.innerHeight};
['menu', 'main_frame2', 'poll'].forEach(function (id) {
  var e = document.getElementById(id), r = e.getBoundingClientRect();
  out[id] = getComputedStyle(e).display == 'none' ? 'hidden' :
      [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)].join(' ');
});
return out;
"""
try:
    login("alice", "alicepw")
    for w, h in [(1280, 800), (400, 800)]:
        d.set_window_size(w, h)
        inner = d.execute_script("return [window.innerWidth, window.innerHeight]")
        d.set_window_size(w + w - inner[0], h + h - inner[1])
        b = d.execute_script(boxes)
        tag = "%dx%d" % (w, h)
        print("window_" + tag, b["w"], b["h"])
        for f in ["menu", "main_frame2", "poll"]:
            print(f + "_" + tag, b[f])
        path = shots + "/main_" + tag + ".png"
        d.save_screenshot(path)
        print("shot_" + tag, path)
    d.switch_to.frame("menu")
    links = [e.get_attribute("id") for e in d.find_elements(By.CSS_SELECTOR, "#menu_links a")]
    print("menu_links", " ".join(links))
    print("menu_sheet", d.execute_script("return document.styleSheets.length"))
    d.switch_to.default_content()
finally:
    d.quit()
)";

using browser::finding;

// "x y w h" into its four numbers.
std::vector<int> box(const std::string& text) {
    std::vector<int> v;
    std::istringstream in(text);
    for (int n; in >> n;) v.push_back(n);
    return v;
}

TEST(LayoutInBrowser, MainWindowFramesFillTheWindowWideAndNarrow) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"alice"}, "pw"));
    ktest::RunResult r =
        browser::run(layout_py, srv.url(""), {browser::shots_dir("main_window_layout", "browser-shots")});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* s : {"1280x800", "400x800"}) std::cout << "screenshot " << finding(r.out, std::string("shot_") + s) << "\n";

    for (const std::string tag : {"1280x800", "400x800"}) {
        SCOPED_TRACE(tag);
        const std::vector<int> win = box(finding(r.out, "window_" + tag));
        const std::vector<int> menu = box(finding(r.out, "menu_" + tag)), main = box(finding(r.out, "main_frame2_" + tag));
        ASSERT_EQ(win.size(), 2u) << r.out;
        ASSERT_EQ(menu.size(), 4u) << r.out;
        ASSERT_EQ(main.size(), 4u) << r.out;
        EXPECT_EQ(finding(r.out, "poll_" + tag), "hidden");
        if (tag == "1280x800") {
            // A menu column of the window's height, the page the rest of the width.
            EXPECT_EQ(menu[0], 0);
            EXPECT_GT(menu[2], 150);
            EXPECT_LT(menu[2], 290);
            EXPECT_EQ(menu[3], win[1]);
            EXPECT_NEAR(main[0], menu[2], 1); // boxes are rounded to whole pixels
            EXPECT_NEAR(main[0] + main[2], win[0], 1);
            EXPECT_EQ(main[3], win[1]);
        } else {
            // The menu across the top, the page below it to the bottom.
            EXPECT_EQ(menu[2], win[0]);
            EXPECT_EQ(main[2], win[0]);
            EXPECT_NEAR(main[1], menu[1] + menu[3], 1);
            EXPECT_NEAR(main[1] + main[3], win[1], 1);
            EXPECT_GT(main[3], win[1] / 2);
        }
    }
    const std::string links = finding(r.out, "menu_links");
    for (const char* id : {"messages", "send", "friends", "search_users", "ugroups", "groups", "ft_search", "prefs",
                           "setup", "todo", "logout"})
        EXPECT_NE((" " + links + " ").find(std::string(" ") + id + " "), std::string::npos) << id << ": " << links;
    EXPECT_EQ(finding(r.out, "menu_sheet"), "1");
}

} // namespace
