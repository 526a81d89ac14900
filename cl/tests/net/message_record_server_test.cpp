// A message record as the real kestrumsvr writes it in a message-list reply,
// read by the client and written as its cache line.
#include "core/login_values.h"
#include "core/message_record.h"
#include "core/reply.h"
#include "net_support.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// The value of the first reply line "NAME value".
std::string Item(const std::string& reply, const std::string& name) {
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, name.size() + 1, name + " ") == 0) return line.substr(name.size() + 1);
    }
    return "";
}

TEST(MessageRecordServer, ReplyRecordBecomesACacheLine) {
    std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ktest::ServerRun server;
    std::string failed = nettest::start_server_with_users(server, {"ann", "bob"});
    ASSERT_TRUE(failed.empty()) << failed;
    auto post = [&](const std::string& body) { return nettest::curl_post(curl, server, body); };
    auto sent = post("v1=2.5a&auth_user=bob&auth_pass=bob&cmd=u_send_message&extra_display=ann&message=a%3Ab%7Cc");
    ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << "[" << sent.out << "]" << sent.err << sent.status;
    auto listed = post("v1=2.5a&auth_user=ann&auth_pass=ann&cmd=cmd_all_messages&mid_from=1");
    std::string record = Item(listed.out, "message2");
    ASSERT_FALSE(record.empty()) << listed.out;
    std::string body = cl::TplUnencode(Item(listed.out, "data"));
    EXPECT_EQ(body, "a:b|c");

    cl::message m = cl::ParseMessage2(record.c_str());
    EXPECT_GT(m.mid, 0);
    EXPECT_EQ(m.msg_type, 0);
    EXPECT_FALSE(m.is_read || m.is_encrypted || m.is_trash);
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_GT(m.from.uid, 0);
    EXPECT_GT(m.send_time2, 0);
    EXPECT_FALSE(m.send_date.empty() || m.send_time.empty() || m.from.user_name.empty()) << record;
    // The sender is named as the server names him ("bob-host"), the name his
    // own login carries as its full user name.
    auto login = post("v1=2.6b&r_login=1&user=bob&pass=bob");
    const std::string full = cl::TLogin::ReadLoginUserData(login.out).full_name;
    EXPECT_EQ(full.rfind("bob-", 0), 0u) << login.out;
    EXPECT_EQ(m.from.global_user_name, full) << record;

    // The probe's cache line: 36 values, the body as value 22, value 16
    // empty without an attachment, and it reads back to the same record.
    auto probe = ktest::run_program({ktest::bin_path("mivra-probe"), "cacheline", record, body});
    ASSERT_EQ(probe.status, 0) << probe.err;
    std::string line = probe.out.substr(0, probe.out.find('\n'));
    EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 36) << line;
    std::vector<std::string> values;
    std::string rest = line;
    while (!rest.empty()) values.push_back(cl::NextValueFrom(rest));
    ASSERT_EQ(values.size(), 36u) << line;
    EXPECT_EQ(values[15], "");
    EXPECT_EQ(values[21], body);
    cl::message cached = cl::ParseMessage3(line.c_str(), true);
    EXPECT_EQ(cached.body, body);
    EXPECT_EQ(cached.mid, m.mid);
    EXPECT_EQ(cached.from.user_name, m.from.user_name);
    EXPECT_EQ(cached.send_time2, m.send_time2);
    server.stop();
}

}  // namespace
