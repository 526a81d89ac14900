// Stand-ins for the message security library until the key, certificate
// store and PKCS#7 modules land (they replace this file whole): no key and no
// certificate is held, so nothing is encrypted, signed or verified.
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"

#include <openssl/pem.h>

namespace cl {

// Null and the marker are settled by comparing pointers, since X509_cmp would read through them
// and the marker is only the address 1. Two nulls give 0, and null against the marker gives 1, as
// does either of them against a certificate.
int encrypt_cert_compare(X509* a, X509* b) {
    if (a == kNoCertificate || b == kNoCertificate || !a || !b) return a == b ? 0 : 1;
    return X509_cmp(a, b);
}

void encrypt_cert_free(X509* cert) {
    // The marker was never allocated, so it must not reach X509_free.
    if (cert && cert != kNoCertificate) X509_free(cert);
}

X509* encrypt_cert_dup(X509* cert) {
    if (!cert || cert == kNoCertificate) return cert;
    // The copy is a separate object that the caller releases with encrypt_cert_free. X509_dup
    // gives null when it fails, so null can come back for a certificate too.
    return X509_dup(cert);
}

bool encrypt_allow() { return false; }
bool encrypt_private_key_exists() { return false; }

bool encrypt_got_user_cert(const user&) { return false; }
X509* encrypt_get_user_cert(const user&) { return nullptr; }
bool encrypt_set_cert(const user&, X509*, bool, bool, bool) { return false; }
int encrypt_expect_user_sig(const user&) { return 2; }
bool encrypt_set_expect_sig(const user&, int) { return false; }
void encrypt_download_cert(const user&, bool, bool, bool) {}
void encrypt_download_cert_with_cb(const user&, bool, bool, bool, cert_download_callback) {}
void encrypt_download_cert_cancel_callback(void (*)(void*, int), void*) {}

X509* encrypt_lib_bf_to_cert(const std::string& pem) {
    // The BIO reads the bytes of pem in place without copying them, so pem has to stay unchanged
    // until BIO_free. The certificate parsed from it is an allocation of its own and belongs to
    // the caller.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

int encrypt_message(std::string&, const std::vector<user>&, int*) { return 0; }
std::string MessageSign(const std::string&) { return ""; }
std::string CombineDataAndSignature(const std::string& data, const std::string& signature) { return signature + data; }

int MessageVerify(message* m, bool) {
    m->sig_state = 0;
    return 0;
}

X509* MessageGetSigner(const message*) { return nullptr; }

}  // namespace cl
