// The copy of a package into an install folder, the first-run steps, the
// shortcuts, the removal by manifest and the install window's values.
#include "core/config.h"
#include "core/files.h"
#include "core/install.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl;

namespace {

// Calls the install, first-run and removal code inside the test process, on folders the fixtures
// build anew for each test. The manifest links the parts: copying and the first-run steps add the
// names of what they put in the folder, and removal takes away only what is listed there. Waits
// and questions go through replaceable hooks, which let a test record them, answer them or fail on
// them without sleeping or opening a dialog. These hooks, the program folder, the program name and
// the loaded language belong to the whole process, so a test that changes one must not leave it to
// the next.
int mode_of(const std::string& path) {
    struct stat st{};
    // The mask keeps the set-user-id, set-group-id and sticky bits beside the permissions, so a
    // file with 04755 would not pass as 0755. A failed stat gives -1, which equals no mode.
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string home() { return std::getenv("HOME"); }

// A package folder and an install folder of the test's own.
class Package : public testing::Test {
protected:
    void SetUp() override {
        // Both folders end in a separator because names are appended to them directly, here and in
        // the calls under test.
        pkg = tmp.file("pkg") + "/";
        inst = tmp.file("inst") + "/";
        ASSERT_EQ(mkdir(pkg.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(inst.c_str(), 0700), 0);
        // Records the length of a wait instead of sleeping, so the retry tests can compare the
        // exact sequence.
        InstallRetryWait() = [this](int ms) { waits.push_back(ms); };
        InstallCopyQuestion() = nullptr;
    }
    // The hook set above captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override {
        InstallRetryWait() = [](int) {};
        InstallCopyQuestion() = nullptr;
    }
    void Put(const std::string& folder, const std::string& name, const std::string& text) {
        // A failed assertion in a helper returns from the helper only; the calling test is marked
        // as failed but carries on.
        ASSERT_TRUE(ktest::write_file(folder + name, text));
    }
    std::string In(const std::string& name) { return ktest::read_file(inst + name); }
    ktest::TempDir tmp;
    std::string pkg, inst;
    std::vector<int> waits;
};

}  // namespace

TEST(InstallRules, CopyRulesByName) {
    struct Row {
        const char* name;
        bool keep_icons, copy_all;
        bool copy, replace;
    } rows[] = {
        {"main.ico", false, false, true, true},
        {"main.ico", true, false, false, true},
        {"main.ico", true, true, true, true},
        {"config0.ini", false, false, false, true},
        {"config1.ini", false, true, true, true},
        {"languages.list", false, false, false, true},
        {"Kestrum.ini", false, false, false, false},
        {"Kestrum.ini", false, true, true, false},
        {"Users.dat", false, false, false, false},
        {"trusted_server_certificates.pem", false, false, true, false},
        {"MivraClient", false, false, true, true},
        {".hidden", false, true, false, false},
        {"install.manifest", false, true, false, false},
    };
    // copy tells whether the file is taken from the package at all, replace whether it may
    // overwrite one already there. So Kestrum.ini with copy_all is taken, but never over an
    // existing one, and main.ico with keep_icons is taken only when copy_all is set too.
    for (const auto& r : rows) {
        CopyRule rule = InstallCopyRule(r.name, r.keep_icons, r.copy_all);
        EXPECT_EQ(rule.copy, r.copy) << r.name << r.keep_icons << r.copy_all;
        EXPECT_EQ(rule.replace, r.replace) << r.name << r.keep_icons << r.copy_all;
    }
}

TEST(InstallRules, FolderTextsAndManifestNames) {
    // Two dots are refused only as a whole path part: "/a..b/c" passes, while "/opt/.." does not.
    for (const char* ok : {"/opt/Kestrum", "/home/a/.local/opt/Kestrum/", "/a..b/c"})
        EXPECT_TRUE(InstallFolderTextOK(ok)) << ok;
    for (const char* bad : {"", "Kestrum", "x", "/opt/../etc", "/opt/..", "\\\\server\\share\\Kestrum"})
        EXPECT_FALSE(InstallFolderTextOK(bad)) << bad;
    // The explicit length of 8 keeps the null byte and the b behind it; without it the string
    // would end as "/opt/a".
    EXPECT_FALSE(InstallFolderTextOK(std::string("/opt/a\0b", 8)));
    // A manifest name is relative to the install folder. It may lead into a subfolder, but must
    // not be empty, start at the root or climb with "..".
    EXPECT_TRUE(ManifestNameOK("tmp/mainic_2.6k"));
    for (const char* bad : {"", "/etc/passwd", "../x", "tmp/../../x"}) EXPECT_FALSE(ManifestNameOK(bad)) << bad;
}

TEST_F(Package, UpgradeKeepsSiteFilesSettingsAndKeptIcons) {
    for (const char* name : {"MivraClient", "main.ico", "config0.ini", "config1.ini", "languages.list", "Kestrum.ini",
                             "Users.dat", "trusted_server_certificates.pem", ".profile", "install.manifest"})
        Put(pkg, name, std::string("new ") + name);
    ASSERT_EQ(mkdir((pkg + "folder").c_str(), 0700), 0);
    // KeepIcons.txt works by being there: while it is in the install folder, main.ico is left as
    // it was.
    for (const char* name : {"main.ico", "Kestrum.ini", "Users.dat", "trusted_server_certificates.pem", "KeepIcons.txt"})
        Put(inst, name, "old");
    std::string error;
    ASSERT_TRUE(InstallCopyFiles(pkg, inst, false, error, false)) << error;
    EXPECT_EQ(In("MivraClient"), "new MivraClient");
    for (const char* kept : {"main.ico", "Kestrum.ini", "Users.dat", "trusted_server_certificates.pem"})
        EXPECT_EQ(In(kept), "old") << kept;
    for (const char* absent : {"config0.ini", "config1.ini", "languages.list", ".profile", "folder"})
        EXPECT_FALSE(ktest::file_exists(inst + absent) || lib_is_dir((inst + absent).c_str())) << absent;
    // Only files really copied are listed. The settings and the icon that were kept are not, so a
    // removal by this manifest would leave them.
    EXPECT_EQ(ManifestRead(inst), std::vector<std::string>{"MivraClient"});
    // Without KeepIcons.txt the icon is replaced; the certificate only when missing.
    unlink((inst + "KeepIcons.txt").c_str());
    unlink((inst + "trusted_server_certificates.pem").c_str());
    ASSERT_TRUE(InstallCopyFiles(pkg, inst, false, error, false));
    EXPECT_EQ(In("main.ico"), "new main.ico");
    EXPECT_EQ(In("trusted_server_certificates.pem"), "new trusted_server_certificates.pem");
    // MivraClient was copied in both runs but is listed once; the two new names follow it.
    EXPECT_EQ(ManifestRead(inst), (std::vector<std::string>{"MivraClient", "main.ico", "trusted_server_certificates.pem"}));
}

TEST_F(Package, FirstInstallationCopiesAllButDotFilesWithoutACap) {
    // Gives file100 to file159, all of the same name length, so file159 is the last of them in
    // name order.
    for (int i = 0; i < 60; i++) Put(pkg, "file" + std::to_string(100 + i), "x");
    Put(pkg, "config1.ini", "host_port h 1\n");
    Put(pkg, ".secret", "no");
    std::string error;
    ASSERT_TRUE(InstallCopyFiles(pkg, inst, true, error, false));
    EXPECT_EQ(In("config1.ini"), "host_port h 1\n");
    EXPECT_TRUE(ktest::file_exists(inst + "file159"));
    EXPECT_FALSE(ktest::file_exists(inst + ".secret"));
    // The 60 numbered files and config1.ini make 61; the dot file was neither copied nor listed.
    EXPECT_EQ(ManifestRead(inst).size(), 61u);
}

TEST_F(Package, DoCopyKeepsTheModeAndAFailureKeepsTheOldFile) {
    Put(pkg, "run", "#!/bin/sh\n");
    // The leading 4 is the set-user-id bit, which the copy must drop while it keeps 0755.
    ASSERT_EQ(chmod((pkg + "run").c_str(), 04755), 0);
    Put(inst, "run", "old");
    ASSERT_TRUE(do_copy(pkg + "run", inst + "run"));
    EXPECT_EQ(In("run"), "#!/bin/sh\n");
    EXPECT_EQ(mode_of(inst + "run"), 0755) << "runnable, never set-user-id";
    // The source is missing, and the target must still hold its earlier content: a failed copy may
    // not empty or delete it.
    EXPECT_FALSE(do_copy(pkg + "missing", inst + "run"));
    EXPECT_EQ(In("run"), "#!/bin/sh\n");
    // The target's folder is not created on the way; its absence makes the copy fail.
    EXPECT_FALSE(do_copy(pkg + "run", inst + "nofolder/run"));
}

// A file that cannot be read (a link to nothing) becomes readable at the
// second wait: the first file needed two retries, so the next failing file
// gets only one more (1.5 s) before the question.
TEST_F(Package, RetriesAreCountedOverTheWholeRun) {
    // The prefixes a, b and c set the order: the file that recovers, then the one that never does,
    // then one showing whether copying went on.
    Put(pkg, "c-later", "");
    ASSERT_EQ(symlink((pkg + "a-target").c_str(), (pkg + "a-first").c_str()), 0);
    ASSERT_EQ(symlink((pkg + "nothing").c_str(), (pkg + "b-second").c_str()), 0);
    InstallRetryWait() = [this](int ms) {
        waits.push_back(ms);
        // The target appears during the 1000 ms wait, so the third attempt at a-first succeeds.
        if (waits.size() == 2) Put(pkg, "a-target", "now there");
    };
    std::vector<std::string> asked;
    InstallCopyQuestion() = [&](const std::string& text) {
        asked.push_back(text);
        return CopyErrorAnswer::abort;
    };
    std::string error;
    EXPECT_FALSE(InstallCopyFiles(pkg, inst, false, error, true));
    // a-first used up 500 and 1000, leaving b-second just the 1500 wait before the question is
    // asked.
    EXPECT_EQ(waits, (std::vector<int>{500, 1000, 1500}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(error, "Could not copy " + pkg + "b-second to " + inst + "b-second");
    // The question wraps the same error text the caller gets back.
    EXPECT_EQ(asked[0], "An error has occurred while installing files (" + error + ")");
    EXPECT_EQ(In("a-first"), "now there");
    EXPECT_FALSE(ktest::file_exists(inst + "c-later")) << "an abort copies nothing more";
    // Ignore goes on with the next file, Retry tries again after the waits anew.
    waits.clear();
    int questions = 0;
    InstallCopyQuestion() = [&](const std::string&) {
        return ++questions == 1 ? CopyErrorAnswer::retry : CopyErrorAnswer::ignore;
    };
    // An ignored file does not count as a failure: the call returns true although b-second was
    // never copied.
    EXPECT_TRUE(InstallCopyFiles(pkg, inst, false, error, true));
    // a-first now copies at once, so b-second uses all three waits. The answer Retry starts them
    // anew, and after the second three Ignore ends the matter.
    EXPECT_EQ(waits, (std::vector<int>{500, 1000, 1500, 500, 1000, 1500}));
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(ktest::file_exists(inst + "c-later"));
    // Without dialogs the waits end in an abort.
    waits.clear();
    InstallCopyQuestion() = [&](const std::string&) {
        // The hook is set but must not be called, because the last argument of the copy below
        // rules out dialogs.
        ADD_FAILURE() << "asked without dialogs";
        return CopyErrorAnswer::ignore;
    };
    EXPECT_FALSE(InstallCopyFiles(pkg, inst, false, error, false));
    EXPECT_EQ(waits, (std::vector<int>{500, 1000, 1500}));
}

TEST_F(Package, RefusedFolderTexts) {
    std::string error;
    // Empty, relative and climbing texts are turned down by the copy and by the folder check
    // alike, even for a first installation.
    for (const char* bad : {"", "relative/inst", "/tmp/../etc"}) {
        EXPECT_FALSE(InstallCopyFiles(pkg, bad, true, error, false)) << bad;
        EXPECT_FALSE(InstallDirectoryOK(bad)) << bad;
    }
}

namespace {

// The first-run steps on a program folder of the test's own.
class FirstRun : public testing::Test {
protected:
    void SetUp() override {
        prog = tmp.file("prog") + "/";
        ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
        // The folder looks as it does right after a copy: the program is there and listed, and the
        // first-run steps are still to come.
        ASSERT_TRUE(ktest::write_file(prog + "MivraClient", "program"));
        ASSERT_TRUE(ManifestAdd(prog, {"MivraClient"}));
        // Makes the code take this folder and name as the running program's own; otherwise it
        // would act on the test program's place.
        SetInstallProgramForTests(prog, "MivraClient");
        menu = StartMenuProgramsDir() + "Kestrum.desktop";
    }
    void TearDown() override {
        // Empty texts take the override back, and the reset drops the values read from config1.ini
        // so that the next test does not see them.
        SetInstallProgramForTests("", "");
        ConfigIniReset();
    }
    void StartUpFiles(const std::string& config1) {
        ASSERT_TRUE(ktest::write_file(prog + "config1.ini", config1));
        // Writing the file is not enough: the steps under test work from the values read in here,
        // so the write must come first.
        ConfigIniReadIn(prog);
    }
    ktest::TempDir tmp;
    std::string prog, menu;
    TConfig c;
};

}  // namespace

TEST_F(FirstRun, WritesTheScriptAndEntriesAndDeletesConfig1) {
    StartUpFiles("host_port 127.0.0.1 8140\n");
    c.Install();
    // The script leaves the program folder before it starts the removal, and the quotes keep a
    // path with blanks in one piece.
    EXPECT_EQ(ktest::read_file(prog + "uninstall.sh"), "#!/bin/sh\ncd /\n\"" + prog + "MivraClient\" -uninstall\n");
    EXPECT_EQ(mode_of(prog + "uninstall.sh"), 0755);
    // With a start position of 0, rfind can match only at the very beginning, so this checks the
    // first words of the file.
    EXPECT_EQ(ktest::read_file(prog + "Icons.txt").rfind("If you change any of the icons", 0), 0u);
    EXPECT_FALSE(ktest::file_exists(prog + "config1.ini"));
    EXPECT_EQ(c.default_host, "http://127.0.0.1");
    EXPECT_EQ(c.default_port, 8140);
    // config1.ini is deleted once used and does not appear in the list, while the two files
    // written by the first run do.
    EXPECT_EQ(ManifestRead(prog), (std::vector<std::string>{"MivraClient", "uninstall.sh", "Icons.txt"}));
    std::string entry = ktest::read_file(menu);
    EXPECT_NE(entry.find("\nExec=\"" + prog + "MivraClient\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nName=Kestrum\n"), std::string::npos) << entry;
    EXPECT_TRUE(ktest::file_exists(SendToFile()));
    // An upgrade over an installation does not bring back a deleted menu entry.
    unlink(menu.c_str());
    // config1.ini is gone by now, so this run counts as an upgrade and respects that the user
    // removed the entry.
    c.Install();
    EXPECT_FALSE(ktest::file_exists(menu));
}

TEST_F(FirstRun, DefaultServerOfHostPort) {
    struct Row {
        const char* line;  // after "host_port"
        const char* host;
        int port;
    } rows[] = {
        {" h.example 9000", "http://h.example", 9000},
        {" h.example 0", "http://h.example", 8132},
        {" https://h.example 443", "https://h.example", 443},
        {" h.example", "", 8132},
        {"  h.example 9000", "", 8132},  // the value begins with a blank
    };
    for (const auto& r : rows) {
        StartUpFiles(std::string("host_port") + r.line + "\n");
        // Back to the starting values, so that a line which is ignored cannot pass on what the row
        // before it set.
        c.default_host.clear();
        c.default_port = 8132;
        c.CheckDefaultServer();
        EXPECT_EQ(c.default_host, r.host) << r.line;
        EXPECT_EQ(c.default_port, r.port) << r.line;
    }
}

TEST_F(FirstRun, TheRunningVersionsInstallerIsDeleted) {
    const std::string folder = PathFile("Upgrade Installation Files/");
    lib_mkdir(folder.c_str());
    // Two files carry the running version 26k with different endings and one carries 26j: the
    // version decides, not the ending.
    for (const char* name : {"client26k_setup.exe", "client26j_setup.exe", "client26k_setup.bin"})
        ASSERT_TRUE(ktest::write_file(folder + name, "x"));
    c.DeleteOldInstallationFile();
    EXPECT_FALSE(ktest::file_exists(folder + "client26k_setup.exe"));
    EXPECT_FALSE(ktest::file_exists(folder + "client26k_setup.bin"));
    EXPECT_TRUE(ktest::file_exists(folder + "client26j_setup.exe"));
}

TEST_F(FirstRun, ShortcutsAreDesktopEntriesNeverReplaced) {
    AddKestrumStartMenuItem(StartMenuProgramsDir(), "Kestrum", prog, "MivraClient", "");
    // Kept whole, so the next call can be shown to leave the entry unchanged to the byte.
    std::string first = ktest::read_file(menu);
    EXPECT_NE(first.find("Comment=Instant messages, chat rooms, and discussion groups\n"), std::string::npos);
    EXPECT_EQ(mode_of(menu), 0644);
    // The name is the same but the program folder differs; the entry already there wins and still
    // points to the first folder.
    AddKestrumStartMenuItem(StartMenuProgramsDir(), "Kestrum", prog + "other/", "MivraClient", "");
    EXPECT_EQ(ktest::read_file(menu), first);
    // A name that leads out of the menu folder must not create a file.
    AddKestrumStartMenuItem(StartMenuProgramsDir(), "../escape", prog, "MivraClient", "");
    EXPECT_FALSE(ktest::file_exists(StartMenuProgramsDir() + "../escape.desktop"));
    DelStartMenuItem(StartMenuProgramsDir(), "Kestrum");
    EXPECT_FALSE(ktest::file_exists(menu));
    // The start-up entry, with an icon copy when the folder ships main.ico.
    ASSERT_TRUE(ktest::write_file(prog + "main.ico", "icon"));
    // With main.ico in the program folder, the entry names a copy under tmp/ by its full path
    // instead of a theme icon.
    AddKestrumStartMenuItem(StartMenuStartupDir(), "Kestrum", prog, "MivraClient", "");
    EXPECT_EQ(ktest::read_file(prog + "tmp/mainic_2.6k"), "icon");
    EXPECT_NE(ktest::read_file(StartMenuStartupDir() + "Kestrum.desktop").find("\nIcon=" + prog + "tmp/mainic_2.6k\n"),
              std::string::npos);
    // The icon copy is listed too, so removing the program takes it along.
    EXPECT_EQ(ManifestRead(prog), (std::vector<std::string>{"MivraClient", "tmp/mainic_2.6k"}));
    // The result is 1 with the one start-up entry in place; AddStartup then has to create it
    // afresh.
    EXPECT_EQ(DelStartup(), 1);
    EXPECT_TRUE(AddStartup());
    EXPECT_TRUE(ktest::file_exists(StartMenuStartupDir() + "Kestrum.desktop"));
}

namespace {

class Removal : public testing::Test {
protected:
    void SetUp() override {
        // Kept without the closing separator on purpose: the tests add it, or leave it off to see
        // the call refused.
        dir = tmp.file("Kestrum");
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
        // Each file holds its own listed name, so its content still tells which file it was after
        // it has moved to the trash.
        for (const char* name : {"MivraClient", "uninstall.sh", "tmp/mainic_2.6k"})
            ASSERT_TRUE(ktest::write_file(dir + "/" + name, name));
        // "gone-already" is listed but was never written: a listed file that is missing must not
        // stop the removal.
        ASSERT_TRUE(ManifestAdd(dir, {"MivraClient", "uninstall.sh", "tmp/mainic_2.6k", "gone-already"}));
        // No test of this fixture should have to wait, so a call of the hook counts as a failure.
        DeleteDirectoryWait() = [](int) { ADD_FAILURE() << "waited"; };
    }
    void TearDown() override { DeleteDirectoryWait() = [](int) {}; }
    std::string Trashed(const std::string& name) { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/" + name; }
    ktest::TempDir tmp;
    std::string dir;
};

}  // namespace

TEST_F(Removal, ListedFilesGoToTheTrashAndTheEmptiedFolderGoes) {
    // Without the closing separator the call is refused before it touches anything.
    EXPECT_FALSE(DeleteDirectory(dir)) << "no trailing separator";
    EXPECT_TRUE(lib_is_dir(dir.c_str()));
    EXPECT_TRUE(DeleteDirectory(dir + "/"));
    EXPECT_FALSE(lib_is_dir(dir.c_str()));
    EXPECT_EQ(ktest::read_file(Trashed("MivraClient")), "MivraClient");
    // The trash keeps the bare file name without the tmp/ part; the content shows it is the listed
    // icon copy.
    EXPECT_EQ(ktest::read_file(Trashed("mainic_2.6k")), "tmp/mainic_2.6k");
}

TEST_F(Removal, AForeignFileStaysAndItsFolderWithIt) {
    ASSERT_TRUE(ktest::write_file(dir + "/notes.txt", "mine"));
    ASSERT_TRUE(ktest::write_file(dir + "/tmp/mine", "mine"));
    // Leaving foreign files behind is still a success. The manifest goes with the listed files, so
    // the folder then no longer counts as an installation.
    EXPECT_TRUE(DeleteDirectory(dir + "/"));
    EXPECT_EQ(ktest::read_file(dir + "/notes.txt"), "mine");
    EXPECT_EQ(ktest::read_file(dir + "/tmp/mine"), "mine");
    EXPECT_FALSE(ktest::file_exists(dir + "/MivraClient"));
    EXPECT_FALSE(ktest::file_exists(dir + "/" + kInstallManifest));
}

TEST_F(Removal, RefusedFolders) {
    // Home gets a manifest and a listed file, so its refusal below cannot come from a missing
    // manifest.
    ASSERT_TRUE(ktest::write_file(home() + "/" + kInstallManifest, "MivraClient\n"));
    ASSERT_TRUE(ktest::write_file(home() + "/MivraClient", "x"));
    std::string bare = tmp.file("bare");
    ASSERT_EQ(mkdir(bare.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(bare + "/MivraClient", "x"));
    // The last text leads back to a folder that could be removed; the ".." in it is enough to
    // refuse it. bare/ is refused because it has no manifest.
    for (const std::string& f : {std::string("/"), home() + "/", bare + "/", std::string("relative/"), dir + "/../Kestrum/"})
        EXPECT_FALSE(DeleteDirectory(f)) << f;
    EXPECT_TRUE(ktest::file_exists(home() + "/MivraClient"));
    EXPECT_TRUE(ktest::file_exists(bare + "/MivraClient"));
    EXPECT_TRUE(ktest::file_exists(dir + "/MivraClient"));
}

TEST_F(Removal, AListedLinkOutOfTheFolderIsNotFollowed) {
    std::string outside = tmp.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(outside + "/precious", "keep"));
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/link").c_str()), 0);
    // The name itself passes the manifest's rules, having no leading slash and no "..". Only the
    // link on the way leads outside.
    ASSERT_TRUE(ManifestAdd(dir, {"link/precious"}));
    // The listed name behind the link is passed over, and the removal as a whole still succeeds.
    EXPECT_TRUE(DeleteDirectory(dir + "/"));
    EXPECT_EQ(ktest::read_file(outside + "/precious"), "keep");
}

TEST_F(Removal, WaitThenDeleteOfAnEndedProcessDeletesAtOnce) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Without this the ended child would remain as a zombie whose number still looks alive, and
    // the fixture's hook would report a wait.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(WaitThenDelete(std::to_string(child), dir + "/"));
    EXPECT_FALSE(lib_is_dir(dir.c_str()));
}

TEST(InstallWindowValues, RequiredAndAvailableSpace) {
    ktest::TempDir pkg;
    // With no file to add up, the text is "Unknown" and not a size.
    EXPECT_EQ(InstallRequiredText(pkg.path() + "/*"), "Unknown");
    ASSERT_TRUE(ktest::write_file(pkg.file("ten"), "0123456789"));
    EXPECT_EQ(InstallRequiredText(pkg.path() + "/*"), "1 MB");
    ASSERT_TRUE(ktest::write_file(pkg.file("ten"), std::string(1048576, 'x')));
    // The size is whole megabytes plus one, not rounded up: 10 bytes give 0 + 1 = 1, and exactly
    // 1048576 bytes give 1 + 1 = 2.
    EXPECT_EQ(InstallRequiredText(pkg.path() + "/*"), "2 MB");
    for (const char* unknown : {"", "\\\\server\\share\\Kestrum", "relative/Kestrum"})
        EXPECT_EQ(InstallAvailableText(unknown), "Unknown") << unknown;
    // The folder does not exist yet, as before a first installation, and free space must be
    // reported all the same.
    std::string free_text = InstallAvailableText(pkg.path() + "/not/made/yet");
    // The check below steps back three characters, which needs a text longer than " MB".
    ASSERT_GT(free_text.size(), 3u);
    EXPECT_EQ(free_text.substr(free_text.size() - 3), " MB") << free_text;
}

TEST(InstallWindowValues, LicenseLinesNameTheProgram) {
    ktest::TempDir d;
    // The name holds for the whole process, so the end of the test puts the default back.
    SetProgramName("Acme");
    ASSERT_TRUE(ktest::write_file(d.file("license.txt"), "Kestrum is licensed\r\nto you. Kestrum!\n"));
    std::vector<std::string> lines;
    long long total = 0;
    ASSERT_TRUE(LicenseLines(d.file("license.txt"), lines, total));
    EXPECT_EQ(lines, (std::vector<std::string>{"Acme is licensed", "to you. Acme!"}));
    // The total counts the file's bytes, line ends included, before the name is replaced: 19 + 2
    // for the first line and 16 + 1 for the second make 38. The changed lines would be shorter.
    EXPECT_EQ(total, 38);
    lines.clear();
    ASSERT_TRUE(ktest::write_file(d.file("license.txt"), "\n"));
    ASSERT_TRUE(LicenseLines(d.file("license.txt"), lines, total));
    EXPECT_EQ(total, 1);
    // A missing file gives false, whereas a file with nothing but a line end is read successfully
    // with a total of 1.
    EXPECT_FALSE(LicenseLines(d.file("none.txt"), lines, total));
    SetProgramName(DefaultProgramName());
}

// A licence's lines become paragraphs to wrap: the lines of a paragraph are
// joined, and its breaks stay between paragraphs, before indented lines and
// before list items; text beyond ASCII passes whole.
TEST(InstallWindowValues, LicenseParagraphsJoinTheLinesOfAParagraph) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* why;
        Lines in, out;
    } cases[] = {
        {"one paragraph", {"You may install and run this server on", "machines you administer."},
         {"You may install and run this server on machines you administer."}},
        {"a trailing space is not doubled", {"It comes ", "without warranty."}, {"It comes without warranty."}},
        {"empty lines part paragraphs",
         {"Licence", "", "First line", "second line.", "  ", "Third"},
         {"Licence", "", "First line second line.", "", "Third"}},
        {"indented lines keep their break", {"Terms:", "    kept as it is", "    and this"},
         {"Terms:", "    kept as it is", "    and this"}},
        {"list items start their own lines",
         {"You may:", "- copy it", "  for yourself,", "* share it", "1. give it", "2) sell it", "(a) or not",
          "• nothing else"},
         {"You may:", "- copy it", "  for yourself,", "* share it", "1. give it", "2) sell it", "(a) or not",
          "• nothing else"}},
        {"a word with a mark is no item", {"It is", "-free of", "1.5 times", "(see below)"},
         {"It is -free of 1.5 times (see below)"}},
        {"UTF-8 passes whole", {"Lizenz für", "Käufer – frei"}, {"Lizenz für Käufer – frei"}},
        {"nothing", {}, {}},
    };
    // A line of blanks alone comes out empty. A mark starts an item only with a blank behind it,
    // so "1. give it" keeps its line while "1.5 times" joins the one before.
    for (const Case& c : cases) EXPECT_EQ(LicenseParagraphs(c.in), c.out) << c.why;
}

// The uninstall question speaks the user's language: the server's cached
// file of it, the secure port taken as the plain one.
TEST(InstallRemovalLanguage, UninstallInitLoadsTheCachedLanguage) {
    // The settings name the secure port 8133, whose plain partner is 8132. The cache file is
    // therefore looked up as "h.example,8132", with the scheme dropped.
    ASSERT_TRUE(SaveFile(RealGetIniName(), "version 105\r\nlanguage Deutsch\r\nhost https://h.example\r\nport 8133\r\n"
                                           "http_port_match 8132\r\nhttps_port_match 8133\r\n"));
    ASSERT_TRUE(SaveFile(LangCacheFile("h.example,8132", "Deutsch"),
                         "xlt_name Deutsch\r\nxlt Remove:Entfernen\r\nxlt_version 3\r\n"));
    UninstallInit();
    EXPECT_STREQ(lang_get("Remove"), "Entfernen");
    ASSERT_TRUE(SaveFile(RealGetIniName(), "version 105\r\nlanguage ../Deutsch\r\nhost h.example\r\nport 8132\r\n"));
    // Clears the German text loaded above; otherwise "Entfernen" could be left over and say
    // nothing about the second call.
    lang_set_data("xlt_name English\r\n");
    UninstallInit();
    // With "../Deutsch" refused as a language no translation is loaded, and lang_get gives back
    // the text it was asked for.
    EXPECT_STREQ(lang_get("Remove"), "Remove") << "a language name is one file name";
}
