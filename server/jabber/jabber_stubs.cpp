// Stand-ins for the transport side of the gateway (transport users, their
// contacts and preferences, presence and registration replies, the
// display-name cache and held messages), until it is built: no gateway is
// configured and no transport user exists, so every stanza for one is
// refused or dropped as for an unknown user.
#include "jabber_int.h"

#include <cstring>

transport* transports = nullptr;

// Stands for the iq handler of registration replies: admission only.
void jabber_server_iq(jabber_info* ji, iks* x, ikspak* pak) { jabber_check_packet_ok(ji, x, pak); }
// Stands for the presence handler of gateways and contacts: admission only.
void jabber_server_presence(jabber_info* ji, iks* x, ikspak* pak) { jabber_check_packet_ok(ji, x, pak); }
void jabber_server_iq_do(jabber_info*, const char*, iks*, ikspak*, int) {}
void jabber_server_presence_do(jabber_info*, const char*, iks*, ikspak*, int) {}
transport_user* jabber_transport_find_user(const char*, const char*) { return nullptr; }
void jabber_user_at_restore(char* text) {
    for (char* p = text; p && *p; p++)
        if (*p == ',') *p = '@';
}
int jabber_transport_user_save(transport_user*) { return 0; }
void jabber_transport_send_user_state(transport_user*) {}
jabber_contact* jabber_find_contact(jabber_contact* list, const char* address) {
    for (; list && address; list = list->next)
        if (list->address && !strcmp(list->address, address)) return list;
    return nullptr;
}
const char* jabber_display_name_cache_lookup(const char*) { return nullptr; }
void delayed_message_add(const char*, iks*) {}
void jabber_lookup_user_name(transport_user*, const char*) {}
void jabber_transports_init() {}
void jabber_transport_users_load() {}
void jabber_each_user_every_5_seconds() {}
void jabber_after_init_check(int) {}
void delayed_messages_expire() {}
void jabber_free_transport_users() {}
void jabber_display_name_cache_clear() {}
void jabber_transports_free() {}
