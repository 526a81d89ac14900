// Certificate handles, the own certificate slot, and the logged-in user's
// private key and self-signed certificate: their files in the user's data
// folder ("private_key.txt", "certificate.txt", 0600), making them, loading
// the key with its password, changing and deleting it, registering the
// certificate with the server and the checksum sent at login. One
// module-wide state on the GUI thread; what it needs of the connection
// manager and the windows it reaches through EncryptKeyHooks().
#pragma once

#include <functional>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cl {

// ---- Certificate handles: null (nothing known), the no-certificate marker
// (the user is known to have none) or a certificate owned by the holder.
inline X509* const kNoCertificate = reinterpret_cast<X509*>(1);
// Neither null nor the marker.
bool encrypt_is_cert(X509* cert);
// 0 when equal; the marker equals only itself.
int encrypt_cert_compare(X509* a, X509* b);
// Nothing for null or the marker.
void encrypt_cert_free(X509* cert);
// The marker and null back unchanged; else a copy the caller frees.
X509* encrypt_cert_dup(X509* cert);

// The own certificate (null or a certificate), owned here; read it
// directly, set it only through encrypt_set_my_cert.
extern X509* my_cert;

// ---- What the module asks of other layers; each has a harmless default.
struct encrypt_key_hooks {
    std::function<std::string()> login_user;      // the name the login was made with
    std::function<std::string()> login_password;  // as typed at login
    std::function<std::string()> server_cert;     // the login reply's "cert" item
    std::function<bool()> doing_callback;         // a socket callback is running now
    std::function<std::string(const std::string&)> wrap;  // the question box's word wrap
    // The modal "Private Key Password" box; true on OK with the typed text in
    // value. With options it shows the two clear-password check boxes.
    std::function<bool(const std::string& title, const std::string& text, bool options, std::string& value)>
        password_prompt;
    std::function<void()> show_encryption_prefs;  // the preferences at the encryption page
    // The main window's stored flag that the copy-the-key notice was shown.
    std::function<bool()> copy_key_notice_shown;
    std::function<void()> set_copy_key_notice_shown;
};
encrypt_key_hooks& EncryptKeyHooks();

// ---- The own key and certificate.
int encrypt_init();  // at each login, inside the login reply: 1, or 0 when encryption is not allowed
void encrypt_free();
bool encrypt_allow();
std::string encrypt_get_private_key_name();
std::string encrypt_get_certificate_name();
bool encrypt_private_key_exists();
bool encrypt_private_key_is_password_protected();
bool encrypt_must_copy_private_key();
std::string encrypt_copy_message();
long long encrypt_get_read_password_time();
void encrypt_allow_password_prompt();
// The loaded key (kept here; callers do not free it), loading it first; null
// when there is none or it needs a password that was not given.
EVP_PKEY* encrypt_get_my_private_key(bool allow_prompt);
EVP_PKEY* encrypt_try_read_private_key(const std::string& password);
bool encrypt_get_and_check_private_key_password(const std::string& prompt);
bool encrypt_reload_private_key();
void encrypt_free_private_key();
bool encrypt_change_private_key_password();
// A key of at least 2048 bits and its certificate; the old key, certificate
// and registration stay unless every step succeeded. True when made.
bool encrypt_create_key_and_certificate(int bits, const std::string& password);
void encrypt_after_load_private_key();
void encrypt_set_my_cert(X509* cert);
bool encrypt_send_cert_to_server(X509* cert);
void encrypt_check_cert_on_server();
void encrypt_delete_cert_from_server();
void encrypt_delete_private_key();
// The checksum of the user's "certificate.txt", -1 when there is none.
int encrypt_get_cert_checksum();

}  // namespace cl
