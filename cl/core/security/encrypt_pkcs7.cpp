/*
 * Encrypts, opens, signs and verifies byte strings as PKCS#7, with PEM text as the outer form.
 * Input is wrapped in a read-only memory BIO, OpenSSL builds or reads the PKCS7 object, and the
 * result is copied out of a second BIO. Certificates and keys passed in stay with the caller, and
 * null or marker certificates are turned away before OpenSSL sees them. Signing embeds the
 * signer's certificate, which verification later relies on to find the public key.
 */
#include "core/encrypt_pkcs7.h"

#include "core/encrypt_keys.h"
#include "core/openssl_log.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace cl {

namespace {

// Binary keeps OpenSSL from rewriting line ends, so "\n" is not signed or encrypted as "\r\n".
// Detached matters for signing, where it leaves the data out of the signature; an envelope still
// carries its content.
constexpr int kFlags = PKCS7_BINARY | PKCS7_DETACHED;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Free>;

Bio MemoryOf(const std::string& data) {
    // A larger size would turn negative in the cast, and BIO_new_mem_buf takes a negative length
    // as "measure up to the first zero byte". The BIO does not copy, so data must outlive it.
    if (data.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return Bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

std::string TextOf(BIO* bio) {
    char* bytes = nullptr;
    long n = BIO_get_mem_data(bio, &bytes);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
}

std::string PemOf(PKCS7* p7) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PKCS7(out.get(), p7) != 1) return "";
    return TextOf(out.get());
}

Pkcs7 ReadPem(const std::string& pem) {
    Bio in = MemoryOf(pem);
    if (!in) return nullptr;
    return Pkcs7(PEM_read_bio_PKCS7(in.get(), nullptr, nullptr, nullptr));
}

}  // namespace

bool encrypt_lib_encrypt(const std::vector<X509*>& certs, const std::string& data, std::string& pem) {
    STACK_OF(X509)* stack = sk_X509_new_null();
    bool ok = stack != nullptr && !certs.empty();
    // One unusable certificate fails the whole call, so no recipient is dropped silently. The push
    // adds no reference, which is why only the stack is freed below.
    for (X509* c : certs)
        if (ok && (!encrypt_is_cert(c) || !sk_X509_push(stack, c))) ok = false;
    Bio in = MemoryOf(data);
    Pkcs7 p7(ok && in ? PKCS7_encrypt(stack, in.get(), EVP_aes_256_cbc(), kFlags) : nullptr);
    sk_X509_free(stack);  // the certificates stay with the caller
    std::string text = p7 ? PemOf(p7.get()) : "";
    openssl_log_errors2(__FILE__, __LINE__);
    if (text.empty()) return false;
    pem = std::move(text);
    return true;
}

bool encrypt_lib_decrypt(const std::string& pem, X509* cert, EVP_PKEY* key, std::string& out) {
    if (!encrypt_is_cert(cert) || !key) return false;
    Pkcs7 p7 = ReadPem(pem);
    Bio plain(BIO_new(BIO_s_mem()));
    bool ok = p7 && plain && PKCS7_decrypt(p7.get(), key, cert, plain.get(), kFlags) == 1;
    openssl_log_errors2(__FILE__, __LINE__);
    // A failed decryption may already have written some bytes to plain, so they are copied only on
    // success. Empty content is a success too: test the result, not out.
    if (ok) out = TextOf(plain.get());
    return ok;
}

std::string encrypt_lib_sign(const std::string& data, X509* cert, EVP_PKEY* key) {
    if (!encrypt_is_cert(cert) || !key) return "";
    Bio in = MemoryOf(data);
    Pkcs7 p7(in ? PKCS7_sign(cert, key, nullptr, in.get(), kFlags) : nullptr);
    std::string text = p7 ? PemOf(p7.get()) : "";
    openssl_log_errors2(__FILE__, __LINE__);
    return text;
}

X509* encrypt_lib_verify_and_get_cert(const std::string& data, const std::string& sig_pem) {
    Pkcs7 p7 = ReadPem(sig_pem);
    Bio in = MemoryOf(data);
    X509* signer = nullptr;
    // PKCS7_NOVERIFY skips the chain check but not the signature check. A result proves that the
    // holder of that certificate's key signed the data; who that is remains for the caller to
    // decide.
    if (p7 && in && PKCS7_type_is_signed(p7.get()) &&
        PKCS7_verify(p7.get(), nullptr, nullptr, in.get(), nullptr, kFlags | PKCS7_NOVERIFY) == 1) {
        // The stack is the caller's but its certificates belong to p7, so the first is duplicated
        // before p7 goes away.
        STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, kFlags);
        if (signers && sk_X509_num(signers) > 0) signer = X509_dup(sk_X509_value(signers, 0));
        sk_X509_free(signers);
    }
    openssl_log_errors2(__FILE__, __LINE__);
    return signer;
}

std::string encrypt_lib_fingerprint(X509* cert) {
    if (!encrypt_is_cert(cert)) return "";
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha256(), md, &n) != 1) {
        openssl_log_errors2(__FILE__, __LINE__);
        return "";
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The 32 digest bytes give 95 characters: 64 digits and 31 colons. 0xAF is split into 10 and
    // 15, written "AF".
    for (unsigned int i = 0; i < n; i++) {
        if (i) out += ':';
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

}  // namespace cl
