// The client's key and certificate file functions (the part used here).
#pragma once

#include <openssl/types.h>

#include <string>

namespace cl {

// Null when the text holds no certificate.
X509* encrypt_lib_bf_to_cert(const std::string& pem);

}  // namespace cl
