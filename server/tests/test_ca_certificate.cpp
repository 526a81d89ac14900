// A certificate from a certification authority: the leaf and the chain above
// it in the certificate file the server reads, checked by a client that
// trusts only the authority's root, and a renewal taken in by -reload.
#include <gtest/gtest.h>

#include "server_cli.h"
#include "testsupport.h"

#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A root, an intermediate below it, and two leaves for localhost signed by
// the intermediate ("one" and its renewal "two"), each with its chain file.
const char* const make_ca = R"sh(set -e
cd "$1"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -subj "/CN=Test Root CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
q openssl req -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr -subj "/CN=Test Intermediate CA"
printf 'basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n' > inter.ext
q openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -CAcreateserial -out inter.pem -days 30 -extfile inter.ext
printf 'basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' > leaf.ext
for n in one two; do
  q openssl req -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj /CN=localhost
  q openssl x509 -req -in $n.csr -CA inter.pem -CAkey inter.key -CAcreateserial -out $n.crt -days 30 -extfile leaf.ext
  cat $n.crt inter.pem > $n.chain.pem
  openssl x509 -in $n.crt -noout -serial
done
)sh";

class CaCertificate : public testing::Test {
protected:
    ktest::TempDir ca;
    ktest::ServerRun s;
    std::string serial_one, serial_two;

    void SetUp() override {
        ASSERT_EQ(ktest::missing_tools({"openssl"}), "");
        auto r = ktest::run_program({"/bin/sh", "-c", make_ca, "make_ca", ca.path()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("serial=(\\w+)\\nserial=(\\w+)\\n"))) << r.out;
        serial_one = m[1], serial_two = m[2];
    }
    // The key and the leaf with its chain, in the files the server reads for its domain.
    void install(const std::string& leaf, const std::string& chain_file) {
        ASSERT_TRUE(ktest::write_file(s.dir.file("private_key_localhost.pem"), ktest::read_file(ca.file(leaf + ".key"))));
        ASSERT_EQ(chmod(s.dir.file("private_key_localhost.pem").c_str(), 0600), 0);
        ASSERT_TRUE(ktest::write_file(s.dir.file("certificate_localhost.pem"), ktest::read_file(ca.file(chain_file))));
    }
    int ssl_port() {
        std::smatch m;
        const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
        return std::regex_search(ini, m, std::regex("\\nssl_port ([0-9]+)\\n")) ? std::stoi(m[1]) : 0;
    }
    // What a client trusting only the root sees: the verdict and the leaf's serial.
    ktest::RunResult client() {
        const std::string cmd = "openssl s_client -connect 127.0.0.1:" + std::to_string(ssl_port()) +
                                " -servername localhost -verify_hostname localhost -verify_return_error -CAfile '" +
                                ca.file("root.pem") + "' </dev/null 2>&1 | tee /dev/stderr | openssl x509 -noout -serial";
        return ktest::run_program({"/bin/bash", "-o", "pipefail", "-c", cmd});
    }
};

TEST_F(CaCertificate, TheChainIsServedAndARenewalIsTakenOnReload) {
    s.seed_key = false;
    install("one", "one.chain.pem");
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = client();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "Verify return code: 0 (ok)")) << r.err;
    EXPECT_EQ(r.out, "serial=" + serial_one + "\n") << r.err;

    install("two", "two.chain.pem");
    ASSERT_EQ(servercli::kestrum(s, {"-reload"}).status, 0);
    EXPECT_TRUE(ktest::wait_until([&] { return client().out == "serial=" + serial_two + "\n"; }, std::chrono::seconds(10)))
        << client().err;
    r = client();
    EXPECT_TRUE(has(r.err, "Verify return code: 0 (ok)")) << r.err;
    EXPECT_FALSE(has(s.logs(), "SSL Key Initialisation fail")) << s.logs();
}

// The check above means something: the leaf without its chain is refused
// by the same client.
TEST_F(CaCertificate, ALeafWithoutItsChainFailsTheSameCheck) {
    s.seed_key = false;
    install("one", "one.crt");
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = client();
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "Verify return code: 0 (ok)")) << r.err;
}

} // namespace
