// The news server for newsreaders. Until it is built no port is opened.
#pragma once

void nntp_ini_loaded(); // applies the news settings
void nntp_free(); // frees the per-connection data
void nntp_idle(); // opens the listening ports when nntp_listen is on (every second)
