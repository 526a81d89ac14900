#include "core/encrypt_keys.h"

#include "core/args.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"

#include <ctime>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

namespace cl {

X509* my_cert = nullptr;

namespace {

struct key_state {
    std::string private_key_name, certificate_name, my_cert_name;
    EVP_PKEY* my_private_key = nullptr;
    bool private_key_is_password_protected = false;
    bool must_copy_private_key = false;
    bool allow_password_prompt = true;
    long long read_password_time = 0;
    bool copy_key_notice_shown = false;  // until the main window keeps it
};

key_state& S() {
    static key_state s;
    return s;
}

using CertPtr = std::unique_ptr<X509, void (*)(X509*)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

long long now() { return static_cast<long long>(std::time(nullptr)); }

#define LOG_SSL() openssl_log_errors2(__FILE__, __LINE__)

// The server's certificate from the login reply: null when it sent none, "x"
// (the same as ours) or a text that does not parse.
CertPtr server_certificate(const std::string& text) {
    if (text.empty() || text == "x") return CertPtr(nullptr, X509_free);
    CertPtr cert(encrypt_lib_bf_to_cert(text), X509_free);
    LOG_SSL();
    return cert;
}

bool matches_key(X509* cert, EVP_PKEY* key) {
    if (!encrypt_is_cert(cert) || !key) return false;
    bool ok = X509_check_private_key(cert, key) == 1;
    LOG_SSL();
    return ok;
}

std::string wrap(const std::string& text) {
    const encrypt_key_hooks& h = EncryptKeyHooks();
    return h.wrap ? h.wrap(text) : text;
}

bool ask_password(const std::string& title, const std::string& text, bool options, std::string& value) {
    const encrypt_key_hooks& h = EncryptKeyHooks();
    return h.password_prompt && h.password_prompt(title, text, options, value);
}

void forget(std::string& secret) {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// The set-up notices: titled with the program name and "Encryption Setup";
// the first button opens the encryption preferences, the second does nothing.
void queue_setup_notice(const std::string& text, const std::string& first, const std::string& second) {
    TMain_Menu::AddMessageWithButtons(
        ProgramName() + " " + alang_get("Encryption Setup"), text, first,
        [](void*) {
            if (EncryptKeyHooks().show_encryption_prefs) EncryptKeyHooks().show_encryption_prefs();
        },
        second, nullptr, true, true, 0);
}

void copy_key_notice() {
    encrypt_key_hooks& h = EncryptKeyHooks();
    bool shown = h.copy_key_notice_shown ? h.copy_key_notice_shown() : S().copy_key_notice_shown;
    if (shown) return;
    queue_setup_notice(wrap(encrypt_copy_message()), alang_get("OK"), alang_get("Cancel"));
    if (h.set_copy_key_notice_shown)
        h.set_copy_key_notice_shown();
    else
        S().copy_key_notice_shown = true;
}

// The first login of an account with no key anywhere: the offer of the
// encryption level.
void first_setup(int level) {
    Prefs().encrypt_done_setup = 1;
    Prefs().ServerSavePrefs();  // first, so the offer is made once per account
    std::string text;
    std::string first, second;
    if (level == 2) {
        text = wrap(LangAnsiStringf("%s supports public key encryption for sending and receiving encrypted messages and "
                                    "digitally signing messages you send. Would you like to set up encryption now?",
                                    CProgramName()));
        first = alang_get("Yes");
        second = alang_get("No");
    } else if (level == 3 || level == 4) {
        encrypt_create_key_and_certificate(kMinKeyBits, "");
        if (level == 4) return;
        text = wrap(LangAnsiStringf(
                   "%s supports public key encryption for sending and receiving encrypted messages and digitally "
                   "signing messages you send. A private key has been created to allow this, but in order to read "
                   "encrypted messages sent to you if you connect from other locations it is necessary to copy your "
                   "private key file to other computers you may use. You should keep this file's contents safe so "
                   "that no one else can view it. You can optionally password protect it in your preferences. Your "
                   "private key file is:",
                   CProgramName())) +
               "\n" + S().private_key_name;
        first = alang_get("View encryption preferences");
        second = alang_get("OK");
    } else {
        return;
    }
    queue_setup_notice(text, first, second);
}

}  // namespace

// ---- Certificate handles.

bool encrypt_is_cert(X509* cert) { return cert && cert != kNoCertificate; }

int encrypt_cert_compare(X509* a, X509* b) {
    if (!encrypt_is_cert(a) || !encrypt_is_cert(b)) return a == b ? 0 : 1;
    return X509_cmp(a, b);
}

void encrypt_cert_free(X509* cert) {
    if (encrypt_is_cert(cert)) X509_free(cert);
}

X509* encrypt_cert_dup(X509* cert) {
    if (!encrypt_is_cert(cert)) return cert;
    X509* copy = X509_dup(cert);
    LOG_SSL();
    return copy;
}

encrypt_key_hooks& EncryptKeyHooks() {
    static encrypt_key_hooks hooks;
    return hooks;
}

// ---- State.

bool encrypt_allow() { return Controller().ser.encryption_level > 0; }
std::string encrypt_get_private_key_name() { return S().private_key_name; }
std::string encrypt_get_certificate_name() { return S().certificate_name; }

bool encrypt_private_key_exists() {
    return !S().private_key_name.empty() && lib_file_size(S().private_key_name.c_str()) > 0;
}

bool encrypt_private_key_is_password_protected() { return S().private_key_is_password_protected; }

bool encrypt_must_copy_private_key() {
    LogDebug("encrypt_must_copy_private_key=%d", S().must_copy_private_key ? 1 : 0);
    return S().must_copy_private_key;
}

std::string encrypt_copy_message() {
    return alang_get("You have created a certificate for sending encrypted messages to you, but you do not have a "
                     "copy of the matching private key stored on this computer. You should copy your private key to "
                     "this computer now and click reload");
}

long long encrypt_get_read_password_time() { return S().read_password_time; }
void encrypt_allow_password_prompt() { S().allow_password_prompt = true; }

int encrypt_get_cert_checksum() {
    // Afresh from the cache's folder: the login request is made before encrypt_init.
    const std::string path = MessageCacheFile("certificate.txt");
    std::string text;
    if (path.empty() || lib_file_size(path.c_str()) <= 0 || !LoadFile(path, text)) return -1;
    return encrypt_cert_checksum(text);
}

// ---- Login and logout.

int encrypt_init() {
    LogDebug("encrypt_init()");
    if (!encrypt_allow()) return 0;
    key_state& s = S();
    encrypt_free();
    encrypt_free_cert_cache();
    s.private_key_name = MessageCacheFile("private_key.txt");
    s.certificate_name = MessageCacheFile("certificate.txt");
    if (s.private_key_name.empty()) {
        LogError("encrypt_init: no user folder");
        return 1;
    }
    // The user's folder holds the key: private whatever an older run left.
    lib_mkdir(s.private_key_name.c_str());
    chmod(lib_dir(s.private_key_name).c_str(), 0700);
    encrypt_lib_set_certificate_dir(MessageCacheFile("certificates"));
    const encrypt_key_hooks& h = EncryptKeyHooks();
    s.my_cert_name = (h.login_user ? h.login_user() : OwnUser().user_name) + "-" + Config.GetHostNoPort();
    s.must_copy_private_key = false;

    bool local_key = false;
    if (lib_exists(s.private_key_name.c_str())) {
        if (lib_file_size(s.private_key_name.c_str()) > 0) {
            X509* cert = encrypt_lib_read_certificate(s.certificate_name);
            LOG_SSL();
            encrypt_set_my_cert(cert);
            local_key = true;
        }
    } else {
        encrypt_create_empty_file(s.private_key_name);
    }

    const std::string server_text = h.server_cert ? h.server_cert() : "";
    LogDebug("At login, server cert=[%d characters]", static_cast<int>(server_text.size()));
    if (my_cert && server_text.empty()) encrypt_send_cert_to_server(my_cert);
    if (!server_text.empty()) {
        CertPtr server = server_certificate(server_text);
        if (server && my_cert) {
            // The local certificate wins.
            if (X509_cmp(server.get(), my_cert) != 0) encrypt_send_cert_to_server(my_cert);
        } else if (server && !local_key) {
            s.must_copy_private_key = true;
            copy_key_notice();
        }
    }
    const int level = Controller().ser.encryption_level;
    if (server_text.empty() && !Prefs().encrypt_done_setup && !local_key && !TLogin::self().GuestLogin && level > 1)
        first_setup(level);
    encrypt_get_my_private_key(false);
    return 1;
}

void encrypt_free() {
    encrypt_free_private_key();
    encrypt_cert_free(my_cert);
    my_cert = nullptr;
}

// ---- The key.

void encrypt_free_private_key() {
    key_state& s = S();
    if (s.my_private_key) {
        LogDebug("encrypt_free_private_key(%p)", static_cast<void*>(s.my_private_key));
        EVP_PKEY_free(s.my_private_key);
    }
    s.my_private_key = nullptr;
    s.allow_password_prompt = true;
}

EVP_PKEY* encrypt_try_read_private_key(const std::string& password) {
    key_state& s = S();
    if (!encrypt_private_key_exists()) return nullptr;
    EVP_PKEY* key = encrypt_lib_read_private_key(s.private_key_name, password);
    LOG_SSL();
    if (s.my_private_key && s.my_private_key != key) EVP_PKEY_free(s.my_private_key);
    s.my_private_key = key;
    if (key) encrypt_after_load_private_key();
    return s.my_private_key;
}

EVP_PKEY* encrypt_get_my_private_key(bool allow_prompt) {
    key_state& s = S();
    if (s.my_private_key) return s.my_private_key;
    s.private_key_is_password_protected = false;
    if (!encrypt_private_key_exists()) return nullptr;
    if (encrypt_try_read_private_key("")) return s.my_private_key;
    s.private_key_is_password_protected = true;
    const encrypt_key_hooks& h = EncryptKeyHooks();
    std::string login_password = h.login_password ? h.login_password() : "";
    bool loaded = !login_password.empty() && encrypt_try_read_private_key(login_password);
    forget(login_password);
    if (loaded) return s.my_private_key;
    if (!allow_prompt) return nullptr;
    const std::string prompt =
        wrap(alang_get("Enter your private key password used for signing messages and reading encrypted messages.") +
             "\n \n" +
             alang_get("If you don't want to enter your password every time you can change or clear it from the "
                       "preferences window"));
    if (!s.allow_password_prompt) return nullptr;
    if (h.doing_callback && h.doing_callback()) {
        LogError("Try to get private key during tpc-callback");
        return nullptr;
    }
    if (showing_modal) return nullptr;
    encrypt_get_and_check_private_key_password(prompt);
    s.allow_password_prompt = false;
    return s.my_private_key;
}

bool encrypt_get_and_check_private_key_password(const std::string& prompt) {
    if (showing_modal) return false;
    std::string text = prompt;
    for (bool first = true;; first = false) {
        S().read_password_time = 0;
        std::string password;
        if (!ask_password(alang_get("Private Key Password"), text, true, password)) return false;
        S().read_password_time = now();
        bool read = encrypt_try_read_private_key(password) != nullptr;
        forget(password);
        if (read) return true;
        if (first) text = alang_get("Password is wrong or private key file is corrupt.") + "\n \n" + prompt;
    }
}

bool encrypt_reload_private_key() {
    encrypt_free_private_key();
    return encrypt_get_my_private_key(true) != nullptr;
}

void encrypt_after_load_private_key() {
    LogDebug("encrypt_after_load_private_key()");
    key_state& s = S();
    s.must_copy_private_key = false;
    EVP_PKEY* key = s.my_private_key;
    const encrypt_key_hooks& h = EncryptKeyHooks();
    const std::string server_text = h.server_cert ? h.server_cert() : "";
    CertPtr server = server_certificate(server_text);
    bool save = false, send = false;
    if (!matches_key(my_cert, key) && matches_key(server.get(), key)) {
        LogDebug("making local cert same as server cert");
        encrypt_set_my_cert(encrypt_cert_dup(server.get()));
        save = true;
    }
    if (!matches_key(my_cert, key)) {
        LogDebug("creating new local cert");
        // Only a certificate that holds this key's public half is kept and registered.
        CertPtr made(encrypt_lib_make_certificate(key, s.my_cert_name, 3650), X509_free);
        LOG_SSL();
        if (made && encrypt_lib_write_certificate(s.certificate_name, made.get())) {
            encrypt_set_my_cert(made.release());
            send = true;
            save = false;  // just written
        } else {
            LogError("no new certificate for the key");
            save = false;
        }
    }
    if (my_cert && server_text.empty()) {
        LogDebug("server cert is null, so sending to server");
        send = true;
    }
    if (save && my_cert) {
        LogDebug("saving local cert");
        if (!encrypt_lib_write_certificate(s.certificate_name, my_cert)) LogError("the certificate file was not written");
        LOG_SSL();
    }
    if (send && matches_key(my_cert, key)) {
        LogDebug("sending local cert to server");
        encrypt_send_cert_to_server(my_cert);
    }
}

bool encrypt_create_key_and_certificate(int bits, const std::string& password) {
    key_state& s = S();
    if (s.private_key_name.empty() || s.certificate_name.empty()) return false;
    KeyPtr key(encrypt_lib_generate_key(bits), EVP_PKEY_free);
    LOG_SSL();
    if (!key) return false;
    CertPtr cert(encrypt_lib_make_certificate(key.get(), s.my_cert_name, 3650), X509_free);
    LOG_SSL();
    if (!cert) return false;
    // The old key is kept in memory until the certificate is stored, so that
    // a failure leaves the old pair in place.
    std::string old_key;
    const bool had_key = LoadFile(s.private_key_name, old_key);
    if (!encrypt_lib_write_private_key(s.private_key_name, key.get(), password)) {
        LOG_SSL();
        LogError("the new private key was not written");
        forget(old_key);
        return false;
    }
    if (!encrypt_lib_write_certificate(s.certificate_name, cert.get())) {
        LOG_SSL();
        LogError("the new certificate was not written");
        if (!SaveFile(s.private_key_name, had_key ? old_key : std::string(), true))
            LogError("the old private key could not be put back");
        forget(old_key);
        return false;
    }
    forget(old_key);
    encrypt_free_private_key();
    s.my_private_key = key.release();
    s.private_key_is_password_protected = !password.empty();
    s.must_copy_private_key = false;
    encrypt_set_my_cert(cert.release());
    encrypt_send_cert_to_server(my_cert);
    return true;
}

bool encrypt_change_private_key_password() {
    key_state& s = S();
    encrypt_free_private_key();
    if (!encrypt_try_read_private_key("") &&
        !encrypt_get_and_check_private_key_password(alang_get("Enter your existing password")))
        return false;
    s.read_password_time = 0;
    const std::string title = alang_get("Private Key Password");
    const std::string text = wrap(
        alang_get("Enter new private key password. Your private key password is used to protect your private key in "
                  "case someone else gains access to your private key file on your computer. If you are confident "
                  "that nobody else can access your computer, it is not necessary to password protect your private "
                  "key file.") +
        "\n \n" +
        LangAnsiStringf("If you don't want to enter your password every time you start %s, enter a blank password here.",
                        CProgramName()) +
        "\n" +
        alang_get("If you use the same password as your login password, you will not have to enter it again, but it "
                  "would be insecure to do so if you have chosen the option to save your login password"));
    std::string password;
    if (!ask_password(title, text, false, password)) return false;
    if (!password.empty()) {
        std::string again;
        bool answered = ask_password(title, alang_get("Confirm new password"), false, again);
        bool same = again == password;
        forget(again);
        if (!answered) {
            forget(password);
            return false;
        }
        if (!same) {
            forget(password);
            TMain_Menu::AddOKMessage(wrap(alang_get("Password confirmation does not match")), false, false);
            s.read_password_time = now();
            return false;
        }
    }
    if (!s.my_private_key) {
        forget(password);
        return false;
    }
    s.read_password_time = now();
    bool written = encrypt_lib_write_private_key(s.private_key_name, s.my_private_key, password) == 1;
    const bool protect = !password.empty();
    forget(password);
    if (written) {
        s.private_key_is_password_protected = protect;
        return true;
    }
    LOG_SSL();
    TMain_Menu::AddOKMessage(wrap(alang_get("Failed to save private key")), false, false);
    return false;
}

// ---- The own certificate and the server.

void encrypt_set_my_cert(X509* cert) {
    if (cert == kNoCertificate) cert = nullptr;
    if (cert != my_cert) encrypt_cert_free(my_cert);
    my_cert = cert;
    encrypt_set_cert(OwnUser(), cert, false, true, false);
}

bool encrypt_send_cert_to_server(X509* cert) {
    std::string text;
    if (encrypt_is_cert(cert) && !Prefs().encrypt_no_cert_on_server) {
        text = encrypt_lib_cert_to_bf(cert);
        LOG_SSL();
        if (text.empty()) return false;
    }
    LogDebug("sending cert to server");
    std::string args;
    AddArgs(args, "cmd", "set_my_certificate");
    AddArgs(args, "cert", text);
    TMain::Post(args);
    return true;
}

void encrypt_check_cert_on_server() { encrypt_send_cert_to_server(my_cert); }
void encrypt_delete_cert_from_server() { encrypt_send_cert_to_server(nullptr); }

void encrypt_delete_private_key() {
    key_state& s = S();
    encrypt_free();
    encrypt_delete_cert_from_server();
    if (!s.private_key_name.empty()) {
        encrypt_lib_delete_file(s.private_key_name);
        encrypt_create_empty_file(s.private_key_name);
    }
    if (!s.certificate_name.empty()) RemoveFile(s.certificate_name);
}

}  // namespace cl
