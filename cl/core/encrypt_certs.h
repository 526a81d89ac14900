// Other users' certificates: the store, the trust decision, the expect-signature
// marks and the downloads from the server.
#pragma once

#include "core/records.h"

#include <openssl/x509.h>
#include <string>

namespace cl {

// The store holds an entry for the user (the no-certificate marker counts).
bool encrypt_got_user_cert(const user& u);
// The user's handle (the own certificate for the logged-in user); not owned by the caller.
X509* encrypt_get_user_cert(const user& u);
// The trust decision; true when the received value is now the stored one.
bool encrypt_set_cert(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context);
// 0 not expected, 1 expected, 2 undecided.
int encrypt_expect_user_sig(const user& u);
bool encrypt_set_expect_sig(const user& u, int value);
void encrypt_download_cert(const user& u, bool show_result, bool signature_context, bool modal);
// Called with the window and 0 when a download has ended, whatever the outcome.
struct cert_download_callback {
    void (*method)(void* window, int) = nullptr;
    void* window = nullptr;
};
void encrypt_download_cert_with_cb(const user& u, bool show_result, bool signature_context, bool modal,
                                   cert_download_callback cb);
void encrypt_download_cert_cancel_callback(void (*method)(void* window, int), void* window);
}  // namespace cl
