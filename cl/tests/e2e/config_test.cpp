// The connection settings dialog on a real X server with openbox, driven
// by xdotool: a plain address typed and the secure box ticked turn into the
// secure address, and Return stores it. The shots stay in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(E2E, ConfigDialogTurnsATypedServerSecureAndSavesOnReturn) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir program, data;
    for (const char* name : {"MivraClient", "mivra-probe"})
        ASSERT_EQ(symlink(ktest::bin_path(name).c_str(), program.file(name).c_str()), 0);
    ASSERT_TRUE(ktest::write_file(program.file("config.ini"),
                                  "program_name Testname\ndefault_ssl_port 8143\ndefault_user user1\ndefault_pass pw1234\n"));
    ASSERT_EQ(mkdir(data.file("Testname").c_str(), 0700), 0);
    const std::string ini = data.file("Testname/Kestrum.ini");
    ASSERT_TRUE(ktest::write_file(ini, "version 105\r\nhost http://kestrum.invalid\r\nport 8132\r\n"));

    // One run of the client makes the installation's first settings.
    ktest::RunOptions first;
    first.env["XDG_DATA_HOME"] = data.path();
    first.env["QT_QPA_PLATFORM"] = "offscreen";
    auto r = ktest::run_program({program.file("MivraClient"), "-stop"}, first);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::string shots = e2e::shots_folder();
    r = e2e::run_script("config_dialog.sh", {program.path(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    std::string probe_out = ktest::read_file(shots + "/probe-saved.out");
    EXPECT_EQ(r.status, 0) << r.err << "\nprobe: " << probe_out << ktest::read_file(shots + "/probe.err");
    for (const char* name : {"general", "page1", "page2", "page3"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + name + ".png"), std::string::npos) << r.out;
    EXPECT_NE(probe_out.find("GetHost https://127.0.0.1:8143\n"), std::string::npos) << probe_out;
    std::string stored = ktest::read_file(shots + "/saved.ini");
    EXPECT_NE(stored.find("\r\nhost https://127.0.0.1\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\nport 8143\r\n"), std::string::npos) << stored;
    // The second showing was cancelled: the file and the address stay.
    EXPECT_EQ(ktest::read_file(ini), stored);
    EXPECT_NE(ktest::read_file(shots + "/probe.out").find("GetHost https://127.0.0.1:8143\n"), std::string::npos);
}
