// Replies to messages and the moderation of discussion articles, as the
// reply rules of the core decide them.
#include "ui/main/MivraMainMenu.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/reply.h"
#include "core/ugroups_tab.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/main/MivraMain.h"

namespace cl {

namespace {

reply_book Book() {
    reply_book b;
    b.friends = &TMain_Menu::Friends();
    b.ugroups = &TMain_Menu::UGroups();
    b.default_filter = ui::Main() ? ui::Main()->GetDefaultFilterIndex() : 0;
    b.delete_after_reply = Prefs().delete_after_reply != 0;
    return b;
}

void Open(const reply_plan& p, const message& m) {
    if (!p.open || !ui::Main()) return;
    ui::Main()->OpenUserWindowWithMessage(p.addressee, m, p.delete_original, false, p.to_filter, p.recipients, false);
}

// The focused message, or false without one.
bool Focused(message& m) {
    const int i = TMain_Menu::CurIndex();
    if (i < 0 || i >= messages_len) return false;
    m = messagesi(i);
    return true;
}

StatusBar* MainStatus() { return Main_MenuExists() ? Main_Menu()->status : nullptr; }

void ModerateDone(const std::string& header, const std::string& body, bool accept) {
    const std::string text = TMain_Menu::ReplyMessageModerateText(header, body, accept);
    if (text.empty() || !MainStatus()) return;
    // A refusal stays until something replaces it.
    StatusText(MainStatus(), text, !GetTrue(body, "deleted"));
}

}  // namespace

void TMain::ReplyMessage(const message& original, bool all) {
    message m = original;
    TMain_Menu::MessageFixFrom(m);
    Open(ReplyMessagePlan(m, all, Book()), m);
}

void TMain::ReplyMessageUGroup(const message& m, bool all) { Open(ReplyMessageUGroupPlan(m, all, Book()), m); }

void TMain::GroupMessageReplyToSender(const ArticleItem& article) {
    user to;
    message m;
    if (!GroupMessageReplyPlan(article, to, m) || !ui::Main()) return;
    ui::Main()->OpenUserWindowWithMessage(to, m, false, false, 0, {}, false);
}

void TMain::OpenDraftMessage(const message& draft) {
    const draft_plan p = OpenDraftMessagePlan(draft);
    if (p.compose_group) {
        if (ui::TComposeMessage* w = GroupComposeFromInstantMessage(draft)) {
            w->SetDraftMessage(draft);
            GroupComposeFromInstantMessageOpen(w);
        }
        return;
    }
    if (!p.open || !ui::Main()) return;
    message m = draft;
    m.from.is_user_group = m.from.is_group = false;
    ui::Main()->OpenUserWindowWithMessage(p.addressee, m, false, false, ui::Main()->GetDefaultFilterIndex(),
                                          p.recipients, false);
}

namespace TMain_Menu {

void ReplyMessageExecute() {
    message m;
    if (Focused(m)) TMain::ReplyMessage(m, false);
}
void ReplyMessageAllExecute() {
    message m;
    if (Focused(m)) TMain::ReplyMessage(m, true);
}
void ReplyMessageUGroupExecute() {
    message m;
    if (Focused(m)) TMain::ReplyMessageUGroup(m, false);
}
void ReplyMessageUGroupAllExecute() {
    message m;
    if (Focused(m)) TMain::ReplyMessageUGroup(m, true);
}
void ReplyMessageGroupExecute() {
    message m;
    if (Focused(m)) ReplyMessageGroup(m);
}
void ReplyMessageGroupAcceptExecute() {
    message m;
    if (Focused(m)) ReplyMessageGroupAccept(m);
}
void ReplyMessageGroupDeleteExecute() {
    message m;
    if (Focused(m)) ReplyMessageGroupDelete(m);
}

void ReplyMessageGroup(const message& m) { TMain::ComposeReplyToGroupMessage(m); }

void ReplyMessageGroupAccept(const message& m) { ReplyMessageGroupModerate(m, true); }
void ReplyMessageGroupDelete(const message& m) { ReplyMessageGroupModerate(m, false); }

void ReplyMessageGroupModerate(const message& m, bool accept) {
    int hid = 0;
    const std::string args = ReplyMessageGroupModerateArgs(m, accept, &hid);
    if (args.empty()) return;
    RequestCallback done{accept ? &ReplyMessageGroupAcceptCallback : &ReplyMessageGroupDeleteCallback, nullptr};
    ui::TMainForm* main = ui::Main();
    if (main && main->cons)
        main->cons->Get(hid, args, MainStatus(), done);
    else
        ui::FailSoon(done);
}

void ReplyMessageGroupAcceptCallback(void*, const std::string& header, const std::string& body) {
    ModerateDone(header, body, true);
}
void ReplyMessageGroupDeleteCallback(void*, const std::string& header, const std::string& body) {
    ModerateDone(header, body, false);
}

}  // namespace TMain_Menu
}  // namespace cl
