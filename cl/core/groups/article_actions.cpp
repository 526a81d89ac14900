// What an article changes on the server: read, watch and ignore (sent
// without a reply reader, the state changes at once), the own rating,
// acceptance by a moderator, the three deletes after a question, editing,
// and the refresh of the windows that show the article afterwards.
#include "core/args.h"
#include "core/article_item.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

namespace {

// Status bars are optional: a null bar or an unset hook drops the text, so callers need no test of
// their own.
void ShowOn(void* status, int panel, const std::string& text) {
    if (status && ArticleHooks().status_text) ArticleHooks().status_text(status, panel, text);
}

// A request nobody reads the answer of.
void SendUnread(int hid, const std::string& args) {
    if (ArticleHooks().get) ArticleHooks().get(hid, args, nullptr, nullptr, nullptr);
}

// Without a post hook the reply function runs before PostTo returns. Callers therefore have to
// finish setting their flags, status bar and queue first, or the reply would work on old state and
// then be overwritten.
void PostTo(int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context) {
    if (ArticleHooks().post) ArticleHooks().post(hid, args, status, fn, context);
    else fn(context, "", alang_get("Not connected"));  // as a request to no server fails
}

}  // namespace

namespace {

// cmd, gid and item: the start of every request on one article but the content's.
std::string ArticleArgs(const ArticleItem& a, const char* word) {
    std::string args;
    AddArgs(args, "cmd", word);
    AddArgs(args, "gid", a.gid);
    AddArgs(args, "item", a.item_num);
    return args;
}

}  // namespace

std::string ArticleItem::SetReadArgs(bool read) const {
    std::string args = ArticleArgs(*this, "cmd_set_read");
    AddArgs(args, "read", read ? "1" : "0");
    return args;
}

std::string ArticleItem::ThreadMarkArgs(const char* word) const { return ArticleArgs(*this, word); }

std::string ArticleItem::RatingArgs(int value) const {
    std::string args = ArticleArgs(*this, "add_rating");
    AddArgs(args, "rating", value);
    return args;
}

// The deletes pass their word as an argument by itself (as_field true), while acceptance passes it
// as the value of cmd. Unlike ArticleArgs, this also sends hid.
std::string ArticleItem::ModerateArgs(const char* word, bool as_field) const {
    std::string args;
    if (as_field) AddArgs(args, word);
    else AddArgs(args, "cmd", word);
    AddArgs(args, "hid", hid);
    AddArgs(args, "gid", gid);
    AddArgs(args, "item", item_num);
    return args;
}

bool ArticleItem::SetRead(bool read) {
    if (read == is_read) return false;
    // The flag changes before the request goes out and is not taken back, because no reply is read
    // that could report a failure.
    is_read = read;
    SendUnread(hid, SetReadArgs(read));
    return true;
}

bool ArticleItem::SetWatched(bool watch) {
    // is_watching is left alone here. The result is true whether or not a sender is installed, so
    // it says nothing about delivery.
    SendUnread(hid, ThreadMarkArgs(watch ? "cmd_set_watch" : "cmd_set_no_watch"));
    return true;
}

bool ArticleItem::SetIgnored(bool ignore) {
    SendUnread(hid, ThreadMarkArgs(ignore ? "cmd_set_ignore" : "cmd_set_no_ignore"));
    return true;
}

void ArticleItem::SubmitRating(int value, void* status, ArticleCallback callback, void* context) {
    // Compared with the choice shown, which may still be waiting for its answer. An equal value
    // sends nothing, and the callback is not called.
    if (value == my_rating) return;
    my_rating = value;
    ShowOn(status, 0, alang_get("Submitting rating"));
    // There is one slot for callback, context and bar, so a second rating sent before the first is
    // answered replaces them, and both replies report to the newer requester.
    rating_callback = callback;
    rating_context = context;
    rating_status = status;
    // Queued before the post, since the reply function takes its rating from the front of this
    // queue and may run inside PostTo.
    ratings_sent.push_back(value);
    // The group's own server stores its articles' ratings, whichever server the user logged in to.
    PostTo(hid, RatingArgs(value), status, &ArticleItem::SubmitRatingCallback, this);
}

void ArticleItem::SubmitRatingCallback(void* context, const std::string& header, const std::string& body) {
    auto* self = static_cast<ArticleItem*>(context);
    int sent = self->my_rating;
    // A reply does not say which rating it answers, so it is matched with the oldest one
    // outstanding; this relies on answers coming in the order of sending. Stored 2, then 4 and 5
    // sent: if 4 is refused, 5 is still queued and my_rating stays 5. If 5 is refused as well,
    // my_rating goes back to 2.
    if (!self->ratings_sent.empty()) {
        sent = self->ratings_sent.front();
        self->ratings_sent.erase(self->ratings_sent.begin());
    }
    bool success = false;
    // With an empty header the body is already the reason in plain text; otherwise the server's
    // message has to be extracted from the reply.
    if (header.empty()) {
        ShowOn(self->rating_status, 1, body);
    } else if (IsSuccess(body)) {
        ShowOn(self->rating_status, 0, "");
        success = true;
    } else {
        ShowOn(self->rating_status, 1, FetchMessage(body));
    }
    if (success) {
        self->rating_stored = sent;
        ShowOn(self->rating_status, 0, alang_get("Rating submitted"));
        // The reply brings new totals and counts, but its own-rating field is passed over:
        // my_rating may already hold a newer choice than the one answered here.
        self->ParseRatingData(GetItem(body, "message"), false);
    } else if (self->ratings_sent.empty()) {
        // Not stored: the choice shown is the one the server holds. A later
        // request still outstanding decides for itself.
        self->my_rating = self->rating_stored;
    }
    // Called last, when my_rating and rating_stored are settled, so the callback can read them.
    // Nothing of the article is touched afterwards.
    if (self->rating_callback) self->rating_callback(self->rating_context, success, self->item_num);
}

void ArticleItem::Accept(void* status) {
    // accepted also serves as the mark of a request under way: it is set before the answer, which
    // stops a second click from sending again.
    if (accepted) return;
    accepted = true;
    accept_status = status;
    ShowOn(status, 0, alang_get("Accepting Article"));
    PostTo(hid, ModerateArgs("cmd_set_accepted", false), status, &ArticleItem::AcceptItemCallback, this);
}

void ArticleItem::AcceptItemCallback(void* context, const std::string& header, const std::string& body) {
    auto* self = static_cast<ArticleItem*>(context);
    // Cleared for every reply, so a refused or failed request can be repeated. SetAccepted needs
    // it false as well, because ModeratedTitle only trims the title of an article that is not
    // accepted.
    self->accepted = false;
    if (header.empty()) return;
    // The server reports a successful acceptance in the field "deleted", the same one the delete
    // replies use.
    if (GetTrue(body, "deleted")) {
        // Refreshed first: showing the selection again clears the status bar.
        self->SetAccepted(true);
        ShowOn(self->accept_status, 0, alang_get("Article Accepted"));
        return;
    }
    std::string why = GetItem(body, "message");
    if (why.empty()) why = alang_get("The server would not accept the article");
    ShowOn(self->accept_status, 1, why);
}

void ArticleItem::SetAccepted(bool refresh_group_window) {
    // The title has to be trimmed before accepted is set; the other way round ModeratedTitle would
    // return it with the moderation note still attached.
    title = ModeratedTitle();
    accepted = true;
    DoUpdate(refresh_group_window);
}

void ArticleItem::Delete(void* status) {
    DeleteGeneral(status, "cmd_delete",
                  alang_get("Are you sure you want to permanently delete\nthis article from the server?"),
                  alang_get("Deleting Article from Server"), &ArticleItem::DeleteItemCallback, this);
}

void ArticleItem::DeleteThread(void* status) {
    LogInfo("DeleteThread");
    DeleteGeneral(status, "cmd_delete_thread",
                  alang_get("Are you sure you want to permanently delete\nthis entire thread from the server?"),
                  alang_get("Deleting Thread from Server"), &ArticleItem::DeleteThreadCallback, this);
}

void ArticleItem::DeleteFromSender(void* status) {
    LogInfo("DeleteFromSender");
    DeleteGeneral(status, "cmd_delete_from_sender",
                  alang_get("Are you sure you want to permanently delete all\narticles in this group from this person?"),
                  alang_get("Deleting Articles from Server"), &ArticleItem::DeleteThreadCallback, this);
}

void ArticleItem::DeleteGeneral(void* status, const std::string& word, const std::string& question,
                                const std::string& status_text, ArticleReplyFn callback, void* context) {
    // True for a deleted article and also while a delete is waiting for its answer, so the three
    // kinds of delete cannot overlap on one article.
    if (deleted) return;
    // Only the second button goes ahead; the first one, a dismissed box and
    // a box that could not be shown all leave the article alone.
    const int answer = ArticleHooks().confirm
                           ? ArticleHooks().confirm(question, alang_get("&No"), alang_get("&Yes"))
                           : 2;
    if (answer != 1) return;
    // Set before the post, because DeleteReplyFor resets deleted and can_del, and without a post
    // hook it runs inside PostTo.
    deleted = true;
    can_del = false;
    can_edit = false;
    delete_status = status;
    ShowOn(status, 0, status_text);
    PostTo(hid, ModerateArgs(word.c_str(), true), status, callback, context);
}

namespace {

// What every delete reply does first: the article may be deleted again.
// Null when no answer came.
ArticleItem* DeleteReplyFor(void* context, const std::string& header, const char* what) {
    auto* self = static_cast<ArticleItem*>(context);
    LogDebug("%s", what);
    // Reset before the header is looked at, so a request that got no answer can also be tried
    // again. After a confirmed single delete, SetDeleted sets the flags once more.
    self->deleted = false;
    self->can_del = true;
    if (header.empty()) return nullptr;
    LogDebug("delete callback for item %d", self->item_num);
    return self;
}

}  // namespace

void ArticleItem::DeleteItemCallback(void* context, const std::string& header, const std::string& body) {
    ArticleItem* self = DeleteReplyFor(context, header, "Delete Item Callback");
    if (!self) return;
    if (GetTrue(body, "deleted")) {
        // The refresh comes before the text, as in AcceptItemCallback, because showing the
        // selection again would clear the message.
        self->SetDeleted(true);
        ShowOn(self->delete_status, 0, alang_get("Article deleted from server"));
    } else {
        ShowOn(self->delete_status, 1, alang_get("The server would not delete the article"));
    }
}

void ArticleItem::DeleteThreadCallback(void* context, const std::string& header, const std::string& body) {
    ArticleItem* self = DeleteReplyFor(context, header, "Delete Thread/From Sender Callback");
    if (!self) return;
    if (!GetTrue(body, "deleted")) {
        ShowOn(self->delete_status, 1, alang_get("The server would not delete the articles"));
        return;
    }
    const std::string list = GetItem(body, "deleted_list");
    // A negative count from the server is shown as 0.
    const int count = std::max(0, GetInt(body, "num_deleted"));
    // This article is not marked here, and DeleteReplyFor has already cleared its flag. Marking is
    // left to the group's window, which gets the server's list and finds the articles in it by
    // host and group.
    if (ArticleHooks().deleted_list) ArticleHooks().deleted_list(self->hid, self->gid, list);
    ShowOn(self->delete_status, 0, LangAnsiStringf("Deleted %d article(s) from server", count));
}

void ArticleItem::SetDeleted(bool refresh_group_window) {
    deleted = true;
    can_del = false;
    can_edit = false;
    // Added without checking for an earlier one, so this is to run once per deleted article.
    title += " (" + alang_get("Deleted") + ")";
    // ModeratedTitle cuts by length alone. Were accepted still false, it would cut into the suffix
    // just added instead of removing the moderation note.
    if (!accepted) accepted = true;
    DoUpdate(refresh_group_window);
}

void ArticleItem::DoUpdate(bool refresh_group_window) {
    // The group window is found by host and group, the article window by this very object. Each
    // hook is tried regardless of the other's result, and the flag governs only the group window.
    if (refresh_group_window && ArticleHooks().reselect && ArticleHooks().reselect(hid, gid))
        LogInfo("Updating Selected Item After Delete");
    if (ArticleHooks().viewer_refresh && ArticleHooks().viewer_refresh(this))
        LogInfo("Updating Selected Item window After Delete");
}

void ArticleItem::Edit() {
    if (!Downloaded()) {
        LogInfo("Can't reply to message until it's downloaded");
        return;
    }
    if (ArticleHooks().edit) ArticleHooks().edit(this);
}

}  // namespace cl
