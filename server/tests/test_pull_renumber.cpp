// Renumbering to match the pull server: with inn2 ahead of this server's
// copy of a group (its first articles gone there), the manager command
// records inn2's last number, and the group's articles are told to news
// readers from there on, so a new post is numbered above inn2's.
#include "group_fixture.h"
#include "inn_upstream.h"
#include "server_cli.h"

#include <string>

namespace {

class PullRenumber : public GroupServerTest {
protected:
    InnUpstream inn;
    // ctlinnd as news, for innd's own commands.
    ktest::RunResult ctlinnd(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/sbin/runuser", "-u", "news", "--", "/usr/bin/env",
                                         "INNCONF=" + inn.dir.file("etc/inn.conf"),
                                         std::string(InnUpstream::BIN) + "/ctlinnd"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv);
    }
};

TEST_F(PullRenumber, LaterPostsAreNumberedAboveThePullServers) {
    std::string why;
    if (!inn.start({"local.test"}, &why)) {
        if (geteuid() != 0) GTEST_SKIP() << why;
        FAIL() << why;
    }
    {
        InnUpstream::Reader r(inn.port);
        ASSERT_TRUE(r.reader_mode());
        for (int i = 1; i <= 3; i++)
            ASSERT_EQ(r.post("From: Carol <carol@upstream.test>\nNewsgroups: local.test\nSubject: up " +
                             std::to_string(i) + "\nMessage-ID: <rn" + std::to_string(i) + "@upstream.test>\n\nbody\n")
                          .substr(0, 3),
                      "240");
    }
    // inn2 keeps its numbers for what is left: 3 is its last, and only that one is there.
    for (const char* id : {"<rn1@upstream.test>", "<rn2@upstream.test>"}) {
        const ktest::RunResult gone = ctlinnd({"cancel", id});
        ASSERT_EQ(gone.status, 0) << gone.out << gone.err;
    }
    {
        InnUpstream::Reader r(inn.port);
        ASSERT_TRUE(r.reader_mode());
        const std::string sel = r.ask("GROUP local.test");
        ASSERT_EQ(sel.rfind("211 ", 0), 0u) << sel;
        ASSERT_NE(sel.find(" 3 local.test"), std::string::npos) << sel;
        ASSERT_EQ(r.ask("STAT <rn1@upstream.test>").rfind("430", 0), 0u);
        ASSERT_EQ(r.ask("STAT <rn3@upstream.test>").rfind("223 ", 0), 0u);
    }
    const int nntp_port = ktest::free_port();
    start("pull_host 127.0.0.1:" + std::to_string(inn.port) + "\nnntp_listen true\nnntp_port " +
          std::to_string(nntp_port) + "\n");
    client("admin", "cmd=r_newgroup&gid=&title=Mirror&usenet=local.test&days=30&defaultpost=on&ispull=on&isnntp=on");
    ASSERT_TRUE(ktest::wait_until([&] { return stored(1).tot == 1 && stored(1).pull_upto == 4; },
                                  std::chrono::seconds(20)))
        << stored(1).tot << " " << stored(1).pull_upto;
    EXPECT_EQ(stored(1).nntp_offset, 0);

    const ktest::RunResult r = servercli::kestrum(s, {"-cmd", "cmd_pull_renumber"});
    EXPECT_NE(r.out.find("\n+OK Starting now... (check error.log for completion) , For each NNTP group, the most "
                         "recent article number will be recorded, and future articles will be renumbered from that."),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(ktest::wait_until(
        [&] { return ktest::read_file(s.dir.file("log/info.log")).find("Finished NNTP group renumbering") !=
                     std::string::npos; },
        std::chrono::seconds(20)))
        << ktest::read_file(s.dir.file("log/info.log"));
    EXPECT_EQ(stored(1).nntp_offset, 2);

    // This server's news readers see its one article as inn2's 3, and a new post as 4.
    browser("alice", "cmd=r_post&gid=1&item=0&subject=here&message=local+words");
    ASSERT_TRUE(ktest::wait_until([&] { return stored(1).tot == 2; }, std::chrono::seconds(20)));
    InnUpstream::Reader ours(nntp_port);
    ASSERT_EQ(ours.ask("AUTHINFO USER alice").rfind("381", 0), 0u);
    ASSERT_EQ(ours.ask("AUTHINFO PASS alicepw").rfind("281", 0), 0u);
    const std::string sel = ours.ask("GROUP local.test");
    EXPECT_EQ(sel.rfind("211 2 3 4 ", 0), 0u) << sel;
    ASSERT_EQ(ours.ask("XOVER 3-4").rfind("224", 0), 0u);
    const std::vector<std::string> over = ours.block();
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0].rfind("3\tup 3\t", 0), 0u) << over[0];
    EXPECT_EQ(over[1].rfind("4\there\t", 0), 0u) << over[1];
}

} // namespace
