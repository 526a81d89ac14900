// Encryption and signing of an instant message without the window's widgets:
// which recipient needs a certificate fetch, what the encryption and signing
// steps of one send pass add to the request or why they stop, each
// attachment's encrypted and signed form, and the certificate fetch's request.
#pragma once

#include "core/im_send.h"
#include "core/records.h"

#include <openssl/x509.h>

#include <functional>
#include <string>
#include <vector>

namespace cl {

// The security library as these steps call it (LibraryEncryptCalls binds the
// real one); a test may answer for it.
struct encrypt_calls {
    std::function<bool()> allow;               // encrypt_allow
    std::function<bool()> private_key_exists;  // encrypt_private_key_exists
    std::function<bool(const user&)> is_me;    // the logged-in user
    std::function<bool(const user&)> got_user_cert;
    // A real certificate is held (neither nothing nor the no-certificate marker).
    std::function<bool(const user&)> usable_cert;
    std::function<int(std::string& text, const std::vector<user>& recipients, int* index)> encrypt;
    std::function<std::string(const std::string& data)> sign;  // empty: failed
};
encrypt_calls LibraryEncryptCalls();

// The window's check marks and the state of this pass.
struct encrypt_choices {
    bool encrypt = false, sign = false, warn = true, check_keys = false;
    bool visible = true, chat_mode = false, sending_typing = false;
    std::string own_name;  // the logged-in user's user name
    std::vector<user> cert_checked_users;  // fetched during this send
    // Shows a progress text at once ("Encrypting message..."); may be empty.
    std::function<void(const std::string&)> status;
};

// True when the recipient's certificate must be fetched before encrypting.
bool NeedsCertFetch(const user& u, const encrypt_choices& c, const encrypt_calls& lib);

enum class SecureStep {
    kGoOn,          // the pass goes on (encrypted or plain)
    kFetchMembers,  // fetch the members of the user group `who`, then restart
    kFetchCert,     // fetch the certificate of `who`, then restart
    kStop,          // nothing is sent: `text` says why (may be empty)
    kAskPlain,      // ask `text` (Cancel, Yes) before sending plain
    kFailHidden,    // a window the user cannot see cannot ask: the send fails with `text`
};
struct secure_outcome {
    SecureStep step = SecureStep::kGoOn;
    bool done = false;  // the text was encrypted (or signed)
    user who;
    std::string text;
    bool error = false;          // `text` is an error
    bool went_plain = false;     // a recipient without certificate: the text goes plain, `text` says so
    bool clear_checked = false;  // chat mode: fetch every certificate again for the next line
};

// The encryption step over the expanded recipients: may replace the text by
// its envelope and add is_encrypted to the request.
secure_outcome PlanEncryption(const encrypt_choices& c, const std::vector<user>& expanded, std::string& text,
                              send_request& r, const encrypt_calls& lib);
// The signing step, over the text the encryption step left: may add signature.
secure_outcome PlanSignature(const encrypt_choices& c, const std::string& text, send_request& r,
                             const encrypt_calls& lib);
// One attachment's data, encrypted for the same recipients when the text was
// and signed (signature in front) when the text was; false with the reason.
bool SecureAttachment(bool encrypt, bool sign, const std::vector<user>& expanded, const std::string& line,
                      std::string& data, send_stop& stop, const encrypt_calls& lib,
                      const std::function<void(const std::string&)>& status);

// cmd=get_certificate with uname, the recipient's global user name.
std::string CertificateRequestArgs(const user& u);
// The certificate of a successful reply body: the no-certificate marker when
// the item is empty or does not parse, else a certificate the caller frees.
X509* CertificateOfReply(const std::string& body);

// The status texts of the Encryption menu's four toggles, on and off.
struct toggle_texts {
    const char* on;
    const char* off;
};
extern const toggle_texts kSignToggle, kEncryptToggle, kWarnToggle, kCheckKeysToggle;

}  // namespace cl
