// A real MivraClient logs alice in on a server of encryption level 3: her
// key and certificate are made, private, registered and known to the server
// by their checksum; she sends bob an encrypted message that openssl
// decrypts, and reads bob's message encrypted and signed by openssl. Shots
// in build/e2e-shots/<test>/.
#include "core/reply.h"
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The values of the reply lines "NAME value", in order.
std::vector<std::string> Items(const std::string& reply, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, name.size() + 1, name + " ") == 0) out.push_back(line.substr(name.size() + 1));
        if (line == name) out.push_back("");
    }
    return out;
}

TEST(E2E, Encryption) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"openssl"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server("encryption_default 3\nuser_add_self_friend false\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    ASSERT_EQ(server.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("encryption.sh", shots, std::chrono::seconds(240));
    auto file = [&](const std::string& name) { return ktest::read_file(shots + "/" + name); };
    for (const char* shot : {"setup.png", "signed.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;

    // The first login: the notice names the key file, which is private.
    const std::string key_path = server.data.path() + "/Kestrum/users/127.0.0.1_" + server.port() + "-alice/private_key.txt";
    EXPECT_EQ(file("key-path.txt"), key_path + "\n");
    EXPECT_NE(file("setup-notice.txt").find(key_path), std::string::npos) << file("setup-notice.txt");
    EXPECT_EQ(file("key-mode.txt"), "600\n");
    EXPECT_EQ(file("folder-mode.txt"), "700\n");
    EXPECT_EQ(file("subject.txt"), "subject=CN = alice-127.0.0.1\n");

    // The server holds her certificate: bob gets the same text, and her
    // checksum makes the server answer "cert x".
    const std::string cert = file("alice.crt");
    ASSERT_FALSE(cert.empty());
    std::vector<std::string> got = Items(file("get-certificate.txt"), "cert");
    ASSERT_EQ(got.size(), 1u) << file("get-certificate.txt");
    EXPECT_EQ(cl::TplUnencode(got[0]), cert);
    EXPECT_EQ(Items(file("alice-login-csum.txt"), "cert"), std::vector<std::string>{"x"})
        << file("certsum.txt") << file("alice-login-csum.txt");

    // Alice's message reached bob as an envelope that openssl opens with his key.
    std::vector<std::string> data = Items(file("bob-messages.txt"), "data");
    ASSERT_FALSE(data.empty()) << file("bob-messages.txt");
    const std::string envelope = cl::TplUnencode(data.back());
    EXPECT_EQ(envelope.rfind("-----BEGIN PKCS7-----", 0), 0u) << envelope.substr(0, 200);
    ktest::write_file(shots + "/to-bob.p7", envelope);
    auto opened = ktest::run_program({"/usr/bin/openssl", "smime", "-decrypt", "-inform", "PEM", "-in", shots + "/to-bob.p7",
                                      "-recip", shots + "/bob.crt", "-inkey", shots + "/bob.key"});
    EXPECT_EQ(opened.out, "secret text") << opened.err;

    // bob's certificate (fetched at the send, met again as his signature's)
    // and her own are kept under the names the server gives them.
    EXPECT_EQ(file("certificates.txt"), "alice-localhost.txt\nbob-localhost.expect_cert\nbob-localhost.txt\n");

    EXPECT_EQ(file("problems.txt"), "");
    // Neither text reaches the log.
    const std::string log = file("dlog.txt");
    for (const char* text : {"secret text", "hello alice"}) EXPECT_EQ(log.find(text), std::string::npos) << text;
    EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos);
}

}  // namespace
