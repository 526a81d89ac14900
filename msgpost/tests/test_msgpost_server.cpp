// msgpost against a real kestrumsvr (plain and secure port) and against
// openssl s_server with a certificate for another name.
#include "msgpost_run.h"
#include "umsg.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

struct received {
    std::string from, text;
    int mid = 0, attachments = 0;
};

class MsgpostServer : public ::testing::Test {
protected:
    static ktest::ServerRun* s;
    static int ssl_port;

    static void SetUpTestSuite() {
        s = new ktest::ServerRun;
        ASSERT_TRUE(s->start());
        for (auto [user, pass] : {std::pair{"administrator", "pw-admin"}, {"alice", "pw-a"}, {"bob", "pw-b"}}) {
            ktest::RunResult r = ktest::run_program(
                {ktest::bin_path("kestrumsvr"), "-ini", s->dir.file("kestrumsvr.ini"), "-set_user", user, pass});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        std::istringstream ini(ktest::read_file(s->dir.file("kestrumsvr.ini")));
        for (std::string l; std::getline(ini, l);)
            if (l.rfind("ssl_port ", 0) == 0) ssl_port = std::stoi(l.substr(9));
    }
    static void TearDownTestSuite() {
        s->stop();
        EXPECT_FALSE(has(s->proc.out(), "Sanitizer")) << s->proc.out();
        delete s;
        s = nullptr;
    }

    static std::string bob_dir() { return s->dir.file("users/u0/3"); } // the third account made
    // The last message in bob's first bucket.
    static received last_of_bob() {
        received out;
        std::string f = ktest::read_file(bob_dir() + "/m0/m0.dat");
        if (f.size() < static_cast<size_t>(UMSG_RECORDS_AT)) return out;
        std::istringstream in(f.substr(UMSG_RECORDS_AT));
        for (std::string l; std::getline(in, l);) {
            umsg* m = umsg_decode(l.c_str());
            if (!m) continue;
            out = {m->from_display ? m->from_display : "", m->message ? m->message : "", m->mid, m->num_attachments};
            umsg_free(m);
        }
        return out;
    }
    static ktest::RunResult send(const std::string& server, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"-server", server, "-user", "alice", "-time_out", "10"};
        args.insert(args.end(), more.begin(), more.end());
        return msgpost_run(args);
    }
};

ktest::ServerRun* MsgpostServer::s = nullptr;
int MsgpostServer::ssl_port = 0;

TEST_F(MsgpostServer, PlainPortDeliversAndRefusesAWrongPassword) {
    const std::string url = "http://127.0.0.1:" + std::to_string(s->port);
    ktest::RunResult run = send(url, {"-pass", "pw-a", "bob", "Hi", "there"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("* Connecting to " + url + "\n* Sending .", 0), 0u) << run.out;
    EXPECT_TRUE(has(run.out, ".\n+ ")) << run.out;
    received got = last_of_bob();
    EXPECT_EQ(got.text, "Hi there");
    EXPECT_EQ(got.from, "Alice"); // the display name

    run = send(url, {"-pass", "wrong", "bob", "Not", "delivered"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has(run.out, ".\n- ")) << run.out;
    EXPECT_EQ(last_of_bob().mid, got.mid);
    for (const auto& log : std::filesystem::directory_iterator(s->dir.file("log")))
        EXPECT_FALSE(has(ktest::read_file(log.path()), "pw-a")) << log.path();
}

TEST_F(MsgpostServer, SecurePortNeedsTheServersCertificate) {
    const std::string url = "https://localhost:" + std::to_string(ssl_port);
    const std::string cert = s->dir.file("certificate_localhost.pem");
    ktest::RunResult run = send(url, {"-pass", "pw-a", "-ca_file", cert, "bob", "Over", "TLS"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(last_of_bob().text, "Over TLS");
    run = send(url, {"-pass", "pw-a", "bob", "Not", "trusted"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has(run.out, "\n- Could not connect securely to " + url)) << run.out;
    // the certificate names localhost, not the address
    run = send("https://127.0.0.1:" + std::to_string(ssl_port), {"-pass", "pw-a", "-ca_file", cert, "bob", "No"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(last_of_bob().text, "Over TLS");
}

TEST_F(MsgpostServer, AttachmentsArriveByteForByte) {
    ktest::TempDir dir;
    std::string random(100 * 1024, 0);
    std::ifstream("/dev/urandom", std::ios::binary).read(random.data(), static_cast<std::streamsize>(random.size()));
    ktest::write_file(dir.file("notes.txt"), "line one\r\nline two\n");
    ktest::write_file(dir.file("random.bin"), random);
    ktest::RunResult run = send("http://127.0.0.1:" + std::to_string(s->port),
                                {"-pass", "pw-a", "-attach", dir.file("notes.txt"), "-attach", dir.file("random.bin"),
                                 "bob", "Two", "files"});
    EXPECT_EQ(run.status, 0) << run.out;
    received got = last_of_bob();
    EXPECT_EQ(got.text, "Two files");
    EXPECT_EQ(got.attachments, 2);
    const std::string att = bob_dir() + "/m0/att0/att" + std::to_string(got.mid);
    EXPECT_EQ(ktest::read_file(att + ".dat"), "line one\r\nline two\n");
    EXPECT_TRUE(ktest::read_file(att + "-2.dat") == random);
}

TEST(MsgpostTls, CertificateForAnotherNameIsRefused) {
    ktest::TempDir dir;
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    ktest::RunResult made = ktest::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                                "/CN=other.example", "-addext", "subjectAltName=DNS:other.example"});
    ASSERT_EQ(made.status, 0) << made.err;
    int port = ktest::free_port();
    ktest::Process server;
    ASSERT_TRUE(server.start({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                              cert, "-key", key, "-www", "-quiet"}));
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            int fd = ktest::connect_local(port);
            if (fd >= 0) close(fd);
            return fd >= 0;
        },
        std::chrono::seconds(10)));
    // Trusted, but it names someone else.
    ktest::RunResult run = msgpost_run({"-server", "https://localhost:" + std::to_string(port), "-user", "alice",
                                        "-pass", "pw-a", "-ca_file", cert, "-time_out", "5", "bob", "Hi"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has(run.out, "- Could not connect securely to https://localhost:" + std::to_string(port) +
                                 " (certificate not accepted: hostname mismatch)"))
        << run.out;
    EXPECT_FALSE(has(server.out(), "pw-a"));
}

} // namespace
