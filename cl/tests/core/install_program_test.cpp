// MivraClient's set-up and removal runs as programs on folders of their own.
#include "core/files.h"
#include "core/install.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built MivraClient as a child process, directly or through install_setup.sh, and judges
// it by exit status, output and the files it leaves. The set-up and -deldir tests work in
// temporary folders, while the menu test works under XDG_DATA_HOME and HOME and must clear away
// what it caused there. Two tests also need desktop-file-validate; have() looks for it through the
// shell, and its absence fails the test instead of skipping it.
bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The file an entry's Icon= line names; "" without one.
std::string IconOf(const std::string& entry) {
    const std::string text = ktest::read_file(entry);
    // The leading newline ties the key to the start of a line, so a longer key that ends in Icon=
    // does not match.
    const size_t at = text.find("\nIcon=");
    if (at == std::string::npos) return "";
    // Six is the length of the newline plus "Icon=", so the value starts right behind the equals
    // sign.
    const size_t from = at + 6;
    // If no newline follows, find gives npos; the count is then still larger than the rest, and
    // substr stops at the end of the text.
    return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

TEST(InstallProgram, SilentSetupInstallsAndTheFirstRunCompletesIt) {
    if (!have("desktop-file-validate")) GTEST_FAIL() << ktest::missing_tools({"desktop-file-validate"});
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    auto r = ktest::run_program({"/bin/sh", ktest::source_dir() + "/cl/tests/core/install_setup.sh", ktest::bin_dir()}, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Status 0 alone is not enough: the script must also have reached its closing line.
    EXPECT_NE(r.out.find("install_setup: passed"), std::string::npos) << r.out << r.err;
}

// Silent (-stop, waited for) and normal (handed over) starts alike.
TEST(InstallProgram, AFailedStartOfTheInstalledCopyFailsTheSetup) {
    for (bool stop : {true, false}) {
        ktest::TempDir pkg, target;
        // The package is only a link to the built program, started as ./MivraClient from that
        // folder.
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

// Three runs on one folder: with a foreign file in it the folder stays, without one it goes, and
// made again without a manifest it is refused with status 1.
TEST(InstallProgram, DeldirOfAnEndedProcessRemovesTheListedFiles) {
    ktest::TempDir d;
    const std::string folder = d.file("Kestrum");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(folder + "/MivraClient", "x"));
    ASSERT_TRUE(ktest::write_file(folder + "/mine.txt", "keep"));
    ASSERT_TRUE(cl::ManifestAdd(folder, {"MivraClient"}));
    pid_t child = fork();
    // _exit ends the child without running the exit handlers and stream buffers it shares with the
    // test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child remains as a zombie and its number still names a
    // process. Only after this does the number stand for one that has gone.
    waitpid(child, nullptr, 0);
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-deldir", std::to_string(child), folder + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(ktest::file_exists(folder + "/MivraClient"));
    EXPECT_EQ(ktest::read_file(folder + "/mine.txt"), "keep");
    std::remove((folder + "/mine.txt").c_str());
    ASSERT_TRUE(ktest::write_file(folder + "/MivraClient", "x"));
    // The folder outlived the first run because of mine.txt, so the program file and its manifest
    // entry are set up again for a run that can empty it.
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
    // Both variables must be set, since a std::string cannot be built from a null pointer.
    const std::string data = std::getenv("XDG_DATA_HOME"), home = std::getenv("HOME");
    const std::string menu = data + "/applications/Kestrum.desktop", startup = home + "/.config/autostart/Kestrum.desktop",
                      sendto = data + "/applications/Kestrum-sendto.desktop";
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-install_menus"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : {menu, startup, sendto}) EXPECT_TRUE(ktest::file_exists(f)) << f;
    // The closing quote directly before the newline shows that the menu entry starts the program
    // without arguments.
    EXPECT_NE(ktest::read_file(menu).find("Exec=\"" + ktest::bin_path("MivraClient") + "\"\n"), std::string::npos);
    // Both entries name the program's icon, which the user's icon theme holds
    // where the theme's look-up finds it by name (its size folders' apps/ and
    // scalable/apps/); each entry validates.
    if (!have("desktop-file-validate")) GTEST_FAIL() << ktest::missing_tools({"desktop-file-validate"});
    EXPECT_EQ(IconOf(menu), "kestrum") << ktest::read_file(menu);
    EXPECT_EQ(IconOf(startup), "kestrum");
    for (const auto& f : {menu, startup, sendto})
        EXPECT_EQ(std::system(("desktop-file-validate '" + f + "'").c_str()), 0) << ktest::read_file(f);
    const std::string theme = data + "/icons/hicolor/";
    std::vector<std::string> pictures;
    for (int size : cl::kThemeIconSizes) {
        const std::string png = theme + std::to_string(size) + "x" + std::to_string(size) + "/apps/kestrum.png";
        pictures.push_back(png);
        const std::string bytes = ktest::read_file(png);
        // Stops the test before word() could read past the end: the height takes up bytes 20 to
        // 23.
        ASSERT_GT(bytes.size(), 24u) << png;
        // A PNG's first byte is not a letter, so the comparison starts at byte 1.
        EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0) << png;
        // The picture's width and height, big-endian in the header's IHDR chunk.
        auto word = [&](size_t at) {
            // The casts keep bytes of 128 and above from turning negative before the shift. Bytes
            // 0, 0, 1, 0 give 256.
            return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        };
        // The signature takes 8 bytes and the chunk's length and type 8 more, so the width starts
        // at 16 and the height at 20.
        EXPECT_EQ(word(16), size) << png;
        EXPECT_EQ(word(20), size) << png;
    }
    pictures.push_back(theme + "scalable/apps/kestrum.svg");
    EXPECT_NE(ktest::read_file(pictures.back()).find("<svg"), std::string::npos);
    r = ktest::run_program({ktest::bin_path("MivraClient"), "-uninstall_menus"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : {menu, startup, sendto}) EXPECT_FALSE(ktest::file_exists(f)) << f;
    for (const auto& f : pictures) EXPECT_FALSE(ktest::file_exists(f)) << f;
    // The theme's folders the client made, emptied, go too.
    for (int size : cl::kThemeIconSizes)
        for (const char* under : {"/apps", ""})
            rmdir((theme + std::to_string(size) + "x" + std::to_string(size) + under).c_str());
    // rmdir takes only empty folders, so one with other content stays; inner folders go before the
    // ones that hold them.
    rmdir((theme + "scalable/apps").c_str());
    rmdir((theme + "scalable").c_str());
    rmdir(theme.c_str());
    rmdir((data + "/icons").c_str());
}
