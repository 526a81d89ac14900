// The client's own maker of the push listener's key and self-signed
// certificate (the client does not link the server's library). Both files
// are PEM and private (0600), written through a temporary file.
#pragma once

#include <string>

namespace cl {

// An RSA key of `bits` bits (exponent 65537) as a PEM private key,
// encrypted with DES-EDE3-CBC under a password that is not empty. 1 on
// success, 0 when the key cannot be made or the file cannot be written.
int encrypt_lib_create_private_key(const std::string& path, int bits, const std::string& password);

// A self-signed X.509 v3 server certificate of the key in key_path for
// common_name (also its subjectAltName), SHA-256, random serial, valid from
// two days before now for `days` days. 1 on success, 0 when the key cannot
// be read or the file cannot be written.
int encrypt_lib_create_certificate(const std::string& cert_path, const std::string& key_path,
                                   const std::string& password, const std::string& common_name, int days);

}  // namespace cl
