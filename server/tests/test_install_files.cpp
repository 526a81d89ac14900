// What the installer copies from a distribution folder into the install
// folder: piles with their pristine copies and backups, single files, the
// list files.txt, the client files and the languages.
#include "install.h"

#include "ini.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cwd_guard.h"
#include "testsupport.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the permission bits together with the set-user-id, set-group-id and sticky bits, so 0755
// and 06000 can both be tested. A path that stat cannot reach gives 0, the same result as a file
// with no bits set.
mode_t mode_of(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
}

class InstallFiles : public testing::Test {
protected:
    // dist plays the distribution folder the installer reads from, inst the folder it installs
    // into. put() and pile() write to the first, d() names paths in the second.
    ktest::TempDir dist, inst;
    std::string d(const std::string& rel) const { return inst.file(rel); }
    // The destination and the backup number live in the installer, outside the fixture, so they
    // would carry over from one test to the next. Both are set here and cleared again in TearDown,
    // while inst still exists.
    void SetUp() override {
        install_set_dest(inst.path().c_str());
        install_backup_reset();
    }
    void TearDown() override {
        install_set_dest("");
        install_backup_reset();
    }
    // Relative names may contain folders, as in "src/sub/b.htm"; the parents are made first. A
    // failed ASSERT_TRUE leaves only this helper, and the calling test runs on with the failure
    // recorded.
    void put(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dist.file(rel)).parent_path());
        ASSERT_TRUE(ktest::write_file(dist.file(rel), text));
    }
    // Packs the files of dist/src/<folder> into the pile.
    void pile(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string src = dist.file("src_" + name);
        // A test may pack the same pile twice to play a newer distribution. Without this removal
        // the files of the first round would be packed again, and gone.htm would never count as
        // removed.
        ktest::remove_tree(src);
        for (const auto& f : files) put("src_" + name + "/" + f.first, f.second);
        // put() makes the folder only when there is at least one file; this covers an empty list.
        std::filesystem::create_directories(src);
        std::vector<std::string> args = {dist.file(name), src};
        // The pointers lead into the strings of args, so args must not grow or go away before the
        // call below. The first argument is the pile to write, the second the folder to pack; no
        // program name comes before them.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        int code = install_pile_mode(2, argv.data());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(code, 0);
    }
    // Runs f and returns what it printed. Google Test allows one stdout capture at a time, so f
    // must not call quiet() or pile(), which capture as well.
    template <class F> std::string quiet(F f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(InstallFiles, BackupMovesBelowOneNumberPerRun) {
    // The installer is given bare names such as "prog" and finds them through the current
    // directory, so each test that installs first moves into dist.
    ktest::Cwd here(dist.path());
    EXPECT_EQ(install_backup_dir(d("tpl").c_str(), "tpl"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(d("tpl")));
    EXPECT_FALSE(ktest::file_exists(d("old"))) << "a new folder needs no backup";
    ktest::write_file(d("tpl/a.htm"), "A");
    std::filesystem::create_directories(d("help"));
    ktest::write_file(d("help/h.htm"), "H");
    std::string out = quiet([&] {
        // Both folders belong to one run and have different names, so they share number 0:
        // old/0/tpl and old/0/help. Only a name already present under the current number forces
        // the next one.
        EXPECT_EQ(install_backup_dir(d("tpl").c_str(), "tpl"), 1);
        EXPECT_EQ(install_backup_dir(d("help").c_str(), "help"), 1);
    });
    EXPECT_TRUE(contains(out, "Backed up [" + d("tpl") + "] to [old/0/tpl] and replaced with new files\n")) << out;
    EXPECT_EQ(ktest::read_file(d("old/0/tpl/a.htm")), "A");
    EXPECT_EQ(ktest::read_file(d("old/0/help/h.htm")), "H");
    EXPECT_FALSE(ktest::file_exists(d("tpl/a.htm"))) << "the folder is recreated empty";
    // The same name again in this run goes to the next number.
    ktest::write_file(d("tpl/b.htm"), "B");
    quiet([&] { EXPECT_EQ(install_backup_dir(d("tpl").c_str(), "tpl"), 1); });
    EXPECT_EQ(ktest::read_file(d("old/1/tpl/b.htm")), "B");
    // A later run starts above the numbers taken.
    install_backup_reset();
    // The reset forgets the number in use, but old/0 and old/1 are still on disk. The next backup
    // therefore has to find 2 by looking there.
    ktest::write_file(d("tpl/c.htm"), "C");
    quiet([&] { EXPECT_EQ(install_backup_dir(d("tpl").c_str(), "tpl"), 1); });
    EXPECT_EQ(ktest::read_file(d("old/2/tpl/c.htm")), "C");
    // The folder is reported relative to the destination, in the same form as in the printed
    // message.
    EXPECT_STREQ(install_backup_folder(), "old/2");
}

TEST_F(InstallFiles, TemplatesKeepPristineCopiesAndReportChanges) {
    ktest::Cwd here(dist.path());
    // The suffix in the pile's name selects the subfolder: tpl_blue.dat unpacks to tpl/Blue, while
    // tpl.dat fills tpl itself and tplhx.dat a folder of its own.
    pile("tpl.dat", {{"main.htm", "one\ntwo\nthree\nfour\n"}, {"gone.htm", "x\n"}});
    pile("tpl_blue.dat", {{"blue.htm", "blue\n"}});
    pile("tplhx.dat", {{"hx.htm", "hx\n"}});
    quiet([] { EXPECT_EQ(install_templates(1), 1); });
    EXPECT_EQ(ktest::read_file(d("tpl/main.htm")), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(ktest::read_file(d("tpl/Original/main.htm")), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(ktest::read_file(d("tpl/Blue/Original/blue.htm")), "blue\n");
    EXPECT_EQ(ktest::read_file(d("tplhx/Original/hx.htm")), "hx\n");
    EXPECT_FALSE(ktest::file_exists(d("tpl/changes.txt"))) << "no earlier pristine copy";

    // The administrator's edit stays when the upgrade keeps the live pages.
    ktest::write_file(d("tpl/main.htm"), "mine\n");
    // Against the first pile this changes one line of main.htm, drops gone.htm and adds new.htm,
    // giving one entry of each kind in the report.
    pile("tpl.dat", {{"main.htm", "one\nTWO\nthree\nfour\n"}, {"new.htm", "n\n"}});
    install_backup_reset();
    // With 0 the live pages are kept and only the pristine copies are renewed. The former copies
    // move to old/0/tpl/Original first, since the first installation had nothing to back up and
    // used no number.
    quiet([] { EXPECT_EQ(install_templates(0), 1); });
    EXPECT_EQ(ktest::read_file(d("tpl/main.htm")), "mine\n");
    EXPECT_EQ(ktest::read_file(d("tpl/Original/main.htm")), "one\nTWO\nthree\nfour\n");
    EXPECT_EQ(ktest::read_file(d("old/0/tpl/Original/main.htm")), "one\ntwo\nthree\nfour\n");
    std::string report = ktest::read_file(d("tpl/changes.txt"));
    EXPECT_TRUE(contains(report, "Removed:[gone.htm]")) << report;
    EXPECT_TRUE(contains(report, "Added:[new.htm]")) << report;
    // The count is 1 because the old pristine copy is compared with the new one, where only "two"
    // became "TWO". The live page, now just "mine", plays no part.
    EXPECT_TRUE(contains(report, "1 Changes:[main.htm]")) << report;
}

TEST_F(InstallFiles, ImagesKeptOnUpgradeGainNewOnes) {
    ktest::Cwd here(dist.path());
    // The pages' rating picture in img, the client's own in img/client.
    pile("img.dat", {{"tick.gif", "T1"}, {"cross.gif", "C1"}, {"rating1.gif", "R1"}, {"client/rating1.gif", "CR1"}});
    pile("img_uppercase.dat", {{"up.gif", "U"}});
    quiet([] { EXPECT_EQ(install_images(1), 1); });
    EXPECT_EQ(ktest::read_file(d("client/tick.gif")), "T1");
    EXPECT_EQ(ktest::read_file(d("client/rating1.gif")), "CR1") << "the client's own, not the pages'";
    EXPECT_EQ(ktest::read_file(d("img/rating1.gif")), "R1");
    EXPECT_EQ(ktest::read_file(d("img/UPPERCASE/Original/up.gif")), "U");
    ktest::write_file(d("img/tick.gif"), "mine");
    // What an older installation copied there: the pages' picture.
    ktest::write_file(d("client/rating1.gif"), "R1");
    pile("img.dat", {{"tick.gif", "T2"}, {"cross.gif", "C2"}, {"watch.gif", "W2"}, {"rating1.gif", "R1"},
                     {"client/rating1.gif", "CR2"}, {"client/rating2.gif", "CR2b"}});
    install_backup_reset();
    quiet([] { EXPECT_EQ(install_images(0), 1); });
    EXPECT_EQ(ktest::read_file(d("img/tick.gif")), "mine");
    // Not edited, yet still C1: with 0 any live image that exists is kept, and only absent ones
    // such as watch.gif are added. The new version of a kept image is found under Original.
    EXPECT_EQ(ktest::read_file(d("img/cross.gif")), "C1");
    EXPECT_EQ(ktest::read_file(d("img/watch.gif")), "W2");
    EXPECT_EQ(ktest::read_file(d("img/Original/tick.gif")), "T2");
    EXPECT_EQ(ktest::read_file(d("client/tick.gif")), "T1") << "kept when not replacing";
    EXPECT_EQ(ktest::read_file(d("client/watch.gif")), "W2");
    EXPECT_EQ(ktest::read_file(d("client/rating1.gif")), "CR2") << "the pages' picture gives way";
    EXPECT_EQ(ktest::read_file(d("client/rating2.gif")), "CR2b");
}

TEST_F(InstallFiles, DataFilesFollowTheirRules) {
    ktest::Cwd here(dist.path());
    put("user_fields.eg", "fields v2");
    put("permission_groups.eg", "new install");
    put("permission_groups.eg2", "upgrade");
    put("license.txt", "licence v2");
    put("kestrum.cgi", "#!/bin/sh\n");
    put("kestrumdns", "#!/bin/sh\n");
    put("tool", "tool v2");
    put("keep.txt", "keep v2");
    // Each line holds a number, a blank and a target path; the source is the bare file name, so "8
    // bin/tool" copies tool into bin. Number 1 leaves an existing keep.txt alone, and number 3
    // copies nothing in this run. The last four lines must be passed over: no blank, a path
    // climbing out of the install folder, an absolute path and an empty name.
    put("files.txt", "# comment\n8 bin/tool\n1 keep.txt\n3 skipped.txt\nnoblank\n2 ../outside.txt\n2 /etc/x\n2 \n");
    put("outside.txt", "x");
    put("skipped.txt", "x");
    put("icon3.ico", "new3");
    put("icon3_old.ico", "old3");
    put("icon4.ico", "new4");
    put("icon4_old.ico", "old4");
    put("ColorSchemes.default", "schemes v2");
    put("Kestrestrum.zip", "zip");
    std::filesystem::create_directories(d("client"));
    ktest::write_file(d("user_fields.dat"), "edited fields");
    ktest::write_file(d("keep.txt"), "keep v1");
    // An icon counts as unchanged when it equals the _old file of the distribution. "old3" matches
    // icon3_old.ico and is replaced; "edited4" differs from "old4" and stays.
    ktest::write_file(d("client/icon3.ico"), "old3");
    ktest::write_file(d("client/icon4.ico"), "edited4");
    // 0 stands for a new installation, so permission_groups.dat comes from the .eg file; the calls
    // with 1 further down are upgrades and take .eg2.
    quiet([] { install_data_files(0); });
    EXPECT_EQ(ktest::read_file(d("user_fields.dat")), "edited fields") << "never overwritten";
    EXPECT_EQ(ktest::read_file(d("user_fields.default")), "fields v2");
    EXPECT_EQ(ktest::read_file(d("permission_groups.dat")), "new install");
    EXPECT_EQ(ktest::read_file(d("license.txt")), "licence v2");
    EXPECT_EQ(ktest::read_file(d("bin/tool")), "tool v2");
    EXPECT_EQ(mode_of(d("bin/tool")), 0700u);
    EXPECT_EQ(ktest::read_file(d("keep.txt")), "keep v1");
    EXPECT_FALSE(ktest::file_exists(d("skipped.txt")));
    EXPECT_FALSE(ktest::file_exists(inst.path() + "/../outside.txt"));
    // Looks for "/etc/x" having been cut down to its last part and copied into the install folder.
    EXPECT_FALSE(ktest::file_exists(d("x")));
    EXPECT_EQ(mode_of(d("kestrumdns")), 0700u);
    EXPECT_EQ(mode_of(d("kestrum.cgi")) & 06000, 0u) << "no set-user-id or set-group-id";
    EXPECT_EQ(ktest::read_file(d("client/icon3.ico")), "new3") << "unchanged icon replaced";
    EXPECT_EQ(ktest::read_file(d("client/icon4.ico")), "edited4") << "changed icon stays";
    EXPECT_EQ(ktest::read_file(d("client/Kestrestrum.zip")), "zip");
    EXPECT_EQ(ktest::read_file(d("client/ColorSchemes.original")), "schemes v2");

    // Upgrade: permission groups from the upgrade file only when absent; colour schemes by size.
    std::filesystem::remove(d("permission_groups.dat"));
    // 22 bytes against the 10 of "schemes v2" in ColorSchemes.original, so the file counts as
    // edited and stays. The .original is renewed all the same, and the next upgrade compares with
    // "schemes v3".
    ktest::write_file(d("client/ColorSchemes.default"), "edited schemes, longer");
    put("ColorSchemes.default", "schemes v3");
    quiet([] { install_data_files(1); });
    EXPECT_EQ(ktest::read_file(d("permission_groups.dat")), "upgrade");
    EXPECT_EQ(ktest::read_file(d("client/ColorSchemes.default")), "edited schemes, longer");
    EXPECT_EQ(ktest::read_file(d("client/ColorSchemes.original")), "schemes v3");
    ktest::write_file(d("client/ColorSchemes.default"), "schemes v3");
    put("ColorSchemes.default", "schemes v4");
    quiet([] { install_data_files(1); });
    EXPECT_EQ(ktest::read_file(d("client/ColorSchemes.default")), "schemes v4") << "unchanged: replaced";
}

TEST_F(InstallFiles, CopyReplacesThroughANewFileAndKeepsExisting) {
    ktest::Cwd here(dist.path());
    put("prog", "v1");
    chmod(dist.file("prog").c_str(), 0755);
    quiet([&] { do_copy("prog", inst.path().c_str(), 1); });
    EXPECT_EQ(mode_of(d("prog")), 0755u) << "a new target takes the source's mode";
    // Differs on purpose from the 0755 given to the source, so the last mode check can tell a kept
    // mode from a copied one.
    chmod(d("prog").c_str(), 0700);
    put("prog", "v2");
    // The third argument decides about an existing target: 0 keeps it, 1 replaces it.
    quiet([&] { do_copy("prog", inst.path().c_str(), 0); });
    EXPECT_EQ(ktest::read_file(d("prog")), "v1");
    quiet([&] { do_copy2("prog", inst.path().c_str(), 1, "renamed"); });
    EXPECT_EQ(ktest::read_file(d("renamed")), "v2");
    quiet([&] { do_copy("prog", inst.path().c_str(), 1); });
    EXPECT_EQ(ktest::read_file(d("prog")), "v2");
    EXPECT_EQ(mode_of(d("prog")), 0700u) << "a replaced target keeps its mode";
    // A missing source is reported on stdout by name; a pattern that matches nothing gets its own
    // message with the pattern in braces.
    std::string out = quiet([&] { do_copy("absent", inst.path().c_str(), 1); });
    EXPECT_TRUE(contains(out, "absent")) << out;
    out = quiet([&] { do_xcopy("*.none", inst.path().c_str(), 1); });
    EXPECT_TRUE(contains(out, "Installation files missing {*.none} \n")) << out;
}

TEST_F(InstallFiles, PileModePacksAFolderWithoutPristineCopies) {
    ktest::Cwd here(dist.path());
    put("src/a.htm", "A");
    put("src/sub/b.htm", "B");
    put("src/sub/Original/b.htm", "old B");
    put("src/Blue/c.htm", "C");
    put("src/empty.htm", "");
    std::string pile_path = dist.file("t.dat");
    std::string src = dist.file("src");
    // Arguments after the folder name subfolders to leave out. Original is left out without being
    // named, and so is the empty file, which leaves a.htm and sub/b.htm.
    std::string skip = "Blue";
    char* argv[] = {pile_path.data(), src.data(), skip.data()};
    quiet([&] { EXPECT_EQ(install_pile_mode(3, argv), 0); });
    std::string pile = ktest::read_file(pile_path);
    // Each entry is an 80-byte header followed by the file's bytes. Two files of one byte give
    // 162, and the second header starts at 80 + 1 = 81.
    EXPECT_EQ(pile.size(), 2u * 80 + 2);
    // The header begins with name, blank, size and a zero byte. The explicit length 8 keeps that
    // zero in the string, which would otherwise end before it.
    EXPECT_EQ(pile.compare(0, 8, std::string("a.htm 1\0", 8)), 0);
    EXPECT_EQ(pile.compare(81, 12, std::string("sub/b.htm 1\0", 12)), 0);
    testing::internal::CaptureStderr();
    // A count of 1 leaves only the pile's name and no folder to pack, which must end in code 1.
    quiet([&] { EXPECT_EQ(install_pile_mode(1, argv), 1); });
    testing::internal::GetCapturedStderr();
}

TEST_F(InstallFiles, LanguagesReplaceUnchangedAndMergeChanged) {
    ktest::Cwd here(dist.path());
    put("English.txt", "# English\nS:Hello\n:Hello\n\nS:New phrase\n:New phrase\n");
    put("English.dat", "dat v2");
    put("Mine.txt", "# Mine v2\n");
    std::filesystem::create_directories(d("lang/original"));
    // Unchanged since the last installation: replaced.
    ktest::write_file(d("lang/English.txt"), "# English\r\nS:Hello\r\n:Hello\n");
    ktest::write_file(d("lang/original/English.txt"), "# English\nS:Hello\n:Hello\n");
    // Changed by the administrator: only gains the new phrases.
    ktest::write_file(d("lang/Mine.txt"), "# Mine\nS:Hello\n:Hi\n");
    ktest::write_file(d("lang/original/Mine.txt"), "# Mine\n");
    std::string out = quiet([] { EXPECT_EQ(install_lang(), 1); });
    EXPECT_TRUE(contains(out, "Replacing unchanged language file " + d("lang") + "/English.txt with new version"))
        << out;
    EXPECT_EQ(ktest::read_file(d("lang/English.txt")), ktest::read_file(dist.file("English.txt")));
    EXPECT_EQ(ktest::read_file(d("lang/original/English.txt")), ktest::read_file(dist.file("English.txt")));
    EXPECT_EQ(ktest::read_file(d("lang/English.dat")), "dat v2");
    std::string mine = ktest::read_file(d("lang/Mine.txt"));
    EXPECT_TRUE(contains(mine, "S:Hello\n:Hi\n")) << mine;
    // The distribution's Mine.txt holds no phrases at all, so this one can only have come from
    // English.txt. The existing translation ":Hi" is not touched by the merge.
    EXPECT_TRUE(contains(mine, "S:New phrase\n")) << mine;
    // 1 means the same content, 0 a difference; a file that does not exist also gives 0.
    EXPECT_EQ(lib_compare_files(d("lang/English.txt").c_str(), dist.file("English.txt").c_str()), 1);
    EXPECT_EQ(lib_compare_files(d("lang/Mine.txt").c_str(), d("missing").c_str()), 0);
}

} // namespace
