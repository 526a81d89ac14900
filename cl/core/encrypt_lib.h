// The client's key and certificate file functions. Stand-in until the own
// key and certificate land: only the certificate conversions the
// certificate cache calls; the bodies are in encrypt_ecore_standins.cpp.
#pragma once

#include "core/openssl_log.h"

#include <openssl/types.h>

#include <string>

namespace cl {

X509* encrypt_lib_read_certificate(const std::string& path);
// flag 1: a file without a readable certificate gives the marker, else null.
X509* encrypt_lib_read_certificate2(const std::string& path, int flag);
// Through a 0600 temporary file, synced, then renamed; 1 on success.
int encrypt_lib_write_certificate(const std::string& path, X509* cert);
// The PEM text; "" on failure.
std::string encrypt_lib_cert_to_bf(X509* cert);
// Null when the text holds no certificate.
X509* encrypt_lib_bf_to_cert(const std::string& pem);

}  // namespace cl
