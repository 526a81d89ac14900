// Password checks: the queue of checks against the POP3 server or the
// external authentication processes. Until checks are built nothing is
// queued, so nothing waits.
#pragma once

void auth_run(); // completes the queued checks that have their answer
int auth_waiting(); // 1 while checks are queued
void auth_ini_loaded(); // (re)starts the authentication processes when their settings changed
void auth_free(); // stops the processes and frees the queue
void pop_idle(); // nothing to do each second
void pop_open(); // opens the POP3 connection for queued checks (every 10 s)
