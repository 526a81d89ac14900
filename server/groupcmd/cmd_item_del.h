// Deleting and accepting articles of a discussion group: one article, a
// thread, all articles of a sender, the rows ticked on an article list or
// on a full-text search page. Moderators act without count; users with the
// "Delete Articles" permission use up their daily allowance. Also the page
// that refreshes the browser's article list and the moderator list block.
// The refresh script and the moderator block are declared in cmd_group.h.
#pragma once

struct chan;

void cmd_delete(chan* c);               // one article (gid, item)
void cmd_delete_thread(chan* c);        // the article and the rest of its thread
void cmd_delete_from_sender(chan* c);   // every article of the article's sender
void cmd_do_multi(chan* c, int del);    // ticked rows: delete (1) or accept (0)
void cmd_delete_multi(chan* c);
void cmd_accept_multi(chan* c);
void cmd_delete_multi2(chan* c);        // ticked rows of a search page, "gid_num" each
void cmd_article_refresh(chan* c);      // update.htm reloading the article list frame
// The row index of a ticked row's field "c_i_N"; -1 for any other field.
int cmd_ticked_row(const char* name);
// One block per member that moderates (mods) or manages (managers) the group
// named by text: its number, or a page value holding the number.
void cmd_group_moderators_cb_do(const char* text, int mods, int managers);
