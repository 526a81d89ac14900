// A real MivraClient logged in as ann gets a message that bob signed with
// the openssl command line: his certificate is fetched from the server and
// asked about (with its SHA-256 fingerprint) before it is kept, then the
// headers name the signature as bob's. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, SignedMessageTrust) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("signed_message_trust.sh", shots);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* shot : {"question.png", "signed.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << r.out << r.err;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The kept file is bob's certificate.
    EXPECT_EQ(ktest::read_file(shots + "/kept.crt"), ktest::read_file(shots + "/keys/bob.crt"));
    EXPECT_NE(log.find("Signed with recognized digital signature for bob-localhost"), std::string::npos);
    EXPECT_NE(log.find("uname=bob%2Dlocalhost"), std::string::npos);
}
