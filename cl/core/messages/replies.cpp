/*
 * Works out from a message's recipient lists, the friends and the user groups who a reply or a
 * reopened draft goes to, and which answers are allowed. ListedRecipients joins the message's
 * parallel texts into users; the plan functions split those into one addressee and further
 * recipients. They set open last, so an early return leaves a plan that opens no message window.
 * The caller acts on the returned plan. The menu checks use the same recipient reading, and can
 * fetch the user groups through a hook.
 */
#include "core/replies.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_view.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>

namespace cl {

namespace {

// One recipient with the kind its list gave it.
struct listed_recipient {
    user u;
    int kind = 0;
};

// Entry i of each text describes the same recipient. The kind tells what it is: above 0 a user
// group, below 0 a discussion group, 0 a single user. Kinds "0,2" with uids "20,30" give user 20
// and user group 30.
std::vector<listed_recipient> ListedRecipients(const message& m, bool include_me) {
    StringArray hids, uids, kinds, displays;
    Tokenize(m.real_to_hid, ":, ", hids);
    Tokenize(m.real_to_uid, ":, ", uids);
    Tokenize(m.to_group, ":, ", kinds);
    // Split at commas only, since a display name may itself contain blanks or colons.
    Tokenize(m.to_display, ",", displays);
    const std::size_t n = std::min({hids.size(), uids.size(), kinds.size(), displays.size()});
    const user& me = OwnUser();
    std::vector<listed_recipient> out;
    for (std::size_t i = 0; i < n; i++) {
        listed_recipient r;
        // atoi gives 0 for text that is not a number, and the id check below then drops the entry.
        r.u.hid = std::atoi(hids[i].c_str());
        r.u.uid = std::atoi(uids[i].c_str());
        r.kind = std::atoi(kinds[i].c_str());
        r.u.display = displays[i];
        r.u.is_user_group = r.kind > 0;
        r.u.is_group = r.kind < 0;
        // Needs kind 0, because a group may carry the same two numbers as the user and must stay
        // in the list.
        if (!include_me && r.kind == 0 && r.u.hid == me.hid && r.u.uid == me.uid) continue;
        if (r.u.hid < 1 || (r.u.uid < 1 && r.u.uid != kEmailUid) || r.u.display.empty()) continue;
        out.push_back(r);
    }
    return out;
}

bool ValidIds(const user& u) { return u.hid >= 1 && (u.uid >= 1 || u.uid == kEmailUid); }

const ugroup* FindUGroup(const std::vector<ugroup>* ugroups, int hid, int ugid) {
    if (!ugroups) return nullptr;
    for (const ugroup& g : *ugroups)
        if (g.hid == hid && g.ugid == ugid) return &g;
    return nullptr;
}

// A match replaces the whole record, group flags included, which is why ReplyMessagePlan tests
// is_user_group only after this call.
user FriendFor(const user& u, const std::vector<user>* friends) {
    if (!friends) return u;
    for (const user& f : *friends)
        if (SameUser(f, u)) return f;
    return u;
}

}  // namespace

std::vector<user> TMain::GetRecipients(const message& m, bool include_me, bool add_sender) {
    CL_FN_HERE();
    std::vector<user> out;
    for (const listed_recipient& r : ListedRecipients(m, include_me)) out.push_back(r.u);
    if (add_sender && !IsSentMessage(m)) {
        user me;
        me.hid = OwnUser().hid;
        me.uid = OwnUser().uid;
        // The list already left the user out on request, so he must not come back in as the
        // sender.
        if (!include_me && SameUser(m.from, me)) return out;
        for (const user& u : out)
            if (SameUser(u, m.from)) return out;
        out.push_back(m.from);
    }
    return out;
}

reply_plan ReplyMessagePlan(const message& m, bool all, const reply_book& book) {
    reply_plan p;
    const bool own = IsSentMessage(m);
    std::vector<listed_recipient> list;
    if (own) {
        list = ListedRecipients(m, true);
        // An own message has no other addressee than its first recipient, which is taken with
        // front() below.
        if (list.empty()) return p;
    } else {
        LogStep("reply pt 1 %d,%d", m.from.hid, m.from.uid);
        if (!ValidIds(m.from)) return p;
        LogStep("reply pt 2");
        p.addressee = m.from;
        // With both flags cleared the reply is addressed to the sender as a single user.
        p.addressee.is_user_group = p.addressee.is_group = false;
        p.delete_original = book.delete_after_reply;
        if (all) list = ListedRecipients(m, false);
    }
    p.to_filter = book.default_filter;
    bool ugroup_present = false;
    for (listed_recipient& r : list) {
        r.u = FriendFor(r.u, book.friends);
        if (!r.u.is_user_group) continue;
        // The filter follows the user group's own kind, wherever it stands.
        if (!ugroup_present) p.to_filter = r.kind - 1;
        // Set after the filter was taken, so only the first user group decides it: kinds 3 and
        // then 2 give filter 2.
        ugroup_present = true;
        // The book's name replaces the one stored in the message; a group the book does not hold
        // keeps the message's.
        if (const ugroup* g = FindUGroup(book.ugroups, r.u.hid, r.u.uid)) r.u.display = g->name;
    }
    for (const listed_recipient& r : list) p.recipients.push_back(r.u);
    // Both conditions imply a non-empty list, so front() is valid. A message to a user group is
    // thus answered to the first listed recipient in place of the sender, unless
    // sender_not_in_recipients is set.
    if (own || (ugroup_present && !m.sender_not_in_recipients)) {
        p.addressee = p.recipients.front();
        p.recipients.erase(p.recipients.begin());
    }
    p.open = true;
    return p;
}

// Only the first recipient left after removing the user counts: it must be a user group the book
// holds, or nothing opens. The addressee is built from the book's record, while the others are
// passed on as the message lists them.
reply_plan ReplyMessageUGroupPlan(const message& m, bool all, const reply_book& book) {
    reply_plan p;
    std::vector<listed_recipient> list = ListedRecipients(m, false);
    if (list.empty()) return p;
    const listed_recipient first = list.front();
    if (first.u.hid < 1 || first.u.uid < 1 || !first.u.is_user_group) return p;
    const ugroup* g = FindUGroup(book.ugroups, first.u.hid, first.u.uid);
    if (!g) return p;
    if (all)
        for (std::size_t i = 1; i < list.size(); i++) p.recipients.push_back(list[i].u);
    p.addressee.hid = g->hid;
    p.addressee.uid = g->ugid;
    p.addressee.display = g->name;
    p.addressee.is_user_group = true;
    p.delete_original = book.delete_after_reply;
    // A user group's kind is at least 1, so kind 1 gives filter 0 and kind 2 gives filter 1.
    p.to_filter = first.kind - 1;
    p.open = true;
    return p;
}

draft_plan OpenDraftMessagePlan(const message& m) {
    draft_plan p;
    if (!ValidIds(m.from)) return p;
    // The user himself is kept, because a draft may be addressed to him.
    std::vector<user> list = TMain::GetRecipients(m, true, false);
    LogError("Got rep.Length=%d", static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); i++)
        LogError("draft rep %d=[%d:%d:%s]", static_cast<int>(i), list[i].hid, list[i].uid, list[i].display.c_str());
    if (m.msg_type == 3 && !list.empty()) {
        LogStep("Open Draft [%s][%s][%s]", m.to_group.c_str(), m.real_to_hid.c_str(), m.real_to_uid.c_str());
        LogStep("Open Draft - recip1=%d:%d:%d", list[0].is_user_group ? 1 : 0, list[0].hid, list[0].uid);
        // open stays false on this path, so a caller has to look at compose_group as well.
        if (list[0].is_group) {
            LogStep("Selected draft discussion message");
            p.compose_group = true;
            return p;
        }
    }
    // Marks a typed address and survives only when the draft has no recipient; otherwise the first
    // one overwrites the whole addressee.
    p.addressee.uid = kEmailUid;
    if (!list.empty()) {
        p.addressee = list.front();
        list.erase(list.begin());
    }
    p.recipients = std::move(list);
    p.open = true;
    return p;
}

// The download check comes before anything is written, so on false both outputs keep what they
// held.
bool GroupMessageReplyPlan(const ArticleItem& article, user& addressee, message& original) {
    if (!article.Downloaded()) {
        LogInfo("Can't reply to message until it's downloaded");
        return false;
    }
    ClearMessageStruct(original);
    addressee = article.from;
    std::string name, address;
    // A sender with a positive uid is reached by id, so the name alone is enough. An address
    // sender has no positive uid and keeps the full text.
    if (addressee.uid > 0 && SplitEmail(addressee.display, name, address)) addressee.display = name;
    original.from = addressee;
    original.send_date = article.date;
    original.body = *article.content;
    original.subject = article.ModeratedTitle();
    return true;
}

namespace TMain_Menu {

bool CanSendToUGroup(const std::vector<ugroup>& ugroups, int hid, int ugid) {
    const ugroup* g = FindUGroup(&ugroups, hid, ugid);
    return g && g->can_send != 0;
}

// One user group that cannot be sent to, or is not in the list, blocks the answer to all. Single
// users and discussion groups are not checked.
bool CanReplyMessageAll(const message& m, const std::vector<ugroup>& ugroups) {
    const std::vector<user> others = TMain::GetRecipients(m, false, false);
    if (others.empty()) return false;
    for (const user& u : others)
        if (u.is_user_group && !CanSendToUGroup(ugroups, u.hid, u.uid)) return false;
    return true;
}

// Returned by reference so the main window can assign it. As a function static it is constructed
// on first use, whatever the start-up order.
std::function<const std::vector<ugroup>&()>& ReplyUGroupsHook() {
    static std::function<const std::vector<ugroup>&()> hook;
    return hook;
}

// With the hook unset the group list is empty, so a message to single users passes while one that
// includes a user group is refused.
bool CanReplyMessageAll(const message& m) {
    static const std::vector<ugroup> none;
    return CanReplyMessageAll(m, ReplyUGroupsHook() ? ReplyUGroupsHook()() : none);
}

bool CanReplyMessageGroup(const message& m) { return IsDiscussionGroupMessage(m); }

bool CanReplyMessageGroupModerate(const message& m) { return CanReplyMessageGroup(m) && m.request_moderate != 0; }

bool CanReplyMessageUGroup(const message&) { return false; }

// A discussion article has its item number negated in to_group: "-57" gives item 57, while 0 or a
// positive value gives an empty result. hid may be null and is written only on success.
std::string ReplyMessageGroupModerateArgs(const message& m, bool accept, int* hid) {
    const int group_hid = FirstIntValueFrom(m.real_to_hid), gid = FirstIntValueFrom(m.real_to_uid),
              item = -FirstIntValueFrom(m.to_group);
    if (group_hid <= 0 || gid <= 0 || item <= 0) return "";
    std::string args;
    AddArgs(args, "cmd", accept ? "cmd_set_accepted" : "cmd_delete");
    AddArgs(args, "gid", gid);
    AddArgs(args, "item", item);
    if (hid) *hid = group_hid;
    return args;
}

// The order matters: an empty header means no reply came, then a true "deleted" counts as success
// for accepting as well as deleting, then the server's own text is preferred to the general
// failure sentence.
std::string ReplyMessageModerateText(const std::string& header, const std::string& body, bool accept) {
    if (header.empty()) return "";
    if (GetTrue(body, "deleted")) return alang_get(accept ? "Article Accepted" : "Article Deleted");
    const std::string text = GetItem(body, "message");
    if (!text.empty()) return text;
    return alang_get(accept ? "The server would not accept the article" : "The server would not delete the article");
}

}  // namespace TMain_Menu
}  // namespace cl
