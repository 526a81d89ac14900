// Subscription lists in sub.dat: the record layout, adding and changing,
// ended subscriptions, the queries and the host-id rewrite; the
// remote_subscribe commands between two real servers.
#include "client_post.h"
#include "dfile.h"
#include "dir.h"
#include "group.h"
#include "host_fixture.h"
#include "lib.h"
#include "lib_file.h"
#include "member.h"
#include "sub.h"
#include "user_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using hosttest::has;

std::string sub_file(const std::vector<sub>& recs) {
    int32_t version = SUB_VERSION;
    std::string f(reinterpret_cast<const char*>(&version), 4);
    for (const sub& s : recs) {
        unsigned char bf[SUB_RECORD_SIZE];
        sub_pack(&s, bf);
        f.append(reinterpret_cast<const char*>(bf), SUB_RECORD_SIZE);
    }
    return f;
}

// The records of a sub.dat text, after its version word.
std::vector<sub> records(const std::string& f) {
    std::vector<sub> out;
    for (size_t at = 4; at + SUB_RECORD_SIZE <= f.size(); at += SUB_RECORD_SIZE) {
        sub s;
        sub_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &s);
        out.push_back(s);
    }
    return out;
}

class SubStore : public UserDataTest {
protected:
    const int uid = 5;
    void SetUp() override {
        UserDataTest::SetUp();
        char dir_bf[5000];
        lib_mkdir(file_user_dir_file(uid, "x", dir_bf));
    }
    std::string path() { return file_sub(uid); }
    std::string dat() { return ktest::read_file(path()); }
    void put(const std::string& text) { ktest::write_file(path(), text); }
};

TEST_F(SubStore, RecordBytesAsStored) {
    sub s{};
    s.hid = 2;
    s.gid = 300;
    s.last_item = -1;
    s.sendmail = 1;
    s.valid = 1;
    s.send_im = 1;
    s.auto_open = 1;
    unsigned char bf[SUB_RECORD_SIZE];
    sub_pack(&s, bf);
    int32_t v;
    memcpy(&v, bf + 4, 4);
    EXPECT_EQ(v, 2);
    memcpy(&v, bf + 8, 4);
    EXPECT_EQ(v, 300);
    memcpy(&v, bf + 12, 4);
    EXPECT_EQ(v, -1);
    const unsigned char flags[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    EXPECT_EQ(memcmp(bf + 28, flags, 8), 0);
    sub back;
    sub_unpack(bf, &back);
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
}

TEST_F(SubStore, AddChangeEndAndRewrite) {
    EXPECT_FALSE(lib_exists(path().c_str()));
    // A new group with -1 stores 0.
    EXPECT_EQ(sub_local(uid, 1, 10, 1, 0, 0, 0, -1), 1);
    std::string f = dat();
    ASSERT_EQ(f.size(), 4u + SUB_RECORD_SIZE);
    int32_t version;
    memcpy(&version, f.data(), 4);
    EXPECT_EQ(version, SUB_VERSION);
    std::vector<sub> r = records(f);
    EXPECT_EQ(r[0].gid, 10);
    EXPECT_EQ(r[0].last_item, 0);
    EXPECT_EQ(r[0].valid, 1);
    EXPECT_EQ(r[0].sendmail, 1);

    // Identical values write nothing.
    EXPECT_EQ(sub_local(uid, 1, 10, 1, 0, 0, 0, 42), 1);
    lib_file_version before;
    ASSERT_EQ(lib_file_version_of(path().c_str(), &before), 1);
    EXPECT_EQ(sub_local(uid, 1, 10, 1, 0, 0, 0, 42), 0);
    EXPECT_EQ(sub_local(uid, 1, 10, 1, 0, 0, 0, -1), 0); // -1 keeps the stored 42
    lib_file_version after;
    ASSERT_EQ(lib_file_version_of(path().c_str(), &after), 1);
    EXPECT_TRUE(before == after);
    EXPECT_EQ(sub_last_seen(uid, 1, 10), 42);

    // A second group, then the first switched: records stay in file order.
    EXPECT_EQ(sub_local(uid, 2, 7, 0, 1, 1, 0, 3), 1);
    EXPECT_EQ(sub_local(uid, 1, 10, 0, 1, 0, 0, -1), 1);
    r = records(dat());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].gid, 10);
    EXPECT_EQ(r[0].last_item, 42);
    EXPECT_EQ(r[0].send_im, 1);
    EXPECT_EQ(r[1].hid, 2);
    EXPECT_EQ(sub_get_auto_open(uid, 2, 7), 1);
    EXPECT_EQ(sub_get_auto_open(uid, 2, 8), 0);

    // Ended: written like any other, left out by the next rewrite from the file.
    EXPECT_EQ(sub_local(uid, 2, 7, 0, 0, 0, 1, -1), 1);
    r = records(dat());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].delete_it, 1);
    sub_node* list = sub_read(uid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    sub_free(list);
    EXPECT_EQ(sub_set_email(uid, 1, 10, 0x101), 1); // the low byte
    r = records(dat());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sendmail, 1);
    EXPECT_EQ(sub_set_email(uid, 1, 11, 1), 0);

    // A user who is not logged in is read anew at every query.
    sub other = r[0];
    other.gid = 99;
    other.last_item = 5;
    put(sub_file({r[0], other}));
    EXPECT_EQ(sub_last_seen(uid, 1, 99), 5);
    list = sub_read2(uid, 1, 10);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rec.gid, 99);
    EXPECT_EQ(list->next, nullptr);
    sub_free(list);

    // The only subscription ended leaves a file with that one record; the next change drops it.
    put(sub_file({other}));
    EXPECT_EQ(sub_local(uid, 1, 99, 0, 0, 0, 1, -1), 1);
    r = records(dat());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].delete_it, 1);
    EXPECT_EQ(sub_local(uid, 1, 12, 0, 0, 0, 0, -1), 1);
    r = records(dat());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].gid, 12);

    // An empty list removes the file.
    EXPECT_EQ(sub_write(uid, nullptr), 1);
    EXPECT_FALSE(lib_exists(path().c_str()));
    EXPECT_EQ(sub_last_seen(uid, 1, 12), 0);
}

TEST_F(SubStore, ShortTailIsIgnored) {
    sub a{};
    a.hid = 1;
    a.gid = 4;
    a.valid = 1;
    put(sub_file({a}) + std::string(20, 'x'));
    sub_node* list = sub_read(uid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rec.gid, 4);
    EXPECT_EQ(list->next, nullptr);
    sub_free(list);
}

TEST_F(SubStore, HostIdChangeRewritesAndDropsEnded) {
    sub a{}, b{}, c{};
    a.hid = 1, a.gid = 4, a.valid = 1, a.last_item = 9;
    b.hid = 3, b.gid = 4, b.valid = 1;
    c.hid = 1, c.gid = 5, c.valid = 1, c.delete_it = 1;
    put(sub_file({a, b, c}));
    EXPECT_EQ(sub_change_hid(uid, 1, 6), 1);
    std::vector<sub> r = records(dat());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].hid, 6);
    EXPECT_EQ(r[0].last_item, 9);
    EXPECT_EQ(r[1].hid, 3);
    EXPECT_EQ(sub_change_hid(uid + 1, 1, 6), 0); // no sub.dat
}

TEST_F(SubStore, EndingAllMarksLocalMembershipsEvenWhenBanned) {
    gdat g{};
    g.hid = 1;
    g.gid = 4;
    gdat_set_flag(&g, GF_GROUP, 1);
    ncpy(g.title, "local group", sizeof g.title - 1);
    ASSERT_EQ(group_addrec(&g), 1);
    ASSERT_EQ(member_local_ban(4, 1, uid, "eve"), 1);
    ASSERT_NE(member_find(4, 1, uid), nullptr);
    sub here{}, there{};
    here.hid = 1, here.gid = 4, here.valid = 1;
    there.hid = 2, there.gid = 9, there.valid = 1;
    put(sub_file({here, there}));
    EXPECT_EQ(sub_del_all(uid), 1);
    member m;
    EXPECT_EQ(member_find_copy(4, 1, uid, &m), nullptr); // given up, so no longer found
    EXPECT_FALSE(lib_exists(path().c_str()));
    member_cache_free();
    gindex_free_all();
}

TEST(SubRemote, OnlyLocalGroupsAreForwarded) {
    set_host_id(1);
    EXPECT_EQ(sub_remote(2, 5, 3, 10, 0, 0, 0, 0, -1), 0);
    EXPECT_EQ(sub_do(2, 5, 3, 10, 0, 0, 0, 0, -1), 0);
}

// Server a is alice's home (host 1); host 2 holds the groups and tells a.
class SubServers : public hosttest::ServerPair {
protected:
    void SetUp() override { start_pair("log_info on 1MB 2 flush\n"); }
    std::string alice_sub() { return ktest::read_file(a.dir.file("users/u0/2/sub.dat")); }
    static std::string tell(ktest::ServerRun& s, const std::string& word, const std::string& fields) {
        return clientpost::post_form(s, "cmd=host_cmd&host_cmd=" + word + "&" + fields);
    }
};

TEST_F(SubServers, PeerSubscribesAUserOfThisServer) {
    // The two form: "1 OK", and the group's host is the caller the host check verified.
    std::string out =
        tell(a, "remote_subscribe2", "host_id=2&gid=77&uid=2&sendmail=1&send_im=0&auto_open=1&delete_it=0&last_item=-1");
    EXPECT_EQ(out, "1 OK\r\n");
    std::vector<sub> r = records(alice_sub());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].hid, 2);
    EXPECT_EQ(r[0].gid, 77);
    EXPECT_EQ(r[0].last_item, 0);
    EXPECT_EQ(r[0].sendmail, 1);
    EXPECT_EQ(r[0].auto_open, 1);

    // A user this server does not have gets no list.
    EXPECT_EQ(tell(a, "remote_subscribe2", "host_id=2&gid=77&uid=99&last_item=-1"), "1 OK\r\n");
    EXPECT_FALSE(lib_exists(a.dir.file("users/u0/99/sub.dat").c_str()));

    // A host that is not the caller is refused before anything changes.
    out = tell(a, "remote_subscribe2", "host_id=3&gid=78&uid=2&last_item=-1");
    EXPECT_TRUE(has(out, "Invalid originating ip address")) << out;
    EXPECT_EQ(records(alice_sub()).size(), 1u);

    // The older form is confirmed by a command of its own to the caller.
    out = tell(a, "remote_subscribe", "host_id=2&gid=78&uid=2&sendmail=0&send_im=1&auto_open=0&delete_it=0&last_item=4");
    EXPECT_FALSE(has(out, "1 OK")) << out;
    bool confirmed = false;
    for (int i = 0; i < 50 && !confirmed; i++) {
        confirmed = has(hosttest::info_log(b), "cmd_remote_subscribe_ok(1,2,78)");
        if (!confirmed) usleep(100000);
    }
    EXPECT_TRUE(confirmed) << hosttest::info_log(b);
    r = records(alice_sub());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].last_item, 4);
}

TEST_F(SubServers, LoggedInUserKeepsHisListAndWritesItThrough) {
    const std::string tok = clientpost::post_form(a, "v1=2.5a&r_login=1&user=alice&pass=alice");
    ASSERT_TRUE(has(tok, "user_data")) << tok;
    EXPECT_EQ(tell(a, "remote_subscribe2", "host_id=2&gid=77&uid=2&last_item=3"), "1 OK\r\n");
    // The kept list is the authority: a file changed behind it does not count.
    int32_t version = SUB_VERSION;
    ktest::write_file(a.dir.file("users/u0/2/sub.dat"), std::string(reinterpret_cast<const char*>(&version), 4));
    EXPECT_EQ(tell(a, "remote_subscribe2", "host_id=2&gid=78&uid=2&last_item=-1"), "1 OK\r\n");
    std::vector<sub> r = records(alice_sub());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].gid, 77);
    EXPECT_EQ(r[0].last_item, 3);
    EXPECT_EQ(r[1].gid, 78);
}

} // namespace
