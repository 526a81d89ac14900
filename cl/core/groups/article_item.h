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

class ArticleItem;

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
    // A POST to host hid, as get.
    std::function<void(int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context)> post;
    // The two-button question over the current window: 1 for the second
    // button, anything else (the first button, a dismissed box) for no.
    std::function<int(const std::string& question, const std::string& first, const std::string& second)> confirm;
    // The compose window editing the article.
    std::function<void(ArticleItem* article)> edit;
    // The open discussion window of the group shows its selection again; false when none is open.
    std::function<bool(int hid, int gid)> reselect;
    // The open discussion window of the group marks the listed articles deleted; false when none is open.
    std::function<bool(int hid, int gid, const std::string& list)> deleted_list;
    // An open article window showing the article shows it again; false when none shows it.
    std::function<bool(ArticleItem* article)> viewer_refresh;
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
    // The own rating the server holds (the content reply's, then each stored
    // one) and the ratings sent and not yet answered, oldest first.
    int rating_stored = 0;
    std::vector<int> ratings_sent;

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

    // ---- Actions on the server. The callers offer each only when the
    // article's matching right is set; nothing here checks rights.
    // False, and nothing sent, when the article already has that state.
    bool SetRead(bool read);
    // One request for the article's thread; the flags are the window's to set.
    bool SetWatched(bool watch);
    bool SetIgnored(bool ignore);
    // rating: 0 takes the vote back, 1 to 5 is the vote. callback(context,
    // true, item_num) after a stored rating; after a refused one my_rating
    // is back to the stored rating and callback gets false.
    void SubmitRating(int rating, void* status, ArticleCallback callback, void* context);
    void Accept(void* status);
    // Each asks first; only the second button ("&Yes") sends.
    void Delete(void* status);
    void DeleteThread(void* status);
    void DeleteFromSender(void* status);
    void DeleteGeneral(void* status, const std::string& word, const std::string& question,
                       const std::string& status_text, ArticleReplyFn callback, void* context);
    // The compose window on the article; nothing before its text is there.
    void Edit();
    void SetDeleted(bool refresh_group_window);
    void SetAccepted(bool refresh_group_window);
    void DoUpdate(bool refresh_group_window);
    static void SubmitRatingCallback(void* context, const std::string& header, const std::string& body);
    static void AcceptItemCallback(void* context, const std::string& header, const std::string& body);
    static void DeleteItemCallback(void* context, const std::string& header, const std::string& body);
    static void DeleteThreadCallback(void* context, const std::string& header, const std::string& body);
    // The requests' arguments.
    std::string SetReadArgs(bool read) const;
    std::string ThreadMarkArgs(const char* word) const;
    std::string RatingArgs(int rating) const;
    std::string ModerateArgs(const char* word, bool as_field) const;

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
