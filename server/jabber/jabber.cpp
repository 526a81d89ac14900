#include "jabber.h"

#include "chan.h"
#include "jabber_int.h"
#include "jabber_s2s.h"
#include "timer.h"

namespace {
int64_t started_at = 0; // the first idle step, also while the gateway is off
}

void jabber_init() {
    jabber_xml_init();
    jabber_transports_init();
    jabber_transport_users_load();
}

void jabber_ini_loaded() { jabber_transports_init(); }

void jabber_free_all() {
    jabber_server_chans_free();
    jabber_free_transport_users();
    jabber_server_pending_free_all();
    jabber_display_name_cache_clear();
    jabber_transports_free();
}

void jabber_idle() {
    const int64_t now = time_now();
    if (!started_at) started_at = now;
    if (!jabber_enabled()) return;
    jabber_each_user_every_5_seconds();
    jabber_after_init_check(static_cast<int>(now - started_at));
    delayed_messages_expire();
    jabber_server_pending_connect();
    jabber_s_listen_check();
}

void jabber_chan_free(chan* c) {
    if (!c || !c->jabber) return;
    jabber_info_free(static_cast<jabber_info*>(c->jabber));
    c->jabber = nullptr;
}
