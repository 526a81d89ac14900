// The linked text view on a real X server with openbox: the address
// underlined in the link colour and the quoted line in the quote colour on
// the screen, a click on the address confirmed and opened, a click on a path
// opening nothing, and the path's menu with the copy item alone. The shots
// stay in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

QRect rect_of(const std::string& out, const std::string& name) {
    std::istringstream in(out.substr(out.find(name + " rect ") + name.size() + 6));
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    return QRect(x, y, w, h);
}

int count_colour(const QImage& shot, const QRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// The longest horizontal run of the colour in any row of the rectangle.
int longest_run(const QImage& shot, const QRect& r, QRgb colour) {
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
        int run = 0;
        for (int x = r.left(); x <= r.right(); x++) {
            run = (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

}  // namespace

TEST(E2E, TextViewColoursAndFollowsWebLinksOnly) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("textview.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    std::string out = ktest::read_file(shots + "/probe.out");
    EXPECT_EQ(r.status, 0) << r.err << "\nprobe: " << out << ktest::read_file(shots + "/probe.err");
    // One opening of the address, without a question (a web page); nothing for the path.
    EXPECT_NE(out.find("\nopen http://127.0.0.1:9/\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("confirm "), std::string::npos) << out;
    EXPECT_EQ(out.find("open "), out.rfind("open ")) << out;
    EXPECT_EQ(out.find("C:\\x"), std::string::npos) << out;
    // The path's menu: copy the link, not open it.
    size_t menu = out.find("menu: ");
    ASSERT_NE(menu, std::string::npos) << out;
    std::string items = out.substr(menu, out.find('\n', menu) - menu);
    EXPECT_NE(items.find("Copy link location"), std::string::npos) << items;
    EXPECT_EQ(items.find("Open link"), std::string::npos) << items;
    EXPECT_NE(items.find("Select all"), std::string::npos) << items;
    // On the screen: the address in the link colour with an underline as
    // wide as most of it, the quoted word in the quote colour.
    QImage shot(QString::fromStdString(shots + "/textview.png"));
    ASSERT_FALSE(shot.isNull());
    QRect address = rect_of(out, "address"), quote = rect_of(out, "quote");
    ASSERT_GT(address.width(), 50) << out;
    const QRgb link = qRgb(0, 0, 255), quoted = qRgb(0, 128, 0);
    EXPECT_GT(longest_run(shot, address.adjusted(0, 0, 0, 2), link), address.width() * 8 / 10);
    EXPECT_GT(count_colour(shot, quote, quoted), 10);
    EXPECT_EQ(count_colour(shot, quote, link), 0);
    EXPECT_EQ(count_colour(shot, address, quoted), 0);
}
