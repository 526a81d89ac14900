// Replies, forwards and drafts without their windows: the reply texts of
// the article compose window and of the message window, the parts of one
// article post, the local draft records and their ids.
#pragma once

#include "core/args.h"
#include "core/records.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace cl {

// ---- Draft ids. A local draft's id comes from the client's counter, which
// starts at this value and is raised before each use.
constexpr int kLocalDraftBase = 100000000;
bool IsLocalDraft(int mid);
// The id a request may name as draft_mid: a server draft's, else 0 (none sent).
int ServerDraftMid(int mid);
// Raises the counter, stores it with the cache's information file and
// gives the new id.
int NextLocalDraftMid();
// A local draft written to the message cache and synced, then put into the
// message list; false (and not listed) when the cache did not store it.
bool StoreLocalDraft(const message& m);

// ---- The article compose window.
struct compose_text {
    std::string text;
    int caret = 0;  // bytes from the start
};
// CR LF and the signature, or nothing for an empty signature.
std::string ComposeSignaturePart(const std::string& signature);
// A new article's text: empty, or a line break and the signature.
std::string ComposeNewText(const std::string& signature);
// The reply's quote block and signature, placed by the two preferences.
compose_text ComposeReplyText(const std::string& date, const std::string& author, const std::string& text,
                              const std::string& signature, bool reply_below, bool signature_below);

// What one r_post carries.
struct compose_post {
    std::vector<std::pair<std::string, std::string>> files;  // name and content, in list order
    int article = -1;                                         // sent as item when 0 or above
    std::string subject, text, gid_text, hid_text;
    bool save_draft = false;
    int draft_mid = 0;
    bool edit = false;  // sends edit_item and never files
};
PartList RPostParts(const compose_post& p);

// to_group of a discussion draft: the complement of the article number, "-1" for none.
std::string ArticleToGroup(int article);
// The article a reopened draft replies to: the complement again, -1 for none.
int ArticleFromToGroup(const std::string& to_group);

// ---- Local draft records. The common part: the logged-in user as the
// other party, read, shown and marked, a draft, dated now.
message LocalDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local);
// The article compose window's draft: no attachments, the group as the addressee.
message ComposeDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local, const group& g,
                           const std::string& hid_text, const std::string& gid_text, int article,
                           const std::string& subject, const std::string& text);
// The message window's draft: its "To:" text, subject, text and one
// attachment per list line (the line as the name, no size).
message IMDraftRecord(int mid, const user& own, std::int64_t now, const std::tm& local, const std::string& to_text,
                      const std::string& subject, const std::string& text, const std::vector<std::string>& files);

// ---- The message window's reply or forward text.
struct im_reply_prefs {
    std::string signature;  // message_signature
    bool reply_below = false, signature_below = false;
    bool quote_replies = true, quote_gateway_replies = true, quote_forward = false;
};
struct im_reply_text {
    bool prepared = false;  // a reply or forward; else the new-message path
    std::string text;
    std::size_t after = 0;  // the length of the part after the quote (the caret goes before it)
};
// The sender is a gateway user: an outside address whose user name is no e-mail address.
bool IsGatewaySender(const user& from);
// body: the readable body; own_display: the logged-in user's name, for a
// message the user sent.
im_reply_text IMReplyText(const message& m, const std::string& body, bool forward, bool sent,
                          const std::string& own_display, const im_reply_prefs& p);
// The subject field of a reply ("Re:" once) or forward (unchanged).
std::string IMReplySubject(const std::string& subject, bool forward);

}  // namespace cl
