// The send command through a real kestrumsvr: refusals, delivery into the
// receiver's store with the sender's copy, long texts, uploads, drafts and
// the command-file sender.
#include "testsupport.h"
#include "umsg.h"
#include "user_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One stored message as its bucket holds it: the record with its slot applied.
struct stored {
    // A received message never shows as 0 in these tests' lookups; 0 is what last_of gives for an
    // empty store.
    int mid = 0;
    // The tests expect 0 for a received message, 1 for a sent copy and 3 for a draft, so the -1 of
    // an empty value cannot pass for any of them.
    int folder = -1;
    // live is the result of applying the slot. A draft that was replaced or sent may still have
    // its record in the bucket, with live false.
    bool live = false, trash = false, replied = false;
    std::string text, from, subject;
    int attachments = 0;
};

// One server runs for the whole suite and the users' stores fill up from test to test. Tests
// therefore compare with counts taken just before a send, or look at the last record just after
// it, and do not expect fixed totals or message ids.
class SendServer : public ::testing::Test {
protected:
    static ktest::ServerRun* s;
    static std::string url;

    static void SetUpTestSuite() {
        s = new ktest::ServerRun;
        // The users get their ids in this order, and the tests rely on it: alice is 2 and bob is
        // 3. A password is the user's name with "pw" added, which send() builds again for each
        // request.
        ASSERT_TRUE(start_with_users(*s, {"admin", "alice", "bob"}, "pw"));
        url = s->url("/kestrum");
    }
    static void TearDownTestSuite() {
        // The server is stopped before its output is read, so that reports printed while it exits
        // are included. A sanitizer report from any test fails the suite here.
        s->stop();
        EXPECT_FALSE(has(s->proc.out(), "Sanitizer")) << s->proc.out();
        delete s;
        s = nullptr;
    }

    static ktest::RunResult curl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(url);
        return ktest::run_program(argv);
    }
    // A send of user (alice) from the desktop client, with more -d or -F arguments.
    static std::string send(const std::vector<std::string>& more, bool client = true,
                            const std::string& user = "alice") {
        std::vector<std::string> args;
        // curl does not accept -d and -F in one request, so the first option given decides how the
        // login and command fields are sent. A caller has to keep to one kind throughout.
        bool multipart = !more.empty() && more[0] == "-F";
        const std::string login = "auth_user=" + user + "&auth_pass=" + user + "pw";
        const std::string base = std::string(client ? "v1=2.5a&" : "") + login + "&cmd=u_send_message";
        if (multipart) {
            // A browser's request has no version field; x=1 takes its place so that the list has
            // the same shape for both.
            for (const std::string& kv : {std::string(client ? "v1=2.5a" : "x=1"), "auth_user=" + user,
                                          "auth_pass=" + user + "pw", std::string("cmd=u_send_message")}) {
                args.push_back("-F");
                args.push_back(kv);
            }
        } else {
            // curl joins several -d and --data-urlencode values with &, so the caller's fields
            // simply follow this base.
            args = {"-d", base};
        }
        args.insert(args.end(), more.begin(), more.end());
        return curl(args).out;
    }

    static std::string user_dir(int uid) { return s->dir.file("users/u0/" + std::to_string(uid)); }
    static std::string att_file(int uid, int mid, int i) {
        // The first attachment has no number and the second has 2: for message 12, index 0 is
        // att12.dat and index 1 is att12-2.dat.
        return user_dir(uid) + "/m0/att0/att" + std::to_string(mid) + (i ? "-" + std::to_string(i + 1) : "") +
               ".dat";
    }
    // A field of the user's msg.sum ("# name value"); -1 when missing.
    static int sum_field(int uid, const std::string& name) {
        std::istringstream in(ktest::read_file(user_dir(uid) + "/msg.sum"));
        // The value starts after the name and three more characters: the # and two blanks. For
        // last_mid that is position 11. The blank in the prefix keeps a name from matching a
        // longer one that begins the same way.
        for (std::string l; std::getline(in, l);)
            if (l.rfind("# " + name + " ", 0) == 0) return std::stoi(l.substr(name.size() + 3));
        return -1;
    }
    // The summary is written behind, within about a second: whether the
    // field comes to hold what the test expects.
    static bool sum_field_becomes(int uid, const std::string& name, const std::function<bool(int)>& want) {
        // Returns as soon as the condition holds, or false after five seconds, so a passing test
        // does not wait longer than it needs to.
        return ktest::wait_until([&] { return want(sum_field(uid, name)); }, std::chrono::seconds(5));
    }
    // The field once the summary has caught up with the last message stored.
    static int settled_sum_field(int uid, const std::string& name) {
        int last = 0;
        // The bucket already has the message when the send is answered, so its highest id is the
        // value the summary has to reach.
        for (const stored& m : store_of(uid)) last = m.mid > last ? m.mid : last;
        // The result is not checked: if the summary does not catch up in time, the field is
        // returned as it stands and the caller's own check fails.
        sum_field_becomes(uid, "last_mid", [&](int v) { return v == last; });
        return sum_field(uid, name);
    }
    // Every record of the user's first bucket.
    static std::vector<stored> store_of(int uid) {
        std::vector<stored> out;
        std::string f = ktest::read_file(user_dir(uid) + "/m0/m0.dat");
        // A user without a bucket file has no messages. The early return is also needed because
        // substr throws when its start lies past the end.
        if (f.size() < static_cast<size_t>(UMSG_RECORDS_AT)) return out;
        std::istringstream in(f.substr(UMSG_RECORDS_AT));
        for (std::string l; std::getline(in, l);) {
            umsg* m = umsg_decode(l.c_str());
            // Lines that do not decode as a record are passed over.
            if (!m) continue;
            stored e;
            e.mid = m->mid;
            // The slots form a table after the file's head, and the id modulo the bucket's size
            // picks the entry. The slot has the current state of the message, so it must be
            // applied before the folder and the flags are read below.
            e.live = umsg_fix_head(m, f.data() + UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * (m->mid % UMSG_PER_BUCKET));
            e.folder = m->folder_id;
            e.trash = m->is_trash;
            e.replied = m->is_replied;
            e.text = m->message;
            e.from = m->from_display;
            e.subject = m->subject;
            e.attachments = m->num_attachments;
            // The texts were copied into strings above, so the decoded record can be freed before
            // e is stored.
            umsg_free(m);
            out.push_back(e);
        }
        return out;
    }
    // Takes the last record in the file, which is the newest message because new ones are added at
    // the end. An empty store gives an empty value rather than an error.
    static stored last_of(int uid) {
        auto all = store_of(uid);
        return all.empty() ? stored{} : all.back();
    }
    // Writing the same name again replaces the content, which the test of the longest text uses.
    static std::string temp_file(const std::string& name, const std::string& data) {
        std::string path = s->dir.file(name);
        EXPECT_TRUE(ktest::write_file(path, data));
        return path;
    }
};

ktest::ServerRun* SendServer::s = nullptr;
std::string SendServer::url;

TEST_F(SendServer, RefusalsNameTheirReasonAndStoreNothing) {
    // One byte more than the 20,000 allowed, to meet the limit exactly where it starts.
    const std::string big(20001, 'x');
    std::string eleven = "message=hi";
    for (int i = 1; i <= 11; i++) { // max_msg_to is 10 by default
        // The form grows by pairs, from hid1=1&uid1=101 up to hid11=1&uid11=111, one recipient
        // more than allowed. None of these users exists, yet the answer is about their number, so
        // the count is checked first.
        const std::string n = std::to_string(i);
        eleven += "&hid" + n + "=1&uid" + n + "=" + std::to_string(100 + i);
    }
    struct {
        std::string form;
        const char* answer;
    } rows[] = {
        {"extra_display=bob", "You must say something in the message"},
        {"extra_display=bob&message=" + big,
         "Your message (20,001 bytes) is too long (maximum allowed is 20,000 bytes)"},
        {"message=hi", "No recipients specified"},
        {eleven, "Too many recipients (maximum allowed is 10)"},
        {"hid=1&uid=5&to_display=team&is_user_group=1&message=hi", "You aren't allowed to send to the user group team"},
        {"extra_display=bob&message=hi&broadcast_type=1&save_draft=1", "Can't save drafts of broadcast messages"},
        {"extra_display=bob&message=hi&broadcast_type=1&reminder_type=1&remind_in=5",
         "Can't send broadcast messages as reminders"},
        {"hid=1&uid=-2&message=hi&broadcast_type=1", "You aren't allowed to broadcast messages"},
    };
    // Both stores are counted, because a refused send must leave neither a message for bob nor a
    // sent copy for alice.
    const size_t before = store_of(3).size(), sent_before = store_of(2).size();
    for (const auto& row : rows) {
        std::string out = send({"-d", row.form});
        EXPECT_TRUE(has(out, "result failure")) << row.form.substr(0, 80) << "\n" << out;
        EXPECT_TRUE(has(out, row.answer)) << row.form.substr(0, 80) << "\n" << out;
    }
    EXPECT_EQ(store_of(3).size(), before);
    EXPECT_EQ(store_of(2).size(), sent_before);
    // A browser gets the refusal page that offers to send the text again.
    std::string page = send({"-d", "extra_display=bob&message=hi+%3Cb%3E&broadcast_type=1&save_draft=1"}, false);
    EXPECT_TRUE(has(page, "Can't save drafts of broadcast messages")) << page;
    // The text returns in a form field so that it can be sent again. It was posted as hi <b> and
    // has to be encoded here, or it would become markup in the page.
    EXPECT_TRUE(has(page, "name=\"resend_message\" value=\"hi &lt;b&gt;\"")) << page;
    EXPECT_TRUE(has(page, "name=\"extra_display\" value=\"bob\"")) << page;
}

TEST_F(SendServer, MessageReachesTheReceiverAndTheSenderKeepsACopy) {
    std::string out = send({"-d", "extra_display=bob&message=hello+bob&subject=greeting"});
    ASSERT_TRUE(has(out, "result success")) << out;
    // bob has no client connected, so the message goes into his store and the answer says that he
    // is offline.
    EXPECT_TRUE(has(out, "message Sent to offline user")) << out;
    stored got = last_of(3);
    EXPECT_EQ(got.text, "hello bob");
    EXPECT_EQ(got.folder, 0);
    EXPECT_EQ(got.subject, "greeting");
    // The send is answered before the summary file is written, so reading the field once could
    // still show the old value.
    EXPECT_TRUE(sum_field_becomes(3, "last_mid", [&](int v) { return v == got.mid; }));
    stored copy = last_of(2);
    EXPECT_EQ(copy.folder, 1);
    EXPECT_EQ(copy.text, "hello bob");
    // In the sent copy the from field has the outcome of the delivery in place of a sender's name.
    EXPECT_EQ(copy.from, "Sent to offline user");
    // A browser's answer links to the sent copy.
    std::string page = send({"-d", "extra_display=bob&message=again"}, false);
    EXPECT_TRUE(has(page, "Sent to offline user")) << page;
    EXPECT_TRUE(has(page, "<a href=\"/kestrum?tok=")) << page;
    // The link has to name alice's own copy; the id of bob's message belongs to a different store.
    EXPECT_TRUE(has(page, "&cmd=show_msg&mid=" + std::to_string(last_of(2).mid) + "\">View Sent Message</a>")) << page;
}

// A send of the desktop client by its session token answers in the same
// bytes whether or not the session's page values are built: a page asked for
// by name gets them, and naming ok.htm, the page a send shows, asks for them.
TEST_F(SendServer, TokenSendAnswersAlikeWithOrWithoutThePageValues) {
    const std::string login = curl({"-d", "v1=2.5a&r_login=1&user=alice&pass=alicepw"}).out;
    const std::string tok = login_token_of(login);
    // With an empty token both requests below would be refused alike, and comparing them would
    // prove nothing.
    ASSERT_FALSE(tok.empty()) << login;
    struct {
        const char* form;
        const char* answer;
    } rows[] = {
        {"extra_display=bob&message=hello+%C3%A9t%C3%A9", "message Sent to offline user"},
        {"hid=7&uid=5&display=far&extra_display=bob&message=to+both", "Message was only sent to 1 recipient(s)"},
        {"extra_display=bob&message=", "You must say something in the message"},
        {"message=hi", "No recipients specified"},
        {"extra_display=nosuchuser&message=hi", "result failure"},
        {"hid=1&uid=-2&message=hi&broadcast_type=1", "You aren't allowed to broadcast messages"},
    };
    for (const auto& row : rows) {
        const std::string form = "v1=2.5a&tok=" + tok + "&cmd=u_send_message&" + row.form;
        const size_t before = store_of(3).size();
        const std::string lean = curl({"-d", form}).out;
        const size_t between = store_of(3).size();
        // The two requests differ in tpl_page alone, so any difference between the answers comes
        // from the page values.
        const std::string full = curl({"-d", form + "&tpl_page=ok.htm"}).out;
        EXPECT_TRUE(has(lean, row.answer)) << row.form << "\n" << lean;
        EXPECT_EQ(lean, full) << row.form;
        // Both were the same command: a stored send stored twice, a refused one never.
        EXPECT_EQ(store_of(3).size() - between, between - before) << row.form;
    }
}

TEST_F(SendServer, PartialSendNamesTheRecipientsNotReached) {
    // A user of another server cannot be reached yet; bob still gets the message.
    const std::string form = "hid=7&uid=5&display=far&extra_display=bob&message=to+both";
    for (bool client : {true, false}) {
        SCOPED_TRACE(client ? "client" : "browser");
        const size_t before = store_of(3).size();
        std::string out = send({"-d", form}, client);
        // Reply lines escape the colon and the line feed of the text.
        EXPECT_TRUE(has(out, "Message was only sent to 1 recipient(s). Message was not delivered to")) << out;
        EXPECT_TRUE(has(out, "far (")) << out;
        // A partial delivery still counts as a success for the client; the recipients not reached
        // are named in the message alone.
        if (client) {
            EXPECT_TRUE(has(out, "result success")) << out;
        }
        // Exactly one more: bob must neither miss the message because of the other recipient nor
        // get it twice.
        EXPECT_EQ(store_of(3).size(), before + 1);
        EXPECT_EQ(last_of(2).folder, 1); // the sender's copy is kept
    }
}

TEST_F(SendServer, AnswerMarksTheOriginalRepliedAndABrowserMayTrashIt) {
    // Looks the message up by id, since alice's answer adds a sent copy and the original is no
    // longer her last record. An unknown id gives an empty value, whose replied flag is false.
    auto find = [](int mid) {
        for (const stored& e : store_of(2))
            if (e.mid == mid) return e;
        return stored{};
    };
    struct {
        bool client;
        bool trashed;
    } rows[] = {{true, false}, {false, true}}; // the desktop client never trashes the original
    for (const auto& row : rows) {
        SCOPED_TRACE(row.client ? "client" : "browser");
        // Each row gets a new question from bob, because the first row has already marked its own
        // as replied.
        ASSERT_TRUE(has(send({"-d", "extra_display=alice&message=question"}, true, "bob"), "result success"));
        const int orig = last_of(2).mid;
        const std::string id = std::to_string(orig);
        // Both rows ask for the original to be deleted, so the different outcome comes only from
        // the kind of client.
        std::string out = send({"-d", "extra_display=bob&message=answer&original_mid=" + id + "&delete_original=" + id},
                               row.client);
        ASSERT_TRUE(has(out, "Sent to")) << out;
        stored e = find(orig);
        EXPECT_TRUE(e.replied);
        EXPECT_EQ(e.trash, row.trashed);
    }
}

TEST_F(SendServer, LongestTextIsStoredWhole) {
    std::string text;
    const char pattern[] = "|:\n";
    // These three characters have a meaning in the stored line format or in reply lines. Escaping
    // makes the stored text longer than the 20,000 characters typed, and the record must still
    // come back whole from a single line of the bucket.
    for (int i = 0; i < 20000; i++) text += pattern[i % 3];
    std::string path = temp_file("long.txt", text);
    // With name@file curl reads the value from the file and encodes it, line feeds included, so
    // the long text does not have to stand on the command line.
    std::string out = send({"--data-urlencode", "extra_display=bob", "--data-urlencode", "message@" + path});
    ASSERT_TRUE(has(out, "Sent to offline user")) << out;
    EXPECT_EQ(last_of(3).text, text);
    // Waits for the first message to reach the summary; otherwise its late write could look like a
    // trace of the refused one.
    const int last = settled_sum_field(3, "last_mid");
    path = temp_file("long.txt", text + "|");
    out = send({"--data-urlencode", "extra_display=bob", "--data-urlencode", "message@" + path});
    EXPECT_TRUE(has(out, "Your message (20,001 bytes) is too long (maximum allowed is 20,000 bytes)")) << out;
    EXPECT_EQ(sum_field(3, "last_mid"), last);
}

TEST_F(SendServer, UploadsBecomeAttachmentFilesOfTheMessage) {
    std::string a = temp_file("a.txt", std::string(1000, 'a')), b = temp_file("b.bin", std::string(3000, 'b'));
    std::string small = temp_file("two.txt", "xy");
    // Taken once the summary is up to date, so that the growth checked below comes from this
    // message.
    const int quota = settled_sum_field(3, "quota_used");
    std::string out = send({"-F", "extra_display=bob", "-F", "message=files", "-F", "attach=@" + a, "-F",
                            "attach2=@" + b});
    ASSERT_TRUE(has(out, "Sent to offline user")) << out;
    stored got = last_of(3);
    EXPECT_EQ(got.attachments, 2);
    EXPECT_EQ(ktest::read_file(att_file(3, got.mid, 0)), std::string(1000, 'a'));
    EXPECT_EQ(ktest::read_file(att_file(3, got.mid, 1)), std::string(3000, 'b'));
    // The two files have 1000 + 3000 = 4000 bytes. The check is a lower bound, so it allows for
    // anything else that counts.
    EXPECT_TRUE(sum_field_becomes(3, "quota_used", [&](int v) { return v >= quota + 4000; }));
    // The sender keeps the names; by default not the contents.
    stored copy = last_of(2);
    EXPECT_EQ(copy.attachments, 2);
    // The count of 2 stays in the copy, but the file behind each name has only a notice.
    EXPECT_TRUE(has(ktest::read_file(att_file(2, copy.mid, 0)), "sent attachments are not saved"));
    // bob forwards both files to alice with a new upload first.
    std::string c = temp_file("c.txt", "ccc");
    out = send({"-F", "extra_display=alice", "-F", "message=fwd", "-F", "attach=@" + c, "-F",
                "attachf=" + std::to_string(got.mid)},
               true, "bob");
    ASSERT_TRUE(has(out, "result success")) << out;
    stored fwd = last_of(2);
    EXPECT_EQ(fwd.text, "fwd");
    // The new upload comes first and the forwarded files follow in their old order: index 0 is
    // ccc, 1 is a.txt and 2 is b.bin. This is an ASSERT because the file checks below rely on the
    // count.
    ASSERT_EQ(fwd.attachments, 3);
    EXPECT_EQ(ktest::read_file(att_file(2, fwd.mid, 0)), "ccc");
    EXPECT_EQ(ktest::read_file(att_file(2, fwd.mid, 2)), std::string(3000, 'b'));
    // bob has no message 999, so the send is refused and does not go out without its attachment.
    out = send({"-d", "extra_display=alice&message=x&attachf=999"}, true, "bob");
    EXPECT_TRUE(has(out, "Original message attachment has been deleted")) << out;
    // An upload of two bytes is no attachment: alone it leaves the message empty.
    out = send({"-F", "extra_display=bob", "-F", "attach=@" + small});
    EXPECT_TRUE(has(out, "You must say something in the message")) << out;
}

TEST_F(SendServer, FailedSecondAttachmentLeavesNoFileAndNoQuota) {
    std::string a = temp_file("a.txt", std::string(500, 'a')), b = temp_file("b.txt", std::string(700, 'b'));
    // bob's store and summary exist whichever tests ran before.
    ASSERT_TRUE(has(send({"-d", "extra_display=bob&message=first"}), "result success"));
    // The id the next message to bob will get. This holds because the tests run one after another
    // and nobody else writes to him.
    const int next = settled_sum_field(3, "last_mid") + 1;
    // A folder where the second file must go makes its write fail.
    std::filesystem::create_directories(att_file(3, next, 1));
    const int quota = settled_sum_field(3, "quota_used");
    const size_t bob = store_of(3).size(), alice = store_of(2).size();
    std::string out = send({"-F", "extra_display=bob", "-F", "message=files", "-F", "attach=@" + a, "-F",
                            "attach2=@" + b});
    EXPECT_TRUE(has(out, "result failure")) << out;
    EXPECT_TRUE(has(out, "Failed to save attachment file")) << out;
    // The first file does not stand in the way of anything, so only the failure of the second can
    // be the reason that it is not there.
    EXPECT_FALSE(ktest::file_exists(att_file(3, next, 0)));
    // Polled, because the summary may show a passing value before the refused message's bytes are
    // taken off again.
    EXPECT_TRUE(sum_field_becomes(3, "quota_used", [&](int v) { return v == quota; })) << sum_field(3, "quota_used");
    EXPECT_EQ(store_of(3).size(), bob);
    EXPECT_EQ(store_of(2).size(), alice); // no sent copy of a message that was not sent
    // A later message to bob may get this id and would then fail on its second attachment.
    std::filesystem::remove(att_file(3, next, 1));
}

TEST_F(SendServer, DraftsAreSavedReplacedAndDroppedWhenSent) {
    std::string out = send({"-d", "extra_display=bob&message=first+draft&save_draft=1"});
    ASSERT_TRUE(has(out, "result success")) << out;
    stored d1 = last_of(2);
    EXPECT_EQ(d1.folder, 3);
    EXPECT_EQ(d1.text, "first draft");
    std::string bare = out;
    // The lines end in CR LF; without this each would keep its CR and not compare equal to the
    // expected text.
    bare.erase(std::remove(bare.begin(), bare.end(), '\r'), bare.end());
    auto lines = servercli::lines_of(bare);
    // For a saved draft the message line has the draft's id and no sentence. The client needs it
    // to name the draft as draft_mid when it saves again or sends.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "message " + std::to_string(d1.mid)), lines.end())
        << out;
    const size_t bob_before = store_of(3).size();
    out = send({"-d", "extra_display=bob&message=second+draft&save_draft=1&draft_mid=" + std::to_string(d1.mid)});
    stored d2 = last_of(2);
    EXPECT_EQ(d2.text, "second draft");
    EXPECT_EQ(store_of(3).size(), bob_before); // a draft reaches nobody
    // Also false when the record is gone altogether, so the checks below hold whether a dropped
    // draft is removed or only marked in its slot.
    auto live = [](int uid, int mid) {
        for (const stored& e : store_of(uid))
            if (e.mid == mid) return e.live;
        return false;
    };
    // Saving with draft_mid stores a new record with its own id and drops the old one, so a client
    // has to go on with the new id.
    EXPECT_FALSE(live(2, d1.mid));
    EXPECT_TRUE(live(2, d2.mid));
    // A refused send keeps the draft; a delivered one removes it.
    send({"-d", "message=no+one&draft_mid=" + std::to_string(d2.mid)});
    EXPECT_TRUE(live(2, d2.mid));
    out = send({"-d", "extra_display=bob&message=sent+now&draft_mid=" + std::to_string(d2.mid)});
    ASSERT_TRUE(has(out, "Sent to offline user")) << out;
    EXPECT_FALSE(live(2, d2.mid));
}

TEST_F(SendServer, CommandFileSendsTheUserAMessageFromHimself) {
    // The first argument is the receiver's id and the rest is the text.
    auto r = servercli::kestrum(*s, {"-cmd", "send_message(3,ping from admin)"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "+OK")) << r.out;
    stored got = last_of(3);
    // The server adds " at " and more after the text, so only the beginning is compared.
    EXPECT_EQ(got.text.rfind("ping from admin at ", 0), 0u) << got.text;
    r = servercli::kestrum(*s, {"-cmd", "send_message(99,nobody)"});
    EXPECT_TRUE(has(r.out, "-ERROR No such user (99)")) << r.out;
}

} // namespace
