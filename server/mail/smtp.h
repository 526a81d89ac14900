// The SMTP listener for incoming mail. Until it is built no port is opened.
#pragma once

struct chan;
struct uinfo;

void smtp_reload(); // after every load of the settings: the unsubscribe words and the footer lines
void smtp_recheck_ini_vals(); // closes the listener when smtp_listen or smtp_port changed
void smtp_free_all(); // frees the mail footer lines
void smtp_idle(); // opens the listening port when smtp_listen is on (every second)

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
