// One article of a discussion group: its page with headers, text,
// attachments and rating panel, moves through its thread, read, acceptance,
// watch and ignore marks, and the group's introduction page.
#pragma once

struct chan;
struct idx;

void cmd_group_item(chan* c);                         // page of the form's gid and item
void cmd_group_item_num(chan* c, int gid, int item);  // the article page
void cmd_group_item_cb(const char* block);            // body callback: text and attachment lines

// The previous or next article of the thread that the current user may see
// (all: every one); a ring copy, or null.
idx* prev_article(int gid, int item, int all);
idx* next_article(int gid, int item, int all);
idx* prev_thread(int gid, int item, int all);
idx* next_thread(int gid, int item, int all);
void cmd_prev_article(chan* c);
void cmd_next_article(chan* c);
void cmd_prev_thread(chan* c);
void cmd_next_thread(chan* c);

void cmd_set_read(chan* c);             // one article or the whole group read or unread
void cmd_set_accepted(chan* c);         // a moderator accepts an article
void cmd_set_watch(chan* c, int on);    // the article's thread watched or not
void cmd_set_ignore(chan* c, int on);   // the article's thread ignored or not

void cmd_group_intro_do(chan* c, int gid); // the introduction page "g_intro.htm"
void cmd_group_intro(chan* c);
int cmd_group_intro_ref(int gid);          // sets intro_ref; 1
// cmd_tpl_set_item_target (the window articles open in) is declared in cmd_group.h.
