// The message-now pages through a real kestrumsvr: the next unread message,
// the last one again with the counters cleared, the page's commands from
// browsers and the desktop client, its links and encoding.
#include "friends.h"
#include "server_store.h"
#include "ugroup.h"
#include "umsg.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MsgNow : public ::testing::Test {
protected:
    ktest::ServerRun s;

    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw")); }
    void TearDown() override { s.stop(); }

    template <class F> void in_store(F f) { serverstore::in_store(s, f); }
    struct sender {
        int uid;
        const char* display;
        const char* attachment;
        // The recipient lists: bob alone unless given.
        const char* to_hid = "1";
        const char* to_uid = "3";
        const char* to_group = "0";
        const char* to_display = "bob";
    };
    // One unread message for bob per sender, text "text N" for message N.
    void fill(std::initializer_list<sender> from) {
        in_store([&] {
            umsg_summary* sum = umsg_get_summary(3);
            for (const sender& f : from) {
                umsg m{};
                m.mid = sum->last_mid + 1;
                m.to_uid = 3;
                m.from_hid = 1;
                m.from_uid = f.uid;
                m.send_time = static_cast<int>(time(nullptr));
                std::string text = "text " + std::to_string(m.mid);
                m.from_display = const_cast<char*>(f.display);
                m.to_display = const_cast<char*>(f.to_display);
                m.message = text.data();
                m.subject = const_cast<char*>("<u>sub</u>");
                m.real_to_hid = const_cast<char*>(f.to_hid);
                m.real_to_uid = const_cast<char*>(f.to_uid);
                m.real_to_group = const_cast<char*>(f.to_group);
                if (f.attachment) {
                    m.num_attachments = 1;
                    m.att_name[0] = const_cast<char*>(f.attachment);
                    m.att_type[0] = const_cast<char*>("text/plain");
                    m.att_size[0] = 3;
                }
                ASSERT_EQ(umsg_write_to_file(&m, 3, sum, 0), 1);
            }
            umsg_write_fclose();
            ASSERT_EQ(umsg_save_summary(3, sum), 1);
        });
    }
    std::string post(const std::string& body) { return serverstore::post(s, body); }
    std::string browser(const std::string& body) { return post("auth_user=bob&auth_pass=bobpw&" + body); }
    // The flags of bob's message (read, trash) or "gone", and his unread counters.
    std::string state(int mid) {
        std::string out;
        in_store([&] {
            umsg* m = umsg_read(3, mid);
            out = m ? std::string(m->is_read ? "r" : "-") + (m->is_trash ? "t" : "-") : "gone";
            umsg_free(m);
            umsg_summary sum{};
            umsg_read_summary(3, &sum);
            out += " " + std::to_string(sum.num_unread) + "/" + std::to_string(sum.num_unread_online);
        });
        return out;
    }
    // The server writes the summary behind: whether state comes to be want.
    bool state_becomes(int mid, const std::string& want) {
        return ktest::wait_until([&] { return state(mid) == want; }, std::chrono::seconds(5));
    }
    // bob's desktop-client login; his token.
    std::string client_login() {
        std::string login = post("v1=2.5a&r_login=1&user=bob&pass=bobpw");
        std::smatch tm;
        EXPECT_TRUE(
            std::regex_search(login, tm, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):")))
            << login;
        return tm.size() > 1 ? std::string(tm[1]) : "";
    }
    // The message id the page shows (its item field).
    static int item(const std::string& page) {
        std::smatch m;
        return std::regex_search(page, m, std::regex("name=\"item\" value=\"(\\d+)\"")) ? std::stoi(m[1]) : 0;
    }
};

TEST_F(MsgNow, NextUnreadThenTheLastAgain) {
    fill({{2, "<i>alice</i>", "<b>x</b>.txt"}, {0, "System", nullptr}, {-3, "a@example.com", nullptr}});
    struct {
        const char* form;
        int shown;
        bool reply;
    } steps[] = {
        {"r_msg_later=1&item=0", 1, true},  // from a user
        {"r_msg_later=1&item=1", 2, false}, // from the system: no reply
        {"r_msg_later=1&item=2", 3, true},  // from an address
        {"r_msg_later=1&item=3", 3, true},  // none left: the last one again
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.form);
        std::string p = browser(st.form);
        EXPECT_EQ(item(p), st.shown) << p;
        EXPECT_TRUE(has(p, "text " + std::to_string(st.shown))) << p;
        EXPECT_EQ(has(p, "cmd=cmd_reply_msg&amp;reply_mid=" + std::to_string(st.shown)), st.reply) << p;
    }
    // Showing marks nothing read; running out clears the counters.
    EXPECT_TRUE(state_becomes(1, "-- 0/0")) << state(1);
    // Without a login the poll page has no new message to count: the last one.
    EXPECT_EQ(item(browser("cmd=cmd_messages")), 3);
}

TEST_F(MsgNow, PollPageShowsWhatArrivedWhileOnline) {
    client_login();
    std::string sent = post("auth_user=alice&auth_pass=alicepw&cmd=u_send_message&extra_display=bob&message=hi+bob");
    ASSERT_TRUE(has(sent, "Sent to online user")) << sent;
    std::string p = browser("cmd=cmd_messages");
    EXPECT_EQ(item(p), 1) << p;
    EXPECT_TRUE(has(p, "hi bob")) << p;
}

TEST_F(MsgNow, PageEncodesNamesAndLinks) {
    fill({{2, "<i>alice</i>", "<b>x</b>.txt"}});
    std::string p = browser("cmd=cmd_messages");
    EXPECT_TRUE(has(p, "&lt;i&gt;alice&lt;/i&gt;")) << p;
    EXPECT_TRUE(has(p, "&lt;u&gt;sub&lt;/u&gt;")) << p;
    EXPECT_TRUE(has(p, "&lt;b&gt;x&lt;/b&gt;.txt")) << p;
    EXPECT_FALSE(has(p, "<b>x</b>")) << p;
    EXPECT_FALSE(has(p, "<i>alice</i>")) << p;
    // The friend link carries the name URL-encoded, the attachment link its tidied name.
    EXPECT_TRUE(has(p, "cmd=add_friend_and_do&amp;next_cmd=read_msg&amp;show_read_messages=true&amp;hid=1&amp;uid=2"
                       "&amp;display=%3Ci%3Ealice%3C%2Fi%3E&amp;mid=1"))
        << p;
    EXPECT_TRUE(has(p, "cmd=msg_attachment&amp;mid=1&amp;aid=0")) << p;
    EXPECT_TRUE(has(p, "cmd=cmd_msg_set_read&amp;mid=1&amp;doclose=true")) << p;
    EXPECT_TRUE(has(p, "cmd=show_msg&amp;mid=1")) << p;
}

TEST_F(MsgNow, GroupReplies) {
    // bob may send to user group 5, not to group 6.
    in_store([] { user_ugroup_set(3, 1, 5, 1 << UMEMBER_CAN_SEND_TO, "team"); });
    in_store([] { user_ugroup_set(3, 1, 6, 1 << UMEMBER_RECEIVE, "readers"); });
    fill({{2, "alice", nullptr, "1,1", "3,1", "0,0", "bob,admin"},
          {2, "alice", nullptr, "1", "5", "1", "team"},
          {2, "alice", nullptr, "1", "6", "1", "readers"}});
    struct {
        int mid;
        bool all, ugroup;
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mid);
        std::string p = browser("r_msg_later=1&item=" + std::to_string(k.mid - 1));
        ASSERT_EQ(item(p), k.mid) << p;
        const std::string at = "reply_mid=" + std::to_string(k.mid) + "&amp;type=0";
        EXPECT_EQ(has(p, at + "&amp;reply_all=true"), k.all) << p;
        EXPECT_EQ(has(p, at + "&amp;ugroup_reply=true"), k.ugroup) << p;
    }
}

// An article of a discussion group reaches its members as a message: its pages
// link the group and the reply in the discussion, which opens in the window
// the member's article preference names.
TEST_F(MsgNow, ArticleMessagesLinkTheGroupAndOpenRepliesInTheArticleWindow) {
    ASSERT_TRUE(has(post("auth_user=admin&auth_pass=adminpw&cmd=r_newgroup&gid=&title=Garden+Club&days=30"
                         "&defaultpost=on"),
                    "Create new group succeeded"));
    browser("cmd=group_items&gid=1&is_send_prefs=1&send_im=on");
    const std::string posted =
        post("auth_user=alice&auth_pass=alicepw&cmd=r_post&gid=1&item=0&subject=Hello&message=First+post");
    ASSERT_TRUE(has(posted, "Article Successfully Posted")) << posted;
    const std::string group_link = "?cmd=group_items&amp;gid=1&amp;hid=1&amp;tok=";
    const std::string reply_link = "cmd=cmd_reply&amp;gid=1&amp;item=1\" target=\"";
    std::string p = browser("cmd=cmd_messages");
    ASSERT_EQ(item(p), 1) << p;
    EXPECT_TRUE(std::regex_search(p, std::regex("<a target=\"mivra\" href=\"[^\"]*\\?cmd=group_items&amp;gid=1&amp;"
                                                "hid=1&amp;tok=[^\"]*\">Garden Club</a>")))
        << p;
    EXPECT_TRUE(has(p, reply_link + "vitem\"")) << p; // articles open in their own window by default
    // Articles in the same window: the reply goes to the main window.
    browser("cmd=group_items&gid=1&showing_options=1");
    p = browser("cmd=show_msg&mid=1");
    EXPECT_TRUE(has(p, group_link)) << p;
    EXPECT_TRUE(has(p, reply_link + "mivra\"")) << p;

    // A message to a user, a user group and a chat room links each its own way.
    ASSERT_TRUE(has(post("auth_user=alice&auth_pass=alicepw&cmd=r_newchat&gid=&title=Tea+Room"),
                    "Create new chat room succeeded"));
    fill({{2, "alice", nullptr, "1,1,1", "2,5,2", "0,1,-3", "alice,team,Tea Room"}});
    p = browser("cmd=show_msg&mid=2");
    EXPECT_TRUE(std::regex_search(p, std::regex(">alice</a>, <a href=\"[^\"]*cmd=cmd_ugroup_send&amp;uhid=1&amp;ugid=5"
                                                "\">team</a>, <a href=\"[^\"]*\\?cmd=chat_list&amp;gid=2&amp;hid=1"
                                                "&amp;tok=[^\"]*\">Tea Room</a>")))
        << p;
    EXPECT_FALSE(has(p, "id=\"reply_group\"")) << p; // the first recipient is a user
}

TEST_F(MsgNow, TrashFromTheClientAndFromBrowsers) {
    fill({{2, "alice", nullptr}, {2, "alice", nullptr}, {2, "alice", nullptr}});
    // Stored before the login: unread, but none arrived during it.
    std::string r = post("v1=2.5a&tok=" + client_login() + "&cmd=r_msg_delete&item=1");
    EXPECT_TRUE(has(r, "result success\nitem 1\n")) << r;
    EXPECT_TRUE(state_becomes(1, "-t 2/0")) << state(1);
    // A browser goes on to the next message: none arrived during the login,
    // so the last one is shown and running out clears the counters.
    std::string p = browser("r_msg_delete=1&item=2");
    EXPECT_EQ(item(p), 3) << p;
    EXPECT_TRUE(state_becomes(2, "-t 0/0")) << state(2);
}

TEST_F(MsgNow, NoMessagePage) {
    std::string p = browser("cmd=cmd_messages");
    EXPECT_TRUE(has(p, "id=\"no_message\"")) << p;
    // Responding opens the user page of the sender named in the form.
    p = browser("r_msg_respond=1&hid=1&uid=2");
    EXPECT_TRUE(has(p, "id=\"r_display\">Alice<")) << p;
}

} // namespace
