// Other users' certificates: the in-memory cache over one file per user in
// the account's certificate folder, the trust decision (a changed or first
// certificate is asked about, with its SHA-256 fingerprint; one that names
// another user or is out of validity is refused), the expect-signature
// marks, and downloads from the server with their window callbacks.
// Handles are null (nothing known), kNoCertificate (the user has none) or a
// certificate. GUI thread only; the windows give the requests and questions
// through EncryptCertHooks().
#pragma once

#include "core/encrypt_lib.h"
#include "core/records.h"

#include <openssl/types.h>

#include <functional>
#include <string>
#include <vector>

namespace cl {

struct CertCache {
    std::string name;
    X509* certificate = nullptr;  // owned
    int expect_sig = 2;           // 0 no, 1 yes, 2 undecided
};

struct UserCertCacheCopyEntry {
    std::string name;
    int expect_sig = 2;
};

struct cert_download_callback {
    void (*method)(void* window, int) = nullptr;
    void* window = nullptr;
};

// What the certificate work needs of the windows; an unset post fails the
// download at once, an unset call_soon runs the completion at once, an
// unset confirm declines.
struct encrypt_cert_hooks {
    using ReplyFn = void (*)(void* context, const std::string& header, const std::string& body);
    std::function<void(const std::string& args, ReplyFn reply, void* context)> post;
    std::function<void(std::function<void()> call)> call_soon;
    // The shared question box: 1 the first button, 2 the second; check may be null.
    std::function<int(const std::string& text, const std::string& first, const std::string& second,
                      const std::string& check_text, bool* check, bool invert)>
        confirm;
    std::function<std::string(const std::string& text)> wrap;  // the question box's word wrap
    std::function<std::string(const std::string& page)> help_ref;
    std::function<void()> redo_headers;      // the message header lists again
    std::function<void()> prefs_cert_check;  // the preferences window's certificate box
};
encrypt_cert_hooks& EncryptCertHooks();

// ---- Files of the certificate folder. A name is percent-encoded outside
// [A-Za-z0-9._@-]; a name with "..", one too long for a file name, or any
// name before a folder is set gives no path ("").
void encrypt_lib_set_certificate_dir(const std::string& dir);  // made 0700
std::string encrypt_lib_file_name(const std::string& name);
std::string encrypt_lib_expect_file_name(const std::string& name);
// The folder's name back from an encoded file base name.
std::string encrypt_lib_decode_name(const std::string& encoded);
int encrypt_lib_set_expect_sig(const std::string& name, int value);  // 2 removes, 1 "11", else "0"
int encrypt_lib_expect_sig(const std::string& name);                 // 1, 0, or 2 for none
X509* encrypt_lib_get_certificate(const std::string& name);          // null, marker or certificate
int encrypt_lib_save_certificate(const std::string& name, X509* cert);  // the marker: an empty file
void encrypt_create_empty_file(const std::string& path);

// ---- The cache.
std::string encrypt_user_to_text(user u);
CertCache* encrypt_get_user_cert_cache(const std::string& name);
X509* encrypt_get_user_cert_by_name(const std::string& name);
X509* encrypt_get_user_cert(const user& u);  // my_cert for the logged-in user
bool encrypt_got_user_cert(const user& u);
int encrypt_expect_user_sig(const user& u);
bool encrypt_set_expect_sig(const user& u, int value);
void encrypt_free_cert_cache();
void encrypt_cert_cache_read_all(std::vector<UserCertCacheCopyEntry>& list);

// "" when a received certificate may stand for the user: its common name
// names the user (the part before the host) and now is inside its validity;
// else the reason it is refused.
std::string encrypt_cert_refusal(const user& u, X509* cert);

// ---- The trust decision. encrypt_set_cert asks modally: true when the
// received value is now the stored one. encrypt_set_cert_do with modal off
// queues the question and returns true while it waits; yes/no run on the answer.
bool encrypt_set_cert(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context);
bool encrypt_set_cert_do(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context,
                         bool modal, std::function<void()> yes, std::function<void()> no);

// A private file (0600, a new name each call; the one before is removed)
// showing the certificate: the translated "New Certificate" as its label
// line, the certificate's fields and its PEM text. Its path.
std::string encrypt_temp_cert_file(X509* cert);

// ---- Downloads: one request per name at a time.
void encrypt_download_cert(const user& u, bool show_result, bool signature_context, bool modal);
void encrypt_download_cert_with_cb(const user& u, bool show_result, bool signature_context, bool modal,
                                   cert_download_callback cb);
void encrypt_download_cert_cancel_callback(void (*method)(void* window, int), void* window);
// Logout: every download in progress and every question it queued is
// dropped; late replies and answers then find nothing.
void encrypt_cancel_downloads();
int encrypt_downloads_in_progress();

}  // namespace cl
