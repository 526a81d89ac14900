/*
 * Encrypts, signs, verifies and decrypts message texts and attachments by combining the
 * certificate cache, the own key and the PKCS#7 library calls. An outgoing text goes through a
 * certificate lookup for each recipient before one envelope is made for all of them. An incoming
 * message is checked against the certificate held for its sender, and the result is kept in the
 * record. An attachment carries its signature as a leading block, which has to be cut off and
 * verified before the rest is decrypted. Certificates from the cache and my_cert are borrowed
 * here, while a signer returned by verification is owned and must be freed.
 */
#include "core/encrypt.h"

#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/encrypt_pkcs7.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/message_view.h"
#include "core/openssl_log.h"
#include "core/text.h"

#include <cstring>

namespace cl {

namespace {

// ExtractSignature accepts a block only when the begin line stands at offset 0. The end line
// includes its line feed, so that what is left after the cut starts exactly at the first data
// byte.
constexpr const char* kSignatureBegin = "-----BEGIN PKCS7-----";
constexpr const char* kSignatureEnd = "-----END PKCS7-----\n";

std::string NoKeyText() {
    return alang_get(
        "This message is encrypted, but it could not be decrypted because your private key or certificate is not "
        "available");
}

std::string FailedText() {
    return alang_get("This message is encrypted, but it could not be decrypted using your private key");
}

}  // namespace

// The own certificate is required even for a text to others, because the envelope is also made for
// the sender. text is replaced only after the library has succeeded, so on each other result the
// caller still holds the plain text.
int encrypt_message(std::string& text, const std::vector<user>& recipients, int* index) {
    if (!encrypt_allow() || !encrypt_is_cert(my_cert)) return 0;
    std::vector<X509*> certs;
    certs.reserve(recipients.size() + 1);
    bool me_among = false;
    for (size_t i = 0; i < recipients.size(); i++) {
        if (TMain::IsMe(recipients[i])) me_among = true;
        X509* c = encrypt_get_user_cert(recipients[i]);
        if (!c) {
            if (index) *index = static_cast<int>(i);
            return 1;
        }
        certs.push_back(c);
    }
    // The sender is added so that the own copy can be opened later. When the sender is also a
    // recipient, the lookup has already supplied my_cert and a second entry would be a duplicate.
    if (!me_among) certs.push_back(my_cert);
    // This runs as a second pass so that a certificate not held takes precedence over one known
    // not to exist. With the marker for recipient 0 and null for recipient 1, the first loop has
    // already returned 1 with index 1. certs has the order of recipients, so i is also the
    // recipient's position.
    for (size_t i = 0; i < certs.size(); i++)
        if (certs[i] == kNoCertificate) {
            if (index) *index = static_cast<int>(i);
            return 2;
        }
    std::string pem;
    bool ok = encrypt_lib_encrypt(certs, text, pem);
    openssl_log_errors2(__FILE__, __LINE__);
    if (!ok) return 3;
    text = std::move(pem);
    return 4;
}

std::string MessageSign(const std::string& data) {
    EVP_PKEY* key = encrypt_get_my_private_key(true);
    if (!key || !encrypt_is_cert(my_cert)) return "";
    std::string sig = encrypt_lib_sign(data, my_cert, key);
    openssl_log_errors2(__FILE__, __LINE__);
    return sig;
}

// The signature has to come first, because ExtractSignature looks for it only at the start.
std::string CombineDataAndSignature(const std::string& data, const std::string& signature) {
    return signature + data;
}

std::string ExtractSignature(std::string& data) {
    if (data.compare(0, std::strlen(kSignatureBegin), kSignatureBegin) != 0) return "";
    const size_t end = data.find(kSignatureEnd);
    if (end == std::string::npos) return "";
    // The cut lies behind the 20 bytes of the end line: found at offset 1500, it gives a signature
    // of 1520 bytes, and the data begins at 1520.
    const size_t stop = end + std::strlen(kSignatureEnd);
    std::string signature = data.substr(0, stop);
    data.erase(0, stop);
    return signature;
}

std::string DecryptAttachment(const std::string& data, bool append_raw, bool& decrypted) {
    decrypted = false;
    EVP_PKEY* key = encrypt_get_my_private_key(true);
    if (!key || !encrypt_is_cert(my_cert)) return append_raw ? NoKeyText() + "\n\n" + data : NoKeyText();
    std::string out;
    if (encrypt_lib_decrypt(data, my_cert, key, out)) {
        LogDebug("decrypted bytes=%d", static_cast<int>(out.size()));
        decrypted = true;
        return out;
    }
    openssl_log_errors2(__FILE__, __LINE__);
    return append_raw ? FailedText() + "\n\n" + data : FailedText();
}

// Compares the certificate that made the signature with the one held for the sender. The
// expectation is 1 for signed, 0 for not expected and 2 for not yet known; it decides whether a
// missing signature is reported as 5 or 0, and whether a certificate may be fetched.
int MessageVerify(message* m, bool download_allowed) {
    const int expect = encrypt_expect_user_sig(m->from);
    X509* held = encrypt_get_user_cert(m->from);
    int status;
    if (m->signature.empty()) {
        status = encrypt_is_cert(held) && expect == 1 ? 5 : 0;
    } else {
        X509* signer = encrypt_lib_verify_and_get_cert(m->body, m->signature);
        openssl_log_errors2(__FILE__, __LINE__);
        if (!signer) {
            status = 1;
        } else if (encrypt_is_cert(held)) {
            status = encrypt_cert_compare(signer, held) != 0 ? 3 : 4;
            if (status == 4) {
                LogDebug("expect_sig=%d", expect);
                // The first signature that matches the held certificate turns "not yet known" into
                // "expected", so a later unsigned message from this sender gets status 5. An
                // explicit 0 is left alone.
                if (expect == 2) encrypt_set_expect_sig(m->from, 1);
            }
        } else {
            // The status stays 2 for this call whatever the download brings; a certificate stored
            // by it counts from the next verification on. An expectation of 0, set when the user
            // declines a certificate, keeps the question from coming back with each message.
            if (expect == 2 && download_allowed && !TMain::IsMe(m->from))
                encrypt_download_cert(m->from, false, true, true);
            status = 2;
        }
        encrypt_cert_free(signer);
    }
    m->sig_state = status;
    return status;
}

X509* MessageGetSigner(const message* m) {
    if (m->signature.empty()) return nullptr;
    X509* signer = encrypt_lib_verify_and_get_cert(m->body, m->signature);
    openssl_log_errors2(__FILE__, __LINE__);
    return signer;
}

// With no expected signer, data is returned untouched, even if it starts with a signature block.
// Otherwise the block is already gone when a later check rejects the attachment, so a caller that
// goes on regardless works with the bare data.
int AttachmentVerify(std::string& data, const std::string& expected_signer, std::string& message) {
    if (expected_signer.empty()) return 1;
    const std::string signature = ExtractSignature(data);
    LogDebug("Extract sig=[%s]", signature.c_str());
    LogDebug("Extract data=[%d bytes]", static_cast<int>(data.size()));
    if (signature.empty()) {
        message = alang_get("Attachment is not signed by message sender");
        return 0;
    }
    X509* signer = encrypt_lib_verify_and_get_cert(data, signature);
    openssl_log_errors2(__FILE__, __LINE__);
    X509* held = encrypt_get_user_cert_by_name(expected_signer);
    openssl_log_errors2(__FILE__, __LINE__);
    if (!signer) {
        message = alang_get("Attachment is not signed by message sender");
        return 0;
    }
    int result = 1;
    if (!encrypt_is_cert(held)) {
        // A valid signature by a certificate nobody vouches for proves nothing
        // about the sender: said as for a message of an unknown signer.
        message = LangAnsiStringf("Signed with unknown digital signature for %s", expected_signer.c_str());
        result = 0;
    } else if (encrypt_cert_compare(signer, held) != 0) {
        message = alang_get(
            "Attachment is signed using the wrong certificate for the message sender. This attachment may not have "
            "been included by the sender of this message");
        result = 0;
    }
    encrypt_cert_free(signer);
    return result;
}

attachment_verify_hooks& AttachmentVerifyHooks() {
    static attachment_verify_hooks hooks;
    return hooks;
}

// Checks the signature first and decrypts afterwards, since the signature is verified over the
// bytes as received, still encrypted. With ask unset, a failed check is only announced and the
// attachment goes on.
int VerifyAndDecryptAttachment(std::string& data, void* status_bar, bool decrypt, const std::string& expected_signer,
                               bool ask) {
    attachment_verify_hooks& h = AttachmentVerifyHooks();
    auto status = [&](const std::string& text) {
        if (status_bar && h.status_text) h.status_text(status_bar, text);
    };
    if (!expected_signer.empty()) {
        status(alang_get("Verifying attachment signature..."));
        LogDebug("expect signed by =[%s]", expected_signer.c_str());
        std::string why;
        const int ok = AttachmentVerify(data, expected_signer, why);
        status("");
        if (!ok) {
            const std::string warning = alang_get("Warning") + "\n" + why;
            if (ask) {
                const int answer = h.confirm ? h.confirm(warning + ".\n \n" +
                                                             alang_get("Do you want to open the attachment anyway?"),
                                                         alang_get("No"), alang_get("Yes"))
                                             : 1;
                // 2 is the second button, "Yes". Each other answer declines, as does the 1 that
                // stands in for an unset confirm hook.
                if (answer != 2) return 0;
            } else if (h.add_ok_message_wrapped) {
                h.add_ok_message_wrapped(warning);
            }
        }
    }
    LogDebug("att bytes1=%d", static_cast<int>(data.size()));
    if (decrypt) {
        status(alang_get("Decrypting attachment..."));
        bool decrypted = false;
        data = DecryptAttachment(data, true, decrypted);
        status("");
    }
    LogDebug("att bytes=%d", static_cast<int>(data.size()));
    return 1;
}

namespace TMain_Menu {

// decrypt_tried is set only once a key and certificate are there. Without them the explanation is
// returned but the next call tries again, whereas a failed decryption is remembered and its text
// returned from then on.
std::string GetMessageDataPDo(message& m, bool announce) {
    if (!m.is_encrypted) return m.body;
    if (m.decrypt_tried) return m.decrypted_body;
    EVP_PKEY* key = encrypt_get_my_private_key(true);
    if (!key || !encrypt_is_cert(my_cert)) {
        LogDebug("GetMessageDataP(%d) - no key or cert %p,%p", m.mid, static_cast<void*>(key),
                 static_cast<void*>(my_cert));
        m.decrypted_body = alang_get(
            "This message is encrypted, but it could not be decrypted because your private key or certificate is "
            "not available. Right click on the security header to try decrypting the message again.");
        return m.decrypted_body;
    }
    LogDebug("GetMessageDataP(%d) ok", m.mid);
    if (announce) StatusDecrypting(true);
    m.decrypt_tried = true;
    std::string plain;
    if (encrypt_lib_decrypt(m.body, my_cert, key, plain)) {
        m.decrypted = true;
        // The readable text ends at the first zero byte: "ab\0cd" becomes "ab". The cut comes
        // before the text is stored and the message handed to the cache.
        const size_t zero = plain.find('\0');
        if (zero != std::string::npos) plain.resize(zero);
        m.decrypted_body = plain;
        MessageCacheAddDecrypted(m, true);
        return m.decrypted_body;
    }
    openssl_log_errors2(__FILE__, __LINE__);
    m.decrypted_body = FailedText() + "\n\n" + m.body;
    return m.decrypted_body;
}

// The windows take the text as it stands (they add their own line ends).
std::string GetMessageDataP(message& m, bool announce) { return GetMessageDataPDo(m, announce); }

}  // namespace TMain_Menu

}  // namespace cl
