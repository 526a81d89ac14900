#include "cmd_chat.h"

#include "cmd.h"

int chat_check(int) { return 0; }
int online_enter_cur_user(int, chan*) { return -1; }
int cmd_encrypted_chat_check(chan*, char* msg) { msg[0] = 0; return 1; }
void cmd_chat_get_subject(chan*, int, const idx*, char*) {}
const char* item_body(const char*) { return ""; }
void give_chat_msg(chan*, int, const idx*, chat_printer) {}
void cmd_chat_items_cb(const char*) {}
int cmd_any_new_chat_items(int) { return 0; }
int cmd_show_chat_time() { return 1; }
void r_search_chat(chan*) {}
void cmd_chat_list(chan*) {}
void cmd_chat_menu(chan*) {}
void cmd_chat_attach(chan*) {}
void cmd_chat_attach_cancel(chan*) {}
void cmd_chat_items(chan*) {}
void cmd_chat_refresh(chan*) {}
void cmd_chat_data(chan*) {}
void cmd_changes(chan*) {}
void cmd_nochanges(chan*) {}
void cmd_chat_idle(chan*) {}
void cmd_chat_leave(chan*) {}
void cmd_save_chat_transcript(chan*) {}
void r_random_chat(chan*) {}

// Host command chat_leave from server hid; until rooms are left this way: "1 ok".
void cmd_remote_chat_leave(chan*, int) { hprint("1 ok\r\n"); }
