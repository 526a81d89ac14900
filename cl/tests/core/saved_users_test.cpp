// The saved accounts: the Users.dat records, the local preferences block,
// SetUser's rules, the per-server accounts and the loading and saving.
#include "core/files.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "saved_users_env.h"
#include "testsupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;

namespace {

std::string le32(std::int32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    return s;
}

std::int32_t at32(const std::string& b, std::size_t off) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[off + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// One record as the file holds it; block_size may differ from block's length.
std::string Record(const std::string& name, int flag, const std::string& password, std::int32_t block_size,
                   const std::string& block) {
    std::string n = name, p = password;
    encrypt_name(n.data(), static_cast<int>(n.size()));
    std::string out = le32(static_cast<std::int32_t>(n.size())) + n + std::string(1, static_cast<char>(flag));
    if (flag > 0) {
        encrypt_password(name, p.data(), static_cast<int>(p.size()));
        out += le32(static_cast<std::int32_t>(p.size())) + p;
    }
    return out + le32(block_size) + block;
}

// A block of the current defaults with its tab field (offset 20) set to tab.
std::string BlockWithTab(int tab) {
    std::string b = WriteLocalPrefs(UserDefaults().prefs);
    b.replace(20, 4, le32(tab));
    return b;
}

std::string Names(const std::vector<saved_user>& list) {
    std::string s;
    for (const auto& u : list) s += (s.empty() ? "" : ",") + u.name;
    return s;
}

class SavedUsersTest : public testing::Test {
protected:
    void SetUp() override { ResetSavedUsersState("a.example:8132"); }
};

}  // namespace

TEST_F(SavedUsersTest, GeneratorAndScramblingRoundTrip) {
    bcb4_srand(77);
    int a = bcb4_rand(), b = bcb4_rand();
    bcb4_srand(77);
    EXPECT_EQ(bcb4_rand(), a);
    EXPECT_EQ(bcb4_rand(), b);
    EXPECT_GE(a, 0);

    std::string name = "Ann Lee", password = "s3cret\xff";
    std::string n = name, p = password;
    encrypt_name(n.data(), static_cast<int>(n.size()));
    encrypt_password(name, p.data(), static_cast<int>(p.size()));
    EXPECT_NE(n, name);
    EXPECT_NE(p, password);
    decrypt_name(n.data(), static_cast<int>(n.size()));
    EXPECT_EQ(n, name);
    // Another key gives other bytes.
    std::string q = p;
    decrypt_password("ann lee", q.data(), static_cast<int>(q.size()));
    EXPECT_NE(q, password);
    decrypt_password(name, p.data(), static_cast<int>(p.size()));
    EXPECT_EQ(p, password);
}

TEST_F(SavedUsersTest, BlockLayoutAndDefaults) {
    local_prefs p = UserDefaults().prefs;
    std::string b = WriteLocalPrefs(p);
    ASSERT_EQ(b.size(), kLocalPrefsSize);
    EXPECT_EQ(at32(b, 20), 2);
    EXPECT_EQ(b[28], 2);
    EXPECT_EQ(b[44], 2);
    EXPECT_EQ(b[79], 1);
    EXPECT_EQ(b[80], 1);
    EXPECT_EQ(std::string(b.data() + 81), "NewMessage.wav");
    EXPECT_EQ(at32(b, 1084), 2);
    EXPECT_EQ(at32(b, 2088), 4);
    EXPECT_EQ(at32(b, 2092), 60);
    EXPECT_EQ(std::string(b.data() + 2108), "a.example:8132");
    EXPECT_EQ(at32(b, 2372), 50);
    EXPECT_EQ(at32(b, 2448), 3);
    EXPECT_EQ(at32(b, 2460), 500);
    EXPECT_EQ(at32(b, 2464), 10000);
    EXPECT_EQ(b[2476], 2);
    EXPECT_EQ(at32(b, 2480 + 8), -1);             // to-do window left
    EXPECT_EQ(b[2580 + 16], 2);                    // discussion window state
    EXPECT_EQ(at32(b, 2600), p.main_width1);      // main window placement
    EXPECT_EQ(b[2660], 2);
    EXPECT_EQ(at32(b, 3176), -1);
    EXPECT_EQ(b[3244], 2);                         // group search window state
    EXPECT_EQ(b[3264], 0);                         // lock_on_idle
    EXPECT_EQ(b[3273], 2);
    EXPECT_EQ(at32(b, 3276), -1);
    EXPECT_EQ(at32(b, 3324), -1);

    // Unused areas and every field come back as they were written.
    std::string mixed = b;
    for (std::size_t i : {1u, 77u, 1500u, 2332u, 2472u, 2661u, 3000u, 3266u, 3274u}) mixed[i] = '\x5a';
    mixed.replace(2672, 6, std::string("hello\0", 6));
    EXPECT_EQ(WriteLocalPrefs(ReadLocalPrefs(mixed)), mixed);
    EXPECT_EQ(ReadLocalPrefs(mixed).online_message, "hello");

    // Texts are cut to their fields, zero-terminated.
    p.host_key = std::string(300, 'h');
    p.font_name = std::string(40, 'f');
    b = WriteLocalPrefs(p);
    EXPECT_EQ(std::string(b.data() + 2108).size(), 199u);
    EXPECT_EQ(std::string(b.data() + 2376).size(), 31u);
}

TEST_F(SavedUsersTest, DefaultMainWindowPlacement) {
    struct Row {
        prefs_geometry g;
        int left, top, width, height, message_from;
    };
    const Row rows[] = {
        {{0, 0, 1000, 800, 150, 150, 40}, 400, 300, 200, 200, 53},    // raised to 200 x 200, centred
        {{0, 0, 1000, 800, 1200, 1600, 60}, 0, 0, 1000, 800, 30},     // the work area, panel halved
        {{100, 50, 1100, 850, 300, 500, 90}, 450, 200, 300, 500, 90}, // as it is
    };
    for (const auto& r : rows) {
        DefaultsGeometrySource() = [&r] { return r.g; };
        local_prefs p = UserDefaults().prefs;
        EXPECT_EQ(p.main_window.left, r.left);
        EXPECT_EQ(p.main_window.top, r.top);
        EXPECT_EQ(p.main_window.width, r.width);
        EXPECT_EQ(p.main_window.height, r.height);
        EXPECT_EQ(p.main_window.state, 2);
        EXPECT_EQ(p.message_from_height, r.message_from);
    }
}

TEST_F(SavedUsersTest, ReadingDamagedAndOddRecords) {
    const std::string block = BlockWithTab(1);
    const std::string ann = Record("ann", 1, "pw", 3328, block);
    struct Row {
        const char* what;
        std::string data;
        const char* names;
    };
    std::string empty_name = Record("", 0, "", 3328, block);
    std::string long_len = le32(501) + std::string(501, 'x') + std::string(1, '\0') + le32(3328) + block;
    std::string neg_len = le32(-1);
    std::string neg_block = Record("bob", 0, "", -5, "");
    std::string bad_pw = Record("bob", 1, "", 0, "").substr(0, 8) + le32(600);
    const std::string full = Record("bob", 1, "pw", 3328, block);
    const Row rows[] = {
        {"name length 0 is dropped", empty_name + ann, "ann"},
        {"name length 501 ends the reading", ann + long_len + ann, "ann"},
        {"negative name length", ann + neg_len + ann, "ann"},
        {"negative block size ends the reading", ann + neg_block + ann, "ann"},
        {"password length 600", ann + bad_pw, "ann"},
        {"cut inside the name", ann + full.substr(0, 5), "ann"},
        {"cut before the flag", ann + full.substr(0, 7), "ann"},
        {"cut inside the password length", ann + full.substr(0, 10), "ann"},
        {"cut inside the password", ann + full.substr(0, 13), "ann"},
        {"cut inside the block size", ann + full.substr(0, 15), "ann"},
        {"cut inside the block", ann + full.substr(0, 18 + 100), "ann"},
        {"cut one byte before the block's end", ann + full.substr(0, full.size() - 1), "ann"},
        {"cut inside a longer block's surplus", ann + Record("bob", 0, "", 4000, block + std::string(672, 'z')).substr(0, 3600), "ann"},
        {"empty file", "", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(Names(ReadSavedUsers(r.data, UserDefaults().prefs)), r.names) << r.what;

    // The whole record still reads.
    auto whole = ReadSavedUsers(ann + full, UserDefaults().prefs);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1].password, "pw");
}

TEST_F(SavedUsersTest, BlockSizesAndPasswordFlags) {
    // 4000: 3328 used, the rest skipped, the next record read.
    std::string big = BlockWithTab(3) + std::string(672, '\x77');
    // 1000: the first 1000 bytes from the file, the tail from the defaults.
    std::string small = BlockWithTab(0).substr(0, 1000);
    std::string data = Record("big", 1, "", 4000, big) + Record("small", 0, "", 1000, small) +
                       Record("flag7", 7, "x", 3328, BlockWithTab(1));
    UseServer("b.example:8132");  // defaults of another server
    auto list = ReadSavedUsers(data, UserDefaults().prefs);
    ASSERT_EQ(Names(list), "big,small,flag7");
    EXPECT_EQ(list[0].prefs.main_tab, 3);
    EXPECT_TRUE(list[0].save_password);     // flag 1, password length 0
    EXPECT_EQ(list[0].password, "");
    EXPECT_EQ(list[1].prefs.main_tab, 0);
    EXPECT_FALSE(list[1].save_password);
    EXPECT_EQ(list[1].prefs.host_key, "b.example:8132");
    EXPECT_EQ(list[1].prefs.support_available, -1);
    EXPECT_TRUE(list[2].save_password);     // any flag above 0
    EXPECT_EQ(list[2].password, "x");
    // A negative flag byte: no password follows.
    data = Record("neg", -1, "", 3328, BlockWithTab(1));
    list = ReadSavedUsers(data, UserDefaults().prefs);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].save_password);
}

TEST_F(SavedUsersTest, LongNamesAndPasswordsAreCutTo500) {
    std::string name(600, 'n'), password(600, 'p');
    name[599] = 'Z';
    EXPECT_TRUE(SetUser(name, password, true));
    std::string file = WriteSavedUsers(SavedUsers());
    EXPECT_EQ(at32(file, 0), 500);
    EXPECT_EQ(at32(file, 4 + 500 + 1), 500);
    EXPECT_EQ(file.size(), 4 + 500 + 1 + 4 + 500 + 4 + kLocalPrefsSize);
    auto list = ReadSavedUsers(file, UserDefaults().prefs);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, std::string(500, 'n'));
    EXPECT_EQ(list[0].password, std::string(500, 'p'));  // unscrambled with the key it was scrambled with
}

TEST_F(SavedUsersTest, SetUserMatchesWithoutLetterCase) {
    EXPECT_TRUE(SetUser("Bob", "pw", true));   // new
    EXPECT_TRUE(SetUser("ann", "", false));    // new
    SavedUsers()[1].prefs.main_tab = 3;
    EXPECT_TRUE(SetUser("BOB", "pw", true));   // not first: moved
    EXPECT_EQ(Names(SavedUsers()), "BOB,ann");
    EXPECT_EQ(SavedUsers()[0].prefs.main_tab, 3);  // its block kept
    EXPECT_FALSE(SetUser("bob", "pw", true));  // first, same choice: only the spelling
    EXPECT_EQ(SavedUsers()[0].name, "bob");
    EXPECT_TRUE(SetUser("bob", "other", true));
    EXPECT_TRUE(SetUser("bob", "other", false));  // save off clears the kept password
    EXPECT_EQ(SavedUsers()[0].password, "");
    EXPECT_FALSE(SavedUsers()[0].save_password);
    EXPECT_FALSE(SetUser("bob", "typed", false));
    // Without set-password the password is not touched.
    EXPECT_TRUE(SetUser("ann", "x", true));
    EXPECT_FALSE(SetUser("ANN", "", false, false));
    EXPECT_EQ(SavedUsers()[0].password, "x");
    EXPECT_EQ(SavedUsers().size(), 2u);
}

TEST_F(SavedUsersTest, SameNameOnTwoServersGivesTwoAccounts) {
    SetUser("ann", "one", true);
    SavedUsers()[0].prefs.main_tab = 1;
    UseServer("b.example:8132");
    EXPECT_FALSE(UserNameMatch(SavedUsers()[0], "ann"));
    EXPECT_EQ(GetPrefs("ANN").main_tab, 2);  // the defaults: ann is saved on the other server only
    EXPECT_TRUE(SetUser("Ann", "two", true));
    SavedUsers()[0].prefs.main_tab = 3;
    ASSERT_EQ(SavedUsers().size(), 2u);
    EXPECT_EQ(SavedUsers()[0].prefs.host_key, "b.example:8132");
    EXPECT_EQ(SavedUsers()[1].prefs.host_key, "a.example:8132");
    ASSERT_TRUE(TLogin::SaveUsers());
    TLogin::LoadUsers(false);
    EXPECT_EQ(GetPrefs("ann").main_tab, 3);
    UseServer("a.example:8132");
    EXPECT_EQ(GetPrefs("ann").main_tab, 1);
    EXPECT_EQ(SavedUsers()[1].password, "one");
    // SetPrefs stores only for an account in the file.
    local_prefs p = GetPrefs("ann");
    p.online_state = 2;
    SetPrefs("ANN", p);
    TLogin::LoadUsers(false);
    EXPECT_EQ(GetPrefs("ann").online_state, 2);
    SetPrefs("nobody", p);
    TLogin::LoadUsers(false);
    EXPECT_EQ(Names(SavedUsers()), "Ann,ann");
}

TEST_F(SavedUsersTest, SaveWritesAPrivateFileAndAFailedSaveKeepsTheOldOne) {
    std::string path = GetSavedUsersFile();
    ASSERT_TRUE(ktest::write_file(path, "old"));
    chmod(path.c_str(), 0644);
    SetUser("ann", "pw", true);
    ASSERT_TRUE(TLogin::SaveUsers());
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4 + 3 + 1 + 4 + 2 + 4 + 3328);
    const std::string saved = ktest::read_file(path);

    // A full disk: the file size limit stops the write of the temporary file.
    ktest::TempDir logs;
    LogSetPath(logs.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    SetUser("bob", "pw2", true);
    struct rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 5000;  // above the log file, below the two accounts
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = TLogin::SaveUsers();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    LogClose();
    LogSetPath("");
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktest::read_file(path), saved);
    std::string log = ktest::read_file(logs.file("log.txt"));
    EXPECT_NE(log.find("Could not write to " + path), std::string::npos) << log;
    EXPECT_EQ(log.find("pw2"), std::string::npos);
    TLogin::LoadUsers(false);
    EXPECT_EQ(Names(SavedUsers()), "ann");
}

TEST_F(SavedUsersTest, StartUpDefaultUserIsAppliedAtEveryLoad) {
    UseStartupLines("default_user user1\ndefault_pass pw1234\n");
    ASSERT_TRUE(ktest::write_file(GetSavedUsersFile(), Record("ann", 0, "", 3328, BlockWithTab(2))));
    TLogin::LoadUsers(false);
    ASSERT_EQ(Names(SavedUsers()), "user1,ann");
    EXPECT_EQ(SavedUsers()[0].password, "pw1234");
    EXPECT_TRUE(SavedUsers()[0].save_password);
    auto on_disk = ReadSavedUsers(ktest::read_file(GetSavedUsersFile()), UserDefaults().prefs);
    EXPECT_EQ(Names(on_disk), "user1,ann");

    // Another account used since: the default user goes to the front again.
    SetUser("ann", "", false);
    TLogin::SaveUsers();
    TLogin::LoadUsers(false);
    EXPECT_EQ(Names(SavedUsers()), "user1,ann");
    // No configured password: every load clears the kept one, on disk too.
    UseStartupLines("default_user user1\n");
    TLogin::LoadUsers(false);
    on_disk = ReadSavedUsers(ktest::read_file(GetSavedUsersFile()), UserDefaults().prefs);
    ASSERT_EQ(on_disk.size(), 2u);
    EXPECT_FALSE(on_disk[0].save_password);
    EXPECT_EQ(on_disk[0].password, "");

    // A run that applied a default user never takes the login name.
    Config.set_windows_username = true;
    TLogin::LoadUsers(false);
    EXPECT_EQ(Names(SavedUsers()), "user1,ann");
}

TEST_F(SavedUsersTest, SystemLoginNameIsOfferedOncePerRun) {
    Config.set_windows_username = true;
    SetUser("ann", "pw", true);
    TLogin::SaveUsers();
    TLogin::LoadUsers(false);
    ASSERT_EQ(SavedUsers().size(), 2u);
    std::string login = SavedUsers()[0].name;
    EXPECT_FALSE(login.empty());
    EXPECT_FALSE(SavedUsers()[0].save_password);
    EXPECT_EQ(Names(ReadSavedUsers(ktest::read_file(GetSavedUsersFile()), UserDefaults().prefs)), login + ",ann");
    // ann used since: the next load of the run leaves her first.
    SetUser("ann", "pw", true);
    TLogin::SaveUsers();
    TLogin::LoadUsers(false);
    EXPECT_EQ(Names(SavedUsers()), "ann," + login);
    EXPECT_EQ(SavedUsers()[0].password, "pw");
}

TEST_F(SavedUsersTest, ProbeListsTheAccountsOfAFile) {
    SetUser("ann", "", false);
    UseServer("b.example:8133");
    SetUser("user1", "pw1234", true);
    ASSERT_TRUE(TLogin::SaveUsers());
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "users", GetSavedUsersFile()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "user1 1 6 b.example:8133\nann 0 0 a.example:8132\n");
    r = ktest::run_program({ktest::bin_path("mivra-probe"), "users", GetSavedUsersFile() + ".none"});
    EXPECT_EQ(r.status, 1);
}

// The start-up files' default account becomes a saved account of the server
// the settings name, and its password reaches no log.
TEST(SavedUsersProgram, StartUpDefaultUserIsSaved) {
    ktest::TempDir program, data;
    for (const char* name : {"MivraClient", "mivra-probe"})
        ASSERT_EQ(symlink(ktest::bin_path(name).c_str(), program.file(name).c_str()), 0);
    ASSERT_TRUE(ktest::write_file(program.file("config.ini"),
                                  "program_name Testname\ndefault_ssl_port 8143\ndefault_user user1\n"
                                  "default_pass pw1234\n"));
    ASSERT_EQ(mkdir(data.file("Testname").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Testname/Kestrum.ini"),
                                  "version 105\r\nhost http://kestrum.invalid\r\nport 8132\r\n"));
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = data.path();
    auto r = ktest::run_program({program.file("MivraClient"), "-stop", "-dlog"}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string users = data.file("Testname/Users.dat");
    struct stat st{};
    ASSERT_EQ(stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 3352);
    r = ktest::run_program({program.file("mivra-probe"), "users", users}, opt);
    EXPECT_EQ(r.out, "user1 1 6 kestrum.invalid:8132\n") << r.err;
    std::string log = ktest::read_file(data.file("Testname/dlog.txt"));
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("pw1234"), std::string::npos);
}
