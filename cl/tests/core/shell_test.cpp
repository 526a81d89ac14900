// Registry writes into registry.dat, the shell folders, Send To and the
// system's version text.
#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/shell.h"
#include "platform/fake/registry_fake.h"
#include "platform/registry_file.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace cl;

TEST(Shell, RegistryFileKeepsOtherLinesAndRemovesWholeKeys) {
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    ASSERT_TRUE(ktest::write_file(PathFile("registry.dat"),
                                  "; kept\r\n[HKCU\\Software\\A]\r\nOne=sz:1\r\n\r\n[HKLM\\Software\\B]\r\nv=dword:2\r\n"));
    platform::Registry& r = platform::registry();
    ASSERT_TRUE(r.write_sz("HKEY_CURRENT_USER", "software\\a", "one", "uno"));
    ASSERT_TRUE(r.write_sz("HKEY_CURRENT_USER", "Software\\A", "", "default"));
    ASSERT_TRUE(r.write_sz("HKEY_CLASSES_ROOT", "*\\Shell\\K", "x", "new key"));
    EXPECT_FALSE(r.write_sz("HKEY_CLASSES_ROOT", "*\\Shell\\K", "x", "two\nlines"));
    platform::RegValue v;
    ASSERT_TRUE(r.read("HKCU", "Software\\A", "One", v));
    EXPECT_EQ(v.data, "uno");
    ASSERT_TRUE(r.read("HKCU", "Software\\A", "", v));
    EXPECT_EQ(v.data, "default");
    ASSERT_TRUE(r.read("HKCR", "*\\Shell\\K", "X", v));
    EXPECT_EQ(v.data, "new key");
    EXPECT_EQ(ktest::read_file(PathFile("registry.dat")),
              "; kept\n[HKCU\\Software\\A]\none=sz:uno\n@=sz:default\n\n[HKLM\\Software\\B]\nv=dword:2\n"
              "[HKEY_CLASSES_ROOT\\*\\Shell\\K]\nx=sz:new key\n");
    ASSERT_TRUE(r.remove_key("HKEY_CURRENT_USER", "Software\\A"));
    EXPECT_FALSE(r.has_key("HKCU", "Software\\A"));
    EXPECT_TRUE(r.read("HKLM", "Software\\B", "v", v));
}

TEST(Shell, UninstallEntryReportsBothWrites) {
    platform::FakeRegistry fake;
    platform::set_registry(&fake);
    EXPECT_TRUE(AddUninstallOptions("Acme", "\"/p/MivraClient\" -uninstall"));
    platform::RegValue v;
    const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme";
    ASSERT_TRUE(fake.read("HKEY_LOCAL_MACHINE", key, "UninstallString", v));
    EXPECT_EQ(v.data, "\"/p/MivraClient\" -uninstall");
    EXPECT_EQ(RemoveUninstallOptions("Acme"), 1);
    EXPECT_FALSE(fake.has_key("HKEY_LOCAL_MACHINE", key));
    fake.fail_writes = true;
    fake.writes = 0;
    EXPECT_FALSE(AddUninstallOptions("Acme", "x"));
    EXPECT_EQ(fake.writes, 2);  // both tried
    platform::set_registry(nullptr);
}

TEST(Shell, FoldersSendToAndSystemVersion) {
    platform::FakeRegistry fake;
    platform::set_registry(&fake);
    std::string data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(SendToDir(), data + "/applications/");
    EXPECT_EQ(AppDataFolder(), data + "/");
    EXPECT_EQ(StartMenuStartupDir(), platform::folders().home() + "/.config/autostart/");
    fake.set_sz("HKEY_CURRENT_USER", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup",
                "/s/up");
    EXPECT_EQ(StartMenuStartupDir(), "/s/up/");
    EnableSendTo(false);  // nothing was registered: silent
    EnableSendTo(true);
    std::string entry = ktest::read_file(SendToFile());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\" -sendfile %F\n"), std::string::npos);
    EnableSendTo(false);
    EXPECT_FALSE(ktest::file_exists(SendToFile()));
    platform::set_registry(nullptr);

    EXPECT_EQ(SystemVersionOf("6.1.0-18-amd64", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Linux;6.1;0;Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(SystemVersionOf("5.15", ""), "Linux;5.15;0;");
    EXPECT_EQ(GetSystemVersion().substr(0, 6), "Linux;");
    EXPECT_EQ(Is_NT() + Is_Win_98_or_Win_2000_or_later() + Is_Win_98_or_later(), 2);
}
