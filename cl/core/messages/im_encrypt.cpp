/*
 * Plans how a message or attachment is encrypted and signed, and tells the caller the next step
 * instead of asking or fetching itself. PlanEncryption stops at the first recipient whose members
 * or certificate must be fetched, so it may take several calls, with a fetch between them, to
 * reach the encryption. PlanSignature and SecureAttachment use the same encrypt_calls table for
 * the actual work. No state is kept here between calls.
 */
#include "core/im_encrypt.h"

#include "core/address.h"
#include "core/args.h"
#include "core/controller.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/im_recipients.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

const toggle_texts kSignToggle{"Message signature on", "Message signature off"};
const toggle_texts kEncryptToggle{"Message encryption on", "Message encryption off"};
const toggle_texts kWarnToggle{"No encryption warning on", "No encryption warning off"};
const toggle_texts kCheckKeysToggle{"Key checking on", "Key checking off"};

encrypt_calls LibraryEncryptCalls() {
    encrypt_calls c;
    c.allow = [] { return encrypt_allow(); };
    c.private_key_exists = [] { return encrypt_private_key_exists(); };
    c.is_me = [](const user& u) { return TMain::IsMe(u); };
    c.got_user_cert = [](const user& u) { return encrypt_got_user_cert(u); };
    c.usable_cert = [](const user& u) {
        X509* cert = encrypt_get_user_cert(u);
        // kNoCertificate stands in where no certificate was found, as in CertificateOfReply, so
        // the null test alone would not do.
        return cert && cert != kNoCertificate;
    };
    c.encrypt = [](std::string& text, const std::vector<user>& list, int* index) {
        return encrypt_message(text, list, index);
    };
    c.sign = [](const std::string& data) { return MessageSign(data); };
    return c;
}

namespace {

void Show(const encrypt_choices& c, const std::string& text) {
    if (c.status) c.status(text);
}

bool Enabled(bool checked, const encrypt_calls& lib) {
    // A callable that is not set counts as no, and the private key is asked about only once
    // encryption is allowed.
    return checked && lib.allow && lib.allow() && lib.private_key_exists && lib.private_key_exists();
}

secure_outcome Outcome(SecureStep step, std::string text = "", bool error = false) {
    secure_outcome o;
    o.step = step;
    o.text = std::move(text);
    o.error = error;
    return o;
}

}  // namespace

bool NeedsCertFetch(const user& u, const encrypt_choices& c, const encrypt_calls& lib) {
    if (lib.is_me && lib.is_me(u)) return false;
    // With key checking on, a held certificate is not enough: the user needs a fetch until listed
    // in cert_checked_users. E-mail recipients skip this and are judged by got_user_cert.
    if (c.check_keys && u.uid != kEmailUid)
        return std::none_of(c.cert_checked_users.begin(), c.cert_checked_users.end(),
                            [&u](const user& v) { return SameUser(u, v); });
    return !(lib.got_user_cert && lib.got_user_cert(u));
}

secure_outcome PlanEncryption(const encrypt_choices& c, const std::vector<user>& expanded, std::string& text,
                              send_request& r, const encrypt_calls& lib) {
    LogUserList("expanded recips", expanded);
    if (!Enabled(c.encrypt, lib)) return Outcome(SecureStep::kGoOn);
    // Remembers the first e-mail address without a certificate while the loop goes on, because a
    // later group or certificate to fetch is reported first. For such an address followed by a
    // user group the answer is kFetchMembers.
    int no_cert_at = -1;
    for (std::size_t i = 0; i < expanded.size(); i++) {
        const user& u = expanded[i];
        if (u.is_user_group) {
            secure_outcome o = Outcome(SecureStep::kFetchMembers);
            o.who = u;
            return o;
        }
        if (!NeedsCertFetch(u, c, lib)) continue;
        if (u.uid == kEmailUid) {
            // An address never has a certificate; the first one is named.
            if (no_cert_at < 0) no_cert_at = static_cast<int>(i);
            continue;
        }
        secure_outcome o = Outcome(SecureStep::kFetchCert);
        o.who = u;
        return o;
    }
    // Code 2 means a recipient lacks a certificate. It is preset for an address found above, so
    // encrypt is not called then and text stays as it was; an unset encrypt gives 0, which ends in
    // the default failure.
    int code = 2, index = no_cert_at;
    if (no_cert_at < 0) {
        Show(c, alang_get("Encrypting message..."));
        index = -1;
        code = lib.encrypt ? lib.encrypt(text, expanded, &index) : 0;
    }
    switch (code) {
    case 4: {
        AddBothArgs(r.args, r.parts, "is_encrypted", "1");
        secure_outcome o = Outcome(SecureStep::kGoOn);
        o.done = true;
        return o;
    }
    case 1: {
        secure_outcome o = Outcome(SecureStep::kStop);
        // Chat mode stops without a text; clear_checked is set only when the call is not for a
        // typing notice.
        if (!c.chat_mode) o.text = alang_get("Not got all recipient certificates yet");
        else if (!c.sending_typing) o.clear_checked = true;
        return o;
    }
    case 2: {
        // An index of -1, or any other outside the list, falls back to own_name.
        std::string name = index >= 0 && index < static_cast<int>(expanded.size())
                               ? GetGlobalUserName(expanded[static_cast<std::size_t>(index)])
                               : c.own_name;
        // A window nobody sees can neither ask nor show that the text went
        // plain: the send fails and the program that asked for it is told.
        if (!c.visible)
            return Outcome(SecureStep::kFailHidden,
                           LangAnsiStringf("%s does not have a certificate so this message can not be encrypted",
                                           name.c_str()),
                           true);
        // Asking leaves went_plain unset; it is set only below, where sending goes on without a
        // question.
        if (c.warn)
            return Outcome(SecureStep::kAskPlain,
                           LangAnsiStringf("%s does not have a certificate so this message can not be encrypted. "
                                           "Do you want to send it un-encrypted?",
                                           name.c_str()));
        secure_outcome o = Outcome(SecureStep::kGoOn);
        o.went_plain = true;
        o.text = LangAnsiStringf("%s does not have a certificate so this message was sent un-encrypted", name.c_str());
        return o;
    }
    default: return Outcome(SecureStep::kStop, alang_get("Failed to encrypt message"), true);
    }
}

secure_outcome PlanSignature(const encrypt_choices& c, const std::string& text, send_request& r,
                             const encrypt_calls& lib) {
    if (!Enabled(c.sign, lib)) return Outcome(SecureStep::kGoOn);
    Show(c, alang_get("Signing message..."));
    std::string signature = lib.sign ? lib.sign(text) : "";
    // There is no fallback to an unsigned message: an empty signature, also from an unset sign,
    // stops the send.
    if (signature.empty())
        return Outcome(SecureStep::kStop,
                       alang_get("Failed to sign message. This is probably because your private key is not available."));
    AddBothArgs(r.args, r.parts, "signature", signature);
    secure_outcome o = Outcome(SecureStep::kGoOn);
    o.done = true;
    return o;
}

// Works on data in place and does not look at allow or the private key; the two flags alone
// decide. Unlike a message, an attachment has no plain fallback: code 2 fails like every other
// code but 4.
bool SecureAttachment(bool encrypt, bool sign, const std::vector<user>& expanded, const std::string& line,
                      std::string& data, send_stop& stop, const encrypt_calls& lib,
                      const std::function<void(const std::string&)>& status) {
    if (encrypt) {
        if (status) status(LangAnsiStringf("Encrypting attachment (%s)...", line.c_str()));
        int code = lib.encrypt ? lib.encrypt(data, expanded, nullptr) : 0;
        if (code != 4) {
            stop = send_stop{alang_get("Failed to encrypt attachment"), false, false};
            return false;
        }
    }
    // Signing comes after encryption, so with both on the signature covers the encrypted data.
    if (sign) {
        if (status) status(LangAnsiStringf("Signing attachment (%s)...", line.c_str()));
        std::string signature = lib.sign ? lib.sign(data) : "";
        // An attachment without its signature would pass as the sender's unsigned file.
        if (signature.empty()) {
            stop = send_stop{alang_get("Failed to sign attachment"), false, true};
            return false;
        }
        data = CombineDataAndSignature(data, signature);
    }
    return true;
}

std::string CertificateRequestArgs(const user& u) {
    std::string args;
    AddArgs(args, "cmd", "get_certificate");
    AddArgs(args, "uname", GetGlobalUserName(u));
    return args;
}

X509* CertificateOfReply(const std::string& body) {
    std::string pem = GetItem(body, "cert");
    // A missing certificate and one that does not parse both end as kNoCertificate, so callers
    // must compare with that value and not with null.
    X509* cert = pem.empty() ? nullptr : encrypt_lib_bf_to_cert(pem);
    return cert ? cert : kNoCertificate;
}

}  // namespace cl
