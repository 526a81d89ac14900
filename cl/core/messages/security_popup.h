// The entries of the pop-up on a message's "Security" header line: what may be
// done about its signature, the signer's certificate and its encryption.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

enum class SecurityCommand { kViewCertificate, kSaveAsValid, kDownload, kDontExpect, kExpect, kDecrypt };

struct security_entry {
    std::string caption;  // translated, the sender's global name filled in
    SecurityCommand command;
};

// In menu order. sig_state is the message's verification status (0-5),
// expect_sig the sender's expect-signature mark (0, 1 or 2).
std::vector<security_entry> SecurityPopupEntries(const message& m, bool sender_is_me, int expect_sig);

}  // namespace cl
