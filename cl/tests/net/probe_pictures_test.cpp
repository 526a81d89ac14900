// Pictures of data downloaded from a real server: a GIF of its img/ folder
// through curl into "mivra-probe datatopictures".
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PicturesProbe, GifFromTheServerBecomesFrames) {
    if (const std::string missing = ktest::missing_tools({"convert"}); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun server;
    mkdir(server.dir.file("img").c_str(), 0755);
    std::string gif = server.dir.file("img/anim.gif");
    ASSERT_EQ(std::system(("convert -size 8x8 -delay 0 xc:red -delay 7 xc:green -delay 20 xc:blue " + gif).c_str()), 0);
    ASSERT_TRUE(server.start());
    ktest::TempDir home;
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = home.path();
    opt.env["HOME"] = home.path();
    opt.timeout = std::chrono::seconds(40);
    // The pid file can come a moment before the port answers.
    const std::string fetch = "curl -s -m 10 --retry 20 --retry-delay 1 --retry-connrefused " + server.url("/img/anim.gif") +
                              " | \"$0\" datatopictures \"$1\"";
    auto r = ktest::run_program({"/bin/sh", "-c", fetch, ktest::bin_path("mivra-probe"), "image/gif"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames 3\ndelays 50 70 200\n", 0), 0u) << r.out << r.err;
    r = ktest::run_program({"/bin/sh", "-c", fetch, ktest::bin_path("mivra-probe"), "text/plain"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("frames 0\n", 0), 0u) << r.out << r.err;
    // No temporary picture is left in the data folder.
    auto left = ktest::run_program({"/usr/bin/find", home.path(), "-name", "temp_image122*"});
    EXPECT_EQ(left.out, "");
}
