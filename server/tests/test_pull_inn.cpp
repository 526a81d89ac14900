// A pulled group mirrors a group of a real inn2 both ways: the server pulls
// inn2's articles into its store, a post made here reaches inn2 and comes
// back once without being stored twice, the queue files go, this server's
// readers see the mirrored articles, and a refused cancel reaches nobody.
#include "decode.h"
#include "group_fixture.h"
#include "inn_upstream.h"

#include <dirent.h>

#include <map>
#include <regex>
#include <string>

namespace {

// Everything the server stored for a group: its item files, concatenated.
std::string stored_text(ktest::ServerRun& s, int gid) {
    std::string all;
    const std::string folder = s.dir.file("items/" + std::to_string(gid));
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".itm") all += ktest::read_file(folder + "/" + name);
        }
        closedir(d);
    }
    return all;
}

bool ascii(const std::string& s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class PullInn : public GroupServerTest {
protected:
    InnUpstream inn;
    int nntp_port = 0;

    // inn2 with the group local.test; a machine that cannot run it skips.
    void SetUp() override {
        std::string why;
        if (!inn.start({"local.test"}, &why)) {
            if (geteuid() != 0) GTEST_SKIP() << why;
            FAIL() << why;
        }
    }
    // Our server pulling from inn2, its group 1 mirroring local.test.
    void start_mirror() {
        nntp_port = ktest::free_port();
        start("pull_host 127.0.0.1:" + std::to_string(inn.port) + "\nnntp_listen true\nnntp_port " +
              std::to_string(nntp_port) + "\n");
        const std::string made = client("admin", "cmd=r_newgroup&gid=&title=Mirror&usenet=local.test&days=30"
                                                 "&defaultpost=on&ispull=on&isnntp=on");
        ASSERT_EQ(stored(1).gid, 1) << made;
    }
    // A reader of our news server logged in as user (password user + "pw").
    static void log_in(InnUpstream::Reader& r, const std::string& user) {
        ASSERT_EQ(r.greeting().rfind("200 ", 0), 0u) << r.greeting();
        ASSERT_EQ(r.ask("AUTHINFO USER " + user).rfind("381", 0), 0u);
        ASSERT_EQ(r.ask("AUTHINFO PASS " + user + "pw").rfind("281", 0), 0u);
    }
};

// A port bound by another after it was found free (a test in a container on
// this network sees none of this machine's claims): innd cannot listen, and
// the fixture starts it again on another port.
TEST(InnUpstreamStart, APortTakenBeforeInndBindsItIsLeftForAnother) {
    const int taken = ktest::free_port();
    const int holder = ktest::hold_port(taken);
    ASSERT_GE(holder, 0);
    InnUpstream inn;
    inn.first_port = taken;
    std::string why;
    const bool up = inn.start({"local.test"}, &why);
    close(holder);
    if (!up && geteuid() != 0) GTEST_SKIP() << why;
    ASSERT_TRUE(up) << why;
    EXPECT_NE(inn.port, taken);
    InnUpstream::Reader r(inn.port);
    EXPECT_EQ(r.greeting().rfind("200 ", 0), 0u) << r.greeting();
}

TEST_F(PullInn, APulledGroupMirrorsInnBothWays) {
    {
        InnUpstream::Reader r(inn.port);
        std::string answer;
        ASSERT_TRUE(r.reader_mode(&answer)) << r.greeting() << "\n" << answer << "\n" << inn.log();
        for (int i = 1; i <= 3; i++) {
            const std::string body = i == 2 ? "first line\n.x\nlast line\n" : "article " + std::to_string(i) + "\n";
            EXPECT_EQ(r.post("From: Carol <carol@upstream.test>\nNewsgroups: local.test\nSubject: up " +
                             std::to_string(i) + "\nMessage-ID: <up" + std::to_string(i) + "@upstream.test>\n\n" + body)
                          .substr(0, 3),
                      "240");
        }
        EXPECT_EQ(r.ask("GROUP local.test").substr(0, 10), "211 3 1 3 ");
    }
    ASSERT_NO_FATAL_FAILURE(start_mirror());
    EXPECT_STREQ(stored(1).title, "local.test Mirror");

    // The group save starts a pull at once.
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            const std::string t = stored_text(s, 1);
            return count_of(t, "Message-ID: <up") == 3;
        },
        std::chrono::seconds(20)))
        << stored_text(s, 1);
    const std::string text = stored_text(s, 1);
    EXPECT_NE(text.find("\nfirst line\n.x\nlast line\n"), std::string::npos) << text;
    // The group record with the pull position is written after the articles.
    EXPECT_TRUE(ktest::wait_until([&] { return stored(1).pull_upto == 4; }, std::chrono::seconds(10)))
        << stored(1).pull_upto;
    {
        // News readers of this server see the mirrored articles.
        InnUpstream::Reader ours(nntp_port);
        ASSERT_NO_FATAL_FAILURE(log_in(ours, "alice"));
        const std::string sel = ours.ask("GROUP local.test");
        ASSERT_EQ(sel.rfind("211 3 ", 0), 0u) << sel;
        ASSERT_EQ(ours.ask("XOVER 1-").rfind("224", 0), 0u);
        const std::vector<std::string> over = ours.block();
        ASSERT_EQ(over.size(), 3u);
        for (const std::string& l : over)
            EXPECT_TRUE(std::regex_match(l, std::regex(R"(^\d+\t.*\tXref: \S+ local\.test:\d+$)"))) << l;
    }

    // A post made here goes to inn2 at once (no pull_time wait)... by a user
    // with a mail address, which the From line needs there.
    post("cmd=r_newuser&user=dave&pass=davepw&pass2=davepw&display=Dave&email=dave%40example.org");
    const std::string posted = browser("dave", "cmd=r_post&gid=1&item=0&subject=from+here&message=local+words");
    std::string over;
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            InnUpstream::Reader r(inn.port);
            if (!r.reader_mode() || r.ask("GROUP local.test").rfind("211 4 ", 0) != 0) return false;
            if (r.ask("HEAD 4").rfind("221", 0) != 0) return false;
            over.clear();
            for (const auto& l : r.block()) over += l + "\n";
            return true;
        },
        std::chrono::seconds(20)))
        << posted << "\n" << ktest::read_file(s.dir.file("work/pull.que")) << "\n" << s.proc.out() << inn.log();
    EXPECT_NE(over.find("Subject: from here"), std::string::npos) << over;
    std::smatch mid;
    ASSERT_TRUE(std::regex_search(over, mid, std::regex("Message-ID: (<[^>]+>)"))) << over;
    // ...and the queue files go once it is through.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return !ktest::file_exists(s.dir.file("work/pull.que")) && !ktest::file_exists(s.dir.file("work/pull.upto")); },
        std::chrono::seconds(20)));
    // The same dialogue pulled it back as inn2's number 4: known, not stored again.
    EXPECT_TRUE(ktest::wait_until([&] { return stored(1).pull_upto == 5; }, std::chrono::seconds(20)))
        << stored(1).pull_upto;
    EXPECT_EQ(count_of(stored_text(s, 1), "Message-ID: " + mid[1].str()), 1u) << stored_text(s, 1);
    EXPECT_EQ(stored(1).tot, 4);

    // A cancel from a reader who did not post it is refused here, and nothing
    // of it reaches inn2.
    {
        InnUpstream::Reader bob(nntp_port);
        ASSERT_NO_FATAL_FAILURE(log_in(bob, "bob"));
        const std::string got = bob.post("Newsgroups: local.test\nSubject: cmsg cancel " + mid[1].str() +
                                         "\nControl: cancel " + mid[1].str() + "\n\ncancel\n");
        EXPECT_EQ(got.rfind("441", 0), 0u) << got;
    }
    EXPECT_FALSE(ktest::file_exists(s.dir.file("work/pull.que")));
    EXPECT_EQ(count_of(stored_text(s, 1), "Message-ID: " + mid[1].str()), 1u);
    InnUpstream::Reader r(inn.port);
    ASSERT_TRUE(r.reader_mode());
    EXPECT_EQ(r.ask("STAT " + mid[1].str()).rfind("223", 0), 0u);
    EXPECT_EQ(r.ask("GROUP local.test").rfind("211 4 ", 0), 0u);
}

// A user without a mail address: his article keeps his name alone here, and
// the copy fed to inn2 carries an address that inn2 takes (his own would
// stand there; he has none, so one under this server's domain that reaches
// nobody) and its 8-bit subject in encoded words, for a news reader's post
// and a browser's alike.
TEST_F(PullInn, PostsOfUsersWithoutAnAddressReachInn) {
    ASSERT_NO_FATAL_FAILURE(start_mirror());
    {
        InnUpstream::Reader ours(nntp_port);
        ASSERT_NO_FATAL_FAILURE(log_in(ours, "alice"));
        const std::string got = ours.post("From: whatever\nNewsgroups: local.test\n"
                                          "Subject: =?UTF-8?Q?by_a_reader_Gr=C3=BC=C3=9Fe?=\n\nreader words\n");
        ASSERT_EQ(got.rfind("240", 0), 0u) << got;
    }
    const std::string posted = browser("bob", "cmd=r_post&gid=1&item=0&subject=by+a+browser+caf%E9&message=browser+words");
    ASSERT_NE(posted.find("Article Successfully Posted"), std::string::npos) << posted;
    const std::string here = stored_text(s, 1);
    EXPECT_NE(here.find("\nFrom: Alice\n"), std::string::npos) << here;
    EXPECT_NE(here.find("\nSubject: by a reader Gr\xc3\xbc\xc3\x9f" "e\n"), std::string::npos) << here;
    EXPECT_EQ(here.find("<>"), std::string::npos) << here;

    std::map<std::string, std::string> from_of; // subject -> From at inn2
    const bool arrived = ktest::wait_until(
        [&] {
            InnUpstream::Reader r(inn.port);
            if (!r.reader_mode() || r.ask("GROUP local.test").rfind("211 2 ", 0) != 0) return false;
            for (int n = 1; n <= 2; n++) {
                if (r.ask("HEAD " + std::to_string(n)).rfind("221", 0) != 0) return false;
                std::string subject, from;
                for (const auto& l : r.block()) {
                    if (l.rfind("Subject: ", 0) == 0) {
                        subject = l.substr(9);
                        EXPECT_TRUE(ascii(l)) << l;
                    }
                    if (l.rfind("From: ", 0) == 0) from = l.substr(6);
                }
                from_of[subject] = from;
            }
            return true;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(arrived) << ktest::read_file(s.dir.file("work/pull.que")) << "\n"
                         << ktest::read_file(s.dir.file("log/error.log")) << inn.log();
    // 8-bit header text goes in RFC 2047 words, which news servers take; a
    // byte the store holds from an older version goes as Windows-1252 reads it.
    std::map<std::string, std::string> decoded;
    for (const auto& [subject, from] : from_of) decoded[mail_header_decode(subject.c_str(), 0)] = from;
    EXPECT_EQ(decoded["by a reader Gr\xc3\xbc\xc3\x9f" "e"], "Alice <user_2@localhost.invalid>");
    EXPECT_EQ(decoded["by a browser caf\xc3\xa9"], "Bob <user_3@localhost.invalid>");
    EXPECT_TRUE(ktest::wait_until(
        [&] { return !ktest::file_exists(s.dir.file("work/pull.que")); }, std::chrono::seconds(20)));
    EXPECT_EQ(ktest::read_file(s.dir.file("log/error.log")).find("rejected"), std::string::npos);
}

} // namespace
