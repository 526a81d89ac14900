// acctgate end to end: request lines piped in, reply lines and the account
// files of a temporary folder checked afterwards.
#include "testsupport.h"
#include "ualib.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string today() { return std::to_string(time(nullptr) / 86400); }

uid_t owner_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_uid;
}

// The line of name in an account file, or "" when there is none.
std::string line_of(const std::string& text, const std::string& name) {
    for (const auto& l : lines_of(text))
        if (l.rfind(name + ":", 0) == 0) return l;
    return "";
}

class Gate : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "acctgate gives homes to other uids; run the tests as root";
        home = dir.file("home");
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_TRUE(ktest::write_file(dir.file("passwd"), "root:x:0:0:root:/root:/bin/bash\n"
                                                          "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"));
        ASSERT_TRUE(ktest::write_file(dir.file("shadow"), "root:*:19000:0:99999:7:::\n"
                                                          "daemon:*:19000:0:99999:7:::\n"));
        ASSERT_EQ(chmod(dir.file("shadow").c_str(), 0640), 0);
        ASSERT_TRUE(ktest::write_file(dir.file("group"), "root:x:0:\ndaemon:x:1:\nstaff:x:50:\n"));
        settings = {{"user_home", home},
                    {"user_baseid", "1000"},
                    {"lowerbound_uid", "1000"},
                    {"crypt_type", "MD5"},
                    {"passwd_file", dir.file("passwd")},
                    {"shadow_file", dir.file("shadow")},
                    {"group_file", dir.file("group")},
                    {"loglevel", "debug"}};
        save_ini();
    }

    void setting(const std::string& name, const std::string& value) {
        settings[name] = value;
        save_ini();
    }

    void save_ini() {
        std::string text;
        for (const auto& [k, v] : settings) text += k + " " + v + "\n";
        ASSERT_TRUE(ktest::write_file(dir.file("acctgate.ini"), text));
    }

    ktest::RunResult gate(const std::string& input, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{ktest::bin_path("acctgate"), "-path", dir.path()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ktest::RunOptions opt;
        opt.input = input;
        return ktest::run_program(argv, opt);
    }

    std::vector<std::string> answers(const std::string& input) {
        const auto r = gate(input);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return lines_of(r.out);
    }

    std::string file(const std::string& name) const { return ktest::read_file(dir.file(name)); }

    // The account files and every name under the folder except the log.
    std::string snapshot() const {
        std::string out = file("passwd") + "|" + file("shadow") + "|" + file("group") + "|";
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            const std::string p = e.path().string();
            if (p.find("acctgate.log") == std::string::npos && p.find(".pwd.lock") == std::string::npos)
                names.push_back(p);
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names) out += n + "\n";
        return out;
    }

    // pwck checks the primary group through the system's group database,
    // not our group file; such a warning is accepted when our file has it.
    ::testing::AssertionResult pwck_accepts() const {
        if (!ktest::file_exists("/usr/sbin/pwck")) return ::testing::AssertionFailure() << "pwck missing";
        const auto r = ktest::run_program({"/usr/sbin/pwck", "-r", dir.file("passwd"), dir.file("shadow")});
        bool other = false;
        for (const auto& l : lines_of(r.out + r.err)) {
            if (l == "pwck: no changes") continue;
            const size_t at = l.find("': no group ");
            if (l.rfind("user '", 0) == 0 && at != std::string::npos) {
                const std::string gid = l.substr(at + 12);
                bool ours = false;
                for (const auto& g : lines_of(file("group"))) ours = ours || g.find(":" + gid + ":") != std::string::npos;
                if (ours) continue;
            }
            other = true;
        }
        if (other || (r.status != 0 && r.status != 2))
            return ::testing::AssertionFailure() << "pwck " << r.status << ": " << r.out << r.err;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult grpck_accepts() const {
        const auto r = ktest::run_program({"/usr/sbin/grpck", "-r", dir.file("group")});
        if (r.status != 0) return ::testing::AssertionFailure() << "grpck " << r.status << ": " << r.out << r.err;
        return ::testing::AssertionSuccess();
    }

    ktest::TempDir dir;
    std::string home;
    std::map<std::string, std::string> settings;
};

// ---------------------------------------------------------------- the session

class GateCrypt : public Gate, public ::testing::WithParamInterface<const char*> {};

TEST_P(GateCrypt, AddCheckRefuseDeleteLeavesNothingOfTheUser) {
    setting("crypt_type", GetParam());
    const std::string before = snapshot();
    EXPECT_EQ(answers("set bob pw1 name=\"Bob\"\ncheck bob pw1\ncheck bob nope\ndel bob\nexit\n"),
              (std::vector<std::string>{"+OK bob added successfully", "+OK bob config 1000 name=\"Bob\"",
                                        "-ERR bob not found or password incorrect", "+OK bob deleted"}));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(pwck_accepts());
    EXPECT_TRUE(grpck_accepts());
}

INSTANTIATE_TEST_SUITE_P(Hashes, GateCrypt, ::testing::Values("MD5", "SHA512"));

TEST_F(Gate, WrittenFilesPassPwckAndGrpck) {
    EXPECT_EQ(answers("set bob pw1 name=\"Bob\"\nset carol pw2 fwd=\"c@example.org\"\n"),
              (std::vector<std::string>{"+OK bob added successfully", "+OK carol added successfully"}));
    EXPECT_EQ(line_of(file("passwd"), "bob"), "bob:x:1000:1000::" + home + "/bob/:/bin/bash");
    EXPECT_EQ(line_of(file("passwd"), "carol"), "carol:x:1001:1001::" + home + "/carol/:/bin/bash");
    const std::string shadow = line_of(file("shadow"), "bob");
    EXPECT_EQ(shadow.rfind("bob:$1$", 0), 0u) << shadow;
    EXPECT_EQ(shadow.substr(shadow.find(':', 5)), ":" + today() + ":0:99999:7:::0");
    EXPECT_EQ(line_of(file("group"), "bob"), "bob:x:1000:");
    EXPECT_EQ(line_of(file("group"), "carol"), "carol:x:1001:");
    EXPECT_EQ(owner_of(home + "/bob"), 1000u);
    EXPECT_EQ(owner_of(home + "/carol/.forward"), 1001u);
    EXPECT_FALSE(ktest::file_exists(dir.file("passwd.tmp")));
    EXPECT_TRUE(pwck_accepts());
    EXPECT_TRUE(grpck_accepts());
}

// ---------------------------------------------------------------- refusals

TEST_F(Gate, UnsafeNamesAndSystemAccountsAreRefusedAndChangeNothing) {
    const std::string before = snapshot();
    struct {
        std::string request, reply;
    } cases[] = {
        {"set root x", "-ERR root UID is below lowerbound of 1000"},
        {"set ../x x", "-ERR Invalid user name"},
        {"set a:b x", "-ERR Invalid user name"},
        {"set a,b x", "-ERR Invalid user name"},
        {"set a\\b x", "-ERR Invalid user name"},
        {"set x/../../y x", "-ERR Invalid user name"},
        {"set -x x", "-ERR Invalid user name"},
        {"set .. x", "-ERR Invalid user name"},
        {"set a\x01" "b x", "-ERR Invalid user name"},
        {"set " + std::string(33, 'a') + " x", "-ERR Invalid user name"},
        {"set daemon x", "-ERR daemon UID is below lowerbound of 1000"},
        {"del root", "-ERR root UID is below lowerbound of 1000"},
        {"del ../home", "-ERR Invalid user name"},
        {"lookup root", "-ERR root not found"},
        {"check root x", "-ERR root not found or password incorrect"},
        {"check a:b x", "-ERR Invalid user name"},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        input += c.request + "\n";
        expected.push_back(c.reply);
    }
    EXPECT_EQ(answers(input), expected);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Gate, RootIsNoAccountEvenWithoutALowerBound) {
    setting("lowerbound_uid", "0");
    const std::string before = snapshot();
    EXPECT_EQ(answers("lookup root\nset root x\ndel root\nlookup daemon\n"),
              (std::vector<std::string>{"-ERR root not found", "-ERR root UID is below lowerbound of 0",
                                        "-ERR root UID is below lowerbound of 0", "+OK daemon config 1 "}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Gate, RequestErrorsAndLongLines) {
    // A line over 1023 characters is one refused request, never two.
    const std::string long_line = "lookup " + std::string(1020, 'a') + "version";
    const auto r = gate("\nfrob\ncheck\nlookup\nset bob\ndel\nsearch\n" + long_line + "\nversion\nhelp\nexit\nversion\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-ERR Command [] not found\n"
                     "-ERR Command [frob] not found\n"
                     "-ERR The [check] command requires two parameters\n"
                     "-ERR The [lookup] command requires a parameter\n"
                     "-ERR The [set] command requires at least two parameters\n"
                     "-ERR The [del] command requires a parameter\n"
                     "-ERR The [search] command requires a parameter\n"
                     "-ERR Request line too long\n"
                     "+OK Acctgate 2.0h\n"
                     "+DATA Acctgate 2.0h help\n"
                     "+DATA check <user> <pass>\n"
                     "+DATA lookup <user>\n"
                     "+DATA set <user> <pass>|(NULL) [label=\"value\"]\n"
                     "+DATA del <user>\n"
                     "+DATA search <string> [-from n] [-max m]\n"
                     "+DATA version \n"
                     "+DATA help \n"
                     "+DATA exit \n"
                     "+DATA quit \n"
                     "+OK done\n");
}

TEST_F(Gate, StartupFailuresSayDead) {
    const std::string missing = dir.file("missing");
    struct {
        std::vector<std::string> args;
        const char* ini; // null: keep the fixture's
        std::string out;
    } cases[] = {
        {{"-path"}, nullptr, "-DEAD Error with cmd line parameters, Expected parameter following '-path'\n"},
        {{"-path", missing}, nullptr,
         "-DEAD Unable to append to logfile '" + missing + "/acctgate.log', No such file or directory\n"},
        {{"-path", dir.path()}, "", "-DEAD Failed to load config settings, No such file or directory\n"},
        {{"-path", dir.path()}, "htpasswd true\n", "-DEAD CANNOT run in shadow AND htpasswd modes"},
    };
    for (const auto& c : cases) {
        if (c.ini) {
            unlink(dir.file("acctgate.ini").c_str());
            if (*c.ini) ktest::write_file(dir.file("acctgate.ini"), c.ini);
        }
        std::vector<std::string> argv{ktest::bin_path("acctgate")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = ktest::run_program(argv);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.out, c.out);
    }
}

// ---------------------------------------------------------------- concurrency

TEST_F(Gate, TwoHelpersSideBySideKeepEveryChange) {
    const int per_helper = 40;
    std::string a, b;
    for (int i = 0; i < per_helper; ++i) {
        a += "set a" + std::to_string(i) + " pw\n";
        b += "set b" + std::to_string(i) + " pw\n";
    }
    ktest::Process pa, pb;
    ktest::RunOptions oa, ob;
    oa.input = a + "exit\n";
    ob.input = b + "exit\n";
    const std::vector<std::string> argv{ktest::bin_path("acctgate"), "-path", dir.path()};
    ASSERT_TRUE(pa.start(argv, oa));
    ASSERT_TRUE(pb.start(argv, ob));
    ASSERT_TRUE(pa.wait(std::chrono::seconds(60)));
    ASSERT_TRUE(pb.wait(std::chrono::seconds(60)));
    EXPECT_EQ(lines_of(pa.out()).size(), static_cast<size_t>(per_helper)) << pa.out();
    EXPECT_EQ(lines_of(pb.out()).size(), static_cast<size_t>(per_helper)) << pb.out();

    std::set<int> uids;
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < per_helper; ++i) {
            const std::string name = prefix + std::to_string(i);
            const std::string pw = line_of(file("passwd"), name);
            ASSERT_NE(pw, "") << name;
            uids.insert(std::stoi(pw.substr(pw.find(":x:") + 3)));
            EXPECT_NE(line_of(file("shadow"), name), "") << name;
            EXPECT_NE(line_of(file("group"), name), "") << name;
        }
    }
    EXPECT_EQ(uids.size(), static_cast<size_t>(2 * per_helper)) << "every new user has a uid of its own";
    EXPECT_TRUE(pwck_accepts());
    EXPECT_TRUE(grpck_accepts());
}

TEST_F(Gate, WaitsForTheFoldersAccountLock) {
    const int fd = open(dir.file(".pwd.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &fl), 0);
    ktest::Process p;
    ktest::RunOptions opt;
    opt.input = "set bob pw\nexit\n";
    ASSERT_TRUE(p.start({ktest::bin_path("acctgate"), "-path", dir.path()}, opt));
    EXPECT_FALSE(p.wait(std::chrono::milliseconds(300)));
    EXPECT_EQ(line_of(file("passwd"), "bob"), "");
    close(fd); // releases the lock
    ASSERT_TRUE(p.wait(std::chrono::seconds(20)));
    EXPECT_EQ(p.out(), "+OK bob added successfully\n");
    EXPECT_NE(line_of(file("passwd"), "bob"), "");
}

// ---------------------------------------------------------------- check

TEST_F(Gate, CheckAndLookupAnswers) {
    const std::string md5 = ua_crypt("good", 12, "$1$");
    ASSERT_FALSE(md5.empty());
    const int old = 1, now = static_cast<int>(time(nullptr) / 86400);
    struct {
        std::string name, shadow_tail; // shadow fields after the password
        std::string shadow_pw;
        std::string request, reply;
    } cases[] = {
        {"bob", "19000:0:99999:7:::", md5, "check bob good", "+OK bob config 1100 "},
        {"bob", "", "", "check BOB good", "+OK bob config 1100 "},
        {"bob", "", "", "check bob good\r", "+OK bob config 1100 "},
        {"bob", "", "", "check bob bad", "-ERR bob not found or password incorrect"},
        {"bob", "", "", "check bob", "-ERR bob not found or password incorrect"},
        {"bob", "", "", "check Bob", "-ERR Bob not found or password incorrect"},
        {"bob", "", "", "lookup bob", "+OK bob config 1100 "},
        {"bob", "", "", "lookup Bob@Other.NET", "+OK bob@Other.NET config 1100 "},
        {"bob", "", "", "check ghost good", "-ERR ghost not found or password incorrect"},
        {"bob", "", "", "lookup ghost", "-ERR ghost not found"},
        {"exp", std::to_string(now - 10) + ":0:99999:7::" + std::to_string(old) + ":", md5, "check exp good",
         "-ERR exp password expired"},
        {"aged", std::to_string(now - 10) + ":0:5:7:::", md5, "check aged good", "-ERR aged password expired"},
        {"nomax", "1:0:0:7:::", md5, "check nomax good", "+OK nomax config 1100 "},
        {"nopw", "19000:0:99999:7:::", "", "check nopw good", "-ERR nopw not found or password incorrect"},
        {"locked", "19000:0:99999:7:::", "!" + md5, "check locked good",
         "-ERR locked not found or password incorrect"},
    };
    std::string passwd = file("passwd"), shadow = file("shadow"), input;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (!c.shadow_tail.empty()) {
            passwd += c.name + ":x:1100:1100::/nonexistent:/bin/sh\n";
            shadow += c.name + ":" + c.shadow_pw + ":" + c.shadow_tail + "\n";
        }
        input += c.request + "\n";
        expected.push_back(c.reply);
    }
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), passwd));
    ASSERT_TRUE(ktest::write_file(dir.file("shadow"), shadow));
    EXPECT_EQ(answers(input), expected);

    // Without the shadow file the passwd field holds the hash.
    setting("noshadow", "true");
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), passwd + "plain:" + md5 + ":1200:1200::/x:/bin/sh\n"));
    setting("domain", "example.org");
    EXPECT_EQ(answers("check plain good\ncheck plain bad\nlookup plain@other.net\n"),
              (std::vector<std::string>{"+OK plain@example.org config 1200 ",
                                        "-ERR plain@example.org not found or password incorrect",
                                        "+OK plain@other.net config 1200 "}));
}

TEST_F(Gate, EveryCryptTypeMakesAHashThatChecks) {
    struct {
        const char* type;
        const char* prefix;
        size_t length; // 0: any
    } cases[] = {
        {"NORMAL", "", 13}, {"EXTENDED", "", 13}, {"MD5", "$1$", 0}, {"BLOWFISH", "$2b$", 0}, {"SHA512", "$6$", 0},
    };
    for (const auto& c : cases) {
        setting("crypt_type", c.type);
        EXPECT_EQ(answers("set bob pw-" + std::string(c.type) + "\ncheck bob pw-" + c.type + "\n"),
                  (std::vector<std::string>{"+OK bob added successfully", "+OK bob config 1000 "}))
            << c.type;
        const std::string line = line_of(file("shadow"), "bob");
        const std::string hash = line.substr(4, line.find(':', 4) - 4);
        EXPECT_EQ(hash.rfind(c.prefix, 0), 0u) << c.type << " " << hash;
        if (c.length) {
            EXPECT_EQ(hash.size(), c.length) << c.type << " " << hash;
        }
    }
}

TEST_F(Gate, PasswordChangeSetsTheDayAndKeepsEmptyFields) {
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), file("passwd") + "carol:x:1005:1005::" + home + "/carol:/bin/sh\n"));
    ASSERT_TRUE(ktest::write_file(dir.file("shadow"), file("shadow") + "carol:$1$old$old:100:0:99999:7:::\n"));
    ASSERT_EQ(mkdir((home + "/carol").c_str(), 0755), 0);
    ASSERT_EQ(chown((home + "/carol").c_str(), 1005, 1005), 0);
    const std::string passwd = file("passwd"), group = file("group");
    EXPECT_EQ(answers("set carol newpw\ncheck carol newpw\n"),
              (std::vector<std::string>{"+OK carol added successfully", "+OK carol config 1005 "}));
    const std::string line = line_of(file("shadow"), "carol");
    EXPECT_EQ(line.substr(line.find(':', 6)), ":" + today() + ":0:99999:7:::");
    EXPECT_EQ(file("passwd"), passwd);
    EXPECT_EQ(file("group"), group);
}

// ---------------------------------------------------------------- home files

TEST_F(Gate, ForwardAndInfoFiles) {
    EXPECT_EQ(answers("set bob pw fwd=\"a@x.org , b@y.org\" name=\"Bob\"\nlookup bob\n"),
              (std::vector<std::string>{"+OK bob added successfully",
                                        "+OK bob config 1000 fwd=\"a@x.org,b@y.org\" name=\"Bob\""}));
    EXPECT_EQ(ktest::read_file(home + "/bob/.forward"), "a@x.org,b@y.org\n");
    EXPECT_EQ(ktest::read_file(home + "/bob/.acctgate_info"), "name=\"Bob\"\n");
    EXPECT_EQ(owner_of(home + "/bob/.acctgate_info"), 1000u);

    // A password of "(NULL)" touches only the two files; a fwd item last
    // in the text is cut without reading past its end.
    const std::string accounts = file("passwd") + file("shadow") + file("group");
    EXPECT_EQ(answers("set bob (NULL) name=\"Robert\" fwd=\"c@z.org\"\n"),
              (std::vector<std::string>{"+OK bob added successfully"}));
    EXPECT_EQ(file("passwd") + file("shadow") + file("group"), accounts);
    EXPECT_EQ(ktest::read_file(home + "/bob/.forward"), "c@z.org\n");
    EXPECT_EQ(ktest::read_file(home + "/bob/.acctgate_info"), "name=\"Robert\" \n");

    struct {
        std::string labels, reply;
    } refused[] = {
        {"fwd=\"|/bin/sh -c x\"", "-ERR Failed to save user bob info, Forward entry '|/bin/sh' is not a mail address"},
        {"fwd=\"/etc/passwd\"", "-ERR Failed to save user bob info, Forward entry '/etc/passwd' is not a mail address"},
        {"fwd=\":include:/etc/x\"",
         "-ERR Failed to save user bob info, Forward entry ':include:/etc/x' is not a mail address"},
        {"fwd=\"a@x.org,|cmd\"", "-ERR Failed to save user bob info, Forward entry '|cmd' is not a mail address"},
        {"fwd=\"\\bob\"", "-ERR Failed to save user bob info, Forward entry '\\bob' is not a mail address"},
        {"fwd=\"a@x.org", "-ERR Failed to save user bob info, No enclosing \" on fwd= info variable"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(answers("set bob (NULL) " + c.labels + "\n"), std::vector<std::string>{c.reply});
        EXPECT_EQ(ktest::read_file(home + "/bob/.forward"), "c@z.org\n");
    }
}

TEST_F(Gate, HomeFilesAreNeverFollowedOrTakenFromOthers) {
    ASSERT_EQ(answers("set bob pw\n"), std::vector<std::string>{"+OK bob added successfully"});
    const std::string secret = dir.file("secret");
    ASSERT_TRUE(ktest::write_file(secret, "root-only@x.org\n"));
    ASSERT_EQ(symlink(secret.c_str(), (home + "/bob/.forward").c_str()), 0);
    // An info file of another owner is not the account's to show.
    unlink((home + "/bob/.acctgate_info").c_str());
    ASSERT_TRUE(ktest::write_file(home + "/bob/.acctgate_info", "admin=\"1\"\n"));
    EXPECT_EQ(answers("lookup bob\nset bob (NULL) fwd=\"d@z.org\"\n"),
              (std::vector<std::string>{"+OK bob config 1000 ",
                                        "-ERR Failed to save user bob info, Failed to create '" + home +
                                            "/bob/.forward', not a regular file owned by the account"}));
    EXPECT_EQ(ktest::read_file(secret), "root-only@x.org\n");
    struct stat st;
    ASSERT_EQ(lstat((home + "/bob/.forward").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Gate, HomesAreMadeAndRemovedOnlyStrictlyUnderUserHome) {
    // eve's home lies outside user_home, mal's is alice's; neither is removed.
    const std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(chown(outside.c_str(), 1100, 1100), 0);
    ASSERT_TRUE(ktest::write_file(outside + "/keep", "x"));
    ASSERT_EQ(answers("set alice pw\n"), std::vector<std::string>{"+OK alice added successfully"});
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), file("passwd") + "eve:x:1100:1100::" + outside + ":/bin/sh\n" +
                                                          "mal:x:1101:1101::" + home + "/alice:/bin/sh\n"));
    // bob's home holds a link to a folder that must survive his removal.
    ASSERT_EQ(answers("set bob pw\n"), std::vector<std::string>{"+OK bob added successfully"});
    ASSERT_EQ(symlink(outside.c_str(), (home + "/bob/link").c_str()), 0);
    ASSERT_EQ(mkdir((home + "/bob/sub").c_str(), 0755), 0);
    ASSERT_TRUE(ktest::write_file(home + "/bob/sub/f", "x"));
    // A folder named like a user without an entry is nobody's to remove.
    ASSERT_EQ(mkdir((home + "/ghost").c_str(), 0755), 0);

    EXPECT_EQ(answers("del eve\ndel mal\ndel bob\ndel ghost\n"),
              (std::vector<std::string>{"-ERR Failed to remove users home directory (" + outside + ")",
                                        "-ERR Failed to remove users home directory (" + home + "/alice)",
                                        "+OK bob deleted", "+OK ghost deleted"}));
    EXPECT_TRUE(ktest::file_exists(outside + "/keep"));
    EXPECT_TRUE(ktest::file_exists(home + "/alice"));
    EXPECT_TRUE(ktest::file_exists(home + "/ghost"));
    EXPECT_FALSE(ktest::file_exists(home + "/bob"));
    EXPECT_EQ(line_of(file("passwd"), "eve"), "");
    EXPECT_EQ(line_of(file("passwd"), "mal"), "");

    // A link under user_home that leads out of it is no place for a home.
    setting("user_home", home + "/$HASH1");
    ASSERT_EQ(symlink(outside.c_str(), (home + "/c").c_str()), 0);
    EXPECT_EQ(answers("set carl pw\n"), (std::vector<std::string>{"-ERR Failed to create user's home directory '" +
                                                                  home + "/c/carl/', not under user_home"}));
    EXPECT_FALSE(ktest::file_exists(outside + "/carl"));
    EXPECT_EQ(line_of(file("passwd"), "carl"), "");
    EXPECT_EQ(line_of(file("shadow") + file("group"), "carl"), "");

    setting("user_home", home + "/$HASH2");
    EXPECT_EQ(answers("set dan pw\n"), std::vector<std::string>{"+OK dan added successfully"});
    EXPECT_EQ(owner_of(home + "/d/a/dan"), 1001u) << "bob's uid is free again";
}

// ---------------------------------------------------------------- groups

TEST_F(Gate, GroupsOfOthersAreNeitherJoinedNorDeleted) {
    ASSERT_TRUE(ktest::write_file(dir.file("group"), file("group") + "devs:x:1000:\nghost:x:1234:\nteam:x:60:ann,ghost,carl\n"));
    const std::string before = snapshot();
    EXPECT_EQ(answers("set staff pw\n"),
              std::vector<std::string>{"-ERR Cannot add staff, group staff already exists"});
    EXPECT_EQ(snapshot(), before);

    EXPECT_EQ(answers("set bob pw\ndel ghost\n"),
              (std::vector<std::string>{"+OK bob added successfully", "+OK ghost deleted"}));
    EXPECT_EQ(line_of(file("passwd"), "bob"), "bob:x:1001:1001::" + home + "/bob/:/bin/bash")
        << "gid 1000 is devs'";
    EXPECT_EQ(line_of(file("group"), "ghost"), "ghost:x:1234:");
    EXPECT_EQ(line_of(file("group"), "team"), "team:x:60:ann,carl");

    setting("user_group", "staff");
    EXPECT_EQ(answers("set carol pw\n"), std::vector<std::string>{"+OK carol added successfully"});
    EXPECT_EQ(line_of(file("passwd"), "carol"), "carol:x:1000:50::" + home + "/carol/:/bin/bash");
    EXPECT_EQ(line_of(file("group"), "carol"), "");

    setting("user_group", "100");
    EXPECT_EQ(answers("set dave pw\n"), std::vector<std::string>{"+OK dave added successfully"});
    EXPECT_EQ(line_of(file("passwd"), "dave"), "dave:x:1002:100::" + home + "/dave/:/bin/bash");

    setting("user_group", "nosuch");
    EXPECT_EQ(answers("set erin pw\n"),
              std::vector<std::string>{"-ERR Cannot add erin to group nosuch it does not exist"});
    EXPECT_EQ(line_of(file("passwd"), "erin"), "");
    EXPECT_EQ(line_of(file("shadow"), "erin"), "");
    EXPECT_FALSE(ktest::file_exists(home + "/erin"));
}

// ---------------------------------------------------------------- search

TEST_F(Gate, SearchWindowsAndPatterns) {
    ASSERT_EQ(answers("set alice pw\nset albert pw\nset bob pw\n").size(), 3u);
    struct {
        std::string request;
        std::vector<std::string> replies;
    } cases[] = {
        {"search al", {"+DATA alice ", "+DATA albert ", "+OK Search complete 2 items found out of 3"}},
        {"search A*", {"+DATA alice ", "+DATA albert ", "+OK Search complete 2 items found out of 3"}},
        {"search ?ob", {"+DATA bob ", "+OK Search complete 1 items found out of 3"}},
        {"search *", {"+DATA alice ", "+DATA albert ", "+DATA bob ", "+OK Search complete 3 items found out of 3"}},
        {"search * -from 1", {"+DATA alice ", "+DATA albert ", "+DATA bob ", "+OK Search complete 3 items found out of 3"}},
        {"search * -from 2", {"+DATA bob ", "+OK Search complete 1 items found out of 3"}},
        {"search * -max 0", {"+OK Search complete 0 items found out of 3"}},
        {"search *@example.org -max 1 -from 1", {"+DATA alice@example.org ", "+OK Search complete 1 items found out of 3"}},
        {"search root", {"+OK Search complete 0 items found out of 3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(answers(c.request + "\n"), c.replies) << c.request;
}

// ---------------------------------------------------------------- other modes

TEST_F(Gate, HtpasswdFileOfNamesAndPasswords) {
    ASSERT_TRUE(ktest::write_file(dir.file("htpasswd"), "old:" + ua_crypt("o", 12, "$1$") + "\n"));
    setting("passwd_file", dir.file("htpasswd"));
    setting("htpasswd", "true");
    setting("noshadow", "true");
    EXPECT_EQ(answers("set bob pw\ncheck bob pw\ncheck old o\nsearch *\n"),
              (std::vector<std::string>{"+OK bob added successfully", "+OK bob config 0 ", "+OK old config 0 ",
                                        "+DATA old ", "+DATA bob ", "+OK Search complete 2 items found out of 2"}));
    const std::string line = line_of(file("htpasswd"), "bob");
    EXPECT_EQ(line.rfind("bob:$1$", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 1);
    EXPECT_TRUE(ktest::file_exists(home + "/bob"));
    EXPECT_EQ(answers("del bob\n"), std::vector<std::string>{"+OK bob deleted"});
    EXPECT_EQ(line_of(file("htpasswd"), "bob"), "");
    EXPECT_FALSE(ktest::file_exists(home + "/bob"));
    EXPECT_EQ(file("group"), "root:x:0:\ndaemon:x:1:\nstaff:x:50:\n");
}

TEST_F(Gate, ChangesProcessRunsAfterASet) {
    const std::string marker = dir.file("changed");
    struct {
        std::string command, retries, reply;
    } cases[] = {
        {"/usr/bin/touch " + marker, "10", "+OK bob added successfully"},
        {"/bin/false", "10", "-ERR bob spawn failed, Child failed, status 1"},
        {dir.file("nosuch"), "10", "-ERR bob spawn failed, Child failed, status 127"},
        {"/bin/sleep 5", "2", "-ERR bob spawn did not finish, increase changes_retries"},
    };
    for (const auto& c : cases) {
        setting("changes_process", c.command);
        setting("changes_retries", c.retries);
        EXPECT_EQ(answers("set bob pw\n"), std::vector<std::string>{c.reply}) << c.command;
    }
    EXPECT_TRUE(ktest::file_exists(marker));
}

TEST_F(Gate, CommandsFromTheCommandLine) {
    ASSERT_EQ(answers("set bob pw\n"), std::vector<std::string>{"+OK bob added successfully"});
    auto r = gate("version\n", {"-lookup", "bob", "-check", "bob", "pw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+OK bob config 1000 \n+OK bob config 1000 \n") << "standard input is not read";
    r = gate("", {"-lookup", "ghost"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-ERR ghost not found\n");
}

// ---------------------------------------------------------------- not root

class NotRoot : public Gate {
protected:
    void SetUp() override {
        Gate::SetUp();
        if (IsSkipped()) return;
        if (const std::string missing = ktest::missing_tools({"/usr/bin/setpriv"}); !missing.empty()) GTEST_FAIL() << missing;
    }

    ktest::RunResult as_nobody(const std::string& program, const std::vector<std::string>& args,
                               const ktest::RunOptions& opt = {}) {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv, opt);
    }
};

TEST_F(NotRoot, PathAndCommandLineCommandsAreRefused) {
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-path", dir.path()}, "-DEAD Error with cmd line parameters, -path is only taken from root\n"},
        {{"-version"}, "-DEAD Error with cmd line parameters, commands on the command line are only taken from root\n"},
    };
    for (const auto& c : cases) {
        const auto r = as_nobody(ktest::bin_path("acctgate"), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_FALSE(ktest::file_exists(dir.file("acctgate.log")));
}

TEST_F(NotRoot, SettingsComeFromTheFixedFolder) {
    const std::string hooks = fs::path(ktest::bin_path("acctgate")).parent_path().string() + "/testhooks/acctgate";
    ktest::TempDir fixed;
    ASSERT_EQ(chmod(fixed.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_TRUE(ktest::write_file(fixed.file("acctgate.ini"), "loglevel info\n"));
    ktest::RunOptions opt;
    opt.cwd = dir.path(); // holds an acctgate.ini of its own, which must not be read
    opt.env["ACCTGATE_FIXED_DIR"] = fixed.path();
    opt.input = "version\n";
    auto r = as_nobody(hooks, {}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+OK Acctgate 2.0h\n");
    EXPECT_TRUE(ktest::file_exists(fixed.file("acctgate.log")));
    EXPECT_FALSE(ktest::file_exists(dir.file("acctgate.log")));

    ASSERT_TRUE(ktest::write_file(fixed.file("acctgate.ini"), "changes_process /usr/bin/id\n"));
    r = as_nobody(hooks, {}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-DEAD Failed to load config settings, changes_process is only run when root runs acctgate\n");

    // The shipped program has no such hook: it looks in its built-in folder.
    if (ktest::file_exists(ACCTGATE_CONFIG_DIR)) return;
    r = as_nobody(ktest::bin_path("acctgate"), {}, opt);
    EXPECT_EQ(r.out.rfind("-DEAD Unable to append to logfile '" ACCTGATE_CONFIG_DIR "/acctgate.log'", 0), 0u) << r.out;
}

} // namespace
