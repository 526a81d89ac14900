/*
 * Fetches an article's text once for however many windows ask, and builds header lines, saved text
 * and attachment requests from the stored fields. GetArticle registers a waiter and sends a
 * request if none is running; GetArticleCallback fills in the article and answers the waiters,
 * while CancelGet takes one out again. The request carries the article's address as its context,
 * so the destructor has to withdraw whatever is outstanding. Replies may arrive while GetArticle
 * is still running, which is why state is set before anything is sent.
 */
#include "core/article_item.h"

#include "core/args.h"
#include "core/attachments.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>
#include <cstdlib>

namespace cl {

// One set shared by all articles, built on first use, so it can be filled in before main without
// depending on the order of static initialisation.
article_hooks& ArticleHooks() {
    static article_hooks h;
    return h;
}

namespace {

void ShowOn(void* status, int panel, const std::string& text) {
    if (status && ArticleHooks().status_text) ArticleHooks().status_text(status, panel, text);
}

void Cancel(ArticleReplyFn fn, void* context) {
    if (ArticleHooks().cancel) ArticleHooks().cancel(fn, context);
}

// A missing or non-numeric field reads as 0.
int NextRatingField(std::string& text) {
    // Each call takes one field off the front of text, so the order of calls is the order of the
    // fields. Once the text runs out, the remaining fields read as 0, as do negative values.
    if (text.empty()) return 0;
    const int v = NextIntValueFrom(text);
    return v < 0 ? 0 : v;
}

}  // namespace

ArticleItem::ArticleItem(const group& g) : hid(g.hid), gid(g.gid), group_record(g) {
    ClearUserStruct(from);
    // Set after ClearUserStruct, which would otherwise wipe them. They stand until the real sender
    // is filled in.
    from.hid = -1;
    from.uid = -1;
    from.display = alang_get("Unknown");
    not_accepted_text = alang_get(" (Not Accepted by Moderator Yet)");
    date = alang_get("UNKNOWN");
}

ArticleItem::~ArticleItem() {
    // Every reply that would reach this object goes first: the content's
    // and those of the actions.
    Cancel(&ArticleItem::GetArticleCallback, this);
    for (ArticleReplyFn fn : ArticleActionCallbacks()) Cancel(fn, this);
    std::vector<ArticleWaiter> left;
    // Moved out before any callback runs, so a waiter that calls CancelGet from its callback
    // cannot change the list being walked.
    left.swap(waiters);
    for (const ArticleWaiter& w : left) {
        ShowOn(w.status, 1, alang_get("Canceled"));
        if (w.callback) w.callback(w.context, false, item_num);
    }
}

std::string ArticleItem::ContentArgs() const {
    std::string args;
    AddArgs(args, "cmd", "group_item");
    AddArgs(args, "hid", hid);
    AddArgs(args, "gid", gid);
    AddArgs(args, "item", item_num);
    return args;
}

void ArticleItem::GetArticle(void* status, ArticleCallback callback, void* context) {
    // With the text already there, the callback runs before GetArticle returns and the status bar
    // is not touched.
    if (content) {
        if (callback) callback(context, true, item_num);
        return;
    }
    // Callback and context together identify a requester. Asking again while waiting adds nothing,
    // so each is answered once per request.
    for (const ArticleWaiter& w : waiters)
        if (w.callback == callback && w.context == context) return;
    // Registered before sending: without a get hook the failure reply runs inside
    // SendContentRequest and has to find this waiter.
    waiters.push_back({callback, context, status});
    if (downloading) {
        ShowOn(status, 0, alang_get("Getting article content"));
        ShowOn(status, 1, alang_get("Downloading..."));
        return;
    }
    ShowOn(status, 0, alang_get("Getting article content"));
    downloading = true;
    SendContentRequest(status);
}

void ArticleItem::SendContentRequest(void* status) {
    // Remembered so that CancelGet can tell whether the window going away is the one whose bar the
    // request uses.
    request_status = status;
    if (ArticleHooks().get) {
        ArticleHooks().get(hid, ContentArgs(), status, &ArticleItem::GetArticleCallback, this);
    } else {
        // No connection manager: the request fails as one to no server does.
        GetArticleCallback(this, "", alang_get("Download of article content failed"));
    }
}

void ArticleItem::GetArticleCallback(void* context, const std::string& header, const std::string& reply) {
    auto* self = static_cast<ArticleItem*>(context);
    // Cleared before the waiters are answered. A waiter that calls GetArticle from its callback
    // then starts a new request instead of joining one that is already over.
    self->downloading = false;
    self->request_status = nullptr;
    LogDebug("GetArticleCallback");
    bool success = false;
    // A working copy: on failure this is the text the waiters see, and it is replaced by a general
    // message when the reply is for another article.
    std::string body = reply;
    if (!header.empty() && Success(body)) {
        const int got = GetInt(body, "item");
        self->can_del = GetTrue(body, "can_del");
        self->can_edit = GetTrue(body, "can_edit");
        self->can_del_thread = GetTrue(body, "can_del_thread");
        self->can_del_from_sender = GetTrue(body, "can_del_from_sender");
        self->ParseRatingData(GetItem(body, "rate"), true);
        // content is set only when the number matches, so after a reply for another article
        // Downloaded() stays false and the text can be asked for again.
        if (got == self->item_num) {
            self->content = GetItemQuiet(body, "data", true);  // someone's text: its length only in the log
            self->attachments.clear();
            // Fields are read as attach1, attach2 and so on until one is empty, so a gap ends the
            // list: with attach1 and attach3, only the first is found.
            for (int n = 1;; n++) {
                const std::string name = "attach" + std::to_string(n);
                std::string value = GetItem2(body, name, false);
                if (value.empty()) break;
                LogStep("aGet [%s]=[%s]", name.c_str(), value.c_str());
                MessageAttachment a;
                a.value = NextIntValueFrom(value);
                a.name = NextValueFrom(value);
                a.size_text = NextValueFrom(value);
                LogStep("xAdding att %d:[%s][%s]", a.value, a.name.c_str(), a.size_text.c_str());
                // An entry without a positive id or a name is left out, so positions can differ
                // from field numbers: if attach2 is dropped, attach3 lands at index 1.
                if (a.value > 0 && !a.name.empty()) {
                    LogStep("Adding att %d:[%s][%s]", a.value, a.name.c_str(), a.size_text.c_str());
                    self->attachments.push_back(a);
                }
            }
            success = true;
        } else {
            LogError("Fetched message has id %d, but we are id %d", got, self->item_num);
            body = alang_get("Download of article content failed");
        }
    }
    // Each waiter is answered once; one that registers again from its own
    // callback is answered by the request that registration starts.
    std::vector<ArticleWaiter> answered;
    answered.swap(self->waiters);
    for (const ArticleWaiter& w : answered) {
        if (success) {
            ShowOn(w.status, 0, "");
            ShowOn(w.status, 1, "");
        } else {
            ShowOn(w.status, 1, body);
        }
        // item_num is read again for every waiter, so the article has to stay alive until the last
        // callback has returned.
        if (w.callback) w.callback(w.context, success, self->item_num);
    }
}

void ArticleItem::CancelGet(ArticleCallback callback, void* context) {
    void* gone_status = nullptr;
    bool found = false;
    for (std::size_t k = 0; k < waiters.size(); k++) {
        if (waiters[k].callback == callback && waiters[k].context == context) {
            LogInfo("Cancelling downloads request %d", static_cast<int>(k));
            gone_status = waiters[k].status;
            found = true;
            waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    if (!downloading) return;
    // Windows A and B wait and the request carries A's bar. If B leaves, the request runs on
    // unchanged; if A leaves, it is withdrawn and sent again with B's bar. When the last one
    // leaves, it is withdrawn for good.
    if (waiters.empty()) {
        downloading = false;
        request_status = nullptr;
        Cancel(&ArticleItem::GetArticleCallback, this);
    } else if (found && gone_status && gone_status == request_status) {
        // The request carries the status bar of a window that goes away:
        // it is sent again with the bar of the next waiter.
        Cancel(&ArticleItem::GetArticleCallback, this);
        // downloading stays true across the change, so a GetArticle in the meantime joins this
        // request.
        SendContentRequest(waiters.front().status);
    }
}

void ArticleItem::ParseRatingData(const std::string& text, bool take_own_rating) {
    // A reply without rating data leaves the known values as they are, not reset to 0.
    if (text.empty()) return;
    std::string rest = text;
    show_ratings = NextRatingField(rest) != 0;
    can_rate = NextRatingField(rest) != 0;
    rating = NextRatingField(rest);
    // Read even when it is not wanted, because the fields go by position; skipping it would shift
    // all six counts. Fields 1, 1, 4, 5, 0, 2... mean shown, may rate, rating 4, own 5, then
    // counts from 0 and 2 on.
    const int own = NextRatingField(rest);
    if (take_own_rating) my_rating = rating_stored = own;
    for (int& count : rating_counts) count = NextRatingField(rest);
}

std::string ArticleItem::AttachNames() const {
    std::string names;
    for (const MessageAttachment& a : attachments) {
        if (!names.empty()) names += ", ";
        names += a.name;
    }
    return names;
}

namespace {
std::string AttachmentLine(const MessageAttachment& a) {
    std::string line = alang_get("Attachment:") + " " + a.name;
    if (!a.size_text.empty()) line += " (" + a.size_text + ")";
    return line;
}
}  // namespace

StringArray ArticleItem::GetHeaders(bool with_attachments) const {
    StringArray lines;
    lines.push_back(alang_get("Subject:") + " " + title);
    lines.push_back(alang_get("From:") + " " + from.display);
    lines.push_back(alang_get("Date:") + " " + date);
    if (with_attachments)
        for (const MessageAttachment& a : attachments)
            if (!a.name.empty()) lines.push_back(AttachmentLine(a));
    return lines;
}

StringArray ArticleItem::ArticleToLines() const {
    StringArray lines = GetHeaders(true);
    lines.emplace_back();
    StringArray text;
    // An article not yet downloaded is treated as having empty text, so its header lines still
    // come out.
    TokenizeLines(content.value_or(""), text);
    lines.insert(lines.end(), text.begin(), text.end());
    return lines;
}

std::string ArticleItem::SaveText() const {
    std::string text;
    for (const std::string& line : GetHeaders(true)) text += line + "\r\n";
    return text + "\r\n" + content.value_or("");
}

std::string ArticleItem::ModeratedTitle() const {
    // The note is cut off by its length without comparing the text, so an article that is not
    // accepted must have a title ending in not_accepted_text. A title no longer than the note is
    // returned whole.
    if (accepted || title.size() <= not_accepted_text.size()) return title;
    return title.substr(0, title.size() - not_accepted_text.size());
}

bool ArticleItem::Equals(const ArticleItem* other) const {
    return other && other->hid == hid && other->gid == gid && other->item_num == item_num;
}

// An action with a new reply callback needs an entry here. Otherwise the destructor would not
// withdraw its request, and the reply would reach a destroyed article.
std::vector<ArticleReplyFn>& ArticleActionCallbacks() {
    static std::vector<ArticleReplyFn> fns{&ArticleItem::SubmitRatingCallback, &ArticleItem::AcceptItemCallback,
                                           &ArticleItem::DeleteItemCallback, &ArticleItem::DeleteThreadCallback};
    return fns;
}

std::vector<std::pair<std::string, int>> HeaderItems(const ArticleItem* article) {
    std::vector<std::pair<std::string, int>> items;
    if (!article || article->item_num == -1) return items;
    // Attachment lines are left out here and added below, since each of them needs its own index
    // where these carry -1.
    for (const std::string& line : article->GetHeaders(false)) items.emplace_back(line, -1);
    for (std::size_t k = 0; k < article->attachments.size(); k++) {
        const MessageAttachment& a = article->attachments[k];
        // Nameless attachments get no line, but k still counts them, so the index stays right for
        // AttachmentArgs.
        if (!a.name.empty()) items.emplace_back(AttachmentLine(a), static_cast<int>(k));
    }
    return items;
}

std::string AttachmentArgs(const ArticleItem& article, int index) {
    // Also covers the -1 that HeaderItems gives the Subject, From and Date lines: choosing one of
    // those yields no request.
    if (index < 0 || index >= static_cast<int>(article.attachments.size())) return "";
    std::string args;
    AddArgs(args, "cmd", "cmd_read_file");
    AddArgs(args, "gid", article.gid);
    AddArgs(args, "fid", article.attachments[static_cast<std::size_t>(index)].value);
    return args;
}

std::vector<attachment_save> SaveAllAttachmentsPlan(const ArticleItem& article) {
    std::vector<attachment_save> plan;
    // One entry per attachment in the same order, and k is within range, so each entry carries a
    // request.
    for (int k = 0; k < static_cast<int>(article.attachments.size()); k++)
        plan.push_back({SafeAttachmentName(article.attachments[static_cast<std::size_t>(k)].name),
                        AttachmentArgs(article, k)});
    return plan;
}

}  // namespace cl
