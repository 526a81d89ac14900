#include "cmd_post.h"

// First cut: the commands are being built; every entry point exists so that
// callers link.
int post_check(int) { return 0; }
void cmd_post(chan*) {}
void cmd_reply(chan*, int) {}
void cmd_reply_cb() {}
void cmd_tpl_show_post(int) {}
void cmd_tpl_set_same_window() {}
void r_post(chan*) {}
int r_post_data(chan*, int, const char*, const char*, int, int) { return 0; }
int r_post_save_draft(chan*, int, int, const char*, const char*, int) { return 0; }
void r_post_save_draft_failed(const char*) {}
int cmd_can_edit_article(int, int) { return 0; }
void cmd_test_post(chan*) {}
