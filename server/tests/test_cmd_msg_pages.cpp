// The message pages through a real kestrumsvr: changing messages one at a
// time and many at once, the message page and its bare text, and the list
// page with its views, order and paging.
#include "emsg.h"
#include "ini.h"
#include "msg_fixture.h"
#include "testsupport.h"
#include "umsg.h"
#include "user_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MsgPages : public ::testing::Test {
protected:
    ktest::ServerRun s;
    std::string tb; // bob's desktop-client token

    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    }
    void TearDown() override { s.stop(); }

    // Messages for bob from alice (1:2): text i for message i, the first with
    // an attachment; adjust changes message i before it is written.
    void fill(int n, const char* attachment = nullptr, const char* subject = nullptr, int from_uid = 2,
              const std::function<void(umsg&, int)>& adjust = {}) {
        serverstore::in_store(s, [&] {
            umsg_summary* sum = umsg_get_summary(3);
            for (int i = 0; i < n; i++) {
                umsg m{};
                m.mid = sum->last_mid + 1;
                m.to_uid = 3;
                m.from_hid = 1;
                m.from_uid = from_uid;
                m.send_time = static_cast<int>(time(nullptr)) - 1000 + m.mid;
                std::string text = "text " + std::to_string(m.mid) + "\nline two";
                m.from_display = const_cast<char*>("<i>alice</i>");
                m.to_display = const_cast<char*>("bob");
                m.message = text.data();
                m.subject = const_cast<char*>(subject);
                m.real_to_hid = const_cast<char*>("1");
                m.real_to_uid = const_cast<char*>("3");
                m.real_to_group = const_cast<char*>("0");
                if (attachment && i == 0) {
                    m.num_attachments = 1;
                    m.att_name[0] = const_cast<char*>(attachment);
                    m.att_type[0] = const_cast<char*>("text/plain");
                    m.att_size[0] = 3;
                }
                if (adjust) adjust(m, i);
                ASSERT_EQ(umsg_write_to_file(&m, 3, sum, 0), 1);
            }
            umsg_write_fclose();
            ASSERT_EQ(umsg_save_summary(3, sum), 1);
        });
    }
    std::string post(const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    }
    std::string client(const std::string& body) {
        if (tb.empty()) {
            std::string login = post("v1=2.5a&r_login=1&user=bob&pass=bobpw");
            std::smatch tm;
            EXPECT_TRUE(
                std::regex_search(login, tm, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):")))
                << login;
            tb = tm[1];
        }
        return post("v1=2.5a&tok=" + tb + "&" + body);
    }
    std::string browser(const std::string& body) { return post("auth_user=bob&auth_pass=bobpw&" + body); }
    // Slot flags of bob's message mid, or "gone".
    std::string state(int mid) {
        std::string out;
        serverstore::in_store(s, [&] {
            umsg* m = umsg_read(3, mid);
            if (!m) {
                out = "gone";
                return;
            }
            out = std::string(m->is_read ? "r" : "-") + (m->is_marked ? "m" : "-") + (m->is_trash ? "t" : "-") +
                  (m->is_replied ? "p" : "-") + std::to_string(m->folder_num);
            umsg_free(m);
        });
        return out;
    }
    struct step {
        const char* command; // sent when it carries arguments (a lone word only checks again)
        int mid;
        const char* want;
    };
    void run_steps(const std::vector<step>& steps, const std::string& extra) {
        for (const step& st : steps) {
            std::string r;
            if (strchr(st.command, '&')) r = client(std::string("cmd=") + st.command + extra);
            EXPECT_EQ(state(st.mid), st.want) << st.command << "\n" << r;
        }
    }
    // Message ids of the list rows, in page order.
    static std::vector<int> rows(const std::string& page) {
        std::vector<int> out;
        std::regex re("id=\"row(\\d+)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
            out.push_back(std::stoi((*it)[1]));
        return out;
    }
};

TEST_F(MsgPages, OneMessageChanges) {
    fill(3);
    // Without no_trash into the trash; restored; with it gone for good.
    run_steps({{"cmd_mark_msg&mid=1", 1, "-m--0"},
               {"cmd_unmark_msg&mid=1", 1, "----0"},
               {"cmd_msg_set_replied&mid=2", 2, "---p0"},
               {"cmd_msg_set_not_replied&mid=2", 2, "----0"},
               {"cmd_delete_msg&mid=1", 1, "--t-0"},
               {"cmd_restore_msg&mid=1", 1, "----0"},
               {"cmd_delete_msg&mid=1&no_trash=true", 1, "gone"}},
              "&doclose=1");
    std::string r = client("cmd=cmd_msg_set_read&mid=3");
    EXPECT_TRUE(has(r, "result success")) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("3 [0-9]+"))) << r;
    EXPECT_EQ(state(3), "r---0");
    r = client("cmd=cmd_msg_set_not_read&mid=3");
    EXPECT_TRUE(has(r, "3 0")) << r;
    EXPECT_EQ(state(3), "----0");
    r = browser("cmd=cmd_msg_set_read&mid=3");
    EXPECT_TRUE(has(r, "Message 3 set as read")) << r;
    // A user of another host reaches nothing.
    r = post("v1=2.5a&tok=2_3_1&cmd=cmd_delete_msg&mid=2&no_trash=true");
    EXPECT_EQ(state(2), "----0") << r;
}

TEST_F(MsgPages, ManyMessagesFromRowsAndLists) {
    fill(14);
    // Row 4 names message 5 but its box is empty; row 5 is ticked.
    std::string r = client("cmd=cmd_messages_set_marked&c_i_4=4&c_mid_4=5&c_i_5=5&c_mid_5=6&c_delete_5=on");
    EXPECT_TRUE(has(r, "result success")) << r;
    EXPECT_EQ(state(5), "----0");
    EXPECT_EQ(state(6), "-m--0");
    // Only ids above 0 count; ids may stand on lines of their own.
    run_steps({{"cmd_messages_set_read&delete_list=12,0,-3,13", 12, "r---0"},
               {"cmd_messages_set_read", 13, "r---0"},
               {"cmd_messages_set_read", 3, "----0"},
               {"cmd_messages_set_not_read&delete_list=12%0D%0A13", 12, "----0"},
               {"cmd_trash_msgs&delete_list=1,2,3", 2, "--t-0"},
               {"cmd_restore_msgs&delete_list=3", 3, "----0"},
               {"cmd_delete_msgs&delete_list=4", 4, "gone"}},
              "");
    // The client's empty trash counts what it removed.
    r = client("cmd=cmd_empty_trash");
    EXPECT_TRUE(std::regex_search(r, std::regex("result success[\\s\\S]* 2\\b"))) << r;
    EXPECT_EQ(state(1), "gone");
    EXPECT_EQ(state(2), "gone");
    EXPECT_EQ(state(3), "----0");
}

TEST_F(MsgPages, MoveIntoFolders) {
    fill(3);
    ktest::write_file(s.dir.file("users/u0/3/folder_names.txt"), "2 100\nWork\nHome\n");
    std::string r = client("cmd=cmd_move_messages&folder_num=1&delete_list=1");
    EXPECT_TRUE(has(r, "result success")) << r;
    EXPECT_EQ(state(1), "----1");
    // An existing name moves without a new folder; a new one takes the next slot.
    r = client("cmd=cmd_move_messages&create_folder=Home&delete_list=2");
    EXPECT_EQ(state(2), "----2") << r;
    client("cmd=cmd_move_messages&create_folder=Later&delete_list=3");
    EXPECT_EQ(state(3), "----3");
    // With every slot taken nothing moves.
    std::string names = "99 100\n";
    for (int i = 0; i < 99; i++) names += "f" + std::to_string(i) + "\n";
    ktest::write_file(s.dir.file("users/u0/3/folder_names.txt"), names);
    client("cmd=cmd_logout");
    tb.clear();
    r = client("cmd=cmd_move_messages&create_folder=More&delete_list=1");
    EXPECT_TRUE(has(r, "Can't create a new folder")) << r;
    EXPECT_EQ(state(1), "----1");
}

TEST_F(MsgPages, MessagePageEncodesAndMarksRead) {
    fill(1, "<b>x</b>.txt", "<u>sub</u>");
    fill(1, nullptr, nullptr, 0);
    std::string p = browser("cmd=show_msg&mid=1&type=4&page_num=2");
    EXPECT_TRUE(has(p, "&lt;b&gt;x&lt;/b&gt;.txt")) << p;
    EXPECT_FALSE(has(p, "<b>x</b>")) << p;
    EXPECT_TRUE(has(p, "&lt;u&gt;sub&lt;/u&gt;")) << p;
    EXPECT_TRUE(has(p, "&lt;i&gt;alice&lt;/i&gt;")) << p;
    EXPECT_TRUE(has(p, "text 1")) << p;
    EXPECT_TRUE(has(p, "cmd=cmd_reply_msg&amp;reply_mid=1&amp;type=4&amp;page_num=2")) << p;
    EXPECT_TRUE(has(p, "cmd=add_friend_and_do")) << p;
    EXPECT_TRUE(has(p, "display=%3Ci%3Ealice%3C%2Fi%3E")) << p;
    EXPECT_EQ(state(1), "r---0");
    // The reminder form offers bob's default delay: 2 minutes unless he chose another.
    EXPECT_TRUE(has(p, "name=\"cmd\" value=\"cmd_remind_msg\"")) << p;
    EXPECT_TRUE(has(p, "name=\"remind_in\" size=\"4\" value=\"2\"")) << p;
    EXPECT_TRUE(has(p, "<option value=\"60\" selected>minutes</option>")) << p;
    // A message to two users may be answered to both.
    EXPECT_FALSE(has(p, "reply_all=true")) << p;
    fill(1, nullptr, nullptr, 2, [](umsg& m, int) {
        m.real_to_hid = const_cast<char*>("1,1");
        m.real_to_uid = const_cast<char*>("3,4");
        m.real_to_group = const_cast<char*>("0,0");
        m.to_display = const_cast<char*>("bob,carol");
    });
    p = browser("cmd=show_msg&mid=3");
    EXPECT_TRUE(has(p, "cmd=cmd_reply_msg&amp;reply_mid=3&amp;type=3&amp;reply_all=true\">Reply to all</a>")) << p;
    // Each recipient link shows the recipient's name.
    EXPECT_TRUE(has(p, "display=bob\">bob</a>, <a ")) << p;
    EXPECT_TRUE(has(p, ">carol</a></p>")) << p;
    // A message of the system has no reply link.
    p = browser("cmd=show_msg&mid=2");
    EXPECT_TRUE(has(p, "text 2")) << p;
    EXPECT_FALSE(has(p, "cmd_reply_msg")) << p;
    p = browser("cmd=show_msg&mid=77");
    EXPECT_TRUE(has(p, "Message no longer exists")) << p;
    std::string r = client("cmd=show_msg_content&mid=77");
    EXPECT_TRUE(has(r, "Can't find message (77)")) << r;
    r = client("cmd=show_msg_content&mid=2");
    EXPECT_TRUE(has(r, "result success")) << r;
}

TEST_F(MsgPages, ListViewsOrderAndPaging) {
    fill(25, "<b>x</b>.txt", nullptr);
    serverstore::in_store(s, [] {
        user_value_set(3, "page_size", "10");
        user_value_set(3, "recent_first", "true");
    });
    std::string p = browser("cmd=read_old_messages&type=3&page_num=1");
    std::vector<int> want1, want3;
    for (int i = 25; i >= 16; i--) want1.push_back(i);
    for (int i = 5; i >= 1; i--) want3.push_back(i);
    EXPECT_EQ(rows(p), want1) << p;
    EXPECT_TRUE(has(p, "You have 25 matching messages")) << p;
    EXPECT_TRUE(has(p, "text 25 line two")) << p; // one line
    EXPECT_TRUE(has(p, "cmd=read_old_messages&amp;type=3&amp;page_num=2")) << p;
    EXPECT_EQ(rows(browser("cmd=read_old_messages&type=3&page_num=3")), want3);
    // Past the end shows the last page, 0 the first; page down steps on.
    EXPECT_EQ(rows(browser("cmd=read_old_messages&type=3&page_num=9")), want3);
    EXPECT_EQ(rows(browser("cmd=read_old_messages&type=3&page_num=0")), want1);
    EXPECT_EQ(rows(browser("cmd=cmd_messages_page_down&type=3&page_num=2")), want3);
    // Out-of-range views fold to the ends: 12 is everything, -3 new or marked.
    client("cmd=cmd_delete_msg&mid=25&doclose=1");
    p = browser("cmd=read_old_messages&type=12");
    EXPECT_EQ(rows(p).size(), 10u) << p;
    EXPECT_EQ(rows(p)[0], 25) << p;
    p = browser("cmd=read_old_messages&type=-3");
    EXPECT_EQ(rows(p)[0], 24) << p;
    // The first message's attachment shows as text.
    p = browser("cmd=read_old_messages&type=3&page_num=3");
    EXPECT_TRUE(has(p, "&lt;b&gt;x&lt;/b&gt;.txt")) << p;
    EXPECT_FALSE(has(p, "<b>x</b>")) << p;
    // A search for one text.
    p = browser("cmd=read_old_messages&type=9&message_search_for=%22text+7%22");
    EXPECT_EQ(rows(p), std::vector<int>{7}) << p;
    EXPECT_TRUE(has(p, "You have 1 matching message")) << p;
    // The desktop client gets everything, the trash too, oldest first.
    std::string r = client("cmd=read_old_messages&type=1");
    EXPECT_TRUE(has(r, "\nmsg 1:")) << r;
    EXPECT_TRUE(has(r, "\nmsg 25:")) << r;
    EXPECT_LT(r.find("\nmsg 1:"), r.find("\nmsg 25:")) << r;
}

// The list's total is the messages' own bytes: a short message shows as its
// record's few bytes, not with the 17 KB of slots its bucket carries, and
// the total goes back to nothing when the messages go.
TEST_F(MsgPages, TheListShowsTheMessagesOwnSizes) {
    auto total = [&] {
        const std::string page = browser("cmd=read_old_messages&type=9");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(page, m, std::regex("<p>([0-9,]+) bytes?<"))) << page;
        std::string digits = m.size() > 1 ? m[1].str() : "-1";
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stol(digits);
    };
    const std::string bucket = s.dir.file("users/u0/3/m0/m0.dat");
    EXPECT_EQ(total(), 0);
    for (const char* text : {"Hi", "A+second+short+one"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(has(post(std::string("v1=2.5a&auth_user=alice&auth_pass=alicepw&cmd=u_send_message&"
                                         "extra_display=bob&message=") +
                             text),
                        "Sent to offline user"));
        const long records = static_cast<long>(ktest::read_file(bucket).size()) - UMSG_RECORDS_AT;
        ASSERT_GT(records, 0);
        EXPECT_EQ(total(), records);
        EXPECT_LT(total(), 1000);
    }
    client("cmd=cmd_delete_msg&mid=1&doclose=1");
    client("cmd=cmd_delete_msg&mid=2&doclose=1");
    client("cmd=cmd_empty_trash");
    EXPECT_EQ(state(2), "gone");
    EXPECT_FALSE(ktest::file_exists(bucket));
    EXPECT_EQ(total(), 0);
}

TEST_F(MsgPages, EveryViewFromZeroToNine) {
    struct state {
        int folder, read, marked, trash;
    };
    const state states[] = {
        {0, 0, 0, 0}, // 1 unread received
        {0, 1, 0, 0}, // 2 read received
        {1, 1, 0, 0}, // 3 sent
        {3, 1, 0, 0}, // 4 draft
        {0, 1, 1, 0}, // 5 marked
        {0, 1, 0, 1}, // 6 in the trash
        {4, 1, 0, 0}, // 7 delayed sending
    };
    fill(7, nullptr, nullptr, 2, [&](umsg& m, int i) {
        m.folder_id = states[i].folder;
        m.is_read = states[i].read;
        m.is_marked = states[i].marked;
        m.is_trash = states[i].trash;
    });
    const std::vector<int> views[] = {
        {1, 4, 5, 7},          // 0 new or marked, with drafts and reminders
        {1},                   // 1 unread
        {5},                   // 2 marked
        {1, 2, 5, 7},          // 3 received (the store's received folder takes folder 4 in)
        {3},                   // 4 sent
        {1, 2, 3, 4, 5, 7},    // 5 all but the trash
        {4},                   // 6 drafts
        {7},                   // 7 reminders
        {6},                   // 8 trash
        {1, 2, 3, 4, 5, 6, 7}, // 9 everything
    };
    for (int type = 0; type <= 9; type++) {
        const std::string p = browser("cmd=read_old_messages&type=" + std::to_string(type));
        std::vector<int> got = rows(p);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, views[type]) << "type " << type;
        EXPECT_TRUE(has(p, "<option value=\"" + std::to_string(type) + "\" selected>")) << p;
    }
}

} // namespace
