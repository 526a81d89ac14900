// The message pages of browsers and the desktop client: changing stored
// messages one at a time or many at once, showing one message, and the list
// of stored messages with its views, search and paging.
#pragma once

struct chan;
struct umsg;

// ---- Changes ----

// One message (form mid): the operation on (current user, mid), then the
// closing page (doclose), the message again (show_again) or the list page.
void cmd_mod_msg(chan* c, int (*operation)(int uid, int mid));
void cmd_restore_msg(chan* c);
void cmd_mark_msg(chan* c);
void cmd_unmark_msg(chan* c);
void cmd_msg_set_replied(chan* c);
void cmd_msg_set_not_replied(chan* c);
void cmd_delete_msg(chan* c); // into the trash, or for good with no_trash
void cmd_msg_set_read(chan* c);
void cmd_msg_set_not_read(chan* c);

// Many messages: the rows of a list form (c_i_N, c_mid_N, c_delete_N) and
// delete_list; each change has its switch and value.
void cmd_modify_msgs(chan* c, int remove, int trash_change, int trash_value, int read_change, int read_value,
                     int marked_change, int marked_value, int replied_change, int replied_value, int folder_change,
                     int folder);
void cmd_delete_msgs(chan* c);
void cmd_trash_msgs(chan* c);
void cmd_restore_msgs(chan* c);
void cmd_messages_set_marked(chan* c, int value);
void cmd_messages_set_read(chan* c, int value);
void cmd_move_messages(chan* c); // folder_num, or a folder made from create_folder
void cmd_empty_trash(chan* c);

// ---- Display ----

// The template values of one message; link_attribute goes inside each recipient link.
void cmd_tpl_set_msg_data(const umsg* m, const char* link_attribute);
// The message's recipients as the message log writes them, joined by ", " into bf (size bytes).
char* cmd_get_msg_recipients_for_logging(const umsg* m, char* bf, int size);
// attachment, attachment_winname and attachment_ref (to the command word) of the first attachment.
void cmd_tpl_set_first_attachment(const umsg* m, const char* word);
void cmd_show_msg(chan* c); // show_msg: form mid
void cmd_show_msg_num(chan* c, int mid);
void cmd_show_msg_content(chan* c); // show_msg_content: form mid
void cmd_show_msg_content_mid(chan* c, int mid);
const char* cmd_msg_folder_name(); // ""

// ---- List ----

// read_old_messages (0), cmd_messages_page_down (+1), cmd_messages_page_up (-1).
void cmd_read_old_messages(chan* c, int page_step);
void cmd_read_old_messages2(chan* c, int type, int wanted_folder, int wanted_user_folder, int trash, int unread_only,
                            int marked_only, int page_index, int page_size);
// Page links 1..num_pages into bf (size bytes): the current page bare, the others
// "<a href=...>" with url_format (one %d) filled; always terminated.
char* cmd_create_page_refs(int num_pages, int current, const char* url_format, char* bf, int size);
