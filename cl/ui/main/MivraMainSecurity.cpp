// The pop-ups of a message's header lines (preview pane and readers): the
// sender's and recipients' user entries, an attachment's actions, the folder
// jump, and the Security line's entries on signatures, certificates and
// encryption, with the commands those run.
#include "ui/main/MivraMainMenu.h"

#include "core/address.h"
#include "core/controller.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_rows.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/security_popup.h"
#include "core/shell_exec.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "net/prompts.h"
#include "ui/main/MivraMainAttachments.h"

#include <cstdlib>

namespace cl {

namespace {

// Both sides are lowercased by Qt, so letters outside ASCII match in either case as well. The
// label compared against is the translated one: a header row is recognised only if it was written
// in the language alang_get answers in now.
bool SameName(const std::string& name, const char* english) {
    return QStr(name).toLower() == QStr(alang_get(english)).toLower();
}

// The message the last folder or security pop-up was opened for, or none.
message* PopupMessage() {
    // The id is kept in the main menu window, so without that window there is no message to name.
    // The commands below look the message up again through here when they run instead of holding a
    // pointer while the pop-up is open, and each tests the result for null.
    if (!Main_MenuExists()) return nullptr;
    return TMain_Menu::GetMessageByID(Main_Menu()->popup_mid);
}

// The verification runs before the repaint so that the header rows are drawn from its result.
// Without a main menu window only the verification happens.
void Recheck(message& m) {
    MessageVerify(&m, true);
    if (Main_MenuExists()) Main_Menu()->RepaintMessageHeaders();
}

}  // namespace

namespace TMain_Menu {

// The translated name before the colon picks the menu; a row with another name is only selected. x
// and y are relative to the list's viewport, on which each menu is shown. The folder and security
// entries carry no message themselves, so popup_mid has to be set before their menu appears.
void IMHeadersCheckPopup(StatusBar* bar, IListBox* headers, const message& m, int line, int x, int y,
                         const ClickHandler& attachment_handler, QWidget* window) {
    LogDebug("HeadersCheckPopup()");
    // A line outside 0 to count() - 1 has no item, and the text read below would go through a null
    // pointer.
    if (!headers || line < 0 || line >= headers->count()) return;
    headers->setCurrentRow(line);
    QListWidgetItem* item = headers->item(line);
    const std::string text = StdStr(item->text());
    const std::string name = PairName(text);
    if (SameName(name, "From")) {
        PopupClear();
        PopupAddPrefCheckOption(alang_get("Show full user name"), &Prefs().show_user_names,
                                [](MMenuItem* i) { Main_Menu()->ShowFullUserNameClick(i); });
        PopupAddOption("-", nullptr);
        PopupAddUserOptions(m.from, bar);
        PopupShow(headers->viewport(), x, y);
    } else if (SameName(name, "Attachment") || SameName(name, "Encrypted Attachment")) {
        LogDebug("HeadersCheckPopup att()");
        // The row's UserRole data says which attachment was clicked; data that holds no number is
        // read as 0.
        if (Main_MenuExists())
            Main_Menu()->SingleAttachmentPopup(m, item->data(Qt::UserRole).toInt(), attachment_handler, window,
                                               headers->viewport(), x, y);
    } else if (SameName(name, "To")) {
        PopupClear();
        const std::vector<user> to = TMain::GetRecipients(m, false, false);
        if (to.empty()) return;
        PopupAddMultiUsersOptions(to, bar, false);
        PopupShow(headers->viewport(), x, y);
    } else if (SameName(name, "Folder")) {
        PopupClear();
        if (!Main_MenuExists()) return;
        Main_Menu()->popup_mid = m.mid;
        PopupAddOption(alang_get("View contents of this folder"), [](MMenuItem*) { Main_Menu()->ViewFolderClick(); });
        PopupShow(headers->viewport(), x, y);
    } else if (SameName(name, "Security")) {
        if (!Main_MenuExists()) return;
        // The Security row's value begins with a message id: "57" gives 57, while a row without a
        // colon gives an empty value, which atoi turns into 0.
        const std::string value = text.find(':') == std::string::npos ? "" : PairValue(text);
        Main_Menu()->popup_mid = std::atoi(value.c_str());
        PopupClear();
        // The entries are built from the message the row names, not from m, because the commands
        // will find that same message through popup_mid.
        const message* shown = GetMessageByID(Main_Menu()->popup_mid);
        if (!shown) return;
        const std::vector<security_entry> entries =
            SecurityPopupEntries(*shown, TMain::IsMe(shown->from), encrypt_expect_user_sig(shown->from));
        for (const security_entry& e : entries) {
            // A new SecurityCommand needs a case here: the pointer starts as null and the menu's
            // lambda calls it untested. The lambda captures the pointer by value, so it stays
            // usable after the loop has ended.
            void (*command)() = nullptr;
            switch (e.command) {
            case SecurityCommand::kViewCertificate: command = &ViewCertificate; break;
            case SecurityCommand::kSaveAsValid: command = &SaveAsValidCertificate; break;
            case SecurityCommand::kDownload: command = &DownloadCertificate; break;
            case SecurityCommand::kDontExpect: command = &DontExpectCertificate; break;
            case SecurityCommand::kExpect: command = &ExpectSignature; break;
            case SecurityCommand::kDecrypt: command = &DecryptMessageNow; break;
            }
            PopupAddOption(e.caption, [command](MMenuItem*) { command(); });
        }
        if (!entries.empty()) PopupShow(headers->viewport(), x, y);
    }
}

// Writes the signer's certificate to a temporary file and has the desktop open that. The
// certificate from MessageGetSigner is this function's to free, once the file has been made from
// it.
void ViewCertificate() {
    message* m = PopupMessage();
    if (!m) return;
    X509* signer = MessageGetSigner(m);
    LogDebug("current mid=%d,%d", Main_Menu()->popup_mid, m->mid);
    if (!signer) {
        AddOKMessageWrapped(alang_get("Failed to get signer's certificate"));
        return;
    }
    platform::shell().open(encrypt_temp_cert_file(signer));
    encrypt_cert_free(signer);
}

// Makes the certificate that signed this message the stored one for its sender and expects
// signatures from that sender from now on. Both settings are stored before Recheck, so the new
// verification already works with them.
void SaveAsValidCertificate() {
    message* m = PopupMessage();
    if (!m) return;
    X509* signer = MessageGetSigner(m);
    if (!signer) {
        AddOKMessageWrapped(alang_get("Failed to get signer's certificate"));
        return;
    }
    encrypt_set_cert(m->from, signer, false, true, true);
    encrypt_set_expect_sig(m->from, 1);
    // Freed only after encrypt_set_cert has read it; the early returns above hold no certificate.
    encrypt_cert_free(signer);
    Recheck(*m);
}

// Works from the sender's address alone and leaves the message's verification and header rows as
// they are.
void DownloadCertificate() {
    if (message* m = PopupMessage()) encrypt_download_cert(m->from, true, true, true);
}

// The expectation is kept per sender, not per message, so it reaches beyond the message the pop-up
// was opened for. It is stored before Recheck, which would otherwise judge by the old setting.
void DontExpectCertificate() {
    message* m = PopupMessage();
    if (!m) return;
    encrypt_set_expect_sig(m->from, 0);
    Recheck(*m);
}

// The counterpart of DontExpectCertificate: it stores 1 for the sender, then verifies and repaints
// in the same order.
void ExpectSignature() {
    message* m = PopupMessage();
    if (!m) return;
    encrypt_set_expect_sig(m->from, 1);
    Recheck(*m);
}

// Clearing decrypt_tried and allowing the password prompt both come before the body is filled
// again, so that the refill does not meet the state left by the earlier attempt.
void DecryptMessageNow() {
    message* m = PopupMessage();
    if (!m) return;
    m->decrypt_tried = false;
    encrypt_allow_password_prompt();
    if (Main_MenuExists()) Main_Menu()->ReFillMessageBody(*m);
}

}  // namespace TMain_Menu

}  // namespace cl
