/*
 * Makes a key file and then a server certificate file from it, in that order, since the second
 * step reads the key back from disk with the same password. Nothing is kept in memory between the
 * two calls. The certificate file is written only after all extensions are in and the signature is
 * checked.
 */
#include "core/keymaker.h"

#include "core/encrypt_lib.h"
#include "core/log.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace cl {

int encrypt_lib_create_private_key(const std::string& path, int bits, const std::string& password) {
    EVP_PKEY* key = encrypt_lib_generate_key(bits);
    if (!key) return 0;
    // The outcome is kept so that the key is freed whether or not the write worked.
    int ok = encrypt_lib_write_private_key(path, key, password);
    EVP_PKEY_free(key);
    return ok;
}

int encrypt_lib_create_certificate(const std::string& cert_path, const std::string& key_path,
                                   const std::string& password, const std::string& common_name, int days) {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(encrypt_lib_read_private_key(key_path, password),
                                                      EVP_PKEY_free);
    if (!key) {
        LogError("create_certificate: the key cannot be read");
        return 0;
    }
    std::unique_ptr<X509, void (*)(X509*)> cert(encrypt_lib_new_self_signed(key.get(), common_name, days), X509_free);
    if (!cert) return 0;
    // The values use OpenSSL's configuration syntax, where a leading "critical," tells clients to
    // reject the certificate if they don't understand the extension. They have to be added before
    // signing, as the signature covers them.
    if (!encrypt_lib_add_ext(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !encrypt_lib_add_ext(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !encrypt_lib_add_ext(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !encrypt_lib_add_ext(cert.get(), NID_subject_alt_name, "DNS:" + common_name) ||
        !encrypt_lib_add_ext(cert.get(), NID_netscape_comment, common_name))
        return 0;
    if (!encrypt_lib_sign_certificate(cert.get(), key.get())) return 0;
    return encrypt_lib_write_certificate(cert_path, cert.get());
}

}  // namespace cl
