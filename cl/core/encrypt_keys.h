// Certificate handles, the own certificate slot and the private key, as the
// message security calls them. Stand-in until the own key and certificate
// land: only the declarations the certificate cache and the PKCS#7 work
// call; the bodies are in encrypt_ecore_standins.cpp.
#pragma once

#include <openssl/types.h>

namespace cl {

// The handle that says "this user has no certificate" (value 1).
inline X509* const kNoCertificate = reinterpret_cast<X509*>(1);
// Neither null nor the marker.
bool encrypt_is_cert(X509* cert);
// 0 when equal; the marker equals only the marker.
int encrypt_cert_compare(X509* a, X509* b);
// Nothing for the marker or null.
void encrypt_cert_free(X509* cert);
// The marker and null stay as they are; a certificate is copied.
X509* encrypt_cert_dup(X509* cert);

// The logged-in user's own certificate, null when none is held.
extern X509* my_cert;
// The loaded private key (the module keeps it), loading it first; null when none.
EVP_PKEY* encrypt_get_my_private_key(bool allow_prompt);
// The server allows encryption (level above 0).
bool encrypt_allow();
// The login's set-up: the certificate folder of the user, the own certificate read.
int encrypt_init();
void encrypt_free();
void encrypt_allow_password_prompt();

}  // namespace cl
