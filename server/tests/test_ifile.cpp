// Files attached to group articles: their index, data files, links, rewrites,
// read rights and the virus scan (clamscan), and the download from a real server.
#include "cmd_group.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "lib_file.h"
#include "mivra.h"
#include "mfile.h"
#include "robot.h"
#include "server_store.h"
#include "slave.h"
#include "timer.h"
#include "user_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int GID = 5;
constexpr int64_t T0 = 1700000000;
int64_t clock_now = T0;
int64_t test_clock() { return clock_now; }
void no_tell(const gdat*, int) {}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int32_t word(const std::string& f, size_t at) {
    int32_t v = 0;
    if (f.size() >= at + 4) memcpy(&v, f.data() + at, 4);
    return v;
}

// A local discussion group whose file counter stands at fmax.
void make_group(int gid, int fmax = 0, int days = 10, bool priv = false) {
    gdat g{};
    g.hid = host_id();
    g.gid = gid;
    g.days = g.fdays = days;
    if (fmax) g.fmin = 1, g.fmax = fmax;
    bmp_set(g.flags, GF_GROUP);
    if (priv) bmp_set(g.flags, GF_PRIVATE);
    snprintf(g.title, sizeof g.title, " Group %d", gid);
    ASSERT_EQ(group_addrec(&g), 1);
}

// Article num of the group, posted by (hid, uid); awaiting set leaves it unaccepted.
void make_article(int gid, int num, int hid, int uid, bool awaiting = false) {
    ASSERT_EQ(group_additem(gid), num);
    idx r{};
    r.version = IDX_REC_VERSION;
    r.item = num;
    r.size = 60;
    r.offset = -1;
    r.from_hid = hid;
    r.from_uid = uid;
    if (awaiting) r.flags = 1;
    nsprintf(r.fromsubj, sizeof r.fromsubj - 1, "poster\tsubject %d\t", num);
    ASSERT_EQ(idx_write_item(gid, &r), 1);
}

void drop_store_state() {
    ifile_search_end();
    idx_close();
    idx_cache_free_all();
    gindex_free_all();
}

class IfileStore : public UserDataTest {
protected:
    int tmp_n = 0;
    void SetUp() override {
        UserDataTest::SetUp();
        clock_now = T0;
        time_set_system_clock_hook(test_clock);
        send_group_set_hook(no_tell);
        expire_clearbytes();
    }
    void TearDown() override {
        drop_store_state();
        send_group_set_hook(nullptr);
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // A received upload holding text; its path.
    std::string upload(const std::string& text) {
        std::string p = dir.file("work/up" + std::to_string(++tmp_n) + ".tmp");
        EXPECT_TRUE(ktest::write_file(p, text));
        return p;
    }
    int add(const std::string& text, const char* name = "a.txt", int to_hid = 0, int to_uid = 0, int item = 1) {
        return ifile_add_to(upload(text).c_str(), 1, 2, GID, "alice", "notes", item, name, "text/plain", to_hid,
                            to_uid);
    }
    std::string index() { return ktest::read_file(file_ifile_idx(GID)); }
    int64_t file_bytes() { return expire_get_totals().fbytes + expire_get_totals().fmb * 1000000; }
};

TEST_F(IfileStore, AddingNumbersStoresAndFindsFiles) {
    make_group(GID);
    make_group(6, 7);
    const std::string up = upload("twelve bytes");
    const std::string long_text(150, 's');
    // Not configured, the virus checker does not stop the adding.
    ASSERT_EQ(ifile_add(up.c_str(), 1, 2, GID, "alice", long_text.c_str(), 4, "C:/dir/sub/my report&-v1.txt",
                        "text/plain"),
              1);
    EXPECT_FALSE(ktest::file_exists(up));
    EXPECT_EQ(ktest::read_file(file_ifile_n(GID, 1)), "twelve bytes");
    EXPECT_EQ(file_bytes(), 12);
    EXPECT_EQ(ifile_size(GID, 1), 12);
    // Numbers are never reused: a counter at 7 gives 8 whatever was deleted.
    EXPECT_EQ(ifile_add(upload("x").c_str(), 1, 2, 6, "alice", "s", 1, "x", "text/plain"), 8);
    EXPECT_EQ(add("second"), 2);
    EXPECT_EQ(ifile_add(upload("x").c_str(), 1, 2, 99, "alice", "s", 1, "x", "text/plain"), -1);

    const std::string f = index();
    ASSERT_EQ(f.size(), 8u + 2 * IFILE_RECORD_SIZE);
    EXPECT_EQ(word(f, 0), IFILE_VERSION);
    EXPECT_EQ(word(f, 4), IFILE_RECORD_SIZE);
    const ifile* r = ifile_get(GID, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->version, IFILE_REC_VERSION);
    EXPECT_EQ(r->item, 4);
    EXPECT_EQ(r->from_hid, 1);
    EXPECT_EQ(r->from_uid, 2);
    EXPECT_EQ(r->to_hid, 0);
    EXPECT_EQ(r->time_added, T0);
    EXPECT_STREQ(r->fname, "my_report__v1.txt");
    EXPECT_STREQ(r->content_type, "text/plain");
    EXPECT_EQ(strlen(r->subject), 99u);
    // The rest of each text field is zero on disk.
    EXPECT_EQ(f.substr(8 + 308 + 18, 80 - 18), std::string(80 - 18, '\0'));

    EXPECT_EQ(ifile_get_item_num(GID, 1), 4);
    EXPECT_EQ(ifile_get_item_num(GID, 3), -1);
    EXPECT_EQ(ifile_get(GID, 3), nullptr);
    EXPECT_STREQ(ifile_name(GID, 2), "a.txt");
    EXPECT_STREQ(ifile_name(GID, 0), "");
    EXPECT_STREQ(ifile_name(GID, 3), "");

    // A walk sees every record in the order of adding.
    ASSERT_EQ(ifile_search_start(GID), 1);
    std::vector<int> fids;
    for (ifile* w = ifile_search_next(); w; w = ifile_search_next()) fids.push_back(w->fid);
    ifile_search_end();
    EXPECT_EQ(fids, (std::vector<int>{1, 2}));
    EXPECT_EQ(ifile_search_start(7), 0);
}

TEST_F(IfileStore, IndexOfAnotherVersionIsSetAside) {
    make_group(GID);
    const std::string rec(IFILE_RECORD_SIZE, 'o');
    const std::string cases[] = {std::string("\x65\0\0\0\xd4\x01\0\0", 8) + rec, // version 101
                                 std::string("\x64\0\0\0", 4) + rec,             // version 100
                                 ""};                                             // an empty file
    for (const std::string& old : cases) {
        SCOPED_TRACE(old.size());
        lib_mkdir(file_ifile_idx(GID));
        ASSERT_TRUE(ktest::write_file(file_ifile_idx(GID), old));
        EXPECT_EQ(ifile_get(GID, 1), nullptr);
        EXPECT_FALSE(ktest::file_exists(file_ifile_idx(GID)));
        EXPECT_EQ(ktest::read_file(std::string(file_ifile_idx(GID)) + "_old"), old);
        // The next file starts a new index.
        const int fid = add("data");
        ASSERT_GT(fid, 0);
        const std::string f = index();
        EXPECT_EQ(f.size(), 8u + IFILE_RECORD_SIZE);
        EXPECT_EQ(word(f, 0), IFILE_VERSION);
        EXPECT_EQ(word(f, 4), IFILE_RECORD_SIZE);
        EXPECT_EQ(word(f, 8 + 4), fid);
        mem_remove(file_ifile_idx(GID));
    }
}

TEST_F(IfileStore, DeleteRewritesOnlyWhenEveryStepWorked) {
    make_group(GID);
    ASSERT_EQ(add("one"), 1);
    ASSERT_EQ(add("two22"), 2);
    ASSERT_EQ(add("three"), 3);
    const std::string before = index();

    // Unknown number: the same index again.
    EXPECT_EQ(ifile_delete(GID, 9), 1);
    EXPECT_EQ(index(), before);

    EXPECT_EQ(ifile_delete(GID, 2), 1);
    EXPECT_FALSE(ktest::file_exists(file_ifile_n(GID, 2)));
    EXPECT_EQ(ifile_get(GID, 2), nullptr);
    EXPECT_NE(ifile_get(GID, 3), nullptr);
    EXPECT_EQ(index().size(), 8u + 2 * IFILE_RECORD_SIZE);
    EXPECT_EQ(file_bytes(), 8);

    // Its data file gone, a file cannot be deleted: the entry stays.
    mem_remove(file_ifile_n(GID, 1));
    const std::string kept = index();
    EXPECT_EQ(ifile_delete(GID, 1), 0);
    EXPECT_EQ(index(), kept);

    // A new index that cannot be written whole leaves the old one and the files in force.
    {
        ktest::FileSizeLimit limit(300);
        EXPECT_EQ(ifile_delete(GID, 3), 0);
    }
    EXPECT_EQ(index(), kept);
    EXPECT_EQ(ktest::read_file(file_ifile_n(GID, 3)), "three");
    EXPECT_EQ(file_bytes(), 8);
    // An entry cut short on the disk is taken back, and so is its data file.
    {
        ktest::FileSizeLimit limit(kept.size() + 100);
        EXPECT_EQ(add("four"), -1);
    }
    EXPECT_EQ(index(), kept);
    EXPECT_FALSE(ktest::file_exists(file_ifile_n(GID, 4)));
    EXPECT_EQ(add("five"), 5);
    EXPECT_EQ(ifile_get_item_num(GID, 5), 1);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(file_ifile_dir(GID))) left.push_back(e.path().filename());
    for (const auto& name : left) EXPECT_FALSE(has(name, ".tmp")) << name;

    // A group without an index has nothing to rewrite.
    EXPECT_EQ(ifile_delete(8, 1), 0);
    EXPECT_EQ(ifile_change_hid(8, 1, 2), 0);
}

TEST_F(IfileStore, ExpiryKeepsFilesFromTheCutOffOn) {
    make_group(GID, 0, 10);
    ASSERT_EQ(add("old"), 1);
    ASSERT_EQ(add("no data"), 2);
    mem_remove(file_ifile_n(GID, 2));
    clock_now = T0 + 1;
    ASSERT_EQ(add("at cut"), 3);
    clock_now = T0 + 1 + 10 * 86400;
    ifile_expire(host_id(), GID, 0);
    EXPECT_EQ(ifile_get(GID, 1), nullptr);
    EXPECT_FALSE(ktest::file_exists(file_ifile_n(GID, 1)));
    EXPECT_EQ(ifile_get(GID, 2), nullptr); // dropped although its file was already gone
    EXPECT_NE(ifile_get(GID, 3), nullptr);
    EXPECT_EQ(file_bytes(), 6 + 7);         // a missing file's bytes stay counted

    // Shortened by half, the daily walk over the groups reaches the rest.
    group_expire_files(50);
    EXPECT_EQ(ifile_get(GID, 3), nullptr);
    EXPECT_EQ(index().size(), 8u);
}

TEST_F(IfileStore, HostIdChangeRewritesSenderAndAddressee) {
    make_group(GID);
    ASSERT_EQ(add("a"), 1);
    ASSERT_EQ(add("b", "b", 1, 3), 2);
    ASSERT_EQ(ifile_add_to(upload("c").c_str(), 4, 9, GID, "remote", "s", 1, "c", "text/plain", 4, 8), 3);
    EXPECT_EQ(ifile_change_hid(GID, 1, 2), 1);
    struct {
        int fid, from_hid, to_hid, to_uid;
    } want[] = {{1, 2, 0, 0}, {2, 2, 2, 3}, {3, 4, 4, 8}};
    for (const auto& w : want) {
        const ifile* r = ifile_get(GID, w.fid);
        ASSERT_NE(r, nullptr) << w.fid;
        EXPECT_EQ(r->from_hid, w.from_hid) << w.fid;
        EXPECT_EQ(r->to_hid, w.to_hid) << w.fid;
        EXPECT_EQ(r->to_uid, w.to_uid) << w.fid;
    }
}

TEST_F(IfileStore, LinksForPagesAndNotices) {
    make_group(GID);
    ASSERT_EQ(ifile_add_idx(1, 2, GID, 1, "alice", "s", 1, "what?.txt", "text/plain"), 1);
    EXPECT_STREQ(ifile_ref(GID, 1), "/files/5/1/what?.txt");
    EXPECT_STREQ(ifile_ref(GID, 2), "");
    EXPECT_STREQ(ifile_ref2(GID, 1, ""), "/files/5/1/what_.txt");
    EXPECT_EQ(std::string(ifile_ref2(GID, 1, "1_2_77")),
              std::string(mivra_iprogram()) + "/what_.txt?tok=1_2_77&cmd=cmd_read_file&gid=5&fid=1");
    // The setting alone does not open a file that not everybody may read.
    ini_set_by_name("direct_discussion_group_access", "true");
    ini_apply();
    make_article(GID, 1, 1, 2);
    ASSERT_EQ(ifile_add_idx_to(1, 2, GID, 2, "alice", "s", 1, "b.txt", "text/plain", 1, 3), 1);
    EXPECT_EQ(std::string(ifile_ref2(GID, 2, "1_2_77")),
              std::string(mivra_iprogram()) + "/b.txt?tok=1_2_77&cmd=cmd_read_file&gid=5&fid=2");
}

TEST_F(IfileStore, ReadRightFollowsTheArticle) {
    make_group(GID);
    make_article(GID, 1, 1, 2);
    make_article(GID, 2, 1, 2, true);
    ASSERT_NE(idx_read_item(GID, 1), nullptr);
    ASSERT_EQ(add("to bob", "b.txt", 1, 3, 1), 1);
    ASSERT_EQ(add("waiting", "w.txt", 1, 3, 2), 2);
    ASSERT_EQ(add("no article", "n.txt", 1, 3, 9), 3);
    struct {
        int fid, uid, want;
    } cases[] = {
        {1, 3, 1}, // the addressee
        {1, 4, 0}, // anybody else
        {1, 2, 1}, // the sender
        {2, 3, 0}, // not accepted yet: not even the addressee
        {2, 2, 1}, // but its poster
        {3, 2, 0}, // the article is gone
        {4, 2, 0}, // no such file
    };
    for (const auto& k : cases)
        EXPECT_EQ(user_can_read_file(GID, k.fid, 1, k.uid), k.want) << k.fid << " " << k.uid;
    EXPECT_EQ(user_can_read_ifile(GID, nullptr, 1, 2), 0);
}

TEST_F(IfileStore, ClamscanLogsAnInfectedUpload) {
    make_group(GID);
    const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    // The signature comes from the sample itself: nothing is downloaded.
    const std::string sample = dir.file("work/eicar.com");
    ASSERT_TRUE(ktest::write_file(sample, eicar));
    ktest::RunResult sig = ktest::run_program({"/usr/bin/sigtool", "--md5", sample});
    ASSERT_EQ(sig.status, 0) << sig.err;
    ASSERT_TRUE(ktest::write_file(dir.file("work/test.hdb"), sig.out));
    const std::string log = dir.file("work/scan.log");
    const std::string setting =
        "/usr/bin/clamscan --no-summary -d " + dir.file("work/test.hdb") + " -l " + log + " $FILE$";
    ini_set_by_name("external_viruschecker", setting.c_str());
    ini_apply();
    // clamscan locks its log: one scan at a time.
    const int clean = add("just words", "clean.txt");
    ASSERT_TRUE(ktest::wait_until([] { return robot_scans_running() == 0; }, 30s));
    const int bad = add(eicar, "eicar.com");
    ASSERT_GT(bad, 0); // the scanner's verdict is its own: adding goes on
    EXPECT_TRUE(ktest::wait_until([] { return robot_scans_running() == 0; }, 30s));
    const std::string text = ktest::read_file(log);
    EXPECT_TRUE(has(text, std::string(file_ifile_n(GID, bad)) + ": eicar.com.UNOFFICIAL FOUND")) << text;
    EXPECT_FALSE(has(text, std::string(file_ifile_n(GID, clean)) + ": eicar")) << text;
    EXPECT_NE(ifile_get(GID, bad), nullptr);
}

TEST(IfileServer, HtmlFileIsServedAsADownload) {
    ktest::ServerRun s;
    const std::string html = "<html><script>alert(1)</script></html>\n";
    int fid = 0;
    serverstore::in_store(s, [&] {
        set_host_id(1);
        send_group_set_hook(no_tell);
        make_group(GID, 0, 10, true);
        make_article(GID, 1, 1, 2);
        mkdir(s.dir.file("work").c_str(), 0700);
        std::string up = s.dir.file("work/page.tmp");
        ASSERT_TRUE(ktest::write_file(up, html));
        fid = ifile_add(up.c_str(), 1, 2, GID, "alice", "a page", 1, "page.html", "text/html");
        drop_store_state();
        send_group_set_hook(nullptr);
    });
    ASSERT_EQ(fid, 1);
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    auto ask = [&](const std::string& user, int file) {
        return serverstore::post(s, "auth_user=" + user + "&auth_pass=" + user +
                                        "pw&cmd=cmd_read_file&gid=5&fid=" + std::to_string(file));
    };
    std::string got = ktest::run_program({"/usr/bin/curl", "-s", "-i", "-m", "15", "-d",
                                          "auth_user=alice&auth_pass=alicepw&cmd=cmd_read_file&gid=5&fid=1",
                                          s.url("/kestrum")})
                          .out;
    EXPECT_TRUE(has(got, "Content-Type: text/html\r\n")) << got;
    // A download, under the name the file was stored with.
    EXPECT_TRUE(has(got, "Content-Disposition: attachment; filename=\"page.html\"")) << got;
    EXPECT_TRUE(has(got, "X-Content-Type-Options: nosniff\r\n")) << got;
    EXPECT_TRUE(has(got, "\r\n\r\n" + html)) << got;
    EXPECT_TRUE(has(ask("alice", 2), "too old and has been deleted")) << ask("alice", 2);
    EXPECT_TRUE(has(ask("bob", 1), "You don't have permission")) << ask("bob", 1);
    s.stop();
}

} // namespace
