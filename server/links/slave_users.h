// The user records and states that the master link carries (slave_users.cpp).
#pragma once

struct chan;

void tomaster_user_details(chan* c, const char* data); // master: a slave user's record
void toslave_user_details_confirm(const char* data);   // slave: the master has that version
void toslave_resend_users(chan* c);                    // slave: register every user again
void tomaster_reply_resend_users(chan* c);             // master: that slave has resent them
