// Status changes of messages: one request to the main server at a time that
// names the messages by id (mark, un-mark, trash, restore, read, unread,
// delete, file into a folder), its progress and result texts, and the
// change applied to the list, its rows, the unread count, the folders and
// the local cache once the server has answered.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Modify codes: 0 none, 1 mark, 2 un-mark, 3 trash, 4 restore, 5 read,
// 6 unread, 7 delete, 8 Inbox, 9..107 folders[code - 9], 108 a new folder
// named NewFolderName().
constexpr int kModifyInbox = 8, kModifyFirstFolder = 9, kModifyNewFolder = 108;

struct message_status_state {
    int modify_pending_code = 0;      // the outstanding request's code, 0 none
    void* modify_status_bar = nullptr;  // where its result text goes; none when null
    std::string new_folder_name;
};
message_status_state& MessageStatusState();

// What the requests need of the windows; unset ones do nothing (a request
// without post fails at once, as one without a server does).
struct message_status_hooks {
    // Posts to the main server; the reply goes to ModifyMessageCallback.
    std::function<void(const std::string& args, void* status_bar)> post;
    std::function<void(void* status_bar, const std::string& text)> status_text_on;
    std::function<void*()> main_status_bar;
    std::function<void()> folder_captions;      // the folder items of the view choice
    std::function<void()> redo_message_headers;  // header lists of open message views
    std::function<void()> refresh_quota;
};
message_status_hooks& MessageStatusHooks();

std::string ModStatus(int code, bool one);
std::string ModStatus2(int code, int count);

// The request's arguments for the message ids (delete_list, cmd, folder).
std::string ModifyRequestArgs(int code, const std::string& id_list);

void ModifyMessageExecute(int code);
void ModifyMessages(int code, const std::vector<int>& indexes, void* status_bar);
// Counts only a reply with "result success"; any other leaves every
// message as it was and shows the server's text.
void ModifyMessageCallback(void* context, const std::string& header, const std::string& body);
void DeleteMessageID(int mid);
// The status bar of the outstanding request, or null.
void* ModifyStatusBar();
// A window whose status bar may wait for a result calls this as it closes.
void ForgetStatusBar(void* status_bar);

void MarkMessageExecute();
void UnMarkMessageExecute();
void DeleteMessageExecute();
void RestoreMessageExecute();

// ---- Applied locally.
int ModifyMessagesApplyLocally(int code, int value);
int ModifyMessagesDeleteLocally();
void MessageDeleted(int index, bool remove);
// Stable, by lower-cased name (folders of LoginItemsState()).
void SortFolderNames();

}  // namespace cl::TMain_Menu
