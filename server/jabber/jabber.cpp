#include "jabber.h"

void jabber_init() {}

void jabber_ini_loaded() {}

void jabber_delayed_message_free_all_and_deliver_now() {}

void jabber_free_all() {}

void jabber_transports_tpl_cb(int) {}

void jabber_parse_form_values(char* bf, int size) {
    if (bf && size > 0) bf[0] = 0;
}

void jabber_idle() {}

void jabber_every_minute() {}

void jabber_chan_free(chan*) {}

void jabber_user_prefs_changed(int) {}

void jabber_user_state_set(int, int) {}

void jabber_user_friends_changed(int) {}

char* jabber_default_transports_client_info(char* bf, int size) {
    if (bf && size > 0) bf[0] = 0;
    return bf;
}
int jabber_get_state(int, const char*) { return 5; }
