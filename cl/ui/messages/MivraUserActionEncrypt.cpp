// The message window's Encryption menu and the steps of a send pass between
// the recipients and the message: user groups replaced by their members
// (fetched from the group's host), missing certificates fetched one at a
// time, the text encrypted and signed, each attachment likewise. A step that
// must wait for the server parks the pass; the reply starts it again.
#include "ui/prefs/MivraPreferences.h"
#include "ui/messages/MivraUserAction.h"

#include "core/address.h"
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/ugroup_members.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupMembers.h"

#include <QKeySequence>
#include <set>

namespace cl::ui {

namespace {

// Holds the addresses of the windows that exist. Server replies carry a bare pointer, and this set
// tells whether it still leads to a window. Being a local static, it is made on first use.
std::set<const void*>& Live() {
    static std::set<const void*> live;
    return live;
}

// The entry gets no text here. The name identifies it, and a shortcut is set only if one was
// given.
QAction* Item(QMenu* menu, const char* name, QKeySequence keys = {}) {
    QAction* a = menu->addAction("");
    a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    return a;
}

}  // namespace

// Compares the address without following it, so it may be asked about a window that has already
// been destroyed.
bool TUserActionWindow::IsLive(const void* window) { return Live().count(window) > 0; }

// Enters the window in the live set and builds the menu in front of View. MainMenu1, View1 and the
// preferences must be ready, since GetEncMenus fills the marks at the end.
void TUserActionWindow::MakeEncryptionMenu() {
    Live().insert(this);
    // QObject emits destroyed when the window's own part is already gone, so the handler captures
    // the plain address and does not touch the object.
    connect(this, &QObject::destroyed, [p = static_cast<const void*>(this)] { Live().erase(p); });
    EncryptTopMenu = new QMenu(MainMenu1);
    EncryptTopMenu->setObjectName("EncryptTopMenu");
    MainMenu1->insertMenu(View1->menuAction(), EncryptTopMenu);
    SignMessageMenu = Item(EncryptTopMenu, "SignMessageMenu", QKeySequence(Qt::CTRL | Qt::Key_R));
    EncryptMessageMenu = Item(EncryptTopMenu, "EncryptMessageMenu", QKeySequence(Qt::CTRL | Qt::Key_E));
    WarnEncryptMenu = Item(EncryptTopMenu, "WarnEncryptMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    CheckKeysMenu = Item(EncryptTopMenu, "CheckKeysMenu", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    EncryptTopMenu->addSeparator();
    SaveEncryptMenu = Item(EncryptTopMenu, "SaveEncryptMenu");
    EncryptTopMenu->addSeparator();
    SetupEncryptionMenu = Item(EncryptTopMenu, "SetupEncryptionMenu");
    DecryptNowMenu = Item(EncryptTopMenu, "DecryptNowMenu");
    DecryptNowMenu->setVisible(false);
    // The shortcuts work with the menu closed, so they live on the window too.
    for (QAction* a : {SignMessageMenu, EncryptMessageMenu, WarnEncryptMenu, CheckKeysMenu}) {
        a->setCheckable(true);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(EncryptTopMenu, &QMenu::aboutToShow, this, [this] { EncryptTopMenuClick(); });
    connect(SignMessageMenu, &QAction::triggered, this, [this] { EMenuClick(SignMessageMenu, kSignToggle); });
    connect(EncryptMessageMenu, &QAction::triggered, this,
            [this] { EMenuClick(EncryptMessageMenu, kEncryptToggle); });
    connect(WarnEncryptMenu, &QAction::triggered, this, [this] { EMenuClick(WarnEncryptMenu, kWarnToggle); });
    connect(CheckKeysMenu, &QAction::triggered, this, [this] { EMenuClick(CheckKeysMenu, kCheckKeysToggle); });
    connect(SaveEncryptMenu, &QAction::triggered, this, [this] { SaveEncryptMenuClick(); });
    connect(SetupEncryptionMenu, &QAction::triggered, this, [this] { SetupEncryptionMenuClick(); });
    connect(DecryptNowMenu, &QAction::triggered, this, [this] { DecryptNowMenuClick(); });
    GetEncMenus();
}

// Loads the marks from the preferences. Encryption is also ticked for a reply to an encrypted
// message, even if the preference is off. The whole menu is hidden where encryption is not
// allowed.
void TUserActionWindow::GetEncMenus() {
    const TPreferences& p = Prefs();
    SignMessageMenu->setChecked(p.encrypt_sign != 0);
    EncryptMessageMenu->setChecked(p.encrypt_messages != 0 || reply_encrypted);
    WarnEncryptMenu->setChecked(p.encrypt_warn != 0);
    CheckKeysMenu->setChecked(p.encrypt_check_keys_on_send != 0);
    EncryptTopMenu->menuAction()->setVisible(encrypt_allow());
}

// Without a private key the entries that need one are greyed. SetupEncryptionMenu is left out of
// the list, so the way to the encryption page stays open.
void TUserActionWindow::EncryptTopMenuClick() {
    const bool key = encrypt_private_key_exists();
    for (QAction* a :
         {SignMessageMenu, DecryptNowMenu, CheckKeysMenu, WarnEncryptMenu, EncryptMessageMenu, SaveEncryptMenu})
        a->setEnabled(key);
}

// The mark on the entry is the setting for this window, and the status line tells what it has
// become. Nothing is saved until SaveEncryptMenuClick.
void TUserActionWindow::EMenuClick(QAction* item, const toggle_texts& texts) {
    // A triggered checkable action has flipped itself already; a call from
    // elsewhere flips it here.
    if (sender() != item) item->setChecked(!item->isChecked());
    StatusText(status, alang_get(item->isChecked() ? texts.on : texts.off));
}

void TUserActionWindow::SaveEncryptMenuClick() {
    TPreferences& p = Prefs();
    p.encrypt_sign = SignMessageMenu->isChecked() ? 1 : 0;
    p.encrypt_check_keys_on_send = CheckKeysMenu->isChecked() ? 1 : 0;
    p.encrypt_messages = EncryptMessageMenu->isChecked() ? 1 : 0;
    p.encrypt_warn = WarnEncryptMenu->isChecked() ? 1 : 0;
    p.ServerSavePrefs();
}

// The preferences window at its encryption page.
void TUserActionWindow::SetupEncryptionMenuClick() {
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(w->EncryptionTab);
}

// Once the password prompt is allowed again, the conversation is rebuilt from the start, because
// messages shown with the explanation text have to pass through decryption again.
void TUserActionWindow::DecryptNowMenuClick() {
    encrypt_allow_password_prompt();
    ReAddChatMessages();
}

// Collects what the planning steps need to know about the window, so they can decide without
// touching its controls. With show_status false no status function is set, which keeps typing
// notices from writing progress into the status line.
encrypt_choices TUserActionWindow::EncryptChoices(bool show_status) {
    encrypt_choices c;
    c.encrypt = EncryptMessageMenu->isChecked();
    c.sign = SignMessageMenu->isChecked();
    c.warn = WarnEncryptMenu->isChecked();
    c.check_keys = CheckKeysMenu->isChecked();
    c.visible = isVisible();
    c.chat_mode = chat_mode;
    c.sending_typing = sending_typing;
    c.own_name = OwnUser().user_name;
    c.cert_checked_users = cert_checked_users;
    if (show_status) c.status = [this](const std::string& text) { StatusTextAndRepaint(status, text); };
    return c;
}

// Encrypts and signs one message. False means that the pass has stopped or is waiting for the
// server, so the caller must not post the request.
bool TUserActionWindow::SecureSend(const std::vector<user>& resolved, send_fields& f, send_request& r) {
    // A typing notice may have left the flag set. Cleared here, it lets SendMessageContinue resume
    // this pass after a download.
    sending_typing = false;
    const std::vector<user> expanded = ExpandUGroupRecipients(resolved, ugroup_members);
    bool encrypted = false, is_signed = false;
    if (!AddEncryptionArgs(expanded, f.text, r, encrypted, true)) return false;
    // Signing comes second and works on the text as encryption left it, because AddEncryptionArgs
    // may have changed it in place.
    if (!AddSignatureArgs(f.text, r, is_signed, true)) return false;
    f.encrypted = encrypted;
    if (encrypted || is_signed) {
        // Attachments are handled later, one by one, so the function keeps its own copies of the
        // recipients and both outcomes. They then get the same treatment as the text even if a
        // menu mark changes meanwhile.
        f.secure_file = [this, expanded, encrypted, is_signed](const std::string& line, std::string& data,
                                                              send_stop& stop) {
            return SecureAttachment(encrypted, is_signed, expanded, line, data, stop, LibraryEncryptCalls(),
                                    [this](const std::string& text) { StatusTextAndRepaint(status, text); });
        };
    }
    return true;
}

// Carries out what PlanEncryption decides. Only kGoOn returns true; the other steps return false
// after starting a download, asking a question or reporting the failure.
bool TUserActionWindow::AddEncryptionArgs(const std::vector<user>& expanded, std::string& text, send_request& r,
                                          bool& encrypted, bool show_status) {
    encrypted = false;
    secure_outcome o = PlanEncryption(EncryptChoices(show_status), expanded, text, r, LibraryEncryptCalls());
    switch (o.step) {
    case SecureStep::kGoOn:
        encrypted = o.done;
        // Consent to send unencrypted lapses once a text has been encrypted, so it does not carry
        // over to a later message.
        if (o.done) unencrypted_accepted = false;
        if (o.went_plain) {
            // The window closes once sent: the main window keeps the note.
            StatusText2(status, o.text, true);
            if (Main_MenuExists()) StatusText2(Main_Menu()->status, o.text, true);
        }
        return true;
    case SecureStep::kFetchMembers:
        DownloadUGroupMembers(o.who);
        return false;
    case SecureStep::kFetchCert:
        DownloadRecipientCertificate(o.who);
        return false;
    case SecureStep::kStop:
        // Forgets which users' certificates were already fetched, so the next attempt may fetch
        // them again.
        if (o.clear_checked) cert_checked_users.clear();
        if (!o.text.empty()) StatusText(status, o.text, o.error);
        // A hidden window has no one to read its status line, so the failure is passed on through
        // Finished. A visible one stays open for another try.
        if (!isVisible()) Finished(false, o.text);
        return false;
    case SecureStep::kFailHidden:
        StatusText(status, o.text, true);
        Finished(false, o.text);
        return false;
    case SecureStep::kAskPlain: {
        // The typing timer keeps running while the question is open. This flag makes SendSaying
        // return, so a notice cannot open a second question on top.
        waiting_download = true;
        int answer = TMain::ShowConfirm(this, TMain::ConfirmWrapMessage(o.text), alang_get("Cancel"), alang_get("Yes"));
        waiting_download = false;
        if (answer == 1) {  // the second button, Yes
            unencrypted_accepted = true;
            WarnEncryptMenu->setChecked(false);  // this window does not ask again
            // The pass is restarted a little later, after this one has returned false, and not
            // from inside it. A typing notice is not restarted here.
            if (!sending_typing) TLogin::MakeCallSoonDo(&TUserActionWindow::SendMessageContinueSoon, this, 0,
                                                        __FILE__, __LINE__);
        } else {
            // From now on SetSayingText stores empty text and SendSaying returns at once, so the
            // refusal is not followed by the same question at the next key press.
            unencrypted_refused = true;
            StatusClear(status);
        }
        return false;
    }
    }
    return false;
}

bool TUserActionWindow::AddSignatureArgs(const std::string& text, send_request& r, bool& is_signed,
                                         bool show_status) {
    // The result is cleared first, so a failed step cannot leave an old value with the caller.
    // Success with o.done false means the message goes on unsigned.
    is_signed = false;
    waiting_download = true;  // the library may ask for the key's password here
    secure_outcome o = PlanSignature(EncryptChoices(show_status), text, r, LibraryEncryptCalls());
    waiting_download = false;
    if (o.step != SecureStep::kGoOn) {
        StatusText(status, o.text, true);
        if (!isVisible()) Finished(false, o.text);
        return false;
    }
    is_signed = o.done;
    return true;
}

// Locks the fields and buttons while a download is awaited, so the text cannot change and a second
// send cannot be started from them. Both callbacks unlock them before doing anything else with the
// reply.
void TUserActionWindow::EnableSend(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{SendButton, SendButton2, send_text, Subject, attach_name,
                                                      attach_browse})
        w->setEnabled(on);
}

// Starts the send pass again from the top; what was fetched is now at hand, so it gets one step
// further. For a group with two members who both lack certificates, the first pass fetches the
// members, the second and third one certificate each, and the fourth sends.
void TUserActionWindow::SendMessageContinue() {
    if (sending_typing) return;
    // Cancelled first, so that a waiting retry does not send the same message as well.
    retry.Cancel();
    SendMessageNow();
}

void TUserActionWindow::SendMessageContinueSoon(int) { SendMessageContinue(); }

// ---- Certificates.

void TUserActionWindow::DownloadRecipientCertificate(const user& u) {
    StatusText(status, LangAnsiStringf("Downloading certificate for %s", u.display.c_str()));
    // Kept in the window because the callback receives only the window's pointer and has to know
    // whose certificate has arrived.
    cert_user = u;
    EnableSend(false);
    waiting_download = true;
    TMain::Post(CertificateRequestArgs(u), status, &DownloadRecipientCertificateCallback, this);
}

// Hands the reply on to run shortly afterwards, outside the network callback, since handling it
// may open a question or start a new request. The live check is left to that later call, as the
// window may close in between.
void TUserActionWindow::DownloadRecipientCertificateCallback(void* self, const std::string& header,
                                                             const std::string& body) {
    TLogin::MakeCallbackSoonDo(&DownloadRecipientCertificateCallbackNow, self, header, body, __FILE__, __LINE__);
}

void TUserActionWindow::DownloadRecipientCertificateCallbackNow(void* self, const std::string& header,
                                                                const std::string& body) {
    if (!IsLive(self)) return;
    auto* w = static_cast<TUserActionWindow*>(self);
    w->EnableSend(true);
    bool accepted = false;
    if (Success3(header, body, w->status)) {
        X509* cert = CertificateOfReply(body);
        // Noted before it is known whether the certificate is accepted, so the same user is not
        // fetched over and over when the reply holds nothing usable.
        w->cert_checked_users.push_back(w->cert_user);
        // waiting_download is still set here, so typing notices hold back if accepting the
        // certificate asks the user something.
        accepted = encrypt_set_cert(w->cert_user, cert, true, Prefs().encrypt_warn_download_certs == 0, false);
        // This function owns the certificate and frees it whether it was accepted or not, so
        // encrypt_set_cert must not be relied on to release it.
        encrypt_cert_free(cert);
    }
    w->waiting_download = false;
    if (accepted) {
        w->SendMessageContinue();
        return;
    }
    // Reached after a failed reply and after a refused certificate alike; the pass ends and is not
    // started again.
    w->Finished(false, "");
}

// ---- User-group members.

void TUserActionWindow::DownloadUGroupMembers(const user& group) {
    ugroup g;
    g.hid = group.hid;
    g.ugid = group.uid;
    g.name = group.display;
    // Remembered for the callback, which files the returned members under this group.
    members_ugroup = group;
    EnableSend(false);
    waiting_download = true;
    TMain_Menu::UGroupGetMembers(g, status, {&DownloadUGroupMembersCallback, this}, true);
}

// Same delay as for certificates: the work is done by DownloadUGroupMembersCallbackDo, after the
// network callback has returned.
void TUserActionWindow::DownloadUGroupMembersCallback(void* self, const std::string& header,
                                                      const std::string& body) {
    TLogin::MakeCallbackSoonDo(&DownloadUGroupMembersCallbackDo, self, header, body, __FILE__, __LINE__);
}

void TUserActionWindow::DownloadUGroupMembersCallbackDo(void* self, const std::string& header,
                                                        const std::string& body) {
    if (!IsLive(self)) return;
    auto* w = static_cast<TUserActionWindow*>(self);
    // Both are released before the reply is judged, so a failed download leaves the window usable
    // for another attempt.
    w->waiting_download = false;
    w->EnableSend(true);
    if (!Success3(header, body, w->status)) {
        w->Finished(false, "");
        return;
    }
    // Member names only: the reply holds no secrets, but logs keep no bodies.
    UMembers entry;
    entry.group = w->members_ugroup;
    entry.members = TMain_Menu::ParseGetUGroupMembers(body);
    LogUserList("got members", entry.members);
    // Must be stored before the pass is restarted, because SecureSend expands the group from this
    // list; otherwise the restarted pass would ask for the same members again.
    w->ugroup_members.push_back(entry);
    // show goes in as the present setting and comes back as the state of the box's check mark,
    // which is saved whichever button was pressed.
    auto ask = [w](const std::string& text, const std::string& check_text) {
        bool show = Prefs().encrypt_warn_user_groups_changing != 0;
        int answer = TMain::ShowConfirm(w, text, alang_get("Cancel"), alang_get("Yes"), check_text, &show, false);
        Prefs().encrypt_warn_user_groups_changing = show ? 1 : 0;
        // The box answers 1 for its second button; the cache's question counts Yes as 2.
        return answer == 1 ? 2 : 1;
    };
    auto wrap = [](const std::string& text) { return TMain::ConfirmWrapMessage(text); };
    // Compares the members with those remembered for the group and may ask about a change through
    // the two functions. True lets the pass go on.
    if (CacheUGroupMembers(entry.group.hid, entry.group.uid, entry.group.display, entry.members,
                           Prefs().encrypt_warn_user_groups_changing != 0, ask, wrap)) {
        w->SendMessageContinue();
        return;
    }
    // Cancelled: the next send fetches the members (and asks) again; a
    // window nobody sees cannot be sent from again, so the caller is told.
    w->ugroup_members.clear();
    w->Finished(false, alang_get("Cancel"));
}

}  // namespace cl::ui
