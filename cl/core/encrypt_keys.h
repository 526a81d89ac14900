// Certificate handles and the own key: a handle is null (nothing known), the
// no-certificate marker (the user has none) or a certificate.
#pragma once

#include <openssl/x509.h>

namespace cl {

inline X509* const kNoCertificate = reinterpret_cast<X509*>(1);

// 0 when equal; the marker equals only the marker.
int encrypt_cert_compare(X509* a, X509* b);
// Nothing for null or the marker.
void encrypt_cert_free(X509* cert);
// The marker stays the marker; a certificate is copied.
X509* encrypt_cert_dup(X509* cert);
// The server allows encryption and the own certificate is loaded.
bool encrypt_allow();
bool encrypt_private_key_exists();

}  // namespace cl
