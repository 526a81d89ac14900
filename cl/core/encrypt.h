// Encryption, signing and verification of messages and attachments.
#pragma once

#include "core/records.h"
#include "core/standins.h"

#include <openssl/x509.h>
#include <string>
#include <vector>

namespace cl {

// 0 not possible, 1 a recipient's certificate not held (index), 2 a recipient
// has none (index), 3 failed, 4 the text now holds the envelope.
int encrypt_message(std::string& text, const std::vector<user>& recipients, int* index = nullptr);
// The detached PEM signature; empty when signing is impossible.
std::string MessageSign(const std::string& data);
// The signature followed by the data.
std::string CombineDataAndSignature(const std::string& data, const std::string& signature);
// The verification status 0-5, also kept in the record.
int MessageVerify(message* m, bool download_allowed);
// A copy of the signer's certificate, or null; the caller frees it.
X509* MessageGetSigner(const message* m);

}  // namespace cl
