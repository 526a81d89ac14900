// The public forum pages under "/forums": the list of forums, a group's
// article list, its introduction, one article and one thread, readable
// without a login when direct_discussion_group_access is on. While a forum
// request runs the group pages build forum addresses instead of command links.
#pragma once

struct chan;
struct gdat;

void cmd_web_forum_do(chan* c);  // entry for every path "forums" or "forums/..."
void cmd_web_forum_do2(chan* c); // parses the address and shows the page
void cmd_web_forums_list(chan* c, int config); // forum list, or the administrator's config_groups.htm
void cmd_web_forum_intro(chan* c, const gdat* g);
void cmd_web_forum(chan* c, const gdat* g);
void cmd_web_forum_item(chan* c, const gdat* g, int num);
void cmd_web_forum_item_thread(chan* c, const gdat* g, int num);
void cmd_web_forums_post();      // posting asks the visitor to log in

void cmd_set_is_web_forum_mode(int on);
int cmd_is_web_forum_mode(); // links lead to the forum pages
const char* cmd_forum_ref(int gid); // "/forums/" and the group's news name or number (temporary buffer)

// What a forum address asks for (the path after "forums", with or without its "/").
enum forum_page { FORUM_LIST, FORUM_POST, FORUM_GROUP_LIST, FORUM_INTRO, FORUM_ITEM, FORUM_THREAD };
struct forum_address {
    forum_page page;
    char group[200]; // group number or news name, URL-decoded
    int num;         // article number (0 for the article list)
};
void forum_parse_address(const char* rest, forum_address* out);
