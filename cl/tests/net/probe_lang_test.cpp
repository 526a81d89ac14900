// mivra-probe's language commands against a real server's get_language.
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

ktest::RunResult run(const std::vector<std::string>& args, const std::string& data) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = data;
    opt.timeout = std::chrono::seconds(40);
    return ktest::run_program(argv, opt);
}

}  // namespace

TEST(ProbeLang, ALanguageFromTheServerIsCachedAndAnnounced) {
    ktest::ServerRun server;
    namespace fs = std::filesystem;
    fs::copy(fs::path(ktest::source_dir()) / "lang", fs::path(server.dir.path()) / "lang", fs::copy_options::recursive);
    const std::string txt = server.dir.file("lang/Deutsch(German).txt");
    ASSERT_TRUE(ktest::write_file(txt, ktest::read_file(txt) + "C:Login\n:Anmelden\n"));
    ASSERT_TRUE(server.start());
    ktest::TempDir dir;
    const std::string data = dir.file("data"), port = std::to_string(server.port), key = "127.0.0.1," + port;

    auto got = run({"getlang", "127.0.0.1", port, "Deutsch(German)", "Login", "Not translated"}, data);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "Deutsch(German) 1\nAnmelden\nNot translated\n");
    const std::string cache = ktest::read_file(data + "/Kestrum/lang/" + key + "/Deutsch(German).dat");
    EXPECT_EQ(cache.rfind("xlt_name Deutsch(German)\r\nxlt_version 1\r\n", 0), 0u) << cache.substr(0, 100);
    EXPECT_NE(cache.find("\r\nxlt Login:Anmelden\r\n"), std::string::npos);
    // Asked again with the cached version: nothing new comes, the cache serves.
    auto again = run({"getlang", "127.0.0.1", port, "Deutsch(German)", "Login"}, data);
    EXPECT_EQ(again.out, "Deutsch(German) 1\nAnmelden\n") << again.err;
    EXPECT_EQ(ktest::read_file(data + "/Kestrum/lang/" + key + "/Deutsch(German).dat"), cache);
    auto none = run({"getlang", "127.0.0.1", port, "Klingon"}, data);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out.rfind("failed No such language (Klingon)", 0), 0u) << none.out;

    server.stop();
    auto cached = run({"lang", key, "Deutsch(German)", "Login"}, data);
    EXPECT_EQ(cached.status, 0) << cached.err;
    EXPECT_EQ(cached.out, "Anmelden\n");
    auto args = run({"langargs", key}, data);
    EXPECT_EQ(args.out, "&lang_Deutsch%28German%29=1\n");
    EXPECT_EQ(run({"getlang", "127.0.0.1", port, "Deutsch(German)"}, data).status, 1);
}
