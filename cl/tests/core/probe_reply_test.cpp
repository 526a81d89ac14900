// The probe's reply, record, size, width and picture commands, with real
// replies of kestrumsvr fetched by curl.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(ReplyProbe, ReadsReplies) {
    struct Row {
        const char* command;
        const char* input;
        const char* out;
    };
    const Row rows[] = {
        {"success", "result failure\r\nmessage2 x\r\nmessage Not allowed\r\n", "false\nNot allowed\n"},
        {"success", "+ OK\r\n", "true\n"},
        {"special", "is_expired_login 1\r\nmessage Login ended\r\n", "true\nLogin ended\n"},
        {"special", "result success\r\n", "false\n"},
    };
    for (const auto& r : rows) {
        ktest::RunOptions opt;
        opt.input = r.input;
        auto res = ktest::run_program({ktest::bin_path("mivra-probe"), r.command}, opt);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, r.out) << r.command << " " << r.input;
    }
}

// The desktop client's replies of a real server, fetched with curl.
TEST(ReplyProbe, RealServerReplies) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    struct Row {
        const char* body;
        const char* out;
    };
    for (const Row& r : {Row{"fake_client=true&cmd=ping", "true\n"},
                         Row{"fake_client=true&cmd=nosuch", "false\nInvalid Request\n"}}) {
        // The pid file can come a moment before the port answers.
        ktest::RunOptions patient;
        patient.timeout = std::chrono::seconds(40);
        auto reply = ktest::run_program({"/usr/bin/curl", "-s", "-m", "10", "--retry", "20", "--retry-delay", "1",
                                         "--retry-connrefused", "-d", r.body, server.url("/")},
                                        patient);
        ASSERT_EQ(reply.status, 0) << reply.err;
        ktest::RunOptions opt;
        opt.input = reply.out;
        auto res = ktest::run_program({ktest::bin_path("mivra-probe"), "success"}, opt);
        EXPECT_EQ(res.out, r.out) << r.body << ": " << reply.out;
    }
}

TEST(ReplyProbe, RecordsSizesWidthsPictures) {
    struct Row {
        std::vector<std::string> args;
        const char* out;
    };
    const Row rows[] = {
        {{"parseuser", "1:25:Ann:extra"}, "1 25 Ann:extra\n"},
        {{"bytes", "10240000"}, "9 MB\n"},
        {{"bytes", "9999"}, "9,999 bytes\n"},
        {{"buttonwidth", "Hello World"}, "78\n"},
        {{"combowidth"}, "40\n"},
        {{"adjust", "100", "50"}, "177\n"},
        {{"adjust", "100", "-50"}, "50\n"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> argv{ktest::bin_path("mivra-probe")};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        auto res = ktest::run_program(argv);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, r.out) << r.args[0];
    }
}
