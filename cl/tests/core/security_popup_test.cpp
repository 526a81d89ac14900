// The entries of a message's Security header pop-up for each signature state.
#include "core/security_popup.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using C = SecurityCommand;

// Keeps only the captions, in the order given, so one comparison covers both which entries appear
// and how they are ordered. No entries gives an empty list, which is what the {} rows expect.
std::vector<std::string> captions(const std::vector<security_entry>& entries) {
    std::vector<std::string> out;
    for (const security_entry& e : entries) out.push_back(e.caption);
    return out;
}

TEST(SecurityPopup, EntriesForEachState) {
    const std::string view = "View signer's certificate", save = "Save as expected certificate for bob-localhost",
                      download = "Download expected certificate for bob-localhost from server",
                      dont = "Don't warn if messages from bob-localhost are not signed in future",
                      warn = "Warn if messages from bob-localhost are not signed in future",
                      decrypt = "Decrypt Message Now";
    struct Row {
        const char* what;
        int state;
        bool sig, encrypted, decrypted, me;
        // Passed as the last argument of SecurityPopupEntries. For state 4 the rows expect the
        // warn entry with 0 and nothing beyond the view entry with 1 or 2; for state 5, 1 brings
        // the entry that turns the warning off.
        int expect;
        std::vector<std::string> entries;
    } rows[] = {
        {"encrypted, unsigned, not decrypted", 0, false, true, false, false, 2, {decrypt}},
        {"encrypted and decrypted", 0, false, true, true, false, 2, {}},
        {"signer unknown", 2, true, false, false, false, 2, {view, save, download}},
        {"another certificate", 3, true, false, false, false, 1, {view, save, download}},
        {"recognised, not expected yet", 4, true, false, false, false, 0, {view, warn}},
        {"recognised and expected", 4, true, false, false, false, 1, {view}},
        {"recognised, undecided", 4, true, false, false, false, 2, {view}},
        {"own message, unknown", 2, true, false, false, true, 2, {view}},
        {"own message, other certificate", 3, true, false, false, true, 2, {view}},
        {"expected but unsigned", 5, false, false, false, false, 1, {dont}},
        {"invalid signature", 1, true, true, false, false, 1, {decrypt}},
        {"plain", 0, false, false, false, false, 2, {}},
    };
    for (const Row& row : rows) {
        message m;
        m.from = MakeUser(1, 10, "Bob");
        // The captions name the sender by this value, not by "Bob".
        m.from.global_user_name = "bob-localhost";
        m.sig_state = row.state;
        // A header without a body is enough, since sig_state is set by hand above. The "invalid
        // signature" row shows that a signature being present does not by itself bring the view
        // entry.
        m.signature = row.sig ? "-----BEGIN PKCS7-----\n" : "";
        m.is_encrypted = row.encrypted;
        m.decrypted = row.decrypted;
        EXPECT_EQ(captions(SecurityPopupEntries(m, row.me, row.expect)), row.entries) << row.what;
    }
    // The same state and arguments as the "another certificate" row, now checked by command:
    // matching captions would not show an entry tied to the wrong command.
    message m;
    m.from = MakeUser(1, 10, "Bob");
    m.sig_state = 3;
    m.signature = "x";
    std::vector<security_entry> e = SecurityPopupEntries(m, false, 1);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].command, C::kViewCertificate);
    EXPECT_EQ(e[1].command, C::kSaveAsValid);
    EXPECT_EQ(e[2].command, C::kDownload);
}

}  // namespace
