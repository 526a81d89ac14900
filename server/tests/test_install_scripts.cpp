// Control scripts, the page that explains them, the start at boot below a
// root prefix, the removal of folder trees and the uninstall dialogue.
#include "install.h"

#include "dir.h"
#include "emsg.h"
#include "ini.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cwd_guard.h"
#include "testsupport.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns the permission bits with set-uid, set-gid and sticky, or 0 when stat fails, so a missing
// file fails a comparison with 0700 just as a wrong mode does.
mode_t mode_of(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
}

// Each test gets fresh temporary folders, but the settings file name, the install folder, the
// domain and KESTRUM_ROOT belong to the whole process. SetUp points them at those folders and
// TearDown puts them back, or later tests would work on removed paths.
class InstallScripts : public testing::Test {
protected:
    // root stands in for / through KESTRUM_ROOT. top holds the install folder and what lies beside
    // it, so a test can see whether a removal reached too far.
    ktest::TempDir root, top;
    std::string inst, saved_ini;
    void SetUp() override {
        // The trailing separator is deliberate: install_root() is expected to give the prefix
        // without it.
        setenv("KESTRUM_ROOT", (root.path() + "/").c_str(), 1);
        inst = top.file("kestrum");
        std::filesystem::create_directories(inst + "/work");
        std::filesystem::create_directories(top.file("run/here"));
        // Copied before the next call changes the name, since TearDown needs the earlier one.
        saved_ini = ini_file();
        ini_setini((inst + "/kestrumsvr.ini").c_str());
        // The uninstall finds its folder through this path line once a test has emptied the
        // destination; without the line it fails with "can't find [path]".
        ktest::write_file(inst + "/kestrumsvr.ini", "path " + inst + "\n");
        install_set_dest(inst.c_str());
        install_ini_set_domain("chat.example.org");
    }
    void TearDown() override {
        unsetenv("KESTRUM_ROOT");
        ini_setini(saved_ini.c_str());
        install_set_dest("");
        install_ini_set_domain("");
        // Removal logs to its own file in install mode; later tests log as usual.
        imsg_setfile("");
        imsg_set_install(0);
    }
    // Answers for the questions of the code under test.
    ktest::StdinFrom input;
    // Puts the text in a file and makes that file standard input, one line per question. The file
    // lies beside the install folder, so an uninstall leaves it alone. A failed ASSERT here ends
    // only this helper, not the test that called it.
    void answers(const std::string& text) {
        std::string f = top.file("stdin.txt");
        ktest::write_file(f, text);
        ASSERT_TRUE(input.take(f));
    }
    // Runs f and returns what it printed to standard output. Googletest allows one capture of that
    // stream at a time, so f must not start another; capturing standard error inside or around it
    // is fine. An EXPECT that fails in f still fails the test, but its message lands in the
    // returned text.
    template <class F> std::string quiet(F f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(InstallScripts, ScriptsAndPageNameTheInstallFolder) {
    ASSERT_EQ(install_create_cmd_files(), 1);
    // Whole file texts, compared exactly. kind is the suffix of the script's name: "stop" is read
    // from kestrumsvr_stop. Only the start script uses exec and passes its arguments on.
    const struct {
        const char* kind;
        std::string text;
    } cases[] = {
        {"start", "#!/bin/sh\nulimit -c 20000\nulimit -n 1056\nexec " + inst + "/kestrumsvr \"$@\"\n"},
        {"stop", "#!/bin/sh\n" + inst + "/kestrumsvr -stop\n"},
        {"restart", "#!/bin/sh\n" + inst + "/kestrumsvr -restart\n"},
        {"reload", "#!/bin/sh\n" + inst + "/kestrumsvr -reload\n"},
        {"uninstall", "#!/bin/sh\n" + inst + "/kestrumsvr -uninstall\n"},
    };
    for (const auto& c : cases) {
        std::string path = inst + "/kestrumsvr_" + c.kind;
        EXPECT_EQ(ktest::read_file(path), c.text) << c.kind;
        EXPECT_EQ(mode_of(path), 0700u) << c.kind;
    }
    ASSERT_EQ(install_create_htm_files(), 1);
    std::string page = ktest::read_file(inst + "/Kestrum.htm");
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(page.rfind("<html><head><title>Kestrum</title></head><body BACKGROUND=\"img/whttxtr2.jpg\">\n", 0), 0u);
    EXPECT_TRUE(contains(page, "Your Kestrum server can be accessed at <a href=\"http://chat.example.org:8132\">"));
    EXPECT_TRUE(contains(page, "To stop the server, run the script " + inst + "/kestrumsvr_stop<br>\n"));
    EXPECT_TRUE(contains(page, "editing " + inst + "/kestrumsvr.ini and telling"));
    EXPECT_TRUE(contains(page, "see " + inst + "/log/error.log for any problems"));
    // The closing tags and the newline are 15 characters. The size check comes first because on a
    // shorter page size() - 15 would wrap round to a huge position and compare would throw.
    EXPECT_TRUE(page.size() > 20 && page.compare(page.size() - 15, 15, "</body></html>\n") == 0);
    // Links into the installation's own guides and licence, none to a placeholder address.
    EXPECT_TRUE(contains(page, "<a href=\"docs/administration.md\">")) << page;
    EXPECT_TRUE(contains(page, "<a href=\"license.txt\">")) << page;
    // The server's own address does not trip this: in chat.example.org a dot follows "example",
    // not a slash.
    EXPECT_FALSE(contains(page, ".example/")) << page;
    EXPECT_FALSE(contains(page, "mailto:")) << page;
    // The page names the port the settings give.
    ini_set_by_name("port", "8200");
    ASSERT_EQ(install_create_htm_files(), 1);
    // TearDown does not reset the port, so it goes back here, once the page is written.
    ini_set_by_name("port", "8132");
    page = ktest::read_file(inst + "/Kestrum.htm");
    EXPECT_TRUE(contains(page, "<a href=\"http://chat.example.org:8200\">")) << page;
}

TEST_F(InstallScripts, StartAtBootIsAUnitBelowTheRootPrefix) {
    std::string unit = root.file("etc/systemd/system/kestrumsvr.service");
    std::string link = root.file("etc/systemd/system/multi-user.target.wants/kestrumsvr.service");
    EXPECT_EQ(install_unit_file(), unit);
    // The second round meets the unit and the link left by the first and must still succeed with
    // the same result.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(install_startup_add(), 1) << "twice is fine";
        std::string text = ktest::read_file(unit);
        EXPECT_TRUE(contains(text, "ExecStart=" + inst + "/kestrumsvr_start -nodetach\n")) << text;
        EXPECT_TRUE(contains(text, "ExecStop=" + inst + "/kestrumsvr_stop\n")) << text;
        EXPECT_TRUE(contains(text, "ExecReload=/bin/kill -HUP $MAINPID\n")) << text;
        EXPECT_TRUE(contains(text, "WantedBy=multi-user.target\n")) << text;
        // readlink adds no terminating zero. The zeroed buffer and the size less one make sure the
        // text ends.
        char target[4096] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), unit);
    }
    // The mode functions return 0 for success and 1 for failure, like an exit status, while
    // install_startup_add returns 1 for success.
    EXPECT_EQ(install_startup_remove_mode(), 0);
    EXPECT_FALSE(ktest::file_exists(unit));
    // is_symlink looks at the link itself, so a link left dangling by the removal of its unit
    // would still be found.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    testing::internal::CaptureStderr();
    std::string out = quiet([] { EXPECT_EQ(install_startup_remove_mode(), 1); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(out, "Couldn't find (" + unit + ") to remove from startup\n")) << out;
    EXPECT_TRUE(contains(err, "kestrumsvr: -delstartup: ")) << err;
}

TEST_F(InstallScripts, FilesOutsideTheInstallFolderLieBelowTheRootPrefix) {
    EXPECT_EQ(install_root(), root.path()) << "without the trailing separator";
    EXPECT_EQ(install_file("kestrumsvr"), root.path() + "/etc/kestrumsvr");
    // Only the name changes, and only for settings in /etc: those get the prefix in front, while a
    // file in /srv/kestrum keeps its path. No file is made at either place.
    const struct {
        const char* in_use;
        std::string after;
    } cases[] = {
        {"/etc/kestrumsvr.ini", root.path() + "/etc/kestrumsvr.ini"},
        {"/srv/kestrum/kestrumsvr.ini", "/srv/kestrum/kestrumsvr.ini"},
    };
    for (const auto& c : cases) {
        ini_setini(c.in_use);
        install_settings_below_root();
        EXPECT_EQ(ini_file(), c.after) << c.in_use;
    }
    // Without the variable the same calls must give the plain system paths.
    unsetenv("KESTRUM_ROOT");
    // Both sides are C strings here, so the text is compared with STREQ; EXPECT_EQ would compare
    // the pointers.
    EXPECT_STREQ(install_file("kestrumsvr"), "/etc/kestrumsvr");
    ini_setini("/etc/kestrumsvr.ini");
    install_settings_below_root();
    EXPECT_STREQ(ini_file(), "/etc/kestrumsvr.ini");
}

// Root's upgrade of an installation with its settings in /etc: the file goes
// next to the program, owned like the install folder, and the old one stays
// aside; a file already next to the program is the one in use.
TEST_F(InstallScripts, AnUpgradeByRootMovesTheSettingsFileNextToTheProgram) {
    if (geteuid() != 0) GTEST_SKIP() << "root's upgrade (no sudo here)";
    const std::string etc = root.path() + "/etc/kestrumsvr.ini";
    std::filesystem::create_directories(root.path() + "/etc");
    const std::string text = "path " + inst + "\nsmtp_pass s3cret\n";
    ktest::write_file(etc, text);
    // SetUp put a settings file beside the program. It has to go, or the upgrade would take the
    // case where both exist, tested further down.
    std::filesystem::remove(inst + "/kestrumsvr.ini");
    // An owner other than root, so the check on the moved file can tell an owner taken from the
    // folder from one left by the process that wrote it. chown takes plain numbers, so no such
    // user need exist.
    ASSERT_EQ(chown(inst.c_str(), 12345, 12345), 0);
    ini_setini(etc.c_str());
    std::string out = quiet([] { install_move_settings_beside_program(); });
    EXPECT_EQ(ini_file(), inst + "/kestrumsvr.ini");
    EXPECT_EQ(ktest::read_file(inst + "/kestrumsvr.ini"), text);
    struct stat sb;
    ASSERT_EQ(stat((inst + "/kestrumsvr.ini").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, 12345u);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_FALSE(ktest::file_exists(etc));
    EXPECT_EQ(ktest::read_file(etc + ".moved"), text);
    EXPECT_TRUE(contains(out, "The settings file is now " + inst + "/kestrumsvr.ini")) << out;
    // Once there, a further upgrade leaves it.
    out = quiet([] { install_move_settings_beside_program(); });
    // No output means nothing was moved or reported the second time.
    EXPECT_EQ(out, "");

    // Both present: the one next to the program is read first, and kept.
    ktest::write_file(etc, "path " + inst + "\nother\n");
    // The first move left the setting on the new place, so it is pointed at /etc again to start
    // from the old one.
    ini_setini(etc.c_str());
    out = quiet([] { install_move_settings_beside_program(); });
    EXPECT_EQ(ini_file(), inst + "/kestrumsvr.ini");
    // The file in /etc now holds the line "other", so the old text here shows that it was not
    // copied over.
    EXPECT_EQ(ktest::read_file(inst + "/kestrumsvr.ini"), text);
    EXPECT_TRUE(ktest::file_exists(etc));
    EXPECT_TRUE(contains(out, "is not used")) << out;
}

TEST_F(InstallScripts, TreeRemovalStaysInsideTheInstallFolder) {
    ktest::TempDir outside;
    ktest::write_file(outside.file("precious"), "p");
    std::filesystem::create_directories(inst + "/a/b");
    ktest::write_file(inst + "/a/b/f", "f");
    // A folder can be removed only when empty, so the removal has to take dot files as well.
    ktest::write_file(inst + "/a/.hidden", "h");
    std::filesystem::create_directory_symlink(outside.path(), inst + "/a/link");
    std::filesystem::create_symlink(outside.file("precious"), inst + "/a/flink");
    quiet([&] { EXPECT_EQ(delete_tree((inst + "/a").c_str()), 1); });
    EXPECT_FALSE(ktest::file_exists(inst + "/a"));
    EXPECT_EQ(ktest::read_file(outside.file("precious")), "p") << "links are removed, never followed";
    // A link given as the tree: only the link goes.
    std::filesystem::create_directory_symlink(outside.path(), inst + "/l");
    quiet([&] { delete_tree((inst + "/l").c_str()); });
    EXPECT_FALSE(std::filesystem::is_symlink(inst + "/l"));
    EXPECT_TRUE(ktest::file_exists(outside.file("precious")));
    // Outside the install folder, short paths, "winnt": nothing is touched.
    for (const std::string& p : {outside.path(), std::string("/usr"), inst + "/../" + "kestrum_outside"}) {
        // The third path begins with the text of the install folder but leads to kestrum_outside
        // next to it, so comparing the start of the path would not be enough to refuse it.
        quiet([&] { EXPECT_EQ(delete_tree(p.c_str()), 0) << p; });
    }
    std::filesystem::create_directories(inst + "/WinNT");
    // This folder lies inside the install folder and is refused for its name alone, in mixed case
    // too.
    quiet([&] { EXPECT_EQ(delete_tree((inst + "/WinNT").c_str()), 0); });
    EXPECT_TRUE(ktest::file_exists(outside.file("precious")));
    EXPECT_TRUE(ktest::file_exists(inst + "/WinNT"));
}

TEST_F(InstallScripts, UninstallAsksFirstAndKeepsWhatItDidNotInstall) {
    // The working folder is two levels below top, so a log written to the parent of the working
    // folder would appear in run, apart from the one expected beside the install folder.
    ktest::Cwd here(top.file("run/here"));
    std::filesystem::create_directories(root.file("etc"));
    ASSERT_TRUE(ktest::write_file(root.file("etc/kestrumsvr"), "x"));
    ktest::write_file(top.file("neighbour"), "n");
    install_startup_add();
    // The cases run in order on one installation, each on what the one before left. The last two
    // are the same on purpose: the second works only if the first kept the settings file with its
    // path line.
    const struct {
        const char* input;
        bool removed_folder, removed_ini;
    } cases[] = {
        {"Y\n", false, false}, // only a lower-case y uninstalls
        {"\n", false, false},
        {"y\nno\n", false, false}, // the folder stays, and with it its settings
        {"y\nno\n", false, false}, // so a second uninstall still finds it
    };
    for (const auto& c : cases) {
        answers(c.input);
        // Forgets the folder, so the uninstall has to read it from the settings file.
        install_set_dest("");
        quiet([&] {
            testing::internal::CaptureStderr();
            // Declining counts as success too, so all four cases expect 0.
            EXPECT_EQ(install_uninstall_mode(), 0) << c.input;
            testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(!ktest::file_exists(inst), c.removed_folder) << c.input;
        EXPECT_EQ(!ktest::file_exists(inst + "/kestrumsvr.ini"), c.removed_ini) << c.input;
    }
    EXPECT_TRUE(ktest::file_exists(root.file("etc/kestrumsvr")));
    // Answering "no" keeps the folder, yet the start at boot is gone after these cases.
    EXPECT_FALSE(ktest::file_exists(root.file("etc/systemd/system/kestrumsvr.service")));
    // An empty second answer lets the folder go, where "no" kept it.
    answers("yes\n\n");
    install_set_dest("");
    // This call returns 1 for success, unlike install_uninstall_mode above.
    std::string out = quiet([] { EXPECT_EQ(install_uninstall(), 1); });
    EXPECT_TRUE(contains(out, "has been uninstalled\n")) << out;
    EXPECT_FALSE(ktest::file_exists(inst));
    EXPECT_EQ(ktest::read_file(top.file("neighbour")), "n");
    EXPECT_FALSE(ktest::file_exists(root.file("etc/kestrumsvr")));
    // The log lies beside the install folder, wherever the uninstall ran.
    EXPECT_TRUE(ktest::file_exists(top.file("kestrum_uninstall.log")));
    EXPECT_FALSE(ktest::file_exists(top.file("run/kestrum_uninstall.log")));
    // Without a path line the current folder is never taken for the install folder.
    std::filesystem::create_directories(inst);
    ktest::write_file(inst + "/kestrumsvr.ini", "domain x\n");
    answers("y\n\n");
    install_set_dest("");
    testing::internal::CaptureStderr();
    quiet([] { EXPECT_EQ(install_uninstall_mode(), 1); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, "kestrumsvr: -uninstall: can't find [path]")) << err;
    EXPECT_TRUE(ktest::file_exists(top.file("run/here")));
}

} // namespace

namespace {

// A server that holds its lock and never takes the stop file: uninstall
// gives up on it and removes nothing, neither the start at boot nor the folder.
TEST_F(InstallScripts, UninstallOfAServerThatWillNotStopRemovesNothing) {
    install_startup_add();
    // The child reports over this pipe whether it got the lock, so the uninstall starts only once
    // the lock is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string lock = inst + "/work/Kestrum.now";
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The lock is held by a process of its own, as a running server would. The child leaves
    // through _exit, which skips the exit handlers and the output buffers it copied from the test.
    if (holder == 0) {
        const char c = lib_get_process_lock(lock.c_str()) ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of waiting for good.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
    answers("y\nn\n"); // uninstall; stop waiting for it
    // Declared outside because the standard error capture ends inside the lambda, while quiet
    // returns only standard output.
    std::string err;
    std::string out = quiet([&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(install_uninstall_mode(), 1);
        err = testing::internal::GetCapturedStderr();
    });
    // The child would wait in pause() for ever, so it is killed before the checks, and waitpid
    // then clears its process entry.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(contains(err, "kestrumsvr: -uninstall: Kestrum is still running: nothing was removed")) << err;
    EXPECT_TRUE(contains(out, "Failed to stop Kestrum")) << out;
    EXPECT_TRUE(ktest::file_exists(inst + "/kestrumsvr.ini"));
    EXPECT_TRUE(ktest::file_exists(root.file("etc/systemd/system/kestrumsvr.service")));
    EXPECT_FALSE(ktest::file_exists(inst + "/kestrum.exit")) << "no stop file left to stop the server later";
}

} // namespace
