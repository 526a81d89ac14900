// Posting in discussion groups: the new-article, reply and edit pages, the
// posting itself (new article, edit or draft) and the administrator's bulk
// test posting.
#pragma once

struct chan;

// 1 when the current user may post to group gid; else shows "You aren't
// allowed to post to this group" and gives 0.
int post_check(int gid);

void cmd_post(chan* c);              // page for a new article (form gid)
void cmd_reply(chan* c, int edit);   // reply (0) or edit (1) page of form gid/item
void cmd_reply_cb(const char* block); // template callback: quoted or plain body of that article
void cmd_tpl_show_post(int signature); // shows "cmd_post.htm"
void cmd_tpl_set_same_window();      // is_same_window for local users who read in one window

void r_post(chan* c);
// Posts (or edits, or saves as draft) and shows the result; show 0 keeps
// "cmd_post_ok.htm" out of the reply. 1 when an article was stored.
int r_post_data(chan* c, int gid, const char* subject, const char* body, int reply, int show);
int r_post_save_draft(chan* c, int hid, int gid, const char* subject, const char* body, int reply);
void r_post_save_draft_failed(const char* msg);

// 1 when the current user may edit article num of group gid.
int cmd_can_edit_article(int gid, int num);

void cmd_test_post(chan* c);         // administrator: numbered copies of one posting
