// Replying to and forwarding a message, the compose page they open, and
// downloading and deleting attachments, through a real kestrumsvr.
#include "dir.h"
#include "lib_file.h"
#include "server_store.h"
#include "testsupport.h"
#include "umsg.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The recipient lists of a stored message (hosts, users, kinds, names).
struct to_lists {
    // The four lists run in parallel, one comma-separated entry per recipient. The default names
    // one recipient: host 1, user 2, not a group, shown as alice. "1,1", "2,1", "0,0",
    // "alice,admin" names two users of host 1.
    const char *hids = "1", *uids = "2", *groups = "0", *displays = "alice";
};

// Users are numbered in the order SetUp lists them: admin is 1, alice 2 and bob 3. The numbers
// written into the forms and expected in the pages depend on that order. Passwords are the name
// followed by "pw".
class MsgReply : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw")); }
    void TearDown() override { s.stop(); }

    // A message of bob to alice with this subject; attachment: an "x.html"
    // file holding a script. Its number in alice's store.
    int bob_to_alice(const char* subject, const char* text, bool attachment = false, int folder_id = 0,
                     to_lists to = {}) {
        // The ASSERTs below return from the lambda they stand in, not from this function, so a
        // failed store marks the test as failed but still hands a number back to the caller.
        int mid = 0;
        serverstore::in_store(s, [&] {
            ASSERT_TRUE(serverstore::store_message(2, 3, "bob", to.displays, text, [&](umsg& m) {
                // The casts only fit string constants to the char* fields of umsg. The callback
                // fills the record before it is stored, so whatever differs between messages has
                // to be set here.
                m.subject = const_cast<char*>(subject);
                m.folder_id = folder_id;
                m.real_to_hid = const_cast<char*>(to.hids);
                m.real_to_uid = const_cast<char*>(to.uids);
                m.real_to_group = const_cast<char*>(to.groups);
                if (attachment) {
                    m.num_attachments = 1;
                    m.att_name[0] = const_cast<char*>("x.html");
                    m.att_type[0] = const_cast<char*>("text/html");
                    // 27 is the 26 characters of the script line, newline included, plus the
                    // closing NUL. The write further down passes the same count, so a new text
                    // means changing both.
                    m.att_size[0] = 27;
                }
                mid = m.mid;
            }));
            if (attachment) {
                char path[5000];
                // The record only names the attachment; its bytes live in a file of their own,
                // found by user 2, the message number and attachment index 0. The number must
                // therefore be known before the file can be written.
                file_user_attachment_name_with_bf(2, mid, 0, path);
                lib_mkdir(path);
                ASSERT_EQ(lib_file_write(path, "<script>alert(1)</script>\n", 27), 1);
            }
        });
        return mid;
    }
    // Each request carries the name and password itself, so no login has to come first and
    // requests don't depend on each other. With headers set, curl puts the response headers in
    // front of the body, where the same text searches reach them.
    std::string alice(const std::string& body, bool headers = false) {
        std::vector<std::string> args = {"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache"};
        if (headers) args.push_back("-i");
        args.insert(args.end(), {"-d", "auth_user=alice&auth_pass=alicepw&" + body, s.url("/kestrum")});
        return ktest::run_program(args).out;
    }
    static std::string value_of(const std::string& page, const std::string& field) {
        std::smatch m;
        if (std::regex_search(page, m, std::regex("name=\"" + field + "\"[^>]*value=\"([^\"]*)\""))) return m[1];
        return "<none>";
    }
    // The content is returned as it stands in the HTML, still encoded, so a quoting ">" must be
    // looked for as "&gt;". An encoded text holds no "<", which is why [^<]* reaches to the
    // closing tag.
    static std::string textarea(const std::string& page) {
        std::smatch m;
        if (std::regex_search(page, m, std::regex("<textarea[^>]*>([^<]*)</textarea>"))) return m[1];
        return "<none>";
    }
};

TEST_F(MsgReply, ReplyOpensTheSendersPageWithQuotedTextAndOneRePrefix) {
    struct {
        const char* subject;
        // "RE: lunch" must come out as "Re: lunch", not "Re: RE: lunch": a prefix in any of these
        // spellings is replaced, not stacked. "Re:" alone leaves no subject to answer.
        const char* want_subject; // "<none>": no subject field
    } cases[] = {{"RE: lunch", "Re: lunch"}, {"lunch", "Re: lunch"}, {"Re:", "<none>"}};
    for (const auto& t : cases) {
        // Each round stores a further message, so the reply_mid check also shows that the page
        // belongs to this message and not to an earlier one.
        const int mid = bob_to_alice(t.subject, "first line\nsecond line");
        std::string page = alice("cmd=cmd_reply_msg&reply_mid=" + std::to_string(mid));
        SCOPED_TRACE(t.subject);
        ASSERT_TRUE(has(page, "id=\"compose\"")) << page;
        EXPECT_EQ(value_of(page, "uid"), "3");
        EXPECT_EQ(value_of(page, "extra_display"), "Bob");
        EXPECT_EQ(value_of(page, "reply_mid"), std::to_string(mid));
        EXPECT_EQ(value_of(page, "subject"), t.want_subject);
        const std::string text = textarea(page);
        EXPECT_TRUE(std::regex_search(text, std::regex("bob wrote at [^\\n]+ on [^\\n]+:"))) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex("&gt; ?first line\\r?\\n&gt; ?second line"))) << text;
        // Default height 10 plus the two quoted lines; the header is not counted.
        std::smatch rows;
        ASSERT_TRUE(std::regex_search(page, rows, std::regex("rows=\"(\\d+)\"")));
        EXPECT_EQ(rows[1], "12");
    }
    EXPECT_TRUE(has(alice("cmd=cmd_reply_msg&reply_mid=99"), "That message no longer exists"));
}

TEST_F(MsgReply, ReplyAllAddressesEveryoneAndTheSender) {
    // The values passed in include their quotes, so a longer value with the same beginning is not
    // counted.
    auto count = [](const std::string& page, const std::string& value) {
        int n = 0;
        for (size_t at = page.find(value); at != std::string::npos; at = page.find(value, at + 1)) n++;
        return n;
    };
    struct {
        to_lists to;
        // Each value reads kind, host, number and name joined by "_": 0_1_2_alice is user 2 of
        // host 1, 1_1_7_team is group 7. Several are separated by "|".
        const char* others; // special user values besides the sender
        int sender_times;
        // The "<" at the end pins the end of the list, so a further name would fail the check.
        // Alice, who is replying, has a form value in the first case but is not among the names
        // shown.
        const char* shown;
    } cases[] = {{{"1,1", "2,1", "0,0", "alice,admin"}, "0_1_2_alice|0_1_1_admin", 1, "Bob, admin<"},
                 // A group the sender is not a member of: he is listed for it and as the sender.
                 {{"1", "7", "1", "team"}, "1_1_7_team", 2, "Bob, team, bob<"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.to.displays);
        const int mid = bob_to_alice("", "hi all", false, 0, t.to);
        std::string page = alice("cmd=cmd_reply_msg&reply_all=1&reply_mid=" + std::to_string(mid));
        ASSERT_TRUE(has(page, "id=\"compose\"")) << page;
        EXPECT_EQ(count(page, "value=\"0_1_3_bob\""), t.sender_times) << page;
        std::string others = t.others;
        // Walks the "|" pieces. For "0_1_2_alice|0_1_1_admin" the first bar is at 11 and the next
        // start 12; the last piece takes bar = size = 23, and start = 24 ends the loop.
        for (size_t start = 0; start <= others.size();) {
            size_t bar = others.find('|', start);
            if (bar == std::string::npos) bar = others.size();
            EXPECT_EQ(count(page, "value=\"" + others.substr(start, bar - start) + "\""), 1) << page;
            start = bar + 1;
        }
        EXPECT_TRUE(has(page, t.shown)) << page;
    }
}

TEST_F(MsgReply, ForwardCarriesTheTextAndAttachmentWithoutRecipient) {
    const int mid = bob_to_alice("plans", "the plan", true);
    std::string page = alice("cmd=cmd_forward_msg&forward_mid=" + std::to_string(mid));
    ASSERT_TRUE(has(page, "id=\"compose\"")) << page;
    EXPECT_EQ(value_of(page, "forward_mid"), std::to_string(mid));
    EXPECT_EQ(value_of(page, "uid"), "-3"); // the sender types the addressee
    EXPECT_EQ(value_of(page, "extra_display"), "");
    EXPECT_TRUE(has(page, "autofocus")) << page;
    // The attachment is not uploaded again: the form refers to the message that holds it by
    // number.
    EXPECT_EQ(value_of(page, "attachf"), std::to_string(mid));
    const std::string text = textarea(page);
    EXPECT_TRUE(std::regex_search(text, std::regex("bob wrote at [^\\n]+:\\r?\\nthe plan"))) << text;
    EXPECT_TRUE(has(page, "x.html"));
    // A sent copy goes as its bare text.
    const int sent = bob_to_alice("", "my own words", false, 1);
    EXPECT_EQ(textarea(alice("cmd=cmd_forward_msg&forward_mid=" + std::to_string(sent))), "my own words");
    EXPECT_TRUE(has(alice("cmd=cmd_forward_msg&forward_mid=99"), "That message no longer exists"));
}

TEST_F(MsgReply, ComposePageForANamedUser) {
    std::string page = alice("cmd=user_list&hid=1&uid=3");
    ASSERT_TRUE(has(page, "id=\"compose\"")) << page;
    EXPECT_EQ(value_of(page, "uid"), "3");
    EXPECT_EQ(value_of(page, "extra_display"), "Bob");
    EXPECT_TRUE(has(page, "rows=\"10\" cols=\"60\"")) << page;
    EXPECT_TRUE(has(page, "type=\"file\" name=\"attach\" size=\"35\"")) << page; // 60 - 20 - 5
}

TEST_F(MsgReply, HtmlAttachmentIsADownloadAndDeletesOnce) {
    const int mid = bob_to_alice("", "see file", true);
    const std::string ids = "&mid=" + std::to_string(mid) + "&aid=0";
    // The file is HTML with a script. Sent as an attachment with nosniff, a browser saves it
    // instead of running it as a page of this server.
    std::string got = alice("cmd=msg_attachment" + ids, true);
    EXPECT_TRUE(std::regex_search(got, std::regex("Content-Disposition: attachment", std::regex::icase))) << got;
    EXPECT_TRUE(std::regex_search(got, std::regex("X-Content-Type-Options: nosniff", std::regex::icase))) << got;
    EXPECT_TRUE(has(got, "<script>alert(1)</script>"));
    EXPECT_TRUE(has(alice("cmd=msg_attachment&mid=" + std::to_string(mid) + "&aid=5"), "Can't find file"));
    EXPECT_TRUE(has(alice("cmd=msg_attachment&mid=99&aid=0"), "Message no longer exists"));

    // The order matters: the first request deletes, the second finds the attachment gone, and the
    // download then reports it as deleted. That differs from the "Can't find file" given for index
    // 5, which never existed.
    EXPECT_TRUE(has(alice("cmd=del_msg_attachment" + ids), "Attachment deleted"));
    EXPECT_TRUE(has(alice("cmd=del_msg_attachment" + ids), "That attachment has already been deleted"));
    EXPECT_TRUE(has(alice("cmd=msg_attachment" + ids), "That attachment has been deleted"));
}

TEST_F(MsgReply, BroadcastListIsForAdministratorsAndThePageWritesToTheStore) {
    EXPECT_TRUE(has(alice("cmd=cmd_list_broadcasts"), "You must be an administrator to do that"));
    const std::string admin = "auth_user=admin&auth_pass=adminpw&";
    std::string list = serverstore::post(s, admin + "cmd=cmd_list_broadcasts");
    EXPECT_FALSE(has(list, "You must be an administrator")) << list;
    std::string page = serverstore::post(s, admin + "cmd=cmd_broadcast");
    ASSERT_TRUE(has(page, "id=\"compose\"")) << page;
    EXPECT_EQ(value_of(page, "uid"), "-2");
    EXPECT_EQ(value_of(page, "is_broadcast_message"), "true");
    EXPECT_TRUE(std::regex_search(page, std::regex("<option value=\"1\" selected>"))) << page;
    // The blank before ">" is where "selected" stands in the chosen option, so this also checks
    // that type 4 is offered but not preselected.
    EXPECT_TRUE(has(page, "<option value=\"4\" >All new users that will be created</option>")) << page;

    // The desktop client gets its own page.
    std::string login = serverstore::post(s, "v1=2.5a&r_login=1&user=admin&pass=adminpw");
    std::smatch tm;
    // The token is the fifth colon-separated field after user_data, made of digits and
    // underscores. It replaces name and password in the next request.
    ASSERT_TRUE(std::regex_search(login, tm, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):")))
        << login;
    std::string old = serverstore::post(s, "v1=2.5a&tok=" + std::string(tm[1]) + "&cmd=cmd_broadcast");
    EXPECT_TRUE(has(old, "uid -2")) << old;
    // One "btype" line per type name, in order.
    const size_t first = old.find("btype All logged in users");
    const size_t last = old.find("btype All new users that will be created");
    // Both positions are checked on their own because npos is the largest size_t: a missing last
    // line would otherwise pass the comparison below.
    EXPECT_NE(first, std::string::npos) << old;
    EXPECT_NE(last, std::string::npos) << old;
    EXPECT_LT(first, last) << old;
}

} // namespace
