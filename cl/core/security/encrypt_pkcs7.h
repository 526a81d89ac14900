// PKCS#7 envelopes and detached signatures over byte strings (any byte,
// explicit lengths), PEM in and out, and a certificate's SHA-256
// fingerprint. Queued OpenSSL errors go to the log after each call.
#pragma once

#include <openssl/types.h>

#include <string>
#include <vector>

namespace cl {

// An enveloped-data object of data for every certificate, AES-256-CBC, as
// a "PKCS7" PEM block in pem. False (pem untouched) on failure or without
// certificates.
bool encrypt_lib_encrypt(const std::vector<X509*>& certs, const std::string& data, std::string& pem);
// The content of an envelope made for cert, opened with key; false (out
// untouched) when the text holds no envelope or it does not open.
bool encrypt_lib_decrypt(const std::string& pem, X509* cert, EVP_PKEY* key, std::string& out);
// A detached signature of data's exact bytes by cert and key, as PEM; "" on failure.
std::string encrypt_lib_sign(const std::string& data, X509* cert, EVP_PKEY* key);
// A copy of the signer's certificate (the caller frees it) when the
// detached signature verifies over data against the certificate it carries
// (no chain check); null otherwise.
X509* encrypt_lib_verify_and_get_cert(const std::string& data, const std::string& sig_pem);
// The SHA-256 fingerprint as upper-case hex pairs joined by ':'; "" for none.
std::string encrypt_lib_fingerprint(X509* cert);

}  // namespace cl
