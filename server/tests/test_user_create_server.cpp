// Making accounts on the real server through its command file: one account
// and its password, a batch file, an administrator; no password in the clear
// anywhere in the data folder, the debug and users logs included.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"

namespace {

using servercli::kestrum;
using servercli::vars_slot;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Given to each start of the server below. The searches for a clear password cover a log only if
// it is being written, so dropping a line here would quietly narrow them.
constexpr const char* LOGS = "log_debug on 1MB 2 flush\nlog_users on 1MB 2 flush\nlog_actions on 1MB 2 flush\n";

// Files of the data folder that hold the text.
std::vector<std::string> files_holding(const std::string& folder, const std::string& text) {
    std::vector<std::string> out;
    // The walk goes into subfolders such as log and work and reads each regular file whole. The
    // order of the results is not fixed, which does no harm while callers expect at most one path.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && contains(ktest::read_file(e.path().string()), text)) out.push_back(e.path());
    return out;
}

// Puts a blank after each path, the last one too: no paths give an empty string, one path gives
// the path and a blank. That is why some expected values below end in a blank, and a failed
// comparison names the files.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + " ";
    return s;
}

// Checks the stored hash outside the server. crypt takes the scheme and salt from the front of the
// hash, so hashing the typed password with the hash as salt gives the same text back on a match.
// Perl's ne then yields an empty value and exit status 0; a mismatch exits with 1.
bool perl_crypt_matches(const std::string& typed, const std::string& hash) {
    const char* check = "exit(crypt($ARGV[0],$ARGV[1]) ne $ARGV[1])";
    return ktest::run_program({"/usr/bin/perl", "-e", check, typed, hash}).status == 0;
}

TEST(UserCreateServer, SetUserAddsThenUpdatesAndKeepsOnlyAHash) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start(LOGS)) << s.proc.out();
    auto r = kestrum(s, {"-set_user", "anne", "secret1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Added new user [anne]")) << r.out;
    EXPECT_TRUE(contains(r.out, "Setting user=\"anne\" pass=\"*******\"")) << r.out;
    EXPECT_FALSE(contains(r.out, "secret1")) << r.out;
    r = kestrum(s, {"-set_user", "anne", "secret2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Updated password for user [anne]")) << r.out;
    EXPECT_TRUE(contains(r.out, "+OK Successfully did command [cmd_set_user_anne-*******]")) << r.out;
    r = kestrum(s, {"-uid", "anne"});
    EXPECT_TRUE(contains(r.out, "User \"anne\" user-id=1")) << r.out;
    r = kestrum(s, {"-cmd", "cmd_set_user_anne"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.out, "-ERROR Expected \"-\" between user name and password")) << r.out;
    EXPECT_FALSE(contains(r.out, "Successfully did command")) << r.out;

    // The second run has just the files of the first to go on, so the same user-id shows that the
    // account was stored and not merely held in memory.
    s.stop();
    std::filesystem::remove(s.dir.file("work/kestrum.pid"));
    ASSERT_TRUE(s.start(LOGS)) << s.proc.out();
    r = kestrum(s, {"-uid", "anne"});
    EXPECT_TRUE(contains(r.out, "User \"anne\" user-id=1")) << r.out;
    s.stop();

    std::string hash;
    int lines = 0;
    std::string dat = ktest::read_file(s.dir.file("users.dat"));
    for (const std::string& line : servercli::lines_of(dat)) {
        if (line.rfind("v:4|h:1|u:1|0:anne|", 0) != 0) continue;
        lines++;
        size_t p = line.find("|1:");
        // The value starts three characters after the bar at p and ends before the next bar: with
        // p at 20 and the next bar at 26, three characters from 23 are taken. With no closing bar
        // the length is far too big and substr stops at the end of the line.
        if (p != std::string::npos) hash = line.substr(p + 3, line.find('|', p + 3) - p - 3);
    }
    EXPECT_EQ(lines, 1) << dat;
    ASSERT_FALSE(hash.empty()) << dat;
    EXPECT_TRUE(perl_crypt_matches("secret2", hash)) << hash;
    EXPECT_FALSE(perl_crypt_matches("secret1", hash)) << hash;
    EXPECT_EQ(joined(files_holding(s.dir.path(), "secret2")), "");
    EXPECT_EQ(joined(files_holding(s.dir.path(), "secret1")), "");
    EXPECT_EQ(vars_slot(s.dir.file("work/vars.dat"), 45), 1);
    EXPECT_TRUE(contains(ktest::read_file(s.dir.file("log/users.log")), "Creating new user [1:anne]"));
}

TEST(UserCreateServer, SetUsersFileThenAdministrator) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("f.txt"), "carol pass=Kp7wq3 display=\"Carol Ann\"\n");
    ASSERT_TRUE(s.start(LOGS)) << s.proc.out();
    auto r = kestrum(s, {"-setusers", "f.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Modified 0 users. Added 1 users")) << r.out;
    r = kestrum(s, {"-admin", "carol"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Successfully did command [cmd_admin_carol]")) << r.out;
    r = kestrum(s, {"-admin", "nobody"});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "-ERROR No such user \"nobody\"")) << r.out;
    r = kestrum(s, {"-addusers", "missing.txt"});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "-ERROR Can not find file [" + s.dir.file("missing.txt") + "]")) << r.out;
    // add_users.txt is the file read when -addusers is given no name. The line for carol, who
    // exists, adds nothing, so the count is 1 and dan gets the next id, 2.
    ktest::write_file(s.dir.file("add_users.txt"), "carol display=Other\ndan pass=Dn4kx\n");
    r = kestrum(s, {"-addusers"});
    EXPECT_TRUE(contains(r.out, "+OK Added 1 users")) << r.out;
    r = kestrum(s, {"-uid", "dan"});
    EXPECT_TRUE(contains(r.out, "User \"dan\" user-id=2")) << r.out;
    s.stop();
    std::string users_log = ktest::read_file(s.dir.file("log/users.log"));
    EXPECT_TRUE(contains(users_log, "Doing line [carol pass=******")) << users_log;
    // The password may stand in the file the test itself wrote and nowhere else.
    EXPECT_EQ(joined(files_holding(s.dir.path(), "Kp7wq3")), s.dir.file("f.txt") + " ");
    EXPECT_EQ(joined(files_holding(s.dir.path(), "Dn4kx")), s.dir.file("add_users.txt") + " ");
}

// A failed store of one account of a user file leaves that account out whole: each
// account is there with its password or not there at all, before and after a restart.
TEST(UserCreateServer, SetUsersFileStoresEachAccountWholeOrNotAtAll) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("f.txt"), "ann pass=Ann4pw\nben pass=Ben4pw\ncid pass=Cid4pw\n");
    // Fails the third write to users.dat with EIO. After the version line, ann is the second write
    // and ben the third, so two of the three accounts are added.
    s.env["KESTRUM_FAIL"] = "write:users.dat:3:EIO"; // the version line is the first write
    ASSERT_TRUE(s.start(LOGS)) << s.proc.out();
    auto r = kestrum(s, {"-setusers", "f.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "+OK Modified 0 users. Added 2 users")) << r.out;
    // Compares two views of each account, the lookup by name and a login with its password over
    // HTTP. An account stored without its password would be found but refused at login, and the
    // two would differ.
    auto whole = [&](const char* when) {
        int there = 0;
        for (const std::string name : {"ann", "ben", "cid"}) {
            const bool exists = contains(kestrum(s, {"-uid", name}).out, "User \"" + name + "\" user-id=");
            const std::string pass = std::string(1, static_cast<char>(toupper(name[0]))) + name.substr(1) + "4pw";
            const std::string login =
                ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                    "v1=2.5a&r_login=1&user=" + name + "&pass=" + pass, s.url("/kestrum")})
                    .out;
            EXPECT_EQ(exists, contains(login, "result success")) << when << " " << name << "\n" << login;
            there += exists;
        }
        // Needed beside the comparison, which would also hold if none of the accounts existed.
        EXPECT_EQ(there, 2) << when;
    };
    whole("before a restart");
    s.stop();
    EXPECT_TRUE(contains(ktest::read_file(s.dir.file("log/warning.log")), "Injected write failure"));
    s.env.clear();
    std::filesystem::remove(s.dir.file("work/kestrum.pid"));
    ASSERT_TRUE(s.start(LOGS)) << s.proc.out();
    whole("after a restart");
}

} // namespace
