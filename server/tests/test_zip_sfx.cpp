#include "zip_sfx.h"

#include "mfile.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> listing(const std::string& archive) {
    ktest::RunResult r = ktest::run_program({"/usr/bin/unzip", "-Z1", archive});
    std::set<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
}

bool tests_ok(const std::string& archive) {
    return ktest::run_program({"/usr/bin/unzip", "-tq", archive}).status == 0;
}

// "unzip -Zv" says how each entry is kept.
std::string method_of(const std::string& archive, const std::string& name) {
    ktest::RunResult r = ktest::run_program({"/usr/bin/unzip", "-Zv", archive, name});
    size_t at = r.out.find("compression method:");
    if (at == std::string::npos) return "";
    size_t end = r.out.find('\n', at);
    std::string m = r.out.substr(at + 19, end - at - 19);
    return m.substr(m.find_first_not_of(' '));
}

class ZipAdd : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string put(const std::string& name, const std::string& text) {
        ktest::write_file(dir.file(name), text);
        return dir.file(name);
    }
    int add(const std::string& archive, std::vector<std::pair<std::string, std::string>> files) {
        std::vector<const char*> names, paths;
        for (auto& f : files) {
            names.push_back(f.first.c_str());
            paths.push_back(f.second.c_str());
        }
        names.push_back(nullptr);
        paths.push_back(nullptr);
        return zip_add(archive.c_str(), names.data(), paths.data());
    }
    void TearDown() override { file_fault_clear(); }
};

TEST_F(ZipAdd, AMissingArchiveIsMadeEmptyThenFilled) {
    const std::string a = dir.file("new.zip");
    const std::string text(5000, 'x');
    EXPECT_EQ(add(a, {{"one.txt", put("one.txt", text)},
                      {"sub\\file.txt", put("file.txt", "in a folder")},
                      {"data.zip", put("data.zip", text)},
                      {"empty.txt", put("empty.txt", "")},
                      {"gone.txt", dir.file("nothing-here")}}),
              0);
    EXPECT_TRUE(tests_ok(a));
    EXPECT_EQ(listing(a), (std::set<std::string>{"one.txt", "sub/file.txt", "data.zip", "empty.txt"}));
    EXPECT_EQ(method_of(a, "one.txt"), "deflated");
    EXPECT_EQ(method_of(a, "data.zip"), "none (stored)");
    EXPECT_EQ(method_of(a, "empty.txt"), "none (stored)");
    ktest::RunResult r = ktest::run_program({"/usr/bin/unzip", "-p", a, "sub/file.txt"});
    EXPECT_EQ(r.out, "in a folder");

    const std::string empty = dir.file("empty.zip");
    zip_create_if_needed(empty.c_str());
    EXPECT_EQ(ktest::read_file(empty), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(ZipAdd, NamesAlreadyPresentAreKeptAndTheCommentStays) {
    const std::string a = dir.file("base.zip");
    put("config.ini", "from the maker\n");
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", a, dir.file("config.ini")}).status, 0);
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-z", a}, {.cwd = "", .input = "a comment\n", .env = {}}).status, 0);
    EXPECT_EQ(add(a, {{"config.ini", put("generated.ini", "generated\n")},
                      {"extra.txt", put("extra.txt", "extra")},
                      {"extra.txt", put("extra2.txt", "twice in one list")}}),
              0);
    EXPECT_TRUE(tests_ok(a));
    EXPECT_EQ(ktest::run_program({"/usr/bin/unzip", "-p", a, "config.ini"}).out, "from the maker\n");
    EXPECT_EQ(ktest::run_program({"/usr/bin/unzip", "-p", a, "extra.txt"}).out, "extra");
    EXPECT_NE(ktest::run_program({"/usr/bin/unzip", "-z", a}).out.find("a comment"), std::string::npos);
}

TEST_F(ZipAdd, FailuresLeaveTheArchiveAsItWas) {
    const std::string bad = put("bad.zip", "not an archive at all");
    EXPECT_NE(add(bad, {{"a.txt", put("a.txt", "a")}}), 0);
    EXPECT_EQ(ktest::read_file(bad), "not an archive at all");

    const std::string a = dir.file("full.zip");
    ASSERT_EQ(add(a, {{"a.txt", put("a.txt", "first")}}), 0);
    const std::string before = ktest::read_file(a);
    // The disk fills while the entry's data goes out (the library leaks when its very first header write fails).
    std::string noise(300000, 0);
    for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    file_fault_add(file_op::write, "full.zip", 13, ENOSPC);
    EXPECT_NE(add(a, {{"b.bin", put("b.bin", noise)}}), 0);
    EXPECT_EQ(ktest::read_file(a), before);
    EXPECT_TRUE(tests_ok(a));
}

TEST(ZipComma, GroupsOfThree) {
    struct {
        int64_t v;
        const char* text;
    } rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-12345, "-12,345"}};
    for (auto& r : rows) {
        char bf[30];
        EXPECT_STREQ(zip_lib_comma(bf, r.v), r.text);
    }
}

TEST(ZipStub, TheBuiltInIconIsInsideTheBuiltInProgram) {
    const unsigned char* icon = zip_stub_icon();
    EXPECT_EQ(icon[2], 1);               // an icon file
    EXPECT_EQ(icon[6], 32);              // 32 x 32
    EXPECT_EQ(icon[14] | icon[15] << 8, 2216);
    EXPECT_EQ(icon[18], 22);
    std::string stub(reinterpret_cast<const char*>(zip_stub()), zip_stub_size());
    std::string image(reinterpret_cast<const char*>(icon + ZIP_ICON_PREFIX), ZIP_ICON_SIZE - ZIP_ICON_PREFIX);
    EXPECT_NE(stub.find(image), std::string::npos);
}

class ZipSfx : public ZipAdd {
protected:
    std::string archive;
    void SetUp() override {
        archive = dir.file("pkg.zip");
        ASSERT_EQ(add(archive, {{"Kestrum.exe", put("Kestrum.exe", std::string(30000, 'k'))}}), 0);
    }
};

TEST_F(ZipSfx, BuiltInStubThenSettingsThenTheArchive) {
    const std::string out = dir.file("out.exe");
    ASSERT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "kestrum", "Kestrum", ".\\Kestrum.exe -setup", nullptr, 0), 1);
    const std::string pkg = ktest::read_file(out);
    const std::string zip = ktest::read_file(archive);
    EXPECT_EQ(pkg.substr(0, zip_stub_size()), std::string(reinterpret_cast<const char*>(zip_stub()), zip_stub_size()));
    const std::string block = "[FE]\nName=Kestrum\nZipSize=" + std::to_string(zip.size()) +
                              "\nExec=.\\Kestrum.exe -setup\nDefaultPath=$temp$\\kestrum\nAutoExtract=1\nDelete=1\nNoGUI=1\n";
    EXPECT_EQ(pkg.substr(zip_stub_size(), block.size()), block);
    EXPECT_EQ(pkg.substr(zip_stub_size() + block.size()), zip);

    ASSERT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "k", "A\nExec=evil", "run\r\nDelete=0", nullptr, 1), 1);
    const std::string shown = ktest::read_file(out).substr(zip_stub_size(), 200);
    EXPECT_EQ(shown.find("Name=A\nZipSize="), 5u);
    EXPECT_NE(shown.find("Exec=run\nDefaultPath=$temp$\\k\n"), std::string::npos);
    EXPECT_NE(shown.find("NoGUI=0\n"), std::string::npos);
}

TEST_F(ZipSfx, TheInstallerIconReplacesTheStubsOwn) {
    std::string icon(reinterpret_cast<const char*>(zip_stub_icon()), ZIP_ICON_SIZE);
    for (size_t i = ZIP_ICON_PREFIX; i < icon.size(); i++) icon[i] = static_cast<char>(i * 7);
    const std::string out = dir.file("icon.exe");
    ASSERT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "kestrum", "K", "x",
                           reinterpret_cast<const unsigned char*>(icon.data()), 0),
              1);
    const std::string pkg = ktest::read_file(out);
    EXPECT_NE(pkg.substr(0, zip_stub_size()).find(icon.substr(ZIP_ICON_PREFIX)), std::string::npos);
    EXPECT_EQ(pkg.substr(zip_stub_size(), 5), "[FE]\n"); // the length stays

    // A program without the icon is written unchanged.
    std::string program(4096, 'p');
    const std::string out2 = dir.file("header.exe");
    ASSERT_EQ(zip_make_sfx2(out2.c_str(), archive.c_str(), "kestrum", "K", "x",
                            reinterpret_cast<const unsigned char*>(program.data()), 4096,
                            reinterpret_cast<const unsigned char*>(icon.data()), 0),
              1);
    EXPECT_EQ(ktest::read_file(out2).substr(0, 4101), program + "[FE]\n");
}

TEST_F(ZipSfx, AFailedWriteLeavesNoPartialPackage) {
    const std::string out = dir.file("fail.exe");
    file_fault_add(file_op::write, "fail.exe", 3, ENOSPC);
    EXPECT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "kestrum", "K", "x", nullptr, 0), 0);
    EXPECT_FALSE(ktest::file_exists(out));
    EXPECT_EQ(zip_make_sfx(out.c_str(), dir.file("no.zip").c_str(), "kestrum", "K", "x", nullptr, 0), 0);
    EXPECT_FALSE(ktest::file_exists(out));
    // An older package of that name stays whole.
    ASSERT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "kestrum", "K", "x", nullptr, 0), 1);
    const std::string good = ktest::read_file(out);
    file_fault_add(file_op::write, "fail.exe", 2, ENOSPC);
    EXPECT_EQ(zip_make_sfx(out.c_str(), archive.c_str(), "kestrum", "K2", "x", nullptr, 0), 0);
    EXPECT_EQ(ktest::read_file(out), good);
}

} // namespace
