// Fetching messages: the start the desktop client's cache gets, the cache
// checks, the client's message record, and cmd_all_messages, delete_folder
// and the browser form through a real kestrumsvr.
#include "cgilib.h"
#include "cmd.h"
#include "cmd_get_msg.h"
#include "lib.h"
#include "msg_fixture.h"
#include "server_cli.h"
#include "tpl.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) out.push_back(part);
    if (!text.empty() && text.back() == sep) out.push_back("");
    return out;
}

// The message2 lines of a reply, without the item name.
std::vector<std::string> records(const std::string& reply) {
    std::vector<std::string> out;
    for (const std::string& l : split(reply, '\n'))
        if (l.rfind("message2 ", 0) == 0) out.push_back(l.substr(9));
    return out;
}

// A message from alice (1:2) to bob (3).
umsg from_alice(int mid, const char* text) {
    umsg m{};
    m.mid = mid;
    m.to_uid = 3;
    m.from_hid = 1;
    m.from_uid = 2;
    m.from_display = const_cast<char*>("alice");
    m.to_display = const_cast<char*>("bob");
    m.message = const_cast<char*>(text);
    return m;
}

class Fetch : public MsgStoreTest {
protected:
    void TearDown() override {
        reset_request();
        MsgStoreTest::TearDown();
    }
    // Messages up to id last, each read (so none counts as unread).
    void fill_to(int last) {
        umsg_summary* s = umsg_get_summary(3);
        while (s->last_mid < last) {
            umsg m = from_alice(s->last_mid + 1, "x");
            m.is_read = 1;
            ASSERT_EQ(umsg_write_to_file(&m, 3, s, 0), 1);
        }
        umsg_write_fclose();
        ASSERT_EQ(umsg_save_summary(3, s), 1);
    }
    // The reply of cmd_get_messages for a desktop client of that version with these form values.
    static std::string fetch(const std::string& form, int start_id = 0, const char* version = "2.5a") {
        reset_request();
        is_halvex_client = 1;
        halvex_client_version = lib_version_to_int(version);
        cmd_set_cur_uid(3);
        for (const std::string& pair : split(form, '&')) {
            size_t eq = pair.find('=');
            if (eq != std::string::npos) form_add(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
        }
        cmd_get_messages(nullptr, start_id);
        return cmd_get_hbuf();
    }
    static int first_id(const std::string& reply) {
        std::vector<std::string> r = records(reply);
        return r.empty() ? 0 : std::stoi(r[0]);
    }
};

TEST_F(Fetch, TheStartFollowsTheClientsCache) {
    const std::string cached = "last_mid=40&last_all_mid=40&max_msgs=100";
    struct {
        int server_last;
        std::string form;
        int first, count;
        bool skipped, cleared;
    } rows[] = {
        {20, "last_mid=500&last_all_mid=500&first_mid=1&max_msgs=100", 1, 20, false, true}, // cache of an older account
        {20, "create_tm=5&last_mid=10&last_all_mid=10&max_msgs=100", 1, 20, false, true},
        {90, cached, 41, 50, false, false},
        {90, "last_n=0", 86, 5, false, false},
        {90, "last_n=3", 88, 3, false, false},
        {300, cached, 201, 100, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.form + " server " + std::to_string(r.server_last));
        fill_to(r.server_last);
        std::string reply = fetch(r.form);
        EXPECT_EQ(first_id(reply), r.first) << reply.substr(0, 300);
        EXPECT_EQ(static_cast<int>(records(reply).size()), r.count);
        EXPECT_EQ(has(reply, "did_skip_messages true\r\n"), r.skipped);
        EXPECT_EQ(has(reply, "is_older_messages true\r\n"), r.skipped);
        EXPECT_EQ(has(reply, "clear_message_cache true\r\n"), r.cleared);
    }
    // A client without the creation time is told the server's.
    std::string reply = fetch(cached);
    EXPECT_TRUE(has(reply, "create_tm " + std::to_string(umsg_get_summary(3)->account_creation_time) + "\r\n"));
    reply = fetch(cached + "&create_tm=" + std::to_string(umsg_get_summary(3)->account_creation_time));
    EXPECT_FALSE(has(reply, "create_tm "));
    // The server's own start ids: from the beginning, or a given one.
    EXPECT_EQ(first_id(fetch("", -1)), 1);
    EXPECT_EQ(first_id(fetch("", 250)), 250);
}

TEST_F(Fetch, LoginIdStatusAndLimits) {
    fill_to(3);
    std::string reply = fetch("last_mid=3&last_all_mid=3&first_mid=1&max_msgs=100&login_id=1&valid_at_time=0");
    EXPECT_TRUE(has(reply, "login_id 0\r\n")) << reply;
    EXPECT_TRUE(std::regex_search(reply, std::regex("valid_at_time \\d+\r\n")));
    EXPECT_TRUE(has(reply, "message_status 1 3 ")) << reply;
    EXPECT_TRUE(records(reply).empty());
    // Clients before 1.0d get the browser form of received messages only.
    EXPECT_TRUE(records(fetch("", -1, "1.0c")).empty());
}

TEST_F(Fetch, RecordFieldsAndEscapes) {
    umsg m = from_alice(7, "a:b\nc");
    m.is_read = 1;
    m.folder_id = 4;
    m.from_display = const_cast<char*>("Al:ice");
    m.send_time = 1000000000;
    m.status_time = 1000003600;
    m.subject = const_cast<char*>("Sub");
    m.folder_num = 5;
    m.is_marked = 1;
    m.reminder_flag = 1;
    m.msg_mode = -1;
    std::string& out = ktest::printed;
    out.clear();
    auto pr = ktest::print_into;
    cmd_give_msg(&m, "MSG2", "DATA", pr);
    std::vector<std::string> lines = split(out, '\n');
    ASSERT_EQ(lines.size(), 3u) << out;
    ASSERT_EQ(lines[0].rfind("MSG2 ", 0), 0u);
    std::vector<std::string> f = split(lines[0].substr(5), ':');
    ASSERT_EQ(f.size(), 35u) << lines[0];
    EXPECT_EQ(f[0], "7");
    EXPECT_EQ(f[1], "1");
    EXPECT_EQ(f[2], "4");
    EXPECT_EQ(f[5], "Al\\cice");
    EXPECT_EQ(f[7], "");  // no attachment
    EXPECT_EQ(f[15], "0"); // and no size
    EXPECT_EQ(f[10], "1000000000");
    EXPECT_EQ(f[11], "1000003600");
    EXPECT_EQ(f[19], "1"); // marked
    EXPECT_EQ(f[21], "1"); // reminder
    EXPECT_NE(f[22], "0"); // folder 4: the due date
    EXPECT_EQ(f[26], "0");
    EXPECT_EQ(f[31], "Sub");
    EXPECT_EQ(f[32], "5");
    EXPECT_EQ(f[33], "-1");
    EXPECT_EQ(lines[1], "DATA a\\cb\\nc");
    // Attachments after the first add a name and a size each.
    m.folder_id = 0;
    m.num_attachments = 2;
    m.att_name[0] = const_cast<char*>("one.txt");
    m.att_name[1] = const_cast<char*>("two:txt");
    m.att_size[0] = 2048;
    m.att_size[1] = 10;
    out.clear();
    cmd_give_msg(&m, "message2", "data", pr);
    f = split(split(out, '\n')[0].substr(9), ':');
    ASSERT_EQ(f.size(), 37u) << out;
    EXPECT_EQ(f[7], "one.txt");
    EXPECT_NE(f[15], "0");
    EXPECT_EQ(f[22], "0"); // no reminder time
    EXPECT_EQ(f[26], "2");
    EXPECT_EQ(f[27], "two\\ctxt");
}

// ---- Through a real server ----

std::string post(const ktest::ServerRun& s, const std::string& body) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                               s.url("/kestrum")})
        .out;
}

TEST(FetchServer, DesktopClientAndBrowserGetBobsMessage) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    auto uid = servercli::kestrum(s, {"-uid", "bob"});
    ASSERT_TRUE(has(uid.out, "3")) << uid.out;
    // alice's message in bob's store, written as the delivery writes it.
    serverstore::in_store(s, [&] {
        umsg_summary* sum = umsg_get_summary(3);
        umsg m = from_alice(sum->last_mid + 1, "hello bob");
        m.send_time = static_cast<int>(time(nullptr));
        ASSERT_EQ(umsg_write_to_file(&m, 3, sum, 1), 1);
        ASSERT_EQ(umsg_save_summary(3, sum), 1);
    });
    ktest::write_file(s.dir.file("users/u0/3/folder_names.txt"), "2 100\nWork\nHome\n");
    std::string login = post(s, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
    std::smatch tm;
    ASSERT_TRUE(std::regex_search(login, tm, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):")))
        << login;
    const std::string tb = tm[1];
    std::string r = post(s, "v1=2.5a&tok=" + tb + "&cmd=cmd_all_messages&mid_from=1");
    EXPECT_TRUE(has(r, "result success\r\n")) << r;
    EXPECT_TRUE(has(r, "\nmessage2 1:0:0:1:2:")) << r;
    EXPECT_TRUE(has(r, "\ndata hello bob\n")) << r;
    EXPECT_TRUE(has(r, "fnames 2:Work:Home:\r\n")) << r;
    // delete_folder empties the slot; the other keeps its number.
    r = post(s, "v1=2.5a&tok=" + tb + "&cmd=delete_folder&folder_num=1");
    EXPECT_TRUE(has(r, "OK")) << r;
    r = post(s, "v1=2.5a&tok=" + tb + "&cmd=cmd_all_messages&mid_from=0");
    EXPECT_TRUE(has(r, "fnames 2::Home:\r\n")) << r;
    EXPECT_TRUE(has(r, "\ndata hello bob\n")) << r;
    // A browser gets the message as a page section, with its text encoded.
    r = post(s, "auth_user=bob&auth_pass=bobpw&cmd=cmd_all_messages");
    EXPECT_TRUE(has(r, "hello bob")) << r;
    EXPECT_TRUE(has(r, "cmd=user_list&amp;hid=1&amp;uid=2") || has(r, "cmd=user_list&hid=1&uid=2")) << r;
    // Another user's token does not reach bob's store.
    r = post(s, "v1=2.5a&tok=1_3_1&cmd=cmd_all_messages&mid_from=1");
    EXPECT_FALSE(has(r, "hello bob")) << r;
}

} // namespace
