// The real server reading groups.dat at start and rewriting it for a new host id.
#include "group.h"
#include "lib.h"
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The result is a whole file image: a 4-byte version, then one packed record of GDAT_SIZE bytes
// per group. Ids run up from 57, so groups_file(2, 1, 58) holds 57 and a deleted 58, while the
// default deleted_gid of 0 matches no record. As the output depends on the arguments alone, a
// second call with another hid gives the exact bytes a rewrite must produce.
std::string groups_file(int count, int hid, int deleted_gid = 0) {
    int32_t version = GROUPS_VERSION;
    std::string f(reinterpret_cast<const char*>(&version), 4);
    for (int i = 0; i < count; i++) {
        gdat g{};
        g.hid = hid;
        g.gid = 57 + i;
        g.days = g.fdays = 10;
        bmp_set(g.flags, GF_GROUP);
        bmp_set(g.flags, GF_UPTODATE);
        if (g.gid == deleted_gid) bmp_set(g.flags, GF_DELETED);
        snprintf(g.title, sizeof g.title, " Group %d", g.gid);
        unsigned char bf[GDAT_SIZE];
        gdat_pack(&g, bf);
        f.append(reinterpret_cast<const char*>(bf), GDAT_SIZE);
    }
    return f;
}

// Slot n lies after a 4-byte header, so slot 1 is bytes 8 to 11 and needs a file of at least 12
// bytes. A missing or shorter file gives -1, which fails the id checks.
int32_t slot(const std::string& vars_dat, int n) {
    int32_t v = -1;
    if (vars_dat.size() >= static_cast<size_t>(4 + 4 * (n + 1))) memcpy(&v, vars_dat.data() + 4 + 4 * n, 4);
    return v;
}

// The data of one run handed to the next server's folder.
void carry_over(const ktest::ServerRun& from, ktest::ServerRun& to) {
    mkdir(to.dir.file("work").c_str(), 0700);
    ASSERT_TRUE(ktest::write_file(to.dir.file("work/vars.dat"), ktest::read_file(from.dir.file("work/vars.dat"))));
    ASSERT_TRUE(ktest::write_file(to.dir.file("groups.dat"), ktest::read_file(from.dir.file("groups.dat"))));
    ASSERT_TRUE(ktest::write_file(to.dir.file("users.dat"), ktest::read_file(from.dir.file("users.dat"))));
}

// The server prints in its own time, so the output is polled; false means 10 seconds went by
// without the text.
bool printed(ktest::ServerRun& s, const std::string& text) {
    return ktest::wait_until([&] { return s.proc.out().find(text) != std::string::npos; }, 10s);
}

TEST(GroupServer, StartReadsGroupsAndFollowsANewHostId) {
    ktest::ServerRun first;
    // Group 58 is marked deleted, which is why two records on disk are reported as one group read.
    ASSERT_TRUE(ktest::write_file(first.dir.file("groups.dat"), groups_file(2, 1, 58)));
    ASSERT_TRUE(first.start()) << first.proc.out();
    EXPECT_TRUE(printed(first, "Read 1 groups from group database")) << first.proc.out();
    first.stop();
    EXPECT_GE(slot(ktest::read_file(first.dir.file("work/vars.dat")), 1), 57);

    ktest::ServerRun second;
    carry_over(first, second);
    // The carried files were written under host id 1, so this setting is what sets off the
    // rewrite.
    ASSERT_TRUE(second.start("hid 2\n")) << second.proc.out();
    EXPECT_TRUE(printed(second, "Finished updating group data and item files")) << second.proc.out();
    second.stop();
    std::string out = second.proc.out();
    EXPECT_NE(out.find("Updating group data and item files to use hid=2 intead of 1"), std::string::npos) << out;
    // A comparison of all bytes: the deleted record must survive too, and both records must differ
    // from before in the host id alone.
    EXPECT_EQ(ktest::read_file(second.dir.file("groups.dat")), groups_file(2, 2, 58));
}

TEST(GroupServer, KilledDuringTheHostIdRewriteLeavesAWholeFile) {
    ktest::ServerRun first;
    // This run only supplies the other data files; the groups.dat carried over from it is replaced
    // below.
    ASSERT_TRUE(first.start()) << first.proc.out();
    first.stop();

    // Enough records that the rewrite takes a while; killed as soon as its copy shows.
    constexpr int COUNT = 60000;
    // The two images have the same length and differ only in host ids, so size proves nothing. A
    // file with some records rewritten and some not equals neither.
    const std::string old_file = groups_file(COUNT, 1), new_file = groups_file(COUNT, 2);
    ktest::ServerRun second;
    carry_over(first, second);
    ASSERT_TRUE(ktest::write_file(second.dir.file("groups.dat"), old_file));
    // Started by hand, without waiting for the pid file, so the kill can land inside the rewrite.
    ktest::copy_templates(second.dir.path());
    std::string ini = second.dir.file("kestrumsvr.ini");
    ASSERT_TRUE(ktest::write_file(ini, "path " + second.dir.path() + "\ndomain localhost\nport " +
                                           std::to_string(ktest::free_port()) + "\nssl_port " +
                                           std::to_string(ktest::free_port()) + "\nextra_ports\nextra_ssl_ports\nhid 2\n"));
    ASSERT_TRUE(ktest::write_file(second.dir.file("user_fields.dat"), ""));
    const std::string copy = second.dir.file("groups.new");
    ASSERT_TRUE(second.proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini, "-nodetach"}));
    auto until = std::chrono::steady_clock::now() + 20s;
    // Ends when the copy appears, when the rewrite has already finished, or after 20 seconds. If
    // the finish is seen first the kill comes late, and the check below still holds because the
    // new file is accepted as well.
    while (access(copy.c_str(), F_OK) != 0 && second.proc.out().find("Finished updating") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        usleep(200);
    second.proc.kill_now();
    std::string now = ktest::read_file(second.dir.file("groups.dat"));
    EXPECT_TRUE(now == old_file || now == new_file) << now.size() << " bytes";
}

// Loading many groups whose ids are ahead of the stored last id saves that id once, not once a
// group (a failed 50th save would show); groups without articles say so only in the debug log.
TEST(GroupServer, LoadingManyGroupsSavesTheLastIdOnce) {
    constexpr int GROUPS = 3000;
    ktest::ServerRun s;
    ASSERT_TRUE(ktest::write_file(s.dir.file("groups.dat"), groups_file(GROUPS, 1)));
    // Has to be set before start, as the server receives it through its environment.
    s.env["KESTRUM_FAIL"] = "rename:vars.dat:50:EIO";
    // The debug log is turned on because the last check looks for the message there.
    ASSERT_TRUE(s.start("log_debug on 5MB 2 flush\n")) << s.proc.out();
    EXPECT_TRUE(printed(s, "Read 3000 groups from group database")) << s.proc.out();
    s.stop();
    // Ids start at 57, so 3000 groups end at 3056.
    EXPECT_EQ(slot(ktest::read_file(s.dir.file("work/vars.dat")), 1), 57 + GROUPS - 1);
    EXPECT_EQ(ktest::read_file(s.dir.file("log/warning.log")).find("Injected rename failure"), std::string::npos);
    const std::string out = s.proc.out();
    EXPECT_EQ(out.find("Could not read directory file"), std::string::npos) << out.substr(0, 3000);
    EXPECT_NE(ktest::read_file(s.dir.file("log/debug.log")).find("Could not read directory file"), std::string::npos);
}

} // namespace
