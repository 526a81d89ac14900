// Instant messages that leave the server as mail: to an address recipient
// (an e-mail address, or a phone number through a mail-to-SMS gateway), and
// the forwarding copies a user's preferences ask for, with their rate limit.
#pragma once

struct umessage_parameters;

// ---- Phone gateways (setting phone_gateway: "@domain prefix prefix...") ----

void umsg_phone_gateways_create(); // rebuilds the list from the settings
void umsg_phone_gateways_free();
void string_list_free(char** list, int n); // the n texts and the list
int user_phone_gateways_exist();           // a gateway is set up and the server can send mail
const char* user_phone_clean(const char* text); // without the phone_remove characters; static
int user_is_phone_number(const char* text);
// The gateway address of a number into out (5000 bytes): 1, or 0 when no prefix matches.
int user_phone_to_email(const char* number, char* out);

// ---- Forwarding ----

// 1 when one more forward of the user is allowed now (and counts it); 0 while paused.
int user_forward_to_email_add(int uid);
void user_forward_list_free(); // drops expired entries, and the oldest when the list is full
// 1 when the user's preferences ask for a copy of this message: the address
// (a gateway address for a phone) into addr (5000 bytes), *is_phone and
// *drop (the stored message is to be dropped once the copy is queued).
int umsg_send_as_email(int uid, int state, int priority, int folder_id, char* addr, int* is_phone, int* drop);

// ---- Mail ----

// Builds the mail of p and queues it: 1 queued, 0 not (loop guard, a header
// value that may not stand in a mail, or the queue failed).
int umsg_send_email(const char* rcpt, const char* to, const char* from, const umessage_parameters* p,
                    const char* subject);
const char* user_outgoing_subject(); // the translated instant_message_email_subject
// 1 when the subject is one this server puts on such mails, in any of its languages.
int user_match_outgoing_subject(const char* subject);

// ---- Delivery ----

// p to its to_address, which is no local user name, as mail or to a phone;
// display is the sender's display as delivery cut it. 6, 7 or 0 with the
// reason in err (5000 bytes); nothing is stored.
int umsg_email_to_address(const umessage_parameters* p, const char* display, char* err);
// Queues the forward copy of p to addr (from umsg_send_as_email). 6 or 7 when
// the copy went out and the message is to be dropped, else 0 (store it).
int umsg_email_forward(const umessage_parameters* p, const char* display, const char* addr, int is_phone, int drop);
