// Must-do requests (sent one at a time until the server takes each), the
// language refresh of the open windows, and the openers of the message and
// talk windows.
#include "ui/main/MivraMain.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/userref.h"
#include "forms/fonts.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "ui/friends/FriendWindows.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/MivraProgress.h"
#include "ui/talk/TalkRequest.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraDataView.h"
#include "ui/messages/MivraMessage.h"  // the reader's language
#include "ui/prefs/MivraPreferences.h"
#include "ui/talk/MivraTalk.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace cl::ui {

// ---- Must-do requests.

void TMainForm::MustDoCommand(const std::string& args) {
    LogDebug("MustDoCommand()");
    must_do.push_back(args);
    MustDoIn(0);
}

void TMainForm::MustDoIn(int seconds) {
    LogDebug("MustDoIn(%d)", seconds);
    if (must_do_busy) return;  // the reply schedules the next attempt
    CallMeCancel2(MustDoCommandTime, this);
    CallMeIn2(MustDoCommandTime, this, seconds);
}

void TMainForm::MustDoCommandTime(void* self) {
    LogStep("MustDoCommandTime()");
    auto* m = static_cast<TMainForm*>(self);
    if (m->must_do_busy || m->must_do.empty()) return;
    m->must_do_busy = true;
    m->Post(m->must_do.front(), nullptr,
            {[](void* c, const std::string& h, const std::string& b) {
                 static_cast<TMainForm*>(c)->MustDoCommandCallback(h, b);
             },
             m});
}

void TMainForm::MustDoCommandCallback(const std::string& header, const std::string& body) {
    LogDebug("MustDoCommandCallback()");
    must_do_busy = false;
    // Only a failed connection is worth sending again; a refusal would be refused again.
    bool transport_failure = header.empty();
    if (transport_failure) {
        MustDoIn(5);
    } else {
        if (!Success3(header, body, nullptr))
            LogError("Must-do request refused by the server, dropped (%d bytes of reply)",
                     static_cast<int>(body.size()));
        if (!must_do.empty()) must_do.erase(must_do.begin());
        MustDoIn(0);
    }
    if (!flush_then_) return;
    if (transport_failure || must_do.empty()) {
        flush_timer_.reset();
        std::function<void()> then = std::move(flush_then_);
        flush_then_ = nullptr;
        then();
        return;
    }
    MustDoFlushStep();
}

void TMainForm::MustDoFlushStep() {
    // At once rather than on the next heartbeat tick.
    CallMeCancel2(MustDoCommandTime, this);
    MustDoCommandTime(this);
}

void TMainForm::MustDoFlush(std::function<void()> then, int limit_ms) {
    CL_FN("TMain::MustDoFlush");
    if (flush_then_) {
        // One flush at a time: the later caller waits with the first.
        std::function<void()> first = std::move(flush_then_);
        flush_then_ = [first, then] {
            first();
            if (then) then();
        };
        return;
    }
    if (must_do.empty() && !must_do_busy) {
        if (then) then();
        return;
    }
    LogDebug("Sending %d must-do requests before leaving", static_cast<int>(must_do.size()));
    flush_then_ = then ? std::move(then) : [] {};
    flush_timer_ = net::loop().make_timer([this] {
        LogError("Must-do requests not answered in time: %d left", static_cast<int>(must_do.size()));
        flush_timer_.reset();
        std::function<void()> done = std::move(flush_then_);
        flush_then_ = nullptr;
        if (done) done();
    });
    flush_timer_->set_interval(limit_ms);
    flush_timer_->start();
    if (!must_do_busy) MustDoFlushStep();
}

void TMainForm::LangFixWindows() {
    // The windows that take part in the language change themselves (the
    // to-do and tips windows, the group, user-group and friend editors, the
    // preferences) are left to it.
    for (const ui::window& w : std::vector<ui::window>(windows)) {
        if (auto* f = qobject_cast<TUser_Action*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TChatExample*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TGroupSearch*>(w.form)) f->DoLang(0);
        TMain::DiscussionDoLang(w.form);
        if (auto* f = qobject_cast<TMivraMessageForm*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TTalkRequest*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TTalk*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TComposeMessage*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TDataView*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TGroupMembers*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TGroupMessage*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TProgress*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TKSStatus*>(w.form)) f->DoLang(false);
        if (auto* f = qobject_cast<TUGroupSearch*>(w.form)) f->DoLang(1);
        TMain::FTSDoLang(w.form);
        if (auto* f = qobject_cast<TMainConfig*>(w.form)) f->DoLang(false);
        // The user search window has no place of its own in the change.
        if (auto* f = qobject_cast<TUserSearch*>(w.form)) f->DoLang();
    }
}

void TMainForm::FixedWidthFontChangeCheck(int tag) {
    if (tag == 0) return;
    for (const ui::window& w : std::vector<ui::window>(windows)) TagComponentCheck(w.form, tag);
    if (main_menu) TagComponentCheck(main_menu, tag);
}

void TMainForm::TagComponentCheck(QWidget* form, int tag) {
    if (!form) return;
    auto matches = [tag](const QObject* o) {
        int t = ComponentTag(o);
        return tag == -1 ? t > 0 : t == tag;
    };
    for (QTextEdit* view : form->findChildren<QTextEdit*>())
        if (matches(view)) FontsFixRichEdit(view);
    for (QPlainTextEdit* memo : form->findChildren<QPlainTextEdit*>())
        if (matches(memo)) memo->setFont(GetPrefFont(ComponentTag(memo)));
}

// ---- Openers.

namespace {
// The account's live block when logged in (it holds what windows stored since), else the stored one.
local_prefs OwnPrefs() {
    if (const local_prefs* block = TMain_Menu::LocalPrefsBlock()) return *block;
    return GetPrefs(OwnUser().user_name);
}

void ApplyDetailsHeight(TUser_Action* w, const local_prefs& p) {
    w->MakePanels();
    if (p.message_details_height >= 1)
        w->DetailsAndButtons->resize(w->DetailsAndButtons->width(),
                                     w->ButtonsPanel->height() + p.message_details_height);
}

user Plain(user u) {
    u.is_user_group = false;
    u.is_group = false;
    return u;
}
}  // namespace

TUser_Action* TMainForm::OpenUserWindowWithMessage(const user& u, const message& m, bool delete_original,
                                                   bool forward, int to_filter, const std::vector<user>& recipients,
                                                   bool show_details, bool chat_mode) {
    CL_FN("TMain::OpenUserWindowWithMessage");
    // The body is the user's own text: only its length goes to the log.
    LogDebug("OpenUserWindowWithMessage(%d,%d,%d characters)", u.hid, u.uid, static_cast<int>(m.body.size()));
    log("Opening a new user window with " + UserString(u) + "...");
    for (size_t i = 0; i < recipients.size(); i++)
        LogDebug("recipients[%d:%d:%s]", recipients[i].hid, recipients[i].uid, recipients[i].display.c_str());
    TUser_Action* w = TMain::MakeUserAction();
    AdoptWindow(w);
    w->ClearAll();
    local_prefs p = OwnPrefs();
    ApplyDetailsHeight(w, p);
    if (u.is_user_group) w->SetUgroup(u, to_filter);
    else w->SetUser(u);
    w->SetAdditionalRecipients(recipients);
    if (show_details) w->ShowDetailsSheet();
    if (chat_mode) w->SwitchChatMode();
    const window_placement& at = p.message_window;
    int index = OpenWindow(w, false, false, at.width, at.height, at.left, at.top, at.state);
    windows[static_cast<size_t>(index)].wind_type = kWindowMessage;
    if (m.msg_type == 3) w->SetDraftMessage(m);
    else w->SetMessage(m, delete_original, forward);
    w->setEnabled(true);
    return w;
}

TUser_Action* TMainForm::OpenUserWindow(const user& u, bool check_chat_mode) {
    user to = Plain(u);
    message m;
    ClearMessageStruct(m);
    return OpenUserWindowWithMessage(to, m, false, false, GetDefaultFilterIndex(), {}, false,
                                     check_chat_mode && ChatModeForUser(to));
}

TUser_Action* TMainForm::OpenUserChatWindow(const user& u) {
    message m;
    ClearMessageStruct(m);
    return OpenUserWindowWithMessage(Plain(u), m, false, false, GetDefaultFilterIndex(), {}, false, true);
}

TUser_Action* TMainForm::OpenUserDetailsWindow(const user& u) {
    message m;
    ClearMessageStruct(m);
    return OpenUserWindowWithMessage(Plain(u), m, false, false, GetDefaultFilterIndex(), {}, true, false);
}

TUser_Action* TMainForm::OpenMultiUserMessageWindow(const user& u, const std::vector<user>& recipients) {
    message m;
    ClearMessageStruct(m);
    return OpenUserWindowWithMessage(Plain(u), m, false, false, GetDefaultFilterIndex(), recipients, false, false);
}

TUser_Action* TMainForm::OpenUserWindowWithText(const user& u, const std::string& text) {
    message m;
    ClearMessageStruct(m);
    m.body = text;
    return OpenUserWindowWithMessage(Plain(u), m, false, false, GetDefaultFilterIndex(), {}, false, false);
}

TUser_Action* TMainForm::OpenBlankUserWindow() {
    user to;
    to.hid = GetMainHid();
    to.uid = kEmailUid;
    to.display.clear();
    message m;
    ClearMessageStruct(m);
    return OpenUserWindowWithMessage(to, m, false, false, GetDefaultFilterIndex(), {}, false, false);
}

void TMainForm::UserWindowSendFiles(const std::vector<std::string>& files) {
    TUser_Action* w = OpenBlankUserWindow();
    (void)w->SetAttachments(files);  // a file it refuses is left out
    w->changes_made = false;
}

TUser_Action* TMainForm::OpenUGroupWindow(int hid, int ugid, const std::string& name) {
    user to;
    to.hid = hid;
    to.uid = ugid;
    to.display = name;
    to.is_user_group = true;
    message m;
    ClearMessageStruct(m);
    m.from.display.clear();
    return OpenUserWindowWithMessage(to, m, false, false, GetDefaultFilterIndex(), {}, false, ChatModeForUser(to));
}

void TMainForm::NewBroadcast() {
    CL_FN("TMain::NewBroadcast");
    TUser_Action* w = TMain::MakeUserAction();
    AdoptWindow(w);
    w->ClearAll();
    local_prefs p = OwnPrefs();
    ApplyDetailsHeight(w, p);
    w->SetBroadcast();
    const window_placement& at = p.message_window;
    int index = OpenWindow(w, false, false, at.width, at.height, at.left, at.top, at.state);
    windows[static_cast<size_t>(index)].wind_type = kWindowMessage;
    w->setEnabled(true);
    w->LoadBroadcastTypes();
}

bool TMainForm::ChatModeForUser(const user& u) const {
    const TPreferences& p = Prefs();
    if (u.is_user_group) return p.chat_mode_user_groups;
    if (IsTransportUser(u)) return p.chat_mode_gateway_users;
    if (IsEmailUser(u)) return p.chat_mode_email_users;
    return p.chat_mode_other_users;
}

int TMainForm::GetDefaultFilterIndex() const { return TMain::GetDefaultFilterIndex(); }

void TMainForm::NewTalkWindow(int hid, int tid, const user& u) {
    CL_FN("TMain::NewTalkWindow");
    log("Opening a new talk window (" + std::to_string(hid) + ":" + std::to_string(tid) + ") with " + UserString(u) +
        "...");
    TTalk* found = nullptr;
    for (const ui::window& w : windows)
        if (w.wind_type == kWindowTalk)
            if (auto* t = qobject_cast<TTalk*>(w.form); t && t->tid == tid && t->hid == hid) found = t;
    if (found) {
        OpenWindow(found);
        return;
    }
    auto* t = new TTalk;
    AdoptWindow(t);
    t->ClearAll();
    t->tid = tid;
    t->SetTalkTo(u);
    t->hid = hid;
    t->connected = true;
    TalkListen(hid, tid, 0);
    const window_placement& at = OwnPrefs().talk_window;
    int index = OpenWindow(t, at.width, at.height, at.left, at.top, at.state);
    windows[static_cast<size_t>(index)].wind_type = kWindowTalk;
}

void TMainForm::TalkListen(int hid, int tid, int n) {
    if (!cons) return;
    (void)n;  // both callers pass 0; the manager's talk registration takes a status bar in its place
    cons->TalkListen(hid, tid, nullptr, TalkDataCallbackFn, this);
}

}  // namespace cl::ui
