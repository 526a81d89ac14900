// MivraClient's set-up and removal runs as programs on folders of their own.
#include "core/files.h"
#include "core/install.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The file an entry's Icon= line names; "" without one.
std::string IconOf(const std::string& entry) {
    const std::string text = ktest::read_file(entry);
    const size_t at = text.find("\nIcon=");
    if (at == std::string::npos) return "";
    const size_t from = at + 6;
    return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

TEST(InstallProgram, SilentSetupInstallsAndTheFirstRunCompletesIt) {
    if (!have("desktop-file-validate")) GTEST_FAIL() << ktest::missing_tools({"desktop-file-validate"});
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    auto r = ktest::run_program({"/bin/sh", ktest::source_dir() + "/cl/tests/core/install_setup.sh", ktest::bin_dir()}, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("install_setup: passed"), std::string::npos) << r.out << r.err;
}

// Silent (-stop, waited for) and normal (handed over) starts alike.
TEST(InstallProgram, AFailedStartOfTheInstalledCopyFailsTheSetup) {
    for (bool stop : {true, false}) {
        ktest::TempDir pkg, target;
        ASSERT_EQ(symlink(ktest::bin_path("MivraClient").c_str(), pkg.file("MivraClient").c_str()), 0);
        // A folder where the program should go: the copy passes over it and nothing can be started.
        ASSERT_EQ(mkdir(target.file("MivraClient").c_str(), 0700), 0);
        ktest::RunOptions o;
        o.cwd = pkg.path();
        std::vector<std::string> argv{"./MivraClient", "-setup", target.path()};
        if (stop) argv.push_back("-stop");
        auto r = ktest::run_program(argv, o);
        EXPECT_EQ(r.status, 1) << stop << r.err;
        EXPECT_NE(r.err.find("the installed copy " + target.path() + "/MivraClient could not be started"),
                  std::string::npos)
            << r.err;
    }
}

TEST(InstallProgram, DeldirOfAnEndedProcessRemovesTheListedFiles) {
    ktest::TempDir d;
    const std::string folder = d.file("Kestrum");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(folder + "/MivraClient", "x"));
    ASSERT_TRUE(ktest::write_file(folder + "/mine.txt", "keep"));
    ASSERT_TRUE(cl::ManifestAdd(folder, {"MivraClient"}));
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-deldir", std::to_string(child), folder + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(ktest::file_exists(folder + "/MivraClient"));
    EXPECT_EQ(ktest::read_file(folder + "/mine.txt"), "keep");
    std::remove((folder + "/mine.txt").c_str());
    ASSERT_TRUE(ktest::write_file(folder + "/MivraClient", "x"));
    ASSERT_TRUE(cl::ManifestAdd(folder, {"MivraClient"}));
    r = ktest::run_program({ktest::bin_path("MivraClient"), "-deldir", std::to_string(child), folder + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(cl::lib_is_dir(folder.c_str()));
    // A folder without a manifest stays, and the run says so.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    r = ktest::run_program({ktest::bin_path("MivraClient"), "-deldir", std::to_string(child), folder + "/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(cl::lib_is_dir(folder.c_str()));
}

TEST(InstallProgram, MenuOptionsAddAndRemoveTheEntries) {
    const std::string data = std::getenv("XDG_DATA_HOME"), home = std::getenv("HOME");
    const std::string menu = data + "/applications/Kestrum.desktop", startup = home + "/.config/autostart/Kestrum.desktop",
                      sendto = data + "/applications/Kestrum-sendto.desktop";
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-install_menus"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : {menu, startup, sendto}) EXPECT_TRUE(ktest::file_exists(f)) << f;
    EXPECT_NE(ktest::read_file(menu).find("Exec=\"" + ktest::bin_path("MivraClient") + "\"\n"), std::string::npos);
    // Both entries show the program's icon: a copy of main.ico in the program folder.
    const std::string icon = IconOf(menu);
    EXPECT_EQ(icon.rfind(ktest::bin_dir() + "/tmp/mainic_", 0), 0u) << ktest::read_file(menu);
    EXPECT_EQ(IconOf(startup), icon);
    EXPECT_EQ(ktest::read_file(icon), ktest::read_file(ktest::bin_path("main.ico")));
    EXPECT_GT(ktest::read_file(icon).size(), 6u);
    r = ktest::run_program({ktest::bin_path("MivraClient"), "-uninstall_menus"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : {menu, startup, sendto}) EXPECT_FALSE(ktest::file_exists(f)) << f;
    if (!icon.empty()) std::remove(icon.c_str());
    rmdir((ktest::bin_dir() + "/tmp").c_str());
}
