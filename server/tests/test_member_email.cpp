// Members told of new articles, on a real server: instant messages into the
// members' stores and mail copies through the mail queue, which the test
// hands to a real smtp-sink with swaks.
#include "post_fixture.h"
#include "sub.h"
#include "user_prefs.h"

#include <filesystem>
#include <pwd.h>
#include <string>
#include <vector>

namespace {

using posttest::has;

constexpr int ADMIN = 1, ALICE = 2, BOB = 3;

class MemberEmailTest : public posttest::PostServer {
protected:
    // The queued mails, each as it will be sent (dot doubling undone).
    std::vector<std::string> queued() {
        // A mail ends with a line holding a single dot. In "a\n.\nb\n.\n" the first end is found
        // at 1, the chunk is "a\n" and the search goes on at 4. The chunk keeps its last line
        // feed, so the inner loop sees every line complete. A mail without its end line is not
        // returned.
        std::vector<std::string> mails;
        const std::string q = file("work/email.que");
        size_t at = 0;
        for (size_t end; (end = q.find("\n.\n", at)) != std::string::npos; at = end + 3) {
            std::string mail, chunk = q.substr(at, end - at + 1);
            size_t pos = 0;
            for (size_t lf; (lf = chunk.find('\n', pos)) != std::string::npos; pos = lf + 1) {
                std::string line = chunk.substr(pos, lf - pos);
                // A line that starts with a dot is queued with a second one, so that it cannot be
                // taken for the end. One dot is removed: "..x" becomes ".x".
                if (line.rfind("..", 0) == 0) line.erase(0, 1);
                mail += line + "\n";
            }
            mails.push_back(mail);
        }
        return mails;
    }
    // The line feed after the address makes the match end with it. The queue is read afresh on
    // each call, so mails added in between are seen.
    std::vector<std::string> mails_to(const std::string& address) {
        std::vector<std::string> out;
        for (const auto& m : queued())
            if (has(m, "To: " + address + "\n")) out.push_back(m);
        return out;
    }
    // Membership with both kinds of notice and an address.
    static void told_member(int gid, int uid, const char* name, int moderator) {
        // The first two switches ask for mail and instant messages, and the fifth allows posting.
        // A moderator also gets the sixth, seventh and ninth. This writes the member file from the
        // test process, which is why callers wrap it in while_stopped.
        member_local(gid, 1, uid, name, (std::string(name) + "@example.org").c_str(), 1, 1, 0, 0, 1, moderator,
                     moderator, 0, moderator);
    }
};

TEST_F(MemberEmailTest, AMemberGetsTheArticleAsMessageAndMailThroughARealSink) {
    // The plus sign is form encoding for a space, so the subject line shows the group as Garden
    // Club.
    make_group("Garden+Club");
    while_stopped([] { told_member(1, BOB, "bob", 0); });
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Hello+garden&message=First+post"),
                    "Article Successfully Posted"));
    EXPECT_TRUE(user_store_has(BOB, "First post"));

    const auto mails = mails_to("bob@example.org");
    ASSERT_EQ(mails.size(), 1u) << file("work/email.que");
    for (const char* line : {"Subject: [Garden Club] Hello garden\n", "Message-ID: <1_1_1@", "\nFirst post\n"})
        EXPECT_TRUE(has(mails[0], line)) << line << "\n" << mails[0];
    EXPECT_FALSE(has(mails[0], "References:")) << mails[0]; // a first article

    // The mail as queued is accepted by a real SMTP server.
    const int port = ktest::free_port();
    const std::string dump = s.dir.file("sink");
    std::filesystem::create_directories(dump);
    ktest::Process sink;
    // smtp-sink is told which user to run as; naming the current one works without root.
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    // Each mail goes into a file of its own in the dump folder. The last argument is the length of
    // the listen queue.
    ASSERT_TRUE(sink.start({"/usr/sbin/smtp-sink", "-u", me->pw_name, "-d", dump + "/%M.",
                            "127.0.0.1:" + std::to_string(port), "5"}));
    // The sink needs a moment until it listens, so the port is tried until a connection succeeds;
    // that connection is closed at once and carries no mail.
    ASSERT_TRUE(ktest::wait_until([&] { int fd = ktest::connect_local(port); if (fd >= 0) close(fd); return fd >= 0; },
                                  std::chrono::seconds(5)));
    ktest::RunOptions opt;
    opt.input = mails[0];
    // With "--data -" swaks takes the whole mail from standard input, so the queued headers and
    // text are sent as they are.
    ktest::RunResult sent = ktest::run_program({"/usr/bin/swaks", "--server", "127.0.0.1:" + std::to_string(port),
                                                "--to", "bob@example.org", "--from", "kestrum@localhost", "--data",
                                                "-", "--silent", "2"},
                                               opt);
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
    std::string received;
    // The file may appear or fill after swaks has returned, so the folder is read again until the
    // text is there.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            for (const auto& e : std::filesystem::recursive_directory_iterator(dump))
                if (e.is_regular_file()) received = ktest::read_file(e.path().string());
            return has(received, "First post");
        },
        std::chrono::seconds(5)));
    sink.kill_now();
    EXPECT_TRUE(has(received, "Subject: [Garden Club] Hello garden")) << received;
    EXPECT_TRUE(has(received, "RCPT TO:<bob@example.org>") || has(received, "bob@example.org")) << received;
}

// An article in a moderated group has two rounds of notices: first a request to the moderators,
// then, once accepted, the article itself to the members. Nothing may leak to bob in the first
// round.
TEST_F(MemberEmailTest, AWaitingArticleReachesOnlyTheModeratorsWithTheRequest) {
    make_group("Moderated+Club", "&ismoderated=on");
    while_stopped([] {
        told_member(1, ADMIN, "admin", 1);
        told_member(1, BOB, "bob", 0);
    });
    // The poster is told of success although the article is still waiting.
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Please+accept&message=Waiting+text"),
                    "Article Successfully Posted"));
    EXPECT_FALSE(user_store_has(BOB, "Waiting text"));
    EXPECT_TRUE(mails_to("bob@example.org").empty());
    EXPECT_TRUE(user_store_has(ADMIN, "Please either accept or reject it."));
    const auto mails = mails_to("admin@example.org");
    // The request carries the commands a moderator can answer with, then a separator line and the
    // article's text.
    ASSERT_EQ(mails.size(), 1u) << file("work/email.que");
    for (const char* part : {"Subject: [Moderated Club] Please accept", "accept 1-1-", "\nor\ndelete 1-1-",
                             "--------------------------------\nWaiting text\n"})
        EXPECT_TRUE(has(mails[0], part)) << part << "\n" << mails[0];

    // Accepted, it reaches the others; the moderator gets the mail copy but no second message.
    const size_t admin_messages = user_store_count(ADMIN, "Waiting text");
    client("admin", "cmd=cmd_set_accepted&gid=1&item=1");
    EXPECT_TRUE(user_store_has(BOB, "Waiting text"));
    EXPECT_EQ(mails_to("bob@example.org").size(), 1u);
    EXPECT_EQ(user_store_count(ADMIN, "Waiting text"), admin_messages);
    // The queue keeps the request, so the copy is the second mail; it must no longer offer the
    // accept command.
    ASSERT_EQ(mails_to("admin@example.org").size(), 2u);
    EXPECT_FALSE(has(mails_to("admin@example.org")[1], "accept 1-1-"));
}

TEST_F(MemberEmailTest, TheNoticeMatrixOfSelfNoticesAndIgnoredThreads) {
    make_group("Garden+Club");
    // Posted while the group has no members with notices switched on, so this article, number 1,
    // does not disturb the checks below.
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Roses&message=Thread+one"), "Successfully"));
    while_stopped([] {
        told_member(1, ADMIN, "admin", 0);
        told_member(1, ALICE, "alice", 0);
        told_member(1, BOB, "bob", 0);
        // Bob ignores article 1, the start of the thread alice answers later. Alice switches off
        // notices of her own articles.
        member_set_ignoring(1, 1, BOB, 1, 1);
        user_value_set(ALICE, "group_no_self_messages", "1");
    });
    // Bob's article becomes number 2 and starts a thread of its own; alice's answer to article 1
    // becomes number 3.
    ASSERT_TRUE(has(client("bob", "cmd=r_post&gid=1&item=0&subject=Tulips&message=Bob+begins"), "Successfully"));
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=1&subject=Re:Roses&message=Alice+again"), "Successfully"));
    const struct {
        int uid;
        const char* name;
        const char* text;
        bool told;
    } cases[] = {
        {ADMIN, "admin", "Alice again", true}, {ALICE, "alice", "Alice again", false}, // her own, not wanted
        {BOB, "bob", "Alice again", false},                                             // ignores the thread
        {ADMIN, "admin", "Bob begins", true},  {ALICE, "alice", "Bob begins", true},
        {BOB, "bob", "Bob begins", true},                                               // wants his own
    };
    for (const auto& c : cases) {
        // Message and mail follow the same rule, so both are compared with one expected value.
        EXPECT_EQ(user_store_has(c.uid, c.text), c.told) << c.name << " " << c.text;
        bool mailed = false;
        for (const auto& m : mails_to(std::string(c.name) + "@example.org")) mailed |= has(m, c.text);
        EXPECT_EQ(mailed, c.told) << c.name << " " << c.text;
    }
    // The reply's mail names the thread's first article.
    for (const auto& m : mails_to("admin@example.org"))
        if (has(m, "Alice again")) {
            EXPECT_TRUE(has(m, "References: <1_1_1@")) << m;
        }
    // Her own article still moves alice's subscription on; bob's stays for the ignored thread.
    s.stop();
    serverstore::in_store(s, [] {
        // Alice ends at 3, her own article, although she was not told of it. Bob ends at 2,
        // because article 3 belongs to the thread he ignores. A missing subscription prints -9 in
        // the failure text.
        for (auto [uid, last] : {std::pair{ALICE, 3}, std::pair{BOB, 2}}) {
            sub_node* list = sub_read(uid);
            const sub_node* n = sub_find(list, 1, 1);
            EXPECT_TRUE(n && n->rec.last_item == last) << uid << " " << (n ? n->rec.last_item : -9);
            sub_free(list);
        }
    });
}

TEST_F(MemberEmailTest, TheSenderLinesFollowTheMailSettings) {
    make_group("Garden+Club");
    while_stopped([] { told_member(1, BOB, "bob", 0); });
    // The group's own sender appears whenever smtp_listen is set: in Reply-To when a fixed From
    // address is given, and in From itself when discussion_email_from is 1. That case therefore
    // checks just the start of the From line.
    const struct {
        const char* settings;
        const char* from;     // start of the From line
        const char* reply_to; // start of the Reply-To line, "" for none
        bool mailed;
    } cases[] = {
        {"", "From: Alice\n", "", true}, // alice has no address: her name alone
        {"discussion_email_from news@example.org\n", "From: news@example.org\n", "", true},
        {"discussion_email_from news@example.org\nsmtp_listen true\n", "From: news@example.org\n",
         "Reply-To: ", true},
        {"discussion_email_from 1\nsmtp_listen true\n", "From: ", "", true},
        {"allow_discussion_email false\n", "", "", false}, // messages still go out
    };
    int n = 0;
    for (const auto& c : cases) {
        restart_with(c.settings);
        // The queue is removed for each case, so one mail is the whole result. The text is
        // numbered too, as bob's messages from earlier cases stay in his store.
        unlink(s.dir.file("work/email.que").c_str());
        const std::string text = "Case" + std::to_string(++n);
        ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Sender&message=" + text), "Successfully"));
        EXPECT_TRUE(user_store_has(BOB, text)) << c.settings;
        const auto mails = mails_to("bob@example.org");
        ASSERT_EQ(mails.size(), c.mailed ? 1u : 0u) << c.settings;
        // With mail switched off there is no mail to look at, and mails[0] would not exist.
        if (!c.mailed) continue;
        // From may be the first line of the mail, with no line feed before it, so both places are
        // tried.
        EXPECT_TRUE(has(mails[0], std::string("\n") + c.from) || mails[0].rfind(c.from, 0) == 0)
            << c.settings << mails[0];
        const bool group_sender = has(mails[0], " Discussion - Garden Club <");
        EXPECT_EQ(has(mails[0], "\nReply-To: "), *c.reply_to != 0) << c.settings << mails[0];
        EXPECT_EQ(group_sender, std::string(c.settings).find("smtp_listen") != std::string::npos)
            << c.settings << mails[0];
    }
}

TEST_F(MemberEmailTest, MailCopiesEndWithTheUnsubscribeFooterWhenMailComesBack) {
    make_group("Garden+Club");
    while_stopped([] { told_member(1, BOB, "bob", 0); });
    const std::string footer =
        "\n-----------------\nTo unsubscribe from this discussion, reply to this email with the subject ";
    // The footer names the first word of unsubscribe_words: "leave,stop" gives "leave", and
    // without the setting it is "remove". A setting with no words gives no footer, just as
    // switching the footer off does.
    const struct {
        const char* settings;
        const char* word; // "" for no footer
    } cases[] = {
        {"smtp_listen true\n", "remove"},
        {"smtp_listen true\nunsubscribe_words leave,stop\n", "leave"},
        {"", ""}, // no listener: a reply could not arrive
        {"smtp_listen true\nmember_email_footer false\n", ""},
        {"smtp_listen true\nunsubscribe_words\n", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        restart_with(c.settings);
        // As above, a fresh queue and a numbered text tie the one mail found to this case.
        unlink(s.dir.file("work/email.que").c_str());
        const std::string text = "Footer" + std::to_string(++n);
        ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Foot&message=" + text), "Successfully"));
        const auto mails = mails_to("bob@example.org");
        ASSERT_EQ(mails.size(), 1u) << c.settings;
        EXPECT_TRUE(has(mails[0], text + "\n")) << mails[0];
        if (*c.word)
            EXPECT_TRUE(has(mails[0], text + "\n" + footer + c.word + "\n")) << c.settings << mails[0];
        else
            EXPECT_FALSE(has(mails[0], "To unsubscribe")) << c.settings << mails[0];
    }
}

} // namespace
