// The user records and states that the master link carries (slave_users.cpp).
#pragma once

struct chan;

void tomaster_user_details(chan* c, const char* data); // master: a slave user's record
void toslave_user_details_confirm(const char* data);   // slave: the master has that version
void toslave_resend_users(chan* c);                    // slave: register every user again
void tomaster_reply_resend_users(chan* c);             // master: that slave has resent them

struct user_search;
// A remote search as the master gets it: the searcher's host and user ids on
// a line of their own, then the search's text form. A heap text (d_free).
char* slave_user_search_text(const user_search* s, int searcher_hid, int searcher_uid);
const char* slave_user_search_form(const char* text); // the search's text form in such a text
void tomaster_user_search(chan* c, int wait_id, const char* data); // master: runs it for that searcher
void tomaster_user_list(chan* c, int wait_id, const char* data); // master: one user's record and state
