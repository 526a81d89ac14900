// The local message cache of the logged-in user, in the folder
// "users/<host>_<port>-<user>/" of the data folder: the message records
// ("messages.dat"), their decrypted bodies ("messages.decrypted"), the values
// sent with each login ("messages.info") and a journal of status changes
// ("messages.changed") replayed over the records at the next login. Whole
// files are written beside the old ones and renamed over them, so an
// interrupted write leaves the old files; the folder is 0700, files 0600.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>

namespace cl {

// Names the user ("host:port-user", every ':' becomes '_') and reads
// "messages.info" (defaults, and the file, for a first login).
void MessageCacheSetUser(const std::string& key);
// The replay at login: feeds every cached record, changed by the journal,
// to the main window. False when disabled or "messages.dat" cannot be read.
bool MessageCacheLoggedIn();
// Appends a new message (refused while disabled or replaying).
bool MessageCacheAdd(const message& m, bool flush);
// Appends a record's decrypted body (when decrypted copies are on).
bool MessageCacheAddDecrypted(const message& m, bool flush);
// Journal lines. type -1 marks a deletion, -2 keeps the type; folder -1 keeps
// the folder. check applies the rewrite threshold of 1000 changes.
void MessageCacheSetChanged(int mid, int type, int folder, bool read, bool trashed, bool marked, bool replied,
                            long long status_time, bool check);
void MessageCacheChanged(message m, bool check);
void MessageCacheSetDeleted(int mid, bool check);
void MessageCacheCheckReWrite();
void MessageCacheCloseChangedFile();
// Full writes from the in-memory list.
bool MessageCacheWriteAll();
bool MessageCacheWriteAllDecrypted();
bool InfoFileWrite();
bool InfoFileRead();
bool MessageCacheFlush();
// Closes everything and forgets the user; the files stay.
void MessageCacheClear();
// Replaces the files by a full write of the list (after a download of old messages).
bool MessageCacheClearAndSave();
void MessageCacheSetEnabled(bool enabled, bool decrypted);
bool MessageCacheEnabled();
void MessageCacheDeleteFiles(bool all, bool decrypted);
// A file of the user's cache folder; "" while no user is named or when the
// key would lead out of the "users" folder.
std::string MessageCacheFile(const std::string& name);
// The user's name as the cache keeps it ("" while none is named).
std::string MessageCacheUser();
std::string MessageCacheToDoFile();
std::string MessageCacheToDoDatFile();

// What the cache asks of the main window, which sets these.
struct message_cache_hooks {
    std::function<int(message&)> new_message;       // takes a replayed record (1 taken, 0 refused)
    std::function<int(int mid)> get_message_index;  // index in the in-memory list, -1 when absent
    std::function<bool()> old_messages_pending;     // older messages not yet downloaded
};
message_cache_hooks& MessageCacheHooks();

}  // namespace cl
