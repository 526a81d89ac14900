// The platform layer's registry file, folders, connection-state service and
// sound player.
#include "core/main_calls.h"
#include "platform/fake/folders_fake.h"
#include "platform/fake/online_fake.h"
#include "platform/fake/registry_fake.h"
#include "core/folders.h"
#include "core/online.h"
#include "platform/registry_file.h"
#include "platform/x11/x11.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl::platform;

namespace {
const char* kInet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
}

TEST(Registry, ReadsStringAndDwordValuesOfTheFile) {
    ktest::TempDir dir;
    ktest::write_file(dir.file("registry.dat"),
                      "; proxy of the system browser\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
                      "ProxyEnable=dword:1\r\n"
                      "ProxyServer=sz:ftp=f:21;http=proxy.example:3128\r\n"
                      "ProxyOverride=sz:<local>;10.*\n"
                      "Big=dword:0x1234abcd\n"
                      "broken line\n"
                      "Bad=dword:twelve\n"
                      "[HKCU\\Software\\Netscape\\Netscape Navigator\\biff]\n"
                      "CurrentUser=sz:Jo Smith\n");
    FileRegistry reg(dir.file("registry.dat"));
    RegValue v;
    ASSERT_TRUE(reg.read("HKEY_CURRENT_USER", kInet, "ProxyEnable", v));
    EXPECT_EQ(v.type, RegType::dword);
    EXPECT_EQ(v.dword, 1u);
    EXPECT_EQ(v.data, std::string("\x01\0\0\0", 4));
    ASSERT_TRUE(reg.read("hkey_current_user", kInet, "proxyserver", v));
    EXPECT_EQ(v.type, RegType::sz);
    EXPECT_EQ(v.data, "ftp=f:21;http=proxy.example:3128");
    ASSERT_TRUE(reg.read("HKCU", kInet, "Big", v));
    EXPECT_EQ(v.dword, 0x1234abcdu);
    EXPECT_FALSE(reg.read("HKEY_CURRENT_USER", kInet, "Bad", v));
    EXPECT_FALSE(reg.read("HKEY_CURRENT_USER", kInet, "AutoConfigURL", v));
    EXPECT_TRUE(reg.has_key("HKEY_CURRENT_USER", "Software\\Netscape\\Netscape Navigator\\biff"));
    ASSERT_TRUE(reg.read("HKEY_CURRENT_USER", "Software\\Netscape\\Netscape Navigator\\biff", "CurrentUser", v));
    EXPECT_EQ(v.data, "Jo Smith");
    EXPECT_FALSE(reg.has_key("HKEY_LOCAL_MACHINE", kInet));
}

TEST(Registry, DefaultIsRegistryDatOfTheDataFolder) {
    ASSERT_TRUE(make_private_folder(cl::GetPath()));
    ktest::write_file(cl::PathFile("registry.dat"), "[HKEY_CURRENT_USER\\Software\\K]\nv=sz:yes\n");
    RegValue v;
    ASSERT_TRUE(registry().read("HKEY_CURRENT_USER", "Software\\K", "v", v));
    EXPECT_EQ(v.data, "yes");

    FakeRegistry fake;
    fake.set_dword("HKEY_CURRENT_USER", kInet, "ProxyEnable", 0);
    set_registry(&fake);
    EXPECT_FALSE(registry().read("HKEY_CURRENT_USER", "Software\\K", "v", v));
    ASSERT_TRUE(registry().read("HKCU", kInet, "proxyenable", v));
    EXPECT_EQ(v.type, RegType::dword);
    EXPECT_EQ(fake.lookups, 2);
    set_registry(nullptr);
}

TEST(Folders, DataFolderFollowsXdgDataHomeAndIsPrivate) {
    std::string base = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(folders().data(), base + "/Kestrum/");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(folders().data(), std::string(std::getenv("HOME")) + "/.local/share/Kestrum/");
    ASSERT_TRUE(make_private_folder(folders().data()));
    struct stat st{};
    ASSERT_EQ(stat(folders().data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    setenv("XDG_DATA_HOME", base.c_str(), 1);

    FakeFolders fake;
    fake.data_dir = "/nowhere/";
    set_folders(&fake);
    EXPECT_EQ(cl::PathFile("Crash.log"), "/nowhere/Crash.log");
    set_folders(nullptr);
    EXPECT_EQ(cl::FilePath("Crash.log"), base + "/Kestrum/Crash.log");
}

TEST(Online, SystemServiceReportsALan) {
    std::uint32_t flags = 0;
    ASSERT_TRUE(online().load());
    EXPECT_TRUE(online().has_state_call());
    EXPECT_TRUE(online().connected_state(flags));
    EXPECT_EQ(flags, static_cast<std::uint32_t>(kOnlineLan));
    online().unload();
}

namespace {
// PATH for one test, then back.
class PathGuard {
public:
    explicit PathGuard(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};
}  // namespace

// paplay, else aplay, gets the wave file as one absolute argument (a name
// that looks like an option stays a file); a missing file or one that is
// not a wave file goes to no player.
TEST(Sound, WaveFilesGoToThePlayerAsOneArgument) {
    ktest::TempDir dir;
    const std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    const std::string wave = dir.file("-x y.wav");
    ASSERT_TRUE(ktest::write_file(wave, std::string("RIFF\0\0\0\0WAVEfmt ", 16)));
    ASSERT_TRUE(ktest::write_file(dir.file("text.wav"), "not a sound file"));
    // The player writes its arguments, one a line, to <player>.args.
    auto player = [&](const char* name) {
        std::string path = bin + "/" + name;
        ASSERT_TRUE(ktest::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$0.tmp\"\n"
                                            "/bin/mv \"$0.tmp\" \"$0.args\"\n"));
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    };
    auto args_of = [&](const char* name) {
        std::string path = bin + "/" + name + ".args";
        EXPECT_TRUE(ktest::wait_until([&] { return ktest::file_exists(path); }, std::chrono::seconds(10)));
        return ktest::read_file(path);
    };
    PathGuard only(bin);
    Sound& sound = x11_sound();
    EXPECT_FALSE(sound.play_file(dir.file("text.wav")));
    EXPECT_FALSE(sound.play_file(dir.file("missing.wav")));
    EXPECT_FALSE(sound.play_file(wave)) << "no player on the path";
    player("aplay");
    ASSERT_TRUE(sound.play_file(wave));
    EXPECT_EQ(args_of("aplay"), "-q\n" + wave + "\n");
    player("paplay");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const bool played = sound.play_file("-x y.wav");
    EXPECT_EQ(chdir(here), 0);
    ASSERT_TRUE(played);
    EXPECT_EQ(args_of("paplay"), wave + "\n") << "the first player found, the path made absolute";
}
