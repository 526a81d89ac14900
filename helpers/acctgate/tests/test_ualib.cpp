// The account file library on files of a temporary folder.
#include "flock.h"
#include "testsupport.h"
#include "ualib.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs one rewrite of a file holding text and returns the new text.
template <typename Fn>
std::string rewrite(const ktest::TempDir& dir, const std::string& text, Fn build) {
    const std::string path = dir.file("accounts");
    EXPECT_TRUE(ktest::write_file(path, text));
    UaFile* f = ua_lock(path);
    EXPECT_NE(f, nullptr) << get_error();
    if (!f) return "";
    const std::string tmp = path + ".tmp";
    const bool built = build(f, tmp);
    EXPECT_TRUE(built) << get_error();
    EXPECT_TRUE(built ? ua_unlock(f, tmp) : ua_unlock(f));
    EXPECT_FALSE(ktest::file_exists(tmp));
    return ktest::read_file(path);
}

TEST(UaGroup, AddMemberAppendsAWholeName) {
    struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"bob:x:600:alice\n", "bob:x:600:alice,bob\n"},
        {"bob:x:600:\n", "bob:x:600:bob\n"},
        {"bob:x:600:jimbob\n", "bob:x:600:jimbob,bob\n"},
        {"bob:x:600:ann,bob\n", "bob:x:600:ann,bob\n"},            // already a member
        {"staff:x:50:\n", "staff:x:50:\nbob:x:600:\n"},            // new group, no members
        {"staff:x:50:", "staff:x:50:\nbob:x:600:\n"},              // last line without its line end
    };
    ktest::TempDir dir;
    for (const auto& c : cases) {
        const std::string out = rewrite(dir, c.before, [](UaFile* f, const std::string& tmp) {
            return ua_group_addmember(f, "bob", "bob", tmp, 600, "x") != 0;
        });
        EXPECT_EQ(out, c.after) << c.before;
    }
}

TEST(UaGroup, MemberDelTakesOutTheNameAndTheGroup) {
    struct {
        const char* group; // the group to delete, "" for none
        const char* before;
        const char* after;
    } cases[] = {
        {"", "staff:x:50:ann,bob,carl\n", "staff:x:50:ann,carl\n"},
        {"", "staff:x:50:ann,bob\n", "staff:x:50:ann\n"},
        {"", "staff:x:50:bob,ann\n", "staff:x:50:ann\n"},
        {"", "staff:x:50:jimbob,ann\n", "staff:x:50:jimbob,ann\n"},
        {"bob", "bob:x:1000:\nstaff:x:50:bob\nbob:x:1001:\n", "staff:x:50:\nbob:x:1001:\n"},
        {"", "bob:x:1000:\n", "bob:x:1000:\n"},
    };
    ktest::TempDir dir;
    for (const auto& c : cases) {
        const std::string out = rewrite(dir, c.before, [&](UaFile* f, const std::string& tmp) {
            return ua_group_member_del(f, c.group, "bob", tmp) != 0;
        });
        EXPECT_EQ(out, c.after) << c.before;
    }
}

TEST(UaPasswd, MalformedLinesAreSkippedAndKept) {
    ktest::TempDir dir;
    const std::string text = "bob:x:1000:1000::/home/bob\n"          // no shell separator
                             "bob:x:1001:1001::/home/bob2:/bin/sh\n" // well formed, same name
                             "carol:x:1002:1002::/home/carol:\n";    // empty shell is fine
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), text));
    UaFile* f = ua_lock(dir.file("passwd"));
    ASSERT_NE(f, nullptr);
    ua_passwd e;
    EXPECT_FALSE(ua_passwd_find(f, "bob", false, e)) << "the first bob line does not parse";
    ASSERT_TRUE(ua_passwd_find(f, "carol", false, e));
    EXPECT_EQ(e.uid, 1002);
    EXPECT_EQ(e.shell, "");
    std::vector<std::string> names;
    UaFile* g = ua_lock(dir.file("passwd")); // nested lock of the same folder
    ASSERT_NE(g, nullptr);
    while (ua_passwd_get(g, false, e)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"bob", "carol"}));
    ua_unlock(g);
    ua_unlock(f);

    // A rewrite replaces every line of the name and copies what it cannot read.
    const ua_passwd dave{"dave", "x", 1003, 1003, "", "/home/dave", "/bin/sh"};
    const ua_passwd bob{"bob", "x", 1004, 1004, "", "/home/bob", "/bin/sh"};
    std::string out = rewrite(dir, text, [&](UaFile* f, const std::string& tmp) {
        return ua_passwd_set(f, dave, tmp, false) != 0;
    });
    EXPECT_EQ(out, text + "dave:x:1003:1003::/home/dave:/bin/sh\n");
    out = rewrite(dir, text, [&](UaFile* f, const std::string& tmp) {
        return ua_passwd_set(f, bob, tmp, false) != 0;
    });
    EXPECT_EQ(out, "bob:x:1004:1004::/home/bob:/bin/sh\nbob:x:1004:1004::/home/bob:/bin/sh\n"
                   "carol:x:1002:1002::/home/carol:\n");
}

TEST(UaPasswd, FreeIdSkipsUsedAndTakenIdsAndNeverGivesRoot) {
    ktest::TempDir dir;
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), "a:x:1000:1:::\nb:x:1001:1:::\nc:x:1003:1:::\n"));
    UaFile* f = ua_lock(dir.file("passwd"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ua_passwd_freeid(f, 1000), 1002);
    EXPECT_EQ(ua_passwd_freeid(f, 1000, {1002}), 1004);
    EXPECT_EQ(ua_passwd_freeid(f, 0), 1);
    EXPECT_EQ(ua_passwd_freeid(f, 999999, {999999}), -1);
    ua_unlock(f);
}

TEST(UaShadow, RewriteKeepsEmptyFieldsEmpty) {
    // An empty field means "no limit"; written as 0 it would mean expired
    // on 1 January 1970 (expiry) or disabled at once (inactive).
    ktest::TempDir dir;
    const std::string text = "alice:old:19000:0:99999:7:::\nbob:*:19000::::::\n";
    ASSERT_TRUE(ktest::write_file(dir.file("shadow"), text));
    UaFile* f = ua_lock(dir.file("shadow"));
    ASSERT_NE(f, nullptr);
    ua_shadow s;
    ASSERT_TRUE(ua_shadow_find(f, "alice", s));
    EXPECT_EQ(s.lastchg, 19000);
    EXPECT_EQ(s.max, 99999);
    EXPECT_EQ(s.inact, -1);
    EXPECT_EQ(s.expire, -1);
    ua_unlock(f);
    s.passwd = "new";
    s.lastchg = 20000;
    const std::string out = rewrite(dir, text, [&](UaFile* f, const std::string& tmp) {
        return ua_shadow_set(f, s, tmp) != 0;
    });
    EXPECT_EQ(out, "alice:new:20000:0:99999:7:::\nbob:*:19000::::::\n");
}

TEST(UaFiles, RewriteKeepsOwnerAndMode) {
    ktest::TempDir dir;
    const std::string path = dir.file("shadow");
    ASSERT_TRUE(ktest::write_file(path, "a:x:1:1:1:1:1:1:1\n"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 0, 42), 0);
    }
    UaFile* f = ua_lock(path);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(ua_del(f, "a", path + ".tmp"));
    ASSERT_TRUE(ua_unlock(f, path + ".tmp"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_gid, 42u);
    }
    EXPECT_EQ(ktest::read_file(path), "");
}

TEST(UaFiles, FailedRewriteLeavesTheFile) {
    ktest::TempDir dir;
    const std::string path = dir.file("passwd");
    ASSERT_TRUE(ktest::write_file(path, "a:x:1000:1000:::\n"));
    UaFile* f = ua_lock(path);
    ASSERT_NE(f, nullptr);
    // The temporary file cannot be made in a folder that does not exist.
    EXPECT_FALSE(ua_del(f, "a", dir.file("none/passwd.tmp")));
    EXPECT_NE(std::string(get_error()).find("Failed to create"), std::string::npos);
    ua_unlock(f);
    EXPECT_EQ(ktest::read_file(path), "a:x:1000:1000:::\n");
}

TEST(UaLock, HeldLockMakesOtherProcessesWait) {
    ktest::TempDir dir;
    ASSERT_TRUE(ktest::write_file(dir.file("passwd"), ""));
    UaFile* f = ua_lock(dir.file("passwd"));
    ASSERT_NE(f, nullptr);
    // The lock is on the folder's lock file, which no rewrite replaces.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(dir.file(".pwd.lock").c_str(), O_RDWR);
        const bool busy = fd >= 0 && myflock(fd, UA_LOCK_EX | UA_LOCK_NB) != 0 && errno == EAGAIN;
        _exit(busy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ua_unlock(f);
    const int fd = open(dir.file(".pwd.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(myflock(fd, UA_LOCK_EX | UA_LOCK_NB), 0);
    close(fd);
}

TEST(UaPaths, ResolvedPathMustLieStrictlyUnderTheBase) {
    ktest::TempDir dir;
    const std::string base = dir.file("home");
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("out").c_str(), dir.file("home/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("home/dangling").c_str()), 0);
    struct {
        std::string path;
        bool under;
    } cases[] = {
        {base + "/bob/", true},
        {base + "/b/o/bob", true},
        {base + "/", false},
        {base, false},
        {base + "/../out/bob", false},
        {base + "x/bob", false},
        {base + "/link/bob", false},
        {base + "/dangling", false},
        {base + "/new/../bob", true},
    };
    for (const auto& c : cases) EXPECT_EQ(!ua_under(c.path, base + "/").empty(), c.under) << c.path;
}

TEST(UaText, AttachPathWildMatchAndNames) {
    EXPECT_EQ(attach_path("/home/", "bob"), "/home/bob");
    EXPECT_EQ(attach_path("/home", ""), "/home/");
    EXPECT_EQ(attach_path("", "bob"), "bob");
    EXPECT_EQ(attach_path("/home/", "/bob"), "/home/bob");
    EXPECT_EQ(attach_path("/home", "bob", 8), "/home/b");

    struct {
        const char* text;
        const char* pattern;
        int match;
    } wild[] = {
        {"Alice", "a*E", 1}, {"ab", "*?", 1}, {"ab", "a", 0}, {"", "*", 1},
        {"abc", "a?c", 1},   {"abc", "a*b*c*", 1}, {"abc", "*d", 0},
    };
    for (const auto& w : wild) EXPECT_EQ(wild_match(w.text, w.pattern), w.match) << w.text << " " << w.pattern;
    EXPECT_EQ(wild_match(nullptr, "*"), 0);

    std::string user, domain;
    ua_stripname("Bob@Example.ORG", user, domain);
    EXPECT_EQ(user + "|" + domain, "bob|@Example.ORG");
    ua_stripname("carol", user, domain);
    EXPECT_EQ(user + "|" + domain, "carol|");

    for (const char* ok : {"bob", "_x", "a.b-c_1", "abcdefghijklmnopqrstuvwxyzabcdef"})
        EXPECT_TRUE(ua_valid_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "a:b", "a,b", "a/b", "a\\b", "-x", "1x", "Bob", "a b",
                            "a\tb", "a\x01" "b", "abcdefghijklmnopqrstuvwxyzabcdefg"})
        EXPECT_FALSE(ua_valid_name(bad)) << bad;
}

TEST(UaIni, LoadTrimsValuesAndKeepsDefaults) {
    ktest::TempDir dir;
    const ini_entry table[] = {{"user_home", "/home"}, {"user_shell", "/bin/bash"}, {"domain", ""}, {"", ""}};
    ini_table ini = ini_init(table);
    ASSERT_EQ(ini.size(), 3u);
    ASSERT_TRUE(ktest::write_file(dir.file("a.ini"), "# a comment\n\n"
                                                     "user_home   /srv/users  \n"
                                                     "  domain\texample.org\r\n"
                                                     "unknown 1\n"));
    ASSERT_TRUE(ini_load(ini, dir.file("a.ini")));
    EXPECT_EQ(ini_value(ini, 0), "/srv/users");
    EXPECT_EQ(ini_value(ini, 1), "/bin/bash");
    EXPECT_EQ(ini_value(ini, 2), "example.org");
    EXPECT_EQ(ini_value(ini, 7), "");
    EXPECT_FALSE(ini_load(ini, dir.file("missing.ini")));
}

} // namespace
