#include "uinfo.h"
#include "user.h"

#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "vars.h"
#include "xlate.h"

#include <crypt.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

int outside_on = 0;
int outside_check() { return outside_on; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(at, e - at));
        at = e + 1;
    }
    return out;
}

uinfo* make_user(int uid, const char* name, const char* display) {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    uinfo_sets(u, field_display, display);
    return u;
}

// Each test has its own data root, host id 1 and empty hashes.
class UserStore : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string dat, tmp;
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        dat = dir.file("users.dat");
        tmp = dir.file("users.tmp");
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        vars_defaults();
        set_host_id(1);
        outside_on = 0;
        uinfo_set_outside_check_hook(outside_check);
    }
    void TearDown() override {
        users_file_close();
        uinfo_hash_free();
        uinfo_set_outside_check_hook(nullptr);
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    int load(const std::string& content) {
        ktest::write_file(dat, content);
        return uinfo_hash_load();
    }
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (auto& l : lines_of(ktest::read_file(dat)))
            if (!l.empty() && l[0] == 'v') out.push_back(l);
        return out;
    }
};

TEST(UinfoRecord, NewRecordAndSetters) {
    uinfo* u = uinfo_new();
    EXPECT_EQ(u->version, 4);
    EXPECT_EQ(u->state, 1);
    for (int i = 0; i < user_ninfo(); i++) EXPECT_STREQ(uinfo_gets(u, i), "");
    EXPECT_STREQ(uinfo_gets(u, 32), "");
    EXPECT_EQ(uinfo_geti(u, 20), 0);
    EXPECT_EQ(uinfo_sets(u, field_email, "a@b"), 1);
    EXPECT_EQ(uinfo_sets(u, field_email, "a@b"), 0);
    EXPECT_EQ(uinfo_sets(u, field_city, nullptr), 0);
    EXPECT_EQ(uinfo_sets(u, 40, "x"), 0);
    EXPECT_EQ(uinfo_seti(u, field_gender, 2), 1);
    EXPECT_EQ(uinfo_seti(u, field_gender, 2), 0);
    EXPECT_EQ(uinfo_setf(u, f_banned, 1), 1);
    EXPECT_EQ(uinfo_setf(u, f_banned, 1), 0);
    uinfo_free(u);
}

TEST(UinfoRecord, LengthsAtTheMaximumAreRefused) {
    struct {
        size_t len;
        int stored;
    } cases[] = {{49, 1}, {50, 0}, {60, 0}, {1, 1}};
    for (auto& c : cases) {
        uinfo* u = uinfo_new();
        std::string v(c.len, 'a');
        EXPECT_EQ(uinfo_sets(u, field_user, v.c_str()), c.stored) << c.len;
        EXPECT_EQ(std::string(uinfo_gets(u, field_user)), c.stored ? v : "") << c.len;
        uinfo_free(u);
    }
}

TEST(UinfoRecord, SetByName) {
    struct {
        const char* name;
        const char* value;
        int text_mode, ext_mode, changed;
    } cases[] = {
        {"f_root", "yes", 0, 0, 1},   {"f_root", "yes", 1, 0, 0},       {"f_root", "True", 1, 0, 1},
        {"f_root", "true", 0, 1, 0},  {"f_root", "1", 0, 1, 1},         {"f_is_cached", "1", 0, 0, 0},
        {"gender", "2", 0, 0, 1},     {"gender", "x", 0, 0, 0},         {"uid", "7", 0, 0, 1},
        {"display", "Ann", 0, 0, 1},  {"no_such_field", "1", 0, 0, 0},
    };
    for (auto& c : cases) {
        uinfo* u = uinfo_new();
        EXPECT_EQ(uinfo_set2(u, c.name, c.value, c.text_mode, c.ext_mode), c.changed) << c.name << "=" << c.value;
        uinfo_free(u);
    }
    EXPECT_EQ(uinfo_index("display"), 4);
    EXPECT_EQ(uinfo_index("Display"), -1);
    EXPECT_EQ(uinfo_indexi("total_rating_count"), 19);
    EXPECT_EQ(uinfo_indexf("f_modify_every_group_users"), 29);
    EXPECT_EQ(uinfo_indexf2("f_disable_todo_feature"), 9);
}

TEST(UinfoRecord, CopiesShortAndFull) {
    uinfo* u = make_user(3, "ann", "Ann");
    uinfo_sets(u, field_email, "ann@x");
    uinfo_seti(u, field_update_num, 5);
    uinfo_seti(u, field_gender, 2);
    u->private_flags2 = 4;
    u->line_size = 70;
    uinfo* s = uinfo_dup2(u, 0);
    EXPECT_STREQ(uinfo_gets(s, field_user), "ann");
    EXPECT_STREQ(uinfo_gets(s, field_email), "");
    EXPECT_EQ(uinfo_geti(s, field_update_num), 5);
    EXPECT_EQ(uinfo_geti(s, field_gender), 0);
    uinfo* f = uinfo_dup(u);
    EXPECT_STREQ(uinfo_gets(f, field_email), "ann@x");
    EXPECT_EQ(f->private_flags2, 0u);
    EXPECT_EQ(f->line_size, 0);
    uinfo_free(s);
    uinfo_free(f);
    uinfo_free(u);
}

TEST(UinfoRecord, PermissionGroupFallback) {
    static uinfo* group = nullptr;
    group = uinfo_new();
    uinfo_sets(group, field_quota, "5M");
    uinfo_setf(group, f_root, 1);
    uinfo_set_pgroup_hook([](const uinfo*) -> const uinfo* { return group; });
    uinfo* u = make_user(2, "bob", "Bob");
    uinfo_sets(u, field_quota, "1M");
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_quota), "5M");
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_user), "bob");
    EXPECT_EQ(uinfo_getf_num_pgroup(u, f_root), 1);
    EXPECT_EQ(uinfo_getf_num_pgroup(u, f_banned), 0);
    uinfo_set_pgroup_hook(nullptr);
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_quota), "1M");
    uinfo_free(u);
    uinfo_free(group);
}

TEST(UinfoLine, DiskFormRoundTrip) {
    uinfo* u = make_user(7, "ann", "A|nn: x\\y\nz");
    uinfo_seti(u, field_gender, 2);
    uinfo_seti(u, field_time_diff, -3600);
    uinfo_setf(u, f_done_setup, 1);
    uinfo_setf2(u, f_is_never_logged_in, 1);
    u->private_strs = 1u << 3;
    u->state = 3;
    std::string line = uinfo_to_file(u, 0);
    EXPECT_EQ(line, "v:4|h:1|u:7|0:ann|4:A\\bnn\\c x\\\\y\\nz|2=2|13=-3600|f:131072|g:8|p:8|s:3|");
    uinfo* r = uinfo_parse(line.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(uinfo_to_file(r, 0)), line);
    EXPECT_STREQ(uinfo_gets(r, field_display), "A|nn: x\\y\nz");
    EXPECT_EQ(r->state, 3);
    EXPECT_EQ(r->private_strs, 8u);
    uinfo_free(r);
    uinfo_free(u);
}

TEST(UinfoLine, ReaderOddItems) {
    uinfo* r = uinfo_parse("v:4|h:1|u:7|a:33|s:5|zzz|99:x|25=3||");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hid, 1);
    EXPECT_EQ(r->uid, 7);
    EXPECT_EQ(r->state, 5);
    for (int i = 0; i < user_ninfo(); i++) EXPECT_STREQ(uinfo_gets(r, i), "");
    uinfo_free(r);
    EXPECT_EQ(uinfo_parse("v:4"), nullptr);
    EXPECT_EQ(uinfo_parse(""), nullptr);
    r = uinfo_parse("v:2|h:1|u:2|0:old|1:clear|s:1|");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(uinfo_gets(r, field_pass), "clear");
    uinfo_free(r);
}

TEST(UinfoLine, PublicAndShortVariants) {
    uinfo* u = make_user(4, "cy", "Cy");
    uinfo_set_password(u, "pw");
    for (int n : {int(field_quota), 17, 25, int(field_last_ip), int(field_communicate_with), int(field_email), int(field_status_message)})
        uinfo_sets(u, n, "v");
    for (int n = 0; n < user_ninfoi(); n++) uinfo_seti(u, n, n + 100);
    std::string pub = uinfo_to_file(u, 1);
    for (const char* hidden : {"|1:", "|8:", "|17:", "|25:", "|28:", "|31:", "|4=", "|5=", "|6=", "|7=", "|16="})
        EXPECT_EQ(pub.find(hidden), std::string::npos) << hidden;
    EXPECT_NE(pub.find("|2:v|"), std::string::npos);
    std::string shrt = uinfo_to_file2(u, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(shrt, "v:4|h:1|u:4|0:cy|4:Cy|29:v|1=101|3=103|f:2048|s:1|");
    uinfo_seti(u, field_last_online, 0);
    EXPECT_NE(std::string(uinfo_to_file2(u, 1, 0, 0, 0, 1, 0)).find("|3=-1|"), std::string::npos);
    uinfo_free(u);
}

TEST(UinfoLine, PasswordsAreHashes) {
    uinfo* u = make_user(1, "anne", "Anne");
    ASSERT_EQ(uinfo_set_password(u, "secret1"), 1);
    std::string hash = uinfo_gets(u, field_pass);
    EXPECT_EQ(hash[0], '$');
    struct crypt_data cd {};
    EXPECT_EQ(std::string(crypt_r("secret1", hash.c_str(), &cd)), hash);
    std::string line = uinfo_to_file(u, 0);
    EXPECT_EQ(line.find("secret1"), std::string::npos);
    EXPECT_NE(line.find("|1:" + hash + "|"), std::string::npos);
    uinfo* r = uinfo_parse(line.c_str());
    EXPECT_EQ(uinfo_password_matches(r, "secret1"), 1);
    EXPECT_EQ(uinfo_password_matches(r, "secret2"), 0);
    EXPECT_EQ(uinfo_password_matches(r, ""), 0);
    uinfo_free(r);

    // An older scrambled value reads back clear, matches once, and is never written clear.
    char old[] = "abc123";
    xlate_encrypt_password("anne", old, 0);
    r = uinfo_parse((std::string("v:4|h:1|u:1|0:anne|1:") + old + "|s:1|").c_str());
    EXPECT_STREQ(uinfo_gets(r, field_pass), "abc123");
    EXPECT_EQ(uinfo_password_is_hash(r), 0);
    EXPECT_EQ(uinfo_password_matches(r, "abc123"), 1);
    EXPECT_EQ(std::string(uinfo_to_file(r, 0)).find("abc123"), std::string::npos);
    uinfo_free(r);

    // The outside-check marker and an empty password match nothing.
    outside_on = 1;
    uinfo_set_outside_check_hook(outside_check);
    line = uinfo_to_file(u, 0);
    r = uinfo_parse(line.c_str());
    EXPECT_STREQ(uinfo_gets(r, field_pass), UINFO_OUTSIDE_PASS);
    EXPECT_EQ(uinfo_password_matches(r, UINFO_OUTSIDE_PASS), 0);
    EXPECT_EQ(uinfo_password_matches(r, "secret1"), 0);
    uinfo_free(r);
    outside_on = 0;
    uinfo_set_outside_check_hook(nullptr);
    uinfo_set_password(u, "");
    EXPECT_EQ(std::string(uinfo_to_file(u, 0)).find("|1:"), std::string::npos);
    EXPECT_EQ(uinfo_password_matches(u, ""), 0);
    uinfo_free(u);
}

TEST_F(UserStore, BucketsAndNameLookups) {
    ASSERT_EQ(load("100\n"), 1);
    EXPECT_EQ(user_hash_num(), 100000);
    EXPECT_EQ(user_hash(1, 5), 24382);
    EXPECT_GE(user_hash(-70000, 3), 0);
    EXPECT_EQ(user_hash_name("Ann"), user_hash_name("aNN"));
    uinfo* u = make_user(5, "bob", "Bob Lee");
    uinfo_sets(u, field_name, "Robert  Lee\tJr");
    EXPECT_EQ(uinfo_save(u, 1), 1);
    EXPECT_NE(uinfo_find_name(1, "BOB", 0), nullptr);
    EXPECT_EQ(uinfo_find_name(2, "bob", 0), nullptr);
    EXPECT_EQ(uinfo_find_name(1, "lee", 0), nullptr); // a name word, not a user name
    EXPECT_EQ(uinfo_find(1, 5, 0)->uid, 5);
    int b[20], n = 0;
    uinfo_hash_name_split_add("Ann Lee", b, &n);
    uinfo_hash_name_split_add("Ann Marie Lee", b, &n);
    EXPECT_EQ(n, 3);
    // A name change moves the name entries.
    uinfo_sets(u, field_user, "rob");
    EXPECT_EQ(uinfo_save(u, 1), 1);
    EXPECT_EQ(uinfo_find_name(1, "bob", 1), nullptr);
    EXPECT_NE(uinfo_find_name(1, "Rob", 0), nullptr);
    uinfo_free(u);
    EXPECT_EQ(users_num_total(), 1);
    EXPECT_EQ(get_max_host_uid(1), 5);
    EXPECT_EQ(get_max_host_uid(10001), 0);
    EXPECT_EQ(get_max_host_uid(-1), 0);
}

TEST_F(UserStore, LoadKeepsLastLineAndSetsOthersAside) {
    ASSERT_EQ(load("100\n"
                   "#:4|h:1|u:7|0:anne|4:Anne|1=1|s:1|\n"
                   "v:4|h:1|u:7|0:anne|4:Anne|1=2|29:away|s:2|   \n"
                   "~:4|h:1|u:7|0:anne|1=9|s:1|\n"
                   "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n"
                   "v:4|h:1|u:7|0:anne|4:Anne B|1=3|29:idle|s:3|\n"
                   "v:4|h:1|u:9|0:cy|4:Cy|1=1|f:2048|s:1|\n"),
              1);
    uinfo* a = uinfo_find_name(1, "anne", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(uinfo_display(a), "Anne B");
    EXPECT_EQ(a->state, 1);
    EXPECT_STREQ(uinfo_gets(a, field_status_message), "idle");
    EXPECT_EQ(uinfo_find_name(1, "bob", 1), nullptr);
    EXPECT_EQ(uinfo_find(1, 9, 0), nullptr);
    EXPECT_NE(uinfo_find(1, 9, 1), nullptr);
    EXPECT_EQ(ktest::read_file(dir.file("users.discard")), "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    EXPECT_EQ(vars[VAR_LAST_UID], 9);
    EXPECT_EQ(users_num_total(), 1);
    EXPECT_EQ(user_first_local_uid(), 7);
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], 7);
}

TEST_F(UserStore, OnlineUserLoadsOfflineWithoutStatus) {
    ASSERT_EQ(load("100\nv:4|h:1|u:2|0:dan|29:busy|1=1|s:2|\n"), 1);
    uinfo* u = uinfo_find(1, 2, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->state, 1);
    EXPECT_STREQ(uinfo_gets(u, field_status_message), "");
}

TEST_F(UserStore, TempFileReplacesOnlyAMissingStore) {
    const std::string good = "100\nv:4|h:1|u:1|0:ann|1=1|s:1|\n";
    // users.dat missing, users.tmp complete: it becomes users.dat.
    ktest::write_file(tmp, good);
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_NE(uinfo_find_name(1, "ann", 0), nullptr);
    EXPECT_EQ(ktest::read_file(dat), good);
    EXPECT_FALSE(ktest::file_exists(tmp));
    // users.dat missing, users.tmp cut short: both stay, nothing loads.
    unlink(dat.c_str());
    ktest::write_file(tmp, "100\nv:4|h:1|u:1|0:an");
    EXPECT_EQ(uinfo_hash_load(), 0);
    EXPECT_TRUE(ktest::file_exists(tmp));
    EXPECT_FALSE(ktest::file_exists(dat));
    EXPECT_EQ(uinfo_find_name(1, "ann", 0), nullptr);
}

TEST_F(UserStore, UnreadableStoreKeepsBothFiles) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ktest::write_file(dat, "100\nv:4|h:1|u:1|0:ann|1=1|s:1|\n");
    ktest::write_file(tmp, "100\nv:4|h:1|u:1|0:old|1=1|s:1|\n");
    chmod(dat.c_str(), 0);
    EXPECT_EQ(uinfo_hash_load(), 0);
    chmod(dat.c_str(), 0600);
    EXPECT_EQ(ktest::read_file(dat), "100\nv:4|h:1|u:1|0:ann|1=1|s:1|\n");
    EXPECT_TRUE(ktest::file_exists(tmp));
}

TEST_F(UserStore, SavesInPlaceOrAppendThenVoid) {
    ASSERT_EQ(load("100\n"), 1);
    uinfo* u = make_user(1, "ann", "Ann");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    EXPECT_EQ(uinfo_getf(u, f_root), 1); // the first account
    std::string first = ktest::read_file(dat);
    EXPECT_EQ(first, "100\n" + std::string(uinfo_to_file(u, 0)) + std::string(10, ' ') + "\n");
    int pos = u->line_pos;

    // Grows by up to 10 bytes: in place, same length, fewer spaces.
    uinfo_sets(u, field_display, "Ann Smith");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    std::string second = ktest::read_file(dat);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(u->line_pos, pos);
    EXPECT_EQ(records().size(), 1u);

    // Grows more: the old line is voided and a new one appended.
    uinfo_sets(u, field_hello, "a longer greeting than ten bytes");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    auto all = lines_of(ktest::read_file(dat));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1][0], '#');
    EXPECT_EQ(all[2].rfind("v:4|h:1|u:1|0:ann|", 0), 0u);
    EXPECT_GT(u->line_pos, pos);
    EXPECT_EQ(uinfo_find(1, 1, 0)->line_pos, u->line_pos);

    // A non-full save of an unchanged version writes nothing.
    std::string before = ktest::read_file(dat);
    uinfo* same = uinfo_find_dup(1, 1, 0);
    EXPECT_EQ(uinfo_save(same, 0), 1);
    EXPECT_EQ(ktest::read_file(dat), before);
    uinfo_free(same);
    uinfo_free(u);

    // A second user is not made administrator; a reload gives the same users.
    uinfo* b = make_user(2, "bob", "Bob");
    ASSERT_EQ(uinfo_save(b, 1), 1);
    EXPECT_EQ(uinfo_getf(b, f_root), 0);
    uinfo_free(b);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_STREQ(uinfo_gets(uinfo_find_name(1, "ann", 0), field_hello), "a longer greeting than ten bytes");
    EXPECT_NE(uinfo_find_name(1, "bob", 0), nullptr);
    EXPECT_EQ(users_num_total_local(), 2);
}

TEST_F(UserStore, FailedWriteIsReported) {
    ASSERT_EQ(load("100\n"), 1);
    uinfo* u = make_user(1, "ann", "Ann");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    users_file_close();
    int size = static_cast<int>(ktest::read_file(dat).size());
    uinfo_sets(u, field_hello, std::string(900, 'h').c_str());
    {
        ktest::FileSizeLimit limit(static_cast<unsigned long>(size + 100));
        EXPECT_EQ(uinfo_save(u, 1), 0);
    }
    users_file_close();
    // The held record keeps the saved version and the old line stays valid.
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 1, 0), field_hello), "");
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_NE(uinfo_find_name(1, "ann", 0), nullptr);
    uinfo_free(u);
}

// A child saves accounts and reports each save that returned; killed at a
// random moment, the file still holds every reported save.
TEST_F(UserStore, KilledChildKeepsEveryReportedSave) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 8; round++) {
        ktest::write_file(dat, "100\n");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            uinfo_hash_load();
            for (int i = 0;; i++) {
                int uid = 1 + i % 5;
                uinfo* u = uinfo_find_dup(1, uid, 1);
                if (!u) u = make_user(uid, ("u" + std::to_string(uid)).c_str(), "U");
                // Alternate short and long greetings, so lines move as well as stay.
                std::string hello = std::to_string(i) + std::string((i % 3) * 20, 'x');
                uinfo_sets(u, field_hello, hello.c_str());
                if (uinfo_save(u, 1)) {
                    int rec[2] = {uid, i};
                    if (write(fds[1], rec, sizeof rec) != sizeof rec) _exit(3);
                }
                uinfo_free(u);
            }
        }
        close(fds[1]);
        usleep(1000 + rng() % 20000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int last[6] = {-1, -1, -1, -1, -1, -1};
        int rec[2];
        while (read(fds[0], rec, sizeof rec) == sizeof rec) last[rec[0]] = rec[1];
        close(fds[0]);
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid = 1; uid <= 5; uid++) {
            if (last[uid] < 0) continue;
            uinfo* u = uinfo_find(1, uid, 0);
            ASSERT_NE(u, nullptr) << "round " << round << " user " << uid;
            // The save after the last reported one may have landed too.
            int seen = atoi(uinfo_gets(u, field_hello));
            EXPECT_TRUE(seen == last[uid] || seen == last[uid] + 5) << seen << " " << last[uid];
        }
        uinfo_hash_free();
    }
}

} // namespace
