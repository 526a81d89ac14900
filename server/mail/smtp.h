// The SMTP listener for incoming mail. Until it is built no port is opened.
#pragma once

void smtp_reload(); // rebuilds the loop-guard header and the auto-responder headers
void smtp_recheck_ini_vals(); // closes the listener when smtp_listen or smtp_port changed
void smtp_free_all(); // frees the mail footer lines
void smtp_idle(); // opens the listening port when smtp_listen is on (every second)
