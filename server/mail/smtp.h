// The SMTP listener for incoming mail. Until it is built no port is opened.
#pragma once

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
