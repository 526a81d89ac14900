// The transport side of the Jabber gateway: the configured gateways, local
// users' accounts on them (transport users, kept in work/tu.dat), their
// contacts, connection state, registration replies and presence, and the
// display-name cache with the messages held for a name. The stream side
// (jabber_s2s.h) calls the handlers declared here.
#pragma once

#include "jabber_s2s.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Configured gateways ----

struct transport {
    char* domain;       // the gateway's Jabber domain
    char* connect_host; // what is connected to for that domain
    char* suffix;       // address suffix with its '@', "@icq"; compared ignoring case
    char* description;  // network name, translated when shown
    char* user_text;    // prompts of the preferences
    char* pass_text;
    int subscribe_all;  // 1: subscribe to every contact at each connection
    transport* next;
};

extern transport* transports; // the list in setting order

void jabber_transports_init(); // rebuilds the list from the jabber_gateway values
void jabber_transports_free();
transport* jabber_transports_first(); // in setting order; null when none
transport* jabber_transport_find_suffix(const char* suffix); // first match ignoring case
void jabber_add_transport(const char* domain, const char* connect_host, const char* suffix, const char* description,
                          const char* user_text, const char* pass_text, int subscribe_all);
const char* jabber_get_ini_value(int i); // value i of jabber_gateway after the upgrade rule
void jabber_tidy_suffix(char* text);     // '@' -> '_' in place
// 1 when every account of a jabber_gateways value fits its record and the
// value the preference, uncut; else 0 with the reason in why (5000 bytes).
int jabber_prefs_value_fits(int uid, const char* value, char* why);

// ---- Transport users and contacts ----

struct jabber_contact {
    char* address;        // the friend's bare address with the suffix, 123@icq
    char* jabber_address; // 123@gateway-domain/
    char* display_name;   // the friend entry's display text
    char* status_text;    // null when none
    int state;            // online state; 5 until a presence arrives
    int subscribed;       // the contact accepted our subscription
    int gateway_flag;     // the friend entry's gateway_flag
    jabber_contact* next;
};

struct transport_user {
    int uid;              // local user id, 0 when there is none
    char* description;
    char* user_name;      // local user name
    char* full_name;      // own Jabber address: name with ',' for '@', '@', our domain, '/'
    char* suffix;
    char* gateway_domain;
    char* gateway_user;
    char* gateway_password;
    int subscribe_all;
    int deleted;
    int unreg_pending;
    int index;            // record number in tu.dat, from 1
    int registered;
    int available_sent;
    int connected_status; // 0 Not Connected, 1 Connecting..., 2 Connected
    int64_t last_reg_request;
    int contacts_loaded;
    int logged_in;
    int contacts_subscribed;
    int offline_check_pending;
    int wait_for_offline_confirmation_before_connecting;
    int64_t wait_until;
    int retry_delay;
    char* fail_login_msg; // null when none
    int64_t connected_at;
    jabber_contact* contacts;
    transport_user* next_for_user;
};

constexpr int TU_RECORD_SIZE = 500;
constexpr int TU_MAX_INDEX = 999999;
constexpr int TU_BUCKETS = 991;

// 1 unless tu.dat exists but could not be read at the last load: then the
// gateway stays off rather than start over with an empty file.
int jabber_tu_available();
int jabber_transport_users_load(); // 1 loaded (or made), 0 unreadable
int jabber_transport_user_save(transport_user* tu);                // 1 written and synced
int jabber_transport_user_save_do(transport_user* tu, int flush); // 1 written
void jabber_transport_remove_invalid_entries(); // compacts tu.dat when it holds invalid records
void jabber_hash_add_transport_user(transport_user* tu);
void jabber_transport_user_delete_entry(transport_user* tu);
transport_user* jabber_transport_user_new(const char* user_name, const char* gateway_domain); // inserted, next index
transport_user* jabber_transport_find_user(const char* name, const char* gateway_domain);
transport_user* jabber_transport_find_user_by_suffix(const char* name, const char* suffix);
transport_user* jabber_transport_find_uid_by_suffix(int uid, const char* suffix);
const char* jabber_uid_to_user(int uid); // null when no such local user
transport_user* jabber_get_transports_for_user(int uid);
void jabber_transport_users_for_each(void (*fn)(transport_user* tu));
void jabber_free_transport_users(); // also closes tu.dat
void transport_user_free(transport_user* tu);
void jabber_contact_free(jabber_contact* c);
void jabber_contact_list_free(jabber_contact* c);
void jabber_user_at_replace(char* text); // '@' -> ',' in place
void jabber_user_at_restore(char* text); // ',' -> '@' in place
char* jabber_username_to_full(const char* name, char* bf); // bf of 5000 bytes
int jabber_num_transport_users();
int jabber_num_invalid_entries();
void jabber_count_invalid_entry(); // one more record known not to be valid
// 1 when the six fields of an account fit its 500-byte record uncut.
int jabber_transport_record_fits(const char* user_name, const char* gateway_domain, const char* suffix,
                                 const char* description, const char* gateway_user, const char* gateway_password);
// The 500-byte record of a transport user (bf of TU_RECORD_SIZE + 1 bytes).
void jabber_transport_user_to_bf(const transport_user* tu, char* bf);

jabber_contact* jabber_find_contact(jabber_contact* list, const char* address);
jabber_contact* jabber_find_contact_for_user(int uid, const char* address);
void jabber_transport_user_load_contacts(transport_user* tu);
void jabber_transport_user_check_contacts_loaded(transport_user* tu);
void jabber_transport_subscribe_contacts_now(transport_user* tu);
void jabber_transport_user_subscribe_presence(transport_user* tu, jabber_contact* c);
void jabber_transport_contact_state_change(transport_user* tu, const char* address, int state);
void jabber_transport_contact_set_me_subscribed_to_them(transport_user* tu, jabber_contact* c);
void jabber_transport_clear_all_friends_subsribed_status(transport_user* tu);
void jabber_notify_user_of_state(transport_user* tu, jabber_contact* c, int loud);

// ---- Connection state ----

void jabber_set_transport_user(const char* user_name, const char* gateway_domain, const char* suffix,
                               const char* gateway_user, const char* gateway_password, const char* description);
void jabber_transport_user_state_changed(transport_user* tu, int state, int force);
void jabber_transport_send_user_state(transport_user* tu);
int jabber_transport_user_get_state(const transport_user* tu);
void jabber_transport_send_reg_request(transport_user* tu);
void jabber_transport_send_unreg_request(transport_user* tu);
void jabber_transport_user_set_connected_status(transport_user* tu, int status);
const char* jabber_transport_user_fail_login_msg(const transport_user* tu);
void jabber_after_init_check(int elapsed);
void jabber_each_user_every_5_seconds();
void jabber_tu_state_reset(); // the module's tick and start-up marks back to their start (tests, restart)
void jabber_transport_parse_prefs(int uid);
const char* jabber_get_user_prefs(int uid);

// ---- Registration replies and presence ----

void jabber_server_iq(jabber_info* ji, iks* x, ikspak* pak);
void jabber_server_presence(jabber_info* ji, iks* x, ikspak* pak);
void jabber_server_iq_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect);
void jabber_server_presence_do(jabber_info* ji, const char* domain, iks* x, ikspak* pak, int could_not_connect);
int jabber_presence_pak_to_state(const ikspak* pak);
void jabber_set_fail_login_msg(transport_user* tu, const char* text, int could_not_connect);
void jabber_set_lang_for_user(const transport_user* tu);
void jabber_set_lang_revert_for_user(const transport_user* tu);
void jabber_unreg_complete(transport_user* tu);
void jabber_server_user_connected_ok(transport_user* tu);

// ---- Display names and held messages ----

const char* jabber_display_name_cache_lookup(const char* address); // null: none
void jabber_display_name_cache_set(const char* address, const char* name);
void jabber_display_name_cache_clear();
void jabber_lookup_user_name(transport_user* tu, const char* address);
void jabber_lookup_name_result(ikspak* pak, iks* x);
void jabber_lookup_user_name_cb(const char* address, const char* name);
void delayed_message_add(const char* sender, iks* x); // holds a copy
void delayed_messages_expire();
int delayed_messages_count();

// ---- Helpers ----

// The '|'-terminated fields of text, line-decoded (a last piece without its '|' is no field).
int jabber_split_fields(const char* text, std::vector<std::string>* out);
char* jabber_dup(const char* text);                 // tracked copy; null for null
void jabber_replace_text(char** slot, const char* text); // frees the old text

// ---- Sending to gateways ----

// Every stanza of the transport side leaves here (the node is taken over
// when owned); tests put a hook in to see them instead (null: the queue).
void jabber_gateway_send(const char* domain, iks* x, int owned);
void jabber_gateway_set_send_hook(void (*fn)(const char* domain, iks* x));
