// Stand-ins until the own key and certificate land (they replace this file):
// the handle operations, the own certificate slot, the login's set-up of
// the certificate folder, a private key read without password from
// "private_key.txt" of the user's folder, and the certificate
// conversions.
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/openssl_log.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace cl {

X509* my_cert = nullptr;

int encrypt_init() {
    if (!encrypt_allow()) return 0;
    // Entries cached from the former folder must not outlive the change of folder.
    encrypt_free_cert_cache();
    encrypt_lib_set_certificate_dir(MessageCacheFile("certificates"));
    encrypt_cert_free(my_cert);
    my_cert = encrypt_lib_read_certificate(MessageCacheFile("certificate.txt"));
    return 1;
}

void encrypt_free() {
    encrypt_cert_free(my_cert);
    // Nulled so that a second encrypt_free, or the free in encrypt_init, does not release it
    // again.
    my_cert = nullptr;
}

void encrypt_allow_password_prompt() {}

// kNoCertificate is a marker, not a certificate OpenSSL could work on; freeing, copying and
// writing test for it here first.
bool encrypt_is_cert(X509* cert) { return cert && cert != kNoCertificate; }

// Null and the marker equal only themselves: null against null gives 0, null against the marker 1.
int encrypt_cert_compare(X509* a, X509* b) {
    if (a == kNoCertificate || b == kNoCertificate || !a || !b) return a == b ? 0 : 1;
    return X509_cmp(a, b);
}

void encrypt_cert_free(X509* cert) {
    if (encrypt_is_cert(cert)) X509_free(cert);
}

X509* encrypt_cert_dup(X509* cert) { return encrypt_is_cert(cert) ? X509_dup(cert) : cert; }

// The file is read on each call but parsed only when its text has changed or no key is held. The
// key belongs to the static holder: callers must not free it, nor keep it past the next call,
// which frees it if the file changed.
EVP_PKEY* encrypt_get_my_private_key(bool) {
    struct Held {
        EVP_PKEY* key = nullptr;
        std::string text;
        ~Held() { EVP_PKEY_free(key); }
    };
    static Held held;
    std::string text;
    LoadFile(MessageCacheFile("private_key.txt"), text);
    if (text != held.text || !held.key) {
        EVP_PKEY_free(held.key);
        held.key = nullptr;
        held.text = text;
        if (text.empty()) return nullptr;
        BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
        // With no callback given, OpenSSL takes the last argument as the passphrase and does not
        // prompt on the terminal.
        held.key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(""));
        BIO_free(bio);
        openssl_log_errors2(__FILE__, __LINE__);
    }
    return held.key;
}

bool encrypt_allow() { return Controller().ser.encryption_level > 0; }

X509* encrypt_lib_bf_to_cert(const std::string& pem) {
    if (pem.empty()) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    openssl_log_errors2(__FILE__, __LINE__);
    return cert;
}

std::string encrypt_lib_cert_to_bf(X509* cert) {
    if (!encrypt_is_cert(cert)) return "";
    BIO* bio = BIO_new(BIO_s_mem());
    std::string out;
    if (bio && PEM_write_bio_X509(bio, cert) == 1) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so it is copied before BIO_free.
        long n = BIO_get_mem_data(bio, &data);
        if (n > 0) out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    openssl_log_errors2(__FILE__, __LINE__);
    return out;
}

// A missing file gives null whatever the flag; flag 1 turns a file that is there but yields no
// certificate into the marker.
X509* encrypt_lib_read_certificate2(const std::string& path, int flag) {
    if (lib_exists(path.c_str()) != 1) return nullptr;
    std::string text;
    LoadFile(path, text);
    X509* cert = encrypt_lib_bf_to_cert(text);
    if (!cert && flag == 1) return kNoCertificate;
    return cert;
}

X509* encrypt_lib_read_certificate(const std::string& path) { return encrypt_lib_read_certificate2(path, 0); }

int encrypt_lib_write_certificate(const std::string& path, X509* cert) {
    std::string text = encrypt_lib_cert_to_bf(cert);
    // Null, the marker or a failed conversion ends here, so an existing file is not overwritten
    // with nothing.
    if (text.empty()) return 0;
    return SaveFile(path, text, true) ? 1 : 0;
}

}  // namespace cl
