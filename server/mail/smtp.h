// The SMTP listener for incoming mail and the routing of what it receives.
#pragma once

struct chan;
struct uinfo;

// After every load of the settings: the loop-guard header name, the
// auto-responder header words, the unsubscribe words and the footer lines.
void smtp_reload();
void smtp_recheck_ini_vals(); // closes the listener when smtp_listen or smtp_port changed
void smtp_free_all(); // frees the mail footer lines and the connection table
void smtp_idle(); // opens the listening port when smtp_listen is on (every second)
int smtp_closed_port(); // the port smtp_listen asks for while it does not accept, else 0

// The unsubscribe footer of members' mail copies, in the current language;
// "" when member_email_footer or smtp_listen is off or there is no
// unsubscribe word.
const char* smtp_send_footer();
void smtp_footer_lines_init(); // rebuilds the footer's first line
void smtp_footer_line_free();
// Whether a body line (one leading '>' and blank skipped) is the footer's
// first line, or its second line in any of the server's languages.
int is_smtp_footer_line1(const char* line);
int is_smtp_footer_line2(const char* line);
// Whether the text (a subject or a body) is an unsubscribe word, also after "Re:".
int smtp_is_remove_line(const char* text);

// The posting core. Stores the article file (removed in every case) into the
// local group gid; 1 on success, else 0 with err (5000 bytes) set and *temp
// 1 when the sender may try again. update: the group's count is told on;
// feed: a pulled group's upstream gets the article; u: the authenticated
// news reader or null; footer: the group's footer may be added; source: 0
// mail, 1 news reader, 2 upstream news server; cancel: the message id of an
// article to cancel in place of storing this one, or null.
int smtp_post_file2(chan* c, const char* file, int gid, int* temp, char* err, int update, int feed, uinfo* u,
                    int footer, int source, const char* cancel);
int smtp_post_file(chan* c, const char* file, int gid, int* temp, char* err); // mail
// Rewrites the headers of an article file before posting: the named headers
// dropped, a Date in the future replaced by now, a base64 or quoted-printable
// body decoded, the Subject's encoded word decoded and, with a connection,
// its address as NNTP-Posting-Host. 1, or 0 when a file cannot be opened.
int smtp_post_fix_headers(const char* file, const char* const* drop, int ndrop, chan* c);
// Appends count characters of text at *len, keeping at most capacity - 1.
void smtp_cat(char* bf, int* len, const char* text, int count, int capacity);

// The loop-guard header name, "X-Kestrum-Count".
const char* smtp_kestrum_count_header();
// Whether a header name holds one of the auto-responder words (case-blind).
int smtp_is_auto_responder_header(const char* name);

// Mail turned into instant messages. Each returns the number of recipients
// whose store took the message; 0 with err (5000 bytes) set. count: the
// loop count of the mail; skip_accept: the recipient's acceptance of mail
// is not asked.
int smtp_post_to_users(const char* file, const int* uids, int n, int id, int is_group, const char* to_text, int* temp,
                       char* err, int count, int skip_accept);
int smtp_post_to_user(const char* file, int uid, const char* to_text, int* temp, char* err, int count,
                      int skip_accept);
int smtp_post_to_user_group(const char* file, int ugid, const char* to_text, int* temp, char* err, int count,
                            int skip_accept);
// 1 when a mail's subject becomes the instant message's subject.
int smtp_message_use_subject(const char* subject);
// The replies to an unsubscribe request; the mail queue's result.
int smtp_reply_unsubscribe(const char* address, int gid);
int smtp_reply_unsubscribe_failed(const char* address, int gid);
