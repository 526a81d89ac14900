// The advert banner on a real server: the first login downloads the GIF of
// ads/ads.txt into the image cache and shows it at the top of the main
// window; the second takes it from the cache and reports the show, which
// the server counts in ads/usage.txt. Shots in build/e2e-shots/<test>/.
#include "../core/gif_writer.h"
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A 468 x 60 GIF of red, green and blue stripes.
std::string banner_gif() {
    cltest::GifWriter g(468, 60);
    std::vector<int> pixels;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 468; x++) pixels.push_back(1 + (x / 52) % 3);
    g.image(0, 0, 468, 60, pixels);
    return g.end();
}

// The show count of the advert id in usage.txt; -1 when it has no line.
int show_count(const std::string& usage, int id) {
    std::istringstream in(usage);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int got = -1, shows = -1;
        std::string name;
        if (f >> got >> name >> shows && got == id) return shows;
    }
    return -1;
}

}  // namespace

TEST(E2E, AdvertAndUserGroupsBanner) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ktest::ServerRun& server = ann.server;
    const std::string gif = banner_gif();
    // The adverts are read when the server starts.
    server.stop();
    // The adverts folder came with the shipped files; the test's advert replaces theirs.
    ASSERT_TRUE(ktest::file_exists(server.dir.file("ads/ads.txt")));
    ASSERT_TRUE(ktest::write_file(server.dir.file("ads/ads.txt"), "1 banner.gif 468 60 1 https://example.org/ Test banner\n"));
    ASSERT_TRUE(ktest::write_file(server.dir.file("ads/banner.gif"), gif));
    // No brand picture: the login window then caches nothing, and the banner
    // is the cache's first file.
    auto restart = [&] {
        server.fixed_port = server.port;
        ASSERT_TRUE(server.start("languages English\nbrand_image\n")) << server.proc.out();
        ASSERT_EQ(server.port, server.fixed_port) << "the server could not take its port again";
    };
    restart();
    const std::string shots = e2e::shots_folder();
    const std::string cdata = ann.data.file("Kestrum");

    auto first = e2e::run_script("advert_banner.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), "1"});
    std::cout << first.out;
    ASSERT_EQ(first.status, 0) << first.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(first.out.find("screenshot: " + shots + "/banner.png"), std::string::npos);
    EXPECT_NE(first.out.find("no cache_lock"), std::string::npos);
    EXPECT_NE(first.out.find("cached files: file0 \n"), std::string::npos) << "the banner alone, as file0";
    // The cache holds the banner alone, as its first file.
    const std::string list = ktest::read_file(cdata + "/cache/list.txt");
    EXPECT_TRUE(std::regex_match(list, std::regex("127\\.0\\.0\\.1:" + ann.port() +
                                                  "/ads/banner\\.gif file0 [0-9-]+ image/gif\n", std::regex::icase)))
        << list;
    const std::string cached = ktest::read_file(cdata + "/cache/file0");
    EXPECT_TRUE(cached == gif) << "file0 holds " << cached.size() << " bytes, the GIF " << gif.size();
    server.stop();
    const int shows = show_count(ktest::read_file(server.dir.file("ads/usage.txt")), 1);
    EXPECT_GE(shows, 1);

    restart();
    auto second = e2e::run_script("advert_banner.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), "2"});
    std::cout << second.out;
    ASSERT_EQ(second.status, 0) << second.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(second.out.find("no cache_lock"), std::string::npos);
    server.stop();
    EXPECT_EQ(show_count(ktest::read_file(server.dir.file("ads/usage.txt")), 1), shows + 1);
    // A new advert comes in a successful reply, its height last.
    const std::string new_ad = ktest::read_file(shots + "/new_ad.txt");
    EXPECT_TRUE(std::regex_search(new_ad, std::regex("(^|\n)result success\r?\n(.*\n)*image_name /ads/banner\\.gif\n"
                                                     "(.*\n)*image_id 1\nimage_height 60\n")))
        << new_ad;
    const std::string log = ktest::read_file(cdata + "/dlog.txt");
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_EQ(log.find("temp_web_page"), std::string::npos);
}
