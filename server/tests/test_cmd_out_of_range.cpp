// Numbers outside what a command can store, given to a real server: a reply
// to an article that cannot exist, a rating beyond the stars, a message folder
// beyond the slot's two digits and a keeping period the expiry cannot use.
// Each is refused with its reason and leaves the stored data as it was, also
// after a restart.
#include "group.h"
#include "post_fixture.h"
#include "server_store.h"
#include "umsg.h"

#include <filesystem>
#include <string>

namespace {

using posttest::has;

class OutOfRange : public posttest::PostServer {
protected:
    // The records of groups.dat.
    std::vector<gdat> groups() {
        const std::string f = file("groups.dat");
        std::vector<gdat> recs;
        for (size_t at = 4; at + GDAT_SIZE <= f.size(); at += GDAT_SIZE) {
            gdat g{};
            gdat_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &g);
            recs.push_back(g);
        }
        return recs;
    }
    // Whether a text stands in any data file outside the logs.
    bool stored_anywhere(const std::string& text) {
        namespace fs = std::filesystem;
        for (const auto& e : fs::recursive_directory_iterator(s.dir.path())) {
            if (!e.is_regular_file() || e.path().string().find("log") != std::string::npos) continue;
            if (has(ktest::read_file(e.path().string()), text)) return true;
        }
        return false;
    }
    int folder_of(int uid, int mid) {
        int folder = -100;
        serverstore::in_store(s, [&] {
            if (umsg* m = umsg_read(uid, mid)) {
                folder = m->folder_num;
                umsg_free(m);
            }
        });
        return folder;
    }
};

TEST_F(OutOfRange, EachIsRefusedAndNothingIsStored) {
    make_group("Garden+Club", "&isratings=on");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Roses&message=red"), "Article Successfully Posted"));
    serverstore::in_store(s, [&] { ASSERT_TRUE(serverstore::store_message(3, 2, "alice", "bob", "hello bob")); });

    const struct {
        const char* user;
        const char* form;
        const char* refusal;
    } cases[] = {
        {"alice", "cmd=r_post&gid=1&item=-5&subject=Wrongreply&message=x", "No such article (1,-5)"},
        {"alice", "cmd=r_post&gid=1&item=2147483647&subject=Wrongreply&message=x", "No such article (1,2147483647)"},
        // The number the reply itself would get is no earlier article either.
        {"alice", "cmd=r_post&gid=1&item=2&subject=Wrongreply&message=x", "No such article (1,2)"},
        {"bob", "cmd=add_rating&gid=1&item=1&rating=-2147483648",
         "Failed to rate item - Rating -2147483648 is not from 0 to 5"},
        {"bob", "cmd=add_rating&gid=1&item=1&rating=6", "Failed to rate item - Rating 6 is not from 0 to 5"},
        {"bob", "cmd=cmd_move_messages&folder_num=-1&delete_list=1", "No such folder (-1)"},
        {"bob", "cmd=cmd_move_messages&folder_num=100&delete_list=1", "No such folder (100)"},
        {"admin", "cmd=r_newgroup&gid=&title=Bad+Days&days=-1&defaultpost=on",
         "Invalid number of days (-1). It must be from 0 to 999,999"},
        {"admin", "cmd=r_newgroup&gid=&title=Bad+Days&days=2147483648&defaultpost=on",
         "Invalid number of days (2147483648). It must be from 0 to 999,999"},
        {"admin", "cmd=r_newgroup&gid=1&title=Garden+Club&days=-1&isratings=on&defaultpost=on",
         "Invalid number of days (-1)"},
    };
    for (const auto& c : cases) {
        const std::string out = client(c.user, c.form);
        EXPECT_TRUE(has(out, c.refusal)) << c.form << "\n" << out;
        EXPECT_FALSE(has(out, "result success")) << c.form << "\n" << out;
    }

    auto nothing_stored = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<gdat> recs = groups();
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].max, 1);
        EXPECT_EQ(recs[0].tot, 1);
        EXPECT_EQ(recs[0].days, 30);
        EXPECT_FALSE(stored_anywhere("Wrongreply"));
        EXPECT_FALSE(stored_anywhere("Bad Days"));
        EXPECT_EQ(folder_of(3, 1), 0);
        // Bob's rating panel: no vote, none earlier.
        const std::string page = client("bob", "cmd=group_item&gid=1&item=1");
        EXPECT_TRUE(has(page, "\nrate 1\\c1\\c0\\c0\\c0\\c0\\c0\\c0\\c0\\c0\\c")) << page;
    };
    nothing_stored("before a restart");
    restart_with(settings);
    nothing_stored("after a restart");
    // What is in range still goes through, and the reply takes the next number.
    EXPECT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=1&subject=Re+Roses&message=y"), "Article Successfully Posted"));
    EXPECT_EQ(groups()[0].max, 2);
    EXPECT_TRUE(has(client("bob", "cmd=cmd_move_messages&folder_num=99&delete_list=1"), "result success"));
    EXPECT_EQ(folder_of(3, 1), 99);
}

} // namespace
