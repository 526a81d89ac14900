// The chat-room window's encryption: the room's mark, the set-up request,
// the users a line is encrypted for, a recipient's certificate fetched in the
// middle of a send, the check of signed lines and decryption on request.
#include "ui/groups/MivraChatExample.h"

#include "core/address.h"
#include "core/chat_verify.h"
#include "core/controller.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/im_encrypt.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "forms/headerlist.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"

namespace cl {

// Works one way only: false and a repeated true both return at once, so the messages are added
// again just once, at the change to encrypted.
void TChatExample::SetIsEncrypted(bool on) {
    if (is_encrypted || !on) return;
    is_encrypted = true;
    ReAddMessages();
}

namespace {

// The notice's first button opens the preferences window at its encryption page.
void OpenEncryptionPrefs(void*) {
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(w->EncryptionTab);
}

}  // namespace

void TChatExample::SetNeedEncryption() {
    // SetConnected(false) below clears connected, so further refusals return here and the user
    // sees one message until the room is connected again.
    if (!connected) return;
    SetConnected(false);
    TMain_Menu::AddOKCancelModalMessage(
        alang_get("Encrypted Chat Room"),
        TMain::ConfirmWrapMessage(alang_get("This is an encrypted chat room. You need to set up your encryption "
                                            "preferences before you can enter this chat room")),
        alang_get("Setup encryption preferences"), &OpenEncryptionPrefs, nullptr, alang_get("Cancel"), nullptr,
        nullptr, true, true, true);
}

std::vector<user> TChatExample::GetEncryptionRecipients() const {
    return ChatEncryptionRecipients(OwnUser(), users_panel->present(), ClientNow());
}

// Starts the fetch in the middle of a send. The recipient is kept in cert_user because the reply
// carries only header and body, and the message state stays off until the deferred half of the
// callback turns it on again, which keeps a second send from replacing cert_user meanwhile.
void TChatExample::DownloadRecipientCertificate(const user& u) {
    StatusText(status, LangAnsiStringf("Downloading certificate for %s", u.display.c_str()));
    cert_user = u;
    SetMessageEnabledState(false);
    TMain::Post(CertificateRequestArgs(u), status, &DownloadRecipientCertificateCallback, this);
}

void TChatExample::DownloadRecipientCertificateCallback(void* self, const std::string& header,
                                                        const std::string& body) {
    auto* w = static_cast<TChatExample*>(self);
    // CallSoon passes on just an int, so the reply waits in these two members until
    // DownloadRecipientCertificateCallbackNow runs.
    w->cert_reply_header_ = header;
    w->cert_reply_body_ = body;
    w->CallSoon(&TChatExample::DownloadRecipientCertificateCallbackNow, 0);
}

void TChatExample::DownloadRecipientCertificateCallbackNow(int) {
    // The reply is moved into locals first, which leaves the members free for another fetch that
    // the continued send may start.
    const std::string header = std::move(cert_reply_header_), body = std::move(cert_reply_body_);
    SetMessageEnabledState(true);
    if (!Success3(header, body, status)) return;  // the line stays in send_text
    X509* cert = CertificateOfReply(body);
    // The user is noted as tried before the certificate is judged, so a rejected one counts as
    // well; a failed request has already returned above and does not count.
    cert_tried_users.push_back(cert_user);
    bool accepted = encrypt_set_cert(cert_user, cert, true, Prefs().encrypt_warn_download_certs == 0, false);
    // Released here whether or not it was accepted, and before the send goes on.
    encrypt_cert_free(cert);
    if (accepted) SendMessageContinue();
}

// Checks the line, then may fetch the signer's certificate without being asked. Only state 2 from
// a user who is present leads to a fetch.
void TChatExample::VerifyMessageDo(message& m) {
    ChatVerifyLine(
        m, [](message& line) { return MessageVerify(&line, false); },
        [](int state, const std::string& name) { return VerifyResultMessage(state, name); });
    if (m.sig_state != 2 || !users_panel) return;
    ChatUsers& present = users_panel->present();
    const int k = present.FindPresentUser(m.from);
    if (k < 0 || present.users[static_cast<std::size_t>(k)].cert_asked) return;
    // Set before the request goes out. The end of the download adds all lines again and so checks
    // them again; without the mark each pass, and each further line of the same signer, would ask
    // once more.
    present.users[static_cast<std::size_t>(k)].cert_asked = true;
    encrypt_download_cert_with_cb(m.from, false, true, false, {&TChatExample::DownloadCertificateDone, this});
}

void TChatExample::DownloadCertificateNow() {
    ChatMessages& s = messages_state();
    // popup_line was set when the popup opened, so it is checked against the lines there are now.
    if (popup_line < 0 || popup_line >= s.display_count) return;
    const user sender = s.display_lines[static_cast<std::size_t>(popup_line)].from;
    if (users_panel) {
        ChatUsers& present = users_panel->present();
        const int k = present.FindPresentUser(sender);
        // A request by hand goes out even if the mark is already set, but it sets the mark too, so
        // that the check of signed lines does not ask a second time.
        if (k >= 0) present.users[static_cast<std::size_t>(k)].cert_asked = true;
    }
    encrypt_download_cert_with_cb(sender, true, true, true, {&TChatExample::DownloadCertificateDone, this});
}

void TChatExample::DownloadCertificateDone(void* self, int) { static_cast<TChatExample*>(self)->ReAddMessages(); }

void TChatExample::DecryptMessageNow() {
    ChatMessages& s = messages_state();
    if (popup_line < 0 || popup_line >= s.display_count) return;
    // Display lines and kept messages are separate arrays with their own indexes, so the line's
    // mid is used to find the message it shows.
    const int mid = s.display_lines[static_cast<std::size_t>(popup_line)].mid;
    message* item = nullptr;
    for (int i = 0; i < s.message_count && !item; i++)
        if (s.messages[static_cast<std::size_t>(i)].mid == mid) item = &s.messages[static_cast<std::size_t>(i)];
    if (!item) return;
    encrypt_allow_password_prompt();
    // decrypt_ok is filled in by this call and decides between the message below and going on to
    // the other lines.
    item->decrypted_body = DecryptAttachment(item->body, false, item->decrypt_ok);
    if (!item->decrypt_ok) {
        TMain_Menu::AddOKMessageWrapped(alang_get("Failed to decrypt message"));
        return;
    }
    // The key is there now: every line that failed before is read too.
    for (int i = 0; i < s.message_count; i++) {
        message& other = s.messages[static_cast<std::size_t>(i)];
        // Skips the item just read, plain messages and those already decrypted. A line that fails
        // again here is left as it was, without a further message to the user.
        if (&other == item || !other.is_encrypted || other.decrypt_ok) continue;
        other.decrypted_body = DecryptAttachment(other.body, false, other.decrypt_ok);
    }
    ReAddMessages();
}

}  // namespace cl
