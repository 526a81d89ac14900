/*
 * Builds the menu entries for a message's security line from its signature, verification state and
 * encryption flags. The tests run in menu order and mostly stand alone, so a message may collect
 * several entries or none.
 */
#include "core/security_popup.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/text.h"

namespace cl {

std::vector<security_entry> SecurityPopupEntries(const message& m, bool sender_is_me, int expect_sig) {
    std::vector<security_entry> out;
    const std::string who = GetGlobalUserName(m.from);
    const int state = m.sig_state;
    const bool signed_ok = !m.signature.empty();
    auto add = [&out, &who](const char* format, SecurityCommand command) {
        out.push_back({LangAnsiStringf(format, who.c_str()), command});
    };
    if (signed_ok && (state == 2 || state == 3 || state == 4))
        add("View signer's certificate", SecurityCommand::kViewCertificate);
    if (signed_ok && (state == 2 || state == 3) && !sender_is_me) {
        add("Save as expected certificate for %s", SecurityCommand::kSaveAsValid);
        add("Download expected certificate for %s from server", SecurityCommand::kDownload);
    }
    // This entry and the next need different states, so at most one of them appears. State 4 with
    // expect_sig 1 or 2 gets neither.
    if (state == 5) add("Don't warn if messages from %s are not signed in future", SecurityCommand::kDontExpect);
    if (state == 4 && expect_sig == 0)
        add("Warn if messages from %s are not signed in future", SecurityCommand::kExpect);
    if (m.is_encrypted && !m.decrypted) add("Decrypt Message Now", SecurityCommand::kDecrypt);
    return out;
}

}  // namespace cl
