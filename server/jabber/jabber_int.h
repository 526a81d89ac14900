// Stand-in for the transport side's header (transport users, contacts,
// gateways, presence and registration replies): only what the streams call.
// The transport side's own jabber_int.h replaces this file whole.
#pragma once

#include "jabber_s2s.h"

struct jabber_contact {
    char* address;
    char* jabber_address;
    char* display_name;
    int state;
    int subscribed;
    jabber_contact* next;
};

struct transport {
    char* domain;
    char* connect_host;
    char* suffix;
    char* description;
    transport* next;
};
extern transport* transports;

struct transport_user {
    char* user_name;
    char* suffix;
    char* gateway_domain;
    int registered;
    jabber_contact* contacts;
};

void jabber_server_iq(jabber_info* ji, iks* x, ikspak* pak);
void jabber_server_presence(jabber_info* ji, iks* x, ikspak* pak);
void jabber_server_iq_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect);
void jabber_server_presence_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect);
transport_user* jabber_transport_find_user(const char* name, const char* gateway_domain);
void jabber_user_at_restore(char* text);
int jabber_transport_user_save(transport_user* tu);
void jabber_transport_send_user_state(transport_user* tu);
jabber_contact* jabber_find_contact(jabber_contact* list, const char* address);
const char* jabber_display_name_cache_lookup(const char* address);
void delayed_message_add(const char* sender, iks* x);
void jabber_lookup_user_name(transport_user* tu, const char* address);
void jabber_transports_init();
void jabber_transport_users_load();
void jabber_each_user_every_5_seconds();
void jabber_after_init_check(int elapsed);
void delayed_messages_expire();
void jabber_free_transport_users();
void jabber_display_name_cache_clear();
void jabber_transports_free();
