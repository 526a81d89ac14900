// Other users' certificates: the certificate folder and the cache of the
// users' certificates. Only what the own key and certificate call until the
// certificate cache lands (its header replaces this one).
#pragma once

#include "core/encrypt_lib.h"
#include "core/records.h"

#include <string>

namespace cl {

// Remembers the folder of the users' certificates and makes it (0700).
void encrypt_lib_set_certificate_dir(const std::string& dir);
// The trust decision for a user's certificate; true when it is now the stored one.
bool encrypt_set_cert(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context);
void encrypt_free_cert_cache();
// Creates the file empty (0600), or empties it; nothing for "".
void encrypt_create_empty_file(const std::string& path);

}  // namespace cl
