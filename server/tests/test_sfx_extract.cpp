// Client packages run as a person runs them: the built-in extractor unpacks
// the archive into a private temporary folder, runs the package's command
// there and removes what it unpacked; a damaged package writes nothing.
#include "sfx_package.h"
#include "zip_sfx.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class SfxExtract : public testing::Test {
protected:
    ktest::TempDir dir, tmp;
    std::string put(const std::string& name, const std::string& text) {
        ktest::write_file(dir.file(name), text);
        return dir.file(name);
    }
    // An archive of the files (archive name, content), made the way the package builder makes one.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> paths;
        std::vector<const char*> names, disk;
        for (size_t i = 0; i < files.size(); i++) paths.push_back(put("src" + std::to_string(i), files[i].second));
        for (size_t i = 0; i < files.size(); i++) {
            names.push_back(files[i].first.c_str());
            disk.push_back(paths[i].c_str());
        }
        names.push_back(nullptr);
        disk.push_back(nullptr);
        const std::string a = dir.file("a.zip");
        remove(a.c_str());
        EXPECT_EQ(zip_add(a.c_str(), names.data(), disk.data()), 0);
        return a;
    }
    std::string package(const std::string& zip, const std::string& command, const unsigned char* icon = nullptr) {
        const std::string out = dir.file("Kestrum26k_English.exe");
        EXPECT_EQ(zip_make_sfx(out.c_str(), zip.c_str(), "kestrum", "Kestrum", command.c_str(), icon, 0), 1);
        chmod(out.c_str(), 0700);
        return out;
    }
    ktest::RunResult run(const std::string& pkg, const std::vector<std::string>& args = {}) {
        ktest::RunOptions o;
        o.env["TMPDIR"] = tmp.path();
        o.env["MARK"] = dir.file("mark");
        std::vector<std::string> argv{pkg};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv, o);
    }
    std::vector<std::string> left_in_tmp() {
        std::vector<std::string> names;
        if (DIR* d = opendir(tmp.path().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

// The set-up stand-in a package runs: where it runs, with what, and what lies beside it.
const char* const setup_script = "#!/bin/sh\n"
                                 "{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done;\n"
                                 "  cat sub/data.txt; echo; ls -l setup.sh | cut -c1-4; } > \"$MARK\"\n"
                                 "exit 3\n";

TEST_F(SfxExtract, UnpacksIntoAPrivateFolderRunsTheCommandThereAndCleansUp) {
    const std::string zip =
        archive({{"setup.sh", setup_script}, {"sub\\data.txt", std::string(3000, 'd') + "end"}, {"empty.txt", ""}});
    const std::string pkg = package(zip, "./setup.sh -setup \"C:\\Apps\\Team Chat\" -stop");
    // The upgrade's arguments are taken and not needed.
    ktest::RunResult r = run(pkg, {"/auto", "/some/program/folder/"});
    EXPECT_EQ(r.status, 3) << r.out << r.err; // the command's own status
    const std::string seen = ktest::read_file(dir.file("mark"));
    EXPECT_NE(seen.find("cwd=" + tmp.path() + "/kestrum."), std::string::npos) << seen;
    EXPECT_NE(seen.find("\narg=-setup\narg=C:\\Apps\\Team Chat\narg=-stop\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(std::string(3000, 'd') + "end\n"), std::string::npos);
    EXPECT_NE(seen.find("-rwx"), std::string::npos) << seen; // the command's program runs
    EXPECT_TRUE(left_in_tmp().empty()) << left_in_tmp()[0]; // Delete=1
}

TEST_F(SfxExtract, ASitesInstallerIconLeavesThePackageRunnable) {
    std::string icon(reinterpret_cast<const char*>(zip_stub_icon()), ZIP_ICON_SIZE);
    for (size_t i = ZIP_ICON_PREFIX; i < icon.size(); i++) icon[i] = static_cast<char>(i * 7);
    const std::string pkg = package(archive({{"ok.sh", "#!/bin/sh\nexit 0\n"}}), "./ok.sh",
                                    reinterpret_cast<const unsigned char*>(icon.data()));
    EXPECT_NE(ktest::read_file(pkg).find(icon.substr(ZIP_ICON_PREFIX)), std::string::npos);
    ktest::RunResult r = run(pkg);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SfxExtract, ADamagedOrUnsafePackageWritesNothing) {
    // Data that does not shrink, so that a byte near the archive's end lies in it.
    std::string text;
    for (uint32_t v = 1; text.size() < 20000; v = v * 1103515245 + 12345) text += static_cast<char>(v >> 16);
    struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        int flip;  // a byte of the archive changed, counted from its end (0: none)
        int cut;   // bytes cut off the package's end
        const char* said;
    } rows[] = {
        {"a changed byte in the data", {{"run.sh", "#!/bin/sh\n"}, {"big.txt", text}}, 200, 0, "data of big.txt"},
        {"a cut package", {{"run.sh", "#!/bin/sh\n"}, {"big.txt", text}}, 0, 10, "settings"},
        {"a name outside the folder", {{"run.sh", "#!/bin/sh\n"}, {"../escape.txt", "x"}}, 0, 0, "../escape.txt"},
        {"an absolute name", {{"run.sh", "#!/bin/sh\n"}, {"/etc/evil", "x"}}, 0, 0, "/etc/evil"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string pkg_text = ktest::read_file(package(archive(row.files), "./run.sh"));
        if (row.flip) pkg_text[pkg_text.size() - row.flip] ^= 0x55;
        pkg_text.resize(pkg_text.size() - row.cut);
        const std::string pkg = dir.file("changed.exe");
        ktest::write_file(pkg, pkg_text);
        chmod(pkg.c_str(), 0700);
        ktest::RunResult r = run(pkg);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was unpacked"), std::string::npos) << r.err;
        EXPECT_TRUE(left_in_tmp().empty());
        EXPECT_FALSE(ktest::file_exists(tmp.path() + "/../escape.txt"));
    }
}

TEST_F(SfxExtract, ACommandThatLeavesTheFolderIsRefused) {
    const std::string pkg = package(archive({{"run.sh", "#!/bin/sh\n"}}), "..\\..\\bin\\sh -c true");
    ktest::RunResult r = run(pkg);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the command leaves the folder"), std::string::npos) << r.err;
    EXPECT_TRUE(left_in_tmp().empty());
}

// Where the program ends is read from headers the file itself gives, so an
// entry size too small for the fields read from it must not read past the
// file (found by fuzzing: fourteen section headers of size 0 at the end).
TEST(SfxElfEnd, HeadersTooShortForTheirFieldsAreNoProgram) {
    const uint64_t stub = static_cast<uint64_t>(zip_stub_size());
    const uint64_t end = sfx::elf_end(zip_stub(), stub);
    EXPECT_GT(end, 64u);
    EXPECT_LE(end, stub);
    struct {
        const char* what;
        bool wide;
        uint16_t phsize, phnum, shsize, shnum;
    } rows[] = {
        {"32-bit, section headers of size 0", false, 0, 0, 0, 14},
        {"32-bit, section headers one byte short", false, 0, 0, 39, 1},
        {"32-bit, program headers one byte short", false, 31, 1, 0, 0},
        {"64-bit, section headers one byte short", true, 0, 0, 63, 1},
        {"64-bit, program headers one byte short", true, 55, 1, 0, 0},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The tables fit the file exactly, on the heap so that a read past it is caught.
        const size_t n = 64 + std::max({1, row.phsize * row.phnum, row.shsize * row.shnum});
        std::vector<unsigned char> f(n, 0);
        memcpy(f.data(), "\x7f" "ELF", 4);
        f[4] = row.wide ? 2 : 1;
        f[5] = 1;
        auto put16 = [&](size_t at, uint16_t v) {
            f[at] = v & 0xff;
            f[at + 1] = v >> 8;
        };
        f[row.wide ? 32 : 28] = 64; // the tables start at the last byte
        f[row.wide ? 40 : 32] = 64;
        put16(row.wide ? 54 : 42, row.phsize);
        put16(row.wide ? 56 : 44, row.phnum);
        put16(row.wide ? 58 : 46, row.shsize);
        put16(row.wide ? 60 : 48, row.shnum);
        EXPECT_EQ(sfx::elf_end(f.data(), f.size()), 0u);
    }
}

} // namespace
