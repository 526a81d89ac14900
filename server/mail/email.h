// Outgoing mail: the queue and the relay connection. Until mail is built the
// queue stays empty.
#pragma once

void email_recheck_ini_vals(); // closes the relay connection when smtp_host changed
void email_idle(); // sends the next queued mail (every second)
