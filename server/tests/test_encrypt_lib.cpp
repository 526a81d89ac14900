// Keys, certificates and PKCS#7, checked against the openssl command in both
// directions: what we write must be read by openssl, what openssl writes
// must be read by us.
#define OPENSSL_SUPPRESS_DEPRECATED // RAND_METHOD stands in for an unseeded generator
#include "encrypt_lib.h"

#include "dmalloc.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

const char OPENSSL[] = "/usr/bin/openssl";

ktest::RunResult ossl(std::vector<std::string> args) {
    args.insert(args.begin(), OPENSSL);
    return ktest::run_program(args);
}

int perm_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

struct CText {
    char* p;
    explicit CText(char* t) : p(t) {}
    ~CText() { real_free(p); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
};

// Bytes that a text-mode path would change: CR LF, a lone LF, NUL and high bytes.
const char BINARY_BYTES[] = "line one\r\nline two\n\0\xff\xfe end\r";
const std::string BINARY(BINARY_BYTES, sizeof BINARY_BYTES - 1);

// Two key pairs: the build's two test keys (making keys is the slow part, and
// is tested on its own), each with a certificate made here.
class EncryptLibKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ktest::TempDir();
        for (int i = 0; i < 2; i++) {
            key_path_[i] = dir_->file("key" + std::to_string(i) + ".pem");
            cert_path_[i] = dir_->file("cert" + std::to_string(i) + ".pem");
            // Written again by the library, as it writes the keys it makes.
            EVP_PKEY* made = encrypt_lib_read_private_key(ktest::test_key_path(i).c_str(), nullptr);
            ASSERT_NE(made, nullptr);
            ASSERT_EQ(encrypt_lib_write_private_key(key_path_[i].c_str(), made, nullptr), 1);
            EVP_PKEY_free(made);
            std::string name = i ? "bob@example.org" : "localhost";
            ASSERT_EQ(encrypt_lib_create_certificate(cert_path_[i].c_str(), key_path_[i].c_str(), nullptr,
                                                     name.c_str(), 3650),
                      1);
            key_[i] = encrypt_lib_read_private_key(key_path_[i].c_str(), nullptr);
            cert_[i] = encrypt_lib_read_certificate(cert_path_[i].c_str());
            ASSERT_NE(key_[i], nullptr);
            ASSERT_NE(cert_[i], nullptr);
        }
    }
    static void TearDownTestSuite() {
        for (int i = 0; i < 2; i++) {
            EVP_PKEY_free(key_[i]);
            X509_free(cert_[i]);
        }
        delete dir_;
    }
    std::string p(const std::string& name) const { return tmp.file(name); }
    static ktest::TempDir* dir_;
    static std::string key_path_[2], cert_path_[2];
    static EVP_PKEY* key_[2];
    static X509* cert_[2];
    ktest::TempDir tmp;
};
ktest::TempDir* EncryptLibKeys::dir_;
std::string EncryptLibKeys::key_path_[2], EncryptLibKeys::cert_path_[2];
EVP_PKEY* EncryptLibKeys::key_[2];
X509* EncryptLibKeys::cert_[2];

time_t asn1_time(const ASN1_TIME* t) {
    struct tm tm {};
    if (ASN1_TIME_to_tm(t, &tm) != 1) return 0;
    return timegm(&tm);
}

// ---- Keys and certificates ----

TEST_F(EncryptLibKeys, KeyAndSelfSignedCertificateAsOpensslSeesThem) {
    // A key and certificate made here, as the server makes its own.
    const std::string made_key = p("made_key.pem"), made_cert = p("made_cert.pem");
    ASSERT_EQ(encrypt_lib_create_private_key(made_key.c_str(), 2048, nullptr), 1);
    ASSERT_EQ(encrypt_lib_create_certificate(made_cert.c_str(), made_key.c_str(), nullptr, "localhost", 3650), 1);
    EXPECT_EQ(perm_of(made_key), 0600);
    auto check = ossl({"rsa", "-check", "-noout", "-in", made_key});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(contains(check.out, "RSA key ok")) << check.out;
    auto text = ossl({"rsa", "-noout", "-text", "-in", made_key});
    EXPECT_TRUE(contains(text.out, "Private-Key: (2048 bit")) << text.out;
    EXPECT_TRUE(contains(ktest::read_file(made_key), "-----BEGIN RSA PRIVATE KEY-----"));

    auto x = ossl({"x509", "-noout", "-subject", "-ext", "subjectAltName", "-in", made_cert});
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_TRUE(contains(x.out, "subject=CN = localhost\n")) << x.out;
    EXPECT_TRUE(contains(x.out, "DNS:localhost")) << x.out;
    auto full = ossl({"x509", "-noout", "-text", "-in", made_cert});
    EXPECT_TRUE(contains(full.out, "Version: 3 (0x2)")) << full.out;
    EXPECT_TRUE(contains(full.out, "Signature Algorithm: sha256WithRSAEncryption")) << full.out;
    EXPECT_TRUE(contains(full.out, "Netscape Cert Type")) << full.out;
    // The certificate belongs to the key.
    auto mod_key = ossl({"rsa", "-noout", "-modulus", "-in", made_key});
    auto mod_cert = ossl({"x509", "-noout", "-modulus", "-in", made_cert});
    EXPECT_EQ(mod_key.out, mod_cert.out);
}

TEST_F(EncryptLibKeys, ValidFromTwoDaysAgoWithARandomSerial) {
    time_t now = time(nullptr);
    ASSERT_EQ(encrypt_lib_create_certificate2(p("again.pem").c_str(), key_[0], "localhost", 3650), 1);
    X509* again = encrypt_lib_read_certificate(p("again.pem").c_str());
    ASSERT_NE(again, nullptr);
    for (X509* c : {cert_[0], again}) {
        EXPECT_NEAR(static_cast<double>(asn1_time(X509_get0_notBefore(c))), static_cast<double>(now - 172800), 120);
        EXPECT_NEAR(static_cast<double>(asn1_time(X509_get0_notAfter(c))), static_cast<double>(now + 3650L * 86400),
                    120);
        const ASN1_INTEGER* serial = X509_get0_serialNumber(c);
        EXPECT_GE(serial->length, 8);
        EXPECT_EQ(serial->type, V_ASN1_INTEGER); // positive
    }
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(cert_[0]), X509_get0_serialNumber(again)), 0);
    X509_free(again);
}

TEST_F(EncryptLibKeys, SubjectAndAltNameForTheName) {
    struct {
        const char* name;
        const char* email;
        const char* subject;
        const char* alt; // empty: no subjectAltName at all
    } cases[] = {
        {"localhost", nullptr, "CN = localhost", "DNS:localhost"},
        {"chat.example.org", "admin@example.org", "CN = chat.example.org, emailAddress = admin@example.org",
         "DNS:chat.example.org, email:admin@example.org"},
        {"kim@example.org", nullptr, "CN = kim@example.org", "email:kim@example.org"},
        {"kim@example.org", "kim@example.org", "CN = kim@example.org, emailAddress = kim@example.org",
         "email:kim@example.org\n"},
        {"127.0.0.1", nullptr, "CN = 127.0.0.1", "IP Address:127.0.0.1"},
        {"*.example.org", nullptr, "CN = *.example.org", "DNS:*.example.org"},
        {"Kim Smith", nullptr, "CN = Kim Smith", ""},
        // A comma in the name must not become a second entry.
        {"a.example,DNS:evil.example", nullptr, "CN = \"a.example,DNS:evil.example\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cert = p("alt.pem");
        ASSERT_EQ(encrypt_lib_create_certificate3(cert.c_str(), key_[0], c.name, c.email, 30), 1);
        auto r = ossl({"x509", "-noout", "-subject", "-ext", "subjectAltName", "-in", cert});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, std::string("subject=") + c.subject + "\n")) << r.out;
        if (c.alt[0])
            EXPECT_TRUE(contains(r.out, c.alt)) << r.out;
        else
            EXPECT_FALSE(contains(r.out, "Subject Alternative Name")) << r.out;
    }
}

TEST_F(EncryptLibKeys, PassPhrases) {
    struct {
        const char* pass;
        bool encrypted;
    } cases[] = {{nullptr, false}, {"", false}, {"s3cret phrase", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass ? c.pass : "(none)");
        std::string key = p("pass.pem");
        ASSERT_EQ(encrypt_lib_write_private_key(key.c_str(), key_[0], c.pass), 1);
        std::string pem = ktest::read_file(key);
        EXPECT_EQ(contains(pem, "DEK-Info: DES-EDE3-CBC,"), c.encrypted);
        EXPECT_EQ(perm_of(key), 0600);
        EVP_PKEY* same = encrypt_lib_read_private_key(key.c_str(), c.pass);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(same, key_[0]), 1);
        EVP_PKEY_free(same);
        EVP_PKEY* wrong = encrypt_lib_read_private_key(key.c_str(), c.encrypted ? "other" : "ignored");
        EXPECT_EQ(wrong != nullptr, !c.encrypted);
        EVP_PKEY_free(wrong);
        if (c.encrypted) {
            EXPECT_EQ(encrypt_lib_read_private_key(key.c_str(), nullptr), nullptr);
            // A certificate from an encrypted key needs its pass phrase.
            EXPECT_EQ(encrypt_lib_create_certificate(p("c.pem").c_str(), key.c_str(), nullptr, "x", 1), 0);
            EXPECT_EQ(encrypt_lib_create_certificate(p("c.pem").c_str(), key.c_str(), c.pass, "x", 1), 1);
            auto r = ossl({"rsa", "-check", "-noout", "-in", key, "-passin", std::string("pass:") + c.pass});
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

TEST_F(EncryptLibKeys, RewrittenKeyIsPrivateAndTheOldBytesAreWiped) {
    std::string key = p("server.pem");
    ASSERT_TRUE(ktest::write_file(key, "old key material"));
    chmod(key.c_str(), 0644);
    // A second name for the old file shows what became of its bytes.
    ASSERT_EQ(link(key.c_str(), p("old.link").c_str()), 0);
    mode_t old_mask = umask(0);
    int ok = encrypt_lib_write_private_key(key.c_str(), key_[0], nullptr);
    umask(old_mask);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(perm_of(key), 0600);
    EXPECT_EQ(ktest::read_file(p("old.link")), std::string(16, '\0'));
    EVP_PKEY* back = encrypt_lib_read_private_key(key.c_str(), nullptr);
    EXPECT_NE(back, nullptr);
    EVP_PKEY_free(back);
}

TEST_F(EncryptLibKeys, FailedRewriteKeepsTheOldKey) {
    std::string key = p("keep.pem"), cert = p("keep_cert.pem");
    ASSERT_TRUE(ktest::write_file(key, "old key material"));
    ASSERT_TRUE(ktest::write_file(cert, "old certificate"));
    {
        ktest::FileSizeLimit full(100);
        EXPECT_EQ(encrypt_lib_write_private_key(key.c_str(), key_[0], nullptr), 0);
        EXPECT_EQ(encrypt_lib_write_certificate(cert.c_str(), cert_[0]), 0);
    }
    EXPECT_EQ(ktest::read_file(key), "old key material");
    EXPECT_EQ(ktest::read_file(cert), "old certificate");
    // A public key has no private part to write.
    EVP_PKEY* pub = encrypt_lib_read_public_key(cert_path_[0].c_str());
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(encrypt_lib_write_private_key(key.c_str(), pub, nullptr), 0);
    EVP_PKEY_free(pub);
    EXPECT_EQ(ktest::read_file(key), "old key material");
    EXPECT_EQ(encrypt_lib_create_private_key(p("no/such/folder/k.pem").c_str(), 2048, nullptr), 0);
    EXPECT_EQ(encrypt_lib_create_certificate(p("c.pem").c_str(), p("missing.pem").c_str(), nullptr, "x", 1), 0);
    EXPECT_FALSE(ktest::file_exists(p("c.pem")));
}

// A generator that reports too little randomness yet hands out bytes (all
// guessable), and counts what it is fed.
int fed = 0;
uint32_t guessable = 1;
int unseeded_status() { return 0; }
int unseeded_bytes(unsigned char* buf, int n) {
    for (int i = 0; i < n; i++) {
        guessable = guessable * 1103515245u + 12345u;
        buf[i] = static_cast<unsigned char>(guessable >> 16);
    }
    return 1;
}
int unseeded_seed(const void*, int) { return ++fed, 1; }
int unseeded_add(const void*, int, double) { return ++fed, 1; }

TEST_F(EncryptLibKeys, UnseededGeneratorRefusesKeyCreation) {
    static RAND_METHOD unseeded = {unseeded_seed, unseeded_bytes, nullptr, unseeded_add, unseeded_bytes,
                                   unseeded_status};
    const RAND_METHOD* saved = RAND_get_rand_method();
    ASSERT_EQ(RAND_set_rand_method(&unseeded), 1);
    fed = 0;
    std::string key = p("weak.pem");
    int made = encrypt_lib_create_private_key(key.c_str(), 2048, nullptr);
    char* args[] = {const_cast<char*>("localhost"), const_cast<char*>(key.c_str()),
                    const_cast<char*>(p("weak_cert.pem").c_str())};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = encrypt_lib_create_key_mode(3, args);
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    RAND_set_rand_method(saved);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(contains(err, "random")) << err;
    EXPECT_FALSE(ktest::file_exists(key));
    EXPECT_EQ(fed, 0) << "guessable bytes were fed to the generator";
}

TEST_F(EncryptLibKeys, RequestAndFullSubjectCertificate) {
    encrypt_subject s{"Kim", "Kestrum", "", "Bern", nullptr, "CH", "kim@example.org"};
    const std::string want = "CN = Kim, O = Kestrum, ST = Bern, C = CH, emailAddress = kim@example.org";
    ASSERT_EQ(encrypt_lib_create_csr(p("req.pem").c_str(), key_path_[0].c_str(), nullptr, 7, &s), 1);
    auto r = ossl({"req", "-verify", "-noout", "-subject", "-in", p("req.pem")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out + r.err, "verify OK")) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "subject=" + want + "\n")) << r.out;

    ASSERT_EQ(encrypt_lib_create_cert(p("full.pem").c_str(), key_path_[0].c_str(), nullptr, 10, &s), 1);
    auto x = ossl({"x509", "-noout", "-subject", "-issuer", "-in", p("full.pem")});
    EXPECT_TRUE(contains(x.out, "subject=" + want + "\n")) << x.out;
    EXPECT_TRUE(contains(x.out, "issuer=" + want + "\n")) << x.out;
    X509* full = encrypt_lib_read_certificate(p("full.pem").c_str());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(X509_get_ext_count(full), 0);
    EXPECT_EQ(X509_get_signature_nid(full), NID_sha256WithRSAEncryption);
    X509_free(full);
    // A country must be two letters; the bad entry fails the whole request.
    encrypt_subject bad{"Kim", nullptr, nullptr, nullptr, nullptr, "Switzerland", nullptr};
    EXPECT_EQ(encrypt_lib_create_csr2(p("bad.pem").c_str(), key_[0], 0, &bad), 0);
    EXPECT_FALSE(ktest::file_exists(p("bad.pem")));
}

TEST_F(EncryptLibKeys, CertificateTextsAndFiles) {
    CText pem(encrypt_lib_cert_to_bf(cert_[0]));
    ASSERT_NE(pem.p, nullptr);
    EXPECT_EQ(std::string(pem.p), ktest::read_file(cert_path_[0]));
    X509* back = encrypt_lib_bf_to_cert(pem.p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_cmp(back, cert_[0]), 0);
    X509_free(back);
    EXPECT_EQ(encrypt_lib_bf_to_cert("not a certificate"), nullptr);

    ASSERT_TRUE(ktest::write_file(p("junk.pem"), "junk"));
    EXPECT_EQ(encrypt_lib_read_certificate2(p("junk.pem").c_str(), 0), nullptr);
    EXPECT_EQ(encrypt_lib_read_certificate2(p("junk.pem").c_str(), 1), encrypt_lib_no_cert());
    EXPECT_EQ(encrypt_lib_read_certificate2(p("missing.pem").c_str(), 1), nullptr);
    EXPECT_EQ(encrypt_lib_read_public_key(p("missing.pem").c_str()), nullptr);
    EVP_PKEY* pub = encrypt_lib_read_public_key(cert_path_[0].c_str());
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(pub, key_[0]), 1);
    EVP_PKEY_free(pub);
}

// ---- PKCS#7 ----

TEST_F(EncryptLibKeys, OurEnvelopeOpensWithOpensslAndUs) {
    X509* both[] = {cert_[0], cert_[1]};
    CText enc(encrypt_lib_encrypt(both, 2, BINARY.data(), static_cast<int>(BINARY.size())));
    ASSERT_NE(enc.p, nullptr);
    ASSERT_TRUE(ktest::write_file(p("enc.pem"), enc.p));
    auto algo = ossl({"asn1parse", "-in", p("enc.pem")});
    EXPECT_TRUE(contains(algo.out, "des-ede3-cbc")) << algo.out;
    for (int i = 0; i < 2; i++) {
        auto r = ossl({"smime", "-decrypt", "-binary", "-inform", "PEM", "-in", p("enc.pem"), "-recip",
                       cert_path_[i], "-inkey", key_path_[i], "-out", p("plain")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ktest::read_file(p("plain")), BINARY);
        char* out = nullptr;
        int len = -1;
        ASSERT_EQ(encrypt_lib_decrypt(enc.p, cert_[i], key_[i], &out, &len), 1);
        EXPECT_EQ(std::string(out, static_cast<size_t>(len)), BINARY);
        EXPECT_EQ(out[len], '\0');
        real_free(out);
    }
}

TEST_F(EncryptLibKeys, OpensslEnvelopeOpensWithUs) {
    ASSERT_TRUE(ktest::write_file(p("data"), BINARY));
    for (const char* cipher : {"-des3", "-aes-256-cbc"}) {
        SCOPED_TRACE(cipher);
        auto r = ossl({"smime", "-encrypt", "-binary", cipher, "-outform", "PEM", "-in", p("data"), "-out",
                       p("enc.pem"), cert_path_[1]});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string enc = ktest::read_file(p("enc.pem"));
        char* out = nullptr;
        int len = -1;
        ASSERT_EQ(encrypt_lib_decrypt(enc.c_str(), cert_[1], key_[1], &out, &len), 1);
        EXPECT_EQ(std::string(out, static_cast<size_t>(len)), BINARY);
        real_free(out);
        // The other key cannot open it, and the outputs stay as they were.
        char* keep = nullptr;
        int keep_len = 42;
        EXPECT_EQ(encrypt_lib_decrypt(enc.c_str(), cert_[0], key_[0], &keep, &keep_len), 0);
        EXPECT_EQ(keep, nullptr);
        EXPECT_EQ(keep_len, 42);
    }
    char* out = nullptr;
    int len = 0;
    EXPECT_EQ(encrypt_lib_decrypt("-----BEGIN PKCS7-----\nnot base64\n-----END PKCS7-----\n", cert_[0], key_[0],
                                  &out, &len),
              0);
    X509* none[] = {encrypt_lib_no_cert()};
    EXPECT_EQ(encrypt_lib_encrypt(none, 1, "x", 1), nullptr);
}

TEST_F(EncryptLibKeys, OurSignatureVerifiesWithOpensslAndUs) {
    CText sig(encrypt_lib_sign(BINARY.data(), static_cast<int>(BINARY.size()), cert_[0], key_[0]));
    ASSERT_NE(sig.p, nullptr);
    ASSERT_TRUE(ktest::write_file(p("sig.pem"), sig.p));
    ASSERT_TRUE(ktest::write_file(p("data"), BINARY));
    auto r = ossl({"smime", "-verify", "-binary", "-noverify", "-inform", "PEM", "-in", p("sig.pem"), "-content",
                   p("data"), "-out", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Verification successful")) << r.err;
    auto algo = ossl({"asn1parse", "-in", p("sig.pem")});
    EXPECT_TRUE(contains(algo.out, ":sha256\n")) << algo.out;
    // Detached: the data itself is not inside the signature.
    EXPECT_FALSE(contains(algo.out, "line one"));

    X509* signer = encrypt_lib_verify_and_get_cert(BINARY.data(), static_cast<int>(BINARY.size()), sig.p);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(X509_cmp(signer, cert_[0]), 0);
    EXPECT_NE(signer, cert_[0]); // a copy the caller owns
    X509_free(signer);
}

TEST_F(EncryptLibKeys, OpensslSignatureVerifiesWithUs) {
    ASSERT_TRUE(ktest::write_file(p("data"), BINARY));
    // Older signers used other digests; the signature names its own.
    for (const char* md : {"sha256", "sha1", "md5"}) {
        SCOPED_TRACE(md);
        auto r = ossl({"smime", "-sign", "-binary", "-md", md, "-in", p("data"), "-signer", cert_path_[1], "-inkey",
                       key_path_[1], "-outform", "PEM", "-out", p("sig.pem")});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string sig = ktest::read_file(p("sig.pem"));
        X509* signer = encrypt_lib_verify_and_get_cert(BINARY.data(), static_cast<int>(BINARY.size()), sig.c_str());
        ASSERT_NE(signer, nullptr);
        EXPECT_EQ(X509_cmp(signer, cert_[1]), 0);
        X509_free(signer);
        std::string changed = BINARY;
        changed[3] ^= 1;
        EXPECT_EQ(encrypt_lib_verify_and_get_cert(changed.data(), static_cast<int>(changed.size()), sig.c_str()),
                  nullptr);
        EXPECT_EQ(encrypt_lib_verify_and_get_cert(BINARY.data(), static_cast<int>(BINARY.size()) - 1, sig.c_str()),
                  nullptr);
    }
    EXPECT_EQ(encrypt_lib_verify_and_get_cert("x", 1, "no signature"), nullptr);
}

TEST_F(EncryptLibKeys, SelfTestEndsTheProcessWithItsReport) {
    std::string out = p("self_test.txt");
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(99);
            encrypt_lib_test2(key_path_[0].c_str(), cert_path_[0].c_str());
        },
        ::testing::ExitedWithCode(0), "");
    std::string report = ktest::read_file(out);
    EXPECT_TRUE(contains(report, "enc=")) << report;
    EXPECT_TRUE(contains(report, "dec=1\n")) << report;
    EXPECT_TRUE(contains(report, "rslt=27:[Testing Message Stuff!\nMore]\n")) << report;
    EXPECT_TRUE(contains(report, "verify same as original cert\n")) << report;
}

TEST(EncryptLib, SignatureBlockAtTheHead) {
    const std::string block = "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n";
    struct {
        std::string text;
        int want;
    } cases[] = {
        {block + "signed data", static_cast<int>(block.size())},
        {block, static_cast<int>(block.size())},
        {"x" + block, 0},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END PKCS7-----\n", 0},
        {"-----BEGIN PKCS7-----\nMIIB\n", 0},
        {"-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----", 0},
        {"-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\r\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(encrypt_lib_extract_signature(c.text.c_str()), c.want) << c.text;
    EXPECT_EQ(encrypt_lib_extract_signature(nullptr), 0);
}

// ---- Checksum and store ----

TEST(EncryptLib, CertificateChecksum) {
    struct {
        const char* text;
        int want;
    } cases[] = {
        {"", -1},
        {"----- \r\n\t.-", -1},
        {"A", 0},
        {"=", 64},
        {"/", 63},
        {"xyz", 873462},
        {"-x y\r\nz-", 873462},
        // Long texts wrap at 32 bits; a negative sum is made positive.
        {"zzzz", 120893460},
        {"zzzzz", 101038953},
        {"zzzzzzzzzzzz", 638054788},
    };
    for (const auto& c : cases) EXPECT_EQ(encrypt_cert_checksum(c.text), c.want) << c.text;
    EXPECT_EQ(encrypt_cert_checksum(nullptr), -1);
}

TEST_F(EncryptLibKeys, ChecksumIgnoresLineEnds) {
    std::string pem = ktest::read_file(cert_path_[0]), crlf;
    for (char ch : pem) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    int sum = encrypt_cert_checksum(pem.c_str());
    EXPECT_GT(sum, 0);
    EXPECT_EQ(encrypt_cert_checksum(crlf.c_str()), sum);
}

TEST_F(EncryptLibKeys, CertificateStore) {
    char buf[300];
    encrypt_lib_free();
    EXPECT_EQ(encrypt_lib_file_name(buf, sizeof buf, "kim"), nullptr);
    EXPECT_EQ(encrypt_lib_get_certificate("kim"), nullptr);
    EXPECT_EQ(encrypt_lib_expect_sig("kim"), 2);

    std::string dir = p("certs");
    ASSERT_EQ(encrypt_lib_set_certificate_dir(dir.c_str()), 1);
    EXPECT_EQ(perm_of(dir), 0700);
    ASSERT_NE(encrypt_lib_file_name(buf, sizeof buf, "kim"), nullptr);
    EXPECT_EQ(std::string(buf), dir + "/kim.txt");
    ASSERT_NE(encrypt_lib_expect_file_name(buf, sizeof buf, "kim"), nullptr);
    EXPECT_EQ(std::string(buf), dir + "/kim.expect_cert");
    EXPECT_EQ(encrypt_lib_file_name(buf, sizeof buf, "../kim"), nullptr);
    EXPECT_EQ(encrypt_lib_file_name(buf, sizeof buf, "a..b"), nullptr);
    // At most size - 2 characters; a longer path is refused, not cut.
    int fits = static_cast<int>(dir.size() + strlen("/kim.txt")) + 2;
    EXPECT_NE(encrypt_lib_file_name(buf, fits, "kim"), nullptr);
    EXPECT_EQ(encrypt_lib_file_name(buf, fits - 1, "kim"), nullptr);

    struct {
        int set;
        int want;
    } marks[] = {{1, 1}, {0, 0}, {7, 0}, {1, 1}, {2, 2}};
    for (const auto& m : marks) {
        EXPECT_EQ(encrypt_lib_set_expect_sig("kim", m.set), 1);
        EXPECT_EQ(encrypt_lib_expect_sig("kim"), m.want) << m.set;
    }
    EXPECT_EQ(encrypt_lib_set_expect_sig("../kim", 1), 0);
    EXPECT_EQ(encrypt_lib_expect_sig("../kim"), 2);

    EXPECT_EQ(encrypt_lib_get_certificate("kim"), nullptr); // never stored
    ASSERT_EQ(encrypt_lib_save_certificate("kim", encrypt_lib_no_cert()), 1);
    EXPECT_EQ(encrypt_lib_get_certificate("kim"), encrypt_lib_no_cert());
    ASSERT_EQ(encrypt_lib_save_certificate("kim", cert_[1]), 1);
    X509* got = encrypt_lib_get_certificate("kim");
    ASSERT_TRUE(encrypt_lib_is_cert(got));
    EXPECT_EQ(X509_cmp(got, cert_[1]), 0);
    X509_free(got);
    EXPECT_EQ(encrypt_lib_save_certificate("../kim", cert_[1]), 0);
    encrypt_lib_free();
    EXPECT_EQ(encrypt_lib_get_certificate("kim"), nullptr);
}

TEST_F(EncryptLibKeys, WipingRemoval) {
    EXPECT_EQ(encrypt_lib_delete_file(p("missing").c_str()), 1);
    ASSERT_TRUE(ktest::write_file(p("empty"), ""));
    EXPECT_EQ(encrypt_lib_delete_file(p("empty").c_str()), 1);
    EXPECT_TRUE(ktest::file_exists(p("empty")));
    ASSERT_TRUE(ktest::write_file(p("secret"), "top secret"));
    ASSERT_EQ(link(p("secret").c_str(), p("secret.link").c_str()), 0);
    EXPECT_EQ(encrypt_lib_file_size(p("secret").c_str()), 10);
    EXPECT_EQ(encrypt_lib_delete_file(p("secret").c_str()), 1);
    EXPECT_FALSE(ktest::file_exists(p("secret")));
    EXPECT_EQ(encrypt_lib_file_size(p("secret").c_str()), 0);
    EXPECT_EQ(ktest::read_file(p("secret.link")), std::string(10, '\0'));
}

// ---- -create_key ----

TEST_F(EncryptLibKeys, CreateKeyMode) {
    std::string key = p("k.pem"), cert = p("c.pem");
    std::vector<std::string> a = {"mail.example.org", key, cert, "2048", "30", "admin@example.org"};
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());

    testing::internal::CaptureStdout();
    EXPECT_EQ(encrypt_lib_create_key_mode(2, argv.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Usage -create_key domain/email key_file_name certificate_file_name [bits [expire_days "
              "[email_address]]]\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(encrypt_lib_create_key_mode(6, argv.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating private key...\nDone creating key (" + key +
                                                          ")\nCreating certificate...\nDone creating certificate (" +
                                                          cert + ")\n");
    EXPECT_EQ(perm_of(key), 0600);
    auto r = ossl({"x509", "-noout", "-subject", "-ext", "subjectAltName", "-enddate", "-in", cert});
    EXPECT_TRUE(contains(r.out, "subject=CN = mail.example.org, emailAddress = admin@example.org\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "DNS:mail.example.org, email:admin@example.org")) << r.out;
    X509* c = encrypt_lib_read_certificate(cert.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(static_cast<double>(asn1_time(X509_get0_notAfter(c))), static_cast<double>(time(nullptr) + 30 * 86400),
                120);
    X509_free(c);

    // Defaults: 2048 bits, 3650 days.
    std::vector<std::string> d = {"localhost", p("k2.pem"), p("c2.pem")};
    std::vector<char*> dv;
    for (auto& s : d) dv.push_back(s.data());
    testing::internal::CaptureStdout();
    EXPECT_EQ(encrypt_lib_create_key_mode(3, dv.data()), 0);
    testing::internal::GetCapturedStdout();
    auto t = ossl({"rsa", "-noout", "-text", "-in", d[1]});
    EXPECT_TRUE(contains(t.out, "Private-Key: (2048 bit")) << t.out;

    // A key that cannot be written fails with the reason and a non-zero code.
    std::vector<std::string> bad = {"localhost", p("no/such/k.pem"), p("c3.pem")};
    std::vector<char*> bv;
    for (auto& s : bad) bv.push_back(s.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(encrypt_lib_create_key_mode(3, bv.data()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create private key (" + bad[1] + ")\n");
    EXPECT_FALSE(ktest::file_exists(bad[2]));
}

} // namespace
