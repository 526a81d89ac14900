// Installation: the messages the installer and a first start print for the
// administrator. The installer itself is not in this build yet.
#pragma once

// Console text telling the administrator to finish the set-up in the browser.
void install_log_complete_setup_msg(const char* domain, const char* path);
