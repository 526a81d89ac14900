/*
 * Exercises the user record code and the store that keeps it, from single setters through the text
 * line form to users.dat under crashes, compaction and failed syncs. Plain tests work on records
 * in memory; the fixture tests write a users.dat, load it into the hashes, save through uinfo_save
 * and then compare both the held records and the bytes on disk. Many of them end by closing the
 * file and loading again, since only a reload shows what a restart would find. The store, ini
 * values, vars and hooks are process-wide, so set-up and tear-down have to bring them back to a
 * known state around each fixture test.
 */
#include "uinfo.h"
#include "user.h"

#include "chan.h"
#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
#include "umsg.h"
#include "vars.h"
#include "xlate.h"

#include <cerrno>
#include <chrono>
#include <crypt.h>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

// Switch behind outside_check: a test sets it to 1 while the hook is installed to make passwords
// count as checked elsewhere. It has to go back to 0, because it outlives the test that set it.
int outside_on = 0;
int outside_check() { return outside_on; }

// Splits at '\n' without the newline itself. A final newline adds no empty last entry, so "a\n"
// gives one line, and an unfinished last line comes back just like a finished one. Empty lines in
// the middle are kept, and zero bytes pass through because the length comes from the string.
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

// Gives an unsaved record on host 1, the host id SetUp sets, so it counts as local once saved. The
// caller owns it and has to release it with uinfo_free.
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
    // A member of the fixture, so the directory outlives TearDown, which still closes files lying
    // in it.
    ktest::TempDir dir;
    std::string dat, tmp;
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        dat = dir.file("users.dat");
        tmp = dir.file("users.tmp");
        // The path has to be set before ini_apply puts the ini values into effect; otherwise the
        // store would look for users.dat outside this test's directory.
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        vars_defaults();
        set_host_id(1);
        outside_on = 0;
        uinfo_set_outside_check_hook(outside_check);
    }
    void TearDown() override {
        // A change of host id reads the broadcast summary of this data root:
        // kept, it answered for the next test's store.
        umsg_broadcast_free();
        users_file_close();
        uinfo_hash_free();
        uinfo_set_outside_check_hook(nullptr);
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    // Replaces users.dat whole and returns the loader's result: 1 when the store loaded, 0 when it
    // did not. Callers assert on it, as the checks after it mean nothing with an unloaded store.
    int load(const std::string& content) {
        ktest::write_file(dat, content);
        return uinfo_hash_load();
    }
    // A child starts from an empty users.dat and saves users 1..5 in turn,
    // with greeting i followed by padding(i), and reports each save that
    // returned; after_save runs between saves. Killed after pause_us, a reload
    // holds each user's last reported save (or the next one, which may have
    // landed without its report).
    void killed_child_round(unsigned pause_us, const std::function<std::string(int)>& padding,
                            const std::function<void()>& after_save) {
        // Both files are put back to a bare start, since an earlier round may have been killed
        // with users.tmp half written.
        ktest::write_file(dat, "100\n");
        unlink(tmp.c_str());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            uinfo_hash_load();
            // The loop has no end of its own: the child leaves by SIGKILL, or by _exit(3) when a
            // report cannot be written. It must not return, or it would run the rest of the test
            // program a second time.
            for (int i = 0;; i++) {
                // Users come round every five saves: i = 7 is user 1 + 7 % 5 = 3, and so is i =
                // 12.
                int uid = 1 + i % 5;
                uinfo* u = uinfo_find_dup(1, uid, 1);
                if (!u) u = make_user(uid, ("u" + std::to_string(uid)).c_str(), "U");
                std::string hello = std::to_string(i) + padding(i);
                uinfo_sets(u, field_hello, hello.c_str());
                if (uinfo_save(u, 1)) {
                    // The report goes out after the save has returned, so a number the parent
                    // reads stands for a save the store promised to keep. Eight bytes are well
                    // below the pipe's atomic limit, so the kill cannot leave half a report.
                    int rec[2] = {uid, i};
                    if (write(fds[1], rec, sizeof rec) != sizeof rec) _exit(3);
                }
                uinfo_free(u);
                if (after_save) after_save();
            }
        }
        // The parent's copy of the write end must be closed, or the read loop below would wait for
        // ever instead of seeing end of file once the child is dead.
        close(fds[1]);
        usleep(pause_us);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Indexed by uid 1 to 5, with slot 0 unused; -1 means that no save of that user was
        // reported.
        int last[6] = {-1, -1, -1, -1, -1, -1};
        int rec[2];
        while (read(fds[0], rec, sizeof rec) == sizeof rec) last[rec[0]] = rec[1];
        close(fds[0]);
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid = 1; uid <= 5; uid++) {
            // Without a report nothing was promised, so the user may be there or not.
            if (last[uid] < 0) continue;
            uinfo* u = uinfo_find(1, uid, 0);
            ASSERT_NE(u, nullptr) << "user " << uid;
            // atoi stops at the padding, so "12xxxx" gives 12. If the last report for user 3 was
            // 7, the file may hold 7, or 12 when the child died between saving and reporting;
            // anything else means a lost or damaged save.
            int seen = atoi(uinfo_gets(u, field_hello));
            EXPECT_TRUE(seen == last[uid] || seen == last[uid] + 5) << seen << " " << last[uid];
        }
        // The next child inherits the parent's memory through fork, so the hashes are emptied
        // before another round.
        uinfo_hash_free();
    }
    // Picks the valid lines by their first character: voiding a line turns its 'v' into '#', which
    // takes it out of this list.
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (auto& l : lines_of(ktest::read_file(dat)))
            if (!l.empty() && l[0] == 'v') out.push_back(l);
        return out;
    }
};

// The setters return 1 when the stored value changed and 0 when it did not. A repeated value, a
// null put into an empty field and an index past the fields all give 0, and reading past the end
// gives "" or 0 instead of failing.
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

// A value of the field's maximum is kept whole; a longer one is not stored at all, never cut.
TEST(UinfoRecord, LengthsOverTheMaximumAreRefused) {
    // The limit for this field is 50: a length of 50 is stored whole, while 51 returns 0 and
    // leaves the field empty.
    struct {
        size_t len;
        int stored;
    } cases[] = {{49, 1}, {50, 1}, {51, 0}, {60, 0}, {1, 1}};
    for (auto& c : cases) {
        uinfo* u = uinfo_new();
        std::string v(c.len, 'a');
        EXPECT_EQ(uinfo_sets(u, field_user, v.c_str()), c.stored) << c.len;
        EXPECT_EQ(std::string(uinfo_gets(u, field_user)), c.stored ? v : "") << c.len;
        uinfo_free(u);
    }
}

TEST(UinfoRecord, SetByName) {
    // The two mode columns choose how a flag's text is read. "yes" sets f_root in the plain mode
    // but in neither of the others; text mode takes "True", and ext mode takes "true" or "1".
    // f_is_cached cannot be set this way, and an unknown name or a non-number for gender changes
    // nothing.
    struct {
        const char* name;
        const char* value;
        int text_mode, ext_mode, changed;
    } cases[] = {
        {"f_root", "yes", 0, 0, 1},   {"f_root", "yes", 1, 0, 0},       {"f_root", "True", 1, 0, 1},
        {"f_root", "true", 0, 1, 1},  {"f_root", "1", 0, 1, 1},         {"f_root", "yes", 0, 1, 0},         {"f_is_cached", "1", 0, 0, 0},
        {"gender", "2", 0, 0, 1},     {"gender", "x", 0, 0, 0},         {"uid", "7", 0, 0, 1},
        {"display", "Ann", 0, 0, 1},  {"no_such_field", "1", 0, 0, 0},
    };
    for (auto& c : cases) {
        uinfo* u = uinfo_new();
        EXPECT_EQ(uinfo_set2(u, c.name, c.value, c.text_mode, c.ext_mode), c.changed) << c.name << "=" << c.value;
        uinfo_free(u);
    }
    // Text fields, integers and the two sets of flags have separate numberings, each with its own
    // lookup. Names are case-sensitive, and -1 means not found. The numbers are part of the disk
    // form, where display is written as "4:", so moving a field would misread existing files.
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
    // With 0 the copy is a short one: it keeps the user name and update number but leaves out
    // email and gender.
    uinfo* s = uinfo_dup2(u, 0);
    EXPECT_STREQ(uinfo_gets(s, field_user), "ann");
    EXPECT_STREQ(uinfo_gets(s, field_email), "");
    EXPECT_EQ(uinfo_geti(s, field_update_num), 5);
    EXPECT_EQ(uinfo_geti(s, field_gender), 0);
    uinfo* f = uinfo_dup(u);
    EXPECT_STREQ(uinfo_gets(f, field_email), "ann@x");
    // Even the full copy starts with these two at zero; they belong to the one record and do not
    // travel with its data.
    EXPECT_EQ(f->private_flags2, 0u);
    EXPECT_EQ(f->line_size, 0);
    uinfo_free(s);
    uinfo_free(f);
    uinfo_free(u);
}

TEST(UinfoRecord, PermissionGroupFallback) {
    // Static so that the lambda below can reach it without a capture; a lambda that captures does
    // not convert to a plain function pointer.
    static uinfo* group = nullptr;
    group = uinfo_new();
    uinfo_sets(group, field_quota, "5M");
    uinfo_setf(group, f_root, 1);
    uinfo_set_pgroup_hook([](const uinfo*) -> const uinfo* { return group; });
    uinfo* u = make_user(2, "bob", "Bob");
    uinfo_sets(u, field_quota, "1M");
    // The group's value goes before the user's own: "5M" wins over "1M". The group has no user
    // name, so "bob" comes through, and f_banned is set in neither record. Once the hook is
    // removed the same call gives "1M".
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_quota), "5M");
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_user), "bob");
    EXPECT_EQ(uinfo_getf_num_pgroup(u, f_root), 1);
    EXPECT_EQ(uinfo_getf_num_pgroup(u, f_banned), 0);
    // The hook is process-wide and points at a record freed below, so it has to be removed first.
    uinfo_set_pgroup_hook(nullptr);
    EXPECT_STREQ(uinfo_get_num_pgroup(u, field_quota), "1M");
    uinfo_free(u);
    uinfo_free(group);
}

TEST(UinfoLine, DiskFormRoundTrip) {
    // The display name holds each character that would break the line form: the item separator,
    // the colon, the backslash and the newline.
    uinfo* u = make_user(7, "ann", "A|nn: x\\y\nz");
    uinfo_seti(u, field_gender, 2);
    uinfo_seti(u, field_time_diff, -3600);
    uinfo_setf(u, f_done_setup, 1);
    uinfo_setf2(u, f_is_never_logged_in, 1);
    u->private_strs = 1u << 3;
    u->state = 3;
    std::string line = uinfo_to_file(u, 0);
    // The separator becomes \b, the colon \c, the backslash is doubled and the newline becomes \n,
    // while the space stays. Text items are written as index:text and integers as index=number; f
    // and g hold the two flag sets as decimal numbers, so 131072 is 1 << 17. p is private_strs, 1
    // << 3 = 8, and s is the state.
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
    // The reader passes over what it does not know and goes on: a letter without a meaning, an
    // item without a separator, indexes past the fields and empty items. The s:5 after the unknown
    // a:33 is still taken.
    uinfo* r = uinfo_parse("v:4|h:1|u:7|a:33|s:5|zzz|99:x|25=3||");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hid, 1);
    EXPECT_EQ(r->uid, 7);
    EXPECT_EQ(r->state, 5);
    for (int i = 0; i < user_ninfo(); i++) EXPECT_STREQ(uinfo_gets(r, i), "");
    uinfo_free(r);
    // A line without host and user numbers gives null rather than an empty record.
    EXPECT_EQ(uinfo_parse("v:4"), nullptr);
    EXPECT_EQ(uinfo_parse(""), nullptr);
    // The version decides how the password item is read: at v:2 the text is taken as it stands,
    // while a v:4 line may carry a scrambled one, as the password test shows.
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
    // Offsetting by 100 makes each integer non-zero and recognisable: index 1 is written as 1=101
    // and index 3 as 3=103.
    for (int n = 0; n < user_ninfoi(); n++) uinfo_seti(u, n, n + 100);
    std::string pub = uinfo_to_file(u, 1);
    // The separators are part of the search text, so "|1:" cannot be found inside "|31:". Email,
    // index 2, is not among the hidden items and must still appear.
    for (const char* hidden : {"|1:", "|8:", "|17:", "|25:", "|28:", "|31:", "|4=", "|5=", "|6=", "|7=", "|16="})
        EXPECT_EQ(pub.find(hidden), std::string::npos) << hidden;
    EXPECT_NE(pub.find("|2:v|"), std::string::npos);
    std::string shrt = uinfo_to_file2(u, 1, 0, 0, 1, 0, 0);
    // The record has no flag set, so f:2048 comes from the arguments of this call. It is the same
    // flag that makes a loaded user count as deleted in the store tests.
    EXPECT_EQ(shrt, "v:4|h:1|u:4|0:cy|4:Cy|29:v|1=101|3=103|f:2048|s:1|");
    // With this other argument set, a last_online of 0 is written as -1.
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
    // Hashing the password again with the stored hash as its salt gives the same text back, so the
    // field is a standard crypt hash and not a private format.
    EXPECT_EQ(std::string(crypt_r("secret1", hash.c_str(), &cd)), hash);
    std::string line = uinfo_to_file(u, 0);
    EXPECT_EQ(line.find("secret1"), std::string::npos);
    // The hash goes into the line without any escaping; the exact match between two separators
    // depends on that.
    EXPECT_NE(line.find("|1:" + hash + "|"), std::string::npos);
    uinfo* r = uinfo_parse(line.c_str());
    EXPECT_EQ(uinfo_password_matches(r, "secret1"), 1);
    EXPECT_EQ(uinfo_password_matches(r, "secret2"), 0);
    EXPECT_EQ(uinfo_password_matches(r, ""), 0);
    uinfo_free(r);

    // An older scrambled value reads back clear, matches once, and is never written clear.
    char old[] = "abc123";
    // The call scrambles the buffer in place using the user name, so the line built below has to
    // name the same user, anne, for the reader to get the clear text back.
    xlate_encrypt_password("anne", old, 0);
    r = uinfo_parse((std::string("v:4|h:1|u:1|0:anne|1:") + old + "|s:1|").c_str());
    EXPECT_STREQ(uinfo_gets(r, field_pass), "abc123");
    EXPECT_EQ(uinfo_password_is_hash(r), 0);
    EXPECT_EQ(uinfo_password_matches(r, "abc123"), 1);
    EXPECT_EQ(std::string(uinfo_to_file(r, 0)).find("abc123"), std::string::npos);
    uinfo_free(r);

    // The outside-check marker and an empty password match nothing.
    outside_on = 1;
    // This is a plain test without the fixture, so nothing has installed the hook yet.
    uinfo_set_outside_check_hook(outside_check);
    line = uinfo_to_file(u, 0);
    r = uinfo_parse(line.c_str());
    // While the outside check is on, the written line carries the marker in place of the hash.
    // Typing the marker itself must not log anyone in, and neither may the old password.
    EXPECT_STREQ(uinfo_gets(r, field_pass), UINFO_OUTSIDE_PASS);
    EXPECT_EQ(uinfo_password_matches(r, UINFO_OUTSIDE_PASS), 0);
    EXPECT_EQ(uinfo_password_matches(r, "secret1"), 0);
    uinfo_free(r);
    outside_on = 0;
    uinfo_set_outside_check_hook(nullptr);
    uinfo_set_password(u, "");
    // An empty password is written as no item at all, and it does not match an empty attempt, so
    // such an account cannot be entered by leaving the password blank.
    EXPECT_EQ(std::string(uinfo_to_file(u, 0)).find("|1:"), std::string::npos);
    EXPECT_EQ(uinfo_password_matches(u, ""), 0);
    uinfo_free(u);
}

TEST_F(UserStore, BucketsAndNameLookups) {
    ASSERT_EQ(load("100\n"), 1);
    EXPECT_EQ(user_hash_num(), 100000);
    // For host 1 the bucket is 24377 + uid: user 5 falls in 24382 and user 10000 in 34377. The
    // compaction tests rely on this order to place a user ahead of the pass or behind it.
    EXPECT_EQ(user_hash(1, 5), 24382);
    // A negative host id must still give a valid index, since the result is used to address the
    // bucket table.
    EXPECT_GE(user_hash(-70000, 3), 0);
    // Names hash without regard to case, which is what lets "BOB" find "bob" below.
    EXPECT_EQ(user_hash_name("Ann"), user_hash_name("aNN"));
    uinfo* u = make_user(5, "bob", "Bob Lee");
    // The double space and the tab check that words are split at any run of blanks.
    uinfo_sets(u, field_name, "Robert  Lee\tJr");
    EXPECT_EQ(uinfo_save(u, 1), 1);
    EXPECT_NE(uinfo_find_name(1, "BOB", 0), nullptr);
    EXPECT_EQ(uinfo_find_name(2, "bob", 0), nullptr);
    EXPECT_EQ(uinfo_find_name(1, "lee", 0), nullptr); // a name word, not a user name
    EXPECT_EQ(uinfo_find(1, 5, 0)->uid, 5);
    int b[20], n = 0;
    uinfo_hash_name_split_add("Ann Lee", b, &n);
    // The first call adds two buckets, for Ann and Lee. The second adds just Marie's, because a
    // bucket already in the list is not added again, so n ends at 3.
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
    // Host ids outside the valid range give 0 instead of reading past the table.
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
    // The last line of user 7 wins, so the display is "Anne B" and not "Anne". Lines starting with
    // '#' or '~' are passed over, and trailing blanks do no harm.
    uinfo* a = uinfo_find_name(1, "anne", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(uinfo_display(a), "Anne B");
    // The line says s:3, but nobody is online right after a load, so the state becomes 1. The
    // status text of this state is kept, unlike that of s:2.
    EXPECT_EQ(a->state, 1);
    EXPECT_STREQ(uinfo_gets(a, field_status_message), "idle");
    EXPECT_EQ(uinfo_find_name(1, "bob", 1), nullptr);
    // User 9 carries f:2048 and counts as deleted: the last argument of uinfo_find decides whether
    // such a user is returned.
    EXPECT_EQ(uinfo_find(1, 9, 0), nullptr);
    EXPECT_NE(uinfo_find(1, 9, 1), nullptr);
    // The line of host 7 is not from this host. It is not loaded, but is copied word for word to
    // users.discard.
    EXPECT_EQ(ktest::read_file(dir.file("users.discard")), "v:4|h:7|u:3|0:bob|4:Bob|1=1|s:1|\n");
    // The deleted user 9 still counts towards the last uid, though not towards the total, so its
    // number is not given out again.
    EXPECT_EQ(vars[VAR_LAST_UID], 9);
    EXPECT_EQ(users_num_total(), 1);
    EXPECT_EQ(user_first_local_uid(), 7);
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], 7);
}

// What a power cut mid-append leaves: a last line without its end, or a
// line run into the zeros of a write that never reached the disk. Neither
// stands for its user, and the next save starts a line of its own.
TEST_F(UserStore, LoadSkipsLinesCutShortByAPowerCut) {
    const std::string whole = "100\nv:4|h:1|u:7|0:anne|4:Anne|1=2|s:1|\nv:4|h:1|u:8|0:ben|4:Ben|1=1|s:1|\n";
    // The zeros need the count constructor, because a literal would end at the first one. User 9's
    // line follows them without a newline, so the whole run is one damaged line and user 9 must
    // not be loaded from it.
    const std::string zeros = std::string("v:4|h:1|u:8|0:ben|4:B") + std::string(6, '\0') + "v:4|h:1|u:9|0:cy|1=1|s:1|\n";
    for (const std::string& torn : {std::string("v:4|h:1|u:7|0:anne|4:An"), zeros}) {
        ASSERT_EQ(load(whole + torn), 1);
        EXPECT_STREQ(uinfo_display(uinfo_find_name(1, "anne", 0)), "Anne");
        EXPECT_STREQ(uinfo_display(uinfo_find_name(1, "ben", 0)), "Ben");
        EXPECT_EQ(uinfo_find(1, 9, 1), nullptr);
        uinfo* b = uinfo_find_dup(1, 8, 0);
        uinfo_sets(b, field_display, "Benjamin");
        ASSERT_EQ(uinfo_save(b, 1), 1);
        uinfo_free(b);
        auto all = lines_of(ktest::read_file(dat));
        ASSERT_FALSE(all.empty());
        // Looking at the start of the last line shows that the save did not glue its line onto the
        // torn tail, which would have lost the new version at the next load.
        EXPECT_EQ(all.back().rfind("v:4|h:1|u:8|0:ben|", 0), 0u) << all.back();
        users_file_close();
        ASSERT_EQ(uinfo_hash_load(), 1);
        EXPECT_STREQ(uinfo_display(uinfo_find_name(1, "ben", 0)), "Benjamin");
        EXPECT_STREQ(uinfo_display(uinfo_find_name(1, "anne", 0)), "Anne");
        uinfo_hash_free();
    }
}

TEST_F(UserStore, OnlineUserLoadsOfflineWithoutStatus) {
    ASSERT_EQ(load("100\nv:4|h:1|u:2|0:dan|29:busy|1=1|s:2|\n"), 1);
    uinfo* u = uinfo_find(1, 2, 0);
    ASSERT_NE(u, nullptr);
    // State 2 drops to 1 and its status text "busy" goes with it.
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
    // The last line has no newline, which is how the loader tells that the copy was never
    // finished.
    EXPECT_EQ(uinfo_hash_load(), 0);
    EXPECT_TRUE(ktest::file_exists(tmp));
    EXPECT_FALSE(ktest::file_exists(dat));
    // Ann was loaded in the first half, so a null here also shows that the failed load keeps no
    // users from before.
    EXPECT_EQ(uinfo_find_name(1, "ann", 0), nullptr);
}

// Root reads every file: an ordinary user loads.
TEST_F(UserStore, UnreadableStoreKeepsBothFiles) {
    ktest::write_file(dat, "100\nv:4|h:1|u:1|0:ann|1=1|s:1|\n");
    ktest::write_file(tmp, "100\nv:4|h:1|u:1|0:old|1=1|s:1|\n");
    const std::string loaded = ktest::run_unprivileged(
        [&] {
            // With its mode at 0 the file exists but cannot be opened. That must not be taken for
            // a missing users.dat, or the older users.tmp would replace the newer data.
            chmod(dat.c_str(), 0);
            const int ok = uinfo_hash_load();
            chmod(dat.c_str(), 0600);
            return std::to_string(ok);
        },
        {dir.path()});
    EXPECT_EQ(loaded, "0");
    EXPECT_EQ(ktest::read_file(dat), "100\nv:4|h:1|u:1|0:ann|1=1|s:1|\n");
    EXPECT_TRUE(ktest::file_exists(tmp));
}

// A line of users.dat is never overwritten, even where the new one would
// fit: a power cut mid-write would leave the user neither version whole.
TEST_F(UserStore, SavesAppendThenVoid) {
    ASSERT_EQ(load("100\n"), 1);
    uinfo* u = make_user(1, "ann", "Ann");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    EXPECT_EQ(uinfo_getf(u, f_root), 1); // the first account
    std::string first = ktest::read_file(dat);
    // A new line is written with ten blanks of room before its newline.
    EXPECT_EQ(first, "100\n" + std::string(uinfo_to_file(u, 0)) + std::string(10, ' ') + "\n");
    int pos = u->line_pos;

    // A change that would fit the old line's space, and one that would not:
    // each appended, the line before voided.
    for (const char* hello : {"Hi", "a longer greeting than ten bytes"}) {
        uinfo_sets(u, field_hello, hello);
        ASSERT_EQ(uinfo_save(u, 1), 1);
        EXPECT_GT(u->line_pos, pos) << hello;
        pos = u->line_pos;
        // The old line loses its 'v' once the new one is in the file, so one valid line remains
        // after each save.
        EXPECT_EQ(records().size(), 1u) << hello;
    }
    auto all = lines_of(ktest::read_file(dat));
    // The first line, two voided ones and the current one.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1][0], '#');
    EXPECT_EQ(all[2][0], '#');
    EXPECT_EQ(all[3].rfind("v:4|h:1|u:1|0:ann|", 0), 0u);
    // The record held in the hash must know the same position as the caller's copy, because the
    // next save voids the line found at that position.
    EXPECT_EQ(uinfo_find(1, 1, 0)->line_pos, u->line_pos);

    // A non-full save of an unchanged version writes nothing.
    std::string before = ktest::read_file(dat);
    uinfo* same = uinfo_find_dup(1, 1, 0);
    // The call still returns 1: having nothing to write is a success.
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
    // The file is closed first, so the failing save has to open it again; the next test covers the
    // same failure with the file still open.
    int size = static_cast<int>(ktest::read_file(dat).size());
    uinfo_sets(u, field_hello, std::string(900, 'h').c_str());
    {
        // A hundred bytes of room cannot take a line with a greeting of 900, so the append fails
        // part of the way. The braces end the limit before the checks.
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

// A save that could write only part of its line leaves nothing of it for the
// next save to run into.
TEST_F(UserStore, FailedAppendLeavesNoPartOfItsLine) {
    ASSERT_EQ(load("100\n"), 1);
    uinfo* u = make_user(1, "ann", "Ann");
    ASSERT_EQ(uinfo_save(u, 1), 1);
    std::string before = ktest::read_file(dat);
    uinfo_sets(u, field_hello, std::string(900, 'h').c_str());
    {
        ktest::FileSizeLimit limit(static_cast<unsigned long>(before.size() + 100));
        EXPECT_EQ(uinfo_save(u, 1), 0);
    }
    // Byte for byte the same: the part that did fit has been taken off again, so the next line
    // starts at a clean end.
    EXPECT_EQ(ktest::read_file(dat), before);
    uinfo_free(u);
    uinfo* b = make_user(2, "bob", "Bob");
    ASSERT_EQ(uinfo_save(b, 1), 1);
    uinfo_free(b);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(records().size(), 2u);
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 1, 0), field_hello), "");
    EXPECT_STREQ(uinfo_display(uinfo_find_name(1, "bob", 0)), "Bob");
    EXPECT_EQ(users_num_total(), 2);
}

// A child saves accounts and reports each save that returned; killed at a
// random moment, the file still holds every reported save.
TEST_F(UserStore, KilledChildKeepsEveryReportedSave) {
    // The fixed seed gives the same pauses each time, from 1000 to 20999 microseconds, though
    // where the child is at that moment still varies.
    std::mt19937 rng(12345);
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Alternate short and long greetings, so lines move as well as stay.
        killed_child_round(1000 + rng() % 20000, [](int i) { return std::string((i % 3) * 20, 'x'); }, nullptr);
    }
}

// ---- Compaction ----

// Lines of users.dat that are records ('v'), and whether any is superseded.
struct StoreLines {
    std::vector<std::string> records;
    int voided = 0;
};
StoreLines store_lines(const std::string& path) {
    StoreLines out;
    auto all = lines_of(ktest::read_file(path));
    // Starts at 1 to skip the file's first line. Whatever is neither empty nor voided counts as a
    // record, so a half-written line shows up as one too many.
    for (size_t i = 1; i < all.size(); i++) {
        if (all[i].empty()) continue;
        if (all[i][0] == '#') out.voided++;
        else out.records.push_back(all[i]);
    }
    return out;
}

int lines_of_user(const std::vector<std::string>& records, int uid) {
    // The separators on both sides keep user 1 from matching user 10000.
    std::string key = "|u:" + std::to_string(uid) + "|";
    int n = 0;
    for (auto& l : records) n += l.find(key) != std::string::npos;
    return n;
}

void save_hello(int uid, const std::string& hello) {
    // Asks for deleted users too and creates the user when there is none, so one call serves for a
    // first save and for a change.
    uinfo* u = uinfo_find_dup(1, uid, 1);
    if (!u) u = make_user(uid, ("u" + std::to_string(uid)).c_str(), "");
    uinfo_sets(u, field_hello, hello.c_str());
    // An ASSERT in a helper returns from the helper alone; the calling test is marked failed but
    // goes on.
    ASSERT_EQ(uinfo_save(u, 1), 1) << uid;
    uinfo_free(u);
}

// Steps until the predicate holds; false when the compaction ended first.
bool step_until(const std::function<bool()>& pred) {
    // The condition is tried before each step and not again after the step that reports the end,
    // so it must be one that holds during the run. A condition that is never true runs the
    // compaction to its end and gives false. The bound of 1000 stops a compaction that makes no
    // progress.
    for (int i = 0; i < 1000; i++) {
        if (pred()) return true;
        if (!users_clean_continue()) return false;
    }
    return false;
}

TEST_F(UserStore, CompactionWithNoUsersTakesTenStepsEach) {
    ASSERT_EQ(load("100\n"), 1);
    users_clean_begin();
    users_clean_begin(); // a second call changes nothing
    EXPECT_EQ(users_clean_stage(), 1);
    EXPECT_EQ(users_clean_pos(), 0);
    int steps[3] = {};
    while (users_clean_stage()) {
        // The stage is read before the step, so the step that changes the stage is counted for the
        // one it finished.
        int stage = users_clean_stage();
        ASSERT_EQ(users_clean_continue(), 1);
        steps[stage]++;
        ASSERT_LT(steps[stage], 100);
    }
    // Ten steps for 100000 buckets make 10000 buckets a step when they are empty, so the table
    // does not hold up the caller for long.
    EXPECT_EQ(steps[1], 10);
    EXPECT_EQ(steps[2], 10);
    EXPECT_EQ(users_clean_continue(), 0);
    EXPECT_EQ(ktest::read_file(dat), "100\n");
    EXPECT_FALSE(ktest::file_exists(tmp));
}

TEST_F(UserStore, CompactionKeepsSavesOfBothStages) {
    ASSERT_EQ(load("100\n"), 1);
    for (int uid = 1; uid <= 4; uid++) save_hello(uid, "first");
    for (int i = 0; i < 5; i++) save_hello(1, "moved " + std::string(20 * (i + 1), 'x')); // five moves
    ASSERT_EQ(store_lines(dat).voided, 5);
    // A users.tmp left by an earlier run is not built upon.
    ktest::write_file(tmp, "100\nv:4|h:1|u:77|0:ghost|1=1|s:1|\n");

    users_clean_begin();
    // Stage 1: the save goes to the end of users.dat and leaves the old line.
    save_hello(2, "during stage one");
    auto now = store_lines(dat);
    EXPECT_EQ(lines_of_user(now.records, 2), 2);
    EXPECT_EQ(now.voided, 5);

    ASSERT_TRUE(step_until([] { return users_clean_stage() == 2; }));
    EXPECT_EQ(ktest::read_file(tmp), "100\n");
    // Stage 2 ahead of the pass: only users.dat, the pass writes it later.
    ASSERT_LT(users_clean_pos(), user_hash(1, 3));
    save_hello(3, "ahead of the pass");
    EXPECT_EQ(ktest::read_file(tmp), "100\n");
    save_hello(10000, "new, bucket ahead"); // bucket 34377
    ASSERT_GT(user_hash(1, 10000), user_hash(1, 4));

    // The pass now stands beyond bucket 24382 but before 34377: users 1 to 4 are in users.tmp and
    // user 10000 is not.
    ASSERT_TRUE(step_until([] { return users_clean_pos() > user_hash(1, 5); }));
    ASSERT_EQ(users_clean_stage(), 2);
    ASSERT_EQ(store_lines(tmp).records.size(), 4u);
    // Behind the pass: both files; users.tmp in place, then moved.
    save_hello(4, "behind");
    // Unlike in users.dat, a line in users.tmp may be overwritten: "behind" is one byte longer
    // than "first" and fits the spare blanks. The second, longer greeting does not fit, so its
    // line moves and leaves one voided.
    EXPECT_EQ(lines_of_user(store_lines(tmp).records, 4), 1);
    save_hello(4, "behind the pass and longer than ten more bytes");
    auto t = store_lines(tmp);
    EXPECT_EQ(lines_of_user(t.records, 4), 1);
    EXPECT_EQ(t.voided, 1);
    // The pass will not come back to this bucket, so a new user there has to go into users.tmp at
    // once or be lost at the rename.
    save_hello(5, "new, bucket passed");
    EXPECT_EQ(lines_of_user(store_lines(tmp).records, 5), 1);

    ASSERT_FALSE(step_until([] { return false; }));
    EXPECT_EQ(users_clean_stage(), 0);
    EXPECT_FALSE(ktest::file_exists(tmp));
    auto done = store_lines(dat);
    EXPECT_EQ(done.voided, 1); // the move behind the pass; none of the older ones
    // Users 1 to 4, the late user 5 and user 10000. Both lines of user 2 have become one, and the
    // ghost from the old users.tmp is gone.
    ASSERT_EQ(done.records.size(), 6u);
    for (int uid : {1, 2, 3, 4, 5, 10000}) EXPECT_EQ(lines_of_user(done.records, uid), 1) << uid;
    EXPECT_EQ(lines_of_user(done.records, 77), 0);

    // Positions point into the new file: the line a save moves from is voided there.
    save_hello(2, "in place");
    EXPECT_EQ(store_lines(dat).voided, 2);
    EXPECT_EQ(lines_of_user(store_lines(dat).records, 2), 1);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    struct {
        int uid;
        std::string hello;
    } want[] = {{1, "moved " + std::string(100, 'x')},
                {2, "in place"},
                {3, "ahead of the pass"},
                {4, "behind the pass and longer than ten more bytes"},
                {5, "new, bucket passed"},
                {10000, "new, bucket ahead"}};
    for (auto& w : want) {
        uinfo* u = uinfo_find(1, w.uid, 0);
        ASSERT_NE(u, nullptr) << w.uid;
        EXPECT_EQ(uinfo_gets(u, field_hello), w.hello) << w.uid;
    }
    EXPECT_EQ(users_num_total(), 6);
}

// A compaction that cannot write users.tmp ends; users.dat keeps every save
// and later saves append there instead of using positions in users.tmp.
TEST_F(UserStore, CompactionFailedWriteLeavesTheStoreWhole) {
    enum { NO_TMP_FILE, WRITE_FAILS_IN_PASS, SAVE_BEHIND_PASS_FAILS };
    for (int mode : {NO_TMP_FILE, WRITE_FAILS_IN_PASS, SAVE_BEHIND_PASS_FAILS}) {
        SCOPED_TRACE(mode);
        unlink(tmp.c_str());
        ASSERT_EQ(load("100\n"), 1);
        for (int uid = 1; uid <= 3; uid++) save_hello(uid, "first");
        save_hello(1, "moved once, to leave a superseded line behind");
        users_clean_begin();
        save_hello(2, "saved in stage one");
        if (mode == NO_TMP_FILE) {
            // A directory with a file in it can be neither opened for writing, unlinked nor
            // renamed over, so it blocks the path reliably, even for root.
            mkdir(tmp.c_str(), 0700);
            ktest::write_file(tmp + "/keep", "x");
        }
        std::string before = ktest::read_file(dat);
        if (mode == NO_TMP_FILE) {
            ASSERT_FALSE(step_until([] { return users_clean_stage() == 2; }));
        } else {
            // Bucket 24378 less 5000 is 19378: the pass stops shortly before the first user, so
            // the failure that follows hits the writing of user lines and not the skipping of
            // empty buckets.
            ASSERT_TRUE(step_until([] { return users_clean_stage() == 2 && users_clean_pos() > user_hash(1, 1) - 5000; }));
            if (mode == WRITE_FAILS_IN_PASS) {
                // The first line, "100\n", already takes 4 of the 20 bytes, and no user line fits
                // in the other 16.
                ktest::FileSizeLimit limit(20);
                ASSERT_FALSE(step_until([] { return users_clean_pos() > user_hash(1, 3); }));
            } else {
                ASSERT_TRUE(step_until([] { return users_clean_pos() > user_hash(1, 3); }));
                // users.tmp cannot be opened again for this save.
                users_clean_file_close();
                ASSERT_EQ(rename(tmp.c_str(), (tmp + ".was").c_str()), 0);
                mkdir(tmp.c_str(), 0700);
                ktest::write_file(tmp + "/keep", "x");
                uinfo* u = uinfo_find_dup(1, 3, 0);
                uinfo_sets(u, field_hello, std::string(200, 'g').c_str());
                // The save succeeds because users.dat is the file that counts; losing users.tmp
                // merely ends the compaction.
                EXPECT_EQ(uinfo_save(u, 1), 1); // users.dat has it
                uinfo_free(u);
                // Read again because this save has made users.dat longer; the check below compares
                // against the latest content.
                before = ktest::read_file(dat);
            }
        }
        EXPECT_EQ(users_clean_stage(), 0);
        EXPECT_EQ(ktest::read_file(dat), before);
        if (mode == WRITE_FAILS_IN_PASS) {
            EXPECT_FALSE(ktest::file_exists(tmp));
        } else {
            ktest::remove_tree(tmp);
        }
        // The next save appends to users.dat and a reload gives every last value.
        save_hello(1, "after");
        // Growth shows that the line went to the end of users.dat and not to a position that
        // belonged to the dropped users.tmp.
        EXPECT_GT(ktest::read_file(dat).size(), before.size());
        users_file_close();
        ASSERT_EQ(uinfo_hash_load(), 1);
        EXPECT_STREQ(uinfo_gets(uinfo_find(1, 1, 0), field_hello), "after");
        EXPECT_STREQ(uinfo_gets(uinfo_find(1, 2, 0), field_hello), "saved in stage one");
        EXPECT_STREQ(uinfo_gets(uinfo_find(1, 3, 0), field_hello),
                     mode == SAVE_BEHIND_PASS_FAILS ? std::string(200, 'g').c_str() : "first");
        users_file_close();
        uinfo_hash_free();
    }
}

// A child saves accounts while compactions run step by step, and reports each
// save that returned; killed at a random moment, users.dat holds every one.
TEST_F(UserStore, KilledChildCompactingKeepsEveryReportedSave) {
    // The seed differs from run to run and is shown with a failure, so a failing sequence can be
    // repeated.
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Static so that the lambdas can use it without a capture. It is seeded before the fork,
        // and the child draws from its own copy.
        static std::mt19937 child_rng;
        child_rng.seed(rng());
        killed_child_round(
            2000 + rng() % 40000, [](int) { return std::string(child_rng() % 60, 'x'); },
            [] {
                // One save in four asks for a compaction, which changes nothing when one is
                // running. With 0 to 3 steps after each save, 1.5 on average, even the twenty
                // steps of an empty table spread over some thirteen saves, so the kill can fall in
                // any stage.
                if (child_rng() % 4 == 0) users_clean_begin();
                for (int k = child_rng() % 4; k > 0; k--) users_clean_continue();
            });
    }
}

// ---- Host-id change ----

TEST_F(UserStore, HostIdChangeRewritesLinesOfTheOldHost) {
    // Nothing has been loaded yet, so the last uid is set by hand to a number above the highest
    // one in the file.
    vars[VAR_LAST_UID] = 5;
    ktest::write_file(dat, "100\n"
                           "#:4|h:1|u:1|0:ann|4:Old|1=1|s:1|\n"
                           "v:4|h:1|u:1|0:ann|4:Ann|1=2|s:1|   \n"
                           "~:4|h:1|u:1|0:ann|1=9|s:1|\n"
                           "v:4|h:2|u:2|0:bob|4:Bob|1=1|s:1|\n"
                           "not a line\n"
                           "v:4|h:1|u:1|0:ann|4:Ann B|1=3|s:1|\n"
                           "v:4|h:1|u:4|0:cy|4:Cy|1=1|s:1|\n");
    // Ann's contact list and list of user groups name her old host too.
    char udir[5000];
    file_user_dir(1, udir);
    ASSERT_EQ(ktest::run_program({"/bin/mkdir", "-p", udir}).status, 0);
    ktest::write_file(file_user_file(1, "friends.dat"), "100\n1|4|Cy|0|0|0|0|0|0|0\n2|2|Bob|0|0|0|0|0|0|0\n");
    ktest::write_file(file_user_file(1, "ugroups.dat"), "100\n1|7|3|0|0|team\n");
    ASSERT_EQ(user_change_hid(1, 3), 1);
    // A contact line starts with the contact's host, so no line may still begin with "1|", while
    // Bob of host 2 stays as he was.
    EXPECT_EQ(ktest::read_file(file_user_file(1, "friends.dat")).find("\n1|"), std::string::npos);
    EXPECT_NE(ktest::read_file(file_user_file(1, "friends.dat")).find("\n2|2|Bob"), std::string::npos);
    EXPECT_EQ(ktest::read_file(file_user_file(1, "ugroups.dat")).rfind("100\n3|7|", 0), 0u);
    auto l = store_lines(dat);
    // Voided lines, '~' lines and text that is no record are left out of the new file. The four
    // valid ones stay in their order, Ann's older line included, and Bob's host is untouched.
    EXPECT_EQ(l.voided, 0);
    ASSERT_EQ(l.records.size(), 4u);
    EXPECT_EQ(l.records[0].rfind("v:4|h:3|u:1|0:ann|", 0), 0u) << l.records[0];
    EXPECT_EQ(l.records[1].rfind("v:4|h:2|u:2|0:bob|", 0), 0u) << l.records[1];
    EXPECT_EQ(l.records[2].rfind("v:4|h:3|u:1|0:ann|", 0), 0u) << l.records[2];
    EXPECT_EQ(l.records[3].rfind("v:4|h:3|u:4|0:cy|", 0), 0u) << l.records[3];
    EXPECT_EQ(ktest::read_file(dat).rfind("100\n", 0), 0u);
    // The program has to take the new host id before the load, or the lines of host 3 would be set
    // aside as those of a foreign host.
    set_host_id(3);
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_STREQ(uinfo_display(uinfo_find_name(3, "ann", 0)), "Ann B");
    EXPECT_EQ(users_num_total_local(), 2);

    // Without a users.dat nothing is made.
    unlink(dat.c_str());
    EXPECT_EQ(user_change_hid(3, 4), 0);
    EXPECT_FALSE(ktest::file_exists(dat));
}

// ---- Counts, visibility, deletion and the small services ----

TEST_F(UserStore, AudienceRulesTable) {
    ASSERT_EQ(load("100\n"), 1);
    // Saved first on purpose, since the first account in an empty store becomes administrator;
    // user 1 has to stay an ordinary target.
    save_hello(2, "Admin"); // the first account is an administrator
    save_hello(1, "Target");
    save_hello(3, "Local");
    enum { SELF, ADMIN, LOCAL, REMOTE };
    struct {
        // The remote viewer has the same uid as the local one and differs by host alone, so a rule
        // that compared just the uid would fail here.
        int viewer, hid, uid, local;
    } viewers[] = {{SELF, 1, 1, 1}, {ADMIN, 1, 2, 1}, {LOCAL, 1, 3, 1}, {REMOTE, 2, 3, 0}};
    struct {
        int option;
        int pass[4];
    } cases[] = {
        {0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}, {2, {1, 1, 0, 0}}, {3, {1, 1, 1, 0}}, {4, {1, 1, 0, 0}}, {7, {1, 1, 0, 0}},
    };
    for (auto& c : cases) {
        uinfo* t = uinfo_find_dup(1, 1, 0);
        uinfo_seti(t, field_messages_from, c.option);
        uinfo_seti(t, field_details_visible, c.option);
        ASSERT_EQ(uinfo_save(t, 1), 1);
        uinfo_free(t);
        for (auto& v : viewers) {
            SCOPED_TRACE("option " + std::to_string(c.option) + " viewer " + std::to_string(v.viewer));
            // Three functions answer the same question and must agree; user_is_not_accepting gives
            // the opposite sense.
            EXPECT_EQ(user_match(c.option, 1, v.hid, v.uid, "", v.local), c.pass[v.viewer]);
            EXPECT_EQ(user_is_not_accepting(1, v.hid, v.uid, "", v.local), !c.pass[v.viewer]);
            EXPECT_EQ(uinfo_can_view_details(uinfo_find(1, 1, 0), v.hid, v.uid), c.pass[v.viewer]);
        }
    }
    // Lines for a viewer: the short form unless the details are his to see.
    uinfo* d = uinfo_find_dup(1, 1, 0);
    uinfo_sets(d, field_email, "t@x");
    // 7 is left from the last row of the table, so user 3 is shut out and user 2, the
    // administrator, is let in.
    ASSERT_EQ(uinfo_geti(d, field_details_visible), 7);
    EXPECT_EQ(std::string(uinfo_to_file_for(d, 1, 3, 0, 0)).find("|2:"), std::string::npos);
    EXPECT_NE(std::string(uinfo_to_file_for(d, 1, 2, 0, 0)).find("|2:t@x|"), std::string::npos);
    uinfo_free(d);
    // Nobody reaches a missing or deleted user; details of nobody are shown.
    EXPECT_EQ(user_is_not_accepting(9, 1, 1, "", 1), 1);
    EXPECT_EQ(uinfo_can_view_details(nullptr, 1, 1), 0);
    // A viewer who may not use instant messages sees no details, even of everyone's.
    uinfo* t = uinfo_find_dup(1, 1, 0);
    uinfo_seti(t, field_details_visible, 0);
    ASSERT_EQ(uinfo_save(t, 1), 1);
    uinfo_free(t);
    EXPECT_EQ(uinfo_can_view_details(uinfo_find(1, 1, 0), 1, 3), 1);
    // Turned off for one viewer's second look: the same call gave 1 just above. TearDown restores
    // the ini values.
    ini_set_by_name("use_instant_messages", "false");
    ini_apply();
    EXPECT_EQ(uinfo_can_view_details(uinfo_find(1, 1, 0), 1, 3), 0);
    EXPECT_EQ(uinfo_is_global(uinfo_find(1, 1, 0)), 1);
    t = uinfo_find_dup(1, 1, 0);
    uinfo_setf(t, f_local_visible, 1);
    EXPECT_EQ(uinfo_is_global(t), 0);
    uinfo_free(t);
}

TEST_F(UserStore, CountsStatusLineAndHostDeletion) {
    ASSERT_EQ(load("100\n"
                   "v:4|h:1|u:1|0:ann|1=1|s:1|\n"
                   "v:4|h:1|u:2|0:bob|1=1|s:1|\n"
                   "v:4|h:1|u:3|0:cy|1=1|f:2048|s:1|\n"),
              1);
    uinfo* r = uinfo_new();
    r->hid = 2;
    r->uid = 4;
    uinfo_sets(r, field_user, "remote");
    ASSERT_EQ(uinfo_save(r, 1), 1);
    uinfo_free(r);
    // Ann, Bob and the remote user; the deleted one is held but not counted. The local count
    // leaves out the remote one as well.
    EXPECT_EQ(users_num_total(), 3);
    EXPECT_EQ(user_num_local(), 2);
    EXPECT_EQ(users_num_online(), 0);
    ktest::printed.clear();
    user_status_log(ktest::print_into);
    const std::string& line = ktest::printed;
    EXPECT_EQ(line.rfind("0 users online. User database contains 3 entries (2 ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), " \n");

    // Host ids out of range are refused before anything is touched.
    EXPECT_EQ(user_delete_with_hid(10001), 0);
    EXPECT_EQ(user_delete_with_hid(-1), 0);
    EXPECT_EQ(user_delete_with_hid(2), 1);
    EXPECT_EQ(uinfo_find(2, 4, 0), nullptr);
    EXPECT_EQ(users_num_total(), 2);
    EXPECT_EQ(user_num_local(), 2);
}

// Makes the user's folder hold a file, and a non-empty sub.dat when asked:
// a deleted local user with subscriptions stays held.
void user_files(int uid, bool subscriptions) {
    char d[5000];
    file_user_dir(uid, d);
    ASSERT_EQ(ktest::run_program({"/bin/mkdir", "-p", d}).status, 0);
    // Gives the folder some content, so the test can see that a deletion removes a folder that is
    // not empty.
    ktest::write_file(std::string(d) + "/info.dat", "x");
    if (subscriptions) ktest::write_file(file_sub(uid), "1 2\n");
}

TEST_F(UserStore, DeletingMovesTheFirstUserButNotItsMark) {
    ASSERT_EQ(load("100\n"
                   "v:4|h:1|u:1|0:ann|1=1|s:1|\n"
                   "v:4|h:1|u:2|0:bob|1=1|s:1|\n"
                   "v:4|h:1|u:3|0:cy|1=1|s:1|\n"),
              1);
    ASSERT_EQ(user_first_local_uid(), 1);
    ASSERT_EQ(vars[VAR_FIRST_ADMIN_UID], 1);
    user_files(1, false);
    char d[5000];
    file_user_dir(1, d);

    EXPECT_EQ(user_del(2, 1), 0); // another host
    EXPECT_EQ(user_del(1, 1), 1);
    EXPECT_FALSE(ktest::file_exists(d));
    EXPECT_EQ(uinfo_find(1, 1, 1), nullptr); // gone for good
    EXPECT_EQ(users_num_total(), 2);
    EXPECT_EQ(user_first_local_uid(), 2);
    // The first local uid follows the users that exist and moves to 2, while the administrator
    // mark keeps the number it was first given.
    EXPECT_EQ(vars[VAR_FIRST_ADMIN_UID], 1); // written once
    EXPECT_EQ(uinfo_del(1, 1), 0);
    EXPECT_EQ(uinfo_del(1, 99), 0);

    // A deleted user with subscriptions stays held; deleting again saves once more but counts once.
    user_files(3, true);
    EXPECT_EQ(uinfo_del(1, 3), 1);
    ASSERT_NE(uinfo_find(1, 3, 1), nullptr);
    EXPECT_EQ(uinfo_find(1, 3, 0), nullptr);
    // Ann is gone and user 3 is now marked as deleted, which leaves Bob.
    EXPECT_EQ(users_num_total(), 1);
    std::string was = ktest::read_file(dat);
    EXPECT_EQ(uinfo_del(1, 3), 1);
    EXPECT_EQ(users_num_total(), 1);
    EXPECT_NE(ktest::read_file(dat), was);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(uinfo_find(1, 1, 1), nullptr);
    EXPECT_NE(uinfo_find(1, 3, 1), nullptr);
    EXPECT_EQ(users_num_total(), 1);
}

TEST_F(UserStore, WalksCountersAndRegistration) {
    ASSERT_EQ(load("100\n"), 1);
    for (int uid : {1, 2, 4, 5}) save_hello(uid, "u");
    user_files(4, true);
    ASSERT_EQ(uinfo_del(1, 4), 1);
    // A walk over local users needs an upper bound; 6 lies one past the highest user, so a walk
    // can still name 6 as the place to go on from.
    vars[VAR_LAST_UID] = 6;
    static std::vector<int> seen;
    auto note = [](uinfo* u) {
        seen.push_back(u->uid);
        return u->uid % 2; // odd ids count
    };
    // With max -1 the result is the number of visits that counted, here 1 and 5. With a max it is
    // the uid to go on from, or 0 at the end: from 2 with max 1, user 2 does not count, 5 does,
    // and the walk stops with 6. With max 5 it runs out and gives 0.
    struct {
        int deleted, first, max, result;
        std::vector<int> seen;
    } cases[] = {
        {0, 0, -1, 2, {1, 2, 5}},
        {1, 0, -1, 2, {1, 2, 4, 5}},
        {0, 0, 1, 2, {1}},
        {0, 2, 1, 6, {2, 5}},
        {0, 2, 5, 0, {2, 5}},
    };
    for (auto& c : cases) {
        seen.clear();
        EXPECT_EQ(user_for_each_local(note, c.deleted, c.first, c.max), c.result) << c.first << " " << c.max;
        EXPECT_EQ(seen, c.seen) << c.first << " " << c.max;
    }

    // Counters save the held record.
    int before = uinfo_geti(uinfo_find(1, 2, 0), field_update_num);
    EXPECT_EQ(uinfo_inc_int_and_save(2, field_total_posts), 1);
    EXPECT_EQ(uinfo_inc_int_and_save(4, field_total_posts), 0); // deleted
    EXPECT_EQ(uinfo_inc_int_and_save(9, field_total_posts), 0);
    EXPECT_EQ(uinfo_ad_clicked(9), 0);
    EXPECT_EQ(user_ad_clicked_recently(2), 0);
    EXPECT_EQ(uinfo_ad_clicked(2), 1);
    EXPECT_EQ(user_ad_clicked_recently(2), 1);
    uinfo* h = uinfo_find(1, 2, 0);
    EXPECT_EQ(uinfo_geti(h, field_total_posts), 1);
    EXPECT_EQ(uinfo_geti(h, field_ads_clicked), 1);
    // Two saves, one for the post and one for the click, each raising the update number by one.
    EXPECT_EQ(uinfo_geti(h, field_update_num), before + 2);
    uinfo* c = uinfo_dup(h);
    // These two change the record they are given and save nothing: the copy reaches 5 + 1 = 6
    // while the held record stays at 0.
    uinfo_inc_int_by(c, field_ads_seen, 5);
    uinfo_inc_int(c, field_ads_seen);
    EXPECT_EQ(uinfo_geti(c, field_ads_seen), 6);
    EXPECT_EQ(uinfo_geti(h, field_ads_seen), 0);
    uinfo_free(c);

    EXPECT_EQ(user_set_done_setup(1, 2, 1), 1);
    EXPECT_EQ(uinfo_getf(uinfo_find(1, 2, 0), f_done_setup), 1);
    EXPECT_EQ(user_set_done_setup(2, 2, 1), 0);
    EXPECT_EQ(user_set_done_setup(1, 9, 1), 0);

    int v5 = uinfo_geti(uinfo_find(1, 5, 0), field_update_num);
    // Registration saves the users again, which shows in the update number, and marks deleted ones
    // too. The reload below proves that it reached the disk.
    EXPECT_EQ(users_register(0), 1);
    EXPECT_EQ(uinfo_geti(uinfo_find(1, 5, 0), field_update_num), v5 + 1);
    EXPECT_EQ(uinfo_getf(uinfo_find(1, 4, 1), f_master_ok), 1);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(uinfo_geti(uinfo_find(1, 5, 0), field_update_num), v5 + 1);
    EXPECT_EQ(uinfo_geti(uinfo_find(1, 2, 0), field_total_posts), 1);
    EXPECT_EQ(uinfo_getf(uinfo_find(1, 2, 0), f_done_setup), 1);
}

// ---- Durability of saves ----

// Outside the wait loop a save is synced before it returns: a failed sync
// fails the save, whether its line goes in place, moves or is the first.
TEST_F(UserStore, SaveOutsideTheLoopIsSyncedBeforeItReturns) {
    ASSERT_EQ(load("100\n"), 1);
    save_hello(1, "first");
    struct {
        const char* name;
        int uid;
        std::string hello;
    } rows[] = {
        {"a new account's line", 2, "new"},
        {"in place", 1, "second"},
        {"moved to the end", 1, "a greeting long enough to move the line"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        uinfo* u = uinfo_find_dup(1, r.uid, 1);
        if (!u) u = make_user(r.uid, "bob", "");
        uinfo_sets(u, field_hello, r.hello.c_str());
        // The number says which sync fails: 1 is the next one. The save has to return 0 although
        // its line could be written, and once the fault is cleared a second try with the same
        // record must succeed.
        file_fault_add(file_op::fsync, "users.dat", 1, EIO);
        EXPECT_EQ(uinfo_save(u, 1), 0);
        file_fault_clear();
        EXPECT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
    }
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 1, 0), field_hello), "a greeting long enough to move the line");
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 2, 0), field_hello), "new");
}

// The compaction's pass does not sync users.tmp line by line: once when it
// is made and once, whole, before it replaces users.dat (a third sync fails).
TEST_F(UserStore, CompactionSyncsItsFileOnceBeforeTheRename) {
    ASSERT_EQ(load("100\n"), 1);
    for (int uid = 1; uid <= 3; uid++) save_hello(uid, "first");
    struct stat before{}, after{};
    ASSERT_EQ(stat(dat.c_str(), &before), 0);
    file_fault_add(file_op::fsync, "users.tmp", 3, EIO);
    users_clean_begin();
    ASSERT_FALSE(step_until([] { return false; }));
    file_fault_clear();
    EXPECT_EQ(users_clean_stage(), 0);
    EXPECT_FALSE(ktest::file_exists(tmp));
    ASSERT_EQ(stat(dat.c_str(), &after), 0);
    // The old and new files exist side by side until the rename, so they cannot share an inode
    // number; a different one proves that users.dat was replaced and not left alone.
    EXPECT_NE(after.st_ino, before.st_ino) << "the compacted file did not replace users.dat";
    EXPECT_EQ(store_lines(dat).records.size(), 3u);
}

// In the wait loop the saves of a turn are synced together once, after the
// turn, and what is queued after them waits for that sync; a failed sync
// fails what waits on it.
TEST_F(UserStore, SavesInTheLoopShareTheTurnsSyncAndWaitForIt) {
    ASSERT_EQ(load("100\n"), 1);
    save_hello(1, "before the loop");
    struct Loop {
        Loop() { umsg_sync_turn_end(); } // the first turn's end: the loop runs
        // A destructor, so that the loop mode and the fault are undone even when an ASSERT leaves
        // the test early. Otherwise later saves would wait for a turn that never ends.
        ~Loop() {
            umsg_sync_shutdown();
            file_fault_clear();
        }
    } loop;
    // Static because the callback is a plain function pointer and cannot capture.
    static int told, told_ok;
    told = 0;
    // Waits as an answer parked on the saves since mark does: whether they were synced.
    auto answered_done = [](long mark) {
        told = 0;
        EXPECT_EQ(umsg_park_for_sync(1, 0, mark, 0, "", [](int, int, int ok, int, const char*) {
                      told++;
                      told_ok = ok;
                  }),
                  1);
        // While a sync is owed, outgoing messages are held back, so no client hears of a save that
        // could still be lost.
        EXPECT_NE(chan_hold_batch(), 0) << "what is queued now goes out before the sync";
        EXPECT_TRUE(ktest::wait_until(
            [] {
                umsg_sync_turn_end();
                return told > 0;
            },
            std::chrono::seconds(10)));
        EXPECT_EQ(chan_hold_batch(), 0);
        EXPECT_EQ(told, 1);
        return told_ok == 1;
    };
    // The second sync of users.dat fails: the three saves of one turn take one.
    file_fault_add(file_op::fsync, "users.dat", 2, EIO);
    // Taken before the saves: the parked answer waits for what was appended after the mark.
    long mark = umsg_append_mark();
    for (int uid = 1; uid <= 3; uid++) save_hello(uid, "turn one");
    save_hello(1, "turn one, a longer greeting that moves the line");
    EXPECT_TRUE(answered_done(mark));
    mark = umsg_append_mark();
    // Within the loop uinfo_save already returns 1 before the sync, so the failure is told through
    // the parked answer and not through the save.
    save_hello(2, "turn two");
    EXPECT_FALSE(answered_done(mark));
    // Nothing to wait for without a save.
    EXPECT_EQ(umsg_park_for_sync(1, 0, umsg_append_mark(), 0, "", nullptr), 0);
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    // User 2 is not checked, because the sync of its last save failed and nothing was promised for
    // it.
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 1, 0), field_hello), "turn one, a longer greeting that moves the line");
    EXPECT_STREQ(uinfo_gets(uinfo_find(1, 3, 0), field_hello), "turn one");
}

} // namespace
