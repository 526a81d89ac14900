// Chat-room pages, entering, listening and leaving. The saying, room and
// talk command headers come with it, since the presence and group stores
// reach all chat commands through this one header.
#pragma once

#include "cmd_chat_room.h"
#include "cmd_chat_say.h"
#include "cmd_talk.h"

struct chan;
struct idx;

constexpr int CHAT_TEXT_SIZE = 5000; // buffers of a line's text

// The reply printers a client record is written through: hprintf (the reply)
// or uprintf (the push block).
using chat_printer = int (*)(const char* fmt, ...);

// The entry check of a chat room; answers a refusal itself and gives 0, else 1.
int chat_check(int gid);
// Makes the current user a participant of room gid (c: his listening channel,
// or null); the room's participant count, or -1 after a refusal was answered.
int online_enter_cur_user(int gid, chan* c);
// The encrypted-room gate for channel c: 1 passes; 0 with the refusal text in
// msg (CHAT_TEXT_SIZE bytes; empty while the user's record is fetched again).
int cmd_encrypted_chat_check(chan* c, char* msg);
// Replaces subject (CHAT_TEXT_SIZE bytes) by the text of an encrypted or
// signed line r of room gid as channel c may see it.
void cmd_chat_get_subject(chan* c, int gid, const idx* r, char* subject);
// The part of an article text after its first empty line ("" without one).
const char* item_body(const char* text);
// The three-line client record of line r of room gid, for channel c.
void give_chat_msg(chan* c, int gid, const idx* r, chat_printer out);
// Page section walking the room's newest lines (also run directly for the
// desktop client's data).
void cmd_chat_items_cb(const char* block);
// 1 when the room's range is known and the form's chat_from is at most its last line.
int cmd_any_new_chat_items(int gid);
int cmd_show_chat_time(); // chat_show_times
// The chat-room branch of the group search (writes nothing).
void r_search_chat(chan* c);

// Commands.
void cmd_chat_list(chan* c);
void cmd_chat_menu(chan* c);
void cmd_chat_attach(chan* c);
void cmd_chat_attach_cancel(chan* c);
void cmd_chat_items(chan* c);
void cmd_chat_refresh(chan* c);
void cmd_chat_data(chan* c);
void cmd_changes(chan* c);
void cmd_nochanges(chan* c);
void cmd_chat_idle(chan* c);
void cmd_chat_leave(chan* c);
void cmd_save_chat_transcript(chan* c);
void r_random_chat(chan* c);

// Host command chat_leave from server hid (already authenticated).
void cmd_remote_chat_leave(chan* c, int hid);
