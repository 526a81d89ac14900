// The messages the client does not hold yet and the bulk deletions of the
// Messages tab: the download of old messages and its merge with the list
// and the cache, the quota label's text, emptying the trash, deleting a
// folder, and throwing the list and cache away to fetch them again. The
// main window draws the button and the label and sends the requests.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

struct old_messages_state {
    // The "Download Old Messages >>" button: hidden, shown, and disabled
    // while a download is under way.
    bool download_visible = false, download_enabled = true;
    bool search_mode = false;  // the download under way matches the search
    // The server skipped old messages at login: the cache then holds no
    // complete run of ids up to the newest.
    bool did_skip_messages = false;
    std::string quota_text;  // a whole percentage, empty without a quota
};
old_messages_state& OldMessagesState();

// What the main window gives; unset ones do nothing.
struct old_messages_hooks {
    std::function<void()> download_old_changed;  // the button drawn from the state
    std::function<void()> place_quota;           // the label placed beside the button
    std::function<void()> refresh_quota;         // asks the server for the quota in use
};
old_messages_hooks& OldMessagesHooks();

// Shows or hides the button and places the quota label again.
void SetDownloadOldVisible(bool visible);
void SetDownloadOldEnabled(bool enabled);
void CheckQuotaUsedPosition();
// Stores the quota text and redraws the label (GetMessageCaptions).
void SetQuotaUsed(const std::string& text);
void RefreshQuotaUsed();

// "Quota Used: 95% of 10 MB": the label's text (translated).
std::string QuotaCaption(const std::string& text, int quota_kb);
// 90 and above draws attention to the label and the delete button.
bool QuotaImportant(const std::string& text);

// The request's arguments. list_from is the users selector's index (0 is
// "All Users", then message_users[list_from - 1]).
std::string DownloadOldArgs(bool matching_search, int last_all_mid, int list_from,
                            const std::vector<user>& message_users, const std::string& search);

struct download_merge {
    int downloaded = 0;       // records of the reply taken into the list
    int continuation = 0;     // "too_many_messages": the last id sent
    bool limit_reached = false;
};
// Merges a successful reply's records with the messages held (the ones up
// to last_all_mid first, then the reply's, then the newer ones, each id
// once), refills the list, rewrites the cache once and, for a download of
// everything, moves last_all_mid on and writes the information file.
download_merge DownloadOldMerge(const std::string& body, bool search_mode);

// Removes every message in the trash from the list and the cache; the count.
int DeleteTrashLocally();
// A message of the folder outside the trash.
bool FolderHasMessages(int folder_num);
// Removes the folder list's entry with that number; false when none has it.
bool RemoveFolderEntry(int folder_num);

// Deletes the cache files and empties the list; local drafts (ids from
// 100000000) stay in the list and the cache, and the draft counter stays.
void ClearMessageListAndCache();

}  // namespace cl::TMain_Menu
