// The data-directory path builders: plain folders, the shallow and deep user
// and group folders with their thresholds, the template look-up and the
// confinement of names to their folder.
#include "dfile.h"
#include "ini.h"
#include "mfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

int highest_user = 0;
int highest_group = 0;
const char* cur_lang = "";
const char* cur_set = "";

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("path", dir.path().c_str());
        highest_user = highest_group = 0;
        cur_lang = cur_set = "";
        dfile_set_id_sources([] { return highest_user; }, [] { return highest_group; });
        dfile_set_lang_sources([] { return cur_lang; }, [] { return cur_set; });
        dfile_forget_thresholds();
        mkdir(dir.file("users").c_str(), 0700);
        mkdir(dir.file("items").c_str(), 0700);
    }
    void TearDown() override {
        dfile_forget_thresholds();
        dfile_set_id_sources(nullptr, nullptr);
        dfile_set_lang_sources(nullptr, nullptr);
        file_set_halvex_client(0);
        file_set_is_help(0);
        file_set_is_pages(0);
        ini_reset_defaults();
    }
    std::string r(const std::string& rest) const { return dir.path() + "/" + rest; }
    void make(const std::string& rest) {
        std::string full = r(rest);
        for (size_t i = dir.path().size() + 1; i < full.size(); i++)
            if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0700);
        ktest::write_file(full, "x");
    }
    ktest::TempDir dir;
};

std::string captured(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

TEST_F(Layout, PlainBuilders) {
    char bf[5000];
    struct {
        std::string got, want;
    } cases[] = {
        {file_root("a/b.txt"), "a/b.txt"},
        {file_root2(bf, "kestrumsvr.ini"), "kestrumsvr.ini"},
        {file_work("x.tmp"), "work/x.tmp"},
        {file_work(""), "work/"},
        {file_work2(bf, "vars.dat"), "work/vars.dat"},
        {file_client("Kestrum.exe"), "client/Kestrum.exe"},
        {file_lang("English.txt"), "lang/English.txt"},
        {file_partn(7), "work/part_7.tmp"},
        {file_smtp(12), "work/m_12.tmp"},
        {file_nntp(3), "work/n_3.tmp"},
        {file_user(1), "users/u0/1/u_info.dat"},
        {file_user(-4), "users/u0/-4/u_info.dat"},
        {file_loggedin(250), "users/u2/250/u_login.dat"},
        {file_sub(250), "users/u2/250/sub.dat"},
        {file_sub_new(250), "users/u2/250/sub.new"},
        {file_user_dir_file(250, "friends.dat", bf), "users/u2/250/friends.dat"},
        {file_user_dir(250, bf), "users/u2/250"},
        {file_items_dir(5, bf), "items/5"},
        {file_items(5, "x.dat", bf), "items/5/x.dat"},
        {file_item_dir(5), "items/5"},
        {file_ifile_dir(5), "items/5"},
        {file_group(5, "g.dat"), "items/5/g.dat"},
        {file_item_idx(5, 2), "items/5/i_2.idx"},
        {file_item_itm(5, 2), "items/5/i_2.itm"},
        {file_ifile_idx(5), "items/5/ifile.idx"},
        {file_ifile_idx_new(5), "items/5/ifile.idx_new"},
        {file_ifile_n(5, 9), "items/5/f_9.dat"},
        {file_members(5), "items/5/members.dat"},
        {file_members_new(5), "items/5/members.new"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, r(c.want));
}

TEST_F(Layout, EmptyRootIsTheCurrentFolderOnlyWhereItMayBe) {
    ini_set_by_name("path", "");
    EXPECT_STREQ(file_root("x"), "./x");
    EXPECT_STREQ(file_lang("English.txt"), "./lang/English.txt");
    EXPECT_STREQ(file_tpl("main.htm"), "./tpl/main.htm");
    EXPECT_STREQ(file_work("x"), "/work/x");
}

TEST_F(Layout, ShownPathsLeaveOutTheDataRoot) {
    const std::string root = dir.path();
    struct {
        std::string root, path, shown;
    } cases[] = {
        {root, root + "/tpl/blank.htm", "tpl/blank.htm"},
        {root, root + "/js/x.js", "js/x.js"},
        {root + "/", root + "/tpl/a.htm", "tpl/a.htm"},
        {root, root + "//tpl/a.htm", "tpl/a.htm"},
        {root, root + "2/tpl/a.htm", "a.htm"}, // a sibling folder is not the root
        {root, "/etc/kestrumsvr.ini", "kestrumsvr.ini"},
        {root, root, dir.path().substr(dir.path().rfind('/') + 1)},
        {root, "plain.txt", "plain.txt"},
        {"", "./tpl/a.htm", "tpl/a.htm"},
        {"", "", ""},
    };
    for (const auto& k : cases) {
        ini_set_by_name("path", k.root.c_str());
        EXPECT_EQ(file_shown(k.path.c_str()), k.shown) << k.root << " " << k.path;
    }
    EXPECT_STREQ(file_shown(nullptr), "");
}

TEST_F(Layout, UserThresholds) {
    struct {
        const char* file; // content of users/hash_change.txt, null for none
        int highest;
        int want;
    } cases[] = {
        {nullptr, 5000, 10000},  {nullptr, 10000, 10001}, {"99\n", 5000, 10000},
        {"20000\n", 50000, 20000}, {"text\n", 0, 10000},  {"", 12345, 12346},
    };
    for (auto& c : cases) {
        std::string file = r("users/hash_change.txt");
        remove(file.c_str());
        if (c.file) ktest::write_file(file, c.file);
        highest_user = c.highest;
        dfile_forget_thresholds();
        EXPECT_EQ(user_change_hash_at(), c.want) << (c.file ? c.file : "none") << c.highest;
        EXPECT_EQ(ktest::read_file(file), std::to_string(c.want) + "\n");
        highest_user = 99999999; // fixed for the run once known
        EXPECT_EQ(user_change_hash_at(), c.want);
    }
}

TEST_F(Layout, UserFoldersAroundTheThreshold) {
    highest_user = 5000;
    char bf[5000];
    struct {
        int u;
        const char* want;
    } cases[] = {
        {9999, "users/u99/9999"},
        {10000, "users/uhigh/u0/u0/u1/u0/10000"},
        {123456789, "users/uhigh/u1/u23/u45/u67/123456789"},
        {0, "users/u0/0"},
    };
    for (auto& c : cases) EXPECT_EQ(std::string(file_user_dir(c.u, bf)), r(c.want)) << c.u;

    // A server whose highest user is 10,000 keeps that user in the shallow form.
    dfile_forget_thresholds();
    remove(r("users/hash_change.txt").c_str());
    highest_user = 10000;
    EXPECT_EQ(std::string(file_user_dir(10000, bf)), r("users/u100/10000"));
}

TEST_F(Layout, GroupFoldersAroundTheThreshold) {
    char bf[5000];
    EXPECT_EQ(group_change_hash_at(), 100);
    EXPECT_EQ(std::string(file_items_dir(5, bf)), r("items/5"));
    EXPECT_EQ(std::string(file_items_dir(99, bf)), r("items/99"));
    EXPECT_EQ(std::string(file_items_dir(100, bf)), r("items/high/g0/g1/100"));
    EXPECT_EQ(std::string(file_items_dir(123456, bf)), r("items/high/g12/g1234/123456"));

    dfile_forget_thresholds();
    ktest::write_file(r("items/hash_change.txt"), "100\n"); // above 99: kept
    highest_group = 500;
    EXPECT_EQ(group_change_hash_at(), 100);
    dfile_forget_thresholds();
    ktest::write_file(r("items/hash_change.txt"), "99\n");
    EXPECT_EQ(group_change_hash_at(), 501);
}

// A new data root gets its users' folder with the threshold in it at the
// first look: after a restart, users made meanwhile above it keep their folders.
TEST_F(Layout, ThresholdOfANewDataRootIsStoredForTheNextStart) {
    ASSERT_EQ(rmdir(dir.file("users").c_str()), 0);
    highest_user = 0;
    EXPECT_EQ(user_change_hash_at(), 10000);
    EXPECT_EQ(ktest::read_file(r("users/hash_change.txt")), "10000\n");
    char bf[5000];
    const std::string made = file_user_dir(12000, bf);
    dfile_forget_thresholds(); // the next start, with 12,000 users made
    highest_user = 12000;
    EXPECT_EQ(std::string(file_user_dir(12000, bf)), made);
}

// A data root that a build which never stored the threshold started holds
// deep folders already: the lowest of them is where the deep form began,
// whatever was issued since. Folders not where the deep form puts their
// number, names it never writes and files are passed over.
TEST_F(Layout, AMissingThresholdIsTakenFromTheDeepFoldersThere) {
    struct {
        std::vector<std::string> folders, files; // below users/uhigh
        const char* file;                        // users/hash_change.txt, null for none
        int want;
    } cases[] = {
        {{"u0/u0/u1/u50/15000", "u0/u0/u1/u20/12001", "u0/u0/u1/u20/12000"}, {}, nullptr, 12000},
        {{"u1/u23/u45/u67/123456789", "u0/u0/u1/u0/10000"}, {}, nullptr, 10000},
        {{"u0/u0/u1/u20", "u0/u0/u2/u0/20000"}, {}, nullptr, 20000}, // an empty branch first
        {{"u0/u0/u1/u20/11999", "u0/u0/u1/u20/012000", "u0/u0/u1/u20/x", "u00/u0/u1/u20/12000",
          "u0/u0/u1/u20/+12000", "u0/u0/u1/u30/13000"},
         {"u0/u0/u1/u20/12500"},
         nullptr,
         13000},
        {{"u0/u0/u0/u99/9999"}, {}, nullptr, 15001}, // no threshold is that low
        {{}, {}, nullptr, 15001},
        {{"u0/u0/u1/u20/12000"}, {}, "text\n", 12000}, // an unusable file counts as missing
        {{"u0/u0/u1/u20/12000"}, {}, "99\n", 12000},
        {{"u0/u0/u1/u20/12000"}, {}, "20000\n", 20000}, // a stored one is never replaced, only warned of
        {{"u0/u0/u2/u0/20000"}, {}, "12000\n", 12000},
    };
    char bf[5000];
    for (auto& c : cases) {
        SCOPED_TRACE(c.want);
        ktest::remove_tree(r("users"));
        std::filesystem::create_directories(r("users/uhigh"));
        for (const std::string& f : c.folders) std::filesystem::create_directories(r("users/uhigh/" + f));
        for (const std::string& f : c.files) make("users/uhigh/" + f);
        if (c.file) ktest::write_file(r("users/hash_change.txt"), c.file);
        highest_user = 15000;
        dfile_forget_thresholds();
        const std::string out = captured([&] { EXPECT_EQ(user_change_hash_at(), c.want); });
        const bool stored_above = c.file && c.want > 12000;
        EXPECT_EQ(out.find("but deep folders begin at 12000: the records of 12000 up to 19999") != std::string::npos,
                  stored_above)
            << out;
        EXPECT_EQ(ktest::read_file(r("users/hash_change.txt")), std::to_string(c.want) + "\n");
        EXPECT_EQ(std::string(file_user_dir(12000, bf)),
                  r(c.want <= 12000 ? "users/uhigh/u0/u0/u1/u20/12000" : "users/u120/12000"));
    }
}

TEST_F(Layout, AMissingGroupThresholdIsTakenFromTheDeepFoldersThere) {
    std::filesystem::create_directories(r("items/high/g0/g2/250"));
    std::filesystem::create_directories(r("items/high/g0/g1/150"));
    std::filesystem::create_directories(r("items/high/g0/g0/99")); // no threshold is that low
    highest_group = 300;
    captured([&] { EXPECT_EQ(group_change_hash_at(), 150); });
    EXPECT_EQ(ktest::read_file(r("items/hash_change.txt")), "150\n");
    char bf[5000];
    EXPECT_EQ(std::string(file_items_dir(150, bf)), r("items/high/g0/g1/150"));
    EXPECT_EQ(std::string(file_items_dir(149, bf)), r("items/149"));
}

// Every later start finds its folders by the threshold file: it is written
// as a new version and synced, then its entry in its folder, then the entry
// of a folder made for it in the data root. A failure is logged and the
// value still holds for the run; a failed write, sync, close or rename
// leaves no file behind.
TEST_F(Layout, TheThresholdFileIsStoredWithTheFoldersThatHoldIt) {
    const std::string root_name = dir.path().substr(dir.path().rfind('/') + 1);
    struct {
        file_op op;
        std::string name;
        bool kept;
    } cases[] = {
        {file_op::write, "users/hash_change.txt", false},
        {file_op::fsync, "users/hash_change.txt", false},
        {file_op::close, "users/hash_change.txt", false},
        {file_op::rename, "users/hash_change.txt", false},
        {file_op::fsync, "users", true},   // the file's entry
        {file_op::fsync, root_name, true}, // the entry of the users' folder
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(static_cast<int>(c.op)));
        ktest::remove_tree(r("users"));
        dfile_forget_thresholds();
        file_fault_add(c.op, c.name.c_str(), 1, EIO);
        const std::string out = captured([&] { EXPECT_EQ(user_change_hash_at(), 10000); });
        file_fault_clear();
        EXPECT_NE(out.find("Injected"), std::string::npos) << out;
        EXPECT_NE(out.find("Could not"), std::string::npos) << out;
        EXPECT_EQ(ktest::file_exists(r("users/hash_change.txt")), c.kept);
        EXPECT_EQ(user_change_hash_at(), 10000);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(r("users"))) left.push_back(e.path().filename());
        EXPECT_EQ(left, c.kept ? std::vector<std::string>{"hash_change.txt"} : std::vector<std::string>{});
    }
}

TEST_F(Layout, ThresholdHoldsWhenTheFileCannotBeWritten) {
    ini_set_by_name("path", dir.file("nowhere").c_str());
    highest_user = 20000;
    EXPECT_EQ(user_change_hash_at(), 20001);
    EXPECT_FALSE(ktest::file_exists(dir.file("nowhere")));
}

TEST_F(Layout, ResultBuffersRotate) {
    const char* u1 = file_user_file(1, "a");
    const char* u2 = file_user_file(2, "b");
    EXPECT_NE(u1, u2);
    EXPECT_EQ(std::string(u1), r("users/u0/1/a"));
    EXPECT_EQ(file_user_file(3, "c"), u1);
    const char* r1 = file_root("1");
    const char* r2 = file_root("2");
    const char* r3 = file_root("3");
    EXPECT_EQ(std::string(r1) + r2 + r3, r("1") + r("2") + r("3"));
    EXPECT_EQ(file_root("4"), r1);
}

TEST_F(Layout, LongPathsAreCut) {
    std::string name(6000, 'n');
    EXPECT_EQ(strlen(file_work(name.c_str())), 4999u);
    char bf[5000];
    EXPECT_EQ(strlen(file_root2(bf, name.c_str())), 4999u);
    EXPECT_EQ(strlen(file_user_dir_file(1, name.c_str(), bf)), 4999u);
    // A name taken from the buffer the path is written into.
    strcpy(bf, "a/b");
    EXPECT_EQ(std::string(file_root2(bf, bf)), r("a/b"));
    EXPECT_EQ(std::string(file_root(file_root("x"))), r(r("x")));
}

TEST_F(Layout, TemplateLookUp) {
    cur_lang = "Dutch";
    cur_set = "blue";
    file_set_halvex_client(1);
    make("tplhx/Dutch/login.htm");
    EXPECT_EQ(std::string(file_tpl("login.htm")), r("tplhx/Dutch/login.htm"));
    EXPECT_EQ(std::string(file_tpl("none.htm")), r("tplhx/none.htm"));

    // Preference: language and set, language, set, plain.
    make("tpl/blue/a.htm");
    make("tpl/a.htm");
    file_set_halvex_client(0);
    EXPECT_EQ(std::string(file_tpl("a.htm")), r("tpl/blue/a.htm"));
    make("tpl/Dutch/blue/a.htm");
    EXPECT_EQ(std::string(file_define("a.htm")), r("tpl/Dutch/blue/a.htm"));
    cur_lang = "";
    EXPECT_EQ(std::string(file_tpl("a.htm")), r("tpl/blue/a.htm"));
    cur_set = "";
    EXPECT_EQ(std::string(file_tpl("a.htm")), r("tpl/a.htm"));

    // Folder by flag: pages before help before the Windows client.
    file_set_halvex_client(1);
    file_set_is_help(1);
    EXPECT_EQ(std::string(file_tpl("a.htm")), r("help/a.htm"));
    file_set_is_pages(1);
    EXPECT_EQ(std::string(file_tpl("a.htm")), r("pages/a.htm"));
    EXPECT_EQ(file_is_pages() + file_is_help() + file_is_halvex_client(), 3);

    EXPECT_EQ(std::string(file_tpl3("/base", "n.htm", "L", "S")), "/base/n.htm");
}

TEST_F(Layout, NamesStayInTheirFolder) {
    make("tpl/a.htm");
    make("secret.txt");
    for (const char* name : {"../secret.txt", "x/../../secret.txt", "/etc/passwd", "..\\secret.txt"}) {
        std::string out = captured([&] { EXPECT_STREQ(file_tpl(name), "") << name; });
        EXPECT_NE(out.find("leaves its folder"), std::string::npos) << name << out;
    }
    char bf[5000];
    captured([&] {
        EXPECT_STREQ(file_root("../x"), "");
        EXPECT_STREQ(file_work("a/../../x"), "");
        EXPECT_STREQ(file_user_dir_file(1, "../../u2/x", bf), "");
        EXPECT_STREQ(file_group(5, ".."), "");
    });
    // The empty result opens nothing.
    captured([&] { EXPECT_EQ(mem_fopen(file_root("../secret.txt"), "r"), nullptr); });
    // Dots inside a name are fine.
    EXPECT_EQ(std::string(file_tpl("a..htm")), r("tpl/a..htm"));
    EXPECT_EQ(std::string(file_root("..x")), r("..x"));
}

TEST_F(Layout, StartUpMakesThePrivateWorkFolder) {
    ini_set_by_name("path", dir.file("data").c_str());
    EXPECT_EQ(lib_init(), 1);
    struct stat st;
    ASSERT_EQ(stat(dir.file("data/work").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
