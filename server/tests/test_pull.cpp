// The news puller against a scripted upstream on loopback, driven through
// the channel layer's wait: which articles it asks for from where, the pull
// position it keeps, logins, the outgoing queue, duplicates and temporary
// store failures; and its history mask and threading pass on the store.
#include "item_fixture.h"
#include "nntp_upstream.h"
#include "pull.h"
#include "smtp.h"

#include "chan.h"
#include "lib.h"
#include "mfile.h"
#include "tcplib.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace itemtest;

// The time the server code sees through the hook. It moves only when a test adds to it, so
// hold-offs of minutes pass at once and can be checked to the second.
int64_t clock_now = 0;
int64_t test_clock() { return clock_now; }

// Each header line in more must bring its own line end, because the blank line before the body
// follows directly. The Xref names a foreign host and number, so a test can tell whether it was
// replaced on storing.
std::string article(const std::string& mid, const std::string& subject, const std::string& body = "text\n",
                    const std::string& more = "") {
    return "From: Up <up@example.net>\nSubject: " + subject + "\nMessage-ID: " + mid +
           "\nNewsgroups: local.test\nXref: upstream local.test:9\n" + more + "\n" + body;
}

// Two message ids with the same bit in the history mask.
std::pair<std::string, std::string> colliding_ids() {
    // Maps each hash value to the first id that gave it. With 100000 possible values a repeat must
    // come after 100001 ids at the latest, and usually comes after some hundreds, so the bound of
    // the loop is ample. The 100000 has to match the size of the mask the tests build with
    // gmask_new.
    std::map<int, std::string> seen;
    for (int i = 0; i < 1000000; i++) {
        const std::string m = "<c" + std::to_string(i) + ".pull@example.net>";
        // emplace leaves an existing entry alone, so on a repeat at->second is still the earlier
        // id and m the later one.
        auto [at, added] = seen.emplace(lib_hash(m.c_str(), 100000), m);
        if (!added) return {at->second, m};
    }
    // Callers check the second id for being empty before they use the pair.
    return {"", ""};
}

// Runs the puller and the channel layer in the test's own process against an upstream that the
// test scripts. A test describes the upstream groups, asks for a pull, lets run_dialogue pump the
// channels, and then compares the commands the upstream received with the position and the
// articles in the store.
class PullTest : public ItemPostTest {
protected:
    std::unique_ptr<NntpUpstream> up;

    void SetUp() override {
        ItemPostTest::SetUp();
        // clock_now outlives a single test, so each one sets it back to the same start.
        clock_now = fixed_now();
        time_set_system_clock_hook(test_clock);
        set_ini("max_daily_smtp_posts_per_ip", "-1");
        set_ini("max_daily_anonymous_nntp_posts_per_ip", "-1");
        set_ini("max_daily_posts_per_user", "-1");
        smtp_reload();
        ini_set_by_name("port", std::to_string(ktest::free_port()).c_str());
        ini_set_by_name("extra_ports", "");
        ini_set_by_name("ssl_port", "0");
        ini_set_by_name("extra_ssl_ports", "");
        // Shorter than the hold-offs, so that those are what a test sees.
        ini_set_by_name("pull_time", "10 seconds");
        // The debug log is switched on because tests search it, and run_dialogue quotes its end
        // when a dialogue hangs.
        ini_set_by_name("log_debug", "on 1MB 2 flush");
        upstream("127.0.0.1");
        imsg_set_enabled(1);
        ASSERT_EQ(chan_init(), 1);
    }
    // The puller and the channels go before the scripted upstream, so no connection is still being
    // served when its peer is destroyed; the base fixture comes last because the steps above were
    // built on it.
    void TearDown() override {
        pull_free();
        chan_exit();
        chan_set_hooks(nullptr);
        tcp_cleanup();
        up.reset();
        ItemPostTest::TearDown();
    }
    // Also replaces an upstream set up earlier: the new one has its own port, and pull_host has to
    // be written and applied again before the puller can find it.
    void upstream(const char* address) {
        up = std::make_unique<NntpUpstream>(address);
        ini_set_by_name("pull_host", (std::string(address) + ":" + std::to_string(up->port())).c_str());
        ini_apply();
    }
    // Adds a group that is pulled from upstream. The position is the next upstream number wanted,
    // not the last one taken: with 1 nothing has been pulled yet. A failed assertion here leaves
    // only this helper, so the test itself goes on.
    static void make_pulled(int gid, const std::string& name, int position) {
        gdat g{};
        g.hid = 1;
        g.gid = gid;
        gdat_set_flag(&g, GF_GROUP, 1);
        gdat_set_flag(&g, GF_PULL, 1);
        gdat_set_flag(&g, GF_NNTP, 1);
        g.pull_upto = position;
        nsprintf(g.title, sizeof g.title - 1, "%s Mirror", name.c_str());
        ASSERT_EQ(group_addrec(&g), 1);
    }
    // Gives -1 when the group does not exist, which no position expected in these tests equals.
    static int position(int gid) {
        const gdat* g = group_getrec_fast(1, gid);
        return g ? g->pull_upto : -1;
    }
    static int stored(int gid) {
        int lo = 0, hi = 0, tot = 0;
        group_getrange(1, gid, &lo, &hi, &tot);
        return tot;
    }
    // Starts a dialogue when one is due and waits for its end (10 s at most);
    // false when none started or it did not end.
    static bool run_dialogue() {
        // pull_idle decides whether anything is due: a pull asked for or pull_time over, or queued
        // articles, and no hold-off running. State 0 means that no dialogue is open, so 0 right
        // after this call means none was started.
        pull_idle();
        if (pull_state() == 0) return false;
        // Measured in real time, because clock_now stands still while the dialogue runs and would
        // never reach a deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pull_state() != 0 && std::chrono::steady_clock::now() < deadline) chan_run(10);
        const bool ended = pull_state() == 0;
        chan_idle();
        if (!ended) {
            // Buffered log lines have to reach the file before it is read; only the last 3000
            // characters are quoted.
            imsg_flush();
            const std::string log = ktest::read_file(ini_get(INI_path) + std::string("/log/debug.log"));
            ADD_FAILURE() << "the dialogue did not end; the debug log ends:\n"
                          << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        return ended;
    }
    // The upstream group holds every article from low to high.
    void offer_all(const std::string& name, int low, int high) {
        // Every number gets a message id of its own, such as <t100@up>, so no article is dropped
        // as a duplicate of another.
        NntpUpstream::group g;
        g.low = low;
        g.high = high;
        for (int n = low; n <= high; n++) g.articles[n] = article("<t" + std::to_string(n) + "@up>", "t");
        up->set_group(name, g);
    }
    std::vector<int> requested() {
        std::vector<int> out;
        // The number starts after the 8 characters of "ARTICLE ", so "ARTICLE 57" gives 57. The
        // order of the requests is kept, which lets tests look at the first and the last.
        for (const auto& c : up->commands_with("ARTICLE ")) out.push_back(atoi(c.c_str() + 8));
        return out;
    }
};

// The position ends one past the last article delivered, and gaps below that are passed over. In
// the first case the pull starts at the upstream low, 100, not at 50, and asks for 180 - 100 + 1 =
// 81 numbers; three arrive and the position becomes 181. In the last case 3 is asked for but not
// delivered, so the position stays at 3 and the article is wanted again. When the upstream high,
// 150, lies below the position, 200, nothing is asked for and the position drops to 151.
TEST_F(PullTest, PositionAndRequestsFollowTheUpstreamRange) {
    struct {
        const char* name;
        int position, low, high;
        std::vector<int> delivered;
        bool listgroup;
        int first, last, count; // the ARTICLE requests
        int after;              // the position after the pull
        int stored;
    } cases[] = {
        {"position below the upstream low", 50, 100, 180, {100, 150, 180}, false, 100, 180, 81, 181, 3},
        {"99 new: asked for directly", 1, 1, 100, {1, 100}, false, 1, 100, 100, 101, 2},
        {"100 new or more: listgroup, at most 499", 10, 1, 800, {10, 508}, true, 10, 508, 499, 509, 2},
        {"expired upstream: high below the position", 200, 1, 150, {150}, false, 0, 0, 0, 151, 0},
        {"the last article not delivered", 1, 1, 3, {1, 2}, false, 1, 3, 3, 3, 2},
    };
    int gid = 20;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group for each case, whose name is also part of the message ids, keeps one case
        // from seeing another's articles as duplicates.
        gid++;
        const std::string name = "case" + std::to_string(gid) + ".test";
        make_pulled(gid, name, c.position);
        NntpUpstream::group g;
        g.low = c.low;
        g.high = c.high;
        // Only a few of the numbers are delivered; the upstream has no article for the others,
        // which shows that a gap does not end the pull.
        for (int n : c.delivered) g.articles[n] = article("<a" + std::to_string(n) + "@" + name + ">", "n " + std::to_string(n));
        // listgroup gives every number, also those below the position.
        for (int n = c.low; c.listgroup && n <= c.high; n++) g.listing.push_back(n);
        up->set_group(name, g);
        up->clear_commands();
        pull_start();
        ASSERT_TRUE(run_dialogue());
        const auto asked = requested();
        EXPECT_EQ(static_cast<int>(asked.size()), c.count);
        // front and back need a non-empty vector, and the case with the expired upstream asks for
        // nothing.
        if (!asked.empty()) {
            EXPECT_EQ(asked.front(), c.first);
            EXPECT_EQ(asked.back(), c.last);
        }
        EXPECT_EQ(up->commands_with("listgroup").size(), c.listgroup ? 1u : 0u);
        EXPECT_EQ(position(gid), c.after);
        EXPECT_EQ(stored(gid), c.stored);
        EXPECT_TRUE(up->commands_with("AUTHINFO").empty()) << "no pull_user, no login";
        if (c.listgroup) {
            // The rest follows in the next pull.
            up->clear_commands();
            // Asked for explicitly, since the clock has not moved and pull_time is not over. The
            // numbers 509 to 800 are 292, below the limit of 499, so this one dialogue reaches the
            // upstream high.
            pull_start();
            ASSERT_TRUE(run_dialogue());
            EXPECT_EQ(requested().front(), c.last + 1);
            EXPECT_EQ(requested().back(), c.high);
        }
        up->remove_group(name); // skipped from here on
    }
}

// After the 482 no GROUP may follow: the list of commands is compared as a whole. The hold-off is
// probed on both sides of 180 seconds, at 179 and at 181.
TEST_F(PullTest, ARefusedLoginEndsTheDialogueAndHoldsOffThreeMinutes) {
    make_pulled(GID, "local.test", 1);
    ini_set_by_name("pull_user", "alice");
    ini_set_by_name("pull_pass", "pw-a");
    ini_apply();
    up->set_user_reply("482 authentication rejected");
    pull_start();
    ASSERT_TRUE(run_dialogue());
    EXPECT_EQ(up->commands(), (std::vector<std::string>{"mode reader", "AUTHINFO USER alice"}));
    const int connections = up->connections();
    // The pull_time of 10 seconds is long over by then, so only the three minutes can keep the
    // dialogue from starting.
    clock_now += 179;
    pull_idle();
    EXPECT_EQ(pull_state(), 0) << "held off";
    clock_now += 2;
    up->set_user_reply("381 more");
    // With the old commands gone the indexes below count from the new connection: 0 is mode
    // reader, 1 AUTHINFO USER, 2 the password, 3 the group.
    up->clear_commands();
    ASSERT_TRUE(run_dialogue());
    EXPECT_EQ(up->connections(), connections + 1);
    const auto cmds = up->commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(cmds[2], "AUTHINFO PASS pw-a");
    EXPECT_EQ(cmds[3], "GROUP local.test");
    imsg_flush();
    const std::string log = ktest::read_file(dir.file("log/debug.log"));
    // Both checks are needed: the masked line proves that the command was logged at all, without
    // which the missing password would prove nothing.
    EXPECT_NE(log.find("AUTHINFO PASS ****"), std::string::npos) << "the debug copy is masked";
    EXPECT_EQ(log.find("pw-a"), std::string::npos) << "no log shows the password";
}

// A refused connection is tried again after a minute, a setting that cannot be used only after
// ten. Each case ends with a dialogue that works, so the next one starts with no hold-off left
// from it.
TEST_F(PullTest, NoUpstreamHoldsTheNextTryOff) {
    make_pulled(GID, "local.test", 1);
    const std::string good = "127.0.0.1:" + std::to_string(up->port());
    const struct {
        const char* name;
        std::string host;
        int hold;
    } cases[] = {
        {"nothing listens there", "127.0.0.1:" + std::to_string(ktest::free_port()), 60},
        {"not a host and port", "127.0.0.1:news", 600},
        {"no pull_host", "", 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini_set_by_name("pull_host", c.host.c_str());
        ini_apply();
        pull_start();
        // Called directly instead of through run_dialogue, which reports false when nothing was
        // started; here the attempt may fail within this call or only later in the channel loop,
        // and both are fine.
        pull_idle();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pull_state() != 0 && std::chrono::steady_clock::now() < deadline) chan_run(10);
        ASSERT_EQ(pull_state(), 0);
        // Only the hold-off stands between it and the upstream now.
        ini_set_by_name("pull_host", good.c_str());
        ini_apply();
        // One second before the end of the hold-off, then one second after it: for a hold of 60
        // these are 59 and 61.
        clock_now += c.hold - 1;
        pull_idle();
        EXPECT_EQ(pull_state(), 0) << "held off";
        clock_now += 2;
        EXPECT_TRUE(run_dialogue());
    }
}

// The first IPv4 address of this machine that is not loopback; "" when none.
std::string outside_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        // An interface may have no address at all, so the null check has to come before the family
        // is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char bf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, bf, sizeof bf);
        found = bf;
    }
    // The list belongs to the caller of getifaddrs; found is a copy and outlives it.
    freeifaddrs(list);
    return found;
}

TEST_F(PullTest, CredentialsGoInClearOnlyToLoopbackUnlessAllowed) {
    const std::string address = outside_address();
    if (address.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    // Takes the place of the loopback upstream from SetUp.
    upstream(address.c_str());
    make_pulled(GID, "local.test", 1);
    ini_set_by_name("pull_user", "alice");
    ini_set_by_name("pull_pass", "pw-a");
    ini_apply();
    pull_start();
    ASSERT_TRUE(run_dialogue());
    // Not even the user name goes out: the dialogue ends before the login, and the same
    // three-minute hold-off follows as after a refused one.
    EXPECT_EQ(up->commands(), std::vector<std::string>{"mode reader"});
    clock_now += 179;
    pull_idle();
    EXPECT_EQ(pull_state(), 0) << "held off";
    ini_set_by_name("pull_clear_auth", "true");
    ini_apply();
    clock_now += 2;
    ASSERT_TRUE(run_dialogue());
    EXPECT_EQ(up->commands_with("AUTHINFO PASS pw-a").size(), 1u);
}

TEST_F(PullTest, QueuedArticlesGoOutWholeAndTheQueueFilesGo) {
    make_pulled(GID, "local.test", 1);
    pull_start();
    ASSERT_TRUE(run_dialogue()); // the full pull is done; the next waits for pull_time
    up->clear_commands();
    // A dot at the start of a line is doubled; one inside a long line is not.
    const std::string longline = std::string(4999, 'a') + ".b" + std::string(3000, 'c');
    const std::string first = "From: a@example.org\nSubject: out\nNewsgroups: local.test\n\n.x\n" + longline + "\n..y\n";
    // Has no line end after its last line, so the queue has to supply one before the terminating
    // dot.
    const std::string second = "From: a@example.org\nSubject: two\n\nno end";
    const std::string file = dir.file("work/news.tmp");
    ASSERT_TRUE(ktest::write_file(file, first));
    ASSERT_EQ(pull_file(file.c_str(), 1, -3), 1);
    ASSERT_TRUE(ktest::write_file(file, second));
    ASSERT_EQ(pull_file(file.c_str(), 1, -3), 1);
    const std::string que = dir.file("work/pull.que");
    // Each article is followed by a line end, a dot and a line end. The first already ended its
    // last line, so it gains a blank line; for the second the added line end completes "no end".
    const std::string queued = "From: a@example.org\nSubject: out\nNewsgroups: local.test\n\n..x\n" + longline +
                               "\n...y\n\n.\nFrom: a@example.org\nSubject: two\n\nno end\n.\n";
    EXPECT_EQ(ktest::read_file(que), queued);
    // A failed append leaves the queue as it was.
    file_fault_add(file_op::write, "pull.que", 1, ENOSPC);
    EXPECT_EQ(pull_file(file.c_str(), 1, -3), 0);
    // Cleared before the dialogue, which works on the same queue file.
    file_fault_clear();
    EXPECT_EQ(ktest::read_file(que), queued);

    ASSERT_TRUE(run_dialogue()) << "queued articles start a dialogue before pull_time";
    // The upstream has undone the dot doubling, so what it holds is the original text plus the
    // line end added in the queue.
    EXPECT_EQ(up->posted(), (std::vector<std::string>{first + "\n", "From: a@example.org\nSubject: two\n\nno end\n"}));
    EXPECT_EQ(up->commands_with("GROUP local.test").size(), 1u) << "the same dialogue pulls the groups";
    // With the queue sent, both its file and pull.upto have to be gone; a queue left behind would
    // start another dialogue.
    EXPECT_FALSE(ktest::file_exists(que));
    EXPECT_FALSE(ktest::file_exists(dir.file("work/pull.upto")));
}

// News servers refuse a From without a well-formed address: the copy fed
// upstream carries the poster's own address, else one under this server's
// domain in ".invalid"; a From that has one goes as it stands.
TEST_F(PullTest, TheCopyFedUpstreamHasAFromNewsServersTake) {
    constexpr int CARL = 4; // a user without a mail address
    save_test_user(CARL, "carl", "Carl");
    // The users held in memory were loaded before Carl was saved; loading them again makes his
    // record known to the address lookup.
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    // One row is a From, the server and user number of the poster, and the From expected upstream.
    // A usable address in the From wins, then the user's own mail address, then user_4 or
    // anonymous under the local domain; a user of server 2 appears as 2_9. The display name is
    // kept in each case: quoted when it holds a comma or quotes, encoded when it holds 8-bit text.
    // The single byte FC and the UTF-8 pair C3 BC both end up as =C3=BC.
    const struct {
        const char* from;
        int hid, uid;
        const char* fed;
    } rows[] = {
        {"Carl", 1, CARL, "Carl <user_4@example.org.invalid>"},
        {"Carl <>", 1, CARL, "Carl <user_4@example.org.invalid>"},
        {"Bob", 1, BOB, "Bob <bob@example.org>"},
        {"Alice <alice@example.org>", 1, ALICE, "Alice <alice@example.org>"},
        {"alice@example.org (Alice)", 1, ALICE, "alice@example.org (Alice)"},
        {"Up <up@localhost>", 1, -3, "Up <anonymous@example.org.invalid>"},  // one label is not taken
        {"J\xc3\xbcrgen <j@example.org>", 1, -3, "=?UTF-8?Q?J=C3=BCrgen?= <j@example.org>"},
        {"J\xfcrgen <j@example.org>", 1, -3, "=?UTF-8?Q?J=C3=BCrgen?= <j@example.org>"}, // stored by an older version
        {"j@example.org (J\xc3\xbcrgen M.)", 1, -3, "=?UTF-8?Q?J=C3=BCrgen_M=2E?= <j@example.org>"},
        {"\"J\xc3\xbcrgen\"", 1, CARL, "=?UTF-8?Q?J=C3=BCrgen?= <user_4@example.org.invalid>"},
        {"\xf0\x9f\x99\x82 \xe4\xbd\xa0", 1, -3, "=?UTF-8?Q?=F0=9F=99=82_=E4=BD=A0?= <anonymous@example.org.invalid>"},
        {"Smith, Jo", 1, -3, "\"Smith, Jo\" <anonymous@example.org.invalid>"},
        {"Jo \"JJ\" Smith <>", 1, -3, "\"Jo \\\"JJ\\\" Smith\" <anonymous@example.org.invalid>"},
        {"Eve <eve@bad..host>", 1, -3, "Eve <anonymous@example.org.invalid>"},
        {"Eve <@example.org>", 1, -3, "Eve <anonymous@example.org.invalid>"},
        {"eve@", 1, -3, "anonymous@example.org.invalid"},
        {"", 1, -3, "anonymous@example.org.invalid"},
        {"Zed", 2, 9, "Zed <2_9@example.org.invalid>"}, // a user of another server, not known here
    };
    for (const auto& r : rows) EXPECT_EQ(pull_feed_from(r.from, r.hid, r.uid), r.fed) << r.from;
    // Only the host part of the domain setting.
    ini_set_by_name("domain", "news.example.org:8132");
    // The port is cut off before ".invalid" is added.
    EXPECT_EQ(pull_feed_from("Carl", 1, CARL), "Carl <user_4@news.example.org.invalid>");
    // Set back, because the addresses expected further down are under example.org again.
    ini_set_by_name("domain", "example.org");

    // Long 8-bit text takes several words of at most 75 characters, each
    // holding whole characters.
    auto e9 = [](int n) {
        // One e with an acute accent is two bytes in UTF-8 and takes six characters encoded.
        std::string w;
        for (int i = 0; i < n; i++) w += "=C3=A9";
        return w;
    };
    std::string long_name;
    for (int i = 0; i < 25; i++) long_name += "\xc3\xa9";
    // Ten letters make 10 + 60 + 2 = 72 characters with the frame of the encoded word; an eleventh
    // would make 78 and pass 75. The 25 letters are therefore split into 10, 10 and 5.
    EXPECT_EQ(pull_feed_from(long_name.c_str(), 1, -3),
              "=?UTF-8?Q?" + e9(10) + "?= =?UTF-8?Q?" + e9(10) + "?= =?UTF-8?Q?" + e9(5) +
                  "?= <anonymous@example.org.invalid>");

    // In the queue: the header's From, folded or not, and 8-bit header text
    // encoded; the body stays as it is.
    const std::string file = dir.file("work/news.tmp");
    // The literal is broken after \xdf because the e that follows would otherwise be read as a
    // further hex digit.
    ASSERT_TRUE(ktest::write_file(file, "Subject: Gr\xfc\xdf" "e\nFrom: Carl\n <>\nNewsgroups: local.test\n\nFrom: the body\n"
                                        "Subject: caf\xe9\n"));
    ASSERT_EQ(pull_file(file.c_str(), 1, CARL), 1);
    // This From is folded too but holds an address, so it stays folded, and its CR LF line ends
    // stay as well. The body is a lone dot, which must be doubled or it would end the article
    // early.
    ASSERT_TRUE(ktest::write_file(file, "From: Carl\r\n <carl@example.net>\r\nSubject: two\r\n\r\n.\r\n"));
    ASSERT_EQ(pull_file(file.c_str(), 1, CARL), 1);
    EXPECT_EQ(ktest::read_file(dir.file("work/pull.que")),
              "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\nFrom: Carl <user_4@example.org.invalid>\nNewsgroups: local.test\n\n"
              "From: the body\nSubject: caf\xe9\n\n.\n"
              "From: Carl\r\n <carl@example.net>\r\nSubject: two\r\n\r\n..\r\n\n.\n");
}

// An article the upstream server refuses is not sent again, and the error
// log names it.
TEST_F(PullTest, ARefusedFeedIsLoggedWithTheArticle) {
    make_pulled(GID, "local.test", 1);
    pull_start();
    ASSERT_TRUE(run_dialogue());
    // Set only after the full pull is done, so the next dialogue is there for the queued article
    // alone.
    up->set_post_reply("441 Address in From header field not in Internet syntax");
    const std::string file = dir.file("work/news.tmp");
    ASSERT_TRUE(ktest::write_file(file, "From: Up <up@example.net>\nSubject: refused here\nMessage-ID: <r1@example.org>\n"
                                        "Newsgroups: local.test\n\ntext\n"));
    ASSERT_EQ(pull_file(file.c_str(), 1, -3), 1);
    ASSERT_TRUE(run_dialogue());
    // The scripted upstream records the article although it answers with the refusal; a count of 1
    // means it was offered once.
    EXPECT_EQ(up->posted().size(), 1u);
    imsg_flush();
    const std::string log = ktest::read_file(ini_get(INI_path) + std::string("/log/debug.log"));
    // The line carries the server's reply and four header lines, enough to find the article after
    // it has left the queue.
    EXPECT_NE(log.find("pull-nntp message rejected (441 Address in From header field not in Internet syntax): "
                       "[From: Up <up@example.net>] [Subject: refused here] [Message-ID: <r1@example.org>] "
                       "[Newsgroups: local.test]"),
              std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("work/pull.que"))) << "not sent again";
}

TEST_F(PullTest, OnlyWhatIsStoredHereIsFedUpstream) {
    make_pulled(GID, "local.test", 1);
    pull_start();
    ASSERT_TRUE(run_dialogue()); // the full pull is done
    // Posts of news readers, as the news server hands them over.
    auto reader_post = [&](const std::string& text, uinfo* u, const char* cancel) {
        const std::string file = dir.file("work/n_1.tmp");
        EXPECT_TRUE(ktest::write_file(file, text));
        static const char* const drop[] = {"xref", "date"};
        EXPECT_EQ(smtp_post_fix_headers(file.c_str(), drop, 2, nullptr), 1);
        int temp = 0;
        char err[5000] = "";
        return smtp_post_file2(nullptr, file.c_str(), GID, &temp, err, 1, 1, u, 1, 1, cancel);
    };
    uinfo* alice = uinfo_find(1, ALICE, 0);
    uinfo* bob = uinfo_find(1, BOB, 0);
    ASSERT_TRUE(alice && bob);
    ASSERT_EQ(reader_post("From: Alice <alice@example.org>\nNewsgroups: local.test\nSubject: mine\n"
                          "Message-ID: <a1@example.org>\n\nkeep\n",
                          alice, nullptr),
              1);
    const std::string que = dir.file("work/pull.que");
    const std::string queued = ktest::read_file(que);
    // Storing the article in a pulled group has also queued it, with the id the reader gave it.
    EXPECT_NE(queued.find("Message-ID: <a1@example.org>"), std::string::npos) << queued;
    // Bob's cancel of Alice's article is refused: nothing stored, nothing queued.
    EXPECT_EQ(reader_post("From: Bob <bob@example.org>\nNewsgroups: local.test\nSubject: cmsg cancel <a1@example.org>\n"
                          "Control: cancel <a1@example.org>\n\ncancel\n",
                          bob, "<a1@example.org>"),
              0);
    // The whole file is compared, so any trace of the refused cancel would show.
    EXPECT_EQ(ktest::read_file(que), queued);
    // One article means both that Alice's is still there and that the cancel message was not
    // stored.
    EXPECT_EQ(stored(GID), 1);
    ASSERT_TRUE(run_dialogue());
    // The upstream receives Alice's article and nothing about the cancel.
    ASSERT_EQ(up->posted().size(), 1u);
    EXPECT_NE(up->posted()[0].find("Subject: mine"), std::string::npos) << up->posted()[0];
    EXPECT_FALSE(ktest::file_exists(que));
}

TEST_F(PullTest, DuplicatesAreStoredOnceAndDotsUndone) {
    make_pulled(GID, "local.test", 1);
    // one is stored here and other arrives from upstream, so the quick look in the history mask
    // gives a false hit for it.
    const auto [one, other] = colliding_ids();
    ASSERT_FALSE(other.empty());
    // These two take the local numbers 1 and 2, so the first pulled article becomes number 3.
    for (const std::string& mid : {std::string("<local@example.org>"), one}) {
        std::string err;
        ASSERT_GT(post("From: a@example.org\nSubject: here\nMessage-ID: " + mid + "\n\nmine\n", params(ALICE), &err), 0)
            << err;
    }
    NntpUpstream::group g;
    g.low = 1;
    g.high = 5;
    // Sent dot-stuffed ("...", "..x") and stored as written.
    g.articles[1] = article("<d1@up>", "dots", "..\n.x\nplain\n");
    // Repeats the id of upstream article 1 within the same pull, so the history has to learn new
    // ids while it runs.
    g.articles[2] = article("<d1@up>", "dots again");
    g.articles[3] = article("<local@example.org>", "here");
    g.articles[4] = article("<d4@up>", "last");
    g.articles[5] = article(other, "its bit is taken, the id is new");
    up->set_group("local.test", g);
    pull_start();
    ASSERT_TRUE(run_dialogue());
    // Two local articles plus upstream 1, 4 and 5; numbers 2 and 3 are duplicates.
    EXPECT_EQ(stored(GID), 5);
    // Duplicates count as dealt with, so the position passes them and ends at 5 + 1.
    EXPECT_EQ(position(GID), 6);
    const std::string text = text_of(3);
    EXPECT_NE(text.find("\n\n..\n.x\nplain\n"), std::string::npos) << text;
    // The upstream's Xref goes; the stored one is this server's own.
    EXPECT_EQ(text.find("Xref: upstream"), std::string::npos) << text;
    EXPECT_NE(text.find("Xref: " + std::string(lib_host_name()) + " local.test:3\n"), std::string::npos) << text;
    EXPECT_NE(text_of(4).find("Message-ID: <d4@up>"), std::string::npos) << text_of(4);
    EXPECT_NE(text_of(5).find("Message-ID: " + other), std::string::npos) << text_of(5);
}

TEST_F(PullTest, ATemporaryStoreFailureKeepsThePositionBeforeTheArticle) {
    make_pulled(GID, "local.test", 1);
    offer_all("local.test", 1, 3);
    set_ini("itemspace", "1 MB");
    expire_ini_reloaded();
    // Only the count of used bytes is raised. At 2 MB over a limit of 1 MB the store turns every
    // article away, but only for the time being.
    expire_addbytes(2 * 1024 * 1024);
    pull_start();
    ASSERT_TRUE(run_dialogue());
    EXPECT_EQ(stored(GID), 0);
    // Had the position moved past article 1, the article would be lost, since the next pull starts
    // from there.
    EXPECT_EQ(position(GID), 1);
    EXPECT_EQ(requested(), std::vector<int>{1}) << "the dialogue ends at the refusal";
    // Takes back exactly what was added above, which brings the store under its limit again.
    expire_addbytes(-2 * 1024 * 1024);
    // Just past the three minutes for which the puller holds off after the failure.
    clock_now += 181;
    ASSERT_TRUE(run_dialogue());
    EXPECT_EQ(stored(GID), 3);
    EXPECT_EQ(position(GID), 4);
}

TEST_F(PullTest, RenumberingMapsTheHighestNumberToTheUpstreamOne) {
    make_pulled(GID, "local.test", 100);
    offer_all("local.test", 100, 102);
    // Has to be set before the dialogue that should do the renumbering.
    pull_set_renumber_now();
    pull_start();
    ASSERT_TRUE(run_dialogue());
    const gdat* rec = group_getrec_fast(1, GID);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->max, 3);
    // The upstream high 102 minus the local high 3 gives 99, so local article 1 stands for
    // upstream 100 and 3 for 102.
    EXPECT_EQ(rec->nntp_offset, 99);
}

// ---- History and threading on the store ----

class PullHistory : public ItemPostTest {
protected:
    // Returns the local number of the stored article. The References header is left out entirely
    // when refs is empty.
    int put(const std::string& mid, const std::string& refs = "") {
        std::string err;
        const int n = post("From: a@example.org\nSubject: s\nMessage-ID: " + mid + "\n" +
                               (refs.empty() ? "" : "References: " + refs + "\n") + "\nbody\n",
                           params(ALICE), &err);
        EXPECT_GT(n, 0) << err;
        return n;
    }
    void TearDown() override {
        // Releases what the puller holds, such as the history made by pull_makehist, before the
        // store goes.
        pull_free();
        ItemPostTest::TearDown();
    }
};

TEST_F(PullHistory, TheMaskFindsStoredIdsAndAScanSettlesCollisions) {
    make_group(GID, false);
    put("<known@x>");
    pull_makehist(GID);
    EXPECT_EQ(pull_havegotmid(GID, "<known@x>"), 1);
    EXPECT_EQ(pull_havegotmid(GID, "<KNOWN@x>"), 0) << "exact comparison";
    // Answering "have it" for a group that does not exist keeps articles from being fetched for
    // it.
    EXPECT_EQ(pull_havegotmid(99, "<known@x>"), 1) << "a missing group has everything";
    // Two ids whose bits collide: the first stored, the second new.
    const auto [one, other] = colliding_ids();
    ASSERT_FALSE(other.empty());
    put(one);
    // Made anew from the store, so that it covers the id just posted.
    pull_makehist(GID);
    EXPECT_EQ(pull_havegotmid(GID, one.c_str()), 1);
    gmask* m = gmask_new(100000);
    ASSERT_NE(m, nullptr);
    // The result tells whether the bit was already set: 0 for the first id, and 1 for the second
    // although that id was never added.
    EXPECT_EQ(pull_addhist(m, one.c_str()), 0);
    EXPECT_EQ(pull_addhist(m, other.c_str()), 1) << "its bit is set";
    gmask_free(m);
    // The mask alone would say yes here. Only the comparison with the stored ids tells the two
    // apart; without it a new article would be skipped as a duplicate.
    EXPECT_EQ(pull_havegotmid(GID, other.c_str()), 0) << "the scan finds it new";
}

TEST_F(PullHistory, ReferencesLinkTheGroupIntoThreads) {
    make_group(GID, false);
    const int a = put("<a@x>");
    const int b = put("<b@x>");
    // Ids may be separated by spaces, tabs or commas, and those not in the group are ignored: the
    // first one found is the root, the last one found the parent.
    const int c = put("<c@x>", "<gone@x> <a@x>,<b@x>");  // root a, parent b
    const int d = put("<d@x>", "<gone@x>\t<lost@x>");     // its own thread
    const int e = put("<e@x>", "<a@x> <c@x>");            // root a, parent c
    pull_thread_group(1, GID);
    // prev and next chain the articles of a thread by number, not by reply: c answers b, yet its
    // neighbour before it is the root a, because b is not in that thread. -1 stands for no link.
    struct {
        int num, reply, orig, thread, prev, next;
    } want[] = {
        {c, b, a, a, a, e},
        {d, -1, -1, d, -1, -1},
        {e, c, a, a, c, -1},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.num);
        const idx r = rec(w.num);
        EXPECT_EQ(r.reply, w.reply);
        EXPECT_EQ(r.orig, w.orig);
        EXPECT_EQ(r.thread_id, w.thread);
        EXPECT_EQ(r.prev_in_thread, w.prev);
        EXPECT_EQ(r.next_in_thread, w.next);
    }
    EXPECT_EQ(rec(a).next_in_thread, c) << "the thread's first article leads to the next";
    // The pass remembers the highest article it has handled, which lets a later pass see that
    // there is nothing new.
    EXPECT_EQ(group_get_thread_upto(1, GID), e);
    // Without new articles a second pass changes nothing.
    const idx before = rec(c);
    // A deliberately wrong link is written to the store. A second pass that worked through the old
    // articles again would restore b; the 0 has to survive.
    idx changed = before;
    changed.reply = 0;
    ASSERT_EQ(idx_write_item(GID, &changed), 1);
    pull_thread_group(1, GID);
    EXPECT_EQ(rec(c).reply, 0);
}

TEST_F(PullHistory, AGroupWithOneArticleIsNotThreaded) {
    make_group(GID, false);
    const int a = put("<only@x>", "<a@x>");
    // A marker that no real pass would leave: threading sets this to an article number, so -5
    // afterwards means the group was skipped.
    group_set_thread_upto(1, GID, -5);
    const idx before = rec(a);
    pull_thread_group(1, GID);
    EXPECT_EQ(group_get_thread_upto(1, GID), -5);
    // The record is compared with its state before the call, so the test does not depend on what
    // posting puts there.
    EXPECT_EQ(rec(a).thread_id, before.thread_id);
    EXPECT_EQ(rec(a).next_in_thread, before.next_in_thread);
}

} // namespace
