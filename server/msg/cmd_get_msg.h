// Fetching messages: which stored messages the desktop client gets for its
// cache (and the cache checks, folder names and status ranges around them),
// the client's one-line message record, the browser form "readmsg.htm", and
// the commands cmd_all_messages and delete_folder.
#pragma once

#include "safe.h"

struct chan;
struct umsg;

// Splits a search text at blanks, tabs and line ends (a double-quoted phrase
// is one word; empty phrases dropped) into at most max words; only the first
// 998 characters count. The words point into one buffer the next call overwrites.
int cmd_search_words_parse(const char* text, char** words, int max);

// The reply lines and the messages from start_id: 0 lets the server choose
// for the desktop client, -1 from the beginning, else from that id.
void cmd_get_messages(chan* c, int start_id);
void cmd_get_messages_new_cb(const umsg* m); // the record for the desktop client, else the browser form
void cmd_get_messages_cb(const umsg* m);     // the browser form "readmsg.htm"
// One message record: item, its fields joined by ':', LF, then data_item, the text, LF.
void cmd_give_msg(const umsg* m, const char* item, const char* data_item, printf_fn pr);
void cmd_hprint_folder_names(int uid); // "fnames N:name:...:" when the user has folder names

// Commands of the local-user chain.
void cmd_delete_folder();       // delete_folder: folder_num (from 1)
void cmd_all_messages(chan* c); // cmd_all_messages: mid_from

