// Which answers a message allows, who a reply goes to, and the moderation
// of discussion articles. The windows open what these plans say.
#pragma once

#include "core/records.h"
#include "core/article_item.h"
#include "core/main_calls.h"

#include <functional>
#include <string>
#include <vector>

namespace cl {

namespace TMain {
// The recipients of a message's four lists, as many as the shortest; an
// entry without host, id (-3 is an address) or display is dropped, and so
// is the user himself unless include_me; add_sender appends the sender of
// a message the user did not send when he is not listed already.
std::vector<user> GetRecipients(const message& m, bool include_me, bool add_sender);
}  // namespace TMain

// What a reply window opens with; open false opens nothing.
struct reply_plan {
    bool open = false;
    user addressee;
    std::vector<user> recipients;
    bool delete_original = false;
    int to_filter = 0;
};

// What a reply reads of the main window and the preferences.
struct reply_book {
    const std::vector<user>* friends = nullptr;
    const std::vector<ugroup>* ugroups = nullptr;
    int default_filter = 0;
    bool delete_after_reply = false;
};

// A reply to the sender (or, for an own message, its first recipient); all
// adds the other recipients. m is the message after MessageFixFrom.
reply_plan ReplyMessagePlan(const message& m, bool all, const reply_book& book);
// A reply to the user group the message was sent to.
reply_plan ReplyMessageUGroupPlan(const message& m, bool all, const reply_book& book);

// Reopening a stored draft: compose_group when its first recipient is a
// discussion group (the article window's), else a message window to the
// first recipient or, without one, to a typed address.
struct draft_plan {
    bool open = false, compose_group = false;
    user addressee;
    std::vector<user> recipients;
};
draft_plan OpenDraftMessagePlan(const message& draft);

// A private reply to a discussion article's author: the article as the
// message answered. False (nothing opens) until its text is downloaded.
bool GroupMessageReplyPlan(const ArticleItem& article, user& addressee, message& original);

namespace TMain_Menu {

bool CanSendToUGroup(const std::vector<ugroup>& ugroups, int hid, int ugid);
bool CanReplyMessageAll(const message& m, const std::vector<ugroup>& ugroups);
// The user groups of the main window (set by it; none while unset).
std::function<const std::vector<ugroup>&()>& ReplyUGroupsHook();
bool CanReplyMessageAll(const message& m);
bool CanReplyMessageGroup(const message& m);
bool CanReplyMessageGroupModerate(const message& m);
bool CanReplyMessageUGroup(const message& m);

// The moderation request: host id in hid, arguments; empty when the
// message names no article.
std::string ReplyMessageGroupModerateArgs(const message& m, bool accept, int* hid);
// The status text of a moderation reply; empty when none came.
std::string ReplyMessageModerateText(const std::string& header, const std::string& body, bool accept);

}  // namespace TMain_Menu
}  // namespace cl
