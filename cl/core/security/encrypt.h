// Encryption, signing and verification of instant messages, chat texts and
// attachments: PKCS#7 envelopes for every recipient and the sender,
// detached signatures with the own key, the readable text of a message and
// its verification status. Texts are byte strings of any bytes.
#pragma once

#include "core/records.h"

#include <openssl/types.h>

#include <functional>
#include <string>
#include <vector>

namespace cl {

// 0 not possible (encryption not allowed, no own certificate), 1 a
// recipient's certificate is not held, 2 a recipient is known to have none
// (index: that recipient's position), 3 the envelope failed, 4 done (text
// now the envelope). The text changes only with 4.
int encrypt_message(std::string& text, const std::vector<user>& recipients, int* index = nullptr);
// The detached signature PEM, "" without a key or on failure.
std::string MessageSign(const std::string& data);
// The signature's bytes followed at once by the data's.
std::string CombineDataAndSignature(const std::string& data, const std::string& signature);
// A leading signature block (from its first byte to the first
// "-----END PKCS7-----\n" inclusive) is cut off data and returned; else ""
// and data unchanged.
std::string ExtractSignature(std::string& data);
// The decrypted bytes; without key or certificate, or when it does not
// open, the explanation (append_raw: two line feeds and the data after it).
std::string DecryptAttachment(const std::string& data, bool append_raw, bool& decrypted);

// Verification status 0-5 (stored in the record too): 0 unsigned, 1
// invalid, 2 valid but the sender's certificate unknown, 3 another
// certificate than the sender's, 4 the sender's, 5 unsigned though expected.
int MessageVerify(message* m, bool download_allowed);
// A copy of the signer's certificate (the caller frees it), or null.
X509* MessageGetSigner(const message* m);

// 1 accepted, 0 rejected with the reason in message. A signed attachment's
// block is taken off data whenever expected_signer is not empty.
int AttachmentVerify(std::string& data, const std::string& expected_signer, std::string& message);
// What the windows ask of the status bar and the question box around an
// attachment's check; unset ones do nothing (confirm then declines).
struct attachment_verify_hooks {
    std::function<void(void* status_bar, const std::string& text)> status_text;
    std::function<int(const std::string& text, const std::string& first, const std::string& second)> confirm;
    std::function<void(const std::string& text)> add_ok_message_wrapped;
};
attachment_verify_hooks& AttachmentVerifyHooks();
// 1 to go on with the attachment, 0 when the user declined it.
int VerifyAndDecryptAttachment(std::string& data, void* status_bar, bool decrypt, const std::string& expected_signer,
                               bool ask);

namespace TMain_Menu {
// The readable text: the body, or the decrypted copy of an encrypted one
// (decrypting it once, counting it in the status bar when announce is set).
std::string GetMessageDataPDo(message& m, bool announce);
}  // namespace TMain_Menu

}  // namespace cl
