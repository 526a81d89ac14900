// The Messages tab's model: which messages of the in-memory list are rows,
// in which order, the texts a row is sorted and searched by, and the read
// and shown marks with the header lines of the preview pane.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {
// Sent: msg_type 1, or a reminder the user sends (4 with is_sent_reminder).
bool IsSentMessage(const message& m);
}  // namespace cl

namespace cl::TMain_Menu {

// 0 arrival order, 1 and 2 by the from/to text (up, down), 3 and 4 by the
// message text (up, down); program-wide, starts at 0.
extern int message_sort_mode;

// The list box as the model sees it: one item per row, its focus, its
// selection and the rows it shows; the main window implements it.
struct message_list_box {
    virtual ~message_list_box() = default;
    virtual int Count() = 0;
    virtual void Clear() = 0;
    virtual void Insert(int position, const std::string& text) = 0;  // -1 appends
    virtual void Delete(int row) = 0;
    virtual int ItemIndex() = 0;
    virtual void SetItemIndex(int row) = 0;
    virtual bool Selected(int row) = 0;
    virtual void SetSelected(int row, bool on) = 0;
    virtual int TopIndex() = 0;
    virtual int VisibleRows() = 0;  // the list's height over its item height
    virtual void InvalidateRow(int row) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// What the view controls hold when a rebuild or an arrival asks.
struct message_view_controls {
    int list_type = 0;  // item index of MessageListType
    int list_from = 0;  // item index of MessageListFrom, 0 all users
    std::string search_for;
};

// The main window's members of the list model and the read marks.
struct message_list_state {
    std::vector<std::int32_t> message_rows;
    int message_row_count = 0;
    int message_row_capacity = 0;
    bool fast_add = false, fast_add_reverse = false;
    int fast_add_first_row = 0;
    int list_type = 0, list_from = 0;
    user list_from_user;
    std::vector<std::string> search_words;
    int search_word_count = 0;
    bool search_all_words = true, search_active = false;
    bool set_messages_held = false;
    int list_update_depth = 0;
    std::vector<user> message_users;  // the users MessageListFrom offers after "All Users"
    int unread_count = 0;             // messages CountsAsUnread holds for
    int preview_mid = 0;
    int decrypted_count = 0;
    message_list_box* list = nullptr;  // while the main window exists
};
message_list_state& MessageListState();

// What the model calls of the main window and its neighbours; unset ones
// do nothing (and view_controls gives the first view, all users, no search).
struct message_view_hooks {
    std::function<message_view_controls()> view_controls;
    std::function<void(bool busy)> busy;  // the search button off and the busy cursor, and back
    std::function<void()> draw_messages, get_message_captions, all_button_check, select_message,
        display_new_message;
    std::function<void()> end_update_soon;  // MessageListEndUpdate after the current event
    // Shown marks: the tray's pending senders and the pending counters.
    std::function<void(const message&, bool add)> tray_message_from;
    std::function<void(int index, bool quiet)> dec_pending_messages;
    std::function<int()> pending_message_count;
    // The read request's arguments, as a GET to the main host whose reply
    // goes to MessageSetReadCallback.
    std::function<void(const std::string& args)> send_read;
    std::function<void(int kind)> cancel_ok_message;
    std::function<void(const std::string& text)> status_text;  // the main status text
};
message_view_hooks& MessageViewHooks();

// ---- Which messages are listed.
// Unread, not in the trash, not a reminder: what unread_count counts.
bool CountsAsUnread(const message& m);
bool IsInterestingMessage(const message& m);
bool IsMatchAttachment(const message& m, const std::string& word);
void ShouldShowMessagePrepare();
bool ShouldShowMessage(message& m);

// ---- Rows.
void MessageListUpdating(bool starting);
void MessageListEndUpdate();
void AddMessageToListFastBegin(bool reverse);
void AddMessageToListFastEnd();
void AddMessageToList(int index, bool update, bool at_top, bool keep_selection);
void AddSomeMessages(int pass, bool reverse);
void SetMessages();
int message_sort_compare(std::int32_t row_a, std::int32_t row_b);
void sort_messages(std::vector<std::int32_t>& rows, int count);

// ---- Texts of a row.
std::string GetAttachmentText(const message& m, std::string* label, std::string* names);
std::string FriendDisplayName(const user& u);
std::string GetMessageToOrFromText(const message& m);
// The readable text (core/encrypt.cpp): the body, or an encrypted one's
// decrypted copy, decrypted once.
std::string GetMessageDataP(message& m, bool announce);

// ---- The in-memory list by id (newest first); -1 or none when absent.
int GetMessageIndex(int mid);
message* GetMessageByID(int mid);

// ---- Shown and read marks.
bool SetMessageShown2(int index);
void SetMessageShown(int index);
void SetMessagesShown();
bool MessageSetReadLocal(int index, bool read);
void MessageSetRead(int index, bool read);
void MessageSetReadCallback(void* context, const std::string& header, const std::string& body);
void StatusDecrypting(bool counting);

// ---- The focused message and the header lines.
int CurIndex();
// The row the preview pane shows: the message index, or -1 when the pane is emptied.
int PreviewIndex();
struct header_item {
    std::string text;
    int object = -1;  // the attachment's index on an attachment line
};
// The lines of a message's header list; line_count is what sizes the list
// (item height times it, plus 5).
std::vector<header_item> IMHeaderItems(const message& m, int* line_count);
// The sender of a received message as the friends list knows him (before a
// reply or a display), and whether the first recipient is a discussion
// group (the other reply rules are in core/replies.h).
void MessageFixFrom(message& m);
bool IsDiscussionGroupMessage(const message& m);

// ---- The list's keys: the command a key chooses over the selection, or
// empty for a key that passes through. Selection counters as the pop-up
// menu counts them.
struct selection_counts {
    int selected = 0, received = 0, received_unread = 0, marked = 0, trash = 0;
};
selection_counts RecordNumSelected();
std::string MessageListKeyCommand(char key, const selection_counts& counts);

}  // namespace cl::TMain_Menu
