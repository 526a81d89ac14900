// One discussion article: what the article list told about it, its text
// fetched on demand with one request shared by every window that waits for
// it, its header lines and the text that is saved or printed, and what its
// attachments are saved as. Windows reach the server and their status bars
// only through ArticleHooks().
#pragma once

#include "core/records.h"
#include "core/text.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cl {

// A reply from the connection manager: (context, header, body); an empty
// header means the request did not complete and the body says why.
using ArticleReplyFn = void (*)(void* context, const std::string& header, const std::string& body);
// A waiter's answer: (context, success, article number).
using ArticleCallback = void (*)(void* context, bool success, int item_num);

// What articles need of the connection manager and of the windows; unset
// ones do nothing (a get without a sender fails at once, as a request to no
// server does). Status bars are the windows' own, passed through untouched.
struct article_hooks {
    // A GET to host hid; the reply goes to fn(context, ...), once.
    std::function<void(int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context)> get;
    // Withdraws every outstanding request with this callback and context; the callback is not called.
    std::function<void(ArticleReplyFn fn, void* context)> cancel;
    // panel 0: the main text, panel 1: the secondary text. A bar of a closed window is dropped there.
    std::function<void(void* status, int panel, const std::string& text)> status_text;
};
article_hooks& ArticleHooks();
// The reply callbacks of an article's actions on the server (delete,
// accept, rating), each called with the article as context: the destructor
// withdraws them all with the content request. Their builder adds them.
std::vector<ArticleReplyFn>& ArticleActionCallbacks();

struct ArticleWaiter {
    ArticleCallback callback = nullptr;
    void* context = nullptr;
    void* status = nullptr;  // may be null
};

class ArticleItem {
public:
    explicit ArticleItem(const group& g);
    // Withdraws every outstanding request; every remaining waiter gets "Canceled" and false.
    ~ArticleItem();
    ArticleItem(const ArticleItem&) = delete;
    ArticleItem& operator=(const ArticleItem&) = delete;

    void* delete_status = nullptr;
    void* accept_status = nullptr;
    ArticleCallback rating_callback = nullptr;
    void* rating_context = nullptr;
    void* rating_status = nullptr;
    int hid = 0;
    int gid = 0;
    bool can_post = false;
    bool is_watching = false;
    bool is_ignoring = false;
    group group_record;
    user from;
    std::string not_accepted_text;
    std::string title;
    // None until a content reply for this article succeeded; an empty text is downloaded.
    std::optional<std::string> content;
    std::string date;
    bool downloading = false;
    int item_num = -1;  // -1: no article (the group's introduction)
    std::vector<MessageAttachment> attachments;  // value: the file id (fid)
    bool is_read = false;
    bool can_edit = false;
    bool can_del = false;
    bool can_del_from_sender = false;
    bool can_del_thread = false;
    bool deleted = false;
    bool accepted = true;
    bool show_ratings = false;
    bool can_moderate = false;
    int rating = 0;
    bool can_rate = false;
    int my_rating = 0;
    int thread_id = 0;
    int rating_counts[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<ArticleWaiter> waiters;
    void* request_status = nullptr;  // the bar the outstanding request carries

    bool Downloaded() const { return content.has_value(); }
    // Asks for the content for one requester; see the class comment.
    void GetArticle(void* status, ArticleCallback callback, void* context);
    // Withdraws a registration; the last one withdrawn cancels the request,
    // and the one whose status bar the request carries has it sent anew.
    void CancelGet(ArticleCallback callback, void* context);
    static void GetArticleCallback(void* context, const std::string& header, const std::string& body);
    // The request's arguments.
    std::string ContentArgs() const;
    void ParseRatingData(const std::string& text, bool take_own_rating);
    std::string AttachNames() const;
    StringArray GetHeaders(bool with_attachments) const;
    StringArray ArticleToLines() const;
    // What "Save" writes: the header lines each ended by CR LF, CR LF, the text.
    std::string SaveText() const;
    std::string ModeratedTitle() const;
    bool Equals(const ArticleItem* other) const;

private:
    void SendContentRequest(void* status);
};

// A header list box's lines: the text and the attachment's position in
// attachments (-1 for the Subject, From and Date lines). Empty for none or
// for article -1.
std::vector<std::pair<std::string, int>> HeaderItems(const ArticleItem* article);

// One file of "Save all attachments": its name (the last component only)
// and the request that fetches it.
struct attachment_save {
    std::string name;
    std::string args;
};
std::vector<attachment_save> SaveAllAttachmentsPlan(const ArticleItem& article);
// The request for attachment index (cmd_read_file, gid, fid); "" when out of range.
std::string AttachmentArgs(const ArticleItem& article, int index);

}  // namespace cl
