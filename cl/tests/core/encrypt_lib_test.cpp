// The certificate checksum the server computes too, the certificate
// handles with their no-certificate marker, and the private key file: its
// PEM form, its password, its mode and a failed write that keeps the old file.
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

namespace {

using namespace cl;

TEST(CertChecksum, CountsOnlyTheBase64AlphabetAndWrapsAt32Bits) {
    struct Row {
        std::string text;
        int sum;
    };
    const Row rows[] = {
        {"xyz", 873462},
        {"B-C", 135},  // the dash is skipped
        {"A", 0},
        {"", -1},
        {"----- \r\n\t", -1},  // nothing counted
        {"x\r\ny\nz", 873462},  // line ends do not count
        {"=", 64},
        {"+/", 62 * 133 + 63},
        // 133^5 overflows: the accumulator wraps, a negative one is negated.
        {"zzzzzz", 409292634},
        // The accumulator ends at 0x80000000, which stays negative.
        {"DhypJ4", -147483648},
    };
    for (const Row& r : rows) EXPECT_EQ(encrypt_cert_checksum(r.text), r.sum) << "[" << r.text << "]";
}

// The probe prints the checksum of a file's text as the login would send it.
TEST(CertChecksum, ProbeOfAFile) {
    ktest::TempDir dir;
    struct Row {
        const char* text;
        const char* out;
    };
    const Row rows[] = {{"xyz", "873462\n"}, {"", "-1\n"}, {"-----\r\n", "-1\n"}, {"B-C\n", "135\n"}};
    for (const Row& r : rows) {
        ASSERT_TRUE(ktest::write_file(dir.file("f"), r.text));
        auto run = ktest::run_program({ktest::bin_path("mivra-probe"), "certsum", dir.file("f")});
        EXPECT_EQ(run.status, 0) << r.text;
        EXPECT_EQ(run.out, r.out) << r.text;
    }
    auto missing = ktest::run_program({ktest::bin_path("mivra-probe"), "certsum", dir.file("none")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}

struct CertFree {
    void operator()(X509* c) const { encrypt_cert_free(c); }
};
using Cert = std::unique_ptr<X509, CertFree>;

Cert MakeCert(const std::string& name) {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(encrypt_lib_generate_key(2048), EVP_PKEY_free);
    return Cert(key ? encrypt_lib_make_certificate(key.get(), name, 10) : nullptr);
}

TEST(CertHandles, TheMarkerIsAValueOfItsOwn) {
    Cert a = MakeCert("a-host"), b = MakeCert("b-host");
    ASSERT_TRUE(a && b);
    Cert a2(encrypt_cert_dup(a.get()));
    ASSERT_NE(a2.get(), a.get()) << "a copy is a separate object";
    X509* const mark = kNoCertificate;
    struct Row {
        X509 *x, *y;
        int equal;  // 1: compare gives 0
    };
    const Row rows[] = {
        {mark, mark, 1}, {mark, a.get(), 0}, {a.get(), mark, 0}, {a.get(), a2.get(), 1},
        {a.get(), b.get(), 0}, {nullptr, nullptr, 1}, {nullptr, mark, 0}, {nullptr, a.get(), 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(encrypt_cert_compare(r.x, r.y) == 0, r.equal == 1) << r.x << " " << r.y;
        if (r.equal == 0) {
            EXPECT_NE(encrypt_cert_compare(r.x, r.y), 0);
        }
    }
    EXPECT_EQ(encrypt_cert_dup(mark), mark);
    EXPECT_EQ(encrypt_cert_dup(nullptr), nullptr);
    encrypt_cert_free(mark);  // nothing to release
    encrypt_cert_free(nullptr);
    EXPECT_FALSE(encrypt_is_cert(mark));
    EXPECT_TRUE(encrypt_is_cert(a.get()));
    // The PEM text reads back as the same certificate; the marker has none.
    Cert back(encrypt_lib_bf_to_cert(encrypt_lib_cert_to_bf(a.get())));
    EXPECT_EQ(encrypt_cert_compare(back.get(), a.get()), 0);
    EXPECT_EQ(encrypt_lib_cert_to_bf(mark), "");
    EXPECT_EQ(encrypt_lib_bf_to_cert("not a certificate"), nullptr);
}

int Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(PrivateKeyFile, TraditionalPemUnderItsPasswordAndPrivate) {
    ktest::TempDir dir;
    const std::string path = dir.file("private_key.txt");
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(encrypt_lib_generate_key(512), EVP_PKEY_free);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048) << "a smaller size is raised to 2048 bits";

    ASSERT_EQ(encrypt_lib_write_private_key(path, key.get(), "s3cret"), 1);
    std::string text = ktest::read_file(path);
    EXPECT_EQ(text.rfind("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,", 0), 0u)
        << text.substr(0, 120);
    EXPECT_EQ(Mode(path), 0600);
    for (const char* wrong : {"", "s3cre", "S3CRET"}) EXPECT_EQ(encrypt_lib_read_private_key(path, wrong), nullptr);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> back(encrypt_lib_read_private_key(path, "s3cret"), EVP_PKEY_free);
    ASSERT_TRUE(back);
    EXPECT_EQ(EVP_PKEY_eq(back.get(), key.get()), 1);

    // Rewritten without a password: plain, the same key.
    ASSERT_EQ(encrypt_lib_write_private_key(path, key.get(), ""), 1);
    text = ktest::read_file(path);
    EXPECT_EQ(text.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(text.find("ENCRYPTED"), std::string::npos);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> plain(encrypt_lib_read_private_key(path, ""), EVP_PKEY_free);
    ASSERT_TRUE(plain);
    EXPECT_EQ(EVP_PKEY_eq(plain.get(), key.get()), 1);

    // A write that cannot take the name (a folder stands there) fails and
    // leaves no temporary file behind.
    const std::string folder = dir.file("taken");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(folder + "/inside", "x"));
    EXPECT_EQ(encrypt_lib_write_private_key(folder, key.get(), ""), 0);
    EXPECT_EQ(encrypt_lib_write_certificate(folder, MakeCert("x").get()), 0);
    EXPECT_EQ(ktest::read_file(folder + "/inside"), "x");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) entries++;
    EXPECT_EQ(entries, 2u) << "no temporary file left";

    // Deleting wipes and removes a key; an empty file stays, a missing one is fine.
    EXPECT_EQ(encrypt_lib_delete_file(path), 1);
    EXPECT_FALSE(ktest::file_exists(path));
    ASSERT_TRUE(ktest::write_file(path, ""));
    EXPECT_EQ(encrypt_lib_delete_file(path), 1);
    EXPECT_TRUE(ktest::file_exists(path));
    EXPECT_EQ(encrypt_lib_delete_file(dir.file("missing")), 1);
}

TEST(CertificateFile, MarkerForAFileWithoutACertificate) {
    ktest::TempDir dir;
    const std::string path = dir.file("c.txt");
    EXPECT_EQ(encrypt_lib_read_certificate2(path, 1), nullptr) << "no file: nothing known";
    ASSERT_TRUE(ktest::write_file(path, ""));
    EXPECT_EQ(encrypt_lib_read_certificate2(path, 1), kNoCertificate);
    EXPECT_EQ(encrypt_lib_read_certificate2(path, 0), nullptr);
    Cert c = MakeCert("alice-127.0.0.1");
    ASSERT_EQ(encrypt_lib_write_certificate(path, c.get()), 1);
    EXPECT_EQ(Mode(path), 0600);
    Cert back(encrypt_lib_read_certificate(path));
    EXPECT_EQ(encrypt_cert_compare(back.get(), c.get()), 0);
}

}  // namespace
