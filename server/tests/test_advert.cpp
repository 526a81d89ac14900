// Advert banners: reading ads.txt and usage.txt, the weighted choice, and,
// through a real kestrumsvr, the served images, the counted click links and
// counts that survive a restart.
#include "advert.h"

#include "cgilib.h"
#include "cmd.h"
#include "ini.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "page_fixture.h"
#include "testsupport.h"

namespace {

using pagetest::contains;

class Adverts : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        mkdir(dir.file("ads").c_str(), 0755);
    }
    void TearDown() override {
        ad_free();
        PageTest::TearDown();
    }
    void load(const std::string& ads, const std::string& usage = "") {
        ktest::write_file(dir.file("ads/ads.txt"), ads);
        if (!usage.empty()) ktest::write_file(dir.file("ads/usage.txt"), usage);
        ad_free();
        ad_init();
    }
    // How often each id is chosen in n seeded draws.
    std::map<int, int> draws(int client, int n) {
        srand(12345);
        std::map<int, int> seen;
        for (int i = 0; i < n; i++) seen[ad_choose_random(client) ? ad_id() : -1]++;
        return seen;
    }
};

TEST_F(Adverts, BrowsersGetAdvertsByWeight) {
    load("1 a.gif 468 60 1 https://a.example/ A\n"
         "2 b.htm 468 60 1 https://b.example/ B\n"
         "3 http://c.example/c.gif 468 60 2 https://c.example/ C\n");
    std::map<int, int> seen = draws(0, 8000);
    EXPECT_NEAR(seen[1], 2000, 200);
    EXPECT_NEAR(seen[2], 2000, 200);
    EXPECT_NEAR(seen[3], 4000, 250);
    EXPECT_EQ(seen[-1], 0);
}

TEST_F(Adverts, DesktopClientGetsOnlyImageFilesOfItsOwn) {
    load("1 b.htm 468 60 3 https://b.example/ B\n2 a.gif 468 60 1 https://a.example/ A\n");
    EXPECT_EQ(draws(1, 200)[2], 200);
    pagetest::copy_template_sets(dir);
    client(true);
    cmd_new_ad(c.get());
    EXPECT_TRUE(contains(body(), "image_name /ads/a.gif\nimage_ref ")) << body();
    // The height comes last: the client starts its fetch at that item.
    EXPECT_TRUE(contains(body(), "image_id 2\nimage_height 60\n")) << body();
    reset();
    std::map<int, int> web = draws(0, 400);
    EXPECT_GT(web[1], 0);
    EXPECT_GT(web[2], 0);
    load("1 b.htm 468 60 3 https://b.example/ B\n2 http://x.example/a.gif 468 60 1 https://a.example/ A\n");
    EXPECT_EQ(draws(1, 50)[-1], 50);
    cmd_free();
    client(true);
    cmd_new_ad(c.get());
    EXPECT_FALSE(contains(body(), "image_name")) << body();
}

TEST_F(Adverts, LinesOfTheListAreReadByTheirFields) {
    load("# 9 c.gif 1 1 1 https://c.example/ comment\n"
         "4 six.gif 1 1 1 https://six.example/\n"
         "5 m.gif 10 20 1 https://m.example/ A sale  with blanks\r\n");
    EXPECT_EQ(ad_find_id(9), -1);
    EXPECT_EQ(ad_find_id(4), -1);
    ASSERT_EQ(ad_set_id(5), 0);
    EXPECT_STREQ(ad_message(), "A sale  with blanks");
    EXPECT_STREQ(ad_image(), "/ads/m.gif");
    EXPECT_STREQ(ad_url(), "https://m.example/");
    EXPECT_EQ(ad_width(), 10);
    EXPECT_EQ(ad_height(), 20);
    ad_set_ind(-1);
    EXPECT_EQ(ad_id(), -1);
}

TEST_F(Adverts, CountsAreWrittenAndReadBackWithoutTheTotalLine) {
    load("0 zero.gif 1 1 1 https://z.example/ Z\n1 one.gif 1 1 1 https://o.example/ O\n");
    ad_do_show(1);
    ad_do_show(1);
    EXPECT_STREQ(ad_do_click(1), "https://o.example/");
    EXPECT_EQ(ad_do_click(7), nullptr);
    std::string usage = ktest::read_file(dir.file("ads/usage.txt"));
    EXPECT_TRUE(contains(usage, "#ID   Advert Name               ShowCount  ClickCount Percent\n")) << usage;
    EXPECT_TRUE(contains(usage, "0     zero.gif                  0          0          100.0000%\n")) << usage;
    EXPECT_TRUE(contains(usage, "1     one.gif                   2          1          50.0000%\n")) << usage;
    EXPECT_TRUE(contains(usage, "      Total                     2          1          50.0000%\n")) << usage;
    ad_reload();
    ad_do_show(1);
    usage = ktest::read_file(dir.file("ads/usage.txt"));
    EXPECT_TRUE(contains(usage, "0     zero.gif                  0          0 ")) << usage;
    EXPECT_TRUE(contains(usage, "1     one.gif                   3          1 ")) << usage;
}

TEST_F(Adverts, PageAdvertIsShownInPlaceAndCounted) {
    pagetest::copy_template_sets(dir);
    ktest::write_file(dir.file("ads/p.htm"), "<b>special offer</b>\n");
    load("3 p.htm 468 60 1 https://p.example/ P\n");
    cmd_show_ad();
    EXPECT_TRUE(contains(body(), "<b>special offer</b>")) << body();
    EXPECT_TRUE(contains(ktest::read_file(dir.file("ads/usage.txt")), "3     p.htm                     1 "));
}

TEST_F(Adverts, ShowAdsOffLoadsNothing) {
    ini_set_by_name("show_ads", "false");
    ini_apply();
    load("1 a.gif 468 60 1 https://a.example/ A\n");
    EXPECT_FALSE(ad_using());
    EXPECT_EQ(ad_choose_random(0), 0);
}

// ---- Through a real kestrumsvr ----

std::string fetch(const ktest::ServerRun& s, const std::string& path) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-i", "--max-time", "10", s.url(path)}).out;
}

std::string usage_of(const ktest::ServerRun& s) { return ktest::read_file(s.dir.file("ads/usage.txt")); }

TEST(AdvertServer, ServesNamedFilesAndCountsClicksOnTheAdvertsOwnLink) {
    ktest::ServerRun s;
    std::filesystem::create_directories(s.dir.file("ads/pictures"));
    std::filesystem::copy_file(pagetest::repo_root() + "/ads/pictures/ad1.gif", s.dir.file("ads/pictures/ad1.gif"));
    ktest::write_file(s.dir.file("ads/ads.txt"), "1 pictures/ad1.gif 468 60 1 https://example.org/ Sale\n");
    ASSERT_TRUE(s.start());

    std::string image = fetch(s, "/ads/pictures/ad1.gif");
    std::string gif = ktest::read_file(s.dir.file("ads/pictures/ad1.gif"));
    EXPECT_TRUE(contains(image, "200")) << image.substr(0, 200);
    EXPECT_EQ(image.substr(image.size() - gif.size()), gif);
    std::string refused = fetch(s, "/ads/x.gif");
    EXPECT_TRUE(contains(refused, "Invalid advert file (x.gif)")) << refused;

    std::string click = fetch(s, "/?cmd_show_ad_href=https://evil.example/&id=1");
    EXPECT_TRUE(contains(click, "url=https://example.org/")) << click;
    EXPECT_FALSE(contains(click, "evil.example")) << click;
    std::string unknown = fetch(s, "/?cmd_show_ad_href=https://evil.example/&id=5");
    EXPECT_TRUE(contains(unknown, "Invalid advertisement link (5)")) << unknown;
    EXPECT_FALSE(contains(unknown, "evil.example")) << unknown;

    const std::string counted = "1     pictures/ad1.gif          1          1          100.0000%";
    EXPECT_TRUE(contains(usage_of(s), counted)) << usage_of(s);
    s.stop();
    unlink(s.dir.file("work/kestrum.pid").c_str());
    ASSERT_TRUE(s.start());
    EXPECT_TRUE(contains(usage_of(s), counted)) << usage_of(s);
    std::string ref = fetch(s, "/?ad_ref=1");
    EXPECT_TRUE(contains(ref, "url=https://example.org/")) << ref;
    EXPECT_TRUE(contains(usage_of(s), "1     pictures/ad1.gif          1          2          200.0000%")) << usage_of(s);
}

} // namespace
