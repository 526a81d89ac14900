// A real MivraClient logged in as ann views attachments bob sends over
// curl in the data viewer: a CR LF text file shows as text under its name,
// a two-frame GIF as a picture in a window of at least 350 x 200. Shots in
// build/e2e-shots/<test>/.
#include "../core/gif_writer.h"
#include "e2e.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

TEST(E2E, DataViewer) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    std::filesystem::create_directories(shots);
    cltest::GifWriter gif(120, 80);
    gif.loop(0);
    for (int i = 0; i < 2; i++) {
        gif.control(0, 50);
        gif.solid(0, 0, 120, 80, 1 + i);
    }
    ASSERT_TRUE(ktest::write_file(shots + "/dots.gif", gif.end()));
    auto r = ann.run("data_viewer.sh", shots);
    for (const char* shot : {"readme-menu.png", "viewer-text.png", "dots-menu.png", "viewer-gif.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << "\n" << r.out << r.err;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("Showing data of type ["), std::string::npos);
    // The picture's window: at least the floor, and big enough for the picture.
    const std::string geometry = ktest::read_file(shots + "/gif.geometry");
    auto value = [&](const std::string& key) {
        const size_t at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + key.size() + 1));
    };
    EXPECT_GE(value("WIDTH"), 350) << geometry;
    EXPECT_GE(value("HEIGHT"), 200) << geometry;
}
