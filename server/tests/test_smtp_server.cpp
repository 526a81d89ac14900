// Mail received on the server's SMTP port, with swaks as the sending relay
// and a line client of our own where exact replies matter: the dialogue,
// articles for a group address, instant messages for users and user groups,
// the loop guard, auto-responders and unsubscribe words.
#include "decode.h"
#include "line_client.h"
#include "post_fixture.h"
#include "ugroup_make.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

using posttest::has;

// User numbers as the server stores them. The reply tables depend on them too: 2_1 and user_2 in
// recipients, and the (2) that ends the reply for a recipient who takes no mail, all stand for
// alice.
constexpr int ALICE = 2, BOB = 3;

using Relay = LineClient;

class SmtpServerTest : public posttest::PostServer {
protected:
    // Initialised before the constructor body runs, which writes the number into settings. Each
    // test object thus gets its own port, and restarts with these settings keep it.
    int smtp_port = ktest::free_port();
    SmtpServerTest() {
        // The text must end with a newline, because tests append further lines to it, as in
        // settings + "max_file_size 1000\n". Without it the first added setting would run into the
        // last one here.
        settings = "smtp_listen true\nsmtp_port " + std::to_string(smtp_port) +
                   "\nsmtp_host 127.0.0.1:1\nuser_group_incoming_email true\n";
    }
    void SetUp() override {
        PostServer::SetUp();
        // Kept as the last step: a fatal failure in here is recorded during SetUp, and googletest
        // then skips the test body instead of running it against a server that does not answer.
        wait_listening();
    }
    void wait_listening() {
        // ASSERT in a helper leaves just the helper, so after a restart inside a test the test
        // goes on even if this wait ran out.
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                Relay r(smtp_port);
                return r.ok() && r.line().rfind("220 localhost ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    // Group 1 "Garden Club" at garden.club; alice a member with mail copies.
    void make_garden() {
        // The group is made through the running server, the membership directly in the stored
        // data, hence the stop in between. This is the first group of the test, so it is number 1,
        // the number articles() asks for.
        make_group("Garden+Club", "&usenet=garden.club");
        while_stopped([] {
            member_local(1, 1, ALICE, "alice", "alice@example.org", 1, 1, 0, 0, 1, 0, 0, 0, 0);
        });
        // The restart after while_stopped opens the SMTP port anew, and the callers go straight on
        // to send mail.
        wait_listening();
    }
    // swaks's whole dialogue; extra arguments after the defaults; with input, that is the whole mail.
    std::string swaks(const std::string& to, const std::vector<std::string>& more = {},
                      const std::string& from = "carol@example.org", const std::string& input = "") {
        // to and from are the envelope addresses. A From or To header in the mail itself is a
        // separate thing: mail_data writes To: x@localhost and its mails still reach whoever is
        // named here.
        std::vector<std::string> argv = {"/usr/bin/swaks", "--server", "127.0.0.1:" + std::to_string(smtp_port),
                                         "--to", to, "--from", from, "--timeout", "15"};
        argv.insert(argv.end(), more.begin(), more.end());
        ktest::RunOptions opt;
        // Without input swaks composes the mail from its --header and --body options. With input,
        // --data - makes it read the complete mail, headers included, from standard input.
        if (!input.empty()) {
            opt.input = input;
            argv.insert(argv.end(), {"--data", "-"});
        }
        ktest::RunResult r = ktest::run_program(argv, opt);
        // The exit status is not looked at; tests search the transcript. swaks marks an accepted
        // reply with "<-  " and a refused one with "<** ", so the marker in a search text also
        // tells how swaks took the reply. Standard error comes after all of standard output, not
        // in order of time.
        return r.out + r.err;
    }
    std::string mail_data(const std::string& headers, const std::string& body) {
        // headers is zero or more complete lines, each with its own CRLF; the CRLF added after it
        // is the blank line that starts the body. A header passed without its line end would
        // swallow that blank line and take the body into the headers.
        return "From: Carol <carol@example.org>\r\nTo: x@localhost\r\n" + headers + "\r\n" + body + "\r\n";
    }
    std::string messages(const std::string& user) { return client(user, "cmd=cmd_all_messages&mid_from=1"); }
    std::string articles() { return browser("alice", "cmd=group_items&hid=1&gid=1"); }
};

// The fields of the message line of alice's message whose subject is the one given.
std::vector<std::string> message_fields(const std::string& list, const std::string& subject) {
    // The subject is matched with a colon on both sides, so "high" is not found inside a longer
    // subject. The first matching line wins, which is why tests give each message a subject of its
    // own.
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("message2 ", 0) != 0 || !has(line, ":" + subject + ":")) continue;
        std::vector<std::string> fields;
        // Drops the nine characters of "message2 ", so field 0 is the first value after the word.
        // Empty fields in the middle keep their place: "a::b" gives "a", "" and "b". The indexes
        // 10, 16 and 26 used below count this way.
        std::istringstream f(line.substr(9));
        for (std::string field; std::getline(f, field, ':');) fields.push_back(field);
        return fields;
    }
    // No such message gives an empty vector. Callers therefore assert the size before they index,
    // or a missing message would be read out of bounds instead of being reported.
    return {};
}

// One line sent and the reply wanted; an empty send with a reply reads the
// next line of a longer reply, an empty reply reads nothing.
struct step {
    const char* send;
    const char* reply;
};

// The array length is deduced, so a table needs no count or end mark. A wrong reply doesn't stop
// the run; if the server sends one line more or less than the table expects, each later row is
// compared with the wrong line.
template <size_t N> void play(Relay& r, const step (&steps)[N]) {
    for (const step& st : steps) {
        // Three cases: text is sent; an empty send with a reply sends nothing and just reads; both
        // empty sends a blank line, which the tables need between the headers and the body of a
        // mail.
        if (st.send[0] || !st.reply[0]) r.send(st.send);
        if (st.reply[0]) {
            EXPECT_EQ(r.line(), st.reply) << st.send;
        }
    }
}

TEST_F(SmtpServerTest, TheDialogueAnswersEachCommand) {
    make_group("Garden+Club", "&usenet=garden.club");
    Relay r(smtp_port);
    ASSERT_TRUE(r.ok());
    // Just the start is compared, since text follows it that the test does not fix. rfind with
    // position 0 is a starts-with check.
    EXPECT_EQ(r.line().rfind("220 localhost Kestrum ", 0), 0u);
    // Before HELO help is answered and the connection still waits for HELO.
    EXPECT_EQ(r.ask("HELP").rfind("214-Help for Kestrum ", 0), 0u);
    // ask() has taken the first line of the HELP reply; these are the rest. All must be read here,
    // otherwise the first row of the table below would be compared with a left-over help line.
    for (const char* rest : {"214-Available commands:", "214-    HELO    EHLO    MAIL    RCPT    DATA",
                             "214-    RSET    NOOP    QUIT    HELP", "214 OK "})
        EXPECT_EQ(r.line(), rest);
    // The rows share one connection, so their order is part of the test. Six recipients are
    // refused after one MAIL and the seventh is accepted without a new MAIL: a refused RCPT keeps
    // the sender. HELO between RCPT and DATA does not reset the transaction either, as DATA is
    // still answered 354. A body line that begins with a dot is sent with two, so it can't be
    // taken for the end mark.
    const step steps[] = {
        {"MAIL FROM:<carol@example.org>", "500 expecting helo hostname"},
        {"EHLO relay.example", "250-localhost. Hello relay.example"},
        {"", "250 HELP"}, // the second line of the EHLO reply
        {"XYZ", "502 Command not implemented"},
        {"MAIL carol", "501 Invalid syntax"},
        {"MAIL FROM:<carol@example.org>", "250 Command mail OK"},
        {"RCPT TO: <alice@localhost>", "501 Invalid syntax"},
        {"RCPT TO:<alice>", "501 Invalid email address - should contain an @"},
        {"RCPT TO:<nobody@localhost>", "501 Invalid user name (nobody)"},
        {"RCPT TO:<2_1@localhost>", "501 Wrong host id"},
        {"RCPT TO:<usergroup_9@localhost>", "501 Can't find user group number 9"},
        {"RCPT TO:<user_2@localhost>", "501 Invalid email address - send to username@localhost"},
        {"RCPT TO:<alice@localhost>", "250 Command rcpt OK"},
        {"RCPT TO:<garden.club@localhost>", "501 Message can only have one recipient"},
        {"VRFY alice", "550 VRFY Not implemented"},
        {"NOOP", "250 Command NOOP ok"},
        {"RSET", "250 Command RSET ok"},
        {"MAIL FROM:<carol@example.org>", "250 Command mail OK"},
        {"RCPT TO:<garden.club@localhost>", "250 Command rcpt OK"},
        {"HELO relay.example", "250 localhost. Hello relay.example"},
        {"DATA", "354 Command DATA Start mail input; end with <CRLF>.<CRLF>"},
        {"From: Carol <carol@example.org>", ""},
        {"Subject: by hand", ""},
        {"", ""},
        {"..a line of dots", ""},
        {".", "250 Message delivered ok"},
        // The recipient stays until RSET.
        {"RCPT TO:<alice@localhost>", "501 Message can only have one recipient"},
        {"QUIT", "221 Command QUIT closing channel"},
    };
    play(r, steps);
    EXPECT_EQ(r.line(), ""); // closed
    // Read over the web side after the SMTP connection is gone: the 250 has to mean that the
    // article is really in the group.
    const std::string list = articles();
    EXPECT_TRUE(has(list, "by hand")) << list;
}

TEST_F(SmtpServerTest, SwaksMailBecomesAnArticleOrAnInstantMessage) {
    make_garden();
    std::string out = swaks("garden.club@localhost", {"--header", "Subject: Roses in winter", "--body", "Cut them back."});
    EXPECT_TRUE(has(out, "<-  220 localhost Kestrum ")) << out;
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    EXPECT_TRUE(has(articles(), "Roses in winter"));

    out = swaks("alice@localhost", {"--header", "Subject: Tea at four", "--body", "Bring the cups."});
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    const std::string got = messages("alice");
    EXPECT_TRUE(has(got, "Tea at four")) << got;
    EXPECT_TRUE(has(got, "Bring the cups.")) << got;
    // Bob is a user of the server too. This shows that mail for one user goes to that user's
    // messages and not to everybody's.
    EXPECT_FALSE(has(messages("bob"), "Bring the cups."));
}

TEST_F(SmtpServerTest, TheRoutingRefusesLoopsAutoRespondersAndEmptySenders) {
    make_garden();
    // The user group is written by this process with the same storage functions, so the server
    // must be down meanwhile. ugroup_init and ugroup_free bracket the access, and the data is
    // closed again before the server starts and reads it.
    while_stopped([] {
        ugroup_init();
        ugtest::make_group(1, "Friends", 0, 1, {{1, ALICE, ugtest::RECEIVE, "alice"}, {1, BOB, ugtest::RECEIVE, "bob"}});
        ugroup_free();
    });
    wait_listening();
    struct row {
        const char* to;
        const char* header;
        const char* from;
        const char* reply;
    };
    // The rows are known by their position, counted from 1, in the checks after the loop: 6, 9 and
    // 12 are the delivered ones. A new row in the middle shifts those numbers. Count 3 is refused
    // for a user, a group and a user group alike; count 1 is refused for the two kinds of group
    // and passes for a single user.
    const row rows[] = {
        {"alice@localhost", "X-Kestrum-Count: 3", "carol@example.org",
         "582 Email ignored - forwarded too many times through Kestrum"},
        {"garden.club@localhost", "X-Kestrum-Count: 3", "carol@example.org",
         "582 Email ignored - forwarded too many times through Kestrum"},
        {"usergroup_1@localhost", "X-Kestrum-Count: 3", "carol@example.org",
         "582 Email ignored - forwarded too many times through Kestrum"},
        // The header alone marks mail that a server of this kind sent.
        {"garden.club@localhost", "X-Kestrum-Count: 1", "carol@example.org",
         "582 Email ignored - can't post to discussions via email from within Kestrum"},
        {"usergroup_1@localhost", "X-Kestrum-Count: 1", "carol@example.org",
         "582 Email ignored - can't post to discussions via email from within Kestrum"},
        {"alice@localhost", "X-Kestrum-Count: 1", "carol@example.org", "250 Message delivered ok"},
        {"garden.club@localhost", "X-AutoResponse: yes", "carol@example.org",
         "582 Email ignored - probably from auto responder"},
        {"usergroup_1@localhost", "X-AutoResponse: yes", "carol@example.org",
         "582 Email ignored - probably from auto responder"},
        {"alice@localhost", "X-AutoResponse: yes", "carol@example.org", "250 Message delivered ok"},
        {"garden.club@localhost", "X-Note: none", "<>", "582 Email ignored - empty reply-to address"},
        {"garden.club@localhost", "Reply-To: <>", "carol@example.org", "582 Email ignored - empty reply-to address"},
        {"usergroup_1@localhost", "X-Note: none", "carol@example.org", "250 Message delivered ok"},
    };
    int n = 0;
    for (const row& r : rows) {
        // The number ties a stored text to its row. The word after it matters: "Row 1 body" does
        // not occur in "Row 12 body", while a bare "Row 1" would.
        const std::string body = "Row " + std::to_string(++n) + " body";
        const std::string out = swaks(r.to, {"--header", r.header, "--body", body}, r.from);
        // Both markers are tried because the table mixes accepted replies, shown with "<-  ", and
        // refused ones, shown with "<** ". The reply text itself decides which of them can match.
        EXPECT_TRUE(has(out, std::string("<-  ") + r.reply) || has(out, std::string("<** ") + r.reply))
            << r.to << " " << r.header << "\n"
            << out;
    }
    // Only the rows answered as delivered reached anyone.
    const std::string alice = messages("alice"), bob = messages("bob");
    // Row 12 went to user group 1, so it must show up for both of its members, here for alice and
    // below for bob; rows 6 and 9 were addressed to alice alone.
    EXPECT_TRUE(has(alice, "Row 6 body") && has(alice, "Row 9 body") && has(alice, "Row 12 body")) << alice;
    EXPECT_FALSE(has(alice, "Row 1 body") || has(alice, "Row 3 body") || has(alice, "Row 5 body")) << alice;
    EXPECT_TRUE(has(bob, "Row 12 body")) << bob;
    EXPECT_FALSE(has(bob, "Row 8 body")) << bob;
    EXPECT_FALSE(has(articles(), "Row "));
}

TEST_F(SmtpServerTest, UnsubscribeWordsStopAMembersCopies) {
    make_garden();
    // Reads the queue file anew at each call. The requests are answered by mail, so this file is
    // where their effect can be seen; the SMTP reply is the same 250 in each case.
    const auto queued = [&] { return file("work/email.que"); };
    // From an address that is no member's: the not-registered reply.
    std::string out = swaks("garden.club@localhost", {"--header", "Subject: Re: remove", "--body", "x"},
                            "dave@example.org");
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    EXPECT_TRUE(has(queued(), "Subject: Request to unsubscribe from Garden Club")) << queued();
    EXPECT_TRUE(has(queued(), "your email address (dave@example.org) is not currently registered")) << queued();

    // The same words as before, now from the address stored for the member alice: the reply in the
    // queue changes from not registered to unsubscribed.
    out = swaks("garden.club@localhost", {"--header", "Subject: Re: remove", "--body", "x"}, "alice@example.org");
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    EXPECT_TRUE(has(queued(), "To: <alice@example.org>\n")) << queued(); // the MAIL argument as sent
    EXPECT_TRUE(has(queued(), "Subject: You have been unsubscribed from Garden Club")) << queued();
    // The copies are off now: a second request finds no registered address.
    const size_t before = queued().size();
    // The word now stands in the body, in capitals, under an ordinary subject. Before, it was in
    // the subject after "Re: ". Both forms have to be recognised.
    out = swaks("garden.club@localhost", {"--header", "Subject: Hello", "--body", "REMOVE"}, "alice@example.org");
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    EXPECT_TRUE(has(queued().substr(before), "Subject: Request to unsubscribe from Garden Club")) << queued();
    // An obeyed request is used up: it must not appear among the articles as well.
    EXPECT_FALSE(has(articles(), "Re: remove"));

    // With mail into groups disabled an unsubscribe request is still served, a post is refused.
    restart_with(settings + "allow_discussion_email_posts 0\n");
    wait_listening();
    out = swaks("garden.club@localhost", {"--header", "Subject: A post", "--body", "Hello"});
    EXPECT_TRUE(has(out, "<** 582 Emailing into discussion groups is disabled.")) << out;
    // Sender and recipient are those of the refused post just above; the subject alone makes the
    // difference between 582 and 250.
    out = swaks("garden.club@localhost", {"--header", "Subject: remove", "--body", "x"});
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
}

TEST_F(SmtpServerTest, AMailAboveTheLimitIsRefusedWhole) {
    restart_with(settings + "max_file_size 1000\n"); // 2 x 1000 + 100000 bytes taken
    wait_listening();
    // The limit here is 102000 bytes. This mail is 101000 bytes of body and about 70 of headers
    // and line ends, so it fits; the next, with 103000 bytes of body, does not.
    std::string out = swaks("alice@localhost", {}, "carol@example.org", mail_data("Subject: Big\r\n", std::string(101000, 'a')));
    EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out.substr(0, 2000);
    out = swaks("alice@localhost", {}, "carol@example.org", mail_data("Subject: Too big\r\n", std::string(103000, 'b')));
    // The output holds the whole mail sent, so a failure prints just its last 2000 characters,
    // where the reply is. The size test keeps the unsigned subtraction from wrapping on a short
    // output.
    EXPECT_TRUE(has(out, "<** 552 ")) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    const std::string got = messages("alice");
    // The search is case-sensitive, so "Too big" could not satisfy this check in place of "Big".
    EXPECT_TRUE(has(got, "Big")) << got.substr(0, 2000);
    EXPECT_FALSE(has(got, "Too big"));
}

TEST_F(SmtpServerTest, WhatWasAnsweredDeliveredSurvivesAKill) {
    make_garden();
    std::string out = swaks("garden.club@localhost", {"--header", "Subject: Kept article", "--body", "Stays."});
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    out = swaks("alice@localhost", {"--header", "Subject: Kept message", "--body", "Stays too."});
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    // Nothing can be flushed on the way out, so what is found after the restart must have been
    // written by the time the 250 was sent.
    s.proc.kill_now(); // no orderly shutdown
    // A killed process does not get to remove its pid file, so that is done here before the next
    // start. The tokens gathered with the old process are dropped as well, so the checks below
    // begin afresh with the new one.
    unlink(s.dir.file("work/kestrum.pid").c_str());
    tokens.clear();
    ASSERT_TRUE(s.start(settings));
    EXPECT_TRUE(has(articles(), "Kept article"));
    EXPECT_TRUE(has(messages("alice"), "Stays too."));
}

// A failed sync of either file of the article's bucket answers failure and
// cuts the article back: what the restarted server lists is what was
// answered delivered, and the sender's retry is stored once.
TEST_F(SmtpServerTest, AnArticleThatDidNotReachTheDiskIsNotAnsweredDeliveredNorListed) {
    make_garden();
    // One round for each fault, all in the same group: articles of earlier rounds stay in it.
    const char* faults[] = {"fsync:i_100.itm:1:EIO", "fsync:i_100.idx:1:EIO", "fsync:i_100.itm:2:ENOSPC"};
    int round = 0;
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        round++;
        // The server gets its environment when it starts, so the fault must be set before this
        // restart and is erased before the one after the mails. Left in place it could also hit
        // the retry.
        s.env["KESTRUM_FAIL"] = fault;
        restart_with(settings);
        wait_listening();
        // Makes the subjects differ between rounds: "Alpha 1" in the first, "Alpha 2" in the
        // second. Without it an article kept from round 1 would be mistaken for one of round 2.
        const std::string tag = " " + std::to_string(round);
        std::vector<std::string> answered, refused;
        // Three mails: the fault falls on the first or the second.
        for (const char* subject : {"Alpha", "Beta", "Gamma"}) {
            const std::string out = swaks("garden.club@localhost", {"--header", std::string("Subject: ") + subject + tag,
                                                                    "--body", "Text of " + std::string(subject)});
            // Each mail must be answered in one of these two ways. Sorting by the answer leaves
            // open which mail the fault hits; the check after the loop asks for exactly one
            // refusal.
            if (has(out, "<-  250 Message delivered ok")) answered.push_back(subject + tag);
            else if (has(out, "<** 481 Failure Saving Message (Unable to write item")) refused.push_back(subject + tag);
            else ADD_FAILURE() << out;
        }
        EXPECT_EQ(refused.size(), 1u);
        s.env.erase("KESTRUM_FAIL");
        // A fresh start makes the list come from what is on the disk and not from anything the
        // failing process still held in memory.
        restart_with(settings);
        const std::string list = articles();
        for (const std::string& a : answered) EXPECT_TRUE(has(list, a)) << a;
        for (const std::string& r : refused) {
            EXPECT_FALSE(has(list, r)) << r;
            // The sender's retry goes through, once.
            const std::string out = swaks("garden.club@localhost", {"--header", "Subject: " + r, "--body", "Again"});
            EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
            // The number of articles with this subject matters to the sender: the refused attempt
            // was shown to be absent above, so what is listed now comes from the retry.
            EXPECT_TRUE(has(articles(), r));
        }
    }
}

// The duplicate check finds a stored Message-ID through the group's index,
// also after that index file was lost.
TEST_F(SmtpServerTest, AMessageIdAlreadyStoredIsRefused) {
    make_garden();
    // The same text is sent three times. The fixed Message-ID makes the second and third a
    // duplicate; the mails swaks composes itself in other tests don't run into this check.
    const std::string mail = mail_data("Subject: Once only\r\nMessage-ID: <once@example.org>\r\n", "Body");
    std::string out = swaks("garden.club@localhost", {}, "carol@example.org", mail);
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    out = swaks("garden.club@localhost", {}, "carol@example.org", mail);
    EXPECT_TRUE(has(out, "already have that message-id (<once@example.org>)")) << out;
    // The index is removed while the server is down, so it can't write it back on its way out. The
    // refusal that follows must then rest on the stored articles.
    while_stopped([&] { unlink(s.dir.file("items/1/mids.idx").c_str()); });
    wait_listening();
    out = swaks("garden.club@localhost", {}, "carol@example.org", mail);
    EXPECT_TRUE(has(out, "already have that message-id (<once@example.org>)")) << out;
    const std::string list = articles();
    // The first and the last place where the subject occurs are the same, so it is not listed
    // twice.
    EXPECT_EQ(list.find("Once only"), list.rfind("Once only")) << list;
}

// A mail is received, rewritten and posted in memory: nothing is made in
// the work folder for it.
TEST_F(SmtpServerTest, AMailToAGroupMakesNoFileInTheWorkFolder) {
    make_garden();
    // Sent before the watch begins, so that files which come into being with the first post don't
    // count against the later mails.
    std::string out = swaks("garden.club@localhost", {"--header", "Subject: Warm up", "--body", "First."});
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    // Non-blocking, so the read loop below ends with an error return once the queued events are
    // used up, instead of waiting for more. Close-on-exec keeps the descriptor out of the swaks
    // processes started meanwhile.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Catches files created in the folder and files renamed into it. Writing to a file that is
    // already there raises neither event, and folders below this one are not watched.
    ASSERT_GE(inotify_add_watch(fd, s.dir.file("work").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    // The second subject is an encoded word, so a mail whose header has to be decoded is covered
    // as well as a plain one.
    for (const char* subject : {"Subject: In memory", "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?="}) {
        out = swaks("garden.club@localhost", {"--header", subject, "--body", "Nothing on disk."});
        EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    }
    std::string made;
    // The kernel fills the buffer with records that are read in place through a pointer, so the
    // buffer must have the alignment of inotify_event.
    alignas(inotify_event) char bf[4096];
    for (ssize_t n; (n = read(fd, bf, sizeof bf)) > 0;)
        for (char* p = bf; p < bf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len) made += std::string(e->name) + " ";
            // Records differ in length: the fixed part is followed by len bytes of name, padded
            // with zeros. Stepping by sizeof alone would land inside a name. The names are
            // collected so that a failure says what was made.
            p += sizeof(inotify_event) + e->len;
        }
    close(fd);
    EXPECT_EQ(made, "");
    EXPECT_TRUE(has(articles(), "In memory"));
}

TEST_F(SmtpServerTest, ATwelfthConnectionIsTurnedAway) {
    std::vector<std::unique_ptr<Relay>> open;
    // Each connection says HELO at once. Silent ones are limited to three for one address and are
    // closed in favour of newer ones, so without the greeting eleven could not be held open from
    // here.
    for (int i = 0; i < 11; i++) {
        open.push_back(std::make_unique<Relay>(smtp_port));
        ASSERT_EQ(open.back()->line().rfind("220 localhost ", 0), 0u) << i;
        EXPECT_EQ(open.back()->ask("HELO relay" + std::to_string(i)), "250 localhost. Hello relay" + std::to_string(i));
    }
    Relay twelfth(smtp_port);
    EXPECT_EQ(twelfth.line(), "520 Rejecting connection - too many existing connections");
    // A connection that said QUIT gives its slot up at once, before its socket is closed.
    EXPECT_EQ(open.back()->ask("QUIT"), "221 Command QUIT closing channel");
    {
        // Opened while the socket that said QUIT is still open on our side. It is destroyed at the
        // end of the block without QUIT, so its slot comes back when the server notices the close.
        Relay next(smtp_port);
        EXPECT_EQ(next.line().rfind("220 localhost ", 0), 0u);
    }
    open.pop_back();
    // The freed slot takes the next one.
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            // Tried repeatedly, because the server learns of the closed connection in its own time
            // and may still answer 520 at first.
            Relay again(smtp_port);
            return again.line().rfind("220 localhost ", 0) == 0;
        },
        std::chrono::seconds(10)));
}

TEST_F(SmtpServerTest, ALongMailWithAttachmentsKeepsItsWholeText) {
    const std::string a = s.dir.file("a.bin"), b = s.dir.file("b.txt");
    {
        FILE* f = fopen(a.c_str(), "w");
        fputs("first attachment", f);
        fclose(f);
        f = fopen(b.c_str(), "w");
        fputs("second attachment", f);
        fclose(f);
    }
    std::string text;
    while (text.size() < 25000) text += "Line of the long letter " + std::to_string(text.size()) + "\n";
    // Three parts besides the headers: a text of at least 25000 characters and two small files.
    // The text is too long for an instant message and comes back as a third attachment,
    // message.txt.
    const std::string out = swaks("alice@localhost", {"--header", "Subject: Long one", "--body", text, "--attach",
                                                      a, "--attach", b});
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out.substr(0, 1500);
    const std::string got = messages("alice");
    EXPECT_TRUE(has(got, "This email message was too long to be converted to an instant message")) << got.substr(0, 3000);
    EXPECT_TRUE(has(got, "message.txt")) << got.substr(0, 3000);
    EXPECT_TRUE(has(got, "a.bin") && has(got, "b.txt")) << got.substr(0, 3000);
    const auto fields = message_fields(got, "Long one");
    // Field 26 is the last one read, so at least 27 are needed.
    ASSERT_GT(fields.size(), 26u) << got.substr(0, 3000);
    EXPECT_EQ(fields[26], "3"); // the two files and the whole text
}

TEST_F(SmtpServerTest, XPriorityGivesTheMessagesPriority) {
    // The header is read as a number with some freedom: "2 (High)" has text after it and
    // "X-Priority:  5" an extra space. 1 and 2 become 1, 3 and a missing header become 0, and 5
    // becomes -1. The subjects serve as keys to find each message again.
    const struct {
        const char *subject, *header, *priority;
    } rows[] = {{"urgent", "X-Priority: 1", "1"},
                {"high", "X-Priority: 2 (High)", "1"},
                {"normal", "X-Priority: 3", "0"},
                {"low", "X-Priority:  5", "-1"},
                {"plain", "X-Note: none", "0"}};
    for (const auto& r : rows) {
        const std::string out =
            swaks("alice@localhost", {"--header", std::string("Subject: ") + r.subject, "--header", r.header});
        EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
    }
    // Fetched once after all five mails; the subject picks out the line of each.
    const std::string got = messages("alice");
    constexpr size_t PRIORITY = 16;
    for (const auto& r : rows) {
        const auto fields = message_fields(got, r.subject);
        ASSERT_GT(fields.size(), PRIORITY) << r.subject << "\n" << got;
        EXPECT_EQ(fields[PRIORITY], r.priority) << r.subject;
    }
}

// With ten attachments taken, a long text is cut rather than attached.
TEST_F(SmtpServerTest, TenAttachmentsLeaveNoRoomForTheLongText) {
    std::vector<std::string> args = {"--header", "Subject: Crowded"};
    // Eleven files are sent, part0.txt to part10.txt, one more than are kept. The count at the end
    // must be 10 and part10.txt must be missing; with no place left, message.txt is missing too
    // and the text carries the note that it was cut.
    for (int i = 0; i < 11; i++) {
        const std::string path = s.dir.file("part" + std::to_string(i) + ".txt");
        ASSERT_TRUE(ktest::write_file(path, "attachment number " + std::to_string(i)));
        args.insert(args.end(), {"--attach", path});
    }
    std::string text;
    while (text.size() < 25000) text += "Line of the crowded letter " + std::to_string(text.size()) + "\n";
    args.insert(args.end(), {"--body", text});
    const std::string out = swaks("alice@localhost", args);
    ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out.substr(0, 1500);
    const std::string got = messages("alice");
    const auto fields = message_fields(got, "Crowded");
    constexpr size_t ATTACHMENTS = 26;
    ASSERT_GT(fields.size(), ATTACHMENTS) << got.substr(0, 3000);
    EXPECT_EQ(fields[ATTACHMENTS], "10");
    EXPECT_TRUE(has(got, "[Message was too long so it has been truncated]")) << got.substr(0, 3000);
    EXPECT_FALSE(has(got, "message.txt")) << got.substr(0, 3000);
    EXPECT_FALSE(has(got, "part10.txt")) << got.substr(0, 3000);
}

// A moderator's reply whose first line accepts the waiting article: only a
// moderator of the group with the right check code is obeyed, and nothing is posted.
TEST_F(SmtpServerTest, AModeratorAcceptsByMail) {
    constexpr int ADMIN = 1;
    make_group("Moderated+Club", "&ismoderated=on&usenet=mod.club");
    // Two members with different rights: admin is the one whose reply may be obeyed, and bob is an
    // ordinary member whose copy of the article shows whether it was accepted.
    while_stopped([] {
        member_local(1, 1, ADMIN, "admin", "admin@example.org", 1, 1, 0, 0, 1, 1, 1, 0, 1);
        member_local(1, 1, BOB, "bob", "bob@example.org", 1, 1, 0, 0, 1, 0, 0, 0, 0);
    });
    wait_listening();
    // The poster is told of success at once although the article still waits for a moderator; the
    // request mail with the check code is then in the queue.
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Please+accept&message=Waiting+text"),
                    "Article Successfully Posted"));
    std::smatch m;
    // Kept in a variable of its own because the match results point into this string and are read
    // after the search.
    const std::string q = file("work/email.que");
    ASSERT_TRUE(std::regex_search(q, m, std::regex("\naccept (1-1-\\d+)\n"))) << q;
    const std::string code = m[1];
    // substr(4) skips "1-1-" and leaves the digits; one more than the right number gives a code
    // that is well formed but wrong, for example 1-1-501 for 1-1-500.
    const std::string wrong = "1-1-" + std::to_string(std::stoll(code.substr(4)) + 1);
    const struct {
        const char* from;
        std::string line;
        bool accepted;
    } rows[] = {
        {"carol@example.org", "accept " + code, false}, // no moderator
        {"admin@example.org", "accept " + wrong, false},
        {"admin@example.org", "accept " + code, true},
    };
    // The right code from the moderator comes last. Had it come first, the article would already
    // be out and the two rows that must have no effect could prove nothing.
    for (const auto& r : rows) {
        const std::string out = swaks("mod.club@localhost", {"--header", "Subject: Re: Please accept", "--body",
                                                             r.line + "\n\n> quoted request"}, r.from);
        EXPECT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
        // All three mails are answered 250, so the reply can't show whether the line was obeyed.
        // Bob's stored copy does, and it is checked after each mail.
        EXPECT_EQ(user_store_has(BOB, "Waiting text"), r.accepted) << r.from << " " << r.line;
    }
    EXPECT_FALSE(has(articles(), "Re: Please accept"));
}

// Who may connect, how a recipient is written and whether users take mail.
TEST_F(SmtpServerTest, SettingsNarrowSendersAndAddresses) {
    make_group("Garden+Club", "&usenet=garden.club");
    // Both restarts build on this text, so the second replaces the sender list of the first
    // instead of adding a second one.
    const std::string base = settings;
    restart_with(base + "smtp_users_from 10.1.2.*\n");
    // wait_listening wants a 220, which this address does not get now. Any first line, the refusal
    // included, shows that the port is served again.
    ASSERT_TRUE(ktest::wait_until([&] { Relay r(smtp_port); return r.ok() && !r.line().empty(); },
                                  std::chrono::seconds(10)));
    {
        Relay r(smtp_port);
        EXPECT_EQ(r.line(), "520 Can't connect from your IP address (127.0.0.1)");
        EXPECT_EQ(r.line(), ""); // closed
    }
    restart_with(base + "smtp_users_from 10.1.2.*,127.0.0.1\nsmtp_user_base km_\nsmtp_accepts_instant_messages false\n");
    wait_listening();
    Relay r(smtp_port);
    ASSERT_EQ(r.line().rfind("220 ", 0), 0u);
    // This local type hides the one play() takes, so the table is run by the loop below it. The
    // prefix is compared with case, as KM_alice is refused. alice is accepted at RCPT and refused
    // after the mail's end; RSET then clears her so that the group can be the next recipient.
    struct step {
        const char *send, *reply;
    } steps[] = {
        {"HELO relay.example", "250 localhost. Hello relay.example"},
        {"MAIL FROM:<carol@example.org>", "250 Command mail OK"},
        {"RCPT TO:<alice@localhost>", "501 Invalid email address - should begin with km_"},
        {"RCPT TO:<KM_alice@localhost>", "501 Invalid email address - should begin with km_"},
        {"RCPT TO:<km_user_2@localhost>", "501 Invalid email address - send to km_username@localhost"},
        {"RCPT TO:<km_alice@localhost>", "250 Command rcpt OK"},
        {"DATA", "354 Command DATA Start mail input; end with <CRLF>.<CRLF>"},
        {"Subject: to alice", ""},
        {"", ""},
        {"not taken", ""},
        {".", "582 Recipient does not accept email messages (2)"},
        {"RSET", "250 Command RSET ok"},
        {"MAIL FROM:<carol@example.org>", "250 Command mail OK"},
        {"RCPT TO:<km_garden.club@localhost>", "250 Command rcpt OK"},
        {"DATA", "354 Command DATA Start mail input; end with <CRLF>.<CRLF>"},
        {"From: carol@example.org", ""},
        {"Subject: by the prefix", ""},
        {"", ""},
        {"posted", ""},
        {".", "250 Message delivered ok"},
    };
    for (const step& st : steps) {
        // Sends each row, an empty one as a blank line. That works because no reply here has a
        // second line to read; the table says HELO, as the reply to EHLO has two.
        r.send(st.send);
        if (st.reply[0]) {
            EXPECT_EQ(r.line(), st.reply) << st.send;
        }
    }
    EXPECT_TRUE(has(articles(), "by the prefix"));
    // The refused mail must leave nothing behind with alice, not just be answered with 582.
    EXPECT_FALSE(has(messages("alice"), "not taken"));
}

// Silent connections (no HELO or EHLO yet) cannot keep mail out: when every
// slot is taken the oldest silent one goes, one address holds at most three
// slots, and the first command is due within socket_head_expire.
TEST_F(SmtpServerTest, SilentConnectionsGiveWayToARelayThatGreets) {
    std::vector<std::unique_ptr<Relay>> greeted, silent;
    for (int i = 0; i < 10; i++) {
        greeted.push_back(std::make_unique<Relay>(smtp_port));
        ASSERT_EQ(greeted.back()->line().rfind("220 localhost ", 0), 0u) << i;
        ASSERT_EQ(greeted.back()->ask("EHLO relay"), "250-localhost. Hello relay") << i;
        // The reply to EHLO has two lines. The second is read here, or the NOOP check at the end
        // would get "250 HELP" as its answer.
        ASSERT_EQ(greeted.back()->line(), "250 HELP");
    }
    // Ten of the eleven slots are held by greeted connections. The first silent one takes the last
    // slot; the second finds none free and pushes the first out.
    for (int i = 0; i < 2; i++) {
        silent.push_back(std::make_unique<Relay>(smtp_port));
        ASSERT_EQ(silent.back()->line().rfind("220 localhost ", 0), 0u) << i;
    }
    // The second silent one took the first one's slot; the greeted ones stay.
    EXPECT_TRUE(silent[0]->closed());
    // With this HELO all eleven slots belong to connections that have greeted, so there is no
    // silent one to close and the next caller is refused.
    EXPECT_EQ(silent[1]->ask("HELO late"), "250 localhost. Hello late");
    Relay refused(smtp_port);
    EXPECT_EQ(refused.line(), "520 Rejecting connection - too many existing connections");
    for (auto& g : greeted) EXPECT_EQ(g->ask("NOOP"), "250 Command NOOP ok");
}

TEST_F(SmtpServerTest, OneAddressHoldsThreeSlots) {
    std::vector<std::unique_ptr<Relay>> open;
    for (int i = 0; i < 3; i++) {
        // The second argument is the local address to connect from. The loopback network has many,
        // so one machine can play several senders.
        open.push_back(std::make_unique<Relay>(smtp_port, "127.0.0.2"));
        ASSERT_TRUE(open.back()->ok());
        ASSERT_EQ(open.back()->line().rfind("220 localhost ", 0), 0u) << i;
    }
    // Just three of the eleven slots are in use, so this refusal comes from the limit for one
    // address although the text is the same as for a full server. A caller from another address
    // still gets in.
    Relay fourth(smtp_port, "127.0.0.2");
    EXPECT_EQ(fourth.line(), "520 Rejecting connection - too many existing connections");
    Relay other(smtp_port, "127.0.0.3");
    EXPECT_EQ(other.line().rfind("220 localhost ", 0), 0u);
    // A slot given back is the address's again.
    EXPECT_EQ(open.back()->ask("QUIT"), "221 Command QUIT closing channel");
    // The socket is closed after its QUIT, then the same address tries until it is greeted again.
    // No HELO was ever sent here, and QUIT is answered all the same.
    open.pop_back();
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            Relay again(smtp_port, "127.0.0.2");
            return again.line().rfind("220 localhost ", 0) == 0;
        },
        std::chrono::seconds(10)));
}

TEST_F(SmtpServerTest, FortySilentConnectionsFromTwentyAddressesLetMailIn) {
    std::vector<std::unique_ptr<Relay>> silent;
    for (int a = 2; a < 22; a++) {
        for (int k = 0; k < 2; k++) {
            silent.push_back(std::make_unique<Relay>(smtp_port, "127.0.0." + std::to_string(a)));
            ASSERT_TRUE(silent.back()->ok()) << a;
        }
    }
    // Each was taken, turned away or closed for a later one before the relay comes.
    for (auto& r : silent) r->line();
    // The clock starts when each connection of the crowd has had its first line or its end, so the
    // five seconds below cover the relay's own dialogue and not the building of the crowd.
    const auto start = std::chrono::steady_clock::now();
    // An address that is not among the twenty, so the limit for one address can't be what decides.
    Relay r(smtp_port, "127.0.0.30");
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.line().rfind("220 localhost ", 0), 0u);
    const step steps[] = {
        {"EHLO relay.example", "250-localhost. Hello relay.example"},
        {"", "250 HELP"},
        {"MAIL FROM:<carol@example.org>", "250 Command mail OK"},
        {"RCPT TO:<alice@localhost>", "250 Command rcpt OK"},
        {"DATA", "354 Command DATA Start mail input; end with <CRLF>.<CRLF>"},
        {"Subject: Through the crowd", ""},
        {"", ""},
        {"Made it.", ""},
        {".", "250 Message delivered ok"},
    };
    play(r, steps);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::string got = messages("alice");
    EXPECT_TRUE(has(got, "Through the crowd") && has(got, "Made it.")) << got;
}

TEST_F(SmtpServerTest, AConnectionWithoutHeloIsClosedAtTheDeadline) {
    restart_with(settings + "socket_head_expire 1\n");
    wait_listening();
    // Three connections that have not greeted yet, which is just what one address may hold. All
    // three must be open before the first HELO, and with a deadline of one second the steps that
    // follow have little time.
    Relay greeted(smtp_port), silent(smtp_port), helped(smtp_port);
    ASSERT_EQ(greeted.line().rfind("220 localhost ", 0), 0u);
    ASSERT_EQ(silent.line().rfind("220 localhost ", 0), 0u);
    ASSERT_EQ(helped.line().rfind("220 localhost ", 0), 0u);
    EXPECT_EQ(greeted.ask("HELO relay.example"), "250 localhost. Hello relay.example");
    EXPECT_EQ(helped.ask("HELP").rfind("214-Help for ", 0), 0u); // help is no greeting
    EXPECT_TRUE(silent.closed());
    EXPECT_TRUE(helped.closed());
    // Asked after the other two were found closed: the connection that greeted has outlived the
    // deadline that ended them.
    EXPECT_EQ(greeted.ask("NOOP"), "250 Command NOOP ok");
}

// Mail as today's mail programs send it, to a group and to a user, with no
// Date or one of 1990: stored decoded (bodies in base64 or quoted-printable,
// encoded-word subjects in ISO-8859-1, ISO-8859-15 and UTF-8, all kept in
// ISO-8859-1), the group's article dated on arrival and never too old, as
// news readers and the client fetch it.
TEST_F(SmtpServerTest, MailIsStoredDecodedWhateverItsDate) {
    const int nntp_port = ktest::free_port();
    restart_with(settings + "nntp_listen true\nnntp_port " + std::to_string(nntp_port) + "\n");
    wait_listening();
    // Made after the restart that opens the news port; isnntp=on is what lets the articles be
    // fetched there further down.
    make_group("Garden+Club", "&usenet=garden.club&isnntp=on");
    using ktest::base64;
    // Writes text as the inside of a Q encoded word: letters and digits as they are, a space as
    // "_", other bytes in hex, so "Caf\xe9 au" becomes "Caf=E9_au". The loop variable is unsigned
    // because isalnum is not defined for negative values, and a negative one would also print more
    // than two hex digits.
    auto q = [](const std::string& in) {
        std::string out;
        for (unsigned char ch : in) {
            char hex[4];
            snprintf(hex, sizeof hex, "=%02X", ch);
            out += isalnum(ch) ? std::string(1, static_cast<char>(ch)) : ch == ' ' ? "_" : hex;
        }
        return out;
    };
    // Latin-1 text as the store keeps it: UTF-8.
    auto utf8 = [](const std::string& in) {
        // Bytes from 0x80 up become two: 0xFC gives 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC. One
        // step is enough because a Latin-1 code is the same number in Unicode.
        std::string out;
        for (unsigned char ch : in) {
            if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else {
                out += static_cast<char>(0xC0 | ch >> 6);
                out += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        return out;
    };
    // Each kind: how the text is sent (n is the mail's number) and the text stored.
    struct kind {
        const char* name;
        // Returns the last headers, the blank line and the body in one piece, so the caller must
        // put its own headers in front of it. The expected texts are given back through the two
        // pointers.
        std::function<std::string(int, std::string*, std::string*)> mail; // headers; *stored_subject, *stored_body
    };
    const kind kinds[] = {
        {"base64 body", [&](int n, std::string* subject, std::string* body) {
             *subject = "Base64 " + std::to_string(n);
             // The literal is split before the "e" because a hex escape takes all hex digits that
             // follow; joined, \xdf and e would be read as a single number.
             const std::string sent = "Gr\xfc\xdf" "e aus Wien " + std::to_string(n);
             *body = utf8(sent);
             return "Subject: " + *subject + "\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" + base64(sent) + "\r\n";
         }},
        {"quoted-printable body", [&](int n, std::string* subject, std::string* body) {
             *subject = "Quoted " + std::to_string(n);
             *body = utf8("caf\xe9 cr\xe8me br\xfbl\xe9" "e " + std::to_string(n));
             // The "=" at the line end is a soft break: it vanishes with the CRLF in decoding, and
             // the two lines join as one.
             return "Subject: " + *subject + "\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                    "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9 cr=E8me=\r\n br=FBl=E9e " +
                    std::to_string(n) + "\r\n";
         }},
        {"ISO-8859-1 Q subject", [&](int n, std::string* subject, std::string* body) {
             const std::string sent = "Caf\xe9 au lait " + std::to_string(n);
             *subject = utf8(sent);
             *body = "plain text " + std::to_string(n);
             return "Subject: =?ISO-8859-1?Q?" + q(sent) + "?=\r\n\r\n" + *body + "\r\n";
         }},
        {"ISO-8859-15 B subject", [&](int n, std::string* subject, std::string* body) {
             // The accented letters used here have the same codes in ISO-8859-15 and ISO-8859-1,
             // so utf8() gives the right expected text for both.
             const std::string sent = "F\xeate \xe0 Paris " + std::to_string(n);
             *subject = utf8(sent);
             *body = "plain text " + std::to_string(n);
             return "Subject: =?ISO-8859-15?B?" + base64(sent) + "?=\r\n\r\n" + *body + "\r\n";
         }},
        {"UTF-8 Q subject", [&](int n, std::string* subject, std::string* body) {
             *subject = "Gr\xc3\xbc\xc3\x9f" "e " + std::to_string(n);
             *body = "plain text " + std::to_string(n);
             return "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_" + std::to_string(n) + "?=\r\n\r\n" + *body + "\r\n";
         }},
        {"UTF-8 B subject", [&](int n, std::string* subject, std::string* body) {
             *subject = "Sm\xc3\xb6rg\xc3\xa5sbord for \xe2\x82\xac" "5 " + std::to_string(n);
             *body = "plain text " + std::to_string(n);
             // The euro sign has no place in ISO-8859-1, so this subject also covers a character
             // outside that set.
             return "Subject: =?UTF-8?B?" + base64("Sm\xc3\xb6rg\xc3\xa5sbord for \xe2\x82\xac" "5 " + std::to_string(n)) +
                    "?=\r\n\r\n" + *body + "\r\n";
         }},
    };
    const char* const dates[] = {"", "Date: Fri, 1 Jun 1990 12:00:00 +0000\r\n"};
    const int64_t started = time(nullptr);
    // Numbers the 24 mails: six kinds, two recipients, two dates. The number goes into the
    // Message-ID, the subject and the body, so no mail is refused as a duplicate and each can be
    // found again by its own text.
    int n = 0;
    for (const kind& k : kinds)
        for (const char* to : {"garden.club@localhost", "alice@localhost"})
            for (const char* date : dates) {
                SCOPED_TRACE(std::string(k.name) + " to " + to + (date[0] ? " dated 1990" : " without a date"));
                std::string subject, body;
                const std::string headers = k.mail(++n, &subject, &body);
                const std::string mid = "<decode" + std::to_string(n) + "@example.org>";
                const std::string mail = "From: Carol <carol@example.org>\r\nTo: " + std::string(to) + "\r\nMessage-ID: " +
                                         mid + "\r\n" + date + headers;
                const std::string out = swaks(to, {}, "carol@example.org", mail);
                ASSERT_TRUE(has(out, "<-  250 Message delivered ok")) << out;
                // Tells the two recipients apart by first letter: garden.club is read back through
                // the news port, alice's message through the client.
                if (to[0] == 'g') {
                    LineClient news(nntp_port);
                    ASSERT_EQ(news.line().rfind("200 ", 0), 0u);
                    ASSERT_EQ(news.ask("AUTHINFO USER alice").rfind("381", 0), 0u);
                    ASSERT_EQ(news.ask("AUTHINFO PASS alicepw").rfind("281", 0), 0u);
                    ASSERT_EQ(news.ask("GROUP garden.club").rfind("211 ", 0), 0u);
                    const std::string found = news.ask("ARTICLE " + mid);
                    ASSERT_EQ(found.rfind("220 ", 0), 0u) << found;
                    // Starts with a line end so that the patterns below, which begin with \n to
                    // match at a line start, also find the first header.
                    std::string article = "\n";
                    // Normally ends at the line with a single dot. A closed connection yields
                    // empty lines, so three in a row end the loop too, instead of it running for
                    // ever; the one blank line after the headers is counted and then reset.
                    for (int blanks = 0; blanks < 3;) {
                        const std::string l = news.line();
                        if (l == ".") break;
                        blanks = l.empty() ? blanks + 1 : 0;
                        article += l + "\n";
                    }
                    // Header text out of ASCII goes to readers in encoded words.
                    std::smatch sm;
                    ASSERT_TRUE(std::regex_search(article, sm, std::regex("\nSubject: ([^\n]*)\n"))) << article;
                    // Compared after decoding, since the encoded form the server chooses for the
                    // header is not fixed here.
                    EXPECT_EQ(mail_header_decode(sm[1].str().c_str(), 0), subject) << article;
                    EXPECT_TRUE(has(article, "\n" + body + "\n")) << article;
                    EXPECT_FALSE(has(article, base64(body))) << article;
                    // Dated on arrival.
                    std::smatch m;
                    // Captures the year with the space before it, which is why the comparison is
                    // with " 1990". Even the mails dated 1990 must show another year.
                    ASSERT_TRUE(std::regex_search(article, m, std::regex("\nDate: [^\n]*( \\d{4}) "))) << article;
                    EXPECT_NE(m[1].str(), " 1990") << article;
                } else {
                    const std::string got = messages("alice");
                    const auto fields = message_fields(got, subject);
                    ASSERT_GT(fields.size(), 10u) << subject << "\n" << got.substr(got.size() > 4000 ? got.size() - 4000 : 0);
                    // The list grows with each mail, so the search starts at this subject and
                    // takes the first data line after it; 6 is the length of "\ndata ". The size
                    // check above has already shown that the subject is there.
                    const std::string data = got.substr(got.find("\ndata ", got.find(":" + subject + ":")) + 6);
                    EXPECT_TRUE(has(data.substr(0, data.find('\n')), body)) << data.substr(0, 300);
                    // The mail's own Date stands for the message, else its arrival.
                    const int64_t sent = std::stoll(fields[10]);
                    // 644241600 is 1 June 1990 12:00:00 UTC in seconds since 1970, the date in the
                    // header. Without a Date header the time must not be before the start of the
                    // loop, with five seconds of slack.
                    if (date[0]) EXPECT_EQ(sent, 644241600) << fields[8];
                    else EXPECT_GE(sent, started - 5) << fields[8];
                }
            }
}

} // namespace
