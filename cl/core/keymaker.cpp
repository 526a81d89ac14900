#include "core/keymaker.h"

#include "core/files.h"
#include "core/log.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace cl {

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 && data ? std::string(data, static_cast<size_t>(n)) : std::string();
}

int password_cb(char* buf, int size, int, void* u) {
    const std::string& pw = *static_cast<const std::string*>(u);
    int n = static_cast<int>(pw.size());
    if (n > size) return -1;
    pw.copy(buf, static_cast<size_t>(n));
    return n;
}

bool add_ext(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A positive random serial of 64 bits.
bool set_random_serial(X509* cert) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn) return false;
    bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

}  // namespace

int encrypt_lib_create_private_key(const std::string& path, int bits, const std::string& password) {
    KeyPtr key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
    if (!key) {
        LogError("create_private_key: no key of %d bits", bits);
        return 0;
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return 0;
    std::string pw = password;
    const EVP_CIPHER* cipher = pw.empty() ? nullptr : EVP_des_ede3_cbc();
    if (PEM_write_bio_PrivateKey(bio.get(), key.get(), cipher, nullptr, 0, cipher ? password_cb : nullptr,
                                 cipher ? &pw : nullptr) != 1)
        return 0;
    return SaveFile(path, bio_text(bio.get()), true) ? 1 : 0;
}

int encrypt_lib_create_certificate(const std::string& cert_path, const std::string& key_path,
                                   const std::string& password, const std::string& common_name, int days) {
    std::string pem;
    if (!LoadFile(key_path, pem)) return 0;
    BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::string pw = password;
    KeyPtr key(PEM_read_bio_PrivateKey(in.get(), nullptr, password_cb, &pw));
    if (!key) {
        LogError("create_certificate: the key cannot be read");
        return 0;
    }
    CertPtr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !set_random_serial(cert.get())) return 0;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -172800);
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr);
    if (X509_set_pubkey(cert.get(), key.get()) != 1) return 0;
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::string san = "DNS:" + common_name;
    if (!add_ext(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !add_ext(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !add_ext(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !add_ext(cert.get(), NID_subject_alt_name, san.c_str()) ||
        !add_ext(cert.get(), NID_netscape_comment, common_name.c_str()))
        return 0;
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return 0;
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1) return 0;
    return SaveFile(cert_path, bio_text(out.get()), true) ? 1 : 0;
}

}  // namespace cl
